// The patch tables with the Syscall thread dispatching, as in the program: the editor's own
// patch and the unit's answer to it reach the strips through the same queue of the GUI thread.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Channels/ChannelMapperManager.h"

#include "Common/EventLog/EventLogServer.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

using vntest::WaitUntil;

// The unit answers a patch it refuses with no source, reported on the Syscall thread. The
// editor's own announcement of the patch must be queued first, or the stale patch lands after
// the answer and the strip shows a source the unit does not have: it is queued while the editor
// still holds the poll lock, which the Syscall thread needs to hear the unit at all.
TEST(ChannelMapperRunning, APatchIsAnnouncedBeforeTheUnitCanAnswerIt)
{
    vntest::cRunningFramework framework(true);
    auto logServer = MakeNetObject<cEventLogServer>("Event Log Server");
    auto unitMapper = MakeNetObject<vntest::cRecordingNetObject>("Channel Mapper", 9);
    auto manager = std::make_unique<cSystemManager>();
    cSystemManagerTestPeer::SetCapacities(*manager, 16, 16);
    cSystemManagerTestPeer::MakePatchesAndStripHubs(*manager);
    // The Syscall thread dispatches from now on: only the poll lock keeps it out.
    ASSERT_TRUE(WaitUntil([] { return !gRegistryRouter->MayRegisterOnThisThread(); }));

    std::vector<bool> announcedUnderLock;
    QObject context;
    QObject::connect(
        manager->ChannelMapperManager(), &cChannelMapperManager::SourceChangedSignal, &context,
        [&] { announcedUnderLock.push_back(gRegistryRouter->MayRegisterOnThisThread()); }, Qt::DirectConnection);
    manager->ChannelMapperManager()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 2,
                                                       {AUDIO_SOURCE_TETHER_INPUT, 3});
    manager->ChannelMapperManager()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A, 5,
                                                       {AUDIO_SOURCE_PLAYBACK, 1});
    EXPECT_EQ(announcedUnderLock, (std::vector<bool>{true, true}));

    // As a disconnection does: the links of the graph made before it goes.
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    manager->ClearModels();
    EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        cPollLockGuard lock;
        unitMapper.reset();
        logServer.reset();
    }
    framework.Stop();
}

} // namespace
