#include "UnitFirmware/Core/Audio/Blocks/ParametricEQIntermediate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/EqTestSupport.h"

#include <cmath>
#include <string>

namespace ParametricEQIntermediateTest {
namespace {

using namespace vntest;
using eGroup = cParametricEqIntermediate::eBandGroup;

constexpr UWORD kBase = 0x100;
// An eight-band block fills 8 * 5 = 40 words, 0x100 to 0x127, so the partner at 0x200 does not
// overlap it.
constexpr UWORD kPartnerBase = 0x200;
constexpr const char* kBlockName = "Parametric EQ, Zone 01";
constexpr const char* kPartnerName = "Parametric EQ, Zone 02";
constexpr const char* kIntermediateName = "Parametric EQ, Zone Channel 01 - Intermediate";

// Builds the payload of a range announcement: both limits as big-endian words, then a zero byte.
// Range(128, 1536) gives 00 80 06 00 00.
tBytes Range(UWORD lowest, UWORD highest)
{
    return {UBYTE(lowest >> 8), UBYTE(lowest), UBYTE(highest >> 8), UBYTE(highest), 0};
}

class ParametricEqIntermediateBench : public cBlockTestBench
{
protected:
    void TearDown() override
    {
        mIntermediate.reset();
        mBlocks.clear();
    }

    // Adds a block at its own base address and delivers the pending messages. The vector holds
    // pointers, so a reference returned earlier stays valid when a second block is added.
    cParametricEQ& MakeBlock(const char* name = kBlockName, UWORD base = kBase, UBYTE bands = 8)
    {
        mBlocks.push_back(MakeNetObject<cParametricEQDriver>(name, bands, *mStore, 1.0, 1.0 / 96000.0, 96000.0,
                                                             SLONG(0x10000000), base, &mProc, false, true, false, 0,
                                                             0));
        Deliver();
        return *mBlocks.back()->GetParametricEQ();
    }
    cParametricEQ& Block(size_t i = 0) { return *mBlocks.at(i)->GetParametricEQ(); }
    cParametricEqIntermediate& MakeIntermediate(const char* src = kBlockName, const char* src2 = nullptr,
                                                UBYTE bands = 8)
    {
        mIntermediate = MakeNetObject<cParametricEqIntermediate>(kIntermediateName, bands, src, src2, 1.0, true, false,
                                                                 96000.0, 1.0 / 96000.0, SLONG(0x10000000));
        Deliver();
        return *mIntermediate;
    }
    /// A mono zone: block and intermediate, linked and synced.
    cParametricEqIntermediate& MakeMono()
    {
        MakeBlock();
        return MakeIntermediate();
    }
    UWORD Method(eGroup group, UBYTE band) const { return mIntermediate->BandMethod(group, band); }
    /// A client's change of band's parameter.
    void Client(eGroup group, UBYTE band, const tBytes& payload)
    {
        // mEditor is the sender, so tests that watch for the result subscribe mOther: a sender
        // does not get its own change back.
        Send(*mIntermediate, Method(group, band), payload, mEditor);
    }
    void ClientWord(eGroup group, UBYTE band, UWORD value) { Client(group, band, Word(value)); }
    void ClientByte(eGroup group, UBYTE band, UBYTE value) { Client(group, band, {value}); }

    cRecordingFDSPDriver mDsp;
    // The processor is built on the driver's address and the blocks on the processor's, so this
    // order of declaration lets each outlive its users.
    cEqMixProc mProc{&mDsp};
    std::vector<tNetObjectPtr<cParametricEQDriver>> mBlocks;
    tNetObjectPtr<cParametricEqIntermediate> mIntermediate;
};

// ---------------------------------------------------------------------------------------------
// A client change through the band set to the processor's words

struct sPoint
{
    double hz; // 0: the band's own frequency
    double dB;
    double tolerance;
};

struct sClientCase
{
    // Printed by PrintTo when a case fails. The test name uses the case index instead, because
    // GoogleTest names cannot hold spaces or signs.
    const char* name;
    UBYTE type;
    SWORD gain; // sent as its gain code
    UWORD frequency;
    UWORD q;
    // The gain expected after limiting, in 1/256 dB: a sent 5120 (20 dB) is stored as 3840 (15
    // dB).
    SWORD storedGain;
    std::vector<sPoint> points;
};

void PrintTo(const sClientCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClientChange : public ParametricEqIntermediateBench, public ::testing::WithParamInterface<sClientCase>
{
};

// Sends type, frequency, Q and gain of band 3 in turn, then checks the band set passed on, the
// words written and the response computed from them. Frequency and Q must come back exactly as
// sent even where the filter is computed with a limited value; the gain is limited in the stored
// setting too.
TEST_P(ClientChange, ReachesTheProcessorAsOneBiquad)
{
    const sClientCase& c = GetParam();
    MakeMono();
    Subscribe(Block(), mOther, PARAMETER_BASE + cParametricEQ::kBandSet);
    cTraceCapture trace;
    ClientByte(eGroup::eType, 3, c.type);
    ClientWord(eGroup::eFrequency, 3, c.frequency);
    ClientWord(eGroup::eQ, 3, c.q);
    // Clearing before the fourth change leaves just its write in the command list, while mOther
    // still counts all four band sets.
    mDsp.Clear();
    ClientWord(eGroup::eGain, 3, GainToUWORD(c.gain));
    // No coefficient was infinite, NaN or out of the word's range.
    EXPECT_FALSE(trace.Stop().contains("Biquad coefficient"));

    // One band set per change, each passed on by the block; the last one wrote one biquad.
    const auto sets = Values(mOther, PARAMETER_BASE + cParametricEQ::kBandSet);
    ASSERT_EQ(sets.size(), 4u);
    UBYTE number = 0;
    const sEqBand sent = ReadBandSet(sets.back(), &number);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(sent.mGain, c.storedGain);
    EXPECT_EQ(sent.mFrequency, c.frequency);
    EXPECT_EQ(sent.mQ, c.q);
    EXPECT_EQ(sent.mType, c.type);
    EXPECT_TRUE(SameBand(Block().GetBand(3), sent));
    ASSERT_EQ(mDsp.Commands().size(), 1u);
    // Each band takes five consecutive words, so band 3 starts at 3 * 5 = 15.
    EXPECT_EQ(mDsp.Commands()[0].mAddress, kBase + 15);

    // The processor holds the sent words in its order, low nibbles cleared, the first marked.
    const auto mask = [](SLONG word) { return ULONG(word) & 0xFFFFFFF0u; };
    EXPECT_EQ(mDsp.Commands()[0].mWords,
              (std::vector<ULONG>{mask(sent.mWords[2]) | 1u, mask(sent.mWords[1]), mask(sent.mWords[0]),
                                  mask(sent.mWords[4]), mask(sent.mWords[3])}));

    // The response of the sent section.
    const sSection section = SectionSent(sent.mWords);
    for (double word : {section.b0, section.b1, section.b2, section.na1, section.na2})
        EXPECT_TRUE(std::isfinite(word) && std::fabs(word) < 8.0);
    EXPECT_TRUE(section.IsStable());
    for (const sPoint& point : c.points) {
        // Cases computed at another frequency than the one sent give explicit points instead of 0,
        // such as 40 Hz for a sent 20 Hz.
        const double hz = point.hz > 0 ? point.hz : UWORDToFreq(c.frequency);
        EXPECT_NEAR(ChainDb({section}, hz), point.dB, point.tolerance) << hz << " Hz";
    }
}

// Frequency codes are logarithmic, about 15308 to the decade: 20 Hz lies 1.699 decades below 1
// kHz, so its code is 36707 - 26008 = 10699.
const UWORD k1kHz = 36707;
const UWORD k100Hz = 21398;

// The blocks run at 96 kHz, so half the rate is 48 kHz, and the 47040 Hz point is 0.98 * 48000.
// Wide tolerances accept a span rather than a value: -80 with 40 takes -120 to -40 dB for the
// notch, and -150 with 150 takes -300 to 0 dB.
INSTANTIATE_TEST_SUITE_P(
    ParametricEqIntermediate, ClientChange,
    ::testing::Values(
        sClientCase{"bell +6 dB", nPEQ::PEQ_BELL, 1536, k1kHz, 512, 1536, {{0, 6.0, 0.01}, {20, 0.0, 0.05}}},
        sClientCase{"+20 dB is held at +15 dB", nPEQ::PEQ_BELL, 5120, k1kHz, 512, 3840, {{0, 15.0, 0.01}}},
        sClientCase{"-20 dB is held at -15 dB", nPEQ::PEQ_BELL, -5120, k1kHz, 512, -3840, {{0, -15.0, 0.01}}},
        sClientCase{"Butterworth high-pass",
                    nPEQ::PEQ_HPASS_BUTT_12,
                    0,
                    k1kHz,
                    512,
                    0,
                    {{0, -3.0103, 0.01}, {100, -40.0, 0.1}, {10000, 0.0, 0.05}}},
        // The low-pass Butterworth types have a 40 Hz floor.
        sClientCase{"low-pass at 20 Hz works at 40 Hz",
                    nPEQ::PEQ_LPASS_BUTT_12,
                    0,
                    10699,
                    512,
                    0,
                    {{40, -3.0103, 0.05}, {20, -0.26, 0.05}}},
        // The notch's Q is its width index: 0 is the narrowest, not a fault.
        sClientCase{"notch of width 0", nPEQ::PEQ_NOTCH, 0, k1kHz, 0, 0, {{0, -80.0, 40.0}, {3000, 0.0, 0.05}}},
        // A Q of 0 would divide by zero: the band is computed with the smallest Q step instead.
        sClientCase{"bell with Q 0", nPEQ::PEQ_BELL, 1536, k1kHz, 0, 1536, {{0, 6.0, 0.01}}},
        // Code 65535 is 76 kHz, above half the sample rate: computed just below it instead.
        sClientCase{"frequency beyond half the sample rate",
                    nPEQ::PEQ_BELL,
                    1536,
                    65535,
                    512,
                    1536,
                    {{47040, 6.0, 0.05}, {100, 0.0, 0.05}}},
        sClientCase{"high-pass beyond half the sample rate",
                    nPEQ::PEQ_HPASS_BUTT_24,
                    0,
                    65535,
                    512,
                    0,
                    {{1000, -150.0, 150.0}}},
        // Just above half the sample rate the pre-warped frequency turns negative: an unstable section.
        sClientCase{"low-pass just beyond half the sample rate",
                    nPEQ::PEQ_LPASS_BUTT_24,
                    0,
                    62500,
                    512,
                    0,
                    {{1000, 0.0, 0.05}}}),
    [](const auto& info) { return std::to_string(info.index); });

// Both clients subscribe to the parameter that the editor changes. The other client receives the
// new value once, the editor receives no echo, and the block stores the change.
TEST_F(ParametricEqIntermediateBench, ClientChangesArePassedOnNeverBack)
{
    cParametricEqIntermediate& intermediate = MakeMono();
    const UWORD gain = Method(eGroup::eGain, 0);
    Subscribe(intermediate, mEditor, gain);
    Subscribe(intermediate, mOther, gain);
    ClientWord(eGroup::eGain, 0, 0x8400);
    EXPECT_EQ(Values(mOther, gain), (std::vector<tBytes>{Word(0x8400)}));
    EXPECT_TRUE(Values(mEditor, gain).empty());
    EXPECT_EQ(Block().GetBand(0).mGain, UWORDToGain(0x8400));
}

// One client change has to reach both blocks with identical settings and words. Band 5 starts at 5
// * 5 = 25, so the loop compares words 25 to 29 from each base.
TEST_F(ParametricEqIntermediateBench, StereoPairGetsTheSameWordsAndBypass)
{
    MakeBlock();
    MakeBlock(kPartnerName, kPartnerBase);
    MakeIntermediate(kBlockName, kPartnerName);
    ClientByte(eGroup::eType, 5, nPEQ::PEQ_BELL_CONSTANT_Q);
    ClientWord(eGroup::eGain, 5, GainToUWORD(-1000));
    EXPECT_TRUE(SameBand(Block(0).GetBand(5), Block(1).GetBand(5)));
    EXPECT_EQ(Block(1).GetBand(5).mGain, -1000);
    for (UWORD offset = 0; offset < 5; ++offset)
        EXPECT_EQ(mDsp.Word(FDSP_MIX_PROCESSOR, UWORD(kBase + 25 + offset)),
                  mDsp.Word(FDSP_MIX_PROCESSOR, UWORD(kPartnerBase + 25 + offset)));
    Send(*mIntermediate, cParametricEqIntermediate::kClientBypass, {1}, mEditor);
    EXPECT_TRUE(Block(0).GetBypass());
    EXPECT_TRUE(Block(1).GetBypass());
}

// Until a bypass message with a value comes from the block, client changes are dropped: they are
// neither sent on nor kept in the band copy. That message syncs the intermediate and is shown to
// subscribed clients, and from then on the same gain change is forwarded.
TEST_F(ParametricEqIntermediateBench, IgnoresClientsUntilTheBlocksBypassArrives)
{
    // A stand-in block answers the sync-ups without a value, so the intermediate stays unsynced.
    cRecordingNetObject block("Stand-in EQ", 3);
    {
        cTraceCapture trace;
        MakeIntermediate("Stand-in EQ");
        EXPECT_TRUE(trace.Stop().contains("Short message rejected"));
    }
    EXPECT_FALSE(mIntermediate->IsSynced());
    ClientWord(eGroup::eGain, 1, 0x8400);
    Send(*mIntermediate, cParametricEqIntermediate::kClientBypass, {1}, mEditor);
    EXPECT_TRUE(Values(block, PARAMETER_BASE + cParametricEQ::kBandSet).empty());
    EXPECT_TRUE(Values(block, PARAMETER_BASE + cParametricEQ::kBypass).empty());
    EXPECT_EQ(mIntermediate->GetBandCopy(1).mGain, 0);

    Subscribe(*mIntermediate, mOther, cParametricEqIntermediate::kClientBypass);
    Send(*mIntermediate, PARAMETER_BASE + cParametricEQ::kBypass, {0}, block);
    EXPECT_TRUE(mIntermediate->IsSynced());
    EXPECT_EQ(Values(mOther, cParametricEqIntermediate::kClientBypass), (std::vector<tBytes>{{0}}));
    ClientWord(eGroup::eGain, 1, 0x8400);
    const auto sets = Values(block, PARAMETER_BASE + cParametricEQ::kBandSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(ReadBandSet(sets[0]).mGain, UWORDToGain(0x8400));
    mIntermediate.reset();
}

// Compares words, settings and response before, during and after a bypass. Bands 3, 6 and 2 stand
// for a boosted band, a steep filter and a band with its own bypass; switching the bypass on must
// write one biquad for each of the eight bands.
TEST_F(ParametricEqIntermediateBench, BypassSendsFlatBandsAndKeepsTheSettings)
{
    MakeMono();
    ClientWord(eGroup::eGain, 3, GainToUWORD(1536));
    ClientByte(eGroup::eType, 6, nPEQ::PEQ_HPASS_BUTT_24);
    ClientByte(eGroup::eBandBypass, 2, 1);
    const std::vector<sSection> before = ChainAt(mDsp, kBase);
    std::vector<ULONG> words;
    for (UWORD address = kBase; address < kBase + 40; ++address)
        words.push_back(mDsp.Word(FDSP_MIX_PROCESSOR, address));
    // Guards the later comparison: unless the chain clearly shapes the response first, a flat one
    // during bypass would prove nothing.
    EXPECT_LT(ChainDb(before, 800.0), -10.0);
    const tBytes settings = [&] {
        tBytes all;
        for (UBYTE band = 0; band < 8; ++band) {
            const tBytes record = Record(Block().GetBand(band));
            // Skips the five 4-byte coefficient words at the start of the record, 20 bytes, which
            // change with the bypass; the settings behind them must not.
            all.insert(all.end(), record.begin() + 20, record.end());
        }
        return all;
    }();

    Subscribe(*mIntermediate, mOther, cParametricEqIntermediate::kClientBypass);
    mDsp.Clear();
    Send(*mIntermediate, cParametricEqIntermediate::kClientBypass, {1}, mEditor);
    EXPECT_EQ(mDsp.Commands().size(), 8u);
    EXPECT_TRUE(Block().GetBypass());
    const std::vector<sSection> flat = ChainAt(mDsp, kBase);
    for (double f : {20.0, 100.0, 1000.0, 10000.0})
        EXPECT_NEAR(ChainDb(flat, f), 0.0, 1e-3) << f;
    tBytes bypassedSettings;
    for (UBYTE band = 0; band < 8; ++band) {
        const tBytes record = Record(Block().GetBand(band));
        bypassedSettings.insert(bypassedSettings.end(), record.begin() + 20, record.end());
    }
    EXPECT_EQ(bypassedSettings, settings);
    EXPECT_EQ(Values(mOther, cParametricEqIntermediate::kClientBypass), (std::vector<tBytes>{{1}}));

    // Un-bypassed, the bands the clients set get their very words back; the others are
    // recomputed from their settings (pass-through, as the defaults were).
    Send(*mIntermediate, cParametricEqIntermediate::kClientBypass, {0}, mEditor);
    EXPECT_FALSE(Block().GetBypass());
    // Processor addresses start at kBase while words starts at 0: band 3 compares 0x10F to 0x113
    // with words[15] to words[19].
    for (UBYTE band : {2, 3, 6})
        for (UWORD address = UWORD(kBase + 5 * band); address < kBase + 5 * band + 5; ++address)
            EXPECT_EQ(mDsp.Word(FDSP_MIX_PROCESSOR, address), words[address - kBase]) << address;
    const std::vector<sSection> after = ChainAt(mDsp, kBase);
    for (double f : {100.0, 800.0, 5000.0, 15000.0})
        EXPECT_NEAR(ChainDb(after, f), ChainDb(before, f), 0.01) << f;
    // The band bypassed on its own stays flat.
    EXPECT_NEAR(ChainDb({SectionAt(mDsp, kBase + 10)}, 200.0), 0.0, 1e-3);
}

// The permitted Q depends on the filter type, so each type change also publishes a range: 0 to 896
// for the notch, then 128 to 1536 for the bell.
TEST_F(ParametricEqIntermediateBench, TypeChangeAnnouncesTheQRange)
{
    MakeMono();
    const UWORD qRange = Method(eGroup::eQRange, 4);
    Subscribe(*mIntermediate, mOther, qRange);
    ClientByte(eGroup::eType, 4, nPEQ::PEQ_NOTCH);
    ClientByte(eGroup::eType, 4, nPEQ::PEQ_BELL);
    EXPECT_EQ(Values(mOther, qRange), (std::vector<tBytes>{Range(0, 896), Range(128, 1536)}));
}

// ---------------------------------------------------------------------------------------------
// From the block

TEST_F(ParametricEqIntermediateBench, BandSetFromTheBlockUpdatesOnlyWhatDiffers)
{
    MakeMono();
    for (eGroup group : {eGroup::eGain, eGroup::eFrequency, eGroup::eQ, eGroup::eType, eGroup::eBandBypass})
        Subscribe(*mIntermediate, mOther, Method(group, 2));
    // Another source's band set reaches the block, which passes it to the intermediate.
    sEqBand band = Block().GetBand(2);
    // Gain and Q are the only fields that differ from the band already held, so just these two are
    // published, gain first; frequency, type and bypass stay quiet although subscribed.
    band.mGain = -512;
    band.mQ = 700;
    Send(Block(), PARAMETER_BASE + cParametricEQ::kBandSet, BandSet(2, band), mEditor);
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{Method(eGroup::eGain, 2), Method(eGroup::eQ, 2)}));
    EXPECT_EQ(Values(mOther, Method(eGroup::eGain, 2))[0], Word(GainToUWORD(-512)));
    EXPECT_EQ(mIntermediate->GetBandCopy(2).mQ, 700);

    // A band beyond the last is refused: no copy is touched.
    cTraceCapture trace;
    // Sent straight to the intermediate with the block as source, to test its own limit on the
    // band number. The count staying at 2 shows that no client was told.
    Send(*mIntermediate, cParametricEqIntermediate::kBandSet, BandSet(200, band), Block());
    EXPECT_TRUE(trace.Stop().contains("Parametric EQ Band number out-of-range = 200"));
    EXPECT_EQ(mOther.Received().size(), 2u);
}

// Unlike a single band set, a set of all bands publishes values that did not change: band 0 is
// already PEQ_LFSHELF, yet its type is sent again. The order of band0 matters, as the received
// methods are compared with it in sequence.
TEST_F(ParametricEqIntermediateBench, ParametricSetFromTheBlockUpdatesEveryClientValue)
{
    MakeMono();
    std::vector<UWORD> band0;
    for (eGroup group :
         {eGroup::eType, eGroup::eQRange, eGroup::eGain, eGroup::eFrequency, eGroup::eQ, eGroup::eBandBypass})
        band0.push_back(Method(group, 0));
    for (UWORD method : band0)
        Subscribe(*mIntermediate, mOther, method);
    // Moves the gain to -768 / 256 = -3 dB, so that the return to the default of 0 can be seen.
    ClientWord(eGroup::eGain, 0, GainToUWORD(-768));
    const size_t from = mOther.Received().size();
    // Message 12 to the block: it informs its defaults, which the intermediate shows to clients.
    Send(Block(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(MethodsAfter(mOther, from), band0);
    EXPECT_EQ(ValuesAfter(mOther, from, band0[0])[0], tBytes{nPEQ::PEQ_LFSHELF});
    EXPECT_EQ(ValuesAfter(mOther, from, band0[1])[0], Range(128, 1536));
    EXPECT_EQ(ValuesAfter(mOther, from, band0[2])[0], Word(GainToUWORD(0)));
    EXPECT_EQ(ValuesAfter(mOther, from, band0[3])[0], Word(18327));
    EXPECT_EQ(ValuesAfter(mOther, from, band0[4])[0], Word(512));
    EXPECT_EQ(ValuesAfter(mOther, from, band0[5])[0], tBytes{0});
    EXPECT_EQ(mIntermediate->GetBandCopy(0).mGain, 0);
}

// ---------------------------------------------------------------------------------------------
// Sync-up and ranges

TEST_F(ParametricEqIntermediateBench, SyncUpAnswers)
{
    MakeMono();
    // The types select the Q range answers tested below: the notch has its own range, the slope
    // type has the common one, and PEQ_LOW_CONTOUR has none, so its sync-up is refused.
    ClientByte(eGroup::eType, 1, nPEQ::PEQ_NOTCH);
    ClientByte(eGroup::eType, 2, nPEQ::PEQ_HPASS_LWR_24);
    ClientByte(eGroup::eType, 3, nPEQ::PEQ_LOW_CONTOUR);
    ClientWord(eGroup::eQ, 1, 256);
    const struct
    {
        UWORD method;
        tBytes value;
    } answers[] = {
        {cParametricEqIntermediate::kClientBypass, {0}},
        {Method(eGroup::eGain, 0), Word(GainToUWORD(0))},
        {Method(eGroup::eFrequency, 0), Word(18327)},
        {Method(eGroup::eQ, 1), Word(256)},
        {Method(eGroup::eType, 1), {nPEQ::PEQ_NOTCH}},
        {Method(eGroup::eBandBypass, 1), {0}},
        {Method(eGroup::eFrequencyRange, 5), Range(10699, 56622)},
        {Method(eGroup::eQRange, 0), Range(128, 1536)},
        {Method(eGroup::eQRange, 1), Range(0, 896)},
        // Like a type change: every slope type has a quality range.
        {Method(eGroup::eQRange, 2), Range(128, 1536)},
    };
    for (const auto& answer : answers) {
        Subscribe(*mIntermediate, mOther, answer.method, true);
        EXPECT_EQ(Values(mOther, answer.method), (std::vector<tBytes>{answer.value})) << answer.method;
    }
    const struct
    {
        UWORD method;
        const char* trace;
    } refusals[] = {
        {Method(eGroup::eQRange, 3), "Unknown filter type!! - mSelectSwitchValues[3] = 17"},
        {cParametricEqIntermediate::kAllowFullRange, "Don't sync to individual channel Full Range PEQ Settings."},
        {cParametricEqIntermediate::kBandSet, "M_EQ_BAND_SET - Do not sysnc to this (illogical)"},
    };
    for (const auto& refusal : refusals) {
        cTraceCapture trace;
        Subscribe(*mIntermediate, mEditor, refusal.method, true);
        EXPECT_TRUE(trace.Stop().contains(refusal.trace)) << refusal.method;
        EXPECT_TRUE(Values(mEditor, refusal.method).empty());
    }
}

// Turning full range off publishes each band's narrower range and pulls a frequency outside it to
// the nearest limit. Band 0 goes from code 30000, about 365 Hz, to 26007, which is 200 Hz, and
// both the client and the block get the new value.
TEST_F(ParametricEqIntermediateBench, FourBandNormalRangesPullFrequenciesIn)
{
    MakeBlock(kBlockName, kBase, 4);
    MakeIntermediate(kBlockName, nullptr, 4);
    const UBYTE bands = 4;
    for (UBYTE band = 0; band < bands; ++band)
        Subscribe(*mIntermediate, mOther, Method(eGroup::eFrequencyRange, band));
    Subscribe(*mIntermediate, mOther, Method(eGroup::eFrequency, 0));
    ClientWord(eGroup::eFrequency, 0, 30000); // above band 0's normal 200 Hz
    size_t from = mOther.Received().size();
    Send(*mIntermediate, cParametricEqIntermediate::kAllowFullRange, {0}, mEditor);
    EXPECT_FALSE(mIntermediate->GetAllowFullFreqRange());
    // Captures from by reference, so after from is moved on below, the same lambda reads just the
    // later messages.
    const auto ranges = [&](UBYTE band) { return ValuesAfter(mOther, from, Method(eGroup::eFrequencyRange, band)); };
    EXPECT_EQ(ranges(0), (std::vector<tBytes>{Range(10699, 26007)}));
    EXPECT_EQ(ranges(1), (std::vector<tBytes>{Range(14420, 36707)}));
    EXPECT_EQ(ranges(2), (std::vector<tBytes>{Range(32098, 54709)}));
    EXPECT_EQ(ranges(3), (std::vector<tBytes>{Range(41314, 56622)}));
    EXPECT_EQ(ValuesAfter(mOther, from, Method(eGroup::eFrequency, 0)), (std::vector<tBytes>{Word(26007)}));
    EXPECT_EQ(Block().GetBand(0).mFrequency, 26007);
    // The sync-up follows the flag.
    Subscribe(*mIntermediate, mEditor, Method(eGroup::eFrequencyRange, 2), true);
    EXPECT_EQ(Values(mEditor, Method(eGroup::eFrequencyRange, 2)), (std::vector<tBytes>{Range(32098, 54709)}));

    from = mOther.Received().size();
    Send(*mIntermediate, cParametricEqIntermediate::kAllowFullRange, {1}, mEditor);
    for (UBYTE band = 0; band < bands; ++band)
        EXPECT_EQ(ranges(band), (std::vector<tBytes>{Range(10699, 56622)}));
}

// With eight bands the switch is refused: the flag keeps its value and no range is announced,
// although subscribers still see the message.
TEST_F(ParametricEqIntermediateBench, FullRangeSwitchIsRefusedOnEightBands)
{
    MakeMono();
    for (UBYTE band = 0; band < 8; ++band)
        Subscribe(*mIntermediate, mOther, Method(eGroup::eFrequencyRange, band));
    Subscribe(*mIntermediate, mOther, cParametricEqIntermediate::kAllowFullRange);
    cTraceCapture trace;
    Send(*mIntermediate, cParametricEqIntermediate::kAllowFullRange, {0}, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Setting Full Freq Range for < 4 band PEQ"));
    EXPECT_TRUE(mIntermediate->GetAllowFullFreqRange());
    // Only the message itself is passed on.
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{cParametricEqIntermediate::kAllowFullRange}));
}

struct sRangeCase
{
    UBYTE bands;
    std::vector<std::pair<UWORD, UWORD>> ranges;
};

class NormalRanges : public ParametricEqIntermediateBench, public ::testing::WithParamInterface<sRangeCase>
{
};

TEST_P(NormalRanges, ByBandCount)
{
    const sRangeCase& c = GetParam();
    cRecordingNetObject block("Stand-in EQ", 3);
    cTraceCapture trace;
    MakeIntermediate("Stand-in EQ", nullptr, c.bands);
    for (UBYTE band = 0; band <= c.bands; ++band) {
        const std::pair<UWORD, UWORD> expected = band < c.bands ? c.ranges[band] : std::pair<UWORD, UWORD>{0, 0};
        EXPECT_EQ(mIntermediate->GetFrequencyRangesLower(band), expected.first) << int(band);
        EXPECT_EQ(mIntermediate->GetFrequencyRangesUpper(band), expected.second) << int(band);
    }
    mIntermediate.reset();
}

// The codes follow the scale above: 41314 is 4607 codes, or 0.301 decades, over 1 kHz, which is 2
// kHz. Five bands have no ranges, so each limit reads 0. Four bands are covered by the full range
// test.
INSTANTIATE_TEST_SUITE_P(
    ParametricEqIntermediate, NormalRanges,
    ::testing::Values(
        sRangeCase{1, {{10699, 41314}}}, sRangeCase{2, {{10699, 47406}, {22611, 56622}}},
        sRangeCase{3, {{10699, 26007}, {14420, 36707}, {32098, 54709}}},
        sRangeCase{6, {{10699, 30615}, {10699, 30615}, {19915, 39831}, {19915, 39831}, {36707, 56622}, {36707, 56622}}},
        sRangeCase{8,
                   {{10699, 30615},
                    {10699, 30615},
                    {19915, 39831},
                    {19915, 39831},
                    {36707, 56622},
                    {36707, 56622},
                    {36707, 56622},
                    {36707, 56622}}},
        sRangeCase{5, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}));

// Each payload is too short for its message, such as one byte for a gain word or none for a type.
// A rejected message may neither reach the block nor alter the stored band.
TEST_F(ParametricEqIntermediateBench, ShortClientMessagesAreRejected)
{
    MakeMono();
    Subscribe(Block(), mOther, PARAMETER_BASE + cParametricEQ::kBandSet);
    for (const std::pair<UWORD, tBytes>& message :
         {std::pair<UWORD, tBytes>{Method(eGroup::eGain, 0), {0x80}},
          std::pair<UWORD, tBytes>{Method(eGroup::eType, 0), {}},
          std::pair<UWORD, tBytes>{cParametricEqIntermediate::kClientBypass, {}},
          std::pair<UWORD, tBytes>{cParametricEqIntermediate::kAllowFullRange, {}}}) {
        cTraceCapture trace;
        Send(*mIntermediate, message.first, message.second, mEditor);
        EXPECT_TRUE(trace.Stop().contains("Short message rejected")) << message.first;
    }
    // These are the block's own messages, so the block is the sender. 28 bytes are too few for a
    // band set, and 28 * 8 = 224 too few for a set of eight bands.
    for (const std::pair<UWORD, tBytes>& message :
         {std::pair<UWORD, tBytes>{cParametricEqIntermediate::kBandSet, tBytes(28, 0)},
          std::pair<UWORD, tBytes>{cParametricEqIntermediate::kParametricSet, tBytes(28 * 8, 0)},
          std::pair<UWORD, tBytes>{cParametricEqIntermediate::kBlockBypass, {}}}) {
        cTraceCapture trace;
        Send(*mIntermediate, message.first, message.second, Block());
        EXPECT_TRUE(trace.Stop().contains("Short message rejected")) << message.first;
    }
    // mOther listens to the block's band sets, so an empty list means that none of the short
    // messages was turned into one.
    EXPECT_TRUE(mOther.Received().empty());
    EXPECT_EQ(mIntermediate->GetBandCopy(0).mType, nPEQ::PEQ_LFSHELF);
}

} // namespace

} // namespace ParametricEQIntermediateTest
