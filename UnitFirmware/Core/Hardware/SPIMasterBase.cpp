/*
 * Supplies the default deferred read, which traces an error and leaves the buffer untouched.
 */
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

#include "VNNet/Core/DebugTrace.h"

cSPIMasterBase::~cSPIMasterBase() = default;

void cSPIMasterBase::SPIDeferredRead(sSPIConfig&, UBYTE*, ULONG)
{
    DEBUG_ERR_TRACE("SPIDeferredRead not available on this platform");
}
