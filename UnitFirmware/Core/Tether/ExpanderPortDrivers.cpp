/*
 * Connects the per-port settings of an expander link to the link's driver and keeps the channel
 * mapper's gain stages in step with the devices found there. A port template sits on one of two
 * link bases and owns the input and output objects; the digital ones push their values back
 * through its setters. Gain takes a second path: a lookup fills the digital gain table, and device
 * changes and unmuting send from it to a gain stage that each concrete driver ties to its own
 * mapper call. The port getters have objects to return once a concrete constructor has created
 * them.
 */
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/Tether/DigitalInputOutput.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstdio>

namespace {

constexpr int kPortObjectNameLength = 64;

/// The residual of the first lookup entry: what a port's digital gain is before any lookup.
SWORD InitialDigitalGain()
{
    return nAudioStartUpConstants::kMicPreLookupTableB[0].mCorrection;
}

} // namespace

// --- the Port B link base ---

cPortBPlusTobrinDriverBase::cPortBPlusTobrinDriverBase(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect,
                                                       const char* name, cNonVolatileStorageManager& storage,
                                                       cAudioCoreDM* audioCore, UBYTE deviceNumber,
                                                       cTobrinLinkCard* linkCard)
    : cTobrinDriverBase(spiMaster, chipSelect, name, audioCore, storage)
    , mDeviceNumber(deviceNumber)
    , mLinkCard(linkCard)
{
    // The card may be null. The link then reads as down, protocol requests are refused and the
    // device manager is not ticked.
    if (mLinkCard)
        mLinkCard->SetLinkDriver(this);
    // Protocol 0's windows until the card says which protocol the link runs.
    SetMessageWindows(0x0900, 0x0A00);
}

bool cPortBPlusTobrinDriverBase::RequestSnakeProtocolChange(eSnakeProtocol protocol)
{
    return mLinkCard != nullptr && mLinkCard->RequestSnakeProtocolChange(protocol);
}

// This port has a single link, so an index other than 0 reads as down.
bool cPortBPlusTobrinDriverBase::IsLinkUp(UBYTE link) const
{
    return link == 0 && mLinkCard != nullptr && mLinkCard->IsLinkUp();
}

void cPortBPlusTobrinDriverBase::SetProtocol(eSnakeProtocol protocol)
{
    switch (protocol) {
    case SNAKE_PROTOCOL_HUB_MODE:
    case SNAKE_PROTOCOL_TOBRIN:
    case SNAKE_PROTOCOL_WIREPATH: SetSnakeProtocol(protocol); return;
    default: DEBUG_ERR_TRACE("Unhandled mNewSnakeProtocol %d", int(protocol)); return;
    }
}

void cPortBPlusTobrinDriverBase::LinkDown()
{
    if (cTobrinDeviceManager* manager = GetDeviceManager())
        manager->LinkDown();
}

void cPortBPlusTobrinDriverBase::TickEvent()
{
    if (mLinkCard != nullptr && GetDeviceManager() != nullptr)
        TickDeviceManager();
}

// --- the shared port driver ---

template <class tLinkBase>
template <typename... tArgs>
tExpanderPortDriver<tLinkBase>::tExpanderPortDriver(cChannelMapper* channelMapper, cMicPreChangeListener* midi,
                                                    UWORD sourceType, tArgs&&... linkArgs)
    : tLinkBase(std::forward<tArgs>(linkArgs)...)
    , mChannelMapper(channelMapper)
    , mMIDI(midi)
    , mSourceType(sourceType)
{
    for (auto& gain : mDigitalGain)
        gain.store(InitialDigitalGain());
}

template <class tLinkBase>
tExpanderPortDriver<tLinkBase>::~tExpanderPortDriver()
{
    // Released in the body, while the driver's members and its link base still exist, because the
    // digital objects hold a plain pointer back to this driver.
    for (int port = 0; port < kPorts; ++port) {
        mAnalogueInputs[size_t(port)].reset();
        if (port % 2 == 0) {
            mDigitalInputs[size_t(port / 2)].reset();
            mDigitalOutputs[size_t(port / 2)].reset();
        }
    }
}

// Called from the concrete driver's constructor, not from this template's. New objects call
// straight back, as cDigitalInput does with SetSRCBypass, and SetGainStage resolves to the
// concrete version only once that class is under construction.
template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::CreatePortObjects(cNonVolatileStorageManager& storage, const char* analogueFormat,
                                                       const char* digitalInputFormat, const char* digitalOutputFormat)
{
    char name[kPortObjectNameLength];
    // Ports count from 0, names from 1, and an even port also brings its pair: port 6 makes
    // analogue input 7, then digital input 4 and digital output 4. The digital objects claim their
    // storage cells as they are built, so this order is part of the stored layout.
    for (int port = 0; port < kPorts; ++port) {
        mDigitalGain[port].store(InitialDigitalGain());
        std::snprintf(name, sizeof(name), analogueFormat, port + 1);
        mAnalogueInputs[size_t(port)] = std::make_unique<cAnalogueInput>(storage, this, UWORD(port), name);
        if (port % 2 == 0) {
            const int pair = port / 2;
            std::snprintf(name, sizeof(name), digitalInputFormat, pair + 1);
            mDigitalInputs[size_t(pair)] = std::make_unique<cDigitalInput>(storage, this, UWORD(pair), name);
            std::snprintf(name, sizeof(name), digitalOutputFormat, pair + 1);
            mDigitalOutputs[size_t(pair)] = std::make_unique<cDigitalOutput>(storage, this, UWORD(pair), name);
        }
    }
    // Set last, so that calls made through the parent find the port objects in place. The device
    // manager must exist by now.
    this->GetDeviceManager()->SetParent(this);
}

template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SetGain(UWORD port, SWORD gain)
{
    // Checked before the cast to UBYTE, which would turn port 256 into port 0.
    if (port >= kPorts)
        return;
    // The qualified call reaches the link base's version; an unqualified one would come back to
    // this method.
    tLinkBase::SetGain(UBYTE(port), gain);
    if (mMIDI)
        mMIDI->NewMicPreGain(mSourceType, port, gain);
}

template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SetPad(UWORD port, bool on)
{
    if (port < kPorts)
        tLinkBase::SetPad(UBYTE(port), on);
}

template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SetPhPwr(UWORD port, bool on)
{
    if (port < kPorts)
        tLinkBase::SetPhPwr(UBYTE(port), on);
}

// SetPad does not tell the MIDI listener, unlike SetGain, so a pad change is reported through this
// separate call.
template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SendMIDIPad(UWORD port, bool on)
{
    if (port < kPorts && mMIDI)
        mMIDI->NewMicPrePad(mSourceType, port, on);
}

template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SendMIDIPhPwr(UWORD port, bool on)
{
    if (port < kPorts && mMIDI)
        mMIDI->NewMicPrePP(mSourceType, port, on);
}

// Leaves the digital gain table alone, which is what lets UnMuteInput restore the gain.
template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::MuteInput(UWORD port)
{
    if (port < kPorts && this->GetDeviceManager()->IsAnalogueInput(UBYTE(port)))
        SetGainStage(port, kMutedGain);
}

// Sends what the table holds now, not what it held when the input was muted, so a lookup made in
// between is taken up.
template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::UnMuteInput(UWORD port)
{
    if (port < kPorts && this->GetDeviceManager()->IsAnalogueInput(UBYTE(port)))
        SetGainStage(port, mDigitalGain[port].load());
}

template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SetSRCBypass(UWORD pair, bool on)
{
    if (pair < kPairs)
        tLinkBase::SetSRCBypass(UBYTE(pair), on);
}

template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate)
{
    if (pair < kPairs)
        tLinkBase::SetSampleRate(UBYTE(pair), rate);
}

template <class tLinkBase>
cAnalogueInput* tExpanderPortDriver<tLinkBase>::GetAnalogueInput(UWORD port) const
{
    if (port >= kPorts) {
        DEBUG_ERR_TRACE("Invalid Port Number %d", int(port));
        return nullptr;
    }
    return mAnalogueInputs[port].get();
}

template <class tLinkBase>
cDigitalInput* tExpanderPortDriver<tLinkBase>::GetDigitalInput(UWORD pair) const
{
    if (pair >= kPairs) {
        DEBUG_ERR_TRACE("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalInputs[pair].get();
}

template <class tLinkBase>
cDigitalOutput* tExpanderPortDriver<tLinkBase>::GetDigitalOutput(UWORD pair) const
{
    if (pair >= kPairs) {
        DEBUG_ERR_TRACE("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalOutputs[pair].get();
}

// Checks the pair itself and so ignores a bad one silently, where GetDigitalInput would trace it.
template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::SetDigitalInputRecallFilter(UWORD pair, bool safe)
{
    if (pair >= kPairs)
        return;
    if (cDigitalInput* input = mDigitalInputs[pair].get())
        input->SetRecallFilter(safe);
}

template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::UpdateDigitalGain(UWORD port)
{
    if (port >= kPorts)
        return;
    cTobrinDeviceManager* manager = this->GetDeviceManager();
    // The upper half of the lookup is the signed digital part: 0xFFFE0005 gives 0xFFFE, which is
    // -2 as an SWORD.
    const SWORD gain = SWORD(this->GetMicPreLookup(UBYTE(port), this->GetGain(UBYTE(port))) >> 16);
    // Stored before the early returns, so the table is current even when no device serves the port
    // or the port has no digital assistance. In those cases the gain stage itself is left as it
    // was.
    mDigitalGain[port].store(gain);
    const int slot = manager->GetDeviceForInputPortNumber(UBYTE(port));
    if (slot < 0)
        return;
    const eFloorboxProductType type = manager->GetDeviceDetails(UBYTE(slot)).ProductType();
    if (type > FLOORBOX_NONE) {
        DEBUG_ERR_TRACE("Unhandled mFloorboxProductType %d", int(type));
        return;
    }
    if (!manager->PortHasDigitalAssistance(UBYTE(port)))
        return;
    SetGainStage(port, gain);
}

// Goes through the whole range because a device change can alter which ports have a device or
// digital assistance.
template <class tLinkBase>
void tExpanderPortDriver<tLinkBase>::DeviceStatusChanged()
{
    for (UWORD port = 0; port < kPorts; ++port)
        UpdateDigitalGain(port);
}

template <class tLinkBase>
SWORD tExpanderPortDriver<tLinkBase>::GetDigitalGain(UWORD port) const
{
    return port < kPorts ? mDigitalGain[port].load() : 0;
}

// The template's bodies are in this source file, so a further link base needs its own line here.
// The constructor is a template in its own right and is not covered by these lines; the concrete
// constructors below instantiate it and have to stay in this file.
template class tExpanderPortDriver<cVKDriverBase>;
template class tExpanderPortDriver<cPortBPlusTobrinDriverBase>;

// --- the 64-channel unit's own port ---

cVKDriver::cVKDriver(cSPIMasterBase* spiMaster, const char* name, cAudioCoreDM* audioCore,
                     cNonVolatileStorageManager& storage, cChannelMapper* channelMapper, cMicPreChangeListener* midi,
                     unsigned long long unitMac, const char* analogueFormat, const char* digitalInputFormat,
                     const char* digitalOutputFormat)
    : tExpanderPortDriver<cVKDriverBase>(channelMapper, midi, AUDIO_SOURCE_TETHER_INPUT, spiMaster, name, audioCore,
                                         storage, unitMac)
    , mUnitMac(unitMac)
{
    CreatePortObjects(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
}

void cVKDriver::SetGainStage(UWORD port, SWORD gain)
{
    if (mChannelMapper)
        mChannelMapper->SetVKInputGain(UBYTE(port), gain);
}

// --- the Port B link card's port ---

cPortBPlusTobrinDriver::cPortBPlusTobrinDriver(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect,
                                               cNonVolatileStorageManager& storage, cChannelMapper* channelMapper,
                                               cAudioCoreDM* audioCore, cMicPreChangeListener* midi, UBYTE deviceNumber,
                                               const char* name, const char* analogueFormat,
                                               const char* digitalInputFormat, const char* digitalOutputFormat,
                                               cTobrinLinkCard* linkCard, cInputSocketTypeTable* socketTypes)
    : tExpanderPortDriver<cPortBPlusTobrinDriverBase>(channelMapper, midi, AUDIO_SOURCE_IO_PORT_INPUT, spiMaster,
                                                      chipSelect, name, storage, audioCore, deviceNumber, linkCard)
    , mSocketTypes(socketTypes)
{
    CreatePortObjects(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
}

// Device 0 leaves the port unchanged. Device 1 would turn port 5 into 133, and the modulo brings
// device 2 back to 5.
void cPortBPlusTobrinDriver::SetGainStage(UWORD port, SWORD gain)
{
    // Only device number 0 is used; another number moves the port by 128 per device.
    if (mChannelMapper)
        mChannelMapper->SetPortBTobrinInputGain(UBYTE((port + 128 * GetDeviceNumber()) % 256), gain);
}

void cPortBPlusTobrinDriver::NewDeviceStatus(sDiscoveredDevice& device)
{
    UpdatePortBSocketTypes(device);
}

void cPortBPlusTobrinDriver::UpdatePortBSocketTypes(const sDiscoveredDevice& device)
{
    const eFloorboxProductType kind = device.ProductType();
    const UBYTE cards = cTobrinStatusManager::GetNumberOfCards(kind);
    if (mSocketTypes == nullptr || !cTobrinDeviceManager::HasLocalIO(kind) || cards == 0)
        return;
    int channel = 0;
    // The first channel is normally the device ID times 16, so ID 2 starts at 32. The exceptions
    // are ID 1 of the two kinds named here, which starts at 24 instead of 16, and FLOORBOX_VKQ,
    // which starts at 0 whatever its ID.
    if (device.mDeviceID == 1 && (kind == FLOORBOX_SORVANE_VKB || kind == FLOORBOX_SORVANE_VKC))
        channel = 24;
    else if (kind == FLOORBOX_VKQ)
        channel = 0;
    else
        channel = UBYTE(device.mDeviceID * 16);
    const int inputsPerCard = cTobrinDeviceManager::GetNumberOfInputsPerCard(kind);
    // Moves the shared channel on even when it is past kPorts, where nothing is written, so a run
    // over the end is cut off rather than wrapped.
    auto write = [&](UBYTE type, int count) {
        for (int i = 0; i < count; ++i, ++channel)
            if (channel < kPorts)
                mSocketTypes->SetInputSocketType(UBYTE(channel), type);
    };
    // Cards fill channels one after another, each starting where the last stopped. From channel
    // 32, card types 3, 12 and 11 give socket type 1 on 32 to 39, nothing for the 12, and socket
    // type 2 on 40 to 51, as far as kPorts reaches. At most four cards are read.
    for (UBYTE card = 0; card < cards && card < 4; ++card) {
        const UBYTE type = device.mCardTypes[card];
        switch (type) {
        // Takes its width from the product kind, while the other types that write use a fixed 8 or
        // 12 channels.
        case 0: write(0, inputsPerCard); break;
        case 2:
        case 4:
        case 6:
        case 19:
        case 253: write(0, 8); break;
        case 3: write(1, 8); break;
        case 7: write(3, 8); break;
        case 11:
        case 16: write(2, 12); break;
        case 12:
        case 15: break;
        case 1:
        case 9:
        case 10:
        case 13:
        case 17:
        case 18:
        case 20:
        case 254: write(2, 8); break;
        // Like types 12 and 15, an unknown type leaves the channel where it is, so the next card
        // starts there.
        default: DEBUG_ERR_TRACE("Unknown Card ID = 0x%X", unsigned(type)); break;
        }
    }
}
