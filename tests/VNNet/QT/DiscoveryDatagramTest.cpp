/*
 * Checks the byte layouts of the discovery datagrams and the helpers that build, split and receive
 * them. An announcement is a run of NUL-terminated Latin-1 strings: the sentinel, the find string,
 * the unit name and the version text. It is compared with literal bytes, then parsed back, and
 * malformed variants are fed to the parser through parameter tables. Queries, broadcast address
 * selection and address unmapping are checked on plain values. Only the last test opens sockets,
 * sending over loopback to a receiver on a port the system picks.
 */
#include "VNNet/QT/FindMe.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/UnitFinder.h"

#include "tests/VNNet/QT/DiscoveryTestPeer.h"

#include <QtNetwork/QNetworkAddressEntry>

#include <gtest/gtest.h>

namespace DiscoveryDatagramTest {
namespace {

// The length is passed explicitly because the literals contain NULs, where the constructor would
// otherwise stop. It must be kept in step with the literal by hand: "ab\0cd" is 5, and a final \0
// counts only when written out.
QByteArray Bytes(const char* text, int length)
{
    return QByteArray(text, length);
}

// The expected text is written out in full instead of being built with MakeVersionText, so the
// layout test compares against an independent value.
const QString kVersion =
    QStringLiteral("{\"V\":[\"1\",\"4\",\"1\"], \"N\":\"VDX-L\", \"REV\":\" - Rev. 78129\", \"T\":\"VDX-L-Unit\"}");

TEST(DiscoveryDatagram, ClassConstants)
{
    // The first two values also appear literally in the datagrams expected further down, so
    // changing either one breaks those tests as well.
    EXPECT_EQ(cMultiUnitFinder::UNIT_FINDER_V2_DISCOVERY_SENTINEL, QStringLiteral("VN_UFV2"));
    EXPECT_EQ(cUnitFinder::UNIT_FINDER_V2FLAG, QStringLiteral("V2"));
    EXPECT_EQ(cUnitFinder::UNIT_FINDER_SUPPRESS_FLAG, QStringLiteral("XX"));
}

TEST(DiscoveryDatagram, VersionTextLayout)
{
    const QString text =
        cFindMe::MakeVersionText(QLatin1Char('1'), QLatin1Char('4'), QLatin1Char('1'), QStringLiteral("VDX-L"),
                                 QStringLiteral(" - Rev. 78129"), QStringLiteral("VDX-L-Unit"));
    EXPECT_EQ(text, kVersion);
    // Readers take the firmware digits from fixed positions.
    const QString digits = cFindMe::MakeVersionText(QLatin1Char('7'), QLatin1Char('8'), QLatin1Char('9'),
                                                    QStringLiteral("VDX-M"), QString(), QString());
    // The prefix {"V":[" takes indexes 0 to 6, so the first digit is at 7. Each following digit
    // comes after the three characters "," and so sits 4 further on, at 11 and 15. Any extra space
    // or key before them would move all three.
    EXPECT_EQ(digits.at(7), QLatin1Char('7'));
    EXPECT_EQ(digits.at(11), QLatin1Char('8'));
    EXPECT_EQ(digits.at(15), QLatin1Char('9'));
    // A value that looks like a marker is not substituted again.
    EXPECT_EQ(cFindMe::MakeVersionText(QLatin1Char('1'), QLatin1Char('4'), QLatin1Char('1'), QStringLiteral("%5"),
                                       QStringLiteral("R"), QStringLiteral("%1")),
              QStringLiteral("{\"V\":[\"1\",\"4\",\"1\"], \"N\":\"%5\", \"REV\":\"R\", \"T\":\"%1\"}"));
}

TEST(DiscoveryDatagram, AnnouncementBytes)
{
    const QByteArray announcement =
        cFindMe::MakeAnnouncement(QStringLiteral("Orvel Find"), QStringLiteral("Studio"), kVersion);
    // The 26 bytes are 7 + 1 for the sentinel, 10 + 1 for the find string and 6 + 1 for the name,
    // each with its NUL. The version follows with a NUL of its own.
    const QByteArray expected = Bytes("VN_UFV2\0Orvel Find\0Studio\0", 26) + kVersion.toLatin1() + Bytes("\0", 1);
    EXPECT_EQ(announcement, expected);
    EXPECT_EQ(announcement.size(), 7 + 1 + 10 + 1 + 6 + 1 + kVersion.size() + 1);

    // Every byte is one Latin-1 character, as readers decode it.
    EXPECT_EQ(cFindMe::MakeAnnouncement(QStringLiteral("F"), QStringLiteral("Caf\u00e9"), QString()),
              Bytes("VN_UFV2\0F\0Caf\xe9\0\0", 16));
    // A NUL inside a string would shift the strings after it: the string ends there.
    EXPECT_EQ(cFindMe::MakeAnnouncement(QStringLiteral("F"), QString::fromLatin1("Stu\0dio", 7), QStringLiteral("v")),
              Bytes("VN_UFV2\0F\0Stu\0v\0", 16));
}

TEST(DiscoveryDatagram, AnnouncementRoundTrip)
{
    sUnit unit;
    // Asserted, not expected, because the fields below mean nothing if parsing failed.
    ASSERT_TRUE(cMultiUnitFinder::ParseAnnouncement(
        cFindMe::MakeAnnouncement(QStringLiteral("Orvel Find"), QStringLiteral("Studio"), kVersion), unit));
    EXPECT_EQ(unit.mFindString, QStringLiteral("Orvel Find"));
    EXPECT_EQ(unit.mName, QStringLiteral("Studio"));
    EXPECT_EQ(unit.mVersion, kVersion);
}

struct sTakeCase
{
    // Becomes the suffix of the test's name, so GoogleTest needs it to be unique within the table
    // and made of plain letters and digits.
    const char* name;
    QByteArray datagram;
    int position;
    bool ok;
    QString text;
    // On success this is one past the NUL, or the datagram's size when the string ran to the end
    // without one.
    int nextPosition; // position afterwards; unchanged on failure
};

class TakeStringFromDatagram : public ::testing::TestWithParam<sTakeCase>
{
};

TEST_P(TakeStringFromDatagram, ReadsUpToNulOrEnd)
{
    const sTakeCase& c = GetParam();
    int position = c.position;
    // The marker text shows that a failed read leaves the output string alone, as it does the
    // position.
    QString text = QStringLiteral("untouched");
    EXPECT_EQ(cMultiUnitFinder::TakeStringFromDatagram(c.datagram, position, text), c.ok);
    EXPECT_EQ(position, c.nextPosition);
    EXPECT_EQ(text, c.ok ? c.text : QStringLiteral("untouched"));
}

// Reading "ab\0cd" from 0 gives "ab" and moves to 3; reading on from 3 gives "cd" and stops at 5,
// the size. A position equal to the size fails, so a closing NUL does not yield one more empty
// string, whereas a NUL at the position itself is a valid empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeStringFromDatagram,
    ::testing::Values(sTakeCase{"Terminated", Bytes("ab\0cd", 5), 0, true, QStringLiteral("ab"), 3},
                      sTakeCase{"SecondUnterminated", Bytes("ab\0cd", 5), 3, true, QStringLiteral("cd"), 5},
                      sTakeCase{"EmptyString", Bytes("\0x", 2), 0, true, QString(), 1},
                      sTakeCase{"AtEnd", Bytes("ab\0", 3), 3, false, QString(), 3},
                      sTakeCase{"PastEnd", Bytes("ab", 2), 7, false, QString(), 7},
                      sTakeCase{"NegativePosition", Bytes("ab", 2), -1, false, QString(), -1},
                      sTakeCase{"EmptyDatagram", QByteArray(), 0, false, QString(), 0},
                      sTakeCase{"Latin1", Bytes("\xe9\xff\0", 3), 0, true, QString::fromLatin1("\xe9\xff"), 3}),
    [](const ::testing::TestParamInfo<sTakeCase>& info) { return std::string(info.param.name); });

struct sAnnouncementCase
{
    const char* name;
    QByteArray datagram;
    bool ok;
    const char* findString;
    const char* unitName;
    const char* version;
};

class ParseAnnouncement : public ::testing::TestWithParam<sAnnouncementCase>
{
};

// The sentinel is the first of the four strings, so three more must follow it.
TEST_P(ParseAnnouncement, AcceptsOnlyFourStringsAfterTheSentinel)
{
    const sAnnouncementCase& c = GetParam();
    sUnit unit;
    ASSERT_EQ(cMultiUnitFinder::ParseAnnouncement(c.datagram, unit), c.ok);
    if (c.ok) {
        EXPECT_EQ(unit.mFindString, QString::fromLatin1(c.findString));
        EXPECT_EQ(unit.mName, QString::fromLatin1(c.unitName));
        EXPECT_EQ(unit.mVersion, QString::fromLatin1(c.version));
    } else {
        // A datagram that fails late, such as NameUnterminated, has already yielded a find string
        // and a name, yet none of it may reach the unit.
        EXPECT_TRUE(unit.mName.isEmpty() && unit.mFindString.isEmpty() && unit.mVersion.isEmpty());
    }
}

// EmptyVersion and ThreeStrings differ in one byte: with a second NUL after the name the version
// is present but empty, without it the version is missing and parsing fails. The sentinel must
// match as a whole string, so neither a shortened nor a lengthened one passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAnnouncement,
    ::testing::Values(
        sAnnouncementCase{"Complete", Bytes("VN_UFV2\0Orvel Find\0Studio\0v1\0", 29), true, "Orvel Find", "Studio",
                          "v1"},
        sAnnouncementCase{"LastUnterminated", Bytes("VN_UFV2\0Orvel Find\0Studio\0v1", 28), true, "Orvel Find",
                          "Studio", "v1"},
        sAnnouncementCase{"EmptyVersion", Bytes("VN_UFV2\0RQ A Find\0Desk\0\0", 24), true, "RQ A Find", "Desk", ""},
        sAnnouncementCase{"TrailingBytesIgnored", Bytes("VN_UFV2\0F\0N\0V\0extra", 19), true, "F", "N", "V"},
        sAnnouncementCase{"ThreeStrings", Bytes("VN_UFV2\0Orvel Find\0Studio\0", 26), false, "", "", ""},
        sAnnouncementCase{"NameUnterminated", Bytes("VN_UFV2\0Orvel Find\0Studio", 25), false, "", "", ""},
        sAnnouncementCase{"SentinelOnly", Bytes("VN_UFV2\0", 8), false, "", "", ""},
        sAnnouncementCase{"SentinelUnterminated", Bytes("VN_UFV2", 7), false, "", "", ""},
        sAnnouncementCase{"ShortSentinel", Bytes("VN_UF", 5), false, "", "", ""},
        sAnnouncementCase{"WrongSentinel", Bytes("VN_UFV1\0F\0N\0V\0", 14), false, "", "", ""},
        sAnnouncementCase{"LongerSentinel", Bytes("VN_UFV2X\0F\0N\0V\0", 15), false, "", "", ""},
        sAnnouncementCase{"Empty", QByteArray(), false, "", "", ""},
        sAnnouncementCase{"OneNul", Bytes("\0", 1), false, "", "", ""},
        sAnnouncementCase{"OlderQueryText", Bytes("Orvel Find", 10), false, "", "", ""}),
    [](const ::testing::TestParamInfo<sAnnouncementCase>& info) { return std::string(info.param.name); });

// A null broadcast pointer leaves the entry's broadcast address unset, as for an interface that
// has none.
QNetworkAddressEntry Entry(const char* ip, const char* broadcast)
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(QString::fromLatin1(ip)));
    if (broadcast)
        entry.setBroadcast(QHostAddress(QString::fromLatin1(broadcast)));
    return entry;
}

TEST(DiscoveryDatagram, BroadcastAddressesSkipLoopbackIPv6AndNull)
{
    const QList<QNetworkAddressEntry> entries = {Entry("127.0.0.1", "127.255.255.255"),
                                                 Entry("192.168.1.20", "192.168.1.255"),
                                                 Entry("fe80::1", nullptr),
                                                 QNetworkAddressEntry(),
                                                 Entry("10.1.0.7", "10.1.255.255"),
                                                 Entry("172.16.0.1", nullptr)};
    EXPECT_EQ(nUnitDiscovery::BroadcastAddressesOf(entries),
              (QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.1.255")),
                                   QHostAddress(QStringLiteral("10.1.255.255"))}));
}

struct sQueryCase
{
    const char* findString;
    bool bare;
    // A bare query is the find string alone, without even a NUL. Otherwise NUL, "V2", NUL follow:
    // "Orvel Find" grows from 10 bytes to 14.
    QByteArray query;
};

TEST(DiscoveryDatagram, OlderQueryIsBareOnlyForOlderDevices)
{
    const sQueryCase cases[] = {
        {"RQ A Find", true, Bytes("RQ A Find", 9)},
        {"GPIO-E Find", true, Bytes("GPIO-E Find", 11)},
        {"RQJGPIO Find", true, Bytes("RQJGPIO Find", 12)},
        {"Ulvast Find", true, Bytes("Ulvast Find", 11)},
        {"Orvel Find", false, Bytes("Orvel Find\0V2\0", 14)},
        {"rq a find", false, Bytes("rq a find\0V2\0", 13)}, // compared case-sensitively
        {"RQ E Find", false, Bytes("RQ E Find\0V2\0", 13)},
    };
    for (const sQueryCase& c : cases) {
        // Starts as the opposite of the expected value, so the check fails if MakeQuery does not
        // write the flag.
        bool bare = !c.bare;
        EXPECT_EQ(cUnitFinder::MakeQuery(QString::fromLatin1(c.findString), &bare), c.query) << c.findString;
        EXPECT_EQ(bare, c.bare) << c.findString;
    }
}

TEST(DiscoveryDatagram, PlainAddressUnmapsIPv4)
{
    // QHostAddress equality is strict about the protocol, so the mapped form would not equal the
    // IPv4 address without the conversion.
    EXPECT_EQ(nUnitDiscovery::PlainAddress(QHostAddress(QStringLiteral("::ffff:192.168.1.5"))),
              QHostAddress(QStringLiteral("192.168.1.5")));
    EXPECT_EQ(nUnitDiscovery::PlainAddress(QHostAddress(QStringLiteral("10.0.0.1"))),
              QHostAddress(QStringLiteral("10.0.0.1")));
    EXPECT_EQ(nUnitDiscovery::PlainAddress(QHostAddress(QStringLiteral("fe80::1"))),
              QHostAddress(QStringLiteral("fe80::1")));
}

TEST(DiscoveryDatagram, ReadDatagramDropsOversizedWithoutReadingPastTheLimit)
{
    vntest::cLoopbackPeer sender;
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // These two sizes sit on either side of the limit: a datagram of exactly kMaxDatagramSize is
    // accepted, one byte more is not.
    const QByteArray fits(nUnitDiscovery::kMaxDatagramSize, 'a');
    const QByteArray tooLong(nUnitDiscovery::kMaxDatagramSize + 1, 'b');
    const QByteArray huge(60000, 'c');
    ASSERT_TRUE(sender.SendTo(receiver.localPort(), tooLong));
    ASSERT_TRUE(sender.SendTo(receiver.localPort(), huge));
    ASSERT_TRUE(sender.SendTo(receiver.localPort(), fits));
    // An empty datagram is valid in UDP and must be reported as accepted, not mistaken for nothing
    // to read. Coming last, it also shows that the oversized ones before it were taken off the
    // queue.
    ASSERT_TRUE(sender.SendTo(receiver.localPort(), QByteArray()));

    // Both lists live outside the polled lambda so that results add up when the datagrams arrive
    // over several polls.
    QList<int> results;
    QList<QByteArray> accepted;
    ASSERT_TRUE(vntest::WaitUntil([&] {
        while (receiver.hasPendingDatagrams()) {
            QByteArray datagram;
            const nUnitDiscovery::eDatagramRead read = nUnitDiscovery::ReadDatagram(receiver, datagram);
            results.append(read);
            if (read == nUnitDiscovery::eDatagramAccepted)
                accepted.append(datagram);
            // Leaves the inner loop so that the wait can poll again. The result has already been
            // recorded, so an unexpected eDatagramNone still fails the comparison below.
            if (read == nUnitDiscovery::eDatagramNone)
                break;
        }
        return results.size() >= 4;
    }));
    EXPECT_EQ(results, (QList<int>{nUnitDiscovery::eDatagramOversized, nUnitDiscovery::eDatagramOversized,
                                   nUnitDiscovery::eDatagramAccepted, nUnitDiscovery::eDatagramAccepted}));
    EXPECT_EQ(accepted, (QList<QByteArray>{fits, QByteArray()}));
}

} // namespace

} // namespace DiscoveryDatagramTest
