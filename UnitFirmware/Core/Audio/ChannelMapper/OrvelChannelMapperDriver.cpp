/*
 * Packs the router tables kept by the channel mapper into big-endian SPI frames: one long frame
 * for the sequence words, and 8-byte frames for single coefficients and map slots. Both kinds of
 * entry share one address space and go out through SendEntry, coefficients from 0xC000 up. The SPI
 * settings are filled in at construction and used for both kinds of frame.
 */
#include "UnitFirmware/Core/Audio/ChannelMapper/OrvelChannelMapperDriver.h"

#include "UnitFirmware/Core/Hardware/ByteOrder.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "VNNet/Core/DebugTrace.h"

#include <vector>

cOrvelChannelMapperDriver::cOrvelChannelMapperDriver(cSPIMasterBase* spiMaster, cNonVolatileStorageManager& storage,
                                                     cMixerConfigurationBase& configuration,
                                                     cChannelMapperInsertAssignment* inserts, UBYTE inputs, UBYTE zones,
                                                     eExpansionModuleType expansionModule)
    : cChannelMapperDriver(storage, configuration, inserts, inputs, zones, true, expansionModule, false)
    , mSPIMaster(spiMaster)
{
    mSPIConfig.mClockFreq = kClockKHz;
    mSPIConfig.mWriteOnly = true;
    mSPIConfig.mDeferredRead = false;
    mSPIConfig.mChipSelect = SPI_CS_10;
    // Comes last because it needs the SPI settings above and the mapper held by the base class.
    UpdateSequenceRAM();
}

cOrvelChannelMapperDriver::~cOrvelChannelMapperDriver() = default;

void cOrvelChannelMapperDriver::TickEvent()
{
    CopyDirtyEntries();
}

void cOrvelChannelMapperDriver::UpdateSequenceRAM()
{
    // 7464 bytes hold the 4 header bytes and 3730 words, so the table must not grow past that
    // without a longer frame.
    std::vector<UBYTE> frame(kSequenceFrameLength);
    frame[0] = kSequenceRAMCommand;
    frame[1] = 0x00;
    frame[2] = 0x80;
    frame[3] = 0x00;
    const UWORD* words = mChannelMapper->GetSequenceRAM();
    for (UWORD i = 0; i < cChannelMapper::kChannelMapSize; ++i)
        PutBE16(&frame[4 + 2 * size_t(i)], words[i]);
    if (mSPIMaster)
        mSPIMaster->SPITransaction(mSPIConfig, frame.data(), ULONG(frame.size()));
}

void cOrvelChannelMapperDriver::WriteCoeffRAM(UWORD index)
{
    if (index >= cChannelMapper::kNumberOfCoefficients) {
        DEBUG_ERR_TRACE("Coefficient index %u out of range", unsigned(index));
        return;
    }
    // Coefficient 5 goes to address 0xC005; with the value 1.0 (2^27) the frame is 2D 00 C0 05 08
    // 00 00 00.
    SendEntry(UWORD(kCoefficientBase + index), ULONG(mChannelMapper->GetCoefficients()[index].mCoefficient));
}

void cOrvelChannelMapperDriver::WriteChannelMap(UWORD slot)
{
    if (slot >= cChannelMapper::kChannelMapSize) {
        DEBUG_ERR_TRACE("Channel map slot %u out of range", unsigned(slot));
        return;
    }
    SendEntry(slot, RouterStructures::ChannelMapWord(mChannelMapper->GetChannelMap()[slot]));
}

void cOrvelChannelMapperDriver::SendEntry(UWORD address, ULONG word)
{
    UBYTE frame[kEntryFrameLength] = {kWriteCommand, 0x00};
    PutBE16(&frame[2], address);
    PutBE32(&frame[4], word);
    if (mSPIMaster)
        mSPIMaster->SPITransaction(mSPIConfig, frame, kEntryFrameLength);
}
