/*
 * Turns requested gains, pads and phantom power into one SPI frame for the unit's preamps. The
 * setters only update stored codes and bits and raise mSettingsChanged; TickEvent() later sends
 * the whole frame, so several changes between two ticks cost one transfer. A gain is split in two:
 * the preamp code waits for the frame, while the digital trim goes to the channel mapper at once.
 * The constructor settles the board id and input count, which CreateNetObjects() then uses to
 * build the input objects.
 */
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"

#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"
#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr UWORD kPreampClock = 1000;   // kHz
constexpr UWORD kADCTypeClock = 48000; // kHz

// The same chip select serves both directions: true is for reading the board id, false for writing
// the frame.
cSPIMasterBase::sSPIConfig PreampConfig(bool readOnly)
{
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kPreampClock;
    config.mReadOnly = readOnly;
    config.mWriteOnly = !readOnly;
    config.mChipSelect = SPI_CS_0;
    return config;
}

constexpr int kZeroDecibelRow = 0;

} // namespace

const std::array<cUnitMicPreInputDriver::sGainRow, cUnitMicPreInputDriver::kGainRows>&
cUnitMicPreInputDriver::GainTable()
{
    // The row index is the requested gain in dB, and the trim, in 1/256 dB, makes up what the
    // preamp step misses. Rows 0 to 4 share code 136 and raise the trim from -256 to 768, 1 dB a
    // row. From 51 dB on the code stays at 119 and only the trim grows, up to 2278 at 60 dB.
    static const std::array<sGainRow, kGainRows> table{{
        {136, -256}, {136, 0},    {136, 256},  {136, 512},  {136, 768},  {72, -691}, {72, -435}, {72, -179},
        {72, 76},    {64, -128},  {64, 102},   {68, -76},   {40, -153},  {32, -179}, {36, -230}, {130, 0},
        {2, -25},    {66, 0},     {104, 0},    {34, -25},   {100, 153},  {134, 0},   {70, 0},    {38, -25},
        {131, 0},    {35, -128},  {24, -153},  {20, -25},   {18, -128},  {18, 128},  {22, 0},    {19, -25},
        {129, -25},  {33, 51},    {97, 128},   {69, 25},    {17, 76},    {88, -25},  {86, -76},  {48, -51},
        {54, 0},     {81, 0},     {49, -51},   {53, -51},   {53, 204},   {112, 0},   {23, 0},    {113, 51},
        {87, 0},     {55, 102},   {55, 358},   {119, -25},  {119, 230},  {119, 486}, {119, 742}, {119, 998},
        {119, 1254}, {119, 1510}, {119, 1766}, {119, 2022}, {119, 2278},
    }};
    return table;
}

cUnitMicPreInputDriver::cUnitMicPreInputDriver(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver,
                                               nVDXUnitType::eVDXUnitType type)
    : mSPIMaster(spiMaster)
    , mGPIODriver(gpioDriver)
{
    // All twelve entries get the 0 dB row, even on a board with eight inputs, because the frame
    // carries every entry.
    mGainCode.fill(GainTable()[kZeroDecibelRow].mCode);
    mTrim.fill(GainTable()[kZeroDecibelRow].mTrim);
    switch (type) {
    case nVDXUnitType::VDX_REAL_HW: ReadBoardID(); break;
    case nVDXUnitType::VDX_L_ORVEL: mBoardID = 1; break;
    case nVDXUnitType::VDX_M_PEMBLE: mBoardID = 16; break;
    case nVDXUnitType::VDX_T_TAVISH:
        mBoardID = 24;
        mInputCount = 8;
        break;
    default:
        DEBUG_ERR_TRACE("Unknown unit type");
        DEBUG_ERR_TRACE("Unknown Board ID");
        break;
    }
}

cUnitMicPreInputDriver::~cUnitMicPreInputDriver() = default;

void cUnitMicPreInputDriver::ReadBoardID()
{
    // Stays 0 without an SPI master, which ends in the unknown board report with the input count
    // left at 12.
    UBYTE id = 0;
    cSPIMasterBase::sSPIConfig config = PreampConfig(true);
    if (mSPIMaster)
        mSPIMaster->SPITransaction(config, &id, 1);
    mBoardID = id;
    switch (id) {
    case 1:
    case 2:
    case 16: break;
    case 24: mInputCount = 8; break;
    // The id is reported but kept, so GetVDXUnitType() later takes its default branch.
    case 32:
    case 40: DEBUG_ERR_TRACE("Wrong BoardID!"); break;
    default: DEBUG_ERR_TRACE("Unknown Board ID"); break;
    }
}

nVDXUnitType::eVDXUnitType cUnitMicPreInputDriver::GetVDXUnitType() const
{
    switch (mBoardID) {
    case 1:
    case 2: return nVDXUnitType::VDX_L_ORVEL;
    case 16: return nVDXUnitType::VDX_M_PEMBLE;
    case 24: return nVDXUnitType::VDX_T_TAVISH;
    default: DEBUG_ERR_TRACE("Unknown Board ID"); return nVDXUnitType::VDX_L_ORVEL;
    }
}

void cUnitMicPreInputDriver::CreateNetObjects(cNonVolatileStorageManager& storage, cMicPreChangeListener* audioCore,
                                              cUnitInputGainSink* channelMapper)
{
    // Both sinks are stored before the input objects are built, since those receive this driver
    // and can report through it from then on.
    mChannelMapper = channelMapper;
    mAudioCore = audioCore;
    for (UWORD n = 0; n < mInputCount; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "Unit Analogue Input, Number %02d", n + 1);
        mAnalogueInputs[n] = std::make_unique<cAnalogueInput>(storage, this, n, name);
    }
    // Makes the next tick send a frame even if no setter has run.
    mSettingsChanged = true;
}

void cUnitMicPreInputDriver::SetGain(UWORD input, SWORD gain)
{
    if (input >= mInputCount)
        return;
    // Requests outside 0 to 60 dB are clamped, which keeps the row index within the table. The
    // division drops the fraction: 2700 gives row 10, so code 64 and trim 102, while the listener
    // still gets 2700.
    const SWORD clamped = std::clamp<SWORD>(gain, 0, kMaxGain);
    const sGainRow& row = GainTable()[size_t(clamped / 256)];
    mGainCode[input] = row.mCode;
    mTrim[input] = row.mTrim;
    if (mChannelMapper)
        mChannelMapper->SetUnitInputGain(UBYTE(input), row.mTrim);
    mSettingsChanged = true;
    if (mAudioCore)
        mAudioCore->NewMicPreGain(0, input, clamped);
}

void cUnitMicPreInputDriver::SetPad(UWORD input, bool on)
{
    if (input >= mInputCount)
        return;
    // Each input has two bits, four inputs to a byte: phantom on the even bit, pad on the odd one
    // above it. Input 5 lies in byte 1, with phantom at 0x04 and pad at 0x08. The initial 0xAA
    // therefore means pads on and phantom off.
    const UBYTE bit = UBYTE(1u << (2 * (input % 4) + 1));
    UBYTE& byte = mPadPhantomBits[input / 4];
    byte = on ? UBYTE(byte | bit) : UBYTE(byte & ~bit);
    mSettingsChanged = true;
}

void cUnitMicPreInputDriver::SetPhPwr(UWORD input, bool on)
{
    if (input >= mInputCount)
        return;
    const UBYTE bit = UBYTE(1u << (2 * (input % 4)));
    UBYTE& byte = mPadPhantomBits[input / 4];
    byte = on ? UBYTE(byte | bit) : UBYTE(byte & ~bit);
    mSettingsChanged = true;
}

void cUnitMicPreInputDriver::MuteInput(UWORD input)
{
    // Muting acts on the digital gain alone. The preamp code and mTrim stay as they are, so
    // UnMuteInput() can restore the trim.
    if (input < mInputCount && mChannelMapper)
        mChannelMapper->SetUnitInputGain(UBYTE(input), kGainOff);
}

void cUnitMicPreInputDriver::UnMuteInput(UWORD input)
{
    if (input < mInputCount && mChannelMapper)
        mChannelMapper->SetUnitInputGain(UBYTE(input), mTrim[input]);
}

void cUnitMicPreInputDriver::SendMIDIPad(UWORD input, bool on)
{
    if (mAudioCore)
        mAudioCore->NewMicPrePad(0, input, on);
}

void cUnitMicPreInputDriver::SendMIDIPhPwr(UWORD input, bool on)
{
    if (mAudioCore)
        mAudioCore->NewMicPrePP(0, input, on);
}

cAnalogueInput* cUnitMicPreInputDriver::GetAnalogueInput(UWORD input) const
{
    if (input >= mInputCount) {
        DEBUG_ERR_TRACE("Invalid Port Number %d", int(input));
        return nullptr;
    }
    // Still null for a valid input until CreateNetObjects() has run.
    return mAnalogueInputs[input].get();
}

void cUnitMicPreInputDriver::SetRecallFilter(UWORD input, bool safe)
{
    SetAnalogueInputRecallFilter(input, safe);
}

std::array<UBYTE, cUnitMicPreInputDriver::kFrameLength> cUnitMicPreInputDriver::Frame() const
{
    const auto& g = mGainCode;
    const auto& b = mPadPhantomBits;
    // The highest input goes first, and each pad and phantom byte sits in the middle of the four
    // gains it belongs to: b[1] covers inputs 4 to 7 and lies between g[6] and g[5].
    return {{g[11], g[10], b[2], g[9], g[8], g[7], g[6], b[1], g[5], g[4], g[3], g[2], b[0], g[1], g[0]}};
}

void cUnitMicPreInputDriver::TickEvent()
{
    // The first tick only marks the start as pending; the second drives the GPIO low. A frame
    // already due at the first tick is thus sent before the pin changes.
    if (!mStartDone) {
        if (mStartPending) {
            if (mGPIODriver)
                mGPIODriver->SetGPOState(HW_GPIO_2, false);
            mStartDone = true;
        } else {
            mStartPending = true;
        }
    }
    if (!mSettingsChanged)
        return;
    // Cleared before the frame is built, so a change that raises the flag again afterwards is
    // picked up by the next tick.
    mSettingsChanged = false;
    std::array<UBYTE, kFrameLength> frame = Frame();
    cSPIMasterBase::sSPIConfig config = PreampConfig(false);
    if (mSPIMaster)
        mSPIMaster->SPITransaction(config, frame.data(), kFrameLength);
}

void cOrvelUnitMicPreInputDriver::SetADCType()
{
    // The last byte follows the board id: 0 for id 1, otherwise 1, so id 2 differs from id 1
    // although both report the same unit type.
    UBYTE frame[5] = {0xE1, 0x00, 0x00, 0x03, UBYTE(mBoardID == 1 ? 0 : 1)};
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kADCTypeClock;
    config.mWriteOnly = true;
    config.mChipSelect = SPI_CS_10;
    if (mSPIMaster)
        mSPIMaster->SPITransaction(config, frame, sizeof frame);
}
