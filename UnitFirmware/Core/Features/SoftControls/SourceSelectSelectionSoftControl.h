#pragma once

#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

/// A key that makes one source the current source of a zone's source selector ("Source Select
/// Controller %02d") or of a room of "Room Combiner".
class cSourceSelectSelectionSoftControl : public cSoftSwitchControl
{
public:
    cSourceSelectSelectionSoftControl(const char* name, bool activeState,
                                      cSoftControlSetting::eSoftControlFunction code, UBYTE zoneOrRoom,
                                      UBYTE sourceIndex);
    ~cSourceSelectSelectionSoftControl() override;

    void SwitchStateChanged(bool state) override;
    void SendSourceSelectMessage();
    void CreateAssignments(UBYTE zoneOrRoom, cSoftControlSetting::eSoftControlFunction code);

private:
    const UBYTE mSourceIndex;
};

/// An LED lit (7) while its source is the selector's current source and the selector has sources.
class cSourceSelectSelectionSoftLED : public cSoftLEDControl
{
public:
    static constexpr UWORD M_SOURCE_COUNT = 4097;
    static constexpr UWORD M_CURRENT_SOURCE = 4098;

    cSourceSelectSelectionSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter,
                                  cSoftControlSetting::eSoftControlFunction code, UBYTE zoneOrRoom, UBYTE sourceIndex);
    ~cSourceSelectSelectionSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mValue; }
    void ControlLED();
    void CreateAssignments(UBYTE zoneOrRoom, cSoftControlSetting::eSoftControlFunction code);

private:
    const UBYTE mSourceIndex;
    UBYTE mSourceCount = 0;
    UBYTE mCurrentSource = 0;
    UBYTE mValue = RGB_LED_OFF;
};
