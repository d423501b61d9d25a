#pragma once

#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"

#include <array>

class cAudioPlayback;

/// The 32/16-channel units' "Playback Manager": plays through the two players of the playback
/// engine that the unit's clock control owns, and reports each player's track and state as
/// parameter 4098. Owned by the unit's root; Syscall thread.
class cPemblePlaybackManager : public cPlaybackManager
{
public:
    static constexpr int kNumberOfPlayers = 2;

    struct sPlayer
    {
        cPlayback::ePlaybackState mReportedState = cPlayback::Idle;
        cPlayback::eChannel mChannel = cPlayback::Stereo;
        UWORD mTrack = 0;
        QString mName;
    };

    /// Borrows the engine, which outlives the manager.
    cPemblePlaybackManager(cNonVolatileStorageManager& storage, cAudioPlayback& engine,
                           const QString& audioFolder = QString());
    ~cPemblePlaybackManager() override;

    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void StartPlaying(cPlayback::eChannel channel, UWORD track) override;
    void StopAllSlots() override;
    void RequestChangePlaybackState(UBYTE slot, cPlayback::ePlaybackState state) override;

    const sPlayer& Player(int player) const { return mPlayers[size_t(player)]; }

private:
    void InformPlayer(UBYTE player, cPlayback::ePlaybackState state);

    cAudioPlayback& mEngine;
    std::array<sPlayer, kNumberOfPlayers> mPlayers;
};
