#pragma once

#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <vector>

namespace vntest {

inline UWORD CompressorMethod(UWORD index)
{
    return UWORD(PARAMETER_BASE + index);
}

/// A stand-in for the mix processor: only its number matters to the driver.
class cCompressorMixProc : public cFPGAAudioProc
{
public:
    explicit cCompressorMixProc(cFDSPDriver* driver)
        : cFPGAAudioProc(driver, FDSP_MIX_PROCESSOR)
    {
    }
};

/// Compressors of input channels on a recording input processor, over the block bench.
class cCompressorBench : public cBlockTestBench
{
protected:
    void TearDown() override
    {
        mExtra.clear();
        mDriver.reset();
    }

    /// The compressor of input channel index (0-based), named as the input channel names it.
    tNetObjectPtr<cCompressorDriver> MakeInput(UBYTE index, bool reset = false, bool withProcessor = true)
    {
        const std::string name = nCompressorNames::Input(index + 1);
        return MakeNetObject<cCompressorDriver>(name.c_str(), *mStore, withProcessor ? &mProc : nullptr,
                                                mProc.GetCompressorParamAddressList(index),
                                                cFPGAInputProc::GetCompSideChainPEQAddress(index), index, reset);
    }
    void Make(UBYTE index = 2, bool reset = false) { mDriver = MakeInput(index, reset); }
    cCompressor& Comp() { return *mDriver->GetCompressor(); }

    /// The single-word writes since the last Clear: (address, word), in order.
    std::vector<std::pair<UWORD, ULONG>> WordWrites() const
    {
        std::vector<std::pair<UWORD, ULONG>> writes;
        for (const auto& call : mDsp.Commands())
            if (call.mWords.size() == 1)
                writes.push_back({call.mAddress, call.mWords[0]});
        return writes;
    }
    /// The five-word (biquad) writes since the last Clear.
    std::vector<cRecordingFDSPDriver::sCall> BiquadWrites() const
    {
        std::vector<cRecordingFDSPDriver::sCall> writes;
        for (const auto& call : mDsp.Commands())
            if (call.mWords.size() == 5)
                writes.push_back(call);
        return writes;
    }
    ULONG InputWord(UWORD address) const { return mDsp.Word(FDSP_INPUT_PROCESSOR, address); }

    cRecordingFDSPDriver mDsp;
    cFPGAInputProc mProc{&mDsp};
    tNetObjectPtr<cCompressorDriver> mDriver;
    std::vector<tNetObjectPtr<cCompressorDriver>> mExtra;
};

} // namespace vntest
