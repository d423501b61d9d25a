/*
 * Moves expander messages over SPI and turns preamp settings into device control words. A setter
 * stores its value under mSettingsMutex and then asks the device manager for a message, passing
 * just an input or channel number. In the tick the manager's scheduler uses the transport methods
 * to poll the receive window, read what is waiting there and send into the transmit window; polled
 * and read bytes go back through ProcessTobrinReturnBytes. The current protocol decides how the
 * setters lay out a control word, so UpdateMicPreData can rebuild the words from the stored
 * settings for a given protocol.
 */
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"

#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr UBYTE kSPIPoll = 0;
constexpr UBYTE kSPIRead = 2;
constexpr UBYTE kSPIWrite = 3;
constexpr SWORD kGainStep = 256; // one lookup row per dB

// Writes the low byte first, so 0x1801 goes out as 01 then 18. The caller provides room for two
// bytes.
void PutAddress(UBYTE* bytes, UWORD address)
{
    bytes[0] = UBYTE(address & 0xFF);
    bytes[1] = UBYTE(address >> 8);
}

} // namespace

cTobrinDriverBase::cTobrinDriverBase(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect, const char* name,
                                     cAudioCoreDM* audioCore, cNonVolatileStorageManager& storage)
    : mDeviceManager(new cTobrinDeviceManager(audioCore))
    , mSPIMaster(spiMaster)
    , mChipSelect(chipSelect)
{
    for (int input = 0; input < kNumberOfInputs; ++input) {
        mGain[input] = 0;
        mPad[input] = 1;
        mPhantomPower[input] = 0;
        mControlWord[input] = 0;
    }
    for (int pair = 0; pair < kNumberOfPairs; ++pair) {
        mSRCBypass[pair] = 0;
        mSampleRate[pair] = DIGITAL_OUTPUT_RATE_3;
    }
    // Made last because it receives this driver: the manager and the setting arrays are ready by
    // then. Until the assignment completes the pointer is null, which SetLinkFlag and
    // GetStereoLink check for.
    mTobrinNetObject = std::make_unique<cTobrinNetObject>(storage, this, name);
}

cTobrinDriverBase::~cTobrinDriverBase()
{
    // The status object holds a way back into this driver, so it goes while the manager still
    // exists. Each reset clears the pointer before deleting, so a call back during the deletion
    // meets the null checks.
    mTobrinNetObject.reset();
    mDeviceManager.reset();
}

bool cTobrinDriverBase::IsVorrinLinkUp(UBYTE) const
{
    return false;
}
bool cTobrinDriverBase::IsRedundantLinkMode()
{
    return false;
}
bool cTobrinDriverBase::SupportsDeviceNames()
{
    return true;
}
bool cTobrinDriverBase::IsHubModeAtStart()
{
    return false;
}
bool cTobrinDriverBase::IsWirepathLinkReady()
{
    return false;
}
bool cTobrinDriverBase::IsReadyForDiscovery()
{
    return true;
}
bool cTobrinDriverBase::RequestSnakeProtocolChange(eSnakeProtocol)
{
    return false;
}
bool cTobrinDriverBase::GetDeviceOption1()
{
    return false;
}
bool cTobrinDriverBase::GetDeviceOption2()
{
    return false;
}
void cTobrinDriverBase::NewDeviceStatus(sDiscoveredDevice&) { }

bool cTobrinDriverBase::IsLinkUp(UBYTE link) const
{
    // The range test comes first and keeps a larger link number from indexing past the array.
    return link < kNumberOfLinks && mLinkFlags[link].load();
}

void cTobrinDriverBase::SetLinkFlag(UBYTE link, bool up)
{
    // The exchange returns the previous flag, so the status object is told about changes and not
    // about repeats. Two threads reporting the same new state cause one notification.
    if (link < kNumberOfLinks && mLinkFlags[link].exchange(up) != up && mTobrinNetObject)
        mTobrinNetObject->TobrinLocalStatusChanged();
}

void cTobrinDriverBase::SetSnakeProtocol(eSnakeProtocol protocol)
{
    mSnakeProtocol.store(protocol);
    // A protocol matching neither branch leaves both windows as they were.
    if (protocol == SNAKE_PROTOCOL_HUB_MODE) {
        mTransmitAddress.store(0x0900);
        mReceiveAddress.store(0x0A00);
    } else if (protocol == SNAKE_PROTOCOL_TOBRIN || protocol == SNAKE_PROTOCOL_WIREPATH) {
        mTransmitAddress.store(0x1700);
        mReceiveAddress.store(0x1800);
    }
    // With no protocol the manager keeps its last hub mode; otherwise the mode is on for the hub
    // protocol and off for the rest.
    if (protocol != SNAKE_PROTOCOL_NONE)
        mDeviceManager->SetHubMode(protocol == SNAKE_PROTOCOL_HUB_MODE);
}

void cTobrinDriverBase::TickDeviceManager()
{
    // A false answer to the opening call ends the tick at once. The loop below has no limit of its
    // own and relies on the manager returning false when it has nothing more to transfer.
    if (!mDeviceManager->SetupUSBMessageIfRequired(true))
        return;
    while (mDeviceManager->SetupUSBMessageIfRequired(false)) { }
}

// --- transport ---

void cTobrinDriverBase::Transfer(UBYTE* buffer, ULONG length, bool writeOnly)
{
    // Without a master the buffer stays as the caller filled it, so the read methods go on with
    // their header and zeros.
    if (mSPIMaster == nullptr)
        return;
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kSPIClockKHz;
    config.mWriteOnly = writeOnly;
    config.mChipSelect = mChipSelect;
    // Taken after the configuration is built, so the lock covers just the bus transaction.
    std::lock_guard<std::mutex> lock(mSPIMutex);
    mSPIMaster->SPITransaction(config, buffer, length);
}

void cTobrinDriverBase::SendTobrinMessage(const cTobrinDeviceManager::sTobrinMessage& message)
{
    // The cap keeps the copy inside the stack buffer, and a zero or negative count sends nothing.
    const int count = std::min<int>(message.mBytesToSend, cTobrinDeviceManager::kMaxSentBytes);
    if (count <= 0)
        return;
    UBYTE buffer[4 + cTobrinDeviceManager::kMaxSentBytes];
    buffer[0] = kSPIWrite;
    // The length byte holds the count less one: a 10-byte message sends 9 here and puts 14 bytes
    // on the bus, with the 4-byte header.
    buffer[1] = UBYTE(count - 1);
    PutAddress(&buffer[2], GetTransmitAddress());
    std::memcpy(&buffer[4], message.mFrame, std::size_t(count));
    Transfer(buffer, ULONG(4 + count), true);
}

void cTobrinDriverBase::ReadTobrinMessage(UBYTE count)
{
    // The count came from the link and may be up to 254: the buffer takes whatever it says, so
    // the controller is drained even when the manager then refuses the message.
    std::vector<UBYTE> buffer(std::size_t(count) + 5, 0);
    buffer[0] = kSPIRead;
    // As the length byte means one more than its value, this asks for count + 1 data bytes. A
    // count of 10 gives 11 data bytes behind the 4-byte header, hence the 15-byte buffer.
    buffer[1] = count;
    // Starts one past the window base, because the base address itself is what CheckForNewMessage
    // polls.
    PutAddress(&buffer[2], UWORD(GetReceiveAddress() + 1));
    Transfer(buffer.data(), ULONG(buffer.size()), false);
    mDeviceManager->ProcessTobrinReturnBytes(buffer.data(), int(buffer.size()));
}

void cTobrinDriverBase::CheckForNewMessage()
{
    // A poll has no length byte: the address follows the command directly and the last byte is
    // left for the answer. The manager gets the header too, so it can tell a poll from a read by
    // the first byte.
    UBYTE buffer[4] = {kSPIPoll, 0, 0, 0};
    PutAddress(&buffer[1], GetReceiveAddress());
    Transfer(buffer, sizeof(buffer), false);
    mDeviceManager->ProcessTobrinReturnBytes(buffer, int(sizeof(buffer)));
}

void cTobrinDriverBase::ReadTobrinFault()
{
    // The same frame as ReadTobrinMessage(1): length byte 1 for two data bytes, in a fixed buffer
    // as the size is known.
    UBYTE buffer[6] = {kSPIRead, 1, 0, 0, 0, 0};
    PutAddress(&buffer[2], UWORD(GetReceiveAddress() + 1));
    Transfer(buffer, sizeof(buffer), false);
    mDeviceManager->ProcessTobrinReturnBytes(buffer, int(sizeof(buffer)));
}

void cTobrinDriverBase::ReadLocalStatus(UWORD address, UBYTE length, UBYTE* out)
{
    // A zero length must stop here, since length - 1 would wrap to 255 in the length byte.
    if (length == 0)
        return;
    std::vector<UBYTE> buffer(std::size_t(length) + 4, 0);
    buffer[0] = kSPIRead;
    buffer[1] = UBYTE(length - 1);
    PutAddress(&buffer[2], address);
    Transfer(buffer.data(), ULONG(buffer.size()), false);
    // Skips the 4 header bytes; the caller's buffer must hold length bytes.
    std::memcpy(out, buffer.data() + 4, length);
}

void cTobrinDriverBase::TriggerGetLocalStatus()
{
    // Just raises a flag, so several requests made before the derived driver clears it count as
    // one.
    mLocalStatusRequested.store(true);
}

// --- settings ---

sDiscoveredDevice cTobrinDriverBase::DeviceHoldingInput(UBYTE input) const
{
    // A negative slot means that no device holds the input, and the caller then gets a
    // default-constructed device.
    const int slot = mDeviceManager->GetDeviceForInputPortNumber(input);
    return slot < 0 ? sDiscoveredDevice() : mDeviceManager->GetDeviceDetails(UBYTE(slot));
}

ULONG cTobrinDriverBase::GetMicPreLookup(UBYTE input, SWORD gain) const
{
    // Clamping first keeps the row between 0 and 60, and the division drops the fraction: a gain
    // of 2000 (about 7.8 dB) uses row 7.
    const int row = std::max(0, std::min<int>(gain, kMaxGain)) / kGainStep;
    const int slot = mDeviceManager->GetDeviceForInputPortNumber(input);
    if (slot < 0)
        return 0;
    const sDiscoveredDevice device = mDeviceManager->GetDeviceDetails(UBYTE(slot));
    const eFloorboxProductType type = device.ProductType();
    // This test depends on the order of the product enum: a type added after the last one named
    // here is reported and gets 0.
    if (type > FLOORBOX_WIREPATH_DUAL_MASTER) {
        DEBUG_ERR_TRACE("Unhandled Device in GetMicPreLookup %d", int(type));
        return 0;
    }
    // The deluxe card takes its gain in its own message; the dual master has no preamps here.
    if (type == FLOORBOX_VK_DUAL_MASTER || mDeviceManager->IsDeluxeMicPre(input))
        return 0;
    const bool wirepathKind = type == FLOORBOX_SORVANE_VKA || type == FLOORBOX_SORVANE_VKB ||
                              type == FLOORBOX_SORVANE_VKC || type == FLOORBOX_WIREPATH_DUAL_MASTER;
    const nAudioStartUpConstants::sMicPreLookupEntry& entry = wirepathKind
                                                                  ? nAudioStartUpConstants::kMicPreLookupTableA[row]
                                                                  : nAudioStartUpConstants::kMicPreLookupTableB[row];
    // A correction of -128 with setting 0x0025 packs to 0xFF800025. The 16-bit cast keeps the sign
    // pattern within the high half.
    return (ULONG(UWORD(entry.mCorrection)) << 16) | entry.mSetting;
}

UBYTE cTobrinDriverBase::GetTobrinPPAndPad(UBYTE a, UBYTE b, UBYTE c, UBYTE d) const
{
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    const UBYTE inputs[4] = {a, b, c, d};
    UBYTE packed = 0;
    for (int i = 0; i < 4; ++i) {
        // A skipped input still keeps its place, leaving its two bits zero. With pad on for a, and
        // pad and phantom on for b, the result is 2 + 12 = 0x0E.
        if (inputs[i] >= kNumberOfInputs)
            continue;
        if (mPhantomPower[inputs[i]])
            packed = UBYTE(packed | (cTobrinDeviceManager::TOBRIN_PP_MASK << (2 * i)));
        if (mPad[inputs[i]])
            packed = UBYTE(packed | (cTobrinDeviceManager::TOBRIN_PAD_MASK << (2 * i)));
    }
    return packed;
}

void cTobrinDriverBase::SetGain(UBYTE input, SWORD gain)
{
    if (input >= kNumberOfInputs)
        return;
    const SWORD clamped = SWORD(std::max<int>(0, std::min<int>(gain, kMaxGain)));
    // With no device on the input the lookup is 0, but the clamped gain is still stored, so
    // UpdateMicPreData can work out the setting later.
    const ULONG lookup = GetMicPreLookup(input, clamped);
    {
        std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
        mGain[input] = clamped;
        const UWORD setting = UWORD(lookup & 0xFFFF);
        // On this protocol the low three bits carry other switches, such as pad and phantom power,
        // and must survive a gain change: setting 0x0123 over an old word ending in 6 gives
        // 0x0126.
        if (GetSnakeProtocol() == SNAKE_PROTOCOL_WIREPATH)
            mControlWord[input] = UWORD((setting & ~0x7u) | (mControlWord[input] & 0x7u));
        else
            mControlWord[input] = setting;
    }
    // Both calls come after the settings lock is released, so the derived driver's gain code does
    // not run under it.
    UpdateDigitalGain(input);
    SendMicPreMessage(input);
}

void cTobrinDriverBase::SetPad(UBYTE input, bool on)
{
    if (input >= kNumberOfInputs)
        return;
    // Held across the manager call, which fits the lock order of settings before manager. The
    // mutex is recursive, so a getter called back on this thread would not deadlock.
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    mPad[input] = on ? 1 : 0;
    // Here the pad lives in the control word. On other protocols the word is left alone and mPad
    // supplies the bit through GetTobrinPPAndPad.
    if (GetSnakeProtocol() == SNAKE_PROTOCOL_WIREPATH) {
        mControlWord[input] = UWORD(on ? (mControlWord[input] | cTobrinDeviceManager::WIREPATH_PAD_MASK)
                                       : (mControlWord[input] & ~cTobrinDeviceManager::WIREPATH_PAD_MASK));
        mDeviceManager->AddWirepathMicPreMessage(input);
    } else {
        mDeviceManager->AddTobrinMicPreMessage(input);
    }
}

void cTobrinDriverBase::SetPhPwr(UBYTE input, bool on)
{
    if (input >= kNumberOfInputs)
        return;
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    mPhantomPower[input] = on ? 1 : 0;
    // Follows the same split as SetPad, with the phantom bit in place of the pad bit.
    if (GetSnakeProtocol() == SNAKE_PROTOCOL_WIREPATH) {
        mControlWord[input] = UWORD(on ? (mControlWord[input] | cTobrinDeviceManager::WIREPATH_PP_MASK)
                                       : (mControlWord[input] & ~cTobrinDeviceManager::WIREPATH_PP_MASK));
        mDeviceManager->AddWirepathMicPreMessage(input);
    } else {
        mDeviceManager->AddTobrinMicPreMessage(input);
    }
}

// The manager addresses a pair by its first channel, so pair 5 is sent as channel 10 and the last
// pair, 63, as 126.
void cTobrinDriverBase::SetSRCBypass(UBYTE pair, bool on)
{
    if (pair >= kNumberOfPairs)
        return;
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    mSRCBypass[pair] = on ? 1 : 0;
    // Without a device the value is kept and goes out when a card is configured.
    if (mDeviceManager->AreAnyDevicesPresent())
        mDeviceManager->AddSRCBypassMessage(UBYTE(2 * pair));
}

void cTobrinDriverBase::SetSampleRate(UBYTE pair, eDigitalOutputSampleRate rate)
{
    if (pair >= kNumberOfPairs)
        return;
    // The rate is stored before the message is requested, because the request passes the channel
    // and not the rate.
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    mSampleRate[pair] = rate;
    if (mDeviceManager->AreAnyDevicesPresent())
        mDeviceManager->AddDigitalOutputSampleRateMessage(UBYTE(2 * pair));
}

SWORD cTobrinDriverBase::GetGain(UBYTE input) const
{
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    return input < kNumberOfInputs ? mGain[input] : 0;
}

bool cTobrinDriverBase::GetPad(UBYTE input) const
{
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    return input < kNumberOfInputs && mPad[input] != 0;
}

bool cTobrinDriverBase::GetPhPwr(UBYTE input) const
{
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    return input < kNumberOfInputs && mPhantomPower[input] != 0;
}

UWORD cTobrinDriverBase::GetControlWord(UBYTE input) const
{
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    return input < kNumberOfInputs ? mControlWord[input] : 0;
}

bool cTobrinDriverBase::GetSRCBypass(UBYTE pair) const
{
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    return pair < kNumberOfPairs && mSRCBypass[pair] != 0;
}

eDigitalOutputSampleRate cTobrinDriverBase::GetSampleRate(UBYTE pair) const
{
    std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
    // An out-of-range pair reads as the rate that the constructor gives each pair.
    return pair < kNumberOfPairs ? mSampleRate[pair] : DIGITAL_OUTPUT_RATE_3;
}

// Uses the protocol passed in, not the stored one, and refreshes the words without queueing
// messages; sending them is left to the caller.
void cTobrinDriverBase::UpdateMicPreData(eSnakeProtocol protocol)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mSettingsMutex);
        for (int input = 0; input < kNumberOfInputs; ++input) {
            const UWORD setting = UWORD(GetMicPreLookup(UBYTE(input), mGain[input]) & 0xFFFF);
            if (protocol == SNAKE_PROTOCOL_WIREPATH) {
                // Bit 0 is carried over, while pad and phantom are taken from their arrays, since
                // changes made under another protocol never reached the word. Setting 0x0158 with
                // pad on, phantom off and an old bit 0 of 1 gives 0x015D.
                UWORD word = UWORD((setting & ~0x7u) | (mControlWord[input] & 0x1u));
                word = UWORD(word | (mPad[input] ? 0x4u : 0u) | (mPhantomPower[input] ? 0x2u : 0u));
                mControlWord[input] = word;
            } else {
                mControlWord[input] = setting;
            }
        }
    }
    // A second loop, so the derived driver is called with the lock released and after the whole
    // set of words is consistent.
    for (int input = 0; input < kNumberOfInputs; ++input)
        UpdateDigitalGain(UWORD(input));
}

void cTobrinDriverBase::SendMicPreMessage(UBYTE input)
{
    // The message kind follows the device that holds the input, whereas SetPad and SetPhPwr go by
    // the current protocol. An input without a device is passed over silently.
    const eFloorboxProductType type = DeviceHoldingInput(input).ProductType();
    if (type == FLOORBOX_NONE)
        return;
    if (type > FLOORBOX_WIREPATH_DUAL_MASTER) {
        DEBUG_ERR_TRACE("Unhandled Device in SendMicPreMessage %d", int(type));
        return;
    }
    if (type == FLOORBOX_SORVANE_VKA || type == FLOORBOX_SORVANE_VKB || type == FLOORBOX_SORVANE_VKC ||
        type == FLOORBOX_WIREPATH_DUAL_MASTER)
        mDeviceManager->AddWirepathMicPreMessage(input);
    else
        mDeviceManager->AddTobrinMicPreMessage(input);
}

sDiscoveredDevice cTobrinDriverBase::GetDeviceDetails(UBYTE slot) const
{
    // The null test covers calls that arrive while the destructor is deleting the manager.
    if (!mDeviceManager || slot >= cTobrinDeviceManager::kNumberOfSlots)
        return sDiscoveredDevice();
    return mDeviceManager->GetDeviceDetails(slot);
}

bool cTobrinDriverBase::GetStereoLink(UBYTE pair) const
{
    // Checked before the status object, so a bad pair is reported as such even when that object is
    // absent.
    if (pair >= kNumberOfStereoLinkPairs) {
        DEBUG_ERR_TRACE("ChannelPair = %d out-of-range", int(pair));
        return false;
    }
    if (mTobrinNetObject == nullptr) {
        DEBUG_ERR_TRACE("mTobrinNetObject not set");
        return false;
    }
    return mTobrinNetObject->GetStereoLink(pair);
}

void cTobrinDriverBase::UpdateCompleteStateSent(UBYTE slot)
{
    if (mDeviceManager)
        mDeviceManager->ResetUpdateState(slot);
}
