/*
 * Puts an Orvel mix processor, built on the given driver, into the first slot.
 */
#include "UnitFirmware/Core/FPGAMixProcManager.h"

#include "UnitFirmware/Core/Orvel/FPGAMixProcOrvel.h"

cFPGAMixProcManager::cFPGAMixProcManager(cFDSPDriver* driver)
{
    mMixProcs[0] = std::make_unique<cFPGAMixProcOrvel>(driver);
}

cFPGAMixProcManager::~cFPGAMixProcManager() = default;
