// The audio core's services to the rest of the unit: the scene recall filter handed on to each
// object that keeps a flag of it, the MIDI manager's access to preamps and trims by input
// channel, and the names and colours by channel. Objects a later part of the unit brings (the
// mixers, ducker, source selectors, expander and option-card ports, controller holder, noise
// compensators, mic mixer, echo canceller, room combiner) are skipped while absent; each joins
// its step in the order below.
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"

#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"

#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/ChannelMapper/AudioSource.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Features/AECController.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"
#include "UnitFirmware/Core/Features/MIDI/AudioCoreMIDIOutput.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverLevelControl.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/Inputs/DigitalAttenuator.h"
#include "UnitFirmware/Core/Audio/Inputs/InputChannel.h"
#include "UnitFirmware/Core/Audio/Mixer/ExpanderReturnMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerDriver.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OutputPolarity.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>

// ---- Recall filters ----

void cAudioCoreDM::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filter)
{
    // 1. The mixer keeps the block (its ducker takes the mix filters).
    if (mMixerDriver)
        mMixerDriver->SetRecallFilters(filter);
    // 2.
    if (mMixMixerDriver)
        mMixMixerDriver->SetRecallFilters(filter);
    // Tested on its own rather than with the mix mixer, since either driver can be absent while
    // the other still needs the filter.
    if (mExpanderReturnMixerDriver)
        mExpanderReturnMixerDriver->SetRecallFilters(filter);
    // 3.
    for (int input = 0; input < mNumberOfInputs; ++input) {
        // One call for a left input covers its pair, so the right is passed over here. With inputs
        // 0 and 1 paired, the call for 0 sets both from entry 0; a call for 1 would then overwrite
        // the right side with entry 1 and split the pair.
        if (mMixerConfiguration.IsInputStereoRight(input))
            continue;
        InputRecallFilterChanged(UBYTE(input), filter.mInputFilters[input]);
    }
    // 4.
    const int zones =
        std::min<int>(mMixerConfiguration.GetNumberOfZones(), cUnitSceneSafesOrRecallFilter::kNumberOfMixes);
    // The bound is the smaller of the configured zones and the filter's mixes, so the index stays
    // inside mMixFilters even if the configuration has more zones than the filter has entries.
    for (int zone = 0; zone < zones; ++zone) {
        // Zone pairs follow the rule of the input pairs: the left zone's call also sets the right
        // one, whose own entry must not overwrite it.
        if (mMixerConfiguration.IsZoneStereoRight(zone))
            continue;
        MixRecallFilterChanged(UBYTE(zone), filter.mMixFilters[zone]);
    }
    // 5.
    if (mGroupNames)
        for (int group = 0; group < cUnitSceneSafesOrRecallFilter::kNumberOfGroups; ++group)
            mGroupNames->SetChannelRecallFilter(UBYTE(group), filter.mGroupFilters[group].mNameAndColour);
    // 6. The filter has a flag for twelve preamps; the 16-channel unit has eight.
    if (mMicPreDriver) {
        // Taking the smaller count keeps both sides in range. A driver with eight inputs uses
        // flags 0 to 7 and leaves the rest unread, and one with more inputs than flags gets no
        // flag for the surplus.
        const int preamps =
            std::min<int>(mMicPreDriver->InputCount(), cUnitSceneSafesOrRecallFilter::kNumberOfUnitMicPres);
        for (int n = 0; n < preamps; ++n)
            mMicPreDriver->SetRecallFilter(UWORD(n), filter.mUnitMicPreFilters[n].mPreamp);
    }
    // 7: the expander-port and option-card preamps; each even flag also stands for its digital
    //    input pair.
    auto setPortFilters = [](cInputDriverBase* port, const sIOSceneSafeRecallFilter* flags, int count) {
        // An absent port arrives here as a null pointer, and its whole step is dropped.
        if (!port)
            return;
        for (int n = 0; n < count; ++n) {
            // Flag n goes to analogue input n, and each even n also to digital input n / 2. Flags
            // 0 to 3 thus set analogue inputs 0 to 3, digital 0 from flag 0 and digital 1 from
            // flag 2; odd flags have no digital effect.
            port->SetAnalogueInputRecallFilter(UWORD(n), flags[n].mPreamp);
            if (n % 2 == 0)
                port->SetDigitalInputRecallFilter(UWORD(n / 2), flags[n].mPreamp);
        }
    };
    // The lambda only borrows the pointers for the call; the members keep ownership of both
    // drivers.
    setPortFilters(mVKDriver.get(), filter.mTetherIOFilters, cUnitSceneSafesOrRecallFilter::kNumberOfTetherPreamps);
    setPortFilters(mPortBTobrinDriver.get(), filter.mPortBIOFilters,
                   cUnitSceneSafesOrRecallFilter::kNumberOfPortBPreamps);
    // 8. The IP and GPIO controllers.
    if (mIPControllerHolder) {
        // Two overloads are in use: the first takes the IP controllers' filter as a whole, the
        // second one GPIO controller's filter along with its index.
        mIPControllerHolder->SetRecallFilters(filter.mIPControllersFilter);
        for (int gpio = 0; gpio < cUnitSceneSafesOrRecallFilter::kNumberOfGPIOControllers; ++gpio)
            mIPControllerHolder->SetRecallFilters(UBYTE(gpio), filter.mGPIOControllerFilters[gpio]);
    }
    // 9.
    if (cChannelMapper* mapper = GetChannelMapper()) {
        // The output polarity object is reached through the mapper, so without a mapper neither
        // gets its flag. The polarity flag comes from mOtherFilter, not from the mapper's own
        // filter.
        mapper->SetRecallFilter(filter.mChannelMapperFilter);
        if (cOutputPolarity* polarity = mapper->GetOutputPolarity())
            polarity->SetRecallSafe(filter.mOtherFilter.mOutputPolarity);
    }
    // 10.
    for (int zone = 0; zone < kAmbientNoiseCompensators; ++zone)
        if (mAmbientNoiseCompensators[zone])
            mAmbientNoiseCompensators[zone]->SetRecallFilter(filter.mANCFilter.mANC[zone]);
    // 11.
    if (mAutoMicMixer)
        mAutoMicMixer->SetRecallFilter(filter.mOtherFilter.mAMM);
    // 12.
    if (mPortBPlusManager)
        mPortBPlusManager->SetRecallFilter(filter.mOtherFilter.mIOPortSetup);
    // 13.
    if (mExpansionModuleType == EXPANSION_MODULE_AEC && mAECController)
        for (int channel = 0; channel < sExpanderControlSceneSafeRecallFilter::kNumberOfEchoCancellerChannels;
             ++channel)
            mAECController->SetRecallFilter(UBYTE(channel), filter.mExpanderControlFilter.mFlags[channel]);
    // 14. The room combiner's own flag is always set: only the dividers follow the filter.
    if (mRoomCombiner)
        mRoomCombiner->SetDividersRecallFilter(filter.mOtherFilter.mRoomCombineDividers);
}

// Hands one filter to an input's channel and name entry, and to those of its right partner if the
// input is a left one. Call it with a mono or left input: given a right one, it would set that
// side alone and leave the pair unequal.
void cAudioCoreDM::InputRecallFilterChanged(UBYTE input, const sInputSceneSafeRecallFilter& filter)
{
    // A stereo pair's right input takes the left input's filter; its own entry is not read.
    const int last = mMixerConfiguration.IsInputStereoLeft(input) ? input + 1 : input;
    // The counter is an int and starts at the given input. A left input 4 gives last = 5 and two
    // passes, while a mono input 4 gives last = 4 and one pass.
    for (int channel = input; channel <= last; ++channel) {
        // The channel and the name are tested separately, so the name still gets its flag when no
        // channel object exists.
        if (cInputChannel* inputChannel = GetInputChannel(UBYTE(channel)))
            inputChannel->RecallFilterChanged(filter);
        if (mInputNames)
            mInputNames->SetChannelRecallFilter(UBYTE(channel), filter.mNameAndColour);
    }
}

// Spreads a zone's filter over its source selector, mix channel, level control, name and crossover
// ways, including those of its right partner if it is a left zone. As with inputs, the caller
// passes mono or left zones only.
void cAudioCoreDM::MixRecallFilterChanged(UBYTE zone, const sMixSceneSafeRecallFilter& filter)
{
    // For a left zone 2 this gives 3, so both loops below visit zones 2 and 3; for a mono zone
    // they visit the zone alone.
    const int last = mMixerConfiguration.IsZoneStereoLeft(zone) ? zone + 1 : zone;
    for (int channel = zone; channel <= last; ++channel) {
        // Selector, mix channel and names each have their own test, so one that is missing doesn't
        // keep the filter from the others.
        if (cSourceSelectorController* selector = GetSourceSelectorController(UBYTE(channel)))
            selector->SetSceneSafe(filter.mSourceSelector);
        if (cMixChannel* mix = ZoneMixChannel(UBYTE(channel)))
            mix->RecallFilterChanged(filter);
        // The level control is looked up by zone, not by channel, and is set once on the first
        // pass; the partner's pass leaves it out.
        if (channel == zone)
            if (cXOverLevelControl* levels = GetXOverLevelControl(zone))
                levels->SetRecallFilter(filter.mSpeakerProcessing);
        if (mZoneNames)
            mZoneNames->SetChannelRecallFilter(UBYTE(channel), filter.mNameAndColour);
    }
    // The crossover ways by the zone's own count, the partner's way of the same index too.
    for (UBYTE way = 0; way < mMixerConfiguration.GetXOverWays(zone); ++way)
        for (int channel = zone; channel <= last; ++channel)
            if (cMixChannel* mix = GetXOverWayChannel(UBYTE(channel), way))
                mix->XOverRecallFilterChanged(filter.mSpeakerProcessing);
}

// ---- MIDI ----

void cAudioCoreDM::SetMIDIManager(cUnitMIDIManager* manager)
{
    // The pointer is kept without ownership, so the manager must outlive its use here or be
    // replaced by another call. Passing null stops the replies below, which test mMIDIOutput
    // first. Only selectors already in the list receive the manager.
    mMIDIOutput = manager;
    for (const auto& selector : mSourceSelectors)
        selector->SetMIDIManager(manager);
}

void cAudioCoreDM::MIDINewSourceSelectorSource(UBYTE zone, UBYTE source)
{
    // A zone without a selector ignores the message.
    if (cSourceSelectorController* selector = GetSourceSelectorController(zone))
        selector->MIDISetSource(source);
}

void cAudioCoreDM::MIDIGetSourceSelectorSource(UBYTE zone)
{
    // The selector handles this request itself, through the manager it was given, so mMIDIOutput
    // isn't tested here.
    if (cSourceSelectorController* selector = GetSourceSelectorController(zone))
        selector->MIDIGetSourceSelectorSettings();
}

bool cAudioCoreDM::IsInputFedBy(UBYTE input, UWORD port, UWORD number) const
{
    const cChannelMapper* mapper = GetChannelMapper();
    if (!mapper || input >= mNumberOfInputs)
        return false;
    // The patch is read afresh on each call, so a repatched input gives the right answer at once.
    // Port and number must both match: input number 3 on another port is a different source.
    const sAudioSource source = mapper->GetPatchSource(cChannelMapper::PATCH_TABLE_INPUT_CHANNELS, input);
    return source.mSourceType == port && source.mSourceNumber == number;
}

// Finds the preamp behind an input channel by following the patch table to a driver and the number
// of the preamp on it. An input patched to local input 2 returns mMicPreDriver with number 2. The
// result is null for an input out of range, without a mapper, or when the source is not on one of
// the three ports. The caller does not own the driver.
cInputDriverBase* cAudioCoreDM::MicPrePortOf(UBYTE input, UWORD& number) const
{
    const cChannelMapper* mapper = GetChannelMapper();
    if (!mapper || input >= mNumberOfInputs)
        return nullptr;
    const sAudioSource source = mapper->GetPatchSource(cChannelMapper::PATCH_TABLE_INPUT_CHANNELS, input);
    // Written before the port is known, so it can change even when null is returned. Callers use
    // it only with a driver in hand.
    number = UWORD(source.mSourceNumber);
    switch (source.mSourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT: return mMicPreDriver;
    case AUDIO_SOURCE_IO_PORT_INPUT: return mPortBTobrinDriver.get();
    case AUDIO_SOURCE_TETHER_INPUT: return mVKDriver.get(); // null on the 32- and 16-channel units
    default: return nullptr;
    }
}

void cAudioCoreDM::MIDIInputMicPreGain(UBYTE input, SWORD gain)
{
    // MIDI addresses the input channel, not the preamp, so two inputs patched to one preamp both
    // change the same gain. An input with no preamp behind it drops the message.
    UWORD number = 0;
    if (const cInputDriverBase* port = MicPrePortOf(input, number))
        port->MIDISetGain(number, gain);
}

void cAudioCoreDM::MIDIInputMicPrePad(UBYTE input, bool on)
{
    UWORD number = 0;
    if (const cInputDriverBase* port = MicPrePortOf(input, number))
        port->MIDISetPad(number, on);
}

void cAudioCoreDM::MIDIInputMicPrePP(UBYTE input, bool on)
{
    UWORD number = 0;
    if (const cInputDriverBase* port = MicPrePortOf(input, number))
        port->MIDISetPhPwr(number, on);
}

void cAudioCoreDM::MIDIGetMicPreGain(UBYTE input)
{
    UWORD number = 0;
    const cInputDriverBase* port = MicPrePortOf(input, number);
    // The reply carries the input channel that was asked for, while the value is read by the
    // preamp's number on its port. Without a preamp no reply is sent.
    if (port && mMIDIOutput)
        mMIDIOutput->SendMicPreGain(input, port->MIDIGetGain(number));
}

void cAudioCoreDM::MIDIGetMicPrePad(UBYTE input)
{
    UWORD number = 0;
    const cInputDriverBase* port = MicPrePortOf(input, number);
    if (port && mMIDIOutput)
        mMIDIOutput->SendMicPrePad(input, port->MIDIGetPad(number));
}

void cAudioCoreDM::MIDIGetMicPrePP(UBYTE input)
{
    UWORD number = 0;
    const cInputDriverBase* port = MicPrePortOf(input, number);
    if (port && mMIDIOutput)
        mMIDIOutput->SendMicPrePP(input, port->MIDIGetPhantomPower(number));
}

cDigitalAttenuatorDriver* cAudioCoreDM::InputAttenuatorDriver(UBYTE input) const
{
    // The range is tested before the lookup, and null stands for both an input out of range and a
    // channel that doesn't exist.
    const cInputChannel* channel = input < mNumberOfInputs ? GetInputChannel(input) : nullptr;
    return channel ? channel->GetAttenuatorDriver() : nullptr;
}

void cAudioCoreDM::MIDIInputTrim(UBYTE input, UWORD value)
{
    if (cDigitalAttenuatorDriver* trim = InputAttenuatorDriver(input))
        trim->MIDITrim(value);
}

void cAudioCoreDM::MIDISendInputTrim(UBYTE input)
{
    if (!mMIDIOutput)
        return;
    const cDigitalAttenuatorDriver* trim = InputAttenuatorDriver(input);
    // Unlike the preamp requests, this one is answered even when the input has no attenuator: the
    // reply then carries GainToUWORD(0).
    mMIDIOutput->SendInputTrim(input, trim ? trim->GetTrim() : GainToUWORD(0));
}

// ---- Names and colours ----

const char* cAudioCoreDM::GetInputChannelName(UBYTE input) const
{
    // The name manager is tested before it is used, and a null result means no manager or an input
    // out of range, so callers must check before reading the text.
    return mInputNames && input < mNumberOfInputs ? mInputNames->GetChannelName(input) : nullptr;
}

const UBYTE* cAudioCoreDM::GetInputChannelColour(UBYTE input) const
{
    return mInputNames && input < mNumberOfInputs ? mInputNames->GetChannelColour(input) : nullptr;
}

const char* cAudioCoreDM::GetZoneChannelName(UBYTE zone) const
{
    // The limit is the number of zones in the current mixer configuration, so the range of valid
    // zones changes with it.
    return mZoneNames && zone < mMixerConfiguration.GetNumberOfZones() ? mZoneNames->GetChannelName(zone) : nullptr;
}

const UBYTE* cAudioCoreDM::GetZoneChannelColour(UBYTE zone) const
{
    return mZoneNames && zone < mMixerConfiguration.GetNumberOfZones() ? mZoneNames->GetChannelColour(zone) : nullptr;
}

const char* cAudioCoreDM::GetControlGroupChannelName(UBYTE group) const
{
    // Groups are checked against a fixed count, as they don't depend on the mixer configuration.
    return mGroupNames && group < cUnitSceneSafesOrRecallFilter::kNumberOfGroups ? mGroupNames->GetChannelName(group)
                                                                                 : nullptr;
}

const UBYTE* cAudioCoreDM::GetControlGroupChannelColour(UBYTE group) const
{
    return mGroupNames && group < cUnitSceneSafesOrRecallFilter::kNumberOfGroups ? mGroupNames->GetChannelColour(group)
                                                                                 : nullptr;
}

// ---- Stereo trims ----

void cAudioCoreDM::LinkInputDattens(UBYTE left, bool remove)
{
    // The index counts from zero and the names from one: left = 0 links InputChannel(1) to
    // InputChannel(2). The strings are held in locals so that the c_str() pointers stay valid
    // through every call in the loop.
    const std::string source = nDigitalAttenuatorNames::InputChannel(left + 1);
    const std::string destination = nDigitalAttenuatorNames::InputChannel(left + 2);
    // Both ends are included, so the parameters from kTrim to kCompensation must stay consecutive.
    // Each is linked to the same parameter on the right input, and remove is passed on with each
    // link.
    for (UWORD parameter = cDigitalAttenuator::kTrim; parameter <= cDigitalAttenuator::kCompensation; ++parameter)
        QueueParameterLink(source.c_str(), UWORD(PARAMETER_BASE + parameter), destination.c_str(),
                           UWORD(PARAMETER_BASE + parameter), true, false, remove);
}
