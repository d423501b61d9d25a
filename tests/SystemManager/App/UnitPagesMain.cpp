// Settings every test of this program shares, made before any test runs: the temporary home and
// the program's resources (the help pages) read from the source tree.
#include "Common/Misc/PlatformFolders.h"

#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class cSourceResources : public ::testing::Environment
{
public:
    void SetUp() override { cPlatformFolders::SetResourcesDirectoryOverride(QStringLiteral(VN_RESOURCES_DIR)); }
};

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new cSourceResources);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

} // namespace
