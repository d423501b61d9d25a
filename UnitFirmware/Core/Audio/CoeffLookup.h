#pragma once

#include "VNNet/Core/VNTypes.h"

#include <memory>

/// Turns a gain in 1/256 dB (-32767 = off) into the DSP's fixed-point linear factor by table
/// lookup, in three scalings (2^27, 2^28, 2^30) with one step and one floor. The program holds one
/// (COEFF_LOOKUP); tables are written only by the constructor, so lookups need no lock on any thread.
class cCoeffLookup
{
public:
    enum eScaling
    {
        eS4d27 = 0, // 2^27: mixers
        eS3d24 = 1, // 2^28: trims, block gains
        eS1d23 = 2, // 2^30: monitor and generator levels
        kNumberOfScalings = 3
    };

    static constexpr SWORD kGainOff = -32767;

    /// Builds every table: entriesPerdB entries per dB from each top gain down toward floorGain.
    cCoeffLookup(UWORD entriesPerdB, SWORD floorGain, SWORD topGainS4d27, SWORD topGainS3d24, SWORD topGainS1d23);
    virtual ~cCoeffLookup();
    cCoeffLookup(const cCoeffLookup&) = delete;
    cCoeffLookup& operator=(const cCoeffLookup&) = delete;

    // The gain is taken at full integer width, so that a caller's offset gain that passes
    // -128 dB still finds the last entry instead of wrapping to a loud one. Off gives 0.
    SLONG GetCoeffS4d27(int gain) const { return Lookup(eS4d27, gain); }
    /// With negate, the two's-complement negative of the entry (inverted polarity).
    SLONG GetCoeffS3d24(int gain, bool negate = false) const
    {
        const SLONG entry = Lookup(eS3d24, gain);
        return negate ? SLONG(0u - ULONG(entry)) : entry;
    }
    SLONG GetCoeffS1d23(int gain) const { return Lookup(eS1d23, gain); }

    UWORD GetNumberOfEntries(eScaling scaling) const { return mGroups[scaling].mNumberOfEntries; }
    SWORD GetTopGain(eScaling scaling) const { return mGroups[scaling].mTopGain; }
    /// Entry index of a table; 0 outside the table.
    SLONG GetEntry(eScaling scaling, int index) const;

private:
    struct sLookupGroup
    {
        UWORD mNumberOfEntries = 0;
        SWORD mTopGain = 0;
        std::unique_ptr<SLONG[]> mEntries;
        SLONG mGainSpan = 0; // floor minus top, negative
    };

    void BuildGroup(sLookupGroup& group, UWORD entriesPerdB, SWORD floorGain, SWORD topGain, double scale);
    SLONG Lookup(eScaling scaling, int gain) const;

    sLookupGroup mGroups[kNumberOfScalings];
};

/// The program-wide lookup: 0.1 dB steps down to -128 dB from +24 dB (2^27), +18 dB (2^28) and
/// +6 dB (2^30). Built on first use, at the latest by the audio start-up build, so it exists
/// before any unit object whatever order the program's statics are initialised in; destroyed at
/// exit. Any thread.
const cCoeffLookup& GetProgramCoeffLookup();

#define COEFF_LOOKUP (GetProgramCoeffLookup())
