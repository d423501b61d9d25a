// The parameter hub in the running framework: the Syscall thread dispatches, the tick thread
// ticks, the system builder links, and the test thread is the GUI thread. The test thread reads
// networked objects only under the poll lock.
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <memory>
#include <vector>

namespace {

using vntest::cUnitStandIn;
using vntest::WaitUntil;
using tBytes = std::vector<UBYTE>;

constexpr UWORD kParams = 8;
constexpr UWORD kFirst = PARAMETER_BASE;

class ParamHubThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vntest::RegisterParamHubTypeNames();
        mFramework = std::make_unique<vntest::cRunningFramework>();
        mUnit = MakeNetObject<cUnitStandIn>("Mixer", kParams);
        mOtherUnit = MakeNetObject<cUnitStandIn>("Zone 2", kParams);
        mHub = MakeNetObject<cParamHub>("SM Mixer Hub", "Mixer", kParams, false, false);
    }

    void TearDown() override
    {
        mHub.reset();
        mSecondHub.reset();
        mUnit.reset();
        mOtherUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mFramework.reset();
    }

    /// Subscribers of one parameter of object, read under the poll lock.
    static int Subscribers(cNetObject& object, UWORD method)
    {
        cPollLockGuard lock;
        return int(object.GetInformList(method).size());
    }

    /// Whether object's parameter has subscriber on its inform list, read under the poll lock.
    static bool Subscribed(cNetObject& object, UWORD method, cNetObject& subscriber)
    {
        cPollLockGuard lock;
        bool found = false;
        for (const sInformListEntry& entry : object.GetInformList(method))
            found = found || entry.mHandle == subscriber.GetHandle();
        return found;
    }

    /// Whether holder knows that object has it on an inform list (the notice that fills its
    /// delete list has arrived), read under the poll lock.
    static bool OnDeleteList(cNetObject& holder, cNetObject& object)
    {
        cPollLockGuard lock;
        return holder.GetDeleteListRefCount(0, object.GetHandle()) > 0;
    }

    /// Waits until both directions of a hub parameter's link are in place, the notices that
    /// fill the two delete lists included: until then a hub disposed of could not tell the unit
    /// to drop its subscription.
    static bool Linked(cNetObject& unit, cParamHub& hub, UWORD method)
    {
        return WaitUntil([&] {
            return Subscribed(unit, method, hub) && Subscribed(hub, method, unit) && OnDeleteList(hub, unit) &&
                   OnDeleteList(unit, hub);
        });
    }

    std::unique_ptr<vntest::cRunningFramework> mFramework;
    tNetObjectPtr<cUnitStandIn> mUnit;
    tNetObjectPtr<cUnitStandIn> mOtherUnit;
    tNetObjectPtr<cParamHub> mHub;
    tNetObjectPtr<cParamHub> mSecondHub;
};

TEST_F(ParamHubThreadTest, UnitValuesReachTheDriverOnTheGuiThreadAndAreNotEchoed)
{
    mUnit->Change(kFirst + 1, {0x01, 0x00}); // before the link: the sync-up brings it
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kFirst + 1, 0, 1000, false, false);
    cParamHubUBYTEDriver* sentinel = mHub->UBYTEDriverForParam(kFirst + 2);
    ASSERT_NE(cc, nullptr);
    ASSERT_NE(sentinel, nullptr);
    int offGuiThread = 0;
    QObject::connect(cc, &cParamHubCCDriver::valueChanged, [&] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offGuiThread;
    });
    ASSERT_TRUE(WaitUntil([&] { return cc->valueUWORD() == 0x100; }));
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 1));
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 2));

    mUnit->Change(kFirst + 1, {0x02, 0x00});
    ASSERT_TRUE(WaitUntil([&] { return cc->valueUWORD() == 0x200; }));
    // A later change of another parameter goes out on a tick; an echo would have left no later.
    sentinel->setValue(5);
    ASSERT_TRUE(WaitUntil([&] { return !mUnit->Received().empty(); }));
    const auto received = mUnit->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].mMethod, kFirst + 2);
    EXPECT_EQ(offGuiThread, 0);
}

TEST_F(ParamHubThreadTest, GuiChangesReachTheUnitOncePerTick)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kFirst + 3, 0, 1000, false, false);
    cParamHubBoolDriver* sentinel = mHub->BoolDriverForParam(kFirst + 4, false);
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 3));
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 4));

    cc->setValueUWORD(10);
    cc->setValueUWORD(20);
    cc->setValueUWORD(700);
    ASSERT_TRUE(WaitUntil([&] { return !mUnit->Received().empty(); }));
    sentinel->setValue(true);
    ASSERT_TRUE(WaitUntil([&] { return mUnit->Received().size() >= 2; }));
    const auto received = mUnit->Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].mMethod, kFirst + 3);
    EXPECT_EQ(received[0].mPayload, (tBytes{0x02, 0xBC}));
    EXPECT_EQ(received[1].mMethod, kFirst + 4);
    EXPECT_EQ(mUnit->Value(kFirst + 3), (tBytes{0x02, 0xBC}));
    EXPECT_EQ(cc->valueUWORD(), 700);
}

TEST_F(ParamHubThreadTest, ANameOutsideAsciiComesBackUnchanged)
{
    const QString name = QString::fromUtf8("Caf\xC3\xA9");
    cParamHubStringDriver* text = mHub->StringDriverForParam(kFirst + 5);
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 5));
    text->setValue(name);
    ASSERT_TRUE(WaitUntil([&] { return !mUnit->Received().empty(); }));
    EXPECT_EQ(mUnit->Value(kFirst + 5), (tBytes{'C', 'a', 'f', 0xE9, 0}));

    // Read back by another hub linked with sync-up...
    mSecondHub = MakeNetObject<cParamHub>("SM Second Hub", "Mixer", kParams, false, false);
    cParamHubStringDriver* other = mSecondHub->StringDriverForParam(kFirst + 5);
    ASSERT_TRUE(WaitUntil([&] { return !other->value().isEmpty(); }));
    EXPECT_EQ(other->value(), name);
    ASSERT_TRUE(Linked(*mUnit, *mSecondHub, kFirst + 5));

    // ...and by the hub that wrote it, which must see no change.
    QSignalSpy changed(text, &cParamHubStringDriver::valueChanged);
    mUnit->Change(kFirst + 5, {'C', 'a', 'f', 0xE9, 0});
    mUnit->Change(kFirst + 5, {'x', 0}); // queued behind the name, so it shows after it
    ASSERT_TRUE(WaitUntil([&] { return text->value() == QStringLiteral("x"); }));
    EXPECT_EQ(changed.count(), 1) << "the unchanged name must not have shown as another text";
}

TEST_F(ParamHubThreadTest, EveryParameterMessageIsCountedOnce)
{
    vntest::cCountingUpdateCallback callback;
    mUnit->Change(kFirst + 0, {1});
    mUnit->Change(kFirst + 1, {2});
    mUnit->Change(kFirst + 2, {3});
    cParamHubUBYTEDriver* drivers[4] = {};
    for (UWORD i = 0; i < 4; ++i)
        drivers[i] = mHub->UBYTEDriverForParam(UWORD(kFirst + i));
    ASSERT_TRUE(WaitUntil([&] { return callback.Count() == 3; })) << callback.Count();
    for (UWORD i = 0; i < 4; ++i)
        ASSERT_TRUE(Linked(*mUnit, *mHub, UWORD(kFirst + i)));
    for (UBYTE v = 10; v < 15; ++v)
        mUnit->Change(kFirst + 3, {v});
    ASSERT_TRUE(WaitUntil([&] { return drivers[3]->value() == 14; }));
    // A round trip through the tick after the last change: nothing more may be counted.
    drivers[0]->setValue(99);
    ASSERT_TRUE(WaitUntil([&] { return !mUnit->Received().empty(); }));
    EXPECT_EQ(callback.Count(), 8);
    EXPECT_EQ(drivers[2]->value(), 3);
}

TEST_F(ParamHubThreadTest, TheFirstMessageIsSignalledOnceOnTheGuiThread)
{
    QSignalSpy first(mHub.get(), &cParamHub::firstMessageReceivedSignal);
    mHub->RequestSignalOnFirstMessage(0);
    mUnit->Change(kFirst + 6, {1});
    mUnit->Change(kFirst + 7, {2});
    cParamHubUBYTEDriver* a = mHub->UBYTEDriverForParam(kFirst + 6);
    cParamHubUBYTEDriver* b = mHub->UBYTEDriverForParam(kFirst + 7);
    ASSERT_TRUE(WaitUntil([&] { return a->value() == 1 && b->value() == 2; }));
    EXPECT_EQ(first.count(), 1);
}

TEST_F(ParamHubThreadTest, RetargetMovesEveryLinkToTheNewObject)
{
    mOtherUnit->Change(kFirst + 1, {0, 42});
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kFirst + 1, 0, 100, false, false);
    cParamHubUBYTEDriver* u = mHub->UBYTEDriverForParam(kFirst + 2);
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 1));
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 2));

    mHub->Retarget("Zone 2", false);
    ASSERT_TRUE(WaitUntil([&] { return cc->valueUWORD() == 42; }));
    ASSERT_TRUE(Linked(*mOtherUnit, *mHub, kFirst + 2));
    EXPECT_EQ(Subscribers(*mUnit, kFirst + 1), 0);
    EXPECT_EQ(Subscribers(*mUnit, kFirst + 2), 0);
    EXPECT_EQ(Subscribers(*mOtherUnit, kFirst + 1), 1);

    u->setValue(3);
    ASSERT_TRUE(WaitUntil([&] { return !mOtherUnit->Received().empty(); }));
    EXPECT_TRUE(mUnit->Received().empty());

    mHub->Retarget(nullptr, false);
    EXPECT_FALSE(mHub->HasTarget());
    ASSERT_TRUE(WaitUntil([&] {
        return Subscribers(*mOtherUnit, kFirst + 1) == 0 && Subscribers(*mOtherUnit, kFirst + 2) == 0 &&
               Subscribers(*mHub, kFirst + 1) == 0 && Subscribers(*mHub, kFirst + 2) == 0;
    }));
}

TEST_F(ParamHubThreadTest, WithoutSyncALinkBringsNoValueUntilRefreshedWithSync)
{
    mUnit->Change(kFirst + 1, {0, 7});
    mUnit->Change(kFirst + 2, {9});
    mHub->SetSyncForParam(kFirst + 1, false);
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kFirst + 1, 0, 100, false, false);
    cParamHubUBYTEDriver* later = mHub->UBYTEDriverForParam(kFirst + 2); // linked after, with sync
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 1));
    // The later link's sync-up arrives behind anything the first link could have brought.
    ASSERT_TRUE(WaitUntil([&] { return later->value() == 9; }));
    EXPECT_EQ(cc->valueUWORD(), 0);

    mHub->SetSyncForParam(kFirst + 1, true);
    mHub->RefreshLink(kFirst + 1);
    ASSERT_TRUE(WaitUntil([&] { return cc->valueUWORD() == 7; }));
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 1));
    EXPECT_EQ(Subscribers(*mUnit, kFirst + 1), 1);
}

TEST_F(ParamHubThreadTest, ClearParamUnlinksTheParameterAndFreesItsDriver)
{
    QPointer<cParamHubUBYTEDriver> cleared = mHub->UBYTEDriverForParam(kFirst + 3);
    cParamHubUBYTEDriver* kept = mHub->UBYTEDriverForParam(kFirst + 4);
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 3));
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 4));
    mHub->ClearParam(kFirst + 3);
    EXPECT_EQ(mHub->TypeOfIndex(3), cParamHub::eNoDriver);
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return cleared.isNull() && Subscribers(*mUnit, kFirst + 3) == 0 && Subscribers(*mHub, kFirst + 3) == 0;
    }));
    EXPECT_TRUE(Subscribed(*mUnit, kFirst + 4, *mHub));
    EXPECT_NE(kept, nullptr);
}

TEST_F(ParamHubThreadTest, RetargetToAnEmptyPathUnlinksAndKeepLinksLeavesTheOldLinks)
{
    mOtherUnit->Change(kFirst + 1, {5});
    cParamHubUBYTEDriver* u = mHub->UBYTEDriverForParam(kFirst + 1);
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 1));

    // Kept links: the old target stays subscribed while the new one is linked as well.
    mHub->Retarget("Zone 2", true);
    ASSERT_TRUE(Linked(*mOtherUnit, *mHub, kFirst + 1));
    ASSERT_TRUE(WaitUntil([&] { return u->value() == 5; }));
    EXPECT_TRUE(Subscribed(*mUnit, kFirst + 1, *mHub));

    mHub->Retarget("", false);
    EXPECT_FALSE(mHub->HasTarget());
    ASSERT_TRUE(WaitUntil([&] { return Subscribers(*mOtherUnit, kFirst + 1) == 0; }));
    EXPECT_TRUE(Subscribed(*mUnit, kFirst + 1, *mHub)) << "only the current target is unlinked";
}

TEST_F(ParamHubThreadTest, AHubDisposedOfWhileValuesStreamInStopsCleanly)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kFirst + 1, 0, 1000, false, false);
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 1));
    QPointer<cParamHubCCDriver> driver = cc;
    for (UWORD v = 1; v <= 200; ++v) {
        mUnit->Change(kFirst + 1, {UBYTE(v >> 8), UBYTE(v)});
        if (v == 100)
            cc->setValueUWORD(999);
    }
    cParamHub* hub = mHub.release();
    QPointer<cParamHub> alive = hub;
    {
        cPollLockGuard lock;
        hub->UnregisterAndDeleteLater();
    }
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull() && driver.isNull();
    }));
    // The unit's link to the hub went with the hub's delete list.
    EXPECT_TRUE(WaitUntil([&] { return Subscribers(*mUnit, kFirst + 1) == 0; }));
}

// A burst from the unit while the GUI thread also sends: the Syscall thread queues values while
// the GUI thread applies earlier batches. Every value shows, in the order sent, and once all have
// arrived the hub keeps no more than a few values' storage.
TEST_F(ParamHubThreadTest, ABurstWhileTheGuiThreadWorksShowsEveryValueAndGivesStorageBack)
{
    cParamHubCCDriver* cc = mHub->CCDriverForParam(kFirst + 1, 0, 1000, false, false);
    cParamHubUBYTEDriver* edited = mHub->UBYTEDriverForParam(kFirst + 2);
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 1));
    ASSERT_TRUE(Linked(*mUnit, *mHub, kFirst + 2));
    std::vector<int> shown;
    QObject::connect(cc, &cParamHubCCDriver::valueChanged, [&] { shown.push_back(cc->valueUWORD()); });

    constexpr int kBurst = 400;
    std::vector<int> sent;
    for (int v = 1; v <= kBurst; ++v) {
        mUnit->Change(kFirst + 1, {UBYTE(v >> 8), UBYTE(v)});
        sent.push_back(v);
        if (v % 50 == 0) {
            edited->setValue(UBYTE(v / 50));
            QCoreApplication::processEvents();
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return cc->valueUWORD() == kBurst && mUnit->Value(kFirst + 2) == tBytes{8}; }));
    EXPECT_EQ(shown, sent);
    EXPECT_LE(mHub->ArrivalCapacity(), 16u);
}

} // namespace
