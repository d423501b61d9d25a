#include "tests/UnitFirmware/Core/Audio/Mixer/ZoneMatrixFixture.h"

#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "VNNet/Core/SyscallInterface.h"

using namespace vntest;

namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

using D = cMultiPriorityDucker;

class MultiPriorityDucker : public cZoneMatrixBench
{
protected:
    cMultiPriorityDucker& Ducker() { return *mDucker; }
    cMixMixer& Sends() { return *mMixMixerDriver->GetMixMixer(); }
    /// Input's post-fade meter as the metering repeater sends it.
    void Meter(int input, SWORD value) { Send(UWORD(D::kMeter + input), {UBYTE(UWORD(value) >> 8), UBYTE(value)}); }
    void Priority(int zone, int which, UBYTE input)
    {
        Send(UWORD((which == 1 ? D::kPriority1 : D::kPriority2) + zone), {input});
    }
    /// Zone from's send into zone to switched on at 0 dB.
    void OpenSend(int from, int to)
    {
        SendTo(Sends(), UWORD(cMixMixer::kOn + from * 64 + to), {1});
        SendTo(Sends(), UWORD(cMixMixer::kSendGain + from * 64 + to), GainBytes(0));
    }
    void GiveFilters()
    {
        cPollLockGuard lock;
        Ducker().SetRecallFilters(mFilters);
    }
    /// A version-2 status of the unit's counts: every input's settings, then the priorities.
    cVNNetMessage StatusWith(const std::vector<std::pair<UBYTE, UBYTE>>& priorities)
    {
        cVNNetMessage status;
        Ducker().WriteStatus(status);
        int at = 3 + 6 * Ducker().GetNumberOfInputs();
        for (const auto& [first, second] : priorities) {
            status.SetDataBufferUBYTE(first, at++);
            status.SetDataBufferUBYTE(second, at++);
        }
        return status;
    }
};

// A priority input over its threshold ducks the zone by its depth at once, holds 16 meter updates
// once it falls below, then recovers by its release per update and ends at exactly 0; the zone
// sends into the zone follow each published step. The wire threshold is 18 dB above the kept one.
TEST_F(MultiPriorityDucker, DepthHoldAndReleaseEndingAtZero)
{
    Configure(16);
    MakeDucker();
    SendWord(UWORD(D::kThreshold + 3), GainToUWORD(-7680));
    EXPECT_EQ(Ducker().Settings(3).mThreshold, -12288) << "-30 dB on the wire is -48 dB kept";
    SendWord(UWORD(D::kRelease + 3), GainToUWORD(15000));
    EXPECT_EQ(Ducker().Settings(3).mRelease, 300);
    Priority(0, 1, 3);
    OpenSend(5, 0);
    ASSERT_EQ(Sends().GetRawGain(5, 0), 0);
    Subscribe(mEditor, UWORD(D::kReduction1));

    Meter(3, SWORD(-12288 + 5120));
    EXPECT_EQ(Ducker().GetGainReduction(3), -7680);
    EXPECT_EQ(Sends().GetRawGain(5, 0), -7680);
    EXPECT_EQ(Ducker().GetDuckerDepth(255, 0), -7680);
    for (int update = 0; update < 16; ++update)
        Meter(3, -20000);
    EXPECT_EQ(Ducker().GetGainReduction(3), -7680) << "held";
    std::vector<SWORD> steps;
    for (int update = 0; update < 40 && Ducker().GetGainReduction(3) < 0; ++update) {
        Meter(3, -20000);
        steps.push_back(Ducker().GetGainReduction(3));
    }
    ASSERT_EQ(steps.size(), 26u);
    EXPECT_EQ(steps.front(), -7380);
    EXPECT_EQ(steps[24], -180);
    EXPECT_EQ(steps.back(), 0);
    EXPECT_EQ(Sends().GetRawGain(5, 0), 0);
    EXPECT_EQ(Values(mEditor, D::kReduction1).size(), 27u) << "one publication per change";
}

// A stereo priority pair links both its meters and is judged on the louder, once per metering
// round (when its right meter comes), and its right input is not ducked by itself; a priority-2
// input is ducked only by priority 1, a priority-1 input never.
TEST_F(MultiPriorityDucker, StereoPairsAndTheSecondPriority)
{
    Configure(16);
    cRecordingNetObject repeater(cUnitMeteringRepeater::kName, 1000);
    mConfiguration->SetInputStereoPair(1, true);
    MakeDucker();
    Priority(0, 1, 2);
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(repeater.GetNumberOfInformListItems(UWORD(D::kRepeaterPostFadeInput + 2)), 1);
    EXPECT_EQ(repeater.GetNumberOfInformListItems(UWORD(D::kRepeaterPostFadeInput + 3)), 1);
    Subscribe(mEditor, UWORD(D::kReduction1));
    Meter(2, -2000);
    EXPECT_TRUE(Values(mEditor, D::kReduction1).empty()) << "the left meter waits for the right";
    Meter(3, -30000);
    EXPECT_EQ(Values(mEditor, D::kReduction1).size(), 1u);
    EXPECT_EQ(Ducker().GetDuckerDepth(3, 0), 0) << "the pair's right input is the priority too";
    EXPECT_EQ(Ducker().GetDuckerDepth(2, 0), 0);
    EXPECT_EQ(Ducker().GetDuckerDepth(5, 0), -7680);
    EXPECT_EQ(Ducker().GetDuckerDepth(5, 1), 0);
    mConfiguration->SetZoneStereoPair(0, true);
    EXPECT_EQ(Ducker().GetDuckerDepth(5, 1), -7680) << "a stereo zone's right side is ducked as its left";
    mConfiguration->SetZoneStereoPair(0, false);

    SendWord(UWORD(D::kDepth + 6), GainToUWORD(10240)); // 40 dB
    Priority(0, 2, 6);
    EXPECT_EQ(Ducker().GetHighestMarkedInput(), 6);
    Meter(2, -2000);
    Meter(3, -2000);
    Meter(6, -2000);
    EXPECT_EQ(Ducker().GetDuckerDepth(6, 0), -7680) << "priority 2 only under priority 1";
    EXPECT_EQ(Ducker().GetDuckerDepth(2, 0), 0) << "priority 1 never";
    EXPECT_EQ(Ducker().GetDuckerDepth(9, 0), -10240) << "the rest by the deeper of the two";
    EXPECT_EQ(Ducker().GetDuckerDepth(255, 0), -10240);
}

// Every removal computes the marks again and unlinks the meter: an input taken off one zone and
// named again links again and ducks (a stale mark kept it from linking).
TEST_F(MultiPriorityDucker, ARemovedPriorityIsUnlinkedAndLinksAgainWhenChosen)
{
    Configure(16);
    cRecordingNetObject repeater(cUnitMeteringRepeater::kName, 1000);
    MakeDucker();
    auto links = [&repeater](int input) {
        return repeater.GetNumberOfInformListItems(UWORD(D::kRepeaterPostFadeInput + input));
    };
    Priority(0, 1, 5);
    Priority(1, 1, 2);
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(links(5), 1);
    EXPECT_EQ(links(2), 1);
    EXPECT_EQ(Ducker().GetHighestMarkedInput(), 5);

    Priority(0, 1, D::kNone);
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(links(5), 0);
    EXPECT_FALSE(Ducker().IsMarked(5));
    EXPECT_EQ(Ducker().GetHighestMarkedInput(), 2);

    Priority(2, 1, 5);
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(links(5), 1);
    EXPECT_EQ(Ducker().GetHighestMarkedInput(), 5);
    Meter(2, -20000);
    Meter(5, 0);
    EXPECT_EQ(Ducker().GetPublishedReduction1(2), -7680);

    // Replaced by another input, the old one goes too; an input still named elsewhere stays.
    Priority(3, 2, 2);
    Priority(1, 1, 7);
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(links(2), 1) << "still zone 3's second priority";
    EXPECT_EQ(links(7), 1);
}

// Refusals: a priority byte that is no input, message 14 before the filters, an unknown version
// and a short status change nothing.
TEST_F(MultiPriorityDucker, BadPrioritiesAndStatusesAreRefused)
{
    Configure(16);
    MakeDucker();
    Subscribe(mOther, UWORD(D::kPriority1 + 4));
    Priority(4, 1, 200);
    Priority(4, 1, 16);
    EXPECT_EQ(Ducker().GetPriority1(4), D::kNone);
    EXPECT_TRUE(Values(mOther, UWORD(D::kPriority1 + 4)).empty());
    EXPECT_TRUE(mLog.Contains("Priority input 200 refused"));

    const cVNNetMessage status = StatusWith({{1, 2}});
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes(status));
    EXPECT_TRUE(mLog.Contains("No filters set!"));
    EXPECT_EQ(Ducker().GetPriority1(0), D::kNone);
    cVNNetMessage unknown = status;
    unknown.SetDataBufferUBYTE(3, 0);
    Send(M_ALL_SET_CURRENT_STORE, Bytes(unknown));
    EXPECT_TRUE(mLog.Contains("Mismatched version numbers"));
    cVNNetMessage shortStatus = status;
    shortStatus.SetLength(UWORD(status.GetLength() - 1));
    Send(M_ALL_SET_CURRENT_STORE, Bytes(shortStatus));
    EXPECT_TRUE(mLog.Contains("status too short"));
    Send(M_ALL_SET_CURRENT_STORE, {2, 16});
    EXPECT_EQ(Ducker().GetPriority1(0), D::kNone);

    Send(M_ALL_SET_CURRENT_STORE, Bytes(status));
    EXPECT_EQ(Ducker().GetPriority1(0), 1);
    EXPECT_EQ(Ducker().GetPriority2(0), 2);
    const tBytes reply = Status();
    ASSERT_EQ(reply.size(), size_t(3 + 6 * 16 + 2 * 16));
    EXPECT_EQ(reply[3 + 6 * 16], 1);
    EXPECT_EQ(SWORD(reply[3] << 8 | reply[4]), -12288) << "thresholds as kept";
}

// A recall honours the zone's priority flag and the input-settings flag; the 16-input unit clears
// every second priority on recall, though the direct message still sets one; message 12 resets
// the settings and priorities but leaves the published reductions and the marks.
TEST_F(MultiPriorityDucker, RecallSafesTheSmallUnitAndMessage12)
{
    Configure(16);
    MakeDucker(nVDXUnitType::VDX_T_TAVISH);
    mFilters.mMixFilters[1].mPriorityInputs = true;
    mFilters.mOtherFilter.mPriorityInputSettings = true;
    GiveFilters();
    cVNNetMessage status = StatusWith({{1, 2}, {3, 4}, {5, 6}});
    status.SetDataBufferSWORD(-100, 3 + 6 * 7);
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes(status));
    EXPECT_EQ(Ducker().GetPriority1(0), 1);
    EXPECT_EQ(Ducker().GetPriority2(0), D::kNone) << "no second priority on the 16-input unit";
    EXPECT_EQ(Ducker().GetPriority1(1), D::kNone) << "zone 2's priorities are safe";
    EXPECT_EQ(Ducker().GetPriority1(2), 5);
    EXPECT_EQ(Ducker().Settings(7).mThreshold, sDuckerSettings::kDefaultThreshold) << "settings are safe";
    Send(M_ALL_SET_CURRENT_STORE, Bytes(status));
    EXPECT_EQ(Ducker().Settings(7).mThreshold, -100);
    Priority(0, 2, 9);
    EXPECT_EQ(Ducker().GetPriority2(0), 9);

    Meter(9, 0);
    ASSERT_EQ(Ducker().GetPublishedReduction2(0), -7680);
    Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {});
    EXPECT_EQ(Ducker().GetPriority1(0), D::kNone);
    EXPECT_EQ(Ducker().Settings(7).mThreshold, sDuckerSettings::kDefaultThreshold);
    EXPECT_EQ(Ducker().GetPublishedReduction2(0), -7680);
    EXPECT_TRUE(Ducker().IsMarked(9));
}

// ---- Input pairs on the offline unit ----

/// What the editor does to inputs 3 and 4 (indices 2 and 3) and to zone 1's first priority.
enum ePairStep
{
    NAME_LEFT,  // input 3 is the zone's priority
    NAME_RIGHT, // input 4 is
    STEREO,     // the pair becomes stereo
    MONO,       // and is split again
};

struct sPairCase
{
    const char* what;
    std::vector<ePairStep> steps;
    int loud;       // the one input of the pair with a signal
    bool ducks;     // whether the zone ducks
    bool linked[2]; // whether inputs 3 and 4's meters reach the ducker
};

void PrintTo(const sPairCase& c, std::ostream* os)
{
    *os << c.what;
}

/// A 16-channel offline unit, driven as the editor and the metering sources drive it: the input
/// pairs through "Mixer Configuration", the priority through the ducker's parameter, the meters
/// as raw blocks into "Metering Repeater", which links its post-fade meters to the ducker.
class OfflineDuckerPairs : public ::testing::TestWithParam<sPairCase>
{
protected:
    void SetUp() override
    {
        mRoot = BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        DrainLinks();
        ASSERT_NE(Ducker(), nullptr);
        ASSERT_NE(Repeater(), nullptr);
        // 0 dB faders: the post-fade meters are the levels sent.
        for (int input : {2, 3})
            SendFrom(mEditor, "Mixer", UWORD(cMixer::kInputGain + input), GainBytes(0));
        DrainLinks();
        for (int input : {2, 3})
            mOtherLinks[input - 2] = Subscribers(input);
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mRoot.reset();
    }
    cMultiPriorityDucker* Ducker() const { return mRoot->AudioCore()->GetDucker(); }
    cUnitMeteringRepeater* Repeater() const { return mRoot->AudioCore()->GetMeteringRepeater(); }
    void Apply(ePairStep step)
    {
        if (step == NAME_LEFT || step == NAME_RIGHT) {
            SendFrom(mEditor, D::kName, D::kPriority1, {UBYTE(step == NAME_LEFT ? 2 : 3)});
        } else {
            std::vector<UBYTE> pairs(mRoot->MixerConfiguration()->GetInputPairsLength(), 0);
            pairs[1] = step == STEREO ? 1 : 0;
            SendFrom(mEditor, "Mixer Configuration", 4097, pairs);
        }
        DrainLinks();
    }
    int Subscribers(int input)
    {
        cPollLockGuard lock;
        return Repeater()->GetNumberOfInformListItems(UWORD(D::kRepeaterPostFadeInput + input));
    }
    /// The subscribers of input's post-fade meter that came after the unit's own start.
    int Links(int input) { return Subscribers(input) - mOtherLinks[input - 2]; }
    /// One metering round of raw input block 1: every input off but loud, at 0 dB before its fader.
    void MeterRound(int loud)
    {
        const int inputs = mRoot->NumberOfInputs();
        std::vector<UBYTE> block(size_t(12 * inputs), 0);
        for (size_t at = 0; at + 1 < block.size(); at += 2) {
            block[at] = UBYTE(UWORD(-32767) >> 8);
            block[at + 1] = UBYTE(UWORD(-32767));
        }
        // Five values per input, ten bytes apart; the fifth is before the fader.
        block[size_t(10 * loud + 8)] = 0;
        block[size_t(10 * loud + 9)] = 0;
        SendFrom(mEditor, cUnitMeteringRepeater::kName, cMeteringRepeaterBase::M_RAW_INPUT_BLOCK_1, block);
    }

    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"Editor", 8};
    std::unique_ptr<cZRBox> mRoot;
    int mOtherLinks[2] = {};
};

// A priority on either half of a pair, named before or after the pair becomes stereo: the pair
// is the priority by its lead and ducks the zone from either meter. Split again, only the input
// named is a priority and only its meter stays linked.
TEST_P(OfflineDuckerPairs, APairDucksByItsLeadWhicheverHalfIsNamed)
{
    const sPairCase& c = GetParam();
    for (ePairStep step : c.steps)
        Apply(step);
    EXPECT_EQ(Links(2), c.linked[0] ? 1 : 0) << "input 3's meter";
    EXPECT_EQ(Links(3), c.linked[1] ? 1 : 0) << "input 4's meter";
    // The repeater rises 40 dB a round: four rounds take the loud input from off to 0 dB.
    for (int round = 0; round < 4; ++round)
        MeterRound(c.loud);
    cPollLockGuard lock;
    EXPECT_EQ(Ducker()->GetPublishedReduction1(0), c.ducks ? sDuckerSettings::kDefaultDepth : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, OfflineDuckerPairs,
    ::testing::Values(
        sPairCase{"input 4 named, then the pair stereo: input 3 ducks", {NAME_RIGHT, STEREO}, 2, true, {true, true}},
        sPairCase{"input 4 named, then the pair stereo: input 4 ducks", {NAME_RIGHT, STEREO}, 3, true, {true, true}},
        sPairCase{"the pair stereo, then input 4 named", {STEREO, NAME_RIGHT}, 2, true, {true, true}},
        sPairCase{"input 3 named, then the pair stereo", {NAME_LEFT, STEREO}, 3, true, {true, true}},
        sPairCase{"input 4 named in the pair, then split: input 3 does not duck",
                  {STEREO, NAME_RIGHT, MONO},
                  2,
                  false,
                  {false, true}},
        sPairCase{
            "input 4 named in the pair, then split: input 4 ducks", {STEREO, NAME_RIGHT, MONO}, 3, true, {false, true}},
        sPairCase{"input 3 named in the pair, then split: input 4 does not duck",
                  {STEREO, NAME_LEFT, MONO},
                  3,
                  false,
                  {true, false}},
        sPairCase{"input 4 named alone: input 3 does not duck", {NAME_RIGHT}, 2, false, {false, true}}),
    [](const ::testing::TestParamInfo<sPairCase>& info) { return "Case" + std::to_string(info.index); });

} // namespace
