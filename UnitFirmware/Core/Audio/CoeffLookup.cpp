/*
 * Builds one table per scaling that turns a gain in 1/256 dB into a fixed-point factor, and looks
 * gains up in it. Entries run from the top gain downwards in even steps. BuildGroup and Lookup
 * work from the same top gain, span and count, so a change to the spacing must be made in both.
 */
#include "UnitFirmware/Core/Audio/CoeffLookup.h"

#include <cmath>
#include <cstdint>

cCoeffLookup::cCoeffLookup(UWORD entriesPerdB, SWORD floorGain, SWORD topGainS4d27, SWORD topGainS3d24,
                           SWORD topGainS1d23)
{
    // 1.0 is 2^27, 2^28 and 2^30 in the three groups. A top gain must keep its result below 2^31:
    // +24 dB is a factor of about 15.85, just under the 16 that 2^27 allows.
    BuildGroup(mGroups[eS4d27], entriesPerdB, floorGain, topGainS4d27, 134217728.0);
    BuildGroup(mGroups[eS3d24], entriesPerdB, floorGain, topGainS3d24, 268435456.0);
    BuildGroup(mGroups[eS1d23], entriesPerdB, floorGain, topGainS1d23, 1073741824.0);
}

cCoeffLookup::~cCoeffLookup() = default;

void cCoeffLookup::BuildGroup(sLookupGroup& group, UWORD entriesPerdB, SWORD floorGain, SWORD topGain, double scale)
{
    // Whole dB each, truncated toward zero as the table's size always was.
    const int count = int(entriesPerdB) * (topGain / 256 - floorGain / 256);
    group.mTopGain = topGain;
    group.mGainSpan = SLONG(floorGain) - SLONG(topGain);
    group.mNumberOfEntries = count <= 0 ? UWORD(0) : count > 0xFFFF ? UWORD(0xFFFF) : UWORD(count);
    if (group.mNumberOfEntries == 0)
        return;
    group.mEntries = std::make_unique<SLONG[]>(group.mNumberOfEntries);
    for (int i = 0; i < group.mNumberOfEntries; ++i) {
        const SWORD gain = SWORD(topGain + (std::int64_t(i) * group.mGainSpan) / group.mNumberOfEntries);
        group.mEntries[i] = SLONG(std::trunc(std::pow(10.0, double(gain) / 5120.0) * scale));
    }
}

SLONG cCoeffLookup::GetEntry(eScaling scaling, int index) const
{
    const sLookupGroup& group = mGroups[scaling];
    if (index < 0 || index >= group.mNumberOfEntries)
        return 0;
    return group.mEntries[index];
}

SLONG cCoeffLookup::Lookup(eScaling scaling, int gain) const
{
    const sLookupGroup& group = mGroups[scaling];
    // An empty group has no entry to clamp to, and its span may be zero, which would break the
    // division below.
    if (gain == kGainOff || group.mNumberOfEntries == 0)
        return 0;
    // The span is negative, so gains below the top give positive indexes: with top 6144, span
    // -38912 and 1520 entries, gain 0 gives -6144 * 1520 / -38912 = 240. Gains above the top come
    // out at or below zero and take the first entry.
    const std::int64_t index = ((std::int64_t(gain) - group.mTopGain) * group.mNumberOfEntries) / group.mGainSpan;
    if (index <= 0)
        return group.mEntries[0];
    if (index >= group.mNumberOfEntries)
        return group.mEntries[group.mNumberOfEntries - 1];
    return group.mEntries[index];
}

// Ten entries per dB from -128 dB up to +24, +18 and +6 dB make 1520, 1460 and 1340 entries.
const cCoeffLookup& GetProgramCoeffLookup()
{
    // A function-local static: made by whichever first use comes first (thread-safe), never read
    // before it is whole, and destroyed after everything made before it.
    static const cCoeffLookup lookup(10, -32768, 6144, 4608, 1536);
    return lookup;
}
