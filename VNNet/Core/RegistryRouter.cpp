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

// ---------------------------------------------------------------------------------------------
// Name map

cNetObjectHashMap::cNetObjectHashMap()
    : mBuckets(kInitialBucketCount, nullptr),
      mThreshold(ULONG(kInitialBucketCount * 0.75))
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

template <typename tAction> void cRegistryRouter::sScanList::Scan(tAction action)
{
    ++mScanning;
    // Indexed: a handler may add objects (the vector may move) or remove them (holes).
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (const sScanEntry entry = mObjects[i]; entry.mObject)
            action(entry);
    if (--mScanning == 0 && mHoles) {
        mObjects.erase(std::remove_if(mObjects.begin(), mObjects.end(),
                                      [](const sScanEntry& entry) { return !entry.mObject; }),
                       mObjects.end());
        mHoles = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Registry

cRegistryRouter::cRegistryRouter()
    : mPool(new cVNNetMessagePool),
      mNameSlots(new char[size_t(kMaxHandles) * kNameSlotSize]()),
      mHandleTable(new std::atomic<cNetObject*>[kMaxHandles]),
      mHandleRing(new UWORD[kMaxHandles])
{
    for (ULONG i = 0; i < kMaxHandles; ++i) {
        mHandleTable[i].store(nullptr, std::memory_order_relaxed);
        mHandleRing[i] = UWORD(i + 1);
    }
    mRouterMessage.SetSource(kRouterHandle);
}

cRegistryRouter::~cRegistryRouter()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    const auto pool = LockPool();
    // Not delivered: every message still queued goes back to the pool.
    for (cPooledVNNetMessage* list : {mPrepended.exchange(nullptr), mBatch, mPosted.exchange(nullptr)}) {
        while (cPooledVNNetMessage* message = list) {
            list = message->mQueueNext;
            mPool->ReturnVNNetMessage(message);
        }
    }
    mBatch = nullptr;
    mBatchTail = nullptr;
    mBatchRest.store(0, std::memory_order_relaxed);
    mQueued.store(0, std::memory_order_relaxed);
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
        if (mWaiting.load(std::memory_order_relaxed) == 0 || mOwner.load(std::memory_order_relaxed) != std::thread::id())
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

cPooledVNNetMessage* cRegistryRouter::TakeDelivered(UWORD length)
{
    // Only a message of the static pool's size, so that it goes back where the pool would put it.
    constexpr UWORD kStaticSize = cVNNetMessagePool::kStaticMessageSize;
    if (length > kStaticSize || mDelivered.empty())
        return nullptr;
    cPooledVNNetMessage* message = mDelivered.back();
    if (message->GetLength() > kStaticSize)
        return nullptr;
    mDelivered.pop_back();
    return message;
}

bool cRegistryRouter::Queue(const cVNNetMessage& message, bool atHead)
{
    const bool dispatching = mDispatchMutex.HeldByThisThread();
    cPooledVNNetMessage* copy = dispatching ? TakeDelivered(message.GetLength()) : nullptr;
    if (!copy) {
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
    if (dispatching && !atHead && mPollDepth != 0) {
        AppendToBatch(copy);
        return true;
    }
    mQueued.fetch_add(1);
    std::atomic<cPooledVNNetMessage*>& stack = atHead ? mPrepended : mPosted;
    cPooledVNNetMessage* top = stack.load(std::memory_order_relaxed);
    do
        copy->mQueueNext = top;
    while (!stack.compare_exchange_weak(top, copy, std::memory_order_release, std::memory_order_relaxed));
    return true;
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

ULONG cRegistryRouter::MovePostedToBatch()
{
    // Newest first on the stack: turned round into posting order.
    cPooledVNNetMessage* posted = mPosted.exchange(nullptr, std::memory_order_acquire);
    if (!posted)
        return 0;
    cPooledVNNetMessage* const last = posted;
    cPooledVNNetMessage* first = nullptr;
    ULONG taken = 0;
    while (posted) {
        cPooledVNNetMessage* next = posted->mQueueNext;
        posted->mQueueNext = first;
        first = posted;
        posted = next;
        ++taken;
    }
    (mBatchTail ? mBatchTail->mQueueNext : mBatch) = first;
    mBatchTail = last;
    return taken;
}

void cRegistryRouter::RefillBatch()
{
    ULONG taken = mBatch ? 0 : MovePostedToBatch();
    // After the refill: a prepend that happened before a post the refill took is seen here. The
    // stack is newest first, which is the order prepends are delivered in.
    if (mPrepended.load(std::memory_order_relaxed)) {
        cPooledVNNetMessage* prepended = mPrepended.exchange(nullptr, std::memory_order_acquire);
        cPooledVNNetMessage* last = prepended;
        for (++taken; last->mQueueNext; last = last->mQueueNext)
            ++taken;
        last->mQueueNext = mBatch;
        if (!mBatch)
            mBatchTail = last;
        mBatch = prepended;
    }
    if (taken == 0)
        return;
    // Counted into the batch before out of the stacks, so the count never reads low. Only the
    // dispatch lock's holder writes mBatchRest, so no read-modify-write for it.
    mBatchRest.store(mBatchRest.load(std::memory_order_relaxed) + taken, std::memory_order_relaxed);
    mQueued.fetch_sub(taken);
}

void cRegistryRouter::AppendToBatch(cPooledVNNetMessage* copy)
{
    // Behind what was posted before it, which may still be on the stack.
    const ULONG taken = mPosted.load(std::memory_order_relaxed) ? MovePostedToBatch() : 0;
    copy->mQueueNext = nullptr;
    (mBatchTail ? mBatchTail->mQueueNext : mBatch) = copy;
    mBatchTail = copy;
    mBatchRest.store(mBatchRest.load(std::memory_order_relaxed) + taken + 1, std::memory_order_relaxed);
    if (taken)
        mQueued.fetch_sub(taken);
}

cPooledVNNetMessage* cRegistryRouter::TakeNextMessage()
{
    // A stop leaves the batch's rest queued, still ahead of what was posted since.
    if (!mPollCanRun.load())
        return nullptr;
    if (!mBatch || mPrepended.load(std::memory_order_relaxed))
        RefillBatch();
    cPooledVNNetMessage* message = mBatch;
    if (!message)
        return nullptr;
    mBatch = message->mQueueNext;
    if (!mBatch)
        mBatchTail = nullptr;
    mBatchRest.store(mBatchRest.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return message;
}

void cRegistryRouter::DeliverAndKeep(cPooledVNNetMessage* message)
{
    Deliver(*message);
    // Not returned at once: a handler may run a nested poll while its own message is in use.
    mDelivered.push_back(message);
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
    cPooledVNNetMessage* message = TakeNextMessage();
    if (!message)
        return false;
    DeliverAndKeep(message);
    return true;
}

void cRegistryRouter::SyscallPoll()
{
    std::lock_guard<cDispatchMutex> dispatch(mDispatchMutex);
    NoteDispatchThread();
    ++mPollDepth;
    while (cPooledVNNetMessage* message = TakeNextMessage()) {
        DeliverAndKeep(message);
        // Other threads get their turn between two deliveries.
        mDispatchMutex.LetWaitersIn();
    }
    // Before the lock goes: a post made after this is queued on the stack and wakes the thread.
    --mPollDepth;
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
        if (mQueued.load(std::memory_order_acquire) != 0 || !mPollCanRun.load(std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

ULONG cRegistryRouter::GetNumberOfMessagesInBuffer()
{
    return mQueued.load() + mBatchRest.load(std::memory_order_relaxed);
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
        RegistryTick();
        break;
    case M_REG_TOCK:
        RegistryTock();
        break;
    case M_REG_FIND_OBJECT:
        FindObject(message);
        break;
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
    case M_REG_DO_WORK:
        break;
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
    // The headers are copied under the queue lock; the messages themselves may be delivered and
    // reused meanwhile when this is called off the dispatching thread.
    // With the dispatch lock held nothing leaves the queue, and a queued message does not change
    // until it is delivered: the headers are copied off the stacks while posters push on.
    std::vector<sQueuedHeader> queued;
    auto copyHeader = [&queued](const cVNNetMessage* message) {
        queued.push_back({message->GetConnectionId(), message->GetMethod(), message->GetLength(),
                          message->GetSource(), message->GetDestination()});
    };
    for (const cPooledVNNetMessage* at = mPrepended.load(std::memory_order_acquire); at; at = at->mQueueNext)
        copyHeader(at);
    for (const cPooledVNNetMessage* at = mBatch; at; at = at->mQueueNext)
        copyHeader(at);
    const size_t posted = queued.size();
    for (const cPooledVNNetMessage* at = mPosted.load(std::memory_order_acquire); at; at = at->mQueueNext)
        copyHeader(at);
    std::reverse(queued.begin() + std::ptrdiff_t(posted), queued.end()); // the stack is newest first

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
                     header.mConnectionId, header.mMethod, adjusted, methodText.c_str(), header.mLength,
                     source.c_str(), destination.c_str());
    }
    std::fprintf(file, "----------------------------------End: %s\n", stamp);
    std::fclose(file);
}
