/*
 * Regulates two fans from temperature and exposes their speeds as network parameters. A tick leads
 * to PIDFanControl, which on each 200th call turns the hottest reading into a correction of its
 * own last speed, sets both fans and informs the listeners. Messages can set a fan directly, but
 * they leave mLastSpeed alone, so the next control step starts from the law's own value. On the
 * network a speed travels in the high byte of a 16-bit word.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/PWMControl.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cmath>

cPWMControl::cPWMControl(cFanSpeedControl* clockControl, cZynqStatusMonitor* statusMonitor)
    : cNetObject("PWM Control", 2, true, false)
    , mClockControl(clockControl)
    , mStatusMonitor(statusMonitor)
{
}

cPWMControl::~cPWMControl()
{
    Unregister();
}

double cPWMControl::RoundToTenth(double value)
{
    return std::round(value * 10.0) / 10.0;
}

void cPWMControl::SetPIDEnabled(bool enabled)
{
    mPIDEnabled = enabled;
    // The tick has work only for the control law: off, the clock need not run for it.
    if (enabled && !mSettled)
        SetTicksAlways();
    else
        SetTicksOnDemand();
}

bool cPWMControl::IsTicking() const
{
    return mPIDEnabled && !mSettled;
}

void cPWMControl::ActionTick()
{
    if (mPIDEnabled)
        PIDFanControl();
}

UBYTE cPWMControl::FanSpeed(int fan) const
{
    if (!mClockControl)
        return 0;
    return fan == 0 ? mClockControl->GetFan1Speed() : mClockControl->GetFan2Speed();
}

void cPWMControl::SetBothFans(UBYTE speed)
{
    if (!mClockControl)
        return;
    mClockControl->SetFan1Speed(speed);
    mClockControl->SetFan2Speed(speed);
}

void cPWMControl::PIDFanControl()
{
    if (++mTickCount < kControlTicks)
        return;
    mTickCount = 0;
    double main = 0, expander1 = 0, expander2 = 0;
    if (mStatusMonitor) {
        main = mStatusMonitor->GetMainTemperature();
        expander1 = mStatusMonitor->GetExpanderTemperature1();
        expander2 = mStatusMonitor->GetExpanderTemperature2();
    }
    // The hottest of the three readings governs. Without a status monitor all are 0, which gives
    // an error of 75.
    const double temperature = std::max({RoundToTenth(expander1), RoundToTenth(main), RoundToTenth(expander2)});
    const double error = kSetpoint - temperature;
    const double integralBefore = mIntegral;
    const double errorBefore = mLastError;
    // The clamp stops the sum growing without end while the speed sits at a limit; at ±100 it adds
    // at most 0.1 to the output.
    mIntegral = std::clamp(mIntegral + error, -100.0, 100.0);
    // The error is negative when too hot, so the output is subtracted from the speed below. At 80
    // degrees with speed 205, integral 0 and last error -5, the integral becomes -5, the output
    // -4.005 and the new speed 209.
    const double output = 0.8 * error + 0.001 * mIntegral + 0.001 * (mLastError - error);
    mLastError = error;
    const double speed = std::clamp(double(mLastSpeed) - output, double(kMinimumSpeed), double(kMaximumSpeed));
    // The cast drops the fraction, so a rise of less than 1 changes nothing while a fall of less
    // than 1 lowers the speed by one. The clamp above keeps the value within a byte.
    const UBYTE newSpeed = UBYTE(speed);
    // The speed alone is not enough, as it can sit at a limit while the integral still moves.
    // Without a monitor the speed falls by about 60 a step from 205, reaches 40 on the third step,
    // and the fourth is the first to change nothing.
    const bool unchanged = newSpeed == mLastSpeed && mIntegral == integralBefore && error == errorBefore;
    SetBothFans(newSpeed);
    InformSpeed(PARAMETER_BASE, newSpeed);
    InformSpeed(PARAMETER_BASE + 1, newSpeed);
    mLastSpeed = newSpeed;
    // Without sensors the temperatures never change: once a step changes nothing, every later
    // one would repeat it, and the loop rests instead of keeping the clock running.
    if (unchanged && !(mStatusMonitor && mStatusMonitor->HasSensors())) {
        mSettled = true;
        SetTicksOnDemand();
    }
}

void cPWMControl::ThermostatFanControl()
{
    if (++mThermostatTickCount < kControlTicks)
        return;
    mThermostatTickCount = 0;
    const double temperature = RoundToTenth(mStatusMonitor ? mStatusMonitor->GetMainTemperature() : 0);
    const double last = mLastTemperature;
    mLastTemperature = temperature;
    const UBYTE start = FanSpeed(0);
    // Below 58 and not rising slows the fans by one; above 60 and not falling speeds them up by
    // one. The two cases exclude each other, and from 58 to 60 the speed holds, which prevents
    // constant hunting around one threshold.
    if (start != kMinimumSpeed && temperature < 58 && temperature <= last) {
        SetBothFans(UBYTE(start - 1));
        InformNewFanSpeeds();
    }
    if (start != kMaximumSpeed && temperature >= last && temperature > 60) {
        SetBothFans(UBYTE(start + 1));
        InformNewFanSpeeds();
    }
}

void cPWMControl::InformNewFanSpeeds()
{
    InformSpeed(PARAMETER_BASE, FanSpeed(0));
    InformSpeed(PARAMETER_BASE + 1, FanSpeed(1));
}

void cPWMControl::InformSpeed(UWORD method, UBYTE speed)
{
    cVNNetMessage& change = mOutgoingMessage;
    // The message object is reused, so its old data must go before the new word is appended. Speed
    // 205 is sent as 0xCD00.
    change.SetLength(0);
    change.AppendDataBufferUWORD(UWORD(speed << 8));
    change.SetConnectionId(cVNNetMessage::kNoConnection);
    change.SetDestination(cVNNetMessage::kNoHandle);
    change.SetSource(cVNNetMessage::kNoHandle);
    change.SetMethod(method);
    InformOtherObjects(change);
}

void cPWMControl::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method != PARAMETER_BASE && method != PARAMETER_BASE + 1) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // The length is checked before the word is read; a short message is dropped without being
    // passed on.
    if (message.GetLength() < 2) {
        DEBUG_ERR_TRACE("Short fan speed for \"%s\"; ignored", NameText());
        return;
    }
    const UBYTE speed = UBYTE(message.GetDataBufferUWORD(0) >> 8);
    if (mClockControl) {
        if (method == PARAMETER_BASE)
            mClockControl->SetFan1Speed(speed);
        else
            mClockControl->SetFan2Speed(speed);
    }
    // The message is passed on as received, even without a clock control to act on it.
    InformOtherObjects(message);
}

void cPWMControl::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE && sourceMethod != PARAMETER_BASE + 1) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetLength(0);
    // The method's distance from PARAMETER_BASE, 0 or 1, is the fan index. The new object gets the
    // speed the clock control holds now, or 0 without one.
    mReplyMessage.AppendDataBufferUWORD(UWORD(FanSpeed(sourceMethod - PARAMETER_BASE) << 8));
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}
