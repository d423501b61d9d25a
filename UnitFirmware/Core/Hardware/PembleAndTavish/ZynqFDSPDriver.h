#pragma once

#include "UnitFirmware/Core/Hardware/FDSPDriver.h"

class cLinuxMemoryMapper;

/// The 32- and 16-channel units' DSP driver: each processor's microcode area, program,
/// coefficient memory and constants block are mapped and written directly, under the driver's
/// mutex. Created by the 32/16-channel audio core; any thread. Unmapped areas are skipped:
/// writes do nothing and reads give 0.
class cZynqFDSPDriver : public cFDSPDriver
{
public:
    // Physical bases and sizes (in 64-bit slots) per processor; 0 where a processor has none.
    static const ULONG MICROCODE_BASES[NUMBER_OF_FPGA_PROCESSORS];
    static const ULONG PROGRAM_BASES[NUMBER_OF_FPGA_PROCESSORS];
    static const ULONG SIZE_OF_PROGRAM_CODE[NUMBER_OF_FPGA_PROCESSORS];
    static const ULONG COEFF_BASES[NUMBER_OF_FPGA_PROCESSORS];
    static const ULONG NUMBER_OF_COEFFS[NUMBER_OF_FPGA_PROCESSORS];
    static const ULONG CONST_BASES[NUMBER_OF_FPGA_PROCESSORS];

    static constexpr ULONG kMicrocodeAreaLength = 0x1A0;
    static constexpr ULONG kConstantsBlockLength = 0x2000;
    static constexpr UWORD kConstantsFirstAddress = 0xE000;
    static constexpr UWORD kConstantsSlots = 0x400;
    static constexpr UWORD kMeteringToggleAddress = 0xE300;

    explicit cZynqFDSPDriver(cLinuxMemoryMapper& mapper);
    ~cZynqFDSPDriver() override;

    void LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) override;
    void WriteMixerMicroCode() override;
    void WriteAudioProcessorMicroCode(eFPGAProcessors processor) override;
    /// Writes at once: coefficient slots below the processor's count, constants at
    /// 0xE000-0xE3FF; any other address is reported and skipped.
    void SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count) override;
    ULONG ReadDSP(eFPGAProcessors processor, UWORD address) override;

    /// Writes 1 to the constant at 0xE300.
    void MeteringToggle(eFPGAProcessors processor);
    /// The constant at address (0xE000-0xE3FF); 0 when unmapped.
    ULONG GetMeterValue(eFPGAProcessors processor, UWORD address);

private:
    enum eArea
    {
        AREA_MICROCODE,
        AREA_PROGRAM,
        AREA_COEFFICIENTS,
        AREA_CONSTANTS,
        NUMBER_OF_AREAS
    };

    struct sMappedArea
    {
        void* mMapping = nullptr;
        ULONG mPhysicalAddress = 0;
        ULONG mLength = 0;
        volatile ULONGLONG* mSlots = nullptr;
    };

    void Map(int processor, eArea area, ULONG physicalAddress, ULONG length);
    volatile ULONGLONG* Slots(eFPGAProcessors processor, eArea area) const;
    static bool IsConstantAddress(UWORD address);

    cLinuxMemoryMapper& mMapper;
    sMappedArea mAreas[NUMBER_OF_FPGA_PROCESSORS][NUMBER_OF_AREAS];
};
