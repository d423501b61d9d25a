#pragma once

#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

/// Where a level function acts: "Mixer", "Mix Mixer" or "Room Combiner" and the gain parameter
/// of the channel, crosspoint or room; false for a code that is no level function.
bool LevelSoftControlTarget(cSoftControlSetting::eSoftControlFunction code, UBYTE channel, UBYTE secondChannel,
                            const char*& object, UWORD& parameter);

/// A key that steps a gain by 1 dB and ramps it while held, within a range, optionally dropping
/// to off below the minimum; the plain level functions move only with the up and down keys. Its
/// 4096 is linked both ways (with sync) to the gain, so steps start from the current gain.
class cLevelSoftControl : public cSoftSwitchControl
{
public:
    static constexpr SWORD kKeyStep = 256;
    static constexpr SWORD kRampStep = 76;

    cLevelSoftControl(const char* name, bool actingState, cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                      UBYTE secondChannel, UWORD rangeMinimum, UWORD rangeMaximum, bool minusInfinityAtMinimum,
                      UWORD parameters);
    ~cLevelSoftControl() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void SwitchStateChanged(bool state) override;
    void UpSwitchStateChanged(bool state) override;
    void DownSwitchStateChanged(bool state) override;
    /// Shows the level where the control has a screen; nothing here.
    virtual void DrawLevel();

    void CreateAssignments(UBYTE channel, UBYTE secondChannel);
    /// Moves the level one step in the current direction and sends it, within the range.
    void ChangeLevel(SWORD step);
    void SendLevel();

    UWORD Level() const { return mLevel; }
    bool IsRamping() const { return mRamping; }

protected:
    /// The plain level functions, moved by the up and down keys only.
    bool IsPlainLevel() const;

    const cSoftControlSetting::eSoftControlFunction mCode;
    const UWORD mRangeMinimum;
    const UWORD mRangeMaximum;
    const bool mMinusInfinityAtMinimum;
    UWORD mLevel = 0;
    bool mRamping = false;
    bool mUp;

private:
    void SetRamping(bool ramping);
};

/// A key that opens the crosspoints from a paging input to its zones: a short press latches
/// paging on until the next press, a long press acts as push-to-talk. Its 4096 carries the
/// crosspoints' mute (true while paging is off) and is linked both ways to each of them.
class cPagingSoftControl : public cSoftSwitchControl
{
public:
    static constexpr UBYTE kLatchTicks = 16;

    cPagingSoftControl(const char* name, bool actingState, UBYTE inputChannel, const bool* zones);
    ~cPagingSoftControl() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void SwitchStateChanged(bool state) override;

    void CreateAssignments(UBYTE inputChannel, const bool* zones);
    void ControlXPointMutes();

    bool IsPaging() const { return mPaging; }

private:
    bool mPaging = false;
    UBYTE mCountdown = 0;
};

/// An LED that is green while its paging control pages.
class cPagingSoftLED : public cSoftLEDControl
{
public:
    cPagingSoftLED(const char* name, const char* pagingControlName, const char* ledObjectName, UWORD ledParameter);
    ~cPagingSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mColour; }
    void CreateAssignments(const char* pagingControlName);

private:
    UBYTE mColour = RGB_LED_OFF;
};
