#include "VNNet/QT/FindMe.h"

#include "VNNet/QT/MultiUnitFinder.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAddressEntry>
#include <QtNetwork/QUdpSocket>

namespace {

constexpr int kAnnounceIntervalMs = 1000;

// Readers split the announcement at NULs: a NUL inside one string would shift the others,
// so each string ends at its first NUL.
QByteArray AnnouncementString(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    bytes.append('\0');
    return bytes;
}

} // namespace

cFindMe::cFindMe(const QString& findString, const QString& unitName, const QString& versionText, QObject* parent,
                 bool listening)
    : cFindMe(findString, unitName, versionText, parent, listening, sFindMeNetwork())
{
}

cFindMe::cFindMe(const QString& findString, const QString& unitName, const QString& versionText, QObject* parent,
                 bool listening, const sFindMeNetwork& network)
    : QObject(parent)
    , mFindString(findString)
    , mVersionText(versionText)
    , mListening(listening)
    , mAnnouncementPort(network.mAnnouncementPort)
    , mAnnounceTo(network.mAnnounceTo)
{
    SetUnitName(unitName);
    if (mListening) {
        mQuerySocket = new QUdpSocket(this);
        connect(mQuerySocket, &QUdpSocket::readyRead, this, &cFindMe::UDPRead);
        // A port held by another process leaves the unit announcing but not answering.
        mQuerySocket->bind(QHostAddress::Any, network.mQueryPort);
    }
    mAnnounceTimer = new QTimer(this);
    connect(mAnnounceTimer, &QTimer::timeout, this, &cFindMe::TimerFired);
    mAnnounceTimer->start(kAnnounceIntervalMs);
    mAnnounceSocket = new QUdpSocket(this);
}

cFindMe::~cFindMe() = default;

void cFindMe::SetUnitName(const QString& unitName)
{
    mUnitName = unitName;
    mReplyBytes = unitName.toLatin1();
    mReplyBytes.append('\0');
    SetDatagram();
}

void cFindMe::SetDatagram()
{
    mAnnouncement = MakeAnnouncement(mFindString, mUnitName, mVersionText);
}

QByteArray cFindMe::MakeAnnouncement(const QString& findString, const QString& unitName, const QString& versionText)
{
    // Latin-1 throughout, as every reader decodes each byte as one Latin-1 character.
    return AnnouncementString(cMultiUnitFinder::UNIT_FINDER_V2_DISCOVERY_SENTINEL) + AnnouncementString(findString) +
           AnnouncementString(unitName) + AnnouncementString(versionText);
}

QString cFindMe::MakeVersionText(QChar major, QChar minor, QChar build, const QString& modelName,
                                 const QString& revision, const QString& unitType)
{
    // One pass over all six markers, so a marker-like text inside a value stays as it is.
    return QStringLiteral("{\"V\":[\"%1\",\"%2\",\"%3\"], \"N\":\"%4\", \"REV\":\"%5\", \"T\":\"%6\"}")
        .arg(QString(major), QString(minor), QString(build), modelName, revision, unitType);
}

bool cFindMe::IsListening() const
{
    return mQuerySocket && mQuerySocket->state() == QAbstractSocket::BoundState;
}

quint16 cFindMe::GetQueryPort() const
{
    return IsListening() ? mQuerySocket->localPort() : 0;
}

void cFindMe::TimerFired()
{
    const QList<QHostAddress> destinations =
        mAnnounceTo.isEmpty() ? nUnitDiscovery::BroadcastAddressesOf(nUnitDiscovery::HostAddressEntries())
                              : mAnnounceTo;
    for (const QHostAddress& destination : destinations) {
        mBroadcastAddress = destination;
        mAnnounceSocket->writeDatagram(mAnnouncement, destination, mAnnouncementPort); // errors ignored
    }
}

void cFindMe::UDPRead()
{
    QHostAddress sender;
    quint16 senderPort = 0;
    while (mQuerySocket->hasPendingDatagrams()) {
        const nUnitDiscovery::eDatagramRead read =
            nUnitDiscovery::ReadDatagram(*mQuerySocket, mReceiveBuffer, &sender, &senderPort);
        if (read == nUnitDiscovery::eDatagramNone)
            break;
        if (read != nUnitDiscovery::eDatagramAccepted)
            continue;
        const int end = mReceiveBuffer.indexOf('\0');
        const QString query = QString::fromLatin1(mReceiveBuffer.constData(), end < 0 ? mReceiveBuffer.size() : end);
        // Only the bare find string, without any terminator, is a query for this unit.
        if (query == mFindString && mReceiveBuffer.size() == mFindString.size())
            mQuerySocket->writeDatagram(mReplyBytes, sender, senderPort);
    }
}
