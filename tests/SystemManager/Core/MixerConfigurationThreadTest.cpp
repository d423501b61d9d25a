// The mixer configuration's hubs with the Syscall thread dispatching and ticks from the tick
// thread, as in the program: the GUI (test) thread asks, the unit answers on the Syscall thread,
// and the answer reaches the copy through the hubs' queued signals.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vntest::WaitUntil;

TEST(MixerConfigurationRunning, ChangesTravelThroughTheSyscallThread)
{
    QTemporaryDir folder;
    vntest::cRunningFramework framework(true);
    auto logServer = MakeNetObject<cEventLogServer>("Event Log Server");
    cNonVolatileStorageManager storage(folder.path() + "/NonVolatileRam", 4096, true, false);
    auto unit = MakeNetObject<cMixerConfigurationNonVolatile>(storage, nullptr, UBYTE(32), UBYTE(32), UBYTE(26));
    auto manager = std::make_unique<cSystemManager>();
    cSystemManagerTestPeer::SetCapacities(*manager, 32, 32);
    manager->CreateMixerConfigurationDiscovery();
    ASSERT_TRUE(WaitUntil([&] { return manager->numberOfZones() == 26; }));

    // The unit works on the Syscall thread, so the test thread reads the unit's own count under
    // the poll lock rather than directly.
    const auto unitZones = [&] {
        cPollLockGuard lock;
        return int(unit->GetNumberOfZones());
    };
    // Seven rounds, from 10 to 28 zones. With the four mixes the crossover takes, 28 zones fill
    // all 32 and leave none spare.
    for (int zones = 10; zones <= 28; zones += 3) {
        QList<int> ways;
        for (int zone = 0; zone < 32; ++zone)
            ways.append(zone == 0 ? 2 : 0);
        QList<bool> stereo;
        for (int pair = 0; pair < 16; ++pair)
            stereo.append(pair == 0);
        manager->setZonesConfig(zones, stereo, ways);
        // The answer comes back through queued signals, which this thread delivers only once it
        // waits, so the request must still be pending here.
        EXPECT_TRUE(manager->isBusy());
        ASSERT_TRUE(WaitUntil([&] { return manager->numberOfZones() == zones && !manager->isBusy(); })) << zones;
        EXPECT_EQ(unitZones(), zones);
        EXPECT_EQ(manager->numberOfSpareChannels(), 32 - zones - 4);
        // The crossover's mixes follow directly on the zones: with 10 zones they are 10 to 13, and
        // (1, 1) is the last of them, 13.
        EXPECT_EQ(manager->MixerConfigurationDiscovery()->GetMixNumberForXOver(1, 1), zones + 3);
    }
    manager->setInputsStereoConfig({true, true});
    // value(1) gives false while the list is shorter than two, so the wait never indexes past its
    // end.
    ASSERT_TRUE(WaitUntil([&] { return manager->inputsStereoConfig().value(1); }));

    // The framework keeps running through the release and stops last. The builder has to be idle
    // before the manager, and after it the unit, are destroyed.
    manager->ReleaseMixerConfigurationDiscovery();
    EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    unit.reset();
    logServer.reset();
    framework.Stop();
}

} // namespace
