/*
 * Hands driver and processor to the base and supplies the empty ForceUpdate.
 */
#include "UnitFirmware/Core/Hardware/FPGAMixProc.h"

cFPGAMixProc::cFPGAMixProc(cFDSPDriver* driver, eFPGAProcessors processor)
    : cFPGAAudioProc(driver, processor)
{
}

cFPGAMixProc::~cFPGAMixProc() = default;

void cFPGAMixProc::ForceUpdate() { }
