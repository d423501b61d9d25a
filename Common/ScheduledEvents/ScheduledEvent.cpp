/*
 * Turns a scheduled event into its wire record and back, and compares two events field by field.
 * Writing uses the version-2 layout, while reading accepts version 1 as well, whose record lacks
 * the channel byte. Both directions walk the same field order with a running offset, so a change
 * to one has to be matched in the other and in the record lengths.
 */
#include "Common/ScheduledEvents/ScheduledEvent.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

// The 0 for an unknown version is also FromMessage's test for a record it cannot read.
int cScheduledEvent::RecordLength(UBYTE version)
{
    switch (version) {
    case kVersion1: return kVersion1Length;
    case kVersion2: return kMessageLength;
    default: return 0;
    }
}

void cScheduledEvent::PackMessage(cVNNetMessage& message, int& position) const
{
    // Keeps position + 17 within the UWORD cast below, so 65518 is the last position accepted. A
    // refusal leaves position where it was, which is all the caller gets to notice it by.
    if (position < 0 || position + kMessageLength > 65535)
        return;
    if (message.GetLength() < position + kMessageLength && !message.ExtendLength(UWORD(position + kMessageLength)))
        return;
    int at = position;
    message.SetDataBufferUBYTE(kVersion2, at++);
    message.SetDataBufferUBYTE(BoolToUBYTE(mActive), at++);
    message.SetDataBufferUBYTE(BoolToUBYTE(mOnce), at++);
    message.SetDataBufferUBYTE(UBYTE(mEventType), at++);
    message.SetDataBufferUWORD(mSceneOrTrack, at);
    at += 2;
    message.SetDataBufferUBYTE(UBYTE(mChannel), at++);
    for (bool day : mDays)
        message.SetDataBufferUBYTE(BoolToUBYTE(day), at++);
    message.SetDataBufferUBYTE(mHour, at++);
    message.SetDataBufferUBYTE(mMinute, at++);
    message.SetDataBufferUBYTE(mSecond, at++);
    position = at;
}

void cScheduledEvent::SetLengthAndPackMessage(cVNNetMessage& message) const
{
    message.SetLength(kMessageLength);
    int position = 0;
    PackMessage(message, position);
}

bool cScheduledEvent::FromMessage(const cVNNetMessage& message, int& position)
{
    if (position < 0 || position >= message.GetLength()) {
        DEBUG_ERR_TRACE("Scheduled event record missing at byte %d of %u", position, unsigned(message.GetLength()));
        return false;
    }
    const UBYTE version = message.GetDataBufferUBYTE(position);
    const int length = RecordLength(version);
    if (length == 0) {
        DEBUG_ERR_TRACE("Version Mismatch");
        // With the version unknown the record's length is unknown too, so there is nothing more to
        // skip by.
        ++position;
        return false;
    }
    if (position + length > message.GetLength()) {
        DEBUG_ERR_TRACE("Scheduled event record of %d bytes cut short at %u bytes", length,
                        unsigned(message.GetLength() - position));
        return false;
    }
    // Fields are assigned only after the version and length checks, so a refused record never
    // leaves a half-read event.
    int at = position + 1;
    mActive = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    mOnce = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    mEventType = message.GetDataBufferUBYTE(at++);
    mSceneOrTrack = message.GetDataBufferUWORD(at);
    at += 2;
    // Version 1 has no byte here: its days start at offset 6 of the record, those of version 2 at
    // offset 7.
    if (version == kVersion2)
        mChannel = message.GetDataBufferUBYTE(at++);
    for (bool& day : mDays)
        day = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    mHour = message.GetDataBufferUBYTE(at++);
    mMinute = message.GetDataBufferUBYTE(at++);
    mSecond = message.GetDataBufferUBYTE(at++);
    position = at;
    return true;
}

bool cScheduledEvent::operator==(const cScheduledEvent& other) const
{
    for (int d = 0; d < kDays; ++d)
        if (mDays[d] != other.mDays[d])
            return false;
    return mActive == other.mActive && mOnce == other.mOnce && mEventType == other.mEventType &&
           mSceneOrTrack == other.mSceneOrTrack && mChannel == other.mChannel && mHour == other.mHour &&
           mMinute == other.mMinute && mSecond == other.mSecond;
}
