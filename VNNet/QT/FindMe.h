#pragma once

#include "VNNet/QT/UnitFinder.h"

#include <QtCore/QByteArray>
#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

class QTimer;
class QUdpSocket;

/// Where a cFindMe answers and announces; the defaults are the network's, tests narrow them to loopback.
struct sFindMeNetwork
{
    quint16 mQueryPort = nUnitDiscovery::kQueryPort; // 0: a free port
    quint16 mAnnouncementPort = nUnitDiscovery::kAnnouncementPort;
    QList<QHostAddress> mAnnounceTo; // empty: the broadcast address of every IPv4 network of the host
};

/// A unit's discovery responder: announces the unit once a second and answers the older
/// find-string query. Owned by the unit's root object; lives in the thread that made it.
class cFindMe : public QObject
{
    Q_OBJECT

public:
    cFindMe(const QString& findString, const QString& unitName, const QString& versionText, QObject* parent = nullptr,
            bool listening = true);
    cFindMe(const QString& findString, const QString& unitName, const QString& versionText, QObject* parent,
            bool listening, const sFindMeNetwork& network);
    ~cFindMe() override;

    void SetUnitName(const QString& unitName);
    /// Rebuilds the announcement from the sentinel, find string, unit name and version text.
    void SetDatagram();

    /// The announcement: sentinel, find string, unit name and version text, each ended by one NUL.
    static QByteArray MakeAnnouncement(const QString& findString, const QString& unitName, const QString& versionText);
    /// The version text a unit announces; readers find the digits at characters 7, 11 and 15.
    static QString MakeVersionText(QChar major, QChar minor, QChar build, const QString& modelName,
                                   const QString& revision, const QString& unitType);

    QByteArray GetAnnouncement() const { return mAnnouncement; }
    QByteArray GetReplyBytes() const { return mReplyBytes; }
    /// Whether queries are answered: listening was asked for and the query port is bound.
    bool IsListening() const;
    /// The bound query port; 0 when not listening.
    quint16 GetQueryPort() const;
    /// The destination of the last announcement sent.
    QHostAddress GetBroadcastAddress() const { return mBroadcastAddress; }

public slots:
    /// Announces once to every destination.
    void TimerFired();
    /// Answers the pending queries.
    void UDPRead();

private:
    QString mFindString;
    QString mUnitName;
    QByteArray mReplyBytes;
    QString mVersionText;
    QUdpSocket* mQuerySocket = nullptr;
    QUdpSocket* mAnnounceSocket = nullptr;
    QHostAddress mBroadcastAddress;
    QTimer* mAnnounceTimer = nullptr;
    QByteArray mAnnouncement;
    QByteArray mReceiveBuffer;
    bool mListening;
    quint16 mAnnouncementPort;
    QList<QHostAddress> mAnnounceTo;
};
