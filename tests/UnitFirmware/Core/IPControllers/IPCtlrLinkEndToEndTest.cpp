// The remote-controller link over real TCP against the fake controller program: the unit side
// runs the program's framework in this process, aims its connections and pings at the fake's
// port and posts its ticks itself.
#include "tests/UnitFirmware/Core/IPControllers/IPCtlrTestSupport.h"

#include "tests/VNNet/QT/FakeControllerProcess.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"

#include <gtest/gtest.h>

#include <QtNetwork/QTcpServer>

#include <functional>
#include <mutex>

using namespace vntest;

namespace IPCtlrLinkEndToEndTest {
namespace {

// Registering at static initialization puts the folder in place before the first test starts.
// GoogleTest takes ownership of the environment, so the pointer is never deleted here.
const auto* const kFirmwareFolder = ::testing::AddGlobalTestEnvironment(new cPackagedFirmwareFolder);

/// Records each link state the manager reports, on the Syscall thread.
class cStateHistory : public cRecordingHolder
{
public:
    // Runs on the Syscall thread while the test thread may be reading, so the list is guarded. The
    // base call comes first and keeps the inherited counters right; -1 marks a report that arrived
    // before mManager was set.
    void ConnectionStateChanged(eIPControllerManagerType type, unsigned char index) override
    {
        cRecordingHolder::ConnectionStateChanged(type, index);
        std::lock_guard<std::mutex> lock(mMutex);
        mStates.push_back(mManager ? int(mManager->GetIPConnectionState()) : -1);
    }
    // Returns a copy made under the lock, so a caller can compare it while further reports are
    // appended.
    std::vector<int> States() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStates;
    }

    // Not owned. It can be set only after construction, because the manager takes this holder as a
    // constructor argument.
    const cIPCtlrManagerBase* mManager = nullptr;

private:
    mutable std::mutex mMutex;
    std::vector<int> mStates;
};

class IPCtlrEndToEndTest : public ::testing::Test
{
protected:
    // Both the connections and the pings must point at the fake's port before a target is allowed,
    // or the first attempt would go elsewhere. The framework is already running here, so touching
    // the manager needs the poll lock.
    void SetUp() override
    {
        cPackagedFirmwareFolder::Clear();
        ASSERT_NE(mController.Port(), 0);
        mStack.KnockOn(mController.Port(), 5000);
        cIPCtlrManagerBase::SetPingSettings({mController.Port(), 5000});
        mManager =
            MakeNetObject<cTestIPCtlrManager>(mHolder, "RQC Manager 01", IPCTLR_RQC, 0, mStore, 18, mConfiguration);
        cPollLockGuard lock;
        mHolder.mManager = mManager.get();
        // These two subscriptions supply what Told() returns: 4096 carries the name and 4097 the
        // network settings.
        mManager->AddObjectToInformList(0, mEditor->GetHandle(), 4096, 4096, 0, 0, false);
        mManager->AddObjectToInformList(0, mEditor->GetHandle(), 4097, 4097, 0, 0, false);
    }
    // The ping settings are static and would carry over into later tests, so they are put back
    // once the manager that used them is gone.
    void TearDown() override
    {
        mManager.reset();
        cIPCtlrManagerBase::SetPingSettings(sTcpPingSettings());
    }

    // Name and permission are set under one lock, so no tick is handled between the two. The
    // attempt itself waits for the retry countdown, which moves only with the ticks a test posts.
    void Target(const char* host)
    {
        cPollLockGuard lock;
        mManager->SetTargetHostName(host);
        mManager->SetInhibitConnection(false);
    }
    // The result is copied out under the lock. tResult can't be deduced from a lambda passed as a
    // std::function, so callers name it explicitly.
    template <typename tResult>
    tResult Read(const std::function<tResult(const cTestIPCtlrManager&)>& read)
    {
        cPollLockGuard lock;
        return read(*mManager);
    }
    eIPConnectionState Link()
    {
        return Read<eIPConnectionState>([](const cTestIPCtlrManager& m) { return m.GetIPConnectionState(); });
    }
    /// Posts ticks one at a time, each with what it sets off landed, until done holds; false when
    /// it did not within maxTicks ticks.
    bool TickUntil(const std::function<bool()>& done, int maxTicks = 20000)
    {
        // The condition is tested before each tick, so one that already holds costs no tick. With
        // an attempt every 251 ticks, the default of 20000 leaves room for 79 attempts.
        for (int tick = 0; tick < maxTicks; ++tick) {
            if (done())
                return true;
            cFrameworkScope::PostTick();
            if (!LetPendingLand(1))
                return false;
        }
        return done();
    }
    // Payloads stay in order of arrival, so back() is the value the editor was told last.
    std::vector<std::vector<UBYTE>> Told(UWORD method) const
    {
        std::vector<std::vector<UBYTE>> told;
        for (const sSeenMessage& message : mEditor->Received())
            if (message.method == method)
                told.push_back(message.payload);
        return told;
    }

    // Declaration order matters: the store needs the folder's path, and the manager is built on
    // the store, configuration and holder. Destruction runs in reverse, so the fake process
    // outlives the stack that talks to it.
    cFakeControllerProcess mController{QStringList{"identity"}};
    cLocalStack mStack{Heartbeat(), false};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStore{mDir.path() + "/nv", 1024, false, false};
    cMixerConfiguration mConfiguration{16, 16};
    cStateHistory mHolder;
    tNetObjectPtr<cRecordingNetObject> mEditor = MakeNetObject<cRecordingNetObject>("Editor", 4);
    tNetObjectPtr<cTestIPCtlrManager> mManager;
};

TEST_F(IPCtlrEndToEndTest, ADottedTargetConnectsAndMirrorsNameAndSettings)
{
    ASSERT_TRUE(mController.Set("identity type 1"));
    ASSERT_TRUE(mController.Set("identity name Hall"));
    ASSERT_TRUE(mController.Set("identity settings 1 10.1.2.3 255.255.255.0 10.1.2.254 1"));
    Target("127.0.0.1");
    // mAssignments rises when the settings reply is accepted, which is the last step of the link.
    // Waiting for it therefore covers the identity, type, version and name steps too.
    ASSERT_TRUE(TickUntil([&] { return mManager->mAssignments > 0; })) << mController.Tail();
    EXPECT_EQ(mHolder.States(), (std::vector<int>{IP_CONNECTING, IP_CONNECTED}));
    ASSERT_FALSE(Told(4096).empty());
    EXPECT_EQ(Told(4096).back(), (std::vector<UBYTE>{'H', 'a', 'l', 'l', 0}));
    ASSERT_FALSE(Told(4097).empty());
    // Fourteen bytes: the leading flag 1, three four-byte addresses in the order they were set,
    // and the closing flag 1.
    EXPECT_EQ(Told(4097).back(), (std::vector<UBYTE>{1, 10, 1, 2, 3, 255, 255, 255, 0, 10, 1, 2, 254, 1}));
    // The fake's reports come down another pipe than its answers: wait for the last one.
    EXPECT_TRUE(WaitUntil([&] { return mController.Count("ASKED 4102") > 0; })) << mController.Tail();
    for (const char* query : {"ASKED 4096", "ASKED 4097", "ASKED 4100", "ASKED 4102"})
        EXPECT_EQ(mController.Count(query), 1) << query << mController.Tail();
    // Connected, the manager rests.
    const int ticks = mManager->mTicks;
    for (int i = 0; i < 3; ++i) {
        cFrameworkScope::PostTick();
        ASSERT_TRUE(LetPendingLand(1));
    }
    // One more tick is tolerated, since a tick asked for while connecting may still be on its way
    // when the count is taken.
    EXPECT_LE(mManager->mTicks, ticks + 1);
}

TEST_F(IPCtlrEndToEndTest, AnOlderControllerReceivesTheImageByteForByteAndIsReadAgain)
{
    // 1025 is two full chunks of 512 plus one byte, so the short last chunk is exercised as well.
    const QByteArray image = TestImage(1025);
    cPackagedFirmwareFolder::Write("RQCFirmwareVersion.txt", "V1.07\n");
    cPackagedFirmwareFolder::Write("RQCFirmware.bin", image);
    ASSERT_TRUE(mController.Set("identity type 3"));
    ASSERT_TRUE(mController.Set("identity version V1.06"));
    Target("127.0.0.1");
    // The second version query proves that the manager finished the upload, reconnected by itself
    // and started over. The test never changes the fake's version, so another upload may already
    // be under way; the checks below look at the first one only.
    ASSERT_TRUE(TickUntil([&] { return mController.Count("ASKED 4097") >= 2; })) << mController.Tail();
    const std::vector<std::string> headers = mController.LinesStartingWith("HEADER ");
    ASSERT_GE(headers.size(), 1u);
    EXPECT_EQ(headers[0], std::to_string(ByteSum(image)) + " 1025");
    QByteArray received;
    std::vector<int> lengths;
    for (const std::string& chunk : mController.LinesStartingWith("CHUNK ")) {
        // A chunk line holds the length in decimal, a blank and the bytes in hex. For the last
        // chunk that is 1, a blank and two hex digits.
        const size_t blank = chunk.find(' ');
        lengths.push_back(std::stoi(chunk.substr(0, blank)));
        received += QByteArray::fromHex(QByteArray::fromStdString(chunk.substr(blank + 1)));
        if (lengths.size() == 3)
            break;
    }
    EXPECT_EQ(lengths, (std::vector<int>{512, 512, 1}));
    EXPECT_EQ(received, image);
    const std::vector<int> states = mHolder.States();
    ASSERT_GE(states.size(), 4u);
    // Not connected follows the acknowledgement of the last chunk, and the second connecting comes
    // from the retry. Later states depend on timing and are left out.
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4),
              (std::vector<int>{IP_CONNECTING, IP_UPDATING, IP_NOT_CONNECTED, IP_CONNECTING}));
}

TEST_F(IPCtlrEndToEndTest, AControllerQuittingMidUploadLeavesTheLinkNotConnected)
{
    cPackagedFirmwareFolder::Write("RQCFirmwareVersion.txt", "V1.07");
    cPackagedFirmwareFolder::Write("RQCFirmware.bin", TestImage(3000));
    ASSERT_TRUE(mController.Set("identity type 3"));
    ASSERT_TRUE(mController.Set("identity version V1.06"));
    ASSERT_TRUE(mController.Set("identity ignore 4099")); // the first chunk is never acknowledged
    Target("127.0.0.1");
    ASSERT_TRUE(TickUntil([&] { return !mController.LinesStartingWith("CHUNK ").empty(); })) << mController.Tail();
    // 3000 bytes need six chunks, and with the first one unacknowledged no second one goes out, so
    // the upload is certain to be open when the fake quits.
    ASSERT_EQ(Link(), IP_UPDATING);
    mController.Command("quit");
    EXPECT_TRUE(mController.WaitForExit());
    // No tick is posted during this wait: the end of the connection itself must reset the link,
    // not the retry timer.
    ASSERT_TRUE(WaitUntil([&] { return Link() == IP_NOT_CONNECTED; }, 30000));
    EXPECT_FALSE(Read<bool>([](const cTestIPCtlrManager& m) { return m.IsFirmwareImageOpen(); }));
    EXPECT_EQ(mHolder.States().back(), IP_NOT_CONNECTED);
}

TEST_F(IPCtlrEndToEndTest, ANameNoFinderKnowsFailsAtOnce)
{
    Target("nopanel");
    // The recorder can be made after the target is set, because no find goes out before the first
    // tick below.
    cSendRecorder recorder;
    ASSERT_TRUE(TickUntil([&] { return recorder.FindRequestsFor("nopanel/IP Controller Identity") > 0; }));
    ASSERT_TRUE(LetPendingLand(2));
    EXPECT_EQ(Link(), IP_NOT_CONNECTED);
    // Ticking stops at the first find, so exactly one attempt is seen: started, then failed
    // without waiting for a timeout.
    EXPECT_EQ(mHolder.States(), (std::vector<int>{IP_CONNECTING, IP_NOT_CONNECTED}));
    EXPECT_EQ(mController.LinesStartingWith("ASKED ").size(), 0u);
}

TEST_F(IPCtlrEndToEndTest, AnUnansweringDottedAddressNeverReachesTheRouter)
{
    // Listening and closing again yields a port number that was free a moment ago, so a ping to it
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobody = closed.serverPort();
    closed.close();
    cIPCtlrManagerBase::SetPingSettings({nobody, 5000});
    Target("127.0.0.1");
    cSendRecorder recorder;
    // Each pass needs the finished flag to rise and then fall, so three passes prove three pings
    // whose failures were read, not one old result seen three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // An attempt starts the ping; the next one reads its result.
        ASSERT_TRUE(TickUntil(
            [&] { return Read<bool>([](const cTestIPCtlrManager& m) { return m.IsAddressTestFinished(); }); }));
        ASSERT_TRUE(TickUntil(
            [&] { return !Read<bool>([](const cTestIPCtlrManager& m) { return m.IsAddressTestFinished(); }); }));
    }
    EXPECT_EQ(recorder.FindRequestsFor("127.0.0.1/IP Controller Identity"), 0);
    EXPECT_EQ(mStack.Table()->GetNumberOfConnections(), 0);
    // Unlike a name that can't be found, a dotted address that doesn't answer leaves the link
    // connecting while the pings go on.
    EXPECT_EQ(Link(), IP_CONNECTING);
}

} // namespace
} // namespace IPCtlrLinkEndToEndTest
