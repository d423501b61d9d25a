/*
 * Lets a client learn, before login, which login form the configuration service speaks and the
 * lowest client version it accepts. The service side answers one request with five bytes. The
 * client side seeks that object, asks it once when found, stores both values under a lock and then
 * signals. A failed seek, a refusal or a short reply stores manager version -1 and the default
 * minimum instead.
 */
#include "CustomController/Global/ConfigManagerVersion.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

namespace CustomController {

// Both arrays are bound to references below, by the range-for and by SetData, so before C++17 they
// need these definitions outside the class to link.
constexpr std::array<UBYTE, 3> cConfigManagerVersion::kMinimumClientVersion;
constexpr cConfigManagerVersionClient::tVersion cConfigManagerVersionClient::kDefaultMinimumClientVersion;

cConfigManagerVersion::cConfigManagerVersion(const char* name)
    : cNetObject(name, 0, false, false)
{
}

cConfigManagerVersion::~cConfigManagerVersion()
{
    // Runs before the base destructors, so the object is unregistered while its own overrides are
    // still in place.
    Unregister();
}

void cConfigManagerVersion::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_GET_MANAGER_VERSION) {
        ReplyWithManagerVersion(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cConfigManagerVersion::ReplyWithManagerVersion(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    // The reply message is a reused member, so its old payload is dropped before appending. The
    // result is 2 + 3 = 5 bytes, the kReplyLength that the client checks for.
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUWORD(kManagerVersion);
    for (UBYTE byte : kMinimumClientVersion)
        mReplyMessage.AppendDataBufferUBYTE(byte);
    SyscallSendMessage(mReplyMessage);
}

cConfigManagerVersionClient::cConfigManagerVersionClient(const char* name)
    : QObject(nullptr)
    , cSeekObject(name, 0, false, 0)
{
}

cConfigManagerVersionClient::~cConfigManagerVersionClient()
{
    Unregister();
}

bool cConfigManagerVersionClient::StartSeek(const std::string& unitName)
{
    // Cleared before the seek starts, so an earlier check cannot pass for this one. The stored
    // versions stay until the new outcome replaces them.
    mCheckComplete = false;
    const std::string path =
        unitName.empty() ? std::string(cConfigManagerVersion::kName) : unitName + "/" + cConfigManagerVersion::kName;
    return SeekObject(path.c_str());
}

int cConfigManagerVersionClient::ManagerVersion() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mManagerVersion;
}

cConfigManagerVersionClient::tVersion cConfigManagerVersionClient::ClientAppMinVersion() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mMinimumClientVersion;
}

void cConfigManagerVersionClient::SetData(int managerVersion, const tVersion& minimumClientVersion)
{
    std::lock_guard<std::mutex> lock(mLock);
    mManagerVersion = managerVersion;
    mMinimumClientVersion = minimumClientVersion;
}

bool cConfigManagerVersionClient::ClientVersionAccepted(const tVersion& ownVersion) const
{
    // With a minimum of 1.3.0, which is 66304, version 1.2.255 gives 66303 and is refused, while
    // 1.3.0 itself is accepted.
    return VersionNumber(ownVersion) >= VersionNumber(ClientAppMinVersion());
}

void cConfigManagerVersionClient::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    // Connection 0xFFFF means the seek found nothing; the check still completes, so a waiting
    // owner gets its signal.
    if (connectionId == 0xFFFF) {
        SetData(-1, kDefaultMinimumClientVersion);
        Complete();
        return;
    }
    mVersionConnectionId = connectionId;
    mVersionHandle = handle;
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(cConfigManagerVersion::M_GET_MANAGER_VERSION);
    mReplyMessage.SetLength(0);
    // Set before the send, so that the answer is already recognised whenever it arrives.
    mAwaitingReply = true;
    SyscallSendMessage(mReplyMessage);
}

void cConfigManagerVersionClient::EntrypointMessage(cVNNetMessage& message)
{
    // Only the object asked may end the check; anything else is the base's as usual.
    if (!mAwaitingReply || message.GetConnectionId() != mVersionConnectionId || message.GetSource() != mVersionHandle) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (message.GetMethod() == M_REPLY_OK) {
        // The length is checked before the fixed offsets are read; bytes beyond the fifth are
        // ignored.
        if (message.GetLength() >= cConfigManagerVersion::kReplyLength) {
            SetData(int(message.GetDataBufferUWORD(0)),
                    tVersion{
                        {message.GetDataBufferUBYTE(2), message.GetDataBufferUBYTE(3), message.GetDataBufferUBYTE(4)}});
        } else {
            // A short answer is no answer: the client falls back as for a refusal.
            DEBUG_ERR_TRACE("Manager version reply too short: %d bytes", int(message.GetLength()));
            SetData(-1, kDefaultMinimumClientVersion);
        }
    } else if (message.GetMethod() == M_REPLY_FAIL) {
        SetData(-1, kDefaultMinimumClientVersion);
    }
    // From here a second message from the same object goes to the base and cannot signal
    // completion again.
    mAwaitingReply = false;
    Complete();
}

void cConfigManagerVersionClient::Complete()
{
    // Set before the signal, so a directly connected slot already sees CheckComplete() as true.
    mCheckComplete = true;
    emit VersionCheckCompleteSignal();
}

} // namespace CustomController
