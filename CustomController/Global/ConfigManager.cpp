#include "CustomController/Global/ConfigManager.h"

#include "Common/Misc/ConstantTimeCompare.h"
#include "CustomController/Global/ConfigManagerVersion.h"
#include "CustomController/Global/ReplyWorkerThread.h"
#include "CustomController/Global/SecondaryUnitAuthenticator.h"
#include "CustomController/Global/UserListServer.h"
#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/NetworkConnection.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QHostAddress>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace CustomController {

namespace {

/// The NUL-terminated text at offset, when a NUL ends it inside the payload.
bool ReadText(const cVNNetMessage& message, int offset, QByteArray& text)
{
    const int length = int(message.GetLength());
    if (offset < 0 || offset >= length)
        return false;
    const char* start = reinterpret_cast<const char*>(message.GetDataBuffer()) + offset;
    const void* nul = std::memchr(start, 0, size_t(length - offset));
    if (nul == nullptr)
        return false;
    text = QByteArray(start, int(static_cast<const char*>(nul) - start));
    return true;
}

QByteArray PayloadBytes(const cVNNetMessage& message, int offset, int count)
{
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()) + offset, count);
}

/// Strict Base64: a damaged text decodes to nothing rather than to a guess.
bool DecodeBase64(const QByteArray& text, QByteArray& bytes)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    bytes = result.decoded;
    return true;
}

} // namespace

cConfigManager::cConfigManager(UWORD currentScene, UWORD numberOfScenes, const QString& configPath,
                               std::mutex* configFileLock)
    : cNetObject(kName, kNumberOfParameters, true, false)
    , mCurrentScene(currentScene)
    , mConfigPath(configPath)
    , mConfigFileLock(configFileLock)
    , mLoginThrottle(
          "Custom controller login", [this](const cPasswordThrottle::sGuess& login) { return CheckLogin(login); },
          [this](const cPasswordThrottle::sGuess& login) {
              SendNotice(M_REPLY_FAIL, login.mConnectionId, login.mSource);
          })
{
    // Work comes only with a scene change: the tick rests otherwise.
    SetTicksOnDemand();
    mReplyWorker.reset(new cReplyWorkerThread(currentScene, numberOfScenes, configPath, configFileLock));
    mReplyWorker->start(QThread::InheritPriority);
    CheckForAllowUserLists();
    mUserListServer.reset(new cUserListServer(cUserListServer::kName, this));
    mVersionObject.reset(new cConfigManagerVersion(cConfigManagerVersion::kName));
}

cConfigManager::~cConfigManager()
{
    Unregister();
    mReplyWorker.reset();
    mUserListServer.reset();
    mVersionObject.reset();
    mSecondaryUnitAuthenticators.clear();
    if (UploadOpen())
        AbandonUpload();
}

QByteArray cConfigManager::Hash(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Keccak_512);
}

QByteArray cConfigManager::SaltHash(const QByteArray& data, const QByteArray& salt)
{
    QByteArray mixed = data;
    const int n = qMin(mixed.size(), salt.size());
    for (int i = 0; i < n; ++i)
        mixed[i] = char(mixed.at(i) ^ salt.at(i));
    return Hash(mixed);
}

void cConfigManager::Reply(const cVNNetMessage& request, UWORD method)
{
    AddressReplyTo(request, method);
    mReplyMessage.SetLength(0);
    SyscallSendMessage(mReplyMessage);
}

const sAuthenticationItem* cConfigManager::Authenticated(UWORD connectionId, UWORD source) const
{
    const auto found = mAuthenticationTable.find(sAuthenticationItem{connectionId, source, 0});
    return found == mAuthenticationTable.end() ? nullptr : &*found;
}

void cConfigManager::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_GET_RUNNER_CONFIG: ReplyToGetRunnerConfig(message); return;
    case M_GET_FULL_CONFIG: ReplyToGetFullConfig(message); return;
    case M_STORE_CONFIG: StoreConfig(message); return;
    case M_REQUEST_NAME_PARAM: ReplyToRequestNameParam(message); return;
    case M_AUTHENTICATE: Authenticate(message); return;
    case M_FORGET_NAME_PARAM: ForgetNameParam(message); return;
    case M_ADD_SYNC_CLIENT:
        if (Authenticated(message.GetConnectionId(), message.GetSource()))
            AddSyncClientToInformList(message.GetConnectionId(), message.GetSource());
        return;
    case M_AUTHENTICATE_PART2: AuthenticatePart2(message); return;
    case M_GET_RUNNER_LOGIN_TOKEN: GetRunnerLoginToken(message); return;
    case M_SET_RUNNER_LOGIN_TOKEN: SetRunnerLoginToken(message); return;
    case M_AUTHENTICATE_BY_TOKEN: AuthenticateByToken(message); return;
    case M_ADD_RUNNER_TO_INFORM_LIST: AddRunnerToInformList(message); return;
    case P_LAST_SCENE_RECALLED: LastSceneRecalledChanged(message); return;
    case P_SCENE_HEADER_CHANGED: SceneHeaderChanged(message); return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cConfigManager::ReplyToGetRunnerConfig(const cVNNetMessage& message)
{
    const sAuthenticationItem* entry = Authenticated(message.GetConnectionId(), message.GetSource());
    const int length = int(message.GetLength());
    if (length <= 2 || length != 3 + 2 * int(message.GetDataBufferUWORD(1))) {
        if (ReportRefusal("Unexpected message size", message))
            DEBUG_ERR_TRACE("Unexpected message size");
        ReplyFail(message);
        return;
    }
    if (entry == nullptr) {
        ReplyFail(message);
        return;
    }
    const UBYTE deviceType = message.GetDataBufferUBYTE(0);
    const UWORD count = message.GetDataBufferUWORD(1);
    std::set<int> held;
    for (int i = 0; i < count; ++i)
        held.insert(int(message.GetDataBufferUWORD(3 + 2 * i)));
    const std::string user = UserName(entry->mUser);
    cVNNetMessage reply;
    reply.SetConnectionId(message.GetConnectionId());
    reply.SetDestination(message.GetSource());
    reply.SetSource(mHandle);
    reply.SetMethod(M_REPLY_OK);
    // Past the worker's bounds a fetch is answered at once (the worker has reported it).
    if (!mReplyWorker->AddRunnerReplyToQueue(reply, deviceType, user, held)) {
        ReplyFail(message);
        return;
    }
    AddRunnerToInformList(message.GetConnectionId(), message.GetSource(), deviceType, user);
}

void cConfigManager::ReplyToGetFullConfig(const cVNNetMessage& message)
{
    const sAuthenticationItem* entry = Authenticated(message.GetConnectionId(), message.GetSource());
    if (message.GetLength() != 0) {
        if (ReportRefusal("Unexpected message size", message))
            DEBUG_ERR_TRACE("Unexpected message size");
        ReplyFail(message);
        return;
    }
    if (entry == nullptr) {
        ReplyFail(message);
        return;
    }
    // The whole file carries every unit's password: the administrator's only (the editor's
    // transfer client logs in as the administrator).
    if (entry->mUser != 0) {
        DEBUG_ERR_TRACE("Full configuration refused to user %u", unsigned(entry->mUser));
        ReplyFail(message);
        return;
    }
    cVNNetMessage reply;
    reply.SetConnectionId(message.GetConnectionId());
    reply.SetDestination(message.GetSource());
    reply.SetSource(mHandle);
    reply.SetMethod(M_REPLY_OK);
    if (!mReplyWorker->AddFullReplyToQueue(reply))
        ReplyFail(message);
}

void cConfigManager::ReplyToRequestNameParam(const cVNNetMessage& message)
{
    const int length = int(message.GetLength());
    if (length <= 5) {
        if (ReportRefusal("Unexpected message size", message))
            DEBUG_ERR_TRACE("Unexpected message size");
        return;
    }
    QByteArray path;
    if (!ReadText(message, 4, path)) {
        if (ReportRefusal("Unexpected message size", message))
            DEBUG_ERR_TRACE("Unexpected message size");
        return;
    }
    if (length != path.size() + 5) {
        if (ReportRefusal("Unexpected message size", message))
            DEBUG_ERR_TRACE("Unexpected message size %d %d", length, path.size() + 5);
        return;
    }
    const QByteArray requestId = PayloadBytes(message, 0, 4);
    UWORD status = 1;
    tNameParamEntries entries;
    if (Authenticated(message.GetConnectionId(), message.GetSource()))
        GetNetObjectNameAndParameter(path.toStdString(), status, entries);
    else
        entries.emplace_back(std::string(), 0);
    AddressReplyTo(message, M_NAME_PARAM_REPLY);
    if (!WriteNameParamReply(mReplyMessage, requestId, status, entries)) {
        DEBUG_ERR_TRACE("Message length error");
        return;
    }
    AddToParameterChangeInformList(message.GetConnectionId(), message.GetSource(), path.toStdString());
    SyscallSendMessage(mReplyMessage);
}

void cConfigManager::ForgetNameParam(const cVNNetMessage& message)
{
    QByteArray path;
    if (!ReadText(message, 0, path)) {
        if (ReportRefusal("Request path not terminated", message))
            DEBUG_ERR_TRACE("Request path not terminated");
        return;
    }
    mParamChangeInformList.erase(
        sParamChangeInformItem{message.GetConnectionId(), message.GetSource(), path.toStdString()});
}

bool cConfigManager::AddToParameterChangeInformList(UWORD connectionId, UWORD source, const std::string& path)
{
    const sParamChangeInformItem item{connectionId, source, path};
    if (mParamChangeInformList.count(item))
        return true;
    const auto first = mParamChangeInformList.lower_bound(sParamChangeInformItem{connectionId, 0, std::string()});
    int held = 0;
    for (auto it = first; it != mParamChangeInformList.end() && it->mConnectionId == connectionId; ++it)
        ++held;
    if (held >= kMaxSubscriptionsPerConnection) {
        if (ReportRefusal("Request path refused", connectionId))
            DEBUG_ERR_TRACE("Request path refused: connection %u already holds %d", unsigned(connectionId), held);
        return false;
    }
    mParamChangeInformList.insert(item);
    return true;
}

void cConfigManager::SendNameParamChangeMessage(const sParamChangeInformItem& client, UWORD status,
                                                const std::list<std::pair<std::string, UWORD>>& entries)
{
    mReplyMessage.SetConnectionId(client.mConnectionId);
    mReplyMessage.SetDestination(client.mSourceHandle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(M_NAME_PARAM_UPDATE);
    if (!WriteNameParamUpdate(mReplyMessage, client.mPath, status, entries))
        return; // reported as "Invalid length" by the writer
    SyscallSendMessage(mReplyMessage);
}

void cConfigManager::Authenticate(const cVNNetMessage& message)
{
    if (message.GetLength() != 0) {
        ReplyFail(message);
        return;
    }
    const sAuthenticationItem pair{message.GetConnectionId(), message.GetSource(), 0xFFFF};
    if (!mSaltTable.count(pair)) {
        // A stranger asking salts from ever new handles must not grow the table: its oldest goes.
        int held = 0;
        auto oldest = mSaltAge.end();
        for (auto it = mSaltAge.lower_bound(sAuthenticationItem{pair.mConnectionId, 0, 0});
             it != mSaltAge.end() && it->first.mConnectionId == pair.mConnectionId; ++it) {
            ++held;
            if (oldest == mSaltAge.end() || it->second < oldest->second)
                oldest = it;
        }
        if (held >= kMaxPendingSaltsPerConnection && oldest != mSaltAge.end()) {
            if (ReportRefusal("Too many pending salts", pair.mConnectionId))
                DEBUG_ERR_TRACE("Too many pending salts on connection %u: oldest dropped",
                                unsigned(pair.mConnectionId));
            mSaltTable.erase(oldest->first);
            mSaltAge.erase(oldest);
        }
    }
    // From the system's generator: a salt that can be predicted lets a recorded login be replayed.
    QByteArray salt(kSaltLength, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    mSaltTable[pair] = salt;
    mSaltAge[pair] = ++mSaltCounter;
    AddressReplyTo(message, M_REPLY_OK);
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferString(salt.toBase64().constData());
    SyscallSendMessage(mReplyMessage);
}

void cConfigManager::AuthenticatePart2(const cVNNetMessage& message)
{
    const sAuthenticationItem pair{message.GetConnectionId(), message.GetSource(), 0xFFFF};
    const auto pending = mSaltTable.find(pair);
    if (pending == mSaltTable.end()) {
        ReplyFail(message);
        return;
    }
    // One salt serves one check, whatever the check's outcome.
    const QByteArray salt = pending->second;
    mSaltTable.erase(pending);
    mSaltAge.erase(pair);

    QByteArray nameText, passwordText, nameHash, passwordHash;
    if (!ReadText(message, 0, nameText) || !ReadText(message, nameText.size() + 1, passwordText) ||
        !DecodeBase64(nameText, nameHash) || !DecodeBase64(passwordText, passwordHash)) {
        if (ReportRefusal("Malformed login", pair.mConnectionId))
            DEBUG_ERR_TRACE("Malformed login from connection %u", unsigned(pair.mConnectionId));
        ReplyFail(message);
        return;
    }
    // Checked in turn per peer address: a wrong password is answered only after a wait that
    // grows with each one, so that a peer cannot try many.
    cPasswordThrottle::sGuess login;
    login.mConnectionId = pair.mConnectionId;
    login.mSource = pair.mSourceHandle;
    login.mFields = {nameHash, passwordHash, salt};
    mLoginThrottle.Submit(login);
    if (mLoginThrottle.HasWork())
        RequestTick();
}

bool cConfigManager::CheckLogin(const cPasswordThrottle::sGuess& login)
{
    const QByteArray& nameHash = login.mFields.at(0);
    const QByteArray& passwordHash = login.mFields.at(1);
    const QByteArray& salt = login.mFields.at(2);
    const UWORD users = NumberOfUserProfiles();
    for (UWORD i = 0; i < users; ++i) {
        if (!UserIsActive(i))
            continue;
        const QByteArray n = SaltHash(Hash(QByteArray::fromStdString(UserName(i))), salt);
        const QByteArray p = SaltHash(Hash(QByteArray::fromStdString(UserPassword(i))), salt);
        // Both compared every time, so the time taken does not tell a right name from a wrong one.
        const bool nameMatches = ConstantTimeEquals(nameHash, n);
        const bool passwordMatches = ConstantTimeEquals(passwordHash, p);
        if (nameMatches & passwordMatches) {
            const sAuthenticationItem pair{login.mConnectionId, login.mSource, 0xFFFF};
            mAuthenticationTable.erase(pair);
            mAuthenticationTable.insert(sAuthenticationItem{pair.mConnectionId, pair.mSourceHandle, i});
            SendNotice(M_REPLY_OK, login.mConnectionId, login.mSource);
            return true;
        }
    }
    return false;
}

void cConfigManager::SetRunnerLoginToken(const cVNNetMessage& message)
{
    const sAuthenticationItem* entry = Authenticated(message.GetConnectionId(), message.GetSource());
    if (entry == nullptr) {
        ReplyFail(message);
        return;
    }
    // A token turns into an administrator login on this unit: only the administrator may mint one
    // (the other unit's relay logs in as the administrator before it sends it).
    if (entry->mUser != 0) {
        DEBUG_ERR_TRACE("Login token refused from user %u", unsigned(entry->mUser));
        ReplyFail(message);
        return;
    }
    QByteArray address;
    if (message.GetLength() < kTokenLength || !ReadText(message, kTokenLength, address) || address.isEmpty() ||
        address.size() > kMaxTokenAddressLength) {
        DEBUG_ERR_TRACE("Malformed login token message: %d bytes", int(message.GetLength()));
        ReplyFail(message);
        return;
    }
    const std::string key = address.toStdString();
    if (int(mLoginTokens.count(key)) >= kMaxTokensPerAddress) {
        DEBUG_ERR_TRACE("Too many login tokens for %s: oldest dropped", key.c_str());
        mLoginTokens.erase(mLoginTokens.lower_bound(key));
    } else if (int(mLoginTokens.size()) >= kMaxLoginTokens) {
        const auto older = [](const auto& a, const auto& b) { return a.second.mSerial < b.second.mSerial; };
        const auto oldest = std::min_element(mLoginTokens.begin(), mLoginTokens.end(), older);
        if (ReportRefusal("Too many login tokens", message))
            DEBUG_ERR_TRACE("Too many login tokens: the oldest, for %s, dropped", oldest->first.c_str());
        mLoginTokens.erase(oldest);
    }
    // A multimap keeps equal keys in the order they were inserted: tokens are tried in that order.
    mLoginTokens.emplace_hint(mLoginTokens.upper_bound(key), key,
                              sLoginToken{PayloadBytes(message, 0, kTokenLength), ++mTokenSerial});
    Reply(message, M_REPLY_OK);
}

bool cConfigManager::ReportRefusal(const char* kind, UWORD connectionId)
{
    return mRefusalReports.Admit(kind, RefusalPeer(connectionId));
}

QString cConfigManager::SenderAddress(UWORD connectionId)
{
    return RemoteAddressOfConnection(connectionId);
}

QString RemoteAddressOfConnection(UWORD connectionId)
{
    // Connection 0 is this process: it has no address, so no token can name it.
    if (connectionId == 0)
        return QString();
    auto* table = dynamic_cast<cNetworkConnection*>(GetConnectionTableInterface());
    if (table == nullptr)
        return QString();
    const std::string host = table->GetHostNameFromConnectionID(connectionId);
    if (host.empty())
        return QString();
    const QHostAddress address = table->GetRemoteAddressFromHostName(host);
    return address.isNull() ? QString() : address.toString();
}

std::string RefusalPeer(UWORD connectionId)
{
    const QString address = RemoteAddressOfConnection(connectionId);
    return address.isEmpty() ? "connection " + std::to_string(connectionId) : address.toStdString();
}

void cConfigManager::GetRunnerLoginToken(const cVNNetMessage& message)
{
    QByteArray unitText, address;
    const bool read = ReadText(message, 0, unitText) && ReadText(message, unitText.size() + 1, address);
    const auto fail = [&](eReplyFailureCodes code) {
        AddressReplyTo(message, M_REPLY_FAIL);
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUWORD(code);
        mReplyMessage.AppendDataBufferString(unitText.constData());
        SyscallSendMessage(mReplyMessage);
    };
    if (Authenticated(message.GetConnectionId(), message.GetSource()) == nullptr) {
        fail(FAIL_NOT_AUTHENTICATED);
        return;
    }
    if (!read) {
        DEBUG_ERR_TRACE("Malformed login token request: %d bytes", int(message.GetLength()));
        ReplyFail(message);
        return;
    }
    std::string password;
    if (!GetAdminPassword(unitText.toStdString(), password)) {
        fail(FAIL_UNIT_NOT_IN_CONFIG);
        return;
    }
    // The relay sends the administrator's hash to the address: only the configured unit's, never
    // one a runner picked.
    const QString expected = ConfiguredUnitAddress(unitText.toStdString());
    if (expected.isEmpty() || expected != QString::fromUtf8(address)) {
        DEBUG_ERR_TRACE("Login token refused: %s is not the address of %s", address.constData(), unitText.constData());
        fail(FAIL_UNIT_NOT_IN_CONFIG);
        return;
    }
    if (!RelayMayStart(message.GetConnectionId())) {
        fail(FAIL_UNIT_NOT_REACHABLE); // not now: the runner may ask again
        return;
    }
    mSecondaryUnitAuthenticators.emplace_back(
        new cSecondaryUnitAuthenticator(message.GetConnectionId(), message.GetSource(), mHandle, unitText.toStdString(),
                                        address.toStdString(), password, mRelayPingSettings));
    mSecondaryUnitAuthenticators.back()->Start();
}

bool cConfigManager::RelayMayStart(UWORD connectionId)
{
    int running = 0;
    int forConnection = 0;
    for (const auto& relay : mSecondaryUnitAuthenticators)
        if (!relay->Finished()) {
            ++running;
            forConnection += relay->RunnerConnectionId() == connectionId;
        }
    if (running < kMaxRelays && forConnection < kMaxRelaysPerConnection)
        return true;
    if (ReportRefusal("Login token relay refused", connectionId))
        DEBUG_ERR_TRACE("Login token relay for connection %u refused: %d relays run, %d of them its own",
                        unsigned(connectionId), running, forConnection);
    return false;
}

QString cConfigManager::ConfiguredUnitAddress(const std::string& unitText)
{
    const QString text = QString::fromStdString(unitText);
    if (nAddressCheck::IsDottedIPv4Address(text))
        return text;
    if (gMultiUnitFinder == nullptr)
        return QString();
    QString found;
    for (const sUnit& unit : gMultiUnitFinder->GetFoundUnits())
        if (unit.mName == text)
            found = QHostAddress(unit.mAddress.toIPv4Address()).toString(); // a later unit of a name wins
    return found;
}

void cConfigManager::AuthenticateByToken(const cVNNetMessage& message)
{
    if (message.GetLength() < kTokenLength) {
        if (ReportRefusal("Unexpected message size", message))
            DEBUG_ERR_TRACE("Unexpected message size");
        ReplyFail(message);
        return;
    }
    const QString address = SenderAddress(message.GetConnectionId());
    if (address.isEmpty()) {
        DEBUG_ERR_TRACE("Token login refused: no address for connection %u", unsigned(message.GetConnectionId()));
        ReplyFail(message);
        return;
    }
    const QByteArray token = PayloadBytes(message, 0, kTokenLength);
    const auto range = mLoginTokens.equal_range(address.toStdString());
    for (auto it = range.first; it != range.second; ++it) {
        if (ConstantTimeEquals(it->second.mToken, token)) {
            mLoginTokens.erase(it);
            mAuthenticationTable.insert(sAuthenticationItem{message.GetConnectionId(), message.GetSource(), 0});
            Reply(message, M_REPLY_OK);
            return;
        }
    }
    ReplyFail(message);
}

void cConfigManager::AddRunnerToInformList(const cVNNetMessage& message)
{
    const sAuthenticationItem* entry = Authenticated(message.GetConnectionId(), message.GetSource());
    if (entry == nullptr)
        return;
    if (message.GetLength() != 1) {
        if (ReportRefusal("Unexpected message size", message))
            DEBUG_ERR_TRACE("Unexpected message size");
        return;
    }
    AddRunnerToInformList(message.GetConnectionId(), message.GetSource(), message.GetDataBufferUBYTE(0),
                          UserName(entry->mUser));
}

void cConfigManager::AddRunnerToInformList(UWORD connectionId, UWORD handle, UBYTE deviceType, const std::string& user)
{
    for (const sRunnerInformItem& runner : mRunnerInformList)
        if (runner.mConnectionId == connectionId && runner.mHandle == handle)
            return;
    mRunnerInformList.push_back(sRunnerInformItem{connectionId, handle, deviceType, user});
}

void cConfigManager::RemoveRunnerFromInformList(UWORD connectionId)
{
    mRunnerInformList.remove_if([&](const sRunnerInformItem& r) { return r.mConnectionId == connectionId; });
}

void cConfigManager::AddSyncClientToInformList(UWORD connectionId, UWORD handle)
{
    for (const auto& client : mSyncClientInformList)
        if (client.first == connectionId && client.second == handle)
            return;
    mSyncClientInformList.emplace_back(connectionId, handle);
}

void cConfigManager::RemoveSyncClientFromInformList(UWORD connectionId)
{
    mSyncClientInformList.remove_if([&](const std::pair<UWORD, UWORD>& c) { return c.first == connectionId; });
}

void cConfigManager::RemoveConnectionFromAuthenticationLookup(UWORD connectionId)
{
    for (auto it = mAuthenticationTable.begin(); it != mAuthenticationTable.end();)
        it = it->mConnectionId == connectionId ? mAuthenticationTable.erase(it) : std::next(it);
}

void cConfigManager::LastSceneRecalledChanged(const cVNNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (message.GetLength() != 2 || !ValidScene(scene)) {
        DEBUG_ERR_TRACE("Scene number refused: %d bytes, %u", int(message.GetLength()), unsigned(scene));
        return;
    }
    if (scene == mCurrentScene)
        return;
    mCurrentScene = scene;
    if (mSceneChangePending)
        mDebounceCount = 0;
    else {
        mSceneChangePending = true;
        mDebounceCount = 0;
    }
    RequestTick();
}

void cConfigManager::SceneHeaderChanged(const cVNNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (message.GetLength() != 2 || !ValidScene(scene)) {
        DEBUG_ERR_TRACE("Scene header refused: %d bytes, %u", int(message.GetLength()), unsigned(scene));
        return;
    }
    if (scene != mCurrentScene)
        return;
    const std::string name = GetSceneName(scene);
    if (name == mLastSceneName)
        return;
    mLastSceneName = name;
    QueueSceneChanged(name);
}

void cConfigManager::QueueSceneChanged(const std::string& name)
{
    mReplyWorker->SetCurrentSceneNumberAndName(mCurrentScene, name, mRunnerInformList, mHandle);
}

void cConfigManager::ActionTick()
{
    // Delayed login answers: the tick is asked for while one waits.
    if (mLoginThrottle.Poll())
        RequestTick();
    // Finished relays go at the first tick that sends no scene notice; a relay that finishes asks
    // for that tick itself.
    const auto finished = [](const std::unique_ptr<cSecondaryUnitAuthenticator>& relay) { return relay->Finished(); };
    if (mSceneChangePending && mDebounceCount == kSceneDebounceTicks) {
        if (std::any_of(mSecondaryUnitAuthenticators.begin(), mSecondaryUnitAuthenticators.end(), finished))
            RequestTick();
    } else {
        mSecondaryUnitAuthenticators.remove_if(finished);
    }
    if (mSceneChangePending) {
        if (mDebounceCount == kSceneDebounceTicks) {
            QueueSceneChanged(GetSceneName(mCurrentScene));
            mSceneChangePending = false;
            mDebounceCount = 0;
            return;
        }
        ++mDebounceCount;
        RequestTick();
    }
}

void cConfigManager::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    RemoveRunnerFromInformList(connectionId);
    RemoveSyncClientFromInformList(connectionId);
    RemoveConnectionFromAuthenticationLookup(connectionId);
    if (UploadOpen() && mUploadConnectionId == connectionId)
        AbandonUpload();
    for (auto it = mParamChangeInformList.begin(); it != mParamChangeInformList.end();)
        it = it->mConnectionId == connectionId ? mParamChangeInformList.erase(it) : std::next(it);
    if (mReplyWorker)
        mReplyWorker->ConnectionEnded(connectionId);
    mLoginThrottle.ConnectionEnded(connectionId);
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cConfigManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    if (sourceMethod != P_CONFIG_FILE_PRESENT) {
        DEBUG_ERR_TRACE("No matching method at this level.");
        return;
    }
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(HasConfigFile() ? 1 : 0);
    SyscallSendMessage(mReplyMessage);
}

bool cConfigManager::HasConfigFile() const
{
    return QFileInfo::exists(mConfigPath);
}

void cConfigManager::UpdatedConfigFile()
{
    const UBYTE present = HasConfigFile() ? 1 : 0;
    cPollLockGuard lock;
    InformOtherObjects(P_CONFIG_FILE_PRESENT, &present, 1);
}

void cConfigManager::CheckForAllowUserLists()
{
    mAllowUserLists = false;
    QFile file(mConfigPath);
    if (!file.exists() || file.size() == 0 || !file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (!reader.isStartElement()) {
        DEBUG_ERR_TRACE("Error reading start element - found %s", reader.tokenString().toUtf8().constData());
        return;
    }
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        if (attribute.name() == QLatin1String("allowUserList")) {
            mAllowUserLists = attribute.value() == QLatin1String("true");
            return;
        }
    }
}

void cConfigManager::SendStatusMessage(eStatusCodes code, UWORD connectionId, UWORD handle)
{
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(M_MANAGER_STATUS);
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUWORD(code);
    SyscallSendMessage(mReplyMessage);
}

void cConfigManager::SendUploadProgressMessage(const cVNNetMessage& chunk, UWORD sequence, UWORD last)
{
    AddressReplyTo(chunk, M_UPLOAD_PROGRESS);
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUWORD(sequence);
    mReplyMessage.AppendDataBufferUWORD(last);
    SyscallSendMessage(mReplyMessage);
}

void cConfigManager::InformRunnersOfConfigUpdate()
{
    for (const sRunnerInformItem& runner : mRunnerInformList) {
        mReplyMessage.SetConnectionId(runner.mConnectionId);
        mReplyMessage.SetDestination(runner.mHandle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(M_CONFIG_UPDATED);
        mReplyMessage.SetLength(0);
        SyscallSendMessage(mReplyMessage);
    }
}

void cConfigManager::InformSyncClientsOfConfigUpdate(UWORD connectionId, UWORD handle)
{
    for (const auto& client : mSyncClientInformList) {
        if (client.first == connectionId || client.second == handle)
            continue;
        mReplyMessage.SetConnectionId(client.first);
        mReplyMessage.SetDestination(client.second);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(M_CONFIG_UPDATED);
        mReplyMessage.SetLength(0);
        SyscallSendMessage(mReplyMessage);
    }
}

void cConfigManager::AbandonUpload()
{
    mUploadConnectionId = kNoUpload;
    if (mUploadFile.isOpen())
        mUploadFile.close();
    // Only the temporary name: after a commit it no longer exists and the configuration is safe.
    QFile::remove(ConfigFileTempFilename());
}

void cConfigManager::StoreConfig(const cVNNetMessage& message)
{
    const UWORD connection = message.GetConnectionId();
    const UWORD source = message.GetSource();
    if (Authenticated(connection, source) == nullptr) {
        SendStatusMessage(STATUS_NOT_AUTHENTICATED, connection, source);
        return;
    }
    const bool fromUploader = UploadOpen() && connection == mUploadConnectionId && source == mUploadSource;
    UWORD sequence = 0, last = 0;
    QByteArray data;
    if (!ReadUploadChunk(message, sequence, last, data)) {
        DEBUG_ERR_TRACE("Upload chunk of %d bytes refused", int(message.GetLength()));
        SendStatusMessage(STATUS_BAD_SEQUENCE, connection, source);
        if (fromUploader)
            AbandonUpload();
        return;
    }
    if (sequence == 0) {
        if (UploadOpen()) {
            SendStatusMessage(STATUS_UPLOAD_IN_PROGRESS, connection, source);
            return;
        }
        if (!CreateTempFile()) {
            SendStatusMessage(STATUS_FAILED, connection, source);
            return;
        }
        mUploadConnectionId = connection;
        mUploadSource = source;
        mUploadNextSequence = 0;
        mUploadLastSequence = last;
        mUploadBytes = 0;
    } else if (!UploadOpen()) {
        DEBUG_ERR_TRACE("Received unexpected sequence number %d", int(sequence));
        return;
    }
    if (connection != mUploadConnectionId || source != mUploadSource) {
        DEBUG_ERR_TRACE("Received unexpected data from connection %d, source %d", int(connection), int(source));
        return;
    }
    if (!mUploadFile.isOpen()) {
        DEBUG_ERR_TRACE("Temp file not open");
        return;
    }
    if (sequence != mUploadNextSequence || last != mUploadLastSequence || sequence > last) {
        DEBUG_ERR_TRACE("Unexpected sequence number %d %d", int(sequence), int(last));
        SendStatusMessage(STATUS_BAD_SEQUENCE, mUploadConnectionId, mUploadSource);
        AbandonUpload();
        return;
    }
    if (mUploadBytes + data.size() > kMaxConfigDocumentBytes) {
        DEBUG_ERR_TRACE("Upload passes %lld bytes", static_cast<long long>(kMaxConfigDocumentBytes));
        SendStatusMessage(STATUS_FAILED, mUploadConnectionId, mUploadSource);
        AbandonUpload();
        return;
    }
    if (mUploadFile.write(data) != data.size()) {
        mUploadFile.close();
        DEBUG_ERR_TRACE("Failed to write to temp file");
        SendStatusMessage(STATUS_FAILED, mUploadConnectionId, mUploadSource);
        AbandonUpload();
        return;
    }
    mUploadBytes += data.size();
    SendUploadProgressMessage(message, sequence, last);
    if (sequence < last) {
        ++mUploadNextSequence;
        return;
    }
    if (!CommitTempFile()) {
        SendStatusMessage(STATUS_FAILED, mUploadConnectionId, mUploadSource);
        AbandonUpload();
        return;
    }
    bool delayed = false;
    if (!ParseNewConfig(delayed)) {
        SendStatusMessage(STATUS_PARSE_FAILED, mUploadConnectionId, mUploadSource);
        AbandonUpload();
        return;
    }
    if (delayed)
        return; // the slot stays held until SendDelayedFinalStatusMessage
    SendDelayedFinalStatusMessage(STATUS_OK);
}

void cConfigManager::SendDelayedFinalStatusMessage(eStatusCodes code)
{
    if (!UploadOpen())
        return;
    SendStatusMessage(code, mUploadConnectionId, mUploadSource);
    InformRunnersOfConfigUpdate();
    InformSyncClientsOfConfigUpdate(mUploadConnectionId, mUploadSource);
    AbandonUpload();
}

bool cConfigManager::CreateTempFile()
{
    if (mUploadFile.isOpen()) {
        DEBUG_ERR_TRACE("Temp file was open");
        mUploadFile.close();
    }
    mUploadFile.setFileName(ConfigFileTempFilename());
    if (mUploadFile.exists() && !mUploadFile.remove()) {
        DEBUG_ERR_TRACE("Unable to delete temp file");
        return false;
    }
    if (!mUploadFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Unable to open temp file");
        return false;
    }
    return true;
}

namespace {

/// fsync of a folder, so that a rename inside it survives a power cut.
bool SyncConfigFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

bool cConfigManager::ReplaceConfigFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool cConfigManager::CommitTempFile()
{
    std::lock_guard<std::mutex> lock(*mConfigFileLock);
    const QString temp = ConfigFileTempFilename();
    // The data reaches the disk before its name replaces the old file: a power cut leaves the
    // old configuration or the new one, never a truncated one.
    const bool written = mUploadFile.flush() && ::fsync(mUploadFile.handle()) == 0;
    mUploadFile.close();
    if (!written) {
        DEBUG_ERR_TRACE("Failed to write to temp file");
        QFile::remove(temp);
        return false;
    }
    // One rename over the old file, never remove-then-rename: a failed step keeps the old one.
    // Nor is the file ever written in place: the reply worker reads on from the file it opened,
    // after it has let the lock go.
    if (!ReplaceConfigFile(temp, mConfigPath)) {
        QFile::remove(temp);
        DEBUG_ERR_TRACE("Unable to move temp file");
        return false;
    }
    if (!SyncConfigFolder(QFileInfo(mConfigPath).absolutePath()))
        DEBUG_ERR_TRACE("Unable to sync the configuration folder");
    // File lock, then poll lock: the worker takes only the file lock.
    UpdatedConfigFile();
    return true;
}

bool cConfigManager::ParseNewConfig(bool& delayed)
{
    CheckForAllowUserLists();
    delayed = false;
    return true;
}

bool cConfigManager::GetAdminPassword(const std::string& unitNameOrIpAddress, std::string& password)
{
    std::lock_guard<std::mutex> lock(*mConfigFileLock);
    QFile file(mConfigPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement()) {
        DEBUG_ERR_TRACE("Error reading start element - found %s", reader.tokenString().toUtf8().constData());
        return false;
    }
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Units")) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("Unit")) {
                reader.skipCurrentElement();
                continue;
            }
            QString name, unitPassword;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name() == QLatin1String("nameOrIpAddress"))
                    name = attribute.value().toString();
                else if (attribute.name() == QLatin1String("password"))
                    unitPassword = attribute.value().toString();
            }
            if (name.toUtf8().toStdString() == unitNameOrIpAddress) {
                if (unitPassword.isEmpty())
                    return false;
                password = unitPassword.toUtf8().toStdString();
                return true;
            }
            reader.skipCurrentElement();
        }
        return false; // later "Units" elements are not read
    }
    return false;
}

} // namespace CustomController
