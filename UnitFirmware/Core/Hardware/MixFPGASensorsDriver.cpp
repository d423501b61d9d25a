/*
 * Polls an FPGA's voltage and temperature monitor with two SPI transactions per sensor: one
 * selects the register, the next fetches its value. TickEvent counts calls and, when the interval
 * is reached, walks the whole table. The read frame does not name a register, so ReadSensorValue
 * must follow SetSensorAddress for the same row.
 */
#include "UnitFirmware/Core/Hardware/MixFPGASensorsDriver.h"

#include "VNNet/Core/DebugTrace.h"

#include <utility>

// Row 0 must remain the core temperature, because ReadSensorValue stores that row alone as the
// temperature. The type column picks the conversion formula.
const cMixFPGASensorsDriver::sSensor cMixFPGASensorsDriver::kSensors[kNumberOfSensors] = {
    {0x00, SENSOR_TEMPERATURE, "Core Temperature (C)"},
    {0x20, SENSOR_TEMPERATURE, "Core Temp Max (C)"},
    {0x24, SENSOR_TEMPERATURE, "Core Temp Min (C)"},
    {0x01, SENSOR_VOLTAGE, "Core Voltage (V)"},
    {0x21, SENSOR_VOLTAGE, "Core Voltage Max (V)"},
    {0x25, SENSOR_VOLTAGE, "Core Voltage Min (V)"},
    {0x02, SENSOR_VOLTAGE, "VCCAux (V)"},
    {0x22, SENSOR_VOLTAGE, "VCCAux Max (V)"},
    {0x26, SENSOR_VOLTAGE, "VCCAux Min (V)"},
    {0x0F, SENSOR_VOLTAGE, "VCCO_DDR (V)"},
    {0x2A, SENSOR_VOLTAGE, "VCCO_DDR Max (V)"},
    {0x2E, SENSOR_VOLTAGE, "VCCO_DDR Min (V)"},
};

cMixFPGASensorsDriver::cMixFPGASensorsDriver(cSPIMasterBase* spi, eSPIChipSelect chipSelect, UBYTE deviceAddress,
                                             std::string name, ePrintControl printControl, bool shortResponse,
                                             bool usePrefix1, UBYTE prefix1, bool usePrefix2, UBYTE prefix2)
    : mSPI(spi)
    , mChipSelect(chipSelect)
    , mDeviceAddress(deviceAddress)
    , mName(std::move(name))
    , mPrintControl(printControl)
    , mUsePrefix1(usePrefix1)
    , mPrefix1(prefix1)
    , mUsePrefix2(usePrefix2)
    , mPrefix2(prefix2)
    , mShortResponse(shortResponse)
{
}

// Code 2750 as a temperature gives 338.36 - 273.15, about 65.2 °C; as a voltage, code 2048 gives
// 1.5 V.
float cMixFPGASensorsDriver::ConvertRawSensorValue(float code, eSensorType type)
{
    switch (type) {
    case SENSOR_TEMPERATURE: return code * 0.12304077f - 273.15f;
    case SENSOR_VOLTAGE: return code * 3.0f / 4096.0f;
    }
    return 0;
}

void cMixFPGASensorsDriver::TickEvent()
{
    if (++mTickCount < kReadTicks)
        return;
    mTickCount = 0;
    for (UBYTE row = 0; row < kNumberOfSensors; ++row) {
        SetSensorAddress(row);
        ReadSensorValue(row);
    }
}

// The count returned, 0 to 2, is also the offset at which the caller's message body starts. Prefix
// 1 goes first when both are in use.
int cMixFPGASensorsDriver::WritePrefixes(UBYTE* frame) const
{
    int count = 0;
    if (mUsePrefix1)
        frame[count++] = mPrefix1;
    if (mUsePrefix2)
        frame[count++] = mPrefix2;
    return count;
}

void cMixFPGASensorsDriver::SetSensorAddress(UBYTE row)
{
    if (!mSPI || row >= kNumberOfSensors)
        return;
    // Room for two prefixes and the five-byte body; only the bytes in use are sent.
    UBYTE frame[7] = {};
    const int at = WritePrefixes(frame);
    const UBYTE body[5] = {UBYTE(mDeviceAddress | 0x01), 0x00, 0x00, 0x02, kSensors[row].mRegister};
    for (int i = 0; i < 5; ++i)
        frame[at + i] = body[i];
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kClockKHz;
    config.mWriteOnly = true;
    config.mChipSelect = mChipSelect;
    mSPI->SPITransaction(config, frame, ULONG(at + 5));
}

void cMixFPGASensorsDriver::ReadSensorValue(UBYTE row)
{
    if (!mSPI || row >= kNumberOfSensors)
        return;
    UBYTE frame[13] = {};
    const int at = WritePrefixes(frame);
    frame[at] = UBYTE(mDeviceAddress | 0x04);
    frame[at + 3] = 0x02;
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kClockKHz;
    config.mChipSelect = mChipSelect;
    mSPI->SPITransaction(config, frame, ULONG(at + 11));
    // A short response carries the value four bytes earlier. With one prefix it sits at bytes 6
    // and 7, otherwise at 10 and 11; the furthest case, two prefixes and a long response, ends at
    // byte 12, the last of the frame.
    const int valueAt = at + (mShortResponse ? 5 : 9);
    // The value arrives high byte first with the 12-bit code in its upper bits: 0xAB, 0xE0 gives
    // 0xABE0, and dividing by 16 leaves 0xABE, or 2750.
    const UWORD value = UWORD((frame[valueAt] << 8) | frame[valueAt + 1]);
    const float converted = ConvertRawSensorValue(float(value / 16), kSensors[row].mType);
    if (row != 0)
        return;
    mTemperature = converted;
    // Nothing clears this again, so it tells that a reading was taken, not that it is recent.
    mTemperatureValid = true;
    if (mPrintControl == PRINT_CONTROL_ALL)
        DEBUG_DIAGNOSTIC_TRACE("%s %s %.3g", mName.c_str(), kSensors[row].mName, double(converted));
}
