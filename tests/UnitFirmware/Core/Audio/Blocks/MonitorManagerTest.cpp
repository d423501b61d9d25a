/*
 * Follows a monitor source from the message sent to the manager down to the words recorded for the
 * input, mix and monitor processors, and checks the RTA band coefficients separately. One
 * recording driver stands behind all three processor objects, so a test looks words up by
 * processor and address. A new source silences the level word at once, and the routing and level
 * are written on the fourth tick, so tests must tick four times before reading them. Level and
 * mute need no tick.
 */
#include "UnitFirmware/Core/Audio/Blocks/MonitorManager.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"
#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"
#include "UnitFirmware/Core/Features/RTAControl.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <cmath>

namespace MonitorManagerTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingFDSPDriver;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

constexpr UWORD kSource = PARAMETER_BASE + cMonitorManager::kSource;
constexpr UWORD kLevel = PARAMETER_BASE + cMonitorManager::kLevel;
constexpr UWORD kMute = PARAMETER_BASE + cMonitorManager::kMute;
constexpr UWORD kLevelWord = 12;

/// The monitor over recording processors of a 16-input, 16-zone unit (no channel mapper: its
/// feeds have their own tests).
class MonitorBench : public cBlockTestBench
{
protected:
    // The three processor objects come before Make, which passes their raw pointers to the driver.
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        mInput = std::make_unique<cFPGAInputProc>(&mDSP);
        mMixes = std::make_unique<cFPGAMixProcManager>(&mDSP);
        mMonitor = std::make_unique<cFPGAMonitorProc>(&mDSP);
        Make();
    }
    void TearDown() override { mDriver.reset(); }
    // Also used to rebuild after a restart, once the old driver has been released. Clearing the
    // recorder first means that the words read afterwards come from this build.
    void Make()
    {
        mDSP.Clear();
        cPollLockGuard lock;
        mDriver = std::make_unique<cMonitorManagerDriver>(*mStore, mInput.get(), mMixes.get(), nullptr, mMonitor.get(),
                                                          nullptr, 16, 16);
    }
    cMonitorManager& Manager() { return *mDriver->GetManager(); }
    ULONG Level() const { return mDSP.Word(FDSP_MONITOR_PROCESSOR, kLevelWord); }
    // Looks a word up by its constant number, which ConstantAddress turns into the address. The
    // optional flag tells a word never written since the last Clear from one written as 0.
    ULONG Constant(eFPGAProcessors processor, UWORD constant, bool* written = nullptr) const
    {
        return mDSP.Word(processor, cFPGAAudioProc::ConstantAddress(constant), written);
    }
    // The level word leaves its low four bits zero, so the table value is masked before comparing:
    // 0x12345678 would become 0x12345670.
    static ULONG Coefficient(SWORD level) { return ULONG(GetProgramCoeffLookup().GetCoeffS1d23(level)) & 0xFFFFFFF0; }
    /// Sends a source and ticks n times.
    void Source(const tBytes& payload, int ticks = 0)
    {
        Send(Manager(), kSource, payload, mEditor);
        for (int i = 0; i < ticks; ++i)
            Tick();
    }

    cRecordingFDSPDriver mDSP;
    std::unique_ptr<cFPGAInputProc> mInput;
    std::unique_ptr<cFPGAMixProcManager> mMixes;
    std::unique_ptr<cFPGAMonitorProc> mMonitor;
    std::unique_ptr<cMonitorManagerDriver> mDriver;
};

TEST(MonitorTaps, ListenUnitFieldsAndCodeTables)
{
    // The field is not a plain shift of the channel: 9 gives 0x21 << 4 and 15 gives 0xE1 << 4.
    EXPECT_EQ(nMonitor::ListenUnitField(9), 0x210u);
    EXPECT_EQ(nMonitor::ListenUnitField(0), 0u);
    EXPECT_EQ(nMonitor::ListenUnitField(15), ULONG(0xE1) << 4);
    ULONG code = 0;
    // Zeros fill the points that a table lacks, but 0 is also the real code of point 11 in both
    // tables. The return value, not the code, therefore tells whether a tap exists.
    const ULONG inputCodes[15] = {0, 32, 96, 352, 240, 368, 912, 1376, 1056, 1392, 0, 0, 80, 80, 0};
    const ULONG zoneCodes[15] = {0, 0, 0, 0, 0, 64, 608, 2432, 2288, 0, 2128, 0, 0, 2464, 2528};
    for (ULONG point = 0; point < 15; ++point) {
        const bool input = point != 0 && point != 10 && point != 14;
        EXPECT_EQ(nMonitor::InputTapCode(point, code), input) << point;
        if (input) {
            EXPECT_EQ(code, inputCodes[point]) << point;
        }
        const bool zone = point == 5 || point == 6 || point == 7 || point == 8 || point == 10 || point == 11 ||
                          point == 13 || point == 14;
        EXPECT_EQ(nMonitor::ZoneTapCode(point, code), zone) << point;
        if (zone) {
            EXPECT_EQ(code, zoneCodes[point]) << point;
        }
    }
}

TEST_F(MonitorBench, StartsOffAtItsStoredLevel)
{
    EXPECT_EQ(Manager().GetSource(), cMonitorManager::sSource{});
    EXPECT_EQ(Level(), Coefficient(0));
    Send(Manager(), kLevel, Word(GainToUWORD(-2560)), mEditor);
    Send(Manager(), kMute, {1}, mEditor);
    // The driver goes before the store closes, and the rebuilt one must take level and mute from
    // the stored cells. Muting zeroes the output word but leaves the stored level at -2560.
    mDriver.reset();
    CloseStore();
    OpenStore();
    Make();
    EXPECT_EQ(Manager().GetLevel(), -2560);
    EXPECT_TRUE(Manager().GetMute());
    EXPECT_EQ(Level(), 0u) << "muted";
}

TEST_F(MonitorBench, AnInputTapIsRoutedOnTheFourthTickAfterSilence)
{
    Subscribe(Manager(), mOther, kSource);
    Source({6, 0, 9, 10});
    EXPECT_EQ(Level(), 0u) << "silent at once";
    EXPECT_EQ(Values(mOther, kSource).back(), (tBytes{6, 0, 9, 10}));
    for (int tick = 1; tick <= 3; ++tick) {
        Tick();
        bool written = false;
        Constant(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetListenUnitPtr(0), &written);
        EXPECT_FALSE(written) << tick;
        EXPECT_EQ(Level(), 0u) << tick;
    }
    Tick();
    // Each side has its own unit word, here for channels 9 and 10, while both share the code of
    // input point 6, which is 912.
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetListenUnitPtr(0)), 0x210u);
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetListenUnitPtr(1)), nMonitor::ListenUnitField(10));
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetListenPointPtr(0)), 912u);
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetListenPointPtr(1)), 912u);
    EXPECT_EQ(Level(), Coefficient(0));
    EXPECT_EQ(Manager().GetChangeState(), cMonitorManager::eIdle);
}

TEST_F(MonitorBench, AZoneTapGoesToTheMixProcessor)
{
    // The 1 in the second byte picks the zone table, where point 14 has code 2528; the same point
    // does not exist for inputs.
    Source({14, 1, 2, 3}, 4);
    cFPGAMixProc& mix = *mMixes->GetFPGAMixProc2();
    EXPECT_EQ(Constant(FDSP_MIX_PROCESSOR, mix.GetListenUnitPtr(0)), nMonitor::ListenUnitField(2));
    EXPECT_EQ(Constant(FDSP_MIX_PROCESSOR, mix.GetListenUnitPtr(1)), nMonitor::ListenUnitField(3));
    EXPECT_EQ(Constant(FDSP_MIX_PROCESSOR, mix.GetListenPointPtr(0)), 2528u);
    EXPECT_EQ(Level(), Coefficient(0));
}

TEST_F(MonitorBench, ASecondChangeRestartsTheCountdown)
{
    Source({2, 0, 1, 1}, 2);
    // Five ticks have passed since the first change by the end of this line. Without a restart its
    // route would have been written on the fourth.
    Source({3, 0, 4, 4}, 3);
    EXPECT_EQ(Level(), 0u) << "three ticks after the second change: still silent";
    bool written = false;
    Constant(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetListenPointPtr(0), &written);
    EXPECT_FALSE(written);
    Tick();
    // 352 is the code of point 3, so the second source won; point 2 would have given 96.
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetListenPointPtr(0)), 352u);
    EXPECT_EQ(Level(), Coefficient(0));
}

TEST_F(MonitorBench, TheSameSourceChangesNothingAndIsStillPassedOn)
{
    Subscribe(Manager(), mOther, kSource);
    Source({2, 0, 1, 1}, 4);
    mDSP.Clear();
    Source({2, 0, 1, 1}, 4);
    // No command at all, not even a silenced level, though the subscriber is informed a second
    // time.
    EXPECT_TRUE(mDSP.Commands().empty());
    EXPECT_EQ(Values(mOther, kSource).size(), 2u);
}

TEST_F(MonitorBench, APointAboveFourteenIsReportedAndTheLevelComesBack)
{
    cTraceCapture trace;
    Source({15, 0, 1, 1}, 4);
    EXPECT_TRUE(trace.Stop().contains("Unknown Channel Type"));
    EXPECT_EQ(Manager().GetSource().mType, cMonitorManager::kNoChannelType);
    EXPECT_EQ(Level(), Coefficient(0));
    // A point the type has not: reported, the level restored as well.
    cTraceCapture invalid;
    // Point 10 has a code for zones but none for inputs, so it passes the range check and fails at
    // the lookup.
    Source({10, 0, 1, 1}, 4);
    EXPECT_TRUE(invalid.Stop().contains("Invalid Monitor Select Type"));
    EXPECT_EQ(Level(), Coefficient(0));
}

TEST_F(MonitorBench, ChannelsBeyondTheUnitAndShortSourcesAreRefused)
{
    Subscribe(Manager(), mOther, kSource);
    cTraceCapture trace;
    // Channel 16 is the first one outside a 16-input unit, whose channels run from 0 to 15. The
    // next two lines try a zone channel of 200 and a payload two bytes short.
    Source({2, 0, 16, 1}, 4);
    Source({2, 1, 1, 200}, 4);
    Source({2, 0}, 4);
    const QString text = trace.Stop();
    EXPECT_TRUE(text.contains("refused"));
    EXPECT_TRUE(text.contains("Short message rejected"));
    EXPECT_EQ(Manager().GetSource(), cMonitorManager::sSource{});
    EXPECT_TRUE(Values(mOther, kSource).empty());
    EXPECT_EQ(Level(), Coefficient(0)) << "never silenced";
}

TEST_F(MonitorBench, LevelAndMuteWriteTheWordAndReachNoOtherSubscriber)
{
    Subscribe(Manager(), mOther, kLevel);
    Subscribe(Manager(), mOther, kMute);
    Send(Manager(), kLevel, Word(GainToUWORD(-1280)), mEditor);
    EXPECT_EQ(Level(), Coefficient(-1280));
    Send(Manager(), kMute, {1}, mEditor);
    EXPECT_EQ(Level(), 0u);
    Send(Manager(), kMute, {0}, mEditor);
    // A raw word of 0 means off and gives a zero level word, unlike a gain of 0, which gives
    // Coefficient(0).
    Send(Manager(), kLevel, Word(0), mEditor);
    EXPECT_EQ(Level(), 0u) << "off";
    EXPECT_TRUE(Values(mOther, kLevel).empty());
    EXPECT_TRUE(Values(mOther, kMute).empty());
    // Sync-ups: the level as a gain, the source as one byte 0 while off, else four.
    vntest::cRecordingNetObject late{"Late Client", 8};
    Subscribe(Manager(), late, kLevel, true);
    Subscribe(Manager(), late, kSource, true);
    Source({7, 1, 5, 6}, 4);
    Subscribe(Manager(), mEditor, kSource, true);
    EXPECT_EQ(Values(late, kLevel), std::vector<tBytes>{Word(0)});
    // The front entry is the sync-up sent while the source was off; the later change to point 7
    // reaches this subscriber too, behind it.
    EXPECT_EQ(Values(late, kSource).front(), tBytes{0});
    ASSERT_FALSE(Values(mEditor, kSource).empty());
    EXPECT_EQ(Values(mEditor, kSource).back(), (tBytes{7, 1, 5, 6}));
}

TEST_F(MonitorBench, ClearingTheSourceSilencesAndInformsOneByte)
{
    Subscribe(Manager(), mOther, kSource);
    Manager().ClearAllMonitorSource();
    Deliver();
    EXPECT_TRUE(Values(mOther, kSource).empty()) << "already off";
    Source({2, 0, 1, 1}, 4);
    Manager().ClearAllMonitorSource();
    Deliver();
    EXPECT_EQ(Level(), 0u);
    EXPECT_EQ(Values(mOther, kSource).back(), tBytes{0});
    // With no source left to route, the countdown still runs and restores the level on the fourth
    // tick.
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(Level(), Coefficient(0));
}

TEST(RTAControl, EveryBandIsWrittenToBothOfItsBlocks)
{
    cRecordingFDSPDriver dsp;
    cFPGAMonitorProc monitor(&dsp);
    // Cleared after the constructor, so the 64 commands counted are those of InitaliseRTA: 32
    // bands, each written to two blocks.
    dsp.Clear();
    cRTAControl::InitaliseRTA(&monitor);
    ASSERT_EQ(dsp.Commands().size(), 64u);
    auto words = [&](UBYTE block, UBYTE band) {
        std::vector<ULONG> five;
        for (int i = 0; i < 5; ++i)
            five.push_back(
                dsp.Word(FDSP_MONITOR_PROCESSOR, UWORD(cFPGAMonitorProc::GetRTABandCoefBaseAddress(block, band) + i)));
        return five;
    };
    // Band 0's first word: -b0 at 2^30 plus 127, its low four bits replaced by 1.
    const ULONG first = (ULONG(std::int32_t(std::trunc(-0.000225638 * 1073741824.0) + 127)) & 0xFFFFFFF0) | 1;
    EXPECT_EQ(words(0, 0)[0], first);
    EXPECT_EQ(words(0, 0)[1], 0u);
    EXPECT_EQ(words(0, 0)[2], ULONG(std::int32_t(std::trunc(0.000225638 * 1073741824.0) + 127)) & 0xFFFFFFF0);
    EXPECT_EQ(words(0, 0), words(2, 0));
    // Band 17 (1 kHz) in blocks 1 and 3; bands 30 and 31 identical.
    EXPECT_EQ(words(1, 1), words(3, 1));
    EXPECT_EQ(words(1, 14), words(1, 15));
    // Guards the line above: neighbouring bands do differ, so the match of the top two is not the
    // result of one value written everywhere.
    EXPECT_NE(words(1, 13), words(1, 14));
    EXPECT_EQ(cFPGAMonitorProc::GetRTABandCoefBaseAddress(1, 15), 256 + 75 + 14);
}

} // namespace

} // namespace MonitorManagerTest
