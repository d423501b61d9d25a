#pragma once

#include "Common/Scenes/Scene.h"
#include "Common/Scenes/SceneUploaderDownloader.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nEmbeddedRecall {
Q_NAMESPACE

/// The result of a loop search before a recall is added.
enum eLoopSearcherStatus : qint32
{
    LS_NO_LOOP = 0,
    LS_WARNING = 1, // a unit or scene on the way could not be reached
    LS_LOOP_DETECTED = 2,
    LS_ERROR = 3, // a recall record of a version this editor does not know
};
Q_ENUM_NS(eLoopSearcherStatus)

constexpr const char* kSceneManagerName = "Unit Scene Manager";
constexpr const char* kLocalUnit = "Local Unit";
constexpr UBYTE kRecordVersion = 1;
/// The unit text of a record: at most 16 characters and its NUL.
constexpr int kMaxUnitLength = 16;
constexpr UWORD CMD_SET_SETTINGS = 256;
constexpr UWORD CMD_ADD_OBJECT_TO_SCENE = 256;
constexpr UWORD CMD_SCENE_DOWNLOAD = 261;
constexpr UWORD CMD_REMOVE_EMBEDDED_SCENE_RECALL = 267;
constexpr UWORD kNotFound = 0xFFFF;
/// How long one unit on the way may take to give its scene.
constexpr int kSearcherWaitMs = 5000;
/// Searchers one search makes at most; past them the search ends with LS_WARNING.
constexpr int kMaxSearchers = 32;

/// One recall record of scene data as it was read.
struct sRecall
{
    bool mKnownVersion = false; // version 1 with a well-formed block; the fields below only then
    int mVersion = 0;           // -1 for a block too short to hold one
    UWORD mTargetScene = 0;
    UWORD mDelay = 0; // 1/256 s
    QByteArray mUnit; // as stored, 8-bit
};

/// The recall records of data, in data order. The data came from a unit: the walk is the scene
/// data's own bounds-checked one, and a block under 6 bytes or whose unit has no NUL within 17
/// bytes counts as an unknown version.
std::vector<sRecall> ReadRecalls(const cSceneData& data);

} // namespace nEmbeddedRecall

/// Who receives the host scene the naming intermediate fetched; called on the Syscall thread.
class cEmbeddedRecallSceneReceiver
{
public:
    virtual void GotNewPatch(const cScene& scene) = 0;

protected:
    ~cEmbeddedRecallSceneReceiver() = default;
};

/// "Embedded Recall Naming Intermediate": on the connected unit, fetches the host scene so that
/// its recalls can be listed, adds a recall to it and removes one. Finds "Embedded Scene Recall"
/// and "Unit Scene Manager" once at construction. The manager's replies carry no tag, so one
/// request at a time is outstanding: fetches, stores and removals wait their turn, and each
/// store sends its own settings just before its own add. Made, called and deleted by its owner
/// on the GUI thread under the poll lock; replies, lookups and ticks (only while work is due) on
/// the Syscall thread.
class cEmbeddedPatchRecallInt : public cSeekObject
{
public:
    static constexpr const char* kName = "Embedded Recall Naming Intermediate";
    /// Stores and removals waiting at most; later ones are refused with a report.
    static constexpr size_t kMaxQueued = 16;

    /// unitPrefix: empty for the unit in this process, else the host and a slash.
    cEmbeddedPatchRecallInt(const char* name, cEmbeddedRecallSceneReceiver& owner, const std::string& unitPrefix);
    ~cEmbeddedPatchRecallInt() override;

    // Poll lock held.
    /// Queues the recall; false, reported, when the unit's objects were not found, the unit text
    /// does not fit a record or the queue is full. "This VDX" is stored as "Local Unit".
    bool storeEmbeddedRecall(int hostScene, const QString& unit, unsigned short targetScene, int delay);
    /// Queues the removal of the index-th recall of the host scene, then a fetch.
    bool DeleteEmbeddedPatchRecall(int hostScene, int index);
    /// The host scene to fetch (only 0 to 499 are), and a fetch of it.
    void ClearCurrentPatch(unsigned short scene);
    bool ObjectsFound() const;
    bool IsIdle() const;

    void ActionTick() override;
    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

private:
    struct sAddress
    {
        UWORD mConnection = nEmbeddedRecall::kNotFound;
        UWORD mHandle = nEmbeddedRecall::kNotFound;
    };
    struct sWork
    {
        bool mStore = true; // else a removal
        UWORD mHostScene = 0;
        UWORD mTargetOrIndex = 0;
        UWORD mDelay = 0;
        QByteArray mUnit;
    };

    /// Sends what is due when nothing is outstanding: queued work first, then a requested fetch.
    void Pump();
    void Send(const sAddress& to, UWORD method, const QByteArray& payload);
    bool FromManager(const cVNNetMessage& message) const;
    void TakeFetchReply(cVNNetMessage& message);
    void CompleteFetch();
    void TakeAddReply(const cVNNetMessage& message);

    cEmbeddedRecallSceneReceiver& mOwner;
    std::string mPrefix;
    sAddress mRecallObject;
    sAddress mSceneManager;
    bool mRecallObjectLookedUp = false;
    bool mSceneManagerLookedUp = false;
    bool mFetchOutstanding = false;
    bool mAddReplyAwaited = false;
    UWORD mSceneToFetch = 0xFFFF;
    bool mFetchRequested = false;
    std::deque<sWork> mQueue;
    cUnitScene mScene;
    cSceneUploaderDownloader mDownload{mScene};
};

namespace nEmbeddedRecall {

/// One unit and scene on a loop search's way: finds the unit's scene manager and fetches the
/// scene. Made, waited for and deleted by a search on its own thread (made and deleted under the
/// poll lock); lookups and replies on the Syscall thread, which hands the outcome over under
/// mMutex.
class cLoopSearcher : public cSeekObject
{
public:
    enum eOutcome
    {
        PENDING,
        FETCHED,
        UNREACHABLE, // not found, refused, or a damaged answer
    };

    cLoopSearcher(const char* name, const std::string& targetPrefix, UWORD targetScene);
    ~cLoopSearcher() override;

    /// Searchers alive now; names the nested ones.
    static int LiveCount() { return mNumberOfPatchLoopSearchers.load(); }

    /// Waits until the scene arrived or could not, at most kSearcherWaitMs; the outcome then.
    eOutcome WaitForGetPatch();
    /// Ends the wait at once (the search is being stopped).
    void Cancel();
    /// The fetched scene; read only after WaitForGetPatch gave FETCHED.
    const cUnitScene& Scene() const { return mScene; }

    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

private:
    void Finish(eOutcome outcome);

    static std::atomic<int> mNumberOfPatchLoopSearchers;

    UWORD mTargetScene;
    bool mLookupPending = true;
    bool mFetchOutstanding = false;
    UWORD mConnection = kNotFound;
    UWORD mManager = kNotFound;
    cUnitScene mScene;
    cSceneUploaderDownloader mDownload{mScene};

    std::mutex mMutex;
    std::condition_variable mCondition;
    eOutcome mOutcome = PENDING; // guarded by mMutex
    bool mCancelled = false;     // guarded by mMutex
};

/// One loop search: from the target (unit, scene) it follows the recalls of each scene from unit
/// to unit on a thread of its own, and reports whether any leads back to the origin. Each (unit,
/// scene) is followed once and at most kMaxSearchers are made, so loops among other units end.
/// Made and deleted on the GUI thread (never under the poll lock, which its thread takes);
/// Finished is emitted once, on the search's thread.
class cLoopSearch : public QObject
{
    Q_OBJECT

public:
    cLoopSearch(const std::string& originPrefix, UWORD originScene, const std::string& targetPrefix, UWORD targetScene,
                QObject* parent = nullptr);
    /// Stops the search and waits for its thread.
    ~cLoopSearch() override;

    void Start();
    /// The search as one blocking call on the calling thread (the thread's body).
    static eLoopSearcherStatus Run(const std::string& originPrefix, UWORD originScene, const std::string& targetPrefix,
                                   UWORD targetScene, const std::atomic<bool>* cancel = nullptr,
                                   std::function<void(cLoopSearcher*)> current = nullptr);

signals:
    void Finished(int status);

private:
    std::string mOriginPrefix;
    UWORD mOriginScene;
    std::string mTargetPrefix;
    UWORD mTargetScene;
    std::atomic<bool> mCancel{false};
    std::mutex mCurrentMutex;
    cLoopSearcher* mCurrent = nullptr; // guarded by mCurrentMutex
    std::thread mThread;
};

} // namespace nEmbeddedRecall
