#pragma once

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class cNetObject;
class cPooledVNNetMessage;
class cVNNetMessagePool;

/// Name-to-object map of the registry. Keys point at the names in the router's name slots, not
/// copies. Owned by the router; used under its dispatch lock.
class cNetObjectHashMap
{
public:
    static constexpr ULONG kInitialBucketCount = 800;

    cNetObjectHashMap();
    virtual ~cNetObjectHashMap();
    cNetObjectHashMap(const cNetObjectHashMap&) = delete;
    cNetObjectHashMap& operator=(const cNetObjectHashMap&) = delete;

    /// h = h * 31 + c over the name's bytes taken as signed characters, in 32 bits.
    static ULONG Hash(const char* name);

    /// False, and nothing changes, when name is already there.
    bool Insert(const char* name, cNetObject* object);
    cNetObject* Find(const char* name) const;
    /// Removes name's entry when it maps to object.
    bool Remove(const char* name, const cNetObject* object);

    ULONG BucketCount() const { return ULONG(mBuckets.size()); }
    ULONG Count() const { return mCount; }

private:
    struct sNode
    {
        const char* mName;
        cNetObject* mObject;
        sNode* mNext;
    };
    void Rebuild(ULONG bucketCount);

    std::vector<sNode*> mBuckets;
    ULONG mCount = 0;
    ULONG mThreshold;
};

/// The registry's dispatch lock: a recursive mutex that knows whether the calling thread holds it
/// and whether another thread waits for it. Owned by the router; any thread.
class cDispatchMutex
{
public:
    void lock()
    {
        if (!mMutex.try_lock()) {
            mWaiting.fetch_add(1, std::memory_order_relaxed);
            mMutex.lock();
            mWaiting.fetch_sub(1, std::memory_order_relaxed);
        }
        if (mDepth++ == 0)
            mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock()
    {
        if (--mDepth == 0)
            mOwner.store(std::thread::id(), std::memory_order_relaxed);
        mMutex.unlock();
    }
    /// Only the owner writes its own id, so the answer is exact for the calling thread.
    bool HeldByThisThread() const { return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    /// The owner, between two deliveries: when another thread waits and the lock is not held
    /// further out, lets that thread have it before taking it back.
    void LetWaitersIn()
    {
        if (mWaiting.load(std::memory_order_relaxed) != 0 && mDepth == 1)
            HandOver();
    }

private:
    void HandOver();

    std::recursive_mutex mMutex;
    std::atomic<std::thread::id> mOwner{};
    std::atomic<int> mWaiting{0}; // threads blocked in lock()
    int mDepth = 0;               // written by the owner only
};

/// The registry of networked objects and the switch for local messages: handles, names, the queue
/// of pooled message copies, one-at-a-time dispatch, tick and tock scans, name lookups. One per
/// process (gRegistryRouter), made before any networked object and deleted after the last.
/// Any thread may post, without a lock; one thread (the Syscall thread) polls; registry work takes
/// the dispatch lock.
class cRegistryRouter
{
public:
    static constexpr UWORD kRouterHandle = 0;
    static constexpr UWORD kMaxHandles = 60000;
    static constexpr UWORD kInvalidHandle = 0xFFFF;
    static constexpr int kNameSlotSize = 64; // names of at most 63 characters

    cRegistryRouter();
    virtual ~cRegistryRouter();
    cRegistryRouter(const cRegistryRouter&) = delete;
    cRegistryRouter& operator=(const cRegistryRouter&) = delete;

    // Registry; each takes the dispatch lock.
    /// False and a report for a long or duplicate name or a full registry.
    bool RegisterNetworkObject(cNetObject* object, const char* name);
    void UnRegisterNetworkObject(cNetObject* object);
    void AddObjectToScan(cNetObject* object);
    void AddObjectToTockScan(cNetObject* object);
    /// The tick scan passes object by, without touching it, except at a tick after TickAsked.
    void SetTicksOnRequest(cNetObject* object);
    /// Any thread: object, ticking on request, has work at the next tick scan that reaches it.
    void TickAsked(cNetObject* object);
    UWORD TakeHandle();
    void ReleaseHandle(UWORD handle);
    /// 0xFFFF when no object has that name.
    UWORD GetHandle(const char* name);
    /// The name in handle's slot; null and a report for a handle outside 1 to 60000.
    const char* GetObjectName(UWORD handle);
    /// The object registered under handle, or null.
    cNetObject* GetObject(UWORD handle) const
    {
        return handle >= 1 && handle <= kMaxHandles ? mHandleTable[handle - 1].load(std::memory_order_acquire)
                                                    : nullptr;
    }
    /// Tells every registered object, in handle order.
    void ConnectionTerminated(UWORD connectionId, bool lostComms);
    ULONG NameMapBucketCount();

    // Queue and dispatch.
    /// Queues a pooled copy at the tail; false when the pool has none (the message is dropped).
    bool AddMessageToMessageBuffer(const cVNNetMessage& message);
    bool AddMessageToStartOfMessageBuffer(const cVNNetMessage& message);
    /// Queue, then wake the dispatcher.
    void PostLocalMessage(const cVNNetMessage& message);
    void PrependLocalMessage(const cVNNetMessage& message);
    /// Delivers message at once on the calling thread under the dispatch lock.
    void SendLocalMessage(cVNNetMessage& message);
    /// Delivers queued messages one at a time until the queue is empty or polling is stopped. The
    /// dispatch lock is held from one delivery to the next and let go between two of them whenever
    /// another thread waits for it. Only the dispatching thread calls it.
    void SyscallPoll();
    /// Delivers at most one queued message; whether it did.
    bool SyscallPollOne();
    /// Stopping the poll also forgets the dispatching thread: nothing dispatches any more.
    void SetSyscallPollCanRun(bool canRun);
    bool GetSyscallPollCanRun() const { return mPollCanRun.load(); }
    void MessagesPollLock() { mDispatchMutex.lock(); }
    void MessagesPollUnLock() { mDispatchMutex.unlock(); }
    // So that std::lock_guard<cRegistryRouter> holds the dispatch lock.
    void lock() { mDispatchMutex.lock(); }
    void unlock() { mDispatchMutex.unlock(); }
    /// Whether a networked object may be made (registered) on the calling thread without a race
    /// against dispatch: nothing has dispatched yet, this thread is the one that dispatches (the
    /// Syscall thread), or it holds the dispatch lock.
    bool MayRegisterOnThisThread() const;
    /// Read without a lock, so it never waits for a delivery or a poster.
    ULONG GetNumberOfMessagesInBuffer();
    /// Whether the calling thread holds the dispatch lock. Any thread.
    bool DispatchLockHeldByThisThread() const { return mDispatchMutex.HeldByThisThread(); }
    /// Until every message queued so far is delivered, with what those deliveries queue in turn:
    /// the dispatching thread is waited for (the caller must not hold the dispatch lock), or the
    /// caller delivers them itself when it is the one that dispatches. True once the queue is
    /// seen empty between two deliveries; false when nothing dispatches, when the caller holds
    /// the dispatch lock on a thread that does not dispatch, or when timeoutMs passes first.
    bool WaitUntilQueueDelivered(int timeoutMs);
    /// The dispatching thread, before it sleeps: waits a few microseconds, without a lock, for a
    /// post, so that a steady stream of posts does not put it to sleep and wake it (two system
    /// calls) for every message. Returns at once when polling is stopped.
    void SpinForMessages();

    /// The router's own methods (destination 0).
    void EntrypointMessage(cVNNetMessage& message);
    void RegistryTick();
    void RegistryTock();
    void RegistryDoAudioWork() {}
    void PrintRegistry() {}
    void PrintRegistry(UWORD, UWORD) {}
    /// Appends the queue to "Messpools.txt" in the working folder. Method 17 runs it only for a
    /// request of this process (connection 0); a peer's is answered M_REPLY_FAIL and reported.
    void PrintMesspools();

private:
    /// Objects of a scan in the order they were added. A removal during a scan leaves a hole that
    /// the scan skips, so a handler may unregister objects (itself included) while it runs.
    /// An entry says whether its object ticks only on request, so that the scan need not read
    /// the object (a cache miss each, for thousands of objects) to pass it by.
    struct sScanEntry
    {
        cNetObject* mObject;
        bool mOnRequest;
    };
    struct sScanList
    {
        std::vector<sScanEntry> mObjects;
        int mScanning = 0;
        bool mHoles = false;
        void Add(cNetObject* object) { mObjects.push_back({object, false}); }
        void RemoveFirst(cNetObject* object);
        template <typename tAction> void Scan(tAction action);
    };
    /// Tick scan: whether object, reached by the scan, asked for this tick; takes the request.
    bool TakeTickAsked(cNetObject* object);

    bool Queue(const cVNNetMessage& message, bool atHead);
    /// A message the dispatch lock's holder (a handler forwarding a change, say) may fill for
    /// queuing without the pool lock: one already delivered; else null.
    cPooledVNNetMessage* TakeDelivered(UWORD length);
    void ReportPoolFull(UWORD length, UWORD connectionId, UWORD source, UWORD destination, UWORD method);
    void Deliver(cVNNetMessage& message);
    /// The next message in queue order, or null; dispatch lock held.
    cPooledVNNetMessage* TakeNextMessage();
    /// Fills the batch from the stacks: the posts when it is empty, the prepends ahead of it.
    void RefillBatch();
    /// Moves the posts made so far to the batch's end, in posting order; how many. The caller
    /// counts them out of mQueued once they are counted into mBatchRest.
    ULONG MovePostedToBatch();
    /// Queues copy behind every post made so far, straight into the batch; dispatch lock held.
    void AppendToBatch(cPooledVNNetMessage* copy);
    /// Delivers one message and keeps it for reuse or the pool; dispatch lock held.
    void DeliverAndKeep(cPooledVNNetMessage* message);
    /// Takes the pool lock, spinning briefly first: it is held only for a few dozen nanoseconds.
    std::unique_lock<std::mutex> LockPool();
    /// Records the calling thread as the one that dispatches, unless polling is stopped.
    void NoteDispatchThread();
    void FindObject(cVNNetMessage& request);
    char* NameSlot(UWORD handle) { return &mNameSlots[size_t(handle - 1) * kNameSlotSize]; }

    // Lock order: mDispatchMutex before mPoolMutex and before the connection table's lock; never
    // take mDispatchMutex while holding either. The dispatch lock is recursive: a handler may post or
    // register. Separate cache lines: posters hammer the posted stack while the dispatcher works.
    alignas(64) cDispatchMutex mDispatchMutex; // one delivery at a time; registry, scans, objects
    // The thread that dispatches (set by each poll; the Syscall thread in the program).
    std::atomic<std::thread::id> mDispatchThread{};

    // The queue is three parts, in delivery order: what was prepended (a stack, newest first),
    // the batch the dispatcher took, and what was posted since (a stack, newest first, taken whole
    // and turned round when the batch runs out). Posters push with one compare-and-swap and never
    // wait; only the dispatch lock's holder takes from the stacks, so a taken node is never reused
    // under a poster (no ABA).
    alignas(64) std::atomic<cPooledVNNetMessage*> mPosted{nullptr};
    // Messages in the two stacks; raised before the push, so it never runs below what is there.
    std::atomic<ULONG> mQueued{0};
    alignas(64) std::atomic<cPooledVNNetMessage*> mPrepended{nullptr}; // rarely written: read per delivery
    alignas(64) std::mutex mPoolMutex; // mPool, mOverflowReported
    std::unique_ptr<cVNNetMessagePool> mPool;
    bool mOverflowReported = false;
    // The dispatcher's side, under the dispatch lock; posters never touch it.
    alignas(64) cPooledVNNetMessage* mBatch = nullptr; // linked through mQueueNext, in delivery order
    cPooledVNNetMessage* mBatchTail = nullptr;         // its last message, when it has one
    // SyscallPoll loops under way. While one is, a post by the dispatch lock's holder goes straight
    // to the batch: the loop takes it before it ends, so it needs no stack and no wake-up.
    int mPollDepth = 0;
    // The batch's length, for the queue count; atomic so the count may be read off the dispatch lock.
    std::atomic<ULONG> mBatchRest{0};
    // Delivered messages, reused by handlers' posts and returned to the pool in bunches.
    std::vector<cPooledVNNetMessage*> mDelivered;

    cNetObjectHashMap mNameMap;
    std::unique_ptr<char[]> mNameSlots;
    // Atomic entries so that the once-only pool-full report may read them off the dispatch lock.
    std::unique_ptr<std::atomic<cNetObject*>[]> mHandleTable;
    std::unique_ptr<UWORD[]> mHandleRing;
    ULONG mTakePosition = 0;
    ULONG mReleasePosition = 0;
    sScanList mTickList;
    sScanList mTockList;
    // Objects ticking on request that asked for a tick, from any thread; the tick scan moves
    // them to mTicksAskedTaken (dispatch lock) and looks only there for the entries it passes.
    // A taken request made during the scan (late) that the scan had passed is kept for the next
    // tick; one taken at the scan's start whose object the scan did not meet is dropped.
    struct sTickAsked
    {
        cNetObject* mObject;
        bool mLate;
    };
    std::mutex mTicksAskedMutex;
    std::vector<cNetObject*> mTicksAsked;
    std::atomic<bool> mTicksAskedWaiting{false};
    std::vector<sTickAsked> mTicksAskedTaken;
    /// Moves the waiting requests to mTicksAskedTaken; dispatch lock held.
    void TakeWaitingTicksAsked(bool late);
    cVNNetMessage mRouterMessage;
    std::atomic<bool> mPollCanRun{true};
};

/// The process's router, set by the framework's initialisation before any thread uses it.
extern cRegistryRouter* gRegistryRouter;
