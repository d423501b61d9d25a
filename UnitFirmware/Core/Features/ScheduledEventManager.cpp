/*
 * Runs stored timed events: each event lives in a fixed-size cell of the storage record, and tick
 * passes compare the clock with the one event chosen as next for today. When that event is due, a
 * scene recall or track start goes out through the links made at construction, and the search
 * starts again. Edits by message and whole-status writes change the cells and then rescan, so the
 * pending choice follows the stored events. Cells must be allocated, and filled if the record was
 * not accepted, before the first scan.
 */
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"

#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstring>

namespace {

// The event's in-memory form in its cell: active, once, 2 padding bytes, type (32 bits), scene
// or track (16 bits), 2 padding bytes, channel (32 bits), seven day flags, hour, minute, second,
// 2 padding bytes.
constexpr int kActiveAt = 0;
constexpr int kOnceAt = 1;
constexpr int kTypeAt = 4;
constexpr int kSceneOrTrackAt = 8;
constexpr int kChannelAt = 12;
// Seven one-byte flags from 16 occupy bytes 16 to 22, which puts the hour at 23.
constexpr int kDaysAt = 16;
constexpr int kHourAt = 23;
constexpr int kMinuteAt = 24;
constexpr int kSecondAt = 25;

constexpr const char* kSceneManagerName = "Unit Scene Manager";
constexpr UWORD kSceneRecall = 4096;
constexpr const char* kPlaybackManagerName = "Playback Manager";
constexpr UWORD kPlayRequest = 4102;

// Copying bytes avoids reading a wider type through a UBYTE pointer. The type given must have the
// width the field has in the cell, and Store must use the same one.
template <typename tValue>
tValue Load(const UBYTE* cell, int at)
{
    tValue value{};
    std::memcpy(&value, cell + at, sizeof value);
    return value;
}

template <typename tValue>
void Store(UBYTE* cell, int at, tValue value)
{
    std::memcpy(cell + at, &value, sizeof value);
}

} // namespace

cScheduledEventManager::cScheduledEventManager(const char* name, cNonVolatileStorageManager& storage,
                                               cDateTimeDriver* clock)
    : cNetObject(name, kNumberOfParameters, true, false)
    , mClock(clock)
    , mRecord(storage, kStartSentinel, kEndSentinel)
{
    // The passes run only while an event is active (FindNextEventToday asks for the ticks).
    SetTicksOnRequest();
    // Allocation comes before Close, and the cells are then used by index for the life of the
    // object.
    for (UBYTE*& cell : mEventCells)
        cell = mRecord.AllocateBytes(kCellBytes);
    // If Close returns false the cells' contents are not used: each gets a default event, and only
    // then are the sentinels written.
    if (!mRecord.Close()) {
        for (int i = 0; i < kNumberOfEvents; ++i)
            SetEvent(i, cScheduledEvent());
        mRecord.WriteSentinels();
    }
    CreateAssignments();
    Rescan();
}

cScheduledEventManager::~cScheduledEventManager()
{
    Unregister();
}

// Unpacks a copy, so changing the result has no effect until SetEvent stores it. An index out of
// range gives a default event.
cScheduledEvent cScheduledEventManager::GetEvent(int index) const
{
    cScheduledEvent event;
    if (index < 0 || index >= kNumberOfEvents)
        return event;
    const UBYTE* cell = mEventCells[index];
    event.mActive = cell[kActiveAt] != 0;
    event.mOnce = cell[kOnceAt] != 0;
    event.mEventType = Load<int32_t>(cell, kTypeAt);
    event.mSceneOrTrack = Load<UWORD>(cell, kSceneOrTrackAt);
    event.mChannel = Load<int32_t>(cell, kChannelAt);
    for (int d = 0; d < cScheduledEvent::kDays; ++d)
        event.mDays[d] = cell[kDaysAt + d] != 0;
    event.mHour = cell[kHourAt];
    event.mMinute = cell[kMinuteAt];
    event.mSecond = cell[kSecondAt];
    return event;
}

// Does not check the index; callers pass one already in range. It does not rescan either, so the
// caller must do that once its changes are complete.
void cScheduledEventManager::SetEvent(int index, const cScheduledEvent& event)
{
    UBYTE* cell = mEventCells[index];
    // Clearing first gives the padding bytes a fixed value of zero.
    std::memset(cell, 0, kCellBytes);
    cell[kActiveAt] = event.mActive ? 1 : 0;
    cell[kOnceAt] = event.mOnce ? 1 : 0;
    Store<int32_t>(cell, kTypeAt, event.mEventType);
    Store<UWORD>(cell, kSceneOrTrackAt, event.mSceneOrTrack);
    Store<int32_t>(cell, kChannelAt, event.mChannel);
    for (int d = 0; d < cScheduledEvent::kDays; ++d)
        cell[kDaysAt + d] = event.mDays[d] ? 1 : 0;
    cell[kHourAt] = event.mHour;
    cell[kMinuteAt] = event.mMinute;
    cell[kSecondAt] = event.mSecond;
}

// Links the two action parameters to their receivers; ActionEvent sends on these same parameters.
// Without a system builder no links are requested.
void cScheduledEventManager::CreateAssignments()
{
    if (!gSystemBuilder)
        return;
    const auto link = [this](UWORD parameter, const char* destination, UWORD method) {
        sParameterLinkingCommand command;
        command.SourceParam = parameter;
        command.DestParam = method;
        command.SetSourcePath(NameText());
        command.SetDestinationPath(destination);
        gSystemBuilder->AddLinkCommandToList(command, false);
    };
    link(PARAM_RECALL_SCENE, kSceneManagerName, kSceneRecall);
    link(PARAM_START_TRACK, kPlaybackManagerName, kPlayRequest);
}

// Uses the system time when there is no clock driver. Milliseconds are cut off by the integer
// division, so 12:00:05.750 becomes 12:00:05.000 and ActionTick can tell by equality that the
// second has not changed.
QDateTime cScheduledEventManager::Now() const
{
    const QDateTime now = mClock ? mClock->Clock().Now() : QDateTime::currentDateTime();
    return QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch() / 1000 * 1000, Qt::LocalTime);
}

void cScheduledEventManager::Rescan()
{
    mLastTickTime = Now();
    FindNextEventToday(mLastTickTime);
}

// Picks the earliest active event still to come on the date of now, ties going to the lowest
// index. At 10:00:00 (36000 s), with events at 09:00 (32400), 12:30 (45000) and 11:15 (40500), the
// first is passed over and 11:15 becomes pending.
void cScheduledEventManager::FindNextEventToday(const QDateTime& now)
{
    // Every change of the events comes here: without an active one the scan passes this by.
    mHasActiveEvent = false;
    // Looks at events of any weekday, not just today's, because ticks must keep coming for the
    // change of date to be noticed.
    for (int i = 0; i < kNumberOfEvents && !mHasActiveEvent; ++i) {
        const cScheduledEvent event = GetEvent(i);
        mHasActiveEvent = event.mActive && event.HasValidTime();
    }
    if (mHasActiveEvent)
        RequestOwnTick();
    mPendingIndex = -1;
    mSearchDate = now.date();
    // Qt numbers Monday 1 to Sunday 7, so flag 0 is Monday. An invalid date gives 0, hence -1, and
    // leaves nothing pending.
    mDayIndex = now.date().dayOfWeek() - 1;
    if (mDayIndex < 0 || mDayIndex >= cScheduledEvent::kDays)
        return;
    const int nowSeconds = now.time().msecsSinceStartOfDay() / 1000;
    int chosenSeconds = 0;
    for (int i = 0; i < kNumberOfEvents; ++i) {
        const cScheduledEvent event = GetEvent(i);
        if (!event.mActive || !event.mDays[mDayIndex] || !event.HasValidTime())
            continue;
        const int seconds = event.SecondsOfDay();
        // An event at exactly this second is kept, so one due now can still run.
        if (seconds < nowSeconds)
            continue;
        if (mPendingIndex < 0 || seconds < chosenSeconds) {
            mPendingIndex = i;
            chosenSeconds = seconds;
        }
    }
}

void cScheduledEventManager::ActionTick()
{
    if (!mHasActiveEvent)
        return;
    // Ticks come only on request, so the next is requested before any of the early returns below;
    // otherwise the passes would stop.
    RequestOwnTick();
    if (++mTickCounter < kTicksPerPass)
        return;
    mTickCounter = 0;
    const QDateTime now = Now();
    // Searching again from the earlier time makes events eligible once more: after a change from
    // 11:20 to 11:00, an 11:15 event can be chosen again.
    if (now < mLastTickTime)
        FindNextEventToday(now); // the clock went back
    if (now == mLastTickTime)
        return;
    mLastTickTime = now;
    // A new day, or a clock set to another date: what was pending belongs to the day it was
    // chosen for, so it is chosen again for today before anything runs.
    if (now.date() != mSearchDate)
        FindNextEventToday(now);
    if (mPendingIndex >= 0) {
        const int nowSeconds = now.time().msecsSinceStartOfDay() / 1000;
        // At or past the time, not equal to it, because a pass can miss a second: passes at 40499
        // and 40501 still run an event set for 40500.
        if (nowSeconds >= GetEvent(mPendingIndex).SecondsOfDay()) {
            ActionEvent();
            // Starting one second later keeps a repeating event from being chosen again at once.
            // After a run at 23:59:59 the search is already for the next date, so an event at
            // 00:00:00 is found.
            FindNextEventToday(now.addSecs(1));
        }
    }
}

void cScheduledEventManager::ActionEvent()
{
    const int index = mPendingIndex;
    cScheduledEvent event = GetEvent(index);
    mOutgoingMessage.SetConnectionId(0xFFFF);
    mOutgoingMessage.SetDestination(0xFFFF);
    // A type not listed sends nothing, but a once-only event is still switched off below.
    switch (event.mEventType) {
    case cScheduledEvent::ePresetRecall:
        mOutgoingMessage.SetMethod(PARAM_RECALL_SCENE);
        mOutgoingMessage.SetLength(0);
        mOutgoingMessage.AppendDataBufferUWORD(event.mSceneOrTrack);
        InformOtherObjects(mOutgoingMessage);
        break;
    case cScheduledEvent::eTrackPlayback:
        mOutgoingMessage.SetMethod(PARAM_START_TRACK);
        mOutgoingMessage.SetLength(0);
        // The channel is stored in 32 bits but sent as its low byte, ahead of the 16-bit track.
        mOutgoingMessage.AppendDataBufferUBYTE(UBYTE(event.mChannel));
        mOutgoingMessage.AppendDataBufferUWORD(event.mSceneOrTrack);
        InformOtherObjects(mOutgoingMessage);
        break;
    case cScheduledEvent::eEmailLogs: DEBUG_DIAGNOSTIC_TRACE("%s", kEmailText); break;
    default: break;
    }
    // Done after the action is sent, since the report reuses mOutgoingMessage. The caller's next
    // search then finds the event inactive.
    if (event.mOnce) {
        event.mActive = false;
        SetEvent(index, event);
        InformOtherObjectOfScheduledEvent(index);
    }
}

void cScheduledEventManager::InformOtherObjectOfScheduledEvent(int index)
{
    if (index < 0 || index >= kNumberOfEvents)
        return;
    mOutgoingMessage.SetConnectionId(0xFFFF);
    mOutgoingMessage.SetDestination(0xFFFF);
    mOutgoingMessage.SetMethod(UWORD(PARAM_EVENT + index));
    GetEvent(index).SetLengthAndPackMessage(mOutgoingMessage);
    InformOtherObjects(mOutgoingMessage);
}

// Needs a method within the event range, which EntrypointMessage checks. Decoding works on a copy,
// so a refused message leaves the stored event and the pending choice as they were.
bool cScheduledEventManager::ScheduledEventFromMessage(const cVNNetMessage& message)
{
    const int index = message.GetMethod() - PARAM_EVENT;
    cScheduledEvent event = GetEvent(index);
    int position = 0;
    if (!event.FromMessage(message, position)) {
        DEBUG_ERR_TRACE("%s: write of event %d refused", NameText(), index);
        return false;
    }
    SetEvent(index, event);
    Rescan();
    return true;
}

void cScheduledEventManager::SetStatus(const cVNNetMessage& message)
{
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (message.GetLength() < 1 || version != kStatusVersion) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", int(version));
        return;
    }
    // Every record is checked before any event changes: a damaged record would otherwise shift
    // all the ones after it.
    int position = 1;
    for (int i = 0; i < kNumberOfEvents; ++i) {
        // Records vary in length, so the first byte of each gives its size and the position of the
        // next. A length of 0 marks a record that cannot be accepted.
        const int length =
            position < message.GetLength() ? cScheduledEvent::RecordLength(message.GetDataBufferUBYTE(position)) : 0;
        if (length == 0 || position + length > message.GetLength()) {
            DEBUG_ERR_TRACE("%s: status refused, record %d of %u bytes is damaged or missing", NameText(), i,
                            unsigned(message.GetLength()));
            return;
        }
        position += length;
    }
    position = 1;
    for (int i = 0; i < kNumberOfEvents; ++i) {
        cScheduledEvent event;
        event.FromMessage(message, position);
        // Only events that differ are stored and reported; one rescan after the loop covers them
        // all.
        if (event != GetEvent(i)) {
            SetEvent(i, event);
            InformOtherObjectOfScheduledEvent(i);
        }
    }
    Rescan();
}

// Packs the events in index order after the version byte, the order in which SetStatus reads them
// back.
void cScheduledEventManager::GetStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    mReplyMessage.SetLength(kStatusLength);
    mReplyMessage.SetDataBufferUBYTE(kStatusVersion, 0);
    int position = 1;
    for (int i = 0; i < kNumberOfEvents; ++i)
        GetEvent(i).PackMessage(mReplyMessage, position);
    SyscallSendMessage(mReplyMessage);
}

void cScheduledEventManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == M_ALL_SET_CURRENT_STORE) {
        SetStatus(message);
    } else if (method == M_ALL_GET_CURRENT_STORE) {
        GetStatus(message);
    } else if (method >= PARAM_EVENT && method < PARAM_EVENT + kNumberOfEvents) {
        // An accepted write is passed on to the other linked objects in the form it arrived; a
        // refused one goes no further.
        if (ScheduledEventFromMessage(message))
            InformOtherObjects(message);
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

// Sends the current event straight to the newly linked object, under the method it asked for.
// Parameters outside the event range, including the two action ones, are left to the base class.
void cScheduledEventManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                             UWORD sourceMethod)
{
    if (sourceMethod < PARAM_EVENT || sourceMethod >= PARAM_EVENT + kNumberOfEvents) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    GetEvent(sourceMethod - PARAM_EVENT).SetLengthAndPackMessage(mReplyMessage);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}
