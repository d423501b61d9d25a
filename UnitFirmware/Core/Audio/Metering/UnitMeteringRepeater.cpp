/*
 * Keeps the repeater's rise, fall and hold times in non-volatile storage, so that they outlast a
 * restart. The constructor claims the cells and hands stored values to the base class; later
 * changes go to the base first and then to the cells.
 */
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"

cUnitMeteringRepeater::cUnitMeteringRepeater(const char* name, const char* pathPrefix,
                                             cNonVolatileStorageManager& storage, UBYTE inputs, UBYTE mixes)
    : cMeteringRepeaterBase(name, false, pathPrefix, inputs, mixes)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
    , mRiseCell(mRecord.Allocate<SWORD>())
    , mFallCell(mRecord.Allocate<SWORD>())
    , mHoldCell(mRecord.Allocate<UWORD>())
{
    // Close() is true when the stored values can be used; otherwise the defaults load before the
    // sentinels are written.
    if (mRecord.Close()) {
        cMeteringRepeaterBase::SetBallistics(mRiseCell.Get(), mFallCell.Get(), mHoldCell.Get());
    } else {
        LoadDefaults();
        mRecord.WriteSentinels();
    }
}

cUnitMeteringRepeater::~cUnitMeteringRepeater() = default;

void cUnitMeteringRepeater::SetBallistics(SWORD rise, SWORD fall, UWORD hold)
{
    cMeteringRepeaterBase::SetBallistics(rise, fall, hold);
    mRiseCell.Set(rise);
    mFallCell.Set(fall);
    mHoldCell.Set(hold);
}
