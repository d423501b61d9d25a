#pragma once

#include "SystemManager/Scenes/ScenesArchiverRestorer.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <atomic>
#include <memory>
#include <string>

class cAudioPlaybackBackend;
class cCustomControllerConfigTransferClient;
class cParamHub;
class cSystemManagerMixerConfigurationDiscovery;

/// What the configuration archive asks of the system manager around it. GUI thread.
class cConfigurationArchiveHost
{
public:
    virtual void SetIsBusy(bool busy) = 0;
    virtual void ShowMainDialog(const QString& message, bool jumpToUnitTab) = 0;
    virtual void SetConfigDirectoryFromFile(const QString& file) = 0;
    virtual void ClearMonitoringPoint() = 0;
    /// Metering stops while a restore reconfigures the unit, and starts again after it.
    virtual void StopMetering() = 0;
    virtual void StartMetering() = 0;
    virtual cParamHub* PSUStatusHub() const = 0;
    virtual cAudioPlaybackBackend* ConfigAudioBackend() const = 0;
    /// The graph's cCustomControllerConfigTransferClient, or null.
    virtual QObject* ConfigTransferClient() const = 0;
    virtual cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const = 0;
    virtual int ConnectedUnitType() const = 0;
    virtual std::string ConnectedUnitPath(const char* name) const = 0;
    virtual bool IsConnectedToUnit() const = 0;

protected:
    ~cConfigurationArchiveHost() = default;
};

/// The figures configProgress is made of, so that the formulas can be checked as a table.
struct sConfigProgressInputs
{
    bool mWriting = false;
    bool mRestoring = false;
    int mOptions = 0;
    int mStage = 3;
    int mTracks = 0;         // save: the backend's listed tracks
    int mAudioFileCount = 0; // restore: archived audio files
    bool mHasArchiver = false;
    UWORD mSceneNumber = 0;
    bool mMixerStepPending = false;
    int mDownloadAllStatus = 0;
    int mDownloadAllProgress = 0;
    double mFileProgress = 0;
    int mFilesRemaining = 0;
    double mTransferProgress = 0;
};

/// Saves the connected unit's whole configuration to a ".cfg" file (a gzip tar of a work folder:
/// unit-type marker, version, scenes, optional audio, "Mixer.cfg") and restores such a file, or a
/// factory template, to a unit of any size. The chains wait for the scene archiver and the audio
/// backend by single-shot timers and signals. Owned by the system manager; GUI thread.
///
/// Archives are outside input: the extraction is bounded (cArchiveManager's limits) and a failed
/// one stops the restore before anything is sent. The custom-controller settings go through the
/// graph's transfer client; they are offered for a save only when the unit holds some.
class cConfigurationArchive : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kVersionFileName = "Version.txt";
    static constexpr const char* kMixerFileName = "Mixer.cfg";
    static constexpr const char* kAudioFolderName = "Audio";
    static constexpr const char* kCustomControllerFileName = "CustomControllerConfig.xml";
    static constexpr const char* kVersionText = "5\nV1.41 - Rev. 78129\n";
    /// "Version.txt" is read no further than this: its first line is a small number.
    static constexpr qint64 kMaxVersionLineBytes = 16;

    explicit cConfigurationArchive(cConfigurationArchiveHost& host, QObject* parent = nullptr);
    ~cConfigurationArchive() override;

    // The QML interface (the system manager forwards these).
    int AvailableWriteConfigOptions() const;
    void WriteConfig(const QUrl& location, int options);
    void RestoreConfig(const QUrl& location);
    void ContinueRestoreConfig(int options);
    void CancelRestoreConfig();
    /// An index outside the list is reported and refused.
    void RestoreTemplateConfig(int index);
    int ConfigOptions() const { return mOptions; }
    bool WritingConfig() const { return mWriting; }
    bool RestoringConfig() const { return mRestoring; }
    int ConfigProgress() const;
    QStringList TemplateConfigList() const { return mTemplates; }
    /// The archived unit's model name ("VDX-T" ...), for the restore options' warning.
    QString ArchivedUnitModelName() const;
    /// Fills the template list from the connected unit type's template folder.
    void UpdateTemplateConfigs();

    /// The graph's audio playback backend came or went: its download signals lead to the save's
    /// audio steps, its progress to configProgressChanged.
    void ConnectAudioBackend();
    /// The same for the graph's custom-controller transfer client: its end signals lead to the
    /// custom-controller steps, its progress to configProgressChanged.
    void ConnectTransferClient();
    /// Called by the system manager once the unit has applied a zone layout.
    void MixerConfigurationApplied();
    bool MixerStepPending() const { return mMixerStepPending; }

    static int Progress(const sConfigProgressInputs& in);
    /// The marker file's unit-type name ("Error", "VDX-L-Unit", ...).
    static QString UnitTypeName(int type);
    /// The folder below which the work folders lie (private to this run, mode 0700).
    QString PrivateTemporaryFolder();
    QString WorkFolder() const { return mWorkFolder; }

    // Continuation slots of the chains (see the .cpp).
    void writeConfigAfterScenesComplete();
    void writeConfigAfterAudioDownloadComplete();
    void writeConfigAfterAudioDownloadError();
    void writeConfigAfterCustomControllerConfigDownloadComplete();
    void writeConfigAfterCustomControllerConfigDownloadError();
    void restoreConfigMixConfigComplete();
    void restoreConfigAfterScenesComplete();
    void restoreConfigCheckAudioComplete();
    void restoreConfigAfterCustomControllerConfigUploadComplete();
    void restoreConfigAfterCustomControllerConfigUploadError();
    void restoreConfigCompletedSlot();

private slots:
    /// The archiver reported: its progress is shown, and its end goes on with the step waiting.
    /// A slot, posted by name: the call event is then made and freed inside Qt, whose event queue
    /// hands it from the Syscall thread to this one.
    void ScenesReported();

signals:
    void writingConfigChanged();
    void restoringConfigChanged();
    void configProgressChanged();
    void templateConfigsChanged();
    void showRestoreConfigOptions();
    void completedRestoringConfig();

private:
    bool StartRefused(const char* what) const;
    void EndWrite(const QString& dialog);
    void EndRestoreEarly(const QString& dialog, bool restartMetering);
    bool MakeWorkFolder(const char* name);
    void RemoveWorkFolder();
    QStringList ArchivedAudioFiles() const;
    /// The scenes' run, which goes on with done once it has ended; the progress is announced
    /// meanwhile, as the archiver reports it.
    void StartScenes(bool restore, void (cConfigurationArchive::*done)());
    /// Lets go of the archiver once it reports no more.
    void ReleaseArchiver();
    /// Stage 2 of a save: the transfer client downloads into the archive folder.
    void StartCustomControllerDownload();
    /// The last data step of a restore: the custom-controller settings when chosen, else the end.
    void RestoreCustomControllerStep();
    cCustomControllerConfigTransferClient* TransferClient() const;
    /// The transfer client went while stage 2 waited on it: that step fails.
    void EndLostTransfer();

    cConfigurationArchiveHost& mHost;
    std::unique_ptr<QTemporaryDir> mPrivateFolder;
    bool mWriting = false;
    bool mRestoring = false;
    int mOptions = 0;
    int mStage = 3;
    int mAudioFileCount = 0;
    int mArchivedUnitType = 1;
    QString mWorkFolder;
    QString mArchiveFolder;
    QString mConfigFile;
    tNetObjectPtr<cScenesArchiverRestorer> mArchiver;
    // The step that follows the scenes' run; whether a report of the archiver is on its way.
    void (cConfigurationArchive::*mScenesDone)() = nullptr;
    std::atomic<bool> mScenesReportPosted{false};
    bool mMixerStepPending = false;
    /// A restore's audio upload under way: the uploader's reports are looked at for its end.
    bool mAudioUploadPending = false;
    bool mAwaitingUnitAfterRestore = false;
    QStringList mTemplates;
    cAudioPlaybackBackend* mConnectedAudio = nullptr;
    cCustomControllerConfigTransferClient* mConnectedTransfer = nullptr;
    QMetaObject::Connection mPSUConnection;
};
