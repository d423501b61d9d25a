#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QIODevice>

// Reading the blocks of a scene stream: every reader takes what arrives and never more.

namespace nSceneStream {

/// Reads up to n bytes (a device may hand them over in pieces); returns how many arrived.
inline qint64 ReadUpTo(QIODevice& device, void* to, qint64 n)
{
    char* const out = static_cast<char*>(to);
    qint64 total = 0;
    while (total < n) {
        const qint64 got = device.read(out + total, n - total);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

/// The next byte; a byte that does not arrive counts as 0, which no version or sentinel is.
inline UBYTE ReadByte(QIODevice& device)
{
    UBYTE byte = 0;
    ReadUpTo(device, &byte, 1);
    return byte;
}

} // namespace nSceneStream
