/*
 * Mirrors a remote unit's clock through request and reply messages. Once the seek finds the unit's
 * object, a read request goes out; its reply arrives in EntrypointMessage, crosses to this
 * object's thread by a queued signal and is stored as the current reading. Later reads come from
 * the timer or follow a set command. An atomic flag ties replies to requests: it is raised before
 * a read is sent and cleared by the reading that satisfies it.
 */
#include "SystemManager/App/DateTimeUIManager.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>

cDateTimeUIManager::cDateTimeUIManager(const cConnectedUnit& unit, cUnitClockListener& listener, QObject* parent)
    : cQObjectCppOwned(parent)
    , cSeekObject("SM DateTime Manager", 0, false, 1)
    , mListener(listener)
    , mTimer(new QTimer(this))
{
    mTimer->setInterval(kUpdateIntervalMs);
    connect(mTimer, &QTimer::timeout, this, &cDateTimeUIManager::requestUpdatedTime);
    // Queued because the signal is emitted on the Syscall thread: the slot then runs on this
    // object's thread, so the plain int fields need no lock.
    connect(this, &cDateTimeUIManager::InternalUnitDateReceivedSignal, this,
            &cDateTimeUIManager::InternalUnitDateReceivedSlot, Qt::QueuedConnection);
    SeekObject(unit.ConnectedUnitPath("Date Time Manager").c_str());
}

cDateTimeUIManager::~cDateTimeUIManager()
{
    cPollLockGuard lock;
    Unregister();
}

void cDateTimeUIManager::UnregisterAndDeleteLater()
{
    // Stopped first, so that no further poll is sent between leaving the registry and the deferred
    // deletion.
    mTimer->stop();
    {
        cPollLockGuard lock;
        Unregister();
    }
    deleteLater();
}

void cDateTimeUIManager::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    // The handle is stored before the connection because IsFound tests only the connection: a
    // thread that sees the unit as found also sees its handle.
    mObjectHandle.store(handle);
    mConnection.store(connectionId);
    if (connectionId == kNotFound)
        return;
    // Raised before sending, as EntrypointMessage drops a reply that arrives while the flag is
    // down.
    mAwaitingReply.store(true);
    SendToUnit(CMD_GET_DATE_TIME, nullptr, 0);
}

void cDateTimeUIManager::SendToUnit(UWORD method, const UBYTE* payload, UWORD length)
{
    cVNNetMessage message;
    message.SetConnectionId(mConnection.load());
    message.SetDestination(mObjectHandle.load());
    message.SetSource(mHandle);
    message.SetMethod(method);
    if (length > 0)
        message.AppendDataBufferUBYTES(payload, length);
    SyscallSendMessage(message);
}

void cDateTimeUIManager::requestUpdatedTime()
{
    if (!IsFound())
        return;
    cPollLockGuard lock;
    mAwaitingReply.store(true);
    SendToUnit(CMD_GET_DATE_TIME, nullptr, 0);
}

void cDateTimeUIManager::EntrypointMessage(cVNNetMessage& message)
{
    // Until the seek has ended, even an OK reply belongs to the base class and must not be read as
    // a clock reading.
    if (message.GetMethod() != M_REPLY_OK || IsSeekPending()) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    // An answer nobody asked for (or one a later answer already satisfied) is dropped.
    if (!mAwaitingReply.load())
        return;
    // A short reply leaves the flag up, so a later complete one is still accepted.
    if (message.GetLength() < kDateTimeLength) {
        DEBUG_ERR_TRACE("Unit date and time of %d bytes is short; dropped", message.GetLength());
        return;
    }
    mAwaitingReply.store(false);
    emit InternalUnitDateReceivedSignal(message.GetDataBufferUWORD(0), message.GetDataBufferUBYTE(2),
                                        message.GetDataBufferUBYTE(3), message.GetDataBufferUBYTE(4),
                                        message.GetDataBufferUBYTE(5), message.GetDataBufferUBYTE(6));
}

void cDateTimeUIManager::InternalUnitDateReceivedSlot(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    mYear = Year;
    mMonth = Month;
    mDay = Day;
    mHour = Hour;
    mMinute = Minute;
    mSecond = Second;
    emit timeChanged();
    if (mFirstReading) {
        // The first reading after a connection is the one the mismatch check compares.
        mFirstReading = false;
        mListener.CheckUnitTimeAutoSync();
    } else {
        mListener.SetIsBusy(false);
    }
}

void cDateTimeUIManager::setUnitDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    if (!IsFound()) {
        // No answer would ever end a busy state set now.
        DEBUG_ERR_TRACE("The unit's date and time manager has not been found; the time is not set");
        return;
    }
    mListener.SetIsBusy(true);
    QDate date(Year, Month, Day);
    QTime time(Hour, Minute, Second);
    // The year must fit the two bytes it is sent in. 30 February at 10:15:00 goes out as date
    // 0/0/0 with the time kept.
    if (!date.isValid() || date.year() < 0 || date.year() > 0xFFFF) {
        date = QDate();
        if (!time.isValid())
            time = QTime(0, 0);
    } else if (!time.isValid()) {
        time = QTime(0, 0);
    }
    const int year = date.isValid() ? date.year() : 0;
    // The year goes high byte first: 2024 is sent as 0x07, 0xE8.
    const UBYTE payload[kDateTimeLength] = {UBYTE(year >> 8),
                                            UBYTE(year),
                                            UBYTE(date.isValid() ? date.month() : 0),
                                            UBYTE(date.isValid() ? date.day() : 0),
                                            UBYTE(time.hour()),
                                            UBYTE(time.minute()),
                                            UBYTE(time.second())};
    // Held across both sends. The read follows the set because its answer is what leads the slot
    // to end the busy state.
    cPollLockGuard lock;
    SendToUnit(CMD_SET_DATE_TIME, payload, kDateTimeLength);
    mAwaitingReply.store(true);
    SendToUnit(CMD_GET_DATE_TIME, nullptr, 0);
}

void cDateTimeUIManager::adjustUnitTimeByHours(int Hours)
{
    // UTC has no daylight-saving jumps, so the shift is plain arithmetic: 31 December 23:30 plus 1
    // hour gives 1 January 00:30. Before a reading the date is 0/0/0, which is invalid.
    const QDateTime reading(QDate(mYear, mMonth, mDay), QTime(mHour, mMinute, mSecond), Qt::UTC);
    if (!reading.isValid()) {
        DEBUG_ERR_TRACE("No reading of the unit's time to adjust");
        return;
    }
    const QDateTime shifted = reading.addSecs(qint64(Hours) * 3600);
    setUnitDateTime(shifted.date().year(), shifted.date().month(), shifted.date().day(), shifted.time().hour(),
                    shifted.time().minute(), shifted.time().second());
}

QDateTime cDateTimeUIManager::UnitDateTime() const
{
    // The unit's fields are taken as local time without conversion.
    return QDateTime(QDate(mYear, mMonth, mDay), QTime(mHour, mMinute, mSecond), Qt::LocalTime);
}

QString cDateTimeUIManager::localTimeString() const
{
    return QDateTime::currentDateTime().toString();
}

QString cDateTimeUIManager::unitTimeString() const
{
    return UnitDateTime().toString();
}

bool cDateTimeUIManager::liveUpdatesActive() const
{
    return mTimer->isActive();
}

void cDateTimeUIManager::setLiveUpdatesActive(bool active)
{
    // An unchanged state neither restarts the running interval nor emits the signal.
    if (active == mTimer->isActive())
        return;
    if (active)
        mTimer->start();
    else
        mTimer->stop();
    emit liveUpdatesActiveChanged();
}
