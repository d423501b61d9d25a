/*
 * Carries the mapper's changes towards the hardware in two steps: SetUnitInputGain only alters the
 * data the mapper keeps, and CopyDirtyEntries later hands the marked entries to the write calls
 * that a derived driver overrides.
 */
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperDriver.h"

#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"

#include <mutex>

cChannelMapperDriver::cChannelMapperDriver(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                                           cChannelMapperInsertAssignment* inserts, UBYTE inputs, UBYTE zones,
                                           bool tetherPort, eExpansionModuleType expansionModule, bool sixteenChannels)
    : mChannelMapper(MakeNetObject<cChannelMapper>(storage, configuration, inserts, inputs, zones, tetherPort,
                                                   expansionModule, sixteenChannels))
{
}

// Defined here because the header only declares cChannelMapper, and destroying the mapper needs
// its full type.
cChannelMapperDriver::~cChannelMapperDriver() = default;

void cChannelMapperDriver::SetUnitInputGain(UBYTE input, SWORD gain)
{
    mChannelMapper->SetUnitInputGain(input, gain);
}

void cChannelMapperDriver::CopyDirtyEntries()
{
    cChannelMapper& mapper = *mChannelMapper;
    if (CanWriteCoefficients()) {
        std::lock_guard<std::recursive_mutex> lock(mapper.GetCoefficientMutex());
        // The table flag saves the walk over every entry when nothing has changed.
        if (mapper.IsCoefficientTableDirty()) {
            RouterStructures::sInputGainCoefficient* coefficients = mapper.GetCoefficients();
            for (UWORD i = 0; i < cChannelMapper::kNumberOfCoefficients; ++i) {
                if (coefficients[i].mDirty) {
                    WriteCoeffRAM(i);
                    // Cleared while the mutex is still held, so a writer that takes the same mutex
                    // cannot have its new mark wiped between the write and this line.
                    coefficients[i].mDirty = 0;
                }
            }
            mapper.ClearCoefficientTableDirty();
        }
    }
    if (CanWriteChannelMap()) {
        std::lock_guard<std::recursive_mutex> lock(mapper.GetChannelMapMutex());
        if (mapper.IsChannelMapDirty()) {
            RouterStructures::sChannelMap* map = mapper.GetChannelMap();
            for (UWORD slot = 0; slot < cChannelMapper::kChannelMapSize; ++slot) {
                if (map[slot].mDirty) {
                    WriteChannelMap(slot);
                    map[slot].mDirty = 0;
                }
            }
            mapper.ClearChannelMapDirty();
        }
    }
}
