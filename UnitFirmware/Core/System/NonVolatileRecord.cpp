#include "UnitFirmware/Core/System/NonVolatileRecord.h"

#include "Common/Qt/NonVolatileStorageManager.h"

cNonVolatileRecord::cNonVolatileRecord(cNonVolatileStorageManager& store, UWORD startSentinel, UWORD endSentinel)
    : mStore(store)
    , mStartValue(startSentinel)
    , mEndValue(endSentinel)
{
    mStartSentinel = Allocate<UWORD>();
}

cNonVolatileRecord::~cNonVolatileRecord() = default;

UBYTE* cNonVolatileRecord::AllocateBytes(unsigned long size)
{
    // Once one cell did not fit, the rest of the record stays in memory too: a record split
    // between the store and memory could pass its sentinel check with cells of another block.
    if (mKept) {
        if (auto* cell = static_cast<UBYTE*>(mStore.AllocateBBSRAM(size)))
            return cell;
        mKept = false;
    }
    mMemoryCells.push_back(std::make_unique<UBYTE[]>(size ? size : 1));
    return mMemoryCells.back().get();
}

bool cNonVolatileRecord::Close()
{
    mEndSentinel = Allocate<UWORD>();
    if (!mKept)
        return false;
    // The store checks the sentinels through the cells' addresses without reading them as words.
    return mStore.AreSentinelsCorrect(reinterpret_cast<UWORD*>(mStartSentinel.Address()), mStartValue,
                                      reinterpret_cast<UWORD*>(mEndSentinel.Address()), mEndValue, nullptr);
}

void cNonVolatileRecord::WriteSentinels()
{
    mStartSentinel.Set(mStartValue);
    mEndSentinel.Set(mEndValue);
}
