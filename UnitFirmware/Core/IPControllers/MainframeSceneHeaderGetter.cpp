/*
 * Fills a cache of scene headers by a request and reply loop that drives itself. The constructor
 * asks for the change link and starts the seek; FoundObject then sends the first request, and
 * StoreSceneHeader sends the next one as each reply is taken. mNextScene counts the first pass
 * through the scenes, mChangedScenes holds the changes that wait behind it, and mOutstanding
 * remembers which scene the coming reply belongs to. Change notices only add to the queue, and
 * they send a request themselves just when the loop is idle.
 */
#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <vector>

cMainframeSceneHeaderGetter::cMainframeSceneHeaderGetter(const char* name, const char* unitPrefix, bool limited)
    : cSeekObject(name, 1, false, 0)
    , mLimited(limited)
{
    // GetSceneHeader can be called before any reply has come, so the headers must hold empty
    // values from the start.
    for (cSceneHeader& header : mHeaders)
        header.Reset();
    // A std::string must not be built from a null pointer, so a null prefix counts as an empty
    // one. The prefix "A/" gives "A/Unit Scene Manager".
    mSceneManagerPath = std::string(unitPrefix ? unitPrefix : "") + kSceneManagerName;
    // Both this call and the seek use mSceneManagerPath, so the path has to be complete first.
    CreateAssignments();
    SeekObject(mSceneManagerPath.c_str());
}

cMainframeSceneHeaderGetter::~cMainframeSceneHeaderGetter()
{
    Unregister();
}

const cSceneHeader* cMainframeSceneHeaderGetter::GetSceneHeader(UWORD scene) const
{
    // UWORD is unsigned, so one comparison is enough: 499 gives the last header, 500 gives null.
    // The pointer leads into the cache, where a later reply can change what it shows.
    return scene < kNumberOfScenes ? &mHeaders[scene] : nullptr;
}

// A hook for derived classes. StoreSceneHeader moves its counters before and requests the next
// header after it, so at the last header of the sweep IsSweepComplete is already true here.
void cMainframeSceneHeaderGetter::SceneHeaderRxed(UWORD) { }

void cMainframeSceneHeaderGetter::LinkFailedCallback(sParameterLinkingCommand*) { }

void cMainframeSceneHeaderGetter::CreateAssignments()
{
    // Without the builder only the change link is missing; the constructor still goes on to seek
    // the manager.
    if (!gSystemBuilder) {
        DEBUG_ERR_TRACE("No system builder to link \"%s\" to \"%s\"", NameText(), mSceneManagerPath.c_str());
        return;
    }
    sParameterLinkingCommand command;
    command.SourceParam = kManagerSceneHeaderChanged;
    command.DestParam = kSceneHeaderChanged;
    command.SetSourcePath(mSceneManagerPath.c_str());
    command.SetDestinationPath(NameText());
    command.Sync = 0;
    command.Bidirect = 0;
    command.mLinkFailedCallback = &cMainframeSceneHeaderGetter::LinkFailedCallback;
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cMainframeSceneHeaderGetter::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mConnectionId = connectionId;
    mManagerHandle = handle;
    if (connectionId == 0xFFFF)
        return; // no scene manager: the headers stay empty and nothing is ever requested
    // Both flags must be set before the first request: while mSeeking is true, EntrypointMessage
    // hands replies to the base class, and until mFound is true change notices are dropped.
    mFound = true;
    mSeeking = false;
    RequestNext();
}

void cMainframeSceneHeaderGetter::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == kSceneHeaderChanged) {
        SceneHeaderChanged(message);
        return;
    }
    // Replies that come during the seek belong to cSeekObject; after it they are taken as answers
    // to header requests.
    if ((method == M_REPLY_OK || method == M_REPLY_FAIL) && !mSeeking) {
        StoreSceneHeader(message);
        return;
    }
    cSeekObject::EntrypointMessage(message);
}

void cMainframeSceneHeaderGetter::RequestSceneHeader(UWORD scene)
{
    // StoreSceneHeader takes the scene number from here, not from the reply.
    mOutstanding = scene;
    // The message object is reused, so its old data must go before the scene number is appended.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(mConnectionId);
    mOutgoingMessage.SetDestination(mManagerHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(kSceneHeaderDownload);
    mOutgoingMessage.AppendDataBufferUWORD(scene);
    SyscallSendMessage(mOutgoingMessage);
}

void cMainframeSceneHeaderGetter::RequestNext()
{
    // If nothing is due this stays set, and IsAwaitedReply then turns down a late reply.
    mOutstanding = kNoScene;
    // The sweep comes before the queue. The front is only read here, not removed: until its reply
    // arrives it marks the loop as busy.
    if (mNextScene < kNumberOfScenes)
        RequestSceneHeader(mNextScene);
    else if (!mChangedScenes.empty())
        RequestSceneHeader(mChangedScenes.front());
}

bool cMainframeSceneHeaderGetter::IsAwaitedReply(const cVNNetMessage& reply) const
{
    return mOutstanding != kNoScene && reply.GetConnectionId() == mConnectionId && reply.GetSource() == mManagerHandle;
}

void cMainframeSceneHeaderGetter::StoreSceneHeader(const cVNNetMessage& reply)
{
    // Anything else would be taken for the header asked for, and the next answer for the next.
    if (!IsAwaitedReply(reply)) {
        DEBUG_ERR_TRACE("\"%s\": ignored a reply no scene header was asked for, Source: %d, ConnId: %d", NameText(),
                        reply.GetSource(), reply.GetConnectionId());
        return;
    }
    const UWORD scene = mOutstanding;
    // A failed reply advances too, so one scene that cannot be read does not stop the rest. The
    // reply for scene 499 makes mNextScene 500, and from then on each reply removes the front of
    // the queue.
    if (mNextScene < kNumberOfScenes)
        ++mNextScene;
    else
        mChangedScenes.pop_front();
    ReadHeader(scene, reply);
    RequestNext();
}

void cMainframeSceneHeaderGetter::ReadHeader(UWORD scene, const cVNNetMessage& reply)
{
    cSceneHeader& header = mHeaders[scene];
    bool read = false;
    if (reply.GetMethod() == M_REPLY_OK)
        read = mLimited ? header.UnpackVNNetMessageLimited(reply) : header.UnpackVNNetMessage(reply);
    if (read) {
        SceneHeaderRxed(scene);
        return;
    }
    // The sweep or the queue goes on; what was kept of this scene no longer holds.
    DEBUG_ERR_TRACE("\"%s\": no header of scene %d from \"%s\": left empty", NameText(), scene,
                    mSceneManagerPath.c_str());
    const cSceneHeader empty;
    // SceneHeaderRxed is told only of a real change: a header that was already empty stays so
    // without a call.
    if (header != empty) {
        header = empty;
        SceneHeaderRxed(scene);
    }
}

void cMainframeSceneHeaderGetter::SceneHeaderChanged(const cVNNetMessage& message)
{
    if (message.GetLength() < 2) {
        DEBUG_ERR_TRACE("\"%s\": SceneHeaderChanged of %d bytes", NameText(), message.GetLength());
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (scene >= kNumberOfScenes) {
        DEBUG_ERR_TRACE("SceneHeaderChanged invalid Scene: %d", scene);
        return;
    }
    // Before the manager is found the sweep is still to read every header; without one nothing
    // is ever read, so nothing is kept to read either.
    if (!mFound)
        return;
    // Merging leaves the front and at most one entry for each of the 500 scenes, so 1000 entries
    // shrink to 501 at most.
    if (mChangedScenes.size() >= kMaxQueuedChanges)
        MergeQueuedRepeats();
    // Tested before the push: an entry already there means a request is under way whose reply will
    // lead on to this one. During the sweep the scene just waits for the sweep to end.
    const bool wasIdle = mChangedScenes.empty();
    mChangedScenes.push_back(scene);
    if (wasIdle && IsSweepComplete())
        RequestSceneHeader(scene);
}

void cMainframeSceneHeaderGetter::MergeQueuedRepeats()
{
    // The front may be the one asked for: it stays, and so does the first of each scene after it.
    std::vector<bool> waiting(kNumberOfScenes, false);
    std::deque<UWORD> merged;
    for (size_t i = 0; i < mChangedScenes.size(); ++i) {
        const UWORD scene = mChangedScenes[i];
        // The front's scene is not marked as waiting, so one later repeat of it survives: that
        // change may have come after the request was sent. The queue 7, 3, 7, 3, 7 becomes 7, 3,
        // 7.
        if (i == 0 || !waiting[scene]) {
            merged.push_back(scene);
            if (i != 0)
                waiting[scene] = true;
        }
    }
    mChangedScenes.swap(merged);
}
