/*
 * Passes driver and processor to the base class; ForceUpdate does nothing.
 */
#include "UnitFirmware/Core/FPGAMixProc.h"

cFPGAMixProc::cFPGAMixProc(cFDSPDriver* driver, eFPGAProcessors processor) : cFPGAAudioProc(driver, processor) {}

cFPGAMixProc::~cFPGAMixProc() = default;

void cFPGAMixProc::ForceUpdate() {}
