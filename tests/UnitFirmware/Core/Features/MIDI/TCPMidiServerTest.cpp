// The external-control server over loopback clients against the offline unit of each size: MIDI
// from one client acts on the unit and reaches the others (never the sender), the unit's reports
// reach every client, 20 slots with the lowest free one reused, and a sender on its own thread
// that writes as fast as the connection takes: its stream arrives whole and in order, and a flood
// of it, plain or over TLS, is held back by TCP while the process's resident memory stays put.
#include "UnitFirmware/Core/Features/MIDI/TCPMidiServer.h"

#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "Common/UserProfile.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtNetwork/QHostAddress>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TCPMidiServerTest {
namespace {

using nVDXUnitType::eVDXUnitType;

struct sSize
{
    const char* label;
    eVDXUnitType type;
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

std::string Hex(const QByteArray& bytes)
{
    std::string text;
    char part[4];
    for (char byte : bytes) {
        std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", UBYTE(byte));
        text += part;
    }
    return text;
}

std::string RelayName(int number)
{
    char name[24];
    std::snprintf(name, sizeof name, cSocketMIDISendReceiver::kRelayNameFormat, number);
    return name;
}

/// A throwaway self-signed pair where the unit looks for its TLS key and certificate.
void MakeTLSPair()
{
    QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=offline", "-keyout",
                   cFileLocations::TLSKeyFilePath(), "-out", cFileLocations::TLSCertificateFilePath()});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
}

/// A client on a thread of its own that writes as fast as the connection takes, never paced and
/// never reading: it connects (over TLS with a login), waits for Go(), writes its stream until
/// the stream or the time is used up, then its tail, hands everything on, and holds the
/// connection until it is destroyed.
class cUnpacedSender
{
public:
    struct sPlan
    {
        quint16 port = 0;
        /// Empty: plain; else the login sent over TLS.
        QByteArray tlsLogin;
        /// Written again and again, whole.
        QByteArray block;
        /// Stream bytes written at most; -1 for as many as the time allows.
        qint64 streamBytes = -1;
        int streamMs = 60000;
        QByteArray tail;
    };
    enum class ePhase
    {
        kConnecting,
        kConnected,
        kWriting,
        kHandedOn,
        kFailed
    };

    explicit cUnpacedSender(sPlan plan)
        : mPlan(std::move(plan))
        , mThread([this] { Run(); })
    {
    }
    ~cUnpacedSender()
    {
        Signal(mReleased);
        mThread.join();
    }
    void Go() { Signal(mGo); }
    ePhase Phase() const { return mPhase.load(); }
    /// The stream and its tail handed on, or the connection lost.
    bool Finished() const { return Phase() == ePhase::kHandedOn || Phase() == ePhase::kFailed; }
    /// Stream bytes the connection has taken so far.
    qint64 HandedOn() const { return mHandedOn.load(); }

private:
    void Signal(bool& flag)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        flag = true;
        mChanged.notify_all();
    }
    void Await(const bool& flag)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return flag || mReleased; });
    }
    bool Open(std::unique_ptr<QTcpSocket>& socket)
    {
        if (mPlan.tlsLogin.isEmpty()) {
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, mPlan.port);
            return socket->waitForConnected(10000);
        }
        auto tls = std::make_unique<QSslSocket>();
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->connectToHostEncrypted("127.0.0.1", mPlan.port);
        const bool encrypted = tls->waitForEncrypted(10000);
        socket = std::move(tls);
        if (!encrypted)
            return false;
        socket->write(mPlan.tlsLogin);
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        while (answer.size() < 6 && timer.elapsed() < 10000 && socket->state() == QAbstractSocket::ConnectedState) {
            socket->waitForReadyRead(100);
            answer += socket->readAll();
        }
        return answer == "AuthOK";
    }
    /// Bytes written to the socket that the connection has not taken yet; a TLS socket holds
    /// them encrypted as well (and takes any amount of them so).
    static qint64 Unsent(QTcpSocket& socket)
    {
        auto* tls = qobject_cast<QSslSocket*>(&socket);
        return socket.bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }
    void Run()
    {
        std::unique_ptr<QTcpSocket> socket;
        if (!Open(socket)) {
            mPhase.store(ePhase::kFailed);
            return;
        }
        mPhase.store(ePhase::kConnected);
        Await(mGo);
        mPhase.store(ePhase::kWriting);
        QElapsedTimer timer;
        timer.start();
        qint64 queued = 0;
        const auto connected = [&] { return socket->state() == QAbstractSocket::ConnectedState; };
        // One block waits in the client at most: whatever the connection does not take stays
        // with the client, as with any sender held back by TCP.
        while ((mPlan.streamBytes < 0 || queued < mPlan.streamBytes) && timer.elapsed() < mPlan.streamMs &&
               connected()) {
            if (Unsent(*socket) < mPlan.block.size()) {
                const qint64 left = mPlan.streamBytes < 0 ? mPlan.block.size() : mPlan.streamBytes - queued;
                const QByteArray piece = mPlan.block.left(int(std::min<qint64>(left, mPlan.block.size())));
                socket->write(piece);
                queued += piece.size();
            }
            socket->waitForBytesWritten(10);
            mHandedOn.store(queued - Unsent(*socket));
        }
        socket->write(mPlan.tail);
        // The tail too must be taken; a generous bound, for a unit that stopped reading.
        timer.restart();
        while (Unsent(*socket) > 0 && timer.elapsed() < 120000 && connected())
            socket->waitForBytesWritten(10);
        mHandedOn.store(queued - std::max<qint64>(0, Unsent(*socket) - mPlan.tail.size()));
        mPhase.store(Unsent(*socket) == 0 && connected() ? ePhase::kHandedOn : ePhase::kFailed);
        Await(mReleased);
        socket->abort();
    }

    const sPlan mPlan;
    std::atomic<ePhase> mPhase{ePhase::kConnecting};
    std::atomic<qint64> mHandedOn{0};
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mGo = false;
    bool mReleased = false;
    std::thread mThread;
};

class TCPMidiServer : public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
        vntest::cFrameworkScope::PollAll();
        ASSERT_NE(mRoot->AudioCore()->GetMIDIManager(), nullptr);
        // The root's own server (plain at level 0), on a free port (the test main's setting).
        mThread = mRoot->TCPMidiServerThread();
        ASSERT_NE(mThread, nullptr);
        ASSERT_TRUE(vntest::WaitUntil([this] { return mThread->IsStarted(); }));
        mPort = mThread->ListeningPort();
        ASSERT_NE(mPort, 0);
    }
    void TearDown() override
    {
        mClients.clear();
        // The thread stops first, without the poll lock: its relays take it as they go.
        mRoot->DestroyTCPMIDIServerThread();
        cPollLockGuard lock;
        mRoot.reset();
    }
    /// One tick of the Syscall thread: the relays fetch, the unit's manager acts and passes on.
    void Tick()
    {
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
    }
    /// Ticks until condition holds (the server thread works meanwhile); false after timeoutMs.
    /// pace: a short sleep between ticks, for conditions that wait on the server thread only.
    bool TickUntil(const std::function<bool()>& condition, int timeoutMs = 5000, bool pace = true)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            Tick();
            if (pace)
                QThread::msleep(2);
        }
        return true;
    }
    /// The relay of that number exists and both of its links are made.
    bool RelayLinked(int number)
    {
        cPollLockGuard lock;
        const UWORD handle = gRegistryRouter->GetHandle(RelayName(number).c_str());
        cNetObject* relay = handle == 0xFFFF ? nullptr : gRegistryRouter->GetObject(handle);
        return relay && relay->HasSubscribers(cMIDIManager::kOffNodeOut) &&
               relay->HasSubscribers(cMIDIManager::kOffNodeIn);
    }
    bool RelayExists(int number)
    {
        cPollLockGuard lock;
        const UWORD handle = gRegistryRouter->GetHandle(RelayName(number).c_str());
        return handle != 0xFFFF && gRegistryRouter->GetObject(handle) != nullptr;
    }
    QTcpSocket* Connect()
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, mPort);
        EXPECT_TRUE(client->waitForConnected(5000)) << client->errorString().toStdString();
        mClients.push_back(std::move(client));
        return mClients.back().get();
    }
    /// Connects a client and waits until its relay (numbered from 1) is linked.
    QTcpSocket* ConnectLinked(int number)
    {
        QTcpSocket* client = Connect();
        EXPECT_TRUE(TickUntil([&] { return RelayLinked(number); })) << RelayName(number);
        return client;
    }
    /// Ticks until the client has received at least count bytes; returns them all.
    QByteArray Receive(QTcpSocket* client, int count)
    {
        QByteArray received;
        TickUntil([&] {
            client->waitForReadyRead(1);
            received += client->readAll();
            return received.size() >= count;
        });
        return received;
    }
    /// What else the client gets over a few ticks (to show that nothing comes).
    QByteArray Quiet(QTcpSocket* client)
    {
        QByteArray received;
        for (int i = 0; i < 10; ++i) {
            Tick();
            client->waitForReadyRead(5);
            received += client->readAll();
        }
        return received;
    }
    const cMixer& Mixer() const { return *mRoot->AudioCore()->GetMixer(); }

    vntest::cFrameworkScope mFramework{true};
    vntest::cRecordingEventLogger mLog;
    std::unique_ptr<cZRBox> mRoot;
    cTCPMidiServerThread* mThread = nullptr;
    std::vector<std::unique_ptr<QTcpSocket>> mClients;
    quint16 mPort = 0;
};

const sSize k64{"64 channels", nVDXUnitType::VDX_L_ORVEL};
const sSize k32{"32 channels", nVDXUnitType::VDX_M_PEMBLE};
const sSize k16{"16 channels", nVDXUnitType::VDX_T_TAVISH};

} // namespace

TEST_P(TCPMidiServer, ClientMIDIActsOnTheUnitAndReachesTheOtherClientsButNotTheSender)
{
    QTcpSocket* first = ConnectLinked(1);
    QTcpSocket* second = ConnectLinked(2);
    QTcpSocket* third = ConnectLinked(3);
    ASSERT_EQ(Mixer().Input(5).mMute, 0);

    first->write(QByteArray("\x90\x05\x7F", 3));
    first->flush();
    ASSERT_TRUE(TickUntil([&] { return Mixer().Input(5).mMute != 0; }));
    EXPECT_EQ(Hex(Receive(second, 3)), "90 05 7F");
    EXPECT_EQ(Hex(Receive(third, 3)), "90 05 7F");
    EXPECT_EQ(Hex(Quiet(first)), "") << "the sender hears its own bytes";
}

TEST_P(TCPMidiServer, TheUnitsReportsReachEveryClient)
{
    QTcpSocket* first = ConnectLinked(1);
    QTcpSocket* second = ConnectLinked(2);
    // An editor's fader move on input 1 is reported as MIDI to both.
    vntest::cRecordingNetObject editor("Test Editor", 4);
    vntest::SendFrom(editor, "Mixer", cMixer::kInputGain + 0, {0x80, 0x00});
    const std::string expected = "B0 63 00 62 17 06";
    EXPECT_EQ(Hex(Receive(first, 7)).substr(0, expected.size()), expected);
    EXPECT_EQ(Hex(Receive(second, 7)).substr(0, expected.size()), expected);
}

TEST_P(TCPMidiServer, TwentySlotsTheTwentyFirstClosedAndTheLowestFreeSlotReused)
{
    for (int number = 1; number <= cTCPMidiServer::kMaxConnections; ++number)
        ConnectLinked(number);
    {
        // Not served: the server closes it at once.
        QTcpSocket* extra = Connect();
        EXPECT_TRUE(TickUntil([&] {
            extra->waitForReadyRead(1);
            return extra->state() == QAbstractSocket::UnconnectedState;
        }));
        EXPECT_FALSE(RelayExists(21));
        EXPECT_TRUE(mLog.Contains("No available TCP-MIDI connections"));
    }
    // Client 1 leaves: its relay closes; the next client takes slot 0, so relay 01 again.
    mClients[0]->disconnectFromHost();
    mClients[0]->waitForDisconnected(1000);
    ASSERT_TRUE(TickUntil([&] {
        cPollLockGuard lock;
        const UWORD handle = gRegistryRouter->GetHandle(RelayName(1).c_str());
        auto* relay = static_cast<cMIDIManager*>(gRegistryRouter->GetObject(handle));
        return relay && relay->IsClosed();
    }));
    QTcpSocket* again = Connect();
    // The closed relay goes when the new client arrives; a new relay 01 takes its place.
    ASSERT_TRUE(TickUntil([&] {
        cPollLockGuard lock;
        cNetObject* relay = gRegistryRouter->GetObject(gRegistryRouter->GetHandle(RelayName(1).c_str()));
        return relay && !static_cast<cMIDIManager*>(relay)->IsClosed();
    }));
    ASSERT_TRUE(TickUntil([&] { return RelayLinked(1); }));
    EXPECT_FALSE(RelayExists(21));
    // The new client on relay 01 is served: its MIDI reaches client 2.
    again->write(QByteArray("\x90\x07\x7F", 3));
    again->flush();
    EXPECT_EQ(Hex(Receive(mClients[1].get(), 3)), "90 07 7F");
    EXPECT_TRUE(TickUntil([&] { return Mixer().Input(7).mMute != 0; }));
}

TEST_P(TCPMidiServer, AnUnpacedStreamArrivesWholeAndInOrder)
{
    // 2 MB of "note on input 5, velocity 0", each a whole message the unit passes on, from a
    // sender that writes as fast as the connection takes: far more than the server holds, so
    // its reading stops and must start again many times. The unit takes 1024 bytes a tick.
    const QByteArray message("\x90\x05\x00", 3);
    const QByteArray marker("\x90\x05\x7F", 3);
    cUnpacedSender::sPlan plan;
    plan.port = mPort;
    plan.block = message.repeated(64 * 1024 / 3);
    plan.streamBytes = 2 * 1024 * 1024 / 3 * 3;
    plan.tail = marker;
    cUnpacedSender sender(plan);
    ASSERT_TRUE(TickUntil([&] { return sender.Phase() != cUnpacedSender::ePhase::kConnecting; }, 10000));
    ASSERT_EQ(sender.Phase(), cUnpacedSender::ePhase::kConnected);
    ASSERT_TRUE(TickUntil([&] { return RelayLinked(1); }));
    QTcpSocket* listener = ConnectLinked(2);
    sender.Go();
    QByteArray listened;
    EXPECT_TRUE(TickUntil(
        [&] {
            listener->waitForReadyRead(0);
            listened += listener->readAll();
            return Mixer().Input(5).mMute != 0 && listened.size() >= plan.streamBytes + marker.size();
        },
        120000, false));
    EXPECT_EQ(sender.Phase(), cUnpacedSender::ePhase::kHandedOn);
    // Every message, once, in order, then the marker (what the unit reports after may follow).
    const QByteArray expected = message.repeated(int(plan.streamBytes / 3)) + marker;
    ASSERT_GE(listened.size(), expected.size());
    EXPECT_TRUE(listened.left(expected.size()) == expected)
        << "first difference at byte "
        << std::mismatch(expected.begin(), expected.end(), listened.begin()).first - expected.begin();
}

TEST_P(TCPMidiServer, AClientThatStopsReadingIsDisconnectedAndTheOthersGoOn)
{
    QTcpSocket* sender = ConnectLinked(1);
    auto deafClient = std::make_unique<QTcpSocket>();
    // A small kernel window and no reading: the bytes pile up on the server's side.
    deafClient->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    deafClient->setReadBufferSize(1);
    deafClient->connectToHost(QHostAddress::LocalHost, mPort);
    ASSERT_TRUE(deafClient->waitForConnected(5000));
    mClients.push_back(std::move(deafClient));
    ASSERT_TRUE(TickUntil([&] { return RelayLinked(2); }));
    // More than 1 MB of reports toward a client that reads nothing.
    const QByteArray burst = QByteArray("\x90\x06\x00", 3).repeated(1000);
    EXPECT_TRUE(TickUntil(
        [&] {
            sender->write(burst);
            sender->flush();
            return !RelayLinked(2) || [&] {
                cPollLockGuard lock;
                const UWORD handle = gRegistryRouter->GetHandle(RelayName(2).c_str());
                auto* relay = static_cast<cMIDIManager*>(gRegistryRouter->GetObject(handle));
                return relay && relay->IsClosed();
            }();
        },
        120000, false));
    // The sender is still served.
    // (behind the burst bytes it still has queued, 1024 a tick)
    sender->write(QByteArray("\x90\x05\x7F", 3));
    EXPECT_TRUE(TickUntil(
        [&] {
            sender->waitForBytesWritten(0);
            return Mixer().Input(5).mMute != 0;
        },
        120000, false));
}

TEST_P(TCPMidiServer, InvalidStatusByteIsReported)
{
    QTcpSocket* client = ConnectLinked(1);
    client->write(QByteArray("\xF9", 1));
    client->flush();
    EXPECT_TRUE(TickUntil([&] { return mLog.Contains("Invalid MIDI status byte: 0xF9"); }));
    // The connection stays served after a bad byte.
    client->write(QByteArray("\x90\x05\x7F", 3));
    EXPECT_TRUE(TickUntil([&] { return Mixer().Input(5).mMute != 0; }));
}

// An undefined status byte from a client costs only itself: the note after it reaches the unit
// and a note the unit does not take reaches the other client, whether the bytes arrive in one
// write or one byte at a time (each byte then mostly in a tick of its own).
TEST_P(TCPMidiServer, AnUndefinedStatusByteDropsNothingAfterItHoweverTheStreamArrives)
{
    QTcpSocket* sender = ConnectLinked(1);
    QTcpSocket* listener = ConnectLinked(2);
    struct sCut
    {
        const char* what;
        int piece; // bytes a write; 0 for all at once
        UBYTE input;
        UBYTE passed;
    };
    const sCut cuts[] = {{"one write", 0, 5, 6}, {"byte by byte", 1, 7, 8}};
    for (const sCut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        ASSERT_EQ(Mixer().Input(cut.input).mMute, 0);
        // A note for the unit, then one on a channel the unit leaves to the other clients.
        const QByteArray bytes = QByteArray("\xF4\x90", 2) + char(cut.input) + QByteArray("\x7F\x95", 2) +
                                 char(cut.passed) + QByteArray("\x7F", 1);
        const int piece = cut.piece ? cut.piece : bytes.size();
        for (int at = 0; at < bytes.size(); at += piece) {
            sender->write(bytes.mid(at, piece));
            sender->flush();
            ASSERT_TRUE(TickUntil([&] {
                sender->waitForBytesWritten(1);
                return sender->bytesToWrite() == 0;
            }));
            for (int i = 0; i < 3; ++i)
                Tick();
        }
        EXPECT_TRUE(TickUntil([&] { return Mixer().Input(cut.input).mMute != 0; })) << "the unit took its note";
        const QByteArray passed = QByteArray("\x95", 1) + char(cut.passed) + QByteArray("\x7F", 1);
        QByteArray heard;
        EXPECT_TRUE(TickUntil([&] {
            listener->waitForReadyRead(1);
            heard += listener->readAll();
            return heard.contains(passed);
        })) << "the other client heard "
            << Hex(heard);
    }
    EXPECT_TRUE(mLog.Contains("Invalid MIDI status byte: 0xF4"));
}

TEST_P(TCPMidiServer, TwoClientsDisconnectWithoutDeadlockWhenTheServerStops)
{
    ConnectLinked(1);
    ConnectLinked(2);
    mClients[0]->write(QByteArray("\x90\x05\x7F", 3));
    ASSERT_TRUE(TickUntil([&] { return Mixer().Input(5).mMute != 0; }));
    mRoot->DestroyTCPMIDIServerThread();
    EXPECT_EQ(mRoot->TCPMidiServerThread(), nullptr);
    EXPECT_FALSE(RelayExists(1));
    EXPECT_FALSE(RelayExists(2));
    EXPECT_TRUE(vntest::WaitUntil([&] {
        mClients[1]->waitForReadyRead(1);
        return mClients[1]->state() == QAbstractSocket::UnconnectedState;
    }));
}

// A client whose relay goes (here with the server) before the builder came to its links: they
// are dropped, not sought for ever, which would hold every later link of the unit.
TEST_P(TCPMidiServer, ARelayGoneBeforeItsLinksHoldsNoLaterLink)
{
    // The builder waits at the head for an object that comes only later (reported while it waits).
    vntest::cExpectErrorTraces waiting("\"Blocker\"|SourceParam: 4096,  DestParam: 4097", 0);
    ASSERT_TRUE(QueueParameterLink("Blocker", 4096, "MIDI Manager", cMIDIManager::kOffNodeIn, false, false));
    ASSERT_TRUE(TickUntil([&] { return gSystemBuilder->GetQueued() == 1; }));
    Connect();
    ASSERT_TRUE(TickUntil([&] { return RelayExists(1) && gSystemBuilder->GetQueued() == 3; }))
        << "the relay's two links wait behind";
    mRoot->DestroyTCPMIDIServerThread();
    ASSERT_FALSE(RelayExists(1));

    std::unique_ptr<vntest::cRecordingNetObject> blocker;
    {
        cPollLockGuard lock;
        blocker = std::make_unique<vntest::cRecordingNetObject>("Blocker", 4);
    }
    EXPECT_TRUE(TickUntil([&] { return gSystemBuilder->GetQueued() == 0; }));
    cPollLockGuard lock;
    blocker.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TCPMidiServer, ::testing::Values(k64, k32, k16),
                         [](const ::testing::TestParamInfo<sSize>& info) {
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST(TCPMidiServerPort, ListeningFailureIsReported)
{
    vntest::cFrameworkScope framework{true};
    vntest::cRecordingEventLogger log;
    QTcpServer occupied;
    ASSERT_TRUE(occupied.listen(QHostAddress::AnyIPv4, 0));
    cTCPMidiServerThread::SetPorts(occupied.serverPort(), 0);
    {
        cTCPMidiServerThread thread(false, nullptr);
        thread.start();
        ASSERT_TRUE(vntest::WaitUntil([&] { return thread.IsStarted(); }));
        EXPECT_EQ(thread.ListeningPort(), 0);
    }
    EXPECT_TRUE(log.Contains(QString("MIDI could not listen on TCP %1").arg(occupied.serverPort())));
    cTCPMidiServerThread::ResetPorts();
}

// ---------------------------------------------------------------------------------------------
// TLS with a login, against a throwaway self-signed pair made for the run.

namespace {

class TCPMidiTLS : public ::testing::TestWithParam<sSize>
{
protected:
    static constexpr UWORD kUser = 3;
    static constexpr UWORD kLongUser = 4;

    static void SetUpTestSuite() { MakeTLSPair(); }
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
        vntest::cFrameworkScope::PollAll();
        {
            cPollLockGuard lock;
            cUserProfileManager& profiles = *mRoot->UserProfileManager();
            profiles.SetUserProfile(cUserProfile("three", "", cEncryption::EncryptPasswordText("abc"), {true}, true),
                                    kUser);
            profiles.SetUserProfile(
                cUserProfile("four", "", cEncryption::EncryptPasswordText("abcdefghijklmnop"), {true}, true),
                kLongUser);
        }
        Start();
    }
    void TearDown() override
    {
        mClients.clear();
        mThread.reset();
        mRoot->DestroyTCPMIDIServerThread();
        cPollLockGuard lock;
        mRoot.reset();
    }
    void Start()
    {
        mThread = std::make_unique<cTCPMidiServerThread>(true, mRoot->UserProfileManager());
        mThread->start();
        ASSERT_TRUE(vntest::WaitUntil([this] { return mThread->IsStarted(); }));
        mPort = mThread->ListeningPort();
    }
    void Tick()
    {
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
    }
    QSslSocket* Encrypted()
    {
        auto client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        client->connectToHostEncrypted("127.0.0.1", mPort);
        EXPECT_TRUE(client->waitForEncrypted(10000)) << client->errorString().toStdString();
        mClients.push_back(std::move(client));
        return mClients.back().get();
    }
    /// What the server answers a login, and whether it then closed. The server closing ends the
    /// wait; so does holdMs after the answer came to `complete` (an accepted login must stay open
    /// that long). Nothing else ends it before kAnswerMs: under a loaded sanitizer run an answer
    /// or a refusal can take well over a second.
    static constexpr int kAnswerMs = 20000;
    std::pair<QByteArray, bool> Login(QSslSocket* client, const QByteArray& login,
                                      const QByteArray& complete = QByteArray(), int holdMs = 0)
    {
        client->write(login);
        client->flush();
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        qint64 deadline = kAnswerMs;
        bool answered = false;
        while (timer.elapsed() < deadline && client->state() == QAbstractSocket::ConnectedState) {
            client->waitForReadyRead(20);
            answer += client->readAll();
            Tick();
            if (!answered && !complete.isEmpty() && answer == complete) {
                answered = true;
                deadline = timer.elapsed() + holdMs;
            }
        }
        answer += client->readAll();
        return {answer, client->state() != QAbstractSocket::ConnectedState};
    }
    static QByteArray Bytes(std::initializer_list<UBYTE> head, const char* text = "", bool zero = true)
    {
        QByteArray bytes;
        for (UBYTE byte : head)
            bytes.append(char(byte));
        bytes.append(text);
        if (zero)
            bytes.append('\0');
        return bytes;
    }
    bool RelayLinked(int number)
    {
        cPollLockGuard lock;
        const UWORD handle = gRegistryRouter->GetHandle(RelayName(number).c_str());
        cNetObject* relay = handle == 0xFFFF ? nullptr : gRegistryRouter->GetObject(handle);
        return relay && relay->HasSubscribers(cMIDIManager::kOffNodeOut);
    }
    const cMixer& Mixer() const { return *mRoot->AudioCore()->GetMixer(); }

    vntest::cFrameworkScope mFramework{true};
    vntest::cRecordingEventLogger mLog;
    std::unique_ptr<cZRBox> mRoot;
    std::unique_ptr<cTCPMidiServerThread> mThread;
    std::vector<std::unique_ptr<QSslSocket>> mClients;
    quint16 mPort = 0;
};

} // namespace

TEST_P(TCPMidiTLS, LoginsAreCheckedAgainstTheActiveProfiles)
{
    ASSERT_NE(mPort, 0);
    struct sCase
    {
        const char* what;
        QByteArray login;
        bool accepted;
        const char* report;
    };
    const sCase cases[] = {
        {"user 3, its 3-character password (padded to 16)", Bytes({kUser}, "abc"), true, nullptr},
        {"the administrator, blank password", Bytes({0}), true, nullptr},
        {"password ended by the data", Bytes({kUser}, "abc", false), true, nullptr},
        {"20 characters count with their first 16", Bytes({kLongUser}, "abcdefghijklmnopQRST"), true, nullptr},
        {"wrong password", Bytes({kUser}, "abd"), false, "TCP/MIDI Authentication Failed"},
        {"inactive profile", Bytes({5}), false, "TCP/MIDI Authentication Failed"},
        {"user 32", Bytes({32}), false, "TCP/MIDI Malformed Authentication Attempt"},
        {"the user byte alone", Bytes({kUser}, "", false), false, "TCP/MIDI Malformed Authentication Attempt"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [answer, closed] =
            c.accepted ? Login(Encrypted(), c.login, "AuthOK", 1000) : Login(Encrypted(), c.login);
        if (c.accepted) {
            EXPECT_EQ(answer, QByteArray("AuthOK"));
            EXPECT_FALSE(closed);
        } else {
            EXPECT_EQ(answer, QByteArray()) << "a refused login gets no reply";
            EXPECT_TRUE(closed);
            EXPECT_TRUE(mLog.Contains(c.report)) << c.report;
        }
    }
    // No password byte reaches a report.
    for (const auto& report : mLog.Reports())
        EXPECT_FALSE(report.text.contains("abc") || report.text.contains("abd")) << report.text.toStdString();
}

TEST_P(TCPMidiTLS, MIDIInTheLoginsPieceIsLostAndLaterMIDIActs)
{
    QSslSocket* client = Encrypted();
    const auto [answer, closed] = Login(client, Bytes({kUser}, "abc") + QByteArray("\x90\x05\x7F", 3), "AuthOK");
    ASSERT_EQ(answer, QByteArray("AuthOK"));
    ASSERT_FALSE(closed);
    QElapsedTimer timer;
    timer.start();
    while (!RelayLinked(1) && timer.elapsed() < 5000)
        Tick();
    ASSERT_TRUE(RelayLinked(1));
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(Mixer().Input(5).mMute, 0) << "bytes in the login's piece are not MIDI";
    client->write(QByteArray("\x90\x05\x7F", 3));
    client->flush();
    timer.restart();
    while (Mixer().Input(5).mMute == 0 && timer.elapsed() < 5000) {
        client->waitForBytesWritten(1);
        Tick();
    }
    EXPECT_NE(Mixer().Input(5).mMute, 0);
}

TEST_P(TCPMidiTLS, ASilentClientDoesNotHoldAnotherAndThe21stLoginGetsNoSpace)
{
    // Started before the connection, so before the server's own clock for it.
    QElapsedTimer silentFor;
    silentFor.start();
    // Connected, never starts its handshake.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, mPort);
    ASSERT_TRUE(silent.waitForConnected(5000));
    for (int i = 0; i < cTCPMidiServer::kMaxConnections; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Login(Encrypted(), Bytes({kUser}, "abc"), "AuthOK").first, QByteArray("AuthOK"));
    }
    const auto [answer, closed] = Login(Encrypted(), Bytes({kUser}, "abc"));
    EXPECT_EQ(answer, QByteArray("AuthOKNoSpace"));
    EXPECT_TRUE(closed);
    // The server drops a client that has not finished its handshake after a while, rightly, and
    // a slow run can take that long; until then the silent client is held.
    if (silentFor.elapsed() < cTCPMidiServer::kHandshakeTimeoutMs) {
        EXPECT_EQ(silent.state(), QAbstractSocket::ConnectedState);
    }
}

TEST_P(TCPMidiTLS, AMissingKeyOrCertificateMeansNoListening)
{
    const struct
    {
        QString path;
        const char* report;
    } cases[] = {{cFileLocations::TLSKeyFilePath(), "Failed to Open TLS Key File"},
                 {cFileLocations::TLSCertificateFilePath(), "Failed to Open TLS Cert File"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        mThread.reset();
        ASSERT_TRUE(QFile::rename(c.path, c.path + ".away"));
        Start();
        EXPECT_EQ(mThread->ListeningPort(), 0);
        EXPECT_TRUE(mLog.Contains(c.report));
        ASSERT_TRUE(QFile::rename(c.path + ".away", c.path));
    }
}

// The login and the encryption do not depend on the unit's size: one size is enough.
INSTANTIATE_TEST_SUITE_P(Sizes, TCPMidiTLS, ::testing::Values(k16), [](const ::testing::TestParamInfo<sSize>& info) {
    std::string name = info.param.label;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
});

// ---------------------------------------------------------------------------------------------
// A flood: one client, logged in or not, writes zeros as fast as the connection takes them.
// Whatever its speed, the server holds a bounded part of it: the rest waits in the kernel and in
// the client, held back by TCP. Then a message behind the zeros still acts: reading went on.

namespace {

struct sTransport
{
    const char* label;
    bool tls;
};

void PrintTo(const sTransport& transport, std::ostream* os)
{
    *os << transport.label;
}

class TCPMidiFlood : public ::testing::TestWithParam<sTransport>
{
protected:
    static constexpr UWORD kUser = 3;
    /// Long enough for an unbounded server to take hundreds of MB (over 100 MB a second on
    /// loopback); short enough for a test.
    static constexpr int kFloodMs = 2500;
    /// What the server may hold for one client, and what else moves meanwhile, with room to spare.
    static constexpr long long kMaxGrowthKb = 24 * 1024;

    static void SetUpTestSuite() { MakeTLSPair(); }
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        vntest::cFrameworkScope::PollAll();
        if (GetParam().tls) {
            {
                cPollLockGuard lock;
                mRoot->UserProfileManager()->SetUserProfile(
                    cUserProfile("three", "", cEncryption::EncryptPasswordText("abc"), {true}, true), kUser);
            }
            mTLSThread = std::make_unique<cTCPMidiServerThread>(true, mRoot->UserProfileManager());
            mTLSThread->start();
        }
        cTCPMidiServerThread* thread = GetParam().tls ? mTLSThread.get() : mRoot->TCPMidiServerThread();
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(vntest::WaitUntil([&] { return thread->IsStarted(); }));
        mPort = thread->ListeningPort();
        ASSERT_NE(mPort, 0);
    }
    void TearDown() override
    {
        mTLSThread.reset();
        mRoot->DestroyTCPMIDIServerThread();
        cPollLockGuard lock;
        mRoot.reset();
    }
    void Tick()
    {
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
    }
    bool TickUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            Tick();
        }
        return true;
    }
    bool RelayLinked()
    {
        cPollLockGuard lock;
        const UWORD handle = gRegistryRouter->GetHandle(RelayName(1).c_str());
        cNetObject* relay = handle == 0xFFFF ? nullptr : gRegistryRouter->GetObject(handle);
        return relay && relay->HasSubscribers(cMIDIManager::kOffNodeOut) &&
               relay->HasSubscribers(cMIDIManager::kOffNodeIn);
    }
    const cMixer& Mixer() const { return *mRoot->AudioCore()->GetMixer(); }

    vntest::cFrameworkScope mFramework{true};
    vntest::cRecordingEventLogger mLog;
    std::unique_ptr<cZRBox> mRoot;
    std::unique_ptr<cTCPMidiServerThread> mTLSThread;
    quint16 mPort = 0;
};

} // namespace

TEST_P(TCPMidiFlood, AnUnpacedFloodIsHeldBackByTCPNotByMemory)
{
    cUnpacedSender::sPlan plan;
    plan.port = mPort;
    if (GetParam().tls)
        plan.tlsLogin = QByteArray(1, char(kUser)) + QByteArray("abc", 4);
    plan.block = QByteArray(1024 * 1024, '\0');
    plan.streamMs = kFloodMs;
    // A bound for a server that held it all; one that holds the flood back never comes near it.
    plan.streamBytes = 512LL << 20;
    plan.tail = QByteArray("\x90\x05\x7F", 3);
    cUnpacedSender sender(plan);
    ASSERT_TRUE(TickUntil([&] { return sender.Phase() != cUnpacedSender::ePhase::kConnecting; }, 20000));
    ASSERT_EQ(sender.Phase(), cUnpacedSender::ePhase::kConnected);
    ASSERT_TRUE(TickUntil([&] { return RelayLinked(); }, 10000));
    // Warm: the unit has taken a first piece before the baseline is read.
    for (int i = 0; i < 100; ++i)
        Tick();
    vntest::cMemoryPeak memory;
    int ticks = 0;
    sender.Go();
    // The unit ticks as fast as it can meanwhile: the server reads on only as it takes bytes.
    EXPECT_TRUE(TickUntil(
        [&] {
            if (++ticks % 64 == 0)
                memory.Sample();
            return sender.Finished();
        },
        kFloodMs + 120000));
    memory.Sample();
    std::printf("[ flood    ] %s: %.1f MB handed on (at most %d ms); %s\n", GetParam().label,
                sender.HandedOn() / 1048576.0, kFloodMs, memory.Text().c_str());
    memory.ExpectGrowthBelow(kMaxGrowthKb);
    // The marker behind the zeros acts: the server read everything the client handed on.
    EXPECT_EQ(sender.Phase(), cUnpacedSender::ePhase::kHandedOn);
    EXPECT_TRUE(TickUntil([&] { return Mixer().Input(5).mMute != 0; }, 120000));
}

INSTANTIATE_TEST_SUITE_P(Transports, TCPMidiFlood,
                         ::testing::Values(sTransport{"plain", false}, sTransport{"TLS", true}),
                         [](const ::testing::TestParamInfo<sTransport>& info) {
                             return std::string(info.param.label);
                         });

// The root applies the kept level at its start: 2 runs no server, 1 the TLS one (which logs in),
// 0 the plain one.
TEST(TCPMidiRoot, TheKeptSecurityLevelChoosesTheServer)
{
    vntest::cFrameworkScope framework{true};
    vntest::cRecordingEventLogger log;
    const auto build = [](char level) {
        QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
        QFile file(cFileLocations::NetworkSecuritySettingsFilePath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<Network Security>\n") + level + '\n');
        file.close();
        std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        vntest::cFrameworkScope::PollAll();
        return root;
    };
    const auto destroy = [](std::unique_ptr<cZRBox>& root) {
        root->DestroyTCPMIDIServerThread();
        cPollLockGuard lock;
        root.reset();
    };
    std::unique_ptr<cZRBox> root = build('2');
    EXPECT_EQ(root->TCPMidiServerThread(), nullptr);
    destroy(root);

    root = build('1');
    ASSERT_NE(root->TCPMidiServerThread(), nullptr);
    ASSERT_TRUE(vntest::WaitUntil([&] { return root->TCPMidiServerThread()->IsStarted(); }));
    const bool keys =
        QFile::exists(cFileLocations::TLSKeyFilePath()) && QFile::exists(cFileLocations::TLSCertificateFilePath());
    if (keys) {
        // The pair made by the TLS tests is there: the server speaks TLS on its port.
        const quint16 port = root->TCPMidiServerThread()->ListeningPort();
        ASSERT_NE(port, 0);
        QSslSocket client;
        client.setPeerVerifyMode(QSslSocket::VerifyNone);
        client.connectToHostEncrypted("127.0.0.1", port);
        EXPECT_TRUE(client.waitForEncrypted(10000));
    } else {
        EXPECT_EQ(root->TCPMidiServerThread()->ListeningPort(), 0);
        EXPECT_TRUE(log.Contains("Failed to Open TLS"));
    }
    destroy(root);

    root = build('0');
    ASSERT_NE(root->TCPMidiServerThread(), nullptr);
    ASSERT_TRUE(vntest::WaitUntil([&] { return root->TCPMidiServerThread()->IsStarted(); }));
    EXPECT_NE(root->TCPMidiServerThread()->ListeningPort(), 0);
    destroy(root);
    QFile::remove(cFileLocations::NetworkSecuritySettingsFilePath());
}

} // namespace TCPMidiServerTest
