/*
 * Takes a firmware package in chunks from one connection, unpacks it when that connection has
 * proved the administrator's password, and on confirmation leaves marker files in the update
 * folder. Chunks pass through ReceiveFileChunk, BeginUpload and UploadReceived to
 * ExtractAndNotify. Passwords pass through the throttle to CheckPassword or RefusePassword, and
 * either can release an extraction that waited for the verdict. The two paths meet in mAuthorised
 * and the upload flags, so a password has to be submitted before the last chunk is handled.
 * DropUpload resets the flags and empties the folder, while BeginUpdateOrvel gives up the upload
 * but keeps its files.
 */
#include "UnitFirmware/Core/System/UpdateUploader.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Qt/ShellCommands.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SubscriberSend.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>

namespace {

// The one file name BeginUpload accepts, and the one the tar command unpacks; both must stay in
// step.
const QString kPackageName = QStringLiteral("Firmware.tar.xz");
const QString kFolderName = QStringLiteral("Firmware");
const QString kUnitVersionFile = QStringLiteral("Firmware/OrvelUnitVersion");
// Joined to the base as the unit's start-up software names it.
const QString kLPCVersionFile = QStringLiteral("/Firmware/OrvelM4Version");
// Markers are empty files whose existence is the message. Their leading dot makes them hidden on
// Unix, which is why ClearFirmwareFiles has to list hidden entries too.
const QString kUpdateRequested = QStringLiteral(".update_requested");
const QString kDSPUpdateRequested = QStringLiteral(".dsp_update_on_boot_requested");
const QString kRebootRequired = QStringLiteral(".reboot_required");

/// The first line of a file without its line end; false when it does not open.
bool ReadFirstLine(const QString& path, QByteArray* line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads one byte past the limit so that a version of exactly 255 characters is read with its
    // line end, 256 bytes in all. A longer line is cut to 255 below. An empty file gives an empty
    // version and still counts as read.
    QByteArray text = file.readLine(cUpdateUploader::kMaxPackageVersionLength + 1);
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    *line = text.left(cUpdateUploader::kMaxPackageVersionLength);
    return true;
}

// The size of a QByteArray leaves out its terminator, so the zero is appended as data. An empty
// text still takes one byte, which keeps the texts after it in their places.
void AppendZeroEnded(QByteArray& payload, const QByteArray& text)
{
    payload.append(text);
    payload.append('\0');
}

// The default runner. A command that starts but exits with, say, 2 counts as failed, and exitCode
// still carries the 2 for the error text. Standard output is discarded.
bool RunThroughShell(const QString& command, int* exitCode, QString* errorText)
{
    QString output;
    return RunShellCommand(command, exitCode, &output, errorText, true, -1) && (!exitCode || *exitCode == 0);
}

} // namespace

// An empty runner selects the shell. mThrottle is the last member, so it is built after and
// destroyed before the members its two callbacks use; keep it last.
cUpdateUploader::cUpdateUploader(const char* currentLPCVersion, cUserProfileManager* profiles, tCommandRunner runner)
    : cNetObject(kName, kNumberOfParameters, true, false)
    , mProfiles(profiles)
    , mRunner(runner ? std::move(runner) : tCommandRunner(RunThroughShell))
    , mFreeSpace([](const QString& folder) {
        QStorageInfo storage(folder);
        return storage.isValid() ? storage.bytesAvailable() : qint64(-1);
    })
    , mBase(cFileLocations::FirmwareUpdateBase())
    , mThrottle(
          "Update Uploader admin password", [this](const cPasswordThrottle::sGuess& g) { return CheckPassword(g); },
          [this](const cPasswordThrottle::sGuess& g) { RefusePassword(g); })
{
    // Only a delayed password answer gives the tick work.
    SetTicksOnRequest();
    // A null version becomes an empty text. The buffer has room for 12 characters and the ending
    // zero.
    VNStrlcpy(mCurrentLPCVersion, currentLPCVersion ? currentLPCVersion : "", sizeof mCurrentLPCVersion);
}

cUpdateUploader::~cUpdateUploader()
{
    // Done here because the members are still alive; they are destroyed as soon as this body ends.
    Unregister();
}

void cUpdateUploader::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    // Only the connection that holds the upload gets through, and BeginUpdateOrvel then checks the
    // password and the extraction itself. ReportRefusal limits the trace alone: the confirmation
    // is ignored whether or not a line is written.
    case M_CONFIRM:
        if (mUploadHeld && mUploadConnection == message.GetConnectionId())
            BeginUpdateOrvel();
        else if (ReportRefusal("Firmware update confirmation refused", message.GetConnectionId()))
            DEBUG_ERR_TRACE("Firmware update confirmation refused: no upload of connection %u is waiting",
                            unsigned(message.GetConnectionId()));
        break;
    case M_CANCEL: Cancel(message.GetConnectionId()); break;
    case M_FILE_CHUNK: ReceiveFileChunk(message); break;
    case M_ADMIN_PASSWORD: CheckAdminAuthorisation(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cUpdateUploader::ActionTick()
{
    // Ticks come on request, so each tick has to ask for the next one for as long as Poll returns
    // true; otherwise a delayed answer would stay unsent.
    if (mThrottle.Poll())
        RequestOwnTick();
}

void cUpdateUploader::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    // The connection number is the only key of an authorisation. If it stayed, a later connection
    // given the same number would count as authorised without a password.
    mAuthorised.erase(connectionId);
    mThrottle.ConnectionEnded(connectionId);
    // Nobody is left to confirm or cancel it, and a transfer cut short would block the next one.
    if (mUploadHeld && mUploadConnection == connectionId) {
        DEBUG_HISTORY_TRACE("Firmware upload dropped: its connection ended");
        DropUpload();
    }
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

bool cUpdateUploader::AnnouncesMoreThanFreeSpace(const cVNNetMessage& message) const
{
    // The announced size is the four bytes at offset 4, so the header must be at least 8 bytes
    // long before it is read.
    if (message.GetLength() < 8)
        return false; // the transfer refuses a short header itself
    const qint64 announced = qint64(message.GetDataBufferULONG(4));
    const qint64 free = mFreeSpace(mBase);
    // An unknown free space (-1) lets the upload go on. With 40,000,000 bytes free, a package of
    // 40,000,000 passes and one of 40,000,001 is refused.
    return free >= 0 && announced > free;
}

void cUpdateUploader::ReceiveFileChunk(cVNNetMessage& message)
{
    const UWORD connection = message.GetConnectionId();
    if (mUploadHeld && mUploadConnection != connection) {
        // The administrator may replace an upload nobody authorised; nobody else disturbs one.
        if (!IsAuthorised(connection) || IsAuthorised(mUploadConnection)) {
            if (ReportRefusal("Firmware upload chunk refused", connection))
                DEBUG_ERR_TRACE("Firmware upload chunk from connection %u refused: connection %u's upload is in "
                                "progress",
                                unsigned(connection), unsigned(mUploadConnection));
            SendReply(message, false);
            return;
        }
        DEBUG_HISTORY_TRACE("Firmware upload of connection %u dropped for an authorised one",
                            unsigned(mUploadConnection));
        DropUpload();
    }
    // No transfer means this is a first chunk. That includes a new package from a connection whose
    // earlier one is already unpacked and waits for confirmation. BeginUpload has sent the answer
    // itself when it returns false.
    if (!mTransfer && !BeginUpload(message))
        return;
    const bool ok = mTransfer->UnpackMessage(message, QDir(mBase), QString());
    const bool ended = mTransfer->IsDone();
    // The chunk is answered before UploadReceived runs, so the sender has its reply before the
    // extraction starts and before any 4099 or 4100. A chunk that fails without ending the
    // transfer gets only the failure reply.
    SendReply(message, ok);
    if (ended) {
        mTransfer.reset();
        UploadReceived(ok);
    }
}

bool cUpdateUploader::BeginUpload(cVNNetMessage& message)
{
    const UWORD connection = message.GetConnectionId();
    // Whatever else the unit's start-up finds in the folder it acts on (the markers among them):
    // a received file takes the package's name or none.
    QString name;
    // Checked before DropUpload, so a chunk with a wrong name leaves the files and state of an
    // existing upload as they were. The trace may be held back, but the failure reply and the 4100
    // text go out each time.
    if (!cVNNetFileTransfer::ReceivedFileName(message, &name) || name != kPackageName) {
        if (ReportRefusal("Firmware upload refused", connection))
            DEBUG_ERR_TRACE("Firmware upload from connection %u refused: \"%s\" is not a firmware package",
                            unsigned(connection), qPrintable(name));
        SendReply(message, false);
        QByteArray error = QByteArrayLiteral("Error: File upload error");
        error.append('\0');
        InformText(M_CANNOT_BEGIN, error, connection);
        return false;
    }
    // Empties the whole folder, so the package and markers of an update confirmed earlier go as
    // well.
    DropUpload();
    // The owner is recorded before the space check because UploadReceived(false) addresses its
    // error to mUploadConnection.
    mUploadHeld = true;
    mUploadConnection = connection;
    DEBUG_HISTORY_TRACE("Firmware Upload beginning...");
    QDir().mkpath(mBase);
    if (AnnouncesMoreThanFreeSpace(message)) {
        DEBUG_ERR_TRACE("Firmware package of %lu bytes refused: not enough free space in %s",
                        static_cast<unsigned long>(message.GetDataBufferULONG(4)), qPrintable(mBase));
        SendReply(message, false);
        UploadReceived(false);
        return false;
    }
    mTransfer = cVNNetFileTransfer::Construct();
    return true;
}

void cUpdateUploader::UploadReceived(bool ok)
{
    // A password still held by the throttle may authorise the upload yet; its refusal comes first.
    if (ok && !IsAuthorised(mUploadConnection) && mThrottle.HasWorkFor(mUploadConnection)) {
        // The package stays in the folder while the password waits. The verdict reaches
        // ResumeHeldExtraction, which calls this method a second time, now with no guess left to
        // wait for.
        mExtractionHeld = true;
        RequestOwnTick();
        return;
    }
    ExtractAndNotify(ok);
    // Kept for its connection to cancel or confirm only when that connection proved the password.
    if (!IsAuthorised(mUploadConnection))
        DropUpload();
}

void cUpdateUploader::ResumeHeldExtraction(UWORD connectionId)
{
    // With two guesses held, the verdict on the first changes nothing here; the extraction runs
    // after the last one. Clearing the flag before the call makes it run once.
    if (mExtractionHeld && mUploadHeld && mUploadConnection == connectionId && !mThrottle.HasWorkFor(connectionId)) {
        mExtractionHeld = false;
        UploadReceived(true);
    }
}

bool cUpdateUploader::ReportRefusal(const char* kind, UWORD connectionId)
{
    if (connectionId == 0)
        return true;
    // Counted by address where one is known, so a peer does not get a fresh allowance by
    // reconnecting. Without an address the key is the connection, for example "connection 7".
    const std::string address = cPasswordThrottle::PeerAddress(connectionId);
    return mRefusalReports.Admit(kind, address.empty() ? "connection " + std::to_string(connectionId) : address);
}

void cUpdateUploader::DropUpload()
{
    // The transfer goes first, so that it is no longer at work on the package when the folder is
    // emptied. mUploadConnection keeps its value on purpose: ExtractAndNotify and UploadReceived
    // still use it after a drop, to address the error and to look up the authorisation.
    mTransfer.reset();
    ClearFirmwareFiles();
    mUploadHeld = false;
    mExtractionHeld = false;
    mReadyForConfirmation = false;
}

void cUpdateUploader::Cancel(UWORD connectionId)
{
    DEBUG_HISTORY_TRACE("Firmware update cancelled...");
    // The authorisation goes even when this connection holds no upload, so its next update needs
    // the password again.
    mAuthorised.erase(connectionId);
    // Another peer's upload, or a confirmed update waiting for the restart, is not this peer's.
    if (mUploadHeld && mUploadConnection == connectionId)
        DropUpload();
}

void cUpdateUploader::SendReply(cVNNetMessage& request, bool ok)
{
    // The message object is reused for every answer, so what an earlier one left in it is cleared
    // first.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(request.GetConnectionId());
    mOutgoingMessage.SetDestination(request.GetSource());
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(ok ? M_REPLY_OK : M_REPLY_FAIL);
    SyscallSendMessage(mOutgoingMessage);
}

void cUpdateUploader::CheckAdminAuthorisation(const cVNNetMessage& message)
{
    // CheckPassword reads bytes 0 to 3 without a check of its own, so no shorter guess may reach
    // the throttle.
    if (message.GetLength() < 4) {
        if (ReportRefusal("Short admin password message", message.GetConnectionId()))
            DEBUG_ERR_TRACE("Short admin password message, %d bytes: ignored", message.GetLength());
        return;
    }
    cPasswordThrottle::sGuess guess;
    guess.mConnectionId = message.GetConnectionId();
    guess.mSource = message.GetSource();
    // This constructor copies the bytes, so a guess that has to wait does not depend on the
    // message's buffer.
    guess.mFields.append(QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), 4));
    mThrottle.Submit(guess);
    if (mThrottle.HasWork())
        RequestOwnTick();
}

bool cUpdateUploader::CheckPassword(const cPasswordThrottle::sGuess& guess)
{
    const QByteArray& bytes = guess.mFields.at(0);
    // The first byte is the highest: 12 34 AB CD gives 0x1234ABCD. The UBYTE casts matter where
    // char is signed, since AB would otherwise widen to FFFFFFAB and overwrite the higher bytes.
    const ULONG hash = ULONG(UBYTE(bytes[0])) << 24 | ULONG(UBYTE(bytes[1])) << 16 | ULONG(UBYTE(bytes[2])) << 8 |
                       ULONG(UBYTE(bytes[3]));
    // The hash is compared with that of user profile 0. Without a user table every password is
    // refused.
    if (!mProfiles || hash != mProfiles->GetUserProfile(0).GetPasswordHash())
        return false;
    // Must come before the resume, which may unpack at once and looks the connection up in
    // mAuthorised.
    mAuthorised.insert(guess.mConnectionId);
    ResumeHeldExtraction(guess.mConnectionId);
    return true;
}

void cUpdateUploader::RefusePassword(const cPasswordThrottle::sGuess& guess)
{
    QByteArray payload;
    AppendZeroEnded(payload, QByteArrayLiteral("Incorrect Admin password"));
    InformText(M_CANNOT_BEGIN, payload, guess.mConnectionId);
    // If this was the last held guess and no earlier one was right, the waiting upload now ends
    // with "Authentication Error" and its files are removed.
    ResumeHeldExtraction(guess.mConnectionId);
}

void cUpdateUploader::InformText(UWORD method, const QByteArray& zeroEndedTexts, UWORD connectionId)
{
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(zeroEndedTexts.constData()),
                                            UWORD(zeroEndedTexts.size()));
    // A peer that has not subscribed to method gets nothing, even when the text answers its own
    // upload.
    for (const sInformListEntry& entry : GetInformList(method))
        if (entry.mConnectionId == connectionId)
            SendToSubscriber(mOutgoingMessage, entry);
}

bool cUpdateUploader::RunCommand(const QString& command, int* exitCode, QString* errorText)
{
    *exitCode = 0;
    // Callers reuse one exitCode and errorText for several commands, so an earlier failure must
    // not show up in a later report.
    errorText->clear();
    return mRunner(command, exitCode, errorText);
}

bool cUpdateUploader::RemoveFolder(const QString& name) const
{
    // The name must not be empty, because the path would then be the base itself. A folder that
    // does not exist counts as removed, so a first upload passes.
    const QString path = mBase + name;
    const QFileInfo info(path);
    // Never followed: a link named like the folder goes, not what it points to.
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

void cUpdateUploader::ExtractAndNotify(bool uploadOk)
{
    QByteArray error = QByteArrayLiteral("Error: ");
    bool ok = true;
    if (!uploadOk) {
        error += "File upload error";
        DEBUG_HISTORY_TRACE("Firmware Upload error");
        ok = false;
    } else if (!IsAuthorised(mUploadConnection)) {
        error += "Authentication Error";
        DEBUG_HISTORY_TRACE("Firmware update halted - incorrect admin password received from SystemManager");
        // The old folder has to go before unpacking: a leftover one would satisfy the isDir test
        // below although the new package brought no such folder.
        ok = false;
    } else if (!RemoveFolder(kFolderName)) {
        error += "Could not remove old firmware folder ";
        DEBUG_HISTORY_TRACE("Firmware Upload failed - Could not remove old firmware folder");
        ok = false;
    }

    QByteArray newUnitVersion;
    QByteArray newLPCVersion;
    if (ok) {
        int exitCode = 0;
        QString errorText;
        // The command is put together from the base and constants, so no text sent by a peer
        // becomes part of it.
        const bool extracted = RunCommand(
            QStringLiteral("tar -xJf ") + mBase + kPackageName + QStringLiteral(" -C ") + mBase, &exitCode, &errorText);
        if (!extracted) {
            const QString simplified = errorText.simplified();
            error += QStringLiteral("Could not extract firmware %1 %2").arg(exitCode).arg(simplified).toLatin1();
            DEBUG_ERR_TRACE("Firmware upload - Extract failed %d %s", exitCode, qPrintable(simplified));
        }
        // Tested even when tar succeeds, since an archive without a Firmware folder also unpacks
        // without error. If tar fails and the folder is missing, both texts are joined in one
        // message, the first with the exit code and tar's own error output.
        if (!QFileInfo(mBase + kFolderName).isDir()) {
            error += "Could not extract firmware";
            ok = false;
        } else if (!extracted) {
            ok = false;
        } else {
            if (!ReadFirstLine(mBase + kUnitVersionFile, &newUnitVersion)) {
                error += "Could not locate Unit version file ";
                DEBUG_ERR_TRACE("Firmware upload failed - Could not locate Unit version file");
                ok = false;
            }
            // Read even if the unit version was missing, so that one answer can name both files.
            // The base's separator and this name's leading slash make two in a row, which path
            // lookup treats as one.
            if (!ReadFirstLine(mBase + kLPCVersionFile, &newLPCVersion)) {
                error += "Could not locate LPC version file ";
                DEBUG_ERR_TRACE("Firmware upload failed - Could not locate LPC version file");
                ok = false;
            }
        }
    }

    if (!ok) {
        // What an unauthorised upload left is gone before its peer hears of the refusal.
        if (!IsAuthorised(mUploadConnection))
            DropUpload();
        // An authorised connection keeps its authorisation after a failure and can send a
        // corrected package without the password.
        error.append('\0');
        InformText(M_CANNOT_BEGIN, error, mUploadConnection);
        return;
    }
    mReadyForConfirmation = true;
    // The order of the four texts is the message format: current unit, current LPC, new unit, new
    // LPC.
    QByteArray payload;
    AppendZeroEnded(payload, QByteArray(cZRIdentification::kFirmwareVersion));
    AppendZeroEnded(payload, QByteArray(mCurrentLPCVersion));
    AppendZeroEnded(payload, newUnitVersion);
    AppendZeroEnded(payload, newLPCVersion);
    InformText(M_READY_TO_BEGIN, payload, mUploadConnection);
    DEBUG_HISTORY_TRACE("Firmware update: Current Unit Firmware version %s", cZRIdentification::kFirmwareVersion);
    DEBUG_HISTORY_TRACE("Firmware update: Current LPC version %s", mCurrentLPCVersion);
    DEBUG_HISTORY_TRACE("Firmware update: New Unit Firmware version %s", newUnitVersion.constData());
    DEBUG_HISTORY_TRACE("Firmware update: New LPC version %s", newLPCVersion.constData());
    DEBUG_HISTORY_TRACE("Firmware upload complete - Waiting for confirmation to continue with update");
}

void cUpdateUploader::BeginUpdateOrvel()
{
    // Any peer can send a confirmation: only one that follows a correct password and a package
    // that unpacked may leave the markers that make the unit apply it at its next start.
    if (!mUploadHeld || !IsAuthorised(mUploadConnection) || !mReadyForConfirmation) {
        DEBUG_ERR_TRACE("Firmware update confirmation refused: no authorised, unpacked upload is waiting");
        return;
    }
    // The password is used up by one confirmation. A repeated confirmation is refused, because no
    // upload is held any more.
    mAuthorised.erase(mUploadConnection);
    mReadyForConfirmation = false;
    // The package and the markers stay for the unit's start-up; no connection holds them now.
    mUploadHeld = false;
    DEBUG_HISTORY_TRACE("Firmware update confirmed, starting update...");
    QDir().mkpath(mBase);
    // Opening for writing is enough to create each empty marker, and the file closes at the end of
    // its pass. A marker that cannot be written is traced and the others are still tried.
    for (const QString& marker : {kUpdateRequested, kDSPUpdateRequested, kRebootRequired}) {
        QFile file(mBase + marker);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            DEBUG_ERR_TRACE("Could not write %s", qPrintable(file.fileName()));
    }
}

void cUpdateUploader::BeginUpdate()
{
    BeginUpdateOrvel();
}

void cUpdateUploader::CancelUpdate()
{
    DEBUG_HISTORY_TRACE("Firmware update cancelled...");
    // Runs even when no upload is held, so it also takes away the package and markers of a
    // confirmed update.
    DropUpload();
    mAuthorised.clear();
}

void cUpdateUploader::ClearFirmwareFiles()
{
    // NoDotAndDotDot is essential: with ".." in the list, RemoveFolder would delete the parent
    // folder. Hidden brings in the markers, and System brings in such things as sockets and device
    // files on Unix. An entry that cannot be removed is passed over.
    const QFileInfoList entries =
        QDir(mBase).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        RemoveFolder(entry.fileName());
}

QByteArray cUpdateUploader::RestartReport() const
{
    // Layout: status byte, reboot byte (1 while the marker exists), three zero-ended texts of
    // which the last is empty, and a pad byte. Versions "1.0" and "2.0" give 1 + 1 + 4 + 4 + 1 + 1
    // = 12 bytes.
    QByteArray payload;
    payload.append(char(UBYTE(mStatusCode & 0xFF)));
    payload.append(char(BoolToUBYTE(QFileInfo::exists(mBase + kRebootRequired))));
    AppendZeroEnded(payload, QByteArray(cZRIdentification::kFirmwareVersion));
    AppendZeroEnded(payload, QByteArray(mCurrentLPCVersion));
    AppendZeroEnded(payload, QByteArray());
    payload.append('\0'); // pad
    return payload;
}

void cUpdateUploader::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // Only the restart report has its value built here, at the moment of the request; the base
    // class answers for every other method.
    if (sourceMethod != M_REPORT_AFTER_RESTART) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const QByteArray payload = RestartReport();
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetMethod(destinationMethod);
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    SyscallSendMessage(mReplyMessage);
}

bool cUpdateUploader::CheckChecksum(const QString& path)
{
    QFile file(path);
    QFile sumFile(path + QStringLiteral(".md5"));
    if (!file.open(QIODevice::ReadOnly) || !sumFile.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    const QByteArray digest = hash.result().toHex();
    // Takes lines of the form "digest  name"; simplified() turns the double space into one before
    // the split. The digest must be in lower case, as toHex writes it. An empty sum file gives one
    // empty field, which matches nothing.
    const QList<QByteArray> fields = sumFile.readLine(4096).simplified().split(' ');
    return !fields.isEmpty() && fields.first() == digest;
}

bool cUpdateUploader::CheckVersionCompatibility(const QString&)
{
    return true;
}

void cUpdateUploader::DoUpdatePemAndTav()
{
    struct sStep
    {
        const char* source;
        bool checksum;
        QString command;
        const char* success;
        const char* failure;
    };
    const QString& b = mBase;
    const sStep steps[] = {
        {"PembleFirmware/PembleUnit", true, "cp " + b + "PembleFirmware/PembleUnit " + b, "Firmware updated",
         "Copy Firmware failed"},
        {"PembleFirmware/uramdisk.imageeMMC.gz", true,
         "cp " + b + "PembleFirmware/uramdisk.imageeMMC.gz /mnt/eMMC/uramdisk.image.gz", "Rootfs updated",
         "Copy rootfs failed"},
        {"PembleFirmware/uImage", true, "cp " + b + "PembleFirmware/uImage /mnt/eMMC/", "Kernel updated",
         "Copy linux kernel failed"},
        {"PembleFirmware/devicetree.dtb", true, "cp " + b + "PembleFirmware/devicetree.dtb /mnt/eMMC/",
         "Device tree updated", "Copy device tree failed"},
        {"PembleFirmware/FPGAImage", false, "cp -r " + b + "PembleFirmware/FPGAImage " + b, "FPGA Image updated",
         "Copy FPGA Image failed"},
        {"PembleFirmware/IPController", false, "cp -r " + b + "PembleFirmware/IPController " + b,
         "IP Controller Firmware updated", "Copy IP Controller Firmware failed"},
        {"PembleFirmware/GIFsAndImages", false, "cp -r " + b + "PembleFirmware/GIFsAndImages " + b, "Media updated",
         "Copy GIFsAndImages failed"},
    };
    int exitCode = 0;
    QString errorText;
    for (const sStep& step : steps) {
        const QString source = b + QLatin1String(step.source);
        // A part that is absent, or whose checksum does not match, is skipped without a trace, and
        // the remaining steps still run.
        if (!QFileInfo::exists(source) || (step.checksum && !CheckChecksum(source)))
            continue;
        if (RunCommand(step.command, &exitCode, &errorText))
            DEBUG_HISTORY_TRACE("%s", step.success);
        else
            DEBUG_ERR_TRACE("%s %d %s", step.failure, exitCode, qPrintable(errorText.simplified()));
    }
    ClearFirmwareFiles();
    // Comes before the reboot so that data still in the system's write buffers is sent to storage
    // first. A failure is traced and the reboot is still tried.
    if (!RunCommand(QStringLiteral("sync"), &exitCode, &errorText))
        DEBUG_ERR_TRACE("Sync failed %d %s", exitCode, qPrintable(errorText.simplified()));
    DEBUG_HISTORY_TRACE("Update complete, rebooting...");
    if (!RunCommand(QStringLiteral("/sbin/reboot"), &exitCode, &errorText))
        DEBUG_ERR_TRACE("Reboot failed %d %s", exitCode, qPrintable(errorText.simplified()));
}
