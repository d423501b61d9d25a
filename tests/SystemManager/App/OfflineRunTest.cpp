// Starting an offline unit from the system manager: the unit and its TCP server built in this
// process, the connection made to it as "Admin", the one-per-size lock taken and given back, and
// the starts that are refused. Another process's lock is played by a segment this test creates.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "SystemManager/ChannelStatus/ChannelStatusBackend.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "UnitFirmware/Core/Audio/Blocks/SignalGenerator.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSharedMemory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace OfflineRunTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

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
    QSignalSpy DialogSpy()
    {
        return QSignalSpy(mManager.get(), qOverload<QString, bool>(&cSystemManager::showMainDialogSignal));
    }
    void RunAndConnect(void (cSystemManager::*run)()) { ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(run)); }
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

/// The channel status of a connected offline unit: nothing is ever found in Port B or on the
/// Tether port, yet their sources read as preamp inputs so that their stored settings are edited
/// (Tether only where the unit has the port); every other source and output is there, and no
/// output offers a sample-rate choice. Asked through the system manager, as the screens ask.
void ExpectOfflineChannelStatus(const cSystemManager& manager, bool tetherPort)
{
    using D = cChannelMapperDiscovery;
    struct sSourceCase
    {
        eAudioSourceType type;
        UWORD number;
        bool present;
        int inputType;
    };
    const sSourceCase sources[] = {
        {AUDIO_SOURCE_LOCAL_INPUT, 0, true, 2},
        {AUDIO_SOURCE_LOCAL_INPUT, 7, true, 2},
        {AUDIO_SOURCE_IO_PORT_INPUT, 0, false, 2},
        {AUDIO_SOURCE_IO_PORT_INPUT, 127, false, 2},
        {AUDIO_SOURCE_TETHER_INPUT, 0, false, tetherPort ? 2 : 0},
        {AUDIO_SOURCE_TETHER_INPUT, 127, false, tetherPort ? 2 : 0},
        {AUDIO_SOURCE_ZONE_OUTPUT, 0, true, 0},
        {AUDIO_SOURCE_PLAYBACK, 1, true, 0},
        {AUDIO_SOURCE_SIGNAL_GENERATOR, 0, true, 0},
    };
    for (const sSourceCase& c : sources) {
        const sAudioSource source{c.type, c.number};
        EXPECT_EQ(manager.AudioSourcePresent(source), c.present) << "source " << c.type << "/" << c.number;
        EXPECT_EQ(manager.AudioSourceInputType(source), c.inputType) << "source " << c.type << "/" << c.number;
    }
    struct sOutputCase
    {
        int patchType;
        int index;
        bool present;
    };
    const sOutputCase outputs[] = {
        {D::PATCH_TYPE_LOCAL_OUTPUT, 0, true},    {D::PATCH_TYPE_INPUT_CHANNEL, 3, true},
        {D::PATCH_TYPE_TETHER_OUTPUT, 0, false},  {D::PATCH_TYPE_TETHER_OUTPUT, 127, false},
        {D::PATCH_TYPE_IO_PORT_OUTPUT, 0, false}, {D::PATCH_TYPE_IO_PORT_OUTPUT, 31, false},
    };
    for (const sOutputCase& c : outputs) {
        EXPECT_EQ(manager.OutputChannelPresent(c.patchType, c.index), c.present)
            << "output " << c.patchType << "/" << c.index;
        EXPECT_FALSE(manager.OutputChannelSupportsSRC(c.patchType, c.index)) << c.patchType << "/" << c.index;
        EXPECT_FALSE(manager.OutputChannelSRCSharedPair(c.patchType, c.index)) << c.patchType << "/" << c.index;
        EXPECT_FALSE(manager.OutputChannelSRCSharedPort(c.patchType, c.index)) << c.patchType << "/" << c.index;
    }
}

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
    // Only the 64-channel unit has a Tether port; offline no device is ever found on it.
    auto* tether = qobject_cast<cTobrinStatusBackend*>(mManager->tobrinStatusBackendUnit());
    EXPECT_EQ(tether != nullptr, run.mSize.mType == nVDXUnitType::VDX_L_ORVEL);
    EXPECT_EQ(mManager->connectedUnitSupportsTether(), run.mSize.mType == nVDXUnitType::VDX_L_ORVEL);
    if (tether) {
        // Connected means every link is made: the ten empty records have come and changed nothing.
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(tether->hasConnections());
        EXPECT_TRUE(tether->connectionsStatusGood());
        EXPECT_TRUE(tether->deviceBackends().isEmpty());
    }
    // The offline unit's Port B is empty: the card id 0 has come over the link and nothing is fitted.
    auto* portB = qobject_cast<cPortBBackend*>(mManager->portBBackend());
    ASSERT_NE(portB, nullptr);
    QPointer<cPortBBackend> portBAlive(portB);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(portB->optionCardID(), 0);
    EXPECT_FALSE(portB->optionCardPresent());
    EXPECT_EQ(portB->optionCardText(), "Unknown");
    EXPECT_FALSE(portB->IsInputConnected(0));
    EXPECT_FALSE(portB->IsOutputConnected(0));
    EXPECT_EQ(portB->tobrinStatusBackend(), nullptr);
    ASSERT_NE(mManager->ChannelStatus(), nullptr);
    EXPECT_EQ(mManager->ChannelStatus(), mManager->Graph().ChannelStatusBackend());
    ExpectOfflineChannelStatus(*mManager, run.mSize.mType == nVDXUnitType::VDX_L_ORVEL);
    QPointer<cChannelStatus> statusAlive(mManager->ChannelStatus());
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->ChannelStatus(), nullptr);
    EXPECT_EQ(mManager->portBBackend(), nullptr);
    {
        cPollLockGuard lock;
        EXPECT_EQ(gRegistryRouter->GetHandle(cPortBBackend::kName), cRegistryRouter::kInvalidHandle);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(portBAlive.isNull());
    EXPECT_TRUE(statusAlive.isNull());
    EXPECT_EQ(mManager->tobrinStatusBackendUnit(), nullptr);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_EQ(mManager->Offline().Server(), nullptr);
    EXPECT_FALSE(OfflineLockHeld(run.mSize.mType)) << "the lock goes with the connection";
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineRunEachSize,
                         ::testing::Values(sRunCase{kUnit64, &cSystemManager::runOfflineOrvel, "VDXLOfflineRunning"},
                                           sRunCase{kUnit32, &cSystemManager::runOfflinePemble, "VDXMOfflineRunning"},
                                           sRunCase{kUnit16, &cSystemManager::runOfflineTavish, "VDXTOfflineRunning"}));

// Twenty connections of the 64-channel unit: each builds "SM TOBRIN BACKEND UNIT" afresh (its
// name free again after each disconnection) and leaves no device row behind.
TEST_F(OfflineRun, TheTetherBackendComesAndGoesWithEachConnection)
{
    for (int round = 0; round < 20; ++round) {
        RunAndConnect(&cSystemManager::runOfflineOrvel);
        auto* tether = qobject_cast<cTobrinStatusBackend*>(mManager->tobrinStatusBackendUnit());
        ASSERT_NE(tether, nullptr) << round;
        QPointer<cTobrinStatusBackend> alive(tether);
        {
            cPollLockGuard lock;
            EXPECT_EQ(gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cTobrinStatusBackend::kUnitName)),
                      static_cast<cNetObject*>(tether))
                << round;
        }
        DisconnectFromUnit(*mManager);
        {
            cPollLockGuard lock;
            EXPECT_EQ(gRegistryRouter->GetHandle(cTobrinStatusBackend::kUnitName), cRegistryRouter::kInvalidHandle)
                << round;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << round;
    }
}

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
    DisconnectFromUnit(*mManager);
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
    EXPECT_EQ(Dialogs(dialogs),
              QStringList{QStringLiteral("Unable to run offline unit of type VDX-L\nAnother "
                                         "instance of that offline unit type is already running.|stay")});
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_EQ(mManager->Offline().Server(), nullptr);
    EXPECT_FALSE(mManager->isBusy());

    EXPECT_TRUE(mManager->Offline().GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::VDX_M_PEMBLE));
    EXPECT_FALSE(mManager->Offline().GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::VDX_L_ORVEL));
    EXPECT_TRUE(mManager->Offline().GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::VDX_REAL_HW))
        << "no lock to take";

    other.reset(); // the other process ends
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_L_ORVEL)) << "nothing of this process keeps it";
    dialogs.clear();
    RunAndConnect(&cSystemManager::runOfflineOrvel);
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();
    mManager->CleanupAfterConnectionFailed();
    EXPECT_FALSE(OfflineLockHeld(nVDXUnitType::VDX_L_ORVEL));
}

// A killed process leaves its lock segment behind, with nobody attached. Where the lock's key file
// is gone too (a new temporary folder, one cleaned up) the unit's first try cannot see that
// segment, and its key file, made again, can land on it: the size still runs, the dead process's
// segment cleared. Such a segment used to refuse the size with "already exists" in the log.
TEST_F(OfflineRun, ALockSegmentAKilledProcessLeftDoesNotRefuseTheSize)
{
    const cDeadProcessSegments dead(QString::fromLatin1(cOfflineRunner::OfflineInstanceLockKey(kUnit16.mType)));
    ASSERT_GT(dead.Count(), 0);
    QSignalSpy dialogs = DialogSpy();
    RunAndConnect(&cSystemManager::runOfflineTavish);
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    EXPECT_TRUE(OfflineLockHeld(kUnit16.mType));
    const bool met = dead.KeyFileMetOne();
    DisconnectFromUnit(*mManager);
    EXPECT_FALSE(OfflineLockHeld(kUnit16.mType));
    if (!met)
        GTEST_SKIP() << "the lock's key file took an inode away from every planted segment";
}

/// Whether the offline unit's mixer has control group 1 muted.
bool UnitGroupMuted()
{
    cPollLockGuard lock;
    const auto* mixer = dynamic_cast<const cMixer*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Mixer")));
    return mixer && mixer->IsGroupMuted(0);
}

// The size's data folder on a full disk: Run Offline says so, and leaves the unit stopped, its lock
// free and its file as long as it was, whether there was no file yet or one left sparse by a start
// that ended on the full disk. The file used to be grown without its space and zeroed through its
// mapping, and a start over such a file read it: either ended the program (SIGBUS). Once there is
// room the same press runs the unit; a file whose space is its own then runs on the full disk with
// the settings it keeps.
TEST_F(OfflineRun, AFullDiskIsReportedAndTheUnitRunsOnceThereIsRoom)
{
    cFileLocations::ConfigureForUnitType(kUnit16.mType);
    const QString file = cFileLocations::NonVolatileFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    QFile::remove(file);
    cFullFilesystem disk(folder);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why().toStdString();
    ASSERT_EQ(disk.FreeBytes(), 0u) << disk.Why().toStdString();
    const QString refused =
        QStringLiteral("Unable to run offline unit of type VDX-T\nThe disk is full: there is no room "
                       "for the unit's settings in\n") +
        folder + QStringLiteral("|stay");
    QSignalSpy dialogs = DialogSpy();

    constexpr qint64 kImage = 2 * 1024 * 1024;
    for (const qint64 planted : {qint64(-1), kImage}) {
        SCOPED_TRACE(planted < 0 ? "no file yet" : "a sparse file left by an earlier start");
        if (planted >= 0) {
            QFile sparse(file);
            ASSERT_TRUE(sparse.open(QIODevice::ReadWrite) && sparse.resize(planted));
        }
        {
            cRecordingEventLogger log;
            mManager->runOfflineTavish();
            EXPECT_TRUE(log.Contains(QStringLiteral("Could not reserve 2097152 bytes for SRAM File ") + file +
                                     QStringLiteral(": No space left on device")));
            EXPECT_FALSE(log.Contains(QStringLiteral("Alloccation out of range"))) << "no unit object was built";
        }
        EXPECT_EQ(Dialogs(dialogs), QStringList{refused});
        EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
        EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
        EXPECT_EQ(mManager->Offline().Server(), nullptr);
        EXPECT_FALSE(mManager->isBusy());
        EXPECT_FALSE(OfflineLockHeld(kUnit16.mType)) << "the size is free for the next start";
        EXPECT_EQ(QFileInfo(file).size(), std::max<qint64>(planted, 0)) << "what it took is given back";
        dialogs.clear();
    }

    disk.Free();
    RunAndConnect(&cSystemManager::runOfflineTavish);
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_GE(qint64(info.st_blocks) * 512, kImage) << "the whole image has its space";
    auto* group = qobject_cast<cGroupBackend*>(mManager->groupBackend(0));
    ASSERT_NE(group, nullptr);
    group->muteSwitchDriver()->setValue(true);
    ASSERT_TRUE(WaitUntil(UnitGroupMuted, 20000));
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
    dialogs.clear(); // "Disconnected from Offline VDX-T"

    ASSERT_TRUE(disk.Fill());
    RunAndConnect(&cSystemManager::runOfflineTavish);
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();
    EXPECT_TRUE(UnitGroupMuted()) << "the file's settings are kept";
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
}

// Starting an offline unit while a unit on the network is being connected would leave the unit
// built, its lock held and its connection never made: it is refused, naming the unit.
TEST_F(OfflineRun, WhileAUnitOnTheNetworkIsConnectingItIsRefused)
{
    mUnit = BuildUnit(kUnit16);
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
    DisconnectFromUnit(*mManager);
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

    DisconnectFromUnit(*mManager);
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
    EXPECT_EQ(labels->sceneLabelForIndex(scenes->lastSceneNumberRecalled()),
              QString::fromUtf8("1: Morgenstimmung Süd-"));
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
    // The page refuses files that do not fit (notEnoughSpace, nothing queued): wait for the
    // unit's report of room for this one, not merely for a first report.
    const qint64 needed = cAudioPlaybackBackend::KilobytesNeeded({path});
    ASSERT_TRUE(WaitUntil([&] { return playback->kBytesFree() >= needed; }))
        << playback->kBytesFree() << " kB free, " << needed << " kB needed";
    const int usedBefore = playback->kBytesUsed();
    {
        // Over the loopback the unit takes the whole file in a few milliseconds once the Syscall
        // thread starts sending, so a test thread held up that long by a loaded machine found
        // the upload already over. The poll lock keeps the sender from starting (its ticks and
        // replies are delivered under it) until the question has been asked; the one direct
        // slot on the way only remembers the file's folder.
        cPollLockGuard lock;
        playback->uploadFiles({QUrl::fromLocalFile(path)});
        // Queued, the upload is under way until the unit has the file: a disconnection asks first.
        EXPECT_EQ(mManager->disconnectFromUnitConfirm(),
                  QStringLiteral("There are audio files being uploaded!\nDisconnecting will cancel unfinished "
                                 "uploads.\nDisconnect anyway?"));
    }
    ASSERT_TRUE(WaitUntil([&] { return playback->trackList()->count() == 1; }, 30000));
    EXPECT_EQ(playback->trackListStrings(), QStringList{QString::fromUtf8("Glocken Straße.wav")});
    EXPECT_TRUE(WaitUntil([&] { return playback->kBytesUsed() > usedBefore; }));
    EXPECT_EQ(mManager->disconnectFromUnitConfirm(), QString());
    playback->deleteTrack(UWORD(playback->Tracks().first()->uniqueIndex()));
    ASSERT_TRUE(WaitUntil([&] { return playback->trackList()->count() == 0; }, 30000));

    DisconnectFromUnit(*mManager);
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
        EXPECT_FALSE(
            qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(4, other))->isZoneStereoLHS());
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
    // The routing screens' labels of the zones' outputs follow the ways.
    struct sLabelCase
    {
        ULONG mType;
        UWORD mNumber;
        const char* mLabel;
    };
    const sLabelCase labels[] = {
        {AUDIO_SOURCE_ZONE_OUTPUT, 2, "Zone 3, Full Range"},
        {AUDIO_SOURCE_ZONE_OUTPUT, 3, "Zone 4, Full Range"},
        {AUDIO_SOURCE_ZONE_OUTPUT, 0, "Zone 1"},
        {AUDIO_SOURCE_ZONE_OUTPUT, 40, "Zone 41"},
        {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0200, "Zone 3, Low"},
        {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0202, "Zone 3, High"},
        {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0203, "Zone 3, X4"},
        {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0000, "Zone 1, X1"},
    };
    for (const sLabelCase& c : labels)
        EXPECT_EQ(mManager->LabelForAudioSource(c.mType, c.mNumber), QLatin1String(c.mLabel)) << c.mLabel;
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
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->zoneChannelBackend(0), nullptr);
}

// An idle unit ducks no zone: its first value of each priority reduction is 0, which the zone
// strips' bars (-50 dB at 0, 0 dB at 1, drawn hanging from the top) show as 0 dB, no reduction.
TEST_F(OfflineRun, AnIdleUnitsZoneStripsShowNoPriorityReduction)
{
    RunAndConnect(&cSystemManager::runOfflineTavish);
    for (int z : {0, 7}) {
        auto* zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(z));
        ASSERT_NE(zone, nullptr);
        for (cParamHubSWORDDriver* bar : {zone->priorityInput1MeterGRDriver(), zone->priorityInput2MeterGRDriver()}) {
            ASSERT_NE(bar, nullptr);
            ASSERT_TRUE(WaitUntil([&] { return bar->answered(); })) << "zone " << z;
            EXPECT_EQ(bar->valueSWORD(), 0) << "zone " << z;
            EXPECT_EQ(bar->value(), 1.0f) << "zone " << z << ": 0 dB";
        }
    }
}

// A user of an offline VDX-M opens zone 1's source selector, adds inputs 1 and 2 and "All off"
// through the add-sources popup's answer, sets the fade-in time and chooses the second source: the
// unit's source selector of zone 1 holds the three sources, the fade time and the current source.
TEST_F(OfflineRun, ZoneSourcesReachTheUnitsSourceSelector)
{
    RunAndConnect(&cSystemManager::runOfflinePemble);
    auto* zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0));
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return zone->channelConnectionCompleted(); }));
    cSourceSelectorBackend* selector = zone->sourceSelector();
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(selector->linkedToUnit());
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy() && selector->HasSubscribers(cSourceSelectorBackend::kCurrentSourceMethod);
    }));
    const auto controller = [] {
        return dynamic_cast<cSourceSelectorController*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Source Select Controller 01")));
    };
    {
        cPollLockGuard lock;
        ASSERT_NE(controller(), nullptr);
    }
    const QString first = mManager->InputChannelBackend(0)->name();
    selector->gridItemsChosen(0, {0, 0, 0, 1, 5, 0});
    ASSERT_EQ(selector->SourceCount(), 3);
    selector->onFadeTimeDriver()->setNetworkValue(75);
    selector->setCurrentSource(1);
    const auto unitHas = [&] {
        cPollLockGuard lock;
        cSourceSelectorController* unit = controller();
        return unit && unit->GetNumberOfSources() == 3 && unit->GetCurrentSource() == 1 && unit->GetOnFadeTime() == 75;
    };
    EXPECT_TRUE(WaitUntil(unitHas));
    {
        cPollLockGuard lock;
        cSourceSelectorController* unit = controller();
        ASSERT_NE(unit, nullptr);
        struct sCase
        {
            int mSlot;
            UWORD mChannel;
            QString mName;
        };
        const sCase cases[] = {{0, 0, first}, {1, 1, mManager->InputChannelBackend(1)->name()}, {2, 0xFFFF, "Off"}};
        for (const sCase& c : cases) {
            SCOPED_TRACE(c.mSlot);
            EXPECT_TRUE(unit->IsPresent(c.mSlot));
            EXPECT_EQ(unit->GetType(c.mSlot), 0);
            EXPECT_EQ(unit->GetChannel(c.mSlot), c.mChannel);
            EXPECT_EQ(QString::fromUtf8(unit->GetName(c.mSlot)), c.mName);
        }
        EXPECT_FALSE(unit->IsPresent(3));
    }
    // The unit's answer comes back to the page's model unchanged.
    EXPECT_EQ(selector->currentSource(), 1);
    EXPECT_EQ(selector->Source(0)->name(), first);
    DisconnectFromUnit(*mManager);
}

// The rooms a user laid out on an offline VDX-T are the unit's: after a disconnection the next
// connection's rooms screen reads the same layout, zones and labels back.
TEST_F(OfflineRun, TheRoomsLayoutSurvivesAReconnect)
{
    RunAndConnect(&cSystemManager::runOfflineTavish);
    auto* rooms = qobject_cast<cRoomsBackend*>(mManager->roomsBackend());
    ASSERT_NE(rooms, nullptr);
    QList<int> grid;
    for (int i = 0; i < 256; ++i)
        grid.append(i < 32 ? (i % 16) / 8 : 255); // rooms 1 and 2 side by side, two rows deep
    QList<int> zones;
    for (int room = 0; room < 16; ++room)
        zones.append(255);
    zones[0] = 3;
    zones[1] = 0;
    rooms->setRoomConfig(grid, zones);
    cRoomCombinerController* combiner = mManager->OfflineUnitRoot()->AudioCore()->GetRoomCombiner();
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return combiner->GetRoomZone(0) == 3 && combiner->GetRoomZone(1) == 0;
    }));
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->roomsBackend(), nullptr);
    DeliverDeletes();

    RunAndConnect(&cSystemManager::runOfflineTavish);
    rooms = qobject_cast<cRoomsBackend*>(mManager->roomsBackend());
    ASSERT_NE(rooms, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return rooms->currentRoomGrid() == grid; }));
    EXPECT_EQ(rooms->roomZoneSettings(), zones);
    EXPECT_EQ(rooms->roomStrings(), (QStringList{"Room 1", "Room 2"}));
    const auto* labels = static_cast<cQmlObjectListModel<cRoomLabel>*>(rooms->roomLabels());
    ASSERT_EQ(labels->count(), 2);
    auto* zone4 = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(3));
    ASSERT_NE(zone4, nullptr);
    EXPECT_EQ(labels->at(0)->text(), QStringLiteral("1: ") + zone4->name());
    DisconnectFromUnit(*mManager);
}

/// The cells of one popup page as "text|dimmed|selectable|highlighted|hover".
QStringList Cells(cGridSelectionTabsBackend& popup, int page)
{
    QStringList cells;
    for (cGridSelectionBackendItem* cell : popup.Grids().at(page)->Items())
        cells.append(QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(cell->text())
                         .arg(cell->dimmedText())
                         .arg(cell->selectable())
                         .arg(cell->highlighted())
                         .arg(cell->hoveredInfoString()));
    return cells;
}

QStringList Titles(cGridSelectionTabsBackend& popup)
{
    QStringList titles;
    for (cGridSelectionBackend* page : popup.Grids())
        titles.append(QStringLiteral("%1 %2x%3x%4")
                          .arg(page->title())
                          .arg(page->columns())
                          .arg(page->itemWidth())
                          .arg(page->itemHeight()));
    return titles;
}

// A new user's round on zone 1's insert of an offline VDX-L: the send to a local output that
// carries another source (marked, confirmed), moved to another output, the return from local
// input 5, priority input 1 set to input 2, the insert unassigned; then a stereo pair's return and
// send, names pasted over the zones, and a crosspoint's control groups reaching the unit's mixer.
TEST_F(OfflineRun, ZoneInsertsPriorityInputsAndAssignments)
{
    RunAndConnect(&cSystemManager::runOfflineOrvel);
    auto zone = [this](int z) { return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(z)); };
    cChannelMapperManager* mapper = mManager->ChannelMapperManager();
    ASSERT_NE(zone(0), nullptr);
    ASSERT_NE(mapper, nullptr);
    QList<bool> stereo;
    for (int pair = 0; pair < 32; ++pair)
        stereo.append(pair == 1);
    using ePatch = cChannelMapperDiscovery::ePatchType;
    cChannelMapper* unitPatches = mManager->OfflineUnitRoot()->AudioCore()->GetChannelMapper();
    // The unit may answer a new configuration with changed patch tables: the editor's copy agrees
    // with every table before the test patches (the unit changes nothing when an earlier test left
    // the same configuration, so no announcement is awaited).
    const auto tablesAgree = [&] {
        cPollLockGuard lock;
        for (int type = 0; type < cChannelMapperDiscovery::NUMBER_OF_PATCH_TYPES; ++type) {
            const auto table = cChannelMapperDiscovery::PatchTableOfType(ePatch(type));
            for (UWORD index = 0; index < unitPatches->GetPatchTableSize(table); ++index)
                if (!(unitPatches->GetPatchSource(table, index) == mapper->GetSourceForPatch(ePatch(type), index)))
                    return false;
        }
        return true;
    };
    mManager->setZonesConfig(10, stereo, QVector<int>(64, 0).toList());
    ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == 10 && zone(3)->isStereoRHS(); }, 20000));
    ASSERT_TRUE(WaitUntil(tablesAgree, 20000));
    // The unit keeps its settings across the change by restoring them after it, on its own time:
    // a new connection to the unit started with the new configuration has no restore on its way
    // to overwrite the patches made below.
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
    RunAndConnect(&cSystemManager::runOfflineOrvel);
    mapper = mManager->ChannelMapperManager();
    unitPatches = mManager->OfflineUnitRoot()->AudioCore()->GetChannelMapper();
    ASSERT_NE(mapper, nullptr);
    ASSERT_EQ(mManager->numberOfZones(), 10);
    ASSERT_TRUE(WaitUntil(tablesAgree, 20000));
    ASSERT_TRUE(WaitUntil([&] { return zone(0)->channelConnectionCompleted(); }));
    cZoneChannelBackend& first = *zone(0);
    const auto source = [&](int type, int index) { return mapper->GetSourceForPatch(ePatch(type), UWORD(index)); };
    // A patch the unit holds, and the editor too.
    const auto patch = [&](int type, int index, sAudioSource to) {
        mapper->SetSourceForPatch(ePatch(type), UWORD(index), to);
        return WaitUntil([&] {
            cPollLockGuard lock;
            return unitPatches->GetPatchSource(cChannelMapperDiscovery::PatchTableOfType(ePatch(type)), UWORD(index)) ==
                       to &&
                   mapper->GetSourceForPatch(ePatch(type), UWORD(index)) == to;
        });
    };
    // Whether the unit and the editor both hold a patch: a change made here reaches the editor's
    // copy at once, but the unit's report of an earlier change can still be on its way.
    const auto holds = [&](int type, int index, sAudioSource to) {
        return WaitUntil([&] {
            cPollLockGuard lock;
            return unitPatches->GetPatchSource(cChannelMapperDiscovery::PatchTableOfType(ePatch(type)), UWORD(index)) ==
                       to &&
                   mapper->GetSourceForPatch(ePatch(type), UWORD(index)) == to;
        });
    };
    const sAudioSource send{AUDIO_SOURCE_ZONE_INSERT_SEND, 0};

    // Nothing carries the send yet.
    EXPECT_EQ(first.insertASendLabel(), QStringLiteral("Unassigned"));
    EXPECT_FALSE(first.insertASendAssigned());
    EXPECT_EQ(first.insertAReturnLabel(), QStringLiteral("Unassigned"));
    EXPECT_FALSE(first.insertAReturnAssigned());

    // Local output 3 carries input 1: its cell is starred, its choice asks first.
    // Local output 2 is free and local output 3 carries input 1 (the unit feeds each local output
    // from its zone at first).
    ASSERT_TRUE(patch(4, 1, kNoAudioSource));
    ASSERT_TRUE(patch(4, 2, {AUDIO_SOURCE_LOCAL_INPUT, 0}));
    const QString carried = QStringLiteral("Local Output 3 currently assigned to %1")
                                .arg(mManager->LabelForAudioSource({AUDIO_SOURCE_LOCAL_INPUT, 0}));
    std::unique_ptr<cGridSelectionTabsBackend> sendPopup(first.createInsertSendGridSelection(0));
    EXPECT_EQ(sendPopup->title(), QStringLiteral("Insert Send for Zone 1\n(*: currently assigned elsewhere)"));
    EXPECT_EQ(Titles(*sendPopup),
              (QStringList{"Local Outputs 4x100x30", "Tether Outputs 16x37x25", "I/O Port Outputs 16x37x25"}));
    EXPECT_EQ(sendPopup->initialTab(), 0);
    EXPECT_TRUE(sendPopup->topLevelChoiceActive());
    EXPECT_EQ(sendPopup->topLevelChoiceParam1(), -1);
    EXPECT_TRUE(sendPopup->mayNeedConfirm());
    const QStringList local = Cells(*sendPopup, 0);
    ASSERT_EQ(local.size(), 12);
    EXPECT_EQ(local.at(1), QStringLiteral("2|0|1|0|"));
    EXPECT_EQ(local.at(2), QStringLiteral("3*|0|1|0|") + carried);
    // The Tether and I/O port outputs report no status yet: absent.
    EXPECT_EQ(Cells(*sendPopup, 1).at(0), QStringLiteral("1|1|1|0|Tether Output 1: Unavailable"));
    EXPECT_EQ(Cells(*sendPopup, 2).size(), 128);
    EXPECT_EQ(sendPopup->confirmationForItem(4, 2),
              QStringLiteral("\nWARNING!\n\nThis will remove existing assignment!\n%1\n\n\nApply changes anyway?")
                  .arg(carried));
    EXPECT_EQ(sendPopup->confirmationForItem(7, 0),
              QStringLiteral("\nWARNING!\n\nChannel unavailable:\n\nI/O Port Output 1\n\n\nApply changes anyway?"));
    EXPECT_EQ(sendPopup->confirmationForItem(4, 1), QString());
    EXPECT_EQ(sendPopup->confirmationForItem(-1, -1), QString());

    QSignalSpy labels(&first, &cZoneChannelBackend::insertLabelsChanged);
    ASSERT_TRUE(sendPopup->chooseItem(4, 2));
    EXPECT_EQ(source(4, 2), send);
    EXPECT_TRUE(WaitUntil([&] { return labels.count() > 0; }));
    EXPECT_EQ(first.insertASendLabel(), QStringLiteral("Local Output 3"));
    EXPECT_TRUE(first.insertASendAssigned());
    // A second choice moves the send: never on two outputs through the popup.
    first.gridItemChosen(0, 4, 5);
    EXPECT_EQ(source(4, 2), kNoAudioSource);
    EXPECT_EQ(source(4, 5), send);
    std::unique_ptr<cGridSelectionTabsBackend> again(first.createInsertSendGridSelection(0));
    EXPECT_FALSE(again->topLevelChoiceActive());
    EXPECT_EQ(Cells(*again, 0).at(5), QStringLiteral("6|0|1|1|"));
    // Offered kinds only: an echo-canceller destination or an output past the unit's is refused.
    first.gridItemChosen(0, 8, 0);
    first.gridItemChosen(0, 4, 12);
    EXPECT_EQ(source(4, 5), send);
    EXPECT_EQ(source(8, 0), kNoAudioSource);

    // Only an echo-canceller output carries the send: labelled, but not counted as assigned.
    first.gridItemChosen(0, -1, -1);
    EXPECT_EQ(source(4, 5), kNoAudioSource);
    mapper->SetSourceForPatch(ePatch(8), 2, send);
    EXPECT_EQ(first.insertASendLabel(), QStringLiteral("AEC 3"));
    EXPECT_FALSE(first.insertASendAssigned());
    std::unique_ptr<cGridSelectionTabsBackend> aecSend(first.createInsertSendGridSelection(0));
    EXPECT_TRUE(aecSend->topLevelChoiceActive());
    first.unassignInsertSend();
    EXPECT_EQ(source(8, 2), kNoAudioSource);

    // The return: tabs and current cell follow the source.
    struct sReturnCase
    {
        const char* label;
        sAudioSource current;
        int initialTab;
        bool topLevel;
        QString text;
    };
    const sReturnCase returns[] = {
        {"none", kNoAudioSource, 0, true, "Unassigned"},
        {"local input 5", {AUDIO_SOURCE_LOCAL_INPUT, 4}, 0, false, "Local Input 5"},
        {"I/O port input 3", {AUDIO_SOURCE_IO_PORT_INPUT, 2}, 2, false, "I/O Port Input 3"},
        {"Tether input 1", {AUDIO_SOURCE_TETHER_INPUT, 0}, 1, false, "Tether Input 1"},
        // An echo-canceller return has no tab of its own: the first tab, not one past the last.
        {"AEC 1", {AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 0}, 0, false, "AEC 1"},
    };
    for (const sReturnCase& c : returns) {
        mapper->SetSourceForPatch(ePatch(3), 0, c.current);
        std::unique_ptr<cGridSelectionTabsBackend> popup(first.createInsertReturnGridSelection(0));
        EXPECT_EQ(popup->initialTab(), c.initialTab) << c.label;
        EXPECT_LT(popup->initialTab(), popup->Grids().size()) << c.label;
        EXPECT_EQ(popup->topLevelChoiceActive(), c.topLevel) << c.label;
        EXPECT_EQ(first.insertAReturnLabel(), c.text) << c.label;
        EXPECT_EQ(first.insertAReturnAssigned(), !c.current.IsNoSource()) << c.label;
    }
    std::unique_ptr<cGridSelectionTabsBackend> returnPopup(first.createInsertReturnGridSelection(0));
    EXPECT_EQ(returnPopup->title(), QStringLiteral("Insert Return for Zone 1"));
    const int micPres = mManager->unitNumberOfMicPres();
    EXPECT_EQ(Titles(*returnPopup), (QStringList{QStringLiteral("Local Inputs %1x50x30").arg(micPres / 2),
                                                 "Tether Inputs 16x37x25", "I/O Port Inputs 16x37x25"}));
    EXPECT_EQ(Cells(*returnPopup, 0).size(), micPres);
    EXPECT_EQ(Cells(*returnPopup, 2).at(4), QStringLiteral("5|1|1|0|I/O Port Input 5: Unavailable"));
    ASSERT_TRUE(returnPopup->chooseItem(0, 4));
    EXPECT_EQ(source(3, 0), (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4}));
    EXPECT_EQ(first.insertAReturnLabel(), QStringLiteral("Local Input 5"));

    // Priority input 1 set to input 2; in the popup of priority input 2 it is not selectable.
    auto* input2 = qobject_cast<cInputChannelBackend*>(mManager->inputChannelBackend(1));
    QSignalSpy priority(&first, &cZoneChannelBackend::priorityInput1Changed);
    std::unique_ptr<cGridSelectionTabsBackend> priority1(first.createPriorityInputGridSelection(0));
    EXPECT_TRUE(priority1->topLevelChoiceActive());
    EXPECT_EQ(priority1->topLevelChoiceParam1(), 255);
    ASSERT_TRUE(priority1->chooseItem(1, 0));
    EXPECT_EQ(first.priorityInput1(), input2);
    EXPECT_EQ(priority.count(), 1);
    EXPECT_EQ(first.PriorityInput1Driver()->value(), 1);
    std::unique_ptr<cGridSelectionTabsBackend> priority2(first.createPriorityInputGridSelection(1));
    EXPECT_EQ(priority2->title(), QStringLiteral("Select Priority Input 2 for %1").arg(first.numberedName()));
    const QStringList inputs = Cells(*priority2, 0);
    ASSERT_EQ(inputs.size(), 64);
    EXPECT_EQ(inputs.at(1), QStringLiteral("2: %1|0|0|0|").arg(input2->name()));
    EXPECT_EQ(inputs.at(0).section('|', 2, 2), QStringLiteral("1"));
    // Refused: a value neither 255 nor an input.
    first.gridItemChosen(2, 64, 0);
    first.gridItemChosen(3, -3, 0);
    EXPECT_EQ(first.priorityInput1(), input2);
    EXPECT_EQ(first.priorityInput2(), nullptr);
    first.gridItemChosen(2, 255, -1);
    EXPECT_EQ(first.priorityInput1(), nullptr);
    EXPECT_EQ(first.PriorityInput1Driver()->value(), 255);
    first.gridItemChosen(2, 1, 0);

    // Unassigning clears send and return.
    first.gridItemChosen(0, 4, 3);
    first.unassignInsert(0);
    EXPECT_TRUE(holds(4, 3, kNoAudioSource));
    EXPECT_TRUE(holds(3, 0, kNoAudioSource));
    EXPECT_FALSE(first.insertASendAssigned());

    // Zones 3/4 are a stereo pair: the left zone's return patches both, its flag follows the
    // right zone's send, and unassigning it clears both.
    cZoneChannelBackend& left = *zone(2);
    cZoneChannelBackend& right = *zone(3);
    left.gridItemChosen(1, 0, 4);
    EXPECT_EQ(source(3, 2), (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4}));
    EXPECT_EQ(source(3, 3), (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 5}));
    EXPECT_EQ(left.insertAReturnLabel(), QStringLiteral("Local Input 5/6"));
    std::unique_ptr<cGridSelectionTabsBackend> pairReturn(left.createInsertReturnGridSelection(0));
    EXPECT_EQ(Titles(*pairReturn).at(0), QStringLiteral("Local Inputs %1x100x30").arg(micPres / 4));
    EXPECT_EQ(Titles(*pairReturn).at(2), QStringLiteral("I/O Port Inputs 8x74x25"));
    EXPECT_EQ(Cells(*pairReturn, 0).at(2).section('|', 0, 0), QStringLiteral("5/6"));
    right.gridItemChosen(0, 4, 7);
    EXPECT_TRUE(left.insertASendAssigned());
    EXPECT_EQ(left.insertASendLabel(), QStringLiteral("Unassigned"));
    std::unique_ptr<cGridSelectionTabsBackend> rightSend(right.createInsertSendGridSelection(0));
    EXPECT_EQ(rightSend->title(), QStringLiteral("Insert Send for Zone 3/4 Right\n(*: currently assigned elsewhere)"));
    QSignalSpy leftLabels(&left, &cZoneChannelBackend::insertLabelsChanged);
    left.unassignInsert(0);
    EXPECT_TRUE(holds(4, 7, kNoAudioSource));
    EXPECT_TRUE(holds(3, 2, kNoAudioSource));
    EXPECT_TRUE(holds(3, 3, kNoAudioSource));
    EXPECT_FALSE(left.insertASendAssigned());
    EXPECT_TRUE(WaitUntil([&] { return leftLabels.count() > 0; })) << "the right zone's changes reach its partner";

    // Names pasted from zone 10, the last in use, name only it; from zone 5 three zones.
    const QString eleventh = zone(10)->name();
    zone(9)->pasteMultiple(QStringLiteral("North\n\n  South  \nEast"));
    zone(4)->pasteMultiple(QStringLiteral("North\n\n  South  \nEast"));
    EXPECT_EQ(zone(9)->name(), QStringLiteral("North"));
    EXPECT_EQ(zone(10)->name(), eleventh) << "zone 11 is not in use";
    EXPECT_EQ(zone(4)->name(), QStringLiteral("North"));
    EXPECT_EQ(zone(5)->name(), QStringLiteral("South"));
    EXPECT_EQ(zone(6)->name(), QStringLiteral("East"));

    // A crosspoint's control groups set in the editor reach the unit's mixer.
    cAssignsHub* assigns = mManager->AssignsHub();
    ASSERT_NE(assigns, nullptr);
    EXPECT_EQ(assigns->Inputs(), 64);
    assigns->setCrosspointToGroup(2, 7, 5, true);
    cMixer* unitMixer = mManager->OfflineUnitRoot()->AudioCore()->GetMixer();
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return unitMixer->GetMatrixAssignBitwiseInt(64 * 2 + 7) == (1u << 5);
    }));
    EXPECT_TRUE(assigns->crosspointToGroup(2, 7, 5));

    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->AssignsHub(), nullptr);
}

/// The lower slope code of a way the offline unit's crossover of zone 1 keeps; -1 without one.
int UnitLowerSlope(int way)
{
    cPollLockGuard lock;
    const auto* xover = dynamic_cast<const cXOverIntermediate*>(
        gRegistryRouter->GetObject(gRegistryRouter->GetHandle(nXOverNames::Intermediate(1).c_str())));
    return xover ? xover->GetSlope(UBYTE(2 * way)) : -1;
}

// A user of an offline VDX-M gives zone 1 two ways and sets the first way's lower slope to
// L-R 24 (its list starts with None): after a disconnection and a new run of the unit the unit
// still has it, and the strip reads it back.
TEST_F(OfflineRun, AZoneSlopeSurvivesAReconnect)
{
    auto zone = [this] { return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0)); };
    RunAndConnect(&cSystemManager::runOfflinePemble);
    QList<bool> stereo;
    QList<int> ways;
    for (int z = 0; z < 32; ++z) {
        ways.append(z == 0 ? 2 : 0);
        if (z % 2)
            stereo.append(false);
    }
    mManager->setZonesConfig(8, stereo, ways);
    ASSERT_TRUE(WaitUntil([&] { return zone()->numberOfXOvers() == 2; }, 20000));
    ASSERT_TRUE(
        WaitUntil([&] { return zone()->channelConnectionCompleted() && zone()->SlopeDriver(0)->answered(); }, 20000));
    ASSERT_EQ(zone()->lowerSlopeNames(0).value(6), QStringLiteral("L-R 24"));
    zone()->setWay0LowerSlope(6);
    ASSERT_TRUE(WaitUntil([] { return UnitLowerSlope(0) == 14; }, 20000)) << UnitLowerSlope(0);
    DisconnectFromUnit(*mManager);
    ASSERT_EQ(zone(), nullptr);
    // The program's event loop runs between the two clicks.
    DeliverDeletes();

    RunAndConnect(&cSystemManager::runOfflinePemble);
    ASSERT_NE(zone(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return zone()->numberOfXOvers() == 2; }, 20000));
    ASSERT_TRUE(
        WaitUntil([&] { return zone()->channelConnectionCompleted() && zone()->SlopeDriver(0)->answered(); }, 20000));
    EXPECT_EQ(UnitLowerSlope(0), 14);
    EXPECT_EQ(zone()->way0LowerSlope(), 6);
    DisconnectFromUnit(*mManager);
}

// A new user's control group on a VDX-T, then a disconnect and a second connection: group 1
// named "Stage" with colour 3, inputs 1 to 4 and zone 2 chosen through its popups, muted, its
// fader moved, crosspoint (zone 2, input 3) switched on. The second connection reads all of it
// back from the unit: names, colour, mute, fader, memberships and the summaries they make.
TEST_F(OfflineRun, AControlGroupAndACrosspointSurviveAReconnect)
{
    RunAndConnect(&cSystemManager::runOfflineTavish);
    auto group = [this] { return qobject_cast<cGroupBackend*>(mManager->groupBackend(0)); };
    auto zone = [this] { return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(1)); };
    auto crosspoint = [this] { return qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(1, 2)); };
    ASSERT_NE(group(), nullptr);
    ASSERT_NE(zone(), nullptr);
    ASSERT_NE(crosspoint(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return zone()->channelConnectionCompleted(); }, 20000));
    group()->setName(QStringLiteral("Stage"));
    group()->setColourIndex(3);
    group()->gridItemsChosen(cGroupBackend::kInputGrid, {0, 1, 2, 3});
    group()->gridItemsChosen(cGroupBackend::kZoneGrid, {1});
    group()->faderDriver()->setValueUWORD(0x8380);
    group()->muteSwitchDriver()->setValue(true);
    crosspoint()->assignSwitchDriver()->setValue(true);
    const QString zoneSummary = QStringLiteral("Control Groups Assigned:\n\nStage: MUTED");
    ASSERT_EQ(zone()->groupGainSummary(), zoneSummary);
    // The unit holds every change before the connection ends.
    ASSERT_TRUE(WaitUntil(
        [] {
            cPollLockGuard lock;
            const auto* mixer =
                dynamic_cast<const cMixer*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Mixer")));
            return mixer && mixer->IsGroupMuted(0) && mixer->IsInputChannelMutedByGroup(3) &&
                   mixer->IsOutputChannelMutedByGroup(1) && mixer->Input(2).mXpointOn[1] != 0;
        },
        20000))
        << "the unit's mixer has the group, its members and the crosspoint";
    DisconnectFromUnit(*mManager);
    ASSERT_EQ(group(), nullptr);
    DeliverDeletes();

    RunAndConnect(&cSystemManager::runOfflineTavish);
    ASSERT_NE(group(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return zone()->channelConnectionCompleted(); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return zone()->groupGainSummary() == zoneSummary; }, 20000))
        << zone()->groupGainSummary().toStdString();
    EXPECT_EQ(group()->name(), QStringLiteral("Stage"));
    EXPECT_EQ(group()->colourIndex(), 3);
    EXPECT_TRUE(group()->muteSwitchDriver()->value());
    EXPECT_EQ(group()->faderDriver()->valueUWORD(), 0x8380);
    std::unique_ptr<cGridSelectionTabsBackend> inputs(group()->createInputAssignGrid());
    const auto& cells = inputs->Grids().first()->Items();
    ASSERT_EQ(cells.size(), 16);
    for (int input = 0; input < 16; ++input)
        EXPECT_EQ(cells.at(input)->initialSelected(), input < 4) << "input " << input + 1;
    std::unique_ptr<cGridSelectionTabsBackend> zones(group()->createZoneAssignGrid());
    EXPECT_TRUE(zones->Grids().first()->Items().at(1)->initialSelected()) << "zone 2";
    EXPECT_FALSE(zones->Grids().first()->Items().at(0)->initialSelected()) << "zone 1";
    EXPECT_TRUE(crosspoint()->IsAssigned());
    DisconnectFromUnit(*mManager);
}

} // namespace

} // namespace OfflineRunTest
