/*
 * Checks how a finder turns UDP announcements into a list of found devices, and how those devices
 * leave it again. A search has to be started for a find string before a sighting counts; sightings
 * then arrive either as loopback datagrams or through direct UnitSeen() calls, which allow
 * addresses other than loopback. A new device raises UnitFound, each further sighting renews its
 * life of five ticks, and running out of ticks or stopping its search raises UnitLost. The fixture
 * collects both signals in one list, so most checks compare the whole history in order. Ticks are
 * given by hand except where the timer itself is tested.
 */
#include "VNNet/QT/FindMe.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include "tests/VNNet/QT/DiscoveryTestPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace MultiUnitFinderTest {
namespace {

using vntest::cLoopbackPeer;
using vntest::WaitUntil;

const QString kUnits = QStringLiteral("Orvel Find");
const QString kRemotes = QStringLiteral("RQ A Find");
const QHostAddress kLoopback(QHostAddress::LocalHost);

// Made by the announcer's own code, so both sides are tested against one format. The hand-made
// datagrams below show its layout: a sentinel, the find string, the name and the version, with a
// null byte after each.
QByteArray Announcement(const QString& findString, const QString& name, const QString& version = QStringLiteral("v1"))
{
    return cFindMe::MakeAnnouncement(findString, name, version);
}

sUnit Unit(const char* address, const QString& name, const QString& findString,
           const QString& version = QStringLiteral("v1"))
{
    return sUnit{QHostAddress(QString::fromLatin1(address)), name, findString, version};
}

// Found and lost share one type and one list, so that the order between the two signals can be
// checked as well as their number.
struct sEvent
{
    bool found; // false: lost
    sUnit unit;
    bool operator==(const sEvent& other) const { return found == other.found && unit == other.unit; }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the events of a failed
// comparison.
void PrintTo(const sEvent& event, std::ostream* os)
{
    *os << (event.found ? "Found" : "Lost");
    PrintTo(event.unit, os);
}

sEvent Found(const sUnit& unit)
{
    return sEvent{true, unit};
}
sEvent Lost(const sUnit& unit)
{
    return sEvent{false, unit};
}

// A finder on a free loopback port whose ageing is driven by hand, a sender, and every
// UnitFound/UnitLost in order.
class MultiUnitFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, which Send() reads back from
        // GetDiscoveryPort(), so tests running side by side do not collide.
        mFinder = std::make_unique<cMultiUnitFinder>(0, nullptr);
        ASSERT_TRUE(mFinder->IsBound());
        mFinder->SetAgeingInterval(0);
        // Connected before a test adds slots of its own. Qt calls slots in the order of
        // connection, so an event is recorded before such a slot stops a search and causes further
        // events.
        QObject::connect(mFinder.get(), &cMultiUnitFinder::UnitFound,
                         [this](sUnit unit) { mEvents.push_back(Found(unit)); });
        QObject::connect(mFinder.get(), &cMultiUnitFinder::UnitLost,
                         [this](sUnit unit) { mEvents.push_back(Lost(unit)); });
        ASSERT_TRUE(mSender.IsBound());
    }

    // Only sends: the finder handles the datagram later, when events are processed, so a test
    // calls Flush() before it looks at the outcome.
    void Send(const QByteArray& datagram) { ASSERT_TRUE(mSender.SendTo(mFinder->GetDiscoveryPort(), datagram)); }

    // Sends a valid marker announcement after whatever was sent before and waits until it is
    // found: the finder reads in order, so everything sent earlier has been handled by then.
    void Flush()
    {
        // A new name each time, so that the wait below cannot be satisfied by an earlier marker.
        const QString marker = QStringLiteral("marker%1").arg(++mMarkers);
        mFinder->StartFindingUnits(QStringLiteral("Marker Find"));
        Send(Announcement(QStringLiteral("Marker Find"), marker));
        ASSERT_TRUE(WaitUntil(
            [&] { return !mFinder->GetHostAddressByUnitName(QStringLiteral("Marker Find"), marker).isNull(); }));
        // Drops the marker from the found list, which would otherwise show in the tests'
        // comparisons. The stop raises a UnitLost for it, so the marker's events are erased only
        // afterwards; the others keep their order.
        mFinder->StopFindingUnits(QStringLiteral("Marker Find"));
        mEvents.erase(
            std::remove_if(mEvents.begin(), mEvents.end(),
                           [](const sEvent& e) { return e.unit.mFindString == QStringLiteral("Marker Find"); }),
            mEvents.end());
    }

    void Age(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            mFinder->TimerFired();
    }

    std::unique_ptr<cMultiUnitFinder> mFinder;
    cLoopbackPeer mSender;
    std::vector<sEvent> mEvents;
    int mMarkers = 0;
};

struct sDatagramCase
{
    const char* name;
    QByteArray datagram;
    const char* foundName; // nullptr: dropped
};

// The version may lack its closing null byte, but the name may not, and a missing version drops
// the datagram. A version of 900 characters still fits while one of 2000 does not. The accepted
// datagrams that follow the bad ones also show that a dropped or empty datagram does not hold up
// those behind it.
TEST_F(MultiUnitFinderTest, KeepsOnlyWholeAnnouncementsOfSearchedStrings)
{
    mFinder->StartFindingUnits(kUnits);
    // The lengths are given explicitly because a QByteArray made from a plain string would end at
    // the first null byte, right after the sentinel.
    const sDatagramCase cases[] = {
        {"Complete", Announcement(kUnits, QStringLiteral("A")), "A"},
        {"LastUnterminated", Announcement(kUnits, QStringLiteral("B")).chopped(1), "B"},
        {"ThreeStrings", QByteArray("VN_UFV2\0Orvel Find\0C\0", 21), nullptr},
        {"NameUnterminated", QByteArray("VN_UFV2\0Orvel Find\0D", 20), nullptr},
        {"WrongSentinel", QByteArray("VN_UFV1\0Orvel Find\0E\0v\0", 23), nullptr},
        {"NotSearched", Announcement(QStringLiteral("RQ B Find"), QStringLiteral("F")), nullptr},
        {"Empty", QByteArray(), nullptr},
        {"Oversized", Announcement(kUnits, QStringLiteral("G"), QString(2000, QLatin1Char('x'))), nullptr},
        {"OlderQueryText", QByteArray("Orvel Find"), nullptr},
        {"LongButWithinLimit", Announcement(kUnits, QStringLiteral("H"), QString(900, QLatin1Char('y'))), "H"},
    };
    QStringList expected;
    for (const sDatagramCase& c : cases) {
        Send(c.datagram);
        if (c.foundName)
            expected.append(QString::fromLatin1(c.foundName));
    }
    Flush();

    QStringList names;
    for (const sUnit& unit : mFinder->GetFoundUnits()) {
        names.append(unit.mName);
        EXPECT_EQ(unit.mAddress, kLoopback) << "the sender address is kept in its plain IPv4 form";
    }
    // The list keeps the order of finding, which here is the order of sending, so the names are
    // compared without sorting.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(mEvents.size(), std::size_t(expected.size()));
}

TEST_F(MultiUnitFinderTest, AnnouncingDeviceIsFoundOnceAndLostFiveTicksAfterItsLastAnnouncement)
{
    mFinder->StartFindingUnits(kUnits);
    const sUnit studio = Unit("127.0.0.1", QStringLiteral("Studio"), kUnits);
    // Eight ticks pass, more than the life of five, but only one between announcements, so the
    // device is neither lost nor found a second time.
    for (int second = 0; second < 8; ++second) {
        Send(Announcement(kUnits, QStringLiteral("Studio")));
        Flush();
        Age(1);
    }
    EXPECT_EQ(mEvents, (std::vector<sEvent>{Found(studio)}));

    // It falls silent: one tick has already passed since its last announcement.
    Age(3);
    EXPECT_EQ(mFinder->GetFoundUnits().size(), 1);
    Age(1);
    EXPECT_EQ(mEvents, (std::vector<sEvent>{Found(studio), Lost(studio)}));
    EXPECT_TRUE(mFinder->GetFoundUnits().isEmpty());
}

// All three differ in address or name, so they are separate devices. At tick 2 renamed is found
// and first is renewed by the v2 sighting, which raises no event. At tick 5 secondPort, last seen
// at tick 0, is lost; at tick 7 first and renamed follow in the order found, first still carrying
// v1.
TEST_F(MultiUnitFinderTest, DevicesAreKeptByAddressNameAndFindString)
{
    mFinder->StartFindingUnits(kUnits);
    const sUnit first = Unit("10.0.0.1", QStringLiteral("Studio"), kUnits, QStringLiteral("v1"));
    const sUnit secondPort = Unit("10.0.0.2", QStringLiteral("Studio"), kUnits);
    const sUnit renamed = Unit("10.0.0.1", QStringLiteral("Hall"), kUnits);
    mFinder->UnitSeen(first);
    mFinder->UnitSeen(secondPort);
    Age(2);
    mFinder->UnitSeen(renamed);
    // A new version from a known device is not taken until it is found again.
    mFinder->UnitSeen(Unit("10.0.0.1", QStringLiteral("Studio"), kUnits, QStringLiteral("v2")));
    EXPECT_EQ(mEvents, (std::vector<sEvent>{Found(first), Found(secondPort), Found(renamed)}));
    EXPECT_EQ(mFinder->GetFoundUnits(), (QList<sUnit>{first, secondPort, renamed}));

    Age(3); // secondPort's five ticks are over
    EXPECT_EQ(mEvents.back(), Lost(secondPort));
    Age(2);
    EXPECT_EQ(mEvents, (std::vector<sEvent>{Found(first), Found(secondPort), Found(renamed), Lost(secondPort),
                                            Lost(first), Lost(renamed)}));
}

TEST_F(MultiUnitFinderTest, LooksUpHostsByFindStringAndName)
{
    mFinder->StartFindingUnits(kUnits);
    mFinder->StartFindingUnits(kRemotes);
    mFinder->UnitSeen(Unit("10.0.0.1", QStringLiteral("Studio"), kUnits));
    mFinder->UnitSeen(Unit("10.0.0.2", QStringLiteral("Studio"), kUnits));
    mFinder->UnitSeen(Unit("10.0.0.3", QStringLiteral("Studio"), kRemotes));
    mFinder->UnitSeen(Unit("10.0.0.4", QStringLiteral("Hall"), kUnits));

    struct sLookUp
    {
        QString findString;
        QString name;
        QHostAddress expected;
    };
    // Both the find string and the name must match, and the name is case-sensitive: "studio" finds
    // nothing. Of two devices with the same name the one found first wins, and no match gives a
    // null address.
    const sLookUp cases[] = {
        {kUnits, QStringLiteral("Studio"), QHostAddress(QStringLiteral("10.0.0.1"))}, // the first found
        {kRemotes, QStringLiteral("Studio"), QHostAddress(QStringLiteral("10.0.0.3"))},
        {kUnits, QStringLiteral("Hall"), QHostAddress(QStringLiteral("10.0.0.4"))},
        {kRemotes, QStringLiteral("Hall"), QHostAddress()},
        {kUnits, QStringLiteral("studio"), QHostAddress()},
    };
    for (const sLookUp& c : cases)
        EXPECT_EQ(mFinder->GetHostAddressByUnitName(c.findString, c.name), c.expected)
            << c.findString.toStdString() << "/" << c.name.toStdString();

    QStringList remoteNames;
    for (const sUnit& unit : mFinder->GetFoundUnitsOfFindString(kUnits))
        remoteNames.append(unit.mAddress.toString());
    EXPECT_EQ(remoteNames,
              (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.4")}));
}

TEST_F(MultiUnitFinderTest, UnitFoundFromDatagramCarriesItsVersion)
{
    mFinder->StartFindingUnits(kUnits);
    const QString version =
        cFindMe::MakeVersionText(QLatin1Char('1'), QLatin1Char('4'), QLatin1Char('1'), QStringLiteral("VDX-T"),
                                 QStringLiteral(" - Rev. 78129"), QStringLiteral("VDX-T-Unit"));
    Send(Announcement(kUnits, QStringLiteral("Studio"), version));
    Flush();
    EXPECT_EQ(mEvents, (std::vector<sEvent>{Found(Unit("127.0.0.1", QStringLiteral("Studio"), kUnits, version))}));
}

TEST_F(MultiUnitFinderTest, StartingTwiceChangesNothingAndStoppingLosesOnlyThatSearch)
{
    mFinder->StartFindingUnits(kUnits);
    mFinder->StartFindingUnits(kRemotes);
    const sUnit unit = Unit("10.0.0.1", QStringLiteral("Studio"), kUnits);
    const sUnit remote1 = Unit("10.0.0.2", QStringLiteral("Desk 1"), kRemotes);
    const sUnit remote2 = Unit("10.0.0.3", QStringLiteral("Desk 2"), kRemotes);
    mFinder->UnitSeen(unit);
    mFinder->UnitSeen(remote1);
    mFinder->UnitSeen(remote2);

    // Starting a running search again must not clear its devices. The stop below then loses Desk 1
    // and Desk 2 in the order found and leaves the kUnits device alone.
    mFinder->StartFindingUnits(kRemotes);
    EXPECT_EQ(mFinder->GetFoundUnits().size(), 3);

    mFinder->StopFindingUnits(kRemotes);
    EXPECT_FALSE(mFinder->IsSearching(kRemotes));
    EXPECT_TRUE(mFinder->IsSearching(kUnits));
    EXPECT_EQ(mEvents,
              (std::vector<sEvent>{Found(unit), Found(remote1), Found(remote2), Lost(remote1), Lost(remote2)}));
    EXPECT_EQ(mFinder->GetFoundUnits(), (QList<sUnit>{unit}));

    // Their seen entries went too: ageing loses nothing more of them.
    Age(5);
    EXPECT_EQ(mEvents.back(), Lost(unit));
    EXPECT_EQ(mEvents.size(), 6u);

    mFinder->StartFindingUnits(kRemotes);
    mFinder->UnitSeen(remote1);
    mFinder->StopFindingAllUnits();
    EXPECT_FALSE(mFinder->IsSearching(kRemotes));
    EXPECT_FALSE(mFinder->IsSearching(kUnits));
    EXPECT_EQ(mEvents.back(), Lost(remote1));
}

TEST_F(MultiUnitFinderTest, KeepsAtMost256Devices)
{
    mFinder->StartFindingUnits(kUnits);
    mFinder->StartFindingUnits(kRemotes);
    mFinder->UnitSeen(Unit("10.0.1.1", QStringLiteral("Desk"), kRemotes));
    // One address with names U0 to U254 gives 255 separate devices, which together with the desk
    // fill the 256 places exactly. The limit counts devices of both searches together.
    for (int i = 0; i < cMultiUnitFinder::kMaxSeenUnits - 1; ++i)
        mFinder->UnitSeen(Unit("10.0.0.1", QStringLiteral("U%1").arg(i), kUnits));
    ASSERT_EQ(mFinder->GetFoundUnits().size(), 256);

    const sUnit late = Unit("10.0.0.1", QStringLiteral("Late"), kUnits);
    // A device beyond the limit is ignored without an event, and no older one makes room for it.
    // It is not remembered either: it has to be seen again once a place is free.
    mFinder->UnitSeen(late);
    EXPECT_EQ(mFinder->GetFoundUnits().size(), 256);
    EXPECT_TRUE(mFinder->GetHostAddressByUnitName(kUnits, QStringLiteral("Late")).isNull());
    EXPECT_EQ(mEvents.size(), 256u);

    mFinder->StopFindingUnits(kRemotes); // frees one place
    mFinder->UnitSeen(late);
    EXPECT_EQ(mEvents.back(), Found(late));
    EXPECT_EQ(mFinder->GetFoundUnits().size(), 256);
}

// The slot stops the search whose device is just being reported, so Lost(studio) is raised inside
// the handling of Found(studio). The restarted search stays empty because Studio announced only
// once. Desk is found although its search had not begun when it was sent: the slot starts it while
// the earlier datagram is handled.
TEST_F(MultiUnitFinderTest, SlotOnUnitFoundMayStopAndStartSearches)
{
    mFinder->StartFindingUnits(kUnits);
    int calls = 0;
    QObject::connect(
        mFinder.get(), &cMultiUnitFinder::UnitFound, mFinder.get(),
        [&](sUnit unit) {
            // Desk and the marker from Flush() raise UnitFound too; without this return they would
            // stop the searches again and raise calls above 1.
            if (unit.mFindString != kUnits)
                return;
            ++calls;
            mFinder->StopFindingUnits(kUnits);
            mFinder->StartFindingUnits(kUnits);
            mFinder->StartFindingUnits(kRemotes);
        },
        Qt::DirectConnection);

    Send(Announcement(kUnits, QStringLiteral("Studio")));
    Send(Announcement(kRemotes, QStringLiteral("Desk")));
    Flush();

    const sUnit studio = Unit("127.0.0.1", QStringLiteral("Studio"), kUnits);
    const sUnit desk = Unit("127.0.0.1", QStringLiteral("Desk"), kRemotes);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mEvents, (std::vector<sEvent>{Found(studio), Lost(studio), Found(desk)}));
    EXPECT_TRUE(mFinder->IsSearching(kUnits));
    EXPECT_EQ(mFinder->GetFoundUnits(), (QList<sUnit>{desk}));
}

// At tick 5 a1, b1 and a2 run out together, while b2, seen at tick 1, has one tick left. The slot
// on Lost(a1) stops kRemotes, which loses b2 at once. b1 is already being aged out, so the stop
// does not report it and its own Lost follows, then a2's: four found and four lost make eight
// events.
TEST_F(MultiUnitFinderTest, SlotOnUnitLostMayStopASearchWhoseDevicesAreAgeingOut)
{
    mFinder->StartFindingUnits(kUnits);
    mFinder->StartFindingUnits(kRemotes);
    const sUnit a1 = Unit("10.0.0.1", QStringLiteral("A1"), kUnits);
    const sUnit a2 = Unit("10.0.0.2", QStringLiteral("A2"), kUnits);
    const sUnit b1 = Unit("10.0.0.3", QStringLiteral("B1"), kRemotes);
    const sUnit b2 = Unit("10.0.0.4", QStringLiteral("B2"), kRemotes);
    mFinder->UnitSeen(a1);
    mFinder->UnitSeen(b1);
    mFinder->UnitSeen(a2);
    Age(1);
    mFinder->UnitSeen(b2); // one tick younger: lost by the stop, not by ageing
    QObject::connect(
        mFinder.get(), &cMultiUnitFinder::UnitLost, mFinder.get(),
        [&](sUnit unit) {
            if (unit == a1)
                mFinder->StopFindingUnits(kRemotes);
        },
        Qt::DirectConnection);
    Age(4);

    // Every device is lost exactly once, whichever way it goes.
    EXPECT_EQ(mEvents, (std::vector<sEvent>{Found(a1), Found(b1), Found(a2), Found(b2), Lost(a1), Lost(b2), Lost(b1),
                                            Lost(a2)}));
    EXPECT_TRUE(mFinder->GetFoundUnits().isEmpty());
    Age(5);
    EXPECT_EQ(mEvents.size(), 8u);
}

TEST_F(MultiUnitFinderTest, FoundListIsReadSafelyFromAnotherThread)
{
    mFinder->StartFindingUnits(kUnits);
    mFinder->StartFindingUnits(kRemotes);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const QHostAddress address = mFinder->GetHostAddressByUnitName(kUnits, QStringLiteral("Studio"));
            // A null address is allowed, since the reader may look before the first sighting.
            // Mistakes are counted in an atomic and judged on the test's thread after the join.
            if (!address.isNull() && address != QHostAddress(QStringLiteral("10.0.0.1")))
                ++wrong;
            for (const sUnit& unit : mFinder->GetFoundUnitsOfFindString(kRemotes)) {
                if (unit.mFindString != kRemotes)
                    ++wrong;
            }
            mFinder->GetFoundUnits();
            ++reads;
        }
    });
    // Runs at least 200 rounds and goes on until the reader has finished 50 passes, so a reader
    // thread that starts late still overlaps with the changes.
    for (int round = 0; round < 200 || reads.load() < 50; ++round) {
        mFinder->UnitSeen(Unit("10.0.0.1", QStringLiteral("Studio"), kUnits));
        mFinder->UnitSeen(Unit("10.0.0.2", QStringLiteral("Desk %1").arg(round % 7), kRemotes));
        // Every third round empties the kRemotes list while it may be being read. The start below
        // it begins the search again, and changes nothing in the other rounds.
        if (round % 3 == 0)
            mFinder->StopFindingUnits(kRemotes);
        mFinder->StartFindingUnits(kRemotes);
        Age(2);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MultiUnitFinder, RebindsOnTheTickAfterAFailedBind)
{
    auto holder = std::make_unique<QUdpSocket>();
    // DontShareAddress keeps the port to this socket, so the finder's bind must fail for as long
    // as holder exists.
    ASSERT_TRUE(holder->bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = holder->localPort();

    cMultiUnitFinder finder(port, nullptr);
    finder.SetAgeingInterval(0);
    // Started while unbound: the search is kept through the failed binds, and the device announced
    // after the rebind is found without starting it again.
    finder.StartFindingUnits(kUnits);
    EXPECT_FALSE(finder.IsBound());
    {
        vntest::cTraceCapture capture;
        finder.TimerFired();
        capture.Stop();
        ASSERT_FALSE(capture.DebugMessages().isEmpty());
        EXPECT_TRUE(capture.DebugMessages().first().startsWith(
            QStringLiteral("cMultiUnitFinder - TimerFired, not bound. attempting to bind socket... ")));
        // The prefix checked above is 71 characters long, so a size above 72 needs more text after
        // it.
        EXPECT_GT(capture.DebugMessages().first().size(), 72) << "the socket's error text follows";
    }
    EXPECT_FALSE(finder.IsBound());

    holder.reset();
    finder.TimerFired();
    ASSERT_TRUE(finder.IsBound());
    cLoopbackPeer sender;
    ASSERT_TRUE(sender.SendTo(port, Announcement(kUnits, QStringLiteral("Studio"))));
    EXPECT_TRUE(WaitUntil([&] { return finder.GetFoundUnits().size() == 1; }));
}

// The program's finder wakes the program only while its tick has work: a device ageing, a query
// finder asking, or a socket to bind again; at rest its timer does not run.
TEST(MultiUnitFinder, TheAgeingTimerRunsOnlyWhileItHasWork)
{
    // Short enough for a found device to live out its five ticks in about 100 ms, so the real
    // timer can be watched starting and stopping.
    constexpr int kFastTickMs = 20;
    auto holder = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(holder->bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    cMultiUnitFinder finder(holder->localPort(), nullptr);
    finder.SetAgeingInterval(kFastTickMs);
    ASSERT_FALSE(finder.IsBound());
    EXPECT_TRUE(finder.IsAgeingTimerRunning()) << "the socket is to be bound again";
    holder.reset();
    ASSERT_TRUE(WaitUntil([&] { return finder.IsBound(); }));
    EXPECT_TRUE(WaitUntil([&] { return !finder.IsAgeingTimerRunning(); })) << "bound, with nothing seen";

    finder.StartFindingUnits(kUnits);
    EXPECT_FALSE(finder.IsAgeingTimerRunning()) << "a search alone has nothing to age";
    cLoopbackPeer sender;
    ASSERT_TRUE(sender.SendTo(finder.GetDiscoveryPort(), Announcement(kUnits, QStringLiteral("Studio"))));
    ASSERT_TRUE(WaitUntil([&] { return finder.GetFoundUnits().size() == 1; }));
    EXPECT_TRUE(finder.IsAgeingTimerRunning()) << "a found device ages";
    // The tick that loses the last device also stops the timer, so the check below needs no
    // further waiting.
    ASSERT_TRUE(WaitUntil([&] { return finder.GetFoundUnits().isEmpty(); })) << "lost after its lifetime";
    EXPECT_FALSE(finder.IsAgeingTimerRunning()) << "nothing left to age";

    // Keeps the queries on loopback. It is set before the search below, whose second argument asks
    // for a query finder, so that one uses it from the start.
    sUnitFinderNetwork loopback;
    loopback.mLocalAddresses = {kLoopback};
    loopback.mDestination = kLoopback;
    loopback.mPort = 9; // discard: nobody answers
    finder.SetQueryFinderNetwork(loopback);
    finder.StartFindingUnits(kRemotes, true);
    EXPECT_TRUE(finder.IsAgeingTimerRunning()) << "a query finder asks on every tick";
    finder.StopFindingUnits(kRemotes);
    EXPECT_FALSE(finder.IsAgeingTimerRunning());
}

TEST(MultiUnitFinder, FindsAUnitAnnouncingToPort51319)
{
    if (!vntest::UdpPortIsFree(nUnitDiscovery::kAnnouncementPort))
        GTEST_SKIP() << "UDP port 51319 is held by another process on this host";
    cMultiUnitFinder finder;
    ASSERT_TRUE(finder.IsBound());
    EXPECT_EQ(finder.GetDiscoveryPort(), nUnitDiscovery::kAnnouncementPort);
    finder.StartFindingUnits(kUnits);

    // A real responder, announcing to loopback only.
    sFindMeNetwork network;
    network.mQueryPort = 0;
    network.mAnnounceTo = {kLoopback};
    cFindMe findMe(kUnits, QStringLiteral("Studio"), QStringLiteral("v1"), nullptr, false, network);
    // Announces at once instead of waiting for the responder's own timer. The assertion after it
    // also guards the call to first(), which needs a list that is not empty.
    findMe.TimerFired();
    ASSERT_TRUE(WaitUntil([&] { return !finder.GetFoundUnits().isEmpty(); }));
    EXPECT_EQ(finder.GetHostAddressByUnitName(kUnits, QStringLiteral("Studio")), kLoopback);
    EXPECT_EQ(finder.GetFoundUnits().first().mVersion, QStringLiteral("v1"));
}

} // namespace

} // namespace MultiUnitFinderTest
