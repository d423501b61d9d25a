#pragma once

#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

/// The 64-channel unit's metering driver: every unit tick toggles each processor's meter bank
/// over SPI (chip select 10), requests its meter blocks and then fetches the deferred replies into
/// the slots. No allocation per tick. Owned by the 64-channel audio core; unit tick under the
/// root's hardware mutex.
class cMeteringDriver : public cMeteringDriverBase
{
public:
    static constexpr UWORD kClockFreq = 48000;       // kHz
    static constexpr UWORD kBlockFrameLength = 390;  // 64 meters
    static constexpr UWORD kMonitorFrameLength = 54; // 8 meters
    static constexpr UWORD kToggleFrameLength = 8;
    static constexpr UBYTE kInputProcessor = 0x60;
    static constexpr UBYTE kMixProcessor = 0x80;
    static constexpr UBYTE kMonitorProcessor = 0xC0;
    static constexpr UBYTE kRequestCommand = 0x08; // added to the processor's command
    static constexpr int kMonitorRequests = 17;
    static const UWORD kInputBlockAddresses[kInputBlocks];
    static const UWORD kMixBlockAddresses[kMixBlocks];

    cMeteringDriver(const char* name, cSPIMasterBase* spiMaster, UBYTE inputs, UBYTE zones);
    ~cMeteringDriver() override;

    /// Input, mix, then monitor processor; nothing without a device behind the master.
    void TickEvent() override;
    bool ReadsMeters() const override;

    void ToggleProcessingBank(UBYTE command);
    void GetInputProcessingMeters();
    void ReadInputMeters();
    void GetMixProcessingMeters();
    void ReadMixMeters();
    void GetMonitorProcessingMeters();
    void ReadMonitorMeters();
    /// count groups of a reply (after its two leading bytes) into meterSlots: each takes the low
    /// 24 bits of its group's value.
    static void ExtractFDSPMeterData(const UBYTE* reply, ULONG* meterSlots, UBYTE count);
    /// Monitor reply band (0 to 15): analyser A and B of band and, below 15, of band + 16.
    void ExtractRTABandMeterData(const UBYTE* reply, UBYTE band);

private:
    void Request(UBYTE command, UWORD address, UWORD length);
    /// Fetches one deferred reply into mReply, cleared first so that a failed read leaves zeros.
    const UBYTE* Fetch(UWORD length);

    cSPIMasterBase* mSPIMaster;
    cSPIMasterBase::sSPIConfig mConfig;
    UBYTE mFrame[kBlockFrameLength] = {};
    UBYTE mReply[kBlockFrameLength] = {};
};
