#pragma once

/// The channel modes and player states every playback object shares (track store, players,
/// soft controls, the editor). Plain values; any thread.
class cPlayback
{
public:
    enum eChannel
    {
        OldMonoLeft = 0,  // first mono output, as stored by the first status version
        OldMonoRight = 1, // second mono output, first status version
        MonoLeft = 2,     // "Mono 1" of a split-mono pair
        MonoRight = 3,    // "Mono 2"
        Stereo = 4,
    };
    static constexpr int kNumberOfChannelModes = 5;

    enum ePlaybackState
    {
        Playing = 0,
        Paused = 1,
        Idle = 2,
    };
    static constexpr int kNumberOfPlaybackStates = 3;
};
