#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <utility>

/// A first-in first-out queue that keeps its elements in fixed blocks of kChunk: one allocation
/// per block rather than per element, and an element never moves while it is queued, so a
/// reference to the head stays good while more is pushed behind it. An emptied block is kept for
/// the next push, so a queue that fills and drains again allocates nothing. Not thread-safe: the
/// owner locks.
template <typename T, std::size_t kChunk = 64>
class cChunkedQueue
{
    static_assert(kChunk > 0, "a block holds at least one element");

public:
    cChunkedQueue() = default;
    cChunkedQueue(const cChunkedQueue&) = delete;
    cChunkedQueue& operator=(const cChunkedQueue&) = delete;
    ~cChunkedQueue() { clear(); }

    bool empty() const { return mSize == 0; }
    std::size_t size() const { return mSize; }

    T& front() { return *Slot(0); }
    const T& front() const { return *Slot(0); }
    /// The element index places behind the head; index < size().
    T& at(std::size_t index) { return *Slot(index); }

    T& push_back(T value) { return emplace_back(std::move(value)); }

    /// Builds the element in its slot.
    template <typename... tArgs>
    T& emplace_back(tArgs&&... args)
    {
        if (mChunks.empty() || mTail == kChunk) {
            mChunks.push_back(TakeChunk());
            mTail = 0;
        }
        // Raw storage: a slot is built when it is filled, so the pages of a block nobody reached
        // are never touched.
        T* slot = new (mChunks.back()->mSlots[mTail]) T(std::forward<tArgs>(args)...);
        ++mTail;
        ++mSize;
        return *slot;
    }

    void pop_front()
    {
        if (mSize == 0)
            return;
        Slot(0)->~T();
        ++mHead;
        --mSize;
        if (mSize == 0) {
            // Head and tail meet in the one block left: the next push starts it afresh.
            mHead = 0;
            mTail = 0;
            return;
        }
        if (mHead == kChunk) {
            mSpare = std::move(mChunks.front());
            mChunks.pop_front();
            mHead = 0;
        }
    }

    void clear()
    {
        while (mSize > 0)
            pop_front();
    }

    /// Blocks held, the spare one included; for tests of the allocation pattern.
    std::size_t ChunkCount() const { return mChunks.size() + (mSpare ? 1 : 0); }

private:
    struct sChunk
    {
        alignas(T) unsigned char mSlots[kChunk][sizeof(T)];
    };

    T* Slot(std::size_t index) const
    {
        const std::size_t position = mHead + index;
        return std::launder(reinterpret_cast<T*>(mChunks[position / kChunk]->mSlots[position % kChunk]));
    }

    std::unique_ptr<sChunk> TakeChunk()
    {
        if (mSpare)
            return std::move(mSpare);
        // Not value-initialised: the block's pages stay untouched until slots are filled.
        return std::unique_ptr<sChunk>(new sChunk);
    }

    std::deque<std::unique_ptr<sChunk>> mChunks;
    std::unique_ptr<sChunk> mSpare;
    std::size_t mHead = 0; // the head's slot in the first block
    std::size_t mTail = 0; // the next free slot in the last block
    std::size_t mSize = 0;
};
