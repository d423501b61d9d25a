/*
 * Saves the connected unit's configuration into one compressed .cfg file and puts such a file back
 * onto a unit, as a chain of steps of which most end in a callback. A save reads scenes, audio and
 * custom controller, then adds the mixer data and packs; a restore unpacks, then sends mixer data,
 * scenes, audio and custom controller. The stage (0 scenes, 1 audio, 2 custom controller, 3 ended)
 * together with the writing or restoring flag tells which step is waiting, so that an end signal
 * reaches that step alone. Both directions share the stage, the work folder and the archiver,
 * hence one run at a time.
 */
#include "SystemManager/App/ConfigurationArchive.h"

#include "Common/ArchiveManager.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/App/ConfigOptions.h"
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/CustomController/ConfigTransferClient.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>

using namespace nConfigOptionsNameSpace;

namespace {

// Indexed by the archived unit's type, 0 to 3. The flag values fall as the type rises (type 1
// gives 64, type 3 gives 16), so the order here must follow the types and not the enum.
constexpr int kDifferentTypeFlags[] = {0, CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXL,
                                       CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXM,
                                       CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXT};

const char* const kSaveFailedScenes = "Error while reading presets from unit...\nConfiguration not saved";
const char* const kSaveFailedAudio = "Error while downloading audio from unit...\nConfiguration not saved";
const char* const kSaveFailedFile = "Error while writing configuration file...\nConfiguration not saved";
const char* const kSaveFailedCustomController =
    "Error while downloading Custom Controller configuration...\nUnit Configuration not saved";
const char* const kRestoreFailedCustomController =
    "Error while uploading Custom Controller configuration...\nConfiguration not fully restored";
const char* const kRestoreFailedScenes = "Error while restoring presets to unit...\nConfiguration not fully restored";
const char* const kIncompatible = "Unable to restore configuration - Incompatible version";
// Goes to the trace alone: a save that meets it shows the file-writing text instead.
const char* const kNoTemporaryPath = "Unable to create temporary path for config save";

// Decides which archived files count as audio for a unit type. The count behind the progress and
// the list to upload both come through here, so the two agree; a FLAC file is left out of both
// unless the type is VDX_L_ORVEL.
QStringList AudioFilters(int unitType)
{
    QStringList filters{QStringLiteral("*.wav"), QStringLiteral("*.mp3")};
    if (unitType == nVDXUnitType::VDX_L_ORVEL)
        filters.append(QStringLiteral("*.flac"));
    return filters;
}

/// The first line of the version file as a number; 0 when it cannot be read or is no number.
int ReadVersion(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A bounded read, so that a huge file under this name is not loaded whole.
    const QByteArray head = file.read(cConfigurationArchive::kMaxVersionLineBytes);
    const int end = head.indexOf('\n');
    bool ok = false;
    // Trimming drops the carriage return of a "\r\n" line end: "12\r\n" gives 12, while "12a"
    // fails to convert and gives 0.
    const int version = (end < 0 ? head : head.left(end)).trimmed().toInt(&ok);
    return ok ? version : 0;
}

} // namespace

cConfigurationArchive::cConfigurationArchive(cConfigurationArchiveHost& host, QObject* parent)
    : QObject(parent)
    , mHost(host)
{
}

// The archiver's listener holds a pointer to this object and is called from another thread, so it
// must be detached before the members go.
cConfigurationArchive::~cConfigurationArchive()
{
    ReleaseArchiver();
}

QString cConfigurationArchive::UnitTypeName(int type)
{
    // Part of the file format: a save puts the name into its marker file's name and a restore
    // looks for exactly that file. An archive whose marker matches none of these names is taken as
    // type 1.
    static const char* const kNames[] = {"Error", "VDX-L-Unit", "VDX-M-Unit", "VDX-T-Unit"};
    return QString::fromLatin1(type >= 0 && type < 4 ? kNames[type] : kNames[0]);
}

QString cConfigurationArchive::ArchivedUnitModelName() const
{
    static const char* const kModels[] = {"Error", "VDX-L", "VDX-M", "VDX-T"};
    return QString::fromLatin1(mArchivedUnitType >= 0 && mArchivedUnitType < 4 ? kModels[mArchivedUnitType]
                                                                               : kModels[0]);
}

QString cConfigurationArchive::PrivateTemporaryFolder()
{
    // Made at the first use and kept for later runs; an attempt that failed is repeated at the
    // next call. QTemporaryDir deletes the folder when it is destroyed.
    if (!mPrivateFolder || !mPrivateFolder->isValid())
        mPrivateFolder = std::make_unique<QTemporaryDir>();
    return mPrivateFolder->isValid() ? mPrivateFolder->path() : QString();
}

int cConfigurationArchive::AvailableWriteConfigOptions() const
{
    // An option is offered when there is something to fetch: at least one track on a connected
    // unit, or a custom-controller configuration that the transfer client reports.
    int options = 0;
    const cAudioPlaybackBackend* audio = mHost.ConfigAudioBackend();
    if (mHost.IsConnectedToUnit() && audio && !audio->Tracks().isEmpty())
        options |= CONFIG_OPTIONS_AUDIO;
    const cCustomControllerConfigTransferClient* transfer = TransferClient();
    if (transfer && transfer->unitHasConfig())
        options |= CONFIG_OPTIONS_CUSTOM_CONTROLLER;
    return options;
}

bool cConfigurationArchive::StartRefused(const char* what) const
{
    // One guard for both directions, because a second run would empty the work folder and replace
    // the archiver that the first still uses. A restore waiting for the user's options counts as
    // running too.
    if (!mWriting && !mRestoring)
        return false;
    DEBUG_ERR_TRACE("Cannot %s: a configuration %s is running", what, mWriting ? "save" : "restore");
    return true;
}

bool cConfigurationArchive::MakeWorkFolder(const char* name)
{
    const QString base = PrivateTemporaryFolder();
    mWorkFolder =
        base.isEmpty() ? QString() : QDir(base).absolutePath() + QDir::separator() + QString::fromLatin1(name);
    mArchiveFolder = mWorkFolder + QDir::separator() + QStringLiteral("archive");
    // What an earlier run left would otherwise be packed or restored with this one. The path must
    // not be empty here: QDir takes an empty path as the current directory, which would then be
    // deleted.
    if (!mWorkFolder.isEmpty())
        QDir(mWorkFolder).removeRecursively();
    return !mWorkFolder.isEmpty() && QDir().mkpath(mArchiveFolder);
}

void cConfigurationArchive::RemoveWorkFolder()
{
    if (!mWorkFolder.isEmpty())
        QDir(mWorkFolder).removeRecursively();
}

// Makes the archiver for one direction and keeps `done` as the step to run once it is no longer
// busy. A run that is already over calls `done` before this method returns, so a caller must not
// count on the scenes still running afterwards.
void cConfigurationArchive::StartScenes(bool restore, void (cConfigurationArchive::*done)())
{
    const std::string path = mHost.ConnectedUnitPath(cScenesArchiverRestorer::kSceneManagerName);
    // Both are set before the archiver has a listener, which may post from its own thread as soon
    // as it is set.
    mScenesDone = done;
    mScenesReportPosted = false;
    mArchiver =
        MakeNetObject<cScenesArchiverRestorer>(cScenesArchiverRestorer::kName, path.c_str(), mArchiveFolder, restore);
    // Its reports come from the Syscall thread, one posted at a time however many scenes pass
    // meanwhile: the progress shows the scene number read when the report arrives.
    mArchiver->SetProgressListener([this] {
        // Called by name, so ScenesReported must stay a slot or invokable. The queued call brings
        // the report to this object's thread, where the step may destroy the archiver.
        if (!mScenesReportPosted.exchange(true))
            QMetaObject::invokeMethod(this, "ScenesReported", Qt::QueuedConnection);
    });
    // A run over before the listener was set has reported to none.
    if (!mArchiver->IsBusy())
        ScenesReported();
}

void cConfigurationArchive::ScenesReported()
{
    // Cleared before the archiver's state is read: a report made from here on posts anew. Cleared
    // at the end, it could swallow the last report, and the run would never be seen to finish.
    mScenesReportPosted = false;
    // A report that was queued before the archiver was released still arrives and must do nothing.
    if (!mArchiver || !mScenesDone)
        return;
    emit configProgressChanged();
    // Once the archiver is idle, the step is taken out of its field before it runs, because it
    // releases the archiver and may start further work; a late report then finds no step to run
    // twice.
    if (mArchiver->IsBusy())
        return;
    (this->*std::exchange(mScenesDone, nullptr))();
}

void cConfigurationArchive::ReleaseArchiver()
{
    // Cleared first, so that a report already in the queue finds no step.
    mScenesDone = nullptr;
    // Not called any more once this returns: the archiver may go.
    if (mArchiver)
        mArchiver->SetProgressListener(nullptr);
    mArchiver.reset();
}

// Moves the signal links to the host's present audio backend. It may be called as often as the
// backend might have changed.
void cConfigurationArchive::ConnectAudioBackend()
{
    // A restore waiting on its upload goes on without it once the graph has let the backend go.
    restoreConfigCheckAudioComplete();
    cAudioPlaybackBackend* audio = mHost.ConfigAudioBackend();
    // The links stand already; a second set would run each step twice for one signal.
    if (audio == mConnectedAudio)
        return;
    // Cuts the link to the old backend's destruction as well, which would otherwise clear the
    // pointer to the new one when the old one goes.
    if (mConnectedAudio)
        disconnect(mConnectedAudio, nullptr, this, nullptr);
    mConnectedAudio = audio;
    if (!audio)
        return;
    // Without this a later call would disconnect from a dead object, or take a new backend at the
    // same address for one already linked.
    connect(audio, &QObject::destroyed, this, [this] { mConnectedAudio = nullptr; });
    // The upload of a restore's audio: its every report may be its end.
    for (auto report : {&cAudioPlaybackBackend::fileProgressChanged, &cAudioPlaybackBackend::filesRemainingChanged,
                        &cAudioPlaybackBackend::uploadEnded})
        connect(audio, report, this, &cConfigurationArchive::restoreConfigCheckAudioComplete);
    // Taken only while a save waits in its audio stage, so that a download of all audio begun for
    // another purpose does not move a save on.
    connect(audio, &cAudioPlaybackBackend::downloadAllAudioComplete, this, [this] {
        if (mWriting && mStage == 1)
            writeConfigAfterAudioDownloadComplete();
    });
    connect(audio, &cAudioPlaybackBackend::downloadAllAudioFailed, this, [this] {
        if (mWriting && mStage == 1)
            writeConfigAfterAudioDownloadError();
    });
    connect(audio, &cAudioPlaybackBackend::downloadAllAudioProgressChanged, this,
            &cConfigurationArchive::configProgressChanged);
}

cCustomControllerConfigTransferClient* cConfigurationArchive::TransferClient() const
{
    // Gives null both when the host has no client and when its object is of another type, so the
    // callers test for null before use.
    return qobject_cast<cCustomControllerConfigTransferClient*>(mHost.ConfigTransferClient());
}

void cConfigurationArchive::ConnectTransferClient()
{
    cCustomControllerConfigTransferClient* transfer = TransferClient();
    if (transfer == mConnectedTransfer)
        return;
    // A link to another client than the present one means that the old one was replaced or
    // withdrawn, and its end signal can no longer arrive. The new pointer is stored before the
    // waiting step is ended, so that code reached from there sees the present state.
    const bool lost = mConnectedTransfer != nullptr;
    if (mConnectedTransfer)
        disconnect(mConnectedTransfer, nullptr, this, nullptr);
    mConnectedTransfer = transfer;
    if (lost)
        EndLostTransfer();
    if (!transfer)
        return;
    // The client may also be destroyed with no call to this method, so its destruction ends a
    // waiting step in the same way. The pointer is cleared first, as the object is already being
    // taken down.
    connect(transfer, &QObject::destroyed, this, [this] {
        mConnectedTransfer = nullptr;
        EndLostTransfer();
    });
    // Only the step that waits takes an end: a transfer of no save or restore leads nowhere.
    connect(transfer, &cCustomControllerConfigTransferClient::downloadComplete, this, [this] {
        if (mWriting && mStage == 2)
            writeConfigAfterCustomControllerConfigDownloadComplete();
    });
    connect(transfer, &cCustomControllerConfigTransferClient::downloadError, this, [this] {
        if (mWriting && mStage == 2)
            writeConfigAfterCustomControllerConfigDownloadError();
    });
    connect(transfer, &cCustomControllerConfigTransferClient::uploadComplete, this, [this] {
        if (mRestoring && mStage == 2)
            restoreConfigAfterCustomControllerConfigUploadComplete();
    });
    connect(transfer, &cCustomControllerConfigTransferClient::uploadError, this, [this] {
        if (mRestoring && mStage == 2)
            restoreConfigAfterCustomControllerConfigUploadError();
    });
    connect(transfer, &cCustomControllerConfigTransferClient::progressChanged, this,
            &cConfigurationArchive::configProgressChanged);
}

void cConfigurationArchive::EndLostTransfer()
{
    // The unit went away mid-transfer: its client goes without an end signal, and the save or
    // restore would stay busy for ever.
    if (mWriting && mStage == 2)
        writeConfigAfterCustomControllerConfigDownloadError();
    else if (mRestoring && mStage == 2)
        restoreConfigAfterCustomControllerConfigUploadError();
}

void cConfigurationArchive::StartCustomControllerDownload()
{
    ConnectTransferClient(); // before stage 2: an older client's loss is no loss of this step
    // Set before the start, since an end signal is ignored in any other stage, even one sent from
    // within DownloadConfig.
    mStage = 2;
    cCustomControllerConfigTransferClient* transfer = TransferClient();
    if (!transfer || !transfer->DownloadConfig(mArchiveFolder)) {
        DEBUG_ERR_TRACE("The custom-controller configuration cannot be downloaded now");
        writeConfigAfterCustomControllerConfigDownloadError();
    }
}

// ---- Saving ----

void cConfigurationArchive::WriteConfig(const QUrl& location, int options)
{
    if (StartRefused("save the configuration")) {
        return;
    }
    mHost.SetIsBusy(true);
    mWriting = true;
    mRestoring = false;
    mStage = 0;
    emit restoringConfigChanged();
    emit writingConfigChanged();
    mOptions = options;

    // The test for the ending is case-sensitive: "show" becomes "show.cfg", and "show.CFG" becomes
    // "show.CFG.cfg".
    mConfigFile = location.toLocalFile();
    if (!mConfigFile.endsWith(QStringLiteral(".cfg")))
        mConfigFile += QStringLiteral(".cfg");
    if (!MakeWorkFolder("systemmanagerwork")) {
        DEBUG_ERR_TRACE("%s", kNoTemporaryPath);
        EndWrite(QString::fromLatin1(kSaveFailedFile));
        return;
    }
    // The marker stays empty: its name alone carries the unit type, and a restore only tests
    // whether the file exists.
    QFile marker(mArchiveFolder + QStringLiteral("/UnitType_") + UnitTypeName(mHost.ConnectedUnitType()) +
                 QStringLiteral(".txt"));
    QFile version(mArchiveFolder + QLatin1Char('/') + QLatin1String(kVersionFileName));
    const bool markerMade = marker.open(QIODevice::WriteOnly | QIODevice::Text);
    marker.close();
    const QByteArray versionText(kVersionText);
    // Flushed here: the write only fills the buffer, and a full disk shows at its flush.
    if (!markerMade || !version.open(QIODevice::WriteOnly) || version.write(versionText) != versionText.size() ||
        !version.flush()) {
        DEBUG_ERR_TRACE("Could not write the configuration's marker and version files in %s",
                        qPrintable(mArchiveFolder));
        // Closed before the folder is removed, because some platforms refuse to delete an open
        // file.
        version.close();
        RemoveWorkFolder();
        // Said, not ended in silence: a save that just stops looks to the user like one that worked.
        EndWrite(QString::fromLatin1(kSaveFailedFile));
        return;
    }
    version.close();
    // The first step of the chain, reading the scenes from the unit into the archive folder. From
    // here the save goes on through callbacks, and work begun here may already have ended when the
    // call returns.
    StartScenes(false, &cConfigurationArchive::writeConfigAfterScenesComplete);
    emit configProgressChanged();
}

void cConfigurationArchive::writeConfigAfterScenesComplete()
{
    // Read before the release, which destroys the archiver. No archiver counts as failed.
    const bool failed = !mArchiver || mArchiver->HasFailed();
    ReleaseArchiver();
    if (failed) {
        // The archiver has reported why; an archive without the scenes is no configuration.
        RemoveWorkFolder();
        EndWrite(QString::fromLatin1(kSaveFailedScenes));
        return;
    }
    if (mOptions & CONFIG_OPTIONS_AUDIO) {
        cAudioPlaybackBackend* audio = mHost.ConfigAudioBackend();
        const QString folder = mArchiveFolder + QLatin1Char('/') + QLatin1String(kAudioFolderName);
        // Audio that was asked for but cannot be fetched fails the save; an archive without it
        // would look complete to the user.
        if (!audio || !QDir().mkpath(folder)) {
            DEBUG_ERR_TRACE("No audio to download into %s", qPrintable(folder));
            writeConfigAfterAudioDownloadError();
            return;
        }
        // The stage is set and the signals are linked before the download is requested, so that an
        // end reported at once is not missed.
        mStage = 1;
        ConnectAudioBackend();
        audio->DownloadAllAudio(folder);
        return;
    }
    if (mOptions & CONFIG_OPTIONS_CUSTOM_CONTROLLER) {
        StartCustomControllerDownload();
        return;
    }
    // Nothing else to fetch, so the packing step is called directly. Its name tells of one way
    // into it only: saves without custom-controller data end there as well.
    writeConfigAfterCustomControllerConfigDownloadComplete();
}

void cConfigurationArchive::writeConfigAfterAudioDownloadComplete()
{
    if (mOptions & CONFIG_OPTIONS_CUSTOM_CONTROLLER) {
        StartCustomControllerDownload();
        return;
    }
    writeConfigAfterCustomControllerConfigDownloadComplete();
}

void cConfigurationArchive::writeConfigAfterCustomControllerConfigDownloadError()
{
    // The chosen file has not been touched at this point, so a save that fails here leaves the
    // earlier one as it was.
    RemoveWorkFolder();
    EndWrite(QString::fromLatin1(kSaveFailedCustomController));
}

void cConfigurationArchive::writeConfigAfterAudioDownloadError()
{
    RemoveWorkFolder();
    EndWrite(QString::fromLatin1(kSaveFailedAudio));
}

// The last step of a save: it adds the mixer data, packs the archive folder and puts the result in
// place of the chosen file. Once one part has failed, the later ones are skipped and the work
// folder is still removed.
void cConfigurationArchive::writeConfigAfterCustomControllerConfigDownloadComplete()
{
    cSystemManagerMixerConfigurationDiscovery* mixer = mHost.MixerConfigurationDiscovery();
    // Lies beside the archive folder and not in it, so that the archive does not pack itself.
    const QString packed = mWorkFolder + QStringLiteral("/archived.tar");
    const QString archive = cArchiveManager::GetArchiveFileName(packed, cArchiveManager::GzipCompression);
    bool ok = mixer && mixer->WriteConfig(mArchiveFolder + QLatin1Char('/') + QLatin1String(kMixerFileName));
    ok = ok && cArchiveManager::ArchiveDirectory(mArchiveFolder, packed, cArchiveManager::GzipCompression, nullptr);
    // Written beside the chosen file and renamed over it: a failure keeps the file there was.
    const QString beside = mConfigFile + QStringLiteral(".part");
    // The copy comes first because the temporary folder may be on another file system, across
    // which rename() fails; the ".part" file shares the target's folder.
    if (ok) {
        // QFile::copy does not overwrite, so a ".part" left by an interrupted save would make this
        // one fail.
        QFile::remove(beside);
        // rename() replaces the old file in one step: it is there until the new one is whole.
        ok = QFile::copy(archive, beside) &&
             std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(mConfigFile).constData()) == 0;
        if (!ok)
            QFile::remove(beside);
    }
    RemoveWorkFolder();
    if (!ok) {
        DEBUG_ERR_TRACE("Could not write the configuration file %s", qPrintable(mConfigFile));
        EndWrite(QString::fromLatin1(kSaveFailedFile));
        return;
    }
    // Told to the host only after a save that worked, whereas a restore does so at its start.
    mHost.SetConfigDirectoryFromFile(mConfigFile);
    EndWrite(QString());
}

// The common end of a save, good or bad: it takes back the busy state that WriteConfig set. An
// empty text means success and shows no dialog.
void cConfigurationArchive::EndWrite(const QString& dialog)
{
    mWriting = false;
    mStage = 3;
    emit writingConfigChanged();
    mHost.SetIsBusy(false);
    if (!dialog.isEmpty())
        mHost.ShowMainDialog(dialog, false);
}

// ---- Restoring ----

void cConfigurationArchive::RestoreConfig(const QUrl& location)
{
    if (StartRefused("restore a configuration"))
        return;
    const QString file = location.toLocalFile();
    mHost.SetConfigDirectoryFromFile(file);
    DEBUG_DIAGNOSTIC_TRACE("Requested restore config: '%s'", qPrintable(file));
    mRestoring = true;
    mWriting = false;
    mStage = 0;
    // Stays true until the mixer data has been dealt with. With stage 0 and no archiver it marks
    // the time in which a restore can be continued or cancelled, and it holds the progress at 0.
    mMixerStepPending = true;
    emit restoringConfigChanged();
    emit writingConfigChanged();
    emit configProgressChanged();
    if (!MakeWorkFolder("systemmanagerrestore")) {
        DEBUG_ERR_TRACE("%s", kNoTemporaryPath);
        mRestoring = false;
        mStage = 3;
        emit restoringConfigChanged();
        mHost.SetIsBusy(false);
        return;
    }
    // A damaged or refused archive is restored not at all: its missing scene files would
    // delete the unit's scenes.
    const bool extracted = cArchiveManager::Extract(file, mWorkFolder);
    // Type 1 is assumed when the archive holds no known marker. The types are tried upwards from
    // 0, and the first marker found wins.
    mArchivedUnitType = 1;
    for (int type = 0; type < 4; ++type)
        if (QFile::exists(mArchiveFolder + QStringLiteral("/UnitType_") + UnitTypeName(type) +
                          QStringLiteral(".txt"))) {
            mArchivedUnitType = type;
            break;
        }
    const int version =
        extracted ? ReadVersion(mArchiveFolder + QLatin1Char('/') + QLatin1String(kVersionFileName)) : 0;
    // The user sees the same text for an unreadable file and for a refused version; the trace
    // tells them apart. Nothing has been sent to the unit yet.
    if (!extracted || !cSystemManager::IsValidShowVersion(version)) {
        if (!extracted)
            DEBUG_ERR_TRACE("The configuration file %s could not be read whole; nothing is restored", qPrintable(file));
        DEBUG_DIAGNOSTIC_TRACE("%s", kIncompatible);
        mHost.SetIsBusy(false);
        mHost.ShowMainDialog(QString::fromLatin1(kIncompatible), false);
        RemoveWorkFolder();
        mRestoring = false;
        mMixerStepPending = false;
        emit restoringConfigChanged();
        return;
    }
    // At this point the options describe what the archive offers, as the basis for the user's
    // choice; ContinueRestoreConfig replaces them with that choice. A type 2 archive with audio,
    // opened on a type 1 unit, gives 32 + 1 = 33.
    mOptions = 0;
    const int unitType = mHost.ConnectedUnitType();
    if (mArchivedUnitType != unitType && mArchivedUnitType >= 0 && mArchivedUnitType < 4)
        mOptions |= kDifferentTypeFlags[mArchivedUnitType];
    mAudioFileCount = int(ArchivedAudioFiles().size());
    if (mAudioFileCount != 0)
        mOptions |= CONFIG_OPTIONS_AUDIO;
    if (QFile::exists(mArchiveFolder + QLatin1Char('/') + QLatin1String(kCustomControllerFileName)))
        mOptions |= CONFIG_OPTIONS_CUSTOM_CONTROLLER;
    // Same unit type, no audio and no custom-controller data leave nothing to ask, so the restore
    // goes on at once.
    if (mOptions == 0) {
        ContinueRestoreConfig(0);
        return;
    }
    // The busy state is lifted so that the user can answer. The restore itself stays active and
    // blocks other runs until ContinueRestoreConfig or CancelRestoreConfig is called.
    mHost.SetIsBusy(false);
    emit showRestoreConfigOptions();
}

QStringList cConfigurationArchive::ArchivedAudioFiles() const
{
    const QDir audio(mArchiveFolder + QLatin1Char('/') + QLatin1String(kAudioFolderName));
    if (!audio.exists())
        return {};
    // Gives bare names in QDir's default order, which is by name, so files with prefixes such as
    // "01 - " and "02 - " are listed in that order.
    return audio.entryList(AudioFilters(mHost.ConnectedUnitType()), QDir::Files);
}

void cConfigurationArchive::ContinueRestoreConfig(int options)
{
    if (!mRestoring || mStage != 0 || !mMixerStepPending || mArchiver) {
        DEBUG_ERR_TRACE("No configuration restore waits to go on");
        return;
    }
    // From here on the options are the user's choice and no longer the archive's contents.
    mOptions = options;
    DEBUG_DIAGNOSTIC_TRACE("Restoring configuration...");
    mHost.ClearMonitoringPoint();
    mHost.SetIsBusy(true);
    mHost.StopMetering();
    // The power-status hub is unlinked for the length of the restore. Linked again at the end, its
    // first message shows that the unit is answering.
    if (cParamHub* psu = mHost.PSUStatusHub())
        psu->Retarget(nullptr, false);

    bool sent = false;
    // Without a mixer object, or when RestoreConfig leaves `sent` false, no answer from the unit
    // is expected, so the scenes step is started directly.
    cSystemManagerMixerConfigurationDiscovery* mixer = mHost.MixerConfigurationDiscovery();
    if (mixer)
        mixer->RestoreConfig(mArchiveFolder + QLatin1Char('/') + QLatin1String(kMixerFileName), sent);
    if (!sent)
        restoreConfigMixConfigComplete();
    // Otherwise the unit's answer calls MixerConfigurationApplied.
}

void cConfigurationArchive::MixerConfigurationApplied()
{
    // An answer counts once: the step it starts closes the mixer step, and a further answer, or
    // one outside a restore, does nothing.
    if (mRestoring && mMixerStepPending)
        restoreConfigMixConfigComplete();
}

void cConfigurationArchive::restoreConfigMixConfigComplete()
{
    mMixerStepPending = false;
    StartScenes(true, &cConfigurationArchive::restoreConfigAfterScenesComplete);
}

void cConfigurationArchive::restoreConfigAfterScenesComplete()
{
    const bool failed = !mArchiver || mArchiver->HasFailed();
    ReleaseArchiver();
    if (failed) {
        // The mixer data has already been dealt with by now, so the unit may be left partly
        // restored, as the dialog text says.
        EndRestoreEarly(QString::fromLatin1(kRestoreFailedScenes), true);
        return;
    }
    cAudioPlaybackBackend* audio = mHost.ConfigAudioBackend();
    const bool clear = mOptions & CONFIG_OPTIONS_CLEAR_AUDIO_ON_RESTORE;
    // Runs before the upload, so that the new files are not deleted with the old ones. It does not
    // depend on the audio option: a restore may clear the tracks and send none.
    if (clear && audio)
        audio->deleteAllTracks();
    // Without a backend the audio is skipped and the restore goes on, unlike a save, which fails
    // in that case.
    if ((mOptions & CONFIG_OPTIONS_AUDIO) && audio) {
        mStage = 1;
        const QString folder = mArchiveFolder + QLatin1Char('/') + QLatin1String(kAudioFolderName);
        QStringList paths;
        for (QString name : ArchivedAudioFiles()) {
            // When the unit's tracks are kept, the part up to the first " - " is dropped: in "03 -
            // Intro.wav" the dash is found at 2, and the text from 5 on gives "Intro.wav".
            // QFile::rename does not overwrite, so of two files with the same bare name the second
            // keeps its prefix and is still uploaded under it.
            const int dash = name.indexOf(QStringLiteral(" - "));
            if (!clear && dash > 0) {
                const QString bare = name.mid(dash + 3);
                if (QFile::rename(folder + QLatin1Char('/') + name, folder + QLatin1Char('/') + bare))
                    name = bare;
            }
            paths.append(folder + QLatin1Char('/') + name);
        }
        // Linked before the upload is requested, so that none of its reports is missed. The
        // pending flag is still false, so the check made inside this call does nothing.
        ConnectAudioBackend();
        if (audio->UploadFilesToUnit(paths, clear, clear)) {
            // Goes on once the uploader reports that it has ended (its progress, its queue, its
            // end or failure), or at once when it has nothing it can send.
            mAudioUploadPending = true;
            restoreConfigCheckAudioComplete();
            return;
        }
        // Refused (reported by the backend): the rest goes on without audio.
    }
    RestoreCustomControllerStep();
}

void cConfigurationArchive::restoreConfigCheckAudioComplete()
{
    // Several signals and ConnectAudioBackend lead here; the flag lets the restore move on once
    // per upload.
    if (!mAudioUploadPending)
        return;
    emit configProgressChanged();
    const cAudioPlaybackBackend* audio = mHost.ConfigAudioBackend();
    // A backend that is gone counts as finished, or the restore would wait for reports that cannot
    // come.
    if (audio && audio->uploadingFiles())
        return;
    // Cleared before the next step, whose signals and calls may lead back here.
    mAudioUploadPending = false;
    RestoreCustomControllerStep();
}

void cConfigurationArchive::RestoreCustomControllerStep()
{
    if (!(mOptions & CONFIG_OPTIONS_CUSTOM_CONTROLLER)) {
        restoreConfigAfterCustomControllerConfigUploadComplete();
        return;
    }
    ConnectTransferClient(); // before stage 2: an older client's loss is no loss of this step
    // Set before the upload starts, because the end signals are taken in stage 2 only.
    mStage = 2;
    cCustomControllerConfigTransferClient* transfer = TransferClient();
    if (!transfer || !transfer->UploadConfig(mArchiveFolder)) {
        DEBUG_ERR_TRACE("The custom-controller configuration cannot be uploaded now");
        restoreConfigAfterCustomControllerConfigUploadError();
    }
}

void cConfigurationArchive::restoreConfigAfterCustomControllerConfigUploadError()
{
    EndRestoreEarly(QString::fromLatin1(kRestoreFailedCustomController), true);
}

// The successful end of a restore, reached after the upload or directly when there is no
// custom-controller data to send. The restoring flag falls here, but the host stays busy until the
// unit has sent a power-status value.
void cConfigurationArchive::restoreConfigAfterCustomControllerConfigUploadComplete()
{
    RemoveWorkFolder();
    mRestoring = false;
    mStage = 3;
    emit restoringConfigChanged();
    emit completedRestoringConfig();
    cParamHub* psu = mHost.PSUStatusHub();
    if (psu) {
        mAwaitingUnitAfterRestore = true;
        // Kept so that the first message can cut the link; later messages must not end a restore
        // again.
        mPSUConnection = connect(psu, &cParamHub::firstMessageReceivedSignal, this,
                                 &cConfigurationArchive::restoreConfigCompletedSlot);
        // Armed before the links are made: the unit's first value may come at once.
        psu->RequestSignalOnFirstMessage(0);
        psu->Retarget(mHost.ConnectedUnitPath("Unit PSU Status Monitor").c_str(), false);
    } else {
        // No hub means no message to wait for, so the end follows at once.
        restoreConfigCompletedSlot();
    }
    DEBUG_DIAGNOSTIC_TRACE("Configuration restored");
}

void cConfigurationArchive::restoreConfigCompletedSlot()
{
    // Makes the slot run once per restore. When it is called without a hub there is no live link,
    // and disconnecting an empty or already cut connection has no effect.
    disconnect(mPSUConnection);
    mAwaitingUnitAfterRestore = false;
    mHost.SetIsBusy(false);
    mHost.StartMetering();
}

// Ends a restore that could not finish. `restartMetering` is for failures after
// ContinueRestoreConfig, which stopped the metering and unlinked the power-status hub; both are
// brought back here.
void cConfigurationArchive::EndRestoreEarly(const QString& dialog, bool restartMetering)
{
    // Cleared first, so that a late report of the audio upload cannot carry the ended restore on.
    mAudioUploadPending = false;
    RemoveWorkFolder();
    mRestoring = false;
    mMixerStepPending = false;
    mStage = 3;
    emit restoringConfigChanged();
    mHost.SetIsBusy(false);
    if (restartMetering) {
        // psu1Good and psu2Good follow the unit again, as after a restore that succeeded.
        if (cParamHub* psu = mHost.PSUStatusHub())
            psu->Retarget(mHost.ConnectedUnitPath("Unit PSU Status Monitor").c_str(), false);
        mHost.StartMetering();
    }
    if (!dialog.isEmpty())
        mHost.ShowMainDialog(dialog, false);
}

// Gives up a restore before its scenes step. While the options are being shown nothing has reached
// the unit, so removing the unpacked files and resetting the state is enough.
void cConfigurationArchive::CancelRestoreConfig()
{
    if (!mRestoring || !mMixerStepPending || mArchiver) {
        DEBUG_ERR_TRACE("No configuration restore waits to be cancelled");
        return;
    }
    RemoveWorkFolder();
    mRestoring = false;
    mMixerStepPending = false;
    mStage = 3;
    emit restoringConfigChanged();
    mHost.SetIsBusy(false);
}

void cConfigurationArchive::RestoreTemplateConfig(int index)
{
    // The index refers to the list as UpdateTemplateConfigs last filled it, so it is checked
    // against that list's present size.
    if (index < 0 || index >= mTemplates.size()) {
        DEBUG_ERR_TRACE("No template configuration %d (%d listed)", index, int(mTemplates.size()));
        mHost.SetIsBusy(false);
        return;
    }
    // The folder follows the unit type connected now, while the names come from the last listing,
    // so the list has to be renewed when the type changes. The two are joined without a separator,
    // which the folder path must therefore bring along.
    const auto type = nVDXUnitType::eVDXUnitType(mHost.ConnectedUnitType());
    RestoreConfig(QUrl::fromLocalFile(cFileLocations::TemplateShowPath(type) + mTemplates.at(index)));
}

void cConfigurationArchive::UpdateTemplateConfigs()
{
    const auto type = nVDXUnitType::eVDXUnitType(mHost.ConnectedUnitType());
    // The order is whatever the file system gives. Indexes passed to RestoreTemplateConfig count
    // in this order, so a view that sorts the names must map back to it.
    mTemplates =
        QDir(cFileLocations::TemplateShowPath(type)).entryList({QStringLiteral("*.cfg")}, QDir::Files, QDir::Unsorted);
    emit templateConfigsChanged();
}

// ---- Progress ----

int cConfigurationArchive::ConfigProgress() const
{
    // Collects the present state into plain values, so that Progress can work out the number from
    // its argument alone. Without an audio backend or a transfer client the related inputs keep
    // their defaults.
    sConfigProgressInputs in;
    in.mWriting = mWriting;
    in.mRestoring = mRestoring;
    in.mOptions = mOptions;
    in.mStage = mStage;
    in.mAudioFileCount = mAudioFileCount;
    in.mHasArchiver = bool(mArchiver);
    in.mSceneNumber = mArchiver ? mArchiver->GetSceneNumber() : 0;
    in.mMixerStepPending = mMixerStepPending;
    if (const cAudioPlaybackBackend* audio = mHost.ConfigAudioBackend()) {
        in.mTracks = int(audio->Tracks().size());
        in.mDownloadAllStatus = audio->DownloadAllAudioStatus();
        in.mDownloadAllProgress = audio->DownloadAllAudioProgress();
        in.mFileProgress = audio->fileProgress();
        in.mFilesRemaining = audio->filesRemaining();
    }
    if (const cCustomControllerConfigTransferClient* transfer = TransferClient())
        in.mTransferProgress = mWriting ? transfer->DownloadProgress() : transfer->UploadProgress();
    return Progress(in);
}

int cConfigurationArchive::Progress(const sConfigProgressInputs& in)
{
    const bool audio = in.mOptions & CONFIG_OPTIONS_AUDIO;
    const bool custom = in.mOptions & CONFIG_OPTIONS_CUSTOM_CONTROLLER;
    if (in.mWriting) {
        // The scenes weigh 500 and each track 50, so ten tracks make 1000 in all. Scenes and audio
        // share the first 90 percent when custom-controller data follows, else 95.
        const int d = 500 + (audio ? 50 * in.mTracks : 0);
        const int s = custom ? 90 : 95;
        switch (in.mStage) {
        case 0:
            if (!in.mHasArchiver)
                return 95;
            if (in.mSceneNumber > 500)
                return 0;
            // Multiplied before the integer division, which would otherwise cut the quotient to 0.
            // With ten tracks and custom-controller data, scene 250 gives 90 * 250 / 1000 = 22.
            return s * int(in.mSceneNumber) / d;
        case 1:
            if (in.mDownloadAllStatus != 1)
                return 95;
            // The scenes count in full here. With the same ten tracks at 40 percent, 40 * 10 * 50
            // / 100 = 200 and 500 more make 700, which gives 63.
            return s * (in.mDownloadAllProgress * in.mTracks * 50 / 100 + 500) / d;
        // A transfer progress from 0 to 1 moves the value from 90 to 95; the rest is left for
        // packing.
        case 2: return int(in.mTransferProgress * 5 + 90);
        default: return 95;
        }
    }
    if (in.mRestoring) {
        // The same weights as in a save, but counted by the archive's audio files, since the
        // unit's own tracks say nothing about what is to be sent. Without custom-controller data
        // the scale runs up to 100.
        const int d = 500 + (audio ? 50 * in.mAudioFileCount : 0);
        const int s = custom ? 95 : 100;
        switch (in.mStage) {
        case 0:
            if (!in.mHasArchiver)
                return 0;
            // Beyond 500 the scenes count as done once the mixer step is closed, and as not begun
            // before that.
            if (in.mSceneNumber > 500)
                return in.mMixerStepPending ? 0 : s * 500 / d;
            return s * int(in.mSceneNumber) / d;
        case 1: {
            // Files finished plus the part of the current one. Of four files with two still
            // waiting and the current one half sent, 0.5 + 4 - 2 - 1 = 1.5; without
            // custom-controller data that gives 100 * 575 / 700 = 82. The lower bound of 0 keeps
            // the value from falling below the scenes' share while all files still count as
            // remaining.
            const double f = std::max(0.0, in.mFileProgress + in.mAudioFileCount - in.mFilesRemaining - 1);
            return s * int(std::trunc(f * 50 + 500)) / d;
        }
        case 2: return int(in.mTransferProgress * 5 + 95);
        default: return 100;
        }
    }
    // Also the value after a run, because its end clears the writing or restoring flag.
    return 0;
}
