#pragma once

#include "UnitFirmware/Core/Hardware/CompressorParamAddressList.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "UnitFirmware/Core/Hardware/InputChannelSourcePoint.h"

#include <memory>

/// The input processor's address map: a 128-word coefficient block per input channel, the
/// channels' flag words and the shared constants. Loads and initialises the processor when
/// built. Owned by the audio core; unit thread.
class cFPGAInputProc : public cFPGAAudioProc
{
public:
    static constexpr int kChannels = 64;
    static constexpr UWORD kChannelBlockWords = 128;
    static constexpr UWORD kDirectOutTapConstant = 0x1E;
    static constexpr UWORD kMathsLookupConstant = 0x100;
    static constexpr int kMathsLookupEntries = 32;
    /// The processor's program. It is FPGA design data this build does not carry, so it is
    /// null and the drivers skip the load.
    static const ULONGLONG* const INPUT_FDSP_CODE;

    /// Builds the address lists, then loads and initialises the processor.
    explicit cFPGAInputProc(cFDSPDriver* driver);
    ~cFPGAInputProc() override;

    /// Sets or clears bit of channel's flag word and writes the whole word; reports a channel
    /// or bit out of range.
    virtual void SetFlagMemory(UBYTE channel, UBYTE bit, bool set);
    /// Constants 0x100 + i = i x ln 2 in 8.24 fixed point, low nibble cleared, i = 0 to 31.
    virtual void WriteMathsLookupTable();

    static UWORD GetChannelBaseAddress(UBYTE channel) { return UWORD(channel * kChannelBlockWords); }
    static UWORD GetStereoImageInputCoeffAddress(UBYTE channel) { return Offset(channel, 0); }
    static UWORD GetStereoImageStereoContributionCoeffAddress(UBYTE channel) { return Offset(channel, 1); }
    static UWORD GetInputTrimCoefficientAddress(UBYTE channel) { return Offset(channel, 3); }
    static UWORD GetGateSideChainPEQAddress(UBYTE channel) { return Offset(channel, 4); }
    static UWORD GetInsertReturn1ParameterAddress(UBYTE channel) { return Offset(channel, 22); }
    static UWORD GetInsertBypass1ParameterAddress(UBYTE channel) { return Offset(channel, 23); }
    static UWORD GetPEQCoeffBase(UBYTE channel) { return Offset(channel, 24); }
    static UWORD GetCompSideChainPEQAddress(UBYTE channel) { return Offset(channel, 64); }
    static UWORD GetInsertReturn2ParameterAddress(UBYTE channel) { return Offset(channel, 92); }
    static UWORD GetInsertBypass2ParameterAddress(UBYTE channel) { return Offset(channel, 93); }
    static UWORD GetInsertSend1ParameterAddress(UBYTE channel) { return Offset(channel, 94); }
    static UWORD GetInsertSend2ParameterAddress(UBYTE channel) { return Offset(channel, 95); }
    static UWORD GetDirectOutTrimAddress(UBYTE channel) { return Offset(channel, 96); }
    /// Constant indexes of listen bus b's point and unit pointers.
    static UWORD GetListenPointPtr(UBYTE bus) { return UWORD(31 + bus); }
    static UWORD GetListenUnitPtr(UBYTE bus) { return UWORD(35 + bus); }

    /// The channel's compressor word addresses; null, reported, beyond the last channel.
    const sCompressorParamAddressList* GetCompressorParamAddressList(UBYTE channel) const;
    /// The last flag word written for channel (0 beyond the last channel).
    ULONG GetFlagWord(UBYTE channel) const;

    /// Writes the point's tap code to the direct-output tap constant; an unknown point is
    /// reported and writes 0.
    void SetDirectOutSourcePoint(eInputChannelSourcePoint point);
    void ForceUpdate();

    /// One high- or low-pass second-order Butterworth section at fs = 96 kHz as the five
    /// constants b0, b1, b2, -a2, -a1 (2^28 scale, plus 8).
    static void ButterworthConstants(double frequency, bool highPass, ULONG (&words)[5]);
    /// The maths lookup constant i.
    static ULONG MathsLookupEntry(int i);

private:
    static UWORD Offset(UBYTE channel, UWORD offset) { return UWORD(GetChannelBaseAddress(channel) + offset); }
    void WriteButterworth(UWORD firstConstant, UWORD frequencyCode, bool highPass);

    std::unique_ptr<sCompressorParamAddressList> mCompressorParamAddressLists[kChannels];
    ULONG mFlagWords[kChannels] = {};
};
