#pragma once

#include "VNNet/Core/TransmitRoom.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>
#include <string>

class cVNNetMessage;

/// What the Syscall send path and the registry need of the process's connection table. The table
/// implements it and installs itself with SetConnectionTableInterface (none installed: every
/// message for a connection is dropped). Any thread; each operation takes the table's own lock.
/// Lock order: may be called with the dispatch lock held, never with the router's queue lock held.
class cConnectionTableInterface
{
public:
    virtual ~cConnectionTableInterface() = default;

    /// Hands message to the TCP sender of its connection id; false (message dropped) when no
    /// controller holds that id. The message is copied before the call returns.
    virtual bool SendNetworkMessage(const cVNNetMessage& message) = 0;
    /// The same through the connection's datagram (UDP) sender.
    virtual bool SendNetworkDatagramMessage(const cVNNetMessage& message) = 0;
    /// Id of the first connection whose host name equals host, else 0xFFFF.
    virtual UWORD GetConnectionIDFromHostName(const std::string& host) = 0;
    /// Opens a connection to host, blocking until the attempt ends; its id, else 0xFFFF.
    virtual UWORD OutgoingRemoteConnection(const std::string& host) = 0;
    /// Host name of the connection that holds connectionId; empty when none does.
    virtual std::string GetHostNameFromConnectionID(UWORD connectionId) = 0;
    /// Whether a long transfer to connectionId may send now: Room while fewer than highWater bytes
    /// wait in its TCP link's transmit queue; otherwise Wait, and waiter is woken once fewer than
    /// lowWater wait or the link ends; NoLink when no link that still takes messages holds the id.
    /// framesWritten is the frames the link has written so far (a peer that reads makes it grow).
    /// A table without transmit queues never makes a sender wait.
    virtual eTransmitRoom WatchTransmitRoom(UWORD /*connectionId*/, ULONG /*highWater*/, ULONG /*lowWater*/,
                                            const std::shared_ptr<cTransmitRoomWaiter>& /*waiter*/,
                                            ULONG& framesWritten)
    {
        framesWritten = 0;
        return eTransmitRoom::Room;
    }
};

/// Installs (or, with null, removes) the connection table. Set before the transport threads
/// start and cleared after they stop.
void SetConnectionTableInterface(cConnectionTableInterface* table);
cConnectionTableInterface* GetConnectionTableInterface();
