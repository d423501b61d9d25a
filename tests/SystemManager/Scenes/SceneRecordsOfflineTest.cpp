// A preset's control string, IP string, track playback and recall scope against the offline unit
// of each size with the Syscall thread running: stored into preset 5, read back, and recalled, the
// control string reaching a TCP MIDI client of the unit and the IP string a loopback UDP listener;
// a scope that keeps input 3's fader out of preset 2 leaves input 3 alone on recall; crossfade
// times written through the crosspoint grid reach the unit's mixer.
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Features/MIDI/MIDIManager.h"
#include "UnitFirmware/Core/Features/MIDI/TCPMidiServer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using vntest::WaitUntil;

/// The offline unit's counts, its paths (names as they are), and a mixer hub aimed at "Mixer".
class cOfflineScenesUnit : public vntest::cStubConnectedUnit
{
public:
    explicit cOfflineScenesUnit(int channels)
        : mChannels(channels)
    {
    }
    ~cOfflineScenesUnit()
    {
        if (mMixer)
            mMixer->UnregisterAndDeleteLater();
    }
    int unitNumberOfInputs() const override { return mChannels; }
    int unitNumberOfMixes() const override { return mChannels; }
    int numberOfZones() const override { return mChannels; }
    QObject* inputChannelBackend(int) const override { return nullptr; }
    QObject* zoneChannelBackend(int) const override { return nullptr; }
    cParamHub* MixerHub() const override { return mMixer; }

    int mChannels;
    cParamHub* mMixer = nullptr;
};

class SceneRecordsOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
protected:
    void SetUp() override
    {
        cFileLocations::ConfigureForUnitType(GetParam());
        scenetest::CleanScenes();
        mRoot = vntest::BuildOfflineUnit(GetParam(), true);
        mUnit = std::make_unique<cOfflineScenesUnit>(mRoot->NumberOfInputs());
        cPollLockGuard lock;
        mBackend = new cSceneManagerBackend(*mUnit);
    }
    void TearDown() override
    {
        if (mCrossfades)
            mCrossfades->UnregisterAndDeleteLater();
        mBackend->UnregisterAndDeleteLater();
        mMIDIClient.reset();
        EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mUnit.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mFramework.Stop();
        mRoot->DestroyTCPMIDIServerThread();
        cPollLockGuard lock;
        mRoot.reset();
    }
    bool Idle()
    {
        return WaitUntil(
            [&] {
                return mBackend->LookupsDone() && mBackend->AllHeadersFetched() && mBackend->ActiveRequest() == 0 &&
                       !gSystemBuilder->IsBusy();
            },
            60000);
    }
    /// Input n's fader target in the unit's mixer.
    SWORD Fader(int input)
    {
        cPollLockGuard lock;
        return mRoot->AudioCore()->GetMixer()->Input(UBYTE(input)).mGain.mTargetGain;
    }
    void SetFader(int input, UWORD code)
    {
        cPollLockGuard lock;
        vntest::QueueFrom(*mClient, "Mixer", UWORD(cMixer::kInputGain + input), {UBYTE(code >> 8), UBYTE(code)});
    }
    /// A TCP client of the unit's MIDI server whose relay is linked.
    void ConnectMIDIClient()
    {
        cTCPMidiServerThread* thread = mRoot->TCPMidiServerThread();
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return thread->IsStarted() && thread->ListeningPort() != 0; }));
        mMIDIClient = std::make_unique<QTcpSocket>();
        mMIDIClient->connectToHost(QHostAddress::LocalHost, thread->ListeningPort());
        ASSERT_TRUE(mMIDIClient->waitForConnected(5000));
        char name[32];
        std::snprintf(name, sizeof name, cSocketMIDISendReceiver::kRelayNameFormat, 1);
        ASSERT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            const UWORD handle = gRegistryRouter->GetHandle(name);
            cNetObject* relay = handle == 0xFFFF ? nullptr : gRegistryRouter->GetObject(handle);
            return relay && relay->HasSubscribers(cMIDIManager::kOffNodeOut);
        }));
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    std::unique_ptr<cOfflineScenesUnit> mUnit;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient =
        MakeNetObject<vntest::cRecordingNetObject>("SM Scene Records Test Client", 0);
    cSceneManagerBackend* mBackend = nullptr;
    cSceneCrossfadeBackend* mCrossfades = nullptr;
    std::unique_ptr<QTcpSocket> mMIDIClient;
};

TEST_P(SceneRecordsOffline, StringsAndTrackStoredReadBackAndSentOnRecall)
{
    ASSERT_TRUE(Idle());
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ConnectMIDIClient();

    mBackend->SceneStoreAll(4);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Scene(4)->hasData(); }, 60000));
    ASSERT_TRUE(mBackend->setCustomMIDIAndIPForScene(4, {0x90, 0x05, 0x7F}, QStringLiteral("127.0.0.1"), false,
                                                     listener.localPort(), {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(mBackend->setPlaybackInfoForScene(4, 3, 4));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return mBackend->ActiveRequest() == 0 && mBackend->Scene(4)->hasExternalControl() &&
                   mBackend->Scene(4)->hasTrackPlayback();
        },
        20000));

    // Read back as the dialogs do, after the screen's values were overwritten.
    ASSERT_TRUE(mBackend->setPlaybackInfoForScene(9, 0, 0));
    QSignalSpy stringsReady(mBackend, &cSceneManagerBackend::customMIDIAndIPReady);
    QSignalSpy playbackReady(mBackend, &cSceneManagerBackend::playbackInfoReady);
    mBackend->requestCustomMIDIAndIPForScene(4);
    mBackend->requestPlaybackInfoForScene(4);
    ASSERT_TRUE(WaitUntil([&] { return stringsReady.count() == 1 && playbackReady.count() == 1; }));
    EXPECT_EQ(mBackend->customMIDIForScene(), (QList<int>{0x90, 0x05, 0x7F}));
    EXPECT_EQ(mBackend->customIPAddressForScene(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(mBackend->customIPIsTCPForScene());
    EXPECT_EQ(mBackend->customIPPortForScene(), listener.localPort());
    EXPECT_EQ(mBackend->customIPMessageForScene(), (QList<int>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(mBackend->playbackTrackForScene(), 3);
    EXPECT_EQ(mBackend->playbackChannelForScene(), 4);

    mMIDIClient->readAll();
    mBackend->Recall(4);
    QByteArray midi;
    EXPECT_TRUE(WaitUntil(
        [&] {
            mMIDIClient->waitForReadyRead(1);
            midi += mMIDIClient->readAll();
            return midi.contains(QByteArray::fromHex("90057f"));
        },
        10000))
        << midi.toHex().toStdString();
    QByteArray datagram;
    EXPECT_TRUE(WaitUntil(
        [&] {
            while (listener.hasPendingDatagrams()) {
                datagram.resize(int(listener.pendingDatagramSize()));
                listener.readDatagram(datagram.data(), datagram.size());
            }
            return datagram == "hello";
        },
        10000))
        << datagram.toStdString();

    // Removing both strings and the track takes the records out of the preset.
    ASSERT_TRUE(mBackend->setCustomMIDIAndIPForScene(4, {}, QString(), false, 0, {}));
    ASSERT_TRUE(mBackend->setPlaybackInfoForScene(4, 0, 4));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return mBackend->ActiveRequest() == 0 && !mBackend->Scene(4)->hasExternalControl() &&
                   !mBackend->Scene(4)->hasTrackPlayback();
        },
        20000));
}

TEST_P(SceneRecordsOffline, AScopeWithoutInput3sFaderLeavesItOnRecall)
{
    ASSERT_TRUE(Idle());
    SetFader(0, 0x7000);
    SetFader(2, 0x7000);
    ASSERT_TRUE(WaitUntil([&] { return Fader(0) == Fader(2) && Fader(0) != sGainXFade::kGainOff; }));
    const SWORD stored = Fader(0);
    mBackend->SceneStoreAll(1);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Scene(1)->hasData() && mBackend->ActiveRequest() == 0; }, 60000));

    // The scope read builds the editor; the preset then gets a scope that recalls everything but
    // input 3's fader, and reads back as sent.
    mBackend->GetRecallFilter(1);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->combinedSafesFiltersBackend() != nullptr; }));
    cVNNetMessage clear(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    std::memset(clear.GetDataBuffer(), 0, clear.GetLength());
    cUnitSceneSafesOrRecallFilter scope;
    int position = 0;
    ASSERT_TRUE(scope.GetSceneSafesOrRecallFilterFromVNNetMessage(clear, position));
    scope.mInputFilters[2].mLevel = true;
    ASSERT_TRUE(mBackend->SetUnitSceneSafesOrRecallFilter(1, scope));
    mBackend->GetRecallFilter(1);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->ReceivedRecallFilter() == scope; }));

    SetFader(0, 0x6000);
    SetFader(2, 0x6000);
    ASSERT_TRUE(WaitUntil([&] { return Fader(0) != stored && Fader(2) != stored; }));
    const SWORD moved = Fader(2);
    mBackend->Recall(1);
    EXPECT_TRUE(WaitUntil([&] { return Fader(0) == stored; }, 10000)) << "input 1 follows the preset";
    EXPECT_EQ(Fader(2), moved) << "input 3 is out of the preset's scope";
}

// A description typed faster than the unit answers: the box never goes back to an older text,
// and the unit stores the last one typed.
TEST_P(SceneRecordsOffline, TheLastDescriptionTypedIsShownAndStored)
{
    ASSERT_TRUE(Idle());
    mBackend->SceneStoreAll(0);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Scene(0)->hasData() && mBackend->ActiveRequest() == 0; }, 60000));
    cSceneBackend* scene = mBackend->Scene(0);
    QStringList shown;
    QObject::connect(scene, &cSceneBackend::descriptionChanged, [&] { shown << scene->description(); });
    {
        // The unit answers nothing while the lock is held: the three keystrokes all come before
        // the answer to the first.
        cPollLockGuard lock;
        for (const char* typed : {"a", "ab", "abc"})
            scene->setProperty("description", QString::fromLatin1(typed));
    }
    ASSERT_TRUE(WaitUntil([&] { return mBackend->ActiveRequest() == 0 && mBackend->AllHeadersFetched(); }, 20000));
    // The unit reports the header changed after its answer: a read of another record, queued
    // behind that report, ends once the header has been read back.
    QSignalSpy ready(mBackend, &cSceneManagerBackend::playbackInfoReady);
    mBackend->requestPlaybackInfoForScene(0);
    ASSERT_TRUE(WaitUntil([&] { return ready.count() == 1 && mBackend->AllHeadersFetched(); }, 20000));
    EXPECT_EQ(scene->description(), QStringLiteral("abc"));
    EXPECT_EQ(shown, (QStringList{"a", "ab", "abc"})) << "no older text comes back into the box";
    EXPECT_TRUE(QFile::exists(cFileLocations::ScenesDirectory() + QStringLiteral("Scene 1.dat")));
    cPollLockGuard lock;
    EXPECT_EQ(scenetest::StoredScene(0).mHeader.mDescription, "abc");
}

TEST_P(SceneRecordsOffline, CrosspointCrossfadesReachTheMixer)
{
    {
        cPollLockGuard lock;
        mUnit->mMixer = new cParamHub("SM Mixer Hub", "Mixer", 33505, true, true);
    }
    mCrossfades = new cSceneCrossfadeBackend(*mUnit, nullptr);
    cCrossfadeGridBackend* grid = mCrossfades->createInputZoneGrid();
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }, 60000));
    grid->shiftBoxClick(0, 0, 2, 3); // inputs 1-2 to zones 1-3
    grid->setCrossfades(50);
    const auto time = [&](int input, int zone) {
        cPollLockGuard lock;
        return mRoot->AudioCore()->GetMixer()->Input(UBYTE(input)).mXpointGain[zone].mXFadeTime;
    };
    EXPECT_TRUE(WaitUntil([&] { return time(1, 2) == 50 && time(0, 0) == 50; }, 10000));
    EXPECT_EQ(time(2, 0), 0) << "not picked";
    EXPECT_EQ(time(0, 3), 0) << "not picked";
    mCrossfades->createInputGrid()->Items()[3]->setSelected(true);
    mCrossfades->setCrossFadeTimeForItem(100, 3);
    EXPECT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lock;
            return mRoot->AudioCore()->GetMixer()->Input(3).mGain.mXFadeTime == 100;
        },
        10000));
}

INSTANTIATE_TEST_SUITE_P(EachSize, SceneRecordsOffline,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH));

} // namespace
