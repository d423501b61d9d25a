/*
 * Runs the messaging framework inside a test and records what passes through it. Messages enter
 * through SyscallSendMessage or the router's queue and are delivered either by PollAll on the
 * calling thread or by a Syscall thread, which the waiting helpers allow for. The send recorder,
 * the recording object and the fake connection table each turn messages into snapshots through
 * SeeMessage and keep them behind a mutex of their own. The framework scope must be made before
 * the networked objects and outlive them, since their destructors use the global router.
 */
#include "tests/support/FrameworkSupport.h"

#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstring>

namespace vntest {

std::string sSeenMessage::Text() const
{
    // The text ends before the first zero byte, or with the payload when there is none: the bytes
    // 'a', '/', 'b', 0, 7 give "a/b".
    const auto nul = std::find(payload.begin(), payload.end(), UBYTE(0));
    return std::string(payload.begin(), nul);
}

void AppendPayload(cVNNetMessage& message, const std::vector<UBYTE>& payload)
{
    // The sum is made in size_t and capped before it is narrowed to UWORD, so a long payload
    // cannot wrap round to a small capacity.
    const size_t room = std::min<size_t>(size_t(message.GetLength()) + payload.size(), cVNNetMessage::kMaxLength);
    message.SetMinCapacity(UWORD(room));
    for (UBYTE byte : payload)
        message.AppendDataBufferUBYTE(byte);
}

sSeenMessage SeeMessage(const cVNNetMessage& message)
{
    // The payload bytes are copied, so the snapshot stays valid after the message is changed or
    // destroyed.
    const UBYTE* data = message.GetDataBuffer();
    return {message.GetConnectionId(), message.GetSource(), message.GetDestination(), message.GetMethod(),
            std::vector<UBYTE>(data, data + message.GetLength())};
}

void Settle(int rounds)
{
    // The tick goes first so that PollAll delivers it in the same round. Messages posted by the Qt
    // events wait for the next round's PollAll, and those of the last round stay queued.
    for (int i = 0; i < rounds; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
    }
}

void DrainLinks(int maxTicks)
{
    // The queue is looked at before each tick, so an empty one costs no tick. Unlike Settle, this
    // handles no Qt events.
    for (int tick = 0; tick < maxTicks && !cSystemBuilderTestPeer(*gSystemBuilder).Queue().empty(); ++tick) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    const std::vector<sParameterLinkingCommand> held = cSystemBuilderTestPeer(*gSystemBuilder).Queue();
    ASSERT_TRUE(held.empty()) << held.size() << " links held, first " << held[0].mSourcePath << " -> "
                              << held[0].mDestinationPath;
}

bool LetPendingLand(int rounds, int timeoutMs)
{
    // Each wait gets the whole timeoutMs again: with the defaults, three rounds of two waits may
    // take about 60 seconds before the last one fails.
    for (int i = 0; i < rounds; ++i) {
        // Under the dispatch lock no delivery is half done: an empty queue means every message
        // posted before has been handled.
        const bool delivered = WaitUntil(
            [] {
                cPollLockGuard lock;
                // A missing router counts as an empty queue, so the wait ends instead of running
                // into its timeout.
                return !gRegistryRouter || gRegistryRouter->GetNumberOfMessagesInBuffer() == 0;
            },
            timeoutMs);
        // Messages come before events because delivering a message may post an event. What those
        // events send in turn is left to the next round.
        if (!delivered || !ProcessPostedEvents(timeoutMs))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

cFrameworkScope::cFrameworkScope(bool withSystemBuilder)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, withSystemBuilder);
}

cFrameworkScope::~cFrameworkScope()
{
    SyscallSetStartTicks(false);
    UninitialiseSyscall();
}

int cFrameworkScope::PollAll(int maxMessages)
{
    int delivered = 0;
    // The router is checked again before each poll, as a handler may have run in between. The
    // limit ends a chain of messages that keep posting new ones.
    while (delivered < maxMessages && gRegistryRouter && gRegistryRouter->SyscallPollOne())
        ++delivered;
    return delivered;
}

void cFrameworkScope::PostTick()
{
    cVNNetMessage tick;
    tick.SetConnectionId(0);
    tick.SetDestination(cRegistryRouter::kRouterHandle);
    tick.SetSource(0xFFFF);
    tick.SetMethod(M_REG_TICK);
    // The tick takes the ordinary send path, so a living cSendRecorder records it, and one that
    // swallows keeps it from the router.
    SyscallSendMessage(tick);
}

// ---------------------------------------------------------------------------------------------

cSendRecorder::cSendRecorder(bool swallow)
    : mSwallow(swallow)
{
    // Installed in the constructor body, when the mutex and the list already exist for a message
    // sent from another thread.
    SetSyscallSendMessageCallback(this);
}

cSendRecorder::~cSendRecorder()
{
    // Clears the hook rather than restoring an earlier one, which is why recorders cannot be
    // nested.
    SetSyscallSendMessageCallback(nullptr);
}

bool cSendRecorder::SyscallSendMessageCallback(cVNNetMessage& message)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.push_back(SeeMessage(message));
    return mSwallow;
}

std::vector<sSeenMessage> cSendRecorder::Messages() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages;
}

std::vector<sSeenMessage> cSendRecorder::WithMethod(UWORD method) const
{
    std::vector<sSeenMessage> result;
    // Messages() locks and returns a copy, so mMutex must not be held here: std::mutex is not
    // recursive and would deadlock.
    for (const sSeenMessage& message : Messages())
        if (message.method == method)
            result.push_back(message);
    return result;
}

int cSendRecorder::FindRequestsFor(const std::string& path) const
{
    int count = 0;
    for (const sSeenMessage& message : WithMethod(M_REG_FIND_OBJECT))
        if (message.Text() == path)
            ++count;
    return count;
}

void cSendRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.clear();
}

// ---------------------------------------------------------------------------------------------

cRecordingNetObject::cRecordingNetObject(const char* name, UWORD numberOfParameters, bool tick, bool tock)
    : cNetObject(name, numberOfParameters, tick, tock)
{
}

cRecordingNetObject::~cRecordingNetObject()
{
    // Holding the dispatch lock keeps a delivery from reaching the object while it unregisters.
    // This happens here, before the recording members are destroyed, and needs the router to exist
    // still.
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    Unregister();
}

void cRecordingNetObject::EntrypointMessage(cVNNetMessage& message)
{
    {
        // The lock ends with this block, before the base handles the message, so an override
        // called from there, such as ActionTick, can take mMutex.
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.push_back(SeeMessage(message));
    }
    // Replies are what a recording peer collects: the base would report them as unknown.
    const UWORD method = message.GetMethod();
    // Methods above the framework range are recorded and go no further.
    if (method <= M_LAST_FRAMEWORK_METHOD && method != M_REPLY_OK && method != M_REPLY_FAIL)
        cNetObject::EntrypointMessage(message);
}

void cRecordingNetObject::ActionTick()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mTicks;
}

void cRecordingNetObject::ActionTock()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mTocks;
}

void cRecordingNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD)
{
    // The inherited reply message is reused, so its length is reset to keep an earlier payload out
    // of this answer.
    mReplyMessage.SetLength(0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

void cRecordingNetObject::ChangeParameter(UWORD method, UWORD value)
{
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    cVNNetMessage change;
    change.SetConnectionId(0xFFFF);
    change.SetDestination(0xFFFF);
    change.SetSource(mHandle);
    change.SetMethod(method);
    change.AppendDataBufferUWORD(value);
    InformOtherObjects(change);
}

std::vector<sSeenMessage> cRecordingNetObject::Received() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived;
}

int cRecordingNetObject::CountReceived(UWORD method) const
{
    // Counts under the lock instead of calling Received(), which saves copying every payload.
    std::lock_guard<std::mutex> lock(mMutex);
    int count = 0;
    for (const sSeenMessage& message : mReceived)
        if (message.method == method)
            ++count;
    return count;
}

int cRecordingNetObject::Ticks() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTicks;
}

int cRecordingNetObject::Tocks() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTocks;
}

// ---------------------------------------------------------------------------------------------

cFakeConnectionTable::cFakeConnectionTable()
{
    SetConnectionTableInterface(this);
}

cFakeConnectionTable::~cFakeConnectionTable()
{
    SetConnectionTableInterface(nullptr);
}

void cFakeConnectionTable::AddHost(const std::string& host, UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Adding a host again replaces its id. Remote objects are keyed by id, so those added under
    // the old one do not move along.
    mHosts[host] = connectionId;
}

void cFakeConnectionTable::AddRemoteObject(const std::string& host, const std::string& name, UWORD handle)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The host must have been added before: at() throws std::out_of_range for an unknown name.
    mRemoteObjects[{mHosts.at(host), name}] = handle;
}

void cFakeConnectionTable::SetAnswerFindsAtOnce(bool atOnce)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Affects later find requests only; those already held still wait for AnswerHeldFinds.
    mAnswerAtOnce = atOnce;
}

int cFakeConnectionTable::AnswerHeldFinds()
{
    std::vector<sSeenMessage> held;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The list is swapped out under the lock and answered without it, because Answer takes
        // mMutex itself. Requests arriving meanwhile land in the emptied list and wait for the
        // next call.
        held.swap(mHeldFinds);
    }
    for (const sSeenMessage& request : held)
        Answer(request);
    return int(held.size());
}

int cFakeConnectionTable::HeldFindCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mHeldFinds.size());
}

std::vector<sSeenMessage> cFakeConnectionTable::Sent() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSent;
}

std::vector<sSeenMessage> cFakeConnectionTable::Datagrams() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDatagrams;
}

void cFakeConnectionTable::Answer(const sSeenMessage& request)
{
    // 0xFFFF stands for "not found", so an object added with that handle would be answered with
    // M_REPLY_FAIL.
    UWORD handle = 0xFFFF;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mRemoteObjects.find({request.connectionId, request.Text()});
        if (found != mRemoteObjects.end())
            handle = found->second;
    }
    // As the other host's router answers: to the requester, arriving on this connection.
    cVNNetMessage reply;
    reply.SetConnectionId(request.connectionId);
    reply.SetDestination(request.source);
    reply.SetSource(0);
    reply.SetMethod(handle == 0xFFFF ? M_REPLY_FAIL : M_REPLY_OK);
    if (handle != 0xFFFF)
        reply.AppendDataBufferUWORD(handle);
    if (gRegistryRouter)
        gRegistryRouter->PostLocalMessage(reply);
}

bool cFakeConnectionTable::SendNetworkMessage(const cVNNetMessage& message)
{
    const sSeenMessage seen = SeeMessage(message);
    // Decided under the lock but acted on after it, since Answer locks the same mutex.
    bool answerNow = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        bool known = false;
        for (const auto& host : mHosts)
            known = known || host.second == message.GetConnectionId();
        // A connection id that no host has is refused, and nothing is recorded.
        if (!known)
            return false;
        if (message.GetMethod() != M_REG_FIND_OBJECT)
            mSent.push_back(seen);
        else if (mAnswerAtOnce)
            answerNow = true;
        else
            mHeldFinds.push_back(seen);
    }
    if (answerNow)
        Answer(seen);
    return true;
}

bool cFakeConnectionTable::SendNetworkDatagramMessage(const cVNNetMessage& message)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& host : mHosts) {
        if (host.second == message.GetConnectionId()) {
            // Datagrams are kept apart from mSent, and a find request sent this way is recorded,
            // not answered.
            mDatagrams.push_back(SeeMessage(message));
            return true;
        }
    }
    return false;
}

UWORD cFakeConnectionTable::GetConnectionIDFromHostName(const std::string& host)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mHosts.find(host);
    return found == mHosts.end() ? 0xFFFF : found->second;
}

UWORD cFakeConnectionTable::OutgoingRemoteConnection(const std::string&)
{
    // No connection is ever opened from here: hosts exist only through AddHost.
    return 0xFFFF;
}

std::string cFakeConnectionTable::GetHostNameFromConnectionID(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // When two hosts share an id, the first in name order wins: "alpha" before "beta".
    for (const auto& host : mHosts)
        if (host.second == connectionId)
            return host.first;
    return std::string();
}

} // namespace vntest
