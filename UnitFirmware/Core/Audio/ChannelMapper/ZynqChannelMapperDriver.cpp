/*
 * Maps three router memories at construction and copies the channel mapper's tables into them, one
 * value per 64-bit slot with the upper half zero. Map fills in a memory's record and yields the
 * pointer that the write methods use; a null pointer there turns the write off. The record keeps
 * the raw mapping, which the destructor hands back with the same address and length.
 */
#include "UnitFirmware/Core/Audio/ChannelMapper/ZynqChannelMapperDriver.h"

#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "VNNet/Core/DebugTrace.h"

cZynqChannelMapperDriver::cZynqChannelMapperDriver(cNonVolatileStorageManager& storage,
                                                   cMixerConfigurationBase& configuration,
                                                   cChannelMapperInsertAssignment* inserts, UBYTE inputs, UBYTE zones,
                                                   eExpansionModuleType expansionModule, bool sixteenChannels,
                                                   cLinuxMemoryMapper& mapper)
    : cChannelMapperDriver(storage, configuration, inserts, inputs, zones, false, expansionModule, sixteenChannels)
    , mMapper(mapper)
{
    mSequenceRAM = Map(mSequenceRAMMemory);
    mChannelMap = Map(mChannelMapMemory);
    mCoefficients = Map(mCoefficientMemory);
    // Follows the mapping because a null mSequenceRAM would make it return without writing.
    UpdateSequenceRAM();
}

cZynqChannelMapperDriver::~cZynqChannelMapperDriver()
{
    for (sMemory* memory : {&mSequenceRAMMemory, &mChannelMapMemory, &mCoefficientMemory})
        if (memory->mMapping)
            mMapper.UnMapMemory(memory->mMapping, memory->mPhysicalAddress, memory->mLength);
}

volatile ULONGLONG* cZynqChannelMapperDriver::Map(sMemory& memory)
{
    memory.mMapping = mMapper.MapMemory(memory.mPhysicalAddress, memory.mLength);
    return mMapper.Locate<volatile ULONGLONG>(memory.mMapping, memory.mPhysicalAddress);
}

void cZynqChannelMapperDriver::TickEvent()
{
    CopyDirtyEntries();
}

void cZynqChannelMapperDriver::UpdateSequenceRAM()
{
    if (!mSequenceRAM)
        return;
    const UWORD* words = mChannelMapper->GetSequenceRAM();
    // The 29840 mapped bytes are 3730 slots of 8 bytes, the most this loop may fill.
    for (UWORD i = 0; i < cChannelMapper::kChannelMapSize; ++i)
        mSequenceRAM[i] = ULONGLONG(words[i]);
}

void cZynqChannelMapperDriver::WriteCoeffRAM(UWORD index)
{
    if (!mCoefficients)
        return;
    if (index >= cChannelMapper::kNumberOfCoefficients) {
        DEBUG_ERR_TRACE("Coefficient index %u out of range", unsigned(index));
        return;
    }
    // Going through ULONG prevents sign extension: -1.0 (-2^27) is written as 0x00000000F8000000,
    // not 0xFFFFFFFFF8000000.
    mCoefficients[index] = ULONGLONG(ULONG(mChannelMapper->GetCoefficients()[index].mCoefficient));
}

void cZynqChannelMapperDriver::WriteChannelMap(UWORD index)
{
    if (!mChannelMap)
        return;
    if (index >= cChannelMapper::kChannelMapSize) {
        DEBUG_ERR_TRACE("Channel map slot %u out of range", unsigned(index));
        return;
    }
    // Port 2, address 5, coefficient 3 and not muted make 0x0200B003; muted, the same entry is
    // 0x0200A003.
    mChannelMap[index] = ULONGLONG(RouterStructures::ChannelMapWord(mChannelMapper->GetChannelMap()[index]));
}
