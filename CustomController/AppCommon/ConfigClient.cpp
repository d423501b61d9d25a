/*
 * Finds a configuration service on the network, checks that it accepts this client's version, logs
 * in, and moves configuration documents in numbered chunks in both directions. Login, token and
 * download requests run one at a time: the method is kept in mCurrentRequest, and
 * HandleRequestReply interprets a plain OK or failure reply by it. Uploads and name-parameter
 * requests run beside it and are answered by notices. The request lock guards what the link's
 * thread and the owner's thread share; results leave as signals, emitted after the lock is
 * released except for the two queued name-parameter signals. Subclasses supply the storage for
 * downloaded data.
 */
#include "CustomController/AppCommon/ConfigClient.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace CustomController {

namespace {

// Values returned by FailureReasonCode. No success resets the stored reason, so it is meaningful
// only after a failure signal.
constexpr int kFailSeek = 2;
constexpr int kFailConnection = 3;
constexpr int kFailTransfer = 4;
constexpr int kFailLogin = 5;
constexpr int kFailUploadBusy = 6;
constexpr int kFailVersion = 7;
constexpr int kLoginTokenLength = 64;

/// The NUL-ended text at offset; false when it has no NUL inside the payload.
bool ReadText(const cVNNetMessage& message, int offset, std::string& text)
{
    const int length = message.GetLength();
    // An offset equal to the length is refused as well, since not even a NUL could stand there. On
    // failure text keeps its content; a NUL right at the offset succeeds with an empty text.
    if (offset < 0 || offset >= length)
        return false;
    const char* start = reinterpret_cast<const char*>(message.GetDataBuffer()) + offset;
    const void* end = std::memchr(start, '\0', size_t(length - offset));
    if (!end)
        return false;
    text.assign(start, static_cast<const char*>(end));
    return true;
}

void AppendText(cVNNetMessage& message, const std::string& text)
{
    // The size plus one includes the NUL that ReadText looks for: "Desk" goes out as 5 bytes.
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(text.c_str()), UWORD(text.size() + 1));
}

} // namespace

// A null name counts as empty when the version client's name is formed. The version client is made
// here, before any seek, because ManagerVersion and FoundObject use it without a null check.
cCustomControllerConfigClient::cCustomControllerConfigClient(const char* name,
                                                             const std::array<UBYTE, 3>& clientAppVersion,
                                                             bool allowPlainLogin)
    : cSeekObject(name, 0, false, 0)
    , mVersionClientName(std::string(name ? name : "") + "_ManagerVersionSeek")
    , mClientVersion(ToVersionLong(clientAppVersion))
    , mAllowPlainLogin(allowPlainLogin)
    ,
    // On the link's thread: one queued call per drain, dropped if this object has gone. Posted by
    // name, so that Qt makes and frees the call itself: a call object made here could be freed on
    // the owner's thread, handed over through Qt's own lock, which ThreadSanitizer does not see.
    mRoomWaiter(std::make_shared<cTransmitRoomWaiter>(
        [this] { QMetaObject::invokeMethod(this, "ContinueUpload", Qt::QueuedConnection); }))
{
    // Two of the signals carry these across threads.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<CustomController::eReplyFailureCodes>("CustomController::eReplyFailureCodes");
    mVersionClient = std::make_unique<cConfigManagerVersionClient>(mVersionClientName.c_str());
    connect(mVersionClient.get(), &cConfigManagerVersionClient::VersionCheckCompleteSignal, this,
            &cCustomControllerConfigClient::VersionManagerCheckComplete);
    // Queued even on the owner's thread: the records are queued, and the signals emitted, under
    // the request lock, which the slots take again.
    connect(this, &cCustomControllerConfigClient::NameAndParamReplyReceived, this,
            &cCustomControllerConfigClient::NameAndParamReplyReceivedSlot, Qt::QueuedConnection);
    connect(this, &cCustomControllerConfigClient::NameAndParamUpdateReceived, this,
            &cCustomControllerConfigClient::NameAndParamUpdateReceivedSlot, Qt::QueuedConnection);
}

cCustomControllerConfigClient::~cCustomControllerConfigClient()
{
    // The waiter's callback holds this object's pointer, so it is cancelled before anything is
    // taken down. ManagerVersion must not be called once the version client is reset below.
    mRoomWaiter->Cancel();
    mVersionClient.reset();
    Unregister();
}

qint64 cCustomControllerConfigClient::ToVersionLong(const std::array<UBYTE, 3>& version)
{
    // Each part takes one byte's range, so versions compare as plain numbers: 1.3.0 gives 65536 +
    // 768 + 0 = 66304.
    return qint64(version[0]) * 65536 + qint64(version[1]) * 256 + qint64(version[2]);
}

QByteArray cCustomControllerConfigClient::SaltHash(const QByteArray& data, const QByteArray& salt)
{
    QByteArray mixed = data;
    // Only the shared length is mixed: with 4 bytes of data and 2 of salt, bytes 0 and 1 are XORed
    // and bytes 2 and 3 enter the hash as they are. The digest is always 64 bytes. Keccak_512 pads
    // differently from the final SHA-3 standard, so the other end has to use the same variant.
    const int n = std::min(data.size(), salt.size());
    for (int i = 0; i < n; ++i)
        mixed[i] = char(mixed[i] ^ salt[i]);
    return QCryptographicHash::hash(mixed, QCryptographicHash::Keccak_512);
}

int cCustomControllerConfigClient::ManagerVersion() const
{
    return mVersionClient->ManagerVersion();
}

bool cCustomControllerConfigClient::RequestInProgress() const
{
    cRequestGuard lock(*this);
    return mCurrentRequest != 0;
}

int cCustomControllerConfigClient::FailureReasonCode() const
{
    cRequestGuard lock(*this);
    return mFailureReason;
}

UWORD cCustomControllerConfigClient::CurrentRequest() const
{
    cRequestGuard lock(*this);
    return mCurrentRequest;
}

void cCustomControllerConfigClient::SetFailure(int reason)
{
    cRequestGuard lock(*this);
    mFailureReason = reason;
}

// Takes the request lock for a scope, and can release and retake it in between so that signals are
// emitted unlocked. Guards must not be nested on one thread: the inner one would clear the holder
// while the outer still counts as locked.
cCustomControllerConfigClient::cRequestGuard::cRequestGuard(const cCustomControllerConfigClient& client)
    : mClient(client)
{
    relock();
}

cCustomControllerConfigClient::cRequestGuard::~cRequestGuard()
{
    // After a manual unlock there is nothing left to release, and unlocking the mutex twice would
    // be undefined.
    if (mHeld)
        unlock();
}

void cCustomControllerConfigClient::cRequestGuard::unlock()
{
    // The holder is cleared while the mutex is still held. Done afterwards, it could wipe out the
    // id that the next thread has just stored.
    mClient.mRequestLockHolder.store(std::thread::id());
    mClient.mRequestLock.unlock();
    mHeld = false;
}

void cCustomControllerConfigClient::cRequestGuard::relock()
{
    mClient.mRequestLock.lock();
    mClient.mRequestLockHolder.store(std::this_thread::get_id());
    mHeld = true;
}

// Records the request whose reply is awaited; 0 means none. The caller must hold the request lock.
// Breaking either rule below is only reported, and the new method is stored all the same.
void cCustomControllerConfigClient::SetRequestMethod(UWORD method)
{
    // The holder is remembered, so the check never takes the lock itself.
    if (mRequestLockHolder.load() != std::this_thread::get_id())
        DEBUG_ERR_TRACE("Not locked!");
    if (mCurrentRequest != 0 && method != 0)
        DEBUG_ERR_TRACE("Overwriting existing request method %d with %d", int(mCurrentRequest), int(method));
    mCurrentRequest = method;
    // A new request starts the chunk sequence again, so a download is expected to begin with chunk
    // 0.
    mDownloadNextIndex = 0;
    mDownloadLastIndex = 0;
}

// Addresses an empty request to the service found by the seek, with this object as the source. The
// caller holds the request lock, because the connection id and handle are stored by FoundObject
// under it.
cVNNetMessage cCustomControllerConfigClient::MakeRequest(UWORD method) const
{
    cVNNetMessage message;
    message.SetConnectionId(mServiceConnectionId);
    message.SetDestination(mServiceHandle);
    message.SetSource(mHandle);
    message.SetMethod(method);
    message.SetLength(0);
    return message;
}

void cCustomControllerConfigClient::SendRequest(UWORD method)
{
    cVNNetMessage message = MakeRequest(method);
    // Recording and sending happen under the caller's lock, so a reply handled on another thread
    // cannot be examined before its request is on record.
    SetRequestMethod(method);
    SyscallSendMessage(message);
}

// Logs in by the way the service supports. From manager version 1 on, the first request carries no
// credentials: its reply brings a salt, and AuthenticatePart2 answers with salted hashes. For an
// older service the given texts are sent directly, but only if the constructor allowed it;
// otherwise nothing is sent and the login fails at once.
void cCustomControllerConfigClient::Authenticate(const std::string& userNameHash, const std::string& passwordHash)
{
    const int managerVersion = ManagerVersion();
    bool refused = false;
    {
        cRequestGuard lock(*this);
        if (managerVersion >= 1) {
            mPlainLogin = false;
            // The hashes arrive as Base64 text but are salted as raw bytes, so they are decoded
            // now and kept until the salt arrives.
            mUserNameHash = QByteArray::fromBase64(QByteArray::fromStdString(userNameHash));
            mPasswordHash = QByteArray::fromBase64(QByteArray::fromStdString(passwordHash));
            SendRequest(M_AUTHENTICATE);
        } else if (mAllowPlainLogin) {
            mPlainLogin = true;
            cVNNetMessage message = MakeRequest(M_AUTHENTICATE);
            AppendText(message, userNameHash);
            AppendText(message, passwordHash);
            SetRequestMethod(M_AUTHENTICATE);
            SyscallSendMessage(message);
        } else {
            mFailureReason = kFailLogin;
            refused = true;
        }
    }
    // The signal waits until the guard's scope has ended, because a directly connected receiver
    // may call back into methods that take the request lock.
    if (refused) {
        DEBUG_ERR_TRACE("Service without salted login (manager version %d): credentials not sent", managerVersion);
        emit AuthenticationFailed();
    }
}

// Second step of the salted login, called by HandleRequestReply with the request lock held, so it
// takes no lock itself. It sends both salted hashes as Base64 texts. False means that no usable
// salt came and nothing was sent; the caller then reports the failure.
bool cCustomControllerConfigClient::AuthenticatePart2(const cVNNetMessage& saltReply)
{
    std::string saltText;
    if (!ReadText(saltReply, 0, saltText) || saltText.empty()) {
        DEBUG_ERR_TRACE("Login salt reply without salt text");
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(QByteArray::fromStdString(saltText));
    cVNNetMessage message = MakeRequest(M_AUTHENTICATE_PART2);
    AppendText(message, SaltHash(mUserNameHash, salt).toBase64().toStdString());
    AppendText(message, SaltHash(mPasswordHash, salt).toBase64().toStdString());
    SetRequestMethod(M_AUTHENTICATE_PART2);
    SyscallSendMessage(message);
    return true;
}

void cCustomControllerConfigClient::AuthenticateByToken(const QByteArray& token)
{
    cRequestGuard lock(*this);
    cVNNetMessage message = MakeRequest(M_AUTHENTICATE_BY_TOKEN);
    // The token goes out as raw bytes without a closing NUL, unlike the texts in the other login
    // requests.
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(token.constData()), UWORD(token.size()));
    SetRequestMethod(M_AUTHENTICATE_BY_TOKEN);
    SyscallSendMessage(message);
}

void cCustomControllerConfigClient::RequestLoginToken(const std::string& unitNameOrIpAddress,
                                                      const std::string& ipAddress)
{
    cRequestGuard lock(*this);
    cVNNetMessage message = MakeRequest(M_GET_RUNNER_LOGIN_TOKEN);
    AppendText(message, unitNameOrIpAddress);
    AppendText(message, ipAddress);
    SetRequestMethod(M_GET_RUNNER_LOGIN_TOKEN);
    SyscallSendMessage(message);
}

void cCustomControllerConfigClient::DownloadConfig()
{
    cRequestGuard lock(*this);
    ClearDownloadedConfigDataStorage();
    SendRequest(M_GET_FULL_CONFIG);
}

// Called with the request lock held; it takes none itself.
void cCustomControllerConfigClient::AddToDownloadQueue(UBYTE deviceType, const std::set<int>& resourceIds)
{
    mRunnerDownloadQueue.append(tRunnerDownload(deviceType, resourceIds));
}

// Lets one runner download run at a time and queues the others. The flag stays set after the last
// chunk, and after a failed download too, until SetDownloadHasBeenProcessed is called, so the
// receiver can use the stored data before the next download clears it.
void cCustomControllerConfigClient::DownloadRunnerConfig(UBYTE deviceType, const std::set<int>& resourceIds)
{
    {
        cRequestGuard lock(*this);
        if (mRunnerDownloadInProgress) {
            AddToDownloadQueue(deviceType, resourceIds);
            return;
        }
        mRunnerDownloadInProgress = true;
        ClearDownloadedConfigDataStorage();
    }
    // Called after the guard's scope, because the method takes the request lock itself.
    SendGetRunnerConfigRequest(deviceType, resourceIds);
}

void cCustomControllerConfigClient::SendGetRunnerConfigRequest(UBYTE deviceType, const std::set<int>& resourceIds)
{
    cRequestGuard lock(*this);
    cVNNetMessage message = MakeRequest(M_GET_RUNNER_CONFIG);
    message.AppendDataBufferUBYTE(deviceType);
    // The count tells the service how many ids follow. Three ids make a payload of 1 + 2 + 3 * 2 =
    // 9 bytes.
    message.AppendDataBufferUWORD(UWORD(resourceIds.size()));
    for (int id : resourceIds) // a std::set iterates ascending
        message.AppendDataBufferUWORD(UWORD(id));
    SetRequestMethod(M_GET_RUNNER_CONFIG);
    SyscallSendMessage(message);
}

// To be called once the receiver has finished with a runner download. It drops the data and starts
// the oldest queued request, if there is one.
void cCustomControllerConfigClient::SetDownloadHasBeenProcessed()
{
    tRunnerDownload next;
    {
        cRequestGuard lock(*this);
        mRunnerDownloadInProgress = false;
        ClearDownloadedConfigDataStorage();
        if (mRunnerDownloadQueue.isEmpty())
            return;
        next = mRunnerDownloadQueue.takeFirst();
    }
    // The lock is free for a moment before this call. If another thread starts a download in
    // between, this request goes back to the end of the queue and is not lost.
    DownloadRunnerConfig(next.first, next.second);
}

// Starts an upload and sends as many chunks as the link has room for. True means only that it was
// started; the outcome comes later as UploadConfigSuccessful or UploadConfigFailed. The chunk
// position is kept without a lock, so this belongs on the object's own thread, where the queued
// ContinueUpload calls run too.
bool cCustomControllerConfigClient::UploadConfig(const QByteArray& data)
{
    UWORD last = 0;
    if (!LastChunkIndex(data.size(), last)) {
        DEBUG_ERR_TRACE("Configuration of %d bytes is too large to upload", data.size());
        return false;
    }
    {
        cRequestGuard lock(*this);
        // Set before the first ContinueUpload, whose loop stops as soon as it finds the flag
        // false.
        mUploadInProgress = true;
    }
    // Shared, not copied: the caller's data is held until its last chunk has gone.
    mUploadData = data;
    mUploadNextChunk = 0;
    // Held as an int, since a last index of 65535 means 65536 chunks, which a 16-bit value cannot
    // hold.
    mUploadChunks = int(last) + 1;
    ContinueUpload();
    return true;
}

// Sends chunks until all are gone, the link is full or the upload has ended. When the link is
// full, the position is kept and the next wake resumes with the same chunk. A wake that comes
// after the end finds 0 of 0 chunks and does nothing.
void cCustomControllerConfigClient::ContinueUpload()
{
    while (mUploadNextChunk < mUploadChunks) {
        UWORD connectionId = 0;
        {
            cRequestGuard lock(*this);
            connectionId = mServiceConnectionId;
            // Ended by the service's answer (a refusal stops the rest) or the connection's end.
            if (!mUploadInProgress)
                break;
        }
        // With no lock of this object held: a teardown holds the table's lock while it takes the
        // request lock.
        const eTransmitRoom room = WatchTransmitRoom(connectionId, mRoomWaiter);
        if (room == eTransmitRoom::Wait)
            return; // the link's wake calls again
        if (room == eTransmitRoom::NoLink)
            break; // the connection's end reports the failure
        cVNNetMessage message;
        {
            cRequestGuard lock(*this);
            message = MakeRequest(M_STORE_CONFIG);
        }
        const int index = mUploadNextChunk++;
        // Each chunk carries its own index and the last one: three chunks go out as 0, 1 and 2,
        // each with last index 2. mid() shortens the final piece to the bytes that remain.
        WriteUploadChunk(message, UWORD(index), UWORD(mUploadChunks - 1),
                         mUploadData.mid(index * kChunkDataSize, kChunkDataSize));
        SyscallSendMessage(message);
    }
    mUploadData.clear();
    mUploadNextChunk = 0;
    mUploadChunks = 0;
}

void cCustomControllerConfigClient::SendAddMeToRunnerInform(UBYTE deviceType) const
{
    // A service below manager version 1 is not sent this message. No reply is awaited, so the
    // current request is left alone.
    if (ManagerVersion() < 1)
        return;
    cVNNetMessage message;
    {
        cRequestGuard lock(*this);
        message = MakeRequest(M_ADD_RUNNER_TO_INFORM_LIST);
    }
    message.AppendDataBufferUBYTE(deviceType);
    SyscallSendMessage(message);
}

unsigned int cCustomControllerConfigClient::GetNetObjectNameAndParameterRequestNextUp()
{
    return mNextRequestId++; // wraps after 2^32 requests
}

// Asks for the entries of a path and keeps the listener for later updates of it. A listener
// follows one path at a time, so its earlier registration goes first. The listener maps are used
// without a lock and belong to the owner's thread, where the two queued slots run as well.
void cCustomControllerConfigClient::RequestNetObjectNameAndParameter(const std::string& path,
                                                                     cVNNetWidgetClientInterface* listener)
{
    RemoveNetObjectNameAndParameterListener(listener);
    mPathListeners.emplace(path, listener);
    const unsigned int id = GetNetObjectNameAndParameterRequestNextUp();
    mPendingRequests.emplace(id, listener);
    cRequestGuard lock(*this);
    cVNNetMessage message = MakeRequest(M_REQUEST_NAME_PARAM);
    message.AppendDataBufferULONG(ULONG(id));
    AppendText(message, path);
    // Beside the one-at-a-time requests: the current request stays as it is.
    SyscallSendMessage(message);
}

void cCustomControllerConfigClient::RemoveNetObjectNameAndParameterListener(cVNNetWidgetClientInterface* listener)
{
    for (auto it = mPathListeners.begin(); it != mPathListeners.end(); ++it) {
        if (it->second != listener)
            continue;
        // Copied before the erase, which destroys the key that the iterator refers to.
        const std::string path = it->first;
        mPathListeners.erase(it);
        // Several listeners may share a path, so the service is told to forget it only when the
        // last of them has gone.
        if (mPathListeners.count(path) == 0)
            NetObjectNameParameterNotificationsNotRequired(path);
        break;
    }
    // Without its pending entry, a reply still on its way finds no listener and is dropped by
    // NameAndParamReplyReceivedSlot.
    for (auto it = mPendingRequests.begin(); it != mPendingRequests.end(); ++it) {
        if (it->second == listener) {
            mPendingRequests.erase(it);
            break;
        }
    }
}

void cCustomControllerConfigClient::NetObjectNameParameterNotificationsNotRequired(const std::string& path)
{
    cRequestGuard lock(*this);
    cVNNetMessage message = MakeRequest(M_FORGET_NAME_PARAM);
    AppendText(message, path);
    SyscallSendMessage(message);
}

// Hands a reply from the link's thread to the owner's thread. Each record is paired with one
// signal, and the slot takes one record per call, so records are delivered in order of arrival.
void cCustomControllerConfigClient::AddToNetObjectNameAndParameterQueue(unsigned int requestId, UWORD status,
                                                                        const tNameParamEntries& entries)
{
    cRequestGuard lock(*this);
    mNameParamReplyQueue.append(sNameParamReply{requestId, status, entries});
    emit NameAndParamReplyReceived();
}

void cCustomControllerConfigClient::AddToNetObjectNameAndParameterUpdateQueue(const std::string& path, UWORD status,
                                                                              const tNameParamEntries& entries)
{
    cRequestGuard lock(*this);
    mNameParamUpdateQueue.append(sNameParamUpdate{path, status, entries});
    emit NameAndParamUpdateReceived();
}

void cCustomControllerConfigClient::PrefixNames(tNameParamEntries& entries) const
{
    UWORD connectionId = 0;
    {
        cRequestGuard lock(*this);
        connectionId = mServiceConnectionId;
    }
    // Without a service connection there is no host to name, and the entries stay as they are.
    // Otherwise "Gain" from host "Unit1" becomes "Unit1/Gain".
    if (connectionId == 0)
        return;
    const std::string prefix = NetworkGetHostNameFromConnId(connectionId) + "/";
    for (auto& entry : entries)
        entry.first.insert(0, prefix);
}

void cCustomControllerConfigClient::NameAndParamReplyReceivedSlot()
{
    sNameParamReply reply;
    {
        cRequestGuard lock(*this);
        if (mNameParamReplyQueue.isEmpty())
            return;
        reply = mNameParamReplyQueue.takeFirst();
    }
    PrefixNames(reply.mEntries);
    const auto pending = mPendingRequests.find(reply.mRequestId);
    if (pending == mPendingRequests.end())
        return; // its listener went meanwhile
    cVNNetWidgetClientInterface* listener = pending->second;
    // Erased first: the listener may ask again from within the call.
    mPendingRequests.erase(pending);
    listener->NetObjectNameAndParameterReceived(reply.mStatus, reply.mEntries);
}

void cCustomControllerConfigClient::NameAndParamUpdateReceivedSlot()
{
    sNameParamUpdate update;
    {
        cRequestGuard lock(*this);
        if (mNameParamUpdateQueue.isEmpty())
            return;
        update = mNameParamUpdateQueue.takeFirst();
    }
    PrefixNames(update.mEntries);
    // The listeners are copied first, because a call may add or remove registrations and so
    // invalidate iterators into the map. A listener added during the calls does not get this
    // update.
    std::vector<cVNNetWidgetClientInterface*> listeners;
    const auto range = mPathListeners.equal_range(update.mPath);
    for (auto it = range.first; it != range.second; ++it)
        listeners.push_back(it->second);
    for (cVNNetWidgetClientInterface* listener : listeners) {
        // One called before may have removed another (which may be gone by now).
        bool stillHeld = false;
        const auto now = mPathListeners.equal_range(update.mPath);
        for (auto it = now.first; it != now.second && !stillHeld; ++it)
            stillHeld = it->second == listener;
        if (stillHeld)
            listener->NetObjectNameAndParameterReceived(update.mStatus, update.mEntries);
    }
}

void cCustomControllerConfigClient::FoundObject(const char* name, UWORD connectionId, UWORD handle)
{
    // This connection id is how a failed seek is told; the stored service address is then left
    // alone.
    if (connectionId == 0xFFFF) {
        SetFailure(kFailSeek);
        emit SeekFailed();
        return;
    }
    {
        cRequestGuard lock(*this);
        mServiceConnectionId = connectionId;
        mServiceHandle = handle;
    }
    const std::string found = name ? name : "";
    // The part before the slash is the host: "Unit1/Config" makes the version client look on
    // "Unit1". SeekSuccessful is not emitted here but only after the version check has been
    // answered.
    const size_t slash = found.find('/');
    mVersionClient->StartSeek(slash == std::string::npos ? std::string() : found.substr(0, slash));
}

void cCustomControllerConfigClient::VersionManagerCheckComplete()
{
    const auto minimum = mVersionClient->ClientAppMinVersion();
    // Client 1.3.0 is 66304: a minimum of 1.2.255, which is 66303, lets it pass, while 1.4.0,
    // which is 66560, refuses it.
    if (mClientVersion >= ToVersionLong(minimum)) {
        emit SeekSuccessful();
        return;
    }
    SetFailure(kFailVersion);
    emit SeekFailed();
}

// Matches an OK or failure reply to the current request and carries it through. False means the
// message is not an answer to such a request, and EntrypointMessage then looks further. From the
// switch on the lock is held, and each branch releases it before it emits.
bool cCustomControllerConfigClient::HandleRequestReply(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method != M_REPLY_OK && method != M_REPLY_FAIL)
        return false;
    cRequestGuard lock(*this);
    // Only the service answers requests; anything else is someone else's reply.
    if (message.GetConnectionId() != mServiceConnectionId || message.GetSource() != mServiceHandle)
        return false;
    const UWORD current = mCurrentRequest;
    switch (current) {
    case M_GET_RUNNER_CONFIG:
    case M_GET_FULL_CONFIG:
    case M_AUTHENTICATE:
    case M_AUTHENTICATE_PART2:
    case M_GET_RUNNER_LOGIN_TOKEN:
    case M_AUTHENTICATE_BY_TOKEN: break;
    default: return false;
    }
    const bool ok = method == M_REPLY_OK;

    if (current == M_GET_RUNNER_CONFIG || current == M_GET_FULL_CONFIG) {
        // Any failure ends the download: later chunks of it are no longer taken.
        const auto failDownload = [&] {
            mCurrentRequest = 0;
            mFailureReason = kFailTransfer;
            lock.unlock();
            emit DownloadConfigFailed();
            return true;
        };
        if (!ok)
            return failDownload();
        UWORD index = 0;
        UWORD last = 0;
        QByteArray data;
        if (!ReadDataChunk(message, index, last, data)) {
            // A damaged chunk cannot be placed: the document would be wrong, so the download ends.
            DEBUG_ERR_TRACE("Damaged configuration chunk of %d bytes", int(message.GetLength()));
            return failDownload();
        }
        // After chunk 0 with last index 2, only chunk 1 with last index 2 fits. A skipped or
        // repeated chunk, or a changed last index, ends the download.
        if (index != mDownloadNextIndex || (index != 0 && last != mDownloadLastIndex)) {
            // Nor can one out of sequence: the chunks would not add up to the service's document.
            DEBUG_ERR_TRACE("Configuration chunk %u of %u out of sequence: chunk %u expected", unsigned(index),
                            unsigned(last), unsigned(mDownloadNextIndex));
            return failDownload();
        }
        mDownloadLastIndex = last;
        mDownloadNextIndex = UWORD(index + 1);
        lock.unlock();
        // The sums are made as int, so they do not wrap at 16 bits. Chunk 0 with last index 3
        // gives 0.25, and the last chunk gives 1.
        emit DownloadProgress(float(index + 1) / float(last + 1));
        lock.relock();
        // The first chunk starts from empty storage. The storage methods run under the request
        // lock here, so an implementation must not take that lock again.
        if (index == 0)
            ClearDownloadedConfigDataStorage();
        if (!AddToDownloadedConfigDataStorage(data.constData(), data.size()))
            return failDownload();
        // Only the last chunk ends the request; until then RequestInProgress stays true and a
        // further reply counts as the next chunk.
        if (index == last) {
            mCurrentRequest = 0;
            lock.unlock();
            emit DownloadConfigSuccessful();
        }
        return true;
    }

    // The same OK reply has two meanings: in a salted login it brings the salt, in a plain login
    // it is already the acceptance. mPlainLogin tells them apart.
    if (current == M_AUTHENTICATE && ok && !mPlainLogin) {
        // Cleared before the second step, so that SetRequestMethod does not report an overwritten
        // request.
        mCurrentRequest = 0;
        const bool sent = AuthenticatePart2(message);
        if (sent)
            return true;
        mFailureReason = kFailLogin;
        lock.unlock();
        emit AuthenticationFailed();
        return true;
    }
    if (current == M_AUTHENTICATE || current == M_AUTHENTICATE_PART2 || current == M_AUTHENTICATE_BY_TOKEN) {
        mCurrentRequest = 0;
        if (!ok)
            mFailureReason = kFailLogin;
        lock.unlock();
        if (ok)
            emit Authenticated();
        else
            emit AuthenticationFailed();
        return true;
    }

    // 264: a token, or a failure code with the unit's text.
    mCurrentRequest = 0;
    lock.unlock();
    std::string unitText;
    if (ok) {
        // The reply is 64 raw token bytes followed by a NUL-ended text, so the shortest valid one
        // has 65 bytes. A damaged reply is passed on as a lost connection with empty texts.
        if (message.GetLength() < kLoginTokenLength || !ReadText(message, kLoginTokenLength, unitText)) {
            DEBUG_ERR_TRACE("Login token reply of %d bytes is damaged", int(message.GetLength()));
            emit LoginTokenFailure(FAIL_CONNECTION_LOST, unitText, std::string());
            return true;
        }
        emit LoginTokenReceived(QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), kLoginTokenLength),
                                unitText);
        return true;
    }
    const auto code = eReplyFailureCodes(message.GetDataBufferUWORD(0));
    std::string fallback;
    // The text starts after the two-byte code, and the fallback behind the text's NUL. With "Desk"
    // in bytes 2 to 5 and its NUL at 6, the fallback starts at 4 + 3 = 7. Only
    // FAIL_NO_TOKEN_SUPPORT brings a fallback.
    if (message.GetLength() < 2 || !ReadText(message, 2, unitText) ||
        (code == FAIL_NO_TOKEN_SUPPORT && !ReadText(message, int(unitText.size()) + 3, fallback))) {
        DEBUG_ERR_TRACE("Login token failure reply of %d bytes is damaged", int(message.GetLength()));
        unitText.clear();
        fallback.clear();
    }
    emit LoginTokenFailure(code, unitText, fallback);
    return true;
}

// Handles messages that the service sends without a matching current request. Only
// EntrypointMessage calls it, after checking the sender and the method range. Damaged notices are
// dropped and change no state.
void cCustomControllerConfigClient::HandleNotice(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_MANAGER_STATUS: {
        if (message.GetLength() != 2) {
            DEBUG_ERR_TRACE("M_MANAGER_STATUS of %d bytes ignored", int(message.GetLength()));
            return;
        }
        const UWORD status = message.GetDataBufferUWORD(0);
        cRequestGuard lock(*this);
        if (!mUploadInProgress) {
            DEBUG_ERR_TRACE("M_MANAGER_STATUS received when no upload in progress");
            return;
        }
        // Clearing the flag also stops ContinueUpload, so chunks not yet sent are dropped when the
        // service refuses early.
        mUploadInProgress = false;
        if (status == STATUS_OK) {
            lock.unlock();
            emit UploadConfigSuccessful();
            return;
        }
        mFailureReason = status == STATUS_UPLOAD_IN_PROGRESS ? kFailUploadBusy : kFailTransfer;
        lock.unlock();
        emit UploadConfigFailed();
        return;
    }
    case M_CONFIG_UPDATED: emit ConfigUpdated(); return;
    case M_SCENE_CHANGED: emit SceneChanged(); return;
    case M_UPLOAD_PROGRESS: {
        if (message.GetLength() < 4)
            return;
        const UWORD sequence = message.GetDataBufferUWORD(0);
        const UWORD last = message.GetDataBufferUWORD(2);
        // Keeps the progress at 1 or below. Sequence 1 with last index 3 gives 2 / 4 = 0.5.
        if (sequence > last)
            return;
        emit UploadProgress(float(sequence + 1) / float(last + 1));
        return;
    }
    case M_NAME_PARAM_REPLY: {
        QByteArray id;
        UWORD status = 0;
        tNameParamEntries entries;
        if (!ReadNameParamReply(message, id, status, entries)) {
            DEBUG_ERR_TRACE("Damaged name-param reply of %d bytes", int(message.GetLength()));
            return;
        }
        // The first four bytes are the id that RequestNetObjectNameAndParameter sent, by which the
        // slot finds the waiting listener.
        AddToNetObjectNameAndParameterQueue(unsigned(message.GetDataBufferULONG(0)), status, entries);
        return;
    }
    case M_NAME_PARAM_UPDATE: {
        std::string path;
        UWORD status = 0;
        tNameParamEntries entries;
        if (!ReadNameParamUpdate(message, path, status, entries)) {
            DEBUG_ERR_TRACE("Damaged name-param update of %d bytes", int(message.GetLength()));
            return;
        }
        AddToNetObjectNameAndParameterUpdateQueue(path, status, entries);
        return;
    }
    default: return;
    }
}

void cCustomControllerConfigClient::EntrypointMessage(cVNNetMessage& message)
{
    if (HandleRequestReply(message))
        return;
    const UWORD method = message.GetMethod();
    bool fromService = false;
    {
        cRequestGuard lock(*this);
        fromService = message.GetConnectionId() == mServiceConnectionId && message.GetSource() == mServiceHandle;
    }
    // A new notice needs a method number inside this range to reach HandleNotice. Messages from
    // other senders go to the base class even when their number fits.
    if (fromService && method >= M_MANAGER_STATUS && method <= M_UPLOAD_PROGRESS) {
        HandleNotice(message);
        return;
    }
    cSeekObject::EntrypointMessage(message);
}

void cCustomControllerConfigClient::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    bool downloadFailed = false;
    bool uploadFailed = false;
    {
        cRequestGuard lock(*this);
        // The base class is told of every connection, but only the loss of the service's own one
        // counts as a failure here.
        if (connectionId != mServiceConnectionId)
            return;
        mFailureReason = kFailConnection;
        downloadFailed = mCurrentRequest == M_GET_RUNNER_CONFIG || mCurrentRequest == M_GET_FULL_CONFIG;
        // At most one specific failure follows the general signal, and a download takes precedence
        // over an upload. The choice is made under the lock and the signals are emitted after it.
        uploadFailed = !downloadFailed && mUploadInProgress;
    }
    emit ConnectionTerminated();
    if (downloadFailed)
        emit DownloadConfigFailed();
    else if (uploadFailed)
        emit UploadConfigFailed();
}

// The three numbers are the version that VersionManagerCheckComplete compares with the service's
// minimum.
cEditorCustomControllerConfigClient::cEditorCustomControllerConfigClient(const char* name, bool allowPlainLogin)
    : cCustomControllerConfigClient(name, {{1, 3, 0}}, allowPlainLogin)
{
}

cEditorCustomControllerConfigClient::~cEditorCustomControllerConfigClient() = default;

void cEditorCustomControllerConfigClient::ClearDownloadedConfigDataStorage()
{
    // The storage has its own lock. The base class calls in with the request lock already held, so
    // the order is request lock first, storage lock second.
    std::lock_guard<std::mutex> lock(mStorageLock);
    mDownloadedData.clear();
}

bool cEditorCustomControllerConfigClient::AddToDownloadedConfigDataStorage(const char* data, int length)
{
    std::lock_guard<std::mutex> lock(mStorageLock);
    // The sum is made in 64 bits so that it cannot overflow an int. The check comes before the
    // append, so a refused chunk leaves the stored data unchanged, and the false result makes
    // HandleRequestReply end the download.
    if (length < 0 || qint64(mDownloadedData.size()) + length > kMaxConfigDocumentBytes) {
        DEBUG_ERR_TRACE("Downloaded configuration passes %lld bytes", static_cast<long long>(kMaxConfigDocumentBytes));
        return false;
    }
    mDownloadedData.append(data, length);
    return true;
}

} // namespace CustomController
