#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "UnitFirmware/Core/Hardware/ExpansionModuleType.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

/// The probe of the unit's expansion slot: one receive-only byte on the slot's chip select, then
/// the module type by unit type (the 16-channel unit has none, the others the echo-cancellation
/// module). Made once by the unit root before the audio core is initialised; unit thread.
class cExpansionModule
{
public:
    static constexpr UBYTE EXPANSION_MODULE_PROG_MASK = 0x01;
    static constexpr UBYTE EXPANSION_MODULE_SPI_ENABLE_MASK = 0x80;
    static constexpr UBYTE EXPANSION_MODULE_INIT_MASK = 0x40;
    static constexpr UBYTE EXPANSION_MODULE_DONE_MASK = 0x80;
    static constexpr ULONG kSplitterFPGAImageSize = 263732;
    static constexpr UWORD kProbeClockKHz = 1000;

    cExpansionModule(cSPIMasterBase* spi, nVDXUnitType::eVDXUnitType unitType);

    /// 0 once the probe is done.
    ULONG GetStatus() const { return mStatus; }
    eExpansionModuleType GetModuleType() const { return mModuleType; }

private:
    ULONG mStatus = 0;
    eExpansionModuleType mModuleType = EXPANSION_MODULE_NONE;
};
