#pragma once

#include "VNNet/Core/VNTypes.h"

class cVNNetMessage;

/// One scheduled event: a time of day, the days it applies to, and what it does. Also the wire
/// record in which the unit and the editor exchange single events. Plain value; any thread.
class cScheduledEvent
{
public:
    static constexpr UBYTE kVersion1 = 1;
    static constexpr UBYTE kVersion2 = 2;
    static constexpr UWORD kMessageLength = 17;  // version 2
    static constexpr UWORD kVersion1Length = 16; // without the channel byte
    static constexpr int kDays = 7;
    static constexpr int kStereo = 4; // playback channel mode when none is given

    enum eEventType : int
    {
        eNone = 0,
        ePresetRecall = 1,
        eTrackPlayback = 2,
        eEmailLogs = 3,
    };

    bool mActive = false;
    /// After it has run the event makes itself inactive.
    bool mOnce = false;
    int mEventType = eNone;
    /// Scene number (0-based) for a recall, track number for a playback, 0 otherwise.
    UWORD mSceneOrTrack = 0;
    /// Playback channel mode (0 old mono left ... 4 stereo) for a playback.
    int mChannel = kStereo;
    /// Monday first.
    bool mDays[kDays] = {};
    UBYTE mHour = 0;
    UBYTE mMinute = 0;
    UBYTE mSecond = 0;

    void Reset() { *this = cScheduledEvent(); }
    UWORD GetMessageLength() const { return kMessageLength; }

    /// Writes the version-2 record at position (growing the message as needed) and advances it.
    void PackMessage(cVNNetMessage& message, int& position) const;
    /// The message becomes exactly the record.
    void SetLengthAndPackMessage(cVNNetMessage& message) const;
    /// Reads a record at position. A version other than 1 or 2 is reported ("Version Mismatch"),
    /// the event stays as it was and the position moves past the version byte only. A record
    /// that does not fit in the message is reported and not read (position unchanged). A
    /// version-1 record leaves the channel as it was. True when a record was read.
    bool FromMessage(const cVNNetMessage& message, int& position);
    /// Bytes of a record of version, 0 for an unknown version.
    static int RecordLength(UBYTE version);

    /// Whether the time of day exists (hour 0-23, minute and second 0-59).
    bool HasValidTime() const { return mHour < 24 && mMinute < 60 && mSecond < 60; }
    /// Seconds since midnight of the event's time.
    int SecondsOfDay() const { return mHour * 3600 + mMinute * 60 + mSecond; }

    bool operator==(const cScheduledEvent& other) const;
    bool operator!=(const cScheduledEvent& other) const { return !(*this == other); }
};
