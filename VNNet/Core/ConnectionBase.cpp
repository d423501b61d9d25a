/*
 * Turns messages into framed bytes and received bytes back into messages. A net frame is a start
 * byte, four header words, a payload length, the payload and an end byte; a util frame carries
 * just a length and a payload between its own start and end bytes. On the receiving side
 * MessageReceived hunts for a start byte and then lets the matching storing method fill the frame.
 * The state lives in members, so a frame may arrive split at any byte over several calls.
 */
#include "VNNet/Core/ConnectionBase.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the high byte first, so 0x1234 goes out as 0x12, 0x34, and returns the position behind
// the word so that calls can be chained.
inline UBYTE* PutWord(UBYTE* at, UWORD value)
{
    at[0] = UBYTE(value >> 8);
    at[1] = UBYTE(value & 0xFF);
    return at + 2;
}

// Offsets of a net frame after its start byte.
constexpr ULONG kNetHeaderBytes = 10; // four header words and the payload length

/// False, with an error report, when the message's payload is too large to frame: its 16-bit
/// frame length would wrap, and peers count frames in 16 bits.
bool FitsNetFrame(const cVNNetMessage& message)
{
    if (message.GetLength() <= nWireFrame::kMaxNetPayload)
        return true;
    DEBUG_ERR_TRACE("Message too large to frame: %u payload bytes, at most %u (destination %u, "
                    "method %u); not sent",
                    unsigned(message.GetLength()), unsigned(nWireFrame::kMaxNetPayload),
                    unsigned(message.GetDestination()), unsigned(message.GetMethod()));
    return false;
}

} // namespace

namespace nWireFrame {

bool IsByePayload(const UBYTE* payload, UWORD length)
{
    // The length is compared first, so memcmp never reads past a shorter payload.
    return length == sizeof kByePayload && payload != nullptr &&
           std::memcmp(payload, kByePayload, sizeof kByePayload) == 0;
}

ULONG NetFrameLength(const cVNNetMessage& message)
{
    // Zero means the message cannot be framed; even an empty payload yields kNetOverhead bytes.
    return FitsNetFrame(message) ? ULONG(message.GetLength()) + kNetOverhead : 0;
}

// The caller provides room for NetFrameLength(message) bytes. Nothing is written when the result
// is 0.
ULONG WriteNetFrame(const cVNNetMessage& message, UBYTE* out)
{
    if (!FitsNetFrame(message))
        return 0;
    const UWORD n = message.GetLength();
    UBYTE* at = out;
    *at++ = kNetStart;
    at = PutWord(at, message.GetConnectionId());
    at = PutWord(at, message.GetDestination());
    at = PutWord(at, message.GetSource());
    at = PutWord(at, message.GetMethod());
    at = PutWord(at, n);
    // An empty message may have no buffer, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (n != 0)
        std::memcpy(at, message.GetDataBuffer(), n);
    // After the five words, at stands at offset 11 of the frame. A payload of 3 bytes fills
    // offsets 11 to 13 and the end byte lands at 14, 15 bytes in total.
    at[n] = kNetEnd;
    return ULONG(n) + kNetOverhead;
}

// The caller provides length + kUtilOverhead bytes. A payload of 2 bytes gives the start at 0, the
// length at 1 and 2, the payload at 3 and 4, and the end at 5.
ULONG WriteUtilFrame(const UBYTE* payload, UWORD length, UBYTE* out)
{
    out[0] = kUtilStart;
    PutWord(out + 1, length);
    if (length != 0)
        std::memcpy(out + 3, payload, length);
    out[3 + length] = kUtilEnd;
    return ULONG(length) + kUtilOverhead;
}

// The caller owns the returned frame. A message too large to frame gives null and a frameLength of
// 0.
std::unique_ptr<UBYTE[]> NewNetFrame(const cVNNetMessage& message, ULONG& frameLength)
{
    frameLength = 0;
    if (!FitsNetFrame(message))
        return nullptr;
    std::unique_ptr<UBYTE[]> frame(new UBYTE[message.GetLength() + kNetOverhead]);
    frameLength = WriteNetFrame(message, frame.get());
    return frame;
}

std::unique_ptr<UBYTE[]> NewUtilFrame(const UBYTE* payload, UWORD length, ULONG& frameLength)
{
    std::unique_ptr<UBYTE[]> frame(new UBYTE[ULONG(length) + kUtilOverhead]);
    frameLength = WriteUtilFrame(payload, length, frame.get());
    return frame;
}

} // namespace nWireFrame

using namespace nWireFrame;

cConnectionBase::cConnectionBase() = default;

cConnectionBase::~cConnectionBase() = default;

// Leaves the frame in mTransmitBuffer and returns its length, or 0 when the message does not fit a
// frame. The buffer is shared by successive calls, so a frame must be used before the next message
// is packaged.
UWORD cConnectionBase::PackageMessage(const cVNNetMessage& message)
{
    if (!FitsNetFrame(message))
        return 0;
    // The cast loses nothing, as FitsNetFrame has already turned away payloads whose frame length
    // would exceed 16 bits.
    const UWORD frameLength = UWORD(message.GetLength() + kNetOverhead);
    if (mTransmitBufferCapacity < frameLength) {
        // The frame is written whole, so the old bytes need not survive.
        mTransmitBuffer.reset(new UBYTE[frameLength]);
        mTransmitBufferCapacity = frameLength;
    }
    return UWORD(WriteNetFrame(message, mTransmitBuffer.get()));
}

void cConnectionBase::MessageReceived(const UBYTE* data, unsigned length)
{
    // A loop rather than the storing halves calling back into this one, so that a chunk of many
    // small frames cannot grow the stack.
    while (length != 0) {
        // A storing method may return 0 when the first byte of the chunk should have been an end
        // byte but is not. It has then set the state back to RECEIVING_NONE, so the next round
        // goes to Hunt, which consumes at least one byte, and the loop still ends.
        unsigned used = 0;
        switch (mReceivingMessageType) {
        case RECEIVING_NONE: used = Hunt(data, length); break;
        case RECEIVING_NET: used = StoringVNNetMessage(data, length); break;
        case RECEIVING_UTIL: used = StoringUtilMessage(data, length); break;
        }
        data += used;
        length -= used;
    }
}

// Returns true when a started frame was discarded. Without the reset, the bytes received next
// would be taken as the rest of that frame.
bool cConnectionBase::AbandonPartialFrame()
{
    if (mReceivingMessageType == RECEIVING_NONE)
        return false;
    DEBUG_ERR_TRACE("ERROR - Incomplete %s frame dropped at the end of a datagram, mConnectionId = %d",
                    mReceivingMessageType == RECEIVING_NET ? "VNNetMessage" : "Util", int(mConnectionId));
    mReceivingMessageType = RECEIVING_NONE;
    mFrameIndex = 0;
    return true;
}

unsigned cConnectionBase::Hunt(const UBYTE* data, unsigned length)
{
    for (unsigned i = 0; i < length; ++i) {
        if (data[i] == kNetStart || data[i] == kUtilStart) {
            // The start byte is consumed here and not stored: mFrameIndex 0 is the byte after it.
            // For three stray bytes and then a start byte, the skipped count rises by 3 and 4 is
            // returned.
            mReceivingMessageType = data[i] == kNetStart ? RECEIVING_NET : RECEIVING_UTIL;
            mFrameIndex = 0;
            return i + 1;
        }
        ++mSkippedByteCount;
    }
    return length;
}

unsigned cConnectionBase::StoringVNNetMessage(const UBYTE* data, unsigned length)
{
    unsigned i = 0;
    // Applies only at the very start of a frame. A header cut by the end of a chunk takes the
    // byte-by-byte path below instead, and both leave mFrameIndex at kNetHeaderBytes.
    if (mFrameIndex == 0 && length >= kNetHeaderBytes) {
        // The whole header in this chunk (the usual case): the five words at once.
        const auto word = [data](unsigned at) { return UWORD(data[at] << 8 | data[at + 1]); };
        mReceiveMessage.SetConnectionId(word(0));
        mReceiveMessage.SetDestination(word(2));
        mReceiveMessage.SetSource(word(4));
        mReceiveMessage.SetMethod(word(6));
        // Grows the buffer only for a frame larger than any before.
        mReceiveMessage.SetLength(word(8));
        mReceiveMessage.ResetReadPosition();
        mFrameIndex = kNetHeaderBytes;
        i = kNetHeaderBytes;
    }
    while (i < length) {
        if (mFrameIndex < kNetHeaderBytes) {
            const UBYTE byte = data[i++];
            // Even positions hold a word's high byte and odd ones its low byte: 0x01 and then 0x2C
            // make 300. The half-read word is kept in a member because the chunk may end between
            // the two.
            if ((mFrameIndex & 1) == 0) {
                mLengthAccumulator = UWORD(byte << 8);
            } else {
                mLengthAccumulator = UWORD(mLengthAccumulator | byte);
                switch (mFrameIndex) {
                case 1: mReceiveMessage.SetConnectionId(mLengthAccumulator); break;
                case 3: mReceiveMessage.SetDestination(mLengthAccumulator); break;
                case 5: mReceiveMessage.SetSource(mLengthAccumulator); break;
                case 7: mReceiveMessage.SetMethod(mLengthAccumulator); break;
                default:
                    // Grows the buffer only for a frame larger than any before.
                    mReceiveMessage.SetLength(mLengthAccumulator);
                    mReceiveMessage.ResetReadPosition();
                    break;
                }
            }
            ++mFrameIndex;
            continue;
        }
        const ULONG payloadEnd = kNetHeaderBytes + mReceiveMessage.GetLength();
        if (mFrameIndex < payloadEnd) {
            // Copies whichever is shorter, the rest of the payload or the rest of the chunk. For a
            // payload of 300 the end is at 310; a first chunk of 100 bytes after the start byte
            // supplies the header and 90 payload bytes, and the next call goes on from index 100.
            const ULONG n = std::min<ULONG>(payloadEnd - mFrameIndex, length - i);
            std::memcpy(mReceiveMessage.GetDataBuffer() + (mFrameIndex - kNetHeaderBytes), data + i, n);
            i += n;
            mFrameIndex += n;
            continue;
        }
        // Reached once the payload is complete and another byte is at hand. The state is cleared
        // before that byte is checked, so the receiver hunts again whether the frame is accepted
        // or dropped.
        mReceivingMessageType = RECEIVING_NONE;
        mFrameIndex = 0;
        if (data[i] != kNetEnd) {
            DEBUG_ERR_TRACE("ERROR - Invalid VNNetMessage Data Packet! - No message delimiter mConnectionId = %d",
                            int(mConnectionId));
            return i; // hunt again from this very byte
        }
        // The next frame refills this same message object, so its contents hold only until more
        // data is processed.
        VNNetMessageReceived(mReceiveMessage);
        ++mReceivedFrameCount;
        return i + 1;
    }
    return i;
}

unsigned cConnectionBase::StoringUtilMessage(const UBYTE* data, unsigned length)
{
    unsigned i = 0;
    while (i < length) {
        if (mFrameIndex < 2) {
            const UBYTE byte = data[i++];
            if (mFrameIndex == 0) {
                mLengthAccumulator = UWORD(byte << 8);
            } else {
                mUtilLength = UWORD(mLengthAccumulator | byte);
                // Must happen before any payload byte is stored, since the length just completed
                // decides the buffer size.
                CreateSpaceForUtilMessData();
            }
            ++mFrameIndex;
            continue;
        }
        // Indices count from the length word, so a payload of 5 bytes occupies 2 to 6 and the end
        // byte is expected at 7.
        const ULONG payloadEnd = 2 + ULONG(mUtilLength);
        if (mFrameIndex < payloadEnd) {
            const ULONG n = std::min<ULONG>(payloadEnd - mFrameIndex, length - i);
            std::memcpy(mUtilBuffer.get() + (mFrameIndex - 2), data + i, n);
            i += n;
            mFrameIndex += n;
            continue;
        }
        mReceivingMessageType = RECEIVING_NONE;
        mFrameIndex = 0;
        if (data[i] != kUtilEnd) {
            DEBUG_ERR_TRACE("ERROR - Invalid Util Data Packet! - No message delimiter, mConnectionId = %d",
                            int(mConnectionId));
            // The unexpected byte is left unconsumed, because it may itself be the start of the
            // next frame.
            return i;
        }
        CheckDisconnectMessage(mUtilBuffer.get(), mUtilLength);
        return i + 1;
    }
    return i;
}

void cConnectionBase::CreateSpaceForUtilMessData()
{
    // An empty payload still gets a buffer, so the handlers never see a null pointer.
    if (!mUtilBuffer || mUtilBufferCapacity < mUtilLength) {
        // The old contents are dropped, which costs nothing as no payload byte of this frame has
        // been copied yet. The buffer never shrinks, so later frames up to its capacity reuse it.
        mUtilBuffer.reset(new UBYTE[mUtilLength]);
        mUtilBufferCapacity = mUtilLength;
    }
}
