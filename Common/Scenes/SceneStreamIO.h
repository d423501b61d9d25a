#pragma once

#include "Common/Qt/DeviceRead.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QIODevice>

// Reading the blocks of a scene stream: every reader takes what arrives and never more.

namespace nSceneStream {

/// Reads up to n bytes (a device may hand them over in pieces); returns how many arrived.
using ::ReadUpTo;

/// The next byte; a byte that does not arrive counts as 0, which no version or sentinel is.
inline UBYTE ReadByte(QIODevice& device)
{
    UBYTE byte = 0;
    ReadUpTo(device, &byte, 1);
    return byte;
}

} // namespace nSceneStream
