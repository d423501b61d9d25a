#include "Common/EventLog/EventLogClient.h"

#include "Common/EventLog/EventLogServer.h"
#include "VNNet/Core/SyscallInterface.h"

#include "tests/Common/EventLog/EventLogPeerSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace EventLogClientTest {
namespace {

using namespace vntest;

constexpr const char* kServerName = "Event Log Server";
constexpr const char* kClientName = "SM Local Event Log Client";

/// Stands in for the server: takes the links, answers no sync-up, records what reaches it.
class cSilentServer : public cRecordingNetObject
{
public:
    cSilentServer()
        : cRecordingNetObject(kServerName, cEventLogServer::kParameterCount)
    {
    }
    void UpdateNewObject(UWORD, UWORD, UWORD, UWORD) override { }
};

/// A client linked to a stand-in server on the real router and system builder; nothing runs by
/// itself: Deliver() sends and dispatches on the test thread.
class EventLogClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mServer = std::make_unique<cSilentServer>();
        mClient = std::make_unique<cEventLogClient>(kClientName);
        mProbe = std::make_unique<cClientProbe>(*mClient);
    }

    void TearDown() override
    {
        mClient.reset();
        mProbe.reset();
        mServer.reset();
    }

    void Link(bool includeHistoric)
    {
        mClient->LinkToServer(kServerName, includeHistoric, true);
        cFrameworkScope::PollAll();
    }

    void Deliver(UWORD method, const std::vector<UBYTE>& payload)
    {
        SendTo(mClient->GetHandle(), method, payload);
        cFrameworkScope::PollAll();
    }

    /// Runs the queued archive slot on this thread.
    void Settle() { QCoreApplication::processEvents(); }

    cRecordingEventLogger mReports;
    cFrameworkScope mScope{true};
    std::unique_ptr<cSilentServer> mServer;
    std::unique_ptr<cEventLogClient> mClient;
    std::unique_ptr<cClientProbe> mProbe;
};

std::vector<int> Range(int first, int last)
{
    std::vector<int> indices;
    for (int i = first; i <= last; ++i)
        indices.push_back(i);
    return indices;
}

TEST_F(EventLogClientTest, LinkToServerSubscribesBothSidesAsTheServerExpects)
{
    Link(true);
    auto subscribedTo = [](const cNetObject& source, UWORD method, const cNetObject& destination) {
        for (const sInformListEntry& entry : source.GetInformList(method))
            if (entry.mHandle == destination.GetHandle() && entry.mDestinationMethod == method)
                return true;
        return false;
    };
    for (UWORD method : {4096, 4097, 4099, 4103})
        EXPECT_TRUE(subscribedTo(*mServer, method, *mClient)) << method;
    // Both ways: the server also on the client's list and record parameters.
    for (UWORD method : {4096, 4097, 4101, 4102, 4104, 4107})
        EXPECT_TRUE(subscribedTo(*mClient, method, *mServer)) << method;
    EXPECT_FALSE(subscribedTo(*mServer, 4098, *mClient));

    // The requests reach the server as payload-free messages of their own method.
    mClient->RemoveAllEvents();
    mClient->SafeCopyEvents();
    mClient->AddSuppressionMarker();
    mClient->GetEventLogs(QDir::temp().filePath("unused"));
    cFrameworkScope::PollAll();
    for (UWORD method : {4101, 4102, 4107, 4104}) {
        EXPECT_EQ(mServer->CountReceived(method), 1) << method;
    }
    for (const sSeenMessage& seen : mServer->Received()) {
        if (seen.method >= 4096) {
            EXPECT_TRUE(seen.payload.empty()) << seen.method;
        }
    }
}

TEST_F(EventLogClientTest, ReleasedClientIsReachedByNothingAndGoesWithTheEventLoop)
{
    Link(true);
    Deliver(4097, PriorPartPayload(1, {0, 1}));
    const UWORD handle = mClient->GetHandle();
    ASSERT_EQ(mServer->GetNumberOfInformListItems(4096), 1);
    cEventLogClient* client = mClient.release();
    QPointer<cEventLogClient> alive(client);

    SendTo(handle, 4096, RecordPayload(2)); // already queued when the client is released
    client->UnregisterAndDeleteLater();
    cFrameworkScope::PollAll();
    EXPECT_EQ(mProbe->Log(), "P1[0,1]");
    // The server was told: its record list no longer names the client.
    EXPECT_EQ(mServer->GetNumberOfInformListItems(4096), 0);
    ASSERT_FALSE(alive.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_FALSE(mReports.Contains("should have been unregistered"));
}

/// Notes the parameters it is asked to synchronise, and answers each with an empty message of
/// the subscribed method.
class cSyncNotingServer : public cRecordingNetObject
{
public:
    explicit cSyncNotingServer(const char* name)
        : cRecordingNetObject(name, cEventLogServer::kParameterCount)
    {
    }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        mSynced.push_back(sourceMethod);
        cRecordingNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
    }
    std::vector<UWORD> mSynced;
};

TEST(EventLogClientLinkTest, LinkHistoricSubscribesWithSynchronisationAndTheAnswerIsIgnored)
{
    cFrameworkScope scope(true);
    cSyncNotingServer server("Historic Server");
    cEventLogClient client("Historic Client");
    cClientProbe probe(client);
    client.LinkHistoric("Historic Server");
    cFrameworkScope::PollAll();
    QCoreApplication::processEvents();

    auto subscribed = [](const cNetObject& source, const cNetObject& destination) {
        for (const sInformListEntry& entry : source.GetInformList(cEventLogServer::M_HISTORIC_EVENTS))
            if (entry.mHandle == destination.GetHandle() &&
                entry.mDestinationMethod == cEventLogServer::M_HISTORIC_EVENTS)
                return true;
        return false;
    };
    EXPECT_TRUE(subscribed(server, client));
    EXPECT_TRUE(subscribed(client, server)) << "both ways";
    EXPECT_EQ(server.GetNumberOfInformListItems(cEventLogServer::M_PRIOR_EVENTS), 0);
    EXPECT_EQ(server.GetNumberOfInformListItems(cEventLogServer::M_NEW_EVENT), 0);
    EXPECT_EQ(server.mSynced, std::vector<UWORD>{cEventLogServer::M_HISTORIC_EVENTS});
    EXPECT_EQ(probe.Log(), "") << "4098 is ignored";
    EXPECT_FALSE(client.IsSynced());
}

/// Notes, each time it is asked for its list, whether the asker already receives its live records.
class cListingServer : public cRecordingNetObject
{
public:
    cListingServer()
        : cRecordingNetObject("Listing Server", cEventLogServer::kParameterCount)
    {
    }
    void UpdateNewObject(UWORD, UWORD handle, UWORD, UWORD sourceMethod) override
    {
        if (sourceMethod != cEventLogServer::M_PRIOR_EVENTS)
            return;
        bool live = false;
        for (const sInformListEntry& entry : GetInformList(cEventLogServer::M_NEW_EVENT))
            live = live || entry.mHandle == handle;
        mAskedWhileLive.push_back(live);
    }
    std::vector<bool> mAskedWhileLive;
};

// A record the server sends after taking its list but before the client is subscribed to the live
// records would reach the client in neither; subscribed first, it is at worst in both, and the
// hand-over drops the repeat.
TEST(EventLogClientLinkTest, TheListIsAskedForOnlyOnceLiveRecordsReachTheClient)
{
    cFrameworkScope scope(true);
    cListingServer server;
    cEventLogClient client("Linking Client");
    client.LinkToServer("Listing Server", true, false);
    cFrameworkScope::PollAll();
    EXPECT_EQ(server.mAskedWhileLive, std::vector<bool>{true});
}

// One step: "E<n>" a live record, "L<flag>:<a>..<b>" a list part holding a to b ("L1:" none),
// "C" the cleared notice.
struct sHandOverCase
{
    const char* name;
    bool includeHistoric;
    const char* steps;
    const char* expected;
};

class EventLogClientHandOverTest : public EventLogClientTest, public ::testing::WithParamInterface<sHandOverCase>
{
};

TEST_P(EventLogClientHandOverTest, EachRecordOnceListFirst)
{
    const sHandOverCase& c = GetParam();
    Link(c.includeHistoric);
    std::istringstream steps(c.steps);
    std::string step;
    while (steps >> step) {
        if (step[0] == 'E') {
            Deliver(4096, RecordPayload(std::stoi(step.substr(1))));
        } else if (step[0] == 'C') {
            Deliver(4099, {});
        } else {
            const UBYTE flag = UBYTE(std::stoi(step.substr(1, step.find(':') - 1)));
            const std::string range = step.substr(step.find(':') + 1);
            std::vector<int> indices;
            if (!range.empty()) {
                const size_t dots = range.find("..");
                indices = Range(std::stoi(range.substr(0, dots)), std::stoi(range.substr(dots + 2)));
            }
            Deliver(4097, PriorPartPayload(flag, indices));
        }
    }
    EXPECT_EQ(mProbe->Log(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, EventLogClientHandOverTest,
    ::testing::Values(
        sHandOverCase{"ListThenLive", true, "L1:0..3 E4 E5", "P1[0,1,2,3] E4 E5"},
        sHandOverCase{"LiveNewerThanTheListWaitsForIt", true, "E5 E6 L1:3..5", "P1[3,4,5] E6"},
        sHandOverCase{"LiveAlreadyInTheListIsNotRepeated", true, "E4 E5 L1:0..5 E5 E6", "P1[0,1,2,3,4,5] E6"},
        sHandOverCase{"LiveBetweenTwoParts", true, "L0:0..2 E3 E4 L1:3..3 E4 E5", "P0[0,1,2] P1[3] E4 E5"},
        sHandOverCase{"LiveBeforeBothParts", true, "E2 E3 L0:0..1 E4 L1:2..2 E5", "P0[0,1] P1[2] E3 E4 E5"},
        sHandOverCase{"EmptyListThenTheFirstRecord", true, "L1: E0 E1", "P1[] E0 E1"},
        sHandOverCase{"FirstRecordBeforeAnEmptyList", true, "E0 L1: E1", "P1[] E0 E1"},
        sHandOverCase{"ListAfterSynchronisingIsIgnored", true, "L1:0..1 L1:0..9 E2", "P1[0,1] E2"},
        sHandOverCase{"RepeatedLiveRecord", true, "L1:0..1 E2 E2 E1 E3", "P1[0,1] E2 E3"},
        sHandOverCase{"HistoricPassedOn", true, "L1:-3..4 E5", "P1[-3,-2,-1,0,1,2,3,4] E5"},
        sHandOverCase{"HistoricLeftOut", false, "L1:-3..4 E4 E5", "P1[0,1,2,3,4] E5"},
        sHandOverCase{"OnlyHistoricLeftOutThenTheFirstRecord", false, "L1:-2..-1 E0", "P1[] E0"},
        sHandOverCase{"AnyOtherFlagCountsAsFinal", true, "L7:0..1 E2", "P1[0,1] E2"},
        sHandOverCase{"ClearedLogsNumberFromZeroAgain", true, "L1:0..5 E6 C E0 E1", "P1[0,1,2,3,4,5] E6 C E0 E1"}),
    [](const ::testing::TestParamInfo<sHandOverCase>& info) { return std::string(info.param.name); });

// Live records wait for the server's list: a server that never sends it (a unit's, over the
// network) had the client keep every record it sent. Only the newest are kept, as many as a list
// holds, and they follow the list once it comes.
TEST_F(EventLogClientTest, LiveRecordsWaitingForTheListAreTheNewest)
{
    Link(true);
    const int sent = cEventLogClient::kMaxPendingEvents + 500;
    for (int i = 0; i < sent; ++i)
        Deliver(4096, RecordPayload(i));
    EXPECT_EQ(mProbe->Log(), "");
    Deliver(4097, PriorPartPayload(1, {}));
    std::string expected = "P1[]";
    for (int i = sent - cEventLogClient::kMaxPendingEvents; i < sent; ++i)
        expected += " E" + std::to_string(i);
    EXPECT_EQ(mProbe->Log(), expected);
}

struct sMalformedCase
{
    const char* name;
    UWORD method;
    std::vector<UBYTE> payload;
};

std::vector<UBYTE> Truncated(std::vector<UBYTE> bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

std::vector<UBYTE> WithCount(std::vector<UBYTE> bytes, UWORD count)
{
    bytes[1] = UBYTE(count >> 8);
    bytes[2] = UBYTE(count);
    return bytes;
}

class EventLogClientMalformedTest : public EventLogClientTest, public ::testing::WithParamInterface<sMalformedCase>
{
};

TEST_P(EventLogClientMalformedTest, IsReportedAndDroppedLeavingTheStateAsItWas)
{
    Link(true);
    Deliver(4096, RecordPayload(7)); // waits for the list
    Deliver(GetParam().method, GetParam().payload);
    EXPECT_EQ(mProbe->Log(), "");
    EXPECT_FALSE(mReports.Reports().empty());

    // The client still synchronises and hands over as if the bad message never came.
    Deliver(4097, PriorPartPayload(1, Range(5, 6)));
    EXPECT_EQ(mProbe->Log(), "P1[5,6] E7");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, EventLogClientMalformedTest,
    ::testing::Values(sMalformedCase{"EmptyRecord", 4096, {}},
                      sMalformedCase{"RecordCutShort", 4096, Truncated(RecordPayload(8), 2)},
                      sMalformedCase{"RecordWithoutItsTextLength", 4096, Truncated(RecordPayload(8), 10)},
                      sMalformedCase{"ListWithoutHeader", 4097, {1, 0}},
                      sMalformedCase{"ListCountTooLarge", 4097, WithCount(PriorPartPayload(1, Range(5, 6)), 3)},
                      sMalformedCase{"ListCountHuge", 4097, WithCount(PriorPartPayload(1, Range(5, 6)), 0xFFFF)},
                      sMalformedCase{"ListRecordCutShort", 4097, Truncated(PriorPartPayload(1, Range(5, 6)), 1)}),
    [](const ::testing::TestParamInfo<sMalformedCase>& info) { return std::string(info.param.name); });

// An archive part: remaining count, then bytes.
std::vector<UBYTE> LogsPart(ULONG remaining, const QByteArray& bytes)
{
    std::vector<UBYTE> payload(4 + size_t(bytes.size()));
    for (int i = 0; i < 4; ++i)
        payload[size_t(i)] = UBYTE(remaining >> (24 - 8 * i));
    std::copy(bytes.begin(), bytes.end(), payload.begin() + 4);
    return payload;
}

TEST_F(EventLogClientTest, ArchivePartsAreWrittenInOrderAndTheEndIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("logs.tar.gz");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file that the first part replaces");
    old.close();

    mClient->GetEventLogs(path);
    Deliver(4105, LogsPart(6, "abc"));
    Deliver(4105, {0, 0}); // damaged: reported and skipped
    Deliver(4105, LogsPart(3, "def"));
    Deliver(4105, LogsPart(0, "ghi"));
    Settle();
    EXPECT_EQ(ReadAll(path), QByteArray("abcdefghi"));
    EXPECT_EQ(mProbe->Log(), "R1");
    EXPECT_TRUE(mReports.Contains("too short"));

    // The transfer is over: a late part is unexpected and leaves the file alone.
    Deliver(4105, LogsPart(0, "zzz"));
    Settle();
    EXPECT_EQ(ReadAll(path), QByteArray("abcdefghi"));
    EXPECT_TRUE(mReports.Contains("Received unexpected event log data"));
    EXPECT_EQ(mProbe->Log(), "R1");
}

TEST_F(EventLogClientTest, ArchiveFailuresEndInAFailedReception)
{
    QTemporaryDir dir;

    // Nothing requested: dropped.
    Deliver(4105, LogsPart(0, "abc"));
    Settle();
    EXPECT_TRUE(mReports.Contains("Received unexpected event log data"));
    EXPECT_EQ(mProbe->Log(), "");

    // The server cannot send it.
    mClient->GetEventLogs(dir.filePath("a"));
    Deliver(4106, {});
    Settle();
    EXPECT_EQ(mProbe->Log(), "R0");
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));

    // The file cannot be made: the rest is not written, the end says so.
    const QString unwritable = dir.filePath("no/such/folder/logs.tar.gz");
    mClient->GetEventLogs(unwritable);
    Deliver(4105, LogsPart(3, "abc"));
    Deliver(4105, LogsPart(0, "def"));
    Settle();
    EXPECT_TRUE(mReports.Contains("Unable to open event log temp file"));
    EXPECT_EQ(mProbe->Log(), "R0 R0");

    // The file takes no data (a full disk): this used to end as a successful reception.
    mClient->GetEventLogs(QStringLiteral("/dev/full"));
    Deliver(4105, LogsPart(3, "abc"));
    Deliver(4105, LogsPart(0, "def"));
    Settle();
    EXPECT_EQ(mProbe->Log(), "R0 R0 R0");
}

} // namespace

} // namespace EventLogClientTest
