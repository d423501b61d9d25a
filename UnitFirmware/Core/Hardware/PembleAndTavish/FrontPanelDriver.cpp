/*
 * Drives the key LEDs, backlight and key inputs through one memory-mapped register page. LED and
 * backlight calls store their value first and then go through WriteRegister, which drops the write
 * when nothing is mapped, so the getters stay right either way. The switch and LED objects are
 * thin adapters that borrow the driver: each holds a mask or an index, and a null driver leaves it
 * inert.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/FrontPanelDriver.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "VNNet/Core/DebugTrace.h"

cFrontPanelDriver::cFrontPanelDriver(bool compact, cLinuxMemoryMapper& mapper)
    : mCompact(compact)
    , mMapper(mapper)
    , mLEDCount(compact ? 4 : 8)
{
    mMappedLength = mMapper.GetPageSize();
    mMapping = mMapper.MapMemory(kRegisterBase, mMappedLength);
    mRegisters = mMapper.Locate<volatile ULONG>(mMapping, kRegisterBase);
    SetBacklight(kInitialBacklight);
    mLEDBrightness = kInitialLEDBrightness;
    for (int led = 0; led < mLEDCount; ++led)
        SetLED(UBYTE(led), RGB_LED_OFF);
}

cFrontPanelDriver::~cFrontPanelDriver()
{
    if (mMapping == nullptr)
        return;
    // The darkening writes need the live mapping, so they come before UnMapMemory.
    for (int led = 0; led < mLEDCount; ++led)
        SetLED(UBYTE(led), RGB_LED_OFF);
    SetBacklight(0);
    mMapper.UnMapMemory(mMapping, kRegisterBase, mMappedLength);
}

void cFrontPanelDriver::WriteRegister(ULONG offset, ULONG value)
{
    // The block is one page; an offset past it (a compact panel's key past its LEDs stays inside)
    // is never written.
    if (mRegisters != nullptr && offset + sizeof(ULONG) <= mMappedLength)
        mRegisters[offset / sizeof(ULONG)] = value;
}

void cFrontPanelDriver::SetBacklight(UBYTE level)
{
    mBacklight = level;
    WriteRegister(Base() + kBacklight, level);
}

void cFrontPanelDriver::SetLEDBrightness(UBYTE level)
{
    mLEDBrightness = level;
    for (int led = 0; led < mLEDCount; ++led)
        WriteLED(UBYTE(led));
}

void cFrontPanelDriver::SetLED(UBYTE index, UBYTE colour)
{
    // The limit is the array size, not mLEDCount: a compact panel reports 4 LEDs but still accepts
    // indices 4 to 7.
    if (index >= kMaxLEDs)
        return;
    mColours[index] = colour;
    WriteLED(index);
}

void cFrontPanelDriver::WriteLED(UBYTE index)
{
    UBYTE red = 0, green = 0, blue = 0;
    GetRGBValues(mColours[index], red, green, blue);
    // Each LED owns a 0x20-byte group. LED 3 on the compact panel starts at 0x80 + 0x60 = 0xE0, so
    // its blue level goes to 0xE8, green to 0xF0 and red to 0xF8.
    const ULONG at = Base() + kLEDStride * index;
    WriteRegister(at + kLEDBlue, blue);
    WriteRegister(at + kLEDGreen, green);
    WriteRegister(at + kLEDRed, red);
}

void cFrontPanelDriver::GetRGBValues(UBYTE colour, UBYTE& red, UBYTE& green, UBYTE& blue) const
{
    red = green = blue = 0;
    if (colour > RGB_LED_RED_GREEN_BLUE) {
        DEBUG_ERR_TRACE("Invalid LED Colour");
        return;
    }
    // Bit 0 is red, bit 1 green and bit 2 blue, all at the common brightness: colour 5 at level
    // 200 gives 200, 0, 200.
    red = (colour & 1) ? mLEDBrightness : 0;
    green = (colour & 2) ? mLEDBrightness : 0;
    blue = (colour & 4) ? mLEDBrightness : 0;
}

UWORD cFrontPanelDriver::ReadSwitches() const
{
    if (mRegisters == nullptr || kKeyInputs + sizeof(ULONG) > mMappedLength)
        return kUnmappedKeys;
    return UWORD(mRegisters[kKeyInputs / sizeof(ULONG)] & 0xFFFF);
}

cFrontPanelSwitchDriver::cFrontPanelSwitchDriver(const char* name, cFrontPanelDriver* driver, UWORD mask)
    : cSwitchBaseDriver(name, driver != nullptr && driver->IsMapped())
    , mDriver(driver)
    , mMask(mask)
{
}

cFrontPanelSwitchDriver::~cFrontPanelSwitchDriver() = default;

UBYTE cFrontPanelSwitchDriver::ReadSwitch()
{
    const UWORD keys = mDriver ? mDriver->ReadSwitches() : cFrontPanelDriver::kUnmappedKeys;
    // Keys are active low: with mask 0x0010 the word 0xFFEF gives 1 and 0xFFFF gives 0. The
    // unmapped word 0xFFF0 reads as released for a mask within bits 4 to 15.
    return (keys & mMask) == 0 ? 1 : 0;
}

cFrontPanelLEDDriver::cFrontPanelLEDDriver(const char* name, cFrontPanelDriver* driver, UBYTE index)
    : cLEDBaseDriver(name)
    , mDriver(driver)
    , mIndex(index)
{
}

cFrontPanelLEDDriver::~cFrontPanelLEDDriver() = default;

void cFrontPanelLEDDriver::WriteLed(UBYTE colour)
{
    if (mDriver)
        mDriver->SetLED(mIndex, colour);
}
