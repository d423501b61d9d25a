/*
 * Holds the meter area's layout checks and ties the driver to the object that publishes its slots.
 */
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"

#include "UnitFirmware/Core/Audio/Metering/MeteringSources.h"

static_assert(sizeof(ULONG) * (cMeteringDriverBase::kUnusedWords + cMeteringDriverBase::kMeterSlots) == 5912,
              "the meter area the FPGA reader fills");
static_assert(cMeteringDriverBase::kFirstAnalyserBSlot + cMeteringDriverBase::kAnalyserBands ==
                  cMeteringDriverBase::kMeterSlots,
              "analyser B ends the slots");

// The sources object receives this before the derived driver is constructed, so its constructor
// may store the pointer but must not call the driver's virtual methods.
cMeteringDriverBase::cMeteringDriverBase(const char* name, UBYTE inputs, UBYTE zones)
    : mInputCount(inputs)
    , mZoneCount(zones)
    , mMeteringSources(MakeNetObject<cMeteringSources>(name, this, inputs, zones))
{
}

cMeteringDriverBase::~cMeteringDriverBase() = default;

const ULONG* cMeteringDriverBase::GetMeterAECDataPointer() const
{
    // On null, GetMeters skips the echo canceller's block.
    return mAECController ? mAECController->GetAECMeterData() : nullptr;
}
