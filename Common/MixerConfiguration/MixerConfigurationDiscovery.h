#pragma once

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/NetObject.h"

#include <memory>

/// A live copy of a unit's "Mixer Configuration", kept in ordinary memory and followed through
/// two-way synchronous links to the unit's object; subclasses hear of each change through the
/// hooks. Owned by whoever makes it (under the poll lock off the Syscall thread); its messages
/// and hooks run on the Syscall thread.
class cMixerConfigurationDiscovery : public cMixerConfigurationBase, public cNetObject
{
public:
    /// Registers under ownName (two parameters, no ticks), clears the tables and links to the
    /// configuration of unitName (an empty name: the unit in this process).
    cMixerConfigurationDiscovery(const char* unitName, const char* ownName, UBYTE inputs, UBYTE mixes);
    ~cMixerConfigurationDiscovery() override;

    void EntrypointMessage(cVNNetMessage& message) override;

    // Hooks for subclasses; nothing here.
    virtual void NumberOfZonesChanged(UBYTE oldZones, UBYTE newZones);
    virtual void InputStereoPairChanged(UBYTE pair);
    virtual void ZoneStereoPairChanged(UBYTE pair);
    virtual void XOverWaysChanged();

    /// Queues the two links (zone layout, input pairs) to the unit's object.
    void CreateAssignments(const char* unitName);
    /// A zone layout from the unit; its flag byte is ignored. False, reported, when it is
    /// shorter than the layout: nothing changes.
    bool SetNumberOfZonesZoneStereoPairsAndXOverWays(const cVNNetMessage& message);
    /// Input stereo flags from the unit. False, reported, when short: nothing changes.
    bool SetInputStereoPairs(const cVNNetMessage& message);

private:
    std::unique_ptr<UBYTE[]> mZonesCell;
    std::unique_ptr<UBYTE[]> mInputPairsTable;
    std::unique_ptr<UBYTE[]> mZonePairsTable;
    std::unique_ptr<UBYTE[]> mWaysTable;
};
