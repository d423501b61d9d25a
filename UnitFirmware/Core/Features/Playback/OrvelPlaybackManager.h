#pragma once

#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"

#include <array>
#include <memory>

class cPlaybackSlot;

/// The 64-channel unit's "Playback Manager": three player slots, reported as parameter 4098.
/// The unit has no player process here, so no slot is ever created and nothing plays. Owned by
/// the unit's root; Syscall thread.
class cOrvelPlaybackManager : public cPlaybackManager
{
public:
    static constexpr int kNumberOfSlots = 3;

    explicit cOrvelPlaybackManager(cNonVolatileStorageManager& storage, const QString& audioFolder = QString());
    ~cOrvelPlaybackManager() override;

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void StartPlaying(cPlayback::eChannel channel, UWORD track) override;
    void StopAllSlots() override;
    void RequestChangePlaybackState(UBYTE slot, cPlayback::ePlaybackState state) override;

    /// The state message of a slot.
    void PackPlaybackStateMessage(cVNNetMessage& message, UBYTE slot) const;
    void InformPlaybackState(UBYTE slot);
    const cPlaybackSlot* Slot(UBYTE slot) const;

private:
    std::array<std::unique_ptr<cPlaybackSlot>, kNumberOfSlots> mSlots;
};
