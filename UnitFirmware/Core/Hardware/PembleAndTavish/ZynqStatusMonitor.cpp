/*
 * Samples the temperature registers at intervals from TickEvent and keeps the converted values for
 * the getters. Without a mapping it returns early, so the module is not polled either.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "VNNet/Core/DebugTrace.h"

cZynqStatusMonitor::cZynqStatusMonitor(cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    mMappedLength = mMapper.GetPageSize();
    mMapping = mMapper.MapMemory(kRegisterBase, mMappedLength);
    mRegisters = mMapper.Locate<volatile ULONGLONG>(mMapping, kRegisterBase);
}

cZynqStatusMonitor::~cZynqStatusMonitor()
{
    if (mMapping)
        mMapper.UnMapMemory(mMapping, kRegisterBase, mMappedLength);
}

// Scales the code to kelvin, then shifts to Celsius: code 2424 gives about 298.25 K, or 25.1 °C.
// Code 2952 is the first above the 90 °C warning limit.
double cZynqStatusMonitor::TemperatureOfCode(ULONG code)
{
    return double(code) * 0.12304077 - 273.15;
}

void cZynqStatusMonitor::TickEvent()
{
    if (mRegisters == nullptr)
        return;
    if (++mTickCount < kReadTicks)
        return;
    mTickCount = 0;
    // The code sits in bits 4 to 15: a raw 0x9780 yields 0x978, which is 2424.
    mMainTemperature = TemperatureOfCode(ULONG((mRegisters[0] >> 4) & 0xFFF));
    // The offset is in bytes and the registers are 8 bytes wide, so this is index 32.
    mMainMaxTemperature = TemperatureOfCode(ULONG((mRegisters[kMaxTemperatureOffset / 8] >> 4) & 0xFFF));
    if (mModule) {
        mExpanderTemperature1 = mModule->GetDeviceCoreTemperature(0);
        mExpanderTemperature2 = mModule->GetDeviceCoreTemperature(1);
    }
    // The flag is not cleared in this class, so one warning silences later ones while the readings
    // continue.
    if (mOverTemperatureWarned)
        return;
    if (mMainTemperature > kWarningTemperature) {
        DEBUG_NOTIF_TRACE("Over-temperature warning! - Main");
        mOverTemperatureWarned = true;
    } else if (mExpanderTemperature1 > kWarningTemperature) {
        DEBUG_NOTIF_TRACE("Over-temperature warning! - Expander");
        mOverTemperatureWarned = true;
    }
}
