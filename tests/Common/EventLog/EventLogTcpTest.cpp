// The event log server and its client over a real TCP connection: the client links to
// "127.0.0.1/Event Log Server", so that every record, list part and archive part leaves this
// process's router over one loopback connection and comes back in over the other.
#include "Common/EventLog/EventLogClient.h"
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"

#include "tests/Common/EventLog/EventLogPeerSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace EventLogTcpTest {
namespace {

using namespace vntest;

constexpr const char* kServerName = "Event Log Server";
constexpr int kSlow = 60000; // deadline only for a hang; sanitizer builds are slow

class EventLogTcpTest : public ::testing::Test
{
protected:
    /// The test logger, the loopback stack (ticking by itself or not) and the server.
    void Start(bool ticks)
    {
        mLogger = new cTestLogger;
        mController.reset(cEventLoggerController::InitEventLogger(mLogger));
        mStack = std::make_unique<cLoopbackStack>(ticks);
        ASSERT_TRUE(mStack->IsListening());
        mServer = MakeNetObject<cEventLogServer>(kServerName);
        // Connected after the server's own handler, so a record counted here is already in the
        // server's inbox: a tick posted once the count is reached sends every one of them.
        QObject::connect(
            mLogger, &cBaseEventLogger::EventOccurred, mLogger,
            [this](const sTraceEvent& event) {
                ++mAccepted;
                if (std::strncmp(event.Text, kBurstPrefix, std::strlen(kBurstPrefix)) == 0)
                    ++mAcceptedBurst;
                if (std::strcmp(event.Text, kLastText) == 0)
                    mLastIndex = event.Index;
            },
            Qt::DirectConnection);
    }

    void TearDown() override
    {
        mClient.reset();
        mProbe.reset();
        mServer.reset();
        mStack.reset();
        mController.reset();
    }

    /// A client linked to the server by its path over TCP, as the system manager links a unit's.
    void LinkClient()
    {
        mClient = MakeNetObject<cEventLogClient>("SM Unit Event Log Client");
        mProbe = std::make_unique<cClientProbe>(*mClient);
        mClient->LinkToServer(cLoopbackStack::PathOf(kServerName).c_str(), true, true);
    }

    bool Synced() const { return mProbe->Log().find("P1[") != std::string::npos; }

    /// The list arrived and the request links are made (a request sent earlier reaches nobody).
    bool Ready() const
    {
        if (!Synced())
            return false;
        cPollLockGuard lock;
        bool linked = true;
        for (UWORD method : {4101, 4102, 4104, 4107})
            linked = linked && mClient->GetNumberOfInformListItems(method) > 0;
        return linked;
    }

    /// The connections by which the server reaches its record subscribers.
    std::vector<UWORD> SubscriberConnections() const
    {
        cPollLockGuard lock;
        std::vector<UWORD> connections;
        for (const sInformListEntry& entry : mServer->GetInformList(cEventLogServer::M_NEW_EVENT))
            connections.push_back(entry.mConnectionId);
        return connections;
    }

    /// The server reaches the client over the accepted (server side) connection, and the
    /// client's link goes out over the connection it opened: nothing is delivered locally.
    void ExpectLinkedOverTcp() const
    {
        const UWORD outgoing = mStack->Table()->GetConnectionIDFromHostName(cLoopbackStack::kHost);
        ASSERT_NE(outgoing, 0xFFFF);
        EXPECT_EQ(mStack->Table()->GetNumberOfConnections(), 2) << "one out, one accepted";
        const std::vector<UWORD> connections = SubscriberConnections();
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_NE(connections[0], 0) << "not a local subscription";
        EXPECT_NE(connections[0], outgoing);
        EXPECT_EQ(mStack->Table()->GetHostStringFromConnectionID(connections[0]), "127.0.0.1 - Server Side");
    }

    static QStringList LeftoverArchives()
    {
        return QDir(cTemporaryHome::Path()).entryList({QStringLiteral("ExportedEventLogs*")}, QDir::Files);
    }

    static constexpr const char* kLastText = "the last record";
    static constexpr const char* kBurstPrefix = "burst ";

    cTestLogger* mLogger = nullptr; // owned by the controller's thread
    std::atomic<int> mAccepted{0};
    std::atomic<int> mAcceptedBurst{0}; // records whose text starts with kBurstPrefix
    std::atomic<int> mLastIndex{-1};    // index of the record reported as kLastText
    std::unique_ptr<cEventLoggerController> mController;
    std::unique_ptr<cLoopbackStack> mStack;
    tNetObjectPtr<cEventLogServer> mServer;
    tNetObjectPtr<cEventLogClient> mClient;
    std::unique_ptr<cClientProbe> mProbe;
};

TEST_F(EventLogTcpTest, BurstOfOneTickArrivesWholeAndInOrder)
{
    Start(false); // ticks only when the test posts them
    LinkClient();
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, kSlow));
    ExpectLinkedOverTcp();

    constexpr int kBurst = 2500;
    for (int i = 0; i < kBurst; ++i)
        mLogger->EventLoggerReportEvent((kBurstPrefix + std::to_string(i)).c_str());
    // The burst's own records, not every record: the connection's notices are records too, so
    // a count of all of them reaches kBurst while the burst's last few are still on the logger's
    // thread. Those would reach the inbox after the one tick and wait for a next tick that never
    // comes.
    ASSERT_TRUE(WaitUntil([&] { return mAcceptedBurst.load() >= kBurst; }, kSlow));

    // One tick sends the lot: 2500 messages queue on the connection at once. The connection's
    // own notices are records too: they come in the list or among the burst.
    cFrameworkScope::PostTick();
    std::vector<sTraceEvent> burst;
    ASSERT_TRUE(WaitUntil(
        [&] {
            burst.clear();
            for (const sTraceEvent& record : mProbe->Records())
                if (std::strncmp(record.Text, "burst ", 6) == 0)
                    burst.push_back(record);
            return burst.size() >= size_t(kBurst);
        },
        kSlow));
    ASSERT_EQ(burst.size(), size_t(kBurst));
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_STREQ(burst[i].Text, ("burst " + std::to_string(i)).c_str());
        ASSERT_EQ(burst[i].Level, EventLogger::Event);
    }
    // Nothing lost or doubled on the way: what arrived is every record from the first.
    const std::vector<sTraceEvent> records = mProbe->Records();
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(records[i].Index, int(i));
}

TEST_F(EventLogTcpTest, ClientLinkedWhileRecordsKeepComingSeesEachRecordOnceListFirst)
{
    Start(true);
    // Long texts: the list goes out in several parts.
    const QByteArray text(400, 'r');
    for (int i = 0; i < 300; ++i)
        mLogger->EventLoggerReportEvent(text.constData());
    ASSERT_TRUE(WaitUntil([&] { return mAccepted.load() >= 300; }, kSlow));

    // Records keep coming, each once the logger has the one before, while the connection opens,
    // the links are made and the list travels, and on for a while after it has arrived.
    std::atomic<bool> stop{false};
    std::thread reporter([&] {
        while (!stop.load()) {
            const int target = mAccepted.load() + 1;
            mLogger->EventLoggerReportEvent(text.constData());
            while (mAccepted.load() < target && !stop.load())
                std::this_thread::yield();
        }
    });
    LinkClient();
    const bool synced = WaitUntil([&] { return Synced(); }, kSlow);
    const int acceptedAtSync = mAccepted.load();
    const bool more = WaitUntil([&] { return mAccepted.load() >= acceptedAtSync + 200; }, kSlow);
    stop = true;
    reporter.join();
    ASSERT_TRUE(synced);
    ASSERT_TRUE(more);
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, kSlow));
    ExpectLinkedOverTcp();

    // The logger takes reports in order: once it has a last one, it has every one before.
    mLogger->EventLoggerReportEvent(kLastText);
    ASSERT_TRUE(WaitUntil([&] { return mLastIndex.load() >= 0; }, kSlow));
    const int last = mLastIndex.load();

    // Every record from the list's first on, none twice, none missing, in order.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<sTraceEvent> records = mProbe->Records();
            return !records.empty() && records.back().Index >= last;
        },
        kSlow));
    const std::vector<sTraceEvent> records = mProbe->Records();
    for (size_t i = 1; i < records.size(); ++i)
        ASSERT_EQ(records[i].Index, records[0].Index + int(i)) << "after " << records[i - 1].Index;
    EXPECT_STREQ(records[size_t(last - records[0].Index)].Text, kLastText);

    // The list came first, in parts with only the last final, and held all the logger keeps;
    // the live records followed it.
    const std::string log = mProbe->Log();
    const size_t final = log.find("P1[");
    ASSERT_NE(final, std::string::npos) << log.substr(0, 300);
    EXPECT_EQ(log.rfind("P0[", 0), 0u) << "the list needs more than one part";
    EXPECT_EQ(log.find("P", final + 1), std::string::npos) << "no list part after the final one";
    EXPECT_EQ(log.find(" E"), log.find(" E", final)) << "no live record before the list's end";
    EXPECT_NE(log.find(" E", final), std::string::npos) << "live records followed the list";
    int listed = 0;
    for (const std::string& entry : {std::string("P0["), std::string("P1[")}) {
        for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) {
            const std::string part = log.substr(at + 3, log.find(']', at) - at - 3);
            listed += part.empty() ? 0 : 1 + int(std::count(part.begin(), part.end(), ','));
        }
    }
    const int lastListed = records[0].Index + listed - 1;
    EXPECT_EQ(records[0].Index, std::max(0, lastListed + 1 - cBaseEventLogger::MAX_RECENT_ENTRY_AMOUNT));
}

struct sArchiveCase
{
    const char* name;
    int size;
};

class EventLogTcpArchiveTest : public EventLogTcpTest, public ::testing::WithParamInterface<sArchiveCase>
{
};

TEST_P(EventLogTcpArchiveTest, ArrivesByteIdenticalInAFile)
{
    const sArchiveCase& c = GetParam();
    Start(true);
    const QByteArray archive = RandomBytes(c.size, unsigned(c.size) + 7);
    mLogger->QueueArchive(archive);
    LinkClient();
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, kSlow));
    ExpectLinkedOverTcp();

    QTemporaryDir dir;
    const QString path = dir.filePath("exported.tar.gz");
    mClient->GetEventLogs(path);
    ASSERT_TRUE(WaitUntil([&] { return mProbe->Has("R1") || mProbe->Has("R0"); }, kSlow));
    EXPECT_TRUE(mProbe->Has("R1"));
    EXPECT_FALSE(mProbe->Has("R0"));
    const QByteArray received = ReadAll(path);
    EXPECT_EQ(received.size(), archive.size());
    EXPECT_TRUE(received == archive) << "the received file differs from the archive";
    EXPECT_EQ(mLogger->ArchivePaths().size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return LeftoverArchives().isEmpty(); }, kSlow))
        << LeftoverArchives().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EventLogTcpArchiveTest,
                         ::testing::Values(sArchiveCase{"ThreeParts", 100000},
                                           sArchiveCase{"ManyFullPartsAndARest", 26 * 39996 + 123},
                                           sArchiveCase{"OneByte", 1}),
                         [](const ::testing::TestParamInfo<sArchiveCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace EventLogTcpTest
