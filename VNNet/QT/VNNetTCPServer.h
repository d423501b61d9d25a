#pragma once

#include "VNNet/QT/ConnectionBaseQt.h"

#include <QtNetwork/QTcpServer>

/// The TCP server through which other clients reach the unit this process runs offline; every
/// accepted socket goes to the connection table, which serves it on a connection thread of its own.
/// Owned by whoever starts the offline run (a Qt parent); lives on the main thread.
class cVNNetTCPServer : public QTcpServer
{
    Q_OBJECT

public:
    /// Listens on every IPv4 address; reports when the port cannot be had (IsListening() then
    /// stays false and the rest of the system runs on).
    explicit cVNNetTCPServer(QObject* parent = nullptr, quint16 port = nLink::kTCPPort);

protected:
    void incomingConnection(qintptr descriptor) override;
};
