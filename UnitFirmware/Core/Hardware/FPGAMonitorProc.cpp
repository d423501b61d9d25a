/*
 * Brings up the monitor processor in a fixed order: generator address lists, microcode, program,
 * constants. The lists are worked out once from each block's base address and lent out as pointers
 * that live as long as this object. Without a driver the two loads are skipped, but the lists are
 * still built.
 */
#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"

#include "VNNet/Core/DebugTrace.h"

const ULONGLONG* const cFPGAMonitorProc::MONITOR_FDSP_CODE = nullptr;

namespace {

// In the order written; constant 5 is a program-wide start-up constant.
const cFPGAAudioProc::sConstant kMonitorConstants[] = {{0, 0x40000000},
                                                       {3, 0x20000000},
                                                       {4, 0x08000000},
                                                       {1, 0xC0000000},
                                                       {2, 0},
                                                       {6, 0x10000000},
                                                       {5, cFPGAMonitorProc::kConstant5},
                                                       {8, 256},
                                                       {7, 512}};

} // namespace

cFPGAMonitorProc::cFPGAMonitorProc(cFDSPDriver* driver)
    : cFPGAAudioProc(driver, FDSP_MONITOR_PROCESSOR)
{
    for (int g = 0; g < kBlocks; ++g) {
        // Block 2 starts at word 512, so its sine gain is at 512 and its oscillator coefficient at
        // 512 + 94 = 606.
        const UWORD base = GetProcessorBaseAddress(UBYTE(g));
        auto list = std::make_unique<sSigGenParameterList>();
        list->mOscillatorCoefficient = UWORD(base + 94);
        list->mOscillatorStartValue = UWORD(base + 95);
        list->mSineGain = UWORD(base + 0);
        // The second biquad starts five words later, which leaves words 2 to 6 of the block for
        // this one.
        list->mFirstNoiseBiquad = UWORD(base + 2);
        list->mSecondNoiseBiquad = UWORD(base + 7);
        list->mNoiseGain = UWORD(base + 1);
        mSigGenParameterLists[g] = std::move(list);
    }
    if (driver != nullptr) {
        driver->WriteAudioProcessorMicroCode(FDSP_MONITOR_PROCESSOR);
        driver->LoadDSPProgramCode(FDSP_MONITOR_PROCESSOR, MONITOR_FDSP_CODE);
    }
    WriteConstants(kMonitorConstants);
}

cFPGAMonitorProc::~cFPGAMonitorProc() = default;

void cFPGAMonitorProc::SetFlagMemory(UBYTE, UBYTE, bool) { }

void cFPGAMonitorProc::WriteMathsLookupTable() { }

const sSigGenParameterList* cFPGAMonitorProc::GetSigGenParameterList(UBYTE generator) const
{
    if (generator >= kBlocks) {
        DEBUG_ERR_TRACE("No signal generator %d", int(generator));
        return nullptr;
    }
    return mSigGenParameterLists[generator].get();
}

void cFPGAMonitorProc::SetMonitorPFLUtilityCoef(UBYTE block, UWORD offset, ULONG value)
{
    // Block 3 with offset 10 is word 778. The offset must stay below 256, or the write lands in a
    // later block.
    WriteCoefficientMemory(UWORD(block * kBlockWords + offset), value);
}
