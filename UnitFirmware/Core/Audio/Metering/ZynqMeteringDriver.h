#pragma once

#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"

class cZynqFDSPDriver;

/// The 32- and 16-channel units' metering driver, bound to the memory-mapped DSP driver. How the
/// processors' meter constants map to slots on these units is not settled, so its tick reads
/// nothing and "Metering Sources" publishes silence. Owned by the audio core; unit tick.
class cZynqMeteringDriver : public cMeteringDriverBase
{
public:
    cZynqMeteringDriver(const char* name, UBYTE inputs, UBYTE zones, cZynqFDSPDriver* fdspDriver);
    ~cZynqMeteringDriver() override;

    void TickEvent() override;
    bool ReadsMeters() const override { return false; }

    cZynqFDSPDriver* GetFDSPDriver() const { return mFDSPDriver; }

private:
    cZynqFDSPDriver* mFDSPDriver;
};
