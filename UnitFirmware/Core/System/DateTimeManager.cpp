/*
 * Keeps a unit date and time that can be set without touching the host's clock, and serves it by
 * message. The clock stores only a millisecond offset from the host. A set request is checked,
 * then goes to the driver's device and to the clock; a get request reads the clock, and a sync
 * copies the device's time into it. The driver owns clock and manager, and the manager reaches
 * both device and clock through its pointer back to the driver.
 */
#include "UnitFirmware/Core/System/DateTimeManager.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QDateTime>

namespace {

// Fields that name no real date or time, such as 30 February, month 0 or second 60, give an
// invalid QDateTime, which callers must test for.
QDateTime LocalDateTime(UWORD year, UBYTE month, UBYTE day, UBYTE hour, UBYTE minute, UBYTE second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

QByteArray Text(const QDateTime& local)
{
    return local.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toLatin1();
}

} // namespace

// ---- The unit's clock ----

cUnitClock::cUnitClock() = default;

void cUnitClock::SetHostClock(tHostClock host)
{
    mHost = std::move(host);
}

qint64 cUnitClock::HostMs() const
{
    return mHost ? mHost() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime cUnitClock::Now() const
{
    return QDateTime::fromMSecsSinceEpoch(HostMs() + mOffsetMs.load(), Qt::LocalTime);
}

// If the host reads 1,000,000 ms and local is 5,000 s after the epoch, the offset becomes
// 4,000,000 ms; one host second later Now gives 5,001 s. Milliseconds in local are dropped.
bool cUnitClock::Set(const QDateTime& local)
{
    if (!local.isValid()) {
        DEBUG_ERR_TRACE("Invalid date and time; the unit's clock is unchanged");
        return false;
    }
    // Whole seconds, as the system clock would be set.
    mOffsetMs.store(local.toSecsSinceEpoch() * 1000 - HostMs());
    return true;
}

// ---- "Date Time Manager" ----

cDateTimeManager::cDateTimeManager(cDateTimeDriver* driver)
    : cNetObject("Date Time Manager", 0, false, false)
    , mDriver(driver)
{
}

cDateTimeManager::~cDateTimeManager()
{
    Unregister();
}

void cDateTimeManager::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case CMD_SET_DATE_TIME: StoreDateTime(message); break;
    case CMD_GET_DATE_TIME: GetDateTime(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cDateTimeManager::StoreDateTime(cVNNetMessage& message)
{
    if (message.GetLength() < kDateTimeLength) {
        DEBUG_ERR_TRACE("Date and time of %d bytes is short; ignored", message.GetLength());
        return;
    }
    // The year takes two bytes and the other five fields one each, which makes up kDateTimeLength.
    const UWORD year = message.GetDataBufferUWORD(0);
    const UBYTE month = message.GetDataBufferUBYTE(2);
    const UBYTE day = message.GetDataBufferUBYTE(3);
    const UBYTE hour = message.GetDataBufferUBYTE(4);
    const UBYTE minute = message.GetDataBufferUBYTE(5);
    const UBYTE second = message.GetDataBufferUBYTE(6);
    // A date or time that does not exist would set the clock to something nobody asked for.
    const QDateTime local = LocalDateTime(year, month, day, hour, minute, second);
    if (!local.isValid()) {
        DEBUG_ERR_TRACE("Date and time %04d-%02d-%02d %02d:%02d:%02d do not exist; ignored", year, month, day, hour,
                        minute, second);
        return;
    }
    if (mDriver) {
        // Reached only with a date that exists, so the device and the clock are given the same
        // valid time.
        mDriver->SetDateTime(year, month, day, hour, minute, second);
        mDriver->Clock().Set(local);
    }
    DEBUG_DIAGNOSTIC_TRACE("Set new system time: %s ", Text(local).constData());
}

void cDateTimeManager::GetDateTime(cVNNetMessage& message)
{
    // Read once, so that all fields belong to the same instant even around midnight. Without a
    // driver the host's local time is the answer.
    const QDateTime now = mDriver ? mDriver->Clock().Now() : QDateTime::currentDateTime();
    // The reply message is reused, so it is emptied before the fields are appended in the layout
    // of a set request.
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUWORD(UWORD(now.date().year()));
    mReplyMessage.AppendDataBufferUBYTE(UBYTE(now.date().month()));
    mReplyMessage.AppendDataBufferUBYTE(UBYTE(now.date().day()));
    mReplyMessage.AppendDataBufferUBYTE(UBYTE(now.time().hour()));
    mReplyMessage.AppendDataBufferUBYTE(UBYTE(now.time().minute()));
    mReplyMessage.AppendDataBufferUBYTE(UBYTE(now.time().second()));
    AddressReplyTo(message, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

void cDateTimeManager::SyncDateTime()
{
    if (!mDriver)
        return;
    // A driver that supplies nothing leaves these zero: no date, and the clock stays as it is.
    UWORD year = 0;
    UBYTE month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Fields the driver leaves at zero form no valid date, so the check below keeps the clock's
    // offset.
    mDriver->GetDateTime(year, month, day, hour, minute, second);
    const QDateTime local = LocalDateTime(year, month, day, hour, minute, second);
    if (!local.isValid()) {
        DEBUG_DIAGNOSTIC_TRACE("The real-time clock gave no date and time; the system time is kept");
        return;
    }
    mDriver->Clock().Set(local);
    DEBUG_DIAGNOSTIC_TRACE("RTC system time is %s ", Text(local).constData());
}

// ---- The driver ----

cDateTimeDriver::cDateTimeDriver()
    : mManager(MakeNetObject<cDateTimeManager>(this))
{
}

// Members go in reverse order of declaration, so the manager is destroyed while the clock still
// exists.
cDateTimeDriver::~cDateTimeDriver() = default;

void cDateTimeDriver::SyncDateTime()
{
    mManager->SyncDateTime();
}
