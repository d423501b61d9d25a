#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

class cNonVolatileStorageManager;

/// "Delay Settings": the units in which the editor shows input, mix and crossover delays, and
/// the air temperature that turns a delay into a distance. The delays themselves always count
/// samples. Kept in non-volatile cells; scenes recalled with safes (message 14) leave it alone.
/// One per unit, owned by the object factory; Syscall thread only.
class cDelaySettings : public cProcessingBlock
{
public:
    enum eDelayUnits : UBYTE
    {
        eMilliseconds = 0,
        eMetres = 1,
        eFeet = 2,
        eSamples = 3
    };
    enum : UWORD
    {
        kInputUnits = 0,  // UBYTE
        kMixUnits = 1,    // UBYTE
        kXOverUnits = 2,  // UBYTE
        kTemperature = 3, // UWORD in the gain code: (value - 32768) / 256 degrees Celsius
        kNumberOfParameters = 4
    };
    static constexpr const char* kName = "Delay Settings";
    static constexpr UWORD kStartSentinel = 54890;
    static constexpr UWORD kEndSentinel = 30462;
    static constexpr UWORD kDefaultTemperature = 0x9400; // 20 degrees Celsius
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 6;

    explicit cDelaySettings(cNonVolatileStorageManager& store);
    ~cDelaySettings() override;

    /// Units 0, 0, 0 and 20 degrees Celsius, each informed.
    void LoadDefaults() override;

    /// Store and inform.
    void SetInputUnits(eDelayUnits units);
    void SetMixUnits(eDelayUnits units);
    void SetXOverUnits(eDelayUnits units);
    void SetTemperature(UWORD temperature);

    /// The stored value of kInputUnits, kMixUnits or kXOverUnits, as received.
    UBYTE GetUnits(UWORD index) const;
    UWORD GetTemperature() const { return mTemperature.Get(); }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    void SetUnitsAndInform(UWORD index, UBYTE units);

    cNonVolatileRecord mRecord;
    // Each unit setting has a four-byte cell holding the byte value.
    tNonVolatileCell<ULONG> mUnits[3];
    tNonVolatileCell<UWORD> mTemperature;
};
