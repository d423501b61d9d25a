#include "UnitFirmware/Core/System/UpdateUploader.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Qt/ShellCommands.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/StringCopy.h"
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

const QString kPackageName = QStringLiteral("Firmware.tar.xz");
const QString kFolderName = QStringLiteral("Firmware");
const QString kUnitVersionFile = QStringLiteral("Firmware/OrvelUnitVersion");
// Joined to the base as the unit's start-up software names it.
const QString kLPCVersionFile = QStringLiteral("/Firmware/OrvelM4Version");
const QString kUpdateRequested = QStringLiteral(".update_requested");
const QString kDSPUpdateRequested = QStringLiteral(".dsp_update_on_boot_requested");
const QString kRebootRequired = QStringLiteral(".reboot_required");

/// The first line of a file without its line end; false when it does not open.
bool ReadFirstLine(const QString& path, QByteArray* line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readLine(cUpdateUploader::kMaxPackageVersionLength + 1);
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    *line = text.left(cUpdateUploader::kMaxPackageVersionLength);
    return true;
}

void AppendZeroEnded(QByteArray& payload, const QByteArray& text)
{
    payload.append(text);
    payload.append('\0');
}

bool RunThroughShell(const QString& command, int* exitCode, QString* errorText)
{
    QString output;
    return RunShellCommand(command, exitCode, &output, errorText, true, -1) && (!exitCode || *exitCode == 0);
}

} // namespace

cUpdateUploader::cUpdateUploader(const char* currentLPCVersion, cUserProfileManager* profiles, tCommandRunner runner)
    : cNetObject(kName, kNumberOfParameters, false, false)
    , mProfiles(profiles)
    , mRunner(runner ? std::move(runner) : tCommandRunner(RunThroughShell))
    , mFreeSpace([](const QString& folder) {
        QStorageInfo storage(folder);
        return storage.isValid() ? storage.bytesAvailable() : qint64(-1);
    })
    , mBase(cFileLocations::FirmwareUpdateBase())
{
    VNStrlcpy(mCurrentLPCVersion, currentLPCVersion ? currentLPCVersion : "", sizeof mCurrentLPCVersion);
}

cUpdateUploader::~cUpdateUploader()
{
    Unregister();
}

void cUpdateUploader::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_CONFIRM: BeginUpdateOrvel(); break;
    case M_CANCEL: CancelUpdate(); break;
    case M_FILE_CHUNK: ReceiveFileChunk(message); break;
    case M_ADMIN_PASSWORD: CheckAdminAuthorisation(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

bool cUpdateUploader::AnnouncesMoreThanFreeSpace(const cVNNetMessage& message) const
{
    if (message.GetLength() < 8)
        return false; // the transfer refuses a short header itself
    const qint64 announced = qint64(message.GetDataBufferULONG(4));
    const qint64 free = mFreeSpace(mBase);
    return free >= 0 && announced > free;
}

void cUpdateUploader::ReceiveFileChunk(cVNNetMessage& message)
{
    bool firstChunk = false;
    if (!mTransfer) {
        ClearFirmwareFiles();
        mTransfer = cVNNetFileTransfer::Construct();
        mReadyForConfirmation = false;
        firstChunk = true;
        DEBUG_HISTORY_TRACE("Firmware Upload beginning...");
    }
    QDir().mkpath(mBase);
    bool ok = false;
    bool ended = false;
    if (firstChunk && AnnouncesMoreThanFreeSpace(message)) {
        DEBUG_ERR_TRACE("Firmware package of %lu bytes refused: not enough free space in %s",
                        static_cast<unsigned long>(message.GetDataBufferULONG(4)), qPrintable(mBase));
        ended = true;
    } else {
        ok = mTransfer->UnpackMessage(message, QDir(mBase), QString());
        ended = mTransfer->IsDone();
    }
    SendReply(message, ok);
    if (ended) {
        mTransfer.reset();
        ExtractAndNotify(ok);
    }
}

void cUpdateUploader::SendReply(cVNNetMessage& request, bool ok)
{
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(request.GetConnectionId());
    mOutgoingMessage.SetDestination(request.GetSource());
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(ok ? M_REPLY_OK : M_REPLY_FAIL);
    SyscallSendMessage(mOutgoingMessage);
}

void cUpdateUploader::CheckAdminAuthorisation(const cVNNetMessage& message)
{
    if (message.GetLength() < 4) {
        DEBUG_ERR_TRACE("Short admin password message, %d bytes: ignored", message.GetLength());
        return;
    }
    const ULONG hash = message.GetDataBufferULONG(0);
    if (mProfiles && hash == mProfiles->GetUserProfile(0).GetPasswordHash()) {
        mAuthorised = true;
        return;
    }
    QByteArray payload;
    AppendZeroEnded(payload, QByteArrayLiteral("Incorrect Admin password"));
    InformText(M_CANNOT_BEGIN, payload);
}

void cUpdateUploader::InformText(UWORD method, const QByteArray& zeroEndedTexts)
{
    InformOtherObjects(method, reinterpret_cast<const UBYTE*>(zeroEndedTexts.constData()),
                       UWORD(zeroEndedTexts.size()));
}

bool cUpdateUploader::RunCommand(const QString& command, int* exitCode, QString* errorText)
{
    *exitCode = 0;
    errorText->clear();
    return mRunner(command, exitCode, errorText);
}

bool cUpdateUploader::RemoveFolder(const QString& name) const
{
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
    } else if (!mAuthorised) {
        error += "Authentication Error";
        DEBUG_HISTORY_TRACE("Firmware update halted - incorrect admin password received from SystemManager");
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
        const bool extracted =
            RunCommand(QStringLiteral("tar -xJf ") + mBase + kPackageName + QStringLiteral(" -C ") + mBase, &exitCode,
                       &errorText);
        if (!extracted) {
            const QString simplified = errorText.simplified();
            error += QStringLiteral("Could not extract firmware %1 %2").arg(exitCode).arg(simplified).toLatin1();
            DEBUG_ERR_TRACE("Firmware upload - Extract failed %d %s", exitCode, qPrintable(simplified));
        }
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
            if (!ReadFirstLine(mBase + kLPCVersionFile, &newLPCVersion)) {
                error += "Could not locate LPC version file ";
                DEBUG_ERR_TRACE("Firmware upload failed - Could not locate LPC version file");
                ok = false;
            }
        }
    }

    if (!ok) {
        error.append('\0');
        InformText(M_CANNOT_BEGIN, error);
        return;
    }
    mReadyForConfirmation = true;
    QByteArray payload;
    AppendZeroEnded(payload, QByteArray(cZRIdentification::kFirmwareVersion));
    AppendZeroEnded(payload, QByteArray(mCurrentLPCVersion));
    AppendZeroEnded(payload, newUnitVersion);
    AppendZeroEnded(payload, newLPCVersion);
    InformText(M_READY_TO_BEGIN, payload);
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
    if (!mAuthorised || !mReadyForConfirmation) {
        DEBUG_ERR_TRACE("Firmware update confirmation refused: no authorised, unpacked upload is waiting");
        return;
    }
    mAuthorised = false;
    mReadyForConfirmation = false;
    DEBUG_HISTORY_TRACE("Firmware update confirmed, starting update...");
    QDir().mkpath(mBase);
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
    mTransfer.reset();
    ClearFirmwareFiles();
    mAuthorised = false;
    mReadyForConfirmation = false;
}

void cUpdateUploader::ClearFirmwareFiles()
{
    RemoveFolder(kFolderName);
    QFile::remove(mBase + kPackageName);
}

QByteArray cUpdateUploader::RestartReport() const
{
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
        if (!QFileInfo::exists(source) || (step.checksum && !CheckChecksum(source)))
            continue;
        if (RunCommand(step.command, &exitCode, &errorText))
            DEBUG_HISTORY_TRACE("%s", step.success);
        else
            DEBUG_ERR_TRACE("%s %d %s", step.failure, exitCode, qPrintable(errorText.simplified()));
    }
    ClearFirmwareFiles();
    if (!RunCommand(QStringLiteral("sync"), &exitCode, &errorText))
        DEBUG_ERR_TRACE("Sync failed %d %s", exitCode, qPrintable(errorText.simplified()));
    DEBUG_HISTORY_TRACE("Update complete, rebooting...");
    if (!RunCommand(QStringLiteral("/sbin/reboot"), &exitCode, &errorText))
        DEBUG_ERR_TRACE("Reboot failed %d %s", exitCode, qPrintable(errorText.simplified()));
}
