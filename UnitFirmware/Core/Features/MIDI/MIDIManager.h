#pragma once

#include "VNNet/Core/NetObject.h"

#include <atomic>

class cAbstractMIDISendReceiver;

/// Joins a MIDI byte stream to the message network: bytes from a port (if any) and off-node
/// messages (raw MIDI bytes at parameters 4096 and 4097) are cut into whole MIDI messages, each
/// offered to a virtual handler; what no handler takes is passed on: the port's messages to the
/// subscribers of 4096 (batched once a tick), the off-node messages out of the port. The base
/// takes nothing. Syscall thread; the closed flag may be written from the port owner's thread.
class cMIDIManager : public cNetObject
{
public:
    static constexpr UWORD kBufferSize = 1024;
    static constexpr UWORD kOffNodeOut = 4096;
    static constexpr UWORD kOffNodeIn = 4097;
    /// The batch of passed-on port messages is sent early when it would reach this.
    static constexpr UWORD kEchoLimit = 40000;
    static constexpr UWORD kEchoReserve = 2048;

    /// port may be null (not owned); numberOfParameters is 2 for a relay, 4 for the unit's.
    cMIDIManager(const char* name, cAbstractMIDISendReceiver* port, UWORD numberOfParameters);
    ~cMIDIManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;

    /// The port parser: one byte from the port.
    virtual void ProcessMessage(UBYTE byte);
    // The handlers: true when the message was taken. The base takes nothing.
    virtual bool ProcessNoteOff(UBYTE channel, UBYTE note, UBYTE velocity);
    virtual bool ProcessNoteOn(UBYTE channel, UBYTE note, UBYTE velocity);
    virtual bool ProcessPolyphonicKeyPressure(UBYTE channel, UBYTE note, UBYTE pressure);
    virtual bool ProcessControlChange(UBYTE channel, UBYTE controller, UBYTE value, bool fromOffNode);
    virtual bool ProcessProgramChange(UBYTE program);
    virtual bool ProcessChannelPressure(UBYTE channel, UBYTE pressure);
    virtual bool ProcessPitchChange(UBYTE channel, UBYTE lsb, UBYTE msb);
    virtual bool ProcessMTCQFrame(UBYTE data);
    virtual bool ProcessSongPositionPointer(UBYTE lsb, UBYTE msb);
    virtual bool ProcessSongSelect(UBYTE song);
    virtual bool TuneRequest();
    virtual bool SystemRealtime(UBYTE status);
    /// A complete exclusive message, F0 to F7, in the exclusive buffer.
    virtual bool ProcessSysex();
    /// A complete F1, F2, F3 or F6 in the message buffer.
    virtual bool ProcessSysCommon();
    /// Bytes for the port; nothing without one.
    virtual void TxMIDIData(UBYTE* data, UWORD length);
    /// The off-node parser.
    virtual void OffNodeMessage(cVNNetMessage& message);
    virtual bool MIDIChannelIsValid(UBYTE status);

    static UBYTE GetMIDIChannel(UBYTE status) { return UBYTE(status & 0x0F); }
    bool MIDIChannelIsBaseChannel(UBYTE status) const { return GetMIDIChannel(status) == mBaseChannel; }
    /// Length of a system common message, status byte included; 0 outside F1-F6.
    static UBYTE GetExpectedSysCommonLength(UBYTE status);
    /// Sends the bytes to the subscribers of 4096 at once.
    void SendOffNodeMessage(const UBYTE* data, UWORD length);

    /// Set by the port's owner when the port has gone: ticks and off-node messages do nothing.
    void SetClosed(bool closed) { mClosed.store(closed, std::memory_order_release); }
    bool IsClosed() const { return mClosed.load(std::memory_order_acquire); }
    UBYTE GetBaseChannel() const { return mBaseChannel; }

protected:
    /// Appends the message buffer to the batch of passed-on port messages.
    void EchoOffNodeMessage();
    /// The complete exclusive message, F0 to F7; for the handlers.
    const UBYTE* ExclusiveBuffer() const { return mExclusiveBuffer; }
    UWORD ExclusiveLength() const { return mExclusiveLength; }

    UBYTE mBaseChannel = 0;

private:
    /// Offers a complete channel message; true when taken.
    bool OfferChannelMessage(UBYTE status, UBYTE first, UBYTE second, bool fromOffNode);
    void SendEcho();
    void DropOverlongExclusive(const char* where);
    /// The off-node walk over an exclusive message whose F0 is at start; returns where the
    /// walk goes on.
    int OffNodeExclusive(const UBYTE* data, int length, int start);

    cAbstractMIDISendReceiver* mPort;
    UBYTE mMessageBuffer[kBufferSize] = {};
    UWORD mMessageCount = 0;
    UBYTE mExclusiveBuffer[kBufferSize] = {};
    UWORD mExclusiveLength = 0;
    UBYTE mReceiveBuffer[kBufferSize] = {};
    bool mInExclusive = false;
    /// An exclusive message from the port outgrew the message buffer: its F7 delivers nothing.
    bool mExclusiveOverflow = false;
    bool mInSystemCommon = false;
    UBYTE mExpectedLength = 0;
    std::atomic<bool> mClosed{false};
    cVNNetMessage mEchoMessage;
    UWORD mEchoCount = 0;
};
