/*
 * Runs one copy at a time as a small state machine. StartCopyPaste leaves idle and looks the
 * source up; FoundObject then asks the source for its block, and EntrypointMessage stores the
 * reply and hands over to ProcessPastQueue. From there ProcessPastQueue and FoundObject alternate,
 * one lookup and one write per target, until the list runs out and the state is idle again. The
 * mutex is not recursive, so each step releases it before calling another step that locks it.
 */
#include "SystemManager/ExternalControl/CopyPasteSeekObject.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cctype>

cCopyPasteSeekObject::cCopyPasteSeekObject(const char* name)
    : cSeekObject(name, 0, false, 0)
{
}

cCopyPasteSeekObject::~cCopyPasteSeekObject()
{
    // Leaves the registry while this class's overrides still exist; in the base destructor a call
    // would already reach the base versions.
    Unregister();
}

// Cuts at the last slash, then strips digits and spaces from the end: "unit/RQC Manager 01"
// becomes "RQC Manager 01", then "RQC Manager". A path without a slash is taken whole.
std::string cCopyPasteSeekObject::ModelOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The cast matters: isdigit is undefined for negative values, which a plain char can hold for
    // non-ASCII names.
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == ' '))
        name.pop_back();
    return name;
}

cCopyPasteSeekObject::eState cCopyPasteSeekObject::GetState() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mState;
}

std::vector<UBYTE> cCopyPasteSeekObject::GetCopy() const
{
    // The block is written on the Syscall thread without mMutex, so the poll lock is what keeps it
    // still here. The block outlives its copy: going idle does not clear it.
    cPollLockGuard lock;
    return std::vector<UBYTE>(mCopy.GetDataBuffer(), mCopy.GetDataBuffer() + mCopy.GetLength());
}

void cCopyPasteSeekObject::StartCopyPaste(const std::string& source, const std::string& target)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Test and change happen under one lock, so two threads cannot both find the object idle
        // and start.
        if (mState != STATE_IDLE)
            return;
        // State and model are set before the lookup starts, because FoundObject acts on a result
        // according to the state and ignores it when idle.
        mState = STATE_FIND_SOURCE;
        mTargets.push_back(target);
        mSourceModel = ModelOf(source);
    }
    Seek(source);
}

void cCopyPasteSeekObject::StartCopyPaste(const std::string& source, const std::vector<std::string>& targets)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mState != STATE_IDLE)
            return;
        mState = STATE_FIND_SOURCE;
        // An empty list is accepted: the source is still looked up and read, then ProcessPastQueue
        // finds nothing to do and goes idle.
        mTargets = targets;
        mSourceModel = ModelOf(source);
    }
    Seek(source);
}

void cCopyPasteSeekObject::Seek(const std::string& path)
{
    // The seek state is the Syscall thread's: from another thread it is touched under the poll
    // lock, taken only once the mutex is released (the Syscall thread takes them the other way).
    cPollLockGuard lock;
    SeekObject(path.c_str());
}

void cCopyPasteSeekObject::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    mFoundConnectionId = connectionId;
    mFoundHandle = handle;
    mFound = true;
    eState state;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        state = mState;
    }
    // 0xFFFF means the lookup found nothing. Without a source there is nothing to paste, so the
    // whole copy ends; a missing target costs only itself.
    if (connectionId == 0xFFFF) {
        mFound = false;
        if (state == STATE_FIND_SOURCE) {
            Abandon(("source \"" + std::string(path ? path : "") + "\" not found").c_str());
        } else if (state == STATE_PASTING) {
            DEBUG_ERR_TRACE("Controller copy: target \"%s\" not found, skipped", path);
            ProcessPastQueue();
        }
        return;
    }
    // The target's reply is not awaited. It arrives outside STATE_WAIT_STATUS, so
    // EntrypointMessage passes it to the base class.
    if (state == STATE_PASTING) {
        SendSetStatusMessage();
        mFound = false;
        ProcessPastQueue();
    } else if (state == STATE_FIND_SOURCE) {
        // Kept apart from mFoundConnectionId, which each target lookup overwrites, so that
        // ConnectionTerminated can still recognise the source's connection while pasting.
        mSourceConnectionId = connectionId;
        SendGetStatusMessage();
        mFound = false;
        std::lock_guard<std::mutex> lock(mMutex);
        mState = STATE_WAIT_STATUS;
    }
}

void cCopyPasteSeekObject::SendGetStatusMessage()
{
    mRequest.SetLength(0);
    mRequest.SetConnectionId(mFoundConnectionId);
    mRequest.SetDestination(mFoundHandle);
    mRequest.SetSource(mHandle);
    mRequest.SetMethod(M_ALL_GET_CURRENT_STORE);
    SyscallSendMessage(mRequest);
}

void cCopyPasteSeekObject::SendSetStatusMessage()
{
    // Only the addressing and method are rewritten; the payload stays as CopyMessageDataBuffer
    // left it, so one block serves every target.
    mCopy.SetConnectionId(mFoundConnectionId);
    mCopy.SetDestination(mFoundHandle);
    mCopy.SetSource(mHandle);
    mCopy.SetMethod(M_ALL_SET_CURRENT_STORE);
    SyscallSendMessage(mCopy);
}

void cCopyPasteSeekObject::CopyMessageDataBuffer(const cVNNetMessage& message)
{
    // Emptied first because the next call appends: a second 40-byte block would otherwise give 80
    // bytes.
    mCopy.SetLength(0);
    mCopy.AppendDataBufferUBYTES(message.GetDataBuffer(), message.GetLength());
}

void cCopyPasteSeekObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method != M_REPLY_OK && method != M_REPLY_FAIL)
        return;
    eState state;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        state = mState;
    }
    // Only the source's own answer is its block; a lookup's answer goes to the seek object.
    const bool fromSource = state == STATE_WAIT_STATUS && !IsSeekPending() &&
                            message.GetConnectionId() == mSourceConnectionId && message.GetSource() == mFoundHandle;
    if (!fromSource) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (method == M_REPLY_FAIL) {
        Abandon("the source refused its settings");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Must precede ProcessPastQueue, since FoundObject writes to a target only in this state.
        mState = STATE_PASTING;
    }
    CopyMessageDataBuffer(message);
    ProcessPastQueue();
}

// Takes targets from the back until one matches the source's model, and starts one lookup for it.
// With 02 and 03 listed, 03 is looked up first and FoundObject calls again for 02.
void cCopyPasteSeekObject::ProcessPastQueue()
{
    std::string next;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        while (!mTargets.empty()) {
            next = mTargets.back();
            mTargets.pop_back();
            // A block of another model would be refused by the target or, worse, read as its own.
            if (ModelOf(next) == mSourceModel)
                break;
            DEBUG_ERR_TRACE("Controller copy: target \"%s\" is not a %s, skipped", next.c_str(), mSourceModel.c_str());
            // Cleared so that a rejected last target leaves next empty, which the test below reads
            // as the end of the list.
            next.clear();
        }
        if (next.empty()) {
            mState = STATE_IDLE;
            mFoundConnectionId = 0xFFFF;
            mFound = false;
            return;
        }
    }
    SeekObject(next.c_str());
}

// Locks mMutex itself, so callers must have released it.
void cCopyPasteSeekObject::Abandon(const char* why)
{
    DEBUG_ERR_TRACE("Controller copy abandoned: %s", why);
    std::lock_guard<std::mutex> lock(mMutex);
    mTargets.clear();
    mState = STATE_IDLE;
    mFoundConnectionId = 0xFFFF;
    mFound = false;
}

void cCopyPasteSeekObject::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    eState state;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        state = mState;
    }
    // While the source is still being looked up, mSourceConnectionId may hold the previous copy's
    // connection, so it is compared only in the two later states.
    if (state != STATE_WAIT_STATUS && state != STATE_PASTING)
        return;
    // The connection carrying the copy went: nothing more will answer on it.
    if (connectionId == mSourceConnectionId) {
        ClearSeekPending();
        Abandon("its connection ended");
    }
}
