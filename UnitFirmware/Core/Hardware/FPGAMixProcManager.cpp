/*
 * Builds the single mix processor into slot 0, the slot both getters read.
 */
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"

#include "UnitFirmware/Core/Hardware/Orvel/FPGAMixProcOrvel.h"

cFPGAMixProcManager::cFPGAMixProcManager(cFDSPDriver* driver)
{
    mMixProcs[0] = std::make_unique<cFPGAMixProcOrvel>(driver);
}

cFPGAMixProcManager::~cFPGAMixProcManager() = default;
