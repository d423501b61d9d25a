// Stopping an offline unit by the program's own roads: the Disconnect button, the shut-down that
// main() runs when the window closes or a termination signal comes (with the unit connected, and
// while it is still connecting), and a connection that fails. An external-control client reached
// the unit's MIDI server over a real socket first, plain or TLS, and either left long before or
// is still there: the stop returns all the same. And what a user sets just before pressing
// Disconnect is what the unit has when it runs again.
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/App/StallingUnitClient.h"

#include "Common/Misc/Encryption.h"
#include "Common/UserProfile.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Features/MIDI/MIDIManager.h"
#include "UnitFirmware/Core/Features/MIDI/TCPMidiServer.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// Ends the process with a report when a stop has not returned long after it should have: a
/// deadlocked stop would otherwise hold the suite until its time limit, saying nothing.
class cStopWatchdog
{
public:
    explicit cStopWatchdog(const char* what)
        : mThread([this, what] {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mDone.wait_for(lock, std::chrono::seconds(kLimitSeconds), [this] { return mReturned; })) {
                std::fprintf(stderr, "%s did not return within %d s: the stop is deadlocked\n", what, kLimitSeconds);
                std::abort();
            }
        })
    {
    }
    ~cStopWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReturned = true;
        }
        mDone.notify_one();
        mThread.join();
    }

private:
    static constexpr int kLimitSeconds = 180;
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mReturned = false;
    std::thread mThread;
};

/// Until condition holds, without running the event loop (which would let the connection road
/// go on); false after timeoutMs.
bool WaitWithoutEvents(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::string RelayName(int number)
{
    char name[24];
    std::snprintf(name, sizeof name, cSocketMIDISendReceiver::kRelayNameFormat, number);
    return name;
}

/// The relay of an external-control client, numbered from 1; null when there is none. Poll lock.
cMIDIManager* Relay(int number)
{
    const UWORD handle = gRegistryRouter->GetHandle(RelayName(number).c_str());
    return handle == 0xFFFF ? nullptr : static_cast<cMIDIManager*>(gRegistryRouter->GetObject(handle));
}

bool RelayExists(int number)
{
    cPollLockGuard lock;
    return Relay(number) != nullptr;
}

bool RelayClosed(int number)
{
    cPollLockGuard lock;
    const cMIDIManager* relay = Relay(number);
    return relay && relay->IsClosed();
}

/// The road by which the unit is stopped.
enum class eStop
{
    DisconnectButton,    // the user presses Disconnect
    QuitWhileConnected,  // main()'s shut-down: disconnectFromUnit, then the system manager goes
    QuitWhileConnecting, // the same before the connection has completed
    FailedConnection,    // the unit refuses the login: the road's failure cleanup
};

struct sStopCase
{
    const char* mName;
    sUnitSize mSize;
    bool mTLS;
    bool mClientLeaves;
    eStop mStop;
};

void PrintTo(const sStopCase& stop, std::ostream* os)
{
    *os << stop.mName;
}

void (cSystemManager::*RunButton(nVDXUnitType::eVDXUnitType type))()
{
    switch (type) {
    case nVDXUnitType::VDX_M_PEMBLE: return &cSystemManager::runOfflinePemble;
    case nVDXUnitType::VDX_T_TAVISH: return &cSystemManager::runOfflineTavish;
    default: return &cSystemManager::runOfflineOrvel;
    }
}

class OfflineStop : public ::testing::TestWithParam<sStopCase>, public cConnectionFixture
{
protected:
    static constexpr const char* kAdminPassword = "stage door";

    ~OfflineStop() override
    {
        mClient.reset();
        cUserProfileManager::RemoveAdminUserProfileFile();
    }

    /// The size's data folders as the unit will find them: the security level of its external
    /// control, a throwaway self-signed pair for TLS, and for a failing login an administrator
    /// password that the program's blank one does not match.
    void PrepareUnitFiles(const sStopCase& stop)
    {
        cFileLocations::ConfigureForUnitType(stop.mSize.mType);
        QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
        QFile level(cFileLocations::NetworkSecuritySettingsFilePath());
        ASSERT_TRUE(level.open(QIODevice::WriteOnly | QIODevice::Truncate));
        level.write(stop.mTLS ? "<Network Security>\n1\n" : "<Network Security>\n0\n");
        level.close();
        if (stop.mTLS) {
            QProcess openssl;
            openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                      "/CN=offline", "-keyout", cFileLocations::TLSKeyFilePath(), "-out",
                                      cFileLocations::TLSCertificateFilePath()});
            ASSERT_TRUE(openssl.waitForFinished(60000));
            ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        }
        cUserProfileManager::RemoveAdminUserProfileFile();
        if (stop.mStop == eStop::FailedConnection) {
            cUserProfile admin(QStringLiteral("Admin"), QString(),
                               cEncryption::EncryptPasswordText(QString::fromLatin1(kAdminPassword)), {true}, true);
            QDir().mkpath(QFileInfo(cUserProfileManager::GetUserProfileFilePath(0)).absolutePath());
            ASSERT_TRUE(cUserProfileManager::WriteUserProfile(cUserProfileManager::GetUserProfileFilePath(0), admin));
        }
    }

    /// An external-control client on the unit's MIDI server, served (a relay made for it),
    /// without running the event loop.
    void ConnectClient(bool tls, const char* password)
    {
        cTCPMidiServerThread* server = mManager->OfflineUnitRoot()->TCPMidiServerThread();
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(WaitWithoutEvents([&] { return server->IsStarted(); }));
        const quint16 port = server->ListeningPort();
        ASSERT_NE(port, 0);
        if (tls) {
            auto client = std::make_unique<QSslSocket>();
            client->setPeerVerifyMode(QSslSocket::VerifyNone);
            client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            ASSERT_TRUE(client->waitForEncrypted(30000)) << client->errorString().toStdString();
            // The administrator, with the password and its end.
            QByteArray login(1, '\0');
            login.append(password);
            login.append('\0');
            client->write(login);
            ASSERT_TRUE(client->waitForBytesWritten(30000));
            QByteArray answer;
            ASSERT_TRUE(WaitWithoutEvents([&] {
                client->waitForReadyRead(10);
                answer += client->readAll();
                return answer.size() >= 6;
            }));
            ASSERT_EQ(answer, QByteArray("AuthOK"));
            mClient = std::move(client);
        } else {
            mClient = std::make_unique<QTcpSocket>();
            mClient->connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(mClient->waitForConnected(30000)) << mClient->errorString().toStdString();
        }
        ASSERT_TRUE(WaitWithoutEvents([] { return RelayExists(1); })) << "the client is served";
        // A note on input 1 from the client reaches the unit through its relay.
        mClient->write(QByteArray("\x90\x00\x7F", 3));
        ASSERT_TRUE(mClient->waitForBytesWritten(30000));
    }

    /// The client goes, and the server sees it go; its relay stays until the server stops.
    void ClientLeaves()
    {
        mClient->disconnectFromHost();
        if (mClient->state() != QAbstractSocket::UnconnectedState) {
            ASSERT_TRUE(mClient->waitForDisconnected(30000));
        }
        mClient.reset();
        ASSERT_TRUE(WaitWithoutEvents([] { return RelayClosed(1); })) << "the server saw the client leave";
    }

    std::unique_ptr<QTcpSocket> mClient;
};

} // namespace

// Each road that stops the unit returns, with the unit gone, its relays with it, its size's lock
// given back and the client's connection closed: never the deadlock of a stop that waited, under
// the poll lock, for the MIDI server's thread, which needed that lock to let the relay go.
TEST_P(OfflineStop, ReturnsAfterAnExternalControlClient)
{
    const sStopCase& stop = GetParam();
    ASSERT_NO_FATAL_FAILURE(PrepareUnitFiles(stop));
    QSignalSpy dialogs(mManager.get(), qOverload<QString, bool>(&cSystemManager::showMainDialogSignal));

    (mManager.get()->*RunButton(stop.mSize.mType))();
    ASSERT_NE(mManager->OfflineUnitRoot(), nullptr);
    const bool connect = stop.mStop == eStop::DisconnectButton || stop.mStop == eStop::QuitWhileConnected;
    if (connect) {
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
    }
    ASSERT_NO_FATAL_FAILURE(ConnectClient(stop.mTLS, stop.mStop == eStop::FailedConnection ? kAdminPassword : ""));
    if (stop.mClientLeaves) {
        ASSERT_NO_FATAL_FAILURE(ClientLeaves());
    }
    ASSERT_EQ(mManager->ConnectionState(), connect ? eConnectionState::Connected : eConnectionState::Connecting);

    {
        cStopWatchdog watchdog(stop.mName);
        switch (stop.mStop) {
        case eStop::DisconnectButton: DisconnectFromUnit(*mManager); break;
        case eStop::QuitWhileConnected:
        case eStop::QuitWhileConnecting:
            // As the program's exit takes it down.
            mManager->DisconnectNow();
            mManager.reset();
            break;
        case eStop::FailedConnection:
            EXPECT_TRUE(
                WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, 60000));
            break;
        }
    }

    if (mManager) {
        EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
        EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    }
    EXPECT_FALSE(RelayExists(1));
    EXPECT_FALSE(OfflineLockHeld(stop.mSize.mType));
    if (stop.mStop == eStop::FailedConnection) {
        EXPECT_TRUE(dialogs.count() == 1 &&
                    dialogs.at(0).at(0).toString().endsWith(QStringLiteral("(invalid Admin password)")))
            << "the road's own failure, not another";
    }
    if (mClient) {
        EXPECT_TRUE(WaitUntil([&] {
            mClient->waitForReadyRead(1);
            return mClient->state() == QAbstractSocket::UnconnectedState;
        })) << "the client still there is let go";
    }
}

// Each size with a plain and a TLS client; the four roads spread over them.
INSTANTIATE_TEST_SUITE_P(
    Roads, OfflineStop,
    ::testing::Values(sStopCase{"VDX_L_plain_client_left_Disconnect", kUnit64, false, true, eStop::DisconnectButton},
                      sStopCase{"VDX_L_TLS_client_there_quit", kUnit64, true, false, eStop::QuitWhileConnected},
                      sStopCase{"VDX_M_plain_client_left_failed_login", kUnit32, false, true, eStop::FailedConnection},
                      sStopCase{"VDX_M_TLS_client_left_Disconnect", kUnit32, true, true, eStop::DisconnectButton},
                      sStopCase{"VDX_T_plain_client_there_quit", kUnit16, false, false, eStop::QuitWhileConnected},
                      sStopCase{"VDX_T_TLS_client_left_quit_while_connecting", kUnit16, true, true,
                                eStop::QuitWhileConnecting}),
    [](const ::testing::TestParamInfo<sStopCase>& info) { return std::string(info.param.mName); });

namespace {

/// The lower slope code of a way of zone 1's crossover on the offline unit; -1 without one.
int UnitLowerSlope(int way)
{
    cPollLockGuard lock;
    const auto* xover = dynamic_cast<const cXOverIntermediate*>(
        gRegistryRouter->GetObject(gRegistryRouter->GetHandle(nXOverNames::Intermediate(1).c_str())));
    return xover ? xover->GetSlope(UBYTE(2 * way)) : -1;
}

/// The colour the offline unit keeps for control group 1; -1 without the unit.
int UnitGroupColour()
{
    cPollLockGuard lock;
    const auto* names = dynamic_cast<const cNameColourManager*>(
        gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cNameColourManager::kGroupManagerName)));
    const UBYTE* colour = names ? names->GetChannelColour(0) : nullptr;
    return colour ? *colour : -1;
}

class OfflineRestart : public ::testing::Test, public cConnectionFixture
{
protected:
    void RunAndConnect() { ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(nVDXUnitType::VDX_M_PEMBLE)); }
    cZoneChannelBackend* Zone() const { return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0)); }
    cGroupBackend* Group() const { return qobject_cast<cGroupBackend*>(mManager->groupBackend(0)); }
    /// Until zone 1's strip shows its two ways with its slope from the unit.
    void WaitForZone()
    {
        ASSERT_NE(Zone(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Zone()->numberOfXOvers() == 2; }, 20000));
        ASSERT_TRUE(WaitUntil(
            [&] { return Zone()->channelConnectionCompleted() && Zone()->SlopeDriver(0)->answered(); }, 20000));
    }
};

constexpr UBYTE kLowerSlopeCodes[] = {10, 11, 12, 20, 13, 14, 15}; // list positions 1 to 7

class OfflineDisconnect : public ::testing::Test, public cConnectionFixture
{
};

} // namespace

// Disconnect takes down the connections other clients opened to the offline unit. One that asks
// and never reads is owed replies that no buffer takes any more: the button still returns at once.
// It used to hold the window for the bye's whole wait (30 s) first.
TEST_F(OfflineDisconnect, ReturnsAtOnceThoughAClientOfTheUnitReadsNothing)
{
    ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(nVDXUnitType::VDX_T_TAVISH));
    ASSERT_NE(mManager->Offline().Server(), nullptr);
    cStallingUnitClient client(mManager->Offline().Server()->serverPort());
    ASSERT_TRUE(client.IsConnected());
    // The unit's server and the connection table answer on this thread.
    ASSERT_TRUE(client.AskUntilStalled([](int ms) { WaitUntil([] { return false; }, ms); }))
        << "the unit's end still sends: " << client.Queued() << " bytes queued";

    QElapsedTimer pressed;
    pressed.start();
    {
        cStopWatchdog watchdog("Disconnect");
        DisconnectFromUnit(*mManager);
    }
    // The wait that used to run out reports an error, which fails this test in every build (its
    // error traces are watched). Far below the bye's wait; a sanitized build on a busy machine may
    // take longer than this to disconnect at all.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(pressed.elapsed(), 10000);
#else
    Q_UNUSED(pressed)
#endif
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
}

// A user of an offline VDX-M changes zone 1's first crossover slope and control group 1's colour
// and presses Disconnect at once, then Run Offline again; twenty times, each time other values.
// Each run has what the user set last: the edits waiting for the editor's next tick are sent
// before the graph goes, and the unit delivers what it took to the blocks that keep it before
// it is stopped.
TEST_F(OfflineRestart, WhatWasSetJustBeforeADisconnectIsThereAtTheNextRun)
{
    ASSERT_NO_FATAL_FAILURE(RunAndConnect());
    QList<bool> stereo;
    QList<int> ways;
    for (int z = 0; z < 32; ++z) {
        ways.append(z == 0 ? 2 : 0);
        if (z % 2)
            stereo.append(false);
    }
    mManager->setZonesConfig(8, stereo, ways);
    ASSERT_NO_FATAL_FAILURE(WaitForZone());
    ASSERT_NE(Group(), nullptr);

    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round + 1);
        const int slopeIndex = 1 + (round + 1) % 7;
        const int colour = 1 + (round + 1) % 7;
        ASSERT_NE(Zone()->way0LowerSlope(), slopeIndex) << "each round sets another slope";
        ASSERT_NE(Group()->colourIndex(), colour) << "each round sets another colour";
        Zone()->setWay0LowerSlope(slopeIndex);
        Group()->setColourIndex(colour);
        DisconnectFromUnit(*mManager);
        ASSERT_EQ(Zone(), nullptr);
        // The program's event loop runs between the two clicks.
        DeliverDeletes();

        ASSERT_NO_FATAL_FAILURE(RunAndConnect());
        // The unit read both from its non-volatile image when it was built.
        ASSERT_EQ(UnitGroupColour(), colour);
        ASSERT_TRUE(WaitUntil([&] { return UnitLowerSlope(0) == kLowerSlopeCodes[slopeIndex - 1]; }, 20000))
            << UnitLowerSlope(0) << " for " << int(kLowerSlopeCodes[slopeIndex - 1]);
        ASSERT_NO_FATAL_FAILURE(WaitForZone());
        ASSERT_NE(Group(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Group()->colourIndex() == colour; }, 20000)) << "the editor reads it back";
        EXPECT_EQ(Zone()->way0LowerSlope(), slopeIndex);
    }
    DisconnectFromUnit(*mManager);
}
