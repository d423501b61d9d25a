/*
 * Reads the scene recalls stored inside a scene, changes them on a unit, and finds out whether
 * following them leads back to the starting scene. ReadRecalls is the shared parser of scene data.
 * cEmbeddedPatchRecallInt looks up two objects on the unit, then works through a queue of changes
 * and scene fetches with at most one awaited reply at a time, handing each fetched scene to its
 * owner. cLoopSearch runs on its own thread and follows recalls from unit to unit, making one
 * cLoopSearcher per scene and blocking until that scene arrives, fails or times out.
 */
#include "SystemManager/Scenes/EmbeddedRecall.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace nEmbeddedRecall {

namespace {

// High byte first: scene 300 (0x012C) becomes the bytes 0x01, 0x2C. ReadRecalls puts words
// together in the same order.
QByteArray RecallWord(UWORD value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return bytes;
}

} // namespace

// Each matching record gives one entry, readable or not. An unreadable one has mKnownVersion
// unset, so callers must test that before using the scene, delay or unit.
std::vector<sRecall> ReadRecalls(const cSceneData& data)
{
    std::vector<sRecall> recalls;
    data.WalkRecords([&](const sSceneRecord& record) {
        if (std::strcmp(record.name, kEmbeddedSceneRecallObjectName) != 0)
            return true;
        sRecall recall;
        const UBYTE* status = record.status;
        const unsigned int length = record.statusLength;
        // An empty status gives -1, which no real version byte (0 to 255) can equal.
        recall.mVersion = length > 0 ? status[0] : -1;
        // Version, scene, delay, then the unit with its NUL within 17 bytes.
        const unsigned int unitSpace = length > 5 ? std::min(length - 5, unsigned(kMaxUnitLength + 1)) : 0;
        const void* nul = unitSpace > 0 ? std::memchr(status + 5, 0, unitSpace) : nullptr;
        // With the status bytes 1, 0, 5, 0, 100, 'A', 'B', 0 the length is 8, three bytes are left
        // for the unit and the NUL is at offset 7: scene 5, delay 100, unit "AB".
        if (length >= 6 && status[0] == kRecordVersion && nul) {
            recall.mKnownVersion = true;
            recall.mTargetScene = UWORD(status[1] << 8 | status[2]);
            recall.mDelay = UWORD(status[3] << 8 | status[4]);
            recall.mUnit = QByteArray(reinterpret_cast<const char*>(status + 5),
                                      int(static_cast<const UBYTE*>(nul) - (status + 5)));
        } else if (recall.mVersion == kRecordVersion) {
            // A version-1 block cut short or with an overlong unit: no version this editor reads.
            recall.mVersion = -1;
        }
        recalls.push_back(recall);
        return true;
    });
    return recalls;
}

} // namespace nEmbeddedRecall

// ---- cEmbeddedPatchRecallInt ----------------------------------------------------------------

cEmbeddedPatchRecallInt::cEmbeddedPatchRecallInt(const char* name, cEmbeddedRecallSceneReceiver& owner,
                                                 const std::string& unitPrefix)
    : cSeekObject(name, 0, true, 0)
    , mOwner(owner)
    , mPrefix(unitPrefix)
{
    SetTicksOnDemand();
    // The first of two lookups; FoundObject starts the second when this one is answered.
    SeekObject((mPrefix + kEmbeddedSceneRecallObjectName).c_str());
}

cEmbeddedPatchRecallInt::~cEmbeddedPatchRecallInt()
{
    // Leaves the registry while the members still exist, since the message and tick overrides use
    // them.
    Unregister();
}

bool cEmbeddedPatchRecallInt::ObjectsFound() const
{
    using nEmbeddedRecall::kNotFound;
    return mRecallObject.mConnection != kNotFound && mSceneManager.mConnection != kNotFound;
}

bool cEmbeddedPatchRecallInt::IsIdle() const
{
    // A fetch of no preset is never sent, so it is not waited for.
    const bool fetchDue = mFetchRequested && mSceneToFetch < NUMBER_OF_USER_SCENES;
    return !mFetchOutstanding && !mAddReplyAwaited && mQueue.empty() && !fetchDue;
}

// True means the change was queued, not that the unit has stored it. The sending happens later, in
// Pump, and a refusal by the unit shows only in the trace and in the list read afterwards.
bool cEmbeddedPatchRecallInt::storeEmbeddedRecall(int hostScene, const QString& unit, unsigned short targetScene,
                                                  int delay)
{
    if (!ObjectsFound()) {
        DEBUG_ERR_TRACE("No recall stored: the unit's \"%s\" or \"%s\" was not found", kEmbeddedSceneRecallObjectName,
                        nEmbeddedRecall::kSceneManagerName);
        return false;
    }
    // The unit path is kept in Latin-1, the form that is sent, so the length limit below counts
    // bytes. The name shown for the local unit is swapped for its stored form first.
    const QByteArray text =
        unit == QLatin1String("This VDX") ? QByteArray(nEmbeddedRecall::kLocalUnit) : unit.toLatin1();
    // The ranges are checked before the casts to UWORD below; a delay of 65536 would otherwise be
    // stored as 0.
    if (text.isEmpty() || text.size() > nEmbeddedRecall::kMaxUnitLength || hostScene < 0 ||
        hostScene >= NUMBER_OF_USER_SCENES || targetScene >= NUMBER_OF_USER_SCENES || delay < 0 || delay > 0xFFFF) {
        DEBUG_ERR_TRACE("No recall stored: unit \"%s\", scene %d to %d, delay %d is not a recall a unit keeps",
                        text.constData(), hostScene, int(targetScene), delay);
        return false;
    }
    if (mQueue.size() >= kMaxQueued) {
        DEBUG_ERR_TRACE("No recall stored: %d changes already wait for the unit", int(mQueue.size()));
        return false;
    }
    mQueue.push_back(sWork{true, UWORD(hostScene), targetScene, UWORD(delay), text});
    RequestTick();
    return true;
}

// Needs only the scene manager, unlike a store, which also needs the recall object to carry its
// settings.
bool cEmbeddedPatchRecallInt::DeleteEmbeddedPatchRecall(int hostScene, int index)
{
    if (index < 0 || index > 0xFFFF || hostScene < 0 || hostScene >= NUMBER_OF_USER_SCENES ||
        mSceneManager.mConnection == nEmbeddedRecall::kNotFound)
        return false;
    if (mQueue.size() >= kMaxQueued) {
        DEBUG_ERR_TRACE("No recall removed: %d changes already wait for the unit", int(mQueue.size()));
        return false;
    }
    // The target field carries the index for a removal; the delay and the unit are not used.
    mQueue.push_back(sWork{false, UWORD(hostScene), UWORD(index), 0, QByteArray()});
    RequestTick();
    return true;
}

// Chooses the scene whose recalls are wanted and asks for a fetch; the owner hears the result
// through GotNewPatch. A second call before the fetch is sent replaces the first. A fetch already
// under way still completes, and the new scene is asked for after it.
void cEmbeddedPatchRecallInt::ClearCurrentPatch(unsigned short scene)
{
    cPollLockGuard lock;
    mSceneToFetch = scene;
    mFetchRequested = true;
    RequestTick();
}

void cEmbeddedPatchRecallInt::ActionTick()
{
    Pump();
}

// Takes one step per call: the oldest queued change, or else a due fetch. It is called from the
// tick, after each finished reply and when the lookups end, so work queued early simply waits
// here.
void cEmbeddedPatchRecallInt::Pump()
{
    // Replies are recognised by their sender alone, not by the request they answer, so nothing
    // more is sent while one is awaited.
    if (!mSceneManagerLookedUp || mFetchOutstanding || mAddReplyAwaited)
        return;
    using nEmbeddedRecall::RecallWord;
    // Changes go ahead of a fetch so that the list read afterwards already reflects them.
    if (!mQueue.empty()) {
        const sWork work = mQueue.front();
        mQueue.pop_front();
        if (work.mStore) {
            // The settings first, then the add, which stores the object's status as it is then.
            Send(mRecallObject, nEmbeddedRecall::CMD_SET_SETTINGS,
                 RecallWord(work.mTargetOrIndex) + RecallWord(work.mDelay) + work.mUnit + '\0');
            Send(mSceneManager, nEmbeddedRecall::CMD_ADD_OBJECT_TO_SCENE,
                 RecallWord(work.mHostScene) + QByteArray(kEmbeddedSceneRecallObjectName) + '\0' + '\0' + '\0');
            mAddReplyAwaited = true;
        } else {
            Send(mSceneManager, nEmbeddedRecall::CMD_REMOVE_EMBEDDED_SCENE_RECALL,
                 RecallWord(work.mHostScene) + RecallWord(work.mTargetOrIndex));
            // No reply is awaited for a removal. The next tick sends the next change, if there is
            // one, or the fetch that shows the result.
            mFetchRequested = true;
            RequestTick();
        }
        return;
    }
    if (!mFetchRequested || mSceneToFetch >= NUMBER_OF_USER_SCENES)
        return;
    // Cleared before the request goes out, so that a fetch asked for during the download sets it
    // again and is served once this one completes.
    mFetchRequested = false;
    // The scene and the download state both start empty, so no records of the scene read before
    // are mixed in.
    mScene.Reset();
    mDownload.NewScene();
    Send(mSceneManager, nEmbeddedRecall::CMD_SCENE_DOWNLOAD, RecallWord(mSceneToFetch));
    mFetchOutstanding = true;
}

void cEmbeddedPatchRecallInt::Send(const sAddress& to, UWORD method, const QByteArray& payload)
{
    cVNNetMessage message;
    message.SetConnectionId(to.mConnection);
    message.SetDestination(to.mHandle);
    // The sender is this object's own handle, which brings the reply back to EntrypointMessage.
    message.SetSource(mHandle);
    message.SetMethod(method);
    // The narrowing to UWORD loses nothing: the settings, for one, take at most 2 + 2 + 16 + 1 =
    // 21 bytes.
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    SyscallSendMessage(message);
}

bool cEmbeddedPatchRecallInt::FromManager(const cVNNetMessage& message) const
{
    return message.GetConnectionId() == mSceneManager.mConnection && message.GetSource() == mSceneManager.mHandle;
}

// Picks out the scene manager's answers to a fetch or an add and leaves the rest, lookup answers
// included, to the base class.
void cEmbeddedPatchRecallInt::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const bool reply = method == M_REPLY_OK || method == M_REPLY_FAIL;
    // While a lookup is pending, replies belong to it and must reach the base class, or
    // FoundObject would not be called.
    if (reply && !IsSeekPending() && FromManager(message)) {
        if (mFetchOutstanding) {
            TakeFetchReply(message);
            return;
        }
        if (mAddReplyAwaited) {
            TakeAddReply(message);
            return;
        }
    } else if (mAddReplyAwaited && !IsSeekPending() && FromManager(message)) {
        // Anything else the manager sends during an add is dropped, and the wait for the real
        // reply goes on.
        DEBUG_ERR_TRACE("Unexpected reply in mWaitingForAddObjectToPatch: %d", int(method));
        return;
    }
    cSeekObject::EntrypointMessage(message);
}

// A scene can take several messages, and the fetch stays outstanding until the last has come. On
// failure the owner still gets a call, with an empty scene.
void cEmbeddedPatchRecallInt::TakeFetchReply(cVNNetMessage& message)
{
    if (message.GetMethod() == M_REPLY_FAIL) {
        mScene.mData.Reset();
        CompleteFetch();
        return;
    }
    const bool complete = mDownload.SceneGotInfo(message);
    if (mDownload.HasFailed()) {
        // A damaged answer lists nothing rather than half a scene.
        mScene.mData.Reset();
        CompleteFetch();
        return;
    }
    if (complete)
        CompleteFetch();
}

void cEmbeddedPatchRecallInt::CompleteFetch()
{
    // Must come before Pump, which returns at once while a fetch is outstanding. Pump in turn
    // comes after the owner's call, because it may empty mScene for the next fetch.
    mFetchOutstanding = false;
    mOwner.GotNewPatch(mScene);
    Pump();
}

void cEmbeddedPatchRecallInt::TakeAddReply(const cVNNetMessage& message)
{
    // A refused add (a locked scene, say) ends the wait too: the list is read again either way,
    // and later replies are then not taken for this one.
    if (message.GetMethod() == M_REPLY_FAIL)
        DEBUG_ERR_TRACE("Failed to add object to scene");
    mAddReplyAwaited = false;
    // Pump still sends queued changes first, so three waiting stores give three adds and then a
    // single fetch.
    mFetchRequested = true;
    Pump();
}

// Called for both lookups, found or not. The name is ignored; mRecallObjectLookedUp alone tells
// the first answer from the second, so the two must stay in sequence.
void cEmbeddedPatchRecallInt::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    if (!mRecallObjectLookedUp) {
        mRecallObject = sAddress{connectionId, handle};
        mRecallObjectLookedUp = true;
        // Goes on even when the recall object was not found, since reading and removing recalls
        // needs only the manager.
        SeekObject((mPrefix + nEmbeddedRecall::kSceneManagerName).c_str());
        return;
    }
    mSceneManager = sAddress{connectionId, handle};
    mSceneManagerLookedUp = true;
    // Without a manager no queued change can be carried out, and leftovers would keep IsIdle
    // false.
    if (mSceneManager.mConnection == nEmbeddedRecall::kNotFound)
        mQueue.clear();
    Pump();
}

namespace nEmbeddedRecall {

// ---- cLoopSearcher ----------------------------------------------------------------------------

std::atomic<int> cLoopSearcher::mNumberOfPatchLoopSearchers{0};

// Starts its lookup at once; FoundObject then requests the scene and EntrypointMessage collects
// it, while the thread that made the searcher blocks in WaitForGetPatch.
cLoopSearcher::cLoopSearcher(const char* name, const std::string& targetPrefix, UWORD targetScene)
    : cSeekObject(name, 0, false, 0)
    , mTargetScene(targetScene)
{
    ++mNumberOfPatchLoopSearchers;
    SeekObject((targetPrefix + kSceneManagerName).c_str());
}

cLoopSearcher::~cLoopSearcher()
{
    Unregister();
    --mNumberOfPatchLoopSearchers;
}

// Returns PENDING after a timeout or a cancel. The condition is tested before sleeping, so an
// outcome that came before the call is returned without waiting.
cLoopSearcher::eOutcome cLoopSearcher::WaitForGetPatch()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait_for(lock, std::chrono::milliseconds(kSearcherWaitMs),
                        [this] { return mOutcome != PENDING || mCancelled; });
    return mOutcome;
}

void cLoopSearcher::Cancel()
{
    {
        // Set under the mutex so that the waiting thread cannot miss it between testing the
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mMutex);
        mCancelled = true;
    }
    mCondition.notify_all();
}

void cLoopSearcher::Finish(eOutcome outcome)
{
    // From here on, further messages from the manager go to the base class.
    mFetchOutstanding = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The first outcome stays; a later one cannot overwrite what the waiting thread may
        // already have read.
        if (mOutcome == PENDING)
            mOutcome = outcome;
    }
    mCondition.notify_all();
}

void cLoopSearcher::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    if (!mLookupPending) {
        DEBUG_ERR_TRACE("Spurious SeekObject - FoundObject");
        return;
    }
    mLookupPending = false;
    if (connectionId == kNotFound || handle == kNotFound) {
        Finish(UNREACHABLE);
        return;
    }
    mConnection = connectionId;
    mManager = handle;
    mDownload.NewScene();
    cVNNetMessage message;
    message.SetConnectionId(mConnection);
    message.SetDestination(mManager);
    message.SetSource(mHandle);
    message.SetMethod(CMD_SCENE_DOWNLOAD);
    message.AppendDataBufferUWORD(mTargetScene);
    // Set before sending, because the reply can arrive on another thread before the send returns
    // and would otherwise not be taken as the scene.
    mFetchOutstanding = true;
    SyscallSendMessage(message);
}

void cLoopSearcher::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (mFetchOutstanding && (method == M_REPLY_OK || method == M_REPLY_FAIL) &&
        message.GetConnectionId() == mConnection && message.GetSource() == mManager) {
        if (method == M_REPLY_FAIL) {
            Finish(UNREACHABLE);
            return;
        }
        // An incomplete but sound answer changes nothing here; the searcher keeps waiting for the
        // next message.
        const bool complete = mDownload.SceneGotInfo(message);
        if (mDownload.HasFailed())
            Finish(UNREACHABLE);
        else if (complete)
            Finish(FETCHED);
        return;
    }
    cSeekObject::EntrypointMessage(message);
}

// ---- cLoopSearch ------------------------------------------------------------------------------

namespace {

// The state of one search, shared by all levels of the recursion. The first status other than
// LS_NO_LOOP is final: every level checks it and returns. Scenes are not taken out of mFollowed on
// the way back, as following one again could show nothing new.
struct sSearch
{
    std::string mOriginPrefix;
    UWORD mOriginScene;
    eLoopSearcherStatus mStatus = LS_NO_LOOP;
    std::set<std::pair<std::string, UWORD>> mFollowed;
    int mMade = 0;
    const std::atomic<bool>* mCancel;
    std::function<void(cLoopSearcher*)> mCurrent;

    bool Cancelled() const { return mCancel && mCancel->load(); }
    bool IsOrigin(const std::string& prefix, UWORD scene) const
    {
        return prefix == mOriginPrefix && scene == mOriginScene;
    }

    /// One step: the scene of prefix's unit, then the recalls it holds, depth first.
    void DetectPatchLoopOrRecurse(const std::string& prefix, UWORD scene)
    {
        if (mStatus != LS_NO_LOOP || Cancelled())
            return;
        // Tested ahead of the searcher limit, so a loop that closes just as the limit is reached
        // is still reported as a loop.
        if (IsOrigin(prefix, scene)) {
            mStatus = LS_LOOP_DETECTED;
            return;
        }
        // Each (unit, scene) once: a loop among other units would otherwise go round for ever.
        if (!mFollowed.insert({prefix, scene}).second)
            return;
        // The limit counts searchers made in the whole search, not the depth. Past it the answer
        // is open, hence a warning rather than "no loop".
        if (mMade >= kMaxSearchers) {
            mStatus = LS_WARNING;
            return;
        }
        ++mMade;
        char name[64];
        // Searchers further up the recursion are still alive and counted, so in a lone search the
        // first is number 0 and one made two levels down is number 2.
        std::snprintf(name, sizeof name, "Embedded Loop Searcher %d", cLoopSearcher::LiveCount());
        tNetObjectPtr<cLoopSearcher> searcher = MakeNetObject<cLoopSearcher>(name, prefix, scene);
        // Announces the searcher for the length of the wait, so that another thread can cancel it,
        // and withdraws it before it is destroyed.
        if (mCurrent)
            mCurrent(searcher.get());
        // The wait holds no lock the Syscall thread needs.
        const cLoopSearcher::eOutcome outcome = searcher->WaitForGetPatch();
        if (mCurrent)
            mCurrent(nullptr);
        // The recalls of a unit that cannot be read might close the loop, so the whole search ends
        // with a warning.
        if (outcome == cLoopSearcher::UNREACHABLE) {
            mStatus = LS_WARNING;
            return;
        }
        // No answer in time: the unit adds no records.
        if (outcome != cLoopSearcher::FETCHED)
            return;
        ExtractScene(*searcher, prefix);
    }

    void ExtractScene(const cLoopSearcher& searcher, const std::string& prefix)
    {
        for (const sRecall& recall : ReadRecalls(searcher.Scene().mData)) {
            if (mStatus != LS_NO_LOOP || Cancelled())
                return;
            // A record in an unknown format could point anywhere, so the search stops with an
            // error instead of skipping it.
            if (!recall.mKnownVersion) {
                DEBUG_ERR_TRACE("Unknown Embedded Patch Recall Get/Set Version %d", recall.mVersion);
                mStatus = LS_ERROR;
                return;
            }
            // The local unit means the one holding this scene, not the one where the search began.
            // Any other name becomes a path: "A" gives "A/", the form the prefixes have.
            const std::string unitPath = recall.mUnit == kLocalUnit ? prefix : recall.mUnit.toStdString() + "/";
            DetectPatchLoopOrRecurse(unitPath, recall.mTargetScene);
        }
    }
};

} // namespace

cLoopSearch::cLoopSearch(const std::string& originPrefix, UWORD originScene, const std::string& targetPrefix,
                         UWORD targetScene, QObject* parent)
    : QObject(parent)
    , mOriginPrefix(originPrefix)
    , mOriginScene(originScene)
    , mTargetPrefix(targetPrefix)
    , mTargetScene(targetScene)
{
}

cLoopSearch::~cLoopSearch()
{
    // The flag goes up before the current searcher is cancelled. A searcher announced after that
    // sees the flag in Start's callback and is cancelled there, so the join does not sit out a
    // full wait. The mutex is released before joining because that callback takes it.
    mCancel = true;
    {
        std::lock_guard<std::mutex> lock(mCurrentMutex);
        if (mCurrent)
            mCurrent->Cancel();
    }
    if (mThread.joinable())
        mThread.join();
}

void cLoopSearch::Start()
{
    // The thread stays joinable after its work ends, until the destructor joins it, so each object
    // searches at most once.
    if (mThread.joinable())
        return;
    mThread = std::thread([this] {
        const eLoopSearcherStatus status =
            Run(mOriginPrefix, mOriginScene, mTargetPrefix, mTargetScene, &mCancel, [this](cLoopSearcher* searcher) {
                std::lock_guard<std::mutex> lock(mCurrentMutex);
                mCurrent = searcher;
                if (searcher && mCancel)
                    searcher->Cancel();
            });
        // Emitted on the search thread; with Qt's default connection type, a receiver living in
        // another thread gets it through its event loop.
        emit Finished(int(status));
    });
}

// Blocks until the search ends, so it belongs on a thread that may wait. Both cancel and current
// may be empty. A cancelled search returns the status reached so far, which can be LS_NO_LOOP
// without everything having been followed.
eLoopSearcherStatus cLoopSearch::Run(const std::string& originPrefix, UWORD originScene,
                                     const std::string& targetPrefix, UWORD targetScene,
                                     const std::atomic<bool>* cancel, std::function<void(cLoopSearcher*)> current)
{
    // The values fill the fields of sSearch in the order of their declaration, so the two must
    // change together.
    sSearch search{originPrefix, originScene, LS_NO_LOOP, {}, 0, cancel, std::move(current)};
    // A recall of the host scene itself loops at once; nothing needs asking.
    if (search.IsOrigin(targetPrefix, targetScene))
        return LS_LOOP_DETECTED;
    search.DetectPatchLoopOrRecurse(targetPrefix, targetScene);
    return search.mStatus;
}

} // namespace nEmbeddedRecall
