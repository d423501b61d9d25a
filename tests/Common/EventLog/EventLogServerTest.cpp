/*
 * Tests how the event log server turns requests and logger signals into messages. The first tests
 * run on the router alone: cutting a record list into parts, the links made to a client, and
 * requests made without a logger. The fixture then runs a real logger, the framework and the
 * server together. Its requests go out as messages or client calls, and the answers are read back
 * from recording objects, as raw payloads, or from probes, as a text log of client signals. The
 * logger works on its own thread, so the tests wait on a condition with a deadline before they
 * check a result.
 */
#include "Common/EventLog/EventLogServer.h"

#include "Common/EventLog/BaseEventLogger.h"
#include "Common/EventLog/EventLogClient.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/EventLog/FileEventLogger.h"
#include "Common/ArchiveManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/Common/EventLog/EventLogPeerSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace EventLogServerTest {
namespace {

using namespace vntest;

// Registered during static initialisation, before main runs the tests. GoogleTest owns the
// environment and deletes it. LeftoverArchives searches this home for export files.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

// Clients and link commands find the server by this name, so the object and its links must use the
// same text.
constexpr const char* kServerName = "Event Log Server";
constexpr int kSlow = 60000; // deadline only for a hang; sanitizer builds are slow

// The first four payload bytes of an archive part, high byte first, give the bytes still to come
// after it. Bytes 00 00 EA 64 are 60004, and 0 marks the last part. The payload must hold at least
// four bytes.
ULONG RemainingOf(const sSeenMessage& part)
{
    return ULONG(part.payload[0]) << 24 | ULONG(part.payload[1]) << 16 | ULONG(part.payload[2]) << 8 |
           ULONG(part.payload[3]);
}

/// The records of one 4097 part, read as a peer would.
std::vector<sTraceEvent> RecordsOf(const sSeenMessage& part)
{
    // Copied into a fresh message because the record's own unpacking reads from a message and not
    // from a byte vector. The payload must have its three header bytes, as the count is read from
    // it unchecked.
    cVNNetMessage message{UWORD(part.payload.size())};
    std::copy(part.payload.begin(), part.payload.end(), message.GetDataBuffer());
    std::vector<sTraceEvent> records;
    // Records start behind the flag byte and the two count bytes.
    UWORD position = 3;
    // The count is stored high byte first: 01 42 is 322 records. Unpacking returns where the next
    // record starts, and a returned 0 ends the loop early, so the caller's check of the record
    // count then fails.
    for (int i = 0; i < (part.payload[1] << 8 | part.payload[2]) && position; ++i) {
        sTraceEvent event;
        position = event.UnpackVNNetMessage(message, position);
        records.push_back(event);
    }
    return records;
}

// ---------------------------------------------------------------------------------------------
// Cutting the list into parts, on the router alone.

struct sPartsCase
{
    const char* name;
    int records;
    int textLength;
    // Records expected in each part, in sending order; its size is also the expected number of
    // parts.
    std::vector<int> expectedCounts;
};

class EventLogServerPartsTest : public ::testing::TestWithParam<sPartsCase>
{
};

TEST_P(EventLogServerPartsTest, PartsStayWithinTheLimitAndOnlyTheLastIsFinal)
{
    const sPartsCase& c = GetParam();
    cFrameworkScope scope(false);
    cRecordingNetObject requester("List Requester", 12);
    QList<sTraceEvent> list;
    for (int i = 0; i < c.records; ++i)
        list.append(MakeRecord(i, c.textLength));

    // Static, so no server object is needed. 77 is just a recognisable source handle, checked on
    // each part below; connection 0 makes the destination a local object.
    cEventLogServer::SendPriorEventParts(list, 77, 0, requester.GetHandle(), 4097);
    cFrameworkScope::PollAll();

    const std::vector<sSeenMessage> parts = requester.Received();
    ASSERT_EQ(parts.size(), c.expectedCounts.size());
    // Runs on across the parts, so a record lost, repeated or moved at a cut shows up as a wrong
    // index.
    int next = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(parts[p].method, 4097);
        EXPECT_EQ(parts[p].source, 77);
        EXPECT_LE(parts[p].payload.size(), 39999u);
        // The flag byte is 1 in the last part and 0 in those before it, which is how a receiver
        // knows that the list is complete.
        EXPECT_EQ(parts[p].payload[0], p + 1 == parts.size() ? 1 : 0);
        const std::vector<sTraceEvent> records = RecordsOf(parts[p]);
        ASSERT_EQ(int(records.size()), c.expectedCounts[p]);
        // Three header bytes, then 24 bytes and the text for each record. With texts of 100 bytes
        // a full part is 3 + 322 * 124 = 39931 bytes.
        EXPECT_EQ(parts[p].payload.size(), 3u + records.size() * (24u + unsigned(c.textLength)));
        for (const sTraceEvent& record : records)
            EXPECT_EQ(record.Index, next++);
    }
    EXPECT_EQ(next, c.records);
}

// The counts follow from the 39999 byte limit. At 124 bytes a record, 322 fit and one more would
// make 40055, so 1000 records leave 1000 - 3 * 322 = 34 for the fourth part. At 24 + 511 = 535
// bytes, 74 records take 39593 and a 75th would make 40128. An empty list still sends its three
// header bytes with the final flag set, since a receiver would otherwise wait for an end that does
// not come.
INSTANTIATE_TEST_SUITE_P(Lists, EventLogServerPartsTest,
                         ::testing::Values(sPartsCase{"ThousandRecordsOf100Bytes", 1000, 100, {322, 322, 322, 34}},
                                           sPartsCase{"ExactlyOnePartFull", 322, 100, {322}},
                                           sPartsCase{"OneOverAPart", 323, 100, {322, 1}},
                                           sPartsCase{"LongestTexts", 150, 511, {74, 74, 2}},
                                           sPartsCase{"EmptyListIsOneEmptyFinalPart", 0, 0, {0}}),
                         [](const ::testing::TestParamInfo<sPartsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The server on the router alone, without a logger.

bool SubscribedTo(const cNetObject& source, UWORD method, const cNetObject& destination)
{
    // An entry counts when it leads to the same method at the destination. A link from 4097 to
    // 4098, say, is not found here.
    for (const sInformListEntry& entry : source.GetInformList(method))
        if (entry.mHandle == destination.GetHandle() && entry.mDestinationMethod == method)
            return true;
    return false;
}

TEST(EventLogServerLinkTest, LinkToClientSubscribesTheClientWithoutSynchronising)
{
    cFrameworkScope scope(true);
    cTraceCapture capture; // the missing logger's warning
    cEventLogServer server(kServerName);
    cRecordingNetObject client("Linked Client", cEventLogServer::kParameterCount);
    server.LinkToClient("Linked Client");
    cFrameworkScope::PollAll();

    // Server to client: these are the methods on which the client hears from the server.
    for (UWORD method : {4096, 4097, 4099, 4100, 4101, 4103})
        EXPECT_TRUE(SubscribedTo(server, method, client)) << method;
    EXPECT_FALSE(SubscribedTo(server, 4102, client));
    // Both ways only for 4100 and 4101; 4102 goes from the client to the server.
    for (UWORD method : {4100, 4101, 4102})
        EXPECT_TRUE(SubscribedTo(client, method, server)) << method;
    for (UWORD method : {4096, 4097, 4099, 4103})
        EXPECT_FALSE(SubscribedTo(client, method, server)) << method;
    // A synchronised 4097 link would have asked the (missing) logger for its list.
    capture.Stop();
    EXPECT_EQ(capture.DebugMessages().count(QStringLiteral("Event Logger has not been created yet!")), 1)
        << "no synchronisation";
}

TEST(EventLogServerLinkTest, RequestsWithoutALoggerAreIgnoredWithTheWarning)
{
    cFrameworkScope scope(true);
    cTraceCapture capture;
    cEventLogServer server(kServerName);
    cRecordingNetObject requester("Requester", cEventLogServer::kParameterCount);
    // Four requests, which with the constructor's own warning make the five expected below.
    for (UWORD method : {4100, 4101, 4102, 4104})
        SendTo(server.GetHandle(), method, {}, requester.GetHandle());
    cFrameworkScope::PollAll();
    // Runs whatever is still queued for this thread, so that a late warning or answer is seen
    // before the capture stops.
    QCoreApplication::processEvents();
    capture.Stop();

    // One warning from the constructor and one per request.
    EXPECT_EQ(capture.DebugMessages().count(QStringLiteral("Event Logger has not been created yet!")), 5)
        << capture.DebugMessages().join('|').toStdString();
    EXPECT_TRUE(requester.Received().empty());
    // Both start at 0, so the 0xFFFF checked below must have been written by the call.
    UWORD connection = 0;
    UWORD handle = 0;
    server.GetEventLogsReplyInfo(&connection, &handle);
    EXPECT_EQ(connection, 0xFFFF) << "an archive request without a logger leaves no destination behind";
    EXPECT_EQ(handle, 0xFFFF);
}

// ---------------------------------------------------------------------------------------------
// The server against the running logger, router, system builder and Syscall thread; this
// thread is the server's and clients' (the GUI thread of the program).

class EventLogServerTest : public ::testing::Test
{
protected:
    /// Starts the logger (a test logger unless one is given), the framework and the server.
    void Start(bool ticks, cBaseEventLogger* logger = nullptr)
    {
        // mLogger is set for the test logger alone. When a test passes its own logger it stays
        // null, and the helpers work through mBase.
        if (!logger)
            logger = mLogger = new cTestLogger;
        mBase = logger;
        // The logger comes first: a server constructed without one logs a warning, as the link
        // tests above show.
        mController.reset(cEventLoggerController::InitEventLogger(logger));
        // Connected directly, so the handler runs on the thread that emits the signal. That is why
        // the texts have a mutex and the counter is atomic.
        QObject::connect(
            logger, &cBaseEventLogger::EventOccurred, logger,
            [this](const sTraceEvent& event) {
                {
                    std::lock_guard<std::mutex> lock(mTextsMutex);
                    mTexts.emplace_back(event.Text);
                }
                // Raised after the text is stored, so a test that has seen the count reach its
                // target also finds the text through Logged.
                ++mAccepted;
            },
            Qt::DirectConnection);
        mFramework = std::make_unique<cRunningFramework>(ticks);
        mServer = MakeNetObject<cEventLogServer>(kServerName);
    }

    void TearDown() override
    {
        // The clients go before their probes: the probes' handlers capture the probe and are
        // connected with the client as context, so the connections end with the client. The server
        // and the framework follow, and the logger's controller goes last, while the texts and
        // counter that the logger's handler writes to still exist.
        mClients.clear();
        mProbes.clear();
        mRecorders.clear();
        mServer.reset();
        mFramework.reset();
        mController.reset();
    }

    /// A client linked to the server as the system manager links its own, with a probe.
    cEventLogClient& AddClient(const char* name, cClientProbe** probe = nullptr)
    {
        mClients.push_back(MakeNetObject<cEventLogClient>(name));
        // The probe is connected before the client is linked, so that it also sees the list that
        // the link brings.
        mProbes.push_back(std::make_unique<cClientProbe>(*mClients.back()));
        mClients.back()->LinkToServer(kServerName, true, true);
        if (probe)
            *probe = mProbes.back().get();
        return *mClients.back();
    }

    /// The client's list arrived and its request links are made: requests sent before the
    /// system builder has made those links reach nobody.
    static bool Ready(cEventLogClient& client, const cClientProbe& probe)
    {
        if (!Synced(probe))
            return false;
        // The inform lists belong to the running framework, which may be adding links on another
        // thread, so they are read under the poll lock.
        cPollLockGuard lock;
        bool linked = true;
        // Every one of these request methods needs a link. With one missing, a test could send a
        // request that goes nowhere and wait until the deadline.
        for (UWORD method : {4101, 4102, 4104, 4107})
            linked = linked && client.GetNumberOfInformListItems(method) > 0;
        return linked;
    }

    cRecordingNetObject& AddRecorder(const char* name)
    {
        mRecorders.push_back(MakeNetObject<cRecordingNetObject>(name, UWORD(12)));
        return *mRecorders.back();
    }

    // Looks for a list part with the synchronised flag set. "P0[" parts do not count, while
    // "P1[]", the empty list of an empty log, does.
    static bool Synced(const cClientProbe& probe) { return probe.Log().find("P1[") != std::string::npos; }

    /// Reports n records and waits until the logger has accepted them.
    void Report(int n, const QByteArray& text)
    {
        // Read before the first report, because the logger's thread may accept some of the records
        // while the loop is still running.
        const int target = mAccepted.load() + n;
        for (int i = 0; i < n; ++i)
            mBase->EventLoggerReportEvent(text.constData());
        ASSERT_TRUE(WaitUntil([&] { return mAccepted.load() >= target; }, kSlow));
    }

    void Request(const cRecordingNetObject& from, UWORD method)
    {
        // The recorder's handle goes in as the source, which is where the server sends its answer.
        SendTo(mServer->GetHandle(), method, {}, from.GetHandle());
    }

    static std::vector<sSeenMessage> Parts(const cRecordingNetObject& recorder, UWORD method)
    {
        // Kept in the order received, which the tests rely on when they join archive parts or look
        // at the last one.
        std::vector<sSeenMessage> parts;
        for (const sSeenMessage& seen : recorder.Received())
            if (seen.method == method)
                parts.push_back(seen);
        return parts;
    }

    // A complete list ends in one part with flag 1, so this is the number of lists fully answered,
    // however many parts they took. An empty payload makes at() throw instead of being read past
    // its end.
    static int FinalListParts(const cRecordingNetObject& recorder)
    {
        int count = 0;
        for (const sSeenMessage& part : Parts(recorder, 4097))
            count += part.payload.at(0) == 1;
        return count;
    }

    /// Whether the logger accepted a record whose text begins with prefix.
    bool Logged(const std::string& prefix)
    {
        // Compares the beginning only, as an error record carries its source location behind the
        // text. The lock is needed because the logger's handler may be adding texts meanwhile.
        std::lock_guard<std::mutex> lock(mTextsMutex);
        for (const std::string& text : mTexts)
            if (text.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    // Export files still lying in the temporary home. Tests expect none once a request has been
    // answered.
    static QStringList LeftoverArchives()
    {
        return QDir(cTemporaryHome::Path()).entryList({QStringLiteral("ExportedEventLogs*")}, QDir::Files);
    }

    // Owned by the controller's thread.
    cBaseEventLogger* mBase = nullptr;
    cTestLogger* mLogger = nullptr; // when the test logger runs
    std::atomic<int> mAccepted{0};
    std::mutex mTextsMutex;
    std::vector<std::string> mTexts; // every accepted record's text
    std::unique_ptr<cEventLoggerController> mController;
    std::unique_ptr<cRunningFramework> mFramework;
    tNetObjectPtr<cEventLogServer> mServer;
    std::vector<tNetObjectPtr<cRecordingNetObject>> mRecorders;
    std::vector<tNetObjectPtr<cEventLogClient>> mClients;
    std::vector<std::unique_ptr<cClientProbe>> mProbes;
};

TEST_F(EventLogServerTest, RecordsOfOneTickGoOutOnTheNextTickAsOneMessageEachInOrder)
{
    Start(false); // ticks only when the test posts them
    cClientProbe* probe = nullptr;
    AddClient("SM Local Event Log Client", &probe);
    // The log is empty: the server's empty final part synchronises the client.
    ASSERT_TRUE(WaitUntil([&] { return Synced(*probe); }, kSlow));
    EXPECT_EQ(probe->Log(), "P1[]");

    // More than the 1000 records the logger keeps, so the full burst can arrive only as live
    // records and not through a list.
    constexpr int kBurst = 2500;
    for (int i = 0; i < kBurst; ++i)
        mLogger->EventLoggerReportEvent(("burst " + std::to_string(i)).c_str());
    ASSERT_TRUE(WaitUntil([&] { return mAccepted.load() >= kBurst; }, kSlow));
    // Gives signals already queued for the server their turn, so the check below shows that the
    // records are held for the tick and not merely undelivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(probe->Count(), 1u) << "nothing goes out before the tick";

    cFrameworkScope::PostTick();
    // The probe logs one entry per signal: the first "P1[]" and one "E" for each of the 2500
    // records, 2501 in all.
    ASSERT_TRUE(WaitUntil([&] { return probe->Count() >= 1 + kBurst; }, kSlow));
    const std::vector<sTraceEvent> records = probe->Records();
    ASSERT_EQ(records.size(), size_t(kBurst));
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_EQ(records[i].Index, i);
        ASSERT_STREQ(records[i].Text, ("burst " + std::to_string(i)).c_str());
        ASSERT_EQ(records[i].Level, EventLogger::Event);
    }
}

TEST_F(EventLogServerTest, ListRequestIsAnsweredInPartsOfTheKeptRecords)
{
    Start(true);
    // As many records as the logger keeps, so none has been pushed out and the indices run from 0
    // to 999. The sizes match the first parts case, here taken through a logger and a request.
    Report(1000, QByteArray(100, 'a'));
    cRecordingNetObject& requester = AddRecorder("List Requester");
    Request(requester, 4100);
    ASSERT_TRUE(WaitUntil([&] { return FinalListParts(requester) == 1; }, kSlow));

    const std::vector<sSeenMessage> parts = Parts(requester, 4097);
    ASSERT_EQ(parts.size(), 4u);
    const int expected[] = {322, 322, 322, 34};
    int next = 0;
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(parts[p].payload[0], p == 3 ? 1 : 0);
        EXPECT_EQ(parts[p].source, mServer->GetHandle());
        const std::vector<sTraceEvent> records = RecordsOf(parts[p]);
        ASSERT_EQ(int(records.size()), expected[p]);
        for (const sTraceEvent& record : records)
            EXPECT_EQ(record.Index, next++);
    }
}

TEST_F(EventLogServerTest, OverlappingListRequestsAreEachAnsweredOnce)
{
    Start(true);
    Report(5, "kept");
    cRecordingNetObject& first = AddRecorder("First Requester");
    cRecordingNetObject& second = AddRecorder("Second Requester");
    // Both requests are sent without waiting between them, so the second can come in while the
    // first list is still being fetched.
    Request(first, 4100);
    Request(second, 4100);
    ASSERT_TRUE(WaitUntil([&] { return FinalListParts(first) >= 1 && FinalListParts(second) >= 1; }, kSlow));

    // One more round trip to the first flushes anything still on its way.
    Request(first, 4100);
    ASSERT_TRUE(WaitUntil([&] { return FinalListParts(first) >= 2; }, kSlow));
    // Two requests gave two lists here and one gave one there. A list sent to both requesters
    // would raise one of these counts.
    EXPECT_EQ(FinalListParts(first), 2);
    EXPECT_EQ(FinalListParts(second), 1);
}

TEST_F(EventLogServerTest, SyncedSubscriberOfAnotherMethodReceivesNoList)
{
    Start(true);
    Report(3, "kept");
    cRecordingNetObject& subscriber = AddRecorder("Odd Subscriber");
    sParameterLinkingCommand command;
    // Links the list method to a different method of the subscriber and asks for synchronisation,
    // which for an ordinary client link brings the list.
    command.SourceParam = 4097;
    command.DestParam = 4098;
    command.SetSourcePath(kServerName);
    command.SetDestinationPath("Odd Subscriber");
    command.Sync = 1;
    gSystemBuilder->AddLinkCommandToList(command, false);
    // The link is not made at once. Waiting for its entry ensures that the request below is sent
    // with the subscription in place.
    ASSERT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lock;
            return mServer->GetNumberOfInformListItems(4097) == 1;
        },
        kSlow));

    // A later request of its own is answered, and is the only list it gets.
    Request(subscriber, 4100);
    ASSERT_TRUE(WaitUntil([&] { return FinalListParts(subscriber) == 1; }, kSlow));
    // Three short records fit in one part, so one 4097 message is one list. A list caused by the
    // link would appear as a second one, or as a 4098.
    EXPECT_EQ(subscriber.CountReceived(4097), 1);
    EXPECT_EQ(subscriber.CountReceived(4098), 0);
}

TEST_F(EventLogServerTest, ClientLinkedWhileRecordsKeepComingSeesEachRecordOnceInOrder)
{
    Start(true);
    Report(300, "before");
    std::atomic<bool> stop{false};
    std::atomic<int> reported{300};
    // Fewer records in all than the logger keeps (1000), so that however slowly the client links,
    // every record is in its list or reaches it live.
    std::thread reporter([&] {
        // Goes on until the client is synchronised and at least 900 records are reported, but
        // stops at 950 if linking is slow. A fast link therefore still sees many live records, and
        // a slow one cannot push the total past what the logger keeps.
        while (!stop.load() || reported.load() < 900) {
            mLogger->EventLoggerReportEvent("during");
            ++reported;
            if (reported.load() >= 950)
                break;
            std::this_thread::yield();
        }
    });
    cClientProbe* probe = nullptr;
    AddClient("SM Unit Event Log Client", &probe);
    // The result is kept and asserted after the join: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the program.
    const bool synced = WaitUntil([&] { return Synced(*probe); }, kSlow);
    stop = true;
    reporter.join();
    ASSERT_TRUE(synced);

    // The last reports may still wait for the logger's thread, so the total is taken after they
    // have been accepted.
    ASSERT_TRUE(WaitUntil([&] { return mAccepted.load() >= reported.load(); }, kSlow));
    // Every record the logger accepted (any diagnostics among them), none twice, none missing.
    const int total = mAccepted.load();
    ASSERT_TRUE(WaitUntil([&] { return int(probe->Records().size()) >= total; }, kSlow));
    const std::vector<sTraceEvent> records = probe->Records();
    ASSERT_EQ(int(records.size()), total);
    // The probe joins list and live records in the order passed on. Index i at place i means that
    // nothing was lost, repeated or swapped where the list ends and the live records begin.
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(records[i].Index, i);
}

TEST_F(EventLogServerTest, RequestsReachTheLoggerAndItsAnswersReachTheClients)
{
    Start(true);
    cClientProbe* probe = nullptr;
    cEventLogClient& client = AddClient("SM Local Event Log Client", &probe);
    ASSERT_TRUE(WaitUntil([&] { return Ready(client, *probe); }, kSlow));

    client.AddSuppressionMarker();
    ASSERT_TRUE(WaitUntil([&] { return probe->Records().size() == 1; }, kSlow));
    const sTraceEvent marker = probe->Records()[0];
    EXPECT_STREQ(marker.Text, "EVENT_LOG_SUPPRESSION_MARKER");
    EXPECT_EQ(marker.Level, EventLogger::Event);

    client.SafeCopyEvents();
    ASSERT_TRUE(WaitUntil([&] { return probe->Has("K"); }, kSlow));

    client.RemoveAllEvents();
    ASSERT_TRUE(WaitUntil([&] { return probe->Has("C"); }, kSlow));
    // The logger numbers from 0 again, and the client passes the new records on.
    Report(1, "after clearing");
    ASSERT_TRUE(WaitUntil([&] { return probe->Records().size() == 2; }, kSlow));
    // The test logger restarts its numbering on removal, so this record has the same index as the
    // marker had. The client must not take it for one it has already passed on.
    EXPECT_EQ(probe->Records()[1].Index, 0);
    EXPECT_STREQ(probe->Records()[1].Text, "after clearing");
    // The whole history: empty list, marker, copy notice, clearing, new record. It also shows that
    // clearing brought no second list and that no notice came twice.
    EXPECT_EQ(probe->Log(), "P1[] E0 K C E0");
}

// One archive: its size, and the parts it goes out as (bytes, remaining after).
struct sArchiveCase
{
    const char* name;
    int size;
    std::vector<std::pair<int, ULONG>> parts;
};

class EventLogServerArchiveTest : public EventLogServerTest, public ::testing::WithParamInterface<sArchiveCase>
{
};

TEST_P(EventLogServerArchiveTest, GoesOutInPartsAndArrivesByteIdentical)
{
    const sArchiveCase& c = GetParam();
    Start(true);
    const QByteArray archive = RandomBytes(c.size, unsigned(c.size));
    // Queued twice because the archive is asked for twice, by the recorder and then by the client.
    // The test logger uses up one plan per request and fails a request that finds none.
    mLogger->QueueArchive(archive);
    mLogger->QueueArchive(archive);

    cRecordingNetObject& requester = AddRecorder("Archive Requester");
    Request(requester, 4104);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<sSeenMessage> parts = Parts(requester, 4105);
            // The check for an empty list must come first, as back() needs an element. Zero bytes
            // remaining marks the last part.
            return !parts.empty() && RemainingOf(parts.back()) == 0;
        },
        kSlow));
    const std::vector<sSeenMessage> parts = Parts(requester, 4105);
    ASSERT_EQ(parts.size(), c.parts.size());
    QByteArray joined;
    for (size_t p = 0; p < parts.size(); ++p) {
        // Four bytes of each payload are the remaining count, the rest is archive data. For 100000
        // bytes the parts hold 39996, 39996 and 20008, leaving 60004, 20008 and 0.
        EXPECT_EQ(int(parts[p].payload.size()) - 4, c.parts[p].first) << p;
        EXPECT_EQ(RemainingOf(parts[p]), c.parts[p].second) << p;
        joined.append(reinterpret_cast<const char*>(parts[p].payload.data()) + 4, int(parts[p].payload.size()) - 4);
    }
    EXPECT_EQ(joined, archive);

    // The same through a client into a file.
    cClientProbe* probe = nullptr;
    cEventLogClient& client = AddClient("SM Local Event Log Client", &probe);
    ASSERT_TRUE(WaitUntil([&] { return Ready(client, *probe); }, kSlow));
    QTemporaryDir dir;
    const QString path = dir.filePath("exported.tar.gz");
    client.GetEventLogs(path);
    // Waits for either outcome, so that a failed export ends the test here and not at the
    // deadline.
    ASSERT_TRUE(WaitUntil([&] { return probe->Has("R1") || probe->Has("R0"); }, kSlow));
    EXPECT_TRUE(probe->Has("R1"));
    EXPECT_EQ(ReadAll(path), archive);
    EXPECT_TRUE(LeftoverArchives().isEmpty()) << LeftoverArchives().join(' ').toStdString();
}

// The sizes sit around the 39996 data bytes of a full part. Exactly that many go out as one part
// with 0 remaining and no empty part behind it; one byte more gives a second part of a single
// byte.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EventLogServerArchiveTest,
    ::testing::Values(sArchiveCase{"HundredThousandBytes", 100000, {{39996, 60004}, {39996, 20008}, {20008, 0}}},
                      sArchiveCase{"OneFullPart", 39996, {{39996, 0}}},
                      sArchiveCase{"OneByteOver", 39997, {{39996, 1}, {1, 0}}}, sArchiveCase{"OneByte", 1, {{1, 0}}}),
    [](const ::testing::TestParamInfo<sArchiveCase>& info) { return std::string(info.param.name); });

// An empty file is no archive: no part goes out and nothing is reported, but the requester is
// told that none will come, so that it does not wait for ever.
TEST_F(EventLogServerTest, EmptyArchiveSendsNoPartButEndsTheRequest)
{
    Start(true);
    // This plan succeeds: the logger writes a file of no bytes and reports it as written. That
    // sets the case apart from a failed archive, which is reported as an error.
    mLogger->QueueArchive(QByteArray());
    cRecordingNetObject& requester = AddRecorder("Archive Requester");
    Request(requester, 4104);
    ASSERT_TRUE(WaitUntil([&] { return requester.CountReceived(4106) == 1; }, kSlow));
    ASSERT_TRUE(WaitUntil([&] { return mLogger->ArchivePaths().size() == 1 && LeftoverArchives().isEmpty(); }, kSlow));
    EXPECT_EQ(requester.CountReceived(4105), 0);
    EXPECT_FALSE(Logged("ERROR: "));
}

TEST_F(EventLogServerTest, ArchiveWithoutARequesterIsReportedAndSentNowhere)
{
    Start(true);
    cRecordingNetObject& bystander = AddRecorder("Bystander");
    // The bystander first gets a list, so the server has dealt with it as a requester. The archive
    // announced below must still not be sent to it.
    Request(bystander, 4100);
    ASSERT_TRUE(WaitUntil([&] { return FinalListParts(bystander) == 1; }, kSlow));

    // The logger announces an archive nobody asked for: reported, and checked below.
    {
        vntest::cExpectErrorTraces invalidDestination("Invalid reply destination for event log archive");
        // Emitted by the test itself, with no archive request before it, so the server has no
        // reply destination for it.
        emit mBase->EventLogsArchived(true);
        // Waits inside the block, so the error is traced while it is still expected.
        ASSERT_TRUE(WaitUntil(
            [&] { return Logged("ERROR: Invalid reply destination for event log archive\t(file:///"); }, kSlow));
    }
    EXPECT_EQ(bystander.CountReceived(4105), 0);
    EXPECT_EQ(bystander.CountReceived(4106), 0);
    UWORD connection = 0;
    UWORD handle = 0;
    mServer->GetEventLogsReplyInfo(&connection, &handle);
    EXPECT_EQ(connection, 0xFFFF);
    EXPECT_EQ(handle, 0xFFFF);
}

TEST_F(EventLogServerTest, ArchiveThatCannotBeMadeIsRefused)
{
    Start(true);
    // Each archive that cannot be made is reported (checked below).
    vntest::cExpectErrorTraces archiveFails("Cannot open logs export file");
    // With succeed false the logger writes no file and announces a failed archive. The requester
    // must then hear 4106, so that its wait ends.
    mLogger->QueueArchive(QByteArray(), false);
    cRecordingNetObject& requester = AddRecorder("Archive Requester");
    Request(requester, 4104);
    ASSERT_TRUE(WaitUntil([&] { return requester.CountReceived(4106) == 1; }, kSlow));
    EXPECT_EQ(requester.CountReceived(4105), 0);
    EXPECT_TRUE(WaitUntil([&] { return Logged("ERROR: Cannot open logs export file\t(file:///"); }, kSlow));

    mLogger->QueueArchive(QByteArray(), false);
    cClientProbe* probe = nullptr;
    cEventLogClient& client = AddClient("SM Local Event Log Client", &probe);
    ASSERT_TRUE(WaitUntil([&] { return Ready(client, *probe); }, kSlow));
    QTemporaryDir dir;
    client.GetEventLogs(dir.filePath("exported.tar.gz"));
    // The same refusal seen through a client, which turns it into a received signal with success
    // false.
    ASSERT_TRUE(WaitUntil([&] { return probe->Has("R0"); }, kSlow));
    EXPECT_FALSE(probe->Has("R1"));
    EXPECT_TRUE(LeftoverArchives().isEmpty());
}

TEST_F(EventLogServerTest, TwoExportsAtOnceEachGetTheirOwnArchive)
{
    Start(true);
    const QByteArray first = RandomBytes(70000, 1);
    const QByteArray second = RandomBytes(50000, 2);
    // Plans are used in the order the requests arrive, so the first client must ask first below.
    // The contents and lengths differ, so parts sent to the wrong client would show in the files.
    mLogger->QueueArchive(first);
    mLogger->QueueArchive(second);
    cClientProbe* firstProbe = nullptr;
    cClientProbe* secondProbe = nullptr;
    cEventLogClient& firstClient = AddClient("SM Local Event Log Client", &firstProbe);
    cEventLogClient& secondClient = AddClient("SM Unit Event Log Client", &secondProbe);
    ASSERT_TRUE(WaitUntil([&] { return Ready(firstClient, *firstProbe) && Ready(secondClient, *secondProbe); }, kSlow));

    QTemporaryDir dir;
    firstClient.GetEventLogs(dir.filePath("first.tar.gz"));
    secondClient.GetEventLogs(dir.filePath("second.tar.gz"));
    ASSERT_TRUE(WaitUntil([&] { return firstProbe->Has("R1") && secondProbe->Has("R1"); }, kSlow));
    EXPECT_EQ(ReadAll(dir.filePath("first.tar.gz")), first);
    EXPECT_EQ(ReadAll(dir.filePath("second.tar.gz")), second);

    const std::vector<QString> paths = mLogger->ArchivePaths();
    ASSERT_EQ(paths.size(), 2u);
    // The two exports were written to different files, so one could not overwrite the other before
    // it was sent.
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_TRUE(LeftoverArchives().isEmpty());
}

TEST_F(EventLogServerTest, ExportOfTheFileLoggerArrivesAsAnArchiveOfItsLogFolder)
{
    QTemporaryDir folders;
    const QString logs = folders.filePath("EventLogs");
    const QString exported = folders.filePath("ExportedEventLogs");
    Start(true, new cFileEventLogger(QDir(logs), QStringLiteral("SystemManagerEventLog.log"), QDir(exported)));
    cClientProbe* probe = nullptr;
    cEventLogClient& client = AddClient("SM Local Event Log Client", &probe);
    ASSERT_TRUE(WaitUntil([&] { return Ready(client, *probe); }, kSlow));
    Report(3, "exported record");

    // The copy is awaited before the archive is asked for, so the reported records are in place
    // when the logger makes it.
    client.SafeCopyEvents();
    ASSERT_TRUE(WaitUntil([&] { return probe->Has("K"); }, kSlow));
    const QString path = folders.filePath("received.tar.gz");
    client.GetEventLogs(path);
    ASSERT_TRUE(WaitUntil([&] { return probe->Has("R1") || probe->Has("R0"); }, kSlow));
    ASSERT_TRUE(probe->Has("R1"));

    const QString unpacked = folders.filePath("unpacked");
    ASSERT_TRUE(cArchiveManager::Extract(path, unpacked));
    // Stays empty if the archive has no entry for the log file. The count below is then 0 and the
    // test fails, as it does for a file that was not unpacked.
    QByteArray log;
    for (const QString& entry : cArchiveManager::GetFileList(path))
        if (entry.endsWith(QLatin1String("SystemManagerEventLog.log")))
            log = ReadAll(QDir(unpacked).filePath(entry));
    EXPECT_EQ(log.count("exported record"), 3);
    EXPECT_TRUE(LeftoverArchives().isEmpty());
}

} // namespace

} // namespace EventLogServerTest
