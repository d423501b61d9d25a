#pragma once

#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/Core/VNTypes.h"

class QString;

/// One message between networked objects: a four-word header and a payload of at most
/// 65535 bytes, numbers big-endian. A message has no lock: one thread at a time touches it.
///
/// Payloads often come from the network, so every reader and indexed accessor is bounded
/// by the payload length: a read that would pass the end returns 0 (an empty text for the
/// text readers, which also need the NUL inside the payload) and a sequential read then
/// leaves the read position at the end. An indexed write outside the payload is reported
/// and writes nothing. Parsers check RemainingReadLength() before they read.
class cVNNetMessage
{
public:
    static constexpr UWORD kMaxLength = 65535;
    static constexpr UWORD kNoConnection = 0xFFFF;
    static constexpr UWORD kNoHandle = 0xFFFF;

    cVNNetMessage() = default;
    explicit cVNNetMessage(UWORD length);
    cVNNetMessage(const cVNNetMessage& other);
    cVNNetMessage& operator=(const cVNNetMessage& other);
    ~cVNNetMessage();

    /// Adopts buffer (owned from now on); frees the current one first when freeCurrent is set.
    void OverrideDataBuffer(UBYTE* buffer, UWORD length, bool freeCurrent);

    // Sizing. SetLength discards the payload when it must grow the buffer.
    UWORD SetLength(UWORD length);
    void SetMinCapacity(UWORD capacity);
    /// Makes room for n more bytes; false, with an error report, past 65535 bytes.
    bool SetMinAppendCapacity(UWORD n);
    /// Sets an absolute length keeping the payload, growing the buffer by amortised steps.
    bool ExtendLength(UWORD length);

    UWORD GetLength() const { return mLength; }
    UWORD GetCapacity() const { return mCapacity; }
    UWORD GetReadPosition() const { return mReadPosition; }
    void SetReadPosition(UWORD position) { mReadPosition = position; }
    void ResetReadPosition() { mReadPosition = 0; }
    /// Payload bytes not yet read sequentially.
    UWORD RemainingReadLength() const { return mReadPosition < mLength ? UWORD(mLength - mReadPosition) : 0; }
    UBYTE* GetDataBuffer() { return mData; }
    const UBYTE* GetDataBuffer() const { return mData; }

    UWORD GetConnectionId() const { return mConnectionId; }
    void SetConnectionId(UWORD id) { mConnectionId = id; }
    UWORD GetDestination() const { return mDestination; }
    void SetDestination(UWORD handle) { mDestination = handle; }
    UWORD GetSource() const { return mSource; }
    void SetSource(UWORD handle) { mSource = handle; }
    UWORD GetMethod() const { return mMethod; }
    void SetMethod(UWORD method) { mMethod = method; }

    // Indexed access at a payload offset; neither the length nor the read position changes.
    void SetDataBufferUBYTE(UBYTE value, int offset);
    void SetDataBufferSBYTE(SBYTE value, int offset);
    void SetDataBufferUWORD(UWORD value, int offset);
    void SetDataBufferSWORD(SWORD value, int offset);
    void SetDataBufferULONG(ULONG value, int offset);
    void SetDataBufferSLONG(SLONG value, int offset);
    void SetDataBufferString(const char* text, int offset);
    void SetDataBufferQString(const QString& text, int offset);

    UBYTE GetDataBufferUBYTE(int offset) const;
    SBYTE GetDataBufferSBYTE(int offset) const;
    UWORD GetDataBufferUWORD(int offset) const;
    SWORD GetDataBufferSWORD(int offset) const;
    ULONG GetDataBufferULONG(int offset) const;
    SLONG GetDataBufferSLONG(int offset) const;
    /// The NUL-terminated text at offset, inside the buffer; "" when no NUL ends it in the payload.
    const char* GetDataBufferString(int offset) const;

    /// Bytes a Qt string takes in a payload: its UTF-8 up to the first NUL, plus the NUL.
    static UWORD GetQStringLength(const QString& text);

    // Sequential writing at the end of the payload; past 65535 bytes nothing is appended.
    void AppendDataBufferUBYTE(UBYTE value);
    void AppendDataBufferSBYTE(SBYTE value);
    void AppendDataBufferUWORD(UWORD value);
    void AppendDataBufferSWORD(SWORD value);
    void AppendDataBufferULONG(ULONG value);
    void AppendDataBufferSLONG(SLONG value);
    void AppendDataBufferUBYTES(const UBYTE* data, UWORD n);
    void AppendDataBufferString(const char* text);
    void AppendDataBufferQString(const QString& text);

    // Sequential reading from the read position.
    UBYTE ReadDataBufferUBYTE();
    SBYTE ReadDataBufferSBYTE();
    UWORD ReadDataBufferUWORD();
    SWORD ReadDataBufferSWORD();
    ULONG ReadDataBufferULONG();
    SLONG ReadDataBufferSLONG();
    const char* ReadDataBufferString();
    QString ReadDataBufferQString();

private:
    /// Written so that no sum can overflow: offsets come from peers' payloads.
    bool InPayload(int offset, int size) const
    {
        return offset >= 0 && size >= 0 && size <= int(mLength) && offset <= int(mLength) - size;
    }
    /// The error report of an append past 65535 bytes.
    static void ReportLengthLimit();
    bool CheckWrite(int offset, int size) const;
    /// Offset of the NUL ending the text at offset, or -1 when the payload holds none.
    int FindTerminator(int offset) const;
    void ReplaceBuffer(UWORD capacity, UWORD bytesToKeep);
    void Append(const UBYTE* bytes, UWORD n);
    template <typename T> T ReadUnsigned(int bytes);

    UWORD mLength = 0;
    UWORD mCapacity = 0;
    UWORD mReadPosition = 0;
    UBYTE* mData = nullptr;
    UWORD mConnectionId = kNoConnection;
    UWORD mDestination = kNoHandle;
    UWORD mSource = kNoHandle;
    UWORD mMethod = M_INVALID_MESSAGE;
};
