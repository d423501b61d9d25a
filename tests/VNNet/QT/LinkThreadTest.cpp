// Both ends of a link on connection threads of their own, senders on further threads, the
// router dispatched on the main thread: run under ThreadSanitizer.
#include "Common/Qt/ThreadController.h"
#include "VNNet/QT/TCPConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/VNNet/QT/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

using vntest::MakeMessage;

/// Holds one end of a link on its thread as a connection worker does; sends from any thread go
/// through its mutex to the link's transmit queue.
class cLinkWorker : public cThreadWorker
{
public:
    /// Connecting side when port is set, else serving side adopting descriptor.
    cLinkWorker(UWORD id, quint16 port, qintptr descriptor, std::atomic<int>& disconnects)
        : mId(id)
        , mPort(port)
        , mDescriptor(descriptor)
        , mDisconnects(disconnects)
    {
    }
    ~cLinkWorker() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTCP)
            mTCP->TCPDisconnect(false);
        mTCP.reset();
        mSocket.reset();
    }

    void InitOnThread() override
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (mPort != 0) {
            socket->connectToHost(QHostAddress::LocalHost, mPort);
            socket->waitForConnected(5000); // on the connection's own thread
        } else {
            socket->setSocketDescriptor(mDescriptor);
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mSocket = std::move(socket);
        mTCP = std::make_unique<cTCPConnection>(*mSocket, mId);
        QObject::connect(mTCP.get(), &cTCPConnection::TCPConnectionDisconnected, [this] { ++mDisconnects; });
        mReady = true;
        mReadyCondition.notify_all();
    }

    bool WaitReady()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mReadyCondition.wait_for(lock, std::chrono::seconds(10), [this] { return mReady; });
    }
    bool Send(const cVNNetMessage& message)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTCP && mTCP->SendMessage(message);
    }

private:
    const UWORD mId;
    const quint16 mPort;
    const qintptr mDescriptor;
    std::atomic<int>& mDisconnects;
    std::mutex mMutex; // the worker's TCP connection mutex: taken before the transmit queue's
    std::condition_variable mReadyCondition;
    bool mReady = false;
    std::unique_ptr<QTcpSocket> mSocket;
    std::unique_ptr<cTCPConnection> mTCP;
};

/// A table that only keeps the descriptors the server accepted.
class cDescriptorTable : public cLinkTableInterface
{
public:
    cDescriptorTable() { SetLinkTableInterface(this); }
    ~cDescriptorTable() override { SetLinkTableInterface(nullptr); }
    void IncomingRemoteConnection(qintptr descriptor) override { mDescriptors.push_back(descriptor); }
    void RegisterConnectionWithLostComms(UWORD) override { }
    void UtilityMessageReceived(UBYTE*, int, UWORD) override { }
    std::vector<qintptr> mDescriptors;
};

class LinkThreads : public vntest::cRouterFixture
{
};

TEST_F(LinkThreads, MessagesFromManyThreadsArriveWholeAndInOrderAndTheByeEndsBothEnds)
{
    constexpr int kSenders = 4;
    constexpr int kEach = 400;
    auto& sink = Make("Sink");
    cDescriptorTable table;
    cVNNetTCPServer server(nullptr, 0);
    ASSERT_TRUE(server.isListening());

    std::atomic<int> clientDisconnects{0};
    std::atomic<int> serverDisconnects{0};
    auto client = std::make_unique<cThreadController>(QThread::LowPriority);
    auto* clientWorker = new cLinkWorker(1, server.serverPort(), 0, clientDisconnects);
    client->SetThreadWorkerAndStartThread(clientWorker);
    ASSERT_TRUE(vntest::WaitUntil([&] { return table.mDescriptors.size() == 1; }));
    auto serving = std::make_unique<cThreadController>(QThread::NormalPriority);
    auto* servingWorker = new cLinkWorker(9, 0, table.mDescriptors[0], serverDisconnects);
    serving->SetThreadWorkerAndStartThread(servingWorker);
    ASSERT_TRUE(clientWorker->WaitReady());
    ASSERT_TRUE(servingWorker->WaitReady());

    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                QByteArray payload(1 + (i % 40), char(s));
                payload[0] = char(i & 0xFF);
                clientWorker->Send(MakeMessage(1, sink.GetHandle(), UWORD(s), UWORD(0x1000 + i), payload));
            }
        });
    for (auto& sender : senders)
        sender.join();
    ASSERT_TRUE(vntest::WaitUntil(
        [&] {
            mRouter->SyscallPoll();
            return mLog.Of("Sink").size() == size_t(kSenders * kEach);
        },
        20000));

    std::vector<int> next(kSenders, 0);
    for (const auto& seen : mLog.Of("Sink")) {
        ASSERT_LT(seen.mSource, kSenders);
        const int i = next[seen.mSource]++;
        EXPECT_EQ(seen.mMethod, 0x1000 + i);
        EXPECT_EQ(seen.mConnectionId, 9); // the serving end's id
        ASSERT_EQ(seen.mPayload.size(), size_t(1 + (i % 40)));
        EXPECT_EQ(seen.mPayload[0], UBYTE(i & 0xFF));
    }

    // Ending the connecting side sends its bye; the serving side answers and reports its end.
    client.reset();
    EXPECT_GE(clientDisconnects.load(), 1);
    ASSERT_TRUE(vntest::WaitUntil([&] { return serverDisconnects.load() >= 1; }));
    serving.reset();
}

} // namespace
