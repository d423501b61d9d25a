#pragma once

#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"

/// The LED of a level-sensing setting: watches one meter of the "Metering Repeater" (its 4097)
/// and shows 1 from the first update at or above the on level until the (hold + 1)-th update
/// below the on level counted from the first one below the off level (an update reaching the on
/// level starts again). Syscall thread or under the poll lock.
class cLevelSensingSoftLED : public cSoftLEDControl
{
public:
    static constexpr const char* kMeteringRepeater = "Metering Repeater";

    cLevelSensingSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, UBYTE meter, UBYTE channel,
                         SWORD onLevel, SWORD offLevel, UWORD hold, UBYTE numberOfInputs, UBYTE numberOfZones);
    ~cLevelSensingSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mState; }
    /// Whether a meter link was queued (a meter the unit has).
    bool IsLinked() const { return mLinked; }
    void LevelSensingMeterLevel(SWORD level);

private:
    void CreateAssignments(UBYTE meter, UBYTE channel, UBYTE numberOfInputs, UBYTE numberOfZones);

    const SWORD mOnLevel;
    const SWORD mOffLevel;
    const UWORD mHold;
    UBYTE mState = 0;
    UWORD mHoldCounter;
    bool mBelowOff = false;
    bool mLinked = false;
};
