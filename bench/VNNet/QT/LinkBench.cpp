// Messages per second over a loopback TCP link: framed through the transmit queue and the TCP
// link classes (each end on its own connection thread, sends from the benchmark's thread), next
// to a plain socket pair sending the same frame bytes in the same run: 16 frames per send() (the
// baseline: the link batches frames too), and one frame per send() for reference.
#include "Common/Qt/ThreadController.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/LinkTableInterface.h"
#include "VNNet/QT/TCPConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchMessages.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// RunRawSocket steps through a batch framesPerSend at a time, so the size must divide evenly: 2000
// / 16 is 125 sends. With a remainder, the last send would carry frames that the expected byte
// total leaves out.
constexpr int kBatch = 2000; // messages per iteration

/// Counts delivered messages in place of posting them to the router.
class cCountingLink : public cTCPConnection
{
public:
    using cTCPConnection::cTCPConnection;
    // The count is atomic and the lock taken only at the target, so that the harness costs the
    // receiving thread no more than the raw baseline's reader.
    void VNNetMessageReceived(cVNNetMessage&) override
    {
        // fetch_add returns the count before this message, hence the + 1. The count is raised
        // before the target is read, while WaitFor stores the target before it reads the count, so
        // at least one side sees the other's update.
        if (mCount.fetch_add(1) + 1 >= mTarget.load()) {
            // Taking the lock keeps this notify from falling between the waiter's check of the
            // count and its going to sleep, where the wakeup would be lost.
            std::lock_guard<std::mutex> lock(mMutex);
            mReached.notify_all();
        }
    }
    // Waits until the total since construction reaches target, not for that many further messages.
    // Returns false if 30 seconds pass first.
    bool WaitFor(ULONG target)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mTarget.store(target);
        return mReached.wait_for(lock, std::chrono::seconds(30), [&] { return mCount.load() >= target; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mReached;
    std::atomic<ULONG> mCount{0};
    // Starts at the largest ULONG so that messages arriving before the first WaitFor stay below
    // the target.
    std::atomic<ULONG> mTarget{~ULONG(0)};
};

/// One end of the link on its own thread, as a connection worker holds it.
class cEndWorker : public cThreadWorker
{
public:
    // A nonzero port makes this the connecting end and the descriptor is ignored; port 0 makes it
    // adopt the already accepted descriptor.
    cEndWorker(quint16 port, qintptr descriptor)
        : mPort(port)
        , mDescriptor(descriptor)
    {
    }
    ~cEndWorker() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The link was built on *mSocket, so it goes before the socket does.
        mLink.reset();
        mSocket.reset();
    }
    // The socket and link are created here rather than in the constructor because a Qt socket
    // belongs to the thread that creates it.
    void InitOnThread() override
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (mPort != 0) {
            socket->connectToHost(QHostAddress::LocalHost, mPort);
            socket->waitForConnected(5000);
        } else {
            socket->setSocketDescriptor(mDescriptor);
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Locked only once the connection attempt is over, so WaitLink and Send are not held up on
        // the mutex for the up to 5 seconds it may take.
        std::lock_guard<std::mutex> lock(mMutex);
        mSocket = std::move(socket);
        mLink = std::make_unique<cCountingLink>(*mSocket, 1);
        mReady.notify_all();
    }
    // Blocks until InitOnThread has published the link, or returns null after 10 seconds. The
    // pointer stays owned by this worker.
    cCountingLink* WaitLink()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mReady.wait_for(lock, std::chrono::seconds(10), [&] { return mLink != nullptr; });
        return mLink.get();
    }
    // Runs on the caller's thread; the mutex keeps the link from being replaced or destroyed
    // during the call. Returns false while there is no link yet.
    bool Send(const cVNNetMessage& message)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLink && mLink->SendMessage(message);
    }

private:
    const quint16 mPort;
    const qintptr mDescriptor;
    std::mutex mMutex;
    std::condition_variable mReady;
    std::unique_ptr<QTcpSocket> mSocket;
    std::unique_ptr<cCountingLink> mLink;
};

// Keeps the descriptor of the incoming connection so that the benchmark can hand it to its own
// receiving worker; the other callbacks do nothing. It stays -1 until a connection arrives.
class cDescriptorTable : public cLinkTableInterface
{
public:
    void IncomingRemoteConnection(qintptr descriptor) override { mDescriptor = descriptor; }
    void RegisterConnectionWithLostComms(UWORD) override { }
    void UtilityMessageReceived(UBYTE*, int, UWORD) override { }
    qintptr mDescriptor = -1;
};

void BM_FramedLink(benchmark::State& state)
{
    const cVNNetMessage message = vnbench::PatternMessage(UWORD(state.range(0)));
    cDescriptorTable table;
    // Installed before anything can connect, and removed once the connection has been waited for,
    // since the table is a local of this function.
    SetLinkTableInterface(&table);
    cVNNetTCPServer server(nullptr, 0);
    cThreadController sending(QThread::NormalPriority);
    auto* sender = new cEndWorker(server.serverPort(), 0);
    sending.SetThreadWorkerAndStartThread(sender);
    // The sender connects from its own thread while this one waits for the connection, whose
    // descriptor the receiving worker then takes from the table.
    server.waitForNewConnection(5000);
    SetLinkTableInterface(nullptr);
    cThreadController receiving(QThread::NormalPriority);
    auto* receiver = new cEndWorker(0, table.mDescriptor);
    receiving.SetThreadWorkerAndStartThread(receiver);
    cCountingLink* receiverLink = receiver->WaitLink();
    if (!sender->WaitLink() || !receiverLink) {
        state.SkipWithError("link not set up");
        return;
    }
    // A running total, because the link's count is not reset between iterations: the targets are
    // 2000, 4000, 6000 and so on.
    ULONG delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            sender->Send(message);
        delivered += kBatch;
        // Waiting inside the timed loop makes the figure cover delivery at the far end, not just
        // handing messages to the sending link.
        if (!receiverLink->WaitFor(delivered)) {
            state.SkipWithError("messages lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// Real time is measured because much of the work happens on the two connection threads, which the
// CPU time of this thread would not show. It also adds the "/real_time" suffix that the names in
// main() rely on.
BENCHMARK(BM_FramedLink)->Arg(16)->Arg(256)->UseRealTime();

// Baseline: the same frame bytes over a plain loopback TCP pair, framesPerSend frames per
// send() (kBatch is a multiple of 16), a receiver thread counting bytes.
void RunRawSocket(benchmark::State& state, int framesPerSend)
{
    const cVNNetMessage message = vnbench::PatternMessage(UWORD(state.range(0)));
    ULONG oneFrame = 0;
    // NewNetFrame reports the frame's length through oneFrame, which sizes both the send buffer
    // and the expected byte count.
    const auto single = nWireFrame::NewNetFrame(message, oneFrame);
    std::vector<UBYTE> frames;
    for (int i = 0; i < framesPerSend; ++i)
        frames.insert(frames.end(), single.get(), single.get() + oneFrame);
    const size_t sendLength = frames.size();

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel pick a free one; getsockname then writes it back into
    // address for the connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // One thread can connect and then accept because the kernel completes the handshake from the
    // listen backlog.
    const int out = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int in = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    // Matches the LowDelayOption set on the framed link's sockets, so that both sides run without
    // Nagle's delay.
    int flag = 1;
    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);

    std::mutex mutex;
    std::condition_variable reached;
    unsigned long long received = 0;
    // Counts bytes rather than frames, since one recv may end in the middle of a frame. The thread
    // ends when recv returns 0 after the shutdown below.
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::recv(in, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            received += got;
            reached.notify_all();
        }
    });

    unsigned long long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i += framesPerSend) {
            const char* at = reinterpret_cast<const char*>(frames.data());
            size_t left = sendLength;
            // send() may accept fewer bytes than asked, so the rest is offered again from where it
            // stopped.
            while (left > 0) {
                const ssize_t put = ::send(out, at, left, MSG_NOSIGNAL);
                if (put <= 0)
                    break;
                at += put;
                left -= size_t(put);
            }
        }
        // Cumulative like received, and widened before multiplying. Each iteration ends when the
        // reader has caught up with this total.
        sent += (unsigned long long)kBatch * oneFrame;
        std::unique_lock<std::mutex> lock(mutex);
        reached.wait(lock, [&] { return received >= sent; });
    }
    ::shutdown(out, SHUT_RDWR);
    ::close(out);
    // Joined after the shutdown that ends its recv, and before in is closed, so the reader does
    // not use a closed descriptor.
    reader.join();
    ::close(in);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_RawSocket16PerSend(benchmark::State& state)
{
    RunRawSocket(state, 16);
}
BENCHMARK(BM_RawSocket16PerSend)->Arg(16)->Arg(256)->UseRealTime();

void BM_RawSocketOnePerSend(benchmark::State& state)
{
    RunRawSocket(state, 1);
}
BENCHMARK(BM_RawSocketOnePerSend)->Arg(16)->Arg(256)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The names must match the registered benchmarks, including argument and suffix, or the ratio
    // prints as not measured. A target of 0.0 prints the ratio alone.
    return vnbench::RunWithRatios(argc, argv,
                                  {{"framed link / raw TCP 16 frames per send, 16-byte payload",
                                    "BM_FramedLink/16/real_time", "BM_RawSocket16PerSend/16/real_time", 0.5},
                                   {"framed link / raw TCP 16 frames per send, 256-byte payload",
                                    "BM_FramedLink/256/real_time", "BM_RawSocket16PerSend/256/real_time", 0.5},
                                   {"framed link / raw TCP one frame per send, 16-byte payload (reference)",
                                    "BM_FramedLink/16/real_time", "BM_RawSocketOnePerSend/16/real_time", 0.0},
                                   {"framed link / raw TCP one frame per send, 256-byte payload (reference)",
                                    "BM_FramedLink/256/real_time", "BM_RawSocketOnePerSend/256/real_time", 0.0}});
}
