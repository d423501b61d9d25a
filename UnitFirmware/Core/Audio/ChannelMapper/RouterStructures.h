#pragma once

#include "VNNet/Core/VNTypes.h"

// The audio router's tables as the channel mapper keeps them and its drivers copy them. Each entry
// carries a dirty mark that the writer sets and the driver clears, both under the mapper's mutex
// of that table.
namespace RouterStructures {

/// One slot of the channel map: what the router delivers to the slot's destination.
struct sChannelMap
{
    UWORD mCoefficientIndex = 0; // into the input-gain coefficient table
    UBYTE mMute = 1;             // 1: no signal
    UBYTE mInvert = 0;           // the polarity the entry was made with
    UBYTE mSourcePort = 0;
    UWORD mSourceAddress = 0; // the source range's base plus the number
    UBYTE mDirty = 0;

    /// Equal in everything but the dirty mark, which the driver may be clearing meanwhile.
    bool SameRoute(const sChannelMap& other) const
    {
        return mCoefficientIndex == other.mCoefficientIndex && mMute == other.mMute && mInvert == other.mInvert &&
               mSourcePort == other.mSourcePort && mSourceAddress == other.mSourceAddress;
    }
};

/// One input-gain coefficient, S4.27 fixed point (1.0 is 2^27).
struct sInputGainCoefficient
{
    UBYTE mDirty = 0;
    SLONG mCoefficient = 0;
};

/// The router word of a channel-map entry: port in bits 31-24, address in bits 23-13, enable
/// (not muted) in bit 12, coefficient index in bits 11-0. The invert flag is not sent.
constexpr ULONG ChannelMapWord(const sChannelMap& entry)
{
    return (ULONG(entry.mSourcePort) << 24) | ((ULONG(entry.mSourceAddress) & 0x7FFu) << 13) |
           (ULONG(entry.mMute ? 0u : 1u) << 12) | (ULONG(entry.mCoefficientIndex) & 0xFFFu);
}

} // namespace RouterStructures
