#pragma once

#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperDriver.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

/// The 64-channel unit's channel-mapper driver: writes the router's tables into the mix FPGA in
/// SPI frames (the sequence RAM once when built, then each tick the marked coefficients and map
/// entries). Made by the 64-channel audio core; the tick runs on the unit tick under the root's
/// hardware mutex, patch writers on the Syscall thread. Without a device every frame is dropped.
class cOrvelChannelMapperDriver : public cChannelMapperDriver
{
public:
    static constexpr UWORD kClockKHz = 48000;
    static constexpr UBYTE kSequenceRAMCommand = 0x25;
    static constexpr UBYTE kWriteCommand = 0x2D;
    static constexpr UWORD kCoefficientBase = 0xC000;
    static constexpr ULONG kSequenceFrameLength = 7464;
    static constexpr ULONG kEntryFrameLength = 8;

    cOrvelChannelMapperDriver(cSPIMasterBase* spiMaster, cNonVolatileStorageManager& storage,
                              cMixerConfigurationBase& configuration, cChannelMapperInsertAssignment* inserts,
                              UBYTE inputs, UBYTE zones, eExpansionModuleType expansionModule);
    ~cOrvelChannelMapperDriver() override;

    void TickEvent() override;
    /// The whole sequence table in one frame.
    void UpdateSequenceRAM();
    /// One entry's frame with its current contents: no mutex taken, no mark touched. An index
    /// outside its table is reported and sends nothing.
    void WriteCoeffRAM(UWORD index) override;
    void WriteChannelMap(UWORD slot) override;

protected:
    bool CanWriteCoefficients() const override { return true; }
    bool CanWriteChannelMap() const override { return true; }

private:
    void SendEntry(UWORD address, ULONG word);

    cSPIMasterBase* mSPIMaster;
    cSPIMasterBase::sSPIConfig mSPIConfig;
};
