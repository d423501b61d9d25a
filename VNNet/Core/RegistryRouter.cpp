#include "VNNet/Core/RegistryRouter.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessagePool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

cRegistryRouter* gRegistryRouter = nullptr;

namespace {

constexpr std::uint64_t kRingChunkSlots = 256;
// Positions a chunk takes: its slots, then one that says its last poster is linking the next.
constexpr std::uint64_t kRingLap = kRingChunkSlots + 1;
// Payload bytes a slot holds beside the header; longer messages are pooled copies.
constexpr UWORD kRingPayload = 31;

/// A wait for another thread's few instructions: the processor's pause, now and then a yield in
/// case that thread waits for this processor.
void CpuRelax(int attempt)
{
    if (attempt % 64 == 0) {
        std::this_thread::yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

/// A message whose payload lies beside it in its ring slot.
class cRingMessage : public cVNNetMessage
{
public:
    cRingMessage(UBYTE* storage, UWORD capacity)
        : cVNNetMessage(storage, capacity)
    {
    }
    using cVNNetMessage::operator=;
    using cVNNetMessage::BorrowBuffer;
};

/// One posted message, on a cache line of its own: a short one in place, a long one as a
/// pooled copy.
struct alignas(64) sRingSlot
{
    sRingSlot()
        : mMessage(mPayload, kRingPayload)
    {
    }
    sRingSlot(const sRingSlot&) = delete;
    sRingSlot& operator=(const sRingSlot&) = delete;
    /// Back to the slot's own payload, freeing one a handler grew.
    void UseSlotPayload()
    {
        if (mMessage.GetDataBuffer() != mPayload)
            mMessage.BorrowBuffer(mPayload, kRingPayload);
    }

    cRingMessage mMessage;
    cPooledVNNetMessage* mLong = nullptr; // the message when it is longer than the slot's payload
    std::atomic<UBYTE> mFilled{0};        // set by the poster once the slot holds its message
    UBYTE mPayload[kRingPayload];
};
static_assert(sizeof(sRingSlot) == 64, "a slot is one cache line");

struct sRingChunk
{
    std::atomic<sRingChunk*> mNext{nullptr};
    sRingSlot mSlots[kRingChunkSlots];
};

// ---------------------------------------------------------------------------------------------
// Name map

cNetObjectHashMap::cNetObjectHashMap()
    : mBuckets(kInitialBucketCount, nullptr)
    , mThreshold(ULONG(kInitialBucketCount * 0.75))
{
}

cNetObjectHashMap::~cNetObjectHashMap()
{
    for (sNode* node : mBuckets) {
        while (node) {
            sNode* next = node->mNext;
            delete node;
            node = next;
        }
    }
}

ULONG cNetObjectHashMap::Hash(const char* name)
{
    ULONG hash = 0;
    for (const char* at = name; *at; ++at)
        hash = hash * 31 + ULONG(SLONG(static_cast<signed char>(*at)));
    return hash;
}

bool cNetObjectHashMap::Insert(const char* name, cNetObject* object)
{
    sNode** link = &mBuckets[Hash(name) % mBuckets.size()];
    for (; *link; link = &(*link)->mNext)
        if (std::strcmp((*link)->mName, name) == 0)
            return false;
    *link = new sNode{name, object, nullptr};
    if (++mCount > mThreshold)
        Rebuild(ULONG(mBuckets.size()) * 2 + 1);
    return true;
}

cNetObject* cNetObjectHashMap::Find(const char* name) const
{
    for (const sNode* node = mBuckets[Hash(name) % mBuckets.size()]; node; node = node->mNext)
        if (std::strcmp(node->mName, name) == 0)
            return node->mObject;
    return nullptr;
}

bool cNetObjectHashMap::Remove(const char* name, const cNetObject* object)
{
    for (sNode** link = &mBuckets[Hash(name) % mBuckets.size()]; *link; link = &(*link)->mNext) {
        sNode* node = *link;
        if (std::strcmp(node->mName, name) != 0)
            continue;
        if (node->mObject != object)
            return false;
        *link = node->mNext;
        delete node;
        --mCount;
        return true;
    }
    return false;
}

void cNetObjectHashMap::Rebuild(ULONG bucketCount)
{
    std::vector<sNode*> buckets(bucketCount, nullptr);
    std::vector<sNode**> tails(bucketCount);
    for (ULONG i = 0; i < bucketCount; ++i)
        tails[i] = &buckets[i];
    for (sNode* node : mBuckets) {
        while (node) {
            sNode* next = node->mNext;
            const ULONG bucket = Hash(node->mName) % bucketCount;
            node->mNext = nullptr;
            *tails[bucket] = node;
            tails[bucket] = &node->mNext;
            node = next;
        }
    }
    mBuckets.swap(buckets);
    mThreshold = ULONG(bucketCount * 0.75);
}

// ---------------------------------------------------------------------------------------------
// Scan lists

void cRegistryRouter::sScanList::RemoveFirst(cNetObject* object)
{
    for (auto at = mObjects.begin(); at != mObjects.end(); ++at) {
        if (at->mObject != object)
            continue;
        if (mScanning) {
            at->mObject = nullptr;
            mHoles = true;
        } else {
            mObjects.erase(at);
        }
        return;
    }
}

template <typename tAction>
void cRegistryRouter::sScanList::Scan(tAction action)
{
    ++mScanning;
    // Indexed: a handler may add objects (the vector may move) or remove them (holes).
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (const sScanEntry entry = mObjects[i]; entry.mObject)
            action(entry);
    if (--mScanning == 0 && mHoles) {
        mObjects.erase(
            std::remove_if(mObjects.begin(), mObjects.end(), [](const sScanEntry& entry) { return !entry.mObject; }),
            mObjects.end());
        mHoles = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Registry

cRegistryRouter::cRegistryRouter()
    : mPool(new cVNNetMessagePool)
    , mNameSlots(new char[size_t(kMaxHandles) * kNameSlotSize]())
    , mHandleTable(new std::atomic<cNetObject*>[kMaxHandles])
    , mHandleRing(new UWORD[kMaxHandles])
{
    for (ULONG i = 0; i < kMaxHandles; ++i) {
        mHandleTable[i].store(nullptr, std::memory_order_relaxed);
        mHandleRing[i] = UWORD(i + 1);
    }
    mRouterMessage.SetSource(kRouterHandle);
    mRingHeadChunk = new sRingChunk;
    mRingTailChunk.store(mRingHeadChunk);
}

cRegistryRouter::~cRegistryRouter()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    const auto pool = LockPool();
    // Not delivered: every message still queued goes back to the pool.
    for (cPooledVNNetMessage* list : {mPrepended.exchange(nullptr), mPrependBatch}) {
        while (cPooledVNNetMessage* message = list) {
            list = message->mQueueNext;
            mPool->ReturnVNNetMessage(message);
        }
    }
    mPrependBatch = nullptr;
    mPrependCount.store(0);
    // No poster is left: every claimed slot was filled.
    const std::uint64_t tail = mRingTail.load();
    while (mRingHead != tail) {
        if (mRingHead % kRingLap == kRingChunkSlots) {
            sRingChunk* next = mRingHeadChunk->mNext.load();
            delete mRingHeadChunk;
            mRingHeadChunk = next;
        } else {
            sRingSlot& slot = mRingHeadChunk->mSlots[mRingHead % kRingLap];
            if (slot.mLong)
                mPool->ReturnVNNetMessage(slot.mLong);
            slot.UseSlotPayload();
        }
        ++mRingHead;
    }
    delete mRingHeadChunk;
    mRingHeadChunk = nullptr;
    for (sRingChunk* chunk : mRetired)
        delete chunk;
    mRetired.clear();
    delete mSpareChunk.exchange(nullptr);
    for (cPooledVNNetMessage* message : mDelivered)
        mPool->ReturnVNNetMessage(message);
    mDelivered.clear();
}

bool cRegistryRouter::RegisterNetworkObject(cNetObject* object, const char* name)
{
    if (!name)
        name = "";
    const size_t length = std::strlen(name);
    if (length > size_t(kNameSlotSize - 1)) {
        DEBUG_ERR_TRACE("ObjectName length too long: %d", int(length));
        DEBUG_ERR_TRACE("Name: \"%s\"", name);
        return false;
    }
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    const UWORD handle = TakeHandle();
    if (handle == kInvalidHandle) {
        DEBUG_ERR_TRACE("Registry is full");
        return false;
    }
    char* slot = NameSlot(handle);
    std::memcpy(slot, name, length + 1);
    if (!mNameMap.Insert(slot, object)) {
        slot[0] = '\0';
        ReleaseHandle(handle);
        DEBUG_ERR_TRACE("Net object name is not unique, %s", name);
        return false;
    }
    object->YourHandleIs(handle, slot);
    mHandleTable[handle - 1].store(object, std::memory_order_release);
    return true;
}

void cRegistryRouter::UnRegisterNetworkObject(cNetObject* object)
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    // Also for an object whose registration was refused: the scans must not keep a pointer to it.
    mTickList.RemoveFirst(object);
    mTockList.RemoveFirst(object);
    if (object->TicksOnRequest()) {
        mTicksAskedTaken.erase(std::remove_if(mTicksAskedTaken.begin(), mTicksAskedTaken.end(),
                                              [object](const sTickAsked& asked) { return asked.mObject == object; }),
                               mTicksAskedTaken.end());
        std::lock_guard<std::mutex> lock(mTicksAskedMutex);
        mTicksAsked.erase(std::remove(mTicksAsked.begin(), mTicksAsked.end(), object), mTicksAsked.end());
    }
    const UWORD handle = object->GetHandle();
    if (handle < 1 || handle > kMaxHandles || mHandleTable[handle - 1].load() != object)
        return;
    mNameMap.Remove(NameSlot(handle), object);
    mHandleTable[handle - 1].store(nullptr, std::memory_order_release);
    ReleaseHandle(handle);
}

void cRegistryRouter::AddObjectToScan(cNetObject* object)
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    mTickList.Add(object);
}

void cRegistryRouter::AddObjectToTockScan(cNetObject* object)
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    mTockList.Add(object);
}

void cRegistryRouter::SetTicksOnRequest(cNetObject* object)
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    // From the end: an object usually asks for this as it is made, just after it joined.
    for (auto at = mTickList.mObjects.rbegin(); at != mTickList.mObjects.rend(); ++at) {
        if (at->mObject == object) {
            at->mOnRequest = true;
            return;
        }
    }
}

void cRegistryRouter::TickAsked(cNetObject* object)
{
    std::lock_guard<std::mutex> lock(mTicksAskedMutex);
    mTicksAsked.push_back(object);
    mTicksAskedWaiting.store(true, std::memory_order_release);
}

void cRegistryRouter::TakeWaitingTicksAsked(bool late)
{
    if (!mTicksAskedWaiting.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mTicksAskedMutex);
    for (cNetObject* object : mTicksAsked)
        mTicksAskedTaken.push_back({object, late});
    mTicksAsked.clear();
    mTicksAskedWaiting.store(false, std::memory_order_relaxed);
}

bool cRegistryRouter::TakeTickAsked(cNetObject* object)
{
    TakeWaitingTicksAsked(true);
    for (auto at = mTicksAskedTaken.begin(); at != mTicksAskedTaken.end(); ++at) {
        if (at->mObject != object)
            continue;
        mTicksAskedTaken.erase(at);
        return object->TakeTickDue();
    }
    return false;
}

UWORD cRegistryRouter::TakeHandle()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    if ((mTakePosition + 1) % kMaxHandles == mReleasePosition) {
        DEBUG_ERR_TRACE("Not enough handles available!");
        return kInvalidHandle;
    }
    const UWORD handle = mHandleRing[mTakePosition];
    mTakePosition = (mTakePosition + 1) % kMaxHandles;
    return handle;
}

void cRegistryRouter::ReleaseHandle(UWORD handle)
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    if (mReleasePosition == mTakePosition) {
        DEBUG_ERR_TRACE("There are no used handles to release!");
        return;
    }
    mHandleRing[mReleasePosition] = handle;
    mReleasePosition = (mReleasePosition + 1) % kMaxHandles;
}

UWORD cRegistryRouter::GetHandle(const char* name)
{
    if (!name)
        return kInvalidHandle;
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    const cNetObject* object = mNameMap.Find(name);
    return object ? object->GetHandle() : kInvalidHandle;
}

const char* cRegistryRouter::GetObjectName(UWORD handle)
{
    if (handle < 1 || handle > kMaxHandles) {
        DEBUG_ERR_TRACE("Invalid Handle %d", handle);
        return nullptr;
    }
    return NameSlot(handle);
}

void cRegistryRouter::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    for (UWORD handle = 1; handle <= kMaxHandles; ++handle)
        if (cNetObject* object = GetObject(handle))
            object->ConnectionTerminated(connectionId, lostComms);
    // The next connection under this id is reported afresh.
    mPeerEntriesRefused[PeerSlot(connectionId)].store(false, std::memory_order_relaxed);
}

bool cRegistryRouter::TakePeerEntry(UWORD connectionId, ULONG heldInList)
{
    if (connectionId == 0)
        return true;
    const size_t slot = PeerSlot(connectionId);
    const ULONG held = mPeerEntries[slot].load(std::memory_order_relaxed);
    if (held >= kPeerEntryLimit || heldInList >= kPeerEntriesPerList) {
        if (!mPeerEntriesRefused[slot].exchange(true, std::memory_order_relaxed))
            DEBUG_ERR_TRACE("Subscription for connection %d refused: %u entries held for it, %u in the list (at most "
                            "%u and %u); later ones are refused without a report",
                            connectionId, unsigned(held), unsigned(heldInList), unsigned(kPeerEntryLimit),
                            unsigned(kPeerEntriesPerList));
        return false;
    }
    mPeerEntries[slot].fetch_add(1, std::memory_order_relaxed);
    return true;
}

void cRegistryRouter::ReleasePeerEntry(UWORD connectionId)
{
    if (connectionId != 0)
        mPeerEntries[PeerSlot(connectionId)].fetch_sub(1, std::memory_order_relaxed);
}

ULONG cRegistryRouter::PeerEntries(UWORD connectionId) const
{
    return connectionId == 0 ? 0 : mPeerEntries[PeerSlot(connectionId)].load(std::memory_order_relaxed);
}

ULONG cRegistryRouter::NameMapBucketCount()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    return mNameMap.BucketCount();
}

// ---------------------------------------------------------------------------------------------
// Queue and dispatch

void cDispatchMutex::HandOver()
{
    unlock();
    // The mutex is not fair: taken back at once it would go to this thread again. Give a woken
    // waiter a few microseconds to take it, then the processor once.
    for (int spin = 0; spin < 512; ++spin) {
        if (mWaiting.load(std::memory_order_relaxed) == 0 ||
            mOwner.load(std::memory_order_relaxed) != std::thread::id())
            break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    if (mOwner.load(std::memory_order_relaxed) == std::thread::id() && mWaiting.load(std::memory_order_relaxed) != 0)
        std::this_thread::yield();
    lock();
}

std::unique_lock<std::mutex> cRegistryRouter::LockPool()
{
    for (int spin = 0; spin < 200; ++spin) {
        if (mPoolMutex.try_lock())
            return std::unique_lock<std::mutex>(mPoolMutex, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return std::unique_lock<std::mutex>(mPoolMutex);
}

bool cRegistryRouter::Queue(const cVNNetMessage& message, bool atHead)
{
    // A short message goes straight into its ring slot; a long one, or a prepend, is a pooled copy.
    cPooledVNNetMessage* copy = nullptr;
    if (atHead || message.GetLength() > kRingPayload) {
        {
            const auto pool = LockPool();
            copy = mPool->GetVNNetMessage(message.GetLength());
            if (!copy) {
                if (mOverflowReported)
                    return false;
                mOverflowReported = true;
            }
        }
        if (!copy) {
            ReportPoolFull(message.GetLength(), message.GetConnectionId(), message.GetSource(),
                           message.GetDestination(), message.GetMethod());
            return false;
        }
        *copy = message;
        mPooledBytes.fetch_add(message.GetLength(), std::memory_order_relaxed);
    }
    if (!atHead) {
        PushToRing(message, copy);
        return true;
    }
    mPrependCount.fetch_add(1);
    cPooledVNNetMessage* top = mPrepended.load(std::memory_order_relaxed);
    do
        copy->mQueueNext = top;
    while (!mPrepended.compare_exchange_weak(top, copy, std::memory_order_release, std::memory_order_relaxed));
    return true;
}

std::uint64_t cRegistryRouter::RingIndex(std::uint64_t position)
{
    // Each chunk takes kRingLap positions: its slots and the one that marks the step to the next.
    return position / kRingLap * kRingChunkSlots + std::min<std::uint64_t>(position % kRingLap, kRingChunkSlots);
}

sRingChunk* cRegistryRouter::TakeChunk()
{
    if (sRingChunk* spare = mSpareChunk.exchange(nullptr, std::memory_order_acquire))
        return spare;
    return new sRingChunk;
}

void cRegistryRouter::KeepSpareChunk(sRingChunk* chunk)
{
    chunk->mNext.store(nullptr, std::memory_order_relaxed);
    delete mSpareChunk.exchange(chunk, std::memory_order_acq_rel);
}

void cRegistryRouter::PushToRing(const cVNNetMessage& message, cPooledVNNetMessage* longCopy)
{
    sRingChunk* fresh = nullptr;
    for (int attempt = 1;; ++attempt) {
        std::uint64_t tail = mRingTail.load(std::memory_order_acquire);
        sRingChunk* chunk = mRingTailChunk.load(std::memory_order_acquire);
        const std::uint64_t offset = tail % kRingLap;
        if (offset == kRingChunkSlots) {
            // The poster of the chunk's last slot is linking the next chunk: a few instructions.
            CpuRelax(attempt);
            continue;
        }
        if (offset + 1 == kRingChunkSlots && !fresh)
            fresh = TakeChunk(); // before the claim, so the step to it is short
        // Sequentially consistent, as the count read by a dispatcher about to sleep: either it
        // sees this post, or this poster's wake-up sees it sleeping.
        if (!mRingTail.compare_exchange_weak(tail, tail + 1, std::memory_order_seq_cst, std::memory_order_relaxed)) {
            CpuRelax(attempt);
            continue;
        }
        // Unchanged since it was read, so chunk is the chunk of the claimed slot.
        if (offset + 1 == kRingChunkSlots) {
            mRingTailChunk.store(fresh, std::memory_order_release);
            mRingTail.store(tail + 2, std::memory_order_release);
            chunk->mNext.store(fresh, std::memory_order_release);
            fresh = nullptr;
        }
        sRingSlot& slot = chunk->mSlots[offset];
        slot.mLong = longCopy;
        if (!longCopy)
            slot.mMessage = message; // fits the slot's own payload: no allocation
        slot.mFilled.store(1, std::memory_order_release);
        break;
    }
    if (fresh)
        KeepSpareChunk(fresh);
}

void cRegistryRouter::ReportPoolFull(UWORD length, UWORD connectionId, UWORD source, UWORD destination, UWORD method)
{
    DEBUG_ERR_TRACE("Message Pools Full, Length: %d,  CID:%d, S:%d, D:%d, M:%d", length, connectionId, source,
                    destination, method);
    if (GetObject(source))
        DEBUG_ERR_TRACE("Possible Local Source = 0x%X :- \"%s\"", unsigned(source), NameSlot(source));
    if (GetObject(destination))
        DEBUG_ERR_TRACE("Possible Local Destination = 0x%X :- \"%s\"", unsigned(destination), NameSlot(destination));
    if (gSystemBuilder)
        gSystemBuilder->ReportPoolOverflow();
}

bool cRegistryRouter::AddMessageToMessageBuffer(const cVNNetMessage& message)
{
    return Queue(message, false);
}

bool cRegistryRouter::AddMessageToStartOfMessageBuffer(const cVNNetMessage& message)
{
    return Queue(message, true);
}

void cRegistryRouter::PostLocalMessage(const cVNNetMessage& message)
{
    Queue(message, false);
    gSyscallWaitCondition.WakeAll();
}

void cRegistryRouter::PrependLocalMessage(const cVNNetMessage& message)
{
    Queue(message, true);
    gSyscallWaitCondition.WakeAll();
}

void cRegistryRouter::Deliver(cVNNetMessage& message)
{
    message.ResetReadPosition();
    const UWORD destination = message.GetDestination();
    if (destination == kRouterHandle) {
        EntrypointMessage(message);
        return;
    }
    // A handle freed since the message was queued, or none at all: dropped without a report.
    if (cNetObject* object = GetObject(destination))
        object->EntrypointMessage(message);
}

void cRegistryRouter::SendLocalMessage(cVNNetMessage& message)
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    Deliver(message);
}

sRingSlot* cRegistryRouter::TakeRingSlot()
{
    std::uint64_t offset = mRingHead % kRingLap;
    if (offset == kRingChunkSlots) {
        // Linked before the chunk's last slot was filled, so it is there once that was taken.
        sRingChunk* next = mRingHeadChunk->mNext.load(std::memory_order_acquire);
        if (!next)
            return nullptr;
        sRingChunk* passed = mRingHeadChunk;
        mRingHeadChunk = next;
        ++mRingHead;
        offset = 0;
        if (mDeliveryDepth == 0)
            KeepSpareChunk(passed);
        else
            mRetired.push_back(passed);
    }
    sRingSlot& slot = mRingHeadChunk->mSlots[offset];
    if (slot.mFilled.load(std::memory_order_acquire) == 0) {
        // Empty, or claimed by a poster that has not filled it yet (a few instructions, unless
        // the poster lost its processor between the two): then the count says so.
        if (RingIndex(mRingTail.load(std::memory_order_acquire)) == RingIndex(mRingHead))
            return nullptr;
        for (int attempt = 1; slot.mFilled.load(std::memory_order_acquire) == 0; ++attempt)
            CpuRelax(attempt);
    }
    ++mRingHead;
    mRingHeadCount.store(mRingHead, std::memory_order_release);
    return &slot;
}

bool cRegistryRouter::DeliverNext()
{
    // A stop leaves the rest queued, in order.
    if (!mPollCanRun.load())
        return false;
    if (mPrepended.load(std::memory_order_relaxed)) {
        // Newest first, ahead of the prepends taken before: the order prepends are delivered in.
        cPooledVNNetMessage* prepended = mPrepended.exchange(nullptr, std::memory_order_acquire);
        cPooledVNNetMessage* last = prepended;
        while (last->mQueueNext)
            last = last->mQueueNext;
        last->mQueueNext = mPrependBatch;
        mPrependBatch = prepended;
    }
    if (cPooledVNNetMessage* message = mPrependBatch) {
        mPrependBatch = message->mQueueNext;
        mPrependCount.fetch_sub(1);
        DeliverAndKeep(message);
        return true;
    }
    sRingSlot* slot = TakeRingSlot();
    if (!slot)
        return false;
    if (cPooledVNNetMessage* message = slot->mLong) {
        // The slot is free once read: the pooled message carries the rest.
        slot->mFilled.store(0, std::memory_order_relaxed);
        DeliverAndKeep(message);
    } else {
        DeliverSlot(*slot);
    }
    return true;
}

void cRegistryRouter::DeliverSlot(sRingSlot& slot)
{
    ++mDeliveryDepth;
    Deliver(slot.mMessage);
    --mDeliveryDepth;
    // The handler is done with it: a payload it grew is freed, the slot ready for its chunk's reuse.
    slot.UseSlotPayload();
    slot.mFilled.store(0, std::memory_order_relaxed);
    if (mDeliveryDepth == 0 && !mRetired.empty()) {
        for (sRingChunk* chunk : mRetired)
            KeepSpareChunk(chunk);
        mRetired.clear();
    }
}

void cRegistryRouter::DeliverAndKeep(cPooledVNNetMessage* message)
{
    mPooledBytes.fetch_sub(message->GetLength(), std::memory_order_relaxed); // before a handler changes it
    ++mDeliveryDepth;
    Deliver(*message);
    --mDeliveryDepth;
    // Not returned at once: a handler may run a nested poll while its own message is in use.
    mDelivered.push_back(message);
    if (mDeliveryDepth == 0 && !mRetired.empty()) {
        for (sRingChunk* chunk : mRetired)
            KeepSpareChunk(chunk);
        mRetired.clear();
    }
    constexpr size_t kReturnBatch = 64; // delivered messages held back from the pool at most
    if (mDelivered.size() < kReturnBatch)
        return;
    const auto pool = LockPool();
    mPool->ReturnVNNetMessages(mDelivered.data(), mDelivered.size());
    mDelivered.clear();
}

bool cRegistryRouter::SyscallPollOne()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    NoteDispatchThread();
    return DeliverNext();
}

void cRegistryRouter::SyscallPoll()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    NoteDispatchThread();
    while (DeliverNext()) {
        // Other threads get their turn between two deliveries.
        mDispatchMutex.LetWaitersIn();
    }
}

void cRegistryRouter::NoteDispatchThread()
{
    const std::thread::id self = std::this_thread::get_id();
    if (mDispatchThread.load(std::memory_order_relaxed) == self)
        return;
    mDispatchThread.store(self);
    // A stop that cleared the note before this store must still leave it clear.
    if (!mPollCanRun.load())
        mDispatchThread.store(std::thread::id());
}

void cRegistryRouter::SetSyscallPollCanRun(bool canRun)
{
    mPollCanRun.store(canRun);
    if (!canRun)
        mDispatchThread.store(std::thread::id());
}

bool cRegistryRouter::MayRegisterOnThisThread() const
{
    const std::thread::id dispatcher = mDispatchThread.load();
    return dispatcher == std::thread::id() || dispatcher == std::this_thread::get_id() ||
           mDispatchMutex.HeldByThisThread();
}

void cRegistryRouter::SpinForMessages()
{
    // About ten microseconds: long enough to catch the next post of a busy sender, short enough
    // not to matter when the thread is idle.
    for (int spin = 0; spin < 256; ++spin) {
        if (GetNumberOfMessagesInBuffer() != 0 || !mPollCanRun.load(std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

ULONG cRegistryRouter::GetNumberOfMessagesInBuffer()
{
    // The head first: read after it, the tail is never behind it.
    const std::uint64_t head = mRingHeadCount.load(std::memory_order_acquire);
    const std::uint64_t tail = mRingTail.load(); // sequentially consistent: see PushToRing
    return mPrependCount.load() + ULONG(RingIndex(tail) - RingIndex(head));
}

bool cRegistryRouter::InputQueueFull()
{
    return GetNumberOfMessagesInBuffer() > kInputHoldMessages ||
           mPooledBytes.load(std::memory_order_relaxed) > kInputHoldBytes;
}

bool cRegistryRouter::InputMayResume()
{
    return GetNumberOfMessagesInBuffer() < kInputHoldMessages / 2 &&
           mPooledBytes.load(std::memory_order_relaxed) < kInputHoldBytes / 2;
}

bool cRegistryRouter::WaitUntilQueueDelivered(int timeoutMs)
{
    const std::thread::id self = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::thread::id dispatcher = mDispatchThread.load();
        if (dispatcher == self)
            SyscallPoll();
        else if (dispatcher == std::thread::id() || mDispatchMutex.HeldByThisThread())
            return false; // nobody would deliver while this thread waits
        if (GetNumberOfMessagesInBuffer() == 0) {
            // Holding the lock, the dispatcher is between two deliveries: what a delivery queues
            // is counted before it lets the lock go, so an empty queue now is one fully delivered.
            std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
            if (GetNumberOfMessagesInBuffer() == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------------------------------------
// The router's own methods

void cRegistryRouter::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_REG_TICK:
    case M_REG_TOCK:
        // The clock is this process's own: a peer's ticks would run every object's timers at its
        // pace, and each costs a scan of every ticking object.
        if (message.GetConnectionId() != 0) {
            if (!mPeerClockReported) {
                mPeerClockReported = true;
                DEBUG_ERR_TRACE("Tick or tock from connection %d refused; later ones are refused without a report",
                                int(message.GetConnectionId()));
            }
            break;
        }
        if (message.GetMethod() == M_REG_TICK)
            RegistryTick();
        else
            RegistryTock();
        break;
    case M_REG_FIND_OBJECT: FindObject(message); break;
    case M_TEST_PRINT_MESS_POOLS:
        // The dump writes a file here: only this process may ask for one, as only this
        // process may make the router open connections.
        if (message.GetConnectionId() != 0) {
            DEBUG_ERR_TRACE("Queue dump asked for by connection %d refused, Message->mSource = 0x%X",
                            int(message.GetConnectionId()), unsigned(message.GetSource()));
            mRouterMessage.SetLength(0);
            mRouterMessage.SetConnectionId(message.GetConnectionId());
            mRouterMessage.SetDestination(message.GetSource());
            mRouterMessage.SetSource(kRouterHandle);
            mRouterMessage.SetMethod(M_REPLY_FAIL);
            SyscallSendMessage(mRouterMessage);
            break;
        }
        PrintMesspools();
        break;
    case M_TEST_PRINT_REGISTRY:
    case M_REG_DO_WORK: break;
    default:
        DEBUG_ERR_TRACE(
            "Reg EntrypointMessage unknown method 0x%X, Message->mSource = 0x%X, Message->mConnectionId = 0x%X",
            unsigned(message.GetMethod()), unsigned(message.GetSource()), unsigned(message.GetConnectionId()));
        break;
    }
}

void cRegistryRouter::RegistryTick()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    TakeWaitingTicksAsked(false);
    mTickList.Scan([this](const sScanEntry& entry) {
        if (!entry.mOnRequest) {
            entry.mObject->ActionTick();
            return;
        }
        // An object ticking on request is read only when it asked: most of them rest, and most
        // ticks nobody asked.
        if (mTicksAskedTaken.empty() && !mTicksAskedWaiting.load(std::memory_order_acquire))
            return;
        if (TakeTickAsked(entry.mObject))
            entry.mObject->ActionTick();
    });
    if (!mTicksAskedTaken.empty()) {
        // Asked during the scan by objects it had already passed: they tick at the next one.
        std::lock_guard<std::mutex> lock(mTicksAskedMutex);
        for (const sTickAsked& asked : mTicksAskedTaken)
            if (asked.mLate)
                mTicksAsked.push_back(asked.mObject);
        mTicksAskedTaken.clear();
        if (!mTicksAsked.empty())
            mTicksAskedWaiting.store(true, std::memory_order_release);
    }
    // Nothing to post when no object tocks: the post would cost a delivery at every tick.
    if (mTockList.mObjects.empty())
        return;
    // Behind every local message the ticks posted, so tock handlers see their results.
    mRouterMessage.SetLength(0);
    mRouterMessage.SetConnectionId(0);
    mRouterMessage.SetDestination(kRouterHandle);
    mRouterMessage.SetSource(kRouterHandle);
    mRouterMessage.SetMethod(M_REG_TOCK);
    SyscallSendMessage(mRouterMessage);
}

void cRegistryRouter::RegistryTock()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    mTockList.Scan([](const sScanEntry& entry) { entry.mObject->ActionTock(); });
}

void cRegistryRouter::FindObject(cVNNetMessage& request)
{
    mRouterMessage.SetLength(0);
    mRouterMessage.SetConnectionId(request.GetConnectionId());
    mRouterMessage.SetDestination(request.GetSource());
    mRouterMessage.SetSource(kRouterHandle);
    mRouterMessage.SetMethod(M_REPLY_FAIL);

    // The path must be a NUL-terminated text inside the payload; an empty one names nothing.
    const UBYTE* payload = request.GetDataBuffer();
    const UWORD length = request.GetLength();
    const void* nul = length ? std::memchr(payload, '\0', length) : nullptr;
    if (!nul) {
        DEBUG_ERR_TRACE("Find object request without a terminated name, length %d, Source: %d, ConnId: %d", length,
                        request.GetSource(), request.GetConnectionId());
        SyscallSendMessage(mRouterMessage);
        return;
    }
    const std::string path(reinterpret_cast<const char*>(payload));
    const size_t slash = path.find('/');
    if (slash != std::string::npos) {
        // Only this process may make the router open connections; a peer's path naming another
        // host is refused, so no peer can make a unit connect where it chooses.
        if (request.GetConnectionId() != 0) {
            DEBUG_ERR_TRACE("Find object \"%s\" from connection %d names another host, refused", path.c_str(),
                            request.GetConnectionId());
            SyscallSendMessage(mRouterMessage);
            return;
        }
        const UWORD connectionId = NetworkFindConnection(path.substr(0, slash).c_str());
        if (connectionId == 0xFFFF) {
            SyscallSendMessage(mRouterMessage);
            return;
        }
        // Forwarded as it came, with only the object's name: the other host answers the requester.
        const std::string name = path.substr(slash + 1);
        request.SetConnectionId(connectionId);
        request.SetLength(0);
        request.AppendDataBufferString(name.c_str());
        SendNetworkMessage(request);
        return;
    }
    if (const cNetObject* object = mNameMap.Find(path.c_str())) {
        mRouterMessage.SetMethod(M_REPLY_OK);
        mRouterMessage.AppendDataBufferUWORD(object->GetHandle());
    }
    SyscallSendMessage(mRouterMessage);
}

// ---------------------------------------------------------------------------------------------
// Queue dump

namespace {

struct sQueuedHeader
{
    UWORD mConnectionId;
    UWORD mMethod;
    UWORD mLength;
    UWORD mSource;
    UWORD mDestination;
};

std::string MethodClassText(UWORD method, int& adjusted)
{
    adjusted = method;
    if (method <= M_LAST_FRAMEWORK_METHOD)
        return std::string("Is: ") + VNNetMethodName(method);
    if (method >= PARAMETER_BASE)
        adjusted = method - PARAMETER_BASE;
    else if (method >= NON_PARAMETER_BASE)
        adjusted = method - NON_PARAMETER_BASE;
    return VNNetMethodName(method);
}

} // namespace

void cRegistryRouter::PrintMesspools()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    // With the dispatch lock held nothing leaves the queue, and a queued message does not change
    // until it is delivered: the headers are copied while posters push on.
    std::vector<sQueuedHeader> queued;
    auto copyHeader = [&queued](const cVNNetMessage* message) {
        queued.push_back({message->GetConnectionId(), message->GetMethod(), message->GetLength(), message->GetSource(),
                          message->GetDestination()});
    };
    for (const cPooledVNNetMessage* at = mPrepended.load(std::memory_order_acquire); at; at = at->mQueueNext)
        copyHeader(at);
    for (const cPooledVNNetMessage* at = mPrependBatch; at; at = at->mQueueNext)
        copyHeader(at);
    // The ring from its head up to the first slot not yet filled.
    const sRingChunk* chunk = mRingHeadChunk;
    for (std::uint64_t position = mRingHead; chunk; ++position) {
        if (position % kRingLap == kRingChunkSlots) {
            chunk = chunk->mNext.load(std::memory_order_acquire);
            continue;
        }
        const sRingSlot& slot = chunk->mSlots[position % kRingLap];
        if (slot.mFilled.load(std::memory_order_acquire) == 0)
            break;
        copyHeader(slot.mLong ? static_cast<const cVNNetMessage*>(slot.mLong) : &slot.mMessage);
    }

    std::FILE* file = std::fopen("Messpools.txt", "a");
    if (!file) {
        DEBUG_ERR_TRACE("Could not open Messpools.txt for writing");
        return;
    }
    char stamp[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%H:%M:%S %d/%m/%Y", &local);

    auto handleText = [this](UWORD handle) {
        if (handle == kRouterHandle)
            return std::string("Registry");
        if (handle > kMaxHandles)
            return std::string("INVALID_HANDLE");
        if (GetObject(handle))
            return std::string(NameSlot(handle));
        return "NULL Object - Handle " + std::to_string(handle);
    };

    std::fprintf(file, "-------------------Messpools Printout: %s\n", stamp);
    for (const sQueuedHeader& header : queued) {
        int adjusted = 0;
        const std::string methodText = MethodClassText(header.mMethod, adjusted);
        const std::string source = header.mConnectionId != 0
                                       ? "Remote Object - Handle " + std::to_string(header.mSource)
                                       : handleText(header.mSource);
        const std::string destination = handleText(header.mDestination);
        std::fprintf(file,
                     "Message - Connection ID: %d   RawMethod: %d  Adjusted: %d  %s   Length: %d   Source: \"%s\"   "
                     "Destination: \"%s\"\n",
                     header.mConnectionId, header.mMethod, adjusted, methodText.c_str(), header.mLength, source.c_str(),
                     destination.c_str());
    }
    std::fprintf(file, "----------------------------------End: %s\n", stamp);
    std::fclose(file);
}
