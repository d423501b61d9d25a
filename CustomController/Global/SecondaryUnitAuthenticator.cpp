/*
 * Logs a runner in to a second unit by means of a random token that both of them receive. The work
 * is a chain of steps: a ping, a seek for the remote service, a version check, then three requests
 * that each wait for the reply to the one before. Ticks carry the chain past the ping and the
 * version check, and incoming messages carry it through the requests, with mCurrentRequest telling
 * which reply is due. Success and failure both end in Finish, and the steps test mFinished so that
 * a late result does nothing more.
 */
#include "CustomController/Global/SecondaryUnitAuthenticator.h"

#include "CustomController/Global/ConfigManager.h"
#include "CustomController/Global/ConfigManagerVersion.h"
#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/NetworkConnection.h"

#include <QtCore/QRandomGenerator>

#include <cstring>

namespace CustomController {

namespace {

/// Relays made so far; names the next one. Syscall thread only.
unsigned gRelayCounter = 0;

/// The NUL-terminated Base64 text at offset 0, decoded; false when it is not terminated or not
/// valid Base64 (the second unit's reply is outside input).
bool ReadBase64Text(const cVNNetMessage& message, QByteArray& bytes)
{
    // The search for the NUL stays within the message length, and an empty message counts as not
    // terminated. Bytes behind the NUL are ignored: for "QUJD" plus NUL the length is 5, the NUL
    // is at offset 4, and the four characters before it decode to three bytes.
    const int length = int(message.GetLength());
    const char* start = reinterpret_cast<const char*>(message.GetDataBuffer());
    const void* nul = length > 0 ? std::memchr(start, 0, size_t(length)) : nullptr;
    if (nul == nullptr)
        return false;
    const QByteArray text(start, int(static_cast<const char*>(nul) - start));
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Empty text is valid Base64 for no bytes, so it needs its own test. The caller's bytes are
    // left untouched on failure.
    if (!result || result.decoded.isEmpty())
        return false;
    bytes = result.decoded;
    return true;
}

// The text passes as a C string and would end at an embedded NUL. The raw token, which may hold
// zero bytes, is therefore appended with AppendDataBufferUBYTES instead.
void AppendText(cVNNetMessage& message, const QByteArray& text)
{
    message.AppendDataBufferString(text.constData());
}

} // namespace

// The suffix counts up from _0, so relays that exist at the same time have different names.
std::string cSecondaryUnitAuthenticator::GetNextNetObjectName()
{
    return std::string(kNamePrefix) + "_" + std::to_string(gRelayCounter++);
}

// The password arrives already hashed, as Base64, and is decoded to raw bytes because SaltHash
// works on those; the user name is fixed and hashed here. The ping waits for Start.
cSecondaryUnitAuthenticator::cSecondaryUnitAuthenticator(UWORD runnerConnectionId, UWORD runnerHandle,
                                                         UWORD serviceHandle, const std::string& unitNameOrIpAddress,
                                                         const std::string& ipAddress,
                                                         const std::string& passwordHashBase64,
                                                         const sTcpPingSettings& ping)
    : cSeekObject(GetNextNetObjectName().c_str(), 0, true, 0)
    , mRunnerConnectionId(runnerConnectionId)
    , mRunnerHandle(runnerHandle)
    , mServiceHandle(serviceHandle)
    , mUnitText(unitNameOrIpAddress)
    , mIpAddress(ipAddress)
    , mUserNameHash(cConfigManager::Hash(QByteArrayLiteral("Admin")))
    , mPasswordHash(QByteArray::fromBase64(QByteArray::fromStdString(passwordHashBase64)))
    , mPingSettings(ping)
    , mToken(kTokenLength, '\0')
{
    // Work comes only with the ping's result and the version answer, each of which asks a tick.
    SetTicksOnRequest();
    mVersionClient.reset(new cConfigManagerVersionClient(GetVersionClientNetObjectName().c_str()));
    // The lambda only asks for a tick, so the result is handled in ActionTick and not inside the
    // client's own signal. It captures this without a context object, so the connection lasts as
    // long as the client does.
    QObject::connect(mVersionClient.get(), &cConfigManagerVersionClient::VersionCheckCompleteSignal,
                     [this] { RequestOwnTick(); });
    // From the system's generator: a token that can be guessed is a login to the second unit.
    QRandomGenerator::system()->generate(mToken.begin(), mToken.end());
}

// The ping and the version client are destroyed while the relay is still whole, because the
// lambdas connected to their signals capture it.
cSecondaryUnitAuthenticator::~cSecondaryUnitAuthenticator()
{
    Unregister();
    mPing.reset();
    mVersionClient.reset();
    // Only a connection the relay opened itself goes: one a runner or the editor uses stays.
    if (!mConnectionReused && !mAddressConnectionExisted && mRemoteConnectionId != 0xFFFF) {
        // The id is 0xFFFF when the second unit was not found or its connection has already ended.
        // The cast gives null for a missing table as well as for another kind of table, and then
        // nothing is closed.
        if (auto* table = dynamic_cast<cNetworkConnection*>(GetConnectionTableInterface()))
            table->DisconnectConnectionID(mRemoteConnectionId);
    }
}

std::string cSecondaryUnitAuthenticator::GetVersionClientNetObjectName() const
{
    return std::string(NameText()) + "_ManagerVersionSeek";
}

void cSecondaryUnitAuthenticator::Start()
{
    mPing.reset(new cTestDottedIPAddress(nullptr, mIpAddress, mPingSettings));
    // The result is set on the ping's thread; the relay reads it at its next tick.
    QObject::connect(mPing.get(), &cTestDottedIPAddress::FinishedSignal, [this] { RequestOwnTick(); });
    // Started after the connect, so that a result which comes at once still asks for a tick.
    mPing->Start();
}

void cSecondaryUnitAuthenticator::ActionTick()
{
    // A set mPing marks the ping stage. TcpPingFinished clears it, which lets later ticks reach
    // the version check; a tick that comes before a result does nothing.
    if (mPing) {
        if (mPing->GetState() != cTestDottedIPAddress::eRunning)
            TcpPingFinished();
    } else if (mAwaitingVersionCheck && mVersionClient->CheckComplete()) {
        VersionManagerCheckComplete();
    }
}

// Depends on mConnectionReused, so it is valid only once TcpPingFinished has set that. The seek
// and the version check both use it and so address the unit in the same way.
std::string cSecondaryUnitAuthenticator::RemotePrefix() const
{
    return mConnectionReused ? mUnitText : mIpAddress;
}

void cSecondaryUnitAuthenticator::TcpPingFinished()
{
    // Read before the reset, which destroys the object holding the state.
    const cTestDottedIPAddress::eState state = mPing->GetState();
    mPing.reset();
    if (mFinished)
        return; // the runner went while the ping ran
    if (state != cTestDottedIPAddress::eConnected) {
        SendFailMessage(FAIL_UNIT_NOT_REACHABLE);
        return;
    }
    cConnectionTableInterface* table = GetConnectionTableInterface();
    // Both lookups must come before the seek, which can open a connection itself. Afterwards the
    // destructor could not tell that connection from one that was there before.
    mConnectionReused = table != nullptr && table->GetConnectionIDFromHostName(mUnitText) != 0xFFFF;
    mAddressConnectionExisted = table != nullptr && table->GetConnectionIDFromHostName(mIpAddress) != 0xFFFF;
    const std::string path = RemotePrefix() + "/" + cConfigManager::kName;
    SeekObject(path.c_str());
}

void cSecondaryUnitAuthenticator::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    if (mFinished)
        return;
    // A connection id of 0xFFFF reports that the seek found nothing.
    if (connectionId == 0xFFFF) {
        SendFailMessage(FAIL_UNIT_NOT_REACHABLE);
        return;
    }
    mRemoteConnectionId = connectionId;
    mRemoteHandle = handle;
    // Set before the client starts, so that a tick finds the flag however early the answer comes.
    mAwaitingVersionCheck = true;
    mVersionClient->StartSeek(RemotePrefix());
}

void cSecondaryUnitAuthenticator::VersionManagerCheckComplete()
{
    mAwaitingVersionCheck = false;
    if (mFinished)
        return;
    const cConfigManagerVersionClient::tVersion minimum = mVersionClient->ClientAppMinVersion();
    // The three parts are packed into one number for the comparison; a version equal to the
    // minimum passes. This test comes first, so a client that is too old gets this code whatever
    // the manager's version is.
    if (mOwnClientVersion < ToVersionLong(minimum[0], minimum[1], minimum[2])) {
        SendFailMessage(FAIL_CLIENT_TOO_OLD);
        return;
    }
    if (mVersionClient->ManagerVersion() < 1) {
        SendFailMessage(FAIL_NO_TOKEN_SUPPORT);
        return;
    }
    SendRequestToRemoteUnit(M_AUTHENTICATE);
}

void cSecondaryUnitAuthenticator::SetRequestMethod(UWORD method)
{
    // Zero means that no request is open. An overlap is only traced and the new method still
    // replaces the old one, so requests have to go out one at a time.
    if (method != 0 && mCurrentRequest != 0)
        DEBUG_ERR_TRACE("Overwriting existing request method %d", int(mCurrentRequest));
    mCurrentRequest = method;
}

void cSecondaryUnitAuthenticator::SendRequestToRemoteUnit(UWORD method)
{
    mReplyMessage.SetConnectionId(mRemoteConnectionId);
    mReplyMessage.SetDestination(mRemoteHandle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(method);
    // The same message object serves every request and every answer to the runner, so the payload
    // of its last use is dropped first.
    mReplyMessage.SetLength(0);
    // Recorded before the send, so that the reply is recognised however soon it arrives.
    SetRequestMethod(method);
    SyscallSendMessage(mReplyMessage);
}

void cSecondaryUnitAuthenticator::EntrypointMessage(cVNNetMessage& message)
{
    if (HandleRequestReply(message))
        return;
    cSeekObject::EntrypointMessage(message);
}

// Returns false for a message that is not the awaited reply, which EntrypointMessage then hands to
// the base class.
bool cSecondaryUnitAuthenticator::HandleRequestReply(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if ((method != M_REPLY_OK && method != M_REPLY_FAIL) ||
        (mCurrentRequest != M_AUTHENTICATE && mCurrentRequest != M_AUTHENTICATE_PART2 &&
         mCurrentRequest != M_SET_RUNNER_LOGIN_TOKEN))
        return false;
    // Only the second unit's service answers these requests.
    if (message.GetConnectionId() != mRemoteConnectionId || message.GetSource() != mRemoteHandle)
        return false;
    // The method is copied and cleared before the next step runs, because that step records its
    // own request. Clearing it afterwards would wipe the new one, and its reply would go
    // unrecognised.
    const UWORD request = mCurrentRequest;
    SetRequestMethod(0);
    if (mFinished)
        return true;
    if (method == M_REPLY_FAIL) {
        // A refusal of either login step gives the same code; only the token step has its own.
        SendFailMessage(request == M_SET_RUNNER_LOGIN_TOKEN ? FAIL_TOKEN_REFUSED : FAIL_LOGIN_REFUSED);
        return true;
    }
    switch (request) {
    case M_AUTHENTICATE: AuthenticatePart2(message); break;
    case M_AUTHENTICATE_PART2: SendLoginTokenToUnit(); break;
    // The test at the top lets three methods through, so only M_SET_RUNNER_LOGIN_TOKEN is left
    // here.
    default: SendLoginTokenToClient(); break;
    }
    return true;
}

void cSecondaryUnitAuthenticator::AuthenticatePart2(const cVNNetMessage& saltReply)
{
    QByteArray salt;
    if (!ReadBase64Text(saltReply, salt)) {
        DEBUG_ERR_TRACE("Salt reply from %s is no Base64 text: %d bytes", mUnitText.c_str(),
                        int(saltReply.GetLength()));
        SendFailMessage(FAIL_LOGIN_REFUSED);
        return;
    }
    mReplyMessage.SetConnectionId(mRemoteConnectionId);
    mReplyMessage.SetDestination(mRemoteHandle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(M_AUTHENTICATE_PART2);
    mReplyMessage.SetLength(0);
    // The user name's hash goes first, then the password's, both salted with the bytes just
    // received. Base64 holds no NUL, so each fits a C string.
    AppendText(mReplyMessage, cConfigManager::SaltHash(mUserNameHash, salt).toBase64());
    AppendText(mReplyMessage, cConfigManager::SaltHash(mPasswordHash, salt).toBase64());
    SetRequestMethod(M_AUTHENTICATE_PART2);
    SyscallSendMessage(mReplyMessage);
}

QString cSecondaryUnitAuthenticator::RunnerAddress(UWORD connectionId)
{
    return RemoteAddressOfConnection(connectionId);
}

void cSecondaryUnitAuthenticator::SendLoginTokenToUnit()
{
    const QString runnerAddress = RunnerAddress(mRunnerConnectionId);
    // The second unit is given the token together with the runner's address, so without an address
    // no token is sent.
    if (runnerAddress.isEmpty()) {
        SendFailMessage(FAIL_NO_RUNNER_ADDRESS);
        return;
    }
    mReplyMessage.SetConnectionId(mRemoteConnectionId);
    mReplyMessage.SetDestination(mRemoteHandle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(M_SET_RUNNER_LOGIN_TOKEN);
    mReplyMessage.SetLength(0);
    // The token has a fixed length and leads the payload, so the text behind it starts at offset
    // kTokenLength.
    mReplyMessage.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(mToken.constData()), UWORD(kTokenLength));
    AppendText(mReplyMessage, runnerAddress.toUtf8());
    SetRequestMethod(M_SET_RUNNER_LOGIN_TOKEN);
    SyscallSendMessage(mReplyMessage);
}

// Runs only after the second unit has accepted the token, so the runner does not receive one that
// the unit has yet to learn.
void cSecondaryUnitAuthenticator::SendLoginTokenToClient()
{
    if (mRunnerConnectionId != 0xFFFF) {
        mReplyMessage.SetConnectionId(mRunnerConnectionId);
        mReplyMessage.SetDestination(mRunnerHandle);
        // The answer carries the service's handle as its source, not the relay's own.
        mReplyMessage.SetSource(mServiceHandle);
        mReplyMessage.SetMethod(M_REPLY_OK);
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(mToken.constData()), UWORD(kTokenLength));
        AppendText(mReplyMessage, QByteArray::fromStdString(mUnitText));
        SyscallSendMessage(mReplyMessage);
    }
    Finish();
}

// Ends the relay as well as answering, so callers return straight after it. The payload starts
// with the code, followed by the unit's text as the runner's side gave it to the relay.
void cSecondaryUnitAuthenticator::SendFailMessage(eReplyFailureCodes code)
{
    if (mRunnerConnectionId != 0xFFFF) {
        mReplyMessage.SetConnectionId(mRunnerConnectionId);
        mReplyMessage.SetDestination(mRunnerHandle);
        mReplyMessage.SetSource(mServiceHandle);
        mReplyMessage.SetMethod(M_REPLY_FAIL);
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUWORD(code);
        AppendText(mReplyMessage, QByteArray::fromStdString(mUnitText));
        // An older unit takes the hashed password itself: the runner logs in with it directly.
        if (code == FAIL_NO_TOKEN_SUPPORT)
            AppendText(mReplyMessage, mPasswordHash.toBase64());
        SyscallSendMessage(mReplyMessage);
    }
    Finish();
}

// Only sets the flag and asks for a tick, since callers are still running inside the relay. A
// second call does no harm.
void cSecondaryUnitAuthenticator::Finish()
{
    mFinished = true;
    // The service deletes finished relays at its next tick.
    RequestTick();
}

void cSecondaryUnitAuthenticator::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    if (connectionId == mRemoteConnectionId) {
        // Cleared so that the destructor does not disconnect an id whose connection is already
        // gone.
        mRemoteConnectionId = 0xFFFF;
        if (!mFinished)
            SendFailMessage(FAIL_CONNECTION_LOST);
    }
    if (connectionId == mRunnerConnectionId) {
        // Cleared before finishing, so that nothing more is addressed to the runner.
        mRunnerConnectionId = 0xFFFF;
        Finish();
    }
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
}

} // namespace CustomController
