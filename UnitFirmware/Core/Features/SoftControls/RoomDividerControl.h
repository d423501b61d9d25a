#pragma once

#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

/// A key that closes (true) and opens one divider of "Room Dividers", latching or following its
/// input, and recalls a scene on closing or opening (65535: none). Its 4096 is linked both ways
/// (with sync) to the divider; its 4097 feeds "Unit Scene Manager"'s recall.
class cRoomDividerControl : public cSoftSwitchControl
{
public:
    static constexpr UWORD M_SCENE = 4097;
    static constexpr UWORD kNoScene = 65535;

    cRoomDividerControl(const char* name, bool actsOnPress, UBYTE room1, UBYTE room2, bool toggle, UWORD sceneOnClose,
                        UWORD sceneOnOpen);
    ~cRoomDividerControl() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void SwitchStateChanged(bool pressed) override;
    void CreateAssignments(UBYTE room1, UBYTE room2);
    void InformObjectsOfNewState();

    bool IsClosed() const { return mClosed; }

private:
    const bool mToggle;
    const UWORD mSceneOnClose;
    const UWORD mSceneOnOpen;
    bool mClosed = true;
};

/// An LED lit (7) while its divider is open, or while it is closed when inverted.
class cRoomDividerLED : public cSoftLEDControl
{
public:
    cRoomDividerLED(const char* name, const char* target, UWORD targetParameter, UBYTE room1, UBYTE room2, bool invert);
    ~cRoomDividerLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mValue; }
    void CreateAssignments(UBYTE room1, UBYTE room2);

private:
    const bool mInvert;
    UBYTE mValue;
};
