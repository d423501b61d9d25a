#pragma once

#include "VNNet/Core/VNTypes.h"

#include <cstring>
#include <memory>
#include <vector>

class cNonVolatileStorageManager;

/// One setting's cell in a block's non-volatile record. Cells may sit at odd addresses, so the
/// value is only ever copied in and out, never read through a typed pointer. Plain handle: the
/// record that made it owns the memory; unit thread.
template <typename tValue>
class tNonVolatileCell
{
public:
    tNonVolatileCell() = default;
    explicit tNonVolatileCell(UBYTE* address)
        : mAddress(address)
    {
    }

    tValue Get() const
    {
        tValue value{};
        if (mAddress)
            std::memcpy(&value, mAddress, sizeof value);
        return value;
    }
    void Set(tValue value)
    {
        if (mAddress)
            std::memcpy(mAddress, &value, sizeof value);
    }
    UBYTE* Address() const { return mAddress; }

private:
    UBYTE* mAddress = nullptr;
};

/// A block's settings in the non-volatile store: a start sentinel, the block's cells in the order
/// they are taken, an end sentinel. The order and width of every cell are the stored format, so a
/// block takes them in its constructor in a fixed order. When the store has no room the rest of
/// the record lives in the block's own memory (reported by the store) and counts as not kept.
/// Owned by its block; unit thread.
class cNonVolatileRecord
{
public:
    /// Takes the start sentinel's cell.
    cNonVolatileRecord(cNonVolatileStorageManager& store, UWORD startSentinel, UWORD endSentinel);
    ~cNonVolatileRecord();
    cNonVolatileRecord(const cNonVolatileRecord&) = delete;
    cNonVolatileRecord& operator=(const cNonVolatileRecord&) = delete;

    /// The next cell, sizeof(tValue) bytes wide.
    template <typename tValue>
    tNonVolatileCell<tValue> Allocate()
    {
        return tNonVolatileCell<tValue>(AllocateBytes(sizeof(tValue)));
    }
    /// The next cell of size bytes.
    UBYTE* AllocateBytes(unsigned long size);

    /// Takes the end sentinel's cell and checks both sentinels: true when the stored settings
    /// may be used. When false every cell between the sentinels reads zero: the block loads its
    /// defaults and then calls WriteSentinels.
    bool Close();
    void WriteSentinels();

    /// False when part of the record had to live in memory.
    bool IsKept() const { return mKept; }

private:
    cNonVolatileStorageManager& mStore;
    UWORD mStartValue;
    UWORD mEndValue;
    tNonVolatileCell<UWORD> mStartSentinel;
    tNonVolatileCell<UWORD> mEndSentinel;
    bool mKept = true;
    std::vector<std::unique_ptr<UBYTE[]>> mMemoryCells;
};
