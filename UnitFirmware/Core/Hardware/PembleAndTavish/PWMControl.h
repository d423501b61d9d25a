#pragma once

#include "VNNet/Core/NetObject.h"

class cZynqStatusMonitor;

/// The two fans "PWM Control" drives: the clock control implements it. Syscall thread.
class cFanSpeedControl
{
public:
    virtual UBYTE GetFan1Speed() const = 0;
    virtual UBYTE GetFan2Speed() const = 0;
    virtual void SetFan1Speed(UBYTE speed) = 0;
    virtual void SetFan2Speed(UBYTE speed) = 0;

protected:
    ~cFanSpeedControl() = default;
};

/// "PWM Control": the fan controller of the 32/16-channel units. Every 200th system tick a PID
/// law sets both fans from the hottest of the FPGA and module temperatures; the speeds (× 256)
/// are its parameters 4096 and 4097. It keeps the tick running only while fan control is on and,
/// without sensors, until the law has settled. Owned by the clock control; Syscall thread.
class cPWMControl : public cNetObject
{
public:
    static constexpr UWORD kControlTicks = 200;
    static constexpr double kSetpoint = 75.0;
    static constexpr UBYTE kMinimumSpeed = 40;
    static constexpr UBYTE kMaximumSpeed = 255;
    static constexpr UBYTE kStartSpeed = 205;

    /// Both borrowed; either may be null (temperatures then read 0).
    cPWMControl(cFanSpeedControl* clockControl, cZynqStatusMonitor* statusMonitor);
    ~cPWMControl() override;

    void ActionTick() override;
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// One call of the PID law; acts on every 200th.
    void PIDFanControl();
    /// One call of the thermostat law (run by no tick here); acts on every 200th.
    void ThermostatFanControl();
    void InformNewFanSpeeds();

    /// Fan control on or off; off, the object leaves the tick list.
    void SetPIDEnabled(bool enabled);
    /// Whether it keeps the system tick running (fan control on and the law not settled).
    bool IsTicking() const;
    UBYTE GetLastSpeed() const { return mLastSpeed; }
    double GetIntegral() const { return mIntegral; }

    /// To the nearest 0.1, halves away from zero.
    static double RoundToTenth(double value);

private:
    UBYTE FanSpeed(int fan) const;
    void SetBothFans(UBYTE speed);
    void InformSpeed(UWORD method, UBYTE speed);

    cFanSpeedControl* mClockControl;
    cZynqStatusMonitor* mStatusMonitor;
    bool mPIDEnabled = true;
    UWORD mTickCount = 0;
    UWORD mThermostatTickCount = 0;
    double mLastTemperature = 0;
    double mIntegral = 0;
    double mLastError = 0;
    UBYTE mLastSpeed = kStartSpeed;
    bool mSettled = false; // no sensors, and a step changed nothing
};
