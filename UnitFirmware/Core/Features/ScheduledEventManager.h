#pragma once

#include "Common/ScheduledEvents/ScheduledEvent.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"

#include <QtCore/QDateTime>

class cDateTimeDriver;
class cNonVolatileStorageManager;

/// "Scheduled Events Manager": keeps the unit's 50 scheduled events in non-volatile cells, finds
/// the next one due today on the unit's clock and at its time sends its action: a scene recall
/// to the scene engine, a play request to the playback manager, or the e-mailing of the event
/// logs. Owned by the unit root; Syscall thread only.
class cScheduledEventManager : public cNetObject
{
public:
    static constexpr const char* kName = "Scheduled Events Manager";
    static constexpr int kNumberOfEvents = 50;
    static constexpr UWORD kNumberOfParameters = 52;
    static constexpr UWORD kStartSentinel = 0xABCC;
    static constexpr UWORD kEndSentinel = 0x1EE1;
    static constexpr int kCellBytes = 28;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 1 + kNumberOfEvents * cScheduledEvent::kMessageLength; // 851
    static constexpr int kTicksPerPass = 25;
    static constexpr const char* kEmailText = "EMAIL SYSTEM: SCHEDULED EMAIL OF LOGS REQUESTED";

    enum : UWORD
    {
        PARAM_EVENT = 4096,        // + event: the event's record
        PARAM_RECALL_SCENE = 4146, // output: UWORD scene
        PARAM_START_TRACK = 4147,  // output: UBYTE channel mode, UWORD track
    };

    /// clock: the unit's date/time driver, whose clock the events follow (borrowed; null: the
    /// host's clock).
    cScheduledEventManager(const char* name, cNonVolatileStorageManager& storage, cDateTimeDriver* clock);
    ~cScheduledEventManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Event index as kept in its cell.
    cScheduledEvent GetEvent(int index) const;
    /// The pending event's index, or -1.
    int PendingIndex() const { return mPendingIndex; }

    /// The earliest active event of now's day at or after now's time of day (lowest index among
    /// equal times) becomes the pending event.
    void FindNextEventToday(const QDateTime& now);
    /// Sends event index's record to the subscribers of its parameter.
    void InformOtherObjectOfScheduledEvent(int index);

private:
    void SetEvent(int index, const cScheduledEvent& event);
    /// The status reply to request.
    void GetStatus(const cVNNetMessage& request);
    /// All 50 events; refused whole, reported, when the version, a record's version or the
    /// length is wrong.
    void SetStatus(const cVNNetMessage& message);
    /// A write of one event; false, reported, when it could not be read.
    bool ScheduledEventFromMessage(const cVNNetMessage& message);
    /// The pending event runs.
    void ActionEvent();
    void CreateAssignments();
    /// The unit's local time now, in whole seconds.
    QDateTime Now() const;
    /// Takes now as the last tick time and searches again.
    void Rescan();

    cDateTimeDriver* mClock;
    cNonVolatileRecord mRecord;
    UBYTE* mEventCells[kNumberOfEvents] = {};
    QDateTime mLastTickTime;
    int mPendingIndex = -1;
    int mDayIndex = 0;
    /// The date the pending event was chosen for: it runs on no other.
    QDate mSearchDate;
    /// Whether an event is active with a valid time: only then do the passes have work.
    bool mHasActiveEvent = false;
    UBYTE mTickCounter = 0;
};
