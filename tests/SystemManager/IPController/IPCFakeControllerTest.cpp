// The editor's status hub and unit manager over the offline 16-channel unit's own holder, with the
// fake controller program playing an RQC panel on loopback TCP and the Syscall thread dispatching
// (under ThreadSanitizer): connections allowed from the hub, the panel's address on the first RQC
// slot reads Connecting, then Connected; its name comes back to the editor and a rename from the
// editor reaches the panel.
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "UnitFirmware/Core/IPControllers/IPCtlrManagerBase.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/VNNet/QT/FakeControllerProcess.h"
#include "tests/VNNet/QT/PeerProcessSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace IPCFakeControllerTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

class cSixteenChannelUnit : public cStubConnectedUnit
{
public:
    int ConnectedUnitType() const override { return 3; }
};

class FakeControllerOnSlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(mController.Port(), 0);
        mStack.KnockOn(mController.Port(), 5000);
        cIPCtlrManagerBase::SetPingSettings({mController.Port(), 5000});
        // An RQC without firmware of its own, named Hall.
        ASSERT_TRUE(mController.Set("identity type 1"));
        ASSERT_TRUE(mController.Set("identity name Hall"));
        mRoot = BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        ASSERT_TRUE(TickUntil([] { return BuilderIdle(); }));
        {
            cPollLockGuard lock;
            mHub = new cIPCStatusHub(mUnit, nullptr);
        }
        ASSERT_TRUE(TickUntil([] { return BuilderIdle(); }));
    }
    void TearDown() override
    {
        if (mHub)
            mHub->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cIPCtlrManagerBase::SetPingSettings(sTcpPingSettings());
        cPollLockGuard lock;
        mRoot.reset();
    }
    static bool BuilderIdle()
    {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy();
    }
    /// Posts ticks one at a time, each with what it sets off landed, until done holds.
    static bool TickUntil(const std::function<bool()>& done, int maxTicks = 20000)
    {
        for (int tick = 0; tick < maxTicks; ++tick) {
            if (done())
                return true;
            cFrameworkScope::PostTick();
            if (!LetPendingLand(1))
                return false;
        }
        return done();
    }

    cFakeControllerProcess mController{QStringList{"identity", "rqc"}};
    cLocalStack mStack{Heartbeat(), false};
    std::unique_ptr<cZRBox> mRoot;
    cSixteenChannelUnit mUnit;
    cIPCStatusHub* mHub = nullptr;
};

TEST_F(FakeControllerOnSlot, AnAddressOnTheFirstRQCSlotConnectsAndARenameReachesThePanel)
{
    // The offline unit starts with connections inhibited; the hub shows it.
    ASSERT_TRUE(TickUntil([&] { return mHub->connectionsInhibited(); }));
    cIPCStatusManager* slot = mHub->Status(nSystemManagerControllers::RQ_C_TYPE, 0);
    ASSERT_NE(slot, nullptr);
    std::vector<int> states;
    QObject::connect(slot, &cIPCStatusManager::unitStateChanged, [&] { states.push_back(slot->unitState()); });

    // The unit's links to the panel's screens may be tried before the panel's objects are known to
    // it: the builder reports the first miss and tries again.
    cExpectErrorTraces retried("Can't find|mSourcePath|SourceParam", 0);
    mHub->setConnectionsInhibited(false);
    mHub->ipcManagerSelectionChanged(nSystemManagerControllers::RQ_C_TYPE, 0);
    mHub->setDevice(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(TickUntil([&] { return slot->unitConnected(); })) << mController.Tail();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), cIPCStatusManager::kConnecting);
    EXPECT_EQ(states.back(), cIPCStatusManager::kConnected);
    EXPECT_EQ(slot->unitName(), QStringLiteral("127.0.0.1"));

    // The panel's name reaches the editor's mirror of the slot; the editor's rename the panel.
    cIPCUnitManager& manager = *mHub->selectedUnitManager();
    ASSERT_TRUE(TickUntil([&] { return manager.assignedUnitName() == QStringLiteral("Hall"); })) << mController.Tail();
    manager.updateUnitName(QStringLiteral("Stage"));
    ASSERT_TRUE(TickUntil([&] { return mController.Count("SETNAME Stage") > 0; })) << mController.Tail();
    // The unit's links to the panel all made before the panel goes.
    ASSERT_TRUE(TickUntil([] { return BuilderIdle(); }));
}

} // namespace
} // namespace IPCFakeControllerTest
