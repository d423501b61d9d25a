#include "tests/support/TestSupport.h"

// Linked into the test executables that opt in (vn_add_test): from before main on, an error
// report that no test expects fails the test running when it comes.
namespace {
const bool gWatching = (vntest::FailOnUnexpectedErrorTraces(), true);
} // namespace
