#pragma once

#include "VNNet/Core/VNTypes.h"
#include "VNNet/QT/UnitFinder.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

#include <mutex>

class QTimer;
class QUdpSocket;

/// The program-wide finder of the units and devices announcing themselves on the network.
/// Owned by the application; lives in the GUI thread, where its signals are emitted; the
/// found list may be read from any thread.
class cMultiUnitFinder : public QObject
{
    Q_OBJECT

public:
    static const QString UNIT_FINDER_V2_DISCOVERY_SENTINEL;
    /// Devices kept at once; later ones are ignored until an entry frees its place.
    static constexpr int kMaxSeenUnits = 256;
    /// Ageing ticks a device stays found after its last announcement.
    static constexpr SLONG kUnitLifetime = 5;
    static constexpr int kAgeingIntervalMs = 1000;

    /// Listens on UDP port 51319.
    explicit cMultiUnitFinder(QObject* parent = nullptr);
    /// Listens on another port (0: a free one, see GetDiscoveryPort).
    cMultiUnitFinder(quint16 port, QObject* parent);
    ~cMultiUnitFinder() override;

    /// GUI thread. Nothing when findString is already searched; useQueryFinder adds an older
    /// query finder for it. Safe to call from a slot connected directly to UnitFound/UnitLost.
    void StartFindingUnits(const QString& findString, bool useQueryFinder = false);
    /// GUI thread. Ends a search; every device found for it is lost (UnitLost each).
    void StopFindingUnits(const QString& findString);
    void StopFindingAllUnits();
    bool IsSearching(const QString& findString) const;

    /// Any thread.
    QList<sUnit> GetFoundUnits() const;
    QList<sUnit> GetFoundUnitsOfFindString(const QString& findString) const;
    /// Any thread. The address of the first found unit of that find string and name; null if none.
    QHostAddress GetHostAddressByUnitName(const QString& findString, const QString& unitName) const;

    /// Takes the string at position (up to the next NUL or the end) and moves past it; false
    /// when position is at or past the end.
    static bool TakeStringFromDatagram(const QByteArray& datagram, int& position, QString& text);
    /// Reads the name, find string and version of an announcement; false when the sentinel is
    /// wrong or one of the four strings is missing. The address is left alone.
    static bool ParseAnnouncement(const QByteArray& datagram, sUnit& unit);

    bool IsBound() const;
    quint16 GetDiscoveryPort() const;
    /// Milliseconds between ageing ticks; 0 stops the timer so that a caller ages by TimerFired().
    void SetAgeingInterval(int milliseconds);
    /// Whether the ageing timer runs: only while a device ages, a query finder asks or the
    /// socket is to be bound again.
    bool IsAgeingTimerRunning() const;
    /// Where query finders started from now on ask (the network by default).
    void SetQueryFinderNetwork(const sUnitFinderNetwork& network);

signals:
    void UnitFound(sUnit Unit);
    void UnitLost(sUnit Unit);

public slots:
    void UnitSeen(sUnit Unit);
    void DiscoveryPortUDPRead();
    /// One ageing tick: rebinds a lost socket, runs the query finders, ages the seen devices.
    void TimerFired();

private:
    struct sSeenUnit
    {
        sUnit mUnit;
        SLONG mLifetime;
    };

    bool Bind();
    bool HasTickWork() const;
    /// Starts or stops the ageing timer after what changed its work.
    void FollowWork();
    /// Takes the first found unit that is the same device out of the found list; needs mFoundMutex.
    bool TakeFoundUnit(const sUnit& unit);

    QList<cUnitFinder*> mQueryFinders;
    QList<sUnit> mFoundUnits; // guarded by mFoundMutex
    // Lock order: mSearchMutex, then mFoundMutex. Neither is held while a signal is emitted.
    mutable std::mutex mFoundMutex;
    mutable std::mutex mSearchMutex; // guards mFindStrings and mSeenUnits
    QUdpSocket* mDiscoverySocket = nullptr;
    QList<sSeenUnit> mSeenUnits;
    QTimer* mAgeingTimer = nullptr;
    int mAgeingIntervalMs = kAgeingIntervalMs;
    QSet<QString> mFindStrings;
    quint16 mPort;
    sUnitFinderNetwork mQueryFinderNetwork;
};

/// The program's finder, made and deleted by the entry point; null outside its run. GUI thread.
extern cMultiUnitFinder* gMultiUnitFinder;
