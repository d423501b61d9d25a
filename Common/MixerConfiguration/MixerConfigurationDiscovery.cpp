/*
 * Keeps a local copy of a unit's mixer configuration up to date from two kinds of message, one
 * with the zone layout and one with the input pairs. The constructor provides zeroed tables and
 * queues a link for each kind; EntrypointMessage then passes each arriving payload to its setter.
 * The setters check the length before touching a table, store what differs and call the matching
 * hook, so a repeated payload calls none.
 */
#include "Common/MixerConfiguration/MixerConfigurationDiscovery.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

namespace {
// These numbers name both ends of each link and also select the case in EntrypointMessage, so the
// three uses must agree.
constexpr UWORD kZoneLayoutMethod = PARAMETER_BASE;
constexpr UWORD kInputPairsMethod = PARAMETER_BASE + 1;
constexpr const char* kUnitObjectName = "Mixer Configuration";
} // namespace

cMixerConfigurationDiscovery::cMixerConfigurationDiscovery(const char* unitName, const char* ownName, UBYTE inputs,
                                                           UBYTE mixes)
    : cMixerConfigurationBase(inputs, mixes)
    , cNetObject(ownName, 2, false, false)
{
    mZonesCell = std::make_unique<UBYTE[]>(1);
    mInputPairsTable = std::make_unique<UBYTE[]>(std::max(1, int(GetNumberOfInputPairs())));
    mZonePairsTable = std::make_unique<UBYTE[]>(std::max(1, int(GetNumberOfZonePairs())));
    mWaysTable = std::make_unique<UBYTE[]>(std::max(1, int(mixes)));
    // The pointers are set before the links are queued, because the setters write through them
    // without a null test. The tables start as zeros, so the first payload is compared with a
    // layout of no zones, pairs or ways.
    mNumberOfZones = mZonesCell.get();
    mInputStereoPairs = mInputPairsTable.get();
    mZoneStereoPairs = mZonePairsTable.get();
    mXOverWays = mWaysTable.get();
    CreateAssignments(unitName);
}

cMixerConfigurationDiscovery::~cMixerConfigurationDiscovery()
{
    // The body runs before the members are destroyed, so the tables still exist while the object
    // is unregistered.
    Unregister();
}

void cMixerConfigurationDiscovery::NumberOfZonesChanged(UBYTE, UBYTE) { }
void cMixerConfigurationDiscovery::InputStereoPairChanged(UBYTE) { }
void cMixerConfigurationDiscovery::ZoneStereoPairChanged(UBYTE) { }
void cMixerConfigurationDiscovery::XOverWaysChanged() { }

void cMixerConfigurationDiscovery::CreateAssignments(const char* unitName)
{
    if (!GetName())
        return; // not registered: nothing could be linked to it
    char source[sParameterLinkingCommand::kPathSize] = {};
    // A unit named "A" gives the path "A/Mixer Configuration"; an empty or null name gives "Mixer
    // Configuration" alone, without a slash.
    if (unitName && unitName[0] != '\0') {
        VNStrlcpy(source, unitName, sizeof source);
        VNStrlcat(source, "/", sizeof source);
    }
    VNStrlcat(source, kUnitObjectName, sizeof source);
    QueueParameterLink(source, kZoneLayoutMethod, GetName(), kZoneLayoutMethod, true, true);
    QueueParameterLink(source, kInputPairsMethod, GetName(), kInputPairsMethod, true, true);
}

void cMixerConfigurationDiscovery::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case kZoneLayoutMethod: SetNumberOfZonesZoneStereoPairsAndXOverWays(message); break;
    case kInputPairsMethod: SetInputStereoPairs(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

bool cMixerConfigurationDiscovery::SetNumberOfZonesZoneStereoPairsAndXOverWays(const cVNNetMessage& message)
{
    // A longer payload is accepted and its extra bytes are not read. With 16 mixes the least is 26
    // bytes: zones at 0, ways at 1 to 16, pair flags at 17 to 24 and the flag byte at 25.
    if (message.GetLength() < GetZoneLayoutLength()) {
        DEBUG_ERR_TRACE("Zone layout of %d bytes for \"%s\" is shorter than its %d bytes; ignored", message.GetLength(),
                        NameText(), GetZoneLayoutLength());
        return false;
    }
    const UBYTE oldZones = *mNumberOfZones;
    const UBYTE newZones = message.GetDataBufferUBYTE(0);
    if (newZones != oldZones) {
        *mNumberOfZones = newZones;
        // At this point the ways and zone pairs still hold their earlier values, so a hook that
        // reads them sees the old layout beside the new zone count.
        NumberOfZonesChanged(oldZones, newZones);
    }
    bool waysChanged = false;
    for (int mix = 0; mix < mNumberOfMixes; ++mix) {
        const UBYTE ways = message.GetDataBufferUBYTE(1 + mix);
        // The comparison has to come before the store below. The hook is called once after the
        // loop, when every way is in place, but before the zone pairs are updated.
        waysChanged = waysChanged || ways != mXOverWays[mix];
        mXOverWays[mix] = ways;
    }
    if (waysChanged)
        XOverWaysChanged();
    if (mNumberOfMixes >= 2) {
        for (int pair = 0; pair < GetNumberOfZonePairs(); ++pair) {
            // Reducing the byte to 0 or 1 lets it be compared with the stored flag, so two
            // different non-zero bytes do not count as a change.
            const UBYTE stereo = UBYTEToBool(message.GetDataBufferUBYTE(1 + mNumberOfMixes + pair)) ? 1 : 0;
            if (stereo != mZoneStereoPairs[pair]) {
                mZoneStereoPairs[pair] = stereo;
                ZoneStereoPairChanged(UBYTE(pair));
            }
        }
    }
    return true;
}

bool cMixerConfigurationDiscovery::SetInputStereoPairs(const cVNNetMessage& message)
{
    if (message.GetLength() < GetInputPairsLength()) {
        DEBUG_ERR_TRACE("Input pairs of %d bytes for \"%s\" are shorter than their %d bytes; ignored",
                        message.GetLength(), NameText(), GetInputPairsLength());
        return false;
    }
    for (int pair = 0; pair < GetNumberOfInputPairs(); ++pair) {
        const UBYTE stereo = UBYTEToBool(message.GetDataBufferUBYTE(pair)) ? 1 : 0;
        if (stereo != mInputStereoPairs[pair]) {
            mInputStereoPairs[pair] = stereo;
            // Called as soon as its own pair is stored; pairs with higher numbers have not been
            // updated yet.
            InputStereoPairChanged(UBYTE(pair));
        }
    }
    return true;
}
