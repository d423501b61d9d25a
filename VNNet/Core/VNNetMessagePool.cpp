#include "VNNet/Core/VNNetMessagePool.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <new>

cVNNetMessPoolBase::~cVNNetMessPoolBase() = default;

cStaticVNNetMessPool::cStaticVNNetMessPool(UWORD messageSize, ULONG initialCount, ULONG maximum, ULONG growthIncrement)
    : mMessageSize(messageSize)
    , mInitialCount(initialCount)
    , mMaximum(maximum)
    , mGrowthIncrement(growthIncrement)
{
    if (mMaximum != 0 && mMaximum != mInitialCount) {
        if (mGrowthIncrement == 0)
            DEBUG_ERR_TRACE("No GrowthIncrement set");
        else if ((mMaximum - mInitialCount) % mGrowthIncrement != 0)
            DEBUG_ERR_TRACE("GrowthIncrement set, but not a modulo of the Max! %lu",
                            static_cast<unsigned long>((mMaximum - mInitialCount) % mGrowthIncrement));
    }
    CreateNewMessages(mInitialCount);
}

namespace {

constexpr size_t kCacheLine = 64;

/// Bytes from one message of a block to the next: the message and its payload, in whole lines.
size_t BlockStride(UWORD messageSize)
{
    return (sizeof(cPooledVNNetMessage) + messageSize + kCacheLine - 1) / kCacheLine * kCacheLine;
}

} // namespace

cStaticVNNetMessPool::~cStaticVNNetMessPool()
{
    // A message still out when the pool goes is the holder's fault; the router returns all first.
    for (cPooledVNNetMessage* message : mFreeList) {
        if (message->InBlock())
            message->~cPooledVNNetMessage();
        else
            delete message; // a long message cut short while out, kept here since
    }
    for (void* block : mBlocks)
        ::operator delete(block, std::align_val_t(kCacheLine));
}

void cStaticVNNetMessPool::CreateNewMessages(ULONG count)
{
    if (count == 0)
        return;
    const size_t stride = BlockStride(mMessageSize);
    auto* block = static_cast<UBYTE*>(::operator new(stride* count, std::align_val_t(kCacheLine)));
    mBlocks.push_back(block);
    mFreeList.reserve(size_t(mMessagesMade) + count);
    for (ULONG i = 0; i < count; ++i) {
        UBYTE* at = block + stride * i;
        mFreeList.push_back(new (at) cPooledVNNetMessage(at + sizeof(cPooledVNNetMessage), mMessageSize));
    }
    mMessagesMade += count;
}

cPooledVNNetMessage* cStaticVNNetMessPool::GetVNNetMessage()
{
    if (mFreeList.empty()) {
        if (mMaximum != 0 && mMessagesMade >= mMaximum) {
            DEBUG_ERR_TRACE("Mess Pools Full");
            return nullptr;
        }
        CreateNewMessages(mGrowthIncrement);
        if (mFreeList.empty())
            return nullptr; // a growth increment of 0 cannot grow the pool
    }
    cPooledVNNetMessage* message = mFreeList.back();
    mFreeList.pop_back();
    return message;
}

void cStaticVNNetMessPool::ReturnVNNetMessage(cVNNetMessage* message)
{
    ReturnVNNetMessage(static_cast<cPooledVNNetMessage*>(message));
}

cDynamicVNNetMessPool::cDynamicVNNetMessPool(ULONG heapCap)
    : mHeapCap(heapCap)
{
}

cDynamicVNNetMessPool::~cDynamicVNNetMessPool()
{
    for (cPooledVNNetMessage* spare : mSpares)
        delete spare;
}

cPooledVNNetMessage* cDynamicVNNetMessPool::GetVNNetMessage(UWORD length)
{
    if (mHeapCap != 0 && mBytesOutstanding > mHeapCap - 1) {
        DEBUG_ERR_TRACE("Heap Memory Cap Reached");
        return nullptr;
    }
    cPooledVNNetMessage* message = nullptr;
    size_t best = mSpares.size();
    for (size_t i = 0; i < mSpares.size(); ++i)
        if (mSpares[i]->GetCapacity() >= length &&
            (best == mSpares.size() || mSpares[i]->GetCapacity() < mSpares[best]->GetCapacity()))
            best = i;
    if (best != mSpares.size()) {
        message = mSpares[best];
        mSpares[best] = mSpares.back();
        mSpares.pop_back();
        mSpareBytes -= message->GetCapacity();
        // As a new message of this length: the header reset, the bytes left undefined.
        *static_cast<cVNNetMessage*>(message) = cVNNetMessage();
        message->SetLength(length);
        message->ResetReadPosition();
        message->mQueueNext = nullptr;
    } else {
        message = new cPooledVNNetMessage(length);
    }
    mBytesOutstanding += length;
    mCharged.emplace(message, length);
    return message;
}

ULONG cDynamicVNNetMessPool::Forget(const cVNNetMessage* message)
{
    if (mCharged.empty())
        return 0;
    const auto charged = mCharged.find(message);
    if (charged == mCharged.end())
        return 0;
    const ULONG bytes = charged->second;
    mBytesOutstanding -= bytes;
    mCharged.erase(charged);
    return bytes;
}

void cDynamicVNNetMessPool::ReturnVNNetMessage(cVNNetMessage* message)
{
    auto* pooled = static_cast<cPooledVNNetMessage*>(message);
    // Only what this pool charged is its own to keep (a short message grown while out is not).
    const bool made = Forget(message) != 0;
    if (made && mSpares.size() < kMaxSpares && mSpareBytes + message->GetCapacity() <= kMaxSpareBytes) {
        mSpareBytes += message->GetCapacity();
        mSpares.push_back(pooled);
        return;
    }
    delete pooled;
}

cVNNetMessagePool::cVNNetMessagePool()
    : mStatic(kStaticMessageSize, kStaticInitialCount, 0, kStaticGrowthIncrement)
    , mDynamic(0)
{
}

cVNNetMessagePool::~cVNNetMessagePool() = default;

cPooledVNNetMessage* cVNNetMessagePool::GetVNNetMessage(UWORD length)
{
    if (length > kStaticMessageSize)
        return mDynamic.GetVNNetMessage(length);
    return mStatic.GetVNNetMessage();
}

void cVNNetMessagePool::ReturnVNNetMessage(cVNNetMessage* message)
{
    if (!message)
        return;
    auto* pooled = static_cast<cPooledVNNetMessage*>(message);
    if (pooled->InBlock()) {
        // Never charged, and never deleted alone: back to its block's storage, however long it grew.
        mStatic.ReturnVNNetMessage(pooled);
        return;
    }
    if (message->GetLength() > kStaticMessageSize) {
        mDynamic.ReturnVNNetMessage(message);
        return;
    }
    mDynamic.Forget(message); // a long message cut short while out now lives in the static pool
    mStatic.ReturnVNNetMessage(message);
}

void cVNNetMessagePool::ReturnVNNetMessages(cPooledVNNetMessage* const* messages, size_t count)
{
    // The router returns its delivered messages in bunches; most are short and nothing long is out.
    const bool longOnesOut = mDynamic.ChargesAny();
    for (size_t i = 0; i < count; ++i) {
        cPooledVNNetMessage* message = messages[i];
        if (message->InBlock()) {
            mStatic.ReturnVNNetMessage(message);
            continue;
        }
        if (message->GetLength() > kStaticMessageSize) {
            mDynamic.ReturnVNNetMessage(message);
            continue;
        }
        if (longOnesOut)
            mDynamic.Forget(message);
        mStatic.ReturnVNNetMessage(message);
    }
}
