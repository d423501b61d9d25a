#pragma once

#include <cstdint>

// The framework's fixed-width value types; payloads carry them big-endian.
using UBYTE = std::uint8_t;
using SBYTE = std::int8_t;
using UWORD = std::uint16_t;
using SWORD = std::int16_t;
using ULONG = std::uint32_t;
using SLONG = std::int32_t;
