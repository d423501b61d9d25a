/*
 * Pins down the byte layout of a stored mixer status and the rules for recalling one. The usual
 * path is to set values on a source mixer, take its bytes with Status(), build a target mixer,
 * give it recall filters and send the bytes back through Recall. The target is then judged by its
 * fields, by the gains derived from them, by what subscribers heard and by a new snapshot compared
 * byte for byte. Filters must be set before a recall, since without them it is refused. Other
 * tests feed in damaged, older or differently sized statuses, or follow a recall that fades over
 * the ticks.
 */
#include "tests/UnitFirmware/Core/Audio/Mixer/MixerFixture.h"

#include <algorithm>

using namespace vntest;

namespace MixerStatusTest {
namespace {

constexpr SWORD kOff = cMixer::kOff;
// The stride is 64 for small units as well, so a matrix method names the same crosspoint on each
// size of mixer.
constexpr UWORD X(int input, int zone)
{
    return UWORD(input * 64 + zone);
}

} // namespace

class MixerStatus : public cMixerBench
{
protected:
    // Both gains and the on flag are needed for a crosspoint to pass anything. Route(3, 2, -256,
    // -512) gives an applied gain of -768. The input gain is shared, so a second route from the
    // same input replaces it.
    void Route(int input, int zone, SWORD gain, SWORD xpoint)
    {
        SendGain(UWORD(cMixer::kInputGain + input), gain);
        SendFlag(UWORD(cMixer::kMatrixOn + X(input, zone)), true);
        SendGain(UWORD(cMixer::kMatrixGain + X(input, zone)), xpoint);
    }
    /// Varied settings on inputs 0 to 3, zones 0 to 3 and groups 2 and 30.
    void Vary()
    {
        Route(3, 2, -256, -512);
        Route(1, 0, -1000, 0);
        SendFlag(cMixer::kMatrixMute + X(1, 0), true);
        SendGain(cMixer::kOutputGain + 2, -300);
        Send(cMixer::kOutputXFade + 2, {0, 25});
        Send(cMixer::kOutputBalance + 2, {0, 20});
        // Assign methods have a stride of 32 groups per channel, so this is zone 3, group 30.
        SendFlag(UWORD(cMixer::kOutputGroupAssign + 32 * 3 + 30), true);
        SendFlag(UWORD(cMixer::kInputGroupAssign + 32 * 0 + 2), true);
        SendGain(cMixer::kGroupGain + 2, -128);
        SendFlag(cMixer::kGroupMute + 30, true);
        Send(cMixer::kGroupXFade + 30, {0, 7});
        // In a message each group flag takes a whole byte, 32 in total. The status packs the same
        // flags into four bytes.
        tBytes flags(32, 0);
        flags[0] = flags[9] = flags[31] = 1;
        Send(cMixer::kMatrixGroupAssign + X(3, 2), flags);
    }
    // With setAll the recall applies everything whatever the filters say, though filters must
    // still have been set. Without it, a value whose filter is set is left alone.
    void Recall(const tBytes& status, bool setAll)
    {
        Send(setAll ? M_ALL_SET_CURRENT_STORE : M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status);
    }
    /// Every parameter of the listed methods heard by the editor, in order.
    int Informs(const std::vector<UWORD>& methods) const
    {
        int n = 0;
        // The count runs over the editor's whole history, and a message counts once even if its
        // method were listed twice.
        for (const sSeenMessage& seen : mEditor.Received())
            n += std::count(methods.begin(), methods.end(), seen.method) ? 1 : 0;
        return n;
    }

    // In its default state every filter is set, so a filtered recall lets through nothing but
    // cross-fade times. A test clears single flags to admit values.
    cUnitSceneSafesOrRecallFilter mFilters;
};

TEST_F(MixerStatus, TheStatusLaysOutZonesCrosspointsInputsAndGroups)
{
    Make(64, 52);
    Vary();
    // Mix 60 lies above the 52 configured zones. The 0 dB written here must not show up in the
    // status.
    SendGain(cMixer::kOutputGain + 60, 0);
    const tBytes status = Status();
    // The total is 3 header bytes + 64 x (38 + 64 x 10) for the mixes + 64 x 37 for the inputs +
    // 32 x 5 for the groups = 45923.
    ASSERT_EQ(status.size(), 45923u);
    EXPECT_EQ(cMixer::StatusLength(64, 64), 45923);
    // Version 2, then the two channel counts. The mix count is the unit's full 64, not the 52
    // configured zones, so offsets do not depend on the configuration.
    EXPECT_EQ(tBytes(status.begin(), status.begin() + 3), (tBytes{2, 64, 64}));
    // A mix block has 38 bytes of its own (gain 2, time 2, mute 1, balance 1, group flags 32)
    // followed by 10 bytes per input. Mix 2 thus starts at 3 + 2 x 678 = 1359.
    const size_t zone2 = 3 + 2 * (38 + 640);
    EXPECT_EQ(tBytes(status.begin() + long(zone2), status.begin() + long(zone2) + 6),
              (tBytes{0xFE, 0xD4, 0, 25, 0, 20})); // -300, 25 frames, not muted, balance 20
    // Crosspoint (3, 2): gain, time, mute, on, then groups 0, 9 and 31 as bits, group 8k first.
    const size_t xpoint = zone2 + 38 + 10 * 3;
    EXPECT_EQ(tBytes(status.begin() + long(xpoint), status.begin() + long(xpoint) + 10),
              (tBytes{0xFE, 0x00, 0, 0, 0, 1, 0x80, 0x40, 0x00, 0x01}));
    // A mix above the configured zones is stored as off.
    const size_t zone60 = 3 + 60 * (38 + 640);
    // 0x8001 is -32767, the value for off.
    EXPECT_EQ(tBytes(status.begin() + long(zone60), status.begin() + long(zone60) + 2), (tBytes{0x80, 0x01}));
    // Input 0's block: gain, time, mute, then its group 2 flag.
    const size_t input0 = 3 + 64 * (38 + 640);
    // The group flags start at byte 5 of an input block, one byte each.
    EXPECT_EQ(status[input0 + 5 + 2], 1);
    // Group blocks follow the 64 input blocks of 37 bytes and take 5 each: gain, time and mute.
    // Group 30 has a gain of 0, a time of 7 and is muted.
    const size_t group30 = input0 + 64 * 37 + 30 * 5;
    EXPECT_EQ(tBytes(status.begin() + long(group30), status.begin() + long(group30) + 5), (tBytes{0, 0, 0, 7, 1}));
}

// Each of a crosspoint's 32 group flags has a bit of its own in the status, group 8k in the most
// significant bit of byte k; a recall changes, and informs, exactly the flags that differ.
TEST_F(MixerStatus, EachGroupFlagOfACrosspointHasABitOfItsOwn)
{
    const UWORD assigns = UWORD(cMixer::kMatrixGroupAssign + X(3, 2));
    // For a 16 x 16 unit this is 3 + 2 x 198 + 38 + 30 + 6 = 473, the first of the four mask bytes
    // of crosspoint (3, 2).
    const size_t at = 3 + 2 * (38 + 10 * 16) + 38 + 10 * 3 + 6;
    for (int g = 0; g < 32; ++g) {
        // A distance of 13 puts the second flag in another byte and at another bit position for
        // each g. For g = 0 the other is 13, giving the bytes 0x80, 0x04, 0, 0. A swapped byte or
        // bit order would show.
        const int other = (g + 13) % 32;
        Make(16, 0, false, "source");
        tBytes flags(32, 0);
        flags[size_t(g)] = flags[size_t(other)] = 1;
        Send(assigns, flags);
        const tBytes status = Status();
        tBytes bits(4, 0);
        bits[size_t(g / 8)] |= UBYTE(0x80 >> (g % 8));
        bits[size_t(other / 8)] |= UBYTE(0x80 >> (other % 8));
        EXPECT_EQ(tBytes(status.begin() + long(at), status.begin() + long(at) + 4), bits) << "group " << g;

        // The target holds the other group already: only group g differs.
        cMixer& target = Make(16, 0, false, "target");
        target.SetRecallFilters(mFilters);
        tBytes held(32, 0);
        held[size_t(other)] = 1;
        Send(assigns, held);
        Subscribe(mEditor, assigns);
        // The editor keeps the messages of earlier rounds of the loop, so only the growth from
        // here on belongs to this recall.
        const size_t before = Values(mEditor, assigns).size();
        Recall(status, true);
        // The integer form counts from the other end: group g is bit g, so group 0 is 1 here but
        // 0x80 in the first status byte.
        EXPECT_EQ(target.GetMatrixAssignBitwiseInt(X(3, 2)), (1u << g) | (1u << other)) << "group " << g;
        const std::vector<tBytes> informed = Values(mEditor, assigns);
        EXPECT_EQ(informed.size() - before, 2u) << "group " << g << ": the change, then the flags once more";
        EXPECT_EQ(informed.back(), flags) << "group " << g;
        EXPECT_EQ(Snapshot(), status) << "group " << g;
    }
}

TEST_F(MixerStatus, RecallingItsOwnStatusChangesAndInformsNothing)
{
    Make(64, 52);
    Vary();
    const tBytes status = Status();
    Mixer().SetRecallFilters(mFilters);
    // The list mixes stored parameters with derived ones, the applied gain and the total input
    // gain, so a needless recalculation that informs would be caught as well.
    const std::vector<UWORD> watched{cMixer::kInputGain + 3,         cMixer::kMatrixGain + X(3, 2),
                                     cMixer::kOutputGain + 2,        cMixer::kOutputBalance + 2,
                                     cMixer::kGroupMute + 30,        cMixer::kMatrixGroupAssign + X(3, 2),
                                     cMixer::kAppliedGain + X(3, 2), cMixer::kTotalInputGain + 0};
    for (UWORD method : watched)
        Subscribe(mEditor, method);
    Recall(status, true);
    EXPECT_EQ(Informs(watched), 0);
    EXPECT_EQ(Snapshot(), status);

    // After changes the same recall brings everything back, and says so.
    SendGain(cMixer::kInputGain + 3, 0);
    SendFlag(cMixer::kGroupMute + 30, false);
    Send(cMixer::kMatrixGroupAssign + X(3, 2), tBytes(32, 0));
    Recall(status, true);
    EXPECT_EQ(Snapshot(), status);
    EXPECT_EQ(Values(mEditor, cMixer::kInputGain + 3).back(), GainBytes(-256));
    EXPECT_EQ(Values(mEditor, cMixer::kGroupMute + 30).back(), tBytes{1});
    // -256 - 512 = -768. Groups 0, 9 and 31 are assigned to this crosspoint but stand at 0 dB and
    // are not muted, so they add nothing.
    EXPECT_EQ(Mixer().GetAppliedGain(3, 2), -768);
    EXPECT_EQ(CrosspointWord(3, 2), ExpectedCrosspointWord(-768));
}

TEST_F(MixerStatus, AStatusOfAnotherSizeRecallsTheCommonChannels)
{
    Make(64, 0, false, "large");
    Vary();
    // Input 40 has no counterpart on the small unit and must be skipped over when its status is
    // read there.
    SendGain(cMixer::kInputGain + 40, -2000);
    const tBytes large = Status();

    cMixer& small = Make(16, 0, false, "small");
    small.SetRecallFilters(mFilters);
    // Offsets have to follow the counts in the header, not the receiving unit's own size: mix 2
    // starts at 1359 in this status but at 399 in one of a 16 x 16 unit.
    Recall(large, true);
    EXPECT_EQ(small.Input(3).mGain.mCurrentGain, -256);
    EXPECT_EQ(small.Input(3).mXpointGain[2].mCurrentGain, -512);
    // Bits 0, 9 and 31 are set, the three groups assigned in Vary.
    EXPECT_EQ(small.GetMatrixAssignBitwiseInt(X(3, 2)), 0x80000201u);
    EXPECT_EQ(small.Output(2).mBalance, 20);
    EXPECT_TRUE(small.IsGroupMuted(30));
    EXPECT_EQ(small.GetAppliedGain(3, 2), -768);
    const tBytes smallStatus = Status();
    ASSERT_EQ(smallStatus.size(), size_t(cMixer::StatusLength(16, 16)));

    // And back: the large unit takes the small status into its first 16 channels.
    cMixer& again = Make(64, 0, false, "fresh");
    again.SetRecallFilters(mFilters);
    // A value other than off is needed here, or a recall that wrongly reset input 40 would go
    // unnoticed.
    SendGain(cMixer::kInputGain + 40, -2000);
    Recall(smallStatus, true);
    EXPECT_EQ(again.Input(3).mGain.mCurrentGain, -256);
    EXPECT_EQ(again.GetAppliedGain(3, 2), -768);
    EXPECT_EQ(again.Input(40).mGain.mCurrentGain, -2000) << "beyond the status: untouched";
}

TEST_F(MixerStatus, VersionOneIsReadAsSixtyFourBySixtyFour)
{
    Make(64, 0, false, "large");
    Vary();
    tBytes status = Status();
    // Version 1 has no channel counts. Dropping the two count bytes and changing the version byte
    // turns the status into one of that form, with the blocks unchanged behind a header of one
    // byte.
    status.erase(status.begin() + 1, status.begin() + 3);
    status[0] = 1;
    cMixer& small = Make(16, 0, false, "small");
    small.SetRecallFilters(mFilters);
    Recall(status, true);
    EXPECT_EQ(small.Input(3).mGain.mCurrentGain, -256);
    EXPECT_EQ(small.GetMatrixAssignBitwiseInt(X(3, 2)), 0x80000201u);
    EXPECT_EQ(small.Group(2).mCurrentGain, -128);
}

struct sBadStatus
{
    const char* name;
    // Receives a copy of a good 16 x 16 status and returns the bytes to recall.
    std::function<tBytes(tBytes)> damage;
    // When false, the target gets no recall filters, which is itself a ground for refusal.
    bool filters;
    const char* report;
};

void PrintTo(const sBadStatus& c, std::ostream* os)
{
    *os << c.name;
}

class MixerBadStatus : public MixerStatus, public ::testing::WithParamInterface<sBadStatus>
{
};

// A status comes from a scene file or a peer: whatever it holds, it is read only within its
// length and a damaged one changes nothing.
TEST_P(MixerBadStatus, IsRefusedBeforeAnythingChanges)
{
    const sBadStatus& c = GetParam();
    Make(16, 0, false, "source");
    Vary();
    const tBytes good = Status();
    Make(16, 0, false, "target");
    if (c.filters)
        Mixer().SetRecallFilters(mFilters);
    // One setting that differs from both the source and the reset values makes even a partial
    // recall or a reset visible in the snapshot.
    SendGain(cMixer::kInputGain + 5, -50);
    const tBytes before = Snapshot();
    Recall(c.damage(good), true);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(mLog.Contains(c.report)) << c.name;
}

// A 16 x 16 status is 3923 bytes long. An empty one is reported as a version mismatch and not as
// too short.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerBadStatus,
    ::testing::Values(
        sBadStatus{"OneByteShort", [](tBytes s) { return tBytes(s.begin(), s.end() - 1); }, true, "too short"},
        sBadStatus{"HeaderOnly", [](tBytes s) { return tBytes(s.begin(), s.begin() + 3); }, true, "too short"},
        sBadStatus{"Empty", [](tBytes) { return tBytes(); }, true, "Mismatch version numbers"},
        sBadStatus{"CountsLargerThanTheData",
                   [](tBytes s) {
                       // The header now announces 64 x 64, which needs 45923 bytes where 3923 are
                       // present.
                       s[1] = s[2] = 64;
                       return s;
                   },
                   true, "too short"},
        sBadStatus{"VersionOneOfASmallUnit",
                   [](tBytes s) {
                       // Version 1 implies 64 x 64, so the counts of 16 in the header no longer
                       // help and the data is again too short.
                       s[0] = 1;
                       return s;
                   },
                   true, "too short"},
        sBadStatus{"UnknownVersion",
                   [](tBytes s) {
                       s[0] = 3;
                       return s;
                   },
                   true, "Mismatch version numbers"},
        sBadStatus{"NoFilters", [](tBytes s) { return s; }, false, "No filters set!"}));

TEST_F(MixerStatus, AFilteredRecallFadesOnTheTicks)
{
    Make(16);
    Send(cMixer::kOutputXFade + 2, {0, 100});
    SendGain(cMixer::kOutputGain + 2, 0);
    // The status holds 0 dB for mix 2; the next line turns the mix off, so the recall has to fade
    // it up.
    const tBytes status = Status();
    SendGain(cMixer::kOutputGain + 2, kOff);
    mFilters.mMixFilters[2].mLevel = false;
    Mixer().SetRecallFilters(mFilters);
    Subscribe(mEditor, cMixer::kOutputGain + 2);
    Recall(status, false);
    EXPECT_TRUE(Values(mEditor, cMixer::kOutputGain + 2).empty()) << "the fade starts on the ticks";
    EXPECT_TRUE(Mixer().IsCrossFadeActive());
    // The target is set at once by the recall, while the current gain moves later with the ticks.
    EXPECT_EQ(Mixer().Output(2).mGain.mTargetGain, 0);

    // One pass per four ticks; each pass moves by 4 x (18432 / 100) and informs.
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    EXPECT_TRUE(Values(mEditor, cMixer::kOutputGain + 2).empty());
    Tick();
    // The fade from off starts at -18432, which is -72 dB, and not at the value for off. With a
    // time of 100 the step is 184 per tick in whole numbers, so 736 for a pass of four.
    EXPECT_EQ(Values(mEditor, cMixer::kOutputGain + 2), std::vector<tBytes>{GainBytes(-18432 + 736)});
    int ticks = 4;
    // The limit of 1000 ticks lets the test fail instead of hanging if a fade never ends.
    while (Mixer().IsCrossFadeActive() && ticks < 1000) {
        Tick();
        ++ticks;
    }
    const std::vector<tBytes> steps = Values(mEditor, cMixer::kOutputGain + 2);
    // 25 steps cover 18400, and the 26th has only 32 left to go.
    ASSERT_EQ(steps.size(), 26u); // 18432 / 736 rounded up: the last step stops at 0 dB
    EXPECT_EQ(steps.back(), GainBytes(0));
    EXPECT_EQ(mMixProc.mWords[2], ExpectedZoneWord(0));
    EXPECT_EQ(ticks, 27 * 4) << "the pass after the last step finds nothing and ends the fade";
    // The fade over, the tick scan passes the mixer by.
    EXPECT_FALSE(Mixer().TakeTickDue());
}

TEST_F(MixerStatus, WithEveryFilterSetOnlyCrossFadeTimesAreRecalled)
{
    Make(16);
    Vary();
    Send(cMixer::kInputXFade + 1, {0, 50});
    const tBytes status = Status();
    cMixer& target = Make(16, 0, false, "target");
    target.SetRecallFilters(mFilters);
    Recall(status, false);
    // Times come through although each filter is set; the gains, the mute and the assigns below
    // keep the target's reset values.
    EXPECT_EQ(target.Input(1).mGain.mXFadeTime, 50);
    EXPECT_EQ(target.Output(2).mGain.mXFadeTime, 25);
    EXPECT_EQ(target.Group(30).mXFadeTime, 7);
    EXPECT_EQ(target.Input(3).mGain.mCurrentGain, kOff);
    EXPECT_EQ(target.Output(2).mGain.mCurrentGain, kOff);
    EXPECT_FALSE(target.IsGroupMuted(30));
    EXPECT_EQ(target.GetMatrixAssignBitwiseInt(X(3, 2)), 0u);
}

TEST_F(MixerStatus, StereoPartnersTakeTheLeftSideAndSpareMixesStayOff)
{
    Make(16, 12, false, "source");
    // The two inputs get different gains on purpose, so that after the recall it is clear whose
    // values input 1 took.
    Route(0, 4, -256, -100);
    Route(1, 4, -900, -900);
    SendGain(cMixer::kOutputGain + 13, 0);
    tBytes status = Status();
    // Whatever a status says for a mix above the zones, it is never recalled.
    const size_t zone13 = 3 + 13 * (38 + 160);
    status[zone13] = 0;
    status[zone13 + 1] = 0;

    cMixer& target = Make(16, 12, false, "target");
    // The pairing is set in the configuration only, without the mixer being told, so it is the
    // recall that has to make the right input follow the left.
    mConfiguration->SetInputStereoPair(0, true);
    target.SetRecallFilters(mFilters);
    Recall(status, true);
    EXPECT_EQ(target.Input(1).mGain.mCurrentGain, -256);
    EXPECT_EQ(target.Input(1).mXpointGain[4].mCurrentGain, -100);
    // The left side's -256 - 100 = -356, less 1536 because a stereo input feeds a mono zone, gives
    // -1892.
    EXPECT_EQ(target.GetAppliedGain(1, 4), -356 - 1536);
    EXPECT_EQ(target.Output(13).mGain.mCurrentGain, kOff);
}

} // namespace MixerStatusTest
