/*
 * Publishes two supply flags as network parameters and keeps a cached copy of each. The driver's
 * SetSupplies stores new readings and wakes the monitor, whose ActionTick counts down, compares
 * the driver's flags with the cache and informs subscribers of a difference. The cache also
 * answers new subscribers and can be set by an incoming message.
 */
#include "UnitFirmware/Core/Hardware/PSUStatusMonitor.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

cPSUStatusMonitor::cPSUStatusMonitor(cPSUStatusMonitorDriver* driver)
    : cNetObject("Unit PSU Status Monitor", 2, true, false)
    , mDriver(driver)
{
    SetTicksOnRequest();
}

cPSUStatusMonitor::~cPSUStatusMonitor()
{
    Unregister();
}

void cPSUStatusMonitor::ActionTick()
{
    // Ticks come on request, so each counting tick must ask for the next one. From 25, twenty-five
    // ticks count down and the following one looks; that one asks for no more.
    if (mCountdown > 0) {
        --mCountdown;
        RequestOwnTick();
        return;
    }
    mCountdown = kCountdown;
    if (!mDriver)
        return;
    if (mDriver->IsPSU1Good() != mPSU1Good) {
        mPSU1Good = mDriver->IsPSU1Good();
        Inform(PARAMETER_BASE, mPSU1Good);
    }
    if (mDriver->IsPSU2Good() != mPSU2Good) {
        mPSU2Good = mDriver->IsPSU2Good();
        Inform(PARAMETER_BASE + 1, mPSU2Good);
    }
}

void cPSUStatusMonitor::Inform(UWORD method, bool good)
{
    cVNNetMessage& change = mOutgoingMessage;
    // The message object is reused, so its old content is dropped before the byte is appended.
    change.SetLength(0);
    change.AppendDataBufferUBYTE(good ? 1 : 0);
    change.SetConnectionId(cVNNetMessage::kNoConnection);
    change.SetDestination(cVNNetMessage::kNoHandle);
    change.SetSource(cVNNetMessage::kNoHandle);
    change.SetMethod(method);
    InformOtherObjects(change);
}

void cPSUStatusMonitor::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method != PARAMETER_BASE && method != PARAMETER_BASE + 1) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Empty supply state for \"%s\"; ignored", NameText());
        return;
    }
    // Any nonzero byte counts as good. Only the cache changes, so the next look informs again if
    // the driver disagrees.
    const bool good = message.GetDataBufferUBYTE(0) != 0;
    (method == PARAMETER_BASE ? mPSU1Good : mPSU2Good) = good;
    InformOtherObjects(message);
}

void cPSUStatusMonitor::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE && sourceMethod != PARAMETER_BASE + 1) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetLength(0);
    // Answers from the cache, without asking the driver.
    mReplyMessage.AppendDataBufferUBYTE((sourceMethod == PARAMETER_BASE ? mPSU1Good : mPSU2Good) ? 1 : 0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

cPSUStatusMonitorDriver::cPSUStatusMonitorDriver()
    : mMonitor(MakeNetObject<cPSUStatusMonitor>(this))
{
}

cPSUStatusMonitorDriver::~cPSUStatusMonitorDriver() = default;

void cPSUStatusMonitorDriver::SetSupplies(bool psu1Good, bool psu2Good)
{
    // Compared before the members are overwritten; the monitor is woken only after they hold the
    // new readings.
    const bool changed = psu1Good != mPSU1Good || psu2Good != mPSU2Good;
    mPSU1Good = psu1Good;
    mPSU2Good = psu2Good;
    if (changed && mMonitor)
        mMonitor->DriverChanged();
}
