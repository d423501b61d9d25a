#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

#include <string>

/// Reads an FPGA's on-chip analogue monitor (temperatures and supply voltages) over SPI every
/// 250th unit tick; row 0, the core temperature, is kept. Owned by the 64-channel root (the mix
/// FPGA) or an echo-cancellation module driver (its FPGAs); unit tick.
class cMixFPGASensorsDriver
{
public:
    enum ePrintControl : UBYTE
    {
        PRINT_CONTROL_NONE = 0,
        PRINT_CONTROL_ERRORS = 1,
        PRINT_CONTROL_QUIET = 2,
        PRINT_CONTROL_CHANGES = 3,
        PRINT_CONTROL_ALL = 4,
    };
    enum eSensorType : UBYTE
    {
        SENSOR_VOLTAGE = 0,
        SENSOR_TEMPERATURE = 1,
    };
    struct sSensor
    {
        UBYTE mRegister;
        eSensorType mType;
        const char* mName;
    };
    static constexpr int kNumberOfSensors = 12;
    static const sSensor kSensors[kNumberOfSensors];
    static constexpr UWORD kReadTicks = 250;
    static constexpr UWORD kClockKHz = 1000;

    cMixFPGASensorsDriver(cSPIMasterBase* spi, eSPIChipSelect chipSelect, UBYTE deviceAddress, std::string name,
                          ePrintControl printControl, bool shortResponse, bool usePrefix1, UBYTE prefix1,
                          bool usePrefix2, UBYTE prefix2);

    /// Every 250th call: all 12 rows, in order.
    void TickEvent();
    void SetSensorAddress(UBYTE row);
    void ReadSensorValue(UBYTE row);
    /// °C or V of a 12-bit code; 0 for another type.
    static float ConvertRawSensorValue(float code, eSensorType type);

    const std::string& GetName() const { return mName; }
    float GetTemperature() const { return mTemperature; }
    bool IsTemperatureValid() const { return mTemperatureValid; }

private:
    /// Starts a frame with the prefixes; returns how many were written.
    int WritePrefixes(UBYTE* frame) const;

    cSPIMasterBase* mSPI;
    eSPIChipSelect mChipSelect;
    UBYTE mDeviceAddress;
    std::string mName;
    ePrintControl mPrintControl;
    bool mUsePrefix1;
    UBYTE mPrefix1;
    bool mUsePrefix2;
    UBYTE mPrefix2;
    bool mShortResponse;
    float mTemperature = 0;
    bool mTemperatureValid = false;
    UWORD mTickCount = 0;
};
