#pragma once

#include "VNNet/Core/VNTypes.h"

class cVNNetMessage;

/// A custom IP message of up to 1000 bytes that a scene carries, with its wire form: send type
/// (one byte), the 16 address bytes as stored, the port and the length (big-endian words, the
/// length one byte in the first version, at most 50), then the data. A plain value; one thread at
/// a time.
struct sCustomIPMessageLong
{
    static constexpr int kAddressSize = 16;
    static constexpr int kMaxLength = 1000;
    static constexpr int kMaxLengthVersion1 = 50;
    static constexpr int kHeaderSize = 21; // of the second version

    int mSendType = 0; // 0 TCP, 1 UDP
    char mAddress[kAddressSize] = {};
    UWORD mPort = 0;
    UWORD mLength = 0;
    UBYTE mData[kMaxLength] = {};

    /// Writes the second version's form at position (growing the message) and advances it by
    /// 21 + length.
    void PackMessage(cVNNetMessage& message, int& position) const;
    /// Reads a message of version (1 or 2) at position. A bad version, a length above the
    /// version's limit, an address without a zero in its 16 bytes or a message shorter than the
    /// length it announces is reported and refused whole (false): this message stays as it was
    /// and the position is left where it was. Taken: the position stands past it.
    bool FromMessage(const cVNNetMessage& message, int& position, int version);
};
