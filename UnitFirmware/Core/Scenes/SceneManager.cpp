// The scene engine's dispatch, its state machine and the store and recall mechanics that every
// scene operation uses. The other commands are in SceneManagerCommands.cpp.
#include "UnitFirmware/Core/Scenes/SceneManager.h"

#include "Common/Scenes/Scene.h"
#include "UnitFirmware/Core/Scenes/SceneStorageManagerBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallSend.h"

#include <cstdio>
#include <cstring>

// Rows: states; columns: FAIL, OK, ADD_OBJECT, REMOVE_OBJECT, START_RECALL, NEXT.
const cSceneManager::sTransition cSceneManager::kStateTable[NUMBER_OF_STATES][NUMBER_OF_EVENTS] = {
    // IDLE_STATE
    {{IDLE_STATE, REJECT_ACTION},
     {IDLE_STATE, REJECT_ACTION},
     {IDLE_STATE, QUEUE_ADD_ACTION},
     {IDLE_STATE, REMOVE_OBJECTS_ACTION},
     {PRE_RECALL_STATE, PRE_RECALL_WORK_ACTION},
     {IDLE_STATE, CHECK_ACTION_QUEUE_ACTION}},
    // SEEK_OBJECT_STATE
    {{IDLE_STATE, OBJECT_NOT_FOUND_ACTION},
     {AWAIT_OBJECT_REPLY_STATE, SEND_ACTION_ACTION},
     {SEEK_OBJECT_STATE, QUEUE_ADD_ACTION},
     {SEEK_OBJECT_STATE, REJECT_ACTION},
     {SEEK_OBJECT_STATE, REJECT_ACTION},
     {SEEK_OBJECT_STATE, NO_ACTION}},
    // AWAIT_OBJECT_REPLY_STATE
    {{IDLE_STATE, ACTION_REFUSED_ACTION},
     {IDLE_STATE, ACTION_ACKNOWLEDGED_ACTION},
     {AWAIT_OBJECT_REPLY_STATE, QUEUE_ADD_ACTION},
     {AWAIT_OBJECT_REPLY_STATE, REJECT_ACTION},
     {AWAIT_OBJECT_REPLY_STATE, REJECT_ACTION},
     {AWAIT_OBJECT_REPLY_STATE, NO_ACTION}},
    // PRE_RECALL_STATE
    {{PRE_RECALL_STATE, REJECT_ACTION},
     {PRE_RECALL_STATE, SET_OBJECT_STATUS_ACTION},
     {PRE_RECALL_STATE, REJECT_ACTION},
     {PRE_RECALL_STATE, REJECT_ACTION},
     {PRE_RECALL_STATE, REJECT_ACTION},
     {RECALL_STATE, SEEK_RECALL_OBJECT_ACTION}},
    // RECALL_STATE
    {{RECALL_STATE, SKIP_RECORD_ACTION},
     {RECALL_STATE, SET_OBJECT_STATUS_ACTION},
     {RECALL_STATE, REJECT_ACTION},
     {RECALL_STATE, REJECT_ACTION},
     {RECALL_STATE, REJECT_ACTION},
     {IDLE_STATE, CHECK_RECALL_QUEUE_ACTION}},
};

namespace {

/// Whether the name of length characters is wanted: the lengths first, as a store meets a
/// thousand names for each of the few it looks out for.
bool IsNamed(const char* name, size_t length, const char* wanted)
{
    // Equal lengths also keep memcmp inside both strings, and make a longer name that merely
    // begins with wanted a mismatch.
    return length == std::strlen(wanted) && std::memcmp(name, wanted, length) == 0;
}

/// Records that a store-all keeps, in their order, ahead of what it stores.
bool IsPreserved(const sSceneRecord& record)
{
    for (const char* preserved : {kEmbeddedSceneRecallObjectName, kSceneCustomMIDIObjectName, kCustomIPSendObjectName,
                                  kPlaybackManagerObjectName})
        if (IsNamed(record.name, record.nameLength, preserved))
            return true;
    return false;
}

} // namespace

void cSceneManager::sSceneObjectInfo::SetObjectName(const char* name)
{
    // A null name becomes an empty one and a name too long for the buffer is cut, whereas the
    // request form of AddObjectToScene refuses a name that does not fit.
    VNStrlcpy(mObjectName, name ? name : "", sizeof mObjectName);
}

bool cSceneManager::IsHeaderVisible(UWORD sceneNumber)
{
    // CheckSceneActionQueue uses this test for more than informing: it also decides which scenes
    // are saved and whose requester is answered. Another scene number held in memory only has to
    // be excluded here as well.
    return sceneNumber != UPDATE_BASE_SCENE && sceneNumber != UNDO_SCENE && sceneNumber != CURRENT_SETTINGS_SCENE;
}

cSceneManager::cSceneManager(const char* name, cSceneStorageManagerBase* storage, UWORD cacheSize)
    : cSeekObject(name, kNumberOfParameters, true, cacheSize)
    , mStorage(storage)
{
    // Ticks come on request, so work that depends on ActionTick, such as the reply time limit,
    // needs RequestTickWhileDue to ask for them.
    SetTicksOnRequest();
}

cSceneManager::~cSceneManager()
{
    // Done here because the members of this class are destroyed before the base destructor runs; a
    // message dispatched in between would meet them gone.
    Unregister();
}

// ---- Dispatch ----

void cSceneManager::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_REPLY_OK:
        // The loopback test downloads to itself: its own answers are the parts of the upload.
        if (mLoopbackTest && message.GetSource() == mHandle && message.GetConnectionId() == 0) {
            message.SetMethod(CMD_SCENE_UPLOAD);
            HandleUploadPart(message);
            return;
        }
        // fall through
    case M_REPLY_FAIL:
        // A reply is either the answer to a name lookup, which the base class handles and which
        // ends in FoundObject, or that of the member last asked, which becomes an event. mSeeking
        // tells the two apart.
        if (!IsExpectedReply(message))
            return;
        if (mSeeking) {
            cSeekObject::EntrypointMessage(message);
            return;
        }
        ProcessEvent(message.GetMethod() == M_REPLY_OK ? OK_EVENT : FAIL_EVENT, &message);
        return;
    case CMD_ADD_OBJECT_TO_SCENE: ProcessEvent(ADD_OBJECT_EVENT, &message); return;
    case CMD_REMOVE_OBJECT_FROM_SCENE: ProcessEvent(REMOVE_OBJECT_EVENT, &message); return;
    case CMD_ADD_ALL_OBJECTS_TO_SCENE: HandleStoreAllCommand(message); return;
    case CMD_SCENE_DELETE: HandleSceneDelete(message); return;
    case CMD_SCENE_HEADER_DOWNLOAD: HandleHeaderDownload(message); return;
    case CMD_SCENE_DOWNLOAD: SceneDownload(message); return;
    case CMD_DOWNLOAD_OBJECT_FROM_SCENE: HandleDownloadObject(message); return;
    case CMD_SCENE_UPLOAD_START: HandleUploadStart(message); return;
    case CMD_SCENE_UPLOAD: HandleUploadPart(message); return;
    case CMD_COPY_SCENE: CopyScene(message); return;
    case CMD_PASTE_SCENE: PasteScene(message); return;
    case CMD_REMOVE_EMBEDDED_SCENE_RECALL: RemoveEmbeddedSceneRecall(message); return;
    case CMD_SCENE_SET_NAME: HandleSetText(message, true); return;
    case CMD_SCENE_SET_DESCRIPTION: HandleSetText(message, false); return;
    case CMD_SCENE_SET_LOCKED: HandleSetLocked(message); return;
    case CMD_UNDO_RECALL:
        // An undo is a recall too, so one from a peer is held to the same queue limit.
        if (!PeerRecallRefused(message))
            HandleUndo();
        return;
    case CMD_LOOPBACK_TEST: HandleLoopbackTest(); return;
    // The undo scene itself is left as it is: an undo that follows directly still recalls it, and
    // then gives NO_SCENE as the last recalled scene.
    case CMD_FORGET_UNDO: mPreviousRecalledScene = NO_SCENE; return;
    case CMD_SET_RELATIVE_SCENE_UPDATE_MODE:
        if (HasPayload(message, 1))
            SetRelativeSceneUpdateMode(message.GetDataBufferUBYTE(0) != 0);
        return;
    case CMD_SET_ABSOLUTE_SCENE_UPDATE_MODE:
        if (HasPayload(message, 1))
            SetAbsoluteSceneUpdateMode(message.GetDataBufferUBYTE(0) != 0);
        return;
    case CMD_SET_MANUAL_SCENE_UPDATE_SCOPE: HandleSetUpdateScope(message, false); return;
    case CMD_SET_AUTO_SCENE_UPDATE_SCOPE: HandleSetUpdateScope(message, true); return;
    case CMD_APPLY_SCENE_UPDATE: HandleApplySceneUpdate(message); return;
    case CMD_CANCEL_SCENE_UPDATE: CancelSceneUpdate(message.GetConnectionId(), message.GetSource()); return;
    case PARAM_RECALL_SCENE: HandleRecall(message); return;
    case PARAM_EMBEDDED_RECALL: HandleEmbeddedRecall(message); return;
    case PARAM_RECALL_COMPLETE: InformOtherObjects(message); return;
    case PARAM_HEADER_BULK_DOWNLOAD: HandleBulkHeaderDownload(message); return;
    default: cSeekObject::EntrypointMessage(message); return;
    }
}

// During a lookup the router alone may answer. Otherwise the reply has to come over connection 0
// from the member in mFoundHandle, and only while the state machine awaits it; anything else is
// traced and dropped by the caller.
bool cSceneManager::IsExpectedReply(const cVNNetMessage& reply) const
{
    // A late answer of a member that was given up on, or a reply nobody asked for, must neither
    // pass for a lookup answer nor move the state machine.
    const bool expected = mSeeking ? reply.GetSource() == cRegistryRouter::kRouterHandle
                                   : mState == AWAIT_OBJECT_REPLY_STATE && reply.GetConnectionId() == 0 &&
                                         reply.GetSource() == mFoundHandle;
    if (!expected)
        DEBUG_ERR_TRACE("Unexpected reply %d from handle %d on connection %d, mState: %d", reply.GetMethod(),
                        reply.GetSource(), reply.GetConnectionId(), int(mState));
    return expected;
}

// Called before a payload is read: a scene number needs 2 bytes, a flag 1. Longer payloads pass,
// and a short one is traced but not answered from here.
bool cSceneManager::HasPayload(const cVNNetMessage& message, UWORD length) const
{
    if (message.GetLength() >= length)
        return true;
    DEBUG_ERR_TRACE("Short message %d to %s: %d bytes of at least %d, Source: %d, ConnId: %d", message.GetMethod(),
                    NameText(), message.GetLength(), length, message.GetSource(), message.GetConnectionId());
    return false;
}

// Ends a lookup with an event. mSeeking is cleared first, because handling the event may start the
// next lookup and set it again; cleared afterwards, that lookup's answer would be judged as a
// member's reply.
void cSceneManager::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    mSeeking = false;
    if (handle != 0xFFFF && connectionId != 0xFFFF && path) {
        mFoundHandle = handle;
        mFoundConnection = connectionId;
        ProcessEvent(OK_EVENT, nullptr);
    } else {
        ProcessEvent(FAIL_EVENT, nullptr);
    }
}

// ---- State machine ----

void cSceneManager::ProcessEvent(eEvent event, cVNNetMessage* message)
{
    if (event >= NUMBER_OF_EVENTS || mState >= NUMBER_OF_STATES) {
        DEBUG_ERR_TRACE("Unknown Scene Manager Event");
        return;
    }
    const eState oldState = mState;
    const sTransition& transition = kStateTable[oldState][event];
    // The new state is set before the action runs, because actions raise events of their own, and
    // those must be looked up in the new state's row. An action may also set mState itself, as
    // CheckSceneActionQueue does, so it need not still be mNextState after the switch.
    mState = transition.mNextState;
    switch (transition.mAction) {
    case NO_ACTION: break;
    case REJECT_ACTION:
        Reject(oldState, event);
        // The sender of a rejected command learns of it; the running work's requester is not
        // told of what others asked.
        if (message && (event == ADD_OBJECT_EVENT || event == REMOVE_OBJECT_EVENT))
            SendReply(M_REPLY_FAIL, message->GetConnectionId(), message->GetSource());
        else
            SendReply(M_REPLY_FAIL, mRequesterConnection, mRequesterHandle);
        break;
    case QUEUE_ADD_ACTION:
        if (message)
            AddObjectToScene(*message);
        break;
    case REMOVE_OBJECTS_ACTION:
        if (message && RemoveObjectFromScene(*message))
            SendReply(M_REPLY_OK, message->GetConnectionId(), message->GetSource());
        break;
    case PRE_RECALL_WORK_ACTION:
        // With nothing to wait for, NEXT_EVENT is raised within this call: START_RECALL_EVENT
        // takes IDLE_STATE to PRE_RECALL_STATE, and the nested event goes on to RECALL_STATE and
        // looks up the first record. Otherwise the lookup's answer brings the next event.
        mPreRecallPending = DoPreRecallWork();
        if (!mPreRecallPending)
            ProcessEvent(NEXT_EVENT, nullptr);
        break;
    case SEEK_RECALL_OBJECT_ACTION: SeekRecallObject(); break;
    case SKIP_RECORD_ACTION: SkipRecord(); break;
    case SET_OBJECT_STATUS_ACTION: SetObjectStatus(); break;
    case SEND_ACTION_ACTION: SendActionToObject(); break;
    case OBJECT_NOT_FOUND_ACTION: ObjectNotFound(); break;
    case CHECK_ACTION_QUEUE_ACTION: CheckSceneActionQueue(); break;
    case CHECK_RECALL_QUEUE_ACTION: CheckRecallQ(); break;
    case ACTION_REFUSED_ACTION: SceneActionRefused(); break;
    case ACTION_ACKNOWLEDGED_ACTION:
        if (message)
            SceneActionAcknowledged(*message);
        break;
    default: DEBUG_ERR_TRACE("Unknown Scene Manager Action"); break;
    }
    // Actions change the queue and the state, both of which ActionTick depends on, so the need for
    // a tick is judged again after each event.
    RequestTickWhileDue();
}

void cSceneManager::Reject(eState oldState, eEvent event)
{
    DEBUG_ERR_TRACE("cSceneManager Error - Cannot do this operation, mState: %d, Event:  %d, OldmState: %d",
                    int(mState), int(event), int(oldState));
}

// ---- The action queue ----

void cSceneManager::AddObjectToScene(const sSceneObjectInfo& entry)
{
    // In IDLE_STATE the event below starts on the entry at once. In another state it is queued and
    // nothing more, as the entry in hand has to be finished first.
    mSceneActionQueue.push_back(entry);
    if (mState == IDLE_STATE)
        ProcessEvent(NEXT_EVENT, nullptr);
    RequestTickWhileDue();
}

// The payload is a two-byte scene number followed by the name. Of 7 bytes without a NUL, the last
// 5 are the name; a NUL among them ends it earlier.
void cSceneManager::AddObjectToScene(cVNNetMessage& request)
{
    if (!HasPayload(request, 2) || PeerStoreRefused(request))
        return;
    // The name runs to its NUL or the payload's end, and no registered name is longer than 63.
    const UWORD length = request.GetLength();
    const char* const name = reinterpret_cast<const char*>(request.GetDataBuffer()) + 2;
    const void* const nul = std::memchr(name, 0, length - 2u);
    const size_t nameLength = nul ? size_t(static_cast<const char*>(nul) - name) : size_t(length - 2u);
    // A name of exactly kObjectNameSize characters is refused too, as its NUL would not fit. It is
    // not cut, because a cut name could be that of another object.
    if (nameLength >= size_t(kObjectNameSize)) {
        DEBUG_ERR_TRACE("Object name of %d bytes is too long to store", int(nameLength));
        SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
        return;
    }
    sSceneObjectInfo entry;
    entry.mRequesterHandle = request.GetSource();
    entry.mRequesterConnection = request.GetConnectionId();
    entry.mSceneNumber = request.GetDataBufferUWORD(0);
    std::memcpy(entry.mObjectName, name, nameLength);
    entry.mObjectName[nameLength] = '\0';
    entry.mAction = ADD_OBJECT_TO_SCENE_ACTION;
    if (!RefusedAsLocked(request, entry.mSceneNumber))
        AddObjectToScene(entry);
}

bool cSceneManager::PeerStoreRefused(const cVNNetMessage& request)
{
    // The engine's own work and the process's requests are never refused.
    if (request.GetConnectionId() == 0 || mSceneActionQueue.size() < kPeerActionQueueLimit)
        return false;
    if (!mPeerStoreRefusalReported) {
        mPeerStoreRefusalReported = true;
        DEBUG_ERR_TRACE("Store from connection %d refused: %d entries are queued; later ones are refused without a "
                        "report until the queue drains",
                        request.GetConnectionId(), int(mSceneActionQueue.size()));
    }
    // The flag limits the trace alone: each refused request still gets its M_REPLY_FAIL, so no
    // peer waits for an answer in vain.
    SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
    return true;
}

void cSceneManager::AddAllObjectsToScene(UWORD sceneNumber)
{
    // Comes first, because SceneHeader() and SceneData() refer to the scene in memory: the lock
    // tested and the records removed below must be those of sceneNumber.
    UpdatemScene(sceneNumber);
    if (SceneHeader().mLocked) {
        SendReply(M_REPLY_FAIL, mRequesterConnection, mRequesterHandle);
        return;
    }
    mStoreAllInProgress = true;
    // Old records go before the first status arrives. AddStatusToScene relies on this: while
    // mStoreAllInProgress is set it appends without looking for a record to replace.
    RemoveAllButPreserve(SceneData());
    // Set here and not left to the first status, so that a store to which no member contributes
    // still writes out the emptied scene.
    mSceneModified = true;
    sSceneObjectInfo entry;
    // The entries carry the requester of the whole store. FailHead and AddStatusToScene compare
    // this pair to tell the store's own entries from single ones queued by others in the meantime.
    entry.mRequesterHandle = mRequesterHandle;
    entry.mRequesterConnection = mRequesterConnection;
    entry.mSceneNumber = sceneNumber;
    entry.mAction = ADD_OBJECT_TO_SCENE_ACTION;
    AddAllObjectsToSceneQueue(entry);
    // Starts the queue from IDLE_STATE, which HandleRecall and HandleStoreAllCommand check
    // beforehand. In SEEK_OBJECT_STATE, for one, this event does nothing.
    ProcessEvent(NEXT_EVENT, nullptr);
}

void cSceneManager::AddAllObjectsToScene(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    // Remembered beyond this call: the single answer goes out when the queue has run empty, long
    // after request is gone.
    mRequesterHandle = request.GetSource();
    mRequesterConnection = request.GetConnectionId();
    AddAllObjectsToScene(request.GetDataBufferUWORD(0));
}

void cSceneManager::HandleStoreAllCommand(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    // Refused rather than queued: a start now would replace the scene in memory and the remembered
    // requester while the running work still needs them.
    if (mState != IDLE_STATE) {
        SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
        return;
    }
    AddAllObjectsToScene(request);
}

// The centre of storing: it takes up the head entry or, with none left, saves the scene, answers
// the requester and turns to waiting recalls. It is reached by NEXT_EVENT in IDLE_STATE and again
// each time an entry has ended.
void cSceneManager::CheckSceneActionQueue()
{
    // Reported again only once the queue has drained to half: a peer that keeps it full would
    // otherwise be reported each time an entry leaves.
    if (mSceneActionQueue.size() <= kPeerActionQueueLimit / 2)
        mPeerStoreRefusalReported = false;
    if (!mSceneActionQueue.empty()) {
        const sSceneObjectInfo& head = mSceneActionQueue.front();
        // A tracking start or stop names no scene: the current one stays.
        if (head.mSceneNumber != NO_SCENE)
            UpdatemScene(head.mSceneNumber);
        // Set directly, as the callers arrive here in different states, and before the lookup,
        // whose OK_EVENT or FAIL_EVENT has to be judged in this state's row.
        mState = SEEK_OBJECT_STATE;
        // A store asks a member it knows at once: the lookup's answer through the router would
        // cost a message for each of the unit's two thousand objects. The request it sends
        // ends the chain, so nothing here recurses; other entries seek as before.
        if (head.mAction == ADD_OBJECT_TO_SCENE_ACTION && !IsSeekPending() && FoundInCache(head.mObjectName)) {
            ProcessEvent(OK_EVENT, nullptr);
            return;
        }
        // Set ahead of the request, so that the router's answer passes IsExpectedReply.
        mSeeking = true;
        SeekObject(head.mObjectName);
        return;
    }
    // A scene kept in a file is saved before its requester is answered, so that a scene the
    // answer reports stored survives a power cut.
    bool saved = true;
    // Reached only with the queue empty, so a store of many objects costs one save here instead of
    // one for each record.
    if (mSceneModified && IsHeaderVisible(mSceneSceneNumber)) {
        saved = SavemScene();
        mSceneModified = false;
    }
    if (mStoreAllInProgress || mUpdateApplyInProgress) {
        if (mUpdateApplyInProgress) {
            mUpdateMode = NO_SCENE_UPDATE_MODE;
            mUpdateScope = NO_SCENE_UPDATE_SCOPE;
            InformValue(PARAM_UPDATE_SCOPE, UWORD(mUpdateScope), true);
            InformValue(PARAM_UPDATE_SCOPE_AGAIN, UWORD(mUpdateScope), true);
        }
        mStoreAllInProgress = false;
        mUpdateApplyInProgress = false;
        // The scenes held in memory are filled on the engine's own account. HandleRecall's undo
        // store, for one, leaves the requester fields as an earlier request set them, so an answer
        // here would go to an object that asked for something else.
        if (IsHeaderVisible(mSceneSceneNumber)) {
            // Whatever the members answered, a scene that is not in its file is not stored.
            SendReply(saved ? M_REPLY_OK : M_REPLY_FAIL, mRequesterConnection, mRequesterHandle);
            InformOthersSceneHeaderChanged(mSceneSceneNumber);
        }
    }
    // The scenes held in memory only.
    if (mSceneModified) {
        // A scene kept in a file has had mSceneModified cleared by the save above, so only the
        // three scenes that IsHeaderVisible excludes get this far.
        switch (mSceneSceneNumber) {
        case UNDO_SCENE: CopymSceneToUndoScene(); break;
        case CURRENT_SETTINGS_SCENE:
            SendCurrentSettings();
            mSceneModified = false;
            break;
        case UPDATE_BASE_SCENE: CopymSceneToUpdateScene(); break;
        default: break;
        }
    }
    // The state goes first, as CheckRecallQ starts nothing outside IDLE_STATE. A recall that
    // arrived during the store, including the one waiting for its own undo store, begins here.
    mState = IDLE_STATE;
    CheckRecallQ();
}

// Changes mFoundHandle and mFoundConnection only for a complete hit. 0xFFFF in either part counts
// as not found, as in FoundObject, and the caller then asks the router.
bool cSceneManager::FoundInCache(const char* name)
{
    UWORD connectionId = 0xFFFF;
    UWORD handle = 0xFFFF;
    if (!TryCacheFind(name, connectionId, handle) || connectionId == 0xFFFF || handle == 0xFFFF)
        return false;
    mFoundHandle = handle;
    mFoundConnection = connectionId;
    return true;
}

// The table has already moved to AWAIT_OBJECT_REPLY_STATE. Stores and updates stay there, with
// their entry at the head, until a reply or the time limit. Tracking starts and stops await
// nothing and leave the queue at once.
void cSceneManager::SendActionToObject()
{
    if (mSceneActionQueue.empty()) {
        mState = IDLE_STATE;
        return;
    }
    const sSceneObjectInfo& head = mSceneActionQueue.front();
    // mMessage is shared with SetObjectStatus and the informs, so the payload of its last use is
    // dropped before anything is appended.
    mMessage.SetLength(0);
    mMessage.SetConnectionId(0);
    mMessage.SetDestination(mFoundHandle);
    mMessage.SetSource(mHandle);
    switch (head.mAction) {
    case ADD_OBJECT_TO_SCENE_ACTION:
        mMessage.SetMethod(M_ALL_GET_CURRENT_STORE);
        // The time limit counts from each request; without this, ticks spent on the previous
        // member would shorten the wait for this one.
        mAwaitTicks = 0;
        SyscallSendMessage(mMessage);
        return;
    case AUTO_UPDATE_START_ACTION:
    case AUTO_UPDATE_STOP_ACTION:
        mMessage.SetMethod(M_CURRENT_STORE_TRACKING_CHANGES);
        mMessage.AppendDataBufferUBYTE(head.mAction == AUTO_UPDATE_START_ACTION ? 1 : 0);
        SyscallSendMessage(mMessage);
        break;
    case MANUAL_SCENE_UPDATE_ACTION:
    case AUTO_SCOPE_UPDATE_ACTION:
        if (BuildUpdateMessage(head)) {
            mAwaitTicks = 0;
            SyscallSendMessage(mMessage);
            return;
        }
        // Dropped: no answer can come, and the queue goes on.
        break;
    default: DEBUG_ERR_TRACE("Unhandled SceneObjectAction %d", int(head.mAction)); break;
    }
    // Entries that await no reply end here. head refers into the queue and must not be used after
    // the pop; CheckSceneActionQueue then sets the next state.
    mSceneActionQueue.pop_front();
    CheckSceneActionQueue();
}

// Reports the failure of the head entry but leaves it in the queue, as head still refers to it
// here; the pop is left to the callers. A null report means that there is nothing more to trace.
void cSceneManager::FailHead(const char* report)
{
    const sSceneObjectInfo& head = mSceneActionQueue.front();
    // A whole store or update is answered once, at its end. If it covers 2000 members and 3 fail,
    // its requester does not get 3 failures, while a single store queued by another object in
    // between still gets its own.
    const bool partOfWholeOperation = (mStoreAllInProgress || mUpdateApplyInProgress) &&
                                      head.mRequesterHandle == mRequesterHandle &&
                                      head.mRequesterConnection == mRequesterConnection;
    // Tracking starts and stops go to every member and are answered as one, never per member.
    const bool tracking = head.mAction == AUTO_UPDATE_START_ACTION || head.mAction == AUTO_UPDATE_STOP_ACTION;
    if (partOfWholeOperation || tracking) {
        if (report)
            DEBUG_ERR_TRACE("%s%s", report, head.mObjectName);
        return;
    }
    SendReply(M_REPLY_FAIL, head.mRequesterConnection, head.mRequesterHandle);
}

// A missing member costs only its own entry. The table has set IDLE_STATE by now, and
// CheckSceneActionQueue goes on with the next entry or finishes the store.
void cSceneManager::ObjectNotFound()
{
    if (mSceneActionQueue.empty())
        return;
    FailHead("Object could not be found - ");
    mSceneActionQueue.pop_front();
    CheckSceneActionQueue();
}

void cSceneManager::SceneActionAcknowledged(const cVNNetMessage& reply)
{
    if (mSceneActionQueue.empty())
        return;
    // The entry stays at the head until its status is stored, because AddStatusToScene takes the
    // name and the requester from it.
    switch (mSceneActionQueue.front().mAction) {
    case ADD_OBJECT_TO_SCENE_ACTION:
    case MANUAL_SCENE_UPDATE_ACTION:
    case AUTO_SCOPE_UPDATE_ACTION: AddStatusToScene(reply); break;
    case AUTO_UPDATE_START_ACTION:
    case AUTO_UPDATE_STOP_ACTION:
        // Never awaited: such an entry left the queue when its message went.
        DEBUG_ERR_TRACE("Auto Start / Stop reply received");
        CheckSceneActionQueue();
        return;
    default: DEBUG_ERR_TRACE("Unhandled Scene Object Action %d", int(mSceneActionQueue.front().mAction)); break;
    }
    mSceneActionQueue.pop_front();
    CheckSceneActionQueue();
}

void cSceneManager::SceneActionRefused()
{
    if (mSceneActionQueue.empty())
        return;
    // A reference into the queue's storage, so head is read for the traces and by FailHead before
    // the pop below, and not after it.
    const sSceneObjectInfo& head = mSceneActionQueue.front();
    // A refusal ends that entry and the queue goes on; left at the head it would stall every
    // store behind it.
    switch (head.mAction) {
    case ADD_OBJECT_TO_SCENE_ACTION:
        DEBUG_ERR_TRACE("M_REPLY_FAIL in ADD_OBJECT_TO_SCENE_ACTION for %s", head.mObjectName);
        FailHead(nullptr);
        break;
    case MANUAL_SCENE_UPDATE_ACTION:
        DEBUG_ERR_TRACE("Manual Scene Update M_REPLY_FAIL for %s", head.mObjectName);
        FailHead(nullptr);
        break;
    case AUTO_UPDATE_START_ACTION:
    case AUTO_UPDATE_STOP_ACTION:
        DEBUG_ERR_TRACE("Auto Start / Stop reply received");
        CheckSceneActionQueue();
        return;
    // Refused automatic updates are dropped without a trace or an answer.
    case AUTO_SCOPE_UPDATE_ACTION: break;
    default: DEBUG_ERR_TRACE("Unhandled Scene Object Action %d", int(head.mAction)); break;
    }
    mSceneActionQueue.pop_front();
    CheckSceneActionQueue();
}

// ---- Storing a received status ----

void cSceneManager::AddStatusToScene(const cVNNetMessage& reply)
{
    const sSceneObjectInfo& head = mSceneActionQueue.front();
    const char* const name = head.mObjectName;
    const size_t nameLength = std::strlen(name);
    // In a store of all, the old records are gone already, so no member costs a search through the
    // growing scene. An embedded recall is appended even when one exists, since a scene may hold
    // several, each with its own target.
    if (!mStoreAllInProgress && !IsNamed(name, nameLength, kEmbeddedSceneRecallObjectName)) {
        switch (ReplaceObjectStatusInScene(name, reply)) {
        case REPLACED: SendReply(M_REPLY_OK, head.mRequesterConnection, head.mRequesterHandle); return;
        case TOO_LARGE:
            // The old status stays: the requester must not believe the new one was stored.
            FailHead(nullptr);
            return;
        case NO_RECORD: break;
        }
    }

    cSceneData& data = SceneData();
    // The name with its NUL, then the status: "Gain" with 10 status bytes makes 4 + 1 + 10 = 15.
    // The scene grows by 17, as the two-byte length in front does not count itself.
    const unsigned int recordLength = unsigned(nameLength) + 1 + reply.GetLength();
    const unsigned int size = data.GetLength() + recordLength + 2;
    // Both limits are checked before a byte is written, so a refused record leaves the scene
    // whole. The second one is what the two-byte length can express.
    if (size > kMaxSceneLength || recordLength > 0xFFFF) {
        DEBUG_ERR_TRACE("Scene exceeds maximum size, mSceneSceneNumber = %d, Size: %d", mSceneSceneNumber, int(size));
        FailHead(nullptr);
        return;
    }
    UBYTE* const out = data.GetBuffer() + data.GetLength();
    // High byte first: a length of 300 is stored as 0x01, 0x2C. ReplaceObjectStatusInScene writes
    // its lengths in the same order.
    out[0] = UBYTE(recordLength >> 8);
    out[1] = UBYTE(recordLength);
    std::memcpy(out + 2, name, nameLength + 1);
    // An empty status still makes a record, which then ends with the name's NUL.
    if (reply.GetLength())
        std::memcpy(out + 2 + nameLength + 1, reply.GetDataBuffer(), reply.GetLength());
    data.SetLength(size);
    mSceneModified = true;

    cSceneHeader& header = SceneHeader();
    bool changed = !header.mHasData;
    header.mHasData = true;
    if (header.mName.empty()) {
        char text[16];
        // Scene numbers count from 0 and the names from 1, so scene 0 becomes "Preset 1". The
        // longest, "Preset 65536", takes 13 bytes with its NUL and fits.
        std::snprintf(text, sizeof text, "Preset %d", int(mSceneSceneNumber) + 1);
        header.mName = text;
        changed = true;
    }
    bool* flag = nullptr;
    if (IsNamed(name, nameLength, kEmbeddedSceneRecallObjectName))
        flag = &header.mHasEmbeddedRecall;
    else if (IsNamed(name, nameLength, kPlaybackManagerObjectName))
        flag = &header.mHasTrackPlayback;
    else if (IsNamed(name, nameLength, kSceneCustomMIDIObjectName) ||
             IsNamed(name, nameLength, kCustomIPSendObjectName))
        flag = &header.mHasExternalControl;
    // Counts as a change the first time only: a second embedded recall in the same scene finds the
    // flag set and does not make the header differ again.
    if (flag) {
        changed = changed || !*flag;
        *flag = true;
    }

    // For the entries of a whole operation the answer and the header inform come once, from
    // CheckSceneActionQueue when the queue is empty.
    if ((mStoreAllInProgress || mUpdateApplyInProgress) && head.mRequesterHandle == mRequesterHandle &&
        head.mRequesterConnection == mRequesterConnection)
        return;
    if (changed)
        InformOthersSceneHeaderChanged(mSceneSceneNumber);
    SendReply(M_REPLY_OK, head.mRequesterConnection, head.mRequesterHandle);
}

// Overwrites the status of an existing record in its place, so the order of the records, which is
// also the order of recall, stays the same. NO_RECORD sends the caller on to append.
cSceneManager::eReplaceResult cSceneManager::ReplaceObjectStatusInScene(const char* name, const cVNNetMessage& reply)
{
    cSceneData& data = SceneData();
    unsigned int offset = 0;
    sSceneRecord record;
    if (!data.FindObjectInScene(name, offset) || !data.GetRecord(offset, record))
        return NO_RECORD;
    mSceneModified = true;
    const unsigned int newLength = record.nameLength + 1 + reply.GetLength();
    UBYTE* const at = data.GetBuffer() + offset;
    // The name does not change, so equal lengths mean an equal status size, and neither the stored
    // length nor the records behind it need touching.
    if (newLength != record.length) {
        // In a scene of 100 bytes, a record of length 15 that becomes 20 gives 100 - 15 + 20 =
        // 105. The two length bytes are in both and cancel out.
        const unsigned int size = data.GetLength() - record.length + newLength;
        if (size > kMaxSceneLength || newLength > 0xFFFF) {
            DEBUG_ERR_TRACE("Scene exceeds maximum size, mSceneSceneNumber = %d, Size: %d", mSceneSceneNumber,
                            int(size));
            return TOO_LARGE;
        }
        const unsigned int tail = record.Next();
        // The records behind move first: a longer status written before this would run over the
        // start of the next record. Source and target can overlap, hence memmove. tail comes from
        // record, which was read before the length bytes change.
        std::memmove(at + 2 + newLength, data.GetBuffer() + tail, data.GetLength() - tail);
        at[0] = UBYTE(newLength >> 8);
        at[1] = UBYTE(newLength);
        data.SetLength(size);
    }
    if (reply.GetLength())
        std::memcpy(at + 2 + record.nameLength + 1, reply.GetDataBuffer(), reply.GetLength());
    return REPLACED;
}

// ---- Recalling ----

void cSceneManager::HandleRecall(cVNNetMessage& request)
{
    if (!HasPayload(request, 2) || PeerRecallRefused(request))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    // Asks CheckRecallQ for a completion once the recall queue has run empty and the engine is
    // idle again.
    mRecallCompletePending = true;
    if (sceneNumber != CURRENT_SETTINGS_SCENE) {
        // The undo scene: what the unit holds now, stored before the recall changes it.
        if (mState == IDLE_STATE)
            AddAllObjectsToScene(UNDO_SCENE);
        // The shift comes before the overwrite: recalls of scenes 3 and then 7 leave 3 as the
        // previous and 7 as the last, and an undo puts 3 back.
        mPreviousRecalledScene = mLastRecalledScene;
        mLastRecalledScene = sceneNumber;
        InformOthersSceneNumber(PARAM_LAST_RECALLED_SCENE, sceneNumber);
    }
    // While the undo store runs the state is not idle, so the number goes into mRecallQueue and
    // the recall starts when that store has finished. Started earlier, it would change what the
    // undo scene is meant to keep.
    SceneRecall(sceneNumber);
    InformOtherObjects(request);
}

void cSceneManager::HandleEmbeddedRecall(cVNNetMessage& request)
{
    if (!HasPayload(request, 2) || PeerRecallRefused(request))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    // Unlike HandleRecall, this takes no undo scene and leaves mPreviousRecalledScene alone, so an
    // undo goes back to the state before the last direct recall, past the embedded one.
    mLastEmbeddedRecalledScene = sceneNumber;
    InformOthersSceneNumber(PARAM_LAST_EMBEDDED_RECALL, sceneNumber);
    if (EmbeddedRecallSetsLastRecalled()) {
        mLastRecalledScene = sceneNumber;
        InformOthersSceneNumber(PARAM_LAST_RECALLED_SCENE, sceneNumber);
    }
    SceneRecall(sceneNumber);
    InformOtherObjects(request);
}

bool cSceneManager::PeerRecallRefused(const cVNNetMessage& request)
{
    // Refused before anything changes: a dropped recall is neither the last recalled scene nor
    // informed.
    if (request.GetConnectionId() == 0 || mRecallQueue.size() < kPeerRecallQueueLimit)
        return false;
    if (!mPeerRecallRefusalReported) {
        mPeerRecallRefusalReported = true;
        DEBUG_ERR_TRACE("Recall from connection %d refused: %d recalls are queued; later ones are refused without a "
                        "report until the queue drains",
                        request.GetConnectionId(), int(mRecallQueue.size()));
    }
    // The caller drops the recall without a reply, whereas PeerStoreRefused answers with
    // M_REPLY_FAIL.
    return true;
}

// Stores no new undo scene, so an undo cannot itself be undone: a second one recalls the same
// content again.
void cSceneManager::HandleUndo()
{
    SceneRecall(UNDO_SCENE);
    mLastRecalledScene = mPreviousRecalledScene;
    InformOthersSceneNumber(PARAM_LAST_RECALLED_SCENE, mLastRecalledScene);
}

// Starts at once only when idle; otherwise the number waits, in order of arrival, for
// CheckRecallQ.
void cSceneManager::SceneRecall(UWORD sceneNumber)
{
    if (mState != IDLE_STATE) {
        mRecallQueue.push_back(sceneNumber);
        if (mRecallQueue.size() > mRecallQueuePeak)
            mRecallQueuePeak = mRecallQueue.size();
        return;
    }
    // False means an empty scene, for which no event was raised. CheckRecallQ then has to be
    // called from here, or a pending completion would stay unsent.
    if (!StartRecall(sceneNumber) && mState == IDLE_STATE)
        CheckRecallQ();
}

// Makes sceneNumber the scene in memory and starts walking its records. It returns true when the
// walk was started and false when there was nothing to recall, so that the caller can go on to the
// next one.
bool cSceneManager::StartRecall(UWORD sceneNumber)
{
    if (sceneNumber < NUMBER_OF_USER_SCENES) {
        InformOthersSceneNumber(PARAM_RECALL_STARTED, sceneNumber);
        LogRecallScene(sceneNumber);
    } else if (sceneNumber != CURRENT_SETTINGS_SCENE) {
        LogRecallScene(sceneNumber);
    }
    UpdatemScene(sceneNumber);
    if (SceneData().GetLength() != 0) {
        SetRecallFilters();
        // Position and filters are set before the event, because the event can run through to the
        // first lookup within the same call.
        mRecallPosition = 0;
        ProcessEvent(START_RECALL_EVENT, nullptr);
        return true;
    }
    // One completion per recall: when the pending one would report this end again at once, it
    // is left to that.
    if (!mRecallCompletePending || !mRecallQueue.empty())
        SendSceneRecallComplete();
    return false;
}

void cSceneManager::CheckRecallQ()
{
    // A loop rather than recursion: a long queue of empty scenes ends each at once.
    while (!mRecallQueue.empty()) {
        // The work under way calls here again when it ends, be it a store or a recall, so the rest
        // of the queue can wait.
        if (mState != IDLE_STATE)
            return;
        // Copied out before the pop, which may clear the storage that front() refers to.
        const UWORD sceneNumber = mRecallQueue.front();
        mRecallQueue.pop_front();
        if (mRecallQueue.size() <= kPeerRecallQueueLimit / 2)
            mPeerRecallRefusalReported = false;
        if (StartRecall(sceneNumber))
            return;
    }
    // With a completion pending and the empty scenes 4 and 5 queued, StartRecall reports 4 itself,
    // as 5 is still waiting, and leaves 5 to this line. Clearing the flag first keeps a later pass
    // from reporting again.
    if (mState == IDLE_STATE && mRecallCompletePending) {
        mRecallCompletePending = false;
        SendSceneRecallComplete();
    }
}

// Takes the record at mRecallPosition and looks up its object. The answer leads to SetObjectStatus
// when it is found and to SkipRecord when it is not, and both move the position on. At the end of
// the data NEXT_EVENT closes the walk.
void cSceneManager::SeekRecallObject()
{
    const cSceneData& data = SceneData();
    if (mRecallPosition >= data.GetLength()) {
        ProcessEvent(NEXT_EVENT, nullptr);
        return;
    }
    sSceneRecord record;
    if (!data.GetRecord(mRecallPosition, record)) {
        // A damaged record ends the walk (reported by the reader): nothing after it can be found.
        mRecallPosition = data.GetLength();
        ProcessEvent(NEXT_EVENT, nullptr);
        return;
    }
    // Copied because record points into the scene's buffer, while the lookup's answer comes after
    // this method has returned.
    VNStrlcpy(mSoughtObjectName, record.name, sizeof mSoughtObjectName);
    mSeeking = true;
    SeekObject(mSoughtObjectName);
}

// An object that this unit lacks must not stop the recall, so its record is passed over. One at
// offset 40 with length 15 is followed by the next at 40 + 2 + 15 = 57. An unreadable record moves
// the position to the end, which finishes the recall instead of seeking the same name again.
void cSceneManager::SkipRecord()
{
    sSceneRecord record;
    if (mRecallPosition < SceneData().GetLength() && SceneData().GetRecord(mRecallPosition, record))
        mRecallPosition = record.Next();
    else
        mRecallPosition = SceneData().GetLength();
    SeekRecallObject();
}

void cSceneManager::SetObjectStatus()
{
    const cSceneData& data = SceneData();
    sSceneRecord record;
    if (mRecallPosition >= data.GetLength() || !data.GetRecord(mRecallPosition, record)) {
        mRecallPosition = data.GetLength();
        ProcessEvent(NEXT_EVENT, nullptr);
        return;
    }
    const bool wholeState = mSceneSceneNumber == UNDO_SCENE || mSceneSceneNumber == CURRENT_SETTINGS_SCENE;
    mMessage.SetLength(0);
    mMessage.SetConnectionId(0);
    mMessage.SetDestination(mFoundHandle);
    mMessage.SetSource(mHandle);
    mMessage.SetMethod(wholeState ? M_ALL_SET_CURRENT_STORE : M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
    // The cast loses nothing: the status is part of a record whose length is held in two bytes.
    mMessage.AppendDataBufferUBYTES(record.status, UWORD(record.statusLength));
    // A recall does not wait for the member's reply. If one comes, IsExpectedReply turns it away,
    // because the state is not AWAIT_OBJECT_REPLY_STATE.
    SyscallSendMessage(mMessage);
    // Advanced before going on, as the calls below may start the next lookup; with the old
    // position they would send this record again.
    mRecallPosition = record.Next();
    if (mPreRecallPending) {
        ContinuePreRecallWork();
        return;
    }
    if (mRecallPosition >= data.GetLength())
        ProcessEvent(NEXT_EVENT, nullptr);
    else
        SeekRecallObject();
}

// ---- Ticks ----

void cSceneManager::ActionTick()
{
    // A member that never answers counts as refusing, so that nothing waits for it for ever.
    if (mState == AWAIT_OBJECT_REPLY_STATE && ++mAwaitTicks >= kMemberReplyTicks) {
        // Cleared before the event, which ends the head entry through SceneActionRefused and may
        // send the next member its request.
        mAwaitTicks = 0;
        if (!mSceneActionQueue.empty())
            DEBUG_ERR_TRACE("Object did not answer - %s", mSceneActionQueue.front().mObjectName);
        ProcessEvent(FAIL_EVENT, nullptr);
    }

    const ULONG count = ULONG(mSceneActionQueue.size());
    // The first entries after an empty queue are informed on this tick. From then on a changed
    // count goes out at most once in kQueueCountTicks: a rise from 0 to 5 is told at once, while a
    // fall to 3 or 0 waits for the counter. Telling 0 re-arms the immediate inform.
    if (mLastInformedQueueCount != 0) {
        if (++mQueueCountTicks >= kQueueCountTicks) {
            mQueueCountTicks = 0;
            if (count != mLastInformedQueueCount)
                InformQueueLength(count);
        }
    } else if (count != 0) {
        InformQueueLength(count);
    }
    RequestTickWhileDue();
}

void cSceneManager::RequestTickWhileDue()
{
    // Asked after every event, thousands in a store; a request still standing serves them all
    // without the atomic exchange each new one costs. Read on the Syscall thread, as the scan
    // that takes the request.
    if (TickIsDue() && !OwnTickPending())
        RequestOwnTick();
}

void cSceneManager::InformQueueLength(ULONG count)
{
    // Holds what the listeners were last told and not the current length; ActionTick compares the
    // two to keep unchanged counts off the network.
    mLastInformedQueueCount = count;
    mMessage.SetLength(0);
    mMessage.SetConnectionId(0xFFFF);
    mMessage.SetDestination(0xFFFF);
    mMessage.SetSource(mHandle);
    mMessage.SetMethod(PARAM_ACTION_QUEUE_LENGTH);
    mMessage.AppendDataBufferULONG(count);
    InformOtherObjects(mMessage);
}

// ---- Replies and informs ----

void cSceneManager::SendReply(UWORD method, UWORD connectionId, UWORD handle)
{
    // 0xFFFF in either field stands for nobody to answer, so callers can pass the stored requester
    // on without checking it.
    if (connectionId == 0xFFFF || handle == 0xFFFF)
        return;
    SendNotice(method, connectionId, handle);
}

// Returns the shared mReplyMessage with an empty payload. It stays valid until the next use of
// ReplyTo, AddressReply or SendSyncUp, so a reply has to be filled and sent before another is
// begun.
cVNNetMessage& cSceneManager::ReplyTo(const cVNNetMessage& request, UWORD method)
{
    mReplyMessage.SetLength(0);
    AddressReplyTo(request, method);
    return mReplyMessage;
}

// With asByte only the low 8 bits go out: 0x0102 would arrive as 0x02, so it suits values below
// 256.
void cSceneManager::InformValue(UWORD method, UWORD value, bool asByte)
{
    mMessage.SetLength(0);
    mMessage.SetConnectionId(0xFFFF);
    mMessage.SetDestination(0xFFFF);
    mMessage.SetSource(mHandle);
    mMessage.SetMethod(method);
    if (asByte)
        mMessage.AppendDataBufferUBYTE(UBYTE(value));
    else
        mMessage.AppendDataBufferUWORD(value);
    InformOtherObjects(mMessage);
}

void cSceneManager::InformOthersSceneHeaderChanged(UWORD sceneNumber)
{
    if (IsHeaderVisible(sceneNumber))
        InformOthersSceneNumber(PARAM_SCENE_HEADER_CHANGED, sceneNumber);
}

// Names the scene in memory, so it has to be called before UpdatemScene brings in the next one.
void cSceneManager::SendSceneRecallComplete()
{
    InformOthersSceneNumber(PARAM_RECALL_COMPLETE, mSceneSceneNumber);
}

// Fills in the address in either case; the result tells whether it names a receiver, so that a
// caller can skip building a payload for nobody.
bool cSceneManager::AddressReply(UWORD connectionId, UWORD handle, UWORD method)
{
    mReplyMessage.SetLength(0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(method);
    return connectionId != 0xFFFF && handle != 0xFFFF;
}

void cSceneManager::SendSyncUp(UWORD connectionId, UWORD handle, UWORD method, UWORD value, bool asByte)
{
    AddressReply(connectionId, handle, method);
    if (asByte)
        mReplyMessage.AppendDataBufferUBYTE(UBYTE(value));
    else
        mReplyMessage.AppendDataBufferUWORD(value);
    SyscallSendMessage(mReplyMessage);
}

// Gives an object that attaches to a parameter its present value straight away, so it need not
// wait for the next change. The width matches the later informs: scene numbers as words, the
// update scope as a byte.
void cSceneManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    switch (sourceMethod) {
    // A recall command has no value of its own to report, so both parameters give the last
    // recalled scene.
    case PARAM_RECALL_SCENE:
    case PARAM_LAST_RECALLED_SCENE:
        SendSyncUp(connectionId, handle, destinationMethod, mLastRecalledScene, false);
        return;
    case PARAM_LAST_EMBEDDED_RECALL:
        SendSyncUp(connectionId, handle, destinationMethod, mLastEmbeddedRecalledScene, false);
        return;
    case PARAM_UPDATE_SCOPE:
    case PARAM_UPDATE_SCOPE_AGAIN:
        SendSyncUp(connectionId, handle, destinationMethod, UWORD(mUpdateScope), true);
        return;
    case PARAM_UPDATE_STATE: SendSyncUp(connectionId, handle, destinationMethod, 2, true); return;
    default: cSeekObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
}

// The scene in memory may hold changes not yet saved, so its own header is preferred to the stored
// one. Otherwise the result refers to scratch, which the caller must keep alive while using it.
const cSceneHeader& cSceneManager::HeaderOf(UWORD sceneNumber, cSceneHeader& scratch)
{
    if (sceneNumber == mSceneSceneNumber)
        return SceneHeader();
    mStorage->LoadSceneHeader(sceneNumber, scratch);
    return scratch;
}

// ---- Records ----

namespace {

/// Keeps the records for which keep(record) holds, in their order, packed from the start.
template <typename tKeep>
void KeepRecords(cSceneData& data, tKeep keep)
{
    // Records of 10, 20 and 30 bytes, length prefix included, lie at 0, 10 and 30. If the second
    // is dropped, the third moves from 30 to 10 and the new length is 40. Its old and new places
    // overlap, hence memmove.
    unsigned int write = 0;
    UBYTE* const buffer = data.GetBuffer();
    // Each kept record moves towards the start, never over a record not yet visited.
    data.WalkRecords([&](const sSceneRecord& record) {
        if (keep(record)) {
            const unsigned int size = 2 + record.length;
            if (write != record.offset)
                std::memmove(buffer + write, buffer + record.offset, size);
            write += size;
        }
        return true;
    });
    // Shortened after the walk, so that the records still to be visited remain inside the data
    // until then.
    data.SetLength(write);
}

} // namespace

// Changes the records only. The caller marks the scene as modified, as AddAllObjectsToScene does;
// otherwise the removal would not be saved.
void cSceneManager::RemoveAllButPreserve(cSceneData& data)
{
    KeepRecords(data, IsPreserved);
}

// Drops every embedded recall in one pass, however many the scene holds. The header's
// mHasEmbeddedRecall is not touched here.
void cSceneManager::RemoveEmbeddedSceneRecalls(cSceneData& data)
{
    KeepRecords(data, [](const sSceneRecord& record) {
        return !IsNamed(record.name, record.nameLength, kEmbeddedSceneRecallObjectName);
    });
}
