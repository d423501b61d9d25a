// The editor's date-and-time backend against a unit "Date Time Manager" in this process, with the
// Syscall thread dispatching as in the program: the unit's clock runs on an injected host clock
// (the machine's own clock is never set), readings reach the GUI thread by the queued signal, and
// the system manager's busy state and clock check follow them.
#include "SystemManager/App/DateTimeUIManager.h"
#include "SystemManager/App/SystemManager.h"

#include "Common/EventLog/EventLogServer.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using vntest::WaitUntil;

qint64 LocalMs(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime).toMSecsSinceEpoch();
}

/// A unit object under the manager's name that answers every get with a reply one byte short.
class cShortAnsweringUnit : public cNetObject
{
public:
    cShortAnsweringUnit()
        : cNetObject("Date Time Manager", 0, false, false)
    {
    }
    ~cShortAnsweringUnit() override { Unregister(); }
    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() != 257) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        mReplyMessage.SetLength(0);
        for (UBYTE b : {0x07, 0xEA, 12, 31, 23, 30})
            mReplyMessage.AppendDataBufferUBYTE(b);
        mReplyMessage.SetConnectionId(message.GetConnectionId());
        mReplyMessage.SetDestination(message.GetSource());
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        ++mAnswers;
    }
    std::atomic<int> mAnswers{0};
};

class DateTimeUIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mManager = std::make_unique<cSystemManager>();
    }

    /// The unit's clock, its host clock fixed at the given local time.
    void MakeUnit(qint64 hostMs)
    {
        cPollLockGuard lock;
        mUnit = std::make_unique<cZynqDateTimeDriver>();
        mUnit->Clock().SetHostClock([hostMs] { return hostMs; });
    }

    void TearDown() override
    {
        mManager->ReleaseDateTimeUIManager();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mManager.reset();
        {
            cPollLockGuard lock;
            mUnit.reset();
        }
        mLogServer.reset();
        mFramework.Stop();
    }

    std::vector<std::vector<UBYTE>> Sent(UWORD method) const
    {
        std::vector<std::vector<UBYTE>> payloads;
        for (const vntest::sSeenMessage& seen : mSent.WithMethod(method))
            payloads.push_back(seen.payload);
        return payloads;
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework{false};
    vntest::cSendRecorder mSent;
    tNetObjectPtr<cEventLogServer> mLogServer;
    std::unique_ptr<cSystemManager> mManager;
    std::unique_ptr<cZynqDateTimeDriver> mUnit;
};

// The first reading runs the mismatch check (a unit a year off is offered a sync) and leaves the
// busy state alone; one hour on from 23:30 on 31 December is 00:30 on 1 January of the next year,
// set on the unit and read back, which ends the busy state.
TEST_F(DateTimeUIManagerTest, TheFirstReadingIsCheckedAndAnHourOnCrossesTheYear)
{
    MakeUnit(LocalMs(2026, 12, 31, 23, 30, 0));
    mManager->SetIsBusy(true);
    QSignalSpy mismatch(mManager.get(), &cSystemManager::unitTimeSyncNeededSignal);
    QSignalSpy property(mManager.get(), &cSystemManager::dateTimeManagerChanged);
    cDateTimeUIManager* backend = mManager->CreateDateTimeUIManager();
    EXPECT_EQ(mManager->dateTimeManager(), backend);
    EXPECT_EQ(property.count(), 1);
    QSignalSpy changed(backend, &cDateTimeUIManager::timeChanged);

    ASSERT_TRUE(WaitUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(backend->year(), 2026);
    EXPECT_EQ(backend->day(), 31);
    EXPECT_EQ(backend->hour(), 23);
    EXPECT_EQ(backend->minute(), 30);
    EXPECT_FALSE(backend->IsFirstReadingPending());
    EXPECT_EQ(mismatch.count(), QDateTime::currentDateTime().date().year() == 2026 &&
                                        qAbs(QDateTime::currentDateTime().secsTo(backend->UnitDateTime())) <= 120
                                    ? 0
                                    : 1);
    EXPECT_TRUE(mManager->isBusy()) << "the first reading never ends the busy state";
    EXPECT_EQ(backend->unitTimeString(), backend->UnitDateTime().toString());

    mManager->SetIsBusy(false);
    backend->adjustUnitTimeByHours(1);
    EXPECT_TRUE(mManager->isBusy());
    EXPECT_EQ(Sent(256), (std::vector<std::vector<UBYTE>>{{0x07, 0xEB, 1, 1, 0, 30, 0}}));
    ASSERT_TRUE(WaitUntil([&] { return !mManager->isBusy(); }));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(backend->UnitDateTime(), QDateTime(QDate(2027, 1, 1), QTime(0, 30, 0), Qt::LocalTime));
    EXPECT_FALSE(backend->IsAwaitingReply());

    mManager->ReleaseDateTimeUIManager();
    EXPECT_EQ(mManager->dateTimeManager(), nullptr);
    EXPECT_EQ(property.count(), 2);
}

// A date that does not exist goes as 0/0/0 with its time; the unit refuses it, keeps its clock,
// and the answer that follows still ends the busy state.
TEST_F(DateTimeUIManagerTest, ADateThatDoesNotExistIsSentAsZeros)
{
    MakeUnit(LocalMs(2026, 5, 6, 7, 8, 9));
    cDateTimeUIManager* backend = mManager->CreateDateTimeUIManager();
    ASSERT_TRUE(WaitUntil([&] { return !backend->IsFirstReadingPending(); }));
    QSignalSpy changed(backend, &cDateTimeUIManager::timeChanged);
    backend->setUnitDateTime(2023, 2, 30, 10, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !mManager->isBusy(); }));
    EXPECT_TRUE(mLog.Contains("do not exist"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(backend->UnitDateTime(), QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::LocalTime));

    backend->setUnitDateTime(2024, 2, 29, 25, 0, 0); // a valid date with an invalid time
    ASSERT_TRUE(WaitUntil([&] { return !mManager->isBusy(); }));
    EXPECT_EQ(Sent(256), (std::vector<std::vector<UBYTE>>{{0, 0, 0, 0, 10, 0, 0}, {0x07, 0xE8, 2, 29, 0, 0, 0}}));
    EXPECT_EQ(backend->UnitDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::LocalTime));
}

TEST_F(DateTimeUIManagerTest, BeforeTheUnitIsFoundNothingIsSentAndNothingStaysBusy)
{
    cDateTimeUIManager* backend = mManager->CreateDateTimeUIManager();
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock; // the Syscall thread answers the lookup
        return !backend->IsSeekPending();
    }));
    EXPECT_FALSE(backend->IsFound());
    backend->setUnitDateTime(2026, 1, 2, 3, 4, 5);
    backend->adjustUnitTimeByHours(1);
    backend->requestUpdatedTime();
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_TRUE(Sent(256).empty());
    EXPECT_TRUE(Sent(257).empty());
    EXPECT_EQ(backend->year(), 0);
    EXPECT_TRUE(mLog.Contains("has not been found"));
}

// Live updates read every 200 ms; each reading after the first ends the busy state. A reply too
// short to hold a date is dropped.
TEST_F(DateTimeUIManagerTest, LiveUpdatesReadOnAndEndTheBusyState)
{
    MakeUnit(LocalMs(2026, 8, 9, 10, 11, 12));
    cDateTimeUIManager* backend = mManager->CreateDateTimeUIManager();
    QSignalSpy live(backend, &cDateTimeUIManager::liveUpdatesActiveChanged);
    ASSERT_TRUE(WaitUntil([&] { return !backend->IsFirstReadingPending(); }));
    mManager->SetIsBusy(true);
    backend->setLiveUpdatesActive(true);
    backend->setLiveUpdatesActive(true);
    EXPECT_EQ(live.count(), 1);
    EXPECT_TRUE(backend->liveUpdatesActive());
    ASSERT_TRUE(WaitUntil([&] { return !mManager->isBusy(); }));
    const size_t gets = Sent(257).size();
    ASSERT_TRUE(WaitUntil([&] { return Sent(257).size() >= gets + 2; }));
    backend->setLiveUpdatesActive(false);
    EXPECT_EQ(live.count(), 2);
    EXPECT_FALSE(backend->liveUpdatesActive());
}

TEST_F(DateTimeUIManagerTest, AShortReplyIsDropped)
{
    auto unit = MakeNetObject<cShortAnsweringUnit>();
    cDateTimeUIManager* backend = mManager->CreateDateTimeUIManager();
    QSignalSpy changed(backend, &cDateTimeUIManager::timeChanged);
    ASSERT_TRUE(WaitUntil([&] { return unit->mAnswers.load() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return mLog.Contains("is short; dropped"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(backend->IsFirstReadingPending());
    mManager->ReleaseDateTimeUIManager();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    unit.reset();
}

} // namespace
