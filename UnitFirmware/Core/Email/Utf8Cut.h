#pragma once

#include <cstddef>

/// How many of the `length` bytes of `text` fit in `limit` bytes without splitting a UTF-8
/// character: a cut inside a multi-byte sequence moves back to the sequence's lead byte. Bytes
/// that are not UTF-8 are counted one by one.
inline std::size_t Utf8CutLength(const char* text, std::size_t length, std::size_t limit)
{
    if (length <= limit)
        return length;
    auto continuation = [text](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    if (!continuation(limit))
        return limit;
    std::size_t lead = limit;
    while (lead > 0 && limit - lead < 3 && continuation(lead))
        --lead;
    return static_cast<unsigned char>(text[lead]) >= 0xC0 ? lead : limit;
}
