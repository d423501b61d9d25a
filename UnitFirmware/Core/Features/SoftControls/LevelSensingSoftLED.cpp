/*
 * Turns the readings of one meter into a two-state LED with hysteresis and a hold. The constructor
 * queues a link from the metering repeater to M_INPUT; readings then arrive through
 * EntrypointMessage and go to LevelSensingMeterLevel, which sends a colour only when the state
 * flips. The hold is counted in meter updates, not in time.
 */
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftLED.h"

#include "AES-Standards/Convert.h"
#include "Common/Metering/MeterType.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdio>

namespace {

bool IsZoneMeter(int meter)
{
    return meter >= METER_MIX_POST_EXT_IN && meter <= METER_MIX_POST_LIMITER;
}

bool IsInputMeter(int meter)
{
    return (meter >= METER_INPUT_POST_DIG_ATT && meter <= METER_INPUT_COMP_GR) || meter == METER_INPUT_POST_FADER;
}

} // namespace

// ---- The LED ----

cLevelSensingSoftLED::cLevelSensingSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, UBYTE meter,
                                           UBYTE channel, SWORD onLevel, SWORD offLevel, UWORD hold,
                                           UBYTE numberOfInputs, UBYTE numberOfZones)
    : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
    , mOnLevel(onLevel)
    , mOffLevel(offLevel)
    , mHold(hold)
    , mHoldCounter(hold)
{
    CreateAssignments(meter, channel, numberOfInputs, numberOfZones);
}

cLevelSensingSoftLED::~cLevelSensingSoftLED()
{
    Unregister();
}

void cLevelSensingSoftLED::CreateAssignments(UBYTE meter, UBYTE channel, UBYTE numberOfInputs, UBYTE numberOfZones)
{
    // A meter of a zone or an input the unit does not have links nothing.
    if (IsZoneMeter(meter) && channel >= numberOfZones)
        return;
    if (IsInputMeter(meter) && channel >= numberOfInputs)
        return;
    // A parameter of 0 means there is nothing to link for this meter, so IsLinked stays false.
    const UWORD parameter = GetMeteringParameter(meter, channel);
    if (parameter == 0)
        return;
    QueueSoftControlLink(kMeteringRepeater, parameter, mName, M_INPUT, false, false);
    mLinked = true;
}

void cLevelSensingSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_INPUT) {
        if (message.GetLength() >= 2)
            LevelSensingMeterLevel(message.GetDataBufferSWORD(0));
        return;
    }
    cSoftLEDControl::EntrypointMessage(message);
}

void cLevelSensingSoftLED::LevelSensingMeterLevel(SWORD level)
{
    if (level >= mOnLevel) {
        if (mState != 1) {
            mState = 1;
            SendColour(1);
        }
        mHoldCounter = mHold;
        mBelowOff = false;
        return;
    }
    // The flag outlasts this reading: later levels between off and on still count the hold,
    // whereas before any drop below the off level they leave a lit LED lit.
    if (level < mOffLevel)
        mBelowOff = true;
    if (!mBelowOff)
        return;
    // With a hold of 2, the first two counted readings take the counter from 2 to 0 and the third
    // sends colour 0.
    if (mHoldCounter != 0) {
        --mHoldCounter;
    } else if (mState == 1) {
        mState = 0;
        SendColour(0);
    }
}
