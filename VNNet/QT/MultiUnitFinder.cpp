/*
 * Listens for UDP announcements and keeps the devices that match the searches in progress.
 * Announcements and the answers of optional query finders meet in UnitSeen, which either adds a
 * device and emits UnitFound or renews its lifetime. A repeating tick counts the lifetimes down,
 * and a device that reaches zero leaves with UnitLost; ending its search removes it at once.
 * mSeenUnits holds the lifetimes and mFoundUnits the list that readers copy, and the two change
 * together under both mutexes. Signals go out after the mutexes are released, so a slot can call
 * back in.
 */
#include "VNNet/QT/MultiUnitFinder.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QUdpSocket>

const QString cMultiUnitFinder::UNIT_FINDER_V2_DISCOVERY_SENTINEL = QStringLiteral("VN_UFV2");

cMultiUnitFinder* gMultiUnitFinder = nullptr;

namespace {

// The find string counts too, so one device found by two searches has two entries, which age and
// are lost separately.
bool IsSameDevice(const sUnit& a, const sUnit& b)
{
    // The version is not part of a device's identity: a new one is taken only when it is found again.
    return a.mAddress == b.mAddress && a.mName == b.mName && a.mFindString == b.mFindString;
}

} // namespace

cMultiUnitFinder::cMultiUnitFinder(QObject* parent)
    : cMultiUnitFinder(nUnitDiscovery::kAnnouncementPort, parent)
{
}

cMultiUnitFinder::cMultiUnitFinder(quint16 port, QObject* parent)
    : QObject(parent)
    , mPort(port)
{
    qRegisterMetaType<sUnit>("sUnit");
    // Made before the socket is bound: binding changes the socket's state, and the handler for
    // that reaches FollowWork, which uses the timer.
    mAgeingTimer = new QTimer(this);
    connect(mAgeingTimer, &QTimer::timeout, this, &cMultiUnitFinder::TimerFired);
    mDiscoverySocket = new QUdpSocket(this);
    connect(mDiscoverySocket, &QUdpSocket::readyRead, this, &cMultiUnitFinder::DiscoveryPortUDPRead);
    // A socket that loses its binding needs the tick to bind it again.
    connect(mDiscoverySocket, &QUdpSocket::stateChanged, this, [this] { FollowWork(); });
    Bind(); // a failure is retried on every tick
    FollowWork();
}

cMultiUnitFinder::~cMultiUnitFinder()
{
    // The socket goes before the timer, because closing it can emit stateChanged, whose handler
    // still uses the timer.
    delete mDiscoverySocket;
    delete mAgeingTimer;
    while (!mQueryFinders.isEmpty())
        delete mQueryFinders.takeLast();
}

bool cMultiUnitFinder::Bind()
{
    // Shared, so that several programs on one host can listen for the announcements.
    return mDiscoverySocket->bind(QHostAddress::Any, mPort,
                                  QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

bool cMultiUnitFinder::IsBound() const
{
    return mDiscoverySocket->state() == QAbstractSocket::BoundState;
}

quint16 cMultiUnitFinder::GetDiscoveryPort() const
{
    // Differs from mPort when that is 0, as the system then picks the port; 0 while the socket is
    // unbound.
    return mDiscoverySocket->localPort();
}

void cMultiUnitFinder::SetAgeingInterval(int milliseconds)
{
    mAgeingIntervalMs = milliseconds;
    // FollowWork starts only an idle timer, so one left running would keep its old interval.
    mAgeingTimer->stop();
    FollowWork();
}

// Takes mSearchMutex, which is not recursive, so neither this nor FollowWork may be called with
// that mutex held.
bool cMultiUnitFinder::HasTickWork() const
{
    if (!IsBound() || !mQueryFinders.isEmpty())
        return true;
    std::lock_guard<std::mutex> searchLock(mSearchMutex);
    return !mSeenUnits.isEmpty();
}

void cMultiUnitFinder::FollowWork()
{
    // The tick has work only while the socket must be bound again, a query finder asks, or a
    // device ages; otherwise the program is not woken for it.
    const bool due = mAgeingIntervalMs > 0 && HasTickWork();
    // Starting a running timer would begin its interval afresh, and frequent calls could then put
    // the tick off again and again.
    if (due && !mAgeingTimer->isActive())
        mAgeingTimer->start(mAgeingIntervalMs);
    else if (!due)
        mAgeingTimer->stop();
}

bool cMultiUnitFinder::IsAgeingTimerRunning() const
{
    return mAgeingTimer->isActive();
}

void cMultiUnitFinder::SetQueryFinderNetwork(const sUnitFinderNetwork& network)
{
    mQueryFinderNetwork = network;
}

void cMultiUnitFinder::StartFindingUnits(const QString& findString, bool useQueryFinder)
{
    {
        std::lock_guard<std::mutex> searchLock(mSearchMutex);
        // A search already running is left as it is, even if this call asks for a query finder and
        // the first did not.
        if (mFindStrings.contains(findString))
            return;
        mFindStrings.insert(findString);
    }
    if (useQueryFinder) {
        auto* finder = new cUnitFinder(findString, mQueryFinderNetwork, this);
        connect(finder, &cUnitFinder::UnitSeen, this, &cMultiUnitFinder::UnitSeen);
        mQueryFinders.append(finder);
        FollowWork();
    }
}

void cMultiUnitFinder::StopFindingUnits(const QString& findString)
{
    for (int i = 0; i < mQueryFinders.size(); ++i) {
        if (mQueryFinders.at(i)->GetFindString() == findString) {
            cUnitFinder* finder = mQueryFinders.takeAt(i);
            // The finder may be the one whose answer led here (a slot on UnitFound): silence it
            // now and delete it once its own call has returned.
            disconnect(finder, nullptr, this, nullptr);
            finder->deleteLater();
            break;
        }
    }

    QList<sUnit> lost;
    {
        std::lock_guard<std::mutex> searchLock(mSearchMutex);
        mFindStrings.remove(findString);
        // Runs backwards so that a removal does not shift the entries still to be checked.
        for (int i = mSeenUnits.size() - 1; i >= 0; --i) {
            if (mSeenUnits.at(i).mUnit.mFindString == findString)
                mSeenUnits.removeAt(i);
        }
        std::lock_guard<std::mutex> foundLock(mFoundMutex);
        // Taking an entry moves the next one to index i, so i advances only past entries that
        // stay. The losses are thus reported in the order the devices were found.
        for (int i = 0; i < mFoundUnits.size();) {
            if (mFoundUnits.at(i).mFindString == findString)
                lost.append(mFoundUnits.takeAt(i));
            else
                ++i;
        }
    }
    FollowWork();
    for (const sUnit& unit : qAsConst(lost))
        emit UnitLost(unit);
}

void cMultiUnitFinder::StopFindingAllUnits()
{
    // Looks the set up afresh each round, since slots on UnitLost may start or stop searches in
    // between. The string is copied because the call below removes it from the set.
    for (;;) {
        QString findString;
        {
            std::lock_guard<std::mutex> searchLock(mSearchMutex);
            if (mFindStrings.isEmpty())
                return;
            findString = *mFindStrings.constBegin();
        }
        StopFindingUnits(findString);
    }
}

bool cMultiUnitFinder::IsSearching(const QString& findString) const
{
    std::lock_guard<std::mutex> searchLock(mSearchMutex);
    return mFindStrings.contains(findString);
}

QList<sUnit> cMultiUnitFinder::GetFoundUnits() const
{
    std::lock_guard<std::mutex> foundLock(mFoundMutex);
    return mFoundUnits;
}

QList<sUnit> cMultiUnitFinder::GetFoundUnitsOfFindString(const QString& findString) const
{
    std::lock_guard<std::mutex> foundLock(mFoundMutex);
    QList<sUnit> units;
    for (const sUnit& unit : mFoundUnits) {
        if (unit.mFindString == findString)
            units.append(unit);
    }
    return units;
}

QHostAddress cMultiUnitFinder::GetHostAddressByUnitName(const QString& findString, const QString& unitName) const
{
    std::lock_guard<std::mutex> foundLock(mFoundMutex);
    for (const sUnit& unit : mFoundUnits) {
        if (unit.mFindString == findString && unit.mName == unitName)
            return unit.mAddress;
    }
    return QHostAddress();
}

bool cMultiUnitFinder::TakeStringFromDatagram(const QByteArray& datagram, int& position, QString& text)
{
    if (position < 0 || position >= datagram.size())
        return false;
    const int end = datagram.indexOf('\0', position);
    // For "VN_UFV2", NUL, "ab", NUL (11 bytes), the first call ends at 7 and moves to 8, the
    // second ends at 10 and moves to 11, and a third fails. Two NULs in a row give an empty string
    // that counts as present, but nothing follows a closing NUL.
    const int length = (end < 0 ? datagram.size() : end) - position;
    text = QString::fromLatin1(datagram.constData() + position, length);
    position = end < 0 ? datagram.size() : end + 1;
    return true;
}

bool cMultiUnitFinder::ParseAnnouncement(const QByteArray& datagram, sUnit& unit)
{
    int position = 0;
    QString sentinel;
    if (!TakeStringFromDatagram(datagram, position, sentinel) || sentinel != UNIT_FINDER_V2_DISCOVERY_SENTINEL)
        return false;
    QString findString;
    QString name;
    QString version;
    if (!TakeStringFromDatagram(datagram, position, findString) || !TakeStringFromDatagram(datagram, position, name) ||
        !TakeStringFromDatagram(datagram, position, version))
        return false;
    // Written only once all four strings were read, so a rejected datagram leaves the unit
    // untouched.
    unit.mFindString = findString;
    unit.mName = name;
    unit.mVersion = version;
    return true;
}

void cMultiUnitFinder::DiscoveryPortUDPRead()
{
    QByteArray datagram;
    QHostAddress sender;
    // Drains the socket, as Qt may not signal readyRead again while a datagram is left unread. A
    // rejected datagram is skipped and does not end the loop.
    while (mDiscoverySocket->hasPendingDatagrams()) {
        const nUnitDiscovery::eDatagramRead read = nUnitDiscovery::ReadDatagram(*mDiscoverySocket, datagram, &sender);
        if (read == nUnitDiscovery::eDatagramNone)
            break;
        if (read != nUnitDiscovery::eDatagramAccepted)
            continue;
        sUnit unit;
        // Announcements nobody searches for are dropped here, before they could use up one of the
        // kMaxSeenUnits places.
        if (!ParseAnnouncement(datagram, unit) || !IsSearching(unit.mFindString))
            continue;
        unit.mAddress = nUnitDiscovery::PlainAddress(sender);
        // No lock is held here, so a slot on UnitFound may start or stop searches.
        UnitSeen(unit);
    }
}

void cMultiUnitFinder::UnitSeen(sUnit Unit)
{
    {
        std::lock_guard<std::mutex> searchLock(mSearchMutex);
        for (sSeenUnit& seen : mSeenUnits) {
            if (IsSameDevice(seen.mUnit, Unit)) {
                // A known device only has its lifetime renewed: no signal is emitted, and the
                // stored version stays as first seen.
                seen.mLifetime = kUnitLifetime;
                return;
            }
        }
        // Dropped without a signal; a later announcement gets in once a place is free.
        if (mSeenUnits.size() >= kMaxSeenUnits)
            return;
        mSeenUnits.append(sSeenUnit{Unit, kUnitLifetime});
        std::lock_guard<std::mutex> foundLock(mFoundMutex);
        mFoundUnits.append(Unit);
    }
    // The first device may be the only work for the tick, so the timer may have to start here.
    FollowWork();
    emit UnitFound(Unit);
}

bool cMultiUnitFinder::TakeFoundUnit(const sUnit& unit)
{
    for (int i = 0; i < mFoundUnits.size(); ++i) {
        if (IsSameDevice(mFoundUnits.at(i), unit)) {
            mFoundUnits.removeAt(i);
            return true;
        }
    }
    return false;
}

void cMultiUnitFinder::TimerFired()
{
    if (!IsBound()) {
        qDebug().noquote() << "cMultiUnitFinder - TimerFired, not bound. attempting to bind socket... " +
                                  mDiscoverySocket->errorString();
        // Resets the socket so that it can be bound anew; the error text is read above, before
        // this.
        mDiscoverySocket->abort();
        Bind();
    }

    // A slot reached from a query finder may stop searches and so change the list.
    QList<QPointer<cUnitFinder>> finders;
    for (cUnitFinder* finder : qAsConst(mQueryFinders))
        finders.append(finder);
    for (const QPointer<cUnitFinder>& finder : qAsConst(finders)) {
        // The pointer is null if the finder was deleted meanwhile. One that was stopped but still
        // awaits deleteLater is not null, and only the list shows that it must no longer be asked.
        if (finder && mQueryFinders.contains(finder.data()))
            finder->TimerFired();
    }

    QList<sUnit> lost;
    {
        std::lock_guard<std::mutex> searchLock(mSearchMutex);
        for (int i = 0; i < mSeenUnits.size();) {
            sSeenUnit& seen = mSeenUnits[i];
            // A device renewed to 5 goes through 4, 3, 2 and 1 and is dropped on the fifth tick,
            // so at the default 1000 ms it is lost roughly four to five seconds after it was last
            // seen.
            if (--seen.mLifetime > 0) {
                ++i;
                continue;
            }
            {
                std::lock_guard<std::mutex> foundLock(mFoundMutex);
                if (TakeFoundUnit(seen.mUnit))
                    lost.append(seen.mUnit);
            }
            mSeenUnits.removeAt(i);
        }
    }
    // Stops the timer if the last device has just gone and nothing else needs the tick.
    FollowWork();
    // Emitted only now: a slot may start or stop searches, which changes the seen list.
    for (const sUnit& unit : qAsConst(lost))
        emit UnitLost(unit);
}
