#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"

class cNonVolatileStorageManager;

/// "Chromatic Meter": turns one meter level (the unit repeater's highest meter, on command 256)
/// into the colour of the front panel's RGB status LED (parameter 4111): the level falls into one
/// of five user-set steps, each with a colour and an intensity rule. Settings in non-volatile
/// cells. Owned by the unit root; Syscall thread only.
class cChromaticMeter : public cNetObject
{
public:
    static constexpr const char* kName = "Chromatic Meter";
    static constexpr int kSteps = 5;
    static constexpr int kIntensityEntries = 68;
    static constexpr UWORD SENTINEL_BEGINNING = 26293;
    static constexpr UWORD SENTINEL_END = 26295;
    static constexpr UBYTE VERSION_1 = 1;
    static constexpr UWORD kStatusLength = 1 + 6 * kSteps;
    static constexpr SWORD kRedAbove = -768; // levels above this are always red
    static constexpr UWORD kNumberOfParameters = 16;

    enum : UWORD
    {
        M_METER_VALUE = 256,  // SWORD level: colour computed and informed
        M_STEP_LEVEL = 4096,  // + step: UWORD gain code
        M_STEP_COLOUR = 4101, // + step: red, green, blue
        M_STEP_MODE = 4106,   // + step: UBYTE intensity mode
        M_COLOUR = 4111,      // output: red, green, blue
    };
    enum eIntensityMode : ULONG
    {
        eFixed = 0,
        eVariable1 = 1,
        eVariable2 = 2,
    };

    struct sStep
    {
        SWORD mLevel;
        UBYTE mRed, mGreen, mBlue;
        ULONG mMode;
    };
    struct sColour
    {
        UBYTE mRed, mGreen, mBlue;
        bool operator==(const sColour& other) const
        {
            return mRed == other.mRed && mGreen == other.mGreen && mBlue == other.mBlue;
        }
    };
    static const sStep kDefaultSteps[kSteps];

    cChromaticMeter(const char* name, cNonVolatileStorageManager& storage);
    ~cChromaticMeter() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The colour a level shows with the current steps.
    sColour ColourOfLevel(SWORD level) const;
    /// 0 at or above step 0's level, 1 to 3 at or above that step's level, else 4.
    int MeterValueToStep(SWORD level) const;
    float GetColourIntensityFactor(int step, SWORD level) const;
    SWORD GetMaximumLevel(int step) const;
    SWORD GetMinimumLevel(int step) const;
    /// The bounds of step widened over the run of adjacent steps with the same colour.
    void GetMaxMinLevelRange(int step, SWORD& maximum, SWORD& minimum) const;

    sStep GetStep(int step) const;
    void LoadDefaults();
    /// Every step's level, colour and mode, step by step.
    void InformOtherObjectsOfNewSettings();

private:
    void SetStep(int step, const sStep& value);
    void BuildIntensityTable();
    void SetStatus(const cVNNetMessage& message);
    void SendStatus(const cVNNetMessage& request);
    void InformStepParameter(UWORD method);
    /// Writes parameter method's current value as the payload of message.
    void WriteParameter(cVNNetMessage& message, UWORD method) const;

    cNonVolatileRecord mRecord;
    UBYTE* mStepCells; // kSteps records of 12 bytes
    float mIntensity[kIntensityEntries] = {};
};
