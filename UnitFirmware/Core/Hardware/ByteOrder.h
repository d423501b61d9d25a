/*
 * Splits 16- and 32-bit values into bytes, highest byte first, and joins them again using shifts,
 * so the processor's own byte order has no effect: 0x1234 becomes 0x12, 0x34.
 */
#pragma once

#include "VNNet/Core/VNTypes.h"

// Big-endian packing of the hardware frames.

inline void PutBE16(UBYTE* out, UWORD value)
{
    out[0] = UBYTE(value >> 8);
    out[1] = UBYTE(value);
}

inline void PutBE32(UBYTE* out, ULONG value)
{
    out[0] = UBYTE(value >> 24);
    out[1] = UBYTE(value >> 16);
    out[2] = UBYTE(value >> 8);
    out[3] = UBYTE(value);
}

inline UWORD GetBE16(const UBYTE* in)
{
    return UWORD((UWORD(in[0]) << 8) | in[1]);
}

inline ULONG GetBE32(const UBYTE* in)
{
    return (ULONG(in[0]) << 24) | (ULONG(in[1]) << 16) | (ULONG(in[2]) << 8) | ULONG(in[3]);
}
