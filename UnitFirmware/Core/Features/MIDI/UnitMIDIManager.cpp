#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "UnitFirmware/Core/Features/SoftControls/MIDISoftControlManager.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>
#include <cstring>

const UBYTE cUnitMIDIManager::MAX_NUMBER_BANK_SELECTS = 4;

namespace {

constexpr UBYTE kNoteOn = 0x90;
constexpr UBYTE kControlChange = 0xB0;
constexpr UBYTE kProgramChange = 0xC0;
constexpr UBYTE kSourceNameLimit = 16;

/// A name byte that is safe inside an exclusive message: a byte at or above 0x80 would be a
/// status byte and end the message for every client.
UBYTE SafeNameByte(char c)
{
    const UBYTE byte = UBYTE(c);
    return byte >= 0x80 ? UBYTE('?') : byte;
}

} // namespace

cUnitMIDIManager::cUnitMIDIManager(const char* name, cMixer* mixer, cMixMixer* mixMixer, cPlaybackManager* playback,
                                   cRoomCombinerController* roomCombiner, cMIDISoftControlManager* softControls,
                                   cMixerConfigurationBase* configuration, cUnitMIDIAudioCore* audioCore,
                                   UBYTE numberOfInputs)
    : cMIDIManager(name, nullptr, kNumberOfParameters)
    , mMixer(mixer)
    , mMixMixer(mixMixer)
    , mPlayback(playback)
    , mRoomCombiner(roomCombiner)
    , mSoftControls(softControls)
    , mConfiguration(configuration)
    , mAudioCore(audioCore)
    , mNumberOfInputs(std::min<UBYTE>(numberOfInputs, kChannels))
{
    Give(true);
    CreateAssignments(kSceneManagerName);
}

cUnitMIDIManager::~cUnitMIDIManager()
{
    Give(false);
    Unregister();
}

void cUnitMIDIManager::Give(bool self)
{
    if (mMixer)
        mMixer->SetUnitMIDIManager(self ? this : nullptr);
    if (mMixMixer)
        mMixMixer->SetUnitMIDIManager(self ? this : nullptr);
    if (mRoomCombiner)
        mRoomCombiner->SetUnitMIDIManager(self ? this : nullptr); // and its dividers
    if (mAudioCore)
        mAudioCore->SetMIDIManager(self ? this : nullptr); // and every zone's source selector
}

void cUnitMIDIManager::SetAsMainMIDIManager()
{
    Give(true);
}

void cUnitMIDIManager::CreateAssignments(const char* sceneManagerName)
{
    QueueParameterLink(sceneManagerName, kSceneManagerRecall, NameText(), kSceneRecall, true, true);
    QueueParameterLink(sceneManagerName, kSceneManagerLastScene, NameText(), kLastScene, true, false);
}

UBYTE cUnitMIDIManager::NumberOfZones() const
{
    return mConfiguration ? std::min<UBYTE>(mConfiguration->GetNumberOfZones(), kChannels) : 0;
}

bool cUnitMIDIManager::IsInputRight(UBYTE input) const
{
    return mConfiguration && mConfiguration->IsInputStereoRight(input);
}

bool cUnitMIDIManager::IsZoneRight(UBYTE zone) const
{
    return mConfiguration && mConfiguration->IsZoneStereoRight(zone);
}

// ---- Messages and the tick ----

void cUnitMIDIManager::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case kSceneRecall: return; // the recall goes out here; nothing comes in
    case kLastScene: LastSceneNumber(message); return;
    default: cMIDIManager::EntrypointMessage(message);
    }
}

void cUnitMIDIManager::ActionTick()
{
    cMIDIManager::ActionTick();
    UpdateSettingsFromMIDI();
}

void cUnitMIDIManager::MarkPending(sPending& slot, UBYTE value)
{
    slot.mValue = value;
    slot.mPending = true;
    mAnyPending = true;
    RequestOwnTick();
}

bool cUnitMIDIManager::MIDIChannelIsValid(UBYTE status)
{
    const UBYTE channel = GetMIDIChannel(status);
    return channel >= mBaseChannel && channel <= mBaseChannel + 3;
}

void cUnitMIDIManager::LastSceneNumber(const cVNNetMessage& message)
{
    if (message.GetLength() < 2)
        return;
    mLastScene = message.GetDataBufferUWORD(0);
    SendSceneNumber();
}

void cUnitMIDIManager::SendSceneNumber()
{
    if (mLastScene > kMaxScene)
        return;
    mBank = UBYTE(mLastScene / 128);
    const UBYTE message[] = {UBYTE(kControlChange | mBaseChannel), 0x00, mBank, UBYTE(kProgramChange | mBaseChannel),
                             UBYTE(mLastScene % 128)};
    SendMIDI(message, sizeof(message));
}

// ---- Receiving ----

bool cUnitMIDIManager::ProcessNoteOn(UBYTE channel, UBYTE note, UBYTE velocity)
{
    sPending* slot = nullptr;
    switch (channel - mBaseChannel) {
    case 0: slot = note < mNumberOfInputs ? &mInputMute[note] : nullptr; break;
    case 1: slot = note < NumberOfZones() ? &mZoneMute[note] : nullptr; break;
    case 2: slot = note < kGroups ? &mGroupMute[note] : nullptr; break;
    default: break;
    }
    if (!slot)
        return false;
    if (velocity != 0)
        MarkPending(*slot, MIDIByteToBool(velocity));
    return true;
}

bool cUnitMIDIManager::ProcessControlChange(UBYTE channel, UBYTE controller, UBYTE value, bool fromOffNode)
{
    const int pair = fromOffNode ? 1 : 0;
    switch (controller) {
    case 0:
        if (value >= MAX_NUMBER_BANK_SELECTS)
            return false;
        mBank = value;
        return true;
    case 99: mIndexRegister[pair] = value; return true;
    case 98: mParameterRegister[pair] = value; return true;
    case 6: return NewParameterValueMSB(value, mParameterRegister[pair], channel, mIndexRegister[pair]);
    case 38: return NewParameterValueLSB(mParameterRegister[pair], channel, mIndexRegister[pair]);
    default: return false;
    }
}

cUnitMIDIManager::sPending* cUnitMIDIManager::LevelSlot(UBYTE channel, UBYTE index)
{
    switch (channel - mBaseChannel) {
    case 0: return index < mNumberOfInputs ? &mInputLevel[index] : nullptr;
    case 1: return index < NumberOfZones() ? &mZoneLevel[index] : nullptr;
    case 2: return index < kGroups ? &mGroupLevel[index] : nullptr;
    case 3: return index < kRooms ? &mRoomLevel[index] : nullptr;
    default: return nullptr;
    }
}

bool cUnitMIDIManager::NewParameterValueMSB(UBYTE value, UBYTE parameter, UBYTE channel, UBYTE index)
{
    const bool inputChannel = channel == mBaseChannel && index < mNumberOfInputs;
    switch (parameter) {
    case kMainLevel:
        if (sPending* slot = LevelSlot(channel, index)) {
            MarkPending(*slot, value);
            return true;
        }
        return false;
    case kInputTrim:
    case kMicPreGain:
        if (!inputChannel)
            return false;
        MarkPending(parameter == kInputTrim ? mInputTrim[index] : mMicPreGain[index], value);
        return true;
    case kMicPrePad:
    case kMicPrePP:
        if (!inputChannel)
            return false;
        MarkPending(parameter == kMicPrePad ? mMicPrePad[index] : mMicPrePP[index], MIDIByteToBool(value));
        return true;
    case kMainLevelStep: return IncrementMainGainMSB(value, channel, index);
    default: return false;
    }
}

bool cUnitMIDIManager::NewParameterValueLSB(UBYTE parameter, UBYTE channel, UBYTE index) const
{
    if (parameter >= kInputTrim && parameter <= kMicPrePP)
        return true;
    if (parameter != kMainLevel && parameter != kMainLevelStep)
        return false;
    switch (channel - mBaseChannel) {
    case 0: return index < mNumberOfInputs;
    case 1: return index < NumberOfZones();
    case 2: return index < kGroups;
    case 3: return parameter == kMainLevel && index < kRooms;
    default: return false;
    }
}

void cUnitMIDIManager::Step(sPending& slot, UBYTE value)
{
    if (value == 63 && slot.mValue > 0)
        --slot.mValue;
    else if (value == 127 && slot.mValue < 127)
        ++slot.mValue;
    slot.mPending = true;
}

bool cUnitMIDIManager::IncrementMainGainMSB(UBYTE value, UBYTE channel, UBYTE index)
{
    if (value != 63 && value != 127)
        return false;
    sPending* slot = nullptr;
    switch (channel - mBaseChannel) {
    case 0:
        if (index < mNumberOfInputs)
            slot = &mInputLevel[IsInputRight(index) ? index - 1 : index];
        break;
    case 1:
        if (index < NumberOfZones())
            slot = &mZoneLevel[IsZoneRight(index) ? index - 1 : index];
        break;
    case 2:
        if (index < kGroups)
            slot = &mGroupLevel[index];
        break;
    default: break;
    }
    if (!slot)
        return false;
    Step(*slot, value);
    mAnyPending = true;
    RequestOwnTick();
    return true;
}

bool cUnitMIDIManager::ProcessProgramChange(UBYTE program)
{
    const UWORD scene = UWORD(mBank * 128 + program);
    if (scene <= kMaxScene) {
        mOutgoingMessage.SetConnectionId(0xFFFF);
        mOutgoingMessage.SetDestination(0xFFFF);
        mOutgoingMessage.SetSource(mHandle);
        mOutgoingMessage.SetMethod(kSceneRecall);
        mOutgoingMessage.SetLength(2);
        mOutgoingMessage.SetDataBufferUWORD(scene, 0);
        InformOtherObjects(mOutgoingMessage);
    }
    return true;
}

// ---- Exclusive messages ----

void cUnitMIDIManager::PutHeader(UBYTE* out, UBYTE channelByte, UBYTE command)
{
    const UBYTE header[kHeaderLength] = {0xF0, 0x7D, 0x00, 0x00, 0x50, 0x12, 0x01, 0x00, channelByte, command};
    std::memcpy(out, header, kHeaderLength);
}

bool cUnitMIDIManager::Read(UBYTE& value)
{
    // Data end before the F7.
    if (mCursor >= int(ExclusiveLength()) - 1)
        return false;
    value = ExclusiveBuffer()[mCursor++];
    return true;
}

bool cUnitMIDIManager::ProcessSysex()
{
    const UBYTE* data = ExclusiveBuffer();
    if (ExclusiveLength() < kHeaderLength + 1)
        return false;
    static const UBYTE kMaker[] = {0xF0, 0x7D, 0x00, 0x00, 0x50, 0x12};
    if (std::memcmp(data, kMaker, sizeof(kMaker)) != 0)
        return false;
    const UBYTE channelByte = data[8];
    const UBYTE channel = GetMIDIChannel(channelByte);
    if (channel < mBaseChannel || channel > mBaseChannel + 3)
        return false;
    mCursor = kHeaderLength;
    switch (data[9]) {
    case kRequest: return GetValue(channel);
    case kSendLevel: return SetSendLevel(channel);
    case kSendMute: return SetSendMute(channel);
    case kSendLevelStep: return SetSendLevelIncDec(channel);
    case kTrackPlayback: return TrackPlayback();
    case kSoftControl: {
        UBYTE number = 0;
        if (!Read(number))
            return false;
        if (mSoftControls)
            mSoftControls->MIDISoftControlRxed(number);
        return true;
    }
    case kSourceSelect: return SourceSelect();
    case kNameRequest: return GetNameOfChannel(channelByte);
    case kColourRequest: return GetColourOfChannel(channelByte);
    case kRoomSource: return RoomSourceSelect();
    case kRoomDivider: return RoomDividers();
    default: return false;
    }
}

bool cUnitMIDIManager::GetValue(UBYTE channel)
{
    UBYTE kind = 0;
    if (!Read(kind))
        return false;
    const int strip = channel - mBaseChannel;
    switch (kind) {
    case 0x09: {
        UBYTE index = 0;
        if (!Read(index) || !mMixer)
            return false;
        if (strip == 0 && index < mNumberOfInputs)
            mMixer->MIDIGetInputMute(index);
        else if (strip == 1 && index < NumberOfZones())
            mMixer->MIDIGetOutputMute(index);
        else if (strip == 2 && index < kGroups)
            mMixer->MIDIGetGroupMute(index);
        else
            return false;
        return true;
    }
    case 0x0B: {
        UBYTE parameter = 0;
        UBYTE index = 0;
        if (!Read(parameter) || !Read(index))
            return false;
        if (parameter == kMainLevel) {
            if (!mMixer)
                return false;
            if (strip == 0 && index < mNumberOfInputs)
                mMixer->MIDIGetInputGain(index);
            else if (strip == 1 && index < NumberOfZones())
                mMixer->MIDIGetOutputGain(index);
            else if (strip == 2 && index < kGroups)
                mMixer->MIDIGetGroupGain(index);
            else
                return false;
            return true;
        }
        if (parameter < kInputTrim || parameter > kMicPrePP || strip != 0 || index >= mNumberOfInputs || !mAudioCore)
            return false;
        if (parameter == kInputTrim)
            mAudioCore->MIDISendInputTrim(index);
        else if (parameter == kMicPreGain)
            mAudioCore->MIDIGetMicPreGain(index);
        else if (parameter == kMicPrePad)
            mAudioCore->MIDIGetMicPrePad(index);
        else
            mAudioCore->MIDIGetMicPrePP(index);
        return true;
    }
    case 0x0C:
        SendSceneNumber(); // nothing before the first report or above 500
        return true;
    case 0x0F: {
        UBYTE sub = 0;
        if (!Read(sub))
            return false;
        if (sub == kSourceSelect) {
            UBYTE zone = 0;
            if (!Read(zone) || zone >= kSelectorZones)
                return false;
            if (mAudioCore)
                mAudioCore->MIDIGetSourceSelectorSource(zone);
            return true;
        }
        if (sub != kSendLevel && sub != kSendMute)
            return false;
        UBYTE source = 0;
        UBYTE zone = 0;
        if (!SendAddress(channel, source, zone))
            return false;
        if (strip == 0 && mMixer) {
            if (sub == kSendLevel)
                mMixer->MIDIGetInputSendGain(source, zone);
            else
                mMixer->MIDIGetInputSendMute(source, zone);
        } else if (strip == 1 && mMixMixer) {
            if (sub == kSendLevel)
                mMixMixer->MIDIGetZoneSendGain(source, zone);
            else
                mMixMixer->MIDIGetZoneSendMute(source, zone);
        }
        return true;
    }
    default: return false;
    }
}

bool cUnitMIDIManager::SendAddress(UBYTE channel, UBYTE& source, UBYTE& zone)
{
    UBYTE destinationChannel = 0;
    if (!Read(source) || !Read(destinationChannel) || !Read(zone))
        return false;
    if (GetMIDIChannel(destinationChannel) != mBaseChannel + 1 || zone >= NumberOfZones())
        return false;
    if (channel == mBaseChannel)
        return source < mNumberOfInputs;
    if (channel == mBaseChannel + 1)
        return source < NumberOfZones();
    return false;
}

bool cUnitMIDIManager::SetSendLevel(UBYTE channel)
{
    UBYTE source = 0;
    UBYTE zone = 0;
    UBYTE value = 0;
    if (!SendAddress(channel, source, zone) || !Read(value))
        return false;
    MarkPending(channel == mBaseChannel ? mInputSendLevel[source][zone] : mZoneSendLevel[source][zone], value);
    return true;
}

bool cUnitMIDIManager::SetSendMute(UBYTE channel)
{
    UBYTE source = 0;
    UBYTE zone = 0;
    UBYTE value = 0;
    if (!SendAddress(channel, source, zone) || !Read(value))
        return false;
    MarkPending(channel == mBaseChannel ? mInputSendMute[source][zone] : mZoneSendMute[source][zone],
                MIDIByteToBool(value));
    return true;
}

bool cUnitMIDIManager::SetSendLevelIncDec(UBYTE channel)
{
    UBYTE source = 0;
    UBYTE zone = 0;
    UBYTE value = 0;
    if (!SendAddress(channel, source, zone) || !Read(value) || (value != 63 && value != 127))
        return false;
    if (IsZoneRight(zone))
        --zone;
    sPending* slot = nullptr;
    if (channel == mBaseChannel) {
        if (IsInputRight(source))
            --source;
        slot = &mInputSendLevel[source][zone];
    } else {
        if (IsZoneRight(source))
            --source;
        slot = &mZoneSendLevel[source][zone];
    }
    Step(*slot, value);
    mAnyPending = true;
    RequestOwnTick();
    return true;
}

bool cUnitMIDIManager::TrackPlayback()
{
    UBYTE mode = 0;
    UBYTE track = 0;
    if (!Read(mode) || !Read(track))
        return false;
    if (mode <= 2 && mPlayback)
        mPlayback->StartPlaying(cPlayback::eChannel(mode + 2), UWORD(track + 1));
    return true;
}

bool cUnitMIDIManager::SourceSelect()
{
    UBYTE zone = 0;
    UBYTE source = 0;
    if (!Read(zone) || !Read(source) || zone >= kSelectorZones)
        return false;
    if (mAudioCore)
        mAudioCore->MIDINewSourceSelectorSource(zone, source);
    return true;
}

bool cUnitMIDIManager::GetNameOfChannel(UBYTE channelByte)
{
    UBYTE index = 0;
    if (!Read(index) || !mAudioCore)
        return false;
    const char* name = nullptr;
    switch (GetMIDIChannel(channelByte) - mBaseChannel) {
    case 0: name = mAudioCore->GetInputChannelName(index); break;
    case 1: name = mAudioCore->GetZoneChannelName(index); break;
    case 2: name = mAudioCore->GetControlGroupChannelName(index); break;
    default: break;
    }
    if (!name)
        return false;
    UBYTE answer[kHeaderLength + 1 + kNameAnswerBytes + 1] = {};
    PutHeader(answer, channelByte, kNameAnswer);
    answer[kHeaderLength] = index;
    // The first 8 bytes, padded with 0 after a shorter name.
    for (int i = 0; i < kNameAnswerBytes && name[i] != '\0'; ++i)
        answer[kHeaderLength + 1 + i] = SafeNameByte(name[i]);
    answer[sizeof(answer) - 1] = 0xF7;
    SendMIDI(answer, sizeof(answer));
    return true;
}

bool cUnitMIDIManager::GetColourOfChannel(UBYTE channelByte)
{
    UBYTE index = 0;
    if (!Read(index) || !mAudioCore)
        return false;
    const UBYTE* colour = nullptr;
    switch (GetMIDIChannel(channelByte) - mBaseChannel) {
    case 0: colour = mAudioCore->GetInputChannelColour(index); break;
    case 1: colour = mAudioCore->GetZoneChannelColour(index); break;
    case 2: colour = mAudioCore->GetControlGroupChannelColour(index); break;
    default: break;
    }
    if (!colour)
        return false;
    UBYTE answer[kHeaderLength + 3] = {};
    PutHeader(answer, channelByte, kColourAnswer);
    answer[kHeaderLength] = index;
    answer[kHeaderLength + 1] = UBYTE(*colour & 0x7F);
    answer[kHeaderLength + 2] = 0xF7;
    SendMIDI(answer, sizeof(answer));
    return true;
}

bool cUnitMIDIManager::RoomSourceSelect()
{
    UBYTE room = 0;
    UBYTE source = 0;
    if (!Read(room) || !Read(source))
        return false;
    if (room < kRooms && mRoomCombiner)
        mRoomCombiner->MIDINewSourceSelectorSource(room, source);
    return true;
}

bool cUnitMIDIManager::RoomDividers()
{
    UBYTE a = 0;
    UBYTE b = 0;
    UBYTE value = 0;
    if (!Read(a) || !Read(b) || !Read(value))
        return false;
    if (a < kRooms && b < kRooms && mRoomCombiner && mRoomCombiner->GetRoomDividers())
        mRoomCombiner->GetRoomDividers()->MIDINewDivider(a, b, MIDIByteToBool(value));
    return true;
}

// ---- Applying, once a tick ----

void cUnitMIDIManager::UpdateSettingsFromMIDI()
{
    if (!mAnyPending)
        return;
    mAnyPending = false;
    const UBYTE zones = NumberOfZones();
    auto take = [](sPending& slot) {
        const bool pending = slot.mPending;
        slot.mPending = false;
        return pending;
    };
    for (UBYTE input = 0; input < mNumberOfInputs; ++input) {
        if (take(mInputMute[input]) && mMixer)
            mMixer->MIDISetInputMainMute(input, mInputMute[input].mValue != 0);
        if (take(mInputLevel[input]) && mMixer)
            mMixer->MIDISetInputMainGain(input, MIDIByteToCCValue(mInputLevel[input].mValue));
        if (take(mInputTrim[input]) && mAudioCore)
            mAudioCore->MIDIInputTrim(input, MIDIByteToTrim(mInputTrim[input].mValue));
        if (take(mMicPreGain[input]) && mAudioCore)
            mAudioCore->MIDIInputMicPreGain(input, MIDIByteToMicPreGain(mMicPreGain[input].mValue));
        if (take(mMicPrePad[input]) && mAudioCore)
            mAudioCore->MIDIInputMicPrePad(input, mMicPrePad[input].mValue != 0);
        if (take(mMicPrePP[input]) && mAudioCore)
            mAudioCore->MIDIInputMicPrePP(input, mMicPrePP[input].mValue != 0);
        for (UBYTE zone = 0; zone < zones; ++zone) {
            if (take(mInputSendMute[input][zone]) && mMixer)
                mMixer->MIDISetInputSendMute(input, zone, mInputSendMute[input][zone].mValue != 0);
            if (take(mInputSendLevel[input][zone]) && mMixer)
                mMixer->MIDISetInputSendGain(input, zone, MIDIByteToCCValue(mInputSendLevel[input][zone].mValue));
        }
    }
    for (UBYTE zone = 0; zone < zones; ++zone) {
        if (take(mZoneMute[zone]) && mMixer)
            mMixer->MIDISetOutputMainMute(zone, mZoneMute[zone].mValue != 0);
        if (take(mZoneLevel[zone]) && mMixer)
            mMixer->MIDISetOutputMainGain(zone, MIDIByteToCCValue(mZoneLevel[zone].mValue));
        for (UBYTE to = 0; to < zones; ++to) {
            if (take(mZoneSendMute[zone][to]) && mMixMixer)
                mMixMixer->MIDISetZoneSendMute(zone, to, mZoneSendMute[zone][to].mValue != 0);
            if (take(mZoneSendLevel[zone][to]) && mMixMixer)
                mMixMixer->MIDISetZoneSendGain(zone, to, MIDIByteToCCValue(mZoneSendLevel[zone][to].mValue));
        }
    }
    for (UBYTE group = 0; group < kGroups; ++group) {
        if (take(mGroupMute[group]) && mMixer)
            mMixer->MIDISetGroupMute(group, mGroupMute[group].mValue != 0);
        if (take(mGroupLevel[group]) && mMixer)
            mMixer->MIDISetGroupGain(group, MIDIByteToCCValue(mGroupLevel[group].mValue));
    }
    for (UBYTE room = 0; room < kRooms; ++room)
        if (take(mRoomLevel[room]) && mRoomCombiner)
            mRoomCombiner->MIDISetRoomGain(room, MIDIByteToCCValue(mRoomLevel[room].mValue));
}

// ---- Conversions ----

UWORD cUnitMIDIManager::MIDIByteToCCValue(UBYTE value)
{
    if (value == 0)
        return 0;
    if (value == 105)
        return 0x8000;
    const ULONG v = std::min<UBYTE>(value, 127);
    return UWORD(0x5000 + v * 14848 / 127);
}

UBYTE cUnitMIDIManager::CCValueToMIDIByte(UWORD gain)
{
    if (gain == 0)
        return 0;
    if (gain <= 0x5000)
        return 1;
    if (gain > 0x89FF)
        return 127;
    return UBYTE((gain - 0x5000) / 116);
}

UWORD cUnitMIDIManager::MIDIByteToTrim(UBYTE value)
{
    if (value == 63)
        return 0x8000;
    const ULONG v = std::min<UBYTE>(value, 127);
    return UWORD(0x6800 + v * 12288 / 127);
}

UBYTE cUnitMIDIManager::CCTrimValueToMIDIByte(UWORD trim)
{
    if (trim <= 0x6800)
        return 0;
    if (trim > 0x97FF)
        return 127;
    // Multiplied first, so that 0x8030 gives back 63.
    return UBYTE(ULONG(trim - 0x6800) * 127 / 12288);
}

SWORD cUnitMIDIManager::MIDIByteToMicPreGain(UBYTE value)
{
    const long v = std::min<UBYTE>(value, 127);
    return SWORD(1280 + v * 14080 / 127);
}

UBYTE cUnitMIDIManager::MicPreGainToMIDIByte(SWORD gain)
{
    const long value = (long(gain) - 1280) * 127 / 14080;
    return UBYTE(std::clamp<long>(value, 0, 127));
}

// ---- Reports ----

void cUnitMIDIManager::SendMIDI(const UBYTE* data, UWORD length)
{
    std::vector<UBYTE> copy(data, data + length);
    TxMIDIData(copy.data(), length);
    SendOffNodeMessage(data, length);
}

void cUnitMIDIManager::SendNote(UBYTE channel, UBYTE note, bool on)
{
    const UBYTE message[] = {UBYTE(kNoteOn | channel), note, on ? UBYTE(127) : UBYTE(63), note, 0};
    SendMIDI(message, sizeof(message));
}

void cUnitMIDIManager::SendNRPN(UBYTE channel, UBYTE index, UBYTE parameter, UBYTE value)
{
    const UBYTE message[] = {UBYTE(kControlChange | channel), 99, index, 98, parameter, 6, value};
    SendMIDI(message, sizeof(message));
}

void cUnitMIDIManager::SendSendValue(UBYTE command, UBYTE channelByte, UBYTE source, UBYTE zone, UBYTE value)
{
    UBYTE message[kHeaderLength + 5];
    PutHeader(message, channelByte, command);
    message[kHeaderLength] = source;
    message[kHeaderLength + 1] = UBYTE(mBaseChannel + 1);
    message[kHeaderLength + 2] = zone;
    message[kHeaderLength + 3] = value;
    message[kHeaderLength + 4] = 0xF7;
    SendMIDI(message, sizeof(message));
}

void cUnitMIDIManager::SendInputMute(UBYTE input, bool mute)
{
    SendNote(mBaseChannel, input, mute);
}

void cUnitMIDIManager::SendZoneMute(UBYTE zone, bool mute)
{
    SendNote(UBYTE(mBaseChannel + 1), zone, mute);
}

void cUnitMIDIManager::SendGroupMute(UBYTE group, bool mute)
{
    SendNote(UBYTE(mBaseChannel + 2), group, mute);
}

void cUnitMIDIManager::SendInputMainGain(UBYTE input, UWORD gain)
{
    const UBYTE value = CCValueToMIDIByte(gain);
    if (input < kChannels)
        mInputLevel[input] = {value, false};
    SendNRPN(mBaseChannel, input, kMainLevel, value);
}

void cUnitMIDIManager::SendZoneMainGain(UBYTE zone, UWORD gain)
{
    const UBYTE value = CCValueToMIDIByte(gain);
    if (zone < kChannels)
        mZoneLevel[zone] = {value, false};
    SendNRPN(UBYTE(mBaseChannel + 1), zone, kMainLevel, value);
}

void cUnitMIDIManager::SendGroupGain(UBYTE group, UWORD gain)
{
    const UBYTE value = CCValueToMIDIByte(gain);
    if (group < kGroups)
        mGroupLevel[group] = {value, false};
    SendNRPN(UBYTE(mBaseChannel + 2), group, kMainLevel, value);
}

void cUnitMIDIManager::SendRoomGain(UBYTE room, UWORD gain)
{
    const UBYTE value = CCValueToMIDIByte(gain);
    if (room < kRooms)
        mRoomLevel[room] = {value, false};
    SendNRPN(UBYTE(mBaseChannel + 3), room, kMainLevel, value);
}

void cUnitMIDIManager::SendInputTrim(UBYTE input, UWORD trim)
{
    const UBYTE value = CCTrimValueToMIDIByte(trim);
    if (input < kChannels)
        mInputTrim[input] = {value, false};
    SendNRPN(mBaseChannel, input, kInputTrim, value);
}

void cUnitMIDIManager::SendMicPreGain(UBYTE input, SWORD gain)
{
    const UBYTE value = MicPreGainToMIDIByte(gain);
    if (input < kChannels)
        mMicPreGain[input] = {value, false};
    SendNRPN(mBaseChannel, input, kMicPreGain, value);
}

void cUnitMIDIManager::SendMicPrePad(UBYTE input, bool on)
{
    if (input < kChannels)
        mMicPrePad[input].mPending = false;
    SendNRPN(mBaseChannel, input, kMicPrePad, BoolToMIDIByte(on));
}

void cUnitMIDIManager::SendMicPrePP(UBYTE input, bool on)
{
    if (input < kChannels)
        mMicPrePP[input].mPending = false;
    SendNRPN(mBaseChannel, input, kMicPrePP, BoolToMIDIByte(on));
}

void cUnitMIDIManager::SendInputSendMute(UBYTE input, UBYTE zone, bool mute)
{
    SendSendValue(kSendMute, mBaseChannel, input, zone, BoolToMIDIByte(mute));
}

void cUnitMIDIManager::SendInputSendGain(UBYTE input, UBYTE zone, UWORD gain)
{
    const UBYTE value = CCValueToMIDIByte(gain);
    if (input < kChannels && zone < kChannels)
        mInputSendLevel[input][zone].mValue = value;
    SendSendValue(kSendLevel, mBaseChannel, input, zone, value);
}

void cUnitMIDIManager::SendMixSendMute(UBYTE from, UBYTE to, bool mute)
{
    SendSendValue(kSendMute, UBYTE(mBaseChannel + 1), from, to, BoolToMIDIByte(mute));
}

void cUnitMIDIManager::SendMixSendGain(UBYTE from, UBYTE to, UWORD gain)
{
    const UBYTE value = CCValueToMIDIByte(gain);
    if (from < kChannels && to < kChannels)
        mZoneSendLevel[from][to].mValue = value;
    SendSendValue(kSendLevel, UBYTE(mBaseChannel + 1), from, to, value);
}

void cUnitMIDIManager::SyncInputMainGain(UBYTE input, UWORD gain)
{
    if (input < kChannels)
        mInputLevel[input].mValue = CCValueToMIDIByte(gain);
}

void cUnitMIDIManager::SyncZoneMainGain(UBYTE zone, UWORD gain)
{
    if (zone < kChannels)
        mZoneLevel[zone].mValue = CCValueToMIDIByte(gain);
}

void cUnitMIDIManager::SyncGroupGain(UBYTE group, UWORD gain)
{
    if (group < kGroups)
        mGroupLevel[group].mValue = CCValueToMIDIByte(gain);
}

void cUnitMIDIManager::SyncRoomGain(UBYTE room, UWORD gain)
{
    if (room < kRooms)
        mRoomLevel[room].mValue = CCValueToMIDIByte(gain);
}

void cUnitMIDIManager::SyncInputSendGain(UBYTE input, UBYTE zone, UWORD gain)
{
    if (input < kChannels && zone < kChannels)
        mInputSendLevel[input][zone].mValue = CCValueToMIDIByte(gain);
}

void cUnitMIDIManager::SyncMixSendGain(UBYTE from, UBYTE to, UWORD gain)
{
    if (from < kChannels && to < kChannels)
        mZoneSendLevel[from][to].mValue = CCValueToMIDIByte(gain);
}

void cUnitMIDIManager::SendSourceMessage(UBYTE command, UBYTE index, UBYTE source, UBYTE colour, const char* name)
{
    std::vector<UBYTE> message(kHeaderLength);
    PutHeader(message.data(), mBaseChannel, command);
    message.push_back(index);
    message.push_back(source);
    message.push_back(UBYTE(colour & 0x7F));
    for (int i = 0; name && i < kSourceNameLimit && name[i] != '\0'; ++i)
        message.push_back(SafeNameByte(name[i]));
    message.push_back(0xF7);
    SendMIDI(message.data(), UWORD(message.size()));
}

void cUnitMIDIManager::NewRoomSource(UBYTE room, UBYTE source, UBYTE colour, const char* name)
{
    SendSourceMessage(kRoomSource, room, source, colour, name);
}

void cUnitMIDIManager::NewSource(UBYTE zone, UBYTE source, UBYTE colour, const char* name)
{
    SendSourceMessage(kSourceSelect, zone, source, colour, name);
}

void cUnitMIDIManager::SourceSelectorSettings(UBYTE zone, UBYTE count, UBYTE current, const UBYTE* colours,
                                              const char* const* names)
{
    std::vector<UBYTE> message(kHeaderLength);
    PutHeader(message.data(), mBaseChannel, kSourceSelect);
    message.push_back(zone);
    message.push_back(count);
    message.push_back(current);
    for (int i = 0; i < count; ++i)
        message.push_back(UBYTE(colours[i] & 0x7F));
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < kSourceNameLimit && names[i][c] != '\0'; ++c)
            message.push_back(SafeNameByte(names[i][c]));
        message.push_back(0);
    }
    message.push_back(0xF7);
    SendMIDI(message.data(), UWORD(message.size()));
}

void cUnitMIDIManager::SendRoomDivider(UBYTE a, UBYTE b, bool closed)
{
    UBYTE message[kHeaderLength + 4];
    PutHeader(message, mBaseChannel, kRoomDivider);
    message[kHeaderLength] = a;
    message[kHeaderLength + 1] = b;
    message[kHeaderLength + 2] = BoolToMIDIByte(closed);
    message[kHeaderLength + 3] = 0xF7;
    SendMIDI(message, sizeof(message));
}
