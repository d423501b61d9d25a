#pragma once

#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"

#include <memory>

/// The coefficient addresses of one signal generator in its monitor block.
struct sSigGenParameterList
{
    UWORD mOscillatorCoefficient = 0;
    UWORD mOscillatorStartValue = 0;
    UWORD mSineGain = 0;
    UWORD mFirstNoiseBiquad = 0;
    UWORD mSecondNoiseBiquad = 0;
    UWORD mNoiseGain = 0;
};

/// The monitor processor's address map: eight 256-word blocks (signal generators, analyser
/// bands, monitor utilities). Loads and initialises the processor when built. Owned by the audio
/// core; unit thread.
class cFPGAMonitorProc : public cFPGAAudioProc
{
public:
    static constexpr int kBlocks = 8;
    /// The value of the processor's constant 5, loaded at start-up.
    static constexpr ULONG kConstant5 = 0x00100000;
    static constexpr UWORD kBlockWords = 256;
    /// The processor's program. It is FPGA design data this build does not carry, so it is
    /// null and the drivers skip the load.
    static const ULONGLONG* const MONITOR_FDSP_CODE;

    /// Builds the generator lists, then loads and initialises the processor.
    explicit cFPGAMonitorProc(cFDSPDriver* driver);
    ~cFPGAMonitorProc() override;

    /// The monitor has no flag words: nothing.
    virtual void SetFlagMemory(UBYTE index, UBYTE bit, bool set);
    /// The monitor has no maths table: nothing.
    virtual void WriteMathsLookupTable();

    static UWORD GetProcessorBaseAddress(UBYTE block) { return UWORD(block * kBlockWords); }
    static UWORD GetRTABandCoefBaseAddress(UBYTE block, UBYTE band)
    {
        return UWORD(block * kBlockWords + band * 5 + 14);
    }
    /// Generator g's addresses; null, reported, for g above 7.
    const sSigGenParameterList* GetSigGenParameterList(UBYTE generator) const;
    /// One coefficient word (low nibble cleared) at block x 256 + offset.
    void SetMonitorPFLUtilityCoef(UBYTE block, UWORD offset, ULONG value);

private:
    std::unique_ptr<sSigGenParameterList> mSigGenParameterLists[kBlocks];
};
