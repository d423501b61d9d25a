#include "Common/Misc/NonLinearLookup.h"

#include "VNNet/Core/DebugTrace.h"

cNonLinearLookup::cNonLinearLookup(const UWORD* table, UBYTE points)
    : mTable(table)
    , mNumberOfPoints(points)
{
    if (!mTable && mNumberOfPoints != 0) {
        // Without a table every code maps to the only position there is.
        DEBUG_ERR_TRACE("Non-linear lookup of %d points has no table", mNumberOfPoints);
        mNumberOfPoints = 0;
    }
}

UBYTE cNonLinearLookup::GetIndex(UWORD code) const
{
    const int last = mNumberOfPoints;
    if (last == 0 || code >= mTable[last])
        return mNumberOfPoints;
    // Halve [lo, hi] down to the first breakpoint at or above the code; the loop ends within
    // the table even when the table is out of order.
    int lo = 0;
    int hi = last;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (mTable[mid] >= code)
            hi = mid;
        else
            lo = mid + 1;
    }
    return static_cast<UBYTE>(lo);
}

void cNonLinearLookup::Diagnose() const
{
    for (int i = 0; i < mNumberOfPoints; ++i) {
        if (mTable[i] >= mTable[i + 1])
            DEBUG_ERR_TRACE("Index: %d >= %d  --  Value: %d >= %d", i, i + 1, mTable[i], mTable[i + 1]);
    }
}
