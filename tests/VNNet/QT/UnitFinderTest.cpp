/*
 * Checks unit discovery over loopback UDP sockets. A finder's TimerFired is called by hand to send
 * its query, a responder built on cFindMe or a plain peer answers, and WaitUntil lets the reply
 * come in before the recorded signals are compared. Order on the loopback socket stands in for
 * time: a later message that is seen shows that earlier ones have been handled. The last tests
 * drive the same exchange through cMultiUnitFinder and then flush deferred deletes to see its
 * child finder go.
 */
#include "VNNet/QT/FindMe.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/UnitFinder.h"

#include "tests/VNNet/QT/DiscoveryTestPeer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace UnitFinderTest {
namespace {

using vntest::cLoopbackPeer;
using vntest::WaitUntil;

const QHostAddress kLoopback(QHostAddress::LocalHost);
const QString kRemotes = QStringLiteral("RQ A Find");

// Keeps a finder on this host: one local address, hence one socket, and queries sent straight to
// responderPort.
sUnitFinderNetwork LoopbackNetwork(quint16 responderPort)
{
    sUnitFinderNetwork network;
    network.mLocalAddresses = {kLoopback};
    network.mDestination = kLoopback;
    network.mPort = responderPort;
    return network;
}

// A listening responder that never announces beyond a loopback peer.
class cLoopbackResponder
{
public:
    cLoopbackResponder(const QString& findString, const QString& name)
    {
        sFindMeNetwork network;
        // Zero asks the system for any free port, so tests do not collide with each other; Port()
        // reads back the one that was bound.
        network.mQueryPort = 0;
        network.mAnnouncementPort = mAnnouncements.Port();
        network.mAnnounceTo = {kLoopback};
        mFindMe = std::make_unique<cFindMe>(findString, name, QString(), nullptr, true, network);
    }
    quint16 Port() const { return mFindMe->GetQueryPort(); }

private:
    // Declared before mFindMe, so its port is known when the constructor body builds the
    // responder, and it outlives the responder that announces to it.
    cLoopbackPeer mAnnouncements;
    std::unique_ptr<cFindMe> mFindMe;
};

struct sSeen
{
    sUnit unit;
    bool isV2;
};

TEST(UnitFinder, OlderQueryRoundTripOnLoopback)
{
    cLoopbackResponder responder(kRemotes, QStringLiteral("Desk 1"));
    ASSERT_NE(responder.Port(), 0);
    cUnitFinder finder(kRemotes, LoopbackNetwork(responder.Port()), nullptr);
    ASSERT_EQ(finder.GetSocketCount(), 1);
    EXPECT_TRUE(finder.IsQueryBare());
    EXPECT_EQ(finder.GetFindString(), kRemotes);

    std::vector<sSeen> seen;
    QObject::connect(&finder, &cUnitFinder::UnitSeen, [&](sUnit unit, bool isV2) {
        seen.push_back(sSeen{unit, isV2});
    });
    finder.TimerFired();
    ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }));
    // One query brings exactly one report; a second would mean the reply was read or answered
    // twice.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].unit, (sUnit{kLoopback, QStringLiteral("Desk 1"), kRemotes, QString()}));
    EXPECT_FALSE(seen[0].isV2);
}

TEST(UnitFinder, V2QueryGetsNoAnswerFromTheResponder)
{
    // Unlike kRemotes, this find string does not make a bare query, which is the difference the
    // responder is tested on.
    const QString units = QStringLiteral("Orvel Find");
    cLoopbackResponder responder(units, QStringLiteral("Studio"));
    cUnitFinder finder(units, LoopbackNetwork(responder.Port()), nullptr);
    EXPECT_FALSE(finder.IsQueryBare());
    int seen = 0;
    QObject::connect(&finder, &cUnitFinder::UnitSeen, [&](sUnit, bool) { ++seen; });
    finder.TimerFired();

    // The responder handles queries in order: once a later bare query is answered, the V2
    // query has been handled, and any answer to it has reached the finder's socket.
    cLoopbackPeer asker;
    ASSERT_TRUE(asker.SendTo(responder.Port(), units.toLatin1()));
    ASSERT_TRUE(asker.WaitForDatagrams(1));
    // Called directly so that an answer already waiting on the socket would be counted before the
    // check, not in some later pass of the event loop.
    finder.UDPRead();
    EXPECT_EQ(seen, 0);
}

TEST(UnitFinder, BindsOnlyAddressesOfThisHost)
{
    sUnitFinderNetwork network = LoopbackNetwork(9);
    network.mLocalAddresses.append(QHostAddress(QStringLiteral("192.0.2.1"))); // documentation range
    // Two local addresses are offered but only the loopback one can be bound, so the count stays
    // at 1.
    cUnitFinder finder(kRemotes, network, nullptr);
    EXPECT_EQ(finder.GetSocketCount(), 1);
}

struct sReplyCase
{
    const char* name;
    QByteArray reply;
    const char* seenName; // nullptr: dropped
};

TEST(UnitFinder, ReadsTheNameUpToTheFirstNulAndDropsDamagedReplies)
{
    cLoopbackPeer responder; // answers by hand
    cUnitFinder finder(kRemotes, LoopbackNetwork(responder.Port()), nullptr);
    QStringList seen;
    QObject::connect(&finder, &cUnitFinder::UnitSeen, [&](sUnit unit, bool) { seen.append(unit.mName); });
    finder.TimerFired();
    ASSERT_TRUE(responder.WaitForDatagrams(1));
    EXPECT_EQ(responder.Received().first(), QByteArray("RQ A Find"));
    // Replies must go back to the port the query came from, since that is the socket the finder
    // listens on.
    const quint16 finderPort = responder.SenderPorts().first();

    // Explicit lengths keep the embedded zero bytes. In "TrailingBytes" 11 bytes are sent and the
    // 6 before the zero are the name; in "EmptyName" the zero comes first, so no name is left and
    // the reply is dropped.
    const sReplyCase cases[] = {
        {"Terminated", QByteArray("Desk\0", 5), "Desk"},
        {"Unterminated", QByteArray("Desk 2"), "Desk 2"},
        {"TrailingBytes", QByteArray("Desk 3\0junk", 11), "Desk 3"},
        {"Empty", QByteArray(), nullptr},
        {"EmptyName", QByteArray("\0x", 2), nullptr},
        {"Oversized", QByteArray(3000, 'n'), nullptr},
        {"Latin1", QByteArray("Salle \xe9t\xe9\0", 11), "Salle \xe9t\xe9"},
    };
    QStringList expected;
    for (const sReplyCase& c : cases) {
        ASSERT_TRUE(responder.SendTo(finderPort, c.reply)) << c.name;
        if (c.seenName)
            expected.append(QString::fromLatin1(c.seenName));
    }
    // Sent last as a marker: once "End" is seen, a dropped reply is truly missing from the list
    // and not just late.
    ASSERT_TRUE(responder.SendTo(finderPort, QByteArray("End\0", 4)));
    expected.append(QStringLiteral("End"));
    ASSERT_TRUE(WaitUntil([&] { return seen.contains(QStringLiteral("End")); }));
    EXPECT_EQ(seen, expected);
}

class MultiUnitFinderQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFinder.SetAgeingInterval(0);
        // Set before a search starts, because a cUnitFinder is given its network when it is
        // constructed.
        mFinder.SetQueryFinderNetwork(LoopbackNetwork(mResponder.Port()));
        QObject::connect(&mFinder, &cMultiUnitFinder::UnitFound,
                         [this](sUnit unit) { mEvents.append(QStringLiteral("found ") + unit.mName); });
        QObject::connect(&mFinder, &cMultiUnitFinder::UnitLost,
                         [this](sUnit unit) { mEvents.append(QStringLiteral("lost ") + unit.mName); });
    }

    cLoopbackResponder mResponder{kRemotes, QStringLiteral("Desk 1")};
    cMultiUnitFinder mFinder{0, nullptr};
    QStringList mEvents;
};

TEST_F(MultiUnitFinderQueryTest, QueryFinderFeedsTheFoundList)
{
    mFinder.StartFindingUnits(kRemotes, true);
    mFinder.TimerFired(); // the tick sends the query
    ASSERT_TRUE(WaitUntil([&] { return !mEvents.isEmpty(); }));
    EXPECT_EQ(mFinder.GetFoundUnits(), (QList<sUnit>{sUnit{kLoopback, QStringLiteral("Desk 1"), kRemotes, QString()}}));

    mFinder.StopFindingUnits(kRemotes);
    // The loss is already recorded here, so StopFindingUnits reports it before returning.
    EXPECT_EQ(mEvents, (QStringList{QStringLiteral("found Desk 1"), QStringLiteral("lost Desk 1")}));
    // The query finder goes once control is back in an event loop; this test runs outside one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(mFinder.findChildren<cUnitFinder*>().isEmpty());

    // A search without the older query makes no query finder.
    mFinder.StartFindingUnits(kRemotes);
    EXPECT_TRUE(mFinder.findChildren<cUnitFinder*>().isEmpty());
}

TEST_F(MultiUnitFinderQueryTest, SlotMayStopTheSearchWhoseQueryFinderIsReporting)
{
    mFinder.StartFindingUnits(kRemotes, true);
    // The direct connection runs this slot inside the UnitFound emission, so the search is stopped
    // while its finder is still on the call stack. The fixture's recording slot was connected
    // first, so "found" is noted before the nested stop adds "lost".
    QObject::connect(
        &mFinder, &cMultiUnitFinder::UnitFound, &mFinder, [this](sUnit) { mFinder.StopFindingUnits(kRemotes); },
        Qt::DirectConnection);
    mFinder.TimerFired();
    ASSERT_TRUE(WaitUntil([&] { return mEvents.size() >= 2; }));
    EXPECT_EQ(mEvents, (QStringList{QStringLiteral("found Desk 1"), QStringLiteral("lost Desk 1")}));
    EXPECT_TRUE(mFinder.GetFoundUnits().isEmpty());
    EXPECT_FALSE(mFinder.IsSearching(kRemotes));
    // The finder could not be deleted while it was reporting; its deferred delete is carried out
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(mFinder.findChildren<cUnitFinder*>().isEmpty());
}

} // namespace

} // namespace UnitFinderTest
