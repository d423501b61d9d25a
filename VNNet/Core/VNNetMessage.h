#pragma once

#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/Core/VNTypes.h"

#include <cstring>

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
    // The numeric ones are inline: a block's status is hundreds of them.
    void SetDataBufferUBYTE(UBYTE value, int offset)
    {
        if (CheckWrite(offset, 1))
            mData[offset] = value;
    }
    void SetDataBufferSBYTE(SBYTE value, int offset) { SetDataBufferUBYTE(UBYTE(value), offset); }
    void SetDataBufferUWORD(UWORD value, int offset)
    {
        if (CheckWrite(offset, 2))
            StoreBE(mData + offset, value, 2);
    }
    void SetDataBufferSWORD(SWORD value, int offset) { SetDataBufferUWORD(UWORD(value), offset); }
    void SetDataBufferULONG(ULONG value, int offset)
    {
        if (CheckWrite(offset, 4))
            StoreBE(mData + offset, value, 4);
    }
    void SetDataBufferSLONG(SLONG value, int offset) { SetDataBufferULONG(ULONG(value), offset); }
    void SetDataBufferString(const char* text, int offset);
    void SetDataBufferQString(const QString& text, int offset);

    UBYTE GetDataBufferUBYTE(int offset) const { return InPayload(offset, 1) ? mData[offset] : 0; }
    SBYTE GetDataBufferSBYTE(int offset) const { return SBYTE(GetDataBufferUBYTE(offset)); }
    UWORD GetDataBufferUWORD(int offset) const { return InPayload(offset, 2) ? UWORD(LoadBE(mData + offset, 2)) : 0; }
    SWORD GetDataBufferSWORD(int offset) const { return SWORD(GetDataBufferUWORD(offset)); }
    ULONG GetDataBufferULONG(int offset) const { return InPayload(offset, 4) ? LoadBE(mData + offset, 4) : 0; }
    SLONG GetDataBufferSLONG(int offset) const { return SLONG(GetDataBufferULONG(offset)); }
    /// The NUL-terminated text at offset, inside the buffer; "" when no NUL ends it in the payload.
    const char* GetDataBufferString(int offset) const;

    /// Bytes a Qt string takes in a payload: its UTF-8 up to the first NUL, plus the NUL.
    static UWORD GetQStringLength(const QString& text);

    // Sequential writing at the end of the payload; past 65535 bytes nothing is appended.
    void AppendDataBufferUBYTE(UBYTE value) { Append(&value, 1); }
    void AppendDataBufferSBYTE(SBYTE value) { AppendDataBufferUBYTE(UBYTE(value)); }
    void AppendDataBufferUWORD(UWORD value)
    {
        UBYTE bytes[2];
        StoreBE(bytes, value, 2);
        Append(bytes, 2);
    }
    void AppendDataBufferSWORD(SWORD value) { AppendDataBufferUWORD(UWORD(value)); }
    void AppendDataBufferULONG(ULONG value)
    {
        UBYTE bytes[4];
        StoreBE(bytes, value, 4);
        Append(bytes, 4);
    }
    void AppendDataBufferSLONG(SLONG value) { AppendDataBufferULONG(ULONG(value)); }
    void AppendDataBufferUBYTES(const UBYTE* data, UWORD n) { Append(data, n); }
    void AppendDataBufferString(const char* text);
    void AppendDataBufferQString(const QString& text);

    // Sequential reading from the read position.
    UBYTE ReadDataBufferUBYTE() { return ReadUnsigned<UBYTE>(1); }
    SBYTE ReadDataBufferSBYTE() { return SBYTE(ReadUnsigned<UBYTE>(1)); }
    UWORD ReadDataBufferUWORD() { return ReadUnsigned<UWORD>(2); }
    SWORD ReadDataBufferSWORD() { return SWORD(ReadUnsigned<UWORD>(2)); }
    ULONG ReadDataBufferULONG() { return ReadUnsigned<ULONG>(4); }
    SLONG ReadDataBufferSLONG() { return SLONG(ReadUnsigned<ULONG>(4)); }
    const char* ReadDataBufferString();
    QString ReadDataBufferQString();

protected:
    /// A message whose payload lives in storage of capacity bytes, which it never frees: the pools'
    /// messages keep a short payload beside the header, in the same cache line.
    cVNNetMessage(UBYTE* storage, UWORD capacity)
        : mLength(capacity)
        , mCapacity(capacity)
        , mOwnsData(false)
        , mData(storage)
    {
    }
    /// Uses storage (not freed by this message) again, freeing a buffer the message owns; the
    /// length is cut to capacity, the payload below it is the storage's.
    void BorrowBuffer(UBYTE* storage, UWORD capacity);

private:
    /// Frees the payload buffer when this message owns it.
    void FreeData()
    {
        if (mOwnsData)
            delete[] mData;
    }
    /// Written so that no sum can overflow: offsets come from peers' payloads.
    bool InPayload(int offset, int size) const
    {
        return offset >= 0 && size >= 0 && size <= int(mLength) && offset <= int(mLength) - size;
    }
    /// The error report of an append past 65535 bytes.
    static void ReportLengthLimit();
    bool CheckWrite(int offset, int size) const { return InPayload(offset, size) || ReportWriteOutside(offset, size); }
    /// The error report of an indexed write outside the payload; false.
    bool ReportWriteOutside(int offset, int size) const;
    /// Offset of the NUL ending the text at offset, or -1 when the payload holds none.
    int FindTerminator(int offset) const;
    void ReplaceBuffer(UWORD capacity, UWORD bytesToKeep);
    void Append(const UBYTE* bytes, UWORD n)
    {
        // The buffer has room in the common case; growing it, and the limit, are out of line.
        if (ULONG(mLength) + n > mCapacity && !SetMinAppendCapacity(n))
            return;
        if (n != 0)
            std::memcpy(mData + mLength, bytes, n);
        mLength = UWORD(mLength + n);
    }
    template <typename T>
    T ReadUnsigned(int bytes)
    {
        if (!InPayload(mReadPosition, bytes)) {
            mReadPosition = mLength;
            return 0;
        }
        const T value = T(LoadBE(mData + mReadPosition, bytes));
        mReadPosition = UWORD(mReadPosition + bytes);
        return value;
    }
    // Big-endian helpers shared by the indexed and sequential accessors.
    static void StoreBE(UBYTE* at, ULONG value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i) {
            at[i] = UBYTE(value & 0xFF);
            value >>= 8;
        }
    }
    static ULONG LoadBE(const UBYTE* at, int bytes)
    {
        ULONG value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | at[i];
        return value;
    }

    UWORD mLength = 0;
    UWORD mCapacity = 0;
    UWORD mReadPosition = 0;
    bool mOwnsData = true; // false while mData is storage lent by the message's maker
    UBYTE* mData = nullptr;
    UWORD mConnectionId = kNoConnection;
    UWORD mDestination = kNoHandle;
    UWORD mSource = kNoHandle;
    UWORD mMethod = M_INVALID_MESSAGE;
};
