#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/SystemBuilderIdleReports.h"

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Idle reports

/// The builder's lock posts the report of a busy period that ended under it.
struct sSystemBuilderIdleReport
{
    static void Post(cSystemBuilder& builder) { builder.PostIdleReport(); }
};

namespace {

/// A builder's idle listeners, called with mMutex held so that one removed is not called after.
struct sIdleListeners
{
    std::mutex mMutex;
    std::vector<std::pair<int, nSystemBuilderIdleReports::tListener>> mListeners;
};

std::mutex gIdleListenersMutex;
std::map<const cSystemBuilder*, std::shared_ptr<sIdleListeners>> gIdleListeners;

// The builder's lock is recursive and its busy periods end on the thread that holds it: how
// deep this thread holds it, and whether a busy period ended under it.
thread_local int tBuilderLockDepth = 0;
thread_local bool tBuilderIdleDue = false;

std::shared_ptr<sIdleListeners> IdleListenersOf(const cSystemBuilder& builder, bool make)
{
    std::lock_guard<std::mutex> lock(gIdleListenersMutex);
    auto found = gIdleListeners.find(&builder);
    if (found != gIdleListeners.end())
        return found->second;
    if (!make)
        return nullptr;
    return gIdleListeners.emplace(&builder, std::make_shared<sIdleListeners>()).first->second;
}

// The builder's own command: the end of a busy period, which it posts to itself.
constexpr UWORD kIdleReportMethod = NON_PARAMETER_BASE;
std::atomic<ULONG> gNextBuilderGeneration{1};

void CallIdleListeners(const cSystemBuilder& builder)
{
    const std::shared_ptr<sIdleListeners> listeners = IdleListenersOf(builder, false);
    if (!listeners)
        return;
    std::lock_guard<std::mutex> lock(listeners->mMutex);
    for (const auto& entry : listeners->mListeners)
        entry.second();
}

/// The builder's lock: its outermost holder reports a busy period that ended under it once the
/// lock is released.
class cBuilderLock
{
public:
    cBuilderLock(std::recursive_mutex& mutex, cSystemBuilder& builder)
        : mMutex(mutex)
        , mBuilder(builder)
    {
        mMutex.lock();
        ++tBuilderLockDepth;
    }
    ~cBuilderLock()
    {
        const bool idle = --tBuilderLockDepth == 0 && std::exchange(tBuilderIdleDue, false);
        mMutex.unlock();
        if (idle)
            sSystemBuilderIdleReport::Post(mBuilder);
    }
    cBuilderLock(const cBuilderLock&) = delete;
    cBuilderLock& operator=(const cBuilderLock&) = delete;

private:
    std::recursive_mutex& mMutex;
    cSystemBuilder& mBuilder;
};

} // namespace

int nSystemBuilderIdleReports::AddListener(const cSystemBuilder& builder, tListener listener)
{
    static std::atomic<int> nextId{1};
    const int id = nextId++;
    const std::shared_ptr<sIdleListeners> listeners = IdleListenersOf(builder, true);
    std::lock_guard<std::mutex> lock(listeners->mMutex);
    listeners->mListeners.emplace_back(id, std::move(listener));
    return id;
}

void nSystemBuilderIdleReports::RemoveListener(const cSystemBuilder& builder, int id)
{
    const std::shared_ptr<sIdleListeners> listeners = IdleListenersOf(builder, false);
    if (!listeners)
        return;
    std::lock_guard<std::mutex> lock(listeners->mMutex);
    auto& entries = listeners->mListeners;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const auto& entry) { return entry.first == id; }),
                  entries.end());
}

// ---------------------------------------------------------------------------------------------
// Commands

void sParameterLinkingCommand::SetSourcePath(const char* path)
{
    VNStrlcpy(mSourcePath, path ? path : "", sizeof mSourcePath);
}

void sParameterLinkingCommand::SetDestinationPath(const char* path)
{
    VNStrlcpy(mDestinationPath, path ? path : "", sizeof mDestinationPath);
}

// clang-format off
const cSystemBuilder::sTransition cSystemBuilder::FSM[kStateCount][kEventCount] = {
    //               eObjectFound             eObjectNotFound          eNextLink            eRemoteCacheMiss  ePrecacheComplete
    /* eIdle */               {{eIdle, 1},               {eIdle, 1},               {eFindingSource, 2}, {eIdle, 1},        {eIdle, 1}},
    /* eFindingSource */      {{eFindingDestination, 3}, {eFindingSource, 2},      {eFindingSource, 2}, {ePrecaching, 6},  {eIdle, 1}},
    /* eFindingDestination */ {{eIdle, 5},               {eFindingDestination, 4}, {eFindingSource, 2}, {eIdle, 1},        {eIdle, 1}},
    /* ePrecaching */         {{ePrecaching, 7},         {ePrecaching, 7},         {eFindingSource, 2}, {eIdle, 1},        {eIdle, 0}},
};
// clang-format on

namespace {

const char* TrueFalse(UBYTE flag)
{
    return flag ? "True" : "False";
}

/// The text before the first '/', or the whole path.
std::string HostPart(const char* path)
{
    const char* slash = std::strchr(path, '/');
    return slash ? std::string(path, size_t(slash - path)) : std::string(path);
}

} // namespace

cSystemBuilder::cSystemBuilder(const char* name, int numberOfParameters, UWORD cacheSize,
                               eConnectionTerminatedBehaviour behaviour,
                               cConnectionTerminatedBehaviourDelegate* delegate)
    // On the tick list: a missing object is sought again once per tick, not in a tight loop.
    : cSeekObject(name, numberOfParameters, true, cacheSize)
    , mBehaviour(behaviour)
    , mDelegate(delegate)
    , mRemoteCache(cacheSize ? new cObjectHandleCache(cacheSize) : nullptr)
    , mGeneration(gNextBuilderGeneration++)
{
    // Its tick has work only when a search is to be made again.
    SetTicksOnDemand();
}

cSystemBuilder::~cSystemBuilder()
{
    Unregister();
    {
        std::lock_guard<std::mutex> lock(gIdleListenersMutex);
        gIdleListeners.erase(this);
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mQueue.clear();
    mTerminatedConnections.clear();
    mPrecacheList.clear();
}

// ---------------------------------------------------------------------------------------------
// Commands in

void cSystemBuilder::AddLinkCommandToList(const sParameterLinkingCommand& command, bool bidirect)
{
    cBuilderLock lock(mMutex, *this);
    const bool wasEmpty = mQueue.empty();
    ++mQueued;
    ++mRequested;
    if (wasEmpty) {
        // No command names the old paths any more.
        mPaths.clear();
        mPathIndex.clear();
    }
    Append(command, bidirect);
    if (!wasEmpty)
        return;
    // A precache batch still running for commands dropped meanwhile takes the new command on
    // when its answers are in; starting afresh would take them for the new command's.
    if (mState == ePrecaching)
        return;
    if (mState != eIdle) {
        // Nothing is worked while the queue is empty, so the state is stale; left as it was, the
        // new command would wait for ever.
        DEBUG_ERR_TRACE("Empty linking list but not idle");
        ResetToIdle();
    }
    ClearObjectCache(0xFFFF);
    EnterBusy();
    ProcessEvent(eNextLink, 0xFFFF, 0xFFFF);
}

cSystemBuilder::sLinkNode& cSystemBuilder::Append(const sParameterLinkingCommand& command, bool bidirect)
{
    sLinkNode& node = mQueue.emplace_back();
    node.mSourcePath = InternPath(command.mSourcePath);
    node.mDestinationPath = InternPath(command.mDestinationPath);
    node.mSourceParam = command.SourceParam;
    node.mDestParam = command.DestParam;
    node.mDataGram = command.DataGram;
    node.mSync = command.Sync;
    node.mRemove = command.Remove;
    node.mBidirect = bidirect ? 1 : 0;
    node.mSerial = ++mNextSerial;
    node.mLinkFailedCallback = command.mLinkFailedCallback;
    return node;
}

ULONG cSystemBuilder::InternPath(const char* path)
{
    const std::string_view text(path, strnlen(path, sParameterLinkingCommand::kPathSize - 1));
    const auto found = mPathIndex.find(text);
    if (found != mPathIndex.end())
        return found->second;
    // A deque keeps its strings in place, so the views in the index stay good.
    mPaths.emplace_back(text);
    const ULONG index = ULONG(mPaths.size() - 1);
    mPathIndex.emplace(std::string_view(mPaths.back()), index);
    return index;
}

sParameterLinkingCommand cSystemBuilder::Command(const sLinkNode& node) const
{
    sParameterLinkingCommand command;
    command.SourceParam = node.mSourceParam;
    command.DestParam = node.mDestParam;
    command.SetSourcePath(SourcePath(node));
    command.SetDestinationPath(DestinationPath(node));
    command.DataGram = node.mDataGram;
    command.Sync = node.mSync;
    command.Remove = node.mRemove;
    command.Bidirect = node.mBidirect;
    command.mLinkFailedCallback = node.mLinkFailedCallback;
    return command;
}

void cSystemBuilder::CallLinkFailed(const sLinkNode& node) const
{
    sParameterLinkingCommand command = Command(node);
    // The callback's own copy: the node may go while it runs.
    const sParameterLinkingCommand::tLinkFailedCallback callback = command.mLinkFailedCallback;
    callback(&command);
}

void cSystemBuilder::ResetToIdle()
{
    mState = eIdle;
    mSource = sPair();
    mDestination = sPair();
    mSeekPending = false;
    mRetryDue = false;
    mReported = false;
    mPendingEvents.clear();
    mPrecacheList.clear();
    mPrecacheRequestsSent = 0;
    mPrecacheRepliesCounted = 0;
}

void cSystemBuilder::AbortAllLinksAndExitbusy()
{
    cBuilderLock lock(mMutex, *this);
    mQueue.clear();
    ResetToIdle();
    mQueued = 0;
    ExitBusy();
    mTerminatedConnections.clear();
}

sParameterLinkingCommand cSystemBuilder::GetHead()
{
    // The dispatch lock as documented, and the builder's own: the queue changes under it on any thread.
    std::unique_lock<cRegistryRouter> dispatch;
    if (gRegistryRouter)
        dispatch = std::unique_lock<cRegistryRouter>(*gRegistryRouter);
    cBuilderLock lock(mMutex, *this);
    return mQueue.empty() ? sParameterLinkingCommand() : Command(mQueue.front());
}

void cSystemBuilder::EnterBusy()
{
    mBusy = true;
}

void cSystemBuilder::ExitBusy()
{
    // Reported once the outermost lock of this thread is released.
    cBuilderLock lock(mMutex, *this);
    if (!std::exchange(tBuilderIdleDue, true))
        ++mIdleReportsInFlight;
    mBusy = false;
}

void cSystemBuilder::PostIdleReport()
{
    // The link messages of the period are queued for local delivery (a subscription made in the
    // source object itself) or already handed to their connection. A report delivered behind them
    // tells the listeners that a source linked in the period now informs its subscriber: one told
    // at once could send before its subscription is there, and the message would go nowhere.
    cRegistryRouter* const router = gRegistryRouter;
    if (router && IsRegistered()) {
        cVNNetMessage report;
        report.SetConnectionId(0);
        report.SetSource(GetHandle());
        report.SetDestination(GetHandle());
        report.SetMethod(kIdleReportMethod);
        report.AppendDataBufferULONG(mGeneration);
        router->PostLocalMessage(report);
        return;
    }
    // Nothing is dispatched: nothing it sent can still be on its way here.
    --mIdleReportsInFlight;
    if (IsSettled())
        CallIdleListeners(*this);
}

void cSystemBuilder::DeliverIdleReport(const cVNNetMessage& report)
{
    if (report.GetDataBufferULONG(0) != mGeneration || mIdleReportsInFlight.load() <= 0)
        return;
    --mIdleReportsInFlight;
    // Busy again meanwhile, or another end still on its way: that one is reported in its turn.
    if (IsSettled())
        CallIdleListeners(*this);
}

cSystemBuilder::eSystemBuilderState cSystemBuilder::GetState()
{
    cBuilderLock lock(mMutex, *this);
    return mState;
}

// ---------------------------------------------------------------------------------------------
// Messages and lookups

void cSystemBuilder::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Only its own, from this process: a peer cannot end a wait for the builder.
    if (method == kIdleReportMethod && message.GetConnectionId() == 0 && message.GetSource() == GetHandle()) {
        DeliverIdleReport(message);
        return;
    }
    cBuilderLock lock(mMutex, *this);
    if (method != M_REPLY_OK && method != M_REPLY_FAIL) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!mSeekPending && mState != ePrecaching)
        return;
    // A precache batch asks one host, its first path the recorded one.
    if (!IsRouterAnswerFor(message, GetSeekPath())) {
        DEBUG_DIAGNOSTIC_TRACE(
            "Reply from connection %d, object %d to the system builder is no answer to its lookup of \"%s\"",
            int(message.GetConnectionId()), int(message.GetSource()), GetSeekPath());
        return;
    }
    mSeekPending = false;
    DeliverFindAnswer(message);
}

void cSystemBuilder::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    cBuilderLock lock(mMutex, *this);
    if (handle == 0xFFFF)
        ObjectNotFound(path, connectionId, 0xFFFF, false);
    else
        ProcessEvent(eObjectFound, connectionId, handle);
}

void cSystemBuilder::ActionTick()
{
    cBuilderLock lock(mMutex, *this);
    if (!mRetryDue)
        return;
    mRetryDue = false;
    if (mQueue.empty() || (mState != eFindingSource && mState != eFindingDestination))
        return;
    ProcessEvent(eObjectNotFound, 0xFFFF, 0xFFFF);
}

bool cSystemBuilder::IsRemotePath(const char* path)
{
    return path && std::strchr(path, '/') != nullptr;
}

bool cSystemBuilder::IsRemoteCacheMiss(const char* path)
{
    UWORD connectionId = 0xFFFF;
    UWORD handle = 0xFFFF;
    return mRemoteCache && IsRemotePath(path) && !mRemoteCache->TryCacheFind(path, connectionId, handle);
}

bool cSystemBuilder::TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle)
{
    cObjectHandleCache* cache = IsRemotePath(path) ? mRemoteCache.get() : mHandleCache.get();
    return cache && cache->TryCacheFind(path, connectionId, handle);
}

void cSystemBuilder::AddObjectToCache(const char* path, UWORD connectionId, UWORD handle)
{
    cObjectHandleCache* cache = connectionId != 0 ? mRemoteCache.get() : mHandleCache.get();
    if (cache)
        cache->AddObjectToCache(path, connectionId, handle);
}

void cSystemBuilder::ClearObjectCache(UWORD connectionId)
{
    if (mRemoteCache)
        mRemoteCache->ClearObjectCache(connectionId);
    if (mCacheSize != 0 && mHandleCache)
        mHandleCache->ClearObjectCache(connectionId);
}

// ---------------------------------------------------------------------------------------------
// State machine

void cSystemBuilder::ProcessEvent(eSystemBuilderEvent event, UWORD a, UWORD b)
{
    cBuilderLock lock(mMutex, *this);
    // Repeats of the same continuation collapse: a run of dropped commands asks for the next one once.
    if (mPendingEvents.empty() || mPendingEvents.back().mEvent != event || event != eNextLink)
        mPendingEvents.push_back({event, a, b});
    if (mProcessingEvents)
        return;
    mProcessingEvents = true;
    while (!mPendingEvents.empty()) {
        const sEvent next = mPendingEvents.front();
        mPendingEvents.pop_front();
        const sTransition& transition = FSM[mState][next.mEvent];
        mState = transition.mNextState;
        RunAction(transition.mAction, next.mA, next.mB);
    }
    mProcessingEvents = false;
}

void cSystemBuilder::RunAction(int action, UWORD a, UWORD b)
{
    switch (action) {
    case 0: break;
    case 1: DEBUG_ERR_TRACE("ACTION_ERROR"); break;
    case 2: FindSource(); break;
    case 3:
        mSource = {a, b};
        SeekDestination();
        break;
    case 4: SeekDestination(); break;
    case 5:
        mDestination = {a, b};
        if (mQueue.empty())
            break;
        if (mQueue.front().mRemove)
            RemoveLink();
        else
            MakeLink();
        mQueue.pop_front();
        mReported = false;
        mRetryDue = false;
        ContinueOrFinish();
        break;
    case 6: BeginPrecache(); break;
    case 7: CountPrecacheReply(); break;
    default: DEBUG_ERR_TRACE("Unhandle action in system builder, %d", action); break;
    }
}

void cSystemBuilder::ContinueOrFinish()
{
    if (!mQueue.empty()) {
        ProcessEvent(eNextLink, 0xFFFF, 0xFFFF);
        return;
    }
    ClearObjectCache(0xFFFF);
    ExitBusy();
}

void cSystemBuilder::FindSource()
{
    if (mQueue.empty()) {
        // Reached only through a continuation left over from a command dropped meanwhile.
        mState = eIdle;
        return;
    }
    sLinkNode& head = mQueue.front();
    if (mRemoteCache && !head.mPrecached) {
        if (IsRemoteCacheMiss(SourcePath(head)) || IsRemoteCacheMiss(DestinationPath(head))) {
            ProcessEvent(eRemoteCacheMiss, 0xFFFF, 0xFFFF);
            return;
        }
    }
    if (CheckParamHeadForTerminatedUnit(0xFFFF))
        SeekObject(SourcePath(mQueue.front()));
}

void cSystemBuilder::SeekDestination()
{
    if (mQueue.empty()) {
        mState = eIdle;
        return;
    }
    if (CheckParamHeadForTerminatedUnit(0xFFFF))
        SeekObject(DestinationPath(mQueue.front()));
}

bool cSystemBuilder::CheckParamHeadForTerminatedUnit(UWORD connectionId)
{
    bool passed = true;
    // Indexed: a failure callback may come back into the builder.
    for (size_t i = 0; i < mTerminatedConnections.size(); ++i) {
        const std::string host = mTerminatedConnections[i].mHostName;
        if (host.empty())
            continue;
        while (!mQueue.empty()) {
            const sLinkNode& head = mQueue.front();
            if (host != HostPart(SourcePath(head)) && host != HostPart(DestinationPath(head)))
                break;
            const std::uint64_t before = head.mSerial;
            char path[sParameterLinkingCommand::kPathSize];
            VNStrlcpy(path, SourcePath(head), sizeof path);
            mSeekPending = false;
            ObjectNotFound(path, connectionId, 0xFFFF, true);
            passed = false;
            // A head that stayed (counted as a precache reply) would be matched for ever.
            if (HeadIs(before))
                break;
        }
    }
    return passed;
}

void cSystemBuilder::ReportHead(const sParameterLinkingCommand& command)
{
    DEBUG_ERR_TRACE("mSourcePath = \"%s\", mDestinationPath = \"%s\"", command.mSourcePath, command.mDestinationPath);
    DEBUG_ERR_TRACE("SourceParam: %d,  DestParam: %d,  Remove: %s,  Sync: %s,  Bidirect: %s,  DataGram: %s,",
                    command.SourceParam, command.DestParam, TrueFalse(command.Remove), TrueFalse(command.Sync),
                    TrueFalse(command.Bidirect), TrueFalse(command.DataGram));
}

void cSystemBuilder::ReportCurrentLinkAsAnError()
{
    cBuilderLock lock(mMutex, *this);
    if (!mQueue.empty())
        ReportHead(Command(mQueue.front()));
}

void cSystemBuilder::ObjectNotFound(const char* path, UWORD, UWORD, bool hostTerminated)
{
    if (mState == ePrecaching) {
        ProcessEvent(eObjectNotFound, 0xFFFF, 0xFFFF);
        return;
    }
    if (mQueue.empty()) {
        mState = eIdle;
        return;
    }
    sLinkNode* head = &mQueue.front();
    if (head->mLinkFailedCallback) {
        // The callback may queue, abort or go back into the builder; the head is dropped only
        // when it is still the head afterwards.
        const std::uint64_t serial = head->mSerial;
        CallLinkFailed(*head);
        if (HeadIs(serial))
            DropHead();
        return;
    }
    if (hostTerminated) {
        DropHead();
        return;
    }
    if (!mReported) {
        DEBUG_ERR_TRACE("Can't find = \"%s\"", path);
        ReportHead(Command(*head));
        mReported = true;
    }
    if (head->mRemove) {
        DropHead();
        return;
    }
    // A link withdrawn behind it (its object went before the link was made, as when a pair goes
    // mono again) is never made: seeking on would hold every later command for ever.
    if (IsWithdrawnLater(*head)) {
        DropHead();
        return;
    }
    // Sought again at the next tick rather than at once: an object that is not there yet would
    // otherwise keep this thread and the link busy with one request after another.
    mRetryDue = true;
    RequestTick();
}

bool cSystemBuilder::IsWithdrawnLater(const sLinkNode& head)
{
    for (std::size_t i = 1; i < mQueue.size(); ++i) {
        const sLinkNode& node = mQueue.at(i);
        if (node.mRemove && node.mSourcePath == head.mSourcePath && node.mDestinationPath == head.mDestinationPath &&
            node.mSourceParam == head.mSourceParam && node.mDestParam == head.mDestParam)
            return true;
    }
    return false;
}

void cSystemBuilder::DropHead()
{
    mState = eIdle;
    if (mQueued.load() > 0)
        --mQueued;
    ++mMade;
    if (!mQueue.empty())
        mQueue.pop_front();
    mReported = false;
    mRetryDue = false;
    ContinueOrFinish();
}

void cSystemBuilder::NextLinkingCommand()
{
    cBuilderLock lock(mMutex, *this);
    if (!mQueue.empty())
        mQueue.pop_front();
    mReported = false;
    mRetryDue = false;
    ContinueOrFinish();
}

// ---------------------------------------------------------------------------------------------
// Link messages

void cSystemBuilder::SendLinkMessage(UWORD method, sPair to, sPair subscriber, UWORD destinationMethod,
                                     UWORD sourceMethod, UBYTE datagram, UBYTE sync)
{
    mReplyMessage.SetLength(0);
    mReplyMessage.SetConnectionId(to.mConnectionId);
    mReplyMessage.SetDestination(to.mHandle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(method);
    mReplyMessage.AppendDataBufferUWORD(subscriber.mConnectionId);
    mReplyMessage.AppendDataBufferUWORD(subscriber.mHandle);
    mReplyMessage.AppendDataBufferUWORD(destinationMethod);
    mReplyMessage.AppendDataBufferUWORD(sourceMethod);
    // The removal's receiver reads eight bytes; the last two are zero rather than stale buffer bytes.
    mReplyMessage.AppendDataBufferUBYTE(method == M_OBJECT_ADD_TO_INFORM_LIST ? datagram : 0);
    mReplyMessage.AppendDataBufferUBYTE(method == M_OBJECT_ADD_TO_INFORM_LIST ? sync : 0);
    SyscallSendMessage(mReplyMessage);
}

void cSystemBuilder::MakeLink()
{
    const sLinkNode& command = mQueue.front();
    SendLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mSource, mDestination, command.mDestParam, command.mSourceParam,
                    command.mDataGram, command.mSync);
    if (command.mBidirect)
        SendLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mDestination, mSource, command.mSourceParam, command.mDestParam,
                        command.mDataGram, 0);
    if (mQueued.load() > 0)
        --mQueued;
    ++mMade;
}

void cSystemBuilder::RemoveLink()
{
    const sLinkNode& command = mQueue.front();
    SendLinkMessage(M_OBJECT_REMOVE_FROM_INFORM_LIST, mSource, mDestination, command.mDestParam, command.mSourceParam,
                    0, 0);
    if (command.mBidirect)
        SendLinkMessage(M_OBJECT_REMOVE_FROM_INFORM_LIST, mDestination, mSource, command.mSourceParam,
                        command.mDestParam, 0, 0);
    if (mQueued.load() > 0)
        --mQueued;
    ++mMade;
}

// ---------------------------------------------------------------------------------------------
// Precache

void cSystemBuilder::BeginPrecache()
{
    mPrecacheList.clear();
    mPrecacheRequestsSent = 0;
    mPrecacheRepliesCounted = 0;
    if (mRemoteCache)
        mRemoteCache->ClearObjectCache(0xFFFF);
    const size_t capacity = mRemoteCache ? mRemoteCache->Capacity() : 0;
    std::set<std::string> distinct;
    for (size_t i = 0; i < mQueue.size(); ++i) {
        if (distinct.size() >= capacity)
            break;
        sLinkNode& node = mQueue.at(i);
        if (IsRemotePath(SourcePath(node)))
            distinct.insert(SourcePath(node));
        if (IsRemotePath(DestinationPath(node)))
            distinct.insert(DestinationPath(node));
        node.mPrecached = true;
    }
    // A std::set is already in ascending byte order.
    mPrecacheList.assign(distinct.begin(), distinct.end());
    SendPrecacheRequests();
}

void cSystemBuilder::SendPrecacheRequests()
{
    if (mPrecacheRequestsSent >= mPrecacheList.size()) {
        mPrecacheList.clear();
        mPrecacheRequestsSent = 0;
        mPrecacheRepliesCounted = 0;
        if (!mQueue.empty()) {
            ProcessEvent(eNextLink, 0xFFFF, 0xFFFF);
            return;
        }
        // Every command was dropped while the batch ran (a lost connection): the work ends here.
        ProcessEvent(ePrecacheComplete, 0xFFFF, 0xFFFF);
        ClearObjectCache(0xFFFF);
        ExitBusy();
        return;
    }
    const std::string& first = mPrecacheList[mPrecacheRequestsSent];
    SetSeekPath(first.c_str());
    const size_t slash = first.find('/');
    const std::string prefix = first.substr(0, slash == std::string::npos ? first.size() : slash + 1);
    // One batch per host: every following path with the same host prefix.
    while (mPrecacheRequestsSent < mPrecacheList.size() &&
           mPrecacheList[mPrecacheRequestsSent].compare(0, prefix.size(), prefix) == 0) {
        SendFindRequest(mPrecacheList[mPrecacheRequestsSent].c_str());
        ++mPrecacheRequestsSent;
    }
}

void cSystemBuilder::CountPrecacheReply()
{
    ++mPrecacheRepliesCounted;
    if (mPrecacheRepliesCounted >= mPrecacheRequestsSent) {
        SendPrecacheRequests();
        return;
    }
    // Replies come back in the order of the requests.
    if (mPrecacheRepliesCounted < mPrecacheList.size())
        SetSeekPath(mPrecacheList[mPrecacheRepliesCounted].c_str());
}

// ---------------------------------------------------------------------------------------------
// Lost connections

void cSystemBuilder::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cNetObject::ConnectionTerminated(connectionId, lostComms);
    const eConnectionTerminatedBehaviour behaviour =
        mDelegate ? mDelegate->GetConnectionTerminatedBehaviour(connectionId) : mBehaviour;
    sTerminatedConnection entry;
    VNStrlcpy(entry.mHostName, NetworkGetHostNameFromConnId(connectionId).c_str(), sizeof entry.mHostName);
    // Asked before the builder's mutex, as the host's name: the table's lock comes first here.
    cConnectionTableInterface* table = GetConnectionTableInterface();
    const UWORD route =
        table && entry.mHostName[0] != '\0' ? table->GetConnectionIDFromHostName(entry.mHostName) : UWORD(0xFFFF);

    cBuilderLock lock(mMutex, *this);
    if (behaviour == cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks &&
        !IsRouteToHost(connectionId, route)) {
        // Another connection from the same host (an address check's probe, the host's own link
        // here, an old link that ends late) is not the host's loss: the builder reached the host
        // over its route, which lives on. Only what was resolved over the ended one goes.
        ClearObjectCache(connectionId);
        return;
    }
    mTerminatedConnections.push_back(entry);
    if (behaviour == cConnectionTerminatedBehaviourDelegate::eAbortAllLinks) {
        AbortAllLinksAndExitbusy();
    } else if (behaviour == cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks && !mQueue.empty()) {
        const bool batchLost = entry.mHostName[0] != '\0' && HostPart(mSeekPath) == entry.mHostName;
        // Whatever the state: pairs resolved over the lost connection must not be used again.
        ClearObjectCache(connectionId);
        if (mState != ePrecaching) {
            CheckParamHeadForTerminatedUnit(connectionId);
        } else if (batchLost) {
            // The precache batch in flight went over the lost connection and its answers will
            // never come: it is given up, and the head commands naming the host are dropped as
            // they come up.
            mPrecacheList.clear();
            mPrecacheRequestsSent = 0;
            mPrecacheRepliesCounted = 0;
            mState = eIdle;
            ProcessEvent(eNextLink, 0xFFFF, 0xFFFF);
        } else {
            // A batch for another host is left to finish, its answers credited to its paths in
            // order; the head commands naming the lost host are dropped meanwhile all the same.
            DropTerminatedHeadsWhilePrecaching();
        }
    }
    mTerminatedConnections.clear();
}

bool cSystemBuilder::IsRouteToHost(UWORD connectionId, UWORD route) const
{
    // The head's source was found over the ended connection: its link would go there.
    if (mState == eFindingDestination && mSource.mConnectionId == connectionId)
        return true;
    // The ended connection is still in the table while it is reported, and the router sends to
    // a host over the first connection the table holds for it: one behind that carried none of
    // the builder's requests while the route was there.
    return route == connectionId || route == 0xFFFF;
}

void cSystemBuilder::DropTerminatedHeadsWhilePrecaching()
{
    // Indexed: a failure callback may come back into the builder.
    for (size_t i = 0; i < mTerminatedConnections.size(); ++i) {
        const std::string host = mTerminatedConnections[i].mHostName;
        if (host.empty())
            continue;
        while (mState == ePrecaching && !mQueue.empty()) {
            sLinkNode* head = &mQueue.front();
            if (host != HostPart(SourcePath(*head)) && host != HostPart(DestinationPath(*head)))
                break;
            const std::uint64_t serial = head->mSerial;
            // As ObjectNotFound drops it, but neither counted as a precache answer nor moving the
            // machine on: the batch in flight must still take its own answers.
            if (head->mLinkFailedCallback)
                CallLinkFailed(*head);
            if (HeadIs(serial)) {
                mQueue.pop_front();
                if (mQueued.load() > 0)
                    --mQueued;
                ++mMade;
            }
            mReported = false;
            mRetryDue = false;
        }
        if (mState != ePrecaching)
            return; // a callback aborted the work
        // Paths of the lost host not yet asked for are not asked for now: that would have the
        // router open a new connection to it. Commands still naming it seek them in their turn.
        const std::string prefix = host + "/";
        const auto ofLostHost = [&prefix](const std::string& path) {
            return path.compare(0, prefix.size(), prefix) == 0;
        };
        const auto unsent = mPrecacheList.begin() + std::ptrdiff_t(mPrecacheRequestsSent);
        mPrecacheList.erase(std::remove_if(unsent, mPrecacheList.end(), ofLostHost), mPrecacheList.end());
    }
}

// ---------------------------------------------------------------------------------------------
// Pool overflow report

void cSystemBuilder::ReportPoolOverflow()
{
    if (mBusy.load()) {
        DEBUG_ERR_TRACE("SysBuild is busy. Current link is:");
        std::unique_lock<std::recursive_mutex> lock(mMutex, std::try_to_lock);
        if (lock.owns_lock() && !mQueue.empty())
            ReportHead(Command(mQueue.front()));
    }
    DEBUG_ERR_TRACE("SysBuild LinkPerformance:-  Requested: %lu   Made: %lu   Queued: %lu",
                    static_cast<unsigned long>(mRequested.load()), static_cast<unsigned long>(mMade.load()),
                    static_cast<unsigned long>(mQueued.load()));
}

bool QueueParameterLink(const char* sourcePath, UWORD sourceParam, const char* destinationPath, UWORD destParam,
                        bool sync, bool bidirect, bool remove)
{
    if (!sourcePath || !destinationPath) {
        DEBUG_ERR_TRACE("Link without a path, SourceParam: %d, DestParam: %d", sourceParam, destParam);
        return false;
    }
    if (!gSystemBuilder) {
        DEBUG_ERR_TRACE("No system builder to link \"%s\" to \"%s\"", sourcePath, destinationPath);
        return false;
    }
    sParameterLinkingCommand command;
    command.SourceParam = sourceParam;
    command.DestParam = destParam;
    command.SetSourcePath(sourcePath);
    command.SetDestinationPath(destinationPath);
    command.Sync = sync ? 1 : 0;
    command.Remove = remove ? 1 : 0;
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
    return true;
}
