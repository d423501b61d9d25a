#pragma once

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <memory>

// The wire frames every link uses, over TCP and UDP alike (words big-endian, bytes not escaped):
//   net frame:     F0, connection id, destination, source, method, payload length n, payload, F7
//                  (n + 12 bytes)
//   utility frame: E0, payload length n, payload, E7 (n + 4 bytes)
namespace nWireFrame {

constexpr UBYTE kNetStart = 0xF0;
constexpr UBYTE kNetEnd = 0xF7;
constexpr UBYTE kUtilStart = 0xE0;
constexpr UBYTE kUtilEnd = 0xE7;

constexpr ULONG kNetOverhead = 12;
constexpr ULONG kUtilOverhead = 4;
/// Largest payload a net frame carries: the whole frame must fit a 16-bit length, which is
/// what peers count a frame in.
constexpr UWORD kMaxNetPayload = UWORD(0xFFFF - kNetOverhead);

/// The close notice of a TCP link: a utility frame holding "BYE".
inline constexpr UBYTE kByePayload[] = {'B', 'Y', 'E'};
inline constexpr UBYTE kByeFrame[] = {kUtilStart, 0x00, 0x03, 'B', 'Y', 'E', kUtilEnd};
constexpr ULONG kByeFrameLength = sizeof kByeFrame;

/// What the receive state machine is inside of.
enum eReceiving : UBYTE
{
    RECEIVING_NONE = 0, // hunting for a start byte
    RECEIVING_NET = 1,
    RECEIVING_UTIL = 2,
};

/// Whether a utility payload is the close notice.
bool IsByePayload(const UBYTE* payload, UWORD length);

/// The size of message's net frame (payload + 12); 0, with an error report, when the payload is
/// too large to frame (above kMaxNetPayload).
ULONG NetFrameLength(const cVNNetMessage& message);

/// Writes the net frame of message to out, which must hold message.GetLength() + 12 bytes.
/// Returns the frame's length; 0, writing nothing, with an error report when the payload is
/// too large to frame (above kMaxNetPayload).
ULONG WriteNetFrame(const cVNNetMessage& message, UBYTE* out);

/// Writes the utility frame of payload to out, which must hold length + 4 bytes; returns length + 4.
ULONG WriteUtilFrame(const UBYTE* payload, UWORD length, UBYTE* out);

/// A new buffer holding the net frame of message, its size in frameLength; null (frameLength 0)
/// with an error report when the payload is too large to frame. For transmit queues, which own
/// their frames.
std::unique_ptr<UBYTE[]> NewNetFrame(const cVNNetMessage& message, ULONG& frameLength);

/// A new buffer holding the utility frame of payload, its size in frameLength.
std::unique_ptr<UBYTE[]> NewUtilFrame(const UBYTE* payload, UWORD length, ULONG& frameLength);

} // namespace nWireFrame

/// Abstract base of every message link: packs messages into wire frames and cuts received
/// byte chunks back into frames, resynchronising after damage. Owned by its connection's
/// worker; the receive state machine and PackageMessage run on the connection's thread only.
class cConnectionBase
{
public:
    cConnectionBase();
    virtual ~cConnectionBase();
    cConnectionBase(const cConnectionBase&) = delete;
    cConnectionBase& operator=(const cConnectionBase&) = delete;

    /// Sends a message as a net frame; false when it was not queued (too large, link closing).
    virtual bool SendMessage(const cVNNetMessage& message) = 0;
    /// Sends payload as a utility frame; false when it was not queued.
    virtual bool SendMessage(const UBYTE* payload, UWORD length) = 0;
    /// A complete net frame; the message is reused for the next frame once this returns.
    virtual void VNNetMessageReceived(cVNNetMessage& message) = 0;
    /// A utility payload that is not the link's close notice (passed on by CheckDisconnectMessage).
    virtual void UtilMessageReceived(UBYTE* payload, UWORD length) = 0;
    /// Every complete utility frame; the buffer is reused for the next frame once this returns.
    virtual void CheckDisconnectMessage(UBYTE* payload, UWORD length) = 0;

    /// Writes the net frame of message into the transmit buffer and returns its size (payload + 12);
    /// 0, with an error report, when the payload is too large to frame. Not reentrant.
    UWORD PackageMessage(const cVNNetMessage& message);
    /// The frame written by the last successful PackageMessage.
    const UBYTE* GetTransmitBuffer() const { return mTransmitBuffer.get(); }

    /// Feeds received bytes, in chunks of any size split anywhere, into the receive state machine;
    /// complete frames go to VNNetMessageReceived or CheckDisconnectMessage before this returns.
    void MessageReceived(const UBYTE* data, unsigned length);
    /// Ends a frame left unfinished, with a report, and hunts for a start byte again: for links
    /// whose units carry whole frames (a datagram), so a cut frame cannot swallow the next unit.
    /// Returns whether a frame was left unfinished.
    bool AbandonPartialFrame();

    UWORD GetConnectionId() const { return mConnectionId; }
    void SetConnectionId(UWORD id) { mConnectionId = id; }

    nWireFrame::eReceiving GetReceivingMessageType() const { return mReceivingMessageType; }
    /// Bytes dropped while hunting for a start byte (wraps).
    UWORD GetSkippedByteCount() const { return mSkippedByteCount; }
    /// Net frames delivered.
    ULONG GetReceivedFrameCount() const { return mReceivedFrameCount; }

protected:
    // The two halves of the state machine; each takes bytes of its frame and returns how many it
    // used: up to and including a good end byte, or up to (not including) a bad one, from which
    // hunting resumes.
    unsigned StoringVNNetMessage(const UBYTE* data, unsigned length);
    unsigned StoringUtilMessage(const UBYTE* data, unsigned length);
    /// Makes the utility buffer hold at least the current utility length.
    void CreateSpaceForUtilMessData();

    UWORD mConnectionId = cVNNetMessage::kNoConnection;

    // Link state kept for the connection classes; set and read from several threads.
    std::atomic<ULONG> mSentCount{0};
    std::atomic<bool> mClosed{false};
    std::atomic<bool> mClosing{false};
    std::atomic<bool> mClosedForLostComms{false};

private:
    unsigned Hunt(const UBYTE* data, unsigned length);

    nWireFrame::eReceiving mReceivingMessageType = nWireFrame::RECEIVING_NONE;
    // Bytes of the current frame taken after its start byte. Wider than a word so that a frame
    // with a payload near 65535 bytes does not wrap it.
    ULONG mFrameIndex = 0;
    UWORD mLengthAccumulator = 0; // the header word being assembled
    cVNNetMessage mReceiveMessage;
    UWORD mTransmitBufferCapacity = 0;
    std::unique_ptr<UBYTE[]> mUtilBuffer;
    UWORD mUtilBufferCapacity = 0;
    UWORD mUtilLength = 0;
    UWORD mSkippedByteCount = 0;
    std::unique_ptr<UBYTE[]> mTransmitBuffer;
    ULONG mReceivedFrameCount = 0;
};
