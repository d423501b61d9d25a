// A peer that floods the event log server with archive or copy requests, over a real TCP
// connection into the running framework, writing as fast as the kernel takes its bytes: each
// request once set the logger's thread a whole pass over the logs and left a request waiting,
// for as long as the flood lasted. The logger here holds its first archive (or copy) until the
// test lets it go, so that the whole flood arrives while one is being made.
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/BaseEventLogger.h"
#include "Common/EventLog/EventLoggerController.h"
#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/VNNet/QT/LinkTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace EventLogFloodTest {
namespace {

using namespace vntest;

constexpr const char* kServerName = "Event Log Server";
constexpr int kSlow = 60000; // deadline only for a hang; sanitizer builds are slow
constexpr UWORD kFloodRequests = 500;
constexpr UWORD kFirstSource = 100; // the peer's handles, one per request: answers come back to them
constexpr UWORD kMarkerMethod = 4096;

/// Makes its archives and copies on the logger's thread, each first waiting until the test has
/// opened the gate; counts how many it made.
class cGatedLogger : public cBaseEventLogger
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mGate.notify_all();
    }
    int Archives() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mArchives;
    }
    int Copies() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCopies;
    }
    int Removals() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRemovals;
    }
    /// Archives and copies begun, including one held at the gate.
    int Entered() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntered;
    }

    /// Reports the logger's thread has taken, and the text of the last.
    int Accepted() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAccepted;
    }
    std::string LastAccepted() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLastAccepted;
    }

protected:
    void PermanentlyRemoveAllLogsSlot() override
    {
        cBaseEventLogger::PermanentlyRemoveAllLogsSlot();
        std::lock_guard<std::mutex> lock(mMutex);
        ++mRemovals;
    }
    void InsertEventToList(const sTraceEvent& event) override
    {
        cBaseEventLogger::InsertEventToList(event);
        std::lock_guard<std::mutex> lock(mMutex);
        ++mAccepted;
        mLastAccepted = event.Text;
    }
    void CopyEventLogsSlot() override
    {
        Pass();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mCopies;
        }
        emit EventLogsCopied();
    }
    void ArchiveEventLogsSlot(QString path) override
    {
        Pass();
        QFile file(path);
        const QByteArray bytes("an archive");
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mArchives;
        }
        emit EventLogsArchived(written);
    }

private:
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mEntered;
        mGate.wait(lock, [this] { return mOpen; });
    }

    mutable std::mutex mMutex;
    std::condition_variable mGate;
    bool mOpen = false;
    int mArchives = 0;
    int mCopies = 0;
    int mEntered = 0;
    int mAccepted = 0;
    int mRemovals = 0;
    std::string mLastAccepted;
};

/// Cuts what the process sends the peer back into messages and counts them by destination and
/// method. The peer's reading thread only.
class cAnswerReader : public cConnectionBase
{
public:
    bool SendMessage(const cVNNetMessage&) override { return false; }
    bool SendMessage(const UBYTE*, UWORD) override { return false; }
    void VNNetMessageReceived(cVNNetMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (message.GetMethod() == cEventLogServer::M_LOGS_UNAVAILABLE)
            ++mAnswers[message.GetDestination()].mUnavailable;
        else if (message.GetMethod() == cEventLogServer::M_LOGS_PART && message.GetLength() >= 4 &&
                 message.GetDataBufferULONG(0) == 0)
            ++mAnswers[message.GetDestination()].mArchives;
        else if (message.GetMethod() == cEventLogServer::M_PRIOR_EVENTS && message.GetLength() >= 1 &&
                 message.GetDataBufferUBYTE(0) == 1)
            ++mAnswers[message.GetDestination()].mLists;
    }
    void UtilMessageReceived(UBYTE*, UWORD) override { }
    void CheckDisconnectMessage(UBYTE*, UWORD) override { }

    struct sAnswers
    {
        int mUnavailable = 0; // 4106
        int mArchives = 0;    // last 4105 parts
        int mLists = 0;       // last parts of lists of recent records
    };
    std::map<UWORD, sAnswers> Answers() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAnswers;
    }

private:
    mutable std::mutex mMutex;
    std::map<UWORD, sAnswers> mAnswers;
};

/// The flooding peer with the answers it reads counted. The reader is declared first: the peer's
/// reading thread, which feeds it, ends before it goes.
class cAnsweredPeer
{
public:
    cAnsweredPeer(quint16 port, std::vector<UBYTE> bytes)
        : mPeer(port, std::move(bytes),
                [this](const UBYTE* data, unsigned length) { mAnswers.MessageReceived(data, length); })
    {
    }
    bool Connected() const { return mPeer.Connected(); }
    bool Finished() const { return mPeer.Finished(); }
    bool Failed() const { return mPeer.Failed(); }
    std::map<UWORD, cAnswerReader::sAnswers> Answers() const { return mAnswers.Answers(); }
    int Unavailable() const
    {
        int count = 0;
        for (const auto& [handle, answers] : Answers())
            count += answers.mUnavailable;
        return count;
    }
    /// Handles that heard anything.
    size_t Answered() const { return Answers().size(); }

private:
    cAnswerReader mAnswers;
    cFloodingPeer mPeer;
};

void AppendFrame(std::vector<UBYTE>& bytes, UWORD destination, UWORD source, UWORD method)
{
    cVNNetMessage message;
    message.SetDestination(destination);
    message.SetSource(source);
    message.SetMethod(method);
    const size_t at = bytes.size();
    bytes.resize(at + nWireFrame::kNetOverhead);
    nWireFrame::WriteNetFrame(message, &bytes[at]);
}

class EventLogFloodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLogger = new cGatedLogger;
        mController.reset(cEventLoggerController::InitEventLogger(mLogger));
        mStack = std::make_unique<cLoopbackStack>(true);
        ASSERT_TRUE(mStack->IsListening());
        mServer = MakeNetObject<cEventLogServer>(kServerName);
        mMarker = MakeNetObject<cRecordingNetObject>("Flood Marker", UWORD(1));
        mLocal = MakeNetObject<cRecordingNetObject>("Local Requester", UWORD(12));
    }

    void TearDown() override
    {
        mLogger->Open(); // a failed test must not leave the logger's thread at the gate
        mPeer.reset();
        mLocal.reset();
        mMarker.reset();
        mServer.reset();
        mStack.reset();
        mController.reset();
    }

    /// The peer sends kFloodRequests of method, each from a handle of its own, then a marker to
    /// a local object: the Syscall thread delivers in order, so once the marker is in, every
    /// request has been dispatched.
    void Flood(UWORD method, size_t requests = kFloodRequests)
    {
        std::vector<UBYTE> bytes;
        for (size_t i = 0; i < requests; ++i)
            AppendFrame(bytes, mServer->GetHandle(), UWORD(kFirstSource + i), method);
        AppendFrame(bytes, mMarker->GetHandle(), 9, kMarkerMethod);
        mPeer = std::make_unique<cAnsweredPeer>(mStack->ServerPort(), std::move(bytes));
        ASSERT_TRUE(mPeer->Connected());
        ASSERT_TRUE(WaitUntil([&] { return mMarker->CountReceived(kMarkerMethod) == 1 && mPeer->Finished(); }, kSlow));
        EXPECT_FALSE(mPeer->Failed());
    }

    /// Waits until the logger's thread has run every request queued to it before now: a list
    /// request is answered only after them.
    void WaitForTheLogger()
    {
        const int lists = mLocal->CountReceived(cEventLogServer::M_PRIOR_EVENTS);
        SendTo(mServer->GetHandle(), cEventLogServer::M_REQUEST_PRIOR_EVENTS, {}, mLocal->GetHandle());
        ASSERT_TRUE(WaitUntil([&] { return mLocal->CountReceived(cEventLogServer::M_PRIOR_EVENTS) > lists; }, kSlow));
    }

    cGatedLogger* mLogger = nullptr; // owned by the controller's thread
    std::unique_ptr<cEventLoggerController> mController;
    std::unique_ptr<cLoopbackStack> mStack;
    tNetObjectPtr<cEventLogServer> mServer;
    tNetObjectPtr<cRecordingNetObject> mMarker;
    tNetObjectPtr<cRecordingNetObject> mLocal;
    std::unique_ptr<cAnsweredPeer> mPeer;
};

TEST_F(EventLogFloodTest, ArchiveRequestsPastTheBoundAreRefusedAtOnceAndEveryRequesterIsAnswered)
{
    // The flood may outrun the dispatcher: the link then holds its reading for a while.
    cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full .*", 0);
    cExpectErrorTraces refused("Event log archive request from connection \\d+ refused: 2 of its own and 2 in "
                               "all wait \\(at most 2 and 8\\); later ones are refused without a report.*");
    Flood(cEventLogServer::M_REQUEST_LOGS);

    // The logger holds the first archive: nothing has been answered by it, so what waits now is
    // the most that ever waited.
    const size_t pending = mServer->PendingArchiveRequests();
    ASSERT_LE(pending, cEventLogServer::kMaxArchiveRequestsPerConnection);
    ASSERT_EQ(pending, cEventLogServer::kMaxArchiveRequestsPerConnection) << "the first requests are taken";
    // The rest were answered as an archive that could not be made, without the logger.
    ASSERT_TRUE(WaitUntil([&] { return mPeer->Unavailable() == int(kFloodRequests - pending); }, kSlow))
        << mPeer->Unavailable();
    EXPECT_EQ(mLogger->Archives(), 0);
    EXPECT_EQ(refused.Seen(), 1) << "reported once, not once per request";

    mLogger->Open();
    ASSERT_TRUE(WaitUntil([&] { return mPeer->Answered() == kFloodRequests; }, kSlow)) << mPeer->Answered();
    // Every requester heard exactly one answer: the taken ones their archive.
    const std::map<UWORD, cAnswerReader::sAnswers> answers = mPeer->Answers();
    int archivesSent = 0;
    for (UWORD i = 0; i < kFloodRequests; ++i) {
        const auto found = answers.find(UWORD(kFirstSource + i));
        ASSERT_NE(found, answers.end()) << "request " << i;
        EXPECT_EQ(found->second.mArchives + found->second.mUnavailable, 1) << "request " << i;
        archivesSent += found->second.mArchives;
        if (UWORD(i) < pending) {
            EXPECT_EQ(found->second.mArchives, 1) << "request " << i;
        }
    }
    EXPECT_EQ(archivesSent, int(pending));
    EXPECT_TRUE(WaitUntil([&] { return mServer->PendingArchiveRequests() == 0; }, kSlow));
    EXPECT_EQ(mLogger->Archives(), int(pending)) << "archives written for " << kFloodRequests << " requests";

    // The logger's thread is free again: a later request is served.
    SendTo(mServer->GetHandle(), cEventLogServer::M_REQUEST_LOGS, {}, mLocal->GetHandle());
    ASSERT_TRUE(WaitUntil([&] { return mLocal->CountReceived(cEventLogServer::M_LOGS_PART) == 1; }, kSlow));
    EXPECT_EQ(mLocal->CountReceived(cEventLogServer::M_LOGS_UNAVAILABLE), 0);
    EXPECT_EQ(mLogger->Archives(), int(pending) + 1);
    EXPECT_EQ(refused.Seen(), 1);
}

TEST_F(EventLogFloodTest, CopyRequestsWaitingForACopyAreThatCopy)
{
    cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full .*", 0);
    Flood(cEventLogServer::M_COPY_LOGS);
    // The first copy has begun (and is held); one asked for now must still be made after it,
    // since it may have to take in records the running one has missed.
    ASSERT_TRUE(WaitUntil([&] { return mLogger->Entered() == 1; }, kSlow));
    SendTo(mServer->GetHandle(), cEventLogServer::M_COPY_LOGS, {}, mLocal->GetHandle());
    // Dispatched in order: once the marker behind it is in, the request has reached the logger
    // while the held copy still runs.
    SendTo(mMarker->GetHandle(), kMarkerMethod, {});
    ASSERT_TRUE(WaitUntil([&] { return mMarker->CountReceived(kMarkerMethod) == 2; }, kSlow));
    // Until the held copy ends, nothing else starts; the list request queues behind the copies.
    mLogger->Open();
    WaitForTheLogger();
    EXPECT_EQ(mLogger->Copies(), 2) << "copies made for " << kFloodRequests + 1 << " requests";

    // A copy asked for once they are done is made as well.
    const int before = mLogger->Copies();
    SendTo(mServer->GetHandle(), cEventLogServer::M_COPY_LOGS, {}, mLocal->GetHandle());
    ASSERT_TRUE(WaitUntil([&] { return mLogger->Copies() > before; }, kSlow));
    WaitForTheLogger();
    EXPECT_EQ(mLogger->Copies(), before + 1);
}

// Each request to remove the logs queued a removal (and a re-reading of the folder, in the file
// logger) for the logger's thread. Those made while one waits to start are that one.
TEST_F(EventLogFloodTest, RemovalRequestsWaitingForARemovalAreThatRemoval)
{
    cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full .*", 0);
    // The logger's thread is held in a copy while the requests come.
    SendTo(mServer->GetHandle(), cEventLogServer::M_COPY_LOGS, {}, mLocal->GetHandle());
    ASSERT_TRUE(WaitUntil([&] { return mLogger->Entered() == 1; }, kSlow));
    Flood(cEventLogServer::M_REMOVE_ALL_LOGS);
    mLogger->Open();
    WaitForTheLogger();
    EXPECT_EQ(mLogger->Removals(), 1) << "removals made for " << kFloodRequests << " requests";

    // One asked for once it is done is made as well.
    SendTo(mServer->GetHandle(), cEventLogServer::M_REMOVE_ALL_LOGS, {}, mLocal->GetHandle());
    ASSERT_TRUE(WaitUntil([&] { return mLogger->Removals() == 2; }, kSlow));
}

// Each list of recent records is a thousand records sent in parts, for a request of a few bytes:
// a peer's flood of requests queued a list for every one. Past two waiting for a connection, its
// requests are dropped (reported once); the lists asked for are sent, and a later request is
// served.
TEST_F(EventLogFloodTest, ListRequestsPastTheBoundAreDropped)
{
    cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full .*", 0);
    cExpectErrorTraces dropped("Event list request from connection \\d+ dropped: 2 lists wait for it; later ones "
                               "are dropped without a report");
    // The logger's thread is held in a copy while the requests come.
    SendTo(mServer->GetHandle(), cEventLogServer::M_COPY_LOGS, {}, mLocal->GetHandle());
    ASSERT_TRUE(WaitUntil([&] { return mLogger->Entered() == 1; }, kSlow));
    Flood(cEventLogServer::M_REQUEST_PRIOR_EVENTS);
    EXPECT_EQ(dropped.Seen(), 1);

    mLogger->Open();
    WaitForTheLogger();
    const auto lists = [&] {
        int count = 0;
        for (const auto& [handle, answers] : mPeer->Answers())
            count += answers.mLists;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return lists() == int(cEventLogServer::kMaxPendingListsPerConnection); }, kSlow))
        << lists();
    for (UWORD i = 0; i < cEventLogServer::kMaxPendingListsPerConnection; ++i)
        EXPECT_EQ(mPeer->Answers()[UWORD(kFirstSource + i)].mLists, 1) << "the first requests are served";
    // Sent, they no longer count.
    EXPECT_TRUE(WaitUntil([&] { return mServer->ConnectionsWaitingForLists() == 0; }, kSlow));

    // Another peer's request is served.
    std::vector<UBYTE> again;
    AppendFrame(again, mServer->GetHandle(), kFirstSource, cEventLogServer::M_REQUEST_PRIOR_EVENTS);
    cAnsweredPeer later(mStack->ServerPort(), std::move(again));
    ASSERT_TRUE(later.Connected());
    ASSERT_TRUE(WaitUntil([&] { return later.Answers()[kFirstSource].mLists == 1; }, kSlow));
    EXPECT_EQ(dropped.Seen(), 1);
}

// Every error report is a record for the logger's thread: a peer's flood of messages that are
// each reported (here of a method the server does not know) grew the reports waiting for it
// without bound while its thread was busy. Past the bound they are dropped and counted, and the
// count is logged once the thread has caught up.
TEST_F(EventLogFloodTest, ReportsPastTheBoundAreDroppedAndTheirCountLogged)
{
    cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full .*", 0);
    cExpectErrorTraces unknown("Unknown Method: .*");
    // The logger's thread is held in a copy while the flood's reports come.
    SendTo(mServer->GetHandle(), cEventLogServer::M_COPY_LOGS, {}, mLocal->GetHandle());
    ASSERT_TRUE(WaitUntil([&] { return mLogger->Entered() == 1; }, kSlow));
    const int acceptedBefore = mLogger->Accepted();
    const size_t dropped = 2000;
    Flood(UWORD(NON_PARAMETER_BASE + 200), cBaseEventLogger::kMaxWaitingReports + dropped);
    EXPECT_EQ(unknown.Seen(), int(cBaseEventLogger::kMaxWaitingReports + dropped));
    EXPECT_EQ(mLogger->WaitingReports(), cBaseEventLogger::kMaxWaitingReports);

    // The count is logged behind the last report that got in, once the thread has taken it.
    mLogger->Open();
    EXPECT_TRUE(WaitUntil(
        [&] { return mLogger->Accepted() - acceptedBefore == int(cBaseEventLogger::kMaxWaitingReports) + 1; }, kSlow))
        << mLogger->Accepted() - acceptedBefore;
    EXPECT_EQ(mLogger->WaitingReports(), 0u);
    // The flood's, and any other report made while the inbox was full (the link's own).
    const std::string last = mLogger->LastAccepted();
    const std::regex said("Event log: (\\d+) reports dropped while more waited than the log could take");
    std::smatch count;
    ASSERT_TRUE(std::regex_match(last, count, said)) << last;
    EXPECT_GE(std::stoul(count[1]), dropped);
    EXPECT_LE(std::stoul(count[1]), dropped + 10);
}

} // namespace

} // namespace EventLogFloodTest
