#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"

#include "AES-Standards/Convert.h"
#include "Common/Metering/MeterType.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <set>

namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

using cANC = cAmbientNoiseCompensator;

constexpr UWORD M(UWORD index)
{
    return UWORD(PARAMETER_BASE + index);
}

tBytes SWordBytes(SWORD value)
{
    return Word(UWORD(value));
}

/// Compensators over a 64-input, 64-mix configuration of 8 zones, zones 3 and 4 (pair 1) a
/// stereo pair, with stand-ins for "Metering Repeater" and "Mixer".
class CompensatorBench : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        mConfiguration.SetNumberOfZones(8);
        mConfiguration.SetZoneStereoPair(1, true);
    }
    void TearDown() override { mCompensators.clear(); }

    cANC& Make(UBYTE zone)
    {
        mCompensators.push_back(
            MakeNetObject<cANC>(FormatBlockName(cANC::kNameFormat, zone + 1).c_str(), *mStore, zone, mConfiguration));
        Deliver();
        return *mCompensators.back();
    }
    /// The methods of the repeater that feed the compensator, and the mixer methods it feeds.
    std::set<UWORD> MeterFeeds(const cANC& anc) const
    {
        std::set<UWORD> methods;
        for (UWORD method = 4096; method < 4096 + 1500; ++method)
            for (const sInformListEntry& entry : mRepeater.GetInformList(method))
                if (entry.mHandle == anc.GetHandle())
                    methods.insert(method);
        return methods;
    }
    std::set<UWORD> GainFeeds(const cANC& anc) const
    {
        std::set<UWORD> methods;
        for (const sInformListEntry& entry : anc.GetInformList(M(cANC::kGain)))
            if (entry.mHandle == mMixer.GetHandle())
                methods.insert(entry.mDestinationMethod);
        return methods;
    }
    void TurnOn(cANC& anc) { Send(anc, M(cANC::kOn), {1}, mEditor); }
    void Gap(cANC& anc, SWORD level) { Send(anc, M(cANC::kProgrammeMeter), SWordBytes(level), mRepeater); }
    void Ambient(cANC& anc, SWORD level) { Send(anc, M(cANC::kAmbientMeter), SWordBytes(level), mRepeater); }

    cMixerConfiguration mConfiguration{64, 64};
    cRecordingNetObject mRepeater{"Metering Repeater", 1500};
    cRecordingNetObject mMixer{"Mixer", 0x7200 - PARAMETER_BASE};
    std::vector<tNetObjectPtr<cANC>> mCompensators;
};

TEST_F(CompensatorBench, DefaultsAndTheirClientForms)
{
    cANC& anc = Make(0);
    EXPECT_FALSE(anc.IsOn());
    EXPECT_EQ(anc.GetCurrentGain(), 0x5800) << "the gain starts at the minimum";
    EXPECT_EQ(anc.GetCountdown(), 12);
    Send(anc, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK).back(),
              (tBytes{1, 1, 0, 0xE4, 0x00, 0xBC, 0x00, 0, 12, 0x58, 0x00, 0x85, 0x00, 0, 51, 0}));
    // Sync-ups in client form: +10 dB, -50 dB, step x 50; the gain only while on.
    const struct
    {
        UWORD index;
        tBytes value;
    } answers[] = {{cANC::kAmbientGain, Word(0x8A00)},
                   {cANC::kGapThreshold, Word(GainToUWORD(-50 * 256))},
                   {cANC::kGapTime, Word(12)},
                   {cANC::kRate, Word(GainToUWORD(2550))},
                   {cANC::kPointType, {1}}};
    for (const auto& answer : answers) {
        Subscribe(anc, mOther, M(answer.index), true);
        EXPECT_EQ(Values(mOther, M(answer.index)).back(), answer.value) << answer.index;
    }
    Subscribe(anc, mOther, M(cANC::kGain), true);
    EXPECT_TRUE(Values(mOther, M(cANC::kGain)).empty());
}

TEST_F(CompensatorBench, ClientFormsAreStoredShiftedAndTheRateBecomesAStep)
{
    cANC& anc = Make(0);
    Subscribe(anc, mEditor, M(cANC::kRate));
    Send(anc, M(cANC::kAmbientGain), Word(0x8A00), mEditor);
    EXPECT_EQ(anc.GetStoredAmbientGain(), -7168);
    Send(anc, M(cANC::kGapThreshold), Word(GainToUWORD(-40 * 256)), mEditor);
    EXPECT_EQ(anc.GetStoredThreshold(), -40 * 256 - 4608);
    const struct
    {
        SWORD rate;
        SWORD step;
    } rates[] = {{38, 1}, {2550, 51}, {49, 1}, {-49, 1}, {100, 2}, {-2550, 1}, {7680, 153}};
    for (const auto& r : rates) {
        Send(anc, M(cANC::kRate), Word(GainToUWORD(r.rate)), mEditor);
        EXPECT_EQ(anc.GetStep(), r.step) << r.rate;
        // The sender hears the rate the step stands for.
        if (r.rate != r.step * 50) {
            ASSERT_FALSE(Values(mEditor, M(cANC::kRate)).empty());
            EXPECT_EQ(Values(mEditor, M(cANC::kRate)).back(), Word(GainToUWORD(SWORD(r.step * 50)))) << r.rate;
        }
    }
    Send(anc, M(cANC::kGapTime), Word(1000), mEditor);
    EXPECT_EQ(anc.GetGapTime(), 255);
    // The stored forms saturate: the highest ambient gain and the lowest threshold used to wrap
    // into the opposite end (every level a gap, or a target near the floor).
    Send(anc, M(cANC::kAmbientGain), Word(0xFFFF), mEditor);
    EXPECT_EQ(anc.GetStoredAmbientGain(), -32767);
    Send(anc, M(cANC::kGapThreshold), Word(1), mEditor);
    EXPECT_EQ(anc.GetStoredThreshold(), -32767);
}

TEST_F(CompensatorBench, LinksExistOnlyWhileOnAndEnabled)
{
    cANC& anc = Make(2);
    EXPECT_TRUE(MeterFeeds(anc).empty());
    Send(anc, M(cANC::kPointType), {11}, mEditor);
    Send(anc, M(cANC::kPointIndex), {5}, mEditor);
    TurnOn(anc);
    Deliver();
    // Zone 6 post PEQ is the ambient; zone 3's post limiter the programme.
    EXPECT_EQ(MeterFeeds(anc),
              (std::set<UWORD>{UWORD(GetMeteringParameter(11, 5)), UWORD(GetMeteringParameter(18, 2))}));
    EXPECT_EQ(GainFeeds(anc), std::set<UWORD>{0x7102});
    // The link carries sync: the mixer has the gain at once.
    EXPECT_EQ(Values(mMixer, 0x7102).back(), Word(0x5800));
    // A new point moves the ambient link.
    Send(anc, M(cANC::kPointIndex), {6}, mEditor);
    Deliver();
    EXPECT_EQ(MeterFeeds(anc),
              (std::set<UWORD>{UWORD(GetMeteringParameter(11, 6)), UWORD(GetMeteringParameter(18, 2))}));
    Send(anc, M(cANC::kOn), {0}, mEditor);
    Deliver();
    EXPECT_TRUE(MeterFeeds(anc).empty());
    EXPECT_TRUE(GainFeeds(anc).empty());
    // The right zone of a pair, and a zone beyond the configured ones, never link.
    for (UBYTE zone : {UBYTE(3), UBYTE(8), UBYTE(63)}) {
        cANC& other = Make(zone);
        EXPECT_TRUE(other.IsDisabled()) << int(zone);
        TurnOn(other);
        Deliver();
        EXPECT_TRUE(MeterFeeds(other).empty()) << int(zone);
        EXPECT_TRUE(GainFeeds(other).empty()) << int(zone);
    }
}

TEST_F(CompensatorBench, TheGapSamplesAndStepsTowardTheClampedTarget)
{
    cANC& anc = Make(0);
    TurnOn(anc);
    Send(anc, M(cANC::kGapTime), Word(2), mEditor);
    Subscribe(anc, mOther, M(cANC::kGain));
    Subscribe(anc, mOther, M(cANC::kSampling));
    // Ambient -20 dB: target -20 + 10 + 18 = +8 dB, held to the +5 dB maximum.
    Ambient(anc, SWORD(-20 * 256));
    EXPECT_EQ(anc.GetAmbientLevel(), -20 * 256);
    // Programme present, then at the threshold (a gap): two updates count down, the third samples.
    Gap(anc, SWORD(-10 * 256));
    EXPECT_EQ(anc.GetCountdown(), 2);
    Gap(anc, anc.GetStoredThreshold());
    Gap(anc, anc.GetStoredThreshold());
    EXPECT_FALSE(anc.IsSampling());
    EXPECT_EQ(anc.GetCurrentGain(), 0x5800);
    Gap(anc, anc.GetStoredThreshold());
    EXPECT_TRUE(anc.IsSampling());
    EXPECT_EQ(anc.GetCurrentGain(), 0x5800 + 51);
    EXPECT_EQ(Values(mOther, M(cANC::kSampling)), (std::vector<tBytes>{{1}}));
    EXPECT_EQ(Values(mOther, M(cANC::kGain)).back(), Word(0x5800 + 51));
    for (int i = 0; i < 400; ++i)
        Gap(anc, -32767);
    EXPECT_EQ(anc.GetCurrentGain(), 0x8500) << "the maximum holds the target";
    // Programme again: sampling ends and the countdown reloads.
    Gap(anc, 0);
    EXPECT_FALSE(anc.IsSampling());
    EXPECT_EQ(anc.GetCountdown(), 2);
    EXPECT_EQ(Values(mOther, M(cANC::kSampling)).back(), tBytes{0});

    // Gap time 0: the first gap update samples and steps, here down toward the -40 dB minimum
    // (an ambient at the floor).
    Send(anc, M(cANC::kGapTime), Word(0), mEditor);
    Gap(anc, 0);
    Ambient(anc, -32767);
    Send(anc, M(cANC::kRate), Word(GainToUWORD(38)), mEditor);
    Gap(anc, -32767);
    EXPECT_EQ(anc.GetCurrentGain(), 0x8500 - 1);
    // Minimum above maximum: the maximum wins.
    Send(anc, M(cANC::kMinimum), Word(0x9000), mEditor);
    EXPECT_EQ(anc.GetCurrentGain(), 0x9000) << "raised at once";
    EXPECT_EQ(Values(mOther, M(cANC::kGain)).back(), Word(0x9000));
    Gap(anc, -32767);
    EXPECT_EQ(anc.GetCurrentGain(), 0x9000 - 1);
}

TEST_F(CompensatorBench, OffMetersChangeNothingAndTheAmbientPassesOnAtTheFloor)
{
    cANC& anc = Make(0);
    Subscribe(anc, mOther, M(cANC::kAmbientMeter));
    Send(anc, M(cANC::kAmbientMeter), {0xF0, 0x00, 0xF0, 0x00}, mRepeater);
    EXPECT_EQ(anc.GetAmbientLevel(), -32767);
    EXPECT_EQ(Values(mOther, M(cANC::kAmbientMeter)).back(), (tBytes{0x80, 0x01, 0x80, 0x01}));
    // A meter of one level only: that level is floored, nothing is written beyond it.
    Send(anc, M(cANC::kAmbientMeter), {0xF0, 0x00}, mRepeater);
    EXPECT_EQ(Values(mOther, M(cANC::kAmbientMeter)).back(), (tBytes{0x80, 0x01}));
    Send(anc, M(cANC::kGapTime), Word(0), mEditor);
    Gap(anc, -32767);
    EXPECT_FALSE(anc.IsSampling());
    EXPECT_EQ(anc.GetCurrentGain(), 0x5800);
    // Outputs are not inputs; short messages are refused.
    cTraceCapture trace;
    Send(anc, M(cANC::kGain), Word(0x8000), mEditor);
    Send(anc, M(cANC::kProgrammeMeter), {0x80}, mRepeater);
    Send(anc, M(cANC::kAmbientGain), {0x80}, mEditor);
    EXPECT_EQ(anc.GetCurrentGain(), 0x5800);
    EXPECT_EQ(anc.GetStoredAmbientGain(), -7168);
    EXPECT_TRUE(trace.Stop().contains("Short message rejected"));
}

TEST_F(CompensatorBench, MessageTwelveSwitchesOffButKeepsTheLinks)
{
    cANC& anc = Make(0);
    TurnOn(anc);
    Send(anc, M(cANC::kGapTime), Word(40), mEditor);
    Deliver();
    const std::set<UWORD> feeds = MeterFeeds(anc);
    ASSERT_FALSE(feeds.empty());
    Send(anc, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    Deliver();
    EXPECT_FALSE(anc.IsOn());
    EXPECT_EQ(anc.GetGapTime(), 12);
    EXPECT_EQ(anc.GetCountdown(), 12);
    EXPECT_EQ(MeterFeeds(anc), feeds);
    Gap(anc, -32767);
    EXPECT_EQ(anc.GetCurrentGain(), 0x5800);
}

TEST_F(CompensatorBench, StatusSetsStoredFormsChecksThePointAndHonoursTheRecallFilter)
{
    cANC& anc = Make(0);
    Subscribe(anc, mOther, M(cANC::kOn));
    // Zone post fader of zone 7, on, gap time 300 (held to 255), step 0 (made 1).
    const tBytes status{1, 14, 6, 0xE4, 0x00, 0xBC, 0x00, 0x01, 0x2C, 0x60, 0x00, 0x80, 0x00, 0, 0, 1};
    Send(anc, M_ALL_SET_CURRENT_STORE, status, mEditor);
    Deliver();
    EXPECT_TRUE(anc.IsOn());
    EXPECT_EQ(anc.GetPointType(), 14u);
    EXPECT_EQ(anc.GetGapTime(), 255);
    EXPECT_EQ(anc.GetStep(), 1);
    EXPECT_EQ(anc.GetCurrentGain(), 0x6000) << "clamped to the new minimum";
    EXPECT_EQ(MeterFeeds(anc),
              (std::set<UWORD>{UWORD(GetMeteringParameter(14, 6)), UWORD(GetMeteringParameter(18, 0))}));
    EXPECT_EQ(Values(mOther, M(cANC::kOn)).back(), tBytes{1});

    // Protected, message 14 changes nothing; message 10 still does.
    anc.SetRecallFilter(true);
    tBytes off = status;
    off[15] = 0;
    Send(anc, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, off, mEditor);
    EXPECT_TRUE(anc.IsOn());
    {
        cTraceCapture trace;
        tBytes wrong = off;
        wrong[0] = 2;
        Send(anc, M_ALL_SET_CURRENT_STORE, wrong, mEditor);
        Send(anc, M_ALL_SET_CURRENT_STORE, tBytes(off.begin(), off.begin() + 15), mEditor);
        const QString text = trace.Stop();
        EXPECT_TRUE(text.contains("Mismatched version numbers"));
        EXPECT_TRUE(text.contains("Short message rejected"));
    }
    EXPECT_TRUE(anc.IsOn());
    // A zone point beyond the configured zones: reset to input post trim 0 and off.
    tBytes beyond = status;
    beyond[2] = 20;
    Send(anc, M_ALL_SET_CURRENT_STORE, beyond, mEditor);
    Deliver();
    EXPECT_FALSE(anc.IsOn());
    EXPECT_EQ(anc.GetPointType(), 1u);
    EXPECT_EQ(anc.GetPointIndex(), 0);
    EXPECT_TRUE(MeterFeeds(anc).empty());
    EXPECT_TRUE(GainFeeds(anc).empty());
}

TEST_F(CompensatorBench, AConfigurationChangeDisablesResetsAndEnablesAgain)
{
    mConfiguration.SetNumberOfZones(32);
    cANC& third = Make(2);
    cANC& twentieth = Make(19);
    for (cANC* anc : {&third, &twentieth})
        TurnOn(*anc);
    Send(third, M(cANC::kPointType), {11}, mEditor);
    Send(third, M(cANC::kPointIndex), {20}, mEditor);
    Deliver();
    ASSERT_FALSE(MeterFeeds(twentieth).empty());

    // 16 zones: compensator 20 is disabled (links gone, still on); compensator 3's zone point 20
    // is gone: input post trim 0, switched off.
    mConfiguration.SetNumberOfZones(16);
    third.ValidateSettings();
    twentieth.ValidateSettings();
    Deliver();
    EXPECT_TRUE(twentieth.IsDisabled());
    EXPECT_TRUE(twentieth.IsOn());
    EXPECT_TRUE(MeterFeeds(twentieth).empty());
    EXPECT_TRUE(GainFeeds(twentieth).empty());
    EXPECT_FALSE(third.IsOn());
    EXPECT_EQ(third.GetPointType(), 1u);
    EXPECT_EQ(third.GetPointIndex(), 0);
    EXPECT_TRUE(MeterFeeds(third).empty());

    mConfiguration.SetNumberOfZones(32);
    twentieth.ValidateSettings();
    Deliver();
    EXPECT_FALSE(twentieth.IsDisabled());
    EXPECT_EQ(GainFeeds(twentieth), std::set<UWORD>{0x7113});
}

TEST_F(CompensatorBench, SettingsAreKeptAcrossARestart)
{
    cANC& anc = Make(0);
    TurnOn(anc);
    Send(anc, M(cANC::kMaximum), Word(0x8000), mEditor);
    mCompensators.clear();
    CloseStore();
    OpenStore();
    cANC& again = Make(0);
    EXPECT_TRUE(again.IsOn());
    EXPECT_EQ(again.GetMaximum(), 0x8000);
    Deliver();
    EXPECT_EQ(GainFeeds(again), std::set<UWORD>{0x7100}) << "on at start: linked again";
}

} // namespace
