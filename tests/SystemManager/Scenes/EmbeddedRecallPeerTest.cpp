// The embedded recall popup's backend over real TCP: the editor connected to the fake controller
// program, whose stand-in scene manager gives prepared presets whole (the loop search) and as
// headers (the target preset's name).
#include "SystemManager/Scenes/EmbeddedRecallFormBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "VNNet/Core/PollLock.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/VNNet/QT/FakeControllerProcess.h"
#include "tests/VNNet/QT/PeerProcessSupport.h"
#include "tests/support/TestSupport.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace EmbeddedRecallPeerTest {
namespace {

using vntest::WaitUntil;

TEST(EmbeddedRecallPeer, AChainThroughTheUnitsOwnRecallsLeadsBackOverTCP)
{
    vntest::cLocalStack stack;
    vntest::cFakeControllerProcess controller{QStringList{QStringLiteral("scenes")}};
    ASSERT_NE(controller.Port(), 0);
    stack.KnockOn(controller.Port());
    // Preset 3 of the unit recalls its own preset 4, which recalls preset 2 of the unit named by
    // the address the editor is connected to it by: the host preset.
    ASSERT_TRUE(controller.Set("scenes recall 2 3 Local Unit"));
    ASSERT_TRUE(controller.Set("scenes recall 3 1 127.0.0.1"));
    ASSERT_TRUE(controller.Set("scenes name 2 Stage"));

    vntest::cStubConnectedUnit unit;
    unit.SetUnitPathName("127.0.0.1");
    cEmbeddedRecallFormBackend form(unit, nullptr);
    form.initialise();
    auto* preset = static_cast<cQtSignalSlotContinuousControllerDriver*>(form.sceneNumberDriver());
    preset->SetNetworkValue(3);
    // The name getter reads the unit's headers (260) over the connection.
    EXPECT_TRUE(WaitUntil([&] { return form.selectedSceneName() == QStringLiteral("Stage"); }, 30000));

    QSignalSpy finished(&form, &cEmbeddedRecallFormBackend::loopSearchFinished);
    ASSERT_TRUE(form.checkForLoops(1, LOCAL_UNIT_ALIAS()));
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 30000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), nEmbeddedRecall::LS_LOOP_DETECTED);
    EXPECT_TRUE(controller.WaitForLine("FETCH 2"));
    EXPECT_TRUE(controller.WaitForLine("FETCH 3"));

    // From a preset without recalls the way ends at once.
    preset->SetNetworkValue(10);
    finished.clear();
    ASSERT_TRUE(form.checkForLoops(1, LOCAL_UNIT_ALIAS()));
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 30000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), nEmbeddedRecall::LS_NO_LOOP);
    form.DeleteNetObjects();
}

} // namespace
} // namespace EmbeddedRecallPeerTest
