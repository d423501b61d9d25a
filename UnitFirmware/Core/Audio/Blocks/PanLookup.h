#pragma once

#include "VNNet/Core/VNTypes.h"

/// The unit's pan and balance laws: for a position 0 to 74 (37 = centre) the gains of the left
/// and right side in 1/256 dB. Constant data; any thread.
class cPanLookup
{
public:
    static constexpr UBYTE kNumberOfPositions = 75;
    static constexpr UBYTE kCentre = 37;

    /// left := table[position], right := table[74 - position]; a position above 74 is reported
    /// and leaves both unchanged.
    static void GetPanGains(SWORD& left, SWORD& right, UBYTE position);
    static void GetBalanceGains(SWORD& left, SWORD& right, UBYTE position);
};
