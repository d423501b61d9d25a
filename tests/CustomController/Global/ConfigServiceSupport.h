#pragma once

#include "CustomController/Global/ConfigManager.h"
#include "CustomController/Global/ReplyWorkerThread.h"
#include "VNNet/Core/PollLock.h"
#include "tests/CustomController/Global/ReplyWorkerSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vntest {

/// A user profile as the unit variant gives it.
struct sFakeUser
{
    std::string name;
    std::string password; // the decimal text of the profile's password hash; empty: none
    bool active = true;
};

/// The service with the unit's answers made up by the test: users, scene names, one resolved
/// path, and (where set) the address of a connection.
class cFakeConfigManager : public CustomController::cConfigManager
{
public:
    cFakeConfigManager(const QString& path, std::mutex* lock, UWORD scene = CustomController::kNoScene)
        : cConfigManager(scene, 500, path, lock)
    {
    }
    ~cFakeConfigManager() override { Unregister(); }

    void GetNetObjectNameAndParameter(const std::string& path, UWORD& status,
                                      std::list<std::pair<std::string, UWORD>>& entries) override
    {
        status = path == "Input 1/Gain" ? 0 : 1;
        if (status == 0)
            entries.emplace_back("Input 1", 4097);
    }
    std::string UserName(UWORD user) override { return user < mUsers.size() ? mUsers[user].name : std::string(); }
    std::string UserPassword(UWORD user) override
    {
        return user < mUsers.size() ? mUsers[user].password : std::string();
    }
    bool UserHasPassword(UWORD user) override { return user < mUsers.size() && !mUsers[user].password.empty(); }
    bool UserIsActive(UWORD user) override { return user < mUsers.size() && mUsers[user].active; }
    UWORD NumberOfUserProfiles() const override { return UWORD(mUsers.size()); }
    std::string GetSceneName(UWORD scene) const override
    {
        const auto found = mSceneNames.find(scene);
        return found == mSceneNames.end() ? "Scene " + std::to_string(scene) : found->second;
    }

    std::vector<sFakeUser> mUsers{{"Admin", "940653622", true},
                                  {"Bob", "111", false},
                                  {"Guest", "", true},
                                  {"Carol", "222", true},
                                  {"Carol", "222", true}};
    std::map<UWORD, std::string> mSceneNames;
    std::map<UWORD, QString> mAddresses;
    /// Upload check and commit as a variant may make them: refuse the rename, refuse the file,
    /// answer later.
    bool mRefuseRename = false;
    bool mAcceptNewConfig = true;
    bool mDelayNewConfig = false;
    int mNewConfigChecks = 0;
    /// Addresses the unit's finder would hold, by unit name.
    std::map<std::string, QString> mFoundUnits;

protected:
    QString ConfiguredUnitAddress(const std::string& unitText) override
    {
        const auto found = mFoundUnits.find(unitText);
        return found == mFoundUnits.end() ? cConfigManager::ConfiguredUnitAddress(unitText) : found->second;
    }
    bool ReplaceConfigFile(const QString& from, const QString& to) override
    {
        return !mRefuseRename && cConfigManager::ReplaceConfigFile(from, to);
    }
    bool ParseNewConfig(bool& delayed) override
    {
        ++mNewConfigChecks;
        cConfigManager::ParseNewConfig(delayed);
        delayed = mDelayNewConfig;
        return mAcceptNewConfig;
    }
    QString SenderAddress(UWORD connectionId) override
    {
        const auto found = mAddresses.find(connectionId);
        return found == mAddresses.end() ? cConfigManager::SenderAddress(connectionId) : found->second;
    }
};

/// The service in a framework without a Syscall thread: the test thread dispatches to it (under
/// the poll lock) and the recorder keeps what it and its worker send.
class cServiceFixture
{
public:
    static constexpr UWORD kConnection = 5;
    static constexpr UWORD kSource = 77;

    cServiceFixture()
        : mScope(false)
        , mPath(mDir.path() + "/CustomControllerConfig.xml")
    {
        mService = MakeNetObject<cFakeConfigManager>(mPath, &mFileLock);
    }
    ~cServiceFixture() { mService.reset(); }

    /// Dispatches one message to the service; what it sent at once to connection.
    std::vector<sSent> Send(UWORD method, const QByteArray& payload, UWORD connection = kConnection,
                            UWORD source = kSource)
    {
        mRecorder.Clear();
        cVNNetMessage message;
        message.SetConnectionId(connection);
        message.SetDestination(mService->GetHandle());
        message.SetSource(source);
        message.SetMethod(method);
        if (!payload.isEmpty())
            message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        {
            cPollLockGuard lock;
            mService->EntrypointMessage(message);
        }
        return mRecorder.SentTo(connection);
    }

    /// 260: the salt handed out, decoded.
    QByteArray Salt(UWORD connection = kConnection, UWORD source = kSource)
    {
        const std::vector<sSent> sent = Send(CustomController::M_AUTHENTICATE, QByteArray(), connection, source);
        if (sent.size() != 1 || sent[0].method != M_REPLY_OK)
            return QByteArray();
        return QByteArray::fromBase64(sent[0].payload.left(sent[0].payload.indexOf('\0')));
    }

    static QByteArray Credentials(const std::string& name, const std::string& password, const QByteArray& salt)
    {
        using CustomController::cConfigManager;
        return cConfigManager::SaltHash(cConfigManager::Hash(QByteArray::fromStdString(name)), salt).toBase64() + '\0' +
               cConfigManager::SaltHash(cConfigManager::Hash(QByteArray::fromStdString(password)), salt).toBase64() +
               '\0';
    }

    /// 263 with hashes for salt; the reply's method (0 when none).
    UWORD Check(const std::string& name, const std::string& password, const QByteArray& salt,
                UWORD connection = kConnection, UWORD source = kSource)
    {
        const std::vector<sSent> sent =
            Send(CustomController::M_AUTHENTICATE_PART2, Credentials(name, password, salt), connection, source);
        return sent.size() == 1 && sent[0].payload.isEmpty() ? sent[0].method : 0;
    }

    /// 260 then 263.
    UWORD Login(const std::string& name, const std::string& password, UWORD connection = kConnection,
                UWORD source = kSource)
    {
        return Check(name, password, Salt(connection, source), connection, source);
    }

    /// The user the pair is authenticated as; -1 when it is not.
    int UserOf(UWORD connection = kConnection, UWORD source = kSource)
    {
        cPollLockGuard lock;
        const CustomController::sAuthenticationItem* entry = mService->Authenticated(connection, source);
        return entry ? int(entry->mUser) : -1;
    }

    cFrameworkScope mScope;
    cSentRecorder mRecorder;
    /// The service writes one refusal of a kind from a peer a minute and, when it goes, the count
    /// of the rest: allowed in every test of it.
    cExpectErrorTraces mFoldedRefusals{"not written one by one", 0};
    QTemporaryDir mDir;
    QString mPath;
    std::mutex mFileLock;
    tNetObjectPtr<cFakeConfigManager> mService;
};

inline QByteArray Word(UWORD value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return bytes;
}

} // namespace vntest
