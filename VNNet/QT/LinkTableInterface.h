#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QtGlobal>

/// What the TCP server and the datagram channels need of the process's connection table. The
/// table implements it and installs itself with SetLinkTableInterface; with none installed an
/// accepted socket is closed and datagram utility messages and heartbeat registrations are
/// dropped. Called on the server's thread (IncomingRemoteConnection) or on a connection's thread
/// (the other two); each operation takes the table's own locks.
class cLinkTableInterface
{
public:
    virtual ~cLinkTableInterface() = default;

    /// A socket the TCP server accepted; the table adopts the descriptor (and must close it when it
    /// cannot serve it).
    virtual void IncomingRemoteConnection(qintptr descriptor) = 0;
    /// A datagram channel learnt its peer's port: start the heartbeat for connectionId.
    virtual void RegisterConnectionWithLostComms(UWORD connectionId) = 0;
    /// A utility message that arrived by datagram on connectionId; length is at least 1.
    virtual void UtilityMessageReceived(UBYTE* data, int length, UWORD connectionId) = 0;
};

/// Installs (or, with null, removes) the table. Set before the server and the connection threads
/// start and cleared after they stop.
void SetLinkTableInterface(cLinkTableInterface* table);
cLinkTableInterface* GetLinkTableInterface();
