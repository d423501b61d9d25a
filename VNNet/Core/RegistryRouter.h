#pragma once

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class cNetObject;
class cPooledVNNetMessage;
struct sRingChunk;
struct sRingSlot;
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

    /// Inform-list and delete-list entries that every object together holds for one peer's
    /// connection, and in any one inform list: what a peer can make the process keep for it, and
    /// scan at each subscription. Past either bound a subscription (or a delete-list entry) for
    /// that connection is refused, so a peer that subscribes without end grows no list without
    /// bound. An editor linked to a 64-channel unit holds about 37,000, at most 6 in one list.
    static constexpr ULONG kPeerEntryLimit = 1u << 18;
    static constexpr ULONG kPeerEntriesPerList = 1024;
    /// Counts one entry for connectionId, whose list already holds heldInList of its entries
    /// (this process's own, connection 0, are not counted); false at either bound, the first
    /// refusal for a connection reported. Any thread.
    bool TakePeerEntry(UWORD connectionId, ULONG heldInList = 0);
    /// An entry counted for connectionId is gone. Any thread.
    void ReleasePeerEntry(UWORD connectionId);
    ULONG PeerEntries(UWORD connectionId) const;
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
    /// What peers' input may fill the queue with: past either bound a link stops reading (its
    /// peer's bytes wait in the socket, and TCP slows the peer down) and a datagram channel drops
    /// what arrives; a link reads again once the queue is back under half of both.
    static constexpr ULONG kInputHoldMessages = 1u << 18;
    static constexpr std::uint64_t kInputHoldBytes = std::uint64_t(16) << 20; // payloads of long messages
    /// Whether the queue is past either input bound. Any thread, no lock.
    bool InputQueueFull();
    /// Whether the queue is under half of both input bounds. Any thread, no lock.
    bool InputMayResume();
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

    /// The router's own methods (destination 0). Ticks and tocks count only from this process.
    void EntrypointMessage(cVNNetMessage& message);
    void RegistryTick();
    void RegistryTock();
    void RegistryDoAudioWork() { }
    void PrintRegistry() { }
    void PrintRegistry(UWORD, UWORD) { }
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
        template <typename tAction>
        void Scan(tAction action);
    };
    /// Tick scan: whether object, reached by the scan, asked for this tick; takes the request.
    bool TakeTickAsked(cNetObject* object);

    bool Queue(const cVNNetMessage& message, bool atHead);
    /// Claims the next slot of the ring and fills it with message, or with longCopy (a pooled
    /// copy of a message too long for the slot) when that is set; marks it filled last.
    void PushToRing(const cVNNetMessage& message, cPooledVNNetMessage* longCopy);
    /// A chunk for the ring's tail: the spare one, else a new one.
    sRingChunk* TakeChunk();
    /// Keeps chunk as the spare (deleting the spare it replaces).
    void KeepSpareChunk(sRingChunk* chunk);
    /// The ring's slot at the head once it is filled, taken off the ring; null when the ring is
    /// empty. Waits for a slot claimed but not yet filled. Dispatch lock held.
    sRingSlot* TakeRingSlot();
    /// Slots before position: positions also count each chunk's step to the next.
    static std::uint64_t RingIndex(std::uint64_t position);
    void ReportPoolFull(UWORD length, UWORD connectionId, UWORD source, UWORD destination, UWORD method);
    void Deliver(cVNNetMessage& message);
    /// Delivers the next message in queue order; false when there is none. Dispatch lock held.
    bool DeliverNext();
    /// Delivers one pooled message and keeps it for the pool; dispatch lock held.
    void DeliverAndKeep(cPooledVNNetMessage* message);
    /// Delivers the message in slot, then empties the slot; dispatch lock held.
    void DeliverSlot(sRingSlot& slot);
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

    // The queue is two parts, in delivery order: what was prepended (a stack, newest first, moved
    // to mPrependBatch by the dispatcher), then the ring of everything posted. The ring is a chain
    // of chunks of slots: a poster claims the next slot with one compare-and-swap and writes the
    // message into it in place (a short payload beside its header, on one line of its own), so the
    // dispatcher reads posts from consecutive lines in posting order and follows no pointer per
    // message. Only the dispatch lock's holder takes from the stack and the ring.
    alignas(64) std::atomic<std::uint64_t> mRingTail{0}; // the next slot's position
    std::atomic<sRingChunk*> mRingTailChunk{nullptr};    // the chunk of mRingTail's slot
    alignas(64) std::atomic<cPooledVNNetMessage*> mPrepended{nullptr};
    // Prepended messages not yet delivered, stack and mPrependBatch; raised before the push.
    std::atomic<ULONG> mPrependCount{0};
    // Payload bytes of the pooled copies queued (long messages and prepends), for the input bound.
    std::atomic<std::uint64_t> mPooledBytes{0};
    // The dispatcher's copy of the ring's head, for the queue count: own line, as it moves per message.
    alignas(64) std::atomic<std::uint64_t> mRingHeadCount{0};
    std::atomic<sRingChunk*> mSpareChunk{nullptr}; // one emptied chunk kept for the next
    alignas(64) std::mutex mPoolMutex;             // mPool, mOverflowReported
    std::unique_ptr<cVNNetMessagePool> mPool;
    bool mOverflowReported = false;
    // The dispatcher's side, under the dispatch lock; posters never touch it.
    alignas(64) std::uint64_t mRingHead = 0; // the next slot to deliver
    sRingChunk* mRingHeadChunk = nullptr;
    cPooledVNNetMessage* mPrependBatch = nullptr; // linked through mQueueNext, in delivery order
    // Deliveries under way (a handler may poll again); chunks passed meanwhile wait in mRetired,
    // as the message a handler still holds may lie in one of them.
    int mDeliveryDepth = 0;
    std::vector<sRingChunk*> mRetired;
    // Delivered pooled messages, returned to the pool in bunches.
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
    bool mPeerClockReported = false; // dispatch lock
    // Per connection id; ids past the table (none the links give) share its last place.
    static constexpr size_t kCountedConnections = 256;
    static size_t PeerSlot(UWORD connectionId) { return std::min<size_t>(connectionId, kCountedConnections - 1); }
    std::array<std::atomic<ULONG>, kCountedConnections> mPeerEntries{};
    std::array<std::atomic<bool>, kCountedConnections> mPeerEntriesRefused{};
    std::atomic<bool> mPollCanRun{true};
};

/// The process's router, set by the framework's initialisation before any thread uses it.
extern cRegistryRouter* gRegistryRouter;
