#pragma once

#include "VNNet/Core/VNTypes.h"

/// Maps a 16-bit code to one of a fixed number of positions (fader steps, LED segments) through
/// an ascending table of breakpoints, and back by reading the table. Borrows the table, which
/// must outlive the lookup. Immutable after construction, so any thread may use it.
class cNonLinearLookup
{
public:
    /// table holds points + 1 entries (index 0 to points) in strictly ascending order.
    cNonLinearLookup(const UWORD* table, UBYTE points);
    cNonLinearLookup(const cNonLinearLookup&) = default;
    cNonLinearLookup& operator=(const cNonLinearLookup&) = default;

    /// The first position whose breakpoint is at or above code; the last position for a code at
    /// or above the last breakpoint, and 0 for a lookup of no points.
    UBYTE GetIndex(UWORD code) const;
    /// Traces every pair of neighbouring entries that is out of order; changes nothing.
    void Diagnose() const;

    /// The breakpoints: the code of position i is GetTable()[i], for i from 0 to GetNumberOfPoints().
    const UWORD* GetTable() const { return mTable; }
    UBYTE GetNumberOfPoints() const { return mNumberOfPoints; }

private:
    const UWORD* mTable;
    UBYTE mNumberOfPoints;
};
