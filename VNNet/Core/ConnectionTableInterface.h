#pragma once

#include "VNNet/Core/VNTypes.h"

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
};

/// Installs (or, with null, removes) the connection table. Set before the transport threads
/// start and cleared after they stop.
void SetConnectionTableInterface(cConnectionTableInterface* table);
cConnectionTableInterface* GetConnectionTableInterface();
