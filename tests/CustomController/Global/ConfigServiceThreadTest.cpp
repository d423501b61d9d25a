// The service and its reply worker side by side: scene changes, header changes and fetches
// dispatched on this thread while the worker serves the fetches and scene items (under
// ThreadSanitizer), with the file replaced under its lock meanwhile.
#include "CustomController/Global/SecondaryUnitAuthenticator.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/VNNetMethods.h"

#include <gtest/gtest.h>

#include <QtNetwork/QTcpServer>

#include <atomic>
#include <thread>

using namespace CustomController;
using namespace vntest;

namespace {

class ConfigServiceThreads : public ::testing::Test, public cServiceFixture
{
};

const QByteArray kServiceDocument = "<Config>\n"
                                    "  <Layouts>\n"
                                    "    <Layout phone=\"1\" allUsers=\"1\" scenes=\"2\"/>\n"
                                    "    <Layout phone=\"1\" allUsers=\"1\" scenes=\"4-5\"/>\n"
                                    "    <Layout desktop=\"1\" allUsers=\"1\" allScenes=\"1\"/>\n"
                                    "  </Layouts>\n"
                                    "</Config>\n";

TEST_F(ConfigServiceThreads, ScenesAndFetchesWhileTheWorkerServes)
{
    constexpr int kRounds = 40;
    ASSERT_TRUE(WriteFile(mPath, kServiceDocument));
    ASSERT_EQ(Login("Admin", "940653622", 5, 1), M_REPLY_OK);
    ASSERT_EQ(Login("Carol", "222", 6, 1), M_REPLY_OK);
    Send(M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(1, DEVICE_PHONE), 6, 1);
    // Asked faster than the worker reads, fetches past the queue's bound are answered with a failure.
    cExpectErrorTraces refused("Configuration fetch from connection \\d+ refused: .*");

    // Another thread replaces the file under its lock while the fetches are read, as the service's
    // commit does (a rename over the name: a fetch reads on from the file it opened).
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            std::lock_guard<std::mutex> lock(mFileLock);
            ReplaceFile(mPath, kServiceDocument);
        }
    });
    const auto dispatch = [&](UWORD connection, UWORD method, const QByteArray& payload) {
        cVNNetMessage message;
        message.SetConnectionId(connection);
        message.SetDestination(mService->GetHandle());
        message.SetSource(1);
        message.SetMethod(method);
        if (!payload.isEmpty())
            message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        cPollLockGuard lock;
        mService->EntrypointMessage(message);
    };
    for (int round = 0; round < kRounds; ++round) {
        dispatch(6, M_GET_RUNNER_CONFIG, QByteArray(1, DEVICE_PHONE) + Word(0));
        dispatch(5, M_GET_FULL_CONFIG, QByteArray());
        dispatch(0, P_LAST_SCENE_RECALLED, Word(UWORD(round % 6)));
        {
            cPollLockGuard lock;
            for (int t = 0; t <= cConfigManager::kSceneDebounceTicks; ++t)
                mService->ActionTick();
        }
        mService->mSceneNames[UWORD(round % 6)] = "Name " + std::to_string(round);
        dispatch(0, P_SCENE_HEADER_CHANGED, Word(UWORD(round % 6)));
        // The worker's scene fields are read here while it may be writing notices.
        EXPECT_EQ(mService->ReplyWorker()->GetCurrentSceneNumber(), UWORD(round % 6));
    }
    stop = true;
    writer.join();
    // Items are served in order: once every fetch of the loop is answered, nothing more of theirs
    // can arrive, so the next reply is alone in the record.
    ASSERT_TRUE(WaitWithoutEvents([&] { return cSentRecorder::ReplyEnds(mRecorder.SentTo(5)) == kRounds; }, 20000));
    mRecorder.Clear();
    dispatch(5, M_GET_FULL_CONFIG, QByteArray());
    ASSERT_TRUE(mRecorder.WaitForReplyEnd(5));
    QByteArray document;
    ASSERT_TRUE(Reassemble(mRecorder.SentTo(5), document));
    EXPECT_EQ(document, kServiceDocument);
}

// The worker remembers the layouts it sent each runner, to tell it of a scene change that alters
// them. A runner's connection gone, they were kept for as long as the unit ran, and a later
// connection under the same id started from them: the worker forgets them with the connection.
TEST_F(ConfigServiceThreads, ALostConnectionsRunnersAreForgottenByTheWorker)
{
    ASSERT_TRUE(WriteFile(mPath, kServiceDocument));
    ASSERT_EQ(Login("Admin", "940653622", 5, 1), M_REPLY_OK);
    ASSERT_EQ(Login("Carol", "222", 6, 1), M_REPLY_OK);
    Send(M_GET_RUNNER_CONFIG, QByteArray(1, DEVICE_DESKTOP) + Word(0), 6, 1);
    ASSERT_TRUE(mRecorder.WaitForReplyEnd(6));
    cReplyWorkerThread* worker = mService->ReplyWorker();
    EXPECT_EQ(worker->SentLayoutCount(6), 1u);

    {
        cPollLockGuard lock;
        mService->ConnectionTerminated(6, true);
    }
    // Served in turn: once a fetch queued after it is answered, the end has been taken in.
    mRecorder.Clear();
    Send(M_GET_FULL_CONFIG, QByteArray(), 5, 1);
    ASSERT_TRUE(mRecorder.WaitForReplyEnd(5));
    EXPECT_EQ(worker->SentLayoutCount(6), 0u);
}

/// The documents that the chunks sent to one connection carry, in order.
std::vector<QByteArray> Documents(const std::vector<sSent>& sent)
{
    std::vector<QByteArray> documents;
    QByteArray current;
    for (const sSent& s : sent) {
        if (s.method != M_REPLY_OK)
            continue;
        cVNNetMessage chunk;
        chunk.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(s.payload.constData()), UWORD(s.payload.size()));
        UWORD index = 0, last = 0;
        QByteArray data;
        if (!ReadDataChunk(chunk, index, last, data))
            return {};
        current += data;
        if (index == last) {
            documents.push_back(current);
            current.clear();
        }
    }
    return documents;
}

// The commit replaces the file under its lock while the worker reads it for fetches: every
// fetched document is one of those stored, whole.
TEST_F(ConfigServiceThreads, CommitsWhileTheWorkerServesFetches)
{
    constexpr int kRounds = 30;
    QByteArray longDocument = "<Config>\n";
    while (longDocument.size() < 70000)
        longDocument += "  <!-- padding padding padding padding -->\n";
    longDocument += "</Config>\n";
    const QByteArray shortDocument = kServiceDocument;
    ASSERT_TRUE(WriteFile(mPath, shortDocument));
    ASSERT_EQ(Login("Admin", "940653622", 5, 1), M_REPLY_OK);
    ASSERT_EQ(Login("Admin", "940653622", 7, 1), M_REPLY_OK);
    mRecorder.Clear();
    const auto dispatch = [&](UWORD connection, UWORD method, const QByteArray& payload) {
        cVNNetMessage message;
        message.SetConnectionId(connection);
        message.SetDestination(mService->GetHandle());
        message.SetSource(1);
        message.SetMethod(method);
        if (!payload.isEmpty())
            message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        cPollLockGuard lock;
        mService->EntrypointMessage(message);
    };
    int fetches = 0;
    const auto answered = [&] { return cSentRecorder::ReplyEnds(mRecorder.SentTo(5)) >= fetches; };
    for (int round = 0; round < kRounds; ++round) {
        const QByteArray& document = round % 2 ? shortDocument : longDocument;
        UWORD last = 0;
        ASSERT_TRUE(LastChunkIndex(document.size(), last));
        for (UWORD i = 0; i <= last; ++i) {
            dispatch(5, M_GET_FULL_CONFIG, QByteArray());
            ++fetches;
            dispatch(7, M_STORE_CONFIG, Word(i) + Word(last) + document.mid(i * kChunkDataSize, kChunkDataSize));
        }
        // Connection 5 asks again once its documents came, as a controller does: sixteen fetches of
        // one connection waiting at once are a flood, and the next is refused (a slow worker
        // under ThreadSanitizer on a busy machine got there when they were all sent at once).
        ASSERT_TRUE(WaitWithoutEvents(answered, 20000)) << round;
    }
    const std::vector<QByteArray> documents = Documents(mRecorder.SentTo(5));
    ASSERT_EQ(documents.size(), 60u); // 15 uploads of three chunks, 15 of one
    for (const QByteArray& document : documents)
        EXPECT_TRUE(document == shortDocument || document == longDocument) << document.size() << " bytes";
    int ok = 0;
    for (const sSent& s : mRecorder.SentTo(7))
        ok += s.method == M_MANAGER_STATUS && s.payload == Word(STATUS_OK);
    EXPECT_EQ(ok, kRounds);
}

// The relay's ping runs on its own thread; the relay reads its result at its tick.
TEST_F(ConfigServiceThreads, ARelaysPingOfNobodyEndsInUnreachable)
{
    ASSERT_TRUE(WriteFile(mPath, "<Config><Units><Unit nameOrIpAddress=\"127.0.0.1\" password=\"cGFzcw==\"/>"
                                 "</Units></Config>"));
    sTcpPingSettings ping;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        ping.mPort = closed.serverPort();
    }
    mService->SetRelayPingSettings(ping);
    ASSERT_EQ(Login("Admin", "940653622"), M_REPLY_OK);
    EXPECT_TRUE(Send(M_GET_RUNNER_LOGIN_TOKEN, QByteArray("127.0.0.1") + '\0' + "127.0.0.1" + '\0').empty());
    ASSERT_EQ(mService->SecondaryUnitAuthenticators().size(), 1u);
    cSecondaryUnitAuthenticator* relay = mService->SecondaryUnitAuthenticators().front().get();
    ASSERT_TRUE(WaitWithoutEvents(
        [&] {
            cPollLockGuard lock;
            relay->ActionTick();
            return relay->Finished();
        },
        20000));
    const std::vector<sSent> sent = mRecorder.SentTo(kConnection);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_REPLY_FAIL);
    EXPECT_EQ(sent[0].payload, Word(FAIL_UNIT_NOT_REACHABLE) + "127.0.0.1" + '\0');
    cPollLockGuard lock;
    mService->ActionTick();
    EXPECT_TRUE(mService->SecondaryUnitAuthenticators().empty());
}

} // namespace
