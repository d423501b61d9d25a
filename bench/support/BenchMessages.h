#pragma once

#include "VNNet/Core/VNNetMessage.h"

namespace vnbench {

/// A parameter message to a remote object with a counting payload, as the transport benchmarks send.
inline cVNNetMessage PatternMessage(UWORD payloadLength)
{
    cVNNetMessage message;
    message.SetConnectionId(1);
    message.SetDestination(0x0012);
    message.SetSource(0x0034);
    message.SetMethod(0x1000);
    message.SetLength(payloadLength);
    for (UWORD i = 0; i < payloadLength; ++i)
        message.GetDataBuffer()[i] = UBYTE(i);
    return message;
}

} // namespace vnbench
