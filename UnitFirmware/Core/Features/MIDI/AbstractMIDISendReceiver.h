#pragma once

#include "VNNet/Core/VNTypes.h"

/// A MIDI port as the MIDI manager sees it: bytes received and bytes to send. A port that
/// receives or sends on another thread synchronises inside these two operations; they are
/// called on the Syscall thread.
class cAbstractMIDISendReceiver
{
public:
    static constexpr UWORD kMaxBytes = 1024;

    virtual ~cAbstractMIDISendReceiver() = default;

    /// Moves up to kMaxBytes received bytes, oldest first, into buffer and removes them from
    /// the port's queue; returns how many were moved (0 when nothing waits).
    virtual UWORD GetData(UBYTE* buffer) = 0;
    /// Queues the bytes for sending, in order.
    virtual void SendData(UBYTE* data, UWORD length) = 0;
};
