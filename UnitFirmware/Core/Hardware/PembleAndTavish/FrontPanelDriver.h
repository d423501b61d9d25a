#pragma once

#include "Common/SoftControls/SoftControlSetting.h"
#include "VNNet/Controls/LEDObject.h"
#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/VNTypes.h"

class cLinuxMemoryMapper;

/// The front panel's register block of the 32- and 16-channel units: key inputs, the key
/// backlight and the eight RGB key LEDs (the compact panel's registers sit 0x80 further on).
/// Owned by the front panel; Syscall thread. Unmapped, every register access is skipped (the
/// colours and levels are still kept) and every key reads released.
class cFrontPanelDriver
{
public:
    static constexpr ULONG kRegisterBase = 0x80080000;
    static constexpr ULONG kBacklight = 0x000;
    static constexpr ULONG kCompactOffset = 0x080;
    static constexpr ULONG kLEDBlue = 0x008;
    static constexpr ULONG kLEDGreen = 0x010;
    static constexpr ULONG kLEDRed = 0x018;
    static constexpr ULONG kLEDStride = 0x20;
    static constexpr ULONG kKeyInputs = 0xFF8;
    static constexpr UWORD kUnmappedKeys = 0xFFF0;
    static constexpr int kMaxLEDs = 8;
    static constexpr UBYTE kInitialBacklight = 64;
    static constexpr UBYTE kInitialLEDBrightness = 255;

    cFrontPanelDriver(bool compact, cLinuxMemoryMapper& mapper);
    /// Mapped: every LED and the backlight dark, then the block unmapped.
    virtual ~cFrontPanelDriver();
    cFrontPanelDriver(const cFrontPanelDriver&) = delete;
    cFrontPanelDriver& operator=(const cFrontPanelDriver&) = delete;

    void SetBacklight(UBYTE level);
    /// Rewrites every LED from its colour at the new level.
    void SetLEDBrightness(UBYTE level);
    /// index 0-7 (the compact panel's soft keys 5-8 write on past its four LEDs).
    void SetLED(UBYTE index, UBYTE colour);
    /// The three levels of a colour code; a code above 7 reports and gives all 0.
    void GetRGBValues(UBYTE colour, UBYTE& red, UBYTE& green, UBYTE& blue) const;
    /// The key word, one bit per key and 0 when pressed; 0xFFF0 when unmapped.
    UWORD ReadSwitches() const;

    bool IsCompact() const { return mCompact; }
    bool IsMapped() const { return mRegisters != nullptr; }
    int GetLEDCount() const { return mLEDCount; }
    UBYTE GetLEDColour(UBYTE index) const { return index < kMaxLEDs ? mColours[index] : 0; }
    UBYTE GetLEDBrightness() const { return mLEDBrightness; }
    UBYTE GetBacklight() const { return mBacklight; }

private:
    void WriteRegister(ULONG offset, ULONG value);
    void WriteLED(UBYTE index);
    ULONG Base() const { return mCompact ? kCompactOffset : 0; }

    const bool mCompact;
    cLinuxMemoryMapper& mMapper;
    void* mMapping = nullptr;
    ULONG mMappedLength = 0;
    volatile ULONG* mRegisters = nullptr;
    const int mLEDCount;
    UBYTE mColours[kMaxLEDs] = {};
    UBYTE mLEDBrightness = kInitialLEDBrightness;
    UBYTE mBacklight = kInitialBacklight;
};

/// One front-panel key as a switch object named after it, polled every tick: pressed when its
/// bit of the key word is 0. Over an unmapped block nothing is polled (no key ever changes, and
/// the tick may rest). A value written from outside is only passed on by the object.
class cFrontPanelSwitchDriver : public cSwitchBaseDriver
{
public:
    cFrontPanelSwitchDriver(const char* name, cFrontPanelDriver* driver, UWORD mask);
    ~cFrontPanelSwitchDriver() override;

    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE) override { }

private:
    cFrontPanelDriver* mDriver;
    const UWORD mMask;
};

/// One key LED as an LED object named after it: a colour code on its 4096 lights the LED.
class cFrontPanelLEDDriver : public cLEDBaseDriver
{
public:
    cFrontPanelLEDDriver(const char* name, cFrontPanelDriver* driver, UBYTE index);
    ~cFrontPanelLEDDriver() override;

    void WriteLed(UBYTE colour) override;

private:
    cFrontPanelDriver* mDriver;
    const UBYTE mIndex;
};
