/*
 * Runs cFindMe against loopback sockets to check the datagrams it announces and the queries it
 * answers. Each test builds its responder with MakeLoopbackFindMe, which directs announcements to
 * a cLoopbackPeer; where queries matter, a second peer asks and collects the answers. The tests
 * also cover a responder that does not listen, or whose query port is taken, and expect it to go
 * on announcing.
 */
#include "VNNet/QT/FindMe.h"

#include "tests/VNNet/QT/DiscoveryTestPeer.h"

#include <gtest/gtest.h>

#include <memory>

namespace FindMeTest {
namespace {

using vntest::cLoopbackPeer;

const QString kFindString = QStringLiteral("Orvel Find");

// The length is passed explicitly because the datagrams contain zero bytes, at which a plain C
// string would end.
QByteArray Bytes(const char* text, int length)
{
    return QByteArray(text, length);
}

// A responder that announces only to the peer on loopback and answers on queryPort.
std::unique_ptr<cFindMe> MakeLoopbackFindMe(cLoopbackPeer& announcementPeer, quint16 queryPort, bool listening = true)
{
    sFindMeNetwork network;
    network.mQueryPort = queryPort;
    network.mAnnouncementPort = announcementPeer.Port();
    network.mAnnounceTo = {QHostAddress(QHostAddress::LocalHost)};
    return std::make_unique<cFindMe>(kFindString, QStringLiteral("Studio"), QStringLiteral("v"), nullptr, listening,
                                     network);
}

TEST(FindMe, AnnouncesTheDatagramToEachDestination)
{
    cLoopbackPeer listener;
    ASSERT_TRUE(listener.IsBound());
    auto findMe = MakeLoopbackFindMe(listener, 0, false);

    findMe->TimerFired();
    ASSERT_TRUE(listener.WaitForDatagrams(1));
    // Four zero-terminated fields: 8 bytes of tag, 11 of find string, 7 of unit name and 2 of
    // version make 28. "Hall" is two letters shorter than "Studio", hence 26 further down.
    EXPECT_EQ(listener.Received().first(), Bytes("VN_UFV2\0Orvel Find\0Studio\0v\0", 28));
    EXPECT_EQ(findMe->GetBroadcastAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(findMe->GetReplyBytes(), Bytes("Studio\0", 7));

    // The name is rebuilt into both the reply and the announcement.
    findMe->SetUnitName(QStringLiteral("Hall"));
    findMe->TimerFired();
    ASSERT_TRUE(listener.WaitForDatagrams(2));
    EXPECT_EQ(listener.Received().at(1), Bytes("VN_UFV2\0Orvel Find\0Hall\0v\0", 26));
    EXPECT_EQ(findMe->GetReplyBytes(), Bytes("Hall\0", 5));
}

TEST(FindMe, AnnouncesOncePerSecondByItsOwnTimer)
{
    cLoopbackPeer listener;
    auto findMe = MakeLoopbackFindMe(listener, 0, false);
    ASSERT_TRUE(listener.WaitForDatagrams(1)); // no explicit TimerFired: the timer sends it
    EXPECT_EQ(listener.Received().first(), findMe->GetAnnouncement());
}

struct sQueryCase
{
    const char* name;
    QByteArray query;
};

TEST(FindMe, AnswersOnlyTheBareFindString)
{
    cLoopbackPeer announcements;
    // Port 0 lets the system choose a free port, so the test asks GetQueryPort where to send.
    auto findMe = MakeLoopbackFindMe(announcements, 0);
    ASSERT_TRUE(findMe->IsListening());
    ASSERT_NE(findMe->GetQueryPort(), 0);

    // Near misses of the find string: something added, something cut off, different case, another
    // device, nothing at all, and a datagram of 5010 bytes that merely starts correctly.
    const sQueryCase unanswered[] = {
        {"NulTerminated", Bytes("Orvel Find\0", 11)},
        {"V2Query", Bytes("Orvel Find\0V2\0", 14)},
        {"TrailingText", Bytes("Orvel FindX", 11)},
        {"Prefix", Bytes("Orvel Fin", 9)},
        {"OtherCase", Bytes("orvel find", 10)},
        {"OtherDevice", Bytes("RQ A Find", 9)},
        {"Empty", QByteArray()},
        {"Oversized", QByteArray("Orvel Find") + QByteArray(5000, 'x')},
    };
    cLoopbackPeer asker;
    for (const sQueryCase& c : unanswered)
        ASSERT_TRUE(asker.SendTo(findMe->GetQueryPort(), c.query)) << c.name;
    // Sent last and from the same socket, so its answer marks the end of the whole batch.
    ASSERT_TRUE(asker.SendTo(findMe->GetQueryPort(), Bytes("Orvel Find", 10)));

    // Queries are answered in order, so once the bare query's answer is in, every earlier
    // query has been handled too.
    ASSERT_TRUE(asker.WaitForDatagrams(1));
    // Comparing the complete list proves the silence too: an answer to an earlier query would
    // appear as an additional entry.
    EXPECT_EQ(asker.Received(), (QList<QByteArray>{Bytes("Studio\0", 7)}));
}

TEST(FindMe, WithoutListeningOnlyAnnounces)
{
    cLoopbackPeer listener;
    auto findMe = MakeLoopbackFindMe(listener, 0, false);
    EXPECT_FALSE(findMe->IsListening());
    // A responder that does not listen reports query port 0.
    EXPECT_EQ(findMe->GetQueryPort(), 0);
    findMe->TimerFired();
    EXPECT_TRUE(listener.WaitForDatagrams(1));
}

TEST(FindMe, BusyQueryPortLeavesItAnnouncing)
{
    QUdpSocket holder;
    // DontShareAddress claims the port exclusively, so the responder's own bind to it fails. The
    // holder has to outlive the checks to keep the port occupied.
    ASSERT_TRUE(holder.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    cLoopbackPeer listener;
    auto findMe = MakeLoopbackFindMe(listener, holder.localPort());
    EXPECT_FALSE(findMe->IsListening());
    // Announcing must not depend on the query socket, so it is tried after the bind has failed.
    findMe->TimerFired();
    EXPECT_TRUE(listener.WaitForDatagrams(1));
}

TEST(FindMe, AnswersOnTheQueryPort51320)
{
    // The other tests can use any free port, but this one needs the fixed port, so it is skipped
    // when that port is occupied.
    if (!vntest::UdpPortIsFree(nUnitDiscovery::kQueryPort))
        GTEST_SKIP() << "UDP port 51320 is held by another process on this host";
    cLoopbackPeer announcements;
    auto findMe = MakeLoopbackFindMe(announcements, nUnitDiscovery::kQueryPort);
    ASSERT_TRUE(findMe->IsListening());
    EXPECT_EQ(findMe->GetQueryPort(), nUnitDiscovery::kQueryPort);

    cLoopbackPeer asker;
    // Sent to the constant, not to the port the responder reports, as a real asker would that
    // knows only the fixed number.
    ASSERT_TRUE(asker.SendTo(nUnitDiscovery::kQueryPort, Bytes("Orvel Find", 10)));
    ASSERT_TRUE(asker.WaitForDatagrams(1));
    EXPECT_EQ(asker.Received(), (QList<QByteArray>{Bytes("Studio\0", 7)}));
}

} // namespace

} // namespace FindMeTest
