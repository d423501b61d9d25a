#pragma once

#include "UnitFirmware/Core/Scenes/SceneActionQueue.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <deque>
#include <string>

class cSceneData;
class cSceneHeader;
class cSceneStorageManagerBase;

/// The unit's scene engine: one networked object that stores the state of the unit's objects as
/// scenes, recalls them, names, locks, deletes, copies, pastes, uploads and downloads them, and
/// informs its subscribers of every change. This class is the protocol (object commands 256 to
/// 282, parameters 4096 to 4109) and the table-driven state machine that works one object at a
/// time through a chain of messages; the concrete engine supplies the in-memory scenes, the list
/// of objects a scene is made of and the storage. Owned by the unit's root; Syscall thread only
/// (its messages are dispatched there and its tick comes from the router), no lock of its own.
class cSceneManager : public cSeekObject
{
public:
    static constexpr UWORD kNumberOfParameters = 14;
    static constexpr int kObjectNameSize = 64;
    /// The longest scene data, record length words included.
    static constexpr unsigned int kMaxSceneLength = 399999;
    /// Ticks (20 ms each) a member may take to answer a store before it counts as refusing.
    static constexpr int kMemberReplyTicks = 250;
    /// The queue length is informed at most once per this many ticks while it drains.
    static constexpr UBYTE kQueueCountTicks = 10;
    /// Queued entries past which a peer's store of one object is refused. Each entry waits for a
    /// round trip through the router, behind whatever a flooding peer sent meanwhile, and nothing
    /// else takes it out, so a peer could otherwise grow the queue (some 80 bytes an entry) by all
    /// it sends. Editors send one store at a time and wait for its answer, and a store of all
    /// queues about 2,000 entries on a 64-channel unit: real use stays far below.
    static constexpr size_t kPeerActionQueueLimit = 65536;
    /// Queued recalls past which a peer's recall (or undo) is refused. Each queued one runs in
    /// full later; people and editors ask for a few while one runs.
    static constexpr size_t kPeerRecallQueueLimit = 256;

    enum : UWORD
    {
        CMD_ADD_OBJECT_TO_SCENE = 256,
        CMD_REMOVE_OBJECT_FROM_SCENE = 257,
        CMD_ADD_ALL_OBJECTS_TO_SCENE = 258,
        CMD_SCENE_DELETE = 259,
        CMD_SCENE_HEADER_DOWNLOAD = 260,
        CMD_SCENE_DOWNLOAD = 261,
        CMD_DOWNLOAD_OBJECT_FROM_SCENE = 262,
        CMD_SCENE_UPLOAD_START = 263,
        CMD_SCENE_UPLOAD = 264,
        CMD_COPY_SCENE = 265,
        CMD_PASTE_SCENE = 266,
        CMD_REMOVE_EMBEDDED_SCENE_RECALL = 267,
        CMD_SCENE_SET_NAME = 268,
        CMD_SCENE_SET_DESCRIPTION = 269,
        CMD_SCENE_SET_LOCKED = 270,
        CMD_SCENE_GET_RECALL_FILTERS = 271,
        CMD_SCENE_SET_RECALL_FILTERS = 272,
        CMD_UNDO_RECALL = 273,
        CMD_LOOPBACK_TEST = 274,
        CMD_PRE_RECALL_SELF_MESSAGE = 275,
        CMD_SET_RELATIVE_SCENE_UPDATE_MODE = 276,
        CMD_SET_ABSOLUTE_SCENE_UPDATE_MODE = 277,
        CMD_SET_MANUAL_SCENE_UPDATE_SCOPE = 278,
        CMD_SET_AUTO_SCENE_UPDATE_SCOPE = 279,
        CMD_APPLY_SCENE_UPDATE = 280,
        CMD_CANCEL_SCENE_UPDATE = 281,
        CMD_FORGET_UNDO = 282,

        PARAM_RECALL_SCENE = 4096,
        PARAM_POWER_UP_SCENE = 4097,
        PARAM_EMBEDDED_RECALL = 4098,
        PARAM_RECALL_COMPLETE = 4099,
        PARAM_SCENE_HEADER_CHANGED = 4100,
        PARAM_LAST_RECALLED_SCENE = 4101,
        PARAM_LAST_EMBEDDED_RECALL = 4102,
        PARAM_ACTION_QUEUE_LENGTH = 4103,
        PARAM_UPDATE_SCOPE = 4104,
        PARAM_UPDATE_SCOPE_AGAIN = 4105,
        PARAM_UPDATE_STATE = 4106,
        PARAM_RECALL_STARTED = 4107,
        PARAM_EMBEDDED_RECALLS_SET_LAST = 4108,
        PARAM_HEADER_BULK_DOWNLOAD = 4109,
    };

    enum eState : ULONG
    {
        IDLE_STATE = 0,
        SEEK_OBJECT_STATE = 1,
        AWAIT_OBJECT_REPLY_STATE = 2,
        PRE_RECALL_STATE = 3,
        RECALL_STATE = 4,
        NUMBER_OF_STATES
    };
    enum eEvent : ULONG
    {
        FAIL_EVENT = 0,
        OK_EVENT = 1,
        ADD_OBJECT_EVENT = 2,
        REMOVE_OBJECT_EVENT = 3,
        START_RECALL_EVENT = 4,
        NEXT_EVENT = 5,
        NUMBER_OF_EVENTS
    };
    enum eAction : ULONG
    {
        NO_ACTION,
        REJECT_ACTION,
        QUEUE_ADD_ACTION,
        REMOVE_OBJECTS_ACTION,
        PRE_RECALL_WORK_ACTION,
        SEEK_RECALL_OBJECT_ACTION,
        SKIP_RECORD_ACTION,
        SET_OBJECT_STATUS_ACTION,
        SEND_ACTION_ACTION,
        OBJECT_NOT_FOUND_ACTION,
        CHECK_ACTION_QUEUE_ACTION,
        CHECK_RECALL_QUEUE_ACTION,
        ACTION_REFUSED_ACTION,
        ACTION_ACKNOWLEDGED_ACTION,
        NUMBER_OF_ACTIONS
    };
    /// What the engine does with one object of its action queue.
    enum eSceneObjectAction : ULONG
    {
        ADD_OBJECT_TO_SCENE_ACTION = 0,
        MANUAL_SCENE_UPDATE_ACTION = 1,
        AUTO_UPDATE_START_ACTION = 2,
        AUTO_SCOPE_UPDATE_ACTION = 3,
        AUTO_UPDATE_STOP_ACTION = 4,
    };
    /// The scene-update mode and scope; 2 is none.
    enum eSceneUpdateMode : ULONG
    {
        RELATIVE_SCENE_UPDATE = 0,
        ABSOLUTE_SCENE_UPDATE = 1,
        NO_SCENE_UPDATE = 2,
        NO_SCENE_UPDATE_MODE = NO_SCENE_UPDATE
    };
    enum eSceneUpdateScope : ULONG
    {
        MANUAL_UPDATE_SCOPE = 0,
        AUTO_UPDATE_SCOPE = 1,
        NO_UPDATE_SCOPE = 2,
        NO_SCENE_UPDATE_SCOPE = NO_UPDATE_SCOPE
    };

    /// One entry of the action queue.
    struct sSceneObjectInfo
    {
        UWORD mRequesterHandle = 0xFFFF; // 0xFFFF: nobody is answered
        UWORD mRequesterConnection = 0xFFFF;
        UWORD mSceneNumber = 0xFFFF;
        char mObjectName[kObjectNameSize] = {};
        bool mAbsoluteUpdate = false;
        bool mRelativeUpdate = false;
        eSceneObjectAction mAction = ADD_OBJECT_TO_SCENE_ACTION;

        /// The name, cut to kObjectNameSize - 1 bytes.
        void SetObjectName(const char* name);
    };

    /// One cell of the state table: the next state, set before the action runs.
    struct sTransition
    {
        eState mNextState;
        eAction mAction;
    };
    static const sTransition kStateTable[NUMBER_OF_STATES][NUMBER_OF_EVENTS];

    /// Header-visible numbers are informed on 4100: every number but the update base, the undo
    /// scene and the current settings, which live in memory only.
    static bool IsHeaderVisible(UWORD sceneNumber);

    /// cacheSize: capacity of the handle cache through which members are looked up.
    cSceneManager(const char* name, cSceneStorageManagerBase* storage, UWORD cacheSize);
    ~cSceneManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// A scene update whose scope or mode the lost connection set is cancelled first.
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    /// The queue-length informs and the wait for a member's answer; ticks only while one of them
    /// has work (TickIsDue).
    void ActionTick() override;
    /// Whether the next tick has work: a member's answer awaited, or a queue length to inform.
    bool TickIsDue() const
    {
        return mState == AWAIT_OBJECT_REPLY_STATE || mLastInformedQueueCount != 0 || !mSceneActionQueue.empty();
    }
    /// Asks for the next tick when it has work; after every event and tick.
    void RequestTickWhileDue();
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    /// Stores every object of the unit into scene n for the stored requester: makes n current,
    /// refuses a locked scene (FAIL to the stored requester), keeps the preserved records and
    /// queues one entry per object. No idle check.
    void AddAllObjectsToScene(UWORD sceneNumber);
    /// As above for the scene in the request's payload, the sender becoming the stored requester.
    void AddAllObjectsToScene(cVNNetMessage& request);
    /// Recalls n, or queues it while the engine is busy.
    void SceneRecall(UWORD sceneNumber);
    /// Resets the current scene when it is n, deletes n from storage and informs 4100 for it;
    /// no lock check, no reply.
    void SceneDelete(UWORD sceneNumber);
    /// Runs one event through the state table (reported and ignored above NEXT_EVENT).
    void ProcessEvent(eEvent event, cVNNetMessage* message);

    // Scene update.
    void SetRelativeSceneUpdateMode(bool on);
    void SetAbsoluteSceneUpdateMode(bool on);
    /// Sets the auto scope (or none) and queues the tracking start (or stop) for every object
    /// with the template's requester; no idle check, no scope owner, no update base.
    void SetAutoSceneUpdateScope(bool on, sSceneObjectInfo& entry);
    /// Informs 4104 and 4105 with the scope.
    void InformOtherObjectsOfSceneUpdateStatusChanged();

    eState GetState() const { return mState; }
    eSceneUpdateMode GetUpdateMode() const { return mUpdateMode; }
    eSceneUpdateScope GetUpdateScope() const { return mUpdateScope; }
    UWORD GetScopeOwnerConnection() const { return mScopeOwnerConnection; }
    bool IsUpdateApplyInProgress() const { return mUpdateApplyInProgress; }
    UWORD GetCurrentSceneNumber() const { return mSceneSceneNumber; }
    UWORD GetLastRecalledScene() const { return mLastRecalledScene; }
    UWORD GetPreviousRecalledScene() const { return mPreviousRecalledScene; }
    UWORD GetLastEmbeddedRecalledScene() const { return mLastEmbeddedRecalledScene; }
    size_t GetActionQueueLength() const { return mSceneActionQueue.size(); }
    size_t GetRecallQueueLength() const { return mRecallQueue.size(); }
    /// Scenes an update is to be applied to, waiting.
    size_t GetSceneUpdateListLength() const { return mSceneUpdateList.size(); }
    /// The most entries (recalls) queued at once since the engine was made.
    size_t GetActionQueuePeak() const { return mSceneActionQueue.peak(); }
    size_t GetRecallQueuePeak() const { return mRecallQueuePeak; }
    bool IsStoreAllInProgress() const { return mStoreAllInProgress; }
    bool IsUploadInProgress() const { return mUploadInProgress; }
    bool IsSceneModified() const { return mSceneModified; }

protected:
    // What the concrete engine supplies.
    /// Whether a recall asked for by another unit also becomes the last recalled scene.
    virtual bool EmbeddedRecallSetsLastRecalled() const { return false; }
    virtual cSceneHeader& SceneHeader() = 0;
    virtual cSceneData& SceneData() = 0;
    virtual cSceneHeader& UploadSceneHeader() = 0;
    virtual cSceneData& UploadSceneData() = 0;
    /// The data of the update base (scene 0xFFFB).
    virtual const cSceneData& UpdateSceneData() const = 0;
    /// Takes the base of a scene update for the scope: none, the last recalled scene (manual) or
    /// a store of every object into scene 0xFFFB (auto, queued).
    virtual void StoreUpdateSceneBase() = 0;
    /// Queues (through AddObjectToScene) one copy of entry per object of the unit, named.
    virtual void AddAllObjectsToSceneQueue(const sSceneObjectInfo& entry) = 0;
    /// Hands the current scene's recall filters to the unit's objects.
    virtual void SetRecallFilters() = 0;
    /// Makes n the current scene (saving a modified one first).
    virtual void UpdatemScene(UWORD sceneNumber) = 0;
    /// False when the current scene did not reach its file (reported by the storage).
    virtual bool SavemScene() = 0;
    virtual void ResetmScene() = 0;
    virtual void CopymSceneToUndoScene() = 0;
    virtual void CopymSceneToUpdateScene() = 0;
    virtual void SavemUploadScene(UWORD sceneNumber) = 0;
    /// True when work must be done before the recall goes on (it then raises NEXT_EVENT).
    virtual bool DoPreRecallWork() { return false; }
    virtual void ContinuePreRecallWork() { }
    virtual void RemoveEmbeddedSceneRecall(cVNNetMessage&) { }
    virtual void SceneDownload(cVNNetMessage& request) = 0;
    virtual void DownloadSceneData(UWORD sceneNumber, cSceneData& data) = 0;
    virtual void SendCurrentSettings() = 0;
    virtual void SceneSetName(UWORD sceneNumber, const std::string& name) = 0;
    virtual void SceneSetDescription(UWORD sceneNumber, const std::string& description) = 0;
    virtual void SceneSetLocked(UWORD sceneNumber, bool locked) = 0;
    virtual void CopyScene(cVNNetMessage& request) = 0;
    virtual void PasteScene(cVNNetMessage& request) = 0;
    /// Reads an upload's recall filters into the upload scene; false (reported, nothing
    /// changed) when the part is short.
    virtual bool ExtractSceneRecallFilters(cVNNetMessage& part) = 0;
    virtual void LogRecallScene(UWORD sceneNumber) = 0;

    // Services for the concrete engine.
    /// Appends a copy of entry to the action queue; starts the queue when idle.
    void AddObjectToScene(const sSceneObjectInfo& entry);
    /// An empty message with method to (connection, handle); nothing when either is 0xFFFF.
    void SendReply(UWORD method, UWORD connectionId, UWORD handle);
    /// Informs parameter method's subscribers of value, a UWORD or, asByte, a UBYTE.
    void InformValue(UWORD method, UWORD value, bool asByte);
    /// Informs parameter method with n (UWORD).
    void InformOthersSceneNumber(UWORD method, UWORD sceneNumber) { InformValue(method, sceneNumber, false); }
    /// Inform 4100 for n, when n is header-visible.
    void InformOthersSceneHeaderChanged(UWORD sceneNumber);
    /// Inform 4099 with the current scene number.
    void SendSceneRecallComplete();
    /// The network form of header, as one message with method.
    void SendSceneHeader(UWORD connectionId, UWORD handle, UWORD method, const cSceneHeader& header);
    /// The data's length, then its chunks, with method.
    void SendSceneData(UWORD connectionId, UWORD handle, UWORD method, const cSceneData& data);
    /// Drops every record except the preserved ones, which keep their order.
    static void RemoveAllButPreserve(cSceneData& data);
    /// Removes the embedded recall of that index (counted in data order) from scene n's data:
    /// false when the data became empty (the scene is then deleted) or when no embedded recall
    /// remains, true when one does.
    bool RemoveEmbeddedSceneRecall(UWORD index, UWORD sceneNumber, cSceneData& data);
    /// Removes every embedded recall of a scene's data; the caller clears the header's flag.
    static void RemoveEmbeddedSceneRecalls(cSceneData& data);
    /// The header of scene n: the current one's when n is current, else loaded into scratch.
    const cSceneHeader& HeaderOf(UWORD sceneNumber, cSceneHeader& scratch);
    /// A message to reply to request's sender, from this object.
    cVNNetMessage& ReplyTo(const cVNNetMessage& request, UWORD method);
    /// Empties the reply message and addresses it; false when nobody is to be answered (either
    /// word 0xFFFF).
    bool AddressReply(UWORD connectionId, UWORD handle, UWORD method);
    /// False, reported, when the payload is shorter than length: the message is then ignored.
    bool HasPayload(const cVNNetMessage& message, UWORD length) const;

    eState mState = IDLE_STATE;
    eSceneUpdateMode mUpdateMode = NO_SCENE_UPDATE_MODE;
    eSceneUpdateScope mUpdateScope = NO_SCENE_UPDATE_SCOPE;
    UWORD mScopeOwnerConnection = 0xFFFF;
    tSceneActionQueue<sSceneObjectInfo> mSceneActionQueue;
    UWORD mRequesterHandle = 0xFFFF;
    UWORD mRequesterConnection = 0xFFFF;
    bool mStoreAllInProgress = false;
    bool mUpdateApplyInProgress = false;
    ULONG mRecallPosition = 0;
    char mSoughtObjectName[68] = {};
    cSceneStorageManagerBase* mStorage;
    UWORD mSceneSceneNumber = 0xFFFF;
    bool mSceneModified = false;
    bool mPreRecallPending = false;
    std::deque<UWORD> mSceneUpdateList;
    UBYTE mUploadStep = 0;
    UWORD mUploadSceneNumber = 0xFFFF;
    UWORD mLastRecalledScene = 0xFFFF;
    bool mUploadInProgress = false;
    bool mSeeking = false;
    UWORD mFoundHandle = 0xFFFF;
    UWORD mFoundConnection = 0xFFFF;
    std::deque<UWORD> mRecallQueue;
    size_t mRecallQueuePeak = 0;
    bool mRecallCompletePending = false;
    UWORD mLastEmbeddedRecalledScene = 0xFFFF;
    UWORD mPreviousRecalledScene = 0xFFFF;
    bool mLoopbackTest = false;
    ULONG mLastInformedQueueCount = 0;
    UBYTE mQueueCountTicks = 0;
    /// The message the engine's informs and its own requests are built in.
    cVNNetMessage mMessage;

private:
    // The state machine's actions.
    void Reject(eState oldState, eEvent event);
    void SeekRecallObject();
    void SkipRecord();
    void SetObjectStatus();
    void SendActionToObject();
    /// The handle cache's answer for name, kept as the found object; false when it has none.
    bool FoundInCache(const char* name);
    void ObjectNotFound();
    void CheckSceneActionQueue();
    void CheckRecallQ();
    void SceneActionAcknowledged(const cVNNetMessage& reply);
    void SceneActionRefused();
    /// True, with FAIL to the sender, when a peer's store would take the action queue past
    /// kPeerActionQueueLimit; reported once until the queue drains to half of it.
    bool PeerStoreRefused(const cVNNetMessage& request);
    /// True when a peer's recall would take the recall queue past kPeerRecallQueueLimit (dropped
    /// as a short one is, without an answer); reported once until the queue drains to half of it.
    bool PeerRecallRefused(const cVNNetMessage& request);
    /// Starts the recall of n when idle: true when it is running, false when it ended at once
    /// (an empty scene) or was queued.
    bool StartRecall(UWORD sceneNumber);

    // Storing.
    void AddObjectToScene(cVNNetMessage& request);
    void AddStatusToScene(const cVNNetMessage& reply);
    enum eReplaceResult
    {
        NO_RECORD,
        REPLACED,
        TOO_LARGE
    };
    eReplaceResult ReplaceObjectStatusInScene(const char* name, const cVNNetMessage& reply);
    /// FAIL to the head's requester; within a store-all or update for the stored requester, whom
    /// the whole operation's end answers, only the report (text and the head's name) instead.
    void FailHead(const char* report);

    /// FAIL to the request's sender when scene n is locked.
    bool RefusedAsLocked(const cVNNetMessage& request, UWORD sceneNumber);

    // Removing (257).
    /// False, reported, for a message with a pair cut short: nothing is removed then.
    bool RemoveObjectFromScene(cVNNetMessage& request);
    void RemoveObjectFromScene(const char* name);

    // The other commands.
    void HandleStoreAllCommand(cVNNetMessage& request);
    void HandleSceneDelete(cVNNetMessage& request);
    void HandleHeaderDownload(cVNNetMessage& request);
    void HandleDownloadObject(cVNNetMessage& request);
    void HandleUploadStart(cVNNetMessage& request);
    void HandleUploadPart(cVNNetMessage& part);
    void AbandonUpload(const char* why);
    /// afterData: the last chunk arrived (not a declared length of 0).
    void CompleteUpload(bool afterData);
    void HandleSetText(cVNNetMessage& request, bool name);
    void HandleSetLocked(cVNNetMessage& request);
    void HandleUndo();
    void HandleLoopbackTest();
    void HandleRecall(cVNNetMessage& request);
    void HandleEmbeddedRecall(cVNNetMessage& request);
    void HandleBulkHeaderDownload(cVNNetMessage& request);
    // Scene update.
    void HandleSetUpdateScope(cVNNetMessage& request, bool autoScope);
    void HandleApplySceneUpdate(cVNNetMessage& request);
    void ApplyAutoScopeSceneUpdate();
    /// requester: the sender of 281, or 0xFFFF for a lost connection.
    void CancelSceneUpdate(UWORD requesterConnection, UWORD requesterHandle);
    /// The update message for the queue head (actions 1 and 3); false when it is dropped.
    bool BuildUpdateMessage(const sSceneObjectInfo& head);
    /// Whether a reply is one the engine waits for now: a lookup answer comes from the router,
    /// a member's answer from the member asked. Others are reported and dropped.
    bool IsExpectedReply(const cVNNetMessage& reply) const;
    void InformQueueLength(ULONG count);
    /// Sends the parameter's value to one new subscriber.
    void SendSyncUp(UWORD connectionId, UWORD handle, UWORD method, UWORD value, bool asByte);

    unsigned int mUploadReceived = 0;
    int mAwaitTicks = 0;
    bool mPeerStoreRefusalReported = false;
    bool mPeerRecallRefusalReported = false;
};
