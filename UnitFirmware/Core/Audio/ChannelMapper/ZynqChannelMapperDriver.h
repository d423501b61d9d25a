#pragma once

#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperDriver.h"
#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

class cLinuxMemoryMapper;

/// The 32- and 16-channel units' channel-mapper driver: writes the router's tables into three
/// mapped router memories of 64-bit slots (the sequence RAM once when built, then each tick the
/// marked coefficients and map entries). Made by the 32/16-channel audio core; the tick runs on
/// the unit tick, patch writers on the Syscall thread. A memory that is not mapped is never
/// written, and its table keeps its marks.
class cZynqChannelMapperDriver : public cChannelMapperDriver
{
public:
    static constexpr ULONG kChannelMapBase = 0x80000000;
    static constexpr ULONG kSequenceRAMBase = 0x80040000;
    static constexpr ULONG kCoefficientBase = 0x80060000;
    static constexpr ULONG kSequenceRAMLength = 29840;
    static constexpr ULONG kChannelMapLength = 29840;
    static constexpr ULONG kCoefficientLength = 4304;

    cZynqChannelMapperDriver(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                             cChannelMapperInsertAssignment* inserts, UBYTE inputs, UBYTE zones,
                             eExpansionModuleType expansionModule, bool sixteenChannels, cLinuxMemoryMapper& mapper);
    /// Unmaps what it mapped; the mapper must outlive the driver.
    ~cZynqChannelMapperDriver() override;

    void TickEvent() override;
    // Each writes nothing, without a report, while its memory is not mapped; an index outside its
    // table is reported and writes nothing. No mutex taken, no mark touched.
    void UpdateSequenceRAM();
    void WriteCoeffRAM(UWORD index) override;
    void WriteChannelMap(UWORD index) override;

    bool IsMapped() const { return mSequenceRAM && mChannelMap && mCoefficients; }

protected:
    bool CanWriteCoefficients() const override { return mCoefficients != nullptr; }
    bool CanWriteChannelMap() const override { return mChannelMap != nullptr; }

private:
    struct sMemory
    {
        ULONG mPhysicalAddress;
        ULONG mLength;
        void* mMapping = nullptr;
    };

    volatile ULONGLONG* Map(sMemory& memory);

    cLinuxMemoryMapper& mMapper;
    sMemory mSequenceRAMMemory{kSequenceRAMBase, kSequenceRAMLength};
    sMemory mChannelMapMemory{kChannelMapBase, kChannelMapLength};
    sMemory mCoefficientMemory{kCoefficientBase, kCoefficientLength};
    volatile ULONGLONG* mSequenceRAM = nullptr;
    volatile ULONGLONG* mChannelMap = nullptr;
    volatile ULONGLONG* mCoefficients = nullptr;
};
