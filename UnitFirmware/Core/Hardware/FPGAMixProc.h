#pragma once

#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"

struct sCompressorParamAddressList;

/// The mix processor as the mix channels see it: where each mix's blocks keep their words. The
/// unit variant supplies the address map; every block of a mix channel writes through the one
/// object. Owned by the mix-processor manager; unit thread.
class cFPGAMixProc : public cFPGAAudioProc
{
public:
    cFPGAMixProc(cFDSPDriver* driver, eFPGAProcessors processor);
    ~cFPGAMixProc() override;

    /// Sets or clears bit of flag word word and writes the whole word.
    virtual void SetFlagMemory(UBYTE word, UBYTE bit, bool set) = 0;
    /// Asks the DSP driver to push pending writes; nothing by default.
    virtual void ForceUpdate();
    virtual UWORD GetExternalInputTrimCoefficientAddress(UBYTE mix) const = 0;
    /// First coefficient address of the graphic EQ's biquads of mix (also the GEQ-PEQ's).
    virtual UWORD GetGEQCoeffBase(UBYTE mix) const = 0;
    virtual void SetMixDirectOutCoefficient(UBYTE mix, ULONG coefficient) = 0;
    virtual UWORD GetInsertSendParameterAddress(UBYTE mix) const = 0;
    virtual UWORD GetInsertReturnParameterAddress(UBYTE mix) const = 0;
    /// The insert's dry (bypass) gain.
    virtual UWORD GetInsertBypassParameterAddress(UBYTE mix) const = 0;
    virtual UWORD GetPEQCoeffBase(UBYTE mix) const = 0;
    virtual UWORD GetCompSideChainPEQAddress(UBYTE mix) const = 0;
    virtual UWORD GetGEQDryBypassParamAddress(UBYTE mix) const = 0;
    virtual UWORD GetGEQWetBypassParamAddress(UBYTE mix) const = 0;
    /// Flag bits of the compressor key's stereo link and self keying.
    virtual UBYTE GetCompSCStereoFlag() const = 0;
    virtual UBYTE GetCompSCSelfKeyedFlag() const = 0;
    virtual UWORD GetLimiterThresholdAddress(UBYTE mix) const = 0;
    virtual UWORD GetLimiterBypassCoefAddress(UBYTE mix) const = 0;
    virtual UWORD GetLimiterKAttkAddress(UBYTE mix) const = 0;
    virtual UWORD GetLimiterKRelAddress(UBYTE mix) const = 0;
    /// The compressor's word addresses of mix; null, reported, for a mix the map does not hold.
    virtual const sCompressorParamAddressList* GetCompressorParamAddressList(UBYTE mix) const = 0;
    /// Constant indexes of listen bus n's point and unit pointers.
    virtual UWORD GetListenPointPtr(UBYTE bus) const = 0;
    virtual UWORD GetListenUnitPtr(UBYTE bus) const = 0;
};
