// The metering repeaters: meter parameter numbers, ballistics and peak hold, the computed
// post-fader meter, the highest meter, the analyser summary, the queue guard, the ballistics
// parameters and status, the unit repeater's cells, and the links to "Mixer" and to "Metering
// Sources".
#include "Common/Metering/MeteringRepeater.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringSources.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/TickDemand.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/FrameworkSupport.h"

#include <vector>

namespace MeteringRepeaterTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::tBytes;
using vntest::Word;

using R = cMeteringRepeaterBase;
constexpr SWORD kOff = -32767;

tBytes Words(const std::vector<SWORD>& values)
{
    tBytes bytes;
    for (SWORD value : values) {
        bytes.push_back(UBYTE(UWORD(value) >> 8));
        bytes.push_back(UBYTE(value));
    }
    return bytes;
}

/// A smoothed meter as informed: level and peak.
tBytes Meter(SWORD level, SWORD peak)
{
    return Words({level, peak});
}

/// An unsmoothed meter as informed: the value and a 0 byte.
tBytes Raw(SWORD value)
{
    tBytes bytes = Words({value});
    bytes.push_back(0);
    return bytes;
}

TEST(MeteringParameter, EachTypeHasItsBaseAndOthersAreReported)
{
    const UWORD bases[21] = {0,    4104, 4168, 4232, 4296, 4424, 4488, 4552, 4616, 4744, 4808,
                             5000, 4936, 5000, 5064, 5192, 5320, 5320, 5128, 5448, 4680};
    for (int type = 1; type <= 20; ++type)
        EXPECT_EQ(GetMeteringParameter(type, 5), bases[type] + 5) << type;
    cRecordingEventLogger log;
    EXPECT_EQ(GetMeteringParameter(0, 3), 0);
    EXPECT_EQ(GetMeteringParameter(21, 3), 0);
    EXPECT_TRUE(log.Contains("Unknown MeteringPoint = 21"));
    EXPECT_TRUE(log.Contains("Unknown MeteringPoint = 0"));
}

class RepeaterBench : public cBlockTestBench
{
protected:
    static constexpr UBYTE kChannels = 4;

    void SetUp() override
    {
        cBlockTestBench::SetUp();
        mRepeater = MakeNetObject<cMeteringRepeaterBase>("SM Meter Repeater", true, "", kChannels, kChannels);
        Deliver();
    }
    void TearDown() override { mRepeater.reset(); }

    void Instant()
    {
        Send(*mRepeater, R::M_RISE_RATE, Word(0xFFFF), mOther);
        Send(*mRepeater, R::M_FALL_RATE, Word(0), mOther);
    }
    /// Input block 1 of kChannels inputs: five values each, 12 bytes per input in the length.
    void InputBlock1(const std::vector<std::vector<SWORD>>& inputs)
    {
        // Inputs not given are off; the last 2 x inputs bytes carry nothing.
        tBytes block = Words(std::vector<SWORD>(5 * kChannels, kOff));
        block.resize(12 * kChannels, 0);
        for (size_t i = 0; i < inputs.size(); ++i) {
            const tBytes values = Words(inputs[i]);
            std::copy(values.begin(), values.end(), block.begin() + long(10 * i));
        }
        Send(*mRepeater, R::M_RAW_INPUT_BLOCK_1, block, mOther);
    }
    /// A block of count values per channel, channel c's given and the others off.
    void Block(UWORD method, int count, int channel, const std::vector<SWORD>& values)
    {
        std::vector<SWORD> all(size_t(count * kChannels), kOff);
        std::copy(values.begin(), values.end(), all.begin() + count * channel);
        Send(*mRepeater, method, Words(all), mOther);
    }
    void Listen(const std::vector<UWORD>& methods)
    {
        for (UWORD method : methods)
            Subscribe(*mRepeater, mEditor, method);
    }
    tBytes Last(UWORD method)
    {
        const std::vector<tBytes> values = Values(mEditor, method);
        return values.empty() ? tBytes() : values.back();
    }

    tNetObjectPtr<cMeteringRepeaterBase> mRepeater;
};

// With the default ballistics: -60 dB to 0 dB in two updates (40 dB each), falling 1.5 dB per
// update, the peak held for 25 updates before it follows the level.
TEST_F(RepeaterBench, DefaultBallisticsRiseFallAndHold)
{
    Listen({4104 + 2});
    for (int i = 0; i < 2; ++i)
        InputBlock1({{}, {}, {-15360, kOff, kOff, kOff, kOff}});
    mEditor.Received();
    InputBlock1({{}, {}, {0, kOff, kOff, kOff, kOff}});
    InputBlock1({{}, {}, {0, kOff, kOff, kOff, kOff}});
    for (int i = 0; i < 26; ++i)
        InputBlock1({{}, {}, {-15360, kOff, kOff, kOff, kOff}});
    const std::vector<tBytes> shown = Values(mEditor, 4104 + 2);
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown[0], Meter(-22527, -15360));
    EXPECT_EQ(shown[1], Meter(-15360, -15360));
    EXPECT_EQ(shown[2], Meter(-5120, 0));
    EXPECT_EQ(shown[3], Meter(0, 0));
    for (int n = 1; n <= 26; ++n) {
        const SWORD level = SWORD(-384 * n);
        // The 0 dB peak, first shown at update 2, is shown through update 26: 25 updates.
        const SWORD peak = n < 24 ? SWORD(0) : SWORD(-15360);
        EXPECT_EQ(shown[size_t(3 + n)], Meter(level, peak)) << n;
    }
}

struct sPostFaderCase
{
    const char* what;
    UWORD gainWire; // total main gain as the mixer sends it (0 off)
    SWORD preFader;
    SWORD shown;
};

class PostFader : public RepeaterBench, public ::testing::WithParamInterface<sPostFaderCase>
{
};

TEST_P(PostFader, TheMeterAfterTheFaderIsLevelPlusGain)
{
    const sPostFaderCase& c = GetParam();
    Instant();
    Listen({4680 + 1});
    Send(*mRepeater, UWORD(R::M_INPUT_TOTAL_GAIN + 1), Word(c.gainWire), mOther);
    EXPECT_TRUE(Values(mEditor, R::M_INPUT_TOTAL_GAIN + 1).empty()) << "gains are not passed on";
    InputBlock1({{}, {kOff, kOff, kOff, kOff, c.preFader}});
    EXPECT_EQ(Last(4680 + 1), Meter(c.shown, c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PostFader,
    ::testing::Values(sPostFaderCase{"fader off", 0, -2560, kOff}, sPostFaderCase{"no level", 0x8000, kOff, kOff},
                      sPostFaderCase{"sum -6 dB", 0x8000 - 1536, -5120 + 3584, -1536 - 5120 + 3584},
                      sPostFaderCase{"-90 dB with the fader at -10 dB is below -96 dB", 0x8000 - 2560, -23040, kOff},
                      sPostFaderCase{"just at -96 dB", 0x8000 - 2560, -22016, -24576},
                      sPostFaderCase{"a loud sum is limited, not wrapped", 0x8000 + 2560, 32000, 32767}),
    [](const ::testing::TestParamInfo<sPostFaderCase>& info) { return "Case" + std::to_string(info.index); });

// Where each value of the second input block and of the mix block goes, smoothed (level and
// peak) or as received (and a 0 byte).
TEST_F(RepeaterBench, BlockValuesReachTheirParameters)
{
    Instant();
    const UWORD input = 3, mix = 2;
    struct sPlace
    {
        UWORD method;
        SWORD value;
        bool smoothed;
    };
    const std::vector<SWORD> block2 = {-100, -200, -300, -400};
    const std::vector<SWORD> mixBlock = {-10, -20, -30, -40, -50, -60, -70, -80, -90, -99};
    const sPlace places[] = {
        {4424 + input, -100, true},  {4488 + input, -200, true}, {4552 + input, -300, false},
        {4616 + input, -400, false}, {4744 + mix, -10, true},    {4808 + mix, -20, true},
        {4872 + mix, -30, true},     {4936 + mix, -40, true},    {5000 + mix, -50, true},
        {5064 + mix, -60, true},     {5128 + mix, -70, true},    {5256 + mix, -80, true},
        {5320 + mix, -90, false},    {5384 + mix, -99, false},
    };
    for (const sPlace& place : places)
        Listen({place.method});
    Listen({5192 + mix});
    Block(R::M_RAW_INPUT_BLOCK_2, 4, input, block2);
    Block(R::M_RAW_MIX_BLOCK, 10, mix, mixBlock);
    for (const sPlace& place : places)
        EXPECT_EQ(Last(place.method), place.smoothed ? Meter(place.value, place.value) : Raw(place.value))
            << place.method;
    EXPECT_TRUE(Values(mEditor, 5192 + mix).empty()) << "no block feeds type 15";
}

// The highest meter takes the first block's values 0, 1, 3 and 4, the second's 0 and 1 and the mix
// block's 0 to 6, is informed after each mix block after the raw block, the silent meter and the 0
// byte, and starts again from off.
TEST_F(RepeaterBench, TheHighestMeterAfterEachMixBlock)
{
    Instant();
    Listen({R::M_RAW_MIX_BLOCK, R::M_SILENT_METER, R::M_ZERO_BYTE, R::M_HIGHEST_METER});
    InputBlock1({{-3000, -3000, 500, -3000, -700}});              // value 2 does not count
    Block(R::M_RAW_INPUT_BLOCK_2, 4, 1, {-3000, -600, 600, 700}); // values 2 and 3 do not count
    Block(R::M_RAW_MIX_BLOCK, 10, 0, {-3000, -3000, -3000, -3000, -3000, -3000, -500, 800, 900, 1000});
    EXPECT_EQ(Methods(mEditor),
              (std::vector<UWORD>{R::M_RAW_MIX_BLOCK, R::M_SILENT_METER, R::M_ZERO_BYTE, R::M_HIGHEST_METER}));
    EXPECT_EQ(Last(R::M_SILENT_METER), Meter(kOff, kOff));
    EXPECT_EQ(Last(R::M_ZERO_BYTE), tBytes{0});
    EXPECT_EQ(Last(R::M_HIGHEST_METER), Meter(-500, -500));
    Block(R::M_RAW_MIX_BLOCK, 10, 3, {-4000, -4000, -4000, -4000, -4000, -4000, -4000, -4000, -4000, -4000});
    EXPECT_EQ(Last(R::M_HIGHEST_METER), Meter(-4000, -500)) << "the peak holds, the level starts again";
}

// Per band the louder smoothed side (left on a tie); the loudest band is the first of the loudest;
// its number, then the summary.
TEST_F(RepeaterBench, TheAnalyserSummaryAndTheLoudestBand)
{
    Instant();
    Listen({R::M_ANALYSER_SUMMARY, R::M_ANALYSER_LOUDEST_BAND, 5448 + 7, 5456 + 30, 5487 + 0});
    std::vector<SWORD> block(70, -6000);
    block[7] = -111;           // utility meter 7
    block[8 + 3] = -100;       // left band 3
    block[8 + 31 + 10] = -100; // right band 10, as loud
    block[8 + 31 + 4] = -200;  // right band 4 over its left
    block[8 + 30] = -300;      // left band 30
    block[8 + 31 + 0] = -5000; // right band 0
    Send(*mRepeater, R::M_RAW_MONITOR_BLOCK, Words(block), mOther);
    EXPECT_EQ(Methods(mEditor),
              (std::vector<UWORD>{5448 + 7, 5456 + 30, 5487 + 0, R::M_ANALYSER_LOUDEST_BAND, R::M_ANALYSER_SUMMARY}));
    EXPECT_EQ(Last(5448 + 7), Meter(-111, -111));
    EXPECT_EQ(Last(R::M_ANALYSER_LOUDEST_BAND), tBytes{3});
    std::vector<SWORD> summary(31, -6000);
    summary[3] = -100;
    summary[10] = -100;
    summary[4] = -200;
    summary[30] = -300;
    summary[0] = -5000;
    tBytes expected = Words(summary);
    expected.push_back(3);
    EXPECT_EQ(Last(R::M_ANALYSER_SUMMARY), expected);

    cRecordingEventLogger log;
    mEditor.Received();
    const size_t before = Methods(mEditor).size();
    Send(*mRepeater, R::M_RAW_MONITOR_BLOCK, Words(std::vector<SWORD>(69, 0)), mOther);
    EXPECT_TRUE(log.Contains("too short"));
    EXPECT_EQ(Methods(mEditor).size(), before) << "a short block shows nothing";
}

// Above 2000 queued messages a block's meters are not informed; the raw block still goes on and,
// after a mix block, the silent meter, the 0 byte and the highest meter too.
TEST_F(RepeaterBench, AboveTwoThousandQueuedMessagesNoMeterIsInformed)
{
    Instant();
    Listen({R::M_RAW_INPUT_BLOCK_1, R::M_RAW_MIX_BLOCK, 4104, 4680, 5064, R::M_SILENT_METER, R::M_ZERO_BYTE,
            R::M_HIGHEST_METER});
    auto blocks = [&](ULONG queued) {
        for (ULONG i = 0; i < queued; ++i) {
            cVNNetMessage filler;
            filler.SetConnectionId(0);
            filler.SetDestination(mOther.GetHandle());
            filler.SetSource(mOther.GetHandle());
            filler.SetMethod(PARAMETER_BASE);
            SyscallSendMessage(filler);
        }
        ASSERT_EQ(gRegistryRouter->GetNumberOfMessagesInBuffer(), queued);
        for (UWORD method : {R::M_RAW_INPUT_BLOCK_1, R::M_RAW_MIX_BLOCK}) {
            cVNNetMessage block;
            block.SetConnectionId(0);
            block.SetSource(mOther.GetHandle());
            block.SetMethod(method);
            const tBytes payload = Words(std::vector<SWORD>(method == R::M_RAW_MIX_BLOCK ? 40 : 24, -1000));
            vntest::AppendPayload(block, payload);
            cPollLockGuard lock;
            mRepeater->EntrypointMessage(block);
        }
        mEditor.Received();
        Deliver();
    };
    blocks(2001);
    EXPECT_EQ(Methods(mEditor), (std::vector<UWORD>{R::M_RAW_INPUT_BLOCK_1, R::M_RAW_MIX_BLOCK, R::M_SILENT_METER,
                                                    R::M_ZERO_BYTE, R::M_HIGHEST_METER}));
    EXPECT_EQ(Last(R::M_HIGHEST_METER), Meter(kOff, kOff)) << "nothing processed, nothing raised it";
    // At 2000 the input block is processed; its own informs then put the mix block over the line.
    blocks(2000);
    EXPECT_EQ(Values(mEditor, 4104).size(), 1u);
    EXPECT_EQ(Values(mEditor, 4680).size(), 1u);
    EXPECT_TRUE(Values(mEditor, 5064).empty());
    EXPECT_EQ(Last(R::M_HIGHEST_METER), Meter(-1000, -1000));
    blocks(0);
    EXPECT_EQ(Values(mEditor, 5064).size(), 1u);
}

TEST_F(RepeaterBench, BallisticsParametersStatusAndDefaults)
{
    // A new subscriber is told the three settings.
    Subscribe(*mRepeater, mEditor, R::M_RISE_RATE, true);
    Subscribe(*mRepeater, mEditor, R::M_FALL_RATE, true);
    Subscribe(*mRepeater, mEditor, R::M_PEAK_HOLD, true);
    Subscribe(*mRepeater, mEditor, R::M_PEAK_RESET);
    Subscribe(*mRepeater, mEditor, 4104);
    EXPECT_EQ(Values(mEditor, R::M_RISE_RATE), std::vector<tBytes>{Word(0xA800)});
    EXPECT_EQ(Values(mEditor, R::M_FALL_RATE), std::vector<tBytes>{Word(65152 - 32768)});
    EXPECT_EQ(Values(mEditor, R::M_PEAK_HOLD), std::vector<tBytes>{Word(25)});

    // Writes are kept and passed on; a new hold and a peak reset clear the held peaks.
    Send(*mRepeater, R::M_RISE_RATE, Word(0x8000 + 256), mOther);
    EXPECT_EQ(mRepeater->GetRiseRate(), 256);
    EXPECT_EQ(Last(R::M_RISE_RATE), Word(0x8000 + 256));
    InputBlock1({{-100, kOff, kOff, kOff, kOff}});
    EXPECT_EQ(mRepeater->GetMeter(4104).mPeak, -100);
    Send(*mRepeater, R::M_PEAK_HOLD, Word(5), mOther);
    EXPECT_EQ(mRepeater->GetPeakHold(), 5);
    EXPECT_EQ(mRepeater->GetMeter(4104).mPeak, kOff);
    InputBlock1({{-100, kOff, kOff, kOff, kOff}});
    Send(*mRepeater, R::M_PEAK_RESET, {}, mOther);
    EXPECT_EQ(mRepeater->GetMeter(4104).mPeak, kOff);
    EXPECT_EQ(Values(mEditor, R::M_PEAK_RESET).size(), 1u);

    // The status block: version, rise, fall, hold in the wire coding; 0 is off.
    Send(*mRepeater, M_ALL_SET_CURRENT_STORE, {1, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07}, mOther);
    EXPECT_EQ(mRepeater->GetRiseRate(), R::kInstantRise);
    EXPECT_EQ(mRepeater->GetFallRate(), R::kInstantFall);
    EXPECT_EQ(mRepeater->GetPeakHold(), 7);
    EXPECT_EQ(Last(R::M_PEAK_HOLD), Word(7));
    Send(*mRepeater, M_ALL_GET_CURRENT_STORE, {}, mOther);
    ASSERT_FALSE(mOther.Received().empty());
    EXPECT_EQ(mOther.Received().back().method, M_REPLY_OK);
    EXPECT_EQ(mOther.Received().back().payload, (tBytes{1, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07}));

    cRecordingEventLogger log;
    Send(*mRepeater, M_ALL_SET_CURRENT_STORE, {2, 0x80, 0x00, 0x80, 0x00, 0x00, 0x01}, mOther);
    EXPECT_TRUE(log.Contains("Surface Metering Repeater - Mismatch version numbers"));
    Send(*mRepeater, M_ALL_SET_CURRENT_STORE, {1, 0x80, 0x00}, mOther);
    EXPECT_TRUE(log.Contains("too short"));
    EXPECT_EQ(mRepeater->GetPeakHold(), 7) << "refused blocks change nothing";

    mEditor.Received();
    const size_t before = Methods(mEditor).size();
    Send(*mRepeater, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mOther);
    EXPECT_EQ(mRepeater->GetRiseRate(), 10240);
    EXPECT_EQ(mRepeater->GetFallRate(), -384);
    EXPECT_EQ(mRepeater->GetPeakHold(), 25);
    const std::vector<UWORD> methods = Methods(mEditor);
    EXPECT_EQ(std::vector<UWORD>(methods.begin() + long(before), methods.end()),
              (std::vector<UWORD>{R::M_RISE_RATE, R::M_FALL_RATE, R::M_PEAK_HOLD}));
}

// ---- The unit's repeater ----

class UnitRepeaterBench : public cBlockTestBench
{
protected:
    void TearDown() override { mRepeater.reset(); }
    void Make() { mRepeater = MakeNetObject<cUnitMeteringRepeater>("Metering Repeater", "", *mStore, 4, 4); }
    void Restart()
    {
        mRepeater.reset();
        CloseStore();
        OpenStore();
        Make();
    }

    tNetObjectPtr<cUnitMeteringRepeater> mRepeater;
};

TEST_F(UnitRepeaterBench, BallisticsLiveInFiveCellsAndSurviveARestart)
{
    Make();
    Deliver();
    EXPECT_EQ(mRepeater->GetRiseRate(), 10240);
    CloseStore();
    // Start sentinel 45395, rise 10240, fall -384 (65152), hold 25, end sentinel 5825.
    EXPECT_EQ(FileBytes(0, 10), (tBytes{0x53, 0xB1, 0x00, 0x28, 0x80, 0xFE, 0x19, 0x00, 0xC1, 0x16}));
    OpenStore();
    mRepeater.reset();
    Make();
    Send(*mRepeater, R::M_FALL_RATE, Word(0x8000 - 768), mOther);
    Send(*mRepeater, R::M_PEAK_HOLD, Word(40), mOther);
    Restart();
    EXPECT_EQ(mRepeater->GetFallRate(), -768);
    EXPECT_EQ(mRepeater->GetPeakHold(), 40);
    EXPECT_EQ(mRepeater->GetRiseRate(), 10240);

    // A damaged end sentinel: the defaults, and the sentinels written again.
    mRepeater.reset();
    CloseStore();
    PatchFile(8, {0x00, 0x00});
    OpenStore();
    Make();
    EXPECT_EQ(mRepeater->GetFallRate(), -384);
    EXPECT_EQ(mRepeater->GetPeakHold(), 25);
    mRepeater.reset();
    CloseStore();
    EXPECT_EQ(FileBytes(8, 2), (tBytes{0xC1, 0x16}));
    OpenStore();
}

// The total main gains come from "Mixer" (with sync); without one the links are dropped once
// sought, so that no later link waits behind them.
TEST_F(UnitRepeaterBench, TheInputGainsComeFromTheMixerOrTheLinksAreDropped)
{
    {
        cRecordingEventLogger log;
        Make();
        for (int i = 0; i < 5; ++i)
            Tick();
        EXPECT_FALSE(gSystemBuilder->IsBusy());
        EXPECT_TRUE(log.Contains("no \"Mixer\""));
        mRepeater.reset();
    }
    cRecordingNetObject mixer("Mixer", UWORD(R::kMixerTotalGain - PARAMETER_BASE + 64));
    Make();
    Deliver();
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    const std::vector<sInformListEntry> subscribers = mixer.GetInformList(UWORD(R::kMixerTotalGain + 3));
    ASSERT_EQ(subscribers.size(), 1u);
    EXPECT_EQ(subscribers[0].mDestinationMethod, R::M_INPUT_TOTAL_GAIN + 3);
    mixer.ChangeParameter(UWORD(R::kMixerTotalGain + 3), UWORD(0x8000 - 2560));
    Deliver();
    EXPECT_EQ(mRepeater->GetInputTotalGain(3), -2560);
    mRepeater.reset();
}

/// A metering driver whose slots the test writes.
class cSlotsDriver : public cMeteringDriverBase
{
public:
    cSlotsDriver()
        : cMeteringDriverBase("Metering Sources", 4, 4)
    {
    }
    void TickEvent() override { }
    ULONG* Slots() { return MeterSlots(); }
};

// The unit links its repeater to "Metering Sources": a tick's blocks become meters; removed, they
// stop.
TEST_F(UnitRepeaterBench, FedByMeteringSourcesUntilTheLinksAreRemoved)
{
    std::unique_ptr<cSlotsDriver> driver;
    {
        cPollLockGuard lock;
        driver = std::make_unique<cSlotsDriver>();
    }
    driver->Slots()[2] = 0x100000;                // input 2 after the attenuator: -6 dB
    driver->Slots()[704 + 64 * 5 + 1] = 0x100000; // zone 1 after the fader
    Make();
    mRepeater->CreateAssignments("Metering Sources", 0, false);
    Deliver();
    Send(*mRepeater, R::M_RISE_RATE, Word(0xFFFF), mOther);
    Subscribe(*mRepeater, mEditor, 4104 + 2);
    Subscribe(*mRepeater, mEditor, 5064 + 1);
    Tick();
    EXPECT_EQ(Values(mEditor, 4104 + 2), std::vector<tBytes>{Meter(-1531, -1531)});
    EXPECT_EQ(Values(mEditor, 5064 + 1), std::vector<tBytes>{Meter(-1531, -1531)});
    mRepeater->CreateAssignments("Metering Sources", 255, false);
    Deliver();
    Tick();
    EXPECT_EQ(Values(mEditor, 4104 + 2).size(), 1u);
    mRepeater.reset();
    cPollLockGuard lock;
    driver.reset();
}

// The editor's repeater is fed only while a meter of it has a subscriber, and "Metering Sources"
// keeps the ticks going only while a block has one: a program that shows no meter gets no blocks
// and its unit's meter flow rests. The ballistics settings, linked both ways with the unit's
// repeater, do not count.
TEST_F(UnitRepeaterBench, FedOnlyWhileAMeterHasASubscriber)
{
    std::unique_ptr<cSlotsDriver> driver;
    {
        cPollLockGuard lock;
        driver = std::make_unique<cSlotsDriver>();
    }
    cNetObject& sources = *driver->GetMeteringSources();
    const int alwaysTicking = cTickDemand::Instance().AlwaysTicking();
    driver->Slots()[2] = 0x100000; // input 2 after the attenuator: -6 dB
    Make();
    {
        cPollLockGuard lock;
        mRepeater->FeedWhileSubscribed("Metering Sources", false);
    }
    Subscribe(*mRepeater, mOther, R::M_RISE_RATE);
    Send(*mRepeater, R::M_RISE_RATE, Word(0xFFFF), mOther);
    Deliver();
    EXPECT_FALSE(mRepeater->IsFed());
    EXPECT_FALSE(sources.HasSubscribers(cMeteringSources::M_INPUT_BLOCK_1));
    EXPECT_EQ(cTickDemand::Instance().AlwaysTicking(), alwaysTicking) << "no subscriber: no ticks of its own";

    Subscribe(*mRepeater, mEditor, 4104 + 2);
    Deliver();
    EXPECT_TRUE(mRepeater->IsFed());
    EXPECT_TRUE(sources.HasSubscribers(cMeteringSources::M_INPUT_BLOCK_1));
    EXPECT_EQ(cTickDemand::Instance().AlwaysTicking(), alwaysTicking + 1);
    Tick();
    EXPECT_EQ(Values(mEditor, 4104 + 2), std::vector<tBytes>{Meter(-1531, -1531)});

    // The last meter subscriber goes: the blocks stop, and so do the ticks they kept going.
    {
        cPollLockGuard lock;
        mRepeater->RemoveObjectFromInformList(0, mEditor.GetHandle(), 4104 + 2, 4104 + 2, false);
    }
    Deliver();
    EXPECT_FALSE(mRepeater->IsFed());
    EXPECT_FALSE(sources.HasSubscribers(cMeteringSources::M_INPUT_BLOCK_1));
    EXPECT_EQ(cTickDemand::Instance().AlwaysTicking(), alwaysTicking);
    Subscribe(*mRepeater, mEditor, 4104 + 3);
    Deliver();
    EXPECT_TRUE(mRepeater->IsFed()) << "and come again with the next";
    mRepeater.reset();
    Deliver();
    cPollLockGuard lock;
    driver.reset();
}

// An owner about to delete a fed repeater stops the feed first: the last meter subscriber going
// then queues no unlinking (which would reach the builder after the repeater is gone, as "Can't
// find"), and deleting the repeater takes the unit's links to it away.
TEST_F(UnitRepeaterBench, AStoppedFeedQueuesNothingAndGoesWithTheRepeater)
{
    std::unique_ptr<cSlotsDriver> driver;
    {
        cPollLockGuard lock;
        driver = std::make_unique<cSlotsDriver>();
    }
    cNetObject& sources = *driver->GetMeteringSources();
    Make();
    {
        cPollLockGuard lock;
        mRepeater->FeedWhileSubscribed("Metering Sources", false);
    }
    Subscribe(*mRepeater, mEditor, 4104 + 2);
    Deliver();
    ASSERT_TRUE(mRepeater->IsFed());
    ASSERT_TRUE(sources.HasSubscribers(cMeteringSources::M_INPUT_BLOCK_1));

    cRecordingEventLogger log;
    {
        cPollLockGuard lock;
        mRepeater->StopFeeding();
        mRepeater->RemoveObjectFromInformList(0, mEditor.GetHandle(), 4104 + 2, 4104 + 2, false);
        EXPECT_FALSE(gSystemBuilder->IsBusy()) << "nothing queued for a repeater about to go";
    }
    mRepeater.reset();
    Deliver();
    EXPECT_FALSE(log.Contains("Can't find"));
    EXPECT_FALSE(sources.HasSubscribers(cMeteringSources::M_INPUT_BLOCK_1)) << "the links went with it";
    cPollLockGuard lock;
    driver.reset();
}

// The last meter subscriber goes while the feed runs, and the repeater goes before the builder
// came to the unlinking it queued (as at a quit): the unlinking is dropped without a "Can't
// find" and holds nothing behind it.
TEST_F(UnitRepeaterBench, AnUnlinkingThatOutlivesTheRepeaterIsDroppedQuietly)
{
    std::unique_ptr<cSlotsDriver> driver;
    {
        cPollLockGuard lock;
        driver = std::make_unique<cSlotsDriver>();
    }
    Make();
    {
        cPollLockGuard lock;
        mRepeater->FeedWhileSubscribed("Metering Sources", false);
    }
    Subscribe(*mRepeater, mEditor, 4104 + 2);
    Deliver();
    ASSERT_TRUE(mRepeater->IsFed());

    cRecordingEventLogger log;
    {
        cPollLockGuard lock;
        mRepeater->RemoveObjectFromInformList(0, mEditor.GetHandle(), 4104 + 2, 4104 + 2, false);
        EXPECT_GT(gSystemBuilder->GetQueued(), 0) << "the unlinking waits in the builder";
        mRepeater.reset();
    }
    Deliver();
    EXPECT_FALSE(log.Contains("Can't find"));
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);
    cPollLockGuard lock;
    driver.reset();
}

} // namespace

} // namespace MeteringRepeaterTest
