/*
 * Searches the network for units by sending a query from one socket per local IPv4 address and
 * emitting UnitSeen for each answer that carries a name. The constructor fixes the query and the
 * sockets for the object's life. Each TimerFired sends the query again, and answers are collected
 * by UDPRead, reached both from the timer and from readyRead. Answers are not remembered, so a
 * unit that keeps answering is reported again each time.
 */
#include "VNNet/QT/UnitFinder.h"

#include <QtNetwork/QNetworkAddressEntry>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QUdpSocket>

const QString cUnitFinder::UNIT_FINDER_V2FLAG = QStringLiteral("V2");
const QString cUnitFinder::UNIT_FINDER_SUPPRESS_FLAG = QStringLiteral("XX");

namespace nUnitDiscovery {

// The result tells a caller how to go on: None means nothing was read and a read loop should stop,
// while Oversized means a datagram was consumed and the next can be tried. An empty datagram
// counts as accepted and leaves the array empty.
eDatagramRead ReadDatagram(QUdpSocket& socket, QByteArray& datagram, QHostAddress* sender, quint16* senderPort)
{
    // One byte more than the limit tells an oversized datagram from one that just fits; the
    // socket discards whatever does not fit, so nothing past the buffer is ever read.
    datagram.resize(kMaxDatagramSize + 1);
    const qint64 length = socket.readDatagram(datagram.data(), datagram.size(), sender, senderPort);
    if (length < 0) {
        datagram.clear();
        return eDatagramNone;
    }
    if (length > kMaxDatagramSize) {
        datagram.clear();
        return eDatagramOversized;
    }
    // Cuts off the unused rest of the buffer, so that searches and size() see received bytes
    // alone.
    datagram.resize(int(length));
    return eDatagramAccepted;
}

// Duplicates are kept: two IPv4 entries on the same subnet yield the same broadcast address twice.
QList<QHostAddress> BroadcastAddressesOf(const QList<QNetworkAddressEntry>& entries)
{
    const QHostAddress loopback(QHostAddress::LocalHost);
    QList<QHostAddress> addresses;
    for (const QNetworkAddressEntry& entry : entries) {
        const QHostAddress ip = entry.ip();
        if (ip.isNull() || ip.protocol() != QAbstractSocket::IPv4Protocol || ip == loopback)
            continue;
        // A point-to-point link has no broadcast address; a send there could only fail.
        if (entry.broadcast().isNull())
            continue;
        addresses.append(entry.broadcast());
    }
    return addresses;
}

QList<QNetworkAddressEntry> HostAddressEntries()
{
    QList<QNetworkAddressEntry> entries;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& networkInterface : interfaces) {
        if (networkInterface.isValid())
            entries.append(networkInterface.addressEntries());
    }
    return entries;
}

// Gives a sender one form whether the socket reported it as IPv4 or as IPv4-mapped IPv6, so the
// two compare equal. A genuine IPv6 address is returned unchanged.
QHostAddress PlainAddress(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool isMapped = false;
        const quint32 ipv4 = address.toIPv4Address(&isMapped);
        if (isMapped)
            return QHostAddress(ipv4);
    }
    return address;
}

} // namespace nUnitDiscovery

namespace {

// Devices that only understand the bare find string as a query.
bool IsOlderDeviceFindString(const QString& findString)
{
    // The whole string must match, including case: "RQ A Find" is sent bare, while "RQ A" or "rq a
    // find" gets the flagged form.
    static const char* const kOlderDevices[] = {"Ulvast Find", "RQ A Find",   "RQ C Find",    "RQ D Find",
                                                "RQ B Find",   "GPIO-E Find", "Kelmast Find", "RQ F Find",
                                                "RQ G Find",   "RQ H Find",   "RQJGPIO Find"};
    for (const char* device : kOlderDevices) {
        if (findString == QLatin1String(device))
            return true;
    }
    return false;
}

// Returns the host's own addresses, to bind to, where BroadcastAddressesOf returns addresses to
// send to. The wildcard is left out because a socket bound to it is not tied to one local address.
QList<QHostAddress> HostQueryAddresses()
{
    const QHostAddress loopback(QHostAddress::LocalHost);
    const QHostAddress anyIPv4(QHostAddress::AnyIPv4);
    QList<QHostAddress> addresses;
    for (const QNetworkAddressEntry& entry : nUnitDiscovery::HostAddressEntries()) {
        const QHostAddress ip = entry.ip();
        if (ip.isNull() || ip.protocol() != QAbstractSocket::IPv4Protocol || ip == anyIPv4 || ip == loopback)
            continue;
        addresses.append(ip);
    }
    return addresses;
}

} // namespace

cUnitFinder::cUnitFinder(const QString& findString, QObject* parent)
    : cUnitFinder(findString, sUnitFinderNetwork(), parent)
{
}

cUnitFinder::cUnitFinder(const QString& findString, const sUnitFinderNetwork& network, QObject* parent)
    : QObject(parent)
    , mFindString(findString)
    , mDestination(network.mDestination)
    , mPort(network.mPort)
{
    mQuery = MakeQuery(findString, &mIsBare);
    // An empty list in network means all usable host addresses. They are looked up once, so an
    // address the host gains later gets no socket.
    const QList<QHostAddress> addresses =
        network.mLocalAddresses.isEmpty() ? HostQueryAddresses() : network.mLocalAddresses;
    for (const QHostAddress& address : addresses) {
        auto* socket = new QUdpSocket(this);
        // Port 0 lets the system pick a free port. An address that cannot be bound is skipped; if
        // none can, mSockets stays empty and the timer sends nothing.
        if (!socket->bind(address, 0)) {
            delete socket;
            continue;
        }
        connect(socket, &QUdpSocket::readyRead, this, &cUnitFinder::UDPRead);
        mSockets.append(socket);
    }
}

cUnitFinder::~cUnitFinder()
{
    for (QUdpSocket* socket : qAsConst(mSockets)) {
        // The sockets are children, deleted by QObject's destructor after this object's own
        // members are gone. Disconnecting first keeps a late signal from reaching UDPRead.
        socket->disconnect(this);
        socket->close();
    }
}

// A bare query is the string alone: "GPIO-E Find" gives 11 bytes. Others gain a NUL, the flag and
// a closing NUL, so "Foo Find" becomes 8 + 1 + 2 + 1 = 12 bytes. isBare may be null.
QByteArray cUnitFinder::MakeQuery(const QString& findString, bool* isBare)
{
    const bool bare = IsOlderDeviceFindString(findString);
    if (isBare)
        *isBare = bare;
    QByteArray query = findString.toLatin1();
    if (!bare) {
        query.append('\0');
        query.append(UNIT_FINDER_V2FLAG.toLatin1());
        query.append('\0');
    }
    return query;
}

void cUnitFinder::TimerFired()
{
    // Takes in answers already waiting before the next query goes out; later ones arrive through
    // readyRead.
    UDPRead();
    for (QUdpSocket* socket : qAsConst(mSockets))
        socket->writeDatagram(mQuery, mDestination, mPort); // a failed send is retried next tick
}

void cUnitFinder::UDPRead()
{
    QByteArray datagram;
    QHostAddress sender;
    // Goes through every socket, whichever one signalled, and empties each before moving on.
    for (QUdpSocket* socket : qAsConst(mSockets)) {
        while (socket->hasPendingDatagrams()) {
            const nUnitDiscovery::eDatagramRead read = nUnitDiscovery::ReadDatagram(*socket, datagram, &sender);
            if (read == nUnitDiscovery::eDatagramNone)
                break;
            if (read != nUnitDiscovery::eDatagramAccepted)
                continue;
            // The name ends at the first NUL and what follows is ignored; without a NUL the whole
            // datagram is the name. For example, "AB", NUL, "V2" gives "AB".
            const int end = datagram.indexOf('\0');
            const QString name = QString::fromLatin1(datagram.constData(), end < 0 ? datagram.size() : end);
            if (name.isEmpty())
                continue; // an answer without a name names nothing
            sUnit unit;
            // The address comes from the datagram's sender, not from anything the answer says
            // about itself.
            unit.mAddress = nUnitDiscovery::PlainAddress(sender);
            unit.mName = name;
            unit.mFindString = mFindString;
            emit UnitSeen(unit, false);
        }
    }
}
