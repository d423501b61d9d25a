/*
 * Covers the mixer's core behaviour: how settings sent as messages become an applied gain per
 * crosspoint, and how that gain and the zone gains become the coefficient words held by the audio
 * hardware. Each test creates a mixer through the fixture, sends parameter writes and compares
 * three views of the result: the mixer's fields, the words written and the values subscribers
 * heard. Tables hold the cases for the gain rules, the zone outputs, the bad messages and the
 * recall of a single changed field. The remaining tests deal with storage across restarts, answers
 * to new subscribers and the pairing of channels.
 */
#include "tests/UnitFirmware/Core/Audio/Mixer/MixerFixture.h"

#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Blocks/PanLookup.h"

#include <QtCore/QFile>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

using namespace vntest;

namespace MixerTest {
namespace {

constexpr SWORD kOff = cMixer::kOff;
// The matrix methods give each input 64 places, one per possible zone, so X(5, 13) is 5 x 64 + 13
// = 333.
constexpr UWORD X(int input, int zone)
{
    return UWORD(input * 64 + zone);
}

} // namespace

// ---- The effective crosspoint gain ----

struct sGainCase
{
    const char* name;
    UBYTE zones; // configured zones (0: all 64)
    // Runs once the mixer exists. It may change the configuration, tell the mixer about it and
    // send writes, in whatever order the case needs.
    std::function<void(cMixerBench&)> setUp;
    struct sExpect
    {
        int input, zone;
        // In steps of 1/256 dB, or kOff when nothing may pass.
        SWORD applied;
    };
    std::vector<sExpect> expected;
};

void PrintTo(const sGainCase& c, std::ostream* os)
{
    *os << c.name;
}

class MixerGains : public cMixerBench, public ::testing::WithParamInterface<sGainCase>
{
};

/// Input i at gain, crosspoint (i, z) on at xpoint.
void Route(cMixerBench& bench, int input, int zone, SWORD gain, SWORD xpoint)
{
    // The on flag is required as well: a crosspoint with both gains at 0 dB stays off without it.
    bench.SendGain(UWORD(cMixer::kInputGain + input), gain);
    bench.SendFlag(UWORD(cMixer::kMatrixOn + X(input, zone)), true);
    bench.SendGain(UWORD(cMixer::kMatrixGain + X(input, zone)), xpoint);
}

TEST_P(MixerGains, EachCrosspointGetsTheGainOfItsRules)
{
    const sGainCase& c = GetParam();
    cMixer& mixer = Make(64, c.zones, true);
    c.setUp(*this);
    for (const auto& e : c.expected) {
        // The applied gain is what the mixer believes; the word read back below is what it wrote.
        // Checking both catches a gain that was computed but never sent on.
        EXPECT_EQ(mixer.GetAppliedGain(UBYTE(e.input), UBYTE(e.zone)), e.applied) << e.input << " -> " << e.zone;
        // What the engine holds follows the applied gain.
        EXPECT_EQ(CrosspointWord(UBYTE(e.input), UBYTE(e.zone)), ExpectedCrosspointWord(e.applied))
            << e.input << " -> " << e.zone;
    }
}

// In general the input gain, the crosspoint gain and the gains of the assigned groups are summed.
// Mutes, off flags and the channel rules override the sum with kOff.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerGains,
    ::testing::Values(
        sGainCase{"MonoIntoMonoAddsInputAndCrosspoint",
                  0,
                  [](cMixerBench& b) { Route(b, 4, 9, -600, -1000); },
                  {{4, 9, -1600}, {4, 8, kOff}, {5, 9, kOff}}},
        // Each side of a stereo input loses 6 dB into a mono zone.
        sGainCase{"StereoInputIntoMonoZone",
                  0,
                  [](cMixerBench& b) {
                      // Pairing takes two steps, the configuration and then the notice to the
                      // mixer. Afterwards the route is written to the left input alone, and the
                      // right one must follow it.
                      b.mConfiguration->SetInputStereoPair(0, true);
                      b.Mixer().InputStereoChanged(0);
                      Route(b, 0, 5, 0, 0);
                  },
                  {{0, 5, -1536}, {1, 5, -1536}}},
        sGainCase{"StereoInputIntoStereoZoneKeepsSides",
                  0,
                  [](cMixerBench& b) {
                      // Here the pairs are in place before the route is written, so the writes
                      // themselves are calculated with them. Left goes to left and right to right
                      // with no loss, and the two crossed paths stay off.
                      b.mConfiguration->SetInputStereoPair(0, true);
                      b.mConfiguration->SetZoneStereoPair(0, true);
                      Route(b, 0, 0, 0, 0);
                  },
                  {{0, 0, 0}, {1, 1, 0}, {0, 1, kOff}, {1, 0, kOff}}},
        sGainCase{"MonoInputIntoStereoZoneReachesBothSides",
                  0,
                  [](cMixerBench& b) {
                      // Zone pair 1 is zones 2 and 3. The write names zone 2 only, and zone 3
                      // receives the same -256 - 256 = -512.
                      b.mConfiguration->SetZoneStereoPair(1, true);
                      Route(b, 6, 2, -256, -256);
                  },
                  {{6, 2, -512}, {6, 3, -512}}},
        // Crossover and spare mixes above the configured zones get no inputs.
        sGainCase{"FirstCrossoverMixIsAlwaysOff", 52, [](cMixerBench& b) { Route(b, 0, 52, 0, 0); }, {{0, 52, kOff}}},
        sGainCase{"MutedGroupOnTheInputSilencesEveryCrosspoint",
                  0,
                  [](cMixerBench& b) {
                      // Two routes far apart show that a group on the input acts on the input's
                      // whole row, not just on one crosspoint.
                      Route(b, 7, 0, 0, 0);
                      Route(b, 7, 30, 0, 0);
                      // 32 flags per input: 32 x 7 + 3 = 227 is input 7, group 3.
                      b.SendFlag(UWORD(cMixer::kInputGroupAssign + 32 * 7 + 3), true);
                      b.SendFlag(UWORD(cMixer::kGroupMute + 3), true);
                  },
                  {{7, 0, kOff}, {7, 30, kOff}}},
        sGainCase{"GroupGainsAddToTheCrosspoint",
                  0,
                  [](cMixerBench& b) {
                      Route(b, 2, 2, 0, -1000);
                      tBytes flags(32, 0);
                      // Two groups at once show that their gains add up: -1000 - 300 + 100 =
                      // -1200.
                      flags[2] = flags[17] = 1;
                      b.Send(UWORD(cMixer::kMatrixGroupAssign + X(2, 2)), flags);
                      b.SendGain(cMixer::kGroupGain + 2, -300);
                      b.SendGain(cMixer::kGroupGain + 17, 100);
                  },
                  {{2, 2, -1200}}},
        sGainCase{"AGroupAtOffTurnsItsCrosspointsOff",
                  0,
                  [](cMixerBench& b) {
                      Route(b, 2, 2, 0, 0);
                      b.SendFlag(UWORD(cMixer::kInputGroupAssign + 32 * 2 + 9), true);
                      // Off is a state and not a very low gain: it must give exactly kOff instead
                      // of being added to the rest.
                      b.SendGain(cMixer::kGroupGain + 9, kOff);
                  },
                  {{2, 2, kOff}}},
        sGainCase{"DuckerDepthLowersTheCrosspoint",
                  0,
                  [](cMixerBench& b) {
                      // The ducker's depth is simply added to the gain, here -256 - 5120 = -5376.
                      // It is set before the route so that the following writes pick it up.
                      b.mDucker.mDepths[{3, 4}] = -5120;
                      Route(b, 3, 4, 0, -256);
                  },
                  {{3, 4, -256 - 5120}}},
        sGainCase{"MutesAndOffFlagsSilence",
                  0,
                  [](cMixerBench& b) {
                      // Crosspoint (1, 1) is the control: it shares the input with the two
                      // silenced ones and must stay at 0 dB.
                      Route(b, 1, 1, 0, 0);
                      Route(b, 1, 2, 0, 0);
                      Route(b, 1, 3, 0, 0);
                      b.SendFlag(cMixer::kMatrixMute + X(1, 2), true);
                      b.SendFlag(cMixer::kMatrixOn + X(1, 3), false);
                  },
                  {{1, 1, 0}, {1, 2, kOff}, {1, 3, kOff}}},
        sGainCase{"ACombinedZoneGetsNothing",
                  0,
                  [](cMixerBench& b) {
                      Route(b, 1, 6, 0, 0);
                      Route(b, 1, 7, 0, 0);
                      // Zone 7 is the other zone of the same pair of numbers and must keep its
                      // gain, so combining acts on zone 6 alone.
                      b.Mixer().ZoneIsCombined(true, 6);
                  },
                  {{1, 6, kOff}, {1, 7, 0}}},
        // Many groups at high gain: the total is limited at +32767, never wrapped to a low gain.
        sGainCase{"TotalsAboveFullScaleAreLimitedNotWrapped",
                  0,
                  [](cMixerBench& b) {
                      // Together with the group below the sum is 60000. Kept in 16 bits it would
                      // wrap to -5536, a plausible but wrong level, hence the limit at 32767.
                      Route(b, 0, 0, 20000, 20000);
                      b.SendFlag(UWORD(cMixer::kInputGroupAssign + 0), true);
                      b.SendGain(cMixer::kGroupGain + 0, 20000);
                  },
                  {{0, 0, 32767}}}));

// Four writes lead to two reports. Assigning a group that stands at 0 dB leaves the total at -512,
// and repeating the mute leaves it at off.
TEST_F(cMixerBench, TotalsAreReportedOnChangeOnly)
{
    cMixer& mixer = Make(64);
    Subscribe(mEditor, cMixer::kTotalInputGain + 7);
    SendGain(cMixer::kInputGain + 7, -512);
    SendFlag(UWORD(cMixer::kInputGroupAssign + 32 * 7 + 3), true);
    SendFlag(cMixer::kGroupMute + 3, true);
    SendFlag(cMixer::kGroupMute + 3, true);
    EXPECT_EQ(Values(mEditor, cMixer::kTotalInputGain + 7), (std::vector<tBytes>{GainBytes(-512), GainBytes(kOff)}));
    EXPECT_EQ(mixer.GetTotalInputGain(7), kOff);
    EXPECT_TRUE(mixer.IsInputChannelMutedByGroup(7));
}

// ---- Scene recall ----

struct sRecallChange
{
    const char* name;
    std::function<void(tBytes&)> change; // one field of a 16 x 16 status; none: the status as held
    UWORD informed;                      // the parameter the change must inform; 0: none
};

void PrintTo(const sRecallChange& c, std::ostream* os)
{
    *os << c.name;
}

// Where a field of input 2, zone 3 and group 2 lies in a version-2 status of 16 inputs and 16
// mixes (zone blocks of 38 + 10 per input, input blocks of 37, group blocks of 5).
constexpr int kZone3 = 3 + 3 * (38 + 10 * 16);
// Zone 3 starts at 3 + 3 x 198 = 597. Its own 38 bytes and two crosspoints of 10 bytes come before
// input 2, which gives 655.
constexpr int kXpoint23 = kZone3 + 38 + 10 * 2;
// The input blocks begin after the 16 zone blocks, at 3171, so input 2 is at 3245.
constexpr int kInput2 = 3 + 16 * (38 + 10 * 16) + 37 * 2;
constexpr int kGroup2 = 3 + 16 * (38 + 10 * 16) + 37 * 16 + 5 * 2;

// Gains are stored high byte first: -2000 is 0xF830 and becomes 0xF8, 0x30.
void PutGain(tBytes& status, int at, SWORD gain)
{
    status[size_t(at)] = UBYTE(UWORD(gain) >> 8);
    status[size_t(at) + 1] = UBYTE(gain);
}

class MixerRecall : public cMixerBench, public ::testing::WithParamInterface<sRecallChange>
{
};

// A recall of a status equal to what the mixer holds recomputes nothing; one that differs in any
// part must apply and inform as the full recomputation always did. The check: after the recall,
// recomputing every total and applied gain the old way finds nothing left to change or inform,
// and no engine word moves. A change the recall took for "nothing changed" would leave a stale
// total (input 2 into zone 3 is set up so that every field here moves one).
TEST_P(MixerRecall, ApplyAsTheFullRecomputationWould)
{
    const sRecallChange& c = GetParam();
    cMixer& mixer = Make(16);
    // Input 2 into zone 3 comes to -1000 - 500 - 200 = -1700, the last part from group 1. Group 2
    // stands at -700 but is not assigned yet, so a case that assigns it moves a total.
    SendGain(cMixer::kInputGain + 2, -1000);
    SendGain(cMixer::kMatrixGain + X(2, 3), -500);
    SendFlag(cMixer::kMatrixOn + X(2, 3), true);
    SendGain(cMixer::kOutputGain + 3, -300);
    SendGain(cMixer::kGroupGain + 1, -200);
    SendGain(cMixer::kGroupGain + 2, -700);
    SendFlag(UWORD(cMixer::kInputGroupAssign + 32 * 2 + 1), true);
    cUnitSceneSafesOrRecallFilter filters;
    mixer.SetRecallFilters(filters);
    ASSERT_NE(mixer.GetAppliedGain(2, 3), kOff);

    // One total of each kind that the changed fields can reach: input, crosspoint, applied and
    // output.
    const std::vector<UWORD> watched = {UWORD(cMixer::kTotalInputGain + 2), UWORD(cMixer::kTotalMatrixGain + X(2, 3)),
                                        UWORD(cMixer::kAppliedGain + X(2, 3)), UWORD(cMixer::kTotalOutputGain + 3)};
    for (UWORD method : watched)
        Subscribe(mEditor, method);
    if (c.informed)
        Subscribe(mEditor, c.informed);

    // The status starts as exactly what the mixer holds, so the case's own change is the single
    // difference the recall meets.
    tBytes bytes = Snapshot();
    c.change(bytes);
    // Guards the table itself. A case that names an informed parameter must alter the bytes, and
    // the case without one must not.
    ASSERT_EQ(bytes != Snapshot(), c.informed != 0) << "the case changes the status";
    cVNNetMessage status;
    status.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
    // The message count before the recall serves as the baseline: a recall with no difference must
    // not add to it, not even with a repeat of an unchanged value.
    const size_t before = mEditor.Received().size();
    ASSERT_TRUE(mixer.SetStatus(status, true));
    cFrameworkScope::PollAll();
    if (c.informed)
        EXPECT_GE(mEditor.CountReceived(c.informed), 1) << "the change is informed";
    else
        EXPECT_EQ(mEditor.Received().size(), before) << "nothing informed";
    EXPECT_EQ(Snapshot(), bytes) << "the mixer holds the status";

    // From here on the recalled state is the reference. The values are noted first, then
    // everything is recalculated, and a difference would mean that the recall skipped work it
    // needed to do.
    const size_t recalled = mEditor.Received().size();
    const SWORD applied = mixer.GetAppliedGain(2, 3);
    const ULONG crosspoint = CrosspointWord(2, 3);
    const ULONG zone = mMixProc.mWords[3];
    mixer.RecalculateAll();
    cFrameworkScope::PollAll();
    EXPECT_EQ(mEditor.Received().size(), recalled) << "a total left stale by the recall";
    EXPECT_EQ(mixer.GetAppliedGain(2, 3), applied);
    EXPECT_EQ(CrosspointWord(2, 3), crosspoint);
    EXPECT_EQ(mMixProc.mWords[3], zone);
}

// The two group cases use kGroup2 - 5, which is group 1, because that one is assigned to input 2
// and so affects the totals. In the packed crosspoint flags group 2 is 0x80 >> 2 = 0x20.
INSTANTIATE_TEST_SUITE_P(
    OneChange, MixerRecall,
    ::testing::Values(
        sRecallChange{"Nothing", [](tBytes&) {}, 0},
        sRecallChange{"InputGain", [](tBytes& s) { PutGain(s, kInput2, -2000); }, cMixer::kInputGain + 2},
        sRecallChange{"InputXFade", [](tBytes& s) { s[kInput2 + 3] = 7; }, cMixer::kInputXFade + 2},
        sRecallChange{"InputMute", [](tBytes& s) { s[kInput2 + 4] = 1; }, cMixer::kInputMute + 2},
        sRecallChange{"InputGroupAssign", [](tBytes& s) { s[kInput2 + 5 + 2] = 1; },
                      UWORD(cMixer::kInputGroupAssign + 32 * 2 + 2)},
        sRecallChange{"MixGain", [](tBytes& s) { PutGain(s, kZone3, -900); }, cMixer::kOutputGain + 3},
        sRecallChange{"MixMute", [](tBytes& s) { s[kZone3 + 4] = 1; }, cMixer::kOutputMute + 3},
        sRecallChange{"MixBalance", [](tBytes& s) { s[kZone3 + 5] = 10; }, cMixer::kOutputBalance + 3},
        sRecallChange{"MixGroupAssign", [](tBytes& s) { s[kZone3 + 6 + 2] = 1; },
                      UWORD(cMixer::kOutputGroupAssign + 32 * 3 + 2)},
        sRecallChange{"CrosspointGain", [](tBytes& s) { PutGain(s, kXpoint23, -1500); }, cMixer::kMatrixGain + X(2, 3)},
        sRecallChange{"CrosspointXFade", [](tBytes& s) { s[kXpoint23 + 3] = 9; }, cMixer::kMatrixXFade + X(2, 3)},
        sRecallChange{"CrosspointMute", [](tBytes& s) { s[kXpoint23 + 4] = 1; }, cMixer::kMatrixMute + X(2, 3)},
        sRecallChange{"CrosspointOff", [](tBytes& s) { s[kXpoint23 + 5] = 0; }, cMixer::kMatrixOn + X(2, 3)},
        sRecallChange{"CrosspointGroupAssign", [](tBytes& s) { s[kXpoint23 + 6] = 0x20; }, // group 2
                      cMixer::kMatrixGroupAssign + X(2, 3)},
        sRecallChange{"GroupGain", [](tBytes& s) { PutGain(s, kGroup2 - 5, -1200); }, cMixer::kGroupGain + 1},
        sRecallChange{"GroupMute", [](tBytes& s) { s[kGroup2 - 5 + 4] = 1; }, cMixer::kGroupMute + 1}),
    [](const ::testing::TestParamInfo<sRecallChange>& info) { return std::string(info.param.name); });

// ---- Write rules ----

TEST_F(cMixerBench, AWriteToARightSideIsIgnoredYetPassedOn)
{
    cMixer& mixer = Make(64);
    mConfiguration->SetInputStereoPair(0, true);
    // A second client listens on the right side's own parameter. It still hears the value that the
    // mixer did not store, which is why the field and the heard value differ below.
    Subscribe(mOther, cMixer::kMatrixGain + X(1, 4));
    SendGain(cMixer::kMatrixGain + X(1, 4), -700);
    EXPECT_EQ(mixer.Input(1).mXpointGain[4].mCurrentGain, kOff);
    EXPECT_EQ(Values(mOther, cMixer::kMatrixGain + X(1, 4)), (std::vector<tBytes>{GainBytes(-700)}));

    // The left side sets both.
    SendGain(cMixer::kMatrixGain + X(0, 4), -700);
    EXPECT_EQ(mixer.Input(0).mXpointGain[4].mCurrentGain, -700);
    EXPECT_EQ(mixer.Input(1).mXpointGain[4].mCurrentGain, -700);
}

TEST_F(cMixerBench, AStereoZoneGainSetsBothZonesAndTheRightAloneIsIgnored)
{
    cMixer& mixer = Make(64);
    mConfiguration->SetZoneStereoPair(1, true);
    // Zone pair 1 is zones 2 and 3, so this addresses the left side. Both zones get a field and an
    // output word of their own.
    SendGain(cMixer::kOutputGain + 2, -400);
    EXPECT_EQ(mixer.Output(2).mGain.mCurrentGain, -400);
    EXPECT_EQ(mixer.Output(3).mGain.mCurrentGain, -400);
    EXPECT_EQ(mMixProc.mWords[2], ExpectedZoneWord(-400));
    EXPECT_EQ(mMixProc.mWords[3], ExpectedZoneWord(-400));
    // Refused because zone 3 is the right side. Accepting it would leave the two halves of the
    // pair at different levels.
    SendGain(cMixer::kOutputGain + 3, -100);
    EXPECT_EQ(mixer.Output(3).mGain.mCurrentGain, -400);
}

// ---- Coefficients ----

TEST_F(cMixerBench, ACrosspointWordSitsAtItsRowAndPosition)
{
    Make(64);
    Route(*this, 5, 13, 0, -1000);
    // Block 2, position 1: row 2 x 64 + 5 = 133, word 133 x 8 + 1.
    bool written = false;
    // The flag tells a word that was written from one that merely reads as 0, which a comparison
    // of the value could not do.
    const ULONG word = mDSP.Word(FDSP_MIXER, 1065, &written);
    EXPECT_TRUE(written);
    // The low four bits of the coefficient are cleared before it is written, and the next line
    // checks that they stay 0.
    EXPECT_EQ(word, ULONG(COEFF_LOOKUP.GetCoeffS4d27(-1000)) & ~ULONG(15));
    EXPECT_EQ(word & 15u, 0u);
    // Below about -103.9 dB the word is 0.
    SendGain(cMixer::kMatrixGain + X(5, 13), -26700);
    EXPECT_EQ(mDSP.Word(FDSP_MIXER, 1065), 0u);
}

struct sZoneCase
{
    const char* name;
    bool stereo;
    SWORD gain;
    bool inverted;
    // A position of 37 is the centre. Lower values reduce the right side and higher ones the left,
    // and the favoured side keeps its gain.
    UBYTE balance;
    ULONG left, right; // zone 0 and zone 1 words
};

void PrintTo(const sZoneCase& c, std::ostream* os)
{
    *os << c.name;
}

class MixerZones : public cMixerBench, public ::testing::WithParamInterface<sZoneCase>
{
};

TEST_P(MixerZones, TheZoneOutputWordFollowsGainBalanceAndPolarity)
{
    const sZoneCase& c = GetParam();
    Make(64);
    mConfiguration->SetZoneStereoPair(0, c.stereo);
    SendGain(cMixer::kOutputGain + 0, c.gain);
    // A mono zone 1 needs a gain of its own. In the stereo cases this write to the right side is
    // ignored and zone 1 has already followed zone 0.
    SendGain(cMixer::kOutputGain + 1, c.gain);
    // Polarity is set on zone 0 alone, so zone 1 must keep its sign.
    SendFlag(cMixer::kOutputPolarity + 0, c.inverted);
    Send(cMixer::kOutputBalance + 0, {0, c.balance});
    EXPECT_EQ(mMixProc.mWords[0], c.left);
    EXPECT_EQ(mMixProc.mWords[1], c.right);
}

// Position 60 takes 3200, which is 12.5 dB, from the left and nothing from the right. In the case
// below the floor the sum is about -35690, under the 16-bit minimum of -32768, so it would wrap to
// a large positive gain if it were not limited.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerZones,
    ::testing::Values(sZoneCase{"MonoAtUnity", false, 0, false, 37, cMixerBench::ExpectedZoneWord(0),
                                cMixerBench::ExpectedZoneWord(0)},
                      sZoneCase{"PolarityNegates", false, 0, true, 37, cMixerBench::ExpectedZoneWord(0, true),
                                cMixerBench::ExpectedZoneWord(0)},
                      sZoneCase{"BalanceCentred", true, -300, false, 37, cMixerBench::ExpectedZoneWord(-300),
                                cMixerBench::ExpectedZoneWord(-300)},
                      // Position 0: the left keeps its gain, the right is off.
                      sZoneCase{"BalanceHardLeft", true, 0, false, 0, cMixerBench::ExpectedZoneWord(0), 0},
                      sZoneCase{"BalanceRightSide", true, 0, false, 60, cMixerBench::ExpectedZoneWord(-3200),
                                cMixerBench::ExpectedZoneWord(0)},
                      // -100 dB plus -39.4 dB is below the floor: 0, not a wrapped loud gain.
                      sZoneCase{"BalanceSumBelowTheFloor", true, -25600, false, 73, 0,
                                cMixerBench::ExpectedZoneWord(-25600)},
                      sZoneCase{"MonoIgnoresBalance", false, -256, false, 0, cMixerBench::ExpectedZoneWord(-256),
                                cMixerBench::ExpectedZoneWord(-256)}));

TEST_F(cMixerBench, AGroupChangeWritesAndInformsOnlyWhatChanged)
{
    cMixer& mixer = Make(64);
    tBytes flags(32, 0);
    flags[5] = 1;
    // Ten crosspoints of one input share group 5. The one at zone 20 is routed alike but stays out
    // of the group, as the control.
    for (int z = 0; z < 10; ++z) {
        Route(*this, 3, z, 0, 0);
        Send(UWORD(cMixer::kMatrixGroupAssign + X(3, z)), flags);
    }
    Route(*this, 3, 20, 0, 0);
    Subscribe(mEditor, cMixer::kAppliedGain + X(3, 0));
    Subscribe(mEditor, cMixer::kAppliedGain + X(3, 20));
    // Forgets the writes of the set-up, so that the count below covers the group change alone.
    mDSP.Clear();
    SendGain(cMixer::kGroupGain + 5, -600);
    // One command per assigned crosspoint, and none for zone 20 or for the rest of the row.
    EXPECT_EQ(mDSP.Commands().size(), 10u);
    for (int z = 0; z < 10; ++z)
        EXPECT_EQ(mixer.GetAppliedGain(3, UBYTE(z)), -600);
    EXPECT_EQ(Values(mEditor, cMixer::kAppliedGain + X(3, 0)), (std::vector<tBytes>{GainBytes(-600)}));
    EXPECT_TRUE(Values(mEditor, cMixer::kAppliedGain + X(3, 20)).empty());
    // The same gain again changes nothing.
    mDSP.Clear();
    // The gain is already -600, so no applied gain moves and nothing may be written again.
    SendGain(cMixer::kGroupGain + 5, -600);
    EXPECT_TRUE(mDSP.Commands().empty());
}

// ---- Bad messages ----

struct sBadCase
{
    const char* name;
    UWORD method;
    tBytes payload;
    // A part of the log text that must appear, which also shows that the message was refused for
    // the intended reason.
    const char* report;
};

void PrintTo(const sBadCase& c, std::ostream* os)
{
    *os << c.name;
}

class MixerBadMessages : public cMixerBench, public ::testing::WithParamInterface<sBadCase>
{
};

// The methods cover 64 x 64 on every size: on the 16-channel unit they must not reach past the
// cells it has.
TEST_P(MixerBadMessages, AreReportedAndChangeNothing)
{
    const sBadCase& c = GetParam();
    cMixer& mixer = Make(16);
    // A refused message must not reach other subscribers either, unlike a write to a right side,
    // which is ignored but passed on.
    Subscribe(mOther, c.method);
    Send(c.method, c.payload);
    EXPECT_TRUE(mLog.Contains(c.report)) << c.name;
    EXPECT_TRUE(Values(mOther, c.method).empty());
    // All channels are checked, since a write past the unit's cells could have landed in those of
    // another channel.
    for (UBYTE i = 0; i < 16; ++i) {
        EXPECT_EQ(mixer.Input(i).mGain.mCurrentGain, kOff);
        EXPECT_EQ(mixer.Output(i).mGain.mCurrentGain, kOff);
    }
}

// X(1, 20) is 84, well below 16 x 64, so the zone has to be checked by itself and not just the
// offset as a whole. 32 x 16 is the first assign flag of input 16, one past the last. The short
// cases have one byte where a gain takes two, and 31 flags where 32 are needed.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerBadMessages,
    ::testing::Values(sBadCase{"InputBeyondTheUnit", cMixer::kInputGain + 20, GainBytes(0), "beyond"},
                      sBadCase{"ZoneBeyondTheUnit", cMixer::kOutputGain + 40, GainBytes(0), "beyond"},
                      sBadCase{"CrosspointInputBeyond", cMixer::kMatrixGain + X(20, 1), GainBytes(0), "beyond"},
                      sBadCase{"CrosspointZoneBeyond", cMixer::kMatrixGain + X(1, 20), GainBytes(0), "beyond"},
                      sBadCase{"InputGroupAssignBeyond", cMixer::kInputGroupAssign + 32 * 16, {1}, "beyond"},
                      sBadCase{"ShortGain", cMixer::kInputGain + 1, {0x80}, "Short message rejected"},
                      sBadCase{"ShortAssigns", cMixer::kMatrixGroupAssign + 1, tBytes(31, 1),
                               "Short message rejected"}));

// ---- Storage ----

TEST_F(cMixerBench, AFreshStoreStartsFromTheResetValuesAndWritesTheSentinels)
{
    cMixer& mixer = Make(16);
    for (UBYTE i = 0; i < 16; ++i) {
        EXPECT_EQ(mixer.Input(i).mGain.mCurrentGain, kOff);
        // The diagonal is a sample of the crosspoints: it touches each input and each zone once.
        EXPECT_EQ(mixer.Input(i).mXpointGain[i].mTargetGain, kOff);
        EXPECT_EQ(mixer.Output(i).mGain.mCurrentGain, kOff);
        EXPECT_EQ(mixer.Output(i).mBalance, cPanLookup::kCentre);
    }
    for (UBYTE g = 0; g < 32; ++g) {
        // Groups start at 0 dB and not at off, because their gain is added to each crosspoint
        // assigned to them.
        EXPECT_EQ(mixer.Group(g).mCurrentGain, 0);
        EXPECT_FALSE(mixer.IsGroupMuted(g));
    }
    UWORD start = 0;
    // The sentinel is copied out of the raw stored bytes, which avoids reading them through a
    // pointer of another type.
    std::memcpy(&start, mStore->StartAddress(), 2);
    EXPECT_EQ(start, cMixer::kStartSentinel);
    // Nothing but off was written to the cleared engine.
    EXPECT_TRUE(mDSP.Commands().empty());
}

TEST_F(cMixerBench, SettingsSurviveARestartAndAreWrittenAgain)
{
    Make(16);
    Route(*this, 2, 3, -256, -512);
    SendFlag(cMixer::kGroupMute + 4, true);
    SendGain(cMixer::kOutputGain + 3, -100);
    // The mixer is destroyed first so that the next Make opens the same store and has to rebuild
    // itself from what was saved.
    Destroy();
    cMixer& mixer = Make(16);
    EXPECT_EQ(mixer.Input(2).mGain.mCurrentGain, -256);
    // The applied gain is derived, -256 - 512 = -768, so this shows that the totals are worked out
    // again on start. The word checks below show that the hardware is written again too.
    EXPECT_EQ(mixer.GetAppliedGain(2, 3), -768);
    EXPECT_TRUE(mixer.IsGroupMuted(4));
    EXPECT_EQ(CrosspointWord(2, 3), ExpectedCrosspointWord(-768));
    EXPECT_EQ(mMixProc.mWords[3], ExpectedZoneWord(-100));

    // A damaged end sentinel loses everything.
    Destroy();
    {
        QFile file(mDir.path() + "/nv");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The end sentinel lies behind a start of 8 bytes, 16 input records of 2736, 16 zone
        // records of 48 and two group tables of 32 x 8 each: 45064. A change to the stored records
        // moves it, and this sum has to follow.
        const qint64 end = 8 + 16 * 2736 + 16 * 48 + 32 * 8 + 32 * 8;
        ASSERT_TRUE(file.seek(end));
        // The length is given explicitly because the text consists of zero bytes and would
        // otherwise count as empty.
        file.write("\0\0", 2);
    }
    cMixer& reset = Make(16);
    // One damaged mark is enough to discard the whole store, so values that were themselves intact
    // also return to their reset state.
    EXPECT_EQ(reset.Input(2).mGain.mCurrentGain, kOff);
    EXPECT_FALSE(reset.IsGroupMuted(4));
}

// ---- Sync-up answers ----

TEST_F(cMixerBench, NewSubscribersHearTheCurrentValueInItsKind)
{
    Make(16);
    mConfiguration->SetZoneStereoPair(0, true);
    Route(*this, 1, 0, -256, -100);
    SendFlag(cMixer::kMatrixMute + X(1, 2), true);
    Send(cMixer::kOutputBalance + 0, {0, 50});
    // A value above 255 makes both bytes matter: 0x012C is 300.
    Send(cMixer::kGroupXFade + 3, {0x01, 0x2C});
    tBytes flags(32, 0);
    flags[31] = 1;
    Send(cMixer::kMatrixGroupAssign + X(1, 0), flags);
    // The list covers the kinds of answer: two-byte gains both stored and derived, one-byte flags,
    // two-byte numbers and the 32 flags of a crosspoint. The applied gain is -256 - 100 = -356,
    // with no loss because the input is mono.
    const std::vector<std::pair<UWORD, tBytes>> expected{
        {cMixer::kInputGain + 1, GainBytes(-256)},
        {cMixer::kMatrixGain + X(1, 0), GainBytes(-100)},
        {cMixer::kAppliedGain + X(1, 0), GainBytes(-356)},
        {cMixer::kTotalInputGain + 1, GainBytes(-256)},
        {cMixer::kMatrixMute + X(1, 2), {1}},
        {cMixer::kMatrixOn + X(1, 0), {1}},
        {cMixer::kOutputBalance + 0, {0, 50}},
        {cMixer::kGroupXFade + 3, {0x01, 0x2C}},
        {cMixer::kMatrixGroupAssign + X(1, 0), flags},
    };
    // The third argument asks for the current value on subscribing. Exactly one message per
    // parameter is accepted below, so a repeated answer fails too.
    for (const auto& e : expected)
        Subscribe(mOther, e.first, true);
    for (const auto& e : expected)
        EXPECT_EQ(Values(mOther, e.first), std::vector<tBytes>{e.second}) << std::hex << e.first;
}

TEST_F(cMixerBench, TheAssignSummaryRunsOverEveryCrosspoint)
{
    cMixer& mixer = Make(16);
    tBytes flags(32, 0);
    flags[0] = 1;
    Send(cMixer::kMatrixGroupAssign + 3, flags);
    flags[0] = 0;
    flags[31] = 1;
    Send(cMixer::kMatrixGroupAssign + 4, flags);
    // Group 31 is the top bit of the mask, and the earlier flag on crosspoint 3 must not appear
    // here.
    EXPECT_EQ(mixer.GetMatrixAssignBitwiseInt(4), 0x80000000u);
    // Independently: crosspoints 0 to 16 x 64 - 1, one run per stretch of equal masks.
    tBytes expected;
    // One run is five bytes: a count, then the mask with its lowest byte first. This differs from
    // the status, where group 0 comes first as the top bit of byte 0.
    auto run = [&expected](int n, ULONG mask) {
        expected.push_back(UBYTE(n));
        for (int k = 0; k < 4; ++k)
            expected.push_back(UBYTE(mask >> (8 * k)));
    };
    run(3, 0);
    run(1, 1);
    run(1, 0x80000000u);
    // The count is a single byte, so long stretches are split. The 1019 crosspoints left give runs
    // of 255, 255, 255 and 254.
    for (int left = 16 * 64 - 5; left > 0; left -= 255)
        run(std::min(left, 255), 0);
    Subscribe(mOther, cMixer::kMatrixAssignSummary, true);
    EXPECT_EQ(Values(mOther, cMixer::kMatrixAssignSummary), std::vector<tBytes>{expected});
}

// ---- Stereo pairing ----

TEST_F(cMixerBench, PairingInputsCopiesTheLeftAndTellsTheDucker)
{
    cMixer& mixer = Make(64, 0, true);
    Route(*this, 0, 3, -256, -512);
    Route(*this, 1, 3, -1000, -1000);
    mConfiguration->SetInputStereoPair(0, true);
    // The driver is told after the configuration has changed, because the handling reads the new
    // pairing from there. It has to reach both the ducker and the mixer.
    mDriver->InputStereoChanged(0);
    EXPECT_EQ(mDucker.mStereoChanges, std::vector<int>{0});
    EXPECT_EQ(mixer.Input(1).mGain.mCurrentGain, -256);
    EXPECT_EQ(mixer.Input(1).mXpointGain[3].mCurrentGain, -512);
    // Both sides now carry the left's -768 and lose 1536 more as a stereo input into a mono zone,
    // which gives -2304. The left side changes as well, although its settings did not.
    EXPECT_EQ(mixer.GetAppliedGain(1, 3), -768 - 1536);
    EXPECT_EQ(mixer.GetAppliedGain(0, 3), -768 - 1536);
}

TEST_F(cMixerBench, PairingZonesCopiesTheLeftZoneAndItsCrosspoints)
{
    cMixer& mixer = Make(64);
    Route(*this, 9, 4, 0, -300);
    SendGain(cMixer::kOutputGain + 4, -200);
    // Set on the future right zone before pairing, to show that the copy from the left leaves it
    // alone.
    SendFlag(cMixer::kOutputPolarity + 5, true);
    mConfiguration->SetZoneStereoPair(2, true);
    mDriver->ZoneStereoChanged(2);
    EXPECT_EQ(mixer.Output(5).mGain.mCurrentGain, -200);
    EXPECT_EQ(mixer.Output(5).mPolarity, 1) << "polarity stays with its zone";
    // Zone 5 had no route from input 9 before. Its gain of -300 comes from the crosspoint copied
    // from zone 4.
    EXPECT_EQ(mixer.GetAppliedGain(9, 5), -300);
    // The word combines the copied gain of -200 with the zone's own inverted polarity.
    EXPECT_EQ(mMixProc.mWords[5], ExpectedZoneWord(-200, true));
}

} // namespace MixerTest
