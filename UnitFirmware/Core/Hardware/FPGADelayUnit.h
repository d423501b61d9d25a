#pragma once

#include "UnitFirmware/Core/Hardware/FPGADelayUnitBase.h"
#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

class cFDSPDriver;

/// The 64-channel unit's delay memory, written through the DSP command driver: 128 lines in
/// four groups of 32 whose addresses start at 0, 64, 128 and 192. Loads its programs (with
/// retries) and starts the SDRAM initialisation when built. Owned by the audio core; the driver
/// is borrowed and outlives it. Unit thread.
class cFPGADelayUnit : public cFPGADelayUnitBase
{
public:
    static constexpr UWORD kChannelCount = 128;
    static constexpr ULONG kLargestAmount = 0xFFFF;
    static constexpr int kConfigurationRetries = 4;
    static constexpr UWORD kSDRAMInitAddress = 0xE000;
    /// The delay programs: FPGA design data this build does not carry, so the loads are given none.
    static const ULONGLONG* const DELAY_UNIT_SEQUENCE;
    static const ULONGLONG* const DELAY_UNIT_INIT_SEQUENCE;

    explicit cFPGADelayUnit(cFDSPDriver* driver);
    ~cFPGADelayUnit() override;

    /// A line at or beyond 128 ("ChannelNumber out of range") or an amount above 0xFFFF ("Delay
    /// value too high") is reported and dropped.
    bool WriteDelayAmount(UWORD delayLine, ULONG samples) override;
    static UWORD GetChannelAddress(UBYTE channel) { return UWORD(channel + 32 * (channel / 32)); }
    void StartSDRAMInitSequence();

private:
    /// Loads both programs and checks both; true when both checks pass.
    bool LoadAndCheck();

    cFDSPDriver* mDriver;
    UWORD mChannelCount = kChannelCount;
};
