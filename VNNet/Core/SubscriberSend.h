#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

/// Sends message to one subscriber of a parameter: over the subscriber's connection, to its
/// handle, under the method it subscribed with, as a datagram when it asked for them. The
/// message's source and payload are the caller's.
inline void SendToSubscriber(cVNNetMessage& message, const sInformListEntry& entry)
{
    message.SetConnectionId(entry.mConnectionId);
    message.SetDestination(entry.mHandle);
    message.SetMethod(entry.mDestinationMethod);
    if (entry.mDatagram)
        SyscallSendDatagramMessage(message);
    else
        SyscallSendMessage(message);
}
