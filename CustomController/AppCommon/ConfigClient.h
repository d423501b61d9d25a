#pragma once

#include "CustomController/Global/ConfigManagerVersion.h"
#include "CustomController/Global/CustomControllerProtocol.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/TransmitRoom.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace CustomController {

/// What a runner's widget implements to hear where its request path leads: the service's status
/// (0 found, 1 not found) and the (object name, method) pairs, names as this side reaches them.
/// Called on the configuration client's thread with no lock held. The client keeps only the
/// pointer: a listener removes itself before it goes.
class cVNNetWidgetClientInterface
{
public:
    virtual ~cVNNetWidgetClientInterface() = default;
    virtual void NetObjectNameAndParameterReceived(UWORD status,
                                                   const std::list<std::pair<std::string, UWORD>>& entries) = 0;
};

/// Talks to a unit's "Custom Controller Config Manager": finds it, checks that it accepts this
/// client's version, logs in, downloads and uploads the configuration and takes its notices.
/// One request at a time (the current request) under the request lock; every outcome is a
/// signal. Replies, notices and signals run on the Syscall thread; requests and queries on the
/// owner's thread. Storage of downloaded data is the subclass's.
class cCustomControllerConfigClient : public QObject, public cSeekObject
{
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "Custom Controller Config Manager";

    /// allowPlainLogin: whether a service without the salted login (manager version below 1,
    /// also when it has no version object) may be sent the unsalted hashes. Those are reusable
    /// as credentials by whatever answered, so an owner that logs in with real credentials
    /// leaves it off and the login is refused instead.
    cCustomControllerConfigClient(const char* name, const std::array<UBYTE, 3>& clientAppVersion,
                                  bool allowPlainLogin = false);
    ~cCustomControllerConfigClient() override;

    void Authenticate(const std::string& userNameHash, const std::string& passwordHash);
    void AuthenticateByToken(const QByteArray& token);
    void RequestLoginToken(const std::string& unitNameOrIpAddress, const std::string& ipAddress);
    void DownloadConfig();
    void DownloadRunnerConfig(UBYTE deviceType, const std::set<int>& resourceIds);
    void SetDownloadHasBeenProcessed();
    /// False, with nothing sent, when the data needs more chunks than the protocol counts. The
    /// chunks keep pace with the service's link (nTransmitPacing): those it has room for go at
    /// once, the rest from the owner's event loop as the link drains. A refusal or the end of the
    /// connection stops them.
    bool UploadConfig(const QByteArray& data);
    void SendAddMeToRunnerInform(UBYTE deviceType) const;

    // Request-path subscriptions; the owner's thread only. A listener holds at most one path.
    void RequestNetObjectNameAndParameter(const std::string& path, cVNNetWidgetClientInterface* listener);
    void RemoveNetObjectNameAndParameterListener(cVNNetWidgetClientInterface* listener);
    void NetObjectNameParameterNotificationsNotRequired(const std::string& path);
    unsigned int GetNetObjectNameAndParameterRequestNextUp();
    /// Syscall thread: queue a reply or update for the owner's thread (one signal per record).
    void AddToNetObjectNameAndParameterQueue(unsigned int requestId, UWORD status, const tNameParamEntries& entries);
    void AddToNetObjectNameAndParameterUpdateQueue(const std::string& path, UWORD status,
                                                   const tNameParamEntries& entries);

    int ManagerVersion() const;
    bool RequestInProgress() const;
    int FailureReasonCode() const;
    UWORD CurrentRequest() const;

    static qint64 ToVersionLong(const std::array<UBYTE, 3>& version);
    static QByteArray SaltHash(const QByteArray& data, const QByteArray& salt);

    // The seek object's side forwards here.
    void EntrypointMessage(cVNNetMessage& message) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void FoundObject(const char* name, UWORD connectionId, UWORD handle) override;

signals:
    void SeekSuccessful();
    void SeekFailed();
    void DownloadConfigSuccessful();
    void DownloadConfigFailed();
    void UploadConfigSuccessful();
    void UploadConfigFailed();
    void ConnectionTerminated();
    void NameAndParamReplyReceived();
    void NameAndParamUpdateReceived();
    void ConfigUpdated();
    void SceneChanged();
    void DownloadProgress(float ProgressFraction);
    void Authenticated();
    void AuthenticationFailed();
    void UploadProgress(float ProgressFraction);
    void LoginTokenReceived(QByteArray Token, std::string UnitNameOrIpAddress);
    void LoginTokenFailure(CustomController::eReplyFailureCodes FailureCode, std::string UnitNameOrIpAddress,
                           std::string HashedPasswordFallback);

protected:
    virtual void ClearDownloadedConfigDataStorage() = 0;
    virtual bool AddToDownloadedConfigDataStorage(const char* data, int length) = 0;

    /// The caller holds the request lock.
    void SetRequestMethod(UWORD method);
    void SendRequest(UWORD method);
    bool HandleRequestReply(cVNNetMessage& message);

public slots:
    void NameAndParamReplyReceivedSlot();
    void NameAndParamUpdateReceivedSlot();

private slots:
    void VersionManagerCheckComplete();
    /// Sends the upload's next chunks while the link has room; the owner's thread.
    void ContinueUpload();

private:
    using tRunnerDownload = std::pair<UBYTE, std::set<int>>;

    /// A message to the service from this object, payload empty.
    cVNNetMessage MakeRequest(UWORD method) const;
    void SendGetRunnerConfigRequest(UBYTE deviceType, const std::set<int>& resourceIds);
    void AddToDownloadQueue(UBYTE deviceType, const std::set<int>& resourceIds);
    /// With the request lock held; sends 263, or refuses the login when the salt is unusable.
    bool AuthenticatePart2(const cVNNetMessage& saltReply);
    void HandleNotice(cVNNetMessage& message);
    void SetFailure(int reason);
    /// The names as this side reaches them: "<host>/<name>", or bare over connection 0 (the
    /// service is in this process, where the bare name is its path).
    void PrefixNames(tNameParamEntries& entries) const;

    struct sNameParamReply
    {
        unsigned int mRequestId;
        UWORD mStatus;
        tNameParamEntries mEntries;
    };
    struct sNameParamUpdate
    {
        std::string mPath;
        UWORD mStatus;
        tNameParamEntries mEntries;
    };

    /// The request lock, remembering its holder for the "Not locked!" check.
    class cRequestGuard
    {
    public:
        explicit cRequestGuard(const cCustomControllerConfigClient& client);
        ~cRequestGuard();
        void unlock();
        void relock();

    private:
        const cCustomControllerConfigClient& mClient;
        bool mHeld = false;
    };

    mutable std::mutex mRequestLock; // not recursive
    mutable std::atomic<std::thread::id> mRequestLockHolder{};
    UWORD mServiceConnectionId = 0xFFFF;
    UWORD mServiceHandle = 0xFFFF;
    UWORD mCurrentRequest = 0;
    /// The chunk the current download takes next and the last index its first chunk gave: chunks
    /// come 0, 1, ..., last, so a gap, a repeat or a stale chunk of an earlier download cannot
    /// make a document the service never sent.
    UWORD mDownloadNextIndex = 0;
    UWORD mDownloadLastIndex = 0;
    int mFailureReason = 0;
    bool mUploadInProgress = false;
    bool mPlainLogin = false; // the current 260 is the plain form
    QByteArray mUserNameHash;
    QByteArray mPasswordHash;
    std::unique_ptr<cConfigManagerVersionClient> mVersionClient;
    std::string mVersionClientName;
    qint64 mClientVersion;
    bool mAllowPlainLogin;
    QList<tRunnerDownload> mRunnerDownloadQueue;
    bool mRunnerDownloadInProgress = false;
    QList<sNameParamReply> mNameParamReplyQueue;   // request lock
    QList<sNameParamUpdate> mNameParamUpdateQueue; // request lock
    /// Wakes ContinueUpload; shared with the service's link, cancelled before this object goes.
    const std::shared_ptr<cTransmitRoomWaiter> mRoomWaiter;
    // The owner's thread only.
    QByteArray mUploadData; // the upload's data while chunks of it remain to be sent
    int mUploadNextChunk = 0;
    int mUploadChunks = 0; // 0: none to send
    std::unordered_multimap<std::string, cVNNetWidgetClientInterface*> mPathListeners;
    std::unordered_map<unsigned int, cVNNetWidgetClientInterface*> mPendingRequests;
    unsigned int mNextRequestId = 0;
};

/// The editor's client: keeps the downloaded document in memory, up to kMaxConfigDocumentBytes (as
/// much as the service ever stores: holding the 2 GB a download's chunks could carry would let a
/// damaged or hostile service exhaust the editor).
class cEditorCustomControllerConfigClient : public cCustomControllerConfigClient
{
    Q_OBJECT

public:
    explicit cEditorCustomControllerConfigClient(const char* name, bool allowPlainLogin = false);
    ~cEditorCustomControllerConfigClient() override;

    /// Read while holding StorageLock(); taken after the request lock, never before it.
    const QByteArray& DownloadedConfigData() const { return mDownloadedData; }
    std::mutex& StorageLock() const { return mStorageLock; }

protected:
    void ClearDownloadedConfigDataStorage() override;
    bool AddToDownloadedConfigDataStorage(const char* data, int length) override;

private:
    mutable std::mutex mStorageLock;
    QByteArray mDownloadedData;
};

} // namespace CustomController

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(CustomController::eReplyFailureCodes)
