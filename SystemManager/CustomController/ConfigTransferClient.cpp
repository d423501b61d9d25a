/*
 * Copies the custom controller's configuration file between a local folder and the connected unit,
 * one transfer at a time, and mirrors whether the unit holds a configuration. A transfer is a
 * chain of signals from a client made for it: seeking the unit's service, authenticating, then
 * downloading or uploading. A completion or error slot ends the chain, retires the client and
 * emits the result. mConfigClient is set exactly while a transfer runs, and the slots ignore
 * signals from other senders.
 */
#include "SystemManager/CustomController/ConfigTransferClient.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Misc/SaveFile.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

using CustomController::cCustomControllerConfigClient;
using CustomController::cEditorCustomControllerConfigClient;

cCustomControllerConfigTransferClient::cCustomControllerConfigTransferClient(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cSeekObject(kName, CustomController::kNumberOfParameters, false, 0)
    , mUnit(unit)
{
    CreateAssignments();
}

cCustomControllerConfigTransferClient::~cCustomControllerConfigTransferClient()
{
    // The clients and this object's registration go under one hold of the poll lock. A transfer
    // still running ends here without a completion or error signal.
    cPollLockGuard lock;
    mConfigClient.reset();
    mRetiredClient.reset();
    Unregister();
}

void cCustomControllerConfigTransferClient::CreateAssignments()
{
    // Links the unit's "configuration present" parameter to the same parameter number on this
    // object, found by its registered name kName. Its values then arrive in EntrypointMessage.
    // Without a system builder no link is asked for.
    const std::string service = mUnit.ConnectedUnitPath(cCustomControllerConfigClient::kServiceName);
    sParameterLinkingCommand command;
    command.SourceParam = CustomController::P_CONFIG_FILE_PRESENT;
    command.DestParam = CustomController::P_CONFIG_FILE_PRESENT;
    command.SetSourcePath(service.c_str());
    command.SetDestinationPath(kName);
    command.Sync = 1;
    if (gSystemBuilder)
        gSystemBuilder->AddLinkCommandToList(command, false);
}

void cCustomControllerConfigTransferClient::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == CustomController::P_CONFIG_FILE_PRESENT) {
        // The length is checked first because the value is read from byte 0; an empty message
        // leaves the known state as it was.
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Configuration-present value without its byte");
            return;
        }
        // Stored before the signal, so a listener that reads the state back gets the new value.
        // Any nonzero byte counts as present.
        mUnitHasConfig.store(message.GetDataBufferUBYTE(0) != 0);
        emit unitHasConfigChanged();
        return;
    }
    cSeekObject::EntrypointMessage(message);
}

// The caller must have checked that no transfer runs. The signals are connected before SeekObject,
// so an early answer finds its slot, and the poll lock is held only for making the client and for
// starting the seek.
void cCustomControllerConfigTransferClient::StartTransfer(const QString& folder, bool download)
{
    DeleteRetiredClient(); // its name is the new client's
    mDownloading = download;
    mFilePath = folder + QDir::separator() + cFileLocations::CustomControllerConfigFilename();
    {
        cPollLockGuard lock;
        // The owner logs in as Admin with real credentials: never the plain (unsalted) login.
        mConfigClient = std::make_unique<cEditorCustomControllerConfigClient>(kClientName, false);
    }
    auto* client = mConfigClient.get();
    connect(client, &cCustomControllerConfigClient::SeekSuccessful, this,
            &cCustomControllerConfigTransferClient::Authenticate);
    if (download) {
        connect(client, &cCustomControllerConfigClient::Authenticated, this,
                &cCustomControllerConfigTransferClient::ConfigClientStartDownload);
        // Every way a download can fail leads to one slot. The first failure empties
        // mConfigClient, so a later one, such as the connection closing after a failed login, is
        // ignored. QOverload picks the ConnectionTerminated without arguments.
        for (auto failure :
             {&cCustomControllerConfigClient::AuthenticationFailed, &cCustomControllerConfigClient::SeekFailed,
              &cCustomControllerConfigClient::DownloadConfigFailed,
              QOverload<>::of(&cCustomControllerConfigClient::ConnectionTerminated)})
            connect(client, failure, this, &cCustomControllerConfigTransferClient::downloadErrorSlot);
        connect(client, &cCustomControllerConfigClient::DownloadConfigSuccessful, this,
                &cCustomControllerConfigTransferClient::downloadCompletedSlot);
        connect(client, &cCustomControllerConfigClient::DownloadProgress, this,
                &cCustomControllerConfigTransferClient::progressUpdate);
    } else {
        connect(client, &cCustomControllerConfigClient::Authenticated, this,
                &cCustomControllerConfigTransferClient::ConfigClientStartUpload);
        for (auto failure :
             {&cCustomControllerConfigClient::AuthenticationFailed, &cCustomControllerConfigClient::SeekFailed,
              &cCustomControllerConfigClient::UploadConfigFailed,
              QOverload<>::of(&cCustomControllerConfigClient::ConnectionTerminated)})
            connect(client, failure, this, &cCustomControllerConfigTransferClient::uploadErrorSlot);
        connect(client, &cCustomControllerConfigClient::UploadConfigSuccessful, this,
                &cCustomControllerConfigTransferClient::uploadCompletedSlot);
        connect(client, &cCustomControllerConfigClient::UploadProgress, this,
                &cCustomControllerConfigTransferClient::progressUpdate);
    }
    const std::string service = mUnit.ConnectedUnitPath(cCustomControllerConfigClient::kServiceName);
    cPollLockGuard lock;
    client->SeekObject(service.c_str());
}

bool cCustomControllerConfigTransferClient::DownloadConfig(const QString& folder)
{
    // Refused while a transfer runs in either direction. A retired client does not count, since
    // StartTransfer deletes it first.
    if (mConfigClient)
        return false;
    StartTransfer(folder, true);
    return true;
}

bool cCustomControllerConfigTransferClient::UploadConfig(const QString& folder)
{
    // A second client of the same name would clash in the registry.
    if (mConfigClient)
        return false;
    StartTransfer(folder, false);
    return true;
}

float cCustomControllerConfigTransferClient::DownloadProgress() const
{
    // Both directions share mProgress, so the one that is not running reads as 0.
    return downloadingConfig() ? mProgress : 0.0f;
}

float cCustomControllerConfigTransferClient::UploadProgress() const
{
    return uploadingConfig() ? mProgress : 0.0f;
}

bool cCustomControllerConfigTransferClient::FromRunningClient() const
{
    // sender() is null outside a slot called by a signal, so calling one of these slots directly
    // does nothing. A signal still queued from a retired client is dropped here too.
    return mConfigClient && sender() == mConfigClient.get();
}

void cCustomControllerConfigTransferClient::Authenticate()
{
    if (!FromRunningClient())
        return;
    // The login hash is written as decimal digits, those digits are hashed with Keccak-512, and
    // the 64-byte digest becomes 88 characters of base64. Qt's Sha3_512 gives a different digest,
    // so the two cannot be swapped.
    const QByteArray password = QByteArray::number(qulonglong(mUnit.LoginPasswordHash()));
    const QByteArray passwordHash = QCryptographicHash::hash(password, QCryptographicHash::Keccak_512).toBase64();
    mConfigClient->Authenticate(kAdminUserHash, passwordHash.toStdString());
}

void cCustomControllerConfigTransferClient::ConfigClientStartDownload()
{
    if (!FromRunningClient())
        return;
    mConfigClient->DownloadConfig();
}

void cCustomControllerConfigTransferClient::ConfigClientStartUpload()
{
    if (!FromRunningClient())
        return;
    QFile file(mFilePath);
    // The file is opened only after the login, so a missing file shows up here as an upload error
    // rather than as a refusal from UploadConfig.
    if (!file.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Cannot open %s for the upload", qPrintable(mFilePath));
        mDownloading = false;
        DeleteConfigClient();
        emit uploadError();
        return;
    }
    const QByteArray data = file.readAll();
    // A false return ends the transfer here; otherwise the client's success or failure signal
    // does.
    if (!mConfigClient->UploadConfig(data)) {
        mDownloading = false;
        DeleteConfigClient();
        emit uploadError();
    }
}

void cCustomControllerConfigTransferClient::progressUpdate(float value)
{
    if (!FromRunningClient())
        return;
    mProgress = value;
    emit progressChanged();
}

void cCustomControllerConfigTransferClient::downloadCompletedSlot()
{
    if (!FromRunningClient())
        return;
    mDownloading = false;
    // Whole or not at all: a failed write leaves no partial file behind.
    QSaveFile file(mFilePath);
    bool written = false;
    if (file.open(QIODevice::WriteOnly)) {
        // The data is borrowed from the client, so its storage lock is held for the whole write.
        // The lock belongs to the client as well and is released at the end of this block, before
        // the client is retired.
        std::lock_guard<std::mutex> lock(mConfigClient->StorageLock());
        const QByteArray& data = mConfigClient->DownloadedConfigData();
        // CommitWhole runs only when every byte was taken. Without a commit QSaveFile drops its
        // temporary file, and a file already at the path stays as it was.
        written = file.write(data) == data.size() && CommitWhole(file);
    }
    DeleteConfigClient();
    if (written) {
        emit downloadComplete();
    } else {
        DEBUG_ERR_TRACE("Cannot write %s", qPrintable(mFilePath));
        emit downloadError();
    }
}

void cCustomControllerConfigTransferClient::downloadErrorSlot()
{
    if (!FromRunningClient())
        return;
    mDownloading = false;
    DeleteConfigClient();
    emit downloadError();
}

void cCustomControllerConfigTransferClient::uploadCompletedSlot()
{
    if (!FromRunningClient())
        return;
    mDownloading = false;
    DeleteConfigClient();
    emit uploadComplete();
}

void cCustomControllerConfigTransferClient::uploadErrorSlot()
{
    if (!FromRunningClient())
        return;
    mDownloading = false;
    DeleteConfigClient();
    emit uploadError();
}

// Call it once per transfer: a second call would move an empty pointer over the retired client and
// delete it at once. The FromRunningClient checks in the slots prevent that.
void cCustomControllerConfigTransferClient::DeleteConfigClient()
{
    // The signal that ends a transfer may come straight from inside the client (when the thread
    // that dispatches is this one): it is deleted once that call has returned.
    mRetiredClient = std::move(mConfigClient);
    // The queued call is bound to this object, so it is dropped if the object goes first; the
    // destructor then frees the retired client.
    QMetaObject::invokeMethod(
        this, [this] { DeleteRetiredClient(); }, Qt::QueuedConnection);
}

void cCustomControllerConfigTransferClient::DeleteRetiredClient()
{
    // Deleting a client takes the poll lock, as making one does. With nothing retired this does
    // nothing, so the queued call may come after StartTransfer has already cleared it.
    cPollLockGuard lock;
    mRetiredClient.reset();
}

// Takes the object out of the registry at once, while the QObject itself lives until the event
// loop deletes it. The destructor then finds both client pointers empty unless a new transfer was
// begun in between.
void cCustomControllerConfigTransferClient::UnregisterAndDeleteLater()
{
    cPollLockGuard lock;
    mConfigClient.reset();
    mRetiredClient.reset();
    Unregister();
    deleteLater();
}
