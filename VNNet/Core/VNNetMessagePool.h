#pragma once

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

/// A message as the pools make it: with the link on which the registry router threads its queue,
/// so that queuing a message allocates nothing. The pools delete only what they made.
class cPooledVNNetMessage : public cVNNetMessage
{
public:
    using cVNNetMessage::cVNNetMessage;
    using cVNNetMessage::operator=;
    /// A static pool's message: the payload in storage right behind the message, in its block.
    cPooledVNNetMessage(UBYTE* storage, UWORD capacity)
        : cVNNetMessage(storage, capacity)
        , mBlockStorage(storage)
    {
    }
    cPooledVNNetMessage(const cPooledVNNetMessage&) = delete;
    /// The message only: the link and the storage stay this message's.
    cPooledVNNetMessage& operator=(const cPooledVNNetMessage& other)
    {
        cVNNetMessage::operator=(other);
        return *this;
    }

    /// Whether the message lives in a static pool's block (never deleted on its own).
    bool InBlock() const { return mBlockStorage != nullptr; }
    /// Back to the block's own storage, freeing a buffer that a longer payload made.
    void UseBlockStorage(UWORD capacity)
    {
        if (GetDataBuffer() != mBlockStorage)
            BorrowBuffer(mBlockStorage, capacity);
    }

    cPooledVNNetMessage* mQueueNext = nullptr; // the router's; meaningless outside its queue

private:
    UBYTE* const mBlockStorage = nullptr;
};

/// Base of the two pool kinds. Pools have no lock: the registry router uses them under its pool lock.
/// Only messages a pool made may be returned to one.
class cVNNetMessPoolBase
{
public:
    virtual ~cVNNetMessPoolBase();
    virtual void ReturnVNNetMessage(cVNNetMessage* message) = 0;
};

/// Preallocated messages of one buffer size, reused most-recently-returned first; grows, never shrinks.
/// Made a block at a time: each message on its own cache lines with its payload right behind its
/// header, so a short message is one line for the threads that fill and read it, and no two
/// messages share a line. A message whose payload outgrew its storage gets it back on return.
class cStaticVNNetMessPool : public cVNNetMessPoolBase
{
public:
    cStaticVNNetMessPool(UWORD messageSize, ULONG initialCount, ULONG maximum, ULONG growthIncrement);
    ~cStaticVNNetMessPool() override;

    void CreateNewMessages(ULONG count);
    /// A message with its previous contents, or null when the maximum is reached.
    cPooledVNNetMessage* GetVNNetMessage();
    void ReturnVNNetMessage(cVNNetMessage* message) override;
    void ReturnVNNetMessage(cPooledVNNetMessage* message)
    {
        if (message->InBlock())
            message->UseBlockStorage(mMessageSize);
        mFreeList.push_back(message);
    }

    ULONG MessagesMade() const { return mMessagesMade; }
    ULONG FreeCount() const { return ULONG(mFreeList.size()); }

private:
    UWORD mMessageSize;
    ULONG mInitialCount;
    ULONG mMaximum;
    ULONG mGrowthIncrement;
    ULONG mMessagesMade = 0;
    std::vector<cPooledVNNetMessage*> mFreeList;
    std::vector<void*> mBlocks; // each CreateNewMessages's, cache-line aligned
};

/// Long messages, under an optional cap on the bytes outstanding. A few returned ones are kept
/// as spares and handed out again, so that a flow of long messages (a scene's statuses) does not
/// allocate and free a buffer for each.
class cDynamicVNNetMessPool : public cVNNetMessPoolBase
{
public:
    /// Spares kept at most, and the bytes of buffer they may hold together.
    static constexpr size_t kMaxSpares = 16;
    static constexpr ULONG kMaxSpareBytes = 256 * 1024;

    explicit cDynamicVNNetMessPool(ULONG heapCap);
    ~cDynamicVNNetMessPool() override;
    cDynamicVNNetMessPool(const cDynamicVNNetMessPool&) = delete;
    cDynamicVNNetMessPool& operator=(const cDynamicVNNetMessPool&) = delete;

    /// A message of length bytes (its header as a new message's, its bytes undefined), or null
    /// when the cap is reached: the spare with the smallest buffer that holds length bytes, else
    /// a new one of exactly length bytes.
    cPooledVNNetMessage* GetVNNetMessage(UWORD length);
    /// A message this pool made is kept as a spare while there is room; any other is freed.
    void ReturnVNNetMessage(cVNNetMessage* message) override;
    size_t SpareCount() const { return mSpares.size(); }
    /// Stops accounting for a message that leaves by another pool; returns the bytes released.
    ULONG Forget(const cVNNetMessage* message);

    ULONG BytesOutstanding() const { return mBytesOutstanding; }
    /// Whether any message is charged: when none is, Forget has nothing to do.
    bool ChargesAny() const { return !mCharged.empty(); }

private:
    ULONG mHeapCap;
    ULONG mBytesOutstanding = 0;
    // What each outstanding message was charged: its length may change while it is out.
    std::unordered_map<const cVNNetMessage*, ULONG> mCharged;
    std::vector<cPooledVNNetMessage*> mSpares;
    ULONG mSpareBytes = 0; // the spares' buffer capacities together
};

/// The router's pools: messages up to 256 bytes from the static pool, longer ones from the dynamic pool.
class cVNNetMessagePool
{
public:
    static constexpr UWORD kStaticMessageSize = 256;
    static constexpr ULONG kStaticInitialCount = 10000;
    static constexpr ULONG kStaticGrowthIncrement = 1000;

    cVNNetMessagePool();
    virtual ~cVNNetMessagePool();

    cPooledVNNetMessage* GetVNNetMessage(UWORD length);
    /// Goes by the message's length now, not by the pool it came from.
    void ReturnVNNetMessage(cVNNetMessage* message);
    /// Returns count messages at once, each as ReturnVNNetMessage would.
    void ReturnVNNetMessages(cPooledVNNetMessage* const* messages, size_t count);

    const cStaticVNNetMessPool& StaticPool() const { return mStatic; }
    const cDynamicVNNetMessPool& DynamicPool() const { return mDynamic; }

private:
    cStaticVNNetMessPool mStatic;
    cDynamicVNNetMessPool mDynamic;
};
