/*
 * Polls the meters of three processors over SPI, one processor after the other. For each one it
 * toggles the bank, sends all block requests, then fetches the same number of replies and unpacks
 * them into the slots inherited from the base. Replies are matched to requests by position alone,
 * so request and read loops must keep the same order and count. All transfers share one
 * configuration, one frame buffer and one reply buffer.
 */
#include "UnitFirmware/Core/Audio/Metering/MeteringDriver.h"

#include <cstring>

// The position decides the destination: the reply for entry k fills the slots from k *
// kChannelsPerBlock, so 0xE500 at index 2 fills the third block.
const UWORD cMeteringDriver::kInputBlockAddresses[kInputBlocks] = {0xE100, 0xE280, 0xE500, 0xE000, 0xE080, 0xE180,
                                                                   0xE300, 0xE200, 0xE480, 0xE380, 0xE400};
const UWORD cMeteringDriver::kMixBlockAddresses[kMixBlocks] = {0xE000, 0xE080, 0xE180, 0xE200, 0xE380,
                                                               0xE400, 0xE500, 0xE280, 0xE300, 0xE480};

namespace {
// With these sizes 64 meters take 2 + 64 * 6 = 386 of the 390 reply bytes, and 8 meters take 50 of
// 54.
constexpr int kReplyHeader = 2;
constexpr int kGroupLength = 6;
constexpr UWORD kMonitorAddressStep = 0x20;
constexpr UWORD kFirstMonitorAddress = 0xE000;
} // namespace

cMeteringDriver::cMeteringDriver(const char* name, cSPIMasterBase* spiMaster, UBYTE inputs, UBYTE zones)
    : cMeteringDriverBase(name, inputs, zones)
    , mSPIMaster(spiMaster)
{
    // These settings hold for every transfer; mWriteOnly is left out because each transfer sets it
    // itself.
    mConfig.mModeFlag1 = false;
    mConfig.mModeFlag2 = false;
    mConfig.mClockFreq = kClockFreq;
    mConfig.mDeferredRead = true;
    mConfig.mChipSelect = SPI_CS_10;
}

cMeteringDriver::~cMeteringDriver() = default;

void cMeteringDriver::TickEvent()
{
    // Leaving here keeps the slots at their last values.
    if (!mSPIMaster || !mSPIMaster->HasDevice())
        return;
    GetInputProcessingMeters();
    ReadInputMeters();
    GetMixProcessingMeters();
    ReadMixMeters();
    GetMonitorProcessingMeters();
    ReadMonitorMeters();
}

bool cMeteringDriver::ReadsMeters() const
{
    return mSPIMaster && mSPIMaster->HasDevice();
}

void cMeteringDriver::ToggleProcessingBank(UBYTE command)
{
    const UBYTE toggle[kToggleFrameLength] = {UBYTE(command | 0x0D), 0x00, 0xE3, 0x00, 0, 0, 0, 0};
    std::memcpy(mFrame, toggle, sizeof toggle);
    mConfig.mWriteOnly = true;
    mSPIMaster->SPITransaction(mConfig, mFrame, kToggleFrameLength);
}

// The frame is as long as the expected reply, though only four bytes are filled: input block
// 0xE280 gives 68 00 E2 80, then zeros. The length must not exceed kBlockFrameLength, the size of
// mFrame.
void cMeteringDriver::Request(UBYTE command, UWORD address, UWORD length)
{
    std::memset(mFrame, 0, length);
    mFrame[0] = command;
    mFrame[1] = 0x00;
    mFrame[2] = UBYTE(address >> 8);
    mFrame[3] = UBYTE(address);
    // The preceding toggle left this true.
    mConfig.mWriteOnly = false;
    mSPIMaster->SPITransaction(mConfig, mFrame, length);
}

// The returned pointer is to mReply, so its contents must be unpacked before the next call
// overwrites them.
const UBYTE* cMeteringDriver::Fetch(UWORD length)
{
    std::memset(mReply, 0, length);
    mConfig.mWriteOnly = false;
    mSPIMaster->SPIDeferredRead(mConfig, mReply, length);
    return mReply;
}

void cMeteringDriver::GetInputProcessingMeters()
{
    ToggleProcessingBank(kInputProcessor);
    for (UWORD address : kInputBlockAddresses)
        Request(kInputProcessor | kRequestCommand, address, kBlockFrameLength);
}

void cMeteringDriver::ReadInputMeters()
{
    for (int k = 0; k < kInputBlocks; ++k)
        ExtractFDSPMeterData(Fetch(kBlockFrameLength), MeterSlots() + k * kChannelsPerBlock, kChannelsPerBlock);
}

void cMeteringDriver::GetMixProcessingMeters()
{
    ToggleProcessingBank(kMixProcessor);
    for (UWORD address : kMixBlockAddresses)
        Request(kMixProcessor | kRequestCommand, address, kBlockFrameLength);
}

void cMeteringDriver::ReadMixMeters()
{
    for (int k = 0; k < kMixBlocks; ++k)
        ExtractFDSPMeterData(Fetch(kBlockFrameLength), MeterSlots() + kFirstMixSlot + k * kChannelsPerBlock,
                             kChannelsPerBlock);
}

void cMeteringDriver::GetMonitorProcessingMeters()
{
    ToggleProcessingBank(kMonitorProcessor);
    // Addresses run from 0xE000 to 0xE200 in steps of 0x20.
    for (int k = 0; k < kMonitorRequests; ++k)
        Request(kMonitorProcessor | kRequestCommand, UWORD(kFirstMonitorAddress + k * kMonitorAddressStep),
                kMonitorFrameLength);
}

void cMeteringDriver::ReadMonitorMeters()
{
    // The first 16 replies carry analyser bands; the last one, from 0xE200, carries the monitor
    // meters.
    for (int k = 0; k < kMonitorRequests - 1; ++k)
        ExtractRTABandMeterData(Fetch(kMonitorFrameLength), UBYTE(k));
    ExtractFDSPMeterData(Fetch(kMonitorFrameLength), MeterSlots() + kFirstMonitorSlot, kMonitorMeters);
}

void cMeteringDriver::ExtractFDSPMeterData(const UBYTE* reply, ULONG* meterSlots, UBYTE count)
{
    const UBYTE* group = reply + kReplyHeader;
    // Bytes 0 to 2 of a group are skipped; bytes 3 to 5 holding 12 34 56 give 0x123456.
    for (int i = 0; i < count; ++i, group += kGroupLength)
        meterSlots[i] = (ULONG(group[3]) << 16) | (ULONG(group[4]) << 8) | ULONG(group[5]);
}

void cMeteringDriver::ExtractRTABandMeterData(const UBYTE* reply, UBYTE band)
{
    // Groups: A band, A band + 16, B band, B band + 16; there is no band 31.
    ULONG values[4];
    ExtractFDSPMeterData(reply, values, 4);
    ULONG* analyserA = MeterSlots() + kFirstAnalyserASlot;
    ULONG* analyserB = MeterSlots() + kFirstAnalyserBSlot;
    analyserA[band] = values[0];
    analyserB[band] = values[2];
    // For band 15 the upper index would be 31: in analyser A that is analyser B's first slot, in B
    // it is past the end of the meter area.
    if (band + 16 < kAnalyserBands) {
        analyserA[band + 16] = values[1];
        analyserB[band + 16] = values[3];
    }
}
