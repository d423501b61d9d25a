#pragma once

#include "VNNet/Core/ChunkedQueue.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class cObjectHandleCache;
class cSystemBuilderTestPeer;

/// One link to make or take away: the destination object (by path) subscribes to a parameter of
/// the source object (by path). Copied into the builder's queue; plain data otherwise.
struct sParameterLinkingCommand
{
    static constexpr int kPathSize = 128;
    using tLinkFailedCallback = std::function<void(sParameterLinkingCommand*)>;

    UWORD SourceParam = 0; // 4096 + the source object's parameter index
    UWORD DestParam = 0;   // the method under which the destination receives the changes
    char mSourcePath[kPathSize] = {};
    char mDestinationPath[kPathSize] = {};
    UBYTE DataGram = 0;
    UBYTE Sync = 0;
    UBYTE Remove = 0;
    UBYTE Bidirect = 0;
    /// Called when either object cannot be found; the command is then dropped.
    tLinkFailedCallback mLinkFailedCallback;

    /// Bounded copies of a path (at most 127 characters).
    void SetSourcePath(const char* path);
    void SetDestinationPath(const char* path);
};

/// Decides, per lost connection, what the system builder does with the commands it still holds.
class cConnectionTerminatedBehaviourDelegate
{
public:
    enum eConnectionTerminatedBehaviour
    {
        eDropTerminatedHostLinks = 0, // drop the queued commands at the head that name the lost host
        eAbortAllLinks = 1,           // drop every queued command
    };
    virtual eConnectionTerminatedBehaviour GetConnectionTerminatedBehaviour(UWORD connectionId) = 0;

protected:
    ~cConnectionTerminatedBehaviourDelegate() = default;
};

/// The one program-wide link maker ("VNNet System Builder"): queues link commands from any
/// thread and works them one at a time on the Syscall thread, resolving both paths (through its
/// local and remote handle caches and batched remote precaching) and sending the inform-list
/// messages. Made and deleted by InitialiseSyscall / UninitialiseSyscall.
/// Lock order: the dispatch lock before mMutex; mMutex before the router's queue lock and the
/// connection table's lock.
class cSystemBuilder : public cSeekObject
{
public:
    using eConnectionTerminatedBehaviour = cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour;

    enum eSystemBuilderState
    {
        eIdle = 0,
        eFindingSource = 1,
        eFindingDestination = 2,
        ePrecaching = 3
    };
    enum eSystemBuilderEvent
    {
        eObjectFound = 0,
        eObjectNotFound = 1,
        eNextLink = 2,
        eRemoteCacheMiss = 3,
        ePrecacheComplete = 4,
    };
    static constexpr int kStateCount = 4;
    static constexpr int kEventCount = 5;
    struct sTransition
    {
        eSystemBuilderState mNextState;
        int mAction;
    };
    /// [state][event]: the next state, stored before the action runs.
    static const sTransition FSM[kStateCount][kEventCount];

    /// A lost host, held only while ConnectionTerminated runs.
    struct sTerminatedConnection
    {
        char mHostName[64] = {};
    };

    cSystemBuilder(const char* name, int numberOfParameters, UWORD cacheSize, eConnectionTerminatedBehaviour behaviour,
                   cConnectionTerminatedBehaviourDelegate* delegate);
    ~cSystemBuilder() override;

    /// Any thread. Queues a copy of command (its Bidirect taken from bidirect) and starts work when
    /// the builder was idle.
    void AddLinkCommandToList(const sParameterLinkingCommand& command, bool bidirect);
    /// Any thread. Drops every queued command without callbacks and returns to idle, not busy.
    void AbortAllLinksAndExitbusy();
    /// A copy of the head command, or a default one when the queue is empty. Takes the dispatch lock.
    sParameterLinkingCommand GetHead();

    virtual void EnterBusy();
    virtual void ExitBusy();
    bool IsBusy() const { return mBusy.load(); }
    /// Not busy, and every link message of its busy periods delivered to the local objects it
    /// names: a source linked here now informs its subscriber. A busy period's end is reported
    /// to the idle listeners (SystemBuilderIdleReports.h) once this holds. Any thread.
    bool IsSettled() const { return !mBusy.load() && mIdleReportsInFlight.load() == 0; }

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Re-seeks a missing object of the head command, at most once per tick.
    void ActionTick() override;
    /// Dispatch lock held (the connection table calls it for every object).
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void ClearObjectCache(UWORD connectionId) override;
    bool TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle) override;
    void AddObjectToCache(const char* path, UWORD connectionId, UWORD handle) override;

    /// Logs the head command as the not-found report does.
    void ReportCurrentLinkAsAnError();
    /// Removes the head command (no callback, counters unchanged) and goes on with the next.
    void NextLinkingCommand();
    static bool IsRemotePath(const char* path);
    bool IsRemoteCacheMiss(const char* path);
    /// What the registry prints about the builder when its message pools overflow. Never waits
    /// for the builder's mutex: it may be called by any poster.
    void ReportPoolOverflow();

    eSystemBuilderState GetState();
    UWORD GetQueued() const { return mQueued.load(); }
    ULONG GetRequested() const { return mRequested.load(); }
    ULONG GetMade() const { return mMade.load(); }

private:
    friend class cSystemBuilderTestPeer;
    friend struct sSystemBuilderIdleReport;

    /// A queued command with its paths kept once each in the builder's path table: a
    /// connection queues tens of thousands of links among a few hundred objects.
    struct sLinkNode
    {
        ULONG mSourcePath = 0; // index in mPaths
        ULONG mDestinationPath = 0;
        UWORD mSourceParam = 0;
        UWORD mDestParam = 0;
        UBYTE mDataGram = 0;
        UBYTE mSync = 0;
        UBYTE mRemove = 0;
        UBYTE mBidirect = 0;
        bool mPrecached = false;
        /// Tells a head apart from one queued later in the same slot (a callback may empty the
        /// queue and queue anew).
        std::uint64_t mSerial = 0;
        sParameterLinkingCommand::tLinkFailedCallback mLinkFailedCallback;
    };
    struct sEvent
    {
        eSystemBuilderEvent mEvent;
        UWORD mA;
        UWORD mB;
    };
    struct sPair
    {
        UWORD mConnectionId = 0xFFFF;
        UWORD mHandle = 0xFFFF;
    };

    /// Raises an event. Events raised while one is being handled are handled after it, in the
    /// same call, so chains of commands never recurse.
    void ProcessEvent(eSystemBuilderEvent event, UWORD a, UWORD b);
    void RunAction(int action, UWORD a, UWORD b);
    void FindSource();
    void SeekDestination();
    bool CheckParamHeadForTerminatedUnit(UWORD connectionId);
    /// Whether the ended connection is the one the builder's requests to its host took (route:
    /// the table's first connection to that host, 0xFFFF for none), so that the host is lost to
    /// the queued commands.
    bool IsRouteToHost(UWORD connectionId, UWORD route) const;
    /// The terminated-host check while a precache batch for another host runs: drops the head
    /// commands naming a lost host through their callbacks, without touching the batch.
    void DropTerminatedHeadsWhilePrecaching();
    void ObjectNotFound(const char* path, UWORD connectionId, UWORD handle, bool hostTerminated);
    /// Whether a removal of the head's link is queued behind it.
    bool IsWithdrawnLater(const sLinkNode& head);
    /// Drops the head command (state idle, counted as made) and goes on.
    void DropHead();
    /// After the head is gone: the next command, or the end of the busy period.
    void ContinueOrFinish();
    void SendLinkMessage(UWORD method, sPair to, sPair subscriber, UWORD destinationMethod, UWORD sourceMethod,
                         UBYTE datagram, UBYTE sync);
    void MakeLink();
    void RemoveLink();
    void BeginPrecache();
    void SendPrecacheRequests();
    void CountPrecacheReply();
    /// The end of a busy period, sent to itself behind the link messages of that period; called
    /// once the builder's lock is released.
    void PostIdleReport();
    void DeliverIdleReport(const cVNNetMessage& report);
    void ReportHead(const sParameterLinkingCommand& command);
    void ResetToIdle();
    /// Queues command (no counters, no start), its paths in the path table.
    sLinkNode& Append(const sParameterLinkingCommand& command, bool bidirect);
    ULONG InternPath(const char* path);
    const char* SourcePath(const sLinkNode& node) const { return mPaths[node.mSourcePath].c_str(); }
    const char* DestinationPath(const sLinkNode& node) const { return mPaths[node.mDestinationPath].c_str(); }
    /// The node as the command that was queued.
    sParameterLinkingCommand Command(const sLinkNode& node) const;
    /// Calls the node's failure callback with a copy of its command: the callback may change the
    /// queue under the node.
    void CallLinkFailed(const sLinkNode& node) const;
    /// Whether the head is still the command with this serial.
    bool HeadIs(std::uint64_t serial) const { return !mQueue.empty() && mQueue.front().mSerial == serial; }

    std::recursive_mutex mMutex; // the queue and every step of the state machine
    eSystemBuilderState mState = eIdle;
    cChunkedQueue<sLinkNode> mQueue; // no allocation per command
    std::uint64_t mNextSerial = 0;
    // The paths of the queued commands, each once; emptied when a command enters an empty queue.
    std::deque<std::string> mPaths;
    std::unordered_map<std::string_view, ULONG> mPathIndex; // views of mPaths' strings
    sPair mSource;
    sPair mDestination;
    eConnectionTerminatedBehaviour mBehaviour;
    cConnectionTerminatedBehaviourDelegate* mDelegate;
    bool mReported = false;
    std::vector<sTerminatedConnection> mTerminatedConnections;
    std::unique_ptr<cObjectHandleCache> mRemoteCache;
    std::vector<std::string> mPrecacheList;
    ULONG mPrecacheRequestsSent = 0;
    ULONG mPrecacheRepliesCounted = 0;
    // Atomic so that the pool-overflow report may read them from any thread.
    std::atomic<UWORD> mQueued{0};
    std::atomic<ULONG> mRequested{0};
    std::atomic<ULONG> mMade{0};
    std::atomic<bool> mBusy{false};
    // Ends of busy periods posted behind their link messages and not yet delivered; counted
    // before mBusy clears, so the builder never looks settled while one is on its way.
    std::atomic<int> mIdleReportsInFlight{0};
    const ULONG mGeneration; // tells its own reports from those of a builder gone from its handle

    std::deque<sEvent> mPendingEvents;
    bool mProcessingEvents = false;
    /// The head command's object was not found: seek it again at the next tick.
    bool mRetryDue = false;
};

/// Queues one link with the program's system builder; any thread. False, with a report, when a
/// path is missing or there is no builder.
bool QueueParameterLink(const char* sourcePath, UWORD sourceParam, const char* destinationPath, UWORD destParam,
                        bool sync, bool bidirect, bool remove = false);
