// The zone count changed as the Zones Configuration dialog changes it (the system manager's
// setZonesConfig) on an offline 32-channel unit with the Syscall thread running: an input fader,
// a zone's EQ band and two stored presets are as before after 8, 10 and 8 zones again.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"

#include "AES-Standards/Convert.h"
#include "Common/EventLog/EventLogServer.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace scenetest;
using M = cSceneManager;
using vntest::WaitUntil;

constexpr UBYTE kBand = 1;
constexpr SWORD kFader = -2560;
constexpr SWORD kZoneBandGain = -1024;

/// Sends from client to a unit object by name, under the poll lock.
void SendTo(const cNetObject& client, const char* object, UWORD method, const tBytes& payload)
{
    // The Syscall thread runs alongside the test, so queueing needs the lock. It is released on
    // return, before the caller waits for the effect.
    cPollLockGuard lock;
    vntest::QueueFrom(client, object, method, payload);
}

TEST(ZonesDialogOnAnOfflineUnit, AZoneCountChangeKeepsFadersEqAndPresets)
{
    CleanScenes();
    vntest::cRecordingEventLogger log;
    vntest::cRunningFramework framework(true);
    auto logServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(nVDXUnitType::VDX_M_PEMBLE, true);
    auto client = MakeNetObject<vntest::cRecordingNetObject>("SM Zones Client", 0);
    auto manager = std::make_unique<cSystemManager>();
    // The capacities are set before discovery starts; the wait below then shows that the unit's
    // own 26 zones have been read.
    cSystemManagerTestPeer::SetCapacities(*manager, 32, 32);
    manager->CreateMixerConfigurationDiscovery();
    ASSERT_TRUE(WaitUntil([&] { return manager->numberOfZones() == 26; }, 30000));

    // Changes the zone count and returns once manager, scene engine and builder are idle. Call it
    // without the poll lock. A failed ASSERT ends the lambda, not the test.
    const auto setZones = [&](int zones) {
        QList<bool> stereo;
        // Sixteen pairs cover the 32 mixes; none is stereo.
        for (int pair = 0; pair < 16; ++pair)
            stereo.append(false);
        QList<int> ways;
        for (int mix = 0; mix < 32; ++mix)
            ways.append(0);
        manager->setZonesConfig(zones, stereo, ways);
        ASSERT_TRUE(WaitUntil([&] { return manager->numberOfZones() == zones && !manager->isBusy(); }, 60000)) << zones;
        // The settings come back with the recall of the captured ones; the engine is idle after.
        ASSERT_TRUE(WaitUntil(
            [&] {
                // Taken anew for each poll, so the Syscall thread can work between two polls.
                cPollLockGuard lock;
                return root->SceneManager()->GetState() == M::IDLE_STATE && !gSystemBuilder->IsBusy();
            },
            60000));
    };
    // Reads the unit's own object instead of asking by message, and takes the lock itself.
    const auto fader = [&] {
        cPollLockGuard lock;
        return root->AudioCore()->GetMixer()->Input(0).mGain.mTargetGain;
    };
    const auto zoneBandGain = [&] {
        cPollLockGuard lock;
        return root->AudioCore()->GetMixChannel(0)->GetParametricEQDriver()->GetParametricEQ()->GetBand(kBand).mGain;
    };

    // Start from 8 zones, so that the later 10 and 8 are real changes.
    setZones(8);
    SendTo(*client, "Mixer", cMixer::kInputGain, Word(GainToUWORD(kFader)));
    sEqBand band;
    {
        // The message carries a whole band, so the current one is copied and its gain alone
        // replaced.
        cPollLockGuard lock;
        band = root->AudioCore()->GetMixChannel(0)->GetParametricEQDriver()->GetParametricEQ()->GetBand(kBand);
    }
    band.mGain = kZoneBandGain;
    // Serves as a buffer: its payload is copied out and sent by SendTo.
    cVNNetMessage set;
    nEqBandLayout::WriteBandSet(set, kBand, band);
    SendTo(*client, "Parametric EQ, Zone 01", PARAMETER_BASE + cParametricEQ::kBandSet,
           tBytes(set.GetDataBuffer(), set.GetDataBuffer() + set.GetLength()));
    // Both values must have arrived before the presets are stored, or these could capture the old
    // ones.
    ASSERT_TRUE(WaitUntil([&] { return fader() == kFader && zoneBandGain() == kZoneBandGain; }, 30000));
    for (UWORD preset : {UWORD(0), UWORD(1)}) {
        // Counted before sending, so a quick answer is not missed.
        const int answered = client->CountReceived(M_REPLY_OK);
        SendTo(*client, cUnitSceneManager::kName, M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(preset));
        ASSERT_TRUE(WaitUntil([&] { return client->CountReceived(M_REPLY_OK) == answered + 1; }, 60000));
    }
    QByteArray presets[2];
    {
        cPollLockGuard lock;
        presets[0] = Stream(StoredScene(0));
        presets[1] = Stream(StoredScene(1));
    }

    for (int zones : {10, 8}) {
        SCOPED_TRACE(zones);
        setZones(zones);
        EXPECT_EQ(fader(), kFader);
        EXPECT_EQ(zoneBandGain(), kZoneBandGain);
        // Taken after the two readers and released at the end of each pass, before setZones waits
        // again.
        cPollLockGuard lock;
        EXPECT_EQ(Stream(StoredScene(0)), presets[0]);
        EXPECT_EQ(Stream(StoredScene(1)), presets[1]);
    }

    // Discovery is released and the builder left to finish while the Syscall thread still runs;
    // the manager goes next.
    manager->ReleaseMixerConfigurationDiscovery();
    EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The thread stops before the unit it serves is destroyed.
    framework.Stop();
    {
        cPollLockGuard lock;
        root.reset();
    }
    client.reset();
    logServer.reset();
    // Removes the stored presets so that a later test does not find them.
    CleanScenes();
}

} // namespace
