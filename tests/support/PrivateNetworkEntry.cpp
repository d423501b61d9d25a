#include "tests/support/PrivateNetwork.h"

// Linked into the test programs whose cases bind the unit's fixed ports or start the program's
// own offline units (vn_private_network): they move into namespaces of their own before main.
namespace {
const bool gInside = vntest::EnterPrivateNetwork();
} // namespace
