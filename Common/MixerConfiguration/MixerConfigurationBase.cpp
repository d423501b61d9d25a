/*
 * Answers questions about a mix matrix in which the zones take the lowest mixes and the crossover
 * ways are stacked above them, and writes that layout into two message payloads. The base class
 * reads and copies through four table pointers and treats a null one as empty; cMixerConfiguration
 * allocates the tables and aims the pointers at them before its setters can write.
 * GetCrossoverTotal and GetMixNumberForXOver walk the zones by the same rule, taking a stereo pair
 * in one step through its left zone, so a change to one walk has to be made in the other.
 */
#include "Common/MixerConfiguration/MixerConfigurationBase.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstring>

cMixerConfigurationBase::cMixerConfigurationBase(UBYTE inputs, UBYTE mixes)
    : mNumberOfInputs(inputs)
    , mNumberOfMixes(mixes)
{
}

// The table pointers stay null instead of being copied, so a new object never points into the
// other's storage.
cMixerConfigurationBase::cMixerConfigurationBase(const cMixerConfigurationBase& other)
    : mNumberOfInputs(other.mNumberOfInputs)
    , mNumberOfMixes(other.mNumberOfMixes)
{
}

cMixerConfigurationBase::~cMixerConfigurationBase() = default;

cMixerConfigurationBase& cMixerConfigurationBase::operator=(const cMixerConfigurationBase& other)
{
    // Assigning an object to itself would hand memcpy overlapping ranges, which it does not allow.
    if (&other == this)
        return *this;
    if (other.mNumberOfInputs != mNumberOfInputs || other.mNumberOfMixes != mNumberOfMixes)
        DEBUG_ERR_TRACE("Mixer configuration of %d inputs and %d mixes assigned from one of %d and %d", mNumberOfInputs,
                        mNumberOfMixes, other.mNumberOfInputs, other.mNumberOfMixes);
    // Never past the smaller side's tables.
    const int inputPairs = std::min(GetNumberOfInputPairs(), other.GetNumberOfInputPairs());
    // Copying from 32 mixes into 16, for example, takes 8 zone pairs and 16 ways; this object's
    // own counts stay as they are.
    const int zonePairs = std::min(GetNumberOfZonePairs(), other.GetNumberOfZonePairs());
    const int mixes = std::min(mNumberOfMixes, other.mNumberOfMixes);
    if (mNumberOfZones && other.mNumberOfZones)
        *mNumberOfZones = *other.mNumberOfZones;
    if (mInputStereoPairs && other.mInputStereoPairs && inputPairs > 0)
        std::memcpy(mInputStereoPairs, other.mInputStereoPairs, size_t(inputPairs));
    if (mZoneStereoPairs && other.mZoneStereoPairs && zonePairs > 0)
        std::memcpy(mZoneStereoPairs, other.mZoneStereoPairs, size_t(zonePairs));
    if (mXOverWays && other.mXOverWays && mixes > 0)
        std::memcpy(mXOverWays, other.mXOverWays, size_t(mixes));
    return *this;
}

bool cMixerConfigurationBase::IsInputStereoPair(int pair) const
{
    return mInputStereoPairs && pair >= 0 && pair < GetNumberOfInputPairs() && mInputStereoPairs[pair] != 0;
}

bool cMixerConfigurationBase::IsZoneStereoPair(int pair) const
{
    return mZoneStereoPairs && pair >= 0 && pair < GetNumberOfZonePairs() && mZoneStereoPairs[pair] != 0;
}

UBYTE cMixerConfigurationBase::GetXOverWays(int zone) const
{
    // The limit is the number of mixes, not of zones: the table has an entry for every mix, so
    // entries above the current zone count can be read as well.
    return mXOverWays && zone >= 0 && zone < mNumberOfMixes ? mXOverWays[zone] : UBYTE(0);
}

int cMixerConfigurationBase::GetCrossoverTotal() const
{
    // A stereo pair is visited once, through its left zone, whose ways give each side's.
    int total = 0;
    const int zones = GetNumberOfZones();
    for (int zone = 0; zone < zones;) {
        const bool stereo = IsZoneStereoPair(zone / 2);
        // Take 4 zones, with zones 0 and 1 a stereo pair of 2 ways and zones 2 and 3 mono with 1
        // way each: the total is 2 * 2 + 1 + 1 = 6. The right zone's own entry is not read.
        total += GetXOverWays(zone) * (stereo ? 2 : 1);
        zone += stereo ? 2 : 1;
    }
    return total;
}

bool cMixerConfigurationBase::IsConfigValid() const
{
    const int zones = GetNumberOfZones();
    if (zones > mNumberOfMixes)
        return false;
    if (zones == 0)
        return true;
    // With 16 mixes and 4 zones, up to 12 mixes can carry ways. The first test has already ruled
    // out a negative difference.
    return GetCrossoverTotal() <= mNumberOfMixes - zones;
}

// With 4 zones, of which 0 and 1 are a stereo pair of 2 ways, zone 0 gets mixes 4 and 5. For zone
// 1 the loop steps over the whole pair to 8, and taking 2 off again gives 6 and 7; zone 2 starts
// at 8. The way must be below the zone's number of ways, or the result falls on a mix of a later
// zone.
UBYTE cMixerConfigurationBase::GetMixNumberForXOver(UBYTE zone, UBYTE way) const
{
    int mix = GetNumberOfZones();
    for (int index = 0; index < zone;) {
        const bool stereo = IsZoneStereoPair(index / 2);
        mix += GetXOverWays(index) * (stereo ? 2 : 1);
        index += stereo ? 2 : 1;
    }
    // A right zone's ways follow its left zone's.
    if (IsZoneStereoRight(zone))
        mix -= GetXOverWays(zone - 1);
    return UBYTE(mix + way);
}

void cMixerConfigurationBase::WriteZoneLayout(cVNNetMessage& message, bool flag) const
{
    message.SetLength(0);
    message.AppendDataBufferUBYTE(GetNumberOfZones());
    // Ways go out for every mix, not just for the zones, so the length depends on the number of
    // mixes alone: 16 mixes give 1 + 16 + 8 + 1 = 26 bytes, as GetZoneLayoutLength says.
    for (int mix = 0; mix < mNumberOfMixes; ++mix)
        message.AppendDataBufferUBYTE(GetXOverWays(mix));
    if (mNumberOfMixes >= 2)
        for (int pair = 0; pair < GetNumberOfZonePairs(); ++pair)
            message.AppendDataBufferUBYTE(IsZoneStereoPair(pair) ? 1 : 0);
    message.AppendDataBufferUBYTE(flag ? 1 : 0);
}

void cMixerConfigurationBase::WriteInputPairs(cVNNetMessage& message) const
{
    message.SetLength(0);
    for (int pair = 0; pair < GetNumberOfInputPairs(); ++pair)
        message.AppendDataBufferUBYTE(IsInputStereoPair(pair) ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------

cMixerConfiguration::cMixerConfiguration(UBYTE inputs, UBYTE mixes)
    : cMixerConfigurationBase(inputs, mixes)
{
    Allocate();
}

cMixerConfiguration::cMixerConfiguration(const cMixerConfiguration& other)
    : cMixerConfigurationBase(other)
{
    Allocate();
    // This must follow Allocate: the assignment skips tables that are still null, and the base
    // copy constructor took over only the counts.
    cMixerConfigurationBase::operator=(other);
}

cMixerConfiguration::~cMixerConfiguration() = default;

cMixerConfiguration& cMixerConfiguration::operator=(const cMixerConfigurationBase& other)
{
    cMixerConfigurationBase::operator=(other);
    return *this;
}

// Needed beside the form above, because the compiler's own copy assignment would be deleted on
// account of the unique_ptr members.
cMixerConfiguration& cMixerConfiguration::operator=(const cMixerConfiguration& other)
{
    cMixerConfigurationBase::operator=(other);
    return *this;
}

void cMixerConfiguration::Allocate()
{
    // Value-initialised: no zones, no pairs, no ways. One byte at least, so each is a table.
    mZonesCell = std::make_unique<UBYTE[]>(1);
    mInputPairsTable = std::make_unique<UBYTE[]>(std::max(1, int(GetNumberOfInputPairs())));
    mZonePairsTable = std::make_unique<UBYTE[]>(std::max(1, int(GetNumberOfZonePairs())));
    mWaysTable = std::make_unique<UBYTE[]>(std::max(1, int(mNumberOfMixes)));
    // The base's pointers refer to the arrays owned here, so replacing an array means setting its
    // pointer again.
    mNumberOfZones = mZonesCell.get();
    mInputStereoPairs = mInputPairsTable.get();
    mZoneStereoPairs = mZonePairsTable.get();
    mXOverWays = mWaysTable.get();
}

bool cMixerConfiguration::SetInputStereoPair(int pair, bool stereo)
{
    if (pair < 0 || pair >= GetNumberOfInputPairs())
        return false;
    mInputStereoPairs[pair] = stereo ? 1 : 0;
    return true;
}

bool cMixerConfiguration::SetZoneStereoPair(int pair, bool stereo)
{
    if (pair < 0 || pair >= GetNumberOfZonePairs())
        return false;
    mZoneStereoPairs[pair] = stereo ? 1 : 0;
    return true;
}

bool cMixerConfiguration::SetXOverWays(int zone, UBYTE ways)
{
    if (zone < 0 || zone >= mNumberOfMixes)
        return false;
    // The value is stored as given; IsConfigValid tells whether all the ways fit.
    mXOverWays[zone] = ways;
    return true;
}
