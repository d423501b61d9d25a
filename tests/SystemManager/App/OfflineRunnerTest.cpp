// The offline runner on its own: the one-per-size lock between runners (each standing for a
// process of its own), and the unit and its TCP server built and taken down in this process.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "SystemManager/App/OfflineRunner.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <gtest/gtest.h>

namespace OfflineRunnerTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

bool Registered(const char* name)
{
    cPollLockGuard lock;
    return gRegistryRouter->GetHandle(name) != cRegistryRouter::kInvalidHandle;
}

// A size one runner holds is refused to another, whose refused try keeps nothing of it alive;
// other sizes stay free, and types that are no size need no lock. Once let go, the size is
// anyone's.
TEST(OfflineRunnerLock, OneRunnerPerSize)
{
    cOfflineRunner first;
    cOfflineRunner second;
    struct sStep
    {
        cOfflineRunner& mRunner;
        nVDXUnitType::eVDXUnitType mType;
        bool mGranted;
    };
    const sStep steps[] = {
        {first, nVDXUnitType::VDX_L_ORVEL, true},   {second, nVDXUnitType::VDX_L_ORVEL, false},
        {second, nVDXUnitType::VDX_T_TAVISH, true}, {first, nVDXUnitType::VDX_T_TAVISH, false},
        {first, nVDXUnitType::VDX_REAL_HW, true},   {second, nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES, true},
    };
    for (const sStep& step : steps)
        EXPECT_EQ(step.mRunner.GrabUniqueInstanceLockForOfflineUnit(step.mType), step.mGranted) << int(step.mType);
    // A runner holds one size at a time: its try of another let the first go.
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_L_ORVEL));
    EXPECT_TRUE(OfflineLockHeld(nVDXUnitType::VDX_T_TAVISH)) << "the second still holds it";

    second.ReleaseInstanceLock();
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_T_TAVISH));
    EXPECT_TRUE(first.GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::VDX_T_TAVISH));
    first.ReleaseInstanceLock();
}

class OfflineRunnerUnit : public ::testing::Test
{
protected:
    std::unique_ptr<cEventLoggerController> mLogger{cEventLoggerController::InitEventLogger(new cBaseEventLogger())};
    cLoopbackStack mStack;
};

// Started, the runner holds the size, points the data folders at it and runs the unit and its
// server; a start of the same size elsewhere builds nothing. The unit goes with DeleteUnit, the
// lock only when let go; an adopted unit replaces (and deletes) the one held.
TEST_F(OfflineRunnerUnit, StartsTheUnitAndItsServerAndTakesThemDown)
{
    cOfflineRunner runner;
    runner.SetServerPort(0);
    ASSERT_EQ(runner.Start(nVDXUnitType::VDX_T_TAVISH), eOfflineStart::Started);
    ASSERT_TRUE(runner.IsRunning());
    EXPECT_EQ(runner.Root()->UnitType(), nVDXUnitType::VDX_T_TAVISH);
    EXPECT_EQ(runner.Root()->NumberOfInputs(), 16);
    ASSERT_NE(runner.Server(), nullptr);
    EXPECT_TRUE(runner.Server()->isListening());
    EXPECT_EQ(cFileLocations::UnitType(), nVDXUnitType::VDX_T_TAVISH);
    EXPECT_TRUE(Registered("Box Identification"));
    EXPECT_EQ(cOfflineRunner::OfflineUnitName(nVDXUnitType::VDX_T_TAVISH), "Offline VDX-T");

    cOfflineRunner elsewhere;
    EXPECT_EQ(elsewhere.Start(nVDXUnitType::VDX_T_TAVISH), eOfflineStart::SizeRunsElsewhere);
    EXPECT_FALSE(elsewhere.IsRunning());
    EXPECT_EQ(elsewhere.Server(), nullptr);

    runner.DeleteUnit();
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(runner.Server(), nullptr);
    EXPECT_FALSE(Registered("Box Identification")) << "the unit's objects went with it";
    EXPECT_TRUE(OfflineLockHeld(nVDXUnitType::VDX_T_TAVISH)) << "until the connection lets it go";
    runner.ReleaseInstanceLock();
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_T_TAVISH));

    runner.Adopt(cConnectionFixture::BuildUnit(sUnitSize{"16", nVDXUnitType::VDX_T_TAVISH, 16, 8, 8, ""}));
    EXPECT_TRUE(Registered("Box Identification"));
    runner.Adopt(nullptr);
    EXPECT_FALSE(Registered("Box Identification")) << "the unit held before is deleted";
}

} // namespace

} // namespace OfflineRunnerTest
