#pragma once

#include "UnitFirmware/Core/Features/Playback/Playback.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>

#include <memory>

class QFile;

/// One player of the 64-channel unit: an external player process bound to an ALSA plug and
/// driven through a control file with one-character commands. Owned by the 64-channel playback
/// manager (which creates none here: the unit has no player process); Syscall thread.
class cPlaybackSlot
{
public:
    cPlaybackSlot(UBYTE index, UWORD track, cPlayback::eChannel channel, bool splitMono, const QString& path);
    virtual ~cPlaybackSlot();
    cPlaybackSlot(const cPlaybackSlot&) = delete;
    cPlaybackSlot& operator=(const cPlaybackSlot&) = delete;

    /// Opens the player's control file for writing; false when it cannot be opened.
    bool OpenControlFile(const QString& path);

    void Play();
    void Pause();
    /// Asks the player to quit; the slot turns Idle only when Tick sees the player end.
    void Stop();
    void RequestStateChange(cPlayback::ePlaybackState state);
    /// Notices the end of the player process.
    void Tick();

    /// The plug a player of this channel mode uses; empty, reported, for a mode without one.
    static QString AlsaPlugString(cPlayback::eChannel channel, bool splitMono);

    UBYTE Index() const { return mIndex; }
    UWORD Track() const { return mTrack; }
    cPlayback::eChannel Channel() const { return mChannel; }
    cPlayback::ePlaybackState State() const { return mState; }
    QString Name() const { return mName; }

private:
    void SendCommand(const char* command);

    UBYTE mIndex;
    UWORD mTrack;
    cPlayback::eChannel mChannel;
    cPlayback::ePlaybackState mState = cPlayback::Playing;
    QString mName;
    std::unique_ptr<QFile> mControlFile;
};
