#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <functional>

class QDateTime;
class cDateTimeDriver;

/// The unit's own clock: the host's clock plus an offset. Setting the unit's date and time moves
/// the offset and never the host's clock, which belongs to the machine the unit runs in. Owned
/// by the date/time driver; any thread.
class cUnitClock
{
public:
    /// Milliseconds since 1970-01-01 UTC.
    using tHostClock = std::function<qint64()>;

    cUnitClock();
    /// Reads the host's time from host instead of the system clock (tests); call before use.
    void SetHostClock(tHostClock host);

    /// The unit's local date and time.
    QDateTime Now() const;
    /// The unit's clock now reads local, whole seconds. False, reported, for an invalid time.
    bool Set(const QDateTime& local);
    qint64 OffsetMs() const { return mOffsetMs.load(); }

private:
    qint64 HostMs() const;

    tHostClock mHost;
    std::atomic<qint64> mOffsetMs{0};
};

/// "Date Time Manager": answers the editor's get (257) from the unit's clock and its set (256)
/// into the real-time clock and the unit's clock. Owned by the date/time driver; Syscall thread.
class cDateTimeManager : public cNetObject
{
public:
    static constexpr UWORD CMD_SET_DATE_TIME = 256;
    static constexpr UWORD CMD_GET_DATE_TIME = 257;
    static constexpr UWORD kDateTimeLength = 7;

    explicit cDateTimeManager(cDateTimeDriver* driver);
    ~cDateTimeManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// A set request: refused, reported, when short or when the date or time does not exist.
    void StoreDateTime(cVNNetMessage& message);
    /// Answers M_REPLY_OK with the unit's date and time to the requester.
    void GetDateTime(cVNNetMessage& message);
    /// The real-time clock into the unit's clock; a driver that supplies no valid time leaves
    /// the clock as it is.
    void SyncDateTime();

private:
    cDateTimeDriver* mDriver;
};

/// A unit's real-time clock. Owns "Date Time Manager" and the unit's clock. Owned by the unit
/// root; Syscall thread and unit tick.
class cDateTimeDriver
{
public:
    cDateTimeDriver();
    virtual ~cDateTimeDriver();
    cDateTimeDriver(const cDateTimeDriver&) = delete;
    cDateTimeDriver& operator=(const cDateTimeDriver&) = delete;

    virtual void TickEvent() { }
    virtual void GetDateTime(UWORD& year, UBYTE& month, UBYTE& day, UBYTE& hour, UBYTE& minute, UBYTE& second) = 0;
    virtual void SetDateTime(UWORD year, UBYTE month, UBYTE day, UBYTE hour, UBYTE minute, UBYTE second) = 0;

    void SyncDateTime();
    cUnitClock& Clock() { return mClock; }
    cDateTimeManager* GetManager() const { return mManager.get(); }

private:
    cUnitClock mClock;
    tNetObjectPtr<cDateTimeManager> mManager;
};

/// The 32/16-channel units' real-time clock: has no device here, supplies no time and keeps none.
class cZynqDateTimeDriver : public cDateTimeDriver
{
public:
    void GetDateTime(UWORD&, UBYTE&, UBYTE&, UBYTE&, UBYTE&, UBYTE&) override { }
    void SetDateTime(UWORD, UBYTE, UBYTE, UBYTE, UBYTE, UBYTE) override { }
};
