/*
 * Wraps the clock-control register block and keeps copies of the fan speeds and screen brightness,
 * since those getters answer from memory and not from the hardware. Register writes pass through
 * one helper that does nothing without a mapping. The object also owns the fan controller, which
 * calls back into it through the fan interface, and this fixes the order of construction and
 * teardown.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/PWMControl.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstdio>

cZynqClockControl::cZynqClockControl(cZynqStatusMonitor* statusMonitor, cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    mMappedLength = mMapper.GetPageSize();
    mMapping = mMapper.MapMemory(kRegisterBase, mMappedLength);
    mRegisters = mMapper.Locate<volatile ULONG>(mMapping, kRegisterBase);
    if (mRegisters) {
        mFPGABuild = FormatBuildStamp(mRegisters[kBuildStamp / 4]);
        DEBUG_HISTORY_TRACE("%s", mFPGABuild.c_str());
        // 0x8000 is kInitialFanSpeed, 128, in the register's high byte, and so agrees with the
        // stored speeds set below.
        Write(kFan1, 0x8000);
        Write(kFan2, 0x8000);
        Write(kScreenBrightness, 0xFF00);
        Write(kStartWord1, 0x20420200);
        Write(kStartWord2, 0x7FFF);
    }
    mScreenBrightness = 0;
    mFan1Speed = kInitialFanSpeed;
    mFan2Speed = kInitialFanSpeed;
    // Made last because it receives this object as its fan control; the mapping and the stored
    // speeds are ready by then.
    mPWMControl = MakeNetObject<cPWMControl>(this, statusMonitor);
}

cZynqClockControl::~cZynqClockControl()
{
    // The fan controller holds a pointer back to this object, so it goes first, while the
    // registers are still mapped.
    mPWMControl.reset();
    Write(kScreenBrightness, 0);
    if (mMapping)
        mMapper.UnMapMemory(mMapping, kRegisterBase, mMappedLength);
}

std::string cZynqClockControl::FormatBuildStamp(ULONG stamp)
{
    // From the top bit down: 5 bits day, 4 month, 6 year counted from 2000, 5 hour and 6 minute;
    // the lowest 6 bits are ignored. A low half of 0xE780 with bit 16 clear gives 14:30.
    const unsigned day = (stamp >> 27) & 0x1F;
    const unsigned month = (stamp >> 23) & 0x0F;
    const unsigned year = ((stamp >> 17) & 0x3F) + 2000;
    const unsigned hour = (stamp >> 12) & 0x1F;
    const unsigned minute = (stamp >> 6) & 0x3F;
    // The masks bound each field's width, so the text is 29 characters and fits.
    char text[48];
    std::snprintf(text, sizeof text, "FPGA-Build %02u/%02u/%04u - %02u:%02u", day, month, year, hour, minute);
    return text;
}

void cZynqClockControl::Write(ULONG offset, ULONG value)
{
    if (mRegisters)
        mRegisters[offset / 4] = value;
}

void cZynqClockControl::SetScreenBrightness(UBYTE brightness)
{
    mScreenBrightness = brightness;
    Write(kScreenBrightness, ULONG(brightness) << 8);
}

void cZynqClockControl::SetFan1Speed(UBYTE speed)
{
    mFan1Speed = speed;
    Write(kFan1, ULONG(speed) << 8);
}

void cZynqClockControl::SetFan2Speed(UBYTE speed)
{
    mFan2Speed = speed;
    Write(kFan2, ULONG(speed) << 8);
}

void cZynqClockControl::SetSyncFromPortB(bool on)
{
    Write(kSyncFromPortB, on ? 1 : 0);
}

UBYTE cZynqClockControl::GetPLLStatus() const
{
    // Without a mapping bit 7 is clear, which the clock-source driver takes as no PLL lock.
    return mRegisters ? UBYTE(mRegisters[kPLLStatus / 4] & 0xFF) : 0;
}

void cZynqClockControl::SetAudioPBRatio(ULONG ratio)
{
    Write(kAudioPBRatio, ratio);
}

void cZynqClockControl::SetAudioPBMute(bool mute)
{
    Write(kAudioPBMute, mute ? 1 : 0);
}

void cZynqClockControl::SetAudioPBEnable(bool enable)
{
    Write(kAudioPBEnable, enable ? 1 : 0);
}

ULONG cZynqClockControl::GetAudioPBOffset() const
{
    return mRegisters ? mRegisters[kAudioPBOffset / 4] : 0;
}
