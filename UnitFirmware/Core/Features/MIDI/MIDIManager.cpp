/*
 * Splits two MIDI byte streams into messages, offers each to a virtual handler and passes on what
 * no handler takes. Bytes from the port are fetched on the tick and parsed one at a time, with
 * state kept between ticks; untaken messages are gathered in an echo for the subscribers. Off-node
 * messages are walked in one go, and untaken ones are sent to the port. Both directions share the
 * channel message dispatch and the exclusive buffer, which must be filled together with its length
 * before ProcessSysex is called.
 */
#include "UnitFirmware/Core/Features/MIDI/MIDIManager.h"

#include "UnitFirmware/Core/Features/MIDI/AbstractMIDISendReceiver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/EventLogger.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr UBYTE kSysEx = 0xF0;
constexpr UBYTE kEndOfExclusive = 0xF7;

bool IsStatus(UBYTE byte)
{
    return (byte & 0x80) != 0;
}

/// Data bytes a channel message of this status takes.
int ChannelDataLength(UBYTE status)
{
    // The low four bits are the channel and do not affect the length: 0xC5 is a program change
    // with one data byte, 0x93 a note on with two.
    const UBYTE kind = UBYTE(status & 0xF0);
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

} // namespace

cMIDIManager::cMIDIManager(const char* name, cAbstractMIDISendReceiver* port, UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
    , mPort(port)
{
    mEchoMessage.SetConnectionId(0xFFFF);
    mEchoMessage.SetDestination(0xFFFF);
    mEchoMessage.SetMethod(kOffNodeOut);
    mEchoMessage.SetMinCapacity(kEchoReserve);
    mEchoMessage.SetLength(0);
    // Without a port the tick has nothing to fetch; a subclass with work asks for its tick.
    if (!mPort)
        SetTicksOnRequest();
}

cMIDIManager::~cMIDIManager()
{
    Unregister();
}

// The length includes the status byte, so 0xF2 with its two data bytes gives 3. The undefined 0xF4
// and 0xF5 give 0, which the port parser treats as complete at once.
UBYTE cMIDIManager::GetExpectedSysCommonLength(UBYTE status)
{
    switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: return 1;
    default: return 0;
    }
}

void cMIDIManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Both off-node methods are parsed in the same way; other methods belong to the base class.
    if (method != kOffNodeOut && method != kOffNodeIn) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    OffNodeMessage(message);
    // Passed on whatever the handlers took.
    InformOtherObjects(message);
}

void cMIDIManager::ActionTick()
{
    if (IsClosed() || !mPort)
        return;
    UWORD received = mPort->GetData(mReceiveBuffer);
    if (received > kBufferSize)
        received = kBufferSize; // a port never hands more than the buffer holds
    mEchoMessage.SetMethod(kOffNodeOut);
    mEchoMessage.SetSource(mHandle);
    for (UWORD i = 0; i < received; ++i)
        ProcessMessage(mReceiveBuffer[i]);
    // Whatever is still gathered goes out at the end of the tick, so an untaken message never
    // waits for later bytes to arrive.
    if (mEchoCount != 0)
        SendEcho();
}

// Sends the gathered bytes as one message and empties it. The count and the message length are
// reset together, because EchoOffNodeMessage decides by the count when to send.
void cMIDIManager::SendEcho()
{
    mEchoMessage.SetConnectionId(0xFFFF);
    mEchoMessage.SetDestination(0xFFFF);
    mEchoMessage.SetSource(mHandle);
    mEchoMessage.SetMethod(kOffNodeOut);
    InformOtherObjects(mEchoMessage);
    mEchoMessage.SetLength(0);
    mEchoCount = 0;
}

void cMIDIManager::EchoOffNodeMessage()
{
    // The gathered bytes are sent first when the new message would bring them to the limit. That
    // keeps the order and never splits a MIDI message between two echoes.
    if (ULONG(mEchoCount) + mMessageCount >= kEchoLimit)
        SendEcho();
    mEchoMessage.AppendDataBufferUBYTES(mMessageBuffer, mMessageCount);
    mEchoCount = mEchoMessage.GetLength();
}

// Uses a message of its own, so a real-time byte can go out in the middle of a tick without
// disturbing the echo being gathered.
void cMIDIManager::SendOffNodeMessage(const UBYTE* data, UWORD length)
{
    mOutgoingMessage.SetConnectionId(0xFFFF);
    mOutgoingMessage.SetDestination(0xFFFF);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(kOffNodeOut);
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTES(data, length);
    InformOtherObjects(mOutgoingMessage);
}

void cMIDIManager::TxMIDIData(UBYTE* data, UWORD length)
{
    // Without a port, or with nothing to send, the bytes are dropped silently.
    if (mPort && length > 0)
        mPort->SendData(data, length);
}

void cMIDIManager::DropOverlongExclusive(const char* where)
{
    DEBUG_ERR_TRACE("MIDI exclusive message %s longer than %d bytes dropped, Object Name: \"%s\"", where,
                    int(kBufferSize), NameText());
}

bool cMIDIManager::MIDIChannelIsValid(UBYTE status)
{
    return MIDIChannelIsBaseChannel(status);
}

// Returns true only when a handler took the message. A message on another channel also gives
// false, so the caller passes it on just like one the handler declined. The flag for the off-node
// direction reaches only the control change handler.
bool cMIDIManager::OfferChannelMessage(UBYTE status, UBYTE first, UBYTE second, bool fromOffNode)
{
    const UBYTE channel = GetMIDIChannel(status);
    switch (status & 0xF0) {
    // Program changes are tied to the base channel directly, whereas the other kinds ask
    // MIDIChannelIsValid. The handler is therefore not given a channel.
    case 0xC0: return MIDIChannelIsBaseChannel(status) && ProcessProgramChange(first);
    case 0x80: return MIDIChannelIsValid(status) && ProcessNoteOff(channel, first, second);
    case 0x90: return MIDIChannelIsValid(status) && ProcessNoteOn(channel, first, second);
    case 0xA0: return MIDIChannelIsValid(status) && ProcessPolyphonicKeyPressure(channel, first, second);
    case 0xB0: return MIDIChannelIsValid(status) && ProcessControlChange(channel, first, second, fromOffNode);
    case 0xD0: return MIDIChannelIsValid(status) && ProcessChannelPressure(channel, first);
    case 0xE0: return MIDIChannelIsValid(status) && ProcessPitchChange(channel, first, second);
    default: return false;
    }
}

// ---- The port parser ----

void cMIDIManager::ProcessMessage(UBYTE byte)
{
    if (byte >= 0xF8) {
        // Real-time: at once, leaving the message being collected alone.
        if (!SystemRealtime(byte))
            SendOffNodeMessage(&byte, 1);
        return;
    }
    // A channel status starts a new message and abandons an unfinished one, which is neither
    // handled nor echoed. It stays in place 0 of the buffer as the running status for the data
    // bytes that follow.
    if (byte >= 0x80 && byte <= 0xEF) {
        mMessageBuffer[0] = byte;
        mMessageCount = 1;
        mInExclusive = mInSystemCommon = mExclusiveOverflow = false;
        return;
    }
    if (byte == kSysEx) {
        mInExclusive = true;
        mInSystemCommon = mExclusiveOverflow = false;
        mMessageBuffer[0] = kSysEx;
        mMessageCount = 1;
        return;
    }
    if (byte == kEndOfExclusive) {
        if (!mInExclusive && !mExclusiveOverflow)
            return; // a stray F7 ends nothing: the message before it is no exclusive message
        // Closing the message needs one free place for the F7. A full buffer counts as overlong,
        // so the write below stays within bounds.
        const bool overflow = mExclusiveOverflow || mMessageCount >= kBufferSize;
        mInExclusive = mExclusiveOverflow = false;
        if (overflow) {
            // Its start is lost: neither handled nor passed on.
            DropOverlongExclusive("from the port");
            return;
        }
        mMessageBuffer[mMessageCount++] = kEndOfExclusive;
        // The handler finds the message in the exclusive buffer whichever parser collected it. The
        // original stays in mMessageBuffer, from where the echo is taken if the handler declines.
        std::memcpy(mExclusiveBuffer, mMessageBuffer, mMessageCount);
        mExclusiveLength = mMessageCount;
        if (!ProcessSysex())
            EchoOffNodeMessage();
        return;
    }
    if (byte >= 0xF1 && byte <= 0xF6) {
        mMessageBuffer[0] = byte;
        mMessageCount = 1;
        mInExclusive = mExclusiveOverflow = false;
        mInSystemCommon = true;
        mExpectedLength = GetExpectedSysCommonLength(byte);
        if (mExpectedLength <= 1) {
            // F4, F5 and the tune request are complete at once, passed on unhandled.
            EchoOffNodeMessage();
            mInSystemCommon = false;
        }
        return;
    }
    // A data byte.
    const UBYTE status = mMessageBuffer[0];
    // A real status has its top bit set, so 0 in the first place means that none has arrived yet.
    // Data bytes are skipped until one does.
    if (status == 0)
        return;
    if (mInExclusive) {
        mMessageBuffer[mMessageCount++] = byte;
        // Collecting stops as soon as the buffer is full. The overflow flag remembers this for the
        // F7, and further data bytes are ignored below because the status is still 0xF0.
        if (mMessageCount >= kBufferSize) {
            mInExclusive = false;
            mExclusiveOverflow = true;
        }
        return;
    }
    if (mInSystemCommon) {
        mMessageBuffer[mMessageCount++] = byte;
        // For 0xF2 the expected length is 3: the status makes the count 1, and the second data
        // byte completes the message.
        if (mMessageCount >= mExpectedLength) {
            if (!ProcessSysCommon())
                EchoOffNodeMessage();
            mInSystemCommon = false;
            mMessageCount = 1;
        }
        return;
    }
    if (status >= 0xF0)
        return; // after an exclusive or system common message ended
    mMessageBuffer[mMessageCount++] = byte;
    if (mMessageCount < 1 + ChannelDataLength(status))
        return;
    // A message with one data byte passes 0 as the second, because place 2 may still hold a byte
    // of an earlier message.
    if (!OfferChannelMessage(status, mMessageBuffer[1], mMessageCount > 2 ? mMessageBuffer[2] : 0, false))
        EchoOffNodeMessage();
    // Keeps the status and drops the data, which is how running status works: after 90 3C 40, the
    // bytes 3E 40 alone make another complete note on. If that is echoed, its status goes out with
    // it.
    mMessageCount = 1;
}

bool cMIDIManager::ProcessSysCommon()
{
    switch (mMessageBuffer[0]) {
    case 0xF1: return ProcessMTCQFrame(mMessageBuffer[1]);
    case 0xF2: return ProcessSongPositionPointer(mMessageBuffer[1], mMessageBuffer[2]);
    case 0xF3: return ProcessSongSelect(mMessageBuffer[1]);
    case 0xF6: return TuneRequest();
    default: return false;
    }
}

// ---- The off-node parser ----

int cMIDIManager::OffNodeExclusive(const UBYTE* data, int length, int start)
{
    // The start is the index of the F0. The result is where the walk goes on: behind the F7, at
    // the status that cut the message short, or at the end of the data.
    int position = start + 1;
    int count = 1;
    bool overflow = false;
    mExclusiveBuffer[0] = kSysEx;
    // The bytes are walked to the end even after an overflow, so the rest of an overlong message
    // is not mistaken for something else.
    while (position < length && !IsStatus(data[position])) {
        // One place is kept for the F7.
        if (count < kBufferSize - 1)
            mExclusiveBuffer[count++] = data[position];
        else
            overflow = true;
        ++position;
    }
    if (position >= length) {
        if (overflow)
            DropOverlongExclusive("in an off-node message");
        else
            TxMIDIData(mExclusiveBuffer, UWORD(count)); // the partial message, unchanged
        return position;
    }
    if (data[position] != kEndOfExclusive)
        return position; // cut short by another status: dropped, the walk goes on there
    ++position;
    if (overflow) {
        DropOverlongExclusive("in an off-node message");
        return position;
    }
    mExclusiveBuffer[count++] = kEndOfExclusive;
    mExclusiveLength = UWORD(count);
    if (!ProcessSysex())
        TxMIDIData(mExclusiveBuffer, UWORD(count));
    return position;
}

void cMIDIManager::OffNodeMessage(cVNNetMessage& message)
{
    if (IsClosed() || message.GetLength() == 0)
        return;
    UBYTE* data = message.GetDataBuffer();
    const int length = message.GetLength();
    UBYTE status = 0;
    int position = 0;
    while (position < length) {
        // Marks the first byte of this message, so an untaken one can be sent on from there to the
        // position reached after its data.
        const int start = position;
        const UBYTE byte = data[position];
        const bool isStatus = IsStatus(byte);
        if (isStatus) {
            status = byte;
            ++position;
        } else if (status == 0) {
            return; // data before any status
        }
        // A data byte in first place reuses the last status. In 90 3C 40 3E 40 the second turn
        // starts at index 3 with status still 0x90 and takes 3E 40 as its data.
        if (status < 0xF0) {
            const int needed = ChannelDataLength(status);
            // A channel message cut off by the end of the data is dropped, and nothing is kept for
            // the next off-node message.
            if (position + needed > length)
                return;
            bool complete = true;
            for (int i = 0; i < needed; ++i)
                if (IsStatus(data[position + i])) {
                    // A status inside the message cuts it short: the walk goes on there.
                    position += i;
                    complete = false;
                    break;
                }
            if (!complete)
                continue;
            const UBYTE first = data[position];
            const UBYTE second = needed > 1 ? data[position + 1] : 0;
            position += needed;
            if (!OfferChannelMessage(status, first, second, true))
                TxMIDIData(data + start, UWORD(position - start));
            continue;
        }
        switch (status) {
        case kSysEx:
            if (!isStatus) {
                ++position; // cannot happen: an exclusive message ends at a status byte
                break;
            }
            position = OffNodeExclusive(data, length, start);
            // Its F7 (or the status that cut it short) is the current status now.
            status = data[position - 1] == kEndOfExclusive ? kEndOfExclusive : status;
            break;
        case 0xF1:
        case 0xF2:
        case 0xF3: {
            const int needed = status == 0xF2 ? 2 : 1;
            if (position + needed > length)
                return;
            if (IsStatus(data[position]) || (needed == 2 && IsStatus(data[position + 1]))) {
                // Moves to the status that interrupted the data: in F2 10 90 the 10 is skipped and
                // the walk goes on at 90.
                position += IsStatus(data[position]) ? 0 : 1;
                continue;
            }
            const UBYTE first = data[position];
            const UBYTE second = needed > 1 ? data[position + 1] : 0;
            position += needed;
            const bool taken = status == 0xF1   ? ProcessMTCQFrame(first)
                               : status == 0xF3 ? ProcessSongSelect(first)
                                                : ProcessSongPositionPointer(first, second);
            if (!taken)
                TxMIDIData(data + start, UWORD(position - start));
            break;
        }
        case 0xF4:
        case 0xF5:
        case 0xF9:
        case 0xFD: {
            // An undefined status is skipped by itself, with the data bytes that follow it (as the
            // port parser skips them): what comes after it must not depend on how the stream
            // was cut into messages.
            if (!isStatus) {
                ++position;
                break;
            }
            char text[48];
            std::snprintf(text, sizeof(text), "Invalid MIDI status byte: 0x%X", unsigned(status));
            // Reported once per undefined status, since the data bytes behind it leave through the
            // branch above. Without a logger there is no report.
            if (cEventLogger* logger = cEventLogger::InstanceOrNull())
                logger->EventLoggerReportExplicitErrorEvent(text);
            break;
        }
        default: {
            // One-byte messages: F6, a stray F7 and the real-time bytes; a data byte repeats them.
            if (!isStatus)
                ++position;
            // A stray F7, or a data byte behind the end of an exclusive message, is skipped and
            // not sent to the port.
            if (status == kEndOfExclusive)
                break;
            const bool taken = status == 0xF6 ? TuneRequest() : SystemRealtime(status);
            if (!taken) {
                UBYTE one = status;
                TxMIDIData(&one, 1);
            }
            break;
        }
        }
    }
}

// ---- The handlers: the base takes nothing ----

bool cMIDIManager::ProcessNoteOff(UBYTE, UBYTE, UBYTE)
{
    // Returning false here and in the handlers below means not taken: the message is passed on, to
    // the subscribers if it came from the port and to the port if it came from off-node. An
    // override returns true to stop that.
    return false;
}

bool cMIDIManager::ProcessNoteOn(UBYTE, UBYTE, UBYTE)
{
    // A note on with velocity 0, which MIDI defines as a note off, arrives here unchanged, so an
    // override has to deal with it itself.
    return false;
}

bool cMIDIManager::ProcessPolyphonicKeyPressure(UBYTE, UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessControlChange(UBYTE, UBYTE, UBYTE, bool)
{
    // The last argument is true for a message from off-node and false for one from the port.
    return false;
}

bool cMIDIManager::ProcessProgramChange(UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessChannelPressure(UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessPitchChange(UBYTE, UBYTE, UBYTE)
{
    // The two bytes come in the order received, and MIDI sends the low seven bits first: 10 01 in
    // hexadecimal stands for 1 * 128 + 16 = 144. The song position pointer is built the same way.
    return false;
}

bool cMIDIManager::ProcessMTCQFrame(UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessSongPositionPointer(UBYTE, UBYTE)
{
    return false;
}

bool cMIDIManager::ProcessSongSelect(UBYTE)
{
    return false;
}

bool cMIDIManager::TuneRequest()
{
    return false;
}

bool cMIDIManager::SystemRealtime(UBYTE)
{
    // May be called while the port parser is in the middle of another message, so an override must
    // not touch the message buffer or its count.
    return false;
}

bool cMIDIManager::ProcessSysex()
{
    // Takes no arguments: the message is in mExclusiveBuffer, with mExclusiveLength counting both
    // the F0 and the F7. The next exclusive message from either direction overwrites it, so an
    // override must copy what it wants to keep.
    return false;
}
