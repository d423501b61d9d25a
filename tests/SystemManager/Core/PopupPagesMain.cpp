// What every test of the popup and graph pages shares: the program's QML types and meta types,
// registered once before any test runs, as at the program's start.
#include "SystemManager/App/RegisterMetaTypes.h"

#include <gtest/gtest.h>

namespace {

class cRegistration : public ::testing::Environment
{
public:
    void SetUp() override { RegisterMetaTypes(); }
};

const auto* const kRegistration = ::testing::AddGlobalTestEnvironment(new cRegistration);

} // namespace
