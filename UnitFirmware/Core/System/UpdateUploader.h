#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PasswordThrottle.h"
#include "VNNet/Core/RepeatedReports.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <set>

class cUserProfileManager;
class cVNNetFileTransfer;

/// "Update Uploader": the unit's end of the firmware-update conversation. Receives the package
/// (4098) into the firmware-update folder, checks the administrator's password hash (4101),
/// unpacks the package and answers 4099 (ready, with versions) or 4100 (the reason it cannot
/// begin); a confirmation (4096) leaves the markers the unit's start-up software acts on, a
/// cancel (4097) drops what was received. Its sync-up value 4102 tells whether the unit has
/// restarted since.
///
/// Each peer acts for itself: a correct password authorises the connection it came on until that
/// connection ends, a cancel or a confirmation; an upload belongs to the connection of its first
/// chunk, which alone sends its further chunks, cancels or confirms it, and the folder is cleared
/// when that connection ends before a confirmation. The folder takes only the package's own name,
/// and holds nothing else once an upload begins or is cancelled. Wrong passwords are answered
/// after a wait that grows per peer address. Made by the unit root after its other objects;
/// Syscall thread (or the dispatch lock).
class cUpdateUploader : public cNetObject
{
public:
    static constexpr const char* kName = "Update Uploader";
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
    /// Longest current LPC version text kept.
    static constexpr int kLPCVersionLength = 12;
    /// Longest version text taken from a package's version file.
    static constexpr int kMaxPackageVersionLength = 255;

    /// Runs one command line; true when it ran and succeeded, with its exit code and error
    /// output. The program runs them through RunShellCommand.
    using tCommandRunner = std::function<bool(const QString& command, int* exitCode, QString* errorText)>;

    /// Bytes free on the file system of folder; -1 when unknown.
    using tFreeSpaceProbe = std::function<qint64(const QString& folder)>;

    /// profiles is the unit's user table (not owned). runner replaces RunShellCommand in tests only.
    cUpdateUploader(const char* currentLPCVersion, cUserProfileManager* profiles,
                    tCommandRunner runner = tCommandRunner());
    ~cUpdateUploader() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    /// Sends the password answers that are due; ticks only while one waits.
    void ActionTick() override;
    /// The connection's authorisation, held guesses and upload go with it.
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    /// Ends an upload: unpacks the package and answers 4099 or 4100 to its connection.
    void ExtractAndNotify(bool uploadOk);
    /// The confirmation of the upload's connection: the markers, but only once it is authorised
    /// and its package unpacked.
    void BeginUpdateOrvel();
    /// Hands a password message to the throttle, which checks it now or when its address's wait
    /// ends.
    void CheckAdminAuthorisation(const cVNNetMessage& message);
    /// Removes everything in the update folder (links are removed, never followed).
    void ClearFirmwareFiles();
    /// The MD5 of the file at path equals the first field of the first line of path + ".md5".
    static bool CheckChecksum(const QString& path);

    // Present for the unit's other update paths; the conversation does not use them.
    void BeginUpdate();
    /// Drops the upload in progress, whoever's it is, the folder's files and every authorisation.
    void CancelUpdate();
    void SendReply(cVNNetMessage& request, bool ok);
    static bool CheckVersionCompatibility(const QString& version);
    /// The copy-based update of the 32/16-channel family's parts; nothing calls it.
    void DoUpdatePemAndTav();

    /// Replaces the file system's free-space answer (tests only).
    void SetFreeSpaceProbe(tFreeSpaceProbe probe) { mFreeSpace = std::move(probe); }
    /// The folder every update file is named in (ends in a separator).
    QString BaseFolder() const { return mBase; }
    bool IsAuthorised(UWORD connectionId) const { return mAuthorised.count(connectionId) > 0; }
    size_t AuthorisedConnections() const { return mAuthorised.size(); }
    bool IsReceiving() const { return mTransfer != nullptr; }
    /// The connection whose upload is received or waits for its confirmation or cancel.
    bool HasUpload() const { return mUploadHeld; }
    UWORD UploadConnection() const { return mUploadConnection; }
    /// The 4102 report's payload as it would be sent now.
    QByteArray RestartReport() const;

private:
    void ReceiveFileChunk(cVNNetMessage& message);
    /// The first chunk of an upload from message's connection; false, with the refusal sent,
    /// when it may not begin one.
    bool BeginUpload(cVNNetMessage& message);
    void Cancel(UWORD connectionId);
    /// Ends the upload (the transfer with it) and clears the folder.
    void DropUpload();
    /// The end of a received upload: unpacked now, or once the verdict on a password of its
    /// connection that the throttle still holds is in.
    void UploadReceived(bool ok);
    bool CheckPassword(const cPasswordThrottle::sGuess& guess);
    void RefusePassword(const cPasswordThrottle::sGuess& guess);
    /// The held unpacking goes ahead once the throttle holds nothing more of its connection.
    void ResumeHeldExtraction(UWORD connectionId);
    /// Whether a refusal of kind that the connection's peer provoked is written now: past the
    /// first a minute a peer's refusals of one kind are counted into one line (a peer sending
    /// without end pushes no history out of the log); every one of this process's own is written.
    bool ReportRefusal(const char* kind, UWORD connectionId);
    /// A first chunk whose announced size does not fit the update folder's file system.
    bool AnnouncesMoreThanFreeSpace(const cVNNetMessage& message) const;
    bool RunCommand(const QString& command, int* exitCode, QString* errorText);
    /// Removes a folder of the base with its contents (a link or file of that name is only unlinked).
    bool RemoveFolder(const QString& name) const;
    /// Sends texts as a change of method to its subscribers on connectionId only: one peer's
    /// answers are nobody else's business.
    void InformText(UWORD method, const QByteArray& zeroEndedTexts, UWORD connectionId);

    cUserProfileManager* mProfiles;
    tCommandRunner mRunner;
    tFreeSpaceProbe mFreeSpace;
    QString mBase;
    std::unique_ptr<cVNNetFileTransfer> mTransfer;
    char mCurrentLPCVersion[kLPCVersionLength + 1] = {};
    std::set<UWORD> mAuthorised; // connections that sent the administrator's password
    bool mUploadHeld = false;
    UWORD mUploadConnection = 0;
    // The upload was received while a password of its connection was still held: unpacked once
    // the verdict is in.
    bool mExtractionHeld = false;
    // Set by a successful extraction (4099 sent), cleared by the next upload, a cancel or a
    // confirmation: a confirmation counts only then.
    bool mReadyForConfirmation = false;
    cRepeatedReports mRefusalReports;
    SLONG mStatusCode = 0;
    cPasswordThrottle mThrottle;
};
