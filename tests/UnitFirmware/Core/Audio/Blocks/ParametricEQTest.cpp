/*
 * Tests a parametric equalizer block from the outside: messages go in through the bench, and the
 * tests read back the stored bands, the biquad writes caught by a recording DSP driver, and the
 * messages that subscribers received. ParametricEQBench builds one or more drivers over a shared
 * store and processor, and the parameterized fixtures derive from it. Building an EQ can already
 * store defaults and write bands, so tests clear the recorded commands before the step they
 * measure. The checks run from defaults through sets, status recall and sync-up to the stored
 * record and the wire layout of a band.
 */
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/EqTestSupport.h"

#include <cstring>
#include <string>

namespace ParametricEQTest {
namespace {

using namespace vntest;
using nPEQ::eParametricEqType;

constexpr UWORD kBandSetMethod = PARAMETER_BASE + cParametricEQ::kBandSet;
constexpr UWORD kSetMethod = PARAMETER_BASE + cParametricEQ::kParametricSet;
constexpr UWORD kBypassMethod = PARAMETER_BASE + cParametricEQ::kBypass;
// A band takes five consecutive addresses, so band n starts at 0x100 + 5n. Eight bands end at
// 0x127, and a crossover way placed 0x40 further on cannot overlap them.
constexpr UWORD kBase = 0x100;

/// Words a test band carries: distinct per band, low nibbles set so that clearing them shows.
sEqBand TestBand(int seed, UBYTE type = nPEQ::PEQ_BELL)
{
    return MakeBand({SLONG(0x01000008 * (seed + 1)), SLONG(-0x00200004 * (seed + 1)), SLONG(0x00300007 + seed),
                     SLONG(0x7000000F - seed), SLONG(-0x40000001 - seed)},
                    SWORD(-256 * seed), UWORD(30000 + seed), UWORD(300 + seed), type, UBYTE(seed & 1));
}

// At 0 dB a bell's numerator equals its denominator, so the section passes the signal unchanged.
// Its words still depend on hz, which is why the caller has to name the frequency the block used.
void PassThrough(double hz, SLONG words[5])
{
    double c[5];
    cBiquadFunctions::Bell(0.0, hz, 2.41, 1.0, 1.0 / 96000.0, c[0], c[1], c[2], c[3], c[4]);
    Words(c, words);
}

class ParametricEQBench : public cBlockTestBench
{
protected:
    // The drivers were built on the bench's store and on mProc, so they go before either of these
    // is destroyed.
    void TearDown() override { mDrivers.clear(); }

    // Keeps the new driver in mDrivers and returns the block inside it, so the reference dies with
    // mDrivers.clear(). A second EQ living beside the first needs its own name and base.
    cParametricEQ& Make(UBYTE bands = 8, const char* name = "Parametric EQ, Zone 01", UWORD base = kBase,
                        bool reset = false, bool dspWrite = true, bool crossover = false, UBYTE ways = 0, UBYTE way = 0)
    {
        // reset loads the defaults over what the store holds, dspWrite false leaves the processor
        // untouched until SetEnabled, and crossover selects the way defaults, to which ways and
        // way belong.
        mDrivers.push_back(MakeNetObject<cParametricEQDriver>(name, bands, *mStore, 1.0, 1.0 / 96000.0, 96000.0,
                                                              SLONG(0x10000000), base, &mProc, reset, dspWrite,
                                                              crossover, ways, way));
        Deliver();
        return *mDrivers.back()->GetParametricEQ();
    }
    // way counts from 0 while the name counts from 1: way 1 of 3 is called Way 02 - 03 and sits at
    // 0x100 + 0x40 = 0x140. The temporary name lives until Make returns.
    cParametricEQ& XOverWay(UBYTE ways, UBYTE way)
    {
        return Make(8, nXOverNames::WayEQ(1, way + 1, ways).c_str(), UWORD(kBase + 0x40 * way), false, true, true, ways,
                    way);
    }
    std::vector<UWORD> WrittenAddresses() const
    {
        std::vector<UWORD> addresses;
        for (const auto& call : mDsp.Commands())
            addresses.push_back(call.mAddress);
        return addresses;
    }
    tBytes Status(cParametricEQ& eq)
    {
        // Replies pile up in mEditor, so the count before the request tells a new reply from an
        // old one. Without an answer the result is empty rather than the previous status.
        const size_t before = Values(mEditor, M_REPLY_OK).size();
        Send(eq, M_ALL_GET_CURRENT_STORE, {}, mEditor);
        const auto replies = Values(mEditor, M_REPLY_OK);
        return replies.size() > before ? replies.back() : tBytes{};
    }

    cRecordingFDSPDriver mDsp;
    // mProc holds a pointer to mDsp and the drivers were given one to mProc. Members are destroyed
    // in reverse order, so this order of declaration must stay.
    cEqMixProc mProc{&mDsp};
    std::vector<tNetObjectPtr<cParametricEQDriver>> mDrivers;
};

// ---------------------------------------------------------------------------------------------
// Defaults by band count

struct sBandDefault
{
    eParametricEqType type;
    // The stored code is kept apart from hz because the two need not agree: the top band of four
    // stores 52014 but has its words computed at 7 kHz.
    UWORD code;
    double hz; // where the pass-through words are computed
};

struct sDefaultsCase
{
    UBYTE bands;
    std::vector<sBandDefault> expected;
};

void PrintTo(const sDefaultsCase& c, std::ostream* os)
{
    *os << int(c.bands) << " bands";
}

class ParametricEQDefaults : public ParametricEQBench, public ::testing::WithParamInterface<sDefaultsCase>
{
};

TEST_P(ParametricEQDefaults, TypesCodesAndPassThroughWords)
{
    const sDefaultsCase& c = GetParam();
    cParametricEQ& eq = Make(c.bands);
    ASSERT_EQ(eq.GetNumberOfBands(), c.expected.size());
    // Every band was written to the processor, in band order.
    std::vector<UWORD> expectedAddresses;
    for (UBYTE band = 0; band < c.bands; ++band)
        expectedAddresses.push_back(UWORD(kBase + 5 * band));
    EXPECT_EQ(WrittenAddresses(), expectedAddresses);
    std::vector<sSection> chain;
    for (UBYTE band = 0; band < c.bands; ++band) {
        const sEqBand got = eq.GetBand(band);
        SCOPED_TRACE(band);
        EXPECT_EQ(got.mType, c.expected[band].type);
        EXPECT_EQ(got.mFrequency, c.expected[band].code);
        EXPECT_EQ(got.mGain, 0);
        EXPECT_EQ(got.mQ, 512);
        EXPECT_EQ(got.mBandBypass, 0);
        SLONG words[5];
        PassThrough(c.expected[band].hz, words);
        // Words are compared bit for bit, so a default computed at another frequency or Q shows
        // here even though its response would be flat too.
        EXPECT_TRUE(std::equal(words, words + 5, got.mWords));
        chain.push_back(SectionAt(mDsp, UWORD(kBase + 5 * band)));
    }
    for (double f : {20.0, 1000.0, 19000.0})
        EXPECT_NEAR(ChainDb(chain, f), 0.0, 1e-3) << f;
    EXPECT_FALSE(eq.GetBypass());
}

// The one- and two-band sets carry high-pass and low-pass types with pass-through words, so a
// fresh EQ stores the type of a filter without filtering yet. The codes rise by 4608 per octave:
// 26007 for 200 Hz, 30615 for 400 Hz.
INSTANTIATE_TEST_SUITE_P(
    ParametricEQ, ParametricEQDefaults,
    ::testing::Values(sDefaultsCase{1, {{nPEQ::PEQ_HPASS_BUTT_12, 21398, 100}}},
                      sDefaultsCase{2, {{nPEQ::PEQ_HPASS_BUTT_12, 16791, 50}, {nPEQ::PEQ_LPASS_BUTT_12, 56622, 20000}}},
                      // The top band's words come from 7 kHz, its code says 10 kHz.
                      sDefaultsCase{4,
                                    {{nPEQ::PEQ_BELL, 18327, 63},
                                     {nPEQ::PEQ_BELL, 26007, 200},
                                     {nPEQ::PEQ_BELL, 42798, 2500},
                                     {nPEQ::PEQ_BELL, 52014, 7000}}},
                      sDefaultsCase{8,
                                    {{nPEQ::PEQ_LFSHELF, 18327, 63},
                                     {nPEQ::PEQ_BELL, 26007, 200},
                                     {nPEQ::PEQ_BELL, 30615, 400},
                                     {nPEQ::PEQ_BELL, 35223, 800},
                                     {nPEQ::PEQ_BELL, 39831, 1600},
                                     {nPEQ::PEQ_BELL, 42798, 2500},
                                     {nPEQ::PEQ_BELL, 47406, 5000},
                                     {nPEQ::PEQ_HFSHELF, 49643, 7000}}}),
    [](const auto& info) { return std::to_string(info.param.bands) + "Bands"; });

// Three is not one of the known counts 1, 2, 4 and 8. A coefficient of 0 becomes the word 8
// through the added rounding; clearing the low nibble for the processor leaves 0, so nothing gets
// through.
TEST_F(ParametricEQBench, UnknownBandCountGetsSectionsThatPassNothing)
{
    cTraceCapture trace;
    cParametricEQ& eq = Make(3);
    EXPECT_TRUE(trace.Stop().contains("Unknown number of bands"));
    for (UBYTE band = 0; band < 3; ++band) {
        const sEqBand got = eq.GetBand(band);
        EXPECT_EQ(got.mQ, 512);
        for (SLONG word : got.mWords)
            EXPECT_EQ(word, 8);
    }
}

// Band 2 and the bypass are first moved off their defaults, so that the message has something to
// restore and the checks cannot pass on an untouched EQ.
TEST_F(ParametricEQBench, DefaultsMessageInformsBypassThenTheSet)
{
    cParametricEQ& eq = Make(8);
    Send(eq, kBandSetMethod, BandSet(2, TestBand(2)), mEditor);
    Send(eq, kBypassMethod, {1}, mEditor);
    Subscribe(eq, mOther, kSetMethod);
    Subscribe(eq, mOther, kBypassMethod);
    mDsp.Clear();
    Send(eq, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kBypassMethod, kSetMethod}));
    EXPECT_EQ(Values(mOther, kBypassMethod)[0], tBytes{0});
    EXPECT_EQ(Values(mOther, kSetMethod)[0].size(), 28u * 8 + 1);
    EXPECT_EQ(eq.GetBand(2).mFrequency, 30615);
    // Loading the defaults rewrites all eight bands, including the seven that did not change,
    // where a status recall writes just the differing ones.
    EXPECT_EQ(mDsp.Commands().size(), 8u);
}

// ---------------------------------------------------------------------------------------------
// Crossover way defaults

struct sXOverCase
{
    UBYTE ways, way;
    bool highPass;
    // The code is compared with the stored setting and the Hz value feeds the reference formula.
    // Both are 0 and unused when highPass is false.
    UWORD highPassCode;
    double highPassHz;
    // Stored by the bands that carry no slope. It does not affect their words, which are computed
    // at 1600 Hz whatever the code says.
    UWORD bellCode;
    bool lowPass;
    UWORD lowPassCode;
    double lowPassHz;
};

void PrintTo(const sXOverCase& c, std::ostream* os)
{
    *os << int(c.ways) << " ways, way " << int(c.way);
}

class XOverWayDefaults : public ParametricEQBench, public ::testing::WithParamInterface<sXOverCase>
{
};

// Bands 0 and 1 form the high-pass, bands 6 and 7 the low-pass, and bands 2 to 5 stay flat bells.
// A way without one of the slopes has flat bells in those places too.
TEST_P(XOverWayDefaults, SlopesAtExactFrequenciesBellsElsewhere)
{
    const sXOverCase& c = GetParam();
    cParametricEQ& eq = XOverWay(c.ways, c.way);
    const UWORD base = UWORD(kBase + 0x40 * c.way);
    const double T = 1.0 / 96000.0;
    for (UBYTE band = 0; band < 8; ++band) {
        SCOPED_TRACE(band);
        const sEqBand got = eq.GetBand(band);
        EXPECT_EQ(got.mGain, 0);
        EXPECT_EQ(got.mQ, 512);
        EXPECT_EQ(got.mBandBypass, 0);
        double coefficients[5];
        if (band <= 1 && c.highPass) {
            EXPECT_EQ(got.mType, nPEQ::PEQ_HPASS_LWR_24);
            EXPECT_EQ(got.mFrequency, c.highPassCode);
            // Two second-order Butterworth sections with Q 0.7071 in a row make the 24 dB per
            // octave Linkwitz-Riley slope, so both bands hold the same coefficients.
            cBiquadFunctions::HPF(0.707106781187, c.highPassHz, 1.0, T, 96000.0, coefficients[0], coefficients[1],
                                  coefficients[2], coefficients[3], coefficients[4]);
        } else if (band >= 6 && c.lowPass) {
            EXPECT_EQ(got.mType, nPEQ::PEQ_LPASS_LWR_24);
            EXPECT_EQ(got.mFrequency, c.lowPassCode);
            cBiquadFunctions::LPF(0.707106781187, c.lowPassHz, 1.0, T, 96000.0, coefficients[0], coefficients[1],
                                  coefficients[2], coefficients[3], coefficients[4]);
        } else {
            EXPECT_EQ(got.mType, nPEQ::PEQ_BELL);
            EXPECT_EQ(got.mFrequency, c.bellCode);
            cBiquadFunctions::Bell(0.0, 1600.0, 2.41, 1.0, T, coefficients[0], coefficients[1], coefficients[2],
                                   coefficients[3], coefficients[4]);
        }
        SLONG words[5];
        Words(coefficients, words);
        EXPECT_TRUE(std::equal(words, words + 5, got.mWords));
    }
    // A Linkwitz-Riley pair is 6 dB down at its crossover frequency.
    const std::vector<sSection> chain = ChainAt(mDsp, base);
    // Each of the two equal sections is 3.0103 dB down at its corner, which gives -6.0206 for the
    // pair. Without a high-pass the same two bands must be flat at 20 Hz.
    if (c.highPass)
        EXPECT_NEAR(ChainDb({chain[0], chain[1]}, c.highPassHz), -6.0206, 0.01);
    else
        EXPECT_NEAR(ChainDb({chain[0], chain[1]}, 20.0), 0.0, 1e-3);
    if (c.lowPass)
        EXPECT_NEAR(ChainDb({chain[6], chain[7]}, c.lowPassHz), -6.0206, 0.01);
    else
        EXPECT_NEAR(ChainDb({chain[6], chain[7]}, 20000.0), 0.0, 1e-3);
    EXPECT_NEAR(ChainDb({chain[2], chain[3], chain[4], chain[5]}, 3000.0), 0.0, 1e-3);
}

// Doubling a frequency adds 4608 to its code, give or take one: k8k is 45922 + 4608 = 50530.
constexpr UWORD k20 = 10699, k1k = 36707, k1600 = 39831, k4k = 45922, k8k = 50530, k20k = 56622;

// Neighbouring ways share their edge: three ways split at 1 and 8 kHz, so way 0 ends with the code
// with which way 1 begins. Two ways split at 4 kHz, four at 1, 4 and 8 kHz.
INSTANTIATE_TEST_SUITE_P(XOver, XOverWayDefaults,
                         ::testing::Values(sXOverCase{1, 0, true, k1k, 1000, k1600, true, k8k, 8000},
                                           sXOverCase{2, 0, false, 0, 0, k20, true, k4k, 4000},
                                           sXOverCase{2, 1, true, k4k, 4000, k20k, false, 0, 0},
                                           sXOverCase{3, 0, false, 0, 0, k20, true, k1k, 1000},
                                           sXOverCase{3, 1, true, k1k, 1000, k1600, true, k8k, 8000},
                                           sXOverCase{3, 2, true, k8k, 8000, k20k, false, 0, 0},
                                           sXOverCase{4, 0, false, 0, 0, k20, true, k1k, 1000},
                                           sXOverCase{4, 1, true, k1k, 1000, k1600, true, k4k, 4000},
                                           sXOverCase{4, 2, true, k4k, 4000, k1600, true, k8k, 8000},
                                           sXOverCase{4, 3, true, k8k, 8000, k20k, false, 0, 0}),
                         [](const auto& info) {
                             return std::to_string(info.param.ways) + "Ways_Way" + std::to_string(info.param.way);
                         });

TEST_F(ParametricEQBench, CrossoverCodesAreTheLiteralOnesNotTruncatedConversions)
{
    // The conversion truncates 1 kHz to one code below the table's.
    EXPECT_EQ(FreqToUWORD(1000.0), k1k - 1);
    EXPECT_EQ(XOverWay(3, 1).GetBand(0).mFrequency, k1k);
}

struct sXOverErrorCase
{
    UBYTE bands, ways, way;
    const char* trace;
};

class XOverWayDefaultErrors : public ParametricEQBench, public ::testing::WithParamInterface<sXOverErrorCase>
{
};

// The EQ is still created when its crossover arguments do not fit: it reports them and stores no
// default. A default would set mQ to 512, so mQ reveals whether a band was touched.
TEST_P(XOverWayDefaultErrors, ReportedAndBandsLeftAlone)
{
    const sXOverErrorCase& c = GetParam();
    cTraceCapture trace;
    cParametricEQ& eq =
        Make(c.bands, "Parametric EQ, XOver Zone 01 Way 01 - 01", kBase, false, true, true, c.ways, c.way);
    EXPECT_TRUE(trace.Stop().contains(c.trace));
    // A fresh store reads zero: nothing was set.
    for (UBYTE band = 0; band < c.bands; ++band)
        EXPECT_EQ(eq.GetBand(band).mQ, 0) << int(band);
}

// Each case breaks one rule: eight bands are required, the number of ways must lie between 1 and
// 4, and the way index must be below it, so way 2 of 2 is already too high.
INSTANTIATE_TEST_SUITE_P(XOver, XOverWayDefaultErrors,
                         ::testing::Values(sXOverErrorCase{4, 2, 0, "XOver without the correct number of bands"},
                                           sXOverErrorCase{8, 5, 0, "mNumberOfXOverWays = 5"},
                                           sXOverErrorCase{8, 0, 0, "mNumberOfXOverWays = 0"},
                                           sXOverErrorCase{8, 2, 2, "mXOverBandNumber = 2"}));

// ---------------------------------------------------------------------------------------------
// Band sets and parametric sets

TEST_F(ParametricEQBench, BandSetIsStoredAndWrittenAsOneBiquad)
{
    cParametricEQ& eq = Make(8);
    Subscribe(eq, mOther, kBandSetMethod);
    Subscribe(eq, mEditor, kBandSetMethod);
    mDsp.Clear();
    const sEqBand band = TestBand(3);
    Send(eq, kBandSetMethod, BandSet(3, band), mEditor);
    EXPECT_TRUE(SameBand(eq.GetBand(3), band));
    // Memory order b2, b1, b0, -a2, -a1; the first marked, every low nibble cleared.
    const auto mask = [](SLONG word) { return ULONG(word) & 0xFFFFFFF0u; };
    // Band 3 starts at 0x100 + 3 x 5 = 0x10F. The section has to arrive as one command with five
    // words, not as five writes.
    EXPECT_EQ(mDsp.Commands(), (std::vector<cRecordingFDSPDriver::sCall>{cRecordingFDSPDriver::Command(
                                   FDSP_MIX_PROCESSOR, kBase + 15,
                                   {mask(band.mWords[2]) | 1u, mask(band.mWords[1]), mask(band.mWords[0]),
                                    mask(band.mWords[4]), mask(band.mWords[3])})}));
    EXPECT_EQ(Values(mOther, kBandSetMethod), (std::vector<tBytes>{BandSet(3, band)}));
    // The sender already knows the value, so it is not told again although it subscribed.
    EXPECT_TRUE(Values(mEditor, kBandSetMethod).empty());
}

// A band set for a band the block lacks changes neither store nor processor, yet subscribers still
// hear it, so a receiver has to check the band number itself.
TEST_F(ParametricEQBench, BandBeyondTheLastIsRefusedButPassedOn)
{
    cParametricEQ& eq = Make(8);
    Subscribe(eq, mOther, kBandSetMethod);
    const tBytes status = Status(eq);
    mDsp.Clear();
    {
        cTraceCapture trace;
        Send(eq, kBandSetMethod, BandSet(8, TestBand(1)), mEditor);
        EXPECT_TRUE(trace.Stop().contains("Parametric EQ Band number out-of-range = 8"));
    }
    EXPECT_EQ(Status(eq), status);
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_EQ(Values(mOther, kBandSetMethod).size(), 1u);
    Send(eq, kBandSetMethod, BandSet(7, TestBand(1)), mEditor);
    EXPECT_TRUE(SameBand(eq.GetBand(7), TestBand(1)));
    EXPECT_EQ(WrittenAddresses(), (std::vector<UWORD>{kBase + 35}));
}

// Three of the messages are one byte too short and the bypass is empty. The length check has to
// come before the first field is stored, since the status must be unchanged afterwards.
TEST_F(ParametricEQBench, ShortSetsAreRejectedWithoutReading)
{
    cParametricEQ& eq = Make(8);
    Subscribe(eq, mOther, kBandSetMethod);
    Subscribe(eq, mOther, kSetMethod);
    const tBytes status = Status(eq);
    mDsp.Clear();
    tBytes shortBandSet = BandSet(1, TestBand(1));
    shortBandSet.pop_back();
    // A set is a status without its leading version byte, so cutting that byte gives a valid set,
    // 225 bytes for eight bands.
    tBytes shortSet(status.begin() + 1, status.end());
    shortSet.pop_back();
    tBytes shortStatus = status;
    shortStatus.pop_back();
    for (const auto& message :
         {std::make_pair(kBandSetMethod, shortBandSet), std::make_pair(kSetMethod, shortSet),
          std::make_pair(UWORD(M_ALL_SET_CURRENT_STORE), shortStatus), std::make_pair(kBypassMethod, tBytes{})}) {
        cTraceCapture trace;
        Send(eq, message.first, message.second, mEditor);
        EXPECT_TRUE(trace.Stop().contains("Short message rejected")) << message.first;
    }
    EXPECT_EQ(Status(eq), status);
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_TRUE(mOther.Received().empty());
}

// The payload holds the records in band order without band numbers, then the bypass byte. All
// eight bands differ from the defaults, so a skipped band shows in the store.
TEST_F(ParametricEQBench, ParametricSetStoresEveryBandAndTheBypass)
{
    cParametricEQ& eq = Make(8);
    Subscribe(eq, mOther, kSetMethod);
    mDsp.Clear();
    tBytes set;
    for (int band = 0; band < 8; ++band) {
        const tBytes record = Record(TestBand(band));
        set.insert(set.end(), record.begin(), record.end());
    }
    set.push_back(1);
    Send(eq, kSetMethod, set, mEditor);
    for (UBYTE band = 0; band < 8; ++band)
        EXPECT_TRUE(SameBand(eq.GetBand(band), TestBand(band))) << int(band);
    EXPECT_TRUE(eq.GetBypass());
    EXPECT_EQ(mDsp.Commands().size(), 8u);
    EXPECT_EQ(Values(mOther, kSetMethod), (std::vector<tBytes>{set}));
}

// With dspWrite false the EQ stores what it is sent but leaves the processor alone.
// SetEnabled(true) has to catch up by writing all eight bands from the store, not just those set
// in the meantime.
TEST_F(ParametricEQBench, GraphicEqSectionWritesNothingUntilEnabled)
{
    cParametricEQ& eq = Make(8, "GEQ-PEQ, Zone 01", kBase, false, false);
    EXPECT_TRUE(mDsp.Commands().empty());
    Send(eq, kBandSetMethod, BandSet(4, TestBand(4)), mEditor);
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_TRUE(SameBand(eq.GetBand(4), TestBand(4)));
    eq.SetEnabled(true);
    EXPECT_EQ(WrittenAddresses(), (std::vector<UWORD>{kBase, kBase + 5, kBase + 10, kBase + 15, kBase + 20, kBase + 25,
                                                      kBase + 30, kBase + 35}));
    EXPECT_EQ(SectionAt(mDsp, kBase + 20).b0, Fixed(ULONG(TestBand(4).mWords[0])));
}

// ---------------------------------------------------------------------------------------------
// Status

TEST_F(ParametricEQBench, StatusLayoutAndRecallWritesOnlyChangedBands)
{
    cParametricEQ& source = Make(8);
    Send(source, kBandSetMethod, BandSet(2, TestBand(2)), mEditor);
    Send(source, kBandSetMethod, BandSet(5, TestBand(5)), mEditor);
    Send(source, kBypassMethod, {1}, mEditor);
    const tBytes status = Status(source);
    ASSERT_EQ(status.size(), 28u * 8 + 2);
    EXPECT_EQ(status[0], 2);
    for (UBYTE band = 0; band < 8; ++band) {
        const tBytes record = Record(source.GetBand(band));
        EXPECT_TRUE(std::equal(record.begin(), record.end(), status.begin() + 1 + 28 * band)) << int(band);
    }
    EXPECT_EQ(status.back(), 1);

    // The second EQ starts with the same defaults, so the status differs from it in bands 2 and 5
    // and in the bypass. Those two bands are written, at 0x200 + 10 and 0x200 + 25.
    cParametricEQ& target = Make(8, "Parametric EQ, Zone 02", 0x200);
    Subscribe(target, mOther, kSetMethod);
    Subscribe(target, mOther, kBypassMethod);
    mDsp.Clear();
    Send(target, M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_EQ(Status(target), status);
    EXPECT_EQ(WrittenAddresses(), (std::vector<UWORD>{0x200 + 10, 0x200 + 25}));
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kBypassMethod, kSetMethod}));
    // The same status again changes and informs nothing.
    Send(target, M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_EQ(mDsp.Commands().size(), 2u);
    EXPECT_EQ(mOther.Received().size(), 2u);
    // A settings-only difference is stored and informed without a write.
    tBytes renamed = status;
    // Offset 26 of a record is the type: 20 bytes of words come first, then gain, frequency and Q
    // with two bytes each. The words stay as they were, so the processor needs no write, but two
    // more messages go out.
    renamed[1 + 28 * 0 + 26] = nPEQ::PEQ_NOTCH;
    Send(target, M_ALL_SET_CURRENT_STORE, renamed, mEditor);
    EXPECT_EQ(target.GetBand(0).mType, nPEQ::PEQ_NOTCH);
    EXPECT_EQ(mDsp.Commands().size(), 2u);
    EXPECT_EQ(mOther.Received().size(), 4u);
}

TEST_F(ParametricEQBench, StatusOfAnotherVersionChangesNothing)
{
    cParametricEQ& eq = Make(8);
    tBytes status = Status(eq);
    const tBytes before = status;
    status[1 + 28 * 3 + 22] = 0x11; // a frequency
    for (UBYTE version : {UBYTE(0), UBYTE(3)}) {
        status[0] = version;
        cTraceCapture trace;
        Send(eq, M_ALL_SET_CURRENT_STORE, status, mEditor);
        EXPECT_TRUE(trace.Stop().contains("PEQ - Mismatch version numbers")) << int(version);
        EXPECT_EQ(Status(eq), before);
    }
    // Version 1 has the same layout and is taken; a non-crossover EQ corrects nothing.
    status[0] = 1;
    Send(eq, M_ALL_SET_CURRENT_STORE, status, mEditor);
    status[0] = 2;
    EXPECT_EQ(Status(eq), status);
}

// M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED is ignored while the recall filter is on. Resetting the
// driver both loads the defaults and turns the filter off, after which the same message takes
// effect.
TEST_F(ParametricEQBench, RecallFilterHoldsBackMessage14UntilTheDriverResets)
{
    cParametricEQ& eq = Make(8);
    tBytes status = Status(eq);
    status[1 + 28 * 1 + 24] = 0x03; // Q 768
    Send(eq, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    EXPECT_EQ(eq.GetBand(1).mQ, 512);
    Send(eq, kBandSetMethod, BandSet(6, TestBand(6)), mEditor);
    mDrivers[0]->Reset();
    EXPECT_FALSE(eq.GetRecallFilter());
    EXPECT_EQ(eq.GetBand(6).mFrequency, 47406); // the defaults again
    Send(eq, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    EXPECT_EQ(eq.GetBand(1).mQ, 768);
}

struct sCorrectionCase
{
    UBYTE ways, way, version;
    UWORD band0, band6; // after the recall
};

class XOverVersion1Status : public ParametricEQBench, public ::testing::WithParamInterface<sCorrectionCase>
{
};

// A version 1 status of a crossover way is corrected as it is taken in: band 0 of the lowest way
// goes to 10699, or 20 Hz, and band 6 of the highest way to 56622, or 20 kHz. Inner edges and
// version 2 stay as sent.
TEST_P(XOverVersion1Status, MovesTheOuterEdgesToTheFullRange)
{
    const sCorrectionCase& c = GetParam();
    cParametricEQ& eq = XOverWay(c.ways, c.way);
    tBytes status = Status(eq);
    for (int band : {0, 6}) {
        status[1 + 28 * band + 22] = 0x75; // 30000
        status[1 + 28 * band + 23] = 0x30;
    }
    status[0] = c.version;
    Subscribe(eq, mOther, kSetMethod);
    Send(eq, M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_EQ(eq.GetBand(0).mFrequency, c.band0);
    EXPECT_EQ(eq.GetBand(6).mFrequency, c.band6);
    // The corrected set is what the crossover intermediate hears.
    const auto sets = Values(mOther, kSetMethod);
    ASSERT_EQ(sets.size(), 1u);
    // The set has no version byte, so band 6's frequency lies at 6 x 28 + 22 = 190, high byte
    // first.
    EXPECT_EQ(sets[0][6 * 28 + 22] * 256 + sets[0][6 * 28 + 23], c.band6);
}

// Way 1 of 3 has inner edges on both sides and keeps 30000 twice, while way 1 of 2 is the highest,
// so its band 6 moves.
INSTANTIATE_TEST_SUITE_P(
    XOver, XOverVersion1Status,
    ::testing::Values(sCorrectionCase{3, 0, 1, 10699, 30000}, sCorrectionCase{3, 1, 1, 30000, 30000},
                      sCorrectionCase{3, 2, 1, 30000, 56622}, sCorrectionCase{2, 1, 1, 30000, 56622},
                      sCorrectionCase{4, 0, 1, 10699, 30000}, sCorrectionCase{3, 0, 2, 30000, 30000},
                      sCorrectionCase{3, 2, 2, 30000, 30000}));

// A single way has no correction rule: the block reports it but still takes the status, so band 0
// keeps the 30000 it was sent.
TEST_F(ParametricEQBench, Version1StatusOnASingleWayIsReported)
{
    cParametricEQ& eq = XOverWay(1, 0);
    tBytes status = Status(eq);
    status[0] = 1;
    status[1 + 22] = 0x75;
    status[1 + 23] = 0x30;
    cTraceCapture trace;
    Send(eq, M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_TRUE(trace.Stop().contains("mNumberOfXOverWays = 1"));
    EXPECT_EQ(eq.GetBand(0).mFrequency, 30000);
}

// ---------------------------------------------------------------------------------------------
// Sync-up and the stored record

TEST_F(ParametricEQBench, SyncUpGivesTheSetAndBypassNeverABandSet)
{
    cParametricEQ& eq = Make(8);
    Send(eq, kBandSetMethod, BandSet(1, TestBand(1)), mEditor);
    const tBytes status = Status(eq);
    Subscribe(eq, mOther, kSetMethod, true);
    Subscribe(eq, mOther, kBypassMethod, true);
    EXPECT_EQ(Values(mOther, kSetMethod), (std::vector<tBytes>{tBytes(status.begin() + 1, status.end())}));
    EXPECT_EQ(Values(mOther, kBypassMethod), (std::vector<tBytes>{{0}}));
    cTraceCapture trace;
    // There is no value to answer with: the request ends in a report and the subscriber gets
    // nothing.
    Subscribe(eq, mOther, kBandSetMethod, true);
    EXPECT_TRUE(trace.Stop().contains("M_EQ_BAND_SET - Cannot by read"));
    EXPECT_TRUE(Values(mOther, kBandSetMethod).empty());
}

// One record is written and closed, reopened with its values kept, then reopened with reset. The
// drivers must be gone before the store is closed.
TEST_F(ParametricEQBench, RecordLayoutSurvivesARestartResetLoadsDefaults)
{
    Make(2);
    Send(*mDrivers[0]->GetParametricEQ(), kBandSetMethod, BandSet(1, TestBand(1, nPEQ::PEQ_NOTCH)), mEditor);
    mDrivers.clear();
    CloseStore();

    // The store keeps values in the machine's own byte order, unlike messages, which are
    // big-endian.
    auto native = [](auto value) {
        tBytes bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    // Start sentinel, 2 x 5 words, then each kind for both bands, bypass, end sentinel.
    const sEqBand band = TestBand(1, nPEQ::PEQ_NOTCH);
    // For two bands the words start at 2, gains at 42, frequencies at 46, Qs at 50, types at 54,
    // band bypasses at 56, the EQ's bypass is at 58 and the end sentinel at 59, 61 bytes in all.
    // Band 1 follows band 0 within each kind.
    EXPECT_EQ(FileBytes(0, 2), native(cParametricEQ::kStartSentinel));
    EXPECT_EQ(FileBytes(2 + 20, 4), native(band.mWords[0]));
    EXPECT_EQ(FileBytes(2 + 40 + 2, 2), native(band.mGain));
    EXPECT_EQ(FileBytes(2 + 40 + 4 + 2, 2), native(band.mFrequency));
    EXPECT_EQ(FileBytes(2 + 40 + 8 + 2, 2), native(band.mQ));
    EXPECT_EQ(FileBytes(2 + 40 + 12, 2), (tBytes{nPEQ::PEQ_HPASS_BUTT_12, nPEQ::PEQ_NOTCH}));
    EXPECT_EQ(FileBytes(2 + 40 + 14, 3), (tBytes{0, band.mBandBypass, 0}));
    EXPECT_EQ(FileBytes(59, 2), native(cParametricEQ::kEndSentinel));

    OpenStore();
    mDsp.Clear();
    cParametricEQ& kept = Make(2);
    EXPECT_TRUE(SameBand(kept.GetBand(1), band));
    // The stored words reach the processor at start-up.
    EXPECT_EQ(SectionAt(mDsp, kBase + 5).b0, Fixed(ULONG(band.mWords[0])));
    // Reset loads the defaults into the same, valid cells.
    mDrivers.clear();
    CloseStore();
    OpenStore();
    // With reset true the notch stored before gives way to the default low-pass, though the record
    // itself is intact.
    cParametricEQ& reset = Make(2, "Parametric EQ, Zone 01", kBase, true);
    EXPECT_EQ(reset.GetBand(1).mType, nPEQ::PEQ_LPASS_BUTT_12);
}

TEST(ParametricEQNames, CharacterForCharacter)
{
    // Numbers are padded to two digits, so 7 becomes 07. Objects are linked by name, which makes a
    // single changed character a broken link.
    EXPECT_EQ(nParametricEQNames::InputEQ(7), "Parametric EQ, Input Channel 07");
    EXPECT_EQ(nParametricEQNames::MixEQ("Zone 03"), "Parametric EQ, Zone 03");
    EXPECT_EQ(nParametricEQNames::GeqPeq("Zone 03"), "GEQ-PEQ, Zone 03");
    EXPECT_EQ(nParametricEQNames::InputIntermediate(12), "Parametric EQ, Input Channel 12 - Intermediate");
    EXPECT_EQ(nParametricEQNames::ZoneIntermediate(2), "Parametric EQ, Zone Channel 02 - Intermediate");
    EXPECT_EQ(nParametricEQNames::ZoneSecondIntermediate(2), "Second Parametric EQ, Zone Channel 02 - Intermediate");
    EXPECT_EQ(nParametricEQNames::XOverSecondIntermediate(3, 2),
              "Second Parametric EQ,, XOver 03 Way 02 - Intermediate");
    EXPECT_EQ(nXOverNames::WayEQ(3, 2, 4), "Parametric EQ, XOver Zone 03 Way 02 - 04");
    EXPECT_EQ(nXOverNames::Intermediate(5), "XOver 05 - Intermediate");
    EXPECT_EQ(nXOverNames::LevelControl(5), "XOver Levels 05");
}

// A band's wire record: five big-endian words, gain, frequency, Q, type, bypass; written the same
// wherever it lies in the payload, up to its very end. A record that runs past the end writes the
// fields that fit and reports the rest, as a write field by field would.
TEST(EqBandLayout, RecordBytesAtEveryPlaceInThePayload)
{
    const sEqBand band =
        MakeBand({0x01020304, -2, 0x7FFFFFFF, SLONG(0x80000000), 0x00A0B0C0}, SWORD(-0x1234), 0xBEEF, 0x0102, 3, 1);
    const UBYTE expected[nEqBandLayout::kRecordLength] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF,
                                                          0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xB0, 0xC0,
                                                          0xED, 0xCC, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x01};
    struct sCase
    {
        int offset;
        UWORD length; // of the payload
        int written;  // bytes of the record that land
    };
    // 29 + 28 = 57 just fits. Starting at 30 loses the last byte, the bypass. Starting at 50
    // leaves seven bytes: one word fits and the next is dropped whole, so 4 bytes land instead of
    // 7.
    const sCase cases[] = {{0, 28, 28}, {1, 40, 28}, {29, 57, 28}, {30, 57, 27}, {50, 57, 4}};
    for (const sCase& c : cases) {
        cVNNetMessage message;
        message.SetLength(c.length);
        std::memset(message.GetDataBuffer(), 0x5A, c.length);
        cTraceCapture trace;
        nEqBandLayout::WriteRecord(message, c.offset, band);
        const QString reports = trace.Stop();
        EXPECT_EQ(reports.contains(QStringLiteral("outside a payload")), c.written < 28) << c.offset;
        for (int k = 0; k < c.length; ++k) {
            const bool inRecord = k >= c.offset && k < c.offset + c.written;
            EXPECT_EQ(message.GetDataBuffer()[k], inRecord ? expected[k - c.offset] : 0x5A)
                << "offset " << c.offset << " byte " << k;
        }
        if (c.written == 28) {
            const sEqBand back = nEqBandLayout::ReadRecord(message, c.offset);
            EXPECT_TRUE(back.SameWords(band));
            EXPECT_EQ(back.mGain, band.mGain);
            EXPECT_EQ(back.mFrequency, band.mFrequency);
            EXPECT_EQ(back.mQ, band.mQ);
            EXPECT_EQ(back.mType, band.mType);
            EXPECT_EQ(back.mBandBypass, band.mBandBypass);
        }
    }
}

} // namespace

} // namespace ParametricEQTest
