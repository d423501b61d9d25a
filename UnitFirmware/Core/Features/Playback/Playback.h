#pragma once

#include <QtCore/QObject>

/// The channel modes and player states every playback object shares (track store, players,
/// soft controls, the editor; the editor's pages know them as "Playback"). Plain values; any
/// thread.
class cPlayback
{
    Q_GADGET

public:
    enum eChannel
    {
        OldMonoLeft = 0,  // first mono output, as stored by the first status version
        OldMonoRight = 1, // second mono output, first status version
        MonoLeft = 2,     // "Mono 1" of a split-mono pair
        MonoRight = 3,    // "Mono 2"
        Stereo = 4,
    };
    Q_ENUM(eChannel)
    static constexpr int kNumberOfChannelModes = 5;

    enum ePlaybackState
    {
        Playing = 0,
        Paused = 1,
        Idle = 2,
    };
    Q_ENUM(ePlaybackState)
    static constexpr int kNumberOfPlaybackStates = 3;
};
