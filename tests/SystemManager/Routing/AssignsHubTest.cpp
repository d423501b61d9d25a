// The assignment hub against a fake of the unit's "Mixer" that keeps every crosspoint's group
// set: the links it makes, what it decodes of the unit's messages (damaged ones included), what
// it sends, the driver relations it forwards, and the same with the Syscall thread delivering.
#include "SystemManager/Routing/AssignsHub.h"

#include "Common/EventLog/EventLogServer.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/Routing/MatrixStubUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace AssignsHubTest {
namespace {

using vntest::cFrameworkScope;
using vntest::WaitUntil;

constexpr UWORD kUnitGroups = cAssignsHub::kCrosspointGroups;
constexpr UWORD kHubGroups = cAssignsHub::kFirstCrosspointMethod;

using vntest::Settle;

QVector<bool> Groups(std::initializer_list<int> on)
{
    QVector<bool> set(cAssignsHub::kGroups, false);
    for (int g : on)
        set[g] = true;
    return set;
}

std::vector<UBYTE> Bytes(const QVector<bool>& set)
{
    std::vector<UBYTE> bytes;
    for (bool on : set)
        bytes.push_back(on ? 1 : 0);
    return bytes;
}

/// The unit's "Mixer" as far as group sets go: answers a sync-up with the crosspoint's stored
/// set (32 bytes) and records what it receives.
class cFakeMixer : public vntest::cRecordingNetObject
{
public:
    cFakeMixer()
        : cRecordingNetObject("Mixer", 33505)
    {
    }

    void Store(int crosspoint, const QVector<bool>& set)
    {
        std::lock_guard<std::mutex> lock(mSetsMutex);
        mSets[crosspoint] = Bytes(set);
    }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        std::vector<UBYTE> bytes(cAssignsHub::kGroups, 0);
        {
            std::lock_guard<std::mutex> lock(mSetsMutex);
            auto found = mSets.find(sourceMethod - kUnitGroups);
            if (found != mSets.end())
                bytes = found->second;
        }
        cVNNetMessage reply;
        reply.SetConnectionId(connectionId);
        reply.SetDestination(handle);
        reply.SetSource(GetHandle());
        reply.SetMethod(destinationMethod);
        reply.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
        SyscallSendMessage(reply);
    }
    /// The unit changes a crosspoint's set: to its subscribers. Takes the dispatch lock.
    void Change(int crosspoint, const QVector<bool>& set)
    {
        Store(crosspoint, set);
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        cVNNetMessage change;
        change.SetConnectionId(0xFFFF);
        change.SetDestination(0xFFFF);
        change.SetSource(GetHandle());
        change.SetMethod(UWORD(kUnitGroups + crosspoint));
        const std::vector<UBYTE> bytes = Bytes(set);
        change.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
        InformOtherObjects(change);
    }
    /// The last payload received on the crosspoint's parameter; empty without one.
    std::vector<UBYTE> LastReceived(int crosspoint) const
    {
        std::vector<UBYTE> last;
        for (const vntest::sSeenMessage& seen : Received())
            if (seen.method == kUnitGroups + crosspoint)
                last = seen.payload;
        return last;
    }

private:
    std::mutex mSetsMutex;
    std::map<int, std::vector<UBYTE>> mSets;
};

/// A unit of the given counts with the three mixer hubs, recording whom the hub tells.
class cAssignsUnit : public vntest::cMatrixStubUnit
{
public:
    cAssignsUnit(int inputs, int zones, int returns)
        : cMatrixStubUnit(inputs, zones, zones, returns)
    {
    }

    void CrosspointGroupAssignmentsChanged(int input, int zone) override { mTold.emplace_back(input, zone); }

    std::vector<std::pair<int, int>> mTold;
};

class AssignsHub : public ::testing::Test
{
protected:
    ~AssignsHub() override
    {
        mHub.reset();
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mMixer.reset();
        mEventLogServer.reset();
    }
    void Make(int inputs, int zones, int returns = 0)
    {
        mUnit = std::make_unique<cAssignsUnit>(inputs, zones, returns);
        mHub.reset(new cAssignsHub(*mUnit));
    }
    /// The hub linked to the fake mixer, the unit's first answers applied.
    void Link()
    {
        Settle();
        ASSERT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            return mHub->HasSubscribers(
                UWORD(kHubGroups + cAssignsHub::kStride * (mHub->Inputs() - 1) + mHub->Zones() - 1));
        }));
        Settle();
    }
    /// A message from the unit, handed to the hub as the Syscall thread would.
    void Receive(UWORD method, const std::vector<UBYTE>& payload)
    {
        {
            cPollLockGuard lock;
            cVNNetMessage message;
            message.SetConnectionId(0);
            message.SetSource(mMixer->GetHandle());
            message.SetDestination(mHub->GetHandle());
            message.SetMethod(method);
            if (!payload.empty())
                message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
            mHub->EntrypointMessage(message);
        }
        QCoreApplication::processEvents();
    }
    QVector<bool> SetOf(int input, int zone) const { return mHub->crosspointToGroupsVector(input, zone); }

    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<cFakeMixer> mMixer = MakeNetObject<cFakeMixer>();
    std::unique_ptr<cAssignsUnit> mUnit;
    std::unique_ptr<cAssignsHub, sUnregisterAndDeleteLater> mHub;
};

// The tables follow the unit's counts while the parameter numbers keep the stride of 64: on a
// 32-input unit crosspoint (31, 5) is hub parameter 0x1001 + 64 × 31 + 5, linked to the unit's
// 0x82E0 + 64 × 31 + 5, and the set the unit holds arrives through the link's sync.
TEST_F(AssignsHub, TablesFollowTheUnitsCountsWithTheStrideOf64)
{
    mMixer->Store(64 * 31 + 5, Groups({3, 30}));
    Make(32, 8);
    EXPECT_EQ(mHub->Inputs(), 32);
    EXPECT_EQ(mHub->Zones(), 8);
    Link();
    {
        cPollLockGuard lock;
        EXPECT_TRUE(mHub->HasSubscribers(UWORD(0x1001 + 64 * 31 + 5)));
        EXPECT_FALSE(mHub->HasSubscribers(UWORD(0x1001 + 32 * 31 + 5))) << "no packed numbering";
        EXPECT_FALSE(mHub->HasSubscribers(cAssignsHub::kBulkMethod));
    }
    EXPECT_EQ(SetOf(31, 5), Groups({3, 30}));
    EXPECT_TRUE(mHub->crosspointToGroups(31, 5));
    EXPECT_TRUE(mHub->crosspointToGroup(31, 5, 30));
    EXPECT_FALSE(mHub->crosspointToGroup(31, 5, 4));
    EXPECT_FALSE(mHub->crosspointToGroups(31, 4));
    EXPECT_EQ(mUnit->mTold, (std::vector<std::pair<int, int>>{{31, 5}})) << "only the set that differs";
}

// An editor change of crosspoint (2, 7) goes out on hub parameter 0x1001 + 135 and reaches the
// unit's 0x82E0 + 135 as 32 bytes; a change that alters nothing sends and emits nothing; clearing
// the only group clears the any-group flag.
TEST_F(AssignsHub, EditorChangesReachTheUnitOnlyWhenTheyDiffer)
{
    Make(4, 8);
    Link();
    QSignalSpy changed(mHub.get(), &cAssignsHub::crosspointToGroupsChanged);
    const size_t before = mMixer->Received().size();

    mHub->setCrosspointToGroup(2, 7, 5, true);
    Settle();
    EXPECT_EQ(mMixer->LastReceived(64 * 2 + 7), Bytes(Groups({5})));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{2, 7}));
    const size_t afterFirst = mMixer->Received().size();
    EXPECT_EQ(afterFirst, before + 1);

    struct sCase
    {
        const char* label;
        std::function<void()> change;
    };
    const sCase unchanged[] = {
        {"group 5 again", [&] { mHub->setCrosspointToGroup(2, 7, 5, true); }},
        {"the same whole set", [&] { mHub->setCrosspointToGroups(2, 7, Groups({5})); }},
        {"a set of 31 entries", [&] { mHub->setCrosspointToGroups(2, 7, QVector<bool>(31, false)); }},
        {"group 32", [&] { mHub->setCrosspointToGroup(2, 7, 32, true); }},
        {"group -1", [&] { mHub->setCrosspointToGroup(2, 7, -1, false); }},
        {"input 4 of 4", [&] { mHub->setCrosspointToGroup(4, 0, 1, true); }},
        {"zone 8 of 8", [&] { mHub->setCrosspointToGroups(0, 8, Groups({1})); }},
    };
    for (const sCase& c : unchanged) {
        c.change();
        Settle();
        EXPECT_EQ(mMixer->Received().size(), afterFirst) << c.label;
        EXPECT_EQ(changed.count(), 1) << c.label;
        EXPECT_EQ(SetOf(2, 7), Groups({5})) << c.label;
    }
    EXPECT_TRUE(mLogger.Contains("group 32 of crosspoint (2, 7) refused"));
    EXPECT_TRUE(mLogger.Contains("a set of 31 groups for crosspoint (2, 7) refused"));
    EXPECT_TRUE(mLogger.Contains("crosspoint groups (4, 0) is outside the unit's 4 x 8"));

    mHub->setCrosspointToGroups(2, 7, Groups({0, 31}));
    mHub->setCrosspointToGroup(2, 7, 0, false);
    mHub->setCrosspointToGroup(2, 7, 31, false);
    Settle();
    EXPECT_EQ(mMixer->LastReceived(64 * 2 + 7), Bytes(Groups({})));
    EXPECT_FALSE(mHub->crosspointToGroups(2, 7));
    EXPECT_FALSE(mHub->crosspointToGroup(2, 7, -1));
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(mUnit->mTold.size(), 4u);
}

// The unit's messages: one crosspoint per parameter (4097 is (0, 0), 8192 is (63, 63)), and the
// run-length summary on 4096; short payloads and cut runs are reported and read no further, and
// crosspoints outside the unit's tables are dropped.
TEST_F(AssignsHub, DecodesTheUnitsMessagesAndRefusesDamagedOnes)
{
    Make(64, 64);
    struct sCase
    {
        const char* label;
        UWORD method;
        std::vector<UBYTE> payload;
        std::vector<std::pair<int, int>> crosspoints; // those that hold expected afterwards
        QVector<bool> expected;
        const char* report;
    };
    std::vector<UBYTE> one = Bytes(Groups({9}));
    one[9] = 7; // any non-zero byte is on
    const sCase cases[] = {
        {"first crosspoint", 4097, one, {{0, 0}}, Groups({9}), nullptr},
        {"last crosspoint", 8192, Bytes(Groups({1})), {{63, 63}}, Groups({1}), nullptr},
        {"31 bytes", 4097 + 64, std::vector<UBYTE>(31, 1), {{1, 0}}, Groups({}), "(1, 0) groups of 31 bytes"},
        {"bulk runs",
         4096,
         {3, 0x01, 0, 0, 0, 0, 0xFF, 0, 0, 0, 2, 0, 0, 0, 0x80},
         {{0, 0}, {0, 1}, {0, 2}},
         Groups({0}),
         nullptr},
        {"bulk runs, second", 4096, {3, 0x01, 0, 0, 0, 2, 0, 0, 0, 0x80}, {{0, 3}, {0, 4}}, Groups({31}), nullptr},
        {"bulk run cut short", 4096, {1, 0x02, 0, 0, 0, 1, 0x04, 0}, {{0, 0}}, Groups({1}), "ends in a cut run"},
        {"cut run untouched", 4096, {1, 0x02, 0, 0, 0, 1, 0x04, 0}, {{0, 1}}, Groups({0}), nullptr},
    };
    for (const sCase& c : cases) {
        Receive(c.method, c.payload);
        for (const auto& [input, zone] : c.crosspoints) {
            EXPECT_EQ(SetOf(input, zone), c.expected) << c.label << " (" << input << ", " << zone << ")";
        }
        if (c.report) {
            EXPECT_TRUE(mLogger.Contains(c.report)) << c.label;
        }
    }
    // Masks: bit b of byte m is group 8m + b.
    Receive(4096, {1, 0x80, 0x01, 0x40, 0x02});
    EXPECT_EQ(SetOf(0, 0), Groups({7, 8, 22, 25}));
}

// A unit smaller than the numbering: crosspoints past its inputs or zones are dropped, whole
// summaries too long for any unit stop at the last number, and nothing is told for them.
TEST_F(AssignsHub, CrosspointsOutsideTheUnitAreDropped)
{
    Make(16, 16);
    Receive(UWORD(kHubGroups + 64 * 3 + 20), Bytes(Groups({2}))); // zone 20 of 16
    Receive(UWORD(kHubGroups + 64 * 40 + 1), Bytes(Groups({2}))); // input 40 of 16
    EXPECT_TRUE(mUnit->mTold.empty());
    std::vector<UBYTE> summary;
    for (int run = 0; run < 17; ++run)
        summary.insert(summary.end(), {255, 0x01, 0, 0, 0}); // 4335 crosspoints
    Receive(4096, summary);
    EXPECT_TRUE(mLogger.Contains("names crosspoints past 4096"));
    EXPECT_EQ(int(mUnit->mTold.size()), 16 * 16);
    EXPECT_EQ(SetOf(15, 15), Groups({0}));
    EXPECT_TRUE(SetOf(16, 0).isEmpty());
    EXPECT_FALSE(mHub->crosspointToGroup(16, 0, 0));
    // A count of zero emits nothing and does not move on.
    mUnit->mTold.clear();
    Receive(4096, {0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0x02, 0, 0, 0});
    EXPECT_EQ(mUnit->mTold, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(SetOf(0, 0), Groups({1}));
}

// The five driver relations: each query reads its hub's driver at the unit's parameter, each
// setter writes it, and the driver's change comes back as the hub's signal with the indices.
TEST_F(AssignsHub, DriverRelationsReadWriteAndForward)
{
    Make(8, 8, 12);
    struct sCase
    {
        const char* label;
        cParamHub* hub;
        UWORD parameter;
        std::function<void(bool)> set;
        std::function<bool()> get;
        const char* signal;
        QList<QVariant> arguments;
    };
    const sCase cases[] = {
        {"input to zone",
         mUnit->MixerHub(),
         0x5000 + 64 * 3 + 6,
         [&](bool on) { mHub->setInputToZone(3, 6, on); },
         [&] { return mHub->inputToZone(3, 6); },
         SIGNAL(inputToZoneChanged(int, int)),
         {3, 6}},
        {"zone to zone",
         mUnit->MixMixerHub(),
         0x5000 + 64 * 7 + 1,
         [&](bool on) { mHub->setZoneToZone(7, 1, on); },
         [&] { return mHub->zoneToZone(7, 1); },
         SIGNAL(zoneToZoneChanged(int, int)),
         {7, 1}},
        {"input to group",
         mUnit->MixerHub(),
         0x72E0 + 32 * 5 + 31,
         [&](bool on) { mHub->setInputToGroup(5, 31, on); },
         [&] { return mHub->inputToGroup(5, 31); },
         SIGNAL(inputToGroupChanged(int, int)),
         {5, 31}},
        {"zone to group",
         mUnit->MixerHub(),
         0x7AE0 + 32 * 7 + 0,
         [&](bool on) { mHub->setZoneToGroup(7, 0, on); },
         [&] { return mHub->zoneToGroup(7, 0); },
         SIGNAL(zoneToGroupChanged(int, int)),
         {7, 0}},
        {"expander to zone",
         mUnit->ExpanderReturnMixerHub(),
         0x3000 + 64 * 11 + 2,
         [&](bool on) { mHub->setExpanderToZone(11, 2, on); },
         [&] { return mHub->expanderToZone(11, 2); },
         SIGNAL(expanderToZoneChanged(int, int)),
         {11, 2}},
    };
    for (const sCase& c : cases) {
        QSignalSpy spy(mHub.get(), c.signal);
        cParamHubBoolDriver* driver = c.hub->BoolDriverForParam(c.parameter, false);
        EXPECT_FALSE(c.get()) << c.label;
        c.set(true);
        EXPECT_TRUE(driver->value()) << c.label;
        EXPECT_TRUE(c.get()) << c.label;
        ASSERT_EQ(spy.count(), 1) << c.label;
        EXPECT_EQ(spy.at(0), c.arguments) << c.label;
        driver->setValue(false);
        EXPECT_FALSE(c.get()) << c.label;
        EXPECT_EQ(spy.count(), 2) << c.label;
    }
    // Outside the counts: false, nothing written, a report.
    EXPECT_FALSE(mHub->inputToZone(8, 0));
    EXPECT_FALSE(mHub->zoneToGroup(0, 32));
    EXPECT_FALSE(mHub->expanderToZone(12, 0));
    mHub->setInputToGroup(-1, 0, true);
    EXPECT_TRUE(mLogger.Contains("input to zone (8, 0) is outside the unit's 8 x 8"));
    EXPECT_TRUE(mLogger.Contains("zone to group (0, 32) is outside the unit's 8 x 32"));
    EXPECT_TRUE(mLogger.Contains("expander return to zone (12, 0) is outside the unit's 12 x 8"));
    EXPECT_TRUE(mLogger.Contains("input to group (-1, 0)"));
}

// With the Syscall thread delivering: the unit's changes are decoded there and applied on this
// thread through the queued hand-over, and the editor's change reaches the unit.
TEST(AssignsHubRunning, TheSyscallThreadFeedsTheHub)
{
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework(true);
    auto logServer = MakeNetObject<cEventLogServer>("Event Log Server");
    auto mixer = MakeNetObject<cFakeMixer>();
    auto unit = std::make_unique<cAssignsUnit>(8, 8, 0);
    std::unique_ptr<cAssignsHub, sUnregisterAndDeleteLater> hub;
    {
        cPollLockGuard lock;
        hub.reset(new cAssignsHub(*unit));
    }
    ASSERT_TRUE(WaitUntil([] { return !gRegistryRouter->MayRegisterOnThisThread(); }));
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return hub->HasSubscribers(UWORD(kHubGroups + 64 * 7 + 7)) && !gSystemBuilder->IsBusy();
    }));
    for (int x : {0, 9, 64 * 7 + 7})
        mixer->Change(x, Groups({x % 32, 17}));
    ASSERT_TRUE(WaitUntil([&] { return hub->crosspointToGroupsVector(7, 7) == Groups({(64 * 7 + 7) % 32, 17}); }));
    EXPECT_EQ(hub->crosspointToGroupsVector(0, 0), Groups({0, 17}));
    EXPECT_EQ(hub->crosspointToGroupsVector(0, 1), QVector<bool>(32, false)) << "crosspoint 9 is zone 9: none";

    hub->setCrosspointToGroup(1, 2, 4, true);
    EXPECT_TRUE(WaitUntil([&] { return mixer->LastReceived(64 + 2) == Bytes(Groups({4})); }));

    hub.reset();
    unit.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        cPollLockGuard lock;
        mixer.reset();
        logServer.reset();
    }
    framework.Stop();
}

} // namespace

} // namespace AssignsHubTest
