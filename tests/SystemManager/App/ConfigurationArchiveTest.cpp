// Configuration save and restore through the system manager, on the offline unit of each size:
// the members of a save (GNU tar reads them), a restore into the unit after its zones and presets
// changed, the version table, the options offered, the hostile or damaged files that are refused
// with the unit untouched, the errors with their dialogs, and the progress formulas.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "Common/ArchiveManager.h"
#include "Common/Misc/PlatformFolders.h"
#include "SystemManager/App/ConfigOptions.h"
#include "SystemManager/App/ConfigurationArchive.h"
#include "SystemManager/CustomController/ConfigTransferClient.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace ConfigurationArchiveTest {
namespace {

using namespace vntest;
using namespace nConfigOptionsNameSpace;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

// The factory configurations the build made, found where the program finds them; set before any
// folder is read.
class cBuiltResources : public ::testing::Environment
{
public:
    void SetUp() override { cPlatformFolders::SetResourcesDirectoryOverride(QStringLiteral(VN_RESOURCES_DIR)); }
};
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new cBuiltResources);

constexpr const char* kIncompatible = "Unable to restore configuration - Incompatible version";

/// While held, the answers sent over a connection are kept back (the unit's replies to the chunks
/// of an upload among them): an upload begun stays in progress for as long as a test needs.
class cNetworkRepliesHeld : public cSyscallSendMessageCallback
{
public:
    cNetworkRepliesHeld() { SetSyscallSendMessageCallback(this); }
    ~cNetworkRepliesHeld() override { SetSyscallSendMessageCallback(nullptr); }
    cNetworkRepliesHeld(const cNetworkRepliesHeld&) = delete;
    cNetworkRepliesHeld& operator=(const cNetworkRepliesHeld&) = delete;

    void Hold() { mHeld = true; }
    bool SyscallSendMessageCallback(cVNNetMessage& message) override
    {
        const UWORD method = message.GetMethod();
        return mHeld.load() && message.GetConnectionId() != 0 && (method == M_REPLY_OK || method == M_REPLY_FAIL);
    }

private:
    std::atomic<bool> mHeld{false};
};

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// GNU tar's answer (standard output), with its exit code checked.
QByteArray Tar(const QStringList& arguments, const QString& folder = QString())
{
    QProcess tar;
    if (!folder.isEmpty())
        tar.setWorkingDirectory(folder);
    tar.start(QStringLiteral("tar"), arguments);
    EXPECT_TRUE(tar.waitForFinished(60000));
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    return tar.readAllStandardOutput();
}

QStringList Members(const QString& cfg)
{
    QStringList members;
    for (const QByteArray& line : Tar({"-tzf", cfg}).split('\n'))
        if (!line.isEmpty() && !line.endsWith('/'))
            members.append(QString::fromUtf8(line));
    members.sort();
    return members;
}

/// The unit's stored scene files, by name.
std::map<QString, QByteArray> StoredScenes()
{
    std::map<QString, QByteArray> scenes;
    QDirIterator files(cFileLocations::ScenesDirectory(), QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        scenes[QFileInfo(path).fileName()] = ReadFile(path);
    }
    return scenes;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ConfigArchive : public ::testing::Test, public cConnectionFixture
{
protected:
    ~ConfigArchive() override
    {
        if (mManager->ConnectionState() != eConnectionState::NotConnected)
            DisconnectFromUnit(*mManager);
    }

    void Run(const sUnitSize& size)
    {
        cFileLocations::ConfigureForUnitType(size.mType);
        QDir(cFileLocations::ScenesDirectory()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(size.mType));
        ASSERT_TRUE(WaitUntil([&] { return !mManager->isBusy(); }, 60000));
    }
    cSceneManagerBackend* Scenes() const { return qobject_cast<cSceneManagerBackend*>(mManager->sceneManager()); }
    void StorePreset(int scene)
    {
        ASSERT_NE(Scenes(), nullptr);
        Scenes()->Scene(scene)->store();
        ASSERT_TRUE(WaitUntil([&] { return Scenes()->sceneHasData(scene); }, 60000));
    }
    /// Saves as a user does (the busy flag set by the page first) and waits for the end.
    void Save(const QString& path, int options = 0)
    {
        mManager->setBusy(true);
        mManager->writeConfig(QUrl::fromLocalFile(path), options);
        ASSERT_TRUE(WaitUntil([&] { return !mManager->writingConfig(); }, 180000));
        EXPECT_FALSE(mManager->isBusy());
    }
    /// Starts a restore as the page does; returns once it has ended or waits for the user.
    void Restore(const QString& path)
    {
        mManager->setBusy(true);
        mManager->restoreConfig(QUrl::fromLocalFile(path));
    }
    /// Until the restore has ended and the unit answered again; says where it stopped otherwise.
    /// The unit recalls the restored current settings once their upload is answered, and refuses
    /// them to a save until that recall has ended: a user saving at once is told so, a test waits.
    ::testing::AssertionResult WaitForRestoreEnd()
    {
        const auto sceneEngineIdle = [&] {
            cPollLockGuard lock;
            cZRBox* root = mManager->OfflineUnitRoot();
            return !root || root->SceneManager()->GetState() == cSceneManager::IDLE_STATE;
        };
        if (WaitUntil([&] { return !mManager->restoringConfig() && !mManager->isBusy() && sceneEngineIdle(); }, 240000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "restoring " << mManager->restoringConfig() << ", busy " << mManager->isBusy()
               << ", mixer step pending " << mManager->ConfigArchive().MixerStepPending() << ", progress "
               << mManager->configProgress() << ", the unit's scene engine idle " << sceneEngineIdle();
    }
    QSignalSpy DialogSpy()
    {
        return QSignalSpy(mManager.get(), qOverload<QString, bool>(&cSystemManager::showMainDialogSignal));
    }
    static QStringList Texts(const QSignalSpy& spy)
    {
        QStringList texts;
        for (const QList<QVariant>& arguments : spy)
            texts.append(arguments.at(0).toString());
        return texts;
    }
    /// A saved configuration with its members changed: the folder holds "archive/...".
    QString Repack(const QString& cfg, const std::function<void(const QString& archive)>& change, const QString& name)
    {
        const QString folder = mFolder.path() + "/repack-" + name;
        QDir(folder).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(folder));
        Tar({"-xzf", cfg, "-C", folder});
        change(folder + "/archive");
        const QString out = mFolder.path() + "/" + name + ".cfg";
        QFile::remove(out);
        Tar({"-czf", out, "archive"}, folder);
        return out;
    }

    QTemporaryDir mFolder;
};

class ConfigArchiveEachSize : public ConfigArchive, public ::testing::WithParamInterface<sUnitSize>
{
};

// The user's road: preset 1 stored, "Save Config" as "show1"; the members as GNU tar lists them;
// then the zones change and preset 1 goes; "Restore Config" with "show1.cfg" offers nothing (same
// size, no audio) and brings zones, stereo pairs and every stored scene back byte for byte,
// without a dialog, and leaves no work folder.
TEST_P(ConfigArchiveEachSize, SavesAndRestoresZonesAndPresets)
{
    const sUnitSize& size = GetParam();
    Run(size);
    StorePreset(0);
    const std::map<QString, QByteArray> stored = StoredScenes();
    ASSERT_FALSE(stored.empty());
    const int zones = mManager->numberOfZones();
    const QList<bool> stereo = mManager->zonesStereoConfig();
    QSignalSpy dialogs = DialogSpy();

    Save(mFolder.path() + "/show1");
    const QString cfg = mFolder.path() + "/show1.cfg";
    ASSERT_TRUE(QFile::exists(cfg));
    QStringList expected{"archive/CurrentSettings.dat", "archive/Mixer.cfg", "archive/Scene1.dat",
                         "archive/UnitType_" + cConfigurationArchive::UnitTypeName(size.mType) + ".txt",
                         "archive/Version.txt"};
    expected.sort();
    EXPECT_EQ(Members(cfg), expected);
    EXPECT_EQ(Tar({"-xOzf", cfg, "archive/Version.txt"}), QByteArray("5\nV1.41 - Rev. 78129\n"));
    EXPECT_EQ(Tar({"-xOzf", cfg, "archive/UnitType_" + cConfigurationArchive::UnitTypeName(size.mType) + ".txt"}),
              QByteArray());
    EXPECT_EQ(Tar({"-xOzf", cfg, "archive/Mixer.cfg"}).count('\n'), 5);
    EXPECT_EQ(QSettings().value(cSystemManager::mLastConfigDirectoryKey).toString(), mFolder.path());
    EXPECT_FALSE(QFileInfo::exists(mManager->ConfigArchive().WorkFolder()));
    const QFile::Permissions mode = QFileInfo(mManager->ConfigArchive().PrivateTemporaryFolder()).permissions();
    EXPECT_EQ(
        int(mode & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                    QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)),
        int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        << "the work folders lie in a folder of this user's only";

    // Change what the restore must bring back.
    const int otherZones = zones > 2 ? zones - 2 : zones + 2;
    mManager->setZonesConfig(otherZones, stereo, mManager->zonesXOverConfig());
    ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == otherZones && !mManager->isBusy(); }, 60000));
    Scenes()->Scene(0)->deleteScene();
    ASSERT_TRUE(WaitUntil([&] { return !Scenes()->sceneHasData(0); }, 60000));

    QSignalSpy options(mManager.get(), &cSystemManager::showRestoreConfigOptions);
    QSignalSpy completed(mManager.get(), &cSystemManager::completedRestoringConfig);
    Restore(cfg);
    EXPECT_TRUE(options.isEmpty()) << "nothing to choose: no dialog";
    EXPECT_TRUE(mManager->ConfigArchive().MixerStepPending()) << "other zones: the scenes wait for the unit";
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(mManager->numberOfZones(), zones);
    EXPECT_EQ(mManager->zonesStereoConfig(), stereo);
    ASSERT_TRUE(WaitUntil([&] { return Scenes()->sceneHasData(0); }, 60000));
    EXPECT_EQ(StoredScenes(), stored);
    EXPECT_TRUE(Texts(dialogs).isEmpty()) << Texts(dialogs).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(mManager->ConfigArchive().WorkFolder()));
    EXPECT_TRUE(mManager->Graph().PSUStatusHub() != nullptr);

    // Again, with the zones as saved: the scenes go at once.
    Restore(cfg);
    EXPECT_FALSE(mManager->ConfigArchive().MixerStepPending()) << "unchanged zones: nothing to wait for";
    EXPECT_TRUE(mManager->restoringConfig());
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_EQ(completed.size(), 2);
    EXPECT_EQ(StoredScenes(), stored);
}

// The size's template is listed once the unit is connected; a fresh unit's save still has its
// members and mixer configuration (on a mismatch the fresh save is written beside it as
// ".actual"); "Restore" of it takes a unit with a preset and other zones back to the factory's.
TEST_P(ConfigArchiveEachSize, TheTemplateMatchesAFreshSaveAndRestores)
{
    const sUnitSize& size = GetParam();
    Run(size);
    ASSERT_EQ(mManager->templateConfigList(), QStringList{"Factory Default.cfg"});
    const QString factory = cFileLocations::TemplateShowPath(size.mType) + "Factory Default.cfg";
    Save(mFolder.path() + "/fresh.cfg");
    const QString fresh = mFolder.path() + "/fresh.cfg";
    const bool same = Members(factory) == Members(fresh) &&
                      Tar({"-xOzf", factory, "archive/Mixer.cfg"}) == Tar({"-xOzf", fresh, "archive/Mixer.cfg"});
    EXPECT_TRUE(same) << "the fresh save is beside the template as .actual";
    if (!same) {
        QFile::remove(factory + ".actual");
        QFile::copy(fresh, factory + ".actual");
    }
    const std::map<QString, QByteArray> freshScenes = StoredScenes();
    const int zones = mManager->numberOfZones();

    StorePreset(4);
    const int otherZones = zones > 2 ? zones - 2 : zones + 2;
    mManager->setZonesConfig(otherZones, mManager->zonesStereoConfig(), mManager->zonesXOverConfig());
    ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == otherZones && !mManager->isBusy(); }, 60000));
    QSignalSpy dialogs = DialogSpy();
    mManager->setBusy(true);
    mManager->restoreTemplateConfig(0);
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_TRUE(Texts(dialogs).isEmpty()) << Texts(dialogs).join('\n').toStdString();
    EXPECT_EQ(mManager->numberOfZones(), zones);
    ASSERT_TRUE(WaitUntil([&] { return !Scenes()->sceneHasData(4); }, 60000));
    EXPECT_EQ(StoredScenes(), freshScenes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConfigArchiveEachSize, ::testing::Values(kUnit64, kUnit32, kUnit16));

// With audio: two tracks go up from the page, the save with the audio option holds them under
// "Audio", the unit's tracks are deleted, and a restore with the audio chosen (cleared first)
// brings both back with their names and bytes' lengths; the scenes come back as well.
TEST_F(ConfigArchive, AudioIsSavedAndRestored)
{
    Run(kUnit32);
    auto* audio = qobject_cast<cAudioPlaybackBackend*>(mManager->audioPlaybackBackend());
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return audio->IsFound() && audio->kBytesFree() > 1; }, 60000));
    EXPECT_EQ(mManager->availableWriteConfigOptions(), 0) << "no track, nothing to offer";
    const QString one = mFolder.path() + "/send/One.wav";
    const QString two = mFolder.path() + "/send/Two.mp3";
    WriteFile(one, QByteArray(3000, 'a'));
    WriteFile(two, QByteArray(5000, 'b'));
    audio->uploadFiles({QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)});
    ASSERT_TRUE(WaitUntil([&] { return audio->trackList()->count() == 2 && !audio->uploadingFiles(); }, 60000));
    const QStringList tracks = audio->trackListStrings();
    EXPECT_EQ(mManager->availableWriteConfigOptions(), int(CONFIG_OPTIONS_AUDIO));
    StorePreset(1);
    const std::map<QString, QByteArray> stored = StoredScenes();

    QSignalSpy dialogs = DialogSpy();
    Save(mFolder.path() + "/audio", CONFIG_OPTIONS_AUDIO);
    const QString cfg = mFolder.path() + "/audio.cfg";
    const QStringList members = Members(cfg);
    EXPECT_EQ(members.filter(QStringLiteral("archive/Audio/")).size(), 2) << members.join(' ').toStdString();
    EXPECT_TRUE(members.filter(QStringLiteral("CustomController")).isEmpty()) << "not chosen";
    EXPECT_TRUE(Texts(dialogs).isEmpty()) << Texts(dialogs).join('\n').toStdString();

    audio->deleteAllTracks();
    ASSERT_TRUE(WaitUntil([&] { return audio->trackList()->count() == 0; }, 60000));
    Scenes()->Scene(1)->deleteScene();
    ASSERT_TRUE(WaitUntil([&] { return !Scenes()->sceneHasData(1); }, 60000));

    QSignalSpy options(mManager.get(), &cSystemManager::showRestoreConfigOptions);
    Restore(cfg);
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(mManager->configOptions(), int(CONFIG_OPTIONS_AUDIO));
    mManager->continueRestoreConfig(CONFIG_OPTIONS_AUDIO | CONFIG_OPTIONS_CLEAR_AUDIO_ON_RESTORE);
    EXPECT_TRUE(mManager->isBusy());
    ASSERT_TRUE(WaitForRestoreEnd());
    ASSERT_TRUE(WaitUntil([&] { return audio->trackList()->count() == 2; }, 60000));
    EXPECT_EQ(audio->trackListStrings(), tracks);
    EXPECT_EQ(StoredScenes(), stored);
    EXPECT_TRUE(Texts(dialogs).isEmpty()) << Texts(dialogs).join('\n').toStdString();
}

// A disconnection while a restore's audio goes up: the restore hears of its upload's end from the
// uploader's reports, and of the uploader's going with the unit; it does not stay busy.
TEST_F(ConfigArchive, ADisconnectDuringTheAudioUploadEndsTheRestore)
{
    Run(kUnit32);
    auto* audio = qobject_cast<cAudioPlaybackBackend*>(mManager->audioPlaybackBackend());
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return audio->IsFound() && audio->kBytesFree() > 1; }, 60000));
    const QString big = mFolder.path() + "/send/Big.wav";
    WriteFile(big, QByteArray(400000, 'a'));
    const int tracks = audio->trackList()->count(); // the unit's store outlives a test
    audio->uploadFiles({QUrl::fromLocalFile(big)});
    ASSERT_TRUE(
        WaitUntil([&] { return audio->trackList()->count() == tracks + 1 && !audio->uploadingFiles(); }, 60000));
    const QString cfg = mFolder.path() + "/audio.cfg";
    Save(mFolder.path() + "/audio", CONFIG_OPTIONS_AUDIO);
    ASSERT_TRUE(QFile::exists(cfg));

    // Once the restore's upload has begun, the unit's answers to its chunks are held back: the
    // upload is still going when the user's click comes (from the event loop, not from inside
    // the restore's step). Left to run, a fast upload could end before the click.
    cNetworkRepliesHeld replies;
    bool clicked = false;
    bool uploadingAtClick = false;
    QObject::connect(mManager.get(), &cSystemManager::configProgressChanged, mManager.get(), [&] {
        if (clicked || !mManager->restoringConfig() || !audio->uploadingFiles())
            return;
        clicked = true;
        replies.Hold();
        QTimer::singleShot(0, mManager.get(), [&] {
            uploadingAtClick = audio->uploadingFiles();
            DisconnectFromUnit(*mManager);
        });
    });
    Restore(cfg);
    mManager->continueRestoreConfig(CONFIG_OPTIONS_AUDIO | CONFIG_OPTIONS_CLEAR_AUDIO_ON_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return !mManager->restoringConfig() && !mManager->isBusy(); }, 60000))
        << "restoring " << mManager->restoringConfig() << ", busy " << mManager->isBusy();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(uploadingAtClick);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
}

// The unit's custom-controller settings: none at first, so none are offered or archived and the
// restore asks nothing; once the unit holds a document (stored through the transfer client, as
// the editor stores it), a save with them carries it byte for byte, and a restore after the unit
// lost it puts it back through the unit's service.
TEST_F(ConfigArchive, CustomControllerSettingsTravelWithTheArchive)
{
    Run(kUnit16);
    auto* transfer =
        qobject_cast<cCustomControllerConfigTransferClient*>(mManager->customControllerConfigTransferClient());
    ASSERT_NE(transfer, nullptr);
    const QString onUnit = cFileLocations::CustomControllerConfigPath();
    ASSERT_FALSE(QFile::exists(onUnit));
    EXPECT_EQ(mManager->availableWriteConfigOptions() & CONFIG_OPTIONS_CUSTOM_CONTROLLER, 0);
    QSignalSpy dialogs = DialogSpy();

    Save(mFolder.path() + "/plain.cfg");
    EXPECT_TRUE(Members(mFolder.path() + "/plain.cfg").filter(QStringLiteral("CustomController")).isEmpty());
    QSignalSpy noOptions(mManager.get(), &cSystemManager::showRestoreConfigOptions);
    Restore(mFolder.path() + "/plain.cfg");
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_TRUE(noOptions.isEmpty());
    EXPECT_FALSE(QFile::exists(onUnit));

    // A document of two chunks, stored on the unit.
    QByteArray document = "<?xml version=\"1.0\"?>\n<Config><!-- ";
    while (document.size() < 40000)
        document += QByteArray::number(document.size()) + ' ';
    document += "--></Config>\n";
    WriteFile(mFolder.path() + "/send/" + cConfigurationArchive::kCustomControllerFileName, document);
    QSignalSpy stored(transfer, &cCustomControllerConfigTransferClient::uploadComplete);
    ASSERT_TRUE(transfer->UploadConfig(mFolder.path() + "/send"));
    ASSERT_TRUE(WaitUntil([&] { return stored.count() == 1 && transfer->unitHasConfig(); }, 60000));
    EXPECT_EQ(ReadFile(onUnit), document);
    EXPECT_EQ(mManager->availableWriteConfigOptions() & CONFIG_OPTIONS_CUSTOM_CONTROLLER,
              int(CONFIG_OPTIONS_CUSTOM_CONTROLLER));

    const QString cfg = mFolder.path() + "/custom.cfg";
    Save(cfg, CONFIG_OPTIONS_CUSTOM_CONTROLLER);
    EXPECT_TRUE(Members(cfg).contains(QStringLiteral("archive/CustomControllerConfig.xml")))
        << Members(cfg).join(' ').toStdString();
    EXPECT_EQ(Tar({"-xzOf", cfg, "archive/CustomControllerConfig.xml"}), document);

    ASSERT_TRUE(QFile::remove(onUnit));
    QSignalSpy options(mManager.get(), &cSystemManager::showRestoreConfigOptions);
    Restore(cfg);
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(mManager->configOptions(), int(CONFIG_OPTIONS_CUSTOM_CONTROLLER));
    mManager->continueRestoreConfig(CONFIG_OPTIONS_CUSTOM_CONTROLLER);
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_EQ(ReadFile(onUnit), document);
    EXPECT_TRUE(Texts(dialogs).isEmpty()) << Texts(dialogs).join('\n').toStdString();

    // An upload that fails (the archive's member is a folder, which cannot be read) ends the
    // restore with its dialog; the unit keeps its own document.
    const QString refused = Repack(
        cfg,
        [&](const QString& archive) {
            QFile::remove(archive + "/CustomControllerConfig.xml");
            WriteFile(archive + "/CustomControllerConfig.xml/inside", "x");
        },
        "refused");
    Restore(refused);
    mManager->continueRestoreConfig(CONFIG_OPTIONS_CUSTOM_CONTROLLER);
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_EQ(
        Texts(dialogs),
        QStringList{"Error while uploading Custom Controller configuration...\nConfiguration not fully restored"});
    EXPECT_EQ(ReadFile(onUnit), document);
    EXPECT_FALSE(QFileInfo::exists(mManager->ConfigArchive().WorkFolder()));
}

// The unit goes away while its custom-controller settings download: the transfer client goes with
// it, sending no end of its own, and the save must still end (with its dialog, without a file)
// rather than stay busy.
TEST_F(ConfigArchive, ADisconnectDuringTheCustomControllerDownloadEndsTheSave)
{
    Run(kUnit16);
    auto* transfer =
        qobject_cast<cCustomControllerConfigTransferClient*>(mManager->customControllerConfigTransferClient());
    ASSERT_NE(transfer, nullptr);
    QSignalSpy dialogs = DialogSpy();
    bool disconnected = false;
    QObject::connect(transfer, &cCustomControllerConfigTransferClient::progressChanged, mManager.get(), [&] {
        if (!disconnected && mManager->writingConfig()) {
            disconnected = true;
            DisconnectFromUnit(*mManager);
        }
    });
    const QString cfg = mFolder.path() + "/gone.cfg";
    mManager->setBusy(true);
    mManager->writeConfig(QUrl::fromLocalFile(cfg), CONFIG_OPTIONS_CUSTOM_CONTROLLER);
    ASSERT_TRUE(WaitUntil([&] { return !mManager->writingConfig(); }, 60000)) << "the save stays busy";
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_TRUE(disconnected);
    EXPECT_FALSE(QFile::exists(cfg));
    EXPECT_TRUE(Texts(dialogs).contains(
        QStringLiteral("Error while downloading Custom Controller configuration...\nUnit Configuration not saved")))
        << Texts(dialogs).join('\n').toStdString();
}

// Versions 1, 3, 4, 5 and 152 are taken, 2 and what is no number are refused with the dialog and
// nothing sent. Each archive carries one audio file, so an accepted one stops at the options
// (which also shows that ".wav" counts) and is cancelled there: the unit is left alone.
TEST_F(ConfigArchive, VersionsAndOptionsOfferedAndCancel)
{
    Run(kUnit32);
    StorePreset(0);
    Save(mFolder.path() + "/base.cfg");
    const std::map<QString, QByteArray> stored = StoredScenes();
    const struct
    {
        const char* mVersion;
        bool mAccepted;
    } kCases[] = {{"1", true}, {"152", true},      {"3", true},
                  {"4", true}, {"5\nV1.41", true}, {"2", false},
                  {"", false}, {"x", false},       {"99999999999999999999", false}};
    for (const auto& c : kCases) {
        const QString cfg = Repack(
            mFolder.path() + "/base.cfg",
            [&](const QString& archive) {
                WriteFile(archive + "/Version.txt", QByteArray(c.mVersion) + "\n");
                WriteFile(archive + "/Audio/Track - One.wav", QByteArray(100, 'a'));
            },
            QStringLiteral("version"));
        QSignalSpy dialogs = DialogSpy();
        QSignalSpy options(mManager.get(), &cSystemManager::showRestoreConfigOptions);
        Restore(cfg);
        if (c.mAccepted) {
            EXPECT_EQ(options.size(), 1) << c.mVersion;
            EXPECT_TRUE(dialogs.isEmpty()) << c.mVersion;
            EXPECT_EQ(mManager->configOptions(), int(CONFIG_OPTIONS_AUDIO)) << c.mVersion;
            EXPECT_FALSE(mManager->isBusy()) << "the user is asked";
            EXPECT_TRUE(mManager->restoringConfig());
            mManager->cancelRestoreConfig();
        } else {
            EXPECT_TRUE(options.isEmpty()) << c.mVersion;
            EXPECT_EQ(Texts(dialogs), QStringList{kIncompatible}) << c.mVersion;
        }
        EXPECT_FALSE(mManager->restoringConfig()) << c.mVersion;
        EXPECT_FALSE(mManager->isBusy()) << c.mVersion;
        EXPECT_FALSE(QFileInfo::exists(mManager->ConfigArchive().WorkFolder())) << c.mVersion;
    }
    EXPECT_EQ(StoredScenes(), stored) << "no case reached the unit";
}

// A configuration of another size: the flag of the archived size, and the model named for the
// warning; no "UnitType_" member counts as the 64-channel unit; ".flac" counts only there.
TEST_F(ConfigArchive, AnotherSizeIsFlaggedAndTheAudioFiltersFollowTheUnit)
{
    Run(kUnit64);
    Save(mFolder.path() + "/l.cfg");
    const struct
    {
        const char* mName;
        const char* mMarker; // replaces the unit's own; null: none at all
        const char* mAudio;
        int mOptions;
    } kCases[] = {
        {"t", "UnitType_VDX-T-Unit.txt", "a.wav", CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXT | CONFIG_OPTIONS_AUDIO},
        {"m", "UnitType_VDX-M-Unit.txt", "a.mp3", CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXM | CONFIG_OPTIONS_AUDIO},
        {"none", nullptr, "a.flac", CONFIG_OPTIONS_AUDIO},
        {"other", "UnitType_VDX-T-Unit.txt", "a.ogg", CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXT},
    };
    for (const auto& c : kCases) {
        const QString cfg = Repack(
            mFolder.path() + "/l.cfg",
            [&](const QString& archive) {
                QFile::remove(archive + "/UnitType_VDX-L-Unit.txt");
                if (c.mMarker)
                    WriteFile(archive + "/" + c.mMarker, QByteArray());
                WriteFile(archive + "/Audio/" + c.mAudio, QByteArray(10, 'a'));
            },
            QString::fromLatin1(c.mName));
        QSignalSpy options(mManager.get(), &cSystemManager::showRestoreConfigOptions);
        Restore(cfg);
        ASSERT_EQ(options.size(), 1) << c.mName;
        EXPECT_EQ(mManager->configOptions(), c.mOptions) << c.mName;
        if (c.mOptions & CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXT) {
            EXPECT_EQ(mManager->archivedUnitModelName(), QStringLiteral("VDX-T"));
        }
        mManager->cancelRestoreConfig();
        EXPECT_FALSE(mManager->restoringConfig());
    }
}

// Hostile and damaged files are refused before anything reaches the unit: the dialog, the
// reason in the log, the work folder gone, the unit's scenes and zones as they were.
TEST_F(ConfigArchive, HostileAndDamagedFilesAreRefusedWithTheUnitUntouched)
{
    Run(kUnit16);
    StorePreset(0);
    Save(mFolder.path() + "/good.cfg");
    const std::map<QString, QByteArray> stored = StoredScenes();
    const int zones = mManager->numberOfZones();
    const QString outside = mFolder.path() + "/outside";

    std::vector<std::pair<QString, QString>> files; // name, path
    // A member that climbs out, one with an absolute path, and a link that leads out; each with
    // a good version file beside it.
    {
        const QString folder = mFolder.path() + "/hostile/work";
        QDir().mkpath(folder + "/archive");
        WriteFile(folder + "/archive/Version.txt", "5\n");
        WriteFile(mFolder.path() + "/hostile/evil", "evil");
        WriteFile(outside, "outside");
        Tar({"-czPf", mFolder.path() + "/dotdot.cfg", "archive", "../evil"}, folder);
        Tar({"-czPf", mFolder.path() + "/absolute.cfg", "archive", outside}, folder);
        ASSERT_TRUE(QFile::link(mFolder.path(), folder + "/archive/Link"));
        WriteFile(folder + "/archive/Link/through-link", "x");
        Tar({"-czf", mFolder.path() + "/link.cfg", "archive/Version.txt", "archive/Link", "archive/Link/through-link"},
            folder);
        QFile::remove(mFolder.path() + "/through-link");
        files.emplace_back("dotdot", mFolder.path() + "/dotdot.cfg");
        files.emplace_back("absolute", mFolder.path() + "/absolute.cfg");
        files.emplace_back("link", mFolder.path() + "/link.cfg");
    }
    WriteFile(outside, "outside");
    // More entries than an archive may hold.
    files.emplace_back("5000 entries", Repack(
                                           mFolder.path() + "/good.cfg",
                                           [&](const QString& archive) {
                                               for (int i = 0; i < 5000; ++i)
                                                   WriteFile(archive + QStringLiteral("/f%1").arg(i), "");
                                           },
                                           "many"));
    // A small file that unpacks to 5 GiB (a sparse member).
    {
        const QString folder = mFolder.path() + "/bomb";
        QDir().mkpath(folder + "/archive");
        WriteFile(folder + "/archive/Version.txt", "5\n");
        QFile big(folder + "/archive/Scene1.dat");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(5) * 1024 * 1024 * 1024));
        big.close();
        Tar({"-czSf", mFolder.path() + "/bomb.cfg", "archive"}, folder);
        QDir(folder).removeRecursively();
        files.emplace_back("gzip bomb", mFolder.path() + "/bomb.cfg");
    }
    // Cut short.
    {
        QByteArray bytes = ReadFile(mFolder.path() + "/good.cfg");
        WriteFile(mFolder.path() + "/truncated.cfg", bytes.left(bytes.size() / 2));
        files.emplace_back("truncated", mFolder.path() + "/truncated.cfg");
    }
    WriteFile(mFolder.path() + "/text.cfg", "MixerConfigV1\n");
    files.emplace_back("not an archive", mFolder.path() + "/text.cfg");

    for (const auto& [name, path] : files) {
        QSignalSpy dialogs = DialogSpy();
        Restore(path);
        EXPECT_EQ(Texts(dialogs), QStringList{kIncompatible}) << name.toStdString();
        EXPECT_FALSE(mManager->restoringConfig()) << name.toStdString();
        EXPECT_FALSE(mManager->isBusy()) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(mManager->ConfigArchive().WorkFolder())) << name.toStdString();
        EXPECT_EQ(ReadFile(outside), QByteArray("outside")) << name.toStdString();
    }
    const QString temporary = mManager->ConfigArchive().PrivateTemporaryFolder();
    EXPECT_FALSE(QFileInfo::exists(temporary + "/evil"));
    EXPECT_FALSE(QFileInfo::exists(mFolder.path() + "/through-link"));
    EXPECT_EQ(StoredScenes(), stored);
    EXPECT_EQ(mManager->numberOfZones(), zones);
}

// The errors of a save and a restore, each with its dialog: a file that cannot be written keeps
// the old one; a damaged scene file stops the restore with the presets dialog and metering back;
// a second start while one runs and a template index outside the list are refused.
TEST_F(ConfigArchive, ErrorsEndWithTheirDialogs)
{
    Run(kUnit16);
    StorePreset(0);
    const QString cfg = mFolder.path() + "/keep.cfg";
    WriteFile(cfg, "old");
    QSignalSpy dialogs = DialogSpy();
    Save(mFolder.path() + "/missing/folder/x.cfg");
    EXPECT_EQ(Texts(dialogs), QStringList{"Error while writing configuration file...\nConfiguration not saved"});
    dialogs.clear();
    // What stands at the chosen name and cannot be replaced (a folder with a file in it) stays.
    WriteFile(mFolder.path() + "/busy.cfg/inside", "kept");
    Save(mFolder.path() + "/busy.cfg");
    EXPECT_EQ(Texts(dialogs), QStringList{"Error while writing configuration file...\nConfiguration not saved"});
    EXPECT_EQ(ReadFile(mFolder.path() + "/busy.cfg/inside"), QByteArray("kept"));
    EXPECT_FALSE(QFile::exists(mFolder.path() + "/busy.cfg.part"));
    dialogs.clear();

    // The mixer file of the save takes no data (a full disk): the save used to end as if it had
    // worked, its archive without the zones.
    mManager->setBusy(true);
    mManager->writeConfig(QUrl::fromLocalFile(cfg), 0);
    QString work;
    QDirIterator folders(QDir::tempPath(), {"archive"}, QDir::Dirs, QDirIterator::Subdirectories);
    while (folders.hasNext() && work.isEmpty())
        if (QFileInfo(folders.next()).dir().dirName() == "systemmanagerwork")
            work = folders.filePath();
    ASSERT_FALSE(work.isEmpty());
    ASSERT_TRUE(QFile::link("/dev/full", work + "/Mixer.cfg"));
    ASSERT_TRUE(WaitUntil([&] { return !mManager->writingConfig(); }, 180000));
    EXPECT_EQ(Texts(dialogs), QStringList{"Error while writing configuration file...\nConfiguration not saved"});
    EXPECT_EQ(ReadFile(cfg), QByteArray("old"));
    dialogs.clear();

    // The version file cannot be written whole as the save starts (a full disk): the save went on
    // and put in place an archive no restore takes, its version file empty; had it stopped, it
    // would have stopped without a word.
    mManager->setBusy(true);
    {
        vntest::cFileSizeLimit limit(8);
        ASSERT_TRUE(limit.Limited());
        mManager->writeConfig(QUrl::fromLocalFile(cfg), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return !mManager->writingConfig(); }, 180000));
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_EQ(Texts(dialogs), QStringList{"Error while writing configuration file...\nConfiguration not saved"});
    EXPECT_EQ(ReadFile(cfg), QByteArray("old"));
    dialogs.clear();

    // No work folder can be made (a file stands where it goes): the save used to end without a
    // word, which looks to the user like a save that worked.
    const QString workFolder = QFileInfo(work).path();
    ASSERT_FALSE(QFileInfo::exists(workFolder)) << "each save takes its work folder away";
    WriteFile(workFolder, "in the way");
    Save(cfg);
    EXPECT_EQ(Texts(dialogs), QStringList{"Error while writing configuration file...\nConfiguration not saved"});
    EXPECT_EQ(ReadFile(cfg), QByteArray("old"));
    ASSERT_TRUE(QFile::remove(workFolder));
    dialogs.clear();

    // Case-sensitive suffix: "KEEP.CFG" gets its own ".cfg"; the existing file is replaced.
    Save(mFolder.path() + "/KEEP.CFG");
    EXPECT_TRUE(QFile::exists(mFolder.path() + "/KEEP.CFG.cfg"));
    Save(cfg);
    EXPECT_NE(ReadFile(cfg), QByteArray("old"));
    EXPECT_TRUE(dialogs.isEmpty()) << Texts(dialogs).join('\n').toStdString();

    // A second save while one runs is refused; the first ends normally.
    mManager->setBusy(true);
    mManager->writeConfig(QUrl::fromLocalFile(mFolder.path() + "/first.cfg"), 0);
    mManager->writeConfig(QUrl::fromLocalFile(mFolder.path() + "/second.cfg"), 0);
    mManager->restoreConfig(QUrl::fromLocalFile(cfg));
    ASSERT_TRUE(WaitUntil([&] { return !mManager->writingConfig(); }, 180000));
    EXPECT_TRUE(QFile::exists(mFolder.path() + "/first.cfg"));
    EXPECT_FALSE(QFile::exists(mFolder.path() + "/second.cfg"));
    EXPECT_FALSE(mManager->restoringConfig());

    // A damaged scene file.
    const QString damaged = Repack(
        cfg, [&](const QString& archive) { WriteFile(archive + "/Scene1.dat", "damaged"); }, "damaged");
    dialogs.clear();
    Restore(damaged);
    ASSERT_TRUE(WaitForRestoreEnd());
    EXPECT_EQ(Texts(dialogs),
              QStringList{"Error while restoring presets to unit...\nConfiguration not fully restored"});

    mManager->setBusy(true);
    mManager->restoreTemplateConfig(mManager->templateConfigList().size());
    mManager->restoreTemplateConfig(-1);
    EXPECT_FALSE(mManager->restoringConfig());
    EXPECT_FALSE(mManager->isBusy());
}

// The progress formulas, as the figures the chains read.
TEST(ConfigProgress, Formulas)
{
    const auto in = [](bool writing, bool restoring, int options, int stage) {
        sConfigProgressInputs i;
        i.mWriting = writing;
        i.mRestoring = restoring;
        i.mOptions = options;
        i.mStage = stage;
        i.mHasArchiver = true;
        return i;
    };
    struct sCase
    {
        const char* mName;
        sConfigProgressInputs mIn;
        int mExpected;
    };
    std::vector<sCase> cases;
    auto add = [&](const char* name, sConfigProgressInputs i, int expected) { cases.push_back({name, i, expected}); };
    {
        auto i = in(true, false, CONFIG_OPTIONS_AUDIO, 0);
        i.mTracks = 4;
        i.mSceneNumber = 350;
        add("save scene 350 of 4 tracks: 95*350/700", i, 47);
        i.mSceneNumber = 0xFFFE;
        add("save current settings", i, 0);
        i.mHasArchiver = false;
        add("save without archiver", i, 95);
    }
    {
        auto i = in(true, false, 0, 0);
        i.mSceneNumber = 250;
        add("save scene 250, no options", i, 47);
        i.mOptions = CONFIG_OPTIONS_CUSTOM_CONTROLLER;
        add("save scene 250, custom controller: 90*250/500", i, 45);
    }
    {
        auto i = in(true, false, CONFIG_OPTIONS_AUDIO, 1);
        i.mTracks = 4;
        i.mDownloadAllStatus = 1;
        i.mDownloadAllProgress = 50;
        add("save audio half: 95*(50*4*50/100+500)/700", i, 95 * 600 / 700);
        i.mDownloadAllStatus = 2;
        add("save audio not running", i, 95);
    }
    {
        auto i = in(true, false, CONFIG_OPTIONS_CUSTOM_CONTROLLER, 2);
        i.mTransferProgress = 0.5;
        add("save custom controller half", i, 92);
        add("save stage 3", in(true, false, 0, 3), 95);
    }
    {
        auto i = in(false, true, 0, 0);
        i.mSceneNumber = 250;
        add("restore scene 250", i, 50);
        i.mSceneNumber = 0xFFFE;
        i.mMixerStepPending = true;
        add("restore mixer pending", i, 0);
        i.mMixerStepPending = false;
        add("restore current settings", i, 100);
        i.mHasArchiver = false;
        add("restore without archiver", i, 0);
    }
    {
        auto i = in(false, true, CONFIG_OPTIONS_AUDIO, 1);
        i.mAudioFileCount = 2;
        i.mFilesRemaining = 1;
        i.mFileProgress = 0.5;
        // F = 0.5 + 2 - 1 - 1: the second of two files half sent.
        add("restore audio: 100*trunc(0.5*50+500)/600", i, 100 * 525 / 600);
        i.mFilesRemaining = 3;
        add("restore audio, F at least 0", i, 100 * 500 / 600);
    }
    {
        auto i = in(false, true, CONFIG_OPTIONS_CUSTOM_CONTROLLER, 2);
        i.mTransferProgress = 0.9;
        add("restore custom controller", i, 99);
        add("restore stage 3", in(false, true, 0, 3), 100);
        add("idle", in(false, false, 0, 0), 0);
    }
    for (const sCase& c : cases)
        EXPECT_EQ(cConfigurationArchive::Progress(c.mIn), c.mExpected) << c.mName;
}

} // namespace
} // namespace ConfigurationArchiveTest
