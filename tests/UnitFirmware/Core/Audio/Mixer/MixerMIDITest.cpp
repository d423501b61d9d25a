/*
 * Checks the traffic between the mixer and its MIDI manager in both directions. A recording
 * manager stands in for the real interface and turns each call into one line of text, kept in two
 * lists: values sent out and stored values silently brought up to date. The tests build a mixer
 * through the fixture, set the stereo pairs, attach the recorder with SetUnitMIDIManager and only
 * then make the change under test. Outgoing cases compare the whole sent list, so an extra call
 * fails as surely as a missing one. Incoming cases look at the mixer's state and at what
 * subscribers hear once the framework is polled.
 */
#include "tests/UnitFirmware/Core/Audio/Mixer/MixerFixture.h"

#include <sstream>
#include <string>

using namespace vntest;

namespace MixerMIDITest {
namespace {

// Matrix methods use a stride of 64 per input whatever the size of the unit, so X(3, 4) is 3 x 64
// + 4 = 196 even on a mixer with 16 inputs.
constexpr UWORD X(int input, int zone)
{
    return UWORD(input * 64 + zone);
}

/// Records every call the mixer makes on its MIDI manager, as text.
class cRecordingMIDIManager : public cUnitMIDIManagerInterface
{
public:
    // Mutes and gains both widen to int in the argument list, so a mute is recorded as 0 or 1 and
    // a gain as its unsigned 16-bit value. Expected texts must therefore be built with
    // GainToUWORD, not with the signed gain.
    void SendInputMainGain(UBYTE input, UWORD gain) override { Record("SendInputMainGain", {input, gain}); }
    void SendInputMute(UBYTE input, bool mute) override { Record("SendInputMute", {input, mute}); }
    void SendZoneMainGain(UBYTE zone, UWORD gain) override { Record("SendZoneMainGain", {zone, gain}); }
    void SendZoneMute(UBYTE zone, bool mute) override { Record("SendZoneMute", {zone, mute}); }
    void SendGroupGain(UBYTE group, UWORD gain) override { Record("SendGroupGain", {group, gain}); }
    void SendGroupMute(UBYTE group, bool mute) override { Record("SendGroupMute", {group, mute}); }
    void SendInputSendGain(UBYTE input, UBYTE zone, UWORD gain) override
    {
        Record("SendInputSendGain", {input, zone, gain});
    }
    void SendInputSendMute(UBYTE input, UBYTE zone, bool mute) override
    {
        Record("SendInputSendMute", {input, zone, mute});
    }
    // Sync calls go to their own list, which lets a test demand that nothing was sent while values
    // were still being brought up to date.
    void SyncInputMainGain(UBYTE input, UWORD gain) override { Sync("SyncInputMainGain", {input, gain}); }
    void SyncZoneMainGain(UBYTE zone, UWORD gain) override { Sync("SyncZoneMainGain", {zone, gain}); }
    void SyncInputSendGain(UBYTE input, UBYTE zone, UWORD gain) override
    {
        Sync("SyncInputSendGain", {input, zone, gain});
    }
    void SyncGroupGain(UBYTE group, UWORD gain) override { Sync("SyncGroupGain", {group, gain}); }
    void SendMixSendGain(UBYTE from, UBYTE to, UWORD gain) override { Record("SendMixSendGain", {from, to, gain}); }
    void SendMixSendMute(UBYTE from, UBYTE to, bool mute) override { Record("SendMixSendMute", {from, to, mute}); }
    void SyncMixSendGain(UBYTE from, UBYTE to, UWORD gain) override { Sync("SyncMixSendGain", {from, to, gain}); }

    // Recorded calls and expected calls share this one formatter, so they can be compared as plain
    // strings: SendInputMute with 1 and 1 becomes "SendInputMute 1 1".
    static std::string Text(const char* name, std::vector<int> args)
    {
        std::ostringstream text;
        text << name;
        for (int arg : args)
            text << ' ' << arg;
        return text.str();
    }

    // Calls stay in the order in which they were made, and the tests compare that order too.
    std::vector<std::string> mSent;
    std::vector<std::string> mSynced;

private:
    void Record(const char* name, std::vector<int> args) { mSent.push_back(Text(name, std::move(args))); }
    void Sync(const char* name, std::vector<int> args) { mSynced.push_back(Text(name, std::move(args))); }
};

std::string Call(const char* name, std::vector<int> args)
{
    return cRecordingMIDIManager::Text(name, std::move(args));
}

} // namespace

class MixerMIDI : public cMixerBench
{
protected:
    cRecordingMIDIManager mMIDI;
};

// The three gains are set before a manager exists, so the manager can learn of them only through
// the sync calls made when it is attached.
TEST_F(MixerMIDI, SettingTheManagerBringsItsStoredValuesUpToDateWithoutSending)
{
    cMixer& mixer = Make(16);
    SendGain(cMixer::kInputGain + 2, -256);
    SendGain(cMixer::kMatrixGain + X(2, 5), -512);
    SendGain(cMixer::kGroupGain + 31, 128);
    mixer.SetUnitMIDIManager(&mMIDI);
    EXPECT_TRUE(mMIDI.mSent.empty());
    // One call per input, zone, crosspoint and group: 16 + 16 + 256 + 32 = 320. Syncing the zones
    // again for each input would exceed this.
    ASSERT_EQ(mMIDI.mSynced.size(), size_t(16 + 16 + 16 * 16 + 32));
    // Input 0, then every zone while handling input 0, then input 0's sends.
    EXPECT_EQ(mMIDI.mSynced[0], Call("SyncInputMainGain", {0, 0}));
    EXPECT_EQ(mMIDI.mSynced[1], Call("SyncZoneMainGain", {0, 0}));
    // Index 17 follows input 0 at index 0 and the 16 zones at indices 1 to 16.
    EXPECT_EQ(mMIDI.mSynced[17], Call("SyncInputSendGain", {0, 0, 0}));
    // The changed values are looked up by content, so the order in the middle of the list is left
    // open; only its start and its end are pinned.
    const auto has = [this](const std::string& call) {
        return std::find(mMIDI.mSynced.begin(), mMIDI.mSynced.end(), call) != mMIDI.mSynced.end();
    };
    EXPECT_TRUE(has(Call("SyncInputMainGain", {2, GainToUWORD(-256)})));
    EXPECT_TRUE(has(Call("SyncInputSendGain", {2, 5, GainToUWORD(-512)})));
    EXPECT_EQ(mMIDI.mSynced.back(), Call("SyncGroupGain", {31, GainToUWORD(128)}));
}

struct sMIDIOutCase
{
    const char* name;
    bool stereoInputs, stereoZones; // pair 0 of each
    UWORD method;
    tBytes payload;
    // The complete list of expected calls in order; an empty list means that the write must send
    // nothing.
    std::vector<std::string> sent;
};

void PrintTo(const sMIDIOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class MixerMIDIOut : public MixerMIDI, public ::testing::WithParamInterface<sMIDIOutCase>
{
};

// Attaching the manager produces sync calls, but they land in the other list and leave mSent empty
// until the write. With 12 zones configured on a unit of 16, mixes 12 to 15 are not zones.
TEST_P(MixerMIDIOut, AParameterWriteIsSentAsReceivedUnlessIgnored)
{
    const sMIDIOutCase& c = GetParam();
    cMixer& mixer = Make(16, 12);
    mConfiguration->SetInputStereoPair(0, c.stereoInputs);
    mConfiguration->SetZoneStereoPair(0, c.stereoZones);
    mixer.SetUnitMIDIManager(&mMIDI);
    Send(c.method, c.payload);
    EXPECT_EQ(mMIDI.mSent, c.sent);
}

// Gains count in steps of 1/256 dB, so -6 dB is -6 x 256 = -1536.
const UWORD kMinus6 = GainToUWORD(-1536);

// Pair 0 is channels 0 and 1, so channel 1 is the right side when a stereo flag is set. The same
// write to channel 1 appears both with and without pairing for the input mute, which shows that
// the pairing is what suppresses it.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerMIDIOut,
    ::testing::Values(
        sMIDIOutCase{"CrosspointGain",
                     false,
                     false,
                     cMixer::kMatrixGain + X(3, 4),
                     GainBytes(-1536),
                     {Call("SendInputSendGain", {3, 4, kMinus6})}},
        sMIDIOutCase{"CrosspointGainToARightInput", true, false, cMixer::kMatrixGain + X(1, 4), GainBytes(-1536), {}},
        sMIDIOutCase{
            "CrosspointMute", false, false, cMixer::kMatrixMute + X(3, 4), {1}, {Call("SendInputSendMute", {3, 4, 1})}},
        sMIDIOutCase{"CrosspointMuteToARightZone", false, true, cMixer::kMatrixMute + X(3, 1), {1}, {}},
        // An input gain goes out even when the write to a right side is ignored.
        sMIDIOutCase{"InputGainToARightSide",
                     true,
                     false,
                     cMixer::kInputGain + 1,
                     GainBytes(-1536),
                     {Call("SendInputMainGain", {1, kMinus6})}},
        sMIDIOutCase{"InputMuteToARightSide", true, false, cMixer::kInputMute + 1, {1}, {}},
        sMIDIOutCase{"InputMute", false, false, cMixer::kInputMute + 1, {1}, {Call("SendInputMute", {1, 1})}},
        sMIDIOutCase{"ZoneGain",
                     false,
                     false,
                     cMixer::kOutputGain + 3,
                     GainBytes(-1536),
                     {Call("SendZoneMainGain", {3, kMinus6})}},
        // A crossover mix changes but is no zone to MIDI.
        sMIDIOutCase{"ZoneGainOfACrossoverMix", false, false, cMixer::kOutputGain + 12, GainBytes(-1536), {}},
        sMIDIOutCase{"ZoneMuteToARightZone", false, true, cMixer::kOutputMute + 1, {1}, {}},
        sMIDIOutCase{
            "GroupGain", false, false, cMixer::kGroupGain + 7, GainBytes(-1536), {Call("SendGroupGain", {7, kMinus6})}},
        sMIDIOutCase{"GroupMute", false, false, cMixer::kGroupMute + 7, {1}, {Call("SendGroupMute", {7, 1})}},
        sMIDIOutCase{"CrossFadeTimeSendsNothing", false, false, cMixer::kInputXFade + 1, {0, 9}, {}}));

// A parameter message to a right side is ignored, but MIDI addressing the right side acts on the
// pair. Subscribers then hear the left channel alone, and the MIDI side hears nothing, which
// prevents an echo.
TEST_F(MixerMIDI, MIDIInputGainOnARightSideSetsThePairAndInformsTheLeft)
{
    cMixer& mixer = Make(16);
    mConfiguration->SetInputStereoPair(0, true);
    mixer.SetUnitMIDIManager(&mMIDI);
    Subscribe(mEditor, cMixer::kInputGain + 0);
    Subscribe(mEditor, cMixer::kInputGain + 1);
    mixer.MIDISetInputMainGain(1, GainToUWORD(-700));
    EXPECT_EQ(mixer.Input(0).mGain.mCurrentGain, -700);
    EXPECT_EQ(mixer.Input(1).mGain.mCurrentGain, -700);
    // Informs are delivered when the framework is polled, so they are read after this call while
    // the stored gains can be checked before it.
    cFrameworkScope::PollAll();
    EXPECT_EQ(Values(mEditor, cMixer::kInputGain + 0), std::vector<tBytes>{GainBytes(-700)});
    EXPECT_TRUE(Values(mEditor, cMixer::kInputGain + 1).empty());
    EXPECT_TRUE(mMIDI.mSent.empty()) << "changes made from MIDI are not sent back as MIDI";
}

TEST_F(MixerMIDI, MIDISetOperationsUseTheSettersAndInform)
{
    cMixer& mixer = Make(16, 12);
    // Pair p covers channels 2p and 2p + 1: zone pair 2 is zones 4 and 5, input pair 1 is inputs 2
    // and 3.
    mConfiguration->SetZoneStereoPair(2, true);
    mConfiguration->SetInputStereoPair(1, true);
    Subscribe(mEditor, cMixer::kOutputGain + 4);
    Subscribe(mEditor, cMixer::kMatrixMute + X(2, 4));
    Subscribe(mEditor, cMixer::kGroupMute + 6);
    mixer.MIDISetOutputMainGain(5, GainToUWORD(-256));
    // Both indices name a right side. The mute has to reach all four crosspoints of inputs 2 and 3
    // with zones 4 and 5, and is informed at the left pair of them, X(2, 4).
    mixer.MIDISetInputSendMute(3, 5, true);
    mixer.MIDISetGroupMute(6, true);
    mixer.MIDISetGroupGain(40, 0); // no such group: reported, nothing happens
    cFrameworkScope::PollAll();
    EXPECT_EQ(mixer.Output(4).mGain.mCurrentGain, -256);
    EXPECT_EQ(mixer.Output(5).mGain.mTargetGain, -256);
    EXPECT_EQ(mMixProc.mWords[5], ExpectedZoneWord(-256));
    for (int i : {2, 3})
        for (int z : {4, 5})
            EXPECT_EQ(mixer.Input(UBYTE(i)).mXpointMute[z], 1) << i << " " << z;
    EXPECT_TRUE(mixer.IsGroupMuted(6));
    EXPECT_EQ(Values(mEditor, cMixer::kOutputGain + 4), std::vector<tBytes>{GainBytes(-256)});
    EXPECT_EQ(Values(mEditor, cMixer::kMatrixMute + X(2, 4)), std::vector<tBytes>{{1}});
    EXPECT_EQ(Values(mEditor, cMixer::kGroupMute + 6), std::vector<tBytes>{{1}});
    EXPECT_TRUE(mLog.Contains("Group 40 out of range"));
}

TEST_F(MixerMIDI, GetsSendTheTargetOfARunningFade)
{
    cMixer& mixer = Make(16);
    // The time travels as two bytes, high byte first, so this is 50.
    Send(cMixer::kInputXFade + 2, {0, 50});
    SendGain(cMixer::kInputGain + 2, -1000);
    cVNNetMessage status;
    // The status is taken while the gain is -1000. The gain is then moved to 0 so that the recall
    // has a distance to fade over.
    mixer.WriteStatus(status);
    SendGain(cMixer::kInputGain + 2, 0);
    cUnitSceneSafesOrRecallFilter filters;
    // A set filter keeps a value out of the recall; clearing this one lets input 2's level
    // through, and the false passed to SetStatus makes the filters count.
    filters.mInputFilters[2].mLevel = false;
    mixer.SetRecallFilters(filters);
    mixer.SetUnitMIDIManager(&mMIDI);
    ASSERT_TRUE(mixer.SetStatus(status, false));
    ASSERT_TRUE(mixer.IsCrossFadeActive());
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    EXPECT_NE(mixer.Input(2).mGain.mCurrentGain, -1000) << "still fading";
    // The answer must be the target of -1000, although the current gain has not arrived there yet.
    mixer.MIDIGetInputGain(2);
    mixer.MIDIGetInputMute(2);
    mixer.MIDIGetGroupGain(0);
    mixer.MIDIGetInputSendMute(2, 3);
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{
                               Call("SendInputMainGain", {2, GainToUWORD(-1000)}), Call("SendInputMute", {2, 0}),
                               Call("SendGroupGain", {0, GainToUWORD(0)}), Call("SendInputSendMute", {2, 3, 0})}));
    // The recall ended with the stored values brought up to date.
    EXPECT_NE(std::find(mMIDI.mSynced.begin(), mMIDI.mSynced.end(), Call("SyncInputMainGain", {2, GainToUWORD(-1000)})),
              mMIDI.mSynced.end());

    // Without a manager nothing more is sent.
    mixer.SetUnitMIDIManager(nullptr);
    // Both an explicit request and an ordinary gain write are tried after detaching, and the count
    // stays at the four calls recorded before.
    mixer.MIDIGetInputGain(2);
    SendGain(cMixer::kGroupGain + 1, -5);
    EXPECT_EQ(mMIDI.mSent.size(), 4u);
}

} // namespace MixerMIDITest
