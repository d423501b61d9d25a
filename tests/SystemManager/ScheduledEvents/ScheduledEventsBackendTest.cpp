// The Events page's backend: the rows' texts and the update rule as tables, and the rows against
// the unit's "Scheduled Events Manager" in this process (its clock injected) with the Syscall
// thread dispatching and the system builder linking as in the program: the sync at linking, a
// write from the page, a change on the unit, refused event numbers and the pickers' answers.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/ScheduledEvents/ScheduledEventsManagerBackend.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using vntest::WaitUntil;

struct sUpdate
{
    bool active, once;
    bool days[7];
    int scene, track, channel;
    bool email;
    int h, m, s;
};

void Apply(cScheduledEventBackend& row, const sUpdate& u)
{
    row.updateEvent(u.active, u.once, u.days[0], u.days[1], u.days[2], u.days[3], u.days[4], u.days[5], u.days[6],
                    u.scene, u.track, u.channel, u.email, u.h, u.m, u.s);
}

class ScheduledEventsBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mManager = std::make_unique<cSystemManager>();
        // The unit's manager links its outputs to these; without them the builder would wait.
        mScenes = MakeNetObject<vntest::cRecordingNetObject>("Unit Scene Manager", 8);
        mPlayback = MakeNetObject<vntest::cRecordingNetObject>("Playback Manager", 16);
        mClient = MakeNetObject<vntest::cRecordingNetObject>("Events Client", 8);
    }
    void TearDown() override
    {
        // Links still queued would look for the rows' object after it has gone.
        if (gSystemBuilder) {
            EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
        }
        if (mBackend)
            mBackend->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mManager.reset();
        {
            cPollLockGuard lock;
            mUnit.reset();
            mClock.reset();
        }
        mScenes.reset();
        mPlayback.reset();
        mClient.reset();
        mStore.reset();
        mLogServer.reset();
        mFramework.Stop();
    }
    void MakeUnit()
    {
        cPollLockGuard lock;
        mClock = std::make_unique<cZynqDateTimeDriver>();
        const qint64 host = QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        mClock->Clock().SetHostClock([host] { return host; });
        mUnit = MakeNetObject<cScheduledEventManager>(cScheduledEventManager::kName, *mStore, mClock.get());
    }
    void MakeBackend()
    {
        cPollLockGuard lock;
        mBackend = new cScheduledEventsManagerBackend(*mManager, nullptr, nullptr);
    }
    /// The rows alone: a unit object for the links to find.
    void MakeRows()
    {
        MakeUnit();
        MakeBackend();
    }
    cScheduledEvent UnitEvent(int index) const
    {
        cPollLockGuard lock;
        return mUnit->GetEvent(index);
    }
    /// Sends method with payload to the unit's manager from a stand-in client.
    void SendToUnit(UWORD method, const cVNNetMessage& payload)
    {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mUnit->GetHandle());
        message.SetSource(mClient->GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.GetDataBuffer(), payload.GetLength());
        SyscallSendMessage(message);
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework{true};
    tNetObjectPtr<cEventLogServer> mLogServer;
    std::unique_ptr<cSystemManager> mManager;
    QTemporaryDir mRoot;
    std::unique_ptr<cNonVolatileStorageManager> mStore =
        std::make_unique<cNonVolatileStorageManager>(mRoot.path() + "/nvram.bin", 4096, false, true);
    std::unique_ptr<cDateTimeDriver> mClock;
    tNetObjectPtr<cScheduledEventManager> mUnit;
    tNetObjectPtr<vntest::cRecordingNetObject> mScenes;
    tNetObjectPtr<vntest::cRecordingNetObject> mPlayback;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient;
    cScheduledEventsManagerBackend* mBackend = nullptr;
};

// ---- The rows' texts ----

struct sTextCase
{
    const char* what;
    sUpdate update;
    const char* active;
    const char* time;
    const char* days;
    const char* description;
};

class ScheduledEventTexts : public ScheduledEventsBackendTest, public ::testing::WithParamInterface<sTextCase>
{
};

TEST_P(ScheduledEventTexts, OfARow)
{
    const sTextCase& c = GetParam();
    MakeRows();
    cScheduledEventBackend* row = mBackend->Row(3);
    ASSERT_NE(row, nullptr);
    QSignalSpy changed(row, &cScheduledEventBackend::eventChanged);
    Apply(*row, c.update);
    EXPECT_EQ(changed.count(), 1) << c.what;
    EXPECT_EQ(row->isActiveString(), QString::fromUtf8(c.active)) << c.what;
    EXPECT_EQ(row->timeString(), QString::fromUtf8(c.time)) << c.what;
    EXPECT_EQ(row->daysString(), QString::fromUtf8(c.days)) << c.what;
    EXPECT_EQ(row->eventDescription(), QString::fromUtf8(c.description)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ScheduledEventTexts,
                         ::testing::Values(sTextCase{"a repeated preset",
                                                     {true, false, {1, 0, 1, 0, 0, 0, 1}, 4, -1, 4, false, 7, 5, 9},
                                                     "Repeat",
                                                     " 07:05:09",
                                                     "Mo--We------Su",
                                                     "Preset 5"},
                                           sTextCase{"a once track that no list holds",
                                                     {true, true, {1, 1, 1, 1, 1, 1, 1}, -1, 3, 2, false, 23, 59, 59},
                                                     "Once",
                                                     " 23:59:59",
                                                     "Every day",
                                                     "Track 3 (<Track deleted>)"},
                                           sTextCase{"inactive logs on no day",
                                                     {false, true, {0, 0, 0, 0, 0, 0, 0}, -1, -1, 4, true, 0, 0, 0},
                                                     "Inactive",
                                                     " 00:00:00",
                                                     "No days",
                                                     "Email Logs"},
                                           sTextCase{"nothing",
                                                     {true, false, {0, 0, 0, 0, 0, 1, 0}, -1, -1, 4, false, 12, 0, 0},
                                                     "Repeat",
                                                     " 12:00:00",
                                                     "----------Sa--",
                                                     ""}),
                         [](const ::testing::TestParamInfo<sTextCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// ---- The update rule ----

struct sRuleCase
{
    const char* what;
    sUpdate update;
    int type;
    int number;
    int channel;
    int scene, track;
};

class ScheduledEventRule : public ScheduledEventsBackendTest, public ::testing::WithParamInterface<sRuleCase>
{
};

TEST_P(ScheduledEventRule, FromATrackEventOnChannelThree)
{
    const sRuleCase& c = GetParam();
    MakeRows();
    cScheduledEventBackend* row = mBackend->Row(0);
    Apply(*row, {true, false, {1, 0, 0, 0, 0, 0, 0}, -1, 7, 3, false, 1, 2, 3});
    Apply(*row, c.update);
    EXPECT_EQ(row->Event().mEventType, c.type) << c.what;
    EXPECT_EQ(row->Event().mSceneOrTrack, c.number) << c.what;
    EXPECT_EQ(row->trackChannel(), c.channel) << c.what;
    EXPECT_EQ(row->sceneNumber(), c.scene) << c.what;
    EXPECT_EQ(row->trackNumber(), c.track) << c.what;
    EXPECT_EQ(row->hour(), c.update.h) << c.what;
    EXPECT_EQ(row->isOnce(), c.update.once) << c.what;
    EXPECT_EQ(row->sunday(), c.update.days[6]) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScheduledEventRule,
    ::testing::Values(
        sRuleCase{"none keeps number and channel", {false, false, {}, -1, -1, 4, false, 5, 0, 0}, 0, 7, 3, -1, -1},
        sRuleCase{"a preset keeps the channel",
                  {true, true, {0, 0, 0, 0, 0, 0, 1}, 9, -1, 4, false, 6, 0, 0},
                  1,
                  9,
                  3,
                  9,
                  -1},
        sRuleCase{"a scene wins over a track", {true, false, {}, 2, 8, 2, true, 6, 0, 0}, 1, 2, 3, 2, -1},
        sRuleCase{"a track takes its channel", {true, false, {}, -1, 8, 4, true, 6, 0, 0}, 2, 8, 4, -1, 8},
        sRuleCase{"e-mail clears the number", {true, false, {}, -1, -1, 2, true, 6, 0, 0}, 3, 0, 3, -1, -1}),
    [](const ::testing::TestParamInfo<sRuleCase>& info) { return "Case" + std::to_string(info.index); });

// ---- With the unit ----

TEST_F(ScheduledEventsBackendTest, RowsFollowTheUnitAndWritesReachIt)
{
    MakeUnit();
    cScheduledEvent stored;
    stored.mActive = true;
    stored.mEventType = cScheduledEvent::ePresetRecall;
    stored.mSceneOrTrack = 11;
    stored.mDays[2] = true;
    stored.mHour = 18;
    {
        cVNNetMessage record;
        stored.SetLengthAndPackMessage(record);
        SendToUnit(UWORD(cScheduledEventManager::PARAM_EVENT + 3), record);
    }
    // The last row holds an event too: its answer is the last of the sync.
    cScheduledEvent last = stored;
    last.mSceneOrTrack = 21;
    {
        cVNNetMessage record;
        last.SetLengthAndPackMessage(record);
        SendToUnit(UWORD(cScheduledEventManager::PARAM_EVENT + cScheduledEventManager::kNumberOfEvents - 1), record);
    }
    ASSERT_TRUE(WaitUntil([&] { return UnitEvent(3) == stored && UnitEvent(49) == last; }));

    MakeBackend();
    // The sync at linking fills every row. The rows are linked, and their answers reach the page,
    // in order: once the last row shows its event, no answer of the sync is still on its way to
    // a row. (The builder goes idle before the last answers have reached the page; a late answer
    // for row 5 would put back the unit's old event over the write below, which the unit does not
    // echo to its writer, and the row and the unit would differ for good.)
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Row(3)->sceneNumber() == 11; }));
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Row(49)->sceneNumber() == 21; }));
    EXPECT_EQ(mBackend->Row(3)->eventDescription(), QStringLiteral("Preset 12"));
    EXPECT_EQ(mBackend->Row(3)->daysString(), QStringLiteral("----We--------"));
    ASSERT_TRUE(WaitUntil([&] { return !gSystemBuilder->IsBusy(); }));

    // A write from the page: the row at once, the unit through the link.
    mBackend->updateEvent(5, true, true, true, true, true, true, true, false, false, -1, 4, 2, false, 8, 30, 15);
    EXPECT_EQ(mBackend->Row(5)->isActiveString(), QStringLiteral("Once"));
    ASSERT_TRUE(WaitUntil([&] { return UnitEvent(5) == mBackend->Row(5)->Event(); }));
    EXPECT_EQ(UnitEvent(5).mChannel, 2);
    EXPECT_EQ(UnitEvent(5).mSceneOrTrack, 4);

    // A change on the unit (as a once event that ran): the row shows it.
    cScheduledEvent ran = UnitEvent(5);
    ran.mActive = false;
    {
        cVNNetMessage status;
        status.AppendDataBufferUBYTE(1);
        int position = 1;
        for (int i = 0; i < cScheduledEventManager::kNumberOfEvents; ++i)
            (i == 5 ? ran : UnitEvent(i)).PackMessage(status, position);
        SendToUnit(M_ALL_SET_CURRENT_STORE, status);
    }
    EXPECT_TRUE(WaitUntil([&] { return mBackend->Row(5)->isActiveString() == QStringLiteral("Inactive"); }));

    // Numbers outside 0 to 49 are refused and send nothing.
    mBackend->updateEvent(50, true, false, true, true, true, true, true, true, true, 1, -1, 4, false, 1, 1, 1);
    mBackend->updateEvent(-1, true, false, true, true, true, true, true, true, true, 1, -1, 4, false, 1, 1, 1);
    EXPECT_TRUE(mLog.Contains(QStringLiteral("no event 50")));
    EXPECT_TRUE(mLog.Contains(QStringLiteral("no event -1")));
    EXPECT_EQ(mBackend->Row(50), nullptr);
    EXPECT_EQ(mBackend->Row(-1), nullptr);
}

TEST_F(ScheduledEventsBackendTest, ThePickersAnswerSelectsAPresetOrATrack)
{
    MakeUnit();
    MakeBackend();
    QSignalSpy scenes(mBackend, &cScheduledEventsManagerBackend::sceneSelected);
    QSignalSpy tracks(mBackend, &cScheduledEventsManagerBackend::trackSelected);
    mBackend->gridItemChosen(cScheduledEventsManagerBackend::kSceneGrid, 42, 0);
    mBackend->gridItemChosen(cScheduledEventsManagerBackend::kTrackGrid, 7, 0);
    ASSERT_EQ(scenes.count(), 1);
    EXPECT_EQ(scenes[0][0].toInt(), 42);
    ASSERT_EQ(tracks.count(), 1);
    EXPECT_EQ(tracks[0][0].toInt(), 7);

    // The scene picker: every scene selectable, the current one marked, no "None".
    std::unique_ptr<cGridSelectionTabsBackend> grid(mBackend->createSceneGridSelection(75));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->title(), QStringLiteral("Select Preset"));
    EXPECT_EQ(grid->gridType(), 1);
    EXPECT_FALSE(grid->hasTopLevelChoice());
    EXPECT_EQ(grid->initialTab(), 1);
    ASSERT_EQ(grid->Grids().size(), 10);
    EXPECT_EQ(grid->resultObject(), mBackend);
    for (const cGridSelectionBackendItem* item : grid->Grids()[1]->Items()) {
        EXPECT_TRUE(item->selectable());
        EXPECT_EQ(item->highlighted(), item->param1() == 75);
    }
    std::unique_ptr<cGridSelectionTabsBackend> trackGrid(mBackend->createTrackGridSelection(3));
    ASSERT_NE(trackGrid, nullptr);
    EXPECT_EQ(trackGrid->gridType(), 0);
    EXPECT_EQ(trackGrid->title(), QStringLiteral("Select track"));
}

} // namespace
