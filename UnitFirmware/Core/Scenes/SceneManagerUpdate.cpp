// The scene engine's scene update (commands 276 to 281): the mode and scope a client sets, the
// application of an update to a list of scenes and its cancellation, also when the connection
// that set the scope goes away.
#include "UnitFirmware/Core/Scenes/SceneManager.h"

#include "Common/Scenes/Scene.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <vector>

void cSceneManager::SetRelativeSceneUpdateMode(bool on)
{
    // Relative and absolute share one mode variable: switching either off ends the other too, and
    // switching one on replaces the other.
    mUpdateMode = on ? RELATIVE_SCENE_UPDATE : NO_SCENE_UPDATE;
}

void cSceneManager::SetAbsoluteSceneUpdateMode(bool on)
{
    mUpdateMode = on ? ABSOLUTE_SCENE_UPDATE : NO_SCENE_UPDATE;
}

void cSceneManager::InformOtherObjectsOfSceneUpdateStatusChanged()
{
    InformValue(PARAM_UPDATE_SCOPE, UWORD(mUpdateScope), true);
    InformValue(PARAM_UPDATE_SCOPE_AGAIN, UWORD(mUpdateScope), true);
}

void cSceneManager::SetAutoSceneUpdateScope(bool on, sSceneObjectInfo& entry)
{
    // The caller fills in the requester and this method the rest. The one entry serves as the
    // pattern for every object, with no scene and no name of its own, since tracking belongs to no
    // particular scene.
    mUpdateScope = on ? AUTO_UPDATE_SCOPE : NO_UPDATE_SCOPE;
    entry.mSceneNumber = NO_SCENE;
    entry.mObjectName[0] = '\0';
    entry.mAbsoluteUpdate = false;
    entry.mRelativeUpdate = false;
    entry.mAction = on ? AUTO_UPDATE_START_ACTION : AUTO_UPDATE_STOP_ACTION;
    // The first entry starts an idle queue.
    AddAllObjectsToSceneQueue(entry);
    InformOtherObjectsOfSceneUpdateStatusChanged();
    ProcessEvent(NEXT_EVENT, nullptr);
}

void cSceneManager::HandleSetUpdateScope(cVNNetMessage& request, bool autoScope)
{
    if (!HasPayload(request, 1))
        return;
    // Both scopes put work into the queue that the state machine runs, so a change is accepted
    // only while it is idle.
    if (mState != IDLE_STATE) {
        // The same text for both scopes.
        DEBUG_ERR_TRACE("SetAutoSceneUpdateScope in Non Idle State");
        SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
        return;
    }
    const bool on = request.GetDataBufferUBYTE(0) != 0;
    if (autoScope) {
        sSceneObjectInfo entry;
        entry.mRequesterConnection = request.GetConnectionId();
        entry.mRequesterHandle = request.GetSource();
        SetAutoSceneUpdateScope(on, entry);
        // Remembers whose loss ends the scope: ConnectionTerminated cancels the update when this
        // connection goes away.
        mScopeOwnerConnection = request.GetConnectionId();
        // HandleApplySceneUpdate takes in its list of scenes only at step 0, and uploads count in
        // the same variable, so a new scope sets it back.
        mUploadStep = 0;
        // For an auto scope, the store of the base is queued behind the tracking messages.
        StoreUpdateSceneBase();
        return;
    }
    mUpdateScope = on ? MANUAL_UPDATE_SCOPE : NO_UPDATE_SCOPE;
    mScopeOwnerConnection = request.GetConnectionId();
    StoreUpdateSceneBase();
    InformOtherObjectsOfSceneUpdateStatusChanged();
    mUploadStep = 0;
}

void cSceneManager::HandleApplySceneUpdate(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    const UWORD count = request.GetDataBufferUWORD(0);
    // The count is followed by that many scene numbers of 2 bytes: 3 scenes need 8 bytes. In int
    // the largest count, 65535, gives 131072 and does not wrap round to a small length.
    if (request.GetLength() < 2 + 2 * int(count)) {
        DEBUG_ERR_TRACE("ApplySceneUpdate: %d scenes in a message of %d bytes", int(count), request.GetLength());
        SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
        return;
    }
    if (mState != IDLE_STATE) {
        DEBUG_ERR_TRACE("ApplySceneUpdate when not Idle");
        SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
        return;
    }
    if (mUpdateScope == NO_UPDATE_SCOPE) {
        // Refused rather than left marked as running: nothing would ever end it for this client.
        DEBUG_ERR_TRACE("ApplySceneUpdate with no Scope");
        SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
        return;
    }
    if (mUploadStep == 0) {
        // A scene listed again, in this message or one before, is updated once: each listed scene
        // queues a store of every object, so a list repeating one scene would queue without bound.
        std::vector<bool> listed(0x10000, false);
        // There is one flag for each possible UWORD, so no scene number can index outside. Scenes
        // still waiting from an earlier message are marked first.
        for (UWORD sceneNumber : mSceneUpdateList)
            listed[sceneNumber] = true;
        cSceneHeader scratch;
        for (UWORD i = 0; i < count; ++i) {
            const UWORD sceneNumber = request.GetDataBufferUWORD(2 + 2 * i);
            if (listed[sceneNumber])
                continue;
            listed[sceneNumber] = true;
            const cSceneHeader& header = HeaderOf(sceneNumber, scratch);
            // Locked scenes and those without data are left out silently. If that leaves nothing,
            // an auto scope still ends with M_REPLY_OK.
            if (!header.mLocked && header.mHasData)
                mSceneUpdateList.push_back(sceneNumber);
        }
        mUpdateApplyInProgress = true;
        mRequesterConnection = request.GetConnectionId();
        mRequesterHandle = request.GetSource();
    }
    // A manual scope's list waits for per-object updates.
    if (mUpdateScope == AUTO_UPDATE_SCOPE)
        ApplyAutoScopeSceneUpdate();
}

void cSceneManager::ApplyAutoScopeSceneUpdate()
{
    sSceneObjectInfo entry;
    entry.mRequesterConnection = mRequesterConnection;
    entry.mRequesterHandle = mRequesterHandle;
    entry.mAction = AUTO_SCOPE_UPDATE_ACTION;
    // Noted before the loop, which drains the list and would make it look empty in every case.
    const bool empty = mSceneUpdateList.empty();
    while (!mSceneUpdateList.empty()) {
        // Scenes are taken in the order in which they were listed, and each one queues an entry
        // for every object before the next scene follows.
        entry.mSceneNumber = mSceneUpdateList.front();
        mSceneUpdateList.pop_front();
        AddAllObjectsToSceneQueue(entry);
    }
    // With no scene queued, no store would follow to end the application, so its state is cleared
    // and the client answered here.
    if (empty) {
        mUpdateApplyInProgress = false;
        mUpdateMode = NO_SCENE_UPDATE;
        mUpdateScope = NO_UPDATE_SCOPE;
        InformOtherObjectsOfSceneUpdateStatusChanged();
        SendReply(M_REPLY_OK, mRequesterConnection, mRequesterHandle);
    }
    // The scope ends with the application: every object stops tracking.
    mUpdateScope = NO_UPDATE_SCOPE;
    // Queued behind the stores of all the scenes, so the objects are told to stop tracking only
    // after their updates.
    entry.mAction = AUTO_UPDATE_STOP_ACTION;
    AddAllObjectsToSceneQueue(entry);
    InformOtherObjectsOfSceneUpdateStatusChanged();
    ProcessEvent(NEXT_EVENT, nullptr);
}

void cSceneManager::CancelSceneUpdate(UWORD requesterConnection, UWORD requesterHandle)
{
    // Only an auto scope has objects that track and must be told to stop; a manual one ends with
    // the resets below.
    if (mUpdateScope == AUTO_UPDATE_SCOPE) {
        if (mState == IDLE_STATE) {
            mUpdateScope = NO_UPDATE_SCOPE;
            sSceneObjectInfo entry;
            entry.mRequesterConnection = requesterConnection;
            entry.mRequesterHandle = requesterHandle;
            entry.mAction = AUTO_UPDATE_STOP_ACTION;
            AddAllObjectsToSceneQueue(entry);
            InformOtherObjectsOfSceneUpdateStatusChanged();
            ProcessEvent(NEXT_EVENT, nullptr);
        } else {
            SendReply(M_REPLY_FAIL, requesterConnection, requesterHandle);
        }
    }
    mUpdateMode = NO_SCENE_UPDATE;
    mUpdateScope = NO_UPDATE_SCOPE;
    mScopeOwnerConnection = 0xFFFF;
    InformOtherObjectsOfSceneUpdateStatusChanged();
}

void cSceneManager::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    // Other connections may come and go without touching the update. The 0xFFFF pair stands in for
    // the requester, as the client that set the scope is gone.
    if ((mUpdateMode != NO_SCENE_UPDATE || mUpdateScope != NO_UPDATE_SCOPE) && connectionId == mScopeOwnerConnection)
        CancelSceneUpdate(0xFFFF, 0xFFFF);
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
}

// Adds to mMessage without emptying or addressing it, so the caller does that first. SceneData()
// must hold the scene being updated and, for a relative update, UpdateSceneData() the base. On
// false the message is not fit to send.
bool cSceneManager::BuildUpdateMessage(const sSceneObjectInfo& head)
{
    const auto statusIn = [&head](const cSceneData& data, sSceneRecord& record) {
        unsigned int offset = 0;
        return data.FindObjectInScene(head.mObjectName, offset) && data.GetRecord(offset, record);
    };
    sSceneRecord inScene;
    switch (mUpdateMode) {
    case RELATIVE_SCENE_UPDATE:
        // In relative mode an object without the relative flag falls through and gets the absolute
        // message instead.
        if (head.mRelativeUpdate) {
            sSceneRecord inBase;
            // A relative change needs both ends, so an object missing from either the base or the
            // scene gets no message.
            if (!statusIn(UpdateSceneData(), inBase) || !statusIn(SceneData(), inScene))
                return false;
            mMessage.SetMethod(M_ALL_RELATIVE_UPDATE_CURRENT_STORE);
            // The base status goes first and the scene's status directly behind it, with no length
            // between them; the receiver depends on this order.
            mMessage.AppendDataBufferUBYTES(inBase.status, UWORD(inBase.statusLength));
            mMessage.AppendDataBufferUBYTES(inScene.status, UWORD(inScene.statusLength));
            return true;
        }
        // fall through
    case ABSOLUTE_SCENE_UPDATE:
        mMessage.SetMethod(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
        // Without the absolute flag the message still goes out, with nothing added to it. With the
        // flag, the object must be in the scene.
        if (head.mAbsoluteUpdate) {
            if (!statusIn(SceneData(), inScene))
                return false;
            mMessage.AppendDataBufferUBYTES(inScene.status, UWORD(inScene.statusLength));
        }
        return true;
    default: DEBUG_ERR_TRACE("Incorrect eSceneUpdateMode in Auto Scope Update Stop"); return false;
    }
}
