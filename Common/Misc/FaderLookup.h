#pragma once

#include "Common/Misc/NonLinearLookup.h"

/// The built-in fader law: 256 gain codes (0x8000 = 0 dB, 1/256 dB per unit, 0 = off) from off at
/// position 0 to +10 dB at position 255, looked up over its first points + 1 entries.
/// Immutable, any thread.
class cFaderLookup : public cNonLinearLookup
{
public:
    /// The number of entries of the law.
    static constexpr int kLawEntries = 256;

    /// points at most 255 (the whole law).
    explicit cFaderLookup(UBYTE points);

    /// The law itself, kLawEntries codes.
    static const UWORD* Law();
};

/// The program's shared lookups, built on first use: the whole law (positions 0 to 255) and the
/// law up to 0 dB (positions 0 to 196).
const cFaderLookup& FullFaderLookup();
const cFaderLookup& UnityFaderLookup();
