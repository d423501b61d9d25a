// Scheduled events: the event record (both versions, damaged and short records), the manager's
// cells, status and single writes, and its scheduling on an injected unit clock, with recording
// stand-ins for the scene engine and the playback manager behind the manager's own links.
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"

#include "Common/ScheduledEvents/ScheduledEvent.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <QtCore/QDateTime>

#include <array>
#include <string>
#include <vector>

namespace {

using vntest::cBlockTestBench;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::tBytes;

using M = cScheduledEventManager;

// Packs through the event's own code, so the tests below use it both to build messages and to form
// expected replies. The byte layout itself is pinned separately, against literal bytes, in
// PacksVersionTwoByteForByte.
tBytes Record(const cScheduledEvent& event)
{
    cVNNetMessage message;
    event.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

// Only the data buffer is filled, so the message is exactly as long as the bytes given. That is
// what lets the read cases present short and empty records.
cVNNetMessage MessageOf(const tBytes& bytes)
{
    cVNNetMessage message;
    for (UBYTE byte : bytes)
        message.AppendDataBufferUBYTE(byte);
    return message;
}

/// An active event at h:m:s on the days given (Monday 0).
cScheduledEvent Event(int type, UWORD sceneOrTrack, int h, int m, int s, std::vector<int> days = {0}, bool once = false)
{
    // The channel is not a parameter: it stays at the default of 4 unless a test sets it
    // afterwards.
    cScheduledEvent event;
    event.mActive = true;
    event.mOnce = once;
    event.mEventType = type;
    event.mSceneOrTrack = sceneOrTrack;
    // Days index the array directly and are not checked, so they must be 0 to 6.
    for (int d : days)
        event.mDays[d] = true;
    // The time is cast but not limited, which lets the schedule table build events at hour 24,
    // minute 60 or second 60.
    event.mHour = UBYTE(h);
    event.mMinute = UBYTE(m);
    event.mSecond = UBYTE(s);
    return event;
}

// ---- The record ----

TEST(ScheduledEventRecord, PacksVersionTwoByteForByte)
{
    cScheduledEvent event = Event(2, 0x0102, 7, 5, 9, {0, 2, 6}, true);
    event.mChannel = 3;
    // Byte by byte: version 2, active, once, type 2, the scene or track high byte first (0x0102
    // gives 01 02), channel 3, seven day flags from Monday (days 0, 2 and 6 give 1 0 1 0 0 0 1),
    // then hour, minute and second. That makes 1 + 3 + 2 + 1 + 7 + 3 = 17 bytes.
    EXPECT_EQ(Record(event), (tBytes{2, 1, 1, 2, 0x01, 0x02, 3, 1, 0, 1, 0, 0, 0, 1, 7, 5, 9}));
    EXPECT_EQ(Record(cScheduledEvent()), (tBytes{2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    cScheduledEvent back;
    // The position goes in as the place to read from and comes out just behind the record, which
    // is how several records can be read one after another from one message.
    int position = 0;
    ASSERT_TRUE(back.FromMessage(MessageOf(Record(event)), position));
    EXPECT_EQ(position, 17);
    EXPECT_EQ(back, event);
}

// One read into an event that already holds channel 1 and hour 23. The expected channel and hour
// tell a field that was read from one that was left alone.
struct sReadCase
{
    const char* what;
    tBytes bytes;
    bool read;
    int position; // after the read
    int channel;  // of an event that held channel 1
    UBYTE hour;   // of an event that held hour 23
    // Null when no report is expected. In that case no logger is created and the log is not looked
    // at.
    const char* report;
};

class ScheduledEventReads : public ::testing::TestWithParam<sReadCase>
{
};

TEST_P(ScheduledEventReads, FromMessage)
{
    const sReadCase& c = GetParam();
    // The logger must exist before the read to catch its report, and it must outlive the read to
    // be asked about it, hence a pointer in the outer scope.
    std::unique_ptr<cRecordingEventLogger> log;
    if (c.report)
        log = std::make_unique<cRecordingEventLogger>();
    cScheduledEvent event;
    // Channel 1 is neither the default 4 nor the 3 in the version 2 record, and hour 23 is not the
    // 6 in the records. A refused read must leave 1 and 23, while a version 1 read gives hour 6
    // but keeps channel 1.
    event.mChannel = 1;
    event.mHour = 23;
    int position = 0;
    EXPECT_EQ(event.FromMessage(MessageOf(c.bytes), position), c.read) << c.what;
    EXPECT_EQ(position, c.position) << c.what;
    EXPECT_EQ(event.mChannel, c.channel) << c.what;
    EXPECT_EQ(event.mHour, c.hour) << c.what;
    if (c.report) {
        EXPECT_TRUE(log->Contains(c.report)) << c.what;
    }
}

// A version 1 record is 16 bytes, the version 2 record without its channel byte. Refusals differ
// in the position they leave: an unknown version has consumed its version byte and leaves 1, a
// record cut short leaves 0. The cases are named by index because test names may not contain the
// spaces and punctuation of the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduledEventReads,
    ::testing::Values(
        sReadCase{"version 2", {2, 1, 0, 1, 0, 5, 3, 1, 1, 1, 1, 1, 1, 1, 6, 30, 0}, true, 17, 3, 6, nullptr},
        sReadCase{
            "version 1 keeps the channel", {1, 1, 0, 1, 0, 5, 1, 1, 1, 1, 1, 1, 1, 6, 30, 0}, true, 16, 1, 6, nullptr},
        sReadCase{"version 3: only the version byte is consumed",
                  {3, 1, 0, 1, 0, 5, 3, 1, 1, 1, 1, 1, 1, 1, 6, 30, 0},
                  false,
                  1,
                  1,
                  23,
                  "Version Mismatch"},
        // Reading on would run past the message: the record is refused and nothing changes.
        sReadCase{
            "version 2 cut short", {2, 1, 0, 1, 0, 5, 3, 1, 1, 1, 1, 1, 1, 1, 6, 30}, false, 0, 1, 23, "cut short"},
        sReadCase{"version 1 cut short", {1, 1, 0}, false, 0, 1, 23, "cut short"},
        sReadCase{"nothing at all", {}, false, 0, 1, 23, "missing"}),
    [](const ::testing::TestParamInfo<sReadCase>& info) { return "Case" + std::to_string(info.index); });

// ---- The manager ----

/// A manager on a store with 8-byte cells as the unit has them, the unit's clock set by the test
/// (a Monday), and the scene engine and playback manager as recording objects under their names.
class ScheduledEventManagerTest : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        OpenStore(true);
        cPollLockGuard lock;
        mDriver = std::make_unique<cZynqDateTimeDriver>();
        // The clock calls back for the time at each reading, so changing mNowMs is enough to move
        // it. The callback captures the fixture, which therefore has to outlive the driver's use
        // of it.
        mDriver->Clock().SetHostClock([this] { return mNowMs; });
    }
    void TearDown() override
    {
        // The manager goes first because it was given a plain pointer to the driver.
        mManager.reset();
        cPollLockGuard lock;
        mDriver.reset();
    }

    void Make()
    {
        // The editor is subscribed to all fifty event parameters, so every record the manager
        // informs afterwards shows up in mEditor and can be counted by EventMessages.
        mManager = MakeNetObject<M>(M::kName, *mStore, mDriver.get());
        Deliver();
        for (UWORD i = 0; i < M::kNumberOfEvents; ++i)
            Subscribe(*mManager, mEditor, UWORD(M::PARAM_EVENT + i));
    }
    /// Destroys the manager and the store and opens them again, as a unit restarts.
    void Restart()
    {
        // The manager is built on the store, so it has to be gone before the store closes. The
        // driver and the recording objects stay: the clock runs on, and Recalls still includes
        // what was recalled before the restart.
        mManager.reset();
        Deliver();
        CloseStore();
        OpenStore(true);
        Make();
    }
    void SetClock(int day, int h, int m, int s)
    {
        // 14 December 2026 is a Monday, so day 0 is Monday, day 1 Tuesday and day 7 the next
        // Monday. The manager is not told of the change; it meets the new time at its next pass.
        // The hour, minute and second must form a valid QTime.
        mNowMs = QDateTime(QDate(2026, 12, 14).addDays(day), QTime(h, m, s), Qt::LocalTime).toMSecsSinceEpoch();
    }
    /// One pass of the scheduler: 25 ticks.
    void Pass()
    {
        for (int t = 0; t < M::kTicksPerPass; ++t)
            Tick();
    }
    // Written in the name of mOther, so that mEditor, as another subscriber, hears the change. The
    // writer itself gets no echo.
    void Write(int index, const tBytes& record) { Send(*mManager, UWORD(M::PARAM_EVENT + index), record, mOther); }
    void Write(int index, const cScheduledEvent& event) { Write(index, Record(event)); }
    // Each payload is the scene number in two bytes, high byte first, so scene 5 reads {0, 5}.
    std::vector<tBytes> Recalls() const { return Values(mScenes, 4096); }
    tBytes StatusWith(const std::vector<std::pair<int, tBytes>>& records) const
    {
        // A status is version byte 1 followed by the fifty records in index order. Records not
        // replaced are packed from what the manager holds now, so they count as unchanged when the
        // status is sent back. A replacement may have another length or version, which is how the
        // damaged blocks are made.
        tBytes status{1};
        for (int i = 0; i < M::kNumberOfEvents; ++i) {
            tBytes record = Record(mManager->GetEvent(i));
            for (const auto& change : records)
                if (change.first == i)
                    record = change.second;
            status.insert(status.end(), record.begin(), record.end());
        }
        return status;
    }
    // Counts everything the editor has heard since the fixture began, ordinary writes included, so
    // tests compare it with a count taken earlier.
    int EventMessages() const
    {
        int count = 0;
        for (UWORD method : Methods(mEditor))
            count += method >= M::PARAM_EVENT && method < M::PARAM_EVENT + M::kNumberOfEvents;
        return count;
    }

    // Monday 10:00:00 is the time for tests that make the manager without setting the clock first.
    qint64 mNowMs = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    std::unique_ptr<cDateTimeDriver> mDriver;
    // The manager's links find these two by name, so the names must match those it uses for the
    // scene engine and the playback manager.
    cRecordingNetObject mScenes{"Unit Scene Manager", 8};
    cRecordingNetObject mPlayback{"Playback Manager", 16};
    tNetObjectPtr<M> mManager;
};

TEST_F(ScheduledEventManagerTest, AFreshStoreHoldsFiftyInactiveDefaultEventsInItsCells)
{
    Make();
    for (int i = 0; i < M::kNumberOfEvents; ++i)
        EXPECT_EQ(mManager->GetEvent(i), cScheduledEvent()) << i;
    EXPECT_EQ(mManager->GetEvent(3).mChannel, 4);
    EXPECT_EQ(mManager->PendingIndex(), -1);

    Send(*mManager, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    const std::vector<tBytes> replies = Values(mEditor, M_REPLY_OK);
    ASSERT_EQ(replies.size(), 1u);
    // One version byte and fifty records of 17 bytes: 1 + 50 * 17 = 851. The last record therefore
    // starts at 1 + 17 * 49 = 834.
    ASSERT_EQ(replies[0].size(), 851u);
    EXPECT_EQ(replies[0][0], 1);
    EXPECT_EQ(tBytes(replies[0].begin() + 1 + 17 * 49, replies[0].end()), Record(cScheduledEvent()));

    // Start sentinel, then one 28-byte cell per event at its 8-byte place, then the end
    // sentinel; a written event shows in its cell in the unit's own form.
    cScheduledEvent event = Event(2, 0x0203, 13, 14, 15, {1, 6}, true);
    event.mChannel = 2;
    Write(1, event);
    // Manager first, then store, so that the file is looked at only after both have let go of it.
    mManager.reset();
    CloseStore();
    EXPECT_EQ(FileBytes(0, 2), (tBytes{0xCC, 0xAB}));
    // Cells lie 32 bytes apart, 28 rounded up to a multiple of 8, so event 1 is at 8 + 32 = 40 and
    // the end sentinel at 8 + 50 * 32 = 1608. Unlike the message, the cell is low byte first with
    // padding: active, once, two padding bytes, type in four bytes, 0x0203 as 03 02, two padding
    // bytes, channel in four, seven days, the time, and two padding bytes.
    const tBytes cell = FileBytes(8 + 32, 28);
    EXPECT_EQ(cell,
              (tBytes{1, 1, 0, 0, 2, 0, 0, 0, 0x03, 0x02, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 13, 14, 15, 0, 0}));
    EXPECT_EQ(FileBytes(8 + 50 * 32, 2), (tBytes{0xE1, 0x1E}));
    OpenStore(true);
    Make();
    EXPECT_EQ(mManager->GetEvent(1), event) << "kept across a restart";
}

TEST_F(ScheduledEventManagerTest, LinksItsOutputsToTheSceneEngineAndThePlaybackManager)
{
    SetClock(0, 10, 0, 0);
    Make();
    cScheduledEvent track = Event(2, 7, 10, 0, 2);
    track.mChannel = 3;
    // One event of each known type, a second apart. Type 1 recalls a scene, type 2 sends channel
    // and track to the playback manager as {3, 0, 7}, and type 3 shows here as a report in the
    // log.
    Write(0, Event(1, 5, 10, 0, 1));
    Write(1, track);
    Write(2, Event(3, 0, 10, 0, 3));
    cRecordingEventLogger log;
    for (int s = 1; s <= 3; ++s) {
        SetClock(0, 10, 0, s);
        Pass();
    }
    EXPECT_EQ(Recalls(), (std::vector<tBytes>{{0, 5}}));
    EXPECT_EQ(Values(mPlayback, 4102), (std::vector<tBytes>{{3, 0, 7}}));
    EXPECT_TRUE(log.Contains(M::kEmailText));
}

struct sScheduleCase
{
    const char* what;
    // Index and event, written in the order listed. The equal-times case writes index 9 before
    // index 3 to show that the index decides and not the order of writing.
    std::vector<std::pair<int, cScheduledEvent>> events;
    int startDay, startH, startM, startS;
    // Clock settings (day, h, m, s), one pass each.
    std::vector<std::array<int, 4>> clock;
    std::vector<UWORD> recalls; // scenes recalled, in order
};

class ScheduledEventRuns : public ScheduledEventManagerTest, public ::testing::WithParamInterface<sScheduleCase>
{
};

TEST_P(ScheduledEventRuns, OnTheUnitClock)
{
    const sScheduleCase& c = GetParam();
    // The clock is set before the manager exists and before the writes, because an event is chosen
    // relative to the time at that moment: one at 09:00:00 written at 10:00:00 is already past.
    SetClock(c.startDay, c.startH, c.startM, c.startS);
    Make();
    for (const auto& event : c.events)
        Write(event.first, event.second);
    for (const auto& at : c.clock) {
        SetClock(at[0], at[1], at[2], at[3]);
        Pass();
    }
    std::vector<tBytes> expected;
    for (UWORD scene : c.recalls)
        expected.push_back(vntest::Word(scene));
    // Compares the whole list, so a missing recall, an extra one and a wrong order all fail.
    EXPECT_EQ(Recalls(), expected) << c.what;
}

// In the jump case the event of 10:00:05 is pending when the clock reaches 10:20:00, so it runs
// late. The search then goes on from 10:20:00, which skips 10:00:06 and 10:00:07 and finds
// 10:30:00, giving scenes 1 and 4. In the case of the clock going back, the event runs at
// 10:00:05, is found again at 10:00:02 and runs a second time. Minute 60 is not carried over:
// 10:60:00 does not run at 11:00:00.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduledEventRuns,
    ::testing::Values(
        sScheduleCase{"an event at the current second is chosen and runs in a later second",
                      {{4, Event(1, 40, 10, 0, 0)}}, 0, 10, 0, 0, {{0, 10, 0, 0}, {0, 10, 0, 1}}, {40}},
        sScheduleCase{"nothing runs before its time, and once only",
                      {{0, Event(1, 1, 10, 0, 5)}}, 0, 10, 0, 0,
                      {{0, 10, 0, 3}, {0, 10, 0, 4}, {0, 10, 0, 5}, {0, 10, 0, 6}, {0, 10, 0, 7}}, {1}},
        sScheduleCase{"equal times: only the lower index runs",
                      {{9, Event(1, 9, 10, 0, 5)}, {3, Event(1, 3, 10, 0, 5)}}, 0, 10, 0, 0,
                      {{0, 10, 0, 5}, {0, 10, 0, 6}, {0, 10, 0, 7}}, {3}},
        sScheduleCase{"a jump forward past several events runs only the first",
                      {{0, Event(1, 1, 10, 0, 5)}, {1, Event(1, 2, 10, 0, 6)}, {2, Event(1, 3, 10, 0, 7)},
                       {3, Event(1, 4, 10, 30, 0)}},
                      0, 10, 0, 0, {{0, 10, 20, 0}, {0, 10, 20, 1}, {0, 10, 30, 0}}, {1, 4}},
        sScheduleCase{"the clock going back finds the event again",
                      {{0, Event(1, 1, 10, 0, 5)}}, 0, 10, 0, 0,
                      {{0, 10, 0, 5}, {0, 10, 0, 2}, {0, 10, 0, 5}}, {1, 1}},
        sScheduleCase{"another day's event waits for its day",
                      {{0, Event(1, 11, 0, 0, 5, {1})}}, 0, 23, 59, 58,
                      {{0, 23, 59, 59}, {1, 0, 0, 1}, {1, 0, 0, 5}}, {11}},
        sScheduleCase{"an event on no day of today does not run",
                      {{0, Event(1, 11, 10, 0, 5, {2, 3})}}, 0, 10, 0, 0, {{0, 10, 0, 5}, {0, 10, 0, 6}}, {}},
        sScheduleCase{"an inactive event does not run",
                      {{0, [] { cScheduledEvent e = Event(1, 11, 10, 0, 5); e.mActive = false; return e; }()}},
                      0, 10, 0, 0, {{0, 10, 0, 5}, {0, 10, 0, 6}}, {}},
        sScheduleCase{"hour 24, minute 60 and second 60 never run",
                      {{0, Event(1, 1, 24, 0, 0)}, {1, Event(1, 2, 10, 60, 0)}, {2, Event(1, 3, 10, 0, 60)}},
                      0, 10, 0, 0, {{0, 11, 0, 0}, {0, 23, 59, 59}, {1, 0, 0, 0}, {1, 0, 0, 1}}, {}},
        sScheduleCase{"a passed time does not run afterwards",
                      {{0, Event(1, 1, 9, 0, 0)}}, 0, 10, 0, 0, {{0, 10, 0, 1}, {0, 10, 0, 2}}, {}},
        sScheduleCase{"every day: runs today and again tomorrow",
                      {{0, Event(1, 6, 10, 0, 5, {0, 1, 2, 3, 4, 5, 6})}}, 0, 10, 0, 0,
                      {{0, 10, 0, 5}, {0, 10, 0, 6}, {1, 0, 0, 0}, {1, 10, 0, 5}}, {6, 6}}),
    [](const ::testing::TestParamInfo<sScheduleCase>& info) { return "Case" + std::to_string(info.index); });

// An event runs only on its days, whatever the clock does in between: a pending event belongs to
// the date it was chosen for, and a pass on another date chooses again.
struct sDayCase
{
    const char* what;
    cScheduledEvent event;
    std::array<int, 4> start;              // day, h, m, s
    std::vector<std::array<int, 4>> clock; // one pass each
    // Recalls count events of type 1 and plays those of type 2. Both are checked in each case, so
    // an event sent to the wrong output fails too.
    size_t recalls;
    size_t plays;
};

class ScheduledEventDays : public ScheduledEventManagerTest, public ::testing::WithParamInterface<sDayCase>
{
};

TEST_P(ScheduledEventDays, RunOnlyOnTheirDays)
{
    const sDayCase& c = GetParam();
    SetClock(c.start[0], c.start[1], c.start[2], c.start[3]);
    Make();
    Write(0, c.event);
    for (const auto& at : c.clock) {
        SetClock(at[0], at[1], at[2], at[3]);
        Pass();
    }
    EXPECT_EQ(Recalls().size(), c.recalls) << c.what;
    EXPECT_EQ(Values(mPlayback, 4102).size(), c.plays) << c.what;
}

// Lateness is forgiven within a date but not across dates. In the second case the event is pending
// for Tuesday 23:59:59, but the first pass comes on Wednesday at 00:00:00, so it is dropped, and
// 23:59:59 on Wednesday does not revive it. In the last case the date has changed as well, but the
// new choice at 10:00:00 on the next Monday includes the current second, so the event runs once.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduledEventDays,
    ::testing::Values(
        sDayCase{"a Monday-only recall chosen on Monday 08:00 waits over Tuesday for the next Monday",
                 Event(1, 7, 10, 0, 0, {0}),
                 {0, 8, 0, 0},
                 {{1, 9, 59, 57}, {1, 10, 0, 0}, {1, 10, 0, 1}, {1, 23, 0, 0}, {7, 9, 59, 59}, {7, 10, 0, 0}},
                 1,
                 0},
        sDayCase{"a Monday-and-Tuesday track whose second the passes missed does not run on Wednesday",
                 Event(2, 4, 23, 59, 59, {0, 1}),
                 {1, 23, 59, 58},
                 {{2, 0, 0, 0}, {2, 12, 0, 0}, {2, 23, 59, 59}, {3, 0, 0, 0}},
                 0,
                 0},
        sDayCase{"a Tuesday track chosen at the stroke of its time runs on Tuesday",
                 Event(2, 4, 23, 59, 59, {1}),
                 {1, 23, 59, 58},
                 {{1, 23, 59, 59}, {2, 23, 59, 59}},
                 0,
                 1},
        sDayCase{"a clock set back to the day before does not run tomorrow's event",
                 Event(1, 7, 10, 0, 0, {1}),
                 {1, 8, 0, 0},
                 {{0, 9, 59, 59}, {0, 10, 0, 0}, {0, 10, 0, 1}},
                 0,
                 0},
        sDayCase{"a clock set a week on runs the event of that weekday once",
                 Event(1, 7, 10, 0, 0, {0}),
                 {0, 8, 0, 0},
                 {{7, 10, 0, 0}, {7, 10, 0, 1}, {8, 10, 0, 0}},
                 1,
                 0}),
    [](const ::testing::TestParamInfo<sDayCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ScheduledEventManagerTest, PassesRunEveryTwentyFifthTickAtMostOnceASecond)
{
    SetClock(0, 10, 0, 0);
    Make();
    Write(0, Event(1, 1, 10, 0, 1));
    // The clock already stands at the event's time, so the tick count alone holds the event back.
    SetClock(0, 10, 0, 1);
    for (int t = 0; t < M::kTicksPerPass - 1; ++t)
        Tick();
    EXPECT_TRUE(Recalls().empty()) << "24 ticks are no pass";
    Tick();
    EXPECT_EQ(Recalls().size(), 1u);
}

TEST_F(ScheduledEventManagerTest, TheTickScanPassesTheManagerByWhileNoEventIsActive)
{
    // Fifty inactive events: no pass has work, so the manager does not keep the tick running.
    SetClock(0, 10, 0, 0);
    Make();
    Tick();
    EXPECT_FALSE(mManager->TakeTickDue());
    // An active once event brings the passes back; it runs, deactivates, and the manager rests.
    Write(5, Event(1, 12, 10, 0, 2, {0}, true));
    SetClock(0, 10, 0, 2);
    Pass();
    EXPECT_EQ(Recalls(), (std::vector<tBytes>{{0, 12}}));
    Tick();
    EXPECT_FALSE(mManager->TakeTickDue());
    // An active weekly event keeps them going.
    Write(6, Event(1, 13, 11, 0, 0, {0, 1, 2, 3, 4, 5, 6}, false));
    // The event at 11:00:00 is not due in this pass. Being active is enough to keep the passes
    // wanted.
    Pass();
    EXPECT_TRUE(mManager->TakeTickDue());
}

TEST_F(ScheduledEventManagerTest, AOnceEventDeactivatesInformsAndStaysInactiveAfterARestart)
{
    SetClock(0, 10, 0, 0);
    Make();
    Write(5, Event(1, 12, 10, 0, 2, {0}, true));
    // Counted before the run because the write above has already informed the editor once.
    const size_t before = Values(mEditor, M::PARAM_EVENT + 5).size();
    SetClock(0, 10, 0, 2);
    Pass();
    EXPECT_EQ(Recalls(), (std::vector<tBytes>{{0, 12}}));
    const std::vector<tBytes> informed = Values(mEditor, M::PARAM_EVENT + 5);
    ASSERT_EQ(informed.size(), before + 1);
    // Byte 1 of the record is the active flag.
    EXPECT_EQ(informed.back()[1], 0) << "the record shows the event inactive";
    EXPECT_FALSE(mManager->GetEvent(5).mActive);

    Restart();
    // The clock is put back before the event's time on purpose. An event still active would be
    // chosen again here and run at 10:00:02, making a second recall; the one counted below dates
    // from before the restart.
    SetClock(0, 10, 0, 1);
    Pass();
    SetClock(0, 10, 0, 2);
    Pass();
    EXPECT_EQ(Recalls().size(), 1u);
    EXPECT_FALSE(mManager->GetEvent(5).mActive);
}

TEST_F(ScheduledEventManagerTest, AOnceEventOfAnUnknownTypeSendsNothingButDeactivates)
{
    Make();
    // The write accepts type 9 and keeps it as it is; the type matters only when the event runs.
    Write(0, Event(9, 12, 10, 0, 2, {0}, true));
    SetClock(0, 10, 0, 2);
    Pass();
    EXPECT_TRUE(Recalls().empty());
    EXPECT_TRUE(Values(mPlayback, 4102).empty());
    EXPECT_FALSE(mManager->GetEvent(0).mActive);
    EXPECT_EQ(mManager->GetEvent(0).mEventType, 9);
}

TEST_F(ScheduledEventManagerTest, SingleWritesInformTheOtherSubscribersAndVersionOneKeepsTheChannel)
{
    Make();
    cScheduledEvent event = Event(2, 3, 8, 0, 0);
    event.mChannel = 1;
    Write(2, event);
    EXPECT_EQ(mManager->GetEvent(2), event);
    EXPECT_EQ(Values(mEditor, M::PARAM_EVENT + 2).back(), Record(event));
    EXPECT_EQ(mOther.CountReceived(M::PARAM_EVENT + 2), 0) << "not echoed to the writer";

    tBytes version1 = Record(event);
    // Byte 6 is the channel, the one byte that version 1 lacks. Byte 5 is the low byte of the
    // track.
    version1.erase(version1.begin() + 6);
    version1[0] = 1;
    version1[4 + 1] = 9; // track 9
    Write(2, version1);
    EXPECT_EQ(mManager->GetEvent(2).mSceneOrTrack, 9);
    // A single write is read over the stored event, so a field missing from the record keeps its
    // stored value, here channel 1. A status treats the same record differently, as
    // AVersionOneRecordInAStatusTakesTheDefaultChannel shows.
    EXPECT_EQ(mManager->GetEvent(2).mChannel, 1);
}

TEST_F(ScheduledEventManagerTest, DamagedSingleWritesChangeNothingAndAreNotPassedOn)
{
    Make();
    cRecordingEventLogger log;
    const cScheduledEvent event = Event(1, 3, 8, 0, 0);
    Write(4, event);
    const int informed = EventMessages();
    // The refused records carry scene 99 and hour 9, so taking over even part of one would make
    // event 4 differ from what was written first.
    tBytes bad = Record(Event(1, 99, 9, 0, 0));
    bad[0] = 7;
    Write(4, bad);
    tBytes shortRecord = Record(Event(1, 99, 9, 0, 0));
    shortRecord.resize(12);
    Write(4, shortRecord);
    Write(4, tBytes{});
    EXPECT_EQ(mManager->GetEvent(4), event);
    EXPECT_EQ(EventMessages(), informed) << "a refused record is not passed to the other subscribers";
    EXPECT_TRUE(log.Contains("Version Mismatch"));
}

TEST_F(ScheduledEventManagerTest, AStatusChangingOnlyEventSevenSendsOneMessage)
{
    Make();
    const int before = EventMessages();
    const cScheduledEvent event = Event(1, 70, 12, 0, 0);
    // The other 49 records equal what is stored and send nothing: messages follow changes, not the
    // records received.
    Send(*mManager, M_ALL_SET_CURRENT_STORE, StatusWith({{7, Record(event)}}), mOther);
    EXPECT_EQ(EventMessages(), before + 1);
    EXPECT_EQ(Methods(mEditor).back(), M::PARAM_EVENT + 7);
    EXPECT_EQ(mManager->GetEvent(7), event);
    // Event 7 is the only active one, and 12:00:00 on Monday still lies ahead of the clock at
    // 10:00:00.
    EXPECT_EQ(mManager->PendingIndex(), 7) << "searched again after the status";
}

TEST_F(ScheduledEventManagerTest, AVersionOneRecordInAStatusTakesTheDefaultChannel)
{
    Make();
    cScheduledEvent event = Event(2, 3, 8, 0, 0);
    event.mChannel = 1;
    Write(2, event);
    tBytes version1 = Record(event);
    version1.erase(version1.begin() + 6);
    version1[0] = 1;
    // This status is 1 + 49 * 17 + 16 = 850 bytes long and is accepted, while a status of 850
    // bytes with only version 2 records is refused as cut. The length can therefore be judged only
    // record by record, not against a fixed 851.
    Send(*mManager, M_ALL_SET_CURRENT_STORE, StatusWith({{2, version1}}), mOther);
    EXPECT_EQ(mManager->GetEvent(2).mChannel, 4);
    EXPECT_EQ(mManager->GetEvent(2).mSceneOrTrack, 3);
}

TEST_F(ScheduledEventManagerTest, DamagedStatusBlocksAreRefusedWhole)
{
    Make();
    const cScheduledEvent kept = Event(1, 1, 8, 0, 0);
    Write(10, kept);
    cRecordingEventLogger log;
    const int before = EventMessages();

    // A record of an unknown version in the middle would shift every later record: nothing of
    // the block may be taken, not even the good records before it.
    tBytes badVersion = Record(Event(1, 2, 9, 0, 0));
    badVersion[0] = 3;
    // Event 0 comes first in the block and is good. If records were stored as they are read, it
    // would already be changed when the bad record 20 turns up, which the check of event 0 below
    // would show.
    const tBytes damaged = StatusWith({{0, Record(Event(1, 5, 9, 0, 0))}, {20, badVersion}});
    Send(*mManager, M_ALL_SET_CURRENT_STORE, damaged, mOther);
    tBytes cut = StatusWith({{0, Record(Event(1, 5, 9, 0, 0))}});
    // One byte less than 851, so it is the last record that falls short.
    cut.resize(850);
    Send(*mManager, M_ALL_SET_CURRENT_STORE, cut, mOther);
    tBytes version2 = StatusWith({{0, Record(Event(1, 5, 9, 0, 0))}});
    // This is the version of the whole status, separate from the version byte in each record.
    version2[0] = 2;
    Send(*mManager, M_ALL_SET_CURRENT_STORE, version2, mOther);
    Send(*mManager, M_ALL_SET_CURRENT_STORE, {}, mOther);

    EXPECT_EQ(EventMessages(), before);
    EXPECT_EQ(mManager->GetEvent(0), cScheduledEvent());
    EXPECT_EQ(mManager->GetEvent(10), kept);
    EXPECT_TRUE(log.Contains("Version number mismatch, Version  = 2"));
    EXPECT_TRUE(log.Contains("status refused"));
}

TEST_F(ScheduledEventManagerTest, ANewSubscriberIsSentTheEventRecord)
{
    Make();
    const cScheduledEvent event = Event(1, 77, 6, 5, 4);
    // Event 49 is the last index, so this also covers the upper end of the event parameters. The
    // write comes before the subscription, so the record received is the one sent on subscribing
    // and not one informed by the write.
    Write(49, event);
    cRecordingNetObject late("Late Editor", 8);
    Subscribe(*mManager, late, M::PARAM_EVENT + 49, true);
    EXPECT_EQ(Values(late, M::PARAM_EVENT + 49), (std::vector<tBytes>{Record(event)}));
}

} // namespace
