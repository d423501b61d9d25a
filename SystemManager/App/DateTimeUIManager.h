#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/App/UnitDateTimeInterface.h"
#include "VNNet/Core/SeekObject.h"

#include <QtCore/QString>

#include <atomic>

class QTimer;
class cConnectedUnit;

/// What the unit's date-and-time backend tells the editor around it; GUI thread.
class cUnitClockListener
{
public:
    /// The first reading after a connection has arrived: the editor compares it with its own
    /// clock.
    virtual void CheckUnitTimeAutoSync() = 0;
    /// A setting of the unit's clock is under way (true) or answered (false).
    virtual void SetIsBusy(bool busy) = 0;

protected:
    ~cUnitClockListener() = default;
};

/// The editor's backend of the connected unit's clock ("SM DateTime Manager"): finds the unit's
/// "Date Time Manager", reads its date and time once found and then every 200 ms while live
/// updates are on, sets it and shifts it by whole hours. Made and owned by the per-unit object
/// graph (under the poll lock); properties, invokables and the timer on the GUI thread, EntrypointMessage
/// and FoundObject on the Syscall thread, which hands readings over by a queued signal.
class cDateTimeUIManager : public cQObjectCppOwned, public cSeekObject, public cUnitDateTimeInterface
{
    Q_OBJECT
    Q_PROPERTY(int year READ year NOTIFY timeChanged)
    Q_PROPERTY(int month READ month NOTIFY timeChanged)
    Q_PROPERTY(int day READ day NOTIFY timeChanged)
    Q_PROPERTY(int hour READ hour NOTIFY timeChanged)
    Q_PROPERTY(int minute READ minute NOTIFY timeChanged)
    Q_PROPERTY(int second READ second NOTIFY timeChanged)
    Q_PROPERTY(QString localTimeString READ localTimeString NOTIFY timeChanged)
    Q_PROPERTY(QString unitTimeString READ unitTimeString NOTIFY timeChanged)
    Q_PROPERTY(bool liveUpdatesActive READ liveUpdatesActive WRITE setLiveUpdatesActive NOTIFY liveUpdatesActiveChanged)

public:
    static constexpr UWORD kNotFound = 0xFFFF;
    static constexpr int kUpdateIntervalMs = 200;
    static constexpr UWORD CMD_SET_DATE_TIME = 256;
    static constexpr UWORD CMD_GET_DATE_TIME = 257;
    static constexpr UWORD kDateTimeLength = 7;

    /// Seeks the connected unit's "Date Time Manager"; tells listener of its readings. Poll lock
    /// held (it registers).
    cDateTimeUIManager(const cConnectedUnit& unit, cUnitClockListener& listener, QObject* parent = nullptr);
    ~cDateTimeUIManager() override;

    int year() const { return mYear; }
    int month() const { return mMonth; }
    int day() const { return mDay; }
    int hour() const { return mHour; }
    int minute() const { return mMinute; }
    int second() const { return mSecond; }
    QString localTimeString() const;
    QString unitTimeString() const;
    bool liveUpdatesActive() const;
    void setLiveUpdatesActive(bool active);

    /// Sends the date and time (a date that does not exist goes as 0/0/0, an invalid time with a
    /// valid date as 00:00:00) and asks for the result, busy until it comes. Before the unit's
    /// object is found nothing is sent and the editor is not made busy. Takes the poll lock.
    Q_INVOKABLE void setUnitDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second) override;
    /// The last reading shifted by whole hours across days, months and years; nothing before a reading.
    Q_INVOKABLE void adjustUnitTimeByHours(int Hours);

    QDateTime UnitDateTime() const override;

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    /// Leaves the registry (takes the poll lock) and deletes the backend later.
    void UnregisterAndDeleteLater();

    bool IsFound() const { return mConnection.load() != kNotFound; }
    bool IsAwaitingReply() const { return mAwaitingReply.load(); }
    bool IsFirstReadingPending() const { return mFirstReading; }

signals:
    void timeChanged();
    void liveUpdatesActiveChanged();
    void InternalUnitDateReceivedSignal(int Year, int Month, int Day, int Hour, int Minute, int Second);

public slots:
    void InternalUnitDateReceivedSlot(int Year, int Month, int Day, int Hour, int Minute, int Second);
    void requestUpdatedTime();

private:
    /// Sends method with payload to the unit's object; the caller holds the poll lock or is on
    /// the Syscall thread.
    void SendToUnit(UWORD method, const UBYTE* payload, UWORD length);

    cUnitClockListener& mListener;
    std::atomic<UWORD> mConnection{kNotFound};
    std::atomic<UWORD> mObjectHandle{kNotFound};
    std::atomic<bool> mAwaitingReply{false};
    bool mFirstReading = true;
    int mYear = 0;
    int mMonth = 0;
    int mDay = 0;
    int mHour = 0;
    int mMinute = 0;
    int mSecond = 0;
    QTimer* mTimer;
};
