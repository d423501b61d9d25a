// The input trim: its coefficient words against the gain table's own formula, gain
// compensation on a running trim, mute, the status and tracking messages, the cells across a
// restart, the input driver's report to its channel, and a stereo pair's right trim following
// the left one through the links the audio core makes.
#include "UnitFirmware/Core/Audio/Inputs/DigitalAttenuator.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Audio/Inputs/InputDigitalAttenuatorDriver.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <cmath>

namespace DigitalAttenuatorTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::cRecordingFDSPDriver;
using vntest::tBytes;
using vntest::Word;

constexpr UWORD kTrim = PARAMETER_BASE + cDigitalAttenuator::kTrim;
constexpr UWORD kPolarity = PARAMETER_BASE + cDigitalAttenuator::kPolarity;
constexpr UWORD kMute = PARAMETER_BASE + cDigitalAttenuator::kMute;
constexpr UWORD kCompensation = PARAMETER_BASE + cDigitalAttenuator::kCompensation;
constexpr UWORD kDelta = cDigitalAttenuator::kCompensationDeltaCommand;
constexpr ULONG kZerodB = 0x0404DE60;
constexpr ULONG kMutedWord = 0x60;

/// The word the trim table gives, worked out here from the table's definition: 1460 entries
/// from +18 dB down toward -128 dB at 2^28, looked up 12.04 dB below the trim, 0 dB within
/// 0.2 dB, negated for inverted polarity, low four bits cleared.
ULONG ReferenceWord(int gain, bool inverted)
{
    if (gain != -32767 && gain >= -51 && gain <= 51)
        gain = 0;
    const long long shifted = gain - 3082LL;
    if (shifted == -32767)
        return 0;
    long long index = (shifted - 4608) * 1460 / -37376;
    index = index < 1 ? 0 : index >= 1460 ? 1459 : index;
    const SWORD step = SWORD(4608 + (index * -37376) / 1460);
    const auto entry = SLONG(std::trunc(std::pow(10.0, step / 5120.0) * 268435456.0));
    const ULONG word = inverted ? ULONG(0u - ULONG(entry)) : ULONG(entry);
    return word & 0xFFFFFFF0u;
}

/// A channel that counts the trim changes its attenuator reports.
class cCountingChannel : public cInputAttenuationListener
{
public:
    void NewAttenuation() override { ++mReports; }
    int mReports = 0;
};

class DigitalAttenuatorBench : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        mProc = std::make_unique<cFPGAInputProc>(&mDsp);
    }
    void TearDown() override { mDrivers.clear(); }

    cInputDigitalAttenuatorDriver& Make(UBYTE channel, bool reset = false)
    {
        mDrivers.push_back(MakeNetObject<cInputDigitalAttenuatorDriver>(
            nDigitalAttenuatorNames::InputChannel(channel + 1).c_str(), *mStore, mProc.get(),
            cFPGAInputProc::GetChannelBaseAddress(channel), &mChannel, reset));
        Deliver();
        return *mDrivers.back();
    }
    cDigitalAttenuator& Trim(size_t i = 0) { return *mDrivers.at(i)->GetAttenuator(); }
    ULONG WordAt(UBYTE channel, bool* written = nullptr) const
    {
        return mDsp.Word(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetInputTrimCoefficientAddress(channel), written);
    }
    int WordWrites(UBYTE channel) const
    {
        int writes = 0;
        for (const auto& call : mDsp.Commands())
            writes += call.mAddress == cFPGAInputProc::GetInputTrimCoefficientAddress(channel) ? 1 : 0;
        return writes;
    }
    std::vector<SWORD> TrimsHeard() const
    {
        std::vector<SWORD> trims;
        for (const tBytes& value : Values(mEditor, kTrim))
            trims.push_back(UWORDToGain(UWORD(value.at(0) << 8 | value.at(1))));
        return trims;
    }

    cRecordingEventLogger mLog;
    cRecordingFDSPDriver mDsp;
    std::unique_ptr<cFPGAInputProc> mProc;
    cCountingChannel mChannel;
    std::vector<tNetObjectPtr<cInputDigitalAttenuatorDriver>> mDrivers;
};

// ---- Coefficient words ----

struct sWordCase
{
    const char* name;
    SWORD gain;
    bool inverted;
    ULONG word;
};

void PrintTo(const sWordCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttenuatorWords : public ::testing::TestWithParam<sWordCase>
{
};

TEST_P(AttenuatorWords, TheWordOfAState)
{
    const sWordCase& c = GetParam();
    EXPECT_EQ(cDigitalAttenuatorDriver::Coefficient(c.gain, c.inverted), c.word);
}

INSTANTIATE_TEST_SUITE_P(Table, AttenuatorWords,
                         ::testing::Values(sWordCase{"0 dB", 0, false, kZerodB},
                                           sWordCase{"+24 dB", 6144, false, 0x3FB27830},
                                           sWordCase{"-24 dB", -6144, false, 0x0040EAC0},
                                           sWordCase{"muted (off)", -32767, false, kMutedWord},
                                           sWordCase{"+0.15 dB is 0 dB", 38, false, kZerodB},
                                           sWordCase{"-0.2 dB is 0 dB", -51, false, kZerodB},
                                           // The entry is negated before its low bits are cleared.
                                           sWordCase{"0 dB inverted", 0, true, 0xFBFB2190},
                                           sWordCase{"muted and inverted", -32767, true, 0xFFFFFF90},
                                           // At -116 dB the lookup lands exactly on off (the only gain that does).
                                           sWordCase{"-115.96 dB: off after the headroom", -29685, false, 0}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(AttenuatorWordSweep, EveryGainAndPolarityMatchesTheTable)
{
    int checked = 0;
    for (int gain = -32767; gain <= 32767; gain += 7) {
        for (bool inverted : {false, true}) {
            ASSERT_EQ(cDigitalAttenuatorDriver::Coefficient(SWORD(gain), inverted), ReferenceWord(gain, inverted))
                << gain << (inverted ? " inverted" : "");
            ++checked;
        }
    }
    EXPECT_GT(checked, 18000);
    EXPECT_NE(cDigitalAttenuatorDriver::Coefficient(54, false), kZerodB) << "+0.21 dB is not snapped";
}

// ---- Parameters, mute and the channel's report ----

TEST_F(DigitalAttenuatorBench, AFreshTrimWritesZerodBAndWritesFollowTheState)
{
    Make(5);
    EXPECT_EQ(WordAt(5), kZerodB);
    Subscribe(Trim(), mEditor, kTrim);

    Send(Trim(), kTrim, Word(GainToUWORD(-1536)), mOther);
    EXPECT_EQ(WordAt(5), cDigitalAttenuatorDriver::Coefficient(-1536, false));
    Send(Trim(), kPolarity, {7}, mOther); // any byte but 0 inverts
    EXPECT_TRUE(Trim().IsInverted());
    EXPECT_EQ(WordAt(5), cDigitalAttenuatorDriver::Coefficient(-1536, true));

    // Muted: the muted word (of the inverted polarity); a trim change while muted is kept but
    // not written.
    Send(Trim(), kMute, {1}, mOther);
    EXPECT_EQ(WordAt(5), cDigitalAttenuatorDriver::Coefficient(-32767, true));
    const int writes = WordWrites(5);
    Send(Trim(), kTrim, Word(GainToUWORD(768)), mOther);
    Send(Trim(), kPolarity, {0}, mOther);
    EXPECT_EQ(WordWrites(5), writes);
    // Unmuted: the trim's word again, with the polarity as it is now.
    Send(Trim(), kMute, {0}, mOther);
    EXPECT_EQ(WordAt(5), cDigitalAttenuatorDriver::Coefficient(768, false));
    // The compensation switch writes nothing.
    const int beforeSwitch = WordWrites(5);
    Send(Trim(), kCompensation, {1}, mOther);
    EXPECT_EQ(WordWrites(5), beforeSwitch);
    EXPECT_TRUE(Trim().IsCompensating());

    // Writes are passed on to the other subscribers; the channel hears each trim write.
    EXPECT_EQ(TrimsHeard(), (std::vector<SWORD>{-1536, 768}));
    EXPECT_EQ(mChannel.mReports, 2);
}

// A MIDI trim is stored, written and informed, but is not reported back to the channel (which
// would send it out over MIDI again) and does not count as a change for scene tracking.
TEST_F(DigitalAttenuatorBench, AMIDITrimIsInformedButNotReportedToTheChannel)
{
    cInputDigitalAttenuatorDriver& driver = Make(0);
    Subscribe(Trim(), mEditor, kTrim);
    Send(Trim(), M_CURRENT_STORE_TRACKING_CHANGES, {1}, mEditor);
    driver.MIDITrim(GainToUWORD(-2560));
    Deliver();
    EXPECT_EQ(Trim().GetTrim(), -2560);
    EXPECT_EQ(driver.GetTrim(), GainToUWORD(-2560));
    EXPECT_EQ(WordAt(0), cDigitalAttenuatorDriver::Coefficient(-2560, false));
    EXPECT_EQ(TrimsHeard(), (std::vector<SWORD>{-2560}));
    EXPECT_EQ(mChannel.mReports, 0);
    EXPECT_FALSE(Trim().IsChangedSinceTracking());
}

// ---- Gain compensation ----

struct sCompensationCase
{
    const char* name;
    SWORD startTrim;
    bool compensating;
    std::vector<SWORD> steps; // previous minus new preamp gain, 1/256 dB
    std::vector<SWORD> heard; // the trims informed, one per step that acts
    SWORD finalTrim;
};

void PrintTo(const sCompensationCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttenuatorCompensation : public DigitalAttenuatorBench, public ::testing::WithParamInterface<sCompensationCase>
{
};

TEST_P(AttenuatorCompensation, TheTrimFollowsThePreampSteps)
{
    const sCompensationCase& c = GetParam();
    Make(3);
    Send(Trim(), kTrim, Word(GainToUWORD(c.startTrim)), mOther);
    Send(Trim(), kCompensation, {UBYTE(c.compensating)}, mOther);
    Subscribe(Trim(), mEditor, kTrim);
    const int reportsBefore = mChannel.mReports;
    for (SWORD step : c.steps)
        Send(Trim(), kDelta, Word(UWORD(step)), mOther);
    EXPECT_EQ(TrimsHeard(), c.heard);
    EXPECT_EQ(Trim().GetTrim(), c.finalTrim);
    EXPECT_EQ(WordAt(3), cDigitalAttenuatorDriver::Coefficient(c.finalTrim, false));
    EXPECT_EQ(mChannel.mReports, reportsBefore) << "compensation is no trim write of the channel";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AttenuatorCompensation,
    ::testing::Values(
        sCompensationCase{"a 3 dB rise lowers the trim by 3 dB", 0, true, {-768}, {-768}, -768},
        sCompensationCase{"off: nothing changes, nothing is informed", 0, false, {-768, 1536}, {}, 0},
        sCompensationCase{
            "clamped at -24 dB, then back by the running trim", -5888, true, {-768, 768}, {-6144, -5888}, -5888},
        sCompensationCase{"clamped at +24 dB, then back", 5888, true, {768, 768, -768}, {6144, 6144, 6144}, 6144},
        // A cut of -125 dB stepped down another 60 dB must not wrap round to a boost.
        sCompensationCase{"a running trim far below stays a cut", -32000, true, {-15360, 0}, {-6144, -6144}, -6144}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- Status and tracking ----

TEST_F(DigitalAttenuatorBench, StatusRepliesAndAnEqualStatusCountsAsAChange)
{
    Make(1);
    Send(Trim(), kTrim, Word(GainToUWORD(-300)), mOther);
    Send(Trim(), kPolarity, {1}, mOther);
    Send(Trim(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    const std::vector<tBytes> replies = Values(mEditor, M_REPLY_OK);
    ASSERT_EQ(replies.size(), 1u);
    const UWORD raw = UWORD(SWORD(-300));
    // Version, raw trim, polarity, mute, and two bytes that carry nothing and go out as zeros
    // (under AddressSanitizer a new reply buffer is filled with 0xBE, so unwritten bytes show).
    EXPECT_EQ(replies[0], (tBytes{1, UBYTE(raw >> 8), UBYTE(raw), 1, 0, 0, 0}));

    Subscribe(Trim(), mEditor, kTrim);
    Send(Trim(), M_CURRENT_STORE_TRACKING_CHANGES, {1}, mEditor);
    Send(Trim(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(mEditor.CountReceived(M_REPLY_FAIL), 1) << "tracking, and nothing changed";

    // The same state again: nothing informed, but the scene sees a change.
    Send(Trim(), M_ALL_SET_CURRENT_STORE, replies[0], mEditor);
    EXPECT_TRUE(TrimsHeard().empty());
    Send(Trim(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(mEditor.CountReceived(M_REPLY_FAIL), 1);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK).size(), 2u);

    // A new state: stored, written and informed in full.
    Send(Trim(), M_ALL_SET_CURRENT_STORE, {1, 0x02, 0x00, 0, 1, 0xEE, 0xEE}, mEditor);
    EXPECT_EQ(Trim().GetTrim(), 512);
    EXPECT_TRUE(Trim().IsMuted());
    EXPECT_EQ(WordAt(1), kMutedWord);
    EXPECT_EQ(Methods(mEditor).back(), kTrim);
    EXPECT_EQ(TrimsHeard(), (std::vector<SWORD>{512}));
}

struct sRefusedStatusCase
{
    const char* name;
    UWORD method;
    tBytes block;
    bool recallSafe;
    const char* report; // "" for none
};

void PrintTo(const sRefusedStatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttenuatorRefusedStatus : public DigitalAttenuatorBench, public ::testing::WithParamInterface<sRefusedStatusCase>
{
};

TEST_P(AttenuatorRefusedStatus, NothingChanges)
{
    const sRefusedStatusCase& c = GetParam();
    cInputDigitalAttenuatorDriver& driver = Make(2);
    driver.SetRecallFilter(c.recallSafe);
    Send(Trim(), c.method, c.block, mEditor);
    EXPECT_EQ(Trim().GetTrim(), 0);
    EXPECT_FALSE(Trim().IsMuted());
    EXPECT_EQ(WordAt(2), kZerodB);
    if (*c.report) {
        EXPECT_TRUE(mLog.Contains(c.report)) << c.report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AttenuatorRefusedStatus,
    ::testing::Values(
        sRefusedStatusCase{
            "another version", M_ALL_SET_CURRENT_STORE, {2, 0x02, 0, 0, 1, 0, 0}, false, "Mismatched version numbers"},
        sRefusedStatusCase{"a short block", M_ALL_SET_CURRENT_STORE, {1, 0x02, 0, 0, 1}, false, "Short message"},
        sRefusedStatusCase{"an empty block", M_ALL_SET_CURRENT_STORE, {}, false, "Short message"},
        sRefusedStatusCase{
            "a recall of a safe trim", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 0x02, 0, 0, 1, 0, 0}, true, ""},
        sRefusedStatusCase{"a short trim write", kTrim, {0x02}, false, "Short message"},
        sRefusedStatusCase{"a short compensation step", kDelta, {0x02}, false, "Short message"}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- Defaults and cells ----

TEST_F(DigitalAttenuatorBench, DefaultsKeepTheSwitchAndResetClearsIt)
{
    cInputDigitalAttenuatorDriver& driver = Make(4);
    Send(Trim(), kTrim, Word(GainToUWORD(1000)), mOther);
    Send(Trim(), kPolarity, {1}, mOther);
    Send(Trim(), kMute, {1}, mOther);
    Send(Trim(), kCompensation, {1}, mOther);
    Subscribe(Trim(), mEditor, kTrim);
    Subscribe(Trim(), mEditor, kPolarity);
    Subscribe(Trim(), mEditor, kMute);
    Subscribe(Trim(), mEditor, kCompensation);

    Send(Trim(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Trim().GetTrim(), 0);
    EXPECT_FALSE(Trim().IsInverted());
    EXPECT_FALSE(Trim().IsMuted());
    EXPECT_TRUE(Trim().IsCompensating());
    EXPECT_EQ(WordAt(4), kZerodB);
    EXPECT_EQ(Methods(mEditor), (std::vector<UWORD>{kTrim, kPolarity, kMute, kCompensation}));
    EXPECT_EQ(Values(mEditor, kCompensation).back(), tBytes{1});

    driver.Reset();
    Deliver();
    EXPECT_FALSE(Trim().IsCompensating());
    EXPECT_EQ(Values(mEditor, kCompensation).back(), tBytes{0});
}

TEST_F(DigitalAttenuatorBench, TheSettingsSurviveARestartUnlessReset)
{
    Make(6);
    Send(Trim(), kTrim, Word(GainToUWORD(-2000)), mOther);
    Send(Trim(), kPolarity, {1}, mOther);
    Send(Trim(), kCompensation, {1}, mOther);
    const std::vector<UBYTE> sentinel{UBYTE(cDigitalAttenuator::SENTINEL_BEGINNING & 0xFF),
                                      UBYTE(cDigitalAttenuator::SENTINEL_BEGINNING >> 8)};
    mDrivers.clear();
    CloseStore();
    // Start sentinel, trim, polarity, mute, compensation, end sentinel: 9 bytes in this order.
    const UWORD trim = UWORD(SWORD(-2000));
    EXPECT_EQ(FileBytes(0, 9),
              (tBytes{sentinel[0], sentinel[1], UBYTE(trim), UBYTE(trim >> 8), 1, 0, 1,
                      UBYTE(cDigitalAttenuator::SENTINEL_END & 0xFF), UBYTE(cDigitalAttenuator::SENTINEL_END >> 8)}));

    OpenStore();
    mDsp.Clear();
    Make(6);
    EXPECT_EQ(Trim().GetTrim(), -2000);
    EXPECT_EQ(Trim().GetRunningTrim(), -2000);
    EXPECT_TRUE(Trim().IsInverted());
    EXPECT_TRUE(Trim().IsCompensating());
    EXPECT_EQ(WordAt(6), cDigitalAttenuatorDriver::Coefficient(-2000, true)) << "the stored state is written";

    mDrivers.clear();
    CloseStore();
    OpenStore();
    Make(6, true);
    EXPECT_EQ(Trim().GetTrim(), 0);
    EXPECT_FALSE(Trim().IsInverted());
    EXPECT_FALSE(Trim().IsCompensating());
    EXPECT_EQ(WordAt(6), kZerodB);
}

// ---- Stereo pairs ----

// The audio core links a stereo pair's right trim to the left one: trim, polarity, mute and
// the compensation switch follow (each also written to the right channel's own word); removing
// the links leaves the right trim on its own again.
TEST_F(DigitalAttenuatorBench, TheRightTrimOfAPairFollowsTheLeftOne)
{
    Make(0);
    Make(1);
    cAudioCoreDM::LinkInputDattens(0, false);
    Deliver();
    Send(Trim(0), kTrim, Word(GainToUWORD(-1024)), mEditor);
    Send(Trim(0), kPolarity, {1}, mEditor);
    Send(Trim(0), kCompensation, {1}, mEditor);
    EXPECT_EQ(Trim(1).GetTrim(), -1024);
    EXPECT_TRUE(Trim(1).IsInverted());
    EXPECT_TRUE(Trim(1).IsCompensating());
    EXPECT_EQ(WordAt(1), cDigitalAttenuatorDriver::Coefficient(-1024, true));
    Send(Trim(0), kMute, {1}, mEditor);
    EXPECT_EQ(WordAt(1), cDigitalAttenuatorDriver::Coefficient(-32767, true));
    // The right channel hears the synced trim of the link, then both hear the trim write.
    EXPECT_EQ(mChannel.mReports, 3);

    cAudioCoreDM::LinkInputDattens(0, true);
    Deliver();
    Send(Trim(0), kTrim, Word(GainToUWORD(256)), mEditor);
    EXPECT_EQ(Trim(0).GetTrim(), 256);
    EXPECT_EQ(Trim(1).GetTrim(), -1024);
}

} // namespace

} // namespace DigitalAttenuatorTest
