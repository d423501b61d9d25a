#include "UnitFirmware/Core/Hardware/ExpansionModule.h"

cExpansionModule::cExpansionModule(cSPIMasterBase* spi, nVDXUnitType::eVDXUnitType unitType)
{
    mStatus = 0;
    if (spi) {
        // The reply is not used: the module type follows from the unit type.
        UBYTE reply = 0;
        cSPIMasterBase::sSPIConfig config;
        config.mClockFreq = kProbeClockKHz;
        config.mReadOnly = true;
        config.mChipSelect = SPI_CS_8;
        spi->SPITransaction(config, &reply, 1);
    }
    mModuleType = unitType == nVDXUnitType::VDX_T_TAVISH ? EXPANSION_MODULE_NONE : EXPANSION_MODULE_AEC;
}
