/*
 * Passes the descriptor of each accepted socket to the link table, or closes it when there is no
 * table.
 */
#include "VNNet/QT/VNNetTCPServer.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/QT/LinkTableInterface.h"

#include <QtNetwork/QHostAddress>

#include <unistd.h>

cVNNetTCPServer::cVNNetTCPServer(QObject* parent, quint16 port)
    : QTcpServer(parent)
{
    if (!listen(QHostAddress::AnyIPv4, port))
        DEBUG_ERR_TRACE("TCP server cannot listen on port %d (%s); no other client can reach this unit", int(port),
                        errorString().toUtf8().constData());
}

void cVNNetTCPServer::incomingConnection(qintptr descriptor)
{
    if (cLinkTableInterface* table = GetLinkTableInterface()) {
        table->IncomingRemoteConnection(descriptor);
        return;
    }
    // QTcpServer leaves the descriptor to this override, so with no table to take it, it would
    // stay open unless closed here.
    DEBUG_ERR_TRACE("Incoming connection closed: no connection table to serve it");
    ::close(int(descriptor));
}
