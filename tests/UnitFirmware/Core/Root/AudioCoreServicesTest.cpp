// The audio core's services over a 32-channel audio core built on recording fakes: the scene
// recall filter reaching each object that keeps a flag (both channels of a stereo pair from the
// left one's entry), the MIDI manager's access to the preamp that feeds an input channel and the
// preamp changes reported for every channel it feeds, and the names and colours by channel.
#include "UnitFirmware/Core/Root/AudioCoreDM.h"

#include "AES-Standards/Convert.h"
#include "Common/ChannelMapper/AudioSource.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"
#include "UnitFirmware/Core/Features/MIDI/AudioCoreMIDIOutput.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverLevelControl.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/Inputs/DigitalAttenuator.h"
#include "UnitFirmware/Core/Audio/Inputs/InputChannel.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OutputPolarity.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/AudioCoreDMPemble.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vntest;

/// The MIDI manager's side: every report as a line of text, in order.
class cRecordingMIDIOutput : public cAudioCoreMIDIOutput
{
public:
    void SendMicPreGain(UBYTE input, SWORD gain) override { Note("gain", input, gain); }
    void SendMicPrePad(UBYTE input, bool on) override { Note("pad", input, on); }
    void SendMicPrePP(UBYTE input, bool on) override { Note("phantom", input, on); }
    void SendInputTrim(UBYTE input, UWORD trim) override { Note("trim", input, trim); }

    std::vector<std::string> mSent;

private:
    void Note(const char* what, int input, int value)
    {
        mSent.push_back(std::string(what) + " " + std::to_string(input) + " " + std::to_string(value));
    }
};

/// 32 channels, 4 configured zones, input pair 1 (inputs 2 and 3) and zone pair 0 stereo.
class AudioCoreServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/NonVolatileRamFile"),
                                                                0x200000, false, true);
        mConfiguration.SetNumberOfZones(4);
        mConfiguration.SetInputStereoPair(1, true);
        mConfiguration.SetZoneStereoPair(0, true);
        mMicPres = std::make_unique<cUnitMicPreInputDriver>(&mSPI, &mGPIO, nVDXUnitType::VDX_M_PEMBLE);
        mCore = std::make_unique<cAudioCoreDMPemble>(&mSPI, &mGPIO, *mStorage, mConfiguration, mMicPres.get(), mMemory);
        mCore->Initialise(nullptr, nullptr);
        cFrameworkScope::PollAll();
        ASSERT_EQ(mCore->GetNumberOfInputs(), 32);
    }
    void TearDown() override
    {
        mCore.reset();
        mMicPres.reset();
    }

    /// Patches input channels to sources, every other channel to none, through the channel
    /// mapper's own message.
    void Patch(const std::vector<std::pair<UWORD, sAudioSource>>& changes)
    {
        cChannelMapper& mapper = *mCore->GetChannelMapper();
        const auto table = cChannelMapper::PATCH_TABLE_INPUT_CHANNELS;
        std::vector<sAudioSource> sources(mapper.GetPatchTableSize(table), kNoAudioSource);
        for (const auto& change : changes)
            sources[change.first] = change.second;
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mapper.GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(cChannelMapper::PatchTableMethod(table));
        for (const sAudioSource& source : sources)
            AppendAudioSource(message, source);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
        for (UWORD i = 0; i < mapper.GetPatchTableSize(table); ++i)
            ASSERT_EQ(mapper.GetPatchSource(table, i), sources[i]) << i;
    }
    cAnalogueInput& Preamp(UWORD n) { return *mMicPres->GetAnalogueInput(n); }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    cRecordingSPIMaster mSPI;
    cRecordingGPIODriver mGPIO;
    cHeapMemoryMapper mMemory;
    cMixerConfiguration mConfiguration{32, 32};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPres;
    std::unique_ptr<cAudioCoreDM> mCore;
    cRecordingMIDIOutput mMIDI;
};

// ---- Recall filters ----

TEST_F(AudioCoreServices, TheRecallFilterReachesEveryKeeperAndBothChannelsOfAPair)
{
    cUnitSceneSafesOrRecallFilter filter;           // every flag set
    filter.mInputFilters[3].mNameAndColour = false; // the right input's own entry: not read
    filter.mInputFilters[4].mNameAndColour = false;
    filter.mInputFilters[3].mPEQ = false;
    filter.mInputFilters[4].mPEQ = false;
    filter.mInputFilters[4].mGate = false;
    filter.mMixFilters[1].mNameAndColour = false; // right zone of pair 0: not read
    filter.mMixFilters[2].mNameAndColour = false;
    filter.mGroupFilters[7].mNameAndColour = false;
    filter.mUnitMicPreFilters[3].mPreamp = false;
    filter.mChannelMapperFilter.mOutputPatchbay = false;
    filter.mOtherFilter.mOutputPolarity = false;
    filter.mANCFilter.mANC[40] = false;
    mCore->SetRecallFilters(filter);

    const cNameColourManager& inputs = *mCore->GetInputNameColourManager();
    const cNameColourManager& zones = *mCore->GetZoneNameColourManager();
    const cNameColourManager& groups = *mCore->GetGroupNameColourManager();
    EXPECT_TRUE(inputs.GetChannelRecallFilter(2));
    EXPECT_TRUE(inputs.GetChannelRecallFilter(3));
    EXPECT_FALSE(inputs.GetChannelRecallFilter(4));
    EXPECT_TRUE(inputs.GetChannelRecallFilter(31));
    EXPECT_FALSE(inputs.GetChannelRecallFilter(32)) << "beyond the unit's inputs";
    // The input channels' blocks: both of the pair from input 2's entry.
    const auto eqSafe = [this](UBYTE input) {
        return mCore->GetInputChannel(input)->GetParametricEQDriver()->GetParametricEQ()->GetRecallFilter();
    };
    EXPECT_TRUE(eqSafe(2));
    EXPECT_TRUE(eqSafe(3));
    EXPECT_FALSE(eqSafe(4));
    EXPECT_TRUE(eqSafe(31));
    EXPECT_FALSE(mCore->GetInputChannel(4)->GetGateDriver()->GetGate()->GetRecallFilter());
    EXPECT_TRUE(mCore->GetInputChannel(3)->GetGateDriver()->GetGate()->GetRecallFilter());
    EXPECT_TRUE(mCore->GetInputChannel(4)->GetAttenuatorDriver()->GetAttenuator()->GetRecallFilter());
    EXPECT_TRUE(zones.GetChannelRecallFilter(0));
    EXPECT_TRUE(zones.GetChannelRecallFilter(1));
    EXPECT_FALSE(zones.GetChannelRecallFilter(2));
    EXPECT_TRUE(zones.GetChannelRecallFilter(3));
    EXPECT_FALSE(zones.GetChannelRecallFilter(4)) << "beyond the configured zones";
    EXPECT_FALSE(groups.GetChannelRecallFilter(7));
    EXPECT_TRUE(groups.GetChannelRecallFilter(6));
    EXPECT_TRUE(groups.GetChannelRecallFilter(31));
    EXPECT_FALSE(Preamp(3).IsRecallSafe());
    EXPECT_TRUE(Preamp(2).IsRecallSafe());
    EXPECT_TRUE(Preamp(11).IsRecallSafe());
    EXPECT_FALSE(mCore->GetChannelMapper()->GetRecallFilter().mOutputPatchbay);
    EXPECT_TRUE(mCore->GetChannelMapper()->GetRecallFilter().mInputPatchbay);
    EXPECT_FALSE(mCore->GetChannelMapper()->GetOutputPolarity()->IsRecallSafe());
    // Every noise compensator by its own flag, zones the configuration has or not.
    EXPECT_TRUE(mCore->GetAmbientNoiseCompensator(0)->GetRecallFilter());
    EXPECT_TRUE(mCore->GetAmbientNoiseCompensator(63)->GetRecallFilter());
    EXPECT_FALSE(mCore->GetAmbientNoiseCompensator(40)->GetRecallFilter());
    EXPECT_TRUE(mCore->GetAutoMicMixer()->GetRecallFilter());
    filter.mOtherFilter.mAMM = false;
    mCore->SetRecallFilters(filter);
    EXPECT_FALSE(mCore->GetAutoMicMixer()->GetRecallFilter());
    // The room dividers follow their own flag.
    for (bool safe : {true, false}) {
        filter.mOtherFilter.mRoomCombineDividers = safe;
        mCore->SetRecallFilters(filter);
        EXPECT_EQ(mCore->GetRoomCombiner()->GetRoomDividers()->IsSceneSafe(), safe);
    }

    // A scene recall then keeps the names of both channels of the pair and changes input 4's.
    cVNNetMessage request;
    request.SetConnectionId(0);
    request.SetDestination(inputs.GetHandle());
    request.SetSource(mEditor.GetHandle());
    request.SetMethod(M_ALL_GET_CURRENT_STORE);
    SyscallSendMessage(request);
    cFrameworkScope::PollAll();
    ASSERT_EQ(mEditor.CountReceived(M_REPLY_OK), 1);
    std::vector<UBYTE> scene = mEditor.Received().back().payload;
    for (int channel : {2, 3, 4})
        scene[size_t(1 + 9 * channel)] = 'x';
    request.SetMethod(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
    request.SetLength(0);
    request.AppendDataBufferUBYTES(scene.data(), UWORD(scene.size()));
    SyscallSendMessage(request);
    cFrameworkScope::PollAll();
    EXPECT_STREQ(mCore->GetInputChannelName(2), "Input 3");
    EXPECT_STREQ(mCore->GetInputChannelName(3), "Input 4");
    EXPECT_STREQ(mCore->GetInputChannelName(4), "xnput 5");
}

// An input pair made stereo leaves the mic mixer, which tells its clients the table it holds.
TEST_F(AudioCoreServices, AnInputPairMadeStereoLeavesTheMicMixer)
{
    cAutoMicMixer& mixer = *mCore->GetAutoMicMixer();
    cVNNetMessage table;
    table.SetConnectionId(0);
    table.SetDestination(mixer.GetHandle());
    table.SetSource(mEditor.GetHandle());
    table.SetMethod(cAutoMicMixer::M_CHANNELS);
    std::vector<UBYTE> wanted(32, 254);
    wanted[0] = 4;
    wanted[1] = 6;
    table.AppendDataBufferUBYTES(wanted.data(), UWORD(wanted.size()));
    SyscallSendMessage(table);
    cFrameworkScope::PollAll();
    ASSERT_EQ(mixer.GetSlotOfInput(4), 0);
    mixer.AddObjectToInformList(0, mEditor.GetHandle(), cAutoMicMixer::M_CHANNELS, cAutoMicMixer::M_CHANNELS, 0, 0,
                                false);

    mConfiguration.SetInputStereoPair(2, true);
    mCore->InputStereoChanged(2);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mixer.GetSlotOfInput(4), 255);
    EXPECT_EQ(mixer.GetSlotOfInput(6), 1);
    ASSERT_EQ(mEditor.CountReceived(cAutoMicMixer::M_CHANNELS), 1);
    wanted[0] = 254;
    EXPECT_EQ(mEditor.Received().back().payload, wanted);
}

// Zones 1 to 3 with crossovers (zones 1 and 2, the stereo pair, 2 ways each; zone 3, 3 ways).
class AudioCoreZoneSafes : public AudioCoreServices
{
protected:
    void SetUp() override
    {
        mConfiguration.SetXOverWays(0, 2);
        mConfiguration.SetXOverWays(1, 2);
        mConfiguration.SetXOverWays(2, 3);
        AudioCoreServices::SetUp();
    }
    static bool EqSafe(const cMixChannel* channel)
    {
        return channel->GetParametricEQDriver()->GetParametricEQ()->GetRecallFilter();
    }
    static bool DelaySafe(const cMixChannel* channel)
    {
        return channel->GetMixDelayDriver()->GetDelay()->GetRecallFilter();
    }
};

// A zone's safes reach its mix channel and, as one crossover flag, its ways and its crossover
// levels; the right zone of a pair takes the left zone's entry (its ways too, its levels not).
TEST_F(AudioCoreZoneSafes, AZonesSafesReachItsMixChannelAndWays)
{
    cUnitSceneSafesOrRecallFilter filter;
    for (sMixSceneSafeRecallFilter& zone : filter.mMixFilters)
        std::memset(static_cast<void*>(&zone), 0, sizeof zone);
    filter.mMixFilters[0].mPEQ = true;
    filter.mMixFilters[0].mSpeakerProcessing = true;
    filter.mMixFilters[1].mDelay = true; // the right zone's own entry: not read
    filter.mMixFilters[2].mDelay = true;
    mCore->GetXOverLevelControl(0)->SetRecallFilter(false);
    mCore->GetXOverLevelControl(1)->SetRecallFilter(false);
    mCore->SetRecallFilters(filter);

    EXPECT_TRUE(EqSafe(mCore->GetMixChannel(0)));
    EXPECT_TRUE(EqSafe(mCore->GetMixChannel(1)));
    EXPECT_FALSE(DelaySafe(mCore->GetMixChannel(1)));
    EXPECT_FALSE(EqSafe(mCore->GetMixChannel(2)));
    EXPECT_TRUE(DelaySafe(mCore->GetMixChannel(2)));
    EXPECT_TRUE(mCore->GetXOverLevelControl(0)->GetRecallFilter());
    EXPECT_FALSE(mCore->GetXOverLevelControl(1)->GetRecallFilter());
    for (UBYTE zone : {UBYTE(0), UBYTE(1)})
        for (UBYTE way : {UBYTE(0), UBYTE(1)}) {
            ASSERT_NE(mCore->GetXOverWayChannel(zone, way), nullptr);
            EXPECT_TRUE(EqSafe(mCore->GetXOverWayChannel(zone, way)));
            EXPECT_TRUE(DelaySafe(mCore->GetXOverWayChannel(zone, way)));
        }
    for (UBYTE way = 0; way < 3; ++way)
        EXPECT_FALSE(DelaySafe(mCore->GetXOverWayChannel(2, way))) << "the crossover flag, not the delay's";
}

// ---- MIDI ----

// Input channels 0 and 6 are fed by preamp 5, channel 1 by a mix, channel 8 by the option
// card's port (its link driver exists on every size).
class AudioCoreMIDI : public AudioCoreServices
{
protected:
    void SetUp() override
    {
        AudioCoreServices::SetUp();
        Patch({{0, {AUDIO_SOURCE_LOCAL_INPUT, 5}},
               {6, {AUDIO_SOURCE_LOCAL_INPUT, 5}},
               {1, {AUDIO_SOURCE_MIXER_OUTPUT, 3}},
               {8, {AUDIO_SOURCE_IO_PORT_INPUT, 0}}});
        mCore->SetMIDIOutput(&mMIDI);
    }
};

TEST_F(AudioCoreMIDI, APreampSetFromMIDIIsReportedForEveryChannelItFeeds)
{
    std::vector<SWORD> gains;
    for (UWORD n = 0; n < 12; ++n)
        gains.push_back(Preamp(n).Gain());

    mCore->MIDIInputMicPreGain(0, 10240);
    EXPECT_EQ(Preamp(5).Gain(), 10240);
    // The driver's report of the new gain reaches MIDI for both channels fed by the preamp.
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{"gain 0 10240", "gain 6 10240"}));

    // Fed by the option card's port: its preamp takes the gain and reports it for its channel.
    mMIDI.mSent.clear();
    mCore->MIDIInputMicPreGain(8, 2560);
    mCore->MIDIGetMicPrePad(8);
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{"gain 8 2560", "pad 8 0"}));

    // Fed by a mix or by no channel at all: nothing changes, nothing is sent.
    mMIDI.mSent.clear();
    mCore->MIDIInputMicPreGain(1, 2560);
    mCore->MIDIInputMicPrePad(1, true);
    mCore->MIDIInputMicPrePP(1, true);
    mCore->MIDIGetMicPreGain(1);
    mCore->MIDIGetMicPrePad(1);
    mCore->MIDIGetMicPrePP(200);
    gains[5] = 10240;
    for (UWORD n = 0; n < 12; ++n) {
        EXPECT_EQ(Preamp(n).Gain(), gains[n]) << n;
        EXPECT_FALSE(Preamp(n).Pad()) << n;
        EXPECT_FALSE(Preamp(n).PhantomPower()) << n;
    }
    EXPECT_TRUE(mMIDI.mSent.empty());

    // Pad and phantom power start the preamp's switch sequence.
    mCore->MIDIInputMicPrePad(6, true);
    mCore->MIDIInputMicPrePP(0, true);
    EXPECT_TRUE(Preamp(5).Pad());
    EXPECT_TRUE(Preamp(5).PhantomPower());
    EXPECT_EQ(Preamp(5).SwitchState(), cAnalogueInput::SWITCH_MUTING);

    // Reads go out for the channel asked about.
    mCore->MIDIGetMicPreGain(6);
    mCore->MIDIGetMicPrePad(0);
    mCore->MIDIGetMicPrePP(6);
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{"gain 6 10240", "pad 0 1", "phantom 6 1"}));
}

TEST_F(AudioCoreMIDI, PreampChangesFromTheNetworkAreReportedByChannel)
{
    // A pad or phantom change that arrived over the network, and a gain set on the driver.
    mMicPres->SendMIDIPad(5, true);
    mMicPres->SendMIDIPhPwr(5, false);
    mMicPres->SendMIDIPad(4, true); // feeds no channel after the patch above
    mMicPres->SetGain(5, 20000);    // clamped to 60 dB
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{"pad 0 1", "pad 6 1", "phantom 0 0", "phantom 6 0", "gain 0 15360",
                                                     "gain 6 15360"}));

    // Without the MIDI manager nothing is sent.
    mCore->SetMIDIOutput(nullptr);
    mMIDI.mSent.clear();
    mMicPres->SetGain(5, 256);
    mCore->MIDIGetMicPreGain(0);
    EXPECT_TRUE(mMIDI.mSent.empty());
}

// A trim set from MIDI is not echoed; a read sends the channel's trim, 0 dB beyond the inputs;
// a trim changed over the network goes out for its channel; without the MIDI manager nothing.
TEST_F(AudioCoreMIDI, TrimsGoOutOverMIDIByChannel)
{
    const UWORD minus6dB = GainToUWORD(-1536);
    mCore->MIDIInputTrim(0, minus6dB);
    EXPECT_EQ(mCore->GetInputChannel(0)->GetAttenuatorDriver()->GetAttenuator()->GetTrim(), -1536);
    EXPECT_TRUE(mMIDI.mSent.empty());
    mCore->MIDIInputTrim(40, minus6dB); // no such channel: nothing happens
    mCore->MIDISendInputTrim(0);
    mCore->MIDISendInputTrim(31);
    mCore->MIDISendInputTrim(40);
    EXPECT_EQ(mMIDI.mSent,
              (std::vector<std::string>{"trim 0 " + std::to_string(minus6dB), "trim 31 32768", "trim 40 32768"}));

    mMIDI.mSent.clear();
    const UWORD minus3dB = GainToUWORD(-768);
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(gRegistryRouter->GetHandle("Digital Attenuator Input Channel 06"));
    message.SetSource(mEditor.GetHandle());
    message.SetMethod(PARAMETER_BASE + cDigitalAttenuator::kTrim);
    message.AppendDataBufferUWORD(minus3dB);
    SyscallSendMessage(message);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{"trim 5 " + std::to_string(minus3dB)}));

    mCore->SetMIDIOutput(nullptr);
    mMIDI.mSent.clear();
    message.SetLength(0);
    message.AppendDataBufferUWORD(minus6dB);
    SyscallSendMessage(message);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mCore->GetInputChannel(5)->GetTrim(), minus6dB);
    EXPECT_TRUE(mMIDI.mSent.empty());
}

// The channel mapper's insert returns reach insert 1 or 2 of the input channel.
TEST_F(AudioCoreServices, InsertAssignmentsReachTheInputChannelsInserts)
{
    mCore->AssignInputInsert(6, true, true);
    EXPECT_TRUE(mCore->GetInputChannel(6)->GetInsert2Driver()->GetInsert()->GetAssigned());
    EXPECT_FALSE(mCore->GetInputChannel(6)->GetInsert1Driver()->GetInsert()->GetAssigned());
    mCore->AssignInputInsert(6, false, true);
    EXPECT_TRUE(mCore->GetInputChannel(6)->GetInsert1Driver()->GetInsert()->GetAssigned());
    mCore->AssignInputInsert(6, true, false);
    EXPECT_FALSE(mCore->GetInputChannel(6)->GetInsert2Driver()->GetInsert()->GetAssigned());
    mCore->AssignInputInsert(40, true, true); // beyond the unit's inputs: nothing, no fault
}

// ---- Names and colours ----

TEST_F(AudioCoreServices, NamesAndColoursStopAtTheUnitsAndTheConfigurationsCounts)
{
    EXPECT_STREQ(mCore->GetInputChannelName(31), "Input 32");
    EXPECT_EQ(mCore->GetInputChannelName(32), nullptr) << "a 32-channel unit, though 64 are kept";
    EXPECT_EQ(*mCore->GetInputChannelColour(0), 2);
    EXPECT_EQ(mCore->GetInputChannelColour(32), nullptr);

    EXPECT_STREQ(mCore->GetZoneChannelName(3), "Zone 4");
    EXPECT_EQ(*mCore->GetZoneChannelColour(3), 4);
    ASSERT_NE(mCore->GetZoneNameColourManager()->GetChannelName(5), nullptr);
    EXPECT_EQ(mCore->GetZoneChannelName(5), nullptr) << "zone 6 is kept but not configured";
    EXPECT_EQ(mCore->GetZoneChannelColour(4), nullptr);
    mConfiguration.SetNumberOfZones(6);
    EXPECT_STREQ(mCore->GetZoneChannelName(5), "Zone 6");

    EXPECT_STREQ(mCore->GetControlGroupChannelName(31), "Group 32");
    EXPECT_EQ(*mCore->GetControlGroupChannelColour(31), 1);
    EXPECT_EQ(mCore->GetControlGroupChannelName(32), nullptr);
    EXPECT_EQ(mCore->GetControlGroupChannelColour(32), nullptr);
}

} // namespace
