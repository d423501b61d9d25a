#pragma once

#include "CustomController/Global/CustomControllerProtocol.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PasswordThrottle.h"
#include "VNNet/Core/RepeatedReports.h"
#include "VNNet/QT/DottedIPAddressCheck.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace CustomController {

class cReplyWorkerThread;
class cUserListServer;
class cConfigManagerVersion;
class cSecondaryUnitAuthenticator;

/// The address the process's connection table holds for the peer of connectionId, as
/// QHostAddress::toString(); empty when it has none (connection 0, a table without sockets).
QString RemoteAddressOfConnection(UWORD connectionId);
/// Who a refusal report of connectionId names, as its folding keys it: the peer's address, or
/// "connection <n>" when it has none.
std::string RefusalPeer(UWORD connectionId);

/// A client pair (connection id, source handle) and, in the authentication table, its user.
/// Ordered by the pair alone: each table holds one entry per pair.
struct sAuthenticationItem
{
    UWORD mConnectionId = 0;
    UWORD mSourceHandle = 0;
    UWORD mUser = 0xFFFF;

    bool operator<(const sAuthenticationItem& other) const
    {
        if (mConnectionId != other.mConnectionId)
            return mConnectionId < other.mConnectionId;
        return mSourceHandle < other.mSourceHandle;
    }
};

/// "Custom Controller Config Manager": the custom-controller configuration service of a unit.
/// Logs clients in (salted hashes or one-time tokens), hands configuration fetches to its reply
/// worker, remembers request paths, tracks the current scene and publishes whether a
/// configuration file exists. What it must know of the unit (users, scene names, request paths)
/// comes from the pure virtual operations of the unit's variant. Syscall thread; the reply
/// worker shares only its own queue and scene fields and the configuration file (under its lock).
class cConfigManager : public cNetObject
{
public:
    static constexpr const char* kName = "Custom Controller Config Manager";
    /// Ticks from the last scene-number change to its notice is this + 1.
    static constexpr UBYTE kSceneDebounceTicks = 50;
    static constexpr int kSaltLength = 64;
    static constexpr int kTokenLength = 64;
    /// Limits that keep strangers from growing the tables: salts pending per connection (oldest
    /// dropped), request paths remembered per connection (more refused), tokens waiting per
    /// address and in all (oldest dropped: a token is used up only by a login from its address,
    /// so tokens for addresses that never log in would otherwise stay), and an address's length
    /// (an IPv6 text has at most 45 characters).
    static constexpr int kMaxPendingSaltsPerConnection = 16;
    static constexpr int kMaxSubscriptionsPerConnection = 512;
    static constexpr int kMaxTokensPerAddress = 16;
    static constexpr int kMaxLoginTokens = 256;
    static constexpr int kMaxTokenAddressLength = 63;
    /// Relays to second units running at once, in all and for one connection: each is a
    /// networked object with a thread for its ping and a connection to the unit, so a runner
    /// asking without end would otherwise start them without bound. A runner asks for one token
    /// at a time.
    static constexpr int kMaxRelays = 8;
    static constexpr int kMaxRelaysPerConnection = 2;
    /// Scene numbers on the wire: 0 to 499, or 0xFFFF for none.
    static constexpr UWORD kMaxSceneNumber = 499;

    /// configFileLock is borrowed (cFileLocations::mCustomControllerConfigFileMutex on a unit).
    cConfigManager(UWORD currentScene, UWORD numberOfScenes, const QString& configPath, std::mutex* configFileLock);
    ~cConfigManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    /// Runners, sync clients, authentications, request paths of the connection, then the base's;
    /// salts and tokens stay.
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    /// Sync-up of parameter 4098 only.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // What the unit's variant answers.
    virtual void GetNetObjectNameAndParameter(const std::string& path, UWORD& status,
                                              std::list<std::pair<std::string, UWORD>>& entries) = 0;
    virtual std::string UserName(UWORD user) = 0;
    virtual std::string UserPassword(UWORD user) = 0;
    virtual bool UserHasPassword(UWORD user) = 0;
    virtual bool UserIsActive(UWORD user) = 0;
    virtual UWORD NumberOfUserProfiles() const = 0;
    virtual std::string GetSceneName(UWORD scene) const = 0;

    /// Keccak-512 (Qt's Keccak_512, not SHA3-512) of data: 64 bytes.
    static QByteArray Hash(const QByteArray& data);
    /// Hash of data with its first min(sizes) bytes XOR-ed with salt's.
    static QByteArray SaltHash(const QByteArray& data, const QByteArray& salt);

    /// Password text of the configuration's unit named (byte for byte) nameOrIpAddress in its
    /// first "Units" element, under the configuration file lock; false when absent or empty.
    bool GetAdminPassword(const std::string& unitNameOrIpAddress, std::string& password);

    /// The entry of the pair in the authentication table, or null.
    const sAuthenticationItem* Authenticated(UWORD connectionId, UWORD source) const;

    void AddRunnerToInformList(UWORD connectionId, UWORD handle, UBYTE deviceType, const std::string& user);
    void RemoveRunnerFromInformList(UWORD connectionId);
    void AddSyncClientToInformList(UWORD connectionId, UWORD handle);
    void RemoveSyncClientFromInformList(UWORD connectionId);
    void RemoveConnectionFromAuthenticationLookup(UWORD connectionId);
    /// False, with a report, when the connection holds its limit of request paths already.
    bool AddToParameterChangeInformList(UWORD connectionId, UWORD source, const std::string& path);
    void SendNameParamChangeMessage(const sParamChangeInformItem& client, UWORD status,
                                    const std::list<std::pair<std::string, UWORD>>& entries);

    /// Path of the upload's temporary file: the configuration path + "_tmp".
    QString ConfigFileTempFilename() const { return mConfigPath + QStringLiteral("_tmp"); }
    /// Whether a client holds the upload slot (from its first chunk until the upload ends).
    bool UploadOpen() const { return mUploadConnectionId != kNoUpload; }
    /// Finishes an upload whose check was delayed: code to the uploader, then the notices to
    /// runners and sync clients whatever the code, and the slot is freed.
    void SendDelayedFinalStatusMessage(eStatusCodes code);

    /// Publishes parameter 4098 to its subscribers, under the poll lock.
    void UpdatedConfigFile();
    bool HasConfigFile() const;
    void CheckForAllowUserLists();
    bool AllowUserLists() const { return mAllowUserLists; }
    bool ValidateObjectName(const std::string&) const { return true; }

    // Read-only views for the variant and tests.
    const std::list<sRunnerInformItem>& RunnerInformList() const { return mRunnerInformList; }
    const std::list<std::pair<UWORD, UWORD>>& SyncClientInformList() const { return mSyncClientInformList; }
    const std::set<sParamChangeInformItem>& ParameterChangeInformList() const { return mParamChangeInformList; }
    size_t PendingSaltCount() const { return mSaltTable.size(); }
    size_t WaitingTokenCount() const { return mLoginTokens.size(); }
    UWORD CurrentScene() const { return mCurrentScene; }
    bool SceneChangePending() const { return mSceneChangePending; }
    cReplyWorkerThread* ReplyWorker() const { return mReplyWorker.get(); }
    /// Login-token relays still alive (finished ones go at the next tick).
    const std::list<std::unique_ptr<cSecondaryUnitAuthenticator>>& SecondaryUnitAuthenticators() const
    {
        return mSecondaryUnitAuthenticators;
    }
    /// Where and how long the relays ping a second unit (tests narrow the unit's port).
    void SetRelayPingSettings(const sTcpPingSettings& settings) { mRelayPingSettings = settings; }
    /// The wait before a wrong login is answered, per peer address.
    cPasswordThrottle& LoginThrottle() { return mLoginThrottle; }

protected:
    void ReplyToGetRunnerConfig(const cVNNetMessage& message);
    void ReplyToGetFullConfig(const cVNNetMessage& message);
    void ReplyToRequestNameParam(const cVNNetMessage& message);
    void Authenticate(const cVNNetMessage& message);
    void ForgetNameParam(const cVNNetMessage& message);
    void AuthenticatePart2(const cVNNetMessage& message);
    void SetRunnerLoginToken(const cVNNetMessage& message);
    void AuthenticateByToken(const cVNNetMessage& message);
    void AddRunnerToInformList(const cVNNetMessage& message);
    void GetRunnerLoginToken(const cVNNetMessage& message);
    /// The address at which the configured unit unitText is known: the text itself when it is a
    /// dotted IPv4 address, else the address this unit's finder holds for that name; empty when
    /// neither.
    virtual QString ConfiguredUnitAddress(const std::string& unitText);
    /// Whether a relay for connectionId may start now; a refusal is reported as mRefusalReports folds them.
    bool RelayMayStart(UWORD connectionId);
    /// One chunk of an upload (258).
    void StoreConfig(const cVNNetMessage& message);
    /// Opens a fresh temporary file, removing a left-over one first; false, with a report, when
    /// it cannot.
    bool CreateTempFile();
    /// Syncs the temporary file and puts it in the configuration's place in one rename, under the
    /// configuration file lock, then publishes 4098. False, with a report, when any step fails:
    /// the old configuration stays and the temporary file is removed.
    bool CommitTempFile();
    /// The rename step of the commit; a test variant may refuse it.
    virtual bool ReplaceConfigFile(const QString& from, const QString& to);
    /// The check of a newly stored file: refreshes the allow-user-lists flag and accepts it. A
    /// variant may refuse it (false) or answer later (delayed, then SendDelayedFinalStatusMessage).
    virtual bool ParseNewConfig(bool& delayed);
    void SendUploadProgressMessage(const cVNNetMessage& chunk, UWORD sequence, UWORD last);
    void SendStatusMessage(eStatusCodes code, UWORD connectionId, UWORD handle);
    void InformRunnersOfConfigUpdate();
    /// Every sync client that shares neither the connection id nor the handle given.
    void InformSyncClientsOfConfigUpdate(UWORD connectionId, UWORD handle);
    void LastSceneRecalledChanged(const cVNNetMessage& message);
    void SceneHeaderChanged(const cVNNetMessage& message);

    /// The sender's address as the connection table sees it; empty when it has none (connection 0,
    /// a table without sockets).
    virtual QString SenderAddress(UWORD connectionId);

    /// Request paths that clients asked to have re-resolved; the variant reads them.
    std::set<sParamChangeInformItem> mParamChangeInformList;

private:
    void Reply(const cVNNetMessage& request, UWORD method);
    /// Whether a refusal report of kind that connectionId's peer provoked is to be written now
    /// (see mRefusalReports).
    bool ReportRefusal(const char* kind, UWORD connectionId);
    bool ReportRefusal(const char* kind, const cVNNetMessage& request)
    {
        return ReportRefusal(kind, request.GetConnectionId());
    }
    void ReplyFail(const cVNNetMessage& request) { Reply(request, 3); }
    /// The credential check of a login (263) whose turn came; true, with the pair authenticated
    /// and answered, when the hashes match an active user.
    bool CheckLogin(const cPasswordThrottle::sGuess& login);
    void QueueSceneChanged(const std::string& name);
    /// Whether scene is a scene number the wire may carry.
    static bool ValidScene(UWORD scene) { return scene <= kMaxSceneNumber || scene == kNoScene; }
    /// Ends the open upload without a commit: the temporary file goes with it.
    void AbandonUpload();

    static constexpr UWORD kNoUpload = 0xFFFF;

    UWORD mCurrentScene;
    const QString mConfigPath;
    std::mutex* const mConfigFileLock;
    std::unique_ptr<cReplyWorkerThread> mReplyWorker;
    QFile mUploadFile;
    std::list<sRunnerInformItem> mRunnerInformList;
    std::list<std::pair<UWORD, UWORD>> mSyncClientInformList;
    std::set<sAuthenticationItem> mAuthenticationTable;
    std::map<sAuthenticationItem, QByteArray> mSaltTable;
    /// Order the salts were handed out in, per pair: the oldest of a connection is dropped first.
    std::map<sAuthenticationItem, unsigned long long> mSaltAge;
    unsigned long long mSaltCounter = 0;
    std::string mLastSceneName;
    UWORD mUploadConnectionId = 0xFFFF;
    UWORD mUploadSource = 0;
    /// Chunks must come 0, 1, ..., last with the last index of the first chunk: a gap, a repeat or
    /// a reordering would otherwise store a document the client never sent.
    UWORD mUploadNextSequence = 0;
    UWORD mUploadLastSequence = 0;
    qint64 mUploadBytes = 0;
    bool mSceneChangePending = false;
    UBYTE mDebounceCount = 0;
    bool mAllowUserLists = false;
    std::unique_ptr<cUserListServer> mUserListServer;
    std::unique_ptr<cConfigManagerVersion> mVersionObject;
    struct sLoginToken
    {
        QByteArray mToken;
        quint64 mSerial; // the order tokens came in, across addresses
    };
    std::multimap<std::string, sLoginToken> mLoginTokens;
    quint64 mTokenSerial = 0;
    /// Refusals a peer provokes: the first of each kind from a peer within a minute is written,
    /// the rest counted and written as one line, so that no stranger pushes the log's history out.
    cRepeatedReports mRefusalReports;
    std::list<std::unique_ptr<cSecondaryUnitAuthenticator>> mSecondaryUnitAuthenticators;
    sTcpPingSettings mRelayPingSettings;
    cPasswordThrottle mLoginThrottle;
};

} // namespace CustomController
