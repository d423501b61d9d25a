#pragma once

#include "UnitFirmware/Core/Hardware/ExpansionModuleType.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "VNNet/Core/PollLock.h"

class cChannelMapper;
class cChannelMapperInsertAssignment;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;

/// Owns the unit's patch bay "Channel Mapper" and copies its router tables into the hardware; each
/// unit size brings its own form. Also where the mic preamps hand the mapper their digital trim.
/// Made and owned by the audio core; the tick runs on the unit tick (any thread), everything else
/// on the Syscall thread. The base copies nothing.
class cChannelMapperDriver : public cUnitInputGainSink
{
public:
    /// Makes the mapper with the same arguments; inserts (the audio core) is told about insert returns.
    cChannelMapperDriver(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                         cChannelMapperInsertAssignment* inserts, UBYTE inputs, UBYTE zones, bool tetherPort,
                         eExpansionModuleType expansionModule, bool sixteenChannels);
    virtual ~cChannelMapperDriver();
    cChannelMapperDriver(const cChannelMapperDriver&) = delete;
    cChannelMapperDriver& operator=(const cChannelMapperDriver&) = delete;

    virtual void TickEvent() { }

    cChannelMapper* GetChannelMapper() const { return mChannelMapper.get(); }
    /// Syscall thread: the mapper keeps the gain as the input's coefficient pair.
    void SetUnitInputGain(UBYTE input, SWORD gain) override;

protected:
    /// The tick of a driver that copies: holding the coefficient mutex, each marked coefficient
    /// goes to WriteCoeffRAM and loses its mark, then the table flag is cleared; then, holding
    /// the map mutex, the same for the map entries through WriteChannelMap. The two mutexes are
    /// never held together. A table the driver cannot write (CanWrite* false) keeps its marks.
    void CopyDirtyEntries();
    virtual bool CanWriteCoefficients() const { return false; }
    virtual bool CanWriteChannelMap() const { return false; }
    /// One entry with its current contents; no mutex taken, no mark looked at.
    virtual void WriteCoeffRAM(UWORD) { }
    virtual void WriteChannelMap(UWORD) { }

    tNetObjectPtr<cChannelMapper> mChannelMapper;
};
