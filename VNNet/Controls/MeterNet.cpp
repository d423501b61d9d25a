/*
 * Turns incoming levels into the display and peak values a meter driver draws. A level either
 * jumps straight to the display or moves it by at most one attack or decay step per message, while
 * the peak is held for a counted number of messages. Other parameters change these settings or go
 * straight to the driver. Each message of the right length is then forwarded to the subscribers.
 */
#include "VNNet/Controls/MeterNet.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

cMeterDisplayDriverBase::cMeterDisplayDriverBase(const char* name, SWORD attackStep, SWORD decayStep, bool peakHold,
                                                 UBYTE peakHoldCount)
    : mAttackStep(attackStep)
    , mDecayStep(decayStep)
{
    // The driver passes itself on while its subclass is not yet constructed, so cMeterNet's
    // constructor may only store the pointer and must not call it.
    if (name)
        mAudioObject = new cMeterNet(name, this, attackStep, decayStep, peakHold, peakHoldCount);
}

cMeterDisplayDriverBase::~cMeterDisplayDriverBase()
{
    DestroyAudioObject();
}

cMeterNet* cMeterDisplayDriverBase::GetMeter() const
{
    return static_cast<cMeterNet*>(mAudioObject);
}

void cMeterDisplayDriverBase::MeterBooleanNotification(bool) { }

void cMeterDisplayDriverBase::AttackStepSet(SWORD step)
{
    mAttackStep = step;
}

void cMeterDisplayDriverBase::DecayStepSet(SWORD step)
{
    mDecayStep = step;
}

cMeterNet::cMeterNet(const char* name, cMeterDisplayDriverBase* driver, SWORD attackStep, SWORD decayStep,
                     bool peakHold, UBYTE peakHoldCount)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mDriver(driver)
    , mAttackStep(attackStep)
    , mDecayStep(decayStep)
    , mPeakHold(peakHold)
    , mPeakHoldCount(peakHoldCount)
{
}

cMeterNet::~cMeterNet()
{
    Unregister();
}

void cMeterNet::CalculateNewMeterValues(SWORD value)
{
    // Worked out in int so that the sum cannot overflow before the clamp. With display -1000,
    // attack step 512 and value 0, the display goes to -488 and then to 0, since min stops it at
    // the value. The decay step is added too, so a falling meter needs a negative one.
    const int v = value;
    const int display = mDisplayValue;
    int next;
    if (display < v)
        next = mAttackStep == kInstantAttack ? v : std::min(v, display + int(mAttackStep));
    else
        next = mDecayStep == kInstantDecay ? v : std::max(v, display + int(mDecayStep));
    // A step of the unexpected sign could carry the sum out of 16 bits; it must not wrap round.
    mDisplayValue = SWORD(std::clamp(next, -32768, 32767));

    if (!mPeakHold) {
        mPeakValue = mDisplayValue;
    } else if (value > mPeakValue) {
        // The peak takes the measured value, not the stepped display, so it can stand above a
        // display still rising. With a hold count of 3, the third following value that is not
        // higher replaces the peak and restarts the count. A count of 0 never runs out, so the
        // peak then stays until something higher comes.
        mPeakValue = value;
        mHoldCounter = mPeakHoldCount;
    } else if (mHoldCounter != 0 && --mHoldCounter == 0) {
        mPeakValue = value;
        mHoldCounter = mPeakHoldCount;
    }
}

void cMeterNet::NewValue(SWORD value, bool jump)
{
    // Without the pending flag the first level would climb step by step from kMeterOff.
    if (jump || mFirstValuePending) {
        mDisplayValue = value;
        mPeakValue = value;
        mFirstValuePending = false;
        mDriver->NewMeterValueLog(value, value);
        return;
    }
    CalculateNewMeterValues(value);
    mDriver->NewMeterValueLog(mDisplayValue, mPeakValue);
}

void cMeterNet::EntrypointMessage(cVNNetMessage& message)
{
    // Payload bytes in the order of the parameter enum, which indexes this table; the two must
    // change together.
    static constexpr UWORD kLengths[kNumberOfParameters] = {3, 4, 2, 2, 1, 1, 1};
    const UWORD method = message.GetMethod();
    if (method < PARAMETER_BASE || ParameterIndex(method) >= kNumberOfParameters) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!ControlPayloadHasLength(message, kLengths[ParameterIndex(method)], NameText()))
        return;

    switch (method) {
    case M_METER_VALUE: NewValue(message.GetDataBufferSWORD(0), message.GetDataBufferUBYTE(2) != 0); break;
    case M_METER_VALUE_AND_PEAK:
        mDisplayValue = message.GetDataBufferSWORD(0);
        mPeakValue = message.GetDataBufferSWORD(2);
        mDriver->NewMeterValueLog(mDisplayValue, mPeakValue);
        break;
    case M_METER_ATTACK_STEP:
        mAttackStep = UWORDToGain(message.GetDataBufferUWORD(0));
        mDriver->AttackStepSet(mAttackStep);
        break;
    case M_METER_DECAY_STEP:
        mDecayStep = UWORDToGain(message.GetDataBufferUWORD(0));
        mDriver->DecayStepSet(mDecayStep);
        break;
    case M_METER_PEAK_HOLD_COUNT: mPeakHoldCount = message.GetDataBufferUBYTE(0); break;
    case M_METER_PEAK_HOLD: mPeakHold = UBYTEToBool(message.GetDataBufferUBYTE(0)); break;
    case M_METER_NOTIFICATION: mDriver->MeterBooleanNotification(UBYTEToBool(message.GetDataBufferUBYTE(0))); break;
    }
    InformOtherObjects(message);
}
