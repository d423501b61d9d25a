// Starting an offline unit from the system manager: the unit and its TCP server built in this
// process, the connection made to it as "Admin", the one-per-size lock taken and given back, and
// the starts that are refused. Another process's lock is played by a segment this test creates.
#include "tests/SystemManager/ConnectionSupport.h"

#include "SystemManager/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/ParamHubDrivers.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "UnitFirmware/Core/Blocks/SignalGenerator.h"
#include "VNNet/Core/RegistryRouter.h"
#include "SystemManager/CrosspointBackends.h"
#include "SystemManager/ZoneChannelBackend.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QSharedMemory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// The shared-memory locks are named below the temporary folder: a folder of this process's own
/// keeps its locks apart from any other run on the machine.
class cPrivateTemporaryFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        mFolder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(mFolder->isValid());
        mSaved = qgetenv("TMPDIR");
        qputenv("TMPDIR", mFolder->path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("TMPDIR", mSaved);
        mFolder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> mFolder;
    QByteArray mSaved;
};
const auto* const kTemporary = ::testing::AddGlobalTestEnvironment(new cPrivateTemporaryFolder);

const sUnitSize k64{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64, 12, 12, "Offline VDX-L"};
const sUnitSize k32{"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32, 12, 12, "Offline VDX-M"};
const sUnitSize k16{"16 channels", nVDXUnitType::VDX_T_TAVISH, 16, 8, 8, "Offline VDX-T"};

QStringList Dialogs(const QSignalSpy& spy)
{
    QStringList shown;
    for (const QList<QVariant>& arguments : spy)
        shown.append(arguments.at(0).toString() + "|" + (arguments.at(1).toBool() ? "page" : "stay"));
    return shown;
}

class OfflineRun : public ::testing::Test, public cConnectionFixture
{
protected:
    OfflineRun()
    {
        // Any free port: the unit port itself is the program test's.
        mManager->Offline().SetServerPort(0);
    }
    QSignalSpy DialogSpy()
    {
        return QSignalSpy(mManager.get(), qOverload<QString, bool>(&cSystemManager::showMainDialogSignal));
    }
    void RunAndConnect(void (cSystemManager::*run)())
    {
        (mManager.get()->*run)();
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
    }
};

struct sRunCase
{
    sUnitSize mSize;
    void (cSystemManager::*mRun)();
    const char* mKey;
};

void PrintTo(const sRunCase& run, std::ostream* os)
{
    *os << run.mSize.mLabel;
}

class OfflineRunEachSize : public OfflineRun, public ::testing::WithParamInterface<sRunCase>
{
};

// Each size's button builds that unit and its server, connects to it by local paths as "Admin"
// with the blank password, holds the size's lock while it runs and gives everything back when the
// connection ends.
TEST_P(OfflineRunEachSize, BuildsTheUnitConnectsAndGivesTheLockBack)
{
    const sRunCase& run = GetParam();
    QSignalSpy dialogs = DialogSpy();
    EXPECT_FALSE(OfflineLockHeld(run.mSize.mType));
    RunAndConnect(run.mRun);

    ASSERT_NE(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_EQ(mManager->OfflineUnitRoot()->UnitType(), run.mSize.mType);
    EXPECT_EQ(mManager->OfflineUnitRoot()->NumberOfInputs(), run.mSize.mInputs);
    ASSERT_NE(mManager->Offline().Server(), nullptr);
    EXPECT_TRUE(mManager->Offline().Server()->isListening());
    EXPECT_EQ(cFileLocations::UnitType(), run.mSize.mType) << "the data folders follow the size";
    EXPECT_EQ(mManager->connectedUnitName(), QString::fromLatin1(run.mSize.mName));
    EXPECT_EQ(mManager->Road().UserName(), QStringLiteral("Admin"));
    EXPECT_EQ(mManager->Road().PasswordHash(), cSystemManager::EncryptPassword(QStringLiteral("                ")));
    EXPECT_EQ(mManager->DiscoveryObject()->GetUnitConnectionId(), 0) << "every path is local";
    EXPECT_EQ(QString::fromLatin1(cSystemManager::OfflineInstanceLockKey(run.mSize.mType)),
              QString::fromLatin1(run.mKey));
    EXPECT_TRUE(OfflineLockHeld(run.mSize.mType));
    EXPECT_TRUE(mManager->isConnectedOrConnectingOffline());
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();

    EXPECT_TRUE(mManager->isConnectedOffline());
    mManager->disconnectFromUnit();
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_EQ(mManager->Offline().Server(), nullptr);
    EXPECT_FALSE(OfflineLockHeld(run.mSize.mType)) << "the lock goes with the connection";
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineRunEachSize,
                         ::testing::Values(sRunCase{k64, &cSystemManager::runOfflineOrvel, "VDXLOfflineRunning"},
                                           sRunCase{k32, &cSystemManager::runOfflinePemble, "VDXMOfflineRunning"},
                                           sRunCase{k16, &cSystemManager::runOfflineTavish, "VDXTOfflineRunning"}));

// While an offline unit is connected the buttons do nothing: no second unit, no dialog, and the
// running unit keeps its lock.
TEST_F(OfflineRun, AButtonWhileAnOfflineUnitIsConnectedDoesNothing)
{
    RunAndConnect(&cSystemManager::runOfflineTavish);
    cZRBox* const root = mManager->OfflineUnitRoot();
    QSignalSpy dialogs = DialogSpy();
    mManager->runOfflineOrvel();
    mManager->runOfflineTavish();
    EXPECT_EQ(mManager->OfflineUnitRoot(), root);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();
    EXPECT_TRUE(OfflineLockHeld(nVDXUnitType::VDX_T_TAVISH));
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_L_ORVEL));
    mManager->disconnectFromUnit();
}

// Another process runs the size: the dialog names it and nothing is started; another size still
// runs. When that process lets go, this one may run the size: a refused try must not keep the
// other process's segment alive.
TEST_F(OfflineRun, ASizeAnotherProcessRunsIsRefusedUntilItLetsGo)
{
    auto other = std::make_unique<QSharedMemory>(QStringLiteral("VDXLOfflineRunning"));
    ASSERT_TRUE(other->create(1));
    QSignalSpy dialogs = DialogSpy();

    mManager->runOfflineOrvel();
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Unable to run offline unit of type VDX-L\nAnother "
                                                           "instance of that offline unit type is already running.|stay")});
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_EQ(mManager->Offline().Server(), nullptr);
    EXPECT_FALSE(mManager->isBusy());

    EXPECT_TRUE(mManager->Offline().GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::VDX_M_PEMBLE));
    EXPECT_FALSE(mManager->Offline().GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::VDX_L_ORVEL));
    EXPECT_TRUE(mManager->Offline().GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::VDX_REAL_HW)) << "no lock to take";

    other.reset(); // the other process ends
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_L_ORVEL)) << "nothing of this process keeps it";
    dialogs.clear();
    RunAndConnect(&cSystemManager::runOfflineOrvel);
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();
    mManager->CleanupAfterConnectionFailed();
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_L_ORVEL));
}

// Starting an offline unit while a unit on the network is being connected would leave the unit
// built, its lock held and its connection never made: it is refused, naming the unit.
TEST_F(OfflineRun, WhileAUnitOnTheNetworkIsConnectingItIsRefused)
{
    mUnit = BuildUnit(k16);
    mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connecting);
    QSignalSpy dialogs = DialogSpy();

    mManager->runOfflineTavish();
    EXPECT_EQ(Dialogs(dialogs),
              QStringList{QStringLiteral("Unable to run offline unit of type VDX-T\nDisconnect from %1 first.|stay")
                              .arg(QString::fromLatin1(cLoopbackStack::kHost))});
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_EQ(mManager->Offline().Server(), nullptr);
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_T_TAVISH));

    // Connected to it, the same.
    ASSERT_TRUE(WaitForEnquiry());
    ASSERT_TRUE(WaitForGraph());
    ASSERT_TRUE(WaitForSuccess());
    dialogs.clear();
    mManager->runOfflineOrvel();
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_L_ORVEL));
    mManager->disconnectFromUnit();
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }));
}

} // namespace

namespace {

/// The offline unit's generator of that name, under the poll lock: its type and wire gain, and
/// whether the editor's hub is linked to it.
struct sGeneratorState
{
    bool found = false;
    ULONG type = 0;
    UWORD gain = 0;
    bool linked = false;
};

sGeneratorState Generator(const char* name)
{
    sGeneratorState state;
    cPollLockGuard lock;
    const UWORD handle = gRegistryRouter->GetHandle(name);
    auto* generator = dynamic_cast<cSignalGeneratorManager*>(gRegistryRouter->GetObject(handle));
    if (!generator)
        return state;
    state.found = true;
    state.type = generator->GetSignalType();
    state.gain = cSignalGeneratorManager::WireFromKeptGain(generator->GetKeptGain());
    state.linked = generator->HasSubscribers(cSignalGeneratorBackend::kSignalTypeMethod);
    return state;
}

// A user of an offline VDX-M opens the signal generators, chooses generator 3, pink noise and
// -20 dB: the unit's third generator takes them, and the first keeps its own.
TEST_F(OfflineRun, SignalGeneratorsReachTheOfflineUnitsGenerators)
{
    RunAndConnect(&cSystemManager::runOfflinePemble);
    auto* generators = qobject_cast<cSignalGeneratorBackend*>(mManager->signalGeneratorBackend());
    ASSERT_NE(generators, nullptr);
    EXPECT_EQ(generators->index(), 0);
    ASSERT_TRUE(WaitUntil([] { return Generator("Signal Generator 01").linked; }));

    generators->setIndex(2);
    ASSERT_TRUE(WaitUntil([] { return Generator("Signal Generator 03").linked; }));
    // The unit's own values come back first; changes made before them would be overwritten.
    ASSERT_TRUE(WaitUntil([&] { return generators->frequencyDriver()->valueUWORD() != 0; }));
    generators->signalTypeDriver()->setValue(cSignalGeneratorManager::ePinkNoise);
    generators->gainDriver()->setDB(-20.0);
    EXPECT_TRUE(WaitUntil([] {
        const sGeneratorState third = Generator("Signal Generator 03");
        return third.type == cSignalGeneratorManager::ePinkNoise && third.gain == 0x6C00;
    }));
    EXPECT_EQ(Generator("Signal Generator 01").type, cSignalGeneratorManager::eSine);

    mManager->disconnectFromUnit();
    EXPECT_EQ(mManager->signalGeneratorBackend(), nullptr);
}

// A new user's round on the Manage page of an offline VDX-M, through the backends the page uses:
// preset 1 stored, renamed, recalled (the status bar's label follows), undone and deleted; a
// track with a non-ASCII name uploaded, listed with the disk, and deleted.
TEST_F(OfflineRun, PresetsAndTracksOnAnOfflineUnit)
{
    RunAndConnect(&cSystemManager::runOfflinePemble);
    auto* scenes = qobject_cast<cSceneManagerBackend*>(mManager->sceneManager());
    auto* playback = qobject_cast<cAudioPlaybackBackend*>(mManager->audioPlaybackBackend());
    ASSERT_NE(scenes, nullptr);
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return scenes->AllHeadersFetched() && scenes->ActiveRequest() == 0; }, 30000));
    cSceneBackend* first = scenes->Scene(0);
    EXPECT_FALSE(first->hasData());
    EXPECT_EQ(scenes->lastSceneNumberRecalled(), 65535);

    first->store();
    ASSERT_TRUE(WaitUntil([&] { return first->hasData(); }, 60000));
    first->setNameFromUI(QString::fromUtf8("Morgenstimmung Süd-West"));
    EXPECT_EQ(first->name(), QString::fromUtf8("Morgenstimmung Süd-W"));
    first->recall();
    ASSERT_TRUE(WaitUntil([&] { return scenes->lastSceneNumberRecalled() == 0; }, 60000));
    // The unit keeps 20 bytes: the name its header change brings back ends before the cut
    // character.
    EXPECT_TRUE(WaitUntil([&] { return first->name() == QString::fromUtf8("Morgenstimmung Süd-"); }, 30000))
        << first->name().toStdString();
    auto* labels = qobject_cast<cSceneNameBackend*>(scenes->sceneNameBackend());
    EXPECT_EQ(labels->sceneLabelForIndex(scenes->lastSceneNumberRecalled()), QString::fromUtf8("1: Morgenstimmung Süd-"));
    scenes->undoRecall();
    first->deleteScene();
    ASSERT_TRUE(WaitUntil([&] { return !first->hasData(); }, 30000));

    QTemporaryDir send;
    const QString path = send.path() + QString::fromUtf8("/Glocken Straße.wav");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000000, '\x11')); // a hundred messages
    }
    ASSERT_TRUE(WaitUntil([&] { return playback->kBytesFree() > 1000; }));
    const int usedBefore = playback->kBytesUsed();
    playback->uploadFiles({QUrl::fromLocalFile(path)});
    // Queued, the upload is under way until the unit has the file: a disconnection asks first.
    EXPECT_EQ(mManager->disconnectFromUnitConfirm(),
              QStringLiteral("There are audio files being uploaded!\nDisconnecting will cancel unfinished "
                             "uploads.\nDisconnect anyway?"));
    ASSERT_TRUE(WaitUntil([&] { return playback->trackList()->count() == 1; }, 30000));
    EXPECT_EQ(playback->trackListStrings(), QStringList{QString::fromUtf8("Glocken Straße.wav")});
    EXPECT_TRUE(WaitUntil([&] { return playback->kBytesUsed() > usedBefore; }));
    EXPECT_EQ(mManager->disconnectFromUnitConfirm(), QString());
    playback->deleteTrack(UWORD(playback->Tracks().first()->uniqueIndex()));
    ASSERT_TRUE(WaitUntil([&] { return playback->trackList()->count() == 0; }, 30000));

    mManager->disconnectFromUnit();
    EXPECT_EQ(mManager->sceneManager(), nullptr);
    EXPECT_EQ(mManager->audioPlaybackBackend(), nullptr);
}

} // namespace

namespace {

// A user of an offline VDX-M names zone 1, then makes 10 zones with zones 3/4 a stereo pair of
// 3 ways: the zone strips learn their new roles from the unit's answer.
TEST_F(OfflineRun, ZoneStripsFollowTheZonesConfiguration)
{
    RunAndConnect(&cSystemManager::runOfflinePemble);
    auto zone = [this](int z) { return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(z)); };
    ASSERT_NE(zone(0), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return zone(0)->channelConnectionCompleted(); }));
    zone(0)->setName(QString::fromUtf8("Foyer Nord 1"));
    EXPECT_EQ(zone(0)->name(), QStringLiteral("Foyer No"));

    QList<bool> stereo;
    for (int pair = 0; pair < 16; ++pair)
        stereo.append(pair == 1);
    QList<int> ways;
    for (int z = 0; z < 32; ++z)
        ways.append(z == 2 || z == 3 ? 3 : 0);
    mManager->setZonesConfig(10, stereo, ways);
    ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == 10 && zone(3)->isStereoRHS(); }, 20000));
    EXPECT_TRUE(zone(8)->IsActive());
    EXPECT_TRUE(zone(9)->IsActive());
    EXPECT_FALSE(zone(10)->IsActive());
    EXPECT_TRUE(zone(2)->isStereoLHS());
    EXPECT_EQ(zone(2)->numberOfXOvers(), 3);
    EXPECT_EQ(zone(3)->numberedName(), zone(2)->numberedName());
    // Every crosspoint into, from and of the pair learns its role: into the right zone from each
    // input, zone and expander return, and from the pair's zones into every zone.
    ASSERT_EQ(mManager->unitNumberOfExpanderReturns(), 12);
    for (int other = 0; other < 32; ++other) {
        auto* input = qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(3, other));
        auto* into = qobject_cast<cZoneZoneCrossBackend*>(mManager->zoneZoneCrossBackend(3, other));
        auto* from = qobject_cast<cZoneZoneCrossBackend*>(mManager->zoneZoneCrossBackend(other, 2));
        ASSERT_TRUE(input && into && from) << other;
        EXPECT_TRUE(input->isZoneStereoRHS()) << other;
        EXPECT_TRUE(into->isZoneToStereoRHS()) << other;
        EXPECT_TRUE(from->isZoneFromStereoLHS()) << other;
        EXPECT_FALSE(qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(4, other))->isZoneStereoLHS());
    }
    for (int expanderReturn = 0; expanderReturn < 12; ++expanderReturn) {
        auto* x = qobject_cast<cZoneExpanderCrossBackend*>(mManager->zoneExpanderCrossBackend(3, expanderReturn));
        ASSERT_NE(x, nullptr);
        EXPECT_TRUE(x->isZoneStereoRHS());
        EXPECT_EQ(x->name(), QStringLiteral("AEC %1").arg(expanderReturn + 1));
    }
    EXPECT_EQ(mManager->zoneExpanderCrossBackend(0, 12), nullptr);
    EXPECT_TRUE(zone(3)->numberedName().startsWith(QStringLiteral("3/4: ")));
    EXPECT_EQ(mManager->zoneChannelBackendsNoRHS().size(), 9);
    EXPECT_TRUE(WaitUntil([&] { return zone(0)->name() == QStringLiteral("Foyer No"); }));
    EXPECT_EQ(zone(2)->zoneOutputs(), (QStringList{"Full Range", "Low", "Mid", "High"}));
    // The pair's left zone asks for two ways: both zones of the pair get them; a sixth way is
    // refused.
    ASSERT_TRUE(WaitUntil([&] { return zone(2)->channelConnectionCompleted(); }));
    zone(2)->setXOversConfig(5);
    zone(2)->setXOversConfig(2);
    ASSERT_TRUE(WaitUntil([&] { return zone(2)->numberOfXOvers() == 2; }, 20000));
    EXPECT_EQ(mManager->zonesXOverConfig().mid(2, 2), (QList<int>{2, 2}));
    EXPECT_EQ(mManager->numberOfZones(), 10);
    // Its way delays are linked to the unit's way delay intermediates.
    ASSERT_NE(zone(2)->xover1DelayValueDriver(), nullptr);
    EXPECT_EQ(zone(2)->xover2DelayValueDriver(), nullptr);
    mManager->disconnectFromUnit();
    EXPECT_EQ(mManager->zoneChannelBackend(0), nullptr);
}

} // namespace
