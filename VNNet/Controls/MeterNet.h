#pragma once

#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

class cMeterNet;

/// Parameters of a meter object.
enum : UWORD
{
    M_METER_VALUE = PARAMETER_BASE + 0,           // SWORD value, UBYTE jump flag: with ballistics
    M_METER_VALUE_AND_PEAK = PARAMETER_BASE + 1,  // SWORD display, SWORD peak: shown as they are
    M_METER_ATTACK_STEP = PARAMETER_BASE + 2,     // UWORD gain code
    M_METER_DECAY_STEP = PARAMETER_BASE + 3,      // UWORD gain code
    M_METER_PEAK_HOLD_COUNT = PARAMETER_BASE + 4, // UBYTE
    M_METER_PEAK_HOLD = PARAMETER_BASE + 5,       // UBYTE Boolean
    M_METER_NOTIFICATION = PARAMETER_BASE + 6,    // UBYTE Boolean for the driver
};

/// Draws a meter: receives the display and peak values its owned cMeterNet computes. Owned by the
/// meter's owner; the operations run on the Syscall thread.
class cMeterDisplayDriverBase : public cAudioDriver
{
public:
    /// Creates the meter object under name when a name is given.
    cMeterDisplayDriverBase(const char* name, SWORD attackStep, SWORD decayStep, bool peakHold, UBYTE peakHoldCount);
    ~cMeterDisplayDriverBase() override;

    virtual void NewMeterValueLog(SWORD displayValue, SWORD peakValue) = 0;
    /// Does nothing here; for drivers that show a flag beside the meter.
    virtual void MeterBooleanNotification(bool value);
    virtual void AttackStepSet(SWORD step);
    virtual void DecayStepSet(SWORD step);

    SWORD GetAttackStep() const { return mAttackStep; }
    SWORD GetDecayStep() const { return mDecayStep; }
    cMeterNet* GetMeter() const;

protected:
    SWORD mAttackStep;
    SWORD mDecayStep;
};

/// The networked object of a meter: applies attack, decay and peak hold to the measured values
/// and hands the results to its driver; forwards every message of its parameters to its own
/// subscribers. Not scanned. Owned by its driver; Syscall thread or dispatch lock.
class cMeterNet : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 7;
    static constexpr SWORD kMeterOff = -32767;
    static constexpr SWORD kInstantAttack = 32767;
    static constexpr SWORD kInstantDecay = -32767;

    cMeterNet(const char* name, cMeterDisplayDriverBase* driver, SWORD attackStep, SWORD decayStep, bool peakHold,
              UBYTE peakHoldCount);
    ~cMeterNet() override;

    void EntrypointMessage(cVNNetMessage& message) override;

    void SetAttackStep(SWORD step) { mAttackStep = step; }
    void SetDecayStep(SWORD step) { mDecayStep = step; }
    /// The next level is shown at once (as the first one is).
    void RequestReset() { mFirstValuePending = true; }
    /// Display and peak ballistics for value, without telling the driver.
    void CalculateNewMeterValues(SWORD value);

    SWORD GetDisplayValue() const { return mDisplayValue; }
    SWORD GetPeakValue() const { return mPeakValue; }
    SWORD GetAttackStep() const { return mAttackStep; }
    SWORD GetDecayStep() const { return mDecayStep; }
    bool GetPeakHold() const { return mPeakHold; }
    UBYTE GetPeakHoldCount() const { return mPeakHoldCount; }
    UBYTE GetHoldCounter() const { return mHoldCounter; }

private:
    void NewValue(SWORD value, bool jump);

    cMeterDisplayDriverBase* mDriver;
    SWORD mDisplayValue = kMeterOff;
    SWORD mAttackStep;
    SWORD mDecayStep;
    SWORD mPeakValue = kMeterOff;
    bool mPeakHold;
    UBYTE mPeakHoldCount;
    UBYTE mHoldCounter = 0;
    bool mFirstValuePending = true;
};
