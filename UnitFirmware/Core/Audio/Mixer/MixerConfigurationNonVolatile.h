#pragma once

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/NetObject.h"

#include <memory>

class cMixerConfigurationRootInterface;
class cNonVolatileStorageManager;

/// The unit's one live mixer configuration "Mixer Configuration": kept in non-volatile cells
/// between two sentinels and published as two parameters (4096 zone layout, 4097 input stereo
/// pairs). Stereo changes apply at once; a new zone layout waits until the root has stored the
/// unit's settings, unless the write asks for it immediately. Owned by the unit root, which makes
/// it before every other audio object; Syscall thread only.
class cMixerConfigurationNonVolatile : public cMixerConfigurationBase, public cNetObject
{
public:
    static constexpr UWORD kStartSentinel = 7953;
    static constexpr UWORD kEndSentinel = 30382;

    /// Registers, takes its cells in their fixed order and loads the defaults (defaultZones, no
    /// pairs, no ways) when the sentinels are wrong or the stored configuration is not valid.
    /// Mixes are limited to 64. Without a root nothing needs storing or rebuilding, so a waiting
    /// change is applied at once.
    cMixerConfigurationNonVolatile(cNonVolatileStorageManager& storage, cMixerConfigurationRootInterface* root,
                                   UBYTE inputs, UBYTE mixes, UBYTE defaultZones);
    ~cMixerConfigurationNonVolatile() override;

    /// Sets the zones and clears every pair and way; no inform, no sentinel write.
    void Reset(UBYTE zones);

    void EntrypointMessage(cVNNetMessage& message) override;
    /// A write of the zone layout. False, reported, when shorter than the layout or when it
    /// would pair zones whose ways do not fit: nothing changes then.
    bool SetNumberOfZonesZoneStereoPairsAndXOverWays(const cVNNetMessage& message);
    /// Applies input stereo flags and tells the root, without passing the message on. False,
    /// reported, when shorter than the flags: nothing changes.
    bool SetInputStereoPairs(const cVNNetMessage& message);
    /// From the root when a waiting (or immediate) change may be applied: takes the pending
    /// layout (all mono zones when it is not valid), tells the root, informs with flag 1.
    void CurrentSettingsStored(bool immediate);
    /// Sends the zone layout with flag as its last byte to every subscriber of 4096.
    void InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(bool flag);
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// False when the storage had no room: the configuration then lives only in memory.
    bool IsKeptInStorage() const { return !mFallbackCells; }

private:
    void AllocateCells(cNonVolatileStorageManager& storage);
    void WriteSentinels();
    /// Whether the live layout with these zone pairs would be valid.
    bool PendingStereoFitsLiveLayout(const UBYTE* pairs) const;

    cMixerConfigurationRootInterface* mRoot;
    UBYTE mDefaultNumberOfZones;
    UWORD* mStartSentinel = nullptr;
    UWORD* mEndSentinel = nullptr;
    // Collected by a zone-layout write until it is applied.
    UBYTE mPendingNumberOfZones = 0;
    UBYTE mPendingXOverWays[kMaxNumberOfMixes] = {};
    UBYTE mPendingZoneStereoPairs[kMaxNumberOfMixes / 2] = {};
    /// The cells in ordinary memory when the storage could not hold them.
    std::unique_ptr<UBYTE[]> mFallbackCells;
};
