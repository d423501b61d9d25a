/*
 * Writes a custom IP message into a network message and reads it back, moving a position held by
 * the caller so that several can follow one another. Writing uses the second version's layout;
 * reading takes both, which differ in the width of the length field. Reading makes all its checks
 * before assigning the first member, which is what keeps a refused message from leaving half-read
 * values.
 */
#include "Common/CustomIPMessageSender/CustomIPMessageLong.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cstring>

void sCustomIPMessageLong::PackMessage(cVNNetMessage& message, int& position) const
{
    // A length of 1200 is written as 1000, so the copy stays inside mData and the length field
    // matches the data that follows.
    const UWORD length = mLength <= kMaxLength ? mLength : UWORD(kMaxLength);
    const int end = position + kHeaderSize + length;
    // Grown before the writes below, which need the whole block inside the payload. At position 10
    // with 5 data bytes the block ends at 36; a longer message keeps its length and is overwritten
    // in place.
    if (message.GetLength() < end)
        message.ExtendLength(UWORD(end));
    message.SetDataBufferUBYTE(UBYTE(mSendType), position);
    for (int k = 0; k < kAddressSize; ++k)
        message.SetDataBufferUBYTE(UBYTE(mAddress[k]), position + 1 + k);
    message.SetDataBufferUWORD(mPort, position + 17);
    message.SetDataBufferUWORD(length, position + 19);
    if (length)
        std::memcpy(message.GetDataBuffer() + position + kHeaderSize, mData, length);
    position = end;
}

bool sCustomIPMessageLong::FromMessage(const cVNNetMessage& message, int& position, int version)
{
    if (version != 1 && version != 2) {
        DEBUG_ERR_TRACE("Invalid Version");
        return false;
    }
    const int available = int(message.GetLength()) - position;
    // Version 1 has a one-byte length at offset 19, so its data starts at 20 instead of 21.
    const int header = version == 2 ? kHeaderSize : kHeaderSize - 1;
    if (position < 0 || available < header) {
        DEBUG_ERR_TRACE("Custom IP message of %d bytes is shorter than its %d-byte header",
                        available < 0 ? 0 : available, header);
        return false;
    }
    const UBYTE* bytes = message.GetDataBuffer() + position;
    // In version 2, bytes 0x01 and 0x2C give 300.
    const int length = version == 2 ? (bytes[19] << 8) | bytes[20] : bytes[19];
    if (length > (version == 2 ? kMaxLength : kMaxLengthVersion1)) {
        DEBUG_ERR_TRACE("Length %d greater max allowed string length", length);
        return false;
    }
    if (std::memchr(bytes + 1, 0, kAddressSize) == nullptr) {
        DEBUG_ERR_TRACE("Custom IP message address without an end in its %d bytes", kAddressSize);
        return false;
    }
    if (available < header + length) {
        DEBUG_ERR_TRACE("Custom IP message announces %d bytes, the block holds %d", length, available - header);
        return false;
    }
    mSendType = bytes[0];
    std::memcpy(mAddress, bytes + 1, kAddressSize);
    mPort = UWORD((bytes[17] << 8) | bytes[18]);
    mLength = UWORD(length);
    std::memcpy(mData, bytes + header, size_t(length));
    position += header + length;
    return true;
}
