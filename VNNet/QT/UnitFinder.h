#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

class QNetworkAddressEntry;
class QUdpSocket;

/// One device seen on the network: who answered or announced, and as what. Value type.
struct sUnit
{
    QHostAddress mAddress; // sender of its datagram
    QString mName;
    QString mFindString; // the kind of device it announced itself as
    QString mVersion;    // the announced version text; empty when found by the older query
};
Q_DECLARE_METATYPE(sUnit)

namespace nUnitDiscovery {

/// Where units announce themselves and where the finder listens.
constexpr quint16 kAnnouncementPort = 51319;
/// Where a unit answers the older find-string query.
constexpr quint16 kQueryPort = 51320;
/// Longest discovery datagram any reader accepts; real ones stay far below (about 120 bytes).
constexpr int kMaxDatagramSize = 1024;

enum eDatagramRead
{
    eDatagramNone,     // nothing could be read: stop reading the socket
    eDatagramAccepted, // datagram holds the whole datagram
    eDatagramOversized // longer than kMaxDatagramSize: dropped, only its head was read
};

/// Reads the socket's next pending datagram, never more than kMaxDatagramSize bytes of it.
/// A datagram that is longer is consumed and reported as oversized, so callers drop it.
eDatagramRead ReadDatagram(QUdpSocket& socket, QByteArray& datagram, QHostAddress* sender = nullptr,
                           quint16* senderPort = nullptr);

/// The broadcast address of every IPv4 entry other than 127.0.0.1; entries without a broadcast
/// address (point-to-point links) get none.
QList<QHostAddress> BroadcastAddressesOf(const QList<QNetworkAddressEntry>& entries);

/// The address entries of every valid interface of this host.
QList<QNetworkAddressEntry> HostAddressEntries();

/// An IPv4 address received on a dual-stack socket arrives IPv4-mapped; this gives the plain form.
QHostAddress PlainAddress(const QHostAddress& address);

} // namespace nUnitDiscovery

/// Where a cUnitFinder asks; the defaults are the network's, tests narrow them to loopback.
struct sUnitFinderNetwork
{
    QList<QHostAddress> mLocalAddresses; // empty: every IPv4 address of the host but 127.0.0.1
    QHostAddress mDestination = QHostAddress(QHostAddress::Broadcast);
    quint16 mPort = nUnitDiscovery::kQueryPort;
};

/// Older query finder: asks for one find string from every local IPv4 address and reports each
/// answer. Owned by cMultiUnitFinder, lives in its (GUI) thread.
class cUnitFinder : public QObject
{
    Q_OBJECT

public:
    static const QString UNIT_FINDER_V2FLAG;
    static const QString UNIT_FINDER_SUPPRESS_FLAG;

    explicit cUnitFinder(const QString& findString, QObject* parent = nullptr);
    cUnitFinder(const QString& findString, const sUnitFinderNetwork& network, QObject* parent);
    ~cUnitFinder() override;

    /// Collects waiting answers, then sends the query once through every socket.
    void TimerFired();
    QString GetFindString() const { return mFindString; }

    /// The query bytes: the bare find string for the older devices, else find string, NUL, "V2", NUL.
    static QByteArray MakeQuery(const QString& findString, bool* isBare = nullptr);
    QByteArray GetQuery() const { return mQuery; }
    bool IsQueryBare() const { return mIsBare; }
    /// Number of sockets the query goes out on (one per usable local address).
    int GetSocketCount() const { return mSockets.size(); }

signals:
    void UnitSeen(sUnit Unit, bool isV2 = false);

public slots:
    void UDPRead();

private:
    QList<QUdpSocket*> mSockets;
    QString mFindString;
    QByteArray mQuery;
    bool mIsBare = false;
    QHostAddress mDestination;
    quint16 mPort;
};
