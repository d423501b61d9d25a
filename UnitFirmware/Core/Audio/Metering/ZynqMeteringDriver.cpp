/*
 * Keeps a borrowed DSP driver pointer for a metering driver whose tick does nothing.
 */
#include "UnitFirmware/Core/Audio/Metering/ZynqMeteringDriver.h"

cZynqMeteringDriver::cZynqMeteringDriver(const char* name, UBYTE inputs, UBYTE zones, cZynqFDSPDriver* fdspDriver)
    : cMeteringDriverBase(name, inputs, zones)
    , mFDSPDriver(fdspDriver)
{
}

cZynqMeteringDriver::~cZynqMeteringDriver() = default;

void cZynqMeteringDriver::TickEvent() { }
