// "Embedded Scene Recall" on the offline unit of each size, ticks posted through the framework:
// its settings block, the workers a recalled block starts (their names, delays, targets on this
// unit, on a unit found by name and at a dotted address tested on its own thread), refused
// outside input, and the scene engine storing and recalling its records.
#include "UnitFirmware/Core/Scenes/EmbeddedPatchRecall.h"

#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace EmbeddedPatchRecallTest {
namespace {

using namespace scenetest;
using M = cSceneManager;
using nVDXUnitType::eVDXUnitType;

// The unit's scenes live in the user's data folder: each test here clears and fills them, and a
// preset another program stores there meanwhile would be recalled here, so this program keeps its
// own home.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

struct sSize
{
    const char* label;
    eVDXUnitType type;
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

const sSize k64{"64 channels", nVDXUnitType::VDX_L_ORVEL};
const sSize k32{"32 channels", nVDXUnitType::VDX_M_PEMBLE};
const sSize k16{"16 channels", nVDXUnitType::VDX_T_TAVISH};

/// A settings block as a scene record holds it.
tBytes Block(UWORD scene, UWORD delay, const std::string& address, UBYTE version = 1)
{
    return tBytes{version} + Word(scene) + Word(delay) + Text(address);
}

/// A worker's name for a slot number.
std::string WorkerName(int number)
{
    char name[64];
    std::snprintf(name, sizeof name, cEmbeddedPatchRecall::kWorkerNameFormat, number);
    return name;
}

bool Exists(const std::string& name)
{
    return gRegistryRouter->GetHandle(name.c_str()) != cRegistryRouter::kInvalidHandle;
}

class EmbeddedRecall : public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override
    {
        CleanScenes();
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
        vntest::cFrameworkScope::PollAll();
        ASSERT_NE(mRoot->EmbeddedPatchRecall(), nullptr);
    }
    void TearDown() override
    {
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        CleanScenes();
    }

    cEmbeddedPatchRecall& Recall() const { return *mRoot->EmbeddedPatchRecall(); }
    static UWORD SceneManagerHandle() { return gRegistryRouter->GetHandle(cUnitSceneManager::kName); }

    /// Sends a message from the test client to "Embedded Scene Recall" and delivers everything.
    void Send(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(gRegistryRouter->GetHandle(cEmbeddedPatchRecall::kName));
        message.SetSource(mClient.Handle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        vntest::cFrameworkScope::PollAll();
    }
    void Start(const tBytes& block) { Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block); }
    /// The settings block the object answers M_ALL_GET_CURRENT_STORE with.
    tBytes Status()
    {
        const size_t before = mClient.Count();
        Send(M_ALL_GET_CURRENT_STORE, {});
        for (const vntest::sSeenMessage& message : mClient.Since(before))
            if (message.method == M_REPLY_OK)
                return message.payload;
        ADD_FAILURE() << "no reply";
        return {};
    }
    static void Tick()
    {
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
    }
    /// The recalls (4098) this unit's scene manager was sent, as their scene numbers.
    std::vector<UWORD> LocalRecalls() const
    {
        std::vector<UWORD> scenes;
        for (const vntest::sSeenMessage& message : mSent.WithMethod(cEmbeddedPatchRecallWorker::kEmbeddedRecallMethod))
            if (message.connectionId == 0 && message.destination == SceneManagerHandle() && message.payload.size() == 2)
                scenes.push_back(UWORD(message.payload[0] << 8 | message.payload[1]));
        return scenes;
    }
    /// Recalls (4098) sent to this unit's scene manager or over any connection: other objects
    /// here send changes of their own parameter 4098.
    size_t RecallsSent() const
    {
        size_t count = 0;
        for (const vntest::sSeenMessage& message : mSent.WithMethod(cEmbeddedPatchRecallWorker::kEmbeddedRecallMethod))
            count += message.connectionId != 0 || message.destination == SceneManagerHandle() ? 1 : 0;
        return count;
    }
    /// Ticks until every worker is tidied away (address tests answer from their own threads).
    void TickUntilNoWorkers()
    {
        ASSERT_TRUE(vntest::WaitUntil(
            [this] {
                Tick();
                QCoreApplication::processEvents();
                EXPECT_LE(Recall().RunningAddressTests(), cEmbeddedPatchRecall::kMaxRunningAddressTests);
                return Recall().WorkerSlots() == 0;
            },
            20000));
    }
    std::string OwnName() const { return std::string("Offline ") + cZRBox::ModelName(GetParam().type); }

    vntest::cFrameworkScope mFramework{true};
    vntest::cSendRecorder mSent;
    cSceneClient mClient{"ER Test Client"};
    std::unique_ptr<cZRBox> mRoot;
};

// The scenes a recall reads are this program's own, not the ones other programs keep in the
// user's folder.
TEST_P(EmbeddedRecall, TheScenesLieInThisProgramsOwnHome)
{
    ASSERT_FALSE(vntest::cTemporaryHome::Path().isEmpty());
    EXPECT_TRUE(QDir(cFileLocations::ScenesDirectory()).absolutePath().startsWith(vntest::cTemporaryHome::Path() + "/"))
        << cFileLocations::ScenesDirectory().toStdString();
}

// Command 256 sets the block the object stores: version, scene, delay, the address and its NUL.
TEST_P(EmbeddedRecall, TheSettingsBlockAfterCommand256IsTheStoredForm)
{
    EXPECT_EQ(Status(), Block(0, 0, "")) << "nothing set yet";
    Send(cEmbeddedPatchRecall::M_SET_SETTINGS, Word(7) + Word(512) + Text("Local Unit"));
    EXPECT_EQ(Status(),
              (tBytes{0x01, 0x00, 0x07, 0x02, 0x00, 0x4C, 0x6F, 0x63, 0x61, 0x6C, 0x20, 0x55, 0x6E, 0x69, 0x74, 0x00}));
    EXPECT_TRUE(LocalRecalls().empty()) << "setting starts nothing";
    EXPECT_EQ(Recall().WorkerSlots(), 0);
}

// Two recorded recalls, one to this unit and one to a name nobody has: one worker, which sends
// the recall to this unit's scene manager on its first tick after the lookup, then goes.
TEST_P(EmbeddedRecall, ALocalRecallAndAnUnknownNameStartOneWorkerThatSendsOnItsFirstTick)
{
    Start(Block(3, 0, "Local Unit"));
    Start(Block(9, 0, "Nobody Has This"));
    ASSERT_EQ(Recall().WorkerSlots(), 1);
    ASSERT_TRUE(Exists(WorkerName(1)));
    EXPECT_STREQ(Recall().Worker(0)->Address(), "") << "this unit: an empty address";
    EXPECT_EQ(Recall().Worker(0)->BoxType(), LOCAL_BOX);
    EXPECT_TRUE(LocalRecalls().empty());

    Tick();
    EXPECT_EQ(LocalRecalls(), std::vector<UWORD>{3});
    Tick();
    EXPECT_EQ(Recall().WorkerSlots(), 0);
    EXPECT_FALSE(Exists(WorkerName(1)));
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(LocalRecalls(), std::vector<UWORD>{3}) << "sent once";
}

// The delay counts from the worker's creation in ticks of 20 ms, truncated; the recall goes on the
// first tick after it has run out.
struct sDelayCase
{
    UWORD delay;
    int ticksWaited;
};

TEST_P(EmbeddedRecall, DelaysWaitWholeTicks)
{
    for (const sDelayCase& c : {sDelayCase{0, 0}, sDelayCase{1, 0}, sDelayCase{5, 0}, sDelayCase{6, 1},
                                sDelayCase{256, 50}, sDelayCase{512, 100}, sDelayCase{384, 75}}) {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(cEmbeddedPatchRecallWorker::DelayTicks(c.delay), c.ticksWaited);
        mSent.Clear();
        Start(Block(c.delay, c.delay, "Local Unit"));
        ASSERT_EQ(Recall().WorkerSlots(), 1);
        int ticks = 0;
        while (LocalRecalls().empty() && ticks < 1000) {
            Tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticksWaited + 1);
        EXPECT_EQ(LocalRecalls(), std::vector<UWORD>{c.delay});
        Tick();
        ASSERT_EQ(Recall().WorkerSlots(), 0);
    }
}

// An address equal to the unit's own name recalls nothing, nor does a target nobody sees.
TEST_P(EmbeddedRecall, TheUnitsOwnNameAndUnknownTargetsStartNothing)
{
    const std::string own = OwnName();
    ASSERT_STREQ(mRoot->Identification()->GetUnitName(), own.c_str());
    for (const std::string& address :
         {own, std::string("Nobody Has This"), std::string("local unit"), std::string("")}) {
        Start(Block(1, 0, address));
        EXPECT_EQ(Recall().WorkerSlots(), 0) << address;
    }
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_TRUE(LocalRecalls().empty());
}

// Names count the slots: 02 while 01 runs, 01 again once all are tidied away.
TEST_P(EmbeddedRecall, WorkerNumbersFollowTheSlots)
{
    Start(Block(1, 256, "Local Unit"));
    Start(Block(2, 0, "Local Unit"));
    EXPECT_TRUE(Exists(WorkerName(1)));
    EXPECT_TRUE(Exists(WorkerName(2)));
    Tick();
    Tick();
    EXPECT_EQ(LocalRecalls(), std::vector<UWORD>{2});
    EXPECT_EQ(Recall().WorkerSlots(), 1) << "the finished last slot is dropped";
    Start(Block(3, 0, "Local Unit"));
    EXPECT_TRUE(Exists(WorkerName(2))) << "01 still runs";
    EXPECT_EQ(Recall().Worker(1)->SceneNumber(), 3);
    for (int i = 0; i < 60; ++i)
        Tick();
    EXPECT_EQ(LocalRecalls(), (std::vector<UWORD>{2, 3, 1}));
    EXPECT_EQ(Recall().WorkerSlots(), 0);
    Start(Block(4, 0, "Local Unit"));
    EXPECT_TRUE(Exists(WorkerName(1)));
    EXPECT_FALSE(Exists(WorkerName(2)));
}

// Refused input leaves the held settings and starts nothing, with a report naming why.
struct sRefusedCase
{
    const char* label;
    UWORD method;
    tBytes payload;
    const char* report;
};

TEST_P(EmbeddedRecall, MalformedInputIsRefusedWhole)
{
    const std::string twenty(20, 'A');
    const std::string sixteen(16, 'B');
    const tBytes held = Word(7) + Word(512) + Text("Local Unit");
    const std::vector<sRefusedCase> cases{
        {"settings with a 20-character address", cEmbeddedPatchRecall::M_SET_SETTINGS, Word(1) + Word(2) + Text(twenty),
         "longer than 16"},
        {"settings with a 17-character address", cEmbeddedPatchRecall::M_SET_SETTINGS,
         Word(1) + Word(2) + Text(sixteen + "C"), "longer than 16"},
        {"settings of 4 bytes", cEmbeddedPatchRecall::M_SET_SETTINGS, Word(1) + Word(2), "settings of 4 bytes"},
        {"settings without a NUL", cEmbeddedPatchRecall::M_SET_SETTINGS, Word(1) + Word(2) + Bytes("Local"),
         "unterminated"},
        {"a block with a 20-character address", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Block(1, 0, twenty),
         "longer than 16"},
        {"a block of 5 bytes", M_ALL_SET_CURRENT_STORE, tBytes{1} + Word(1) + Word(0), "of 5 bytes"},
        {"a block without a NUL", M_ALL_SET_CURRENT_STORE, tBytes{1} + Word(1) + Word(0) + Bytes("Local Unit"),
         "unterminated"},
        {"a block of version 2", M_ALL_SET_CURRENT_STORE, Block(1, 0, "Local Unit", 2), "Mismatched version numbers"},
        {"an empty block", M_ALL_SET_CURRENT_STORE, {}, "Mismatched version numbers"},
    };
    Send(cEmbeddedPatchRecall::M_SET_SETTINGS, held);
    for (const sRefusedCase& c : cases) {
        SCOPED_TRACE(c.label);
        {
            vntest::cExpectErrorTraces expect(c.report);
            Send(c.method, c.payload);
        }
        EXPECT_EQ(Status(), tBytes{1} + held);
        EXPECT_EQ(Recall().WorkerSlots(), 0);
    }
    // The longest address fits exactly.
    Send(cEmbeddedPatchRecall::M_SET_SETTINGS, Word(1) + Word(2) + Text(sixteen));
    EXPECT_EQ(Status(), Block(1, 2, sixteen));
}

// At most 64 workers run; the 65th recall is refused with a report, and a slot comes free again
// once a worker has finished.
TEST_P(EmbeddedRecall, TheSixtyFifthWorkerIsRefused)
{
    for (int i = 0; i < cEmbeddedPatchRecall::kMaxWorkers - 1; ++i)
        Start(Block(UWORD(i), 0xFFFF, "Local Unit"));
    Start(Block(100, 0, "Local Unit"));
    ASSERT_EQ(Recall().RunningWorkers(), 64);
    ASSERT_TRUE(Exists(WorkerName(64)));
    {
        vntest::cExpectErrorTraces expect("64 recalls are under way");
        Start(Block(101, 0, "Local Unit"));
    }
    EXPECT_EQ(Recall().RunningWorkers(), 64);
    EXPECT_FALSE(Exists(WorkerName(65)));
    Tick();
    Tick();
    EXPECT_EQ(LocalRecalls(), std::vector<UWORD>{100});
    ASSERT_EQ(Recall().WorkerSlots(), 63) << "the last slot is free again";
    Start(Block(102, 0, "Local Unit"));
    EXPECT_TRUE(Exists(WorkerName(64)));
}

// A worker given a type it cannot reach reports it and finishes.
TEST_P(EmbeddedRecall, AnUnknownTypeReachingAWorkerIsReported)
{
    std::unique_ptr<cEmbeddedPatchRecallWorker> worker;
    {
        vntest::cExpectErrorTraces expect("Unknown Box Type");
        worker = std::make_unique<cEmbeddedPatchRecallWorker>("ER Test Worker", "1.2.3.4", UNKNOWN_BOX, 3, 0);
    }
    EXPECT_TRUE(worker->IsDone());
    Tick();
    EXPECT_EQ(RecallsSent(), 0u);
}

// A unit found by name: only one announcing itself with the units' find string is a target; the
// recall goes to its scene manager over its connection.
TEST_P(EmbeddedRecall, ANameFoundByTheFinderIsRecalledOverItsConnection)
{
    vntest::cFakeConnectionTable table;
    table.AddHost("Peer Unit", 5);
    table.AddRemoteObject("Peer Unit", cUnitSceneManager::kName, 77);
    table.AddHost("Peer Remote", 6);
    table.AddRemoteObject("Peer Remote", cUnitSceneManager::kName, 78);
    cMultiUnitFinder finder(0, nullptr);
    finder.UnitSeen(sUnit{QHostAddress(QStringLiteral("127.0.0.1")), QStringLiteral("Peer Unit"),
                          QStringLiteral("Orvel Find"), QString()});
    finder.UnitSeen(sUnit{QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Peer Remote"),
                          QStringLiteral("RQ A Find"), QString()});
    gMultiUnitFinder = &finder;

    EXPECT_EQ(Recall().GetBoxTypeFromAddress("Peer Unit"), FOUND_BOX);
    EXPECT_EQ(Recall().GetBoxTypeFromAddress("Peer Remote"), UNKNOWN_BOX) << "not a unit's find string";
    Start(Block(12, 0, "Peer Remote"));
    EXPECT_EQ(Recall().WorkerSlots(), 0);
    Start(Block(11, 0, "Peer Unit"));
    ASSERT_EQ(Recall().WorkerSlots(), 1);
    EXPECT_STREQ(Recall().Worker(0)->Address(), "Peer Unit");
    Tick();
    Tick();
    gMultiUnitFinder = nullptr;

    std::vector<vntest::sSeenMessage> sent = table.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].connectionId, 5);
    EXPECT_EQ(sent[0].destination, 77);
    EXPECT_EQ(sent[0].method, cEmbeddedPatchRecallWorker::kEmbeddedRecallMethod);
    EXPECT_EQ(sent[0].payload, Word(11));
    EXPECT_EQ(Recall().WorkerSlots(), 0);
}

// Dotted addresses: exactly three dots and a plain decimal address.
TEST(EmbeddedRecallAddress, DottedAddressesAreTold)
{
    struct sCase
    {
        const char* text;
        bool dotted;
    };
    for (const sCase& c :
         {sCase{"127.0.0.1", true}, sCase{"192.168.1.200", true}, sCase{"0.0.0.0", true}, sCase{"1.2.3", false},
          sCase{"1.2.3.4.", false}, sCase{"256.1.1.1", false}, sCase{"1.2.3.0x4", false}, sCase{"a.b.c.d", false},
          sCase{"Local Unit", false}, sCase{"1.2.3.4 ", false}, sCase{"", false}})
        EXPECT_EQ(cEmbeddedPatchRecall::IsStringADottedIPAddress(c.text), c.dotted) << c.text;
}

// A dotted address nobody is connected to is tested off the Syscall thread: the recall returns at
// once with its worker waiting; reached, the worker sends; not reached, it finishes silently.
// Workers naming one address share one test.
TEST_P(EmbeddedRecall, ADottedAddressIsTestedWhileItsWorkersWait)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    sTcpPingSettings settings;
    settings.mPort = listener.serverPort();
    settings.mTimeLimitMs = 30000;
    Recall().SetAddressTestSettings(settings);
    vntest::cFakeConnectionTable table;
    table.AddHost("127.0.0.1", 4);
    table.AddRemoteObject("127.0.0.1", cUnitSceneManager::kName, 90);

    Start(Block(21, 0, "127.0.0.1"));
    Start(Block(22, 0, "127.0.0.1"));
    ASSERT_EQ(Recall().WorkerSlots(), 2);
    EXPECT_EQ(Recall().RunningAddressTests() + Recall().WaitingAddressTests(), 1) << "one test for both";
    EXPECT_EQ(Recall().Worker(0)->BoxType(), IP_ADDRESS_BOX);
    TickUntilNoWorkers();

    std::vector<UWORD> scenes;
    for (const vntest::sSeenMessage& message : table.Sent())
        if (message.connectionId == 4 && message.destination == 90 && message.payload.size() == 2)
            scenes.push_back(UWORD(message.payload[0] << 8 | message.payload[1]));
    EXPECT_EQ(scenes, (std::vector<UWORD>{21, 22}));

    // Nothing listens there any more: refused, nothing sent.
    const quint16 closedPort = listener.serverPort();
    listener.close();
    settings.mPort = closedPort;
    Recall().SetAddressTestSettings(settings);
    const size_t sentBefore = table.Sent().size();
    Start(Block(23, 0, "127.0.0.1"));
    ASSERT_EQ(Recall().WorkerSlots(), 1);
    TickUntilNoWorkers();
    EXPECT_EQ(table.Sent().size(), sentBefore);
}

/// A listener whose queue of unaccepted connections is full: the kernel drops every further
/// connection request, so a connect to it stays unanswered until its own time limit.
class cUnansweringListener
{
public:
    cUnansweringListener()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY); // every loopback address: 127.0.0.2 too
        socklen_t length = sizeof address;
        if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(mListener, 0) != 0 ||
            ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
        // A backlog of 0 holds one connection: this one fills it.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        if (mFiller < 0 || ::connect(mFiller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            mPort = 0;
    }
    ~cUnansweringListener() { Close(); }
    /// Connection requests to the port are refused from now on.
    void Close()
    {
        if (mFiller >= 0)
            ::close(mFiller);
        if (mListener >= 0)
            ::close(mListener);
        mFiller = mListener = -1;
    }
    quint16 Port() const { return mPort; }

private:
    int mListener = -1;
    int mFiller = -1;
    quint16 mPort = 0;
};

// At most eight tests run at once; the others wait their turn and none is dropped.
TEST_P(EmbeddedRecall, AtMostEightAddressTestsRunAndTheRestWait)
{
    cUnansweringListener listener;
    ASSERT_NE(listener.Port(), 0);
    sTcpPingSettings settings;
    settings.mPort = listener.Port();
    settings.mTimeLimitMs = 600000;
    Recall().SetAddressTestSettings(settings);
    for (int i = 0; i < 11; ++i)
        Start(Block(UWORD(i), 0, "127.0.0." + std::to_string(i + 2)));
    ASSERT_EQ(Recall().WorkerSlots(), 11);
    EXPECT_EQ(Recall().RunningAddressTests(), 8);
    EXPECT_EQ(Recall().WaitingAddressTests(), 3);
    // Refused from now on: the running tests end on their next attempt, then the waiting ones run.
    listener.Close();
    TickUntilNoWorkers();
    EXPECT_EQ(Recall().RunningAddressTests() + Recall().WaitingAddressTests(), 0);
    EXPECT_EQ(RecallsSent(), 0u);
}

// A test that never answers holds no message: the recall returns with the test still running and
// its worker waiting, the unit answers its other messages meanwhile, nothing is sent, and the
// unit's end ends the test.
TEST_P(EmbeddedRecall, AnUnansweredAddressHoldsNoMessage)
{
    cUnansweringListener listener;
    ASSERT_NE(listener.Port(), 0);
    sTcpPingSettings settings;
    settings.mPort = listener.Port();
    settings.mTimeLimitMs = 600000;
    Recall().SetAddressTestSettings(settings);
    Start(Block(31, 0, "127.0.0.1"));
    ASSERT_EQ(Recall().WorkerSlots(), 1);
    EXPECT_EQ(Recall().RunningAddressTests(), 1);
    EXPECT_EQ(Status(), Block(0, 0, "")) << "answered while the test runs";
    for (int i = 0; i < 20; ++i) {
        Tick();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(Recall().WorkerSlots(), 1) << "still waiting";
    EXPECT_EQ(Recall().RunningAddressTests(), 1);
    EXPECT_EQ(RecallsSent(), 0u);
}

// The scene engine: command 256 appends the object's block to a preset (a second one too) and
// flags its header, a store of all keeps the records, and recalling the preset fires each; with
// "Track Embedded Recalls" set, the recalled target becomes the unit's last recalled preset.
TEST_P(EmbeddedRecall, APresetCarriesItsRecallsAndRecallingItFiresThem)
{
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(5));
    Send(cEmbeddedPatchRecall::M_SET_SETTINGS, Word(5) + Word(0) + Text("Local Unit"));
    mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(2) + Text(cEmbeddedPatchRecall::kName));
    Send(cEmbeddedPatchRecall::M_SET_SETTINGS, Word(9) + Word(0) + Text("Nobody Has This"));
    mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(2) + Text(cEmbeddedPatchRecall::kName));
    const std::vector<sRecord> embedded{{cEmbeddedPatchRecall::kName, Block(5, 0, "Local Unit")},
                                        {cEmbeddedPatchRecall::kName, Block(9, 0, "Nobody Has This")}};
    EXPECT_EQ(StoredRecords(2), embedded);
    EXPECT_TRUE(StoredScene(2).mHeader.mHasEmbeddedRecall);

    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(2));
    const std::vector<sRecord> records = StoredRecords(2);
    ASSERT_GT(records.size(), 2u);
    EXPECT_EQ(std::vector<sRecord>(records.begin(), records.begin() + 2), embedded) << "kept ahead of the store";
    EXPECT_TRUE(StoredScene(2).mHeader.mHasEmbeddedRecall);
    mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS, Word(2) + ClearFilterBlock());
    mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS, Word(5) + ClearFilterBlock());

    for (const bool track : {false, true}) {
        SCOPED_TRACE(track);
        mSent.Clear();
        mClient.Send(M::PARAM_EMBEDDED_RECALLS_SET_LAST, {UBYTE(track ? 1 : 0)});
        mClient.Send(M::PARAM_RECALL_SCENE, Word(2));
        // A recall may take several ticks, its records reaching the object on any of them.
        for (int i = 0; i < 1000 && mRoot->SceneManager()->GetState() != M::IDLE_STATE; ++i)
            Tick();
        ASSERT_EQ(mRoot->SceneManager()->GetState(), M::IDLE_STATE);
        for (int i = 0; i < 5; ++i)
            Tick();
        EXPECT_EQ(LocalRecalls(), std::vector<UWORD>{5});
        EXPECT_EQ(Recall().WorkerSlots(), 0);
        EXPECT_EQ(mRoot->SceneManager()->GetLastEmbeddedRecalledScene(), 5);
        EXPECT_EQ(mRoot->SceneManager()->GetLastRecalledScene(), track ? 5 : 2);
    }
}

// Random settings and blocks from outside, many of them malformed: each is taken or refused
// whole, the held address never outgrows its field, and the reply is always the stored form.
TEST_P(EmbeddedRecall, RandomSettingsAndBlocksAreTakenOrRefusedWhole)
{
    vntest::cExpectErrorTraces anyReports;
    std::mt19937 random(GetParam().type * 7919u + 1);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    const UWORD methods[] = {cEmbeddedPatchRecall::M_SET_SETTINGS, M_ALL_SET_CURRENT_STORE,
                             M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, cEmbeddedPatchRecall::M_SET_SETTINGS};
    for (int round = 0; round < 1500; ++round) {
        tBytes payload(size_t(length(random)));
        for (UBYTE& b : payload)
            b = UBYTE(byte(random));
        // Mostly well-formed heads, so that the address reader is reached.
        const UWORD method = methods[kind(random)];
        if (method != cEmbeddedPatchRecall::M_SET_SETTINGS && !payload.empty() && round % 2 == 0)
            payload[0] = 1;
        const tBytes before = Status();
        Send(method, payload);
        const tBytes after = Status();
        ASSERT_GE(after.size(), 6u);
        const std::string address(reinterpret_cast<const char*>(after.data() + 5));
        ASSERT_LE(address.size(), 16u);
        ASSERT_EQ(after.size(), 6 + address.size());
        ASSERT_EQ(after.back(), 0);
        if (method != cEmbeddedPatchRecall::M_SET_SETTINGS) {
            ASSERT_EQ(after, before) << "a recalled block changes no settings";
        } else if (after != before) {
            ASSERT_GE(payload.size(), 5u);
            ASSERT_EQ(tBytes(payload.begin(), payload.begin() + long(4 + address.size() + 1)),
                      tBytes(after.begin() + 1, after.end()));
        }
        ASSERT_LE(Recall().RunningWorkers(), cEmbeddedPatchRecall::kMaxWorkers);
        if (round % 50 == 0)
            Tick();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmbeddedRecall, ::testing::Values(k64, k32, k16));

} // namespace
} // namespace EmbeddedPatchRecallTest
