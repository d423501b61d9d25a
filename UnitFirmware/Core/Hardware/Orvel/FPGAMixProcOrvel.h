#pragma once

#include "UnitFirmware/Core/Hardware/CompressorParamAddressList.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProc.h"

/// The listen-unit words of one mix channel, in the processor's order.
struct sListenUnitAddresses
{
    static constexpr int kCount = 17;
    UWORD mAddresses[kCount] = {};
};

/// The mix processor's address map: a 256-word coefficient block per mix channel (64 of them),
/// a shadow of the 64 flag words, and the processor's start-up constants. Loads and initialises
/// the processor when built. Owned by the mix-processor manager; unit thread.
class cFPGAMixProcOrvel : public cFPGAMixProc
{
public:
    static constexpr int kChannels = 64;
    static constexpr UWORD kChannelBlockWords = 256;
    static constexpr UWORD kMathsLookupConstant = 0x100;
    static constexpr int kMathsLookupEntries = 32;
    static constexpr int kFlagWords = 64;
    /// The processor's program: FPGA design data this build does not carry, so the load is
    /// given none.
    static const ULONGLONG* const MIX_FDSP_CODE;

    /// Builds the address records, then loads and initialises the processor.
    explicit cFPGAMixProcOrvel(cFDSPDriver* driver);
    ~cFPGAMixProcOrvel() override;

    /// Words 0 to 63 and bits 0 to 31; anything else is reported and writes nothing.
    void SetFlagMemory(UBYTE word, UBYTE bit, bool set) override;
    void ForceUpdate() override;
    UWORD GetExternalInputTrimCoefficientAddress(UBYTE mix) const override { return Offset(mix, 0); }
    UWORD GetGEQCoeffBase(UBYTE mix) const override { return Offset(mix, 43); }
    void SetMixDirectOutCoefficient(UBYTE mix, ULONG coefficient) override;
    UWORD GetInsertSendParameterAddress(UBYTE mix) const override { return Offset(mix, 212); }
    UWORD GetInsertReturnParameterAddress(UBYTE mix) const override { return Offset(mix, 1); }
    UWORD GetInsertBypassParameterAddress(UBYTE mix) const override { return Offset(mix, 2); }
    UWORD GetPEQCoeffBase(UBYTE mix) const override { return Offset(mix, 3); }
    UWORD GetCompSideChainPEQAddress(UBYTE mix) const override { return Offset(mix, 185); }
    UWORD GetGEQDryBypassParamAddress(UBYTE mix) const override { return Offset(mix, 183); }
    UWORD GetGEQWetBypassParamAddress(UBYTE mix) const override { return Offset(mix, 184); }
    UBYTE GetCompSCStereoFlag() const override { return 0; }
    UBYTE GetCompSCSelfKeyedFlag() const override { return 1; }
    UWORD GetLimiterThresholdAddress(UBYTE mix) const override { return Offset(mix, 214); }
    UWORD GetLimiterBypassCoefAddress(UBYTE mix) const override { return Offset(mix, 217); }
    UWORD GetLimiterKAttkAddress(UBYTE mix) const override { return Offset(mix, 215); }
    UWORD GetLimiterKRelAddress(UBYTE mix) const override { return Offset(mix, 216); }
    const sCompressorParamAddressList* GetCompressorParamAddressList(UBYTE mix) const override;
    /// The listen-unit record of channel; null, reported, beyond the last channel.
    virtual const sListenUnitAddresses* GetListenUnitAddresses(UBYTE channel) const;
    UWORD GetListenPointPtr(UBYTE bus) const override { return UWORD(22 + bus); }
    UWORD GetListenUnitPtr(UBYTE bus) const override { return UWORD(26 + bus); }
    virtual UWORD GetChannelBaseAddress(UBYTE channel) const { return UWORD(channel * kChannelBlockWords); }
    /// Constants 0x100 + x = ln(2^x) in 8.24 fixed point, low nibble cleared, x = 0 to 31.
    virtual void WriteMathsLookupTable();

    /// The last value written to flag word (0 beyond the last word).
    ULONG GetFlagWord(UBYTE word) const { return word < kFlagWords ? mFlagShadow[word] : 0; }

private:
    UWORD Offset(UBYTE mix, UWORD offset) const { return UWORD(GetChannelBaseAddress(mix) + offset); }

    ULONG mFlagShadow[kFlagWords] = {};
    sListenUnitAddresses mListenUnitAddresses[kChannels];
    sCompressorParamAddressList mCompressorParamAddressLists[kChannels];
};
