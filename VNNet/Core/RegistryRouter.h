#pragma once

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class cNetObject;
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

/// The registry's dispatch lock: a recursive mutex that knows whether the calling thread holds it.
/// Owned by the router; any thread.
class cDispatchMutex
{
public:
    void lock()
    {
        mMutex.lock();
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

private:
    std::recursive_mutex mMutex;
    std::atomic<std::thread::id> mOwner{};
    int mDepth = 0; // written by the owner only
};

/// The registry of networked objects and the switch for local messages: handles, names, the queue
/// of pooled message copies, one-at-a-time dispatch, tick and tock scans, name lookups. One per
/// process (gRegistryRouter), made before any networked object and deleted after the last.
/// Any thread may post; one thread (the Syscall thread) polls; registry work takes the dispatch lock.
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
    UWORD TakeHandle();
    void ReleaseHandle(UWORD handle);
    /// 0xFFFF when no object has that name.
    UWORD GetHandle(const char* name);
    /// The name in handle's slot; null and a report for a handle outside 1 to 60000.
    const char* GetObjectName(UWORD handle);
    /// The object registered under handle, or null.
    cNetObject* GetObject(UWORD handle) const;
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
    /// Delivers queued messages one at a time until the queue is empty or polling is stopped.
    /// Only the dispatching thread calls it.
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
    /// Read under the queue lock, so it does not wait for a delivery.
    ULONG GetNumberOfMessagesInBuffer();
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
    struct sScanList
    {
        std::vector<cNetObject*> mObjects;
        int mScanning = 0;
        bool mHoles = false;
        void Add(cNetObject* object) { mObjects.push_back(object); }
        void RemoveFirst(cNetObject* object);
        template <typename tAction> void Scan(tAction action);
    };

    bool Queue(const cVNNetMessage& message, bool atHead);
    void ReportPoolFull(UWORD length, UWORD connectionId, UWORD source, UWORD destination, UWORD method);
    void Deliver(cVNNetMessage& message);
    /// The next message in queue order, or null; dispatch lock held.
    cVNNetMessage* TakeNextMessage();
    /// Puts the batch's rest back at the queue's head, behind what was prepended meanwhile.
    void RequeueBatch();
    /// Moves what was prepended since the batch was taken to the batch's head.
    void TakePrependedIntoBatch();
    /// Delivers one message and keeps it for the pool; dispatch lock held.
    void DeliverAndKeep(cVNNetMessage* message);
    /// Takes the queue lock, spinning briefly first: it is held only for a few dozen nanoseconds,
    /// and a poster and the dispatcher would otherwise put each other to sleep in the kernel.
    std::unique_lock<std::recursive_mutex> LockQueue();
    /// Records the calling thread as the one that dispatches, unless polling is stopped.
    void NoteDispatchThread();
    void FindObject(cVNNetMessage& request);
    char* NameSlot(UWORD handle) { return &mNameSlots[size_t(handle - 1) * kNameSlotSize]; }

    // Lock order: mDispatchMutex before mQueueMutex and before the connection table's lock; never
    // take mDispatchMutex while holding either. Both are recursive: a handler may post or register.
    // Separate cache lines: posters hammer the queue lock while the dispatcher takes the dispatch lock.
    alignas(64) cDispatchMutex mDispatchMutex; // one delivery at a time; registry, scans, objects
    // The thread that dispatches (set by each poll; the Syscall thread in the program).
    std::atomic<std::thread::id> mDispatchThread{};
    alignas(64) std::recursive_mutex mQueueMutex;    // mQueue, mPool
    std::deque<cVNNetMessage*> mQueue;
    // mQueue's size, written under the queue lock and read without it by SpinForMessages.
    std::atomic<ULONG> mQueued{0};
    ULONG mPrependsSinceRefill = 0; // messages at the queue's head that go before the batch's rest
    // Set under mQueueMutex by a prepend, read by the dispatcher off it: a hint that needs no
    // total order (a prepend that happened before a delivery, through any lock, is seen by it).
    std::atomic<bool> mPrepended{false};
    std::unique_ptr<cVNNetMessagePool> mPool;
    bool mOverflowReported = false;
    // The dispatcher takes the whole queue as its batch (one swap under the queue lock), so that
    // it meets posters on the queue lock once per batch rather than twice per message. Under the
    // dispatch lock; a line of their own, as posters never touch them.
    alignas(64) std::deque<cVNNetMessage*> mBatch;
    // mBatch's size, for the queue count. Written under the dispatch lock (under the queue lock
    // too when messages move between queue and batch); atomic so the count may be read off the
    // dispatch lock.
    std::atomic<ULONG> mBatchRest{0};
    std::vector<cVNNetMessage*> mDelivered; // back to the pool at the next refill or every 64

    cNetObjectHashMap mNameMap;
    std::unique_ptr<char[]> mNameSlots;
    // Atomic entries so that the once-only pool-full report may read them off the dispatch lock.
    std::unique_ptr<std::atomic<cNetObject*>[]> mHandleTable;
    std::unique_ptr<UWORD[]> mHandleRing;
    ULONG mTakePosition = 0;
    ULONG mReleasePosition = 0;
    sScanList mTickList;
    sScanList mTockList;
    cVNNetMessage mRouterMessage;
    std::atomic<bool> mPollCanRun{true};
};

/// The process's router, set by the framework's initialisation before any thread uses it.
extern cRegistryRouter* gRegistryRouter;
