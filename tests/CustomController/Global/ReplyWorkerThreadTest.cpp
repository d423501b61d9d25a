#include "CustomController/Global/ReplyWorkerThread.h"
#include "tests/CustomController/Global/ReplyWorkerSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

using namespace CustomController;
using namespace vntest;

namespace {

constexpr UWORD kServiceHandle = 40;

/// Layout 0 for phones in scene 1 (counting from 0) only, layout 1 for phones in scenes 3 and 4,
/// layout 2 for desktops always.
const QByteArray kDocument = "<Config>\n"
                             "  <Layouts>\n"
                             "    <Layout phone=\"1\" allUsers=\"1\" scenes=\"2\"/>\n"
                             "    <Layout phone=\"1\" allUsers=\"1\" scenes=\"4-5\"/>\n"
                             "    <Layout desktop=\"1\" allUsers=\"1\" allScenes=\"1\"/>\n"
                             "  </Layouts>\n"
                             "</Config>\n";

/// A gate the recorder's probe holds the worker at, mid-send, until the test opens it.
class cGate
{
public:
    void Hold()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mHeld = true;
        mCondition.notify_all();
        mCondition.wait(lock, [&] { return mOpen; });
    }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, std::chrono::seconds(20), [&] { return mHeld; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mCondition.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mHeld = false;
    bool mOpen = false;
};

class ReplyWorker : public ::testing::Test
{
protected:
    ReplyWorker()
        : mPath(mDir.filePath("CustomControllerConfig.xml"))
    {
        EXPECT_TRUE(WriteFile(mPath, kDocument));
        mWorker.reset(new cReplyWorkerThread(kNoScene, 500, mPath, &mFileLock));
    }
    ~ReplyWorker() override { mWorker.reset(); }

    static cVNNetMessage Reply(UWORD connectionId, UWORD handle = 7)
    {
        cVNNetMessage reply;
        reply.SetConnectionId(connectionId);
        reply.SetDestination(handle);
        reply.SetSource(kServiceHandle);
        reply.SetMethod(M_REPLY_OK);
        return reply;
    }

    /// Queues a whole-file fetch to a marker connection and waits for it: everything queued
    /// before it has been served.
    bool Drain()
    {
        static UWORD marker = 1000;
        const UWORD connection = marker++;
        mWorker->AddFullReplyToQueue(Reply(connection));
        return mSent.WaitForReplyEnd(connection);
    }

    std::vector<sSent> Notices() const
    {
        std::vector<sSent> notices;
        for (const sSent& s : mSent.Sent())
            if (s.method == M_SCENE_CHANGED)
                notices.push_back(s);
        return notices;
    }

    QTemporaryDir mDir;
    QString mPath;
    std::mutex mFileLock;
    cSentRecorder mSent;
    std::unique_ptr<cReplyWorkerThread> mWorker;
};

} // namespace

TEST_F(ReplyWorker, FetchesAreServedInTheirOrder)
{
    mWorker->AddFullReplyToQueue(Reply(3));
    mWorker->AddRunnerReplyToQueue(Reply(4), DEVICE_DESKTOP, "anna", {});
    mWorker->start(QThread::InheritPriority);
    ASSERT_TRUE(mSent.WaitForReplyEnd(4));
    const std::vector<sSent> sent = mSent.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].connectionId, 3);
    EXPECT_EQ(sent[1].connectionId, 4);
    QByteArray whole, copy;
    ASSERT_TRUE(Reassemble({sent[0]}, whole));
    EXPECT_EQ(whole, kDocument);
    ASSERT_TRUE(Reassemble({sent[1]}, copy));
    EXPECT_TRUE(copy.contains("desktop=\"1\"") && !copy.contains("phone=\"1\"")) << copy.constData();
    for (const sSent& s : sent) {
        EXPECT_EQ(s.destination, 7);
        EXPECT_EQ(s.source, kServiceHandle);
    }
}

// Only the newest waiting scene change is served; a fetch queued between them keeps its place.
TEST_F(ReplyWorker, SceneChangesBehindALargeSendCoalesce)
{
    ASSERT_TRUE(WriteFile(mPath, kDocument + QByteArray(100000, ' ')));
    cGate gate;
    std::atomic<bool> first{true};
    mSent.SetProbe([&](const sSent& s) {
        if (s.connectionId == 3 && first.exchange(false))
            gate.Hold();
    });
    mWorker->start(QThread::InheritPriority);
    mWorker->AddFullReplyToQueue(Reply(3));
    ASSERT_TRUE(gate.WaitHeld());
    // A runner that never fetched is told whenever a layout matches it: each of these would.
    const std::list<sRunnerInformItem> runners{{8, 9, DEVICE_DESKTOP, "anna"}};
    mWorker->SetCurrentSceneNumberAndName(1, "One", runners, kServiceHandle);
    mWorker->SetCurrentSceneNumberAndName(2, "Two", runners, kServiceHandle);
    mWorker->AddRunnerReplyToQueue(Reply(4), DEVICE_PHONE, "anna", {});
    mWorker->SetCurrentSceneNumberAndName(3, "Three", runners, kServiceHandle);
    gate.Open();
    ASSERT_TRUE(Drain());
    const std::vector<sSent> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].connectionId, 8);
    EXPECT_EQ(notices[0].destination, 9);
    EXPECT_EQ(notices[0].source, kServiceHandle);
    EXPECT_TRUE(notices[0].payload.isEmpty());
    // The fetch queued between them was served before the scene change that replaced the others.
    const std::vector<sSent> sent = mSent.Sent();
    int fetchAt = -1, noticeAt = -1;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].connectionId == 4 && fetchAt < 0)
            fetchAt = int(i);
        if (sent[i].method == M_SCENE_CHANGED)
            noticeAt = int(i);
    }
    EXPECT_TRUE(fetchAt >= 0 && fetchAt < noticeAt);
    EXPECT_EQ(mWorker->GetCurrentSceneNumber(), 3);
    EXPECT_EQ(mWorker->GetCurrentSceneName(), "Three");
}

TEST_F(ReplyWorker, ARunnerIsToldOnlyWhenItsLayoutsMoveAwayFromWhatItFetched)
{
    mWorker->start(QThread::InheritPriority);
    const sRunnerInformItem phone{6, 7, DEVICE_PHONE, "anna"};
    const std::list<sRunnerInformItem> runners{phone};
    mWorker->SetCurrentScene(3, "");
    mWorker->AddRunnerReplyToQueue(Reply(6, 7), DEVICE_PHONE, "anna", {}); // fetches layout 1
    ASSERT_TRUE(mSent.WaitForReplyEnd(6));

    mWorker->SetCurrentSceneNumberAndName(4, "", runners, kServiceHandle); // still layout 1
    ASSERT_TRUE(Drain());
    EXPECT_TRUE(Notices().empty());

    mWorker->SetCurrentSceneNumberAndName(1, "", runners, kServiceHandle); // layout 0
    ASSERT_TRUE(Drain());
    EXPECT_EQ(Notices().size(), 1u);

    // No fetch since: a change to another scene that is not layout 1 tells it again.
    mWorker->SetCurrentSceneNumberAndName(7, "", runners, kServiceHandle); // none
    ASSERT_TRUE(Drain());
    EXPECT_EQ(Notices().size(), 2u);

    // Back to what it fetched: nothing.
    mWorker->SetCurrentSceneNumberAndName(3, "", runners, kServiceHandle);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(Notices().size(), 2u);

    // A runner that never fetched, with nothing matching it, is not told.
    const std::list<sRunnerInformItem> stranger{{11, 12, DEVICE_TABLET, "anna"}};
    mWorker->SetCurrentSceneNumberAndName(3, "", stranger, kServiceHandle);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(Notices().size(), 2u);
}

// The destructor waits for the item being served, even a long one, and for what was queued
// behind it (the worker looks at the quit flag only when its queue is empty).
TEST_F(ReplyWorker, DestructionWhileServingWaitsForTheItem)
{
    ASSERT_TRUE(WriteFile(mPath, QByteArray(100000, 'x')));
    cGate gate;
    std::atomic<bool> first{true};
    std::atomic<bool> destroyed{false};
    std::atomic<int> sentAfterDestruction{0};
    mSent.SetProbe([&](const sSent&) {
        if (destroyed.load())
            ++sentAfterDestruction;
        if (first.exchange(false))
            gate.Hold();
    });
    mWorker->start(QThread::InheritPriority);
    mWorker->AddFullReplyToQueue(Reply(3));
    ASSERT_TRUE(gate.WaitHeld());
    mWorker->AddFullReplyToQueue(Reply(4));
    cReplyWorkerThread* worker = mWorker.release();
    std::thread destroyer([&] {
        delete worker;
        destroyed = true;
    });
    ASSERT_TRUE(WaitWithoutEvents([&] { return worker->QuitRequested(); }));
    EXPECT_FALSE(destroyed.load());
    gate.Open();
    destroyer.join();
    EXPECT_EQ(sentAfterDestruction.load(), 0);
    QByteArray whole;
    ASSERT_TRUE(Reassemble(mSent.SentTo(3), whole));
    EXPECT_EQ(whole.size(), 100000);
    ASSERT_TRUE(Reassemble(mSent.SentTo(4), whole));
    EXPECT_EQ(whole.size(), 100000);
}

// Under ThreadSanitizer: the worker serves while another thread queues fetches and scene
// changes, and a writer replaces the file under the file lock. Every copy is one of the two
// documents' cuts, whole.
TEST_F(ReplyWorker, ServesWhileTheFileIsReplacedAndScenesChange)
{
    const QByteArray other = QByteArray(kDocument).replace("allScenes=\"1\"/>", "allScenes=\"1\" v=\"2\"/>");
    mWorker->start(QThread::InheritPriority);
    std::atomic<bool> stop{false};
    // Replaced as the service's commit replaces it, by a rename over the name: a fetch reads on
    // from the file it opened, so that it need not hold the lock while it waits for a slow link.
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            std::lock_guard<std::mutex> lock(mFileLock);
            EXPECT_TRUE(ReplaceFile(mPath, i % 2 ? other : kDocument));
        }
    });
    const int fetches = 60;
    const std::list<sRunnerInformItem> runners{{500, 1, DEVICE_PHONE, "anna"}, {501, 1, DEVICE_DESKTOP, "anna"}};
    for (int i = 0; i < fetches; ++i) {
        mWorker->AddRunnerReplyToQueue(Reply(UWORD(2000 + i)), DEVICE_DESKTOP, "anna", {});
        mWorker->SetCurrentSceneNumberAndName(UWORD(i % 6), "s", runners, kServiceHandle);
        if (i % 10 == 0)
            mWorker->AddFullReplyToQueue(Reply(UWORD(3000 + i)));
    }
    ASSERT_TRUE(Drain());
    stop = true;
    writer.join();
    for (int i = 0; i < fetches; ++i) {
        QByteArray copy;
        ASSERT_TRUE(Reassemble(mSent.SentTo(UWORD(2000 + i)), copy)) << i;
        EXPECT_TRUE(copy.contains("<Layout desktop=\"1\" allUsers=\"1\" allScenes=\"1\"") &&
                    copy.endsWith("    </Resources>\n</Config>"))
            << copy.constData();
    }
    for (int i = 0; i < fetches; i += 10) {
        QByteArray whole;
        ASSERT_TRUE(Reassemble(mSent.SentTo(UWORD(3000 + i)), whole)) << i;
        EXPECT_TRUE(whole == kDocument || whole == other);
    }
}

// A scene change with no runner to tell queues nothing, and still drops an older change waiting
// (whose runners it replaces): a unit stopped just after a recall has no work left to report.
TEST_F(ReplyWorker, ASceneChangeWithNoRunnersLeavesNothingQueued)
{
    mWorker->AddSceneChangedQueueItem({{8, 9, DEVICE_DESKTOP, "anna"}}, 1, "", kServiceHandle);
    mWorker->AddSceneChangedQueueItem({}, 2, "", kServiceHandle);
    cExpectErrorTraces none(".*Queue not empty on destruction.*", 0);
    mWorker.reset();
    EXPECT_EQ(none.Seen(), 0);
    EXPECT_TRUE(mSent.Sent().empty());
}

// Items queued after the worker ended are reported and freed, never served.
TEST_F(ReplyWorker, ItemsLeftAfterTheEndAreReported)
{
    mWorker->start(QThread::InheritPriority);
    mWorker->Quit();
    ASSERT_TRUE(mWorker->wait(20000));
    mWorker->AddFullReplyToQueue(Reply(3));
    mWorker->AddSceneChangedQueueItem({{8, 9, DEVICE_DESKTOP, "anna"}}, 1, "", kServiceHandle);
    {
        cExpectErrorTraces expected(".*Queue not empty on destruction.*");
        mWorker.reset();
    }
    EXPECT_TRUE(mSent.Sent().empty());
}
