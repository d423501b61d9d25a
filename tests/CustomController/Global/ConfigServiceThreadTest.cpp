// The service and its reply worker side by side: scene changes, header changes and fetches
// dispatched on this thread while the worker serves the fetches and scene items (under
// ThreadSanitizer), with the file replaced under its lock meanwhile.
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/VNNetMethods.h"

#include <gtest/gtest.h>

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

    // Another thread replaces the file under its lock while the fetches are read.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            std::lock_guard<std::mutex> lock(mFileLock);
            WriteFile(mPath, kServiceDocument);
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

} // namespace
