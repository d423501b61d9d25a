#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>

class QTemporaryDir;
class QTimer;
class cDiscoveryObject;
class cVNNetFileSender;

/// What the firmware updater asks of the editor around it (the system manager): the password
/// hash, the units found on the network and the main dialog. GUI thread.
class cUpdaterHost
{
public:
    virtual ~cUpdaterHost() = default;
    virtual ULONG UpdaterPasswordHash(const QString& password) const = 0;
    /// "V", version and revision text (" - Rev. n") of the found unit of that name; empty when
    /// no such unit is on the network.
    virtual QString UpdaterFoundUnitVersion(const QString& unitName) const = 0;
    virtual void UpdaterShowMainDialog(const QString& message) = 0;
};

/// "SM Updater Backend": the editor's end of the firmware-update conversation with a unit's
/// "Update Uploader". Decodes the unit's answers (4099 ready, 4100 cannot begin, 4102 report
/// after a restart) on the Syscall thread and hands them, queued, to its slots on the GUI thread,
/// which keep the state QML shows; sends confirm (4096), cancel (4097) and the password hash
/// (4101) through its inform lists.
///
/// Made once by the system manager (its updaterBackend), which it sees only as a cUpdaterHost.
/// Its timers run only while something is due: the stall watch during the upload, the progress
/// tick from the confirmation to the outcome.
class cUpdaterBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QString unitName READ unitName NOTIFY unitNameChanged)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY updateStatusChanged)
    Q_PROPERTY(bool hasPackagedFirmware READ hasPackagedFirmware CONSTANT)
    Q_PROPERTY(QString unitTypeString READ unitTypeString NOTIFY updateStatusChanged)
    Q_PROPERTY(int unitBeingUpdatedType READ unitBeingUpdatedType NOTIFY updateStatusChanged)
    Q_PROPERTY(
        QString uploadedUnitFirmwareVersion READ uploadedUnitFirmwareVersion NOTIFY uploadedFirmwareVersionChanged)
    Q_PROPERTY(QString uploadedM4FirmwareVersion READ uploadedM4FirmwareVersion NOTIFY uploadedFirmwareVersionChanged)
    Q_PROPERTY(QString currentUnitFirmwareVersion READ currentUnitFirmwareVersion NOTIFY currentFirmwareVersionChanged)
    Q_PROPERTY(QString currentM4FirmwareVersion READ currentM4FirmwareVersion NOTIFY currentFirmwareVersionChanged)
    Q_PROPERTY(bool readyToUpdate READ readyToUpdate NOTIFY readyToUpdateChanged)
    Q_PROPERTY(bool finishedUpload READ finishedUpload NOTIFY finishedUploadChanged)
    Q_PROPERTY(bool isDowngrade READ isDowngrade NOTIFY readyToUpdateChanged)
    Q_PROPERTY(int updateProgressElapsed READ updateProgressElapsed NOTIFY updateProgressElapsedChanged)
    Q_PROPERTY(bool updateSuccessful READ updateSuccessful NOTIFY updateSuccessfulChanged)
    Q_PROPERTY(bool updateFailed READ updateFailed NOTIFY updateFailedChanged)
    Q_PROPERTY(int uploadNoProgressSeconds READ uploadNoProgressSeconds NOTIFY uploadNoProgressSecondsChanged)
    Q_PROPERTY(bool unitBeingUpdatedIsDevMode READ unitBeingUpdatedIsDevMode NOTIFY currentFirmwareVersionChanged)

public:
    static constexpr const char* kName = "SM Updater Backend";
    static constexpr const char* kUploaderName = "Update Uploader";
    static constexpr UWORD kNumberOfParameters = 7;
    enum : UWORD
    {
        M_CONFIRM = 4096,
        M_CANCEL = 4097,
        M_FILE_CHUNK = 4098,
        M_READY_TO_BEGIN = 4099,
        M_CANNOT_BEGIN = 4100,
        M_ADMIN_PASSWORD = 4101,
        M_REPORT_AFTER_RESTART = 4102,
    };
    static constexpr int kUnitNameSize = 64;
    /// The unit type while no discovery object has found the unit.
    static constexpr int kUnknownUnitType = 4;
    static constexpr const char* kSenderName = "SM UpdaterFile Sender";
    /// The only name under which a unit takes a firmware package.
    static constexpr const char* kPackageName = "Firmware.tar.xz";
    static constexpr int kStallWatchMs = 1000;
    static constexpr int kProgressTickMs = 1000;
    /// How long the start waits at most for the system builder to make the update's links.
    static constexpr int kLinkWaitLimitMs = 60000;
    /// Ticks after the confirmation before the unit is looked for again.
    static constexpr int kReconnectAfterTicks = 30;
    static constexpr int kReconnectRetryLimit = 60;
    /// Ticks the unit's report is awaited once the unit is found again.
    static constexpr int kReportCountdownTicks = 5;

    /// Made on the GUI thread under the poll lock.
    explicit cUpdaterBackend(cUpdaterHost& host, QObject* parent = nullptr);
    ~cUpdaterBackend() override;

    /// Syscall thread: decodes and emits; nothing else.
    void EntrypointMessage(cVNNetMessage& message) override;

    /// Major, minor and patch of a "Vx.yz..." text (a non-digit gives -1); 0, 0, 0 for any other.
    static void GetVersionInfo(const QString& version, int& major, int& minor, int& patch);
    /// A version without "- Rev." is a developer's build.
    static bool CheckIfDevVersion(const QString& version);
    static bool IsDowngrade(const QString& currentVersion, const QString& newVersion);
    /// count texts from a payload: each ends at its zero byte or at the payload's end; missing
    /// ones are empty.
    static QStringList ReadTexts(const UBYTE* data, int length, int count);
    /// "Error", "VDX-L", "VDX-M", "VDX-T" for the unit types 0 to 3, else empty.
    static QString UnitTypeString(int unitType);
    /// The firmware package shipped with the program for a unit type: the 32/16-channel
    /// package for types 2 and 3, the 64-channel one for 1, else the relative path.
    static QString PackagedFirmwarePath(int unitType);
    /// Whether the program ships a firmware package (its version file opens).
    static bool PackagedFirmwareExists();
    /// The status text for a sender's progress fraction above 0.
    static QString ProgressStatus(double fraction);

    /// Sets the unit the conversation is with (Latin-1, at most 63 bytes kept).
    void SetUnitName(const QString& name);
    /// Queues the five links (remove false) or their removal; acts only when remove equals the
    /// linked flag.
    void LinkToUnit(bool remove);
    bool IsLinked() const { return mLinked; }
    bool IsAwaitingRestart() const { return mAwaitingRestart; }

    /// The start: finds the unit, then links, sends the password hash and the package (an
    /// empty path: the package shipped for the unit's type).
    void UploadFirmwareFile(const QString& unit, const QString& path, const QString& password);
    Q_INVOKABLE void uploadPackagedFirmware(const QString& UnitName, const QString& AdminPassword);
    Q_INVOKABLE void uploadFirmware(const QString& UnitName, const QUrl& Location, const QString& AdminPassword);
    /// Tests run the stall watch in milliseconds.
    void SetStallWatchInterval(int ms) { mStallWatchMs = ms; }
    /// Tests run the 30 s and 5 s rules in milliseconds.
    void SetProgressTickInterval(int ms) { mProgressTickMs = ms; }
    bool HasFileSender() const { return bool(mSender); }
    bool HasDiscoveryObject() const { return bool(mDiscovery); }
    /// Whether a stall watch, a progress tick or the wait for the links is due (none rests
    /// between conversations).
    bool HasTimerDue() const;
    QString FirmwarePath() const { return mFilePath; }
    /// The file handed to the sender: the chosen one, or a copy of it under the package's name
    /// that goes with the sender (at the latest when the dialog closes). Empty before.
    QString SentPackagePath() const { return mSentPath; }

    Q_INVOKABLE void confirmUpdate();
    Q_INVOKABLE void cancelUpdate();
    /// Blocks the GUI thread until the TCP ping of the typed address ends; unless it reached a
    /// unit, the main dialog says "Unable to contact unit".
    Q_INVOKABLE bool checkDottedAddress(const QString& UnitName);
    /// Tests aim the address check at their own port and time limit.
    void SetAddressCheckSettings(quint16 port, int timeLimitMs);
    Q_INVOKABLE void reestablishConnectionAfterUpdate();
    /// The reconnection's enquiry ended: found, the report is asked for and awaited for five
    /// ticks; else the update failed.
    void Reconnected(bool found);
    int ReconnectionCountdown() const { return mReconnectCountdown; }

    QString unitName() const { return QString::fromLatin1(mUnitName); }
    QString updateStatus() const { return mUpdateStatus; }
    bool hasPackagedFirmware() const { return mHasPackagedFirmware; }
    QString unitTypeString() const { return UnitTypeString(mUnitType); }
    int unitBeingUpdatedType() const { return mUnitType; }
    QString uploadedUnitFirmwareVersion() const { return mUploadedUnitVersion; }
    QString uploadedM4FirmwareVersion() const { return mUploadedM4Version; }
    QString currentUnitFirmwareVersion() const { return mCurrentUnitVersion; }
    QString currentM4FirmwareVersion() const { return mCurrentM4Version; }
    bool readyToUpdate() const { return mReadyToUpdate; }
    bool finishedUpload() const { return mFinishedUpload; }
    bool isDowngrade() const { return mIsDowngrade; }
    int updateProgressElapsed() const { return mUpdateProgressElapsed; }
    bool updateSuccessful() const { return mUpdateSuccessful; }
    bool updateFailed() const { return mUpdateFailed; }
    int uploadNoProgressSeconds() const { return mUploadNoProgressSeconds; }
    bool unitBeingUpdatedIsDevMode() const { return CheckIfDevVersion(mCurrentUnitVersion); }

    /// Leaves the registry under the poll lock; the QObject goes with the event loop.
    void UnregisterAndDeleteLater();

public slots:
    void ReadyToStartUpload();
    /// The hash and the package go once the builder has made the links (or the wait's limit passed).
    void StartUploadOnceLinked();
    void fileProgressChanged();
    void WatchForUploadStall();
    void ProgressTick();
    void ReestablishedConnectionSlot();
    void ReadyToBeginSlot(QString currentUnit, QString currentM4, QString newUnit, QString newM4);
    void CannotBeginSlot(QString reason);
    void ReestablishedConnectionReceivedInfoSlot(int code, bool notRestarted, QString currentUnit, QString currentM4,
                                                 QString text);

signals:
    void unitNameChanged();
    void updateStatusChanged();
    void uploadedFirmwareVersionChanged();
    void currentFirmwareVersionChanged();
    void readyToUpdateChanged();
    void finishedUploadChanged();
    void updateSuccessfulChanged();
    void updateFailedChanged();
    void uploadNoProgressSecondsChanged();
    void updateProgressElapsedChanged();

    void ReadyToBeginSignal(QString currentUnit, QString currentM4, QString newUnit, QString newM4);
    void CannotBeginSignal(QString reason);
    void ReestablishedConnectionReceivedInfoSignal(int code, bool notRestarted, QString currentUnit, QString currentM4,
                                                   QString text);

private:
    /// Sends an empty or short notice to the uploader through the inform list of method.
    void Inform(UWORD method, const QByteArray& payload);
    std::string UploaderPath() const;
    /// Lets go of the file sender and the discovery object under the poll lock, and of the
    /// package's copy.
    void ReleaseNetObjects();
    /// The path to send the chosen file from: itself when it has the package's name, else a copy
    /// under that name in a temporary folder of its own; empty, with a report, when it cannot be
    /// copied.
    QString PackageToSend();
    void SetUploadNoProgressSeconds(int seconds);
    void SendPasswordHash();
    /// No report came within the countdown: success only when the unit is back on the network
    /// with the uploaded version.
    void ReportCountdownEnded();
    void SetAwaitingRestart(bool awaiting);
    /// Queues the report link (4102, with Sync) or its removal; acts only when remove equals
    /// the report-linked flag.
    void LinkReport(bool remove);

    cUpdaterHost& mHost;

    char mUnitName[kUnitNameSize] = {};
    QString mUpdateStatus;
    QString mUploadedUnitVersion;
    QString mUploadedM4Version;
    QString mCurrentUnitVersion;
    QString mCurrentM4Version;
    bool mReadyToUpdate = false;
    bool mFinishedUpload = false;
    bool mIsDowngrade = false;
    bool mUpdateSuccessful = false;
    bool mUpdateFailed = false;
    bool mAwaitingRestart = false;
    bool mLinked = false;
    bool mReportLinked = false;
    const bool mHasPackagedFirmware = PackagedFirmwareExists();
    int mUnitType = kUnknownUnitType;
    QString mFilePath;
    ULONG mPasswordHash = 0;
    bool mPasswordSent = false;
    int mUploadNoProgressSeconds = 0;
    int mStallWatchMs = kStallWatchMs;
    int mProgressTickMs = kProgressTickMs;
    QTimer* mStallTimer = nullptr;    // child: the stall watch's single shot
    QTimer* mProgressTimer = nullptr; // child: the progress tick's single shot
    // Counts the waits for the update's links: only the latest one starts the upload. Awaited:
    // the wait (and its limit) runs.
    int mLinkWait = 0;
    bool mLinksAwaited = false;
    int mUpdateProgressElapsed = 0;
    int mReconnectCountdown = 0;
    quint16 mAddressCheckPort = 0;
    int mAddressCheckTimeLimitMs = 0;
    tNetOwnerPtr<cDiscoveryObject> mDiscovery;
    tNetOwnerPtr<cVNNetFileSender> mSender;
    std::unique_ptr<QTemporaryDir> mPackageCopy; // removed with its folder when let go of
    QString mSentPath;
};
