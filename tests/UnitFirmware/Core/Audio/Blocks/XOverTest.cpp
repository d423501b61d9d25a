#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverLevelControl.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/EqTestSupport.h"

#include <cstring>
#include <set>
#include <string>

namespace {

using namespace vntest;

constexpr UWORD kBypass = cXOverIntermediate::kBypass;
constexpr UWORD kClientBypass = cXOverIntermediate::kClientBypass;
// Slopes are numbered two to a way: 2w is the lower edge of way w and 2w + 1 its upper edge. Slope
// 3 is thus the upper slope of way 1.
constexpr UWORD Slope(int s)
{
    return UWORD(cXOverIntermediate::kFirstSlope + s);
}
// Frequency k is the boundary below way k and above way k - 1, so one value drives slopes 2k - 1
// and 2k. With n ways, frequencies 0 and n are the outer edges and serve one slope each.
constexpr UWORD Frequency(int k)
{
    return UWORD(cXOverIntermediate::kFirstFrequency + k);
}

/// Where a way's EQ sits in the mix processor: one 0x40 block per way, 0x200 per zone.
UWORD WayBase(int zone, int way)
{
    // Eight bands of five words take 40 addresses, which fit in the 0x40 of a way. Zone 1, way 1
    // starts at 0x100 + 0x200 + 0x40 = 0x340.
    return UWORD(0x100 + 0x200 * zone + 0x40 * way);
}

// Bench of one crossover intermediate over real way EQs, with or without a stereo partner zone.
// Tests can compare three views of a setting: what the intermediate reports, what a way's block
// stores, and what the processor's memory holds.
class XOverBench : public cBlockTestBench
{
protected:
    void TearDown() override
    {
        // Taken down in the reverse order of making: the intermediate goes while the way EQs it is
        // linked to still exist.
        mIntermediate.reset();
        mWays.clear();
    }

    /// The way EQs of a zone (from 0), with their crossover defaults.
    void MakeWays(int zone, UBYTE ways)
    {
        // Ways are appended, so a second zone's follow the first's. The names come from
        // nXOverNames, as the intermediate's does, and each block is told the number of ways and
        // its own place among them.
        for (UBYTE way = 0; way < ways; ++way)
            mWays.push_back(MakeNetObject<cParametricEQDriver>(
                nXOverNames::WayEQ(zone + 1, way + 1, ways).c_str(), 8, *mStore, 1.0, 1.0 / 96000.0, 96000.0,
                SLONG(0x10000000), WayBase(zone, way), &mProc, false, true, true, ways, way));
        Deliver();
    }
    // Makes the way EQs first and the intermediate last, so that it finds the ways when it links
    // and reads their settings back. The closing Mark leaves the writes of this start out of the
    // counts that the tests check.
    cXOverIntermediate& MakeZone(UBYTE ways, bool stereo = false)
    {
        MakeWays(0, ways);
        if (stereo)
            MakeWays(1, ways);
        mIntermediate = MakeNetObject<cXOverIntermediate>(nXOverNames::Intermediate(1).c_str(), 0, ways, stereo);
        Deliver();
        Mark();
        return *mIntermediate;
    }
    // The index runs over both zones: with two ways each, 0 and 1 are the left zone's and 2 and 3
    // the right zone's.
    cParametricEQ& Way(size_t i) { return *mWays.at(i)->GetParametricEQ(); }
    std::vector<sSection> Chain(int zone, int way) const { return ChainAt(mDsp, WayBase(zone, way)); }
    // Reads only the given bands from the processor's memory, five words apart, so that one slope
    // or half of it can be measured without the rest of the way.
    std::vector<sSection> Bands(int zone, int way, std::initializer_list<int> bands) const
    {
        std::vector<sSection> chain;
        for (int band : bands)
            chain.push_back(SectionAt(mDsp, UWORD(WayBase(zone, way) + 5 * band)));
        return chain;
    }
    /// Starts counting writes; the processor's memory keeps what it holds.
    void Mark() { mMark = mDsp.Commands().size(); }
    size_t WritesSinceMark() const { return mDsp.Commands().size() - mMark; }
    /// The (way, band) pairs of zone 0 written since the mark, in order.
    std::vector<std::pair<int, int>> Written() const
    {
        // Turns addresses back into way and band: 0x154 lies 0x54 past the zone's base, which is
        // way 1 and, with 0x14 left over, band 4. It holds for zone 0 only; a write to zone 1
        // would show as way 8 or higher.
        std::vector<std::pair<int, int>> written;
        const auto commands = mDsp.Commands();
        for (auto call = commands.begin() + long(mMark); call != commands.end(); ++call) {
            const int offset = call->mAddress - WayBase(0, 0);
            written.emplace_back(offset / 0x40, (offset % 0x40) / 5);
        }
        return written;
    }
    void Client(UWORD method, const tBytes& payload) { Send(*mIntermediate, method, payload, mEditor); }

    cRecordingFDSPDriver mDsp;
    cEqMixProc mProc{&mDsp};
    std::vector<tNetObjectPtr<cParametricEQDriver>> mWays;
    tNetObjectPtr<cXOverIntermediate> mIntermediate;
    size_t mMark = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading the ways back

TEST_F(XOverBench, DefaultWaysAreReadBackOnLinking)
{
    // With three ways, slopes 0 to 5 and frequencies 0 to 3 are read from the way blocks. Slopes 6
    // and 7 belong to a fourth way that is not there and stay at the intermediate's own values.
    cXOverIntermediate& xover = MakeZone(3);
    // Way 0's lower slope and the top way's upper slope are off (bell).
    const UBYTE slopes[8] = {nPEQ::PEQ_BELL,         nPEQ::PEQ_LPASS_LWR_24, nPEQ::PEQ_HPASS_LWR_24,
                             nPEQ::PEQ_LPASS_LWR_24, nPEQ::PEQ_HPASS_LWR_24, nPEQ::PEQ_BELL,
                             nPEQ::PEQ_LPASS_LWR_24, nPEQ::PEQ_LPASS_LWR_24};
    // Frequency 4 belongs to no way of three and keeps its 400 Hz.
    const UWORD frequencies[5] = {10699, 36707, 50530, 56622, 30615};
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(xover.GetSlope(UBYTE(s)), slopes[s]) << s;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(xover.GetFrequency(UBYTE(k)), frequencies[k]) << k;

    // Clients syncing get the same; a way block's defaults are shown again through its set.
    for (int s = 0; s < 8; ++s)
        Subscribe(xover, mOther, Slope(s), true);
    for (int k = 0; k < 5; ++k)
        Subscribe(xover, mOther, Frequency(k), true);
    Subscribe(xover, mOther, kClientBypass, true);
    EXPECT_EQ(Values(mOther, Slope(2)), (std::vector<tBytes>{{nPEQ::PEQ_HPASS_LWR_24}}));
    EXPECT_EQ(Values(mOther, Frequency(1)), (std::vector<tBytes>{Word(36707)}));
    EXPECT_EQ(Values(mOther, kClientBypass), (std::vector<tBytes>{{0}}));

    // Moves slope 2 away from its default first, so that the reset of way 1 below has something to
    // undo.
    Client(Slope(2), {nPEQ::PEQ_HPASS_BUTT_24});
    const size_t from = mOther.Received().size();
    Send(Way(1), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(xover.GetSlope(2), nPEQ::PEQ_HPASS_LWR_24);
    std::vector<UWORD> frontEnd;
    for (int s = 0; s < 8; ++s)
        frontEnd.push_back(Slope(s));
    for (int k = 0; k < 5; ++k)
        frontEnd.push_back(Frequency(k));
    // One way's reset makes the intermediate show its whole front end again: the eight slopes,
    // then the five frequencies, each once and in this order, including those that did not change.
    EXPECT_EQ(MethodsAfter(mOther, from), frontEnd);
}

// ---------------------------------------------------------------------------------------------
// What the slopes compute

TEST_F(XOverBench, LinkwitzRiley24CrossoverSumsFlat)
{
    cXOverIntermediate& xover = MakeZone(2);
    const UWORD code = FreqToUWORD(2000.0);
    // The 16-bit code may not hit 2000 Hz exactly, so the measurements use the frequency the code
    // stands for.
    const double fc = UWORDToFreq(code);
    Client(Slope(1), {nPEQ::PEQ_LPASS_LWR_24});
    Client(Slope(2), {nPEQ::PEQ_HPASS_LWR_24});
    Client(Frequency(1), Word(code));
    EXPECT_EQ(xover.GetFrequency(1), code);
    // Frequency 1 is also the lower edge of way 1, whose lower slope starts at band 0.
    EXPECT_EQ(Way(1).GetBand(0).mFrequency, code);
    const std::vector<sSection> low = Chain(0, 0);
    const std::vector<sSection> high = Chain(0, 1);
    // A fourth-order Linkwitz-Riley slope is at half amplitude at its frequency, 20 log10(0.5) =
    // -6.02 dB. Both ways are in phase there, so the halves add up to 1, or 0 dB.
    EXPECT_NEAR(ChainDb(low, fc), -6.0206, 0.02);
    EXPECT_NEAR(ChainDb(high, fc), -6.0206, 0.02);
    for (double f : {30.0, 200.0, 1000.0, fc, 3000.0, 8000.0, 18000.0}) {
        // The complex responses are added before the magnitude is taken; a phase error between the
        // ways would not show in a sum of levels.
        const double sum = 20.0 * std::log10(std::abs(ChainResponse(low, f) + ChainResponse(high, f)));
        EXPECT_NEAR(sum, 0.0, 0.02) << f << " Hz";
    }
    // Two octaves away from the crossover each way is more than 40 dB down.
    EXPECT_LT(ChainDb(low, 4 * fc), -40.0);
    // At 24 dB an octave two octaves give about 48 dB, so the limit of 40 leaves some room.
    EXPECT_LT(ChainDb(high, fc / 4), -40.0);
}

// An upper slope owns bands 4 to 7 of its way and a lower slope bands 0 to 3. The 48 dB type fills
// both pairs of bands, while the 24 dB type needs one and must leave the other flat, not holding
// old coefficients.
TEST_F(XOverBench, FortyEightDbSlopeUsesBothPairs)
{
    // At 1 kHz the bilinear warping is negligible an octave up, so the analogue figures hold.
    cXOverIntermediate& xover = MakeZone(3);
    Client(Slope(1), {nPEQ::PEQ_LPASS_BUTT_48});
    EXPECT_EQ(Written(), (std::vector<std::pair<int, int>>{{0, 4}, {0, 5}, {0, 6}, {0, 7}}));
    const double fc = UWORDToFreq(xover.GetFrequency(1));
    // Two fourth-order Butterworth low-passes: each pair 3 dB down at the frequency, 24 dB an
    // octave up.
    EXPECT_NEAR(ChainDb(Bands(0, 0, {4, 5}), fc), -3.0103, 0.02);
    EXPECT_NEAR(ChainDb(Bands(0, 0, {6, 7}), fc), -3.0103, 0.02);
    // A fourth-order Butterworth an octave past its frequency is down 10 log10(1 + 2^8) = 24.1 dB,
    // and two in series twice that, well within the 0.3 dB allowed.
    EXPECT_NEAR(ChainDb(Bands(0, 0, {4, 5, 6, 7}), 2 * fc), -48.16, 0.3);
    // The first section of each pair has Q 0.5412, the second 1.3066.
    double c[5];
    cBiquadFunctions::LPF(0.541196100146, fc, 1.0, 1.0 / 96000.0, 96000.0, c[0], c[1], c[2], c[3], c[4]);
    SLONG words[5];
    Words(c, words);
    EXPECT_TRUE(std::equal(words, words + 5, Way(0).GetBand(4).mWords));
    EXPECT_TRUE(std::equal(words, words + 5, Way(0).GetBand(6).mWords));
    cBiquadFunctions::LPF(1.306562964876, fc, 1.0, 1.0 / 96000.0, 96000.0, c[0], c[1], c[2], c[3], c[4]);
    Words(c, words);
    EXPECT_TRUE(std::equal(words, words + 5, Way(0).GetBand(5).mWords));
    EXPECT_TRUE(std::equal(words, words + 5, Way(0).GetBand(7).mWords));
    EXPECT_EQ(Way(0).GetBand(5).mType, nPEQ::PEQ_LPASS_BUTT_48);

    // Back to 24 dB: bands 4 and 5 are flat again.
    Client(Slope(1), {nPEQ::PEQ_LPASS_BUTT_24});
    for (double f : {100.0, fc, 2 * fc})
        EXPECT_NEAR(ChainDb(Bands(0, 0, {4, 5}), f), 0.0, 1e-3) << f;
    // For an upper slope the 24 dB filter sits in bands 6 and 7, so it is bands 4 and 5 that have
    // to be cleared.
    EXPECT_NEAR(ChainDb(Bands(0, 0, {6, 7}), fc), -3.0103, 0.02);
    // A lower 48 dB slope fills bands 2 and 3 of the next way.
    Client(Slope(2), {nPEQ::PEQ_HPASS_BUTT_48});
    // Slope 2 shares frequency 1 with slope 1, so fc still applies. A high-pass falls off
    // downwards, hence the check at fc / 2 below.
    EXPECT_NEAR(ChainDb(Bands(0, 1, {0, 1, 2, 3}), fc), -6.0206, 0.02);
    EXPECT_NEAR(ChainDb(Bands(0, 1, {0, 1, 2, 3}), fc / 2), -48.16, 0.3);
}

// One frequency change and the exact band writes it must cause, in order.
struct sRefreshCase
{
    UBYTE ways;
    int index;
    std::vector<std::pair<int, int>> written; // (way, band)
};

void PrintTo(const sRefreshCase& c, std::ostream* os)
{
    *os << int(c.ways) << " ways, frequency " << c.index;
}

// Expands (way, upper) pairs into band writes: {0, true} gives way 0 bands 4 to 7, and {1, false}
// gives way 1 bands 0 to 3.
std::vector<std::pair<int, int>> Slopes(std::initializer_list<std::pair<int, bool>> slopes)
{
    std::vector<std::pair<int, int>> written;
    for (const auto& slope : slopes)
        for (int band = slope.second ? 4 : 0; band < (slope.second ? 8 : 4); ++band)
            written.emplace_back(slope.first, band);
    return written;
}

// Changes one frequency for various numbers of ways. The outer frequencies must rewrite four bands
// and an inner one eight, four in each neighbouring way.
class FrequencyRefresh : public XOverBench, public ::testing::WithParamInterface<sRefreshCase>
{
};

TEST_P(FrequencyRefresh, SendsTheSlopesThatUseIt)
{
    const sRefreshCase& c = GetParam();
    cXOverIntermediate& xover = MakeZone(c.ways);
    Subscribe(xover, mOther, Frequency(c.index));
    Client(Frequency(c.index), Word(40000));
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(Values(mOther, Frequency(c.index)), (std::vector<tBytes>{Word(40000)}));
    // The bands a slope leaves flat take the new frequency too, so each block keeps one frequency
    // for the whole slope.
    for (const auto& wayBand : c.written)
        EXPECT_EQ(Way(size_t(wayBand.first)).GetBand(UBYTE(wayBand.second)).mFrequency, 40000);
}

// The cases cover the lowest edge, inner crossovers and the top edge. For two ways, frequency 1
// rewrites the top of way 0 and the bottom of way 1, while frequency 2 touches only the top of way
// 1. With a single way, frequency 1 is already the top edge.
INSTANTIATE_TEST_SUITE_P(
    XOver, FrequencyRefresh,
    ::testing::Values(sRefreshCase{2, 0, Slopes({{0, false}})}, sRefreshCase{2, 1, Slopes({{0, true}, {1, false}})},
                      sRefreshCase{2, 2, Slopes({{1, true}})}, sRefreshCase{3, 2, Slopes({{1, true}, {2, false}})},
                      sRefreshCase{3, 3, Slopes({{2, true}})}, sRefreshCase{4, 3, Slopes({{2, true}, {3, false}})},
                      sRefreshCase{4, 4, Slopes({{3, true}})}, sRefreshCase{1, 1, Slopes({{0, true}})}));

// ---------------------------------------------------------------------------------------------
// Bypass

TEST_F(XOverBench, BypassFlattensEveryWayAndReturns)
{
    cXOverIntermediate& xover = MakeZone(3);
    Client(Slope(3), {nPEQ::PEQ_LPASS_BUTT_48});
    std::vector<std::vector<sSection>> before;
    for (int way = 0; way < 3; ++way)
        before.push_back(Chain(0, way));
    Subscribe(xover, mOther, kClientBypass);
    // The slope change above has written bands of way 1, which must not count as writes of the
    // bypass.
    Mark();

    Client(kClientBypass, {1});
    // Three ways of eight bands: bypass rewrites each band once, as the way blocks' own flag does
    // not flatten them.
    EXPECT_EQ(WritesSinceMark(), 24u);
    EXPECT_TRUE(xover.GetBypass());
    for (int way = 0; way < 3; ++way)
        for (double f : {20.0, 1000.0, 8000.0, 20000.0})
            EXPECT_NEAR(ChainDb(Chain(0, way), f), 0.0, 1e-3) << way << ", " << f;
    // Only way 0's block keeps the flag.
    EXPECT_TRUE(Way(0).GetBypass());
    EXPECT_FALSE(Way(1).GetBypass());
    EXPECT_EQ(Values(mOther, kClientBypass), (std::vector<tBytes>{{1}}));
    // The slopes survive and are still what the blocks carry.
    EXPECT_EQ(xover.GetSlope(3), nPEQ::PEQ_LPASS_BUTT_48);
    // Bypass changes what the processor holds but not the band types stored in the blocks, and so
    // the slopes can be restored from them.
    EXPECT_EQ(Way(1).GetBand(6).mType, nPEQ::PEQ_LPASS_BUTT_48);

    // Leaving bypass must bring back the same response, compared as complex values so that phase
    // counts as well as level.
    Client(kClientBypass, {0});
    EXPECT_FALSE(Way(0).GetBypass());
    for (int way = 0; way < 3; ++way)
        for (double f : {100.0, 1000.0, 8000.0, 16000.0})
            EXPECT_LT(std::abs(ChainResponse(Chain(0, way), f) - ChainResponse(before[size_t(way)], f)), 1e-3)
                << way << ", " << f;
}

// Way 0's block holds the bypass flag for the whole crossover. When the flag is set there
// directly, the intermediate takes it over and tells its clients through kClientBypass; kBypass,
// though subscribed to as well, stays silent.
TEST_F(XOverBench, WayZeroBypassIsShownToClientsNotPassedOn)
{
    cXOverIntermediate& xover = MakeZone(2);
    Subscribe(xover, mOther, kClientBypass);
    Subscribe(xover, mOther, kBypass);
    Send(Way(0), PARAMETER_BASE + cParametricEQ::kBypass, {1}, mEditor);
    EXPECT_TRUE(xover.GetBypass());
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kClientBypass}));
    // The block's flag alone does not flatten the bands.
    EXPECT_EQ(WritesSinceMark(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Stereo pairs, stray band sets, sync-up and bad input

TEST_F(XOverBench, StereoPartnerWaysFollow)
{
    // With two ways in each zone, Way(3) is the right zone's partner of Way(1), and Way(2) that of
    // Way(0).
    MakeZone(2, true);
    Client(Slope(2), {nPEQ::PEQ_HPASS_BUTT_18});
    for (UBYTE band = 0; band < 4; ++band)
        EXPECT_TRUE(SameBand(Way(1).GetBand(band), Way(3).GetBand(band))) << int(band);
    EXPECT_EQ(Way(3).GetBand(1).mType, nPEQ::PEQ_HPASS_BUTT_18);
    for (double f : {100.0, 4000.0})
        EXPECT_NEAR(ChainDb(Chain(1, 1), f), ChainDb(Chain(0, 1), f), 1e-9);
    Client(kClientBypass, {1});
    // In the partner zone too the flag goes to the first way alone, while the bands of its other
    // way are flattened all the same.
    EXPECT_TRUE(Way(2).GetBypass());
    EXPECT_FALSE(Way(3).GetBypass());
    EXPECT_NEAR(ChainDb(Chain(1, 1), 100.0), 0.0, 1e-3);
}

TEST_F(XOverBench, BandSetFromElsewhereIsReportedAndPassedToThePartner)
{
    cXOverIntermediate& xover = MakeZone(2, true);
    const sEqBand band = MakeBand({0x10000008, 8, 8, 8, 8}, 0, 20000, 512, nPEQ::PEQ_BELL, 0);
    cTraceCapture trace;
    // The message comes from way 1 itself and sets its band 5. The intermediate only reports it,
    // yet the right zone's way 1 must receive the same band or the pair would drift apart.
    Send(xover, UWORD(cXOverIntermediate::kFirstBandSet + 1), BandSet(5, band), Way(1));
    EXPECT_TRUE(trace.Stop().contains("NYI!"));
    EXPECT_TRUE(SameBand(Way(3).GetBand(5), band));
}

TEST_F(XOverBench, OutOfRangeSlopesFrequenciesAndTypesAreReported)
{
    cXOverIntermediate& xover = MakeZone(2);
    {
        cTraceCapture trace;
        // Slopes run from 0 to 7 and frequencies from 0 to 4, so 8 and 5 are the first values
        // outside. Both calls return false and write nothing.
        EXPECT_FALSE(xover.NewSlope(8, nPEQ::PEQ_BELL));
        EXPECT_FALSE(xover.NewFreq(5, 1000));
        const QString text = trace.Stop();
        EXPECT_TRUE(text.contains("SlopeNumber out of range - 8"));
        EXPECT_TRUE(text.contains("FreqNumber out of range - 5"));
    }
    EXPECT_EQ(WritesSinceMark(), 0u);
    // A type without a crossover slope: a section that passes nothing.
    cTraceCapture trace;
    Client(Slope(1), {nPEQ::PEQ_NOTCH});
    EXPECT_TRUE(trace.Stop().contains("XOver 01 - Intermediate - Invalid filter type!!"));
    // An invalid type is still sent to the four bands of the slope; it is reported, not dropped.
    EXPECT_EQ(Written(), (std::vector<std::pair<int, int>>{{0, 4}, {0, 5}, {0, 6}, {0, 7}}));
    for (SLONG word : Way(0).GetBand(6).mWords)
        EXPECT_EQ(word, 8);
    // Bands 4 and 5 are flat whatever the type.
    EXPECT_NEAR(ChainDb(Bands(0, 0, {4, 5}), 500.0), 0.0, 1e-3);
}

TEST_F(XOverBench, ClientFrequencyBeyondHalfTheSampleRateStaysStable)
{
    cXOverIntermediate& xover = MakeZone(2);
    cTraceCapture trace;
    Client(Frequency(1), Word(65535));
    EXPECT_FALSE(trace.Stop().contains("Biquad coefficient"));
    // The value is kept and reported as the client sent it. Any limit belongs in the coefficient
    // calculation, not in the stored frequency.
    EXPECT_EQ(xover.GetFrequency(1), 65535);
    // Above half the sample rate the pre-warped frequency would turn negative: unstable sections.
    for (int way = 0; way < 2; ++way)
        for (const sSection& section : Chain(0, way))
            EXPECT_TRUE(section.IsStable()) << way;
    // Way 0's low-pass now passes the whole audio band; way 1's high-pass stops it.
    EXPECT_NEAR(ChainDb(Chain(0, 0), 1000.0), 0.0, 0.05);
    EXPECT_LT(ChainDb(Chain(0, 1), 1000.0), -60.0);
}

// Each message here is shorter than its method needs: nothing for a byte value, one byte for a
// two-byte frequency, and 224 bytes for a parametric set. The length has to be checked before
// anything is read or changed.
TEST_F(XOverBench, ShortMessagesAreRejected)
{
    cXOverIntermediate& xover = MakeZone(2);
    const struct
    {
        UWORD method;
        tBytes payload;
    } messages[] = {{Slope(0), {}},
                    {Frequency(2), {0x80}},
                    {kClientBypass, {}},
                    {kBypass, {}},
                    {UWORD(cXOverIntermediate::kFirstParametricSet), tBytes(28 * 8, 0)}};
    for (const auto& message : messages) {
        cTraceCapture trace;
        Send(xover, message.method, message.payload, Way(0));
        EXPECT_TRUE(trace.Stop().contains("Short message rejected")) << message.method;
    }
    EXPECT_EQ(WritesSinceMark(), 0u);
    EXPECT_EQ(xover.GetSlope(0), nPEQ::PEQ_BELL);
    // With two ways, frequency 2 is the top edge and so holds the default that frequency 3 has
    // with three ways.
    EXPECT_EQ(xover.GetFrequency(2), 56622);
}

// ---------------------------------------------------------------------------------------------
// Way levels

/// Zones 0 and 1 a stereo pair with two ways, zone 2 mono with three, zone 3 mono without ways,
/// of six zones: the ways take mixes 6 and 7 (left), 8 and 9 (right), 10 to 12.
cMixerConfiguration TestConfiguration()
{
    cMixerConfiguration configuration(64, 64);
    configuration.SetNumberOfZones(6);
    // This takes the number of the pair, SetXOverWays that of the zone. Only the left zone is
    // given ways here, yet the right zone has two as well: zone 2's first mix is 6 + 2 + 2 = 10.
    configuration.SetZoneStereoPair(0, true);
    configuration.SetXOverWays(0, 2);
    configuration.SetXOverWays(2, 3);
    return configuration;
}

// Bench of level controls linked to a recording mixer. The mixer takes the gain of mix m at 0x7100
// + m and its polarity at 0x7140 + m, so mix 10 is 0x710A and 0x714A.
class XOverLevelBench : public cBlockTestBench
{
protected:
    void TearDown() override { mLevels.clear(); }

    // The default configuration is a temporary that ends with the calling expression, so a control
    // must take what it needs from it while being made.
    cXOverLevelControl& Make(UBYTE zone, const cMixerConfigurationBase& configuration = TestConfiguration())
    {
        mLevels.push_back(MakeNetObject<cXOverLevelControl>(nXOverNames::LevelControl(zone + 1).c_str(), *mStore,
                                                            configuration, zone));
        Deliver();
        return *mLevels.back();
    }
    /// The mixer parameters that parameter method of the level control feeds.
    std::set<UWORD> Feeds(cXOverLevelControl& levels, UWORD method) const
    {
        // Entries for other receivers are skipped, and a set makes the order of the links
        // irrelevant.
        std::set<UWORD> methods;
        for (const sInformListEntry& entry : levels.GetInformList(method))
            if (entry.mHandle == mMixer.GetHandle())
                methods.insert(entry.mDestinationMethod);
        return methods;
    }
    // Checks four ways whatever the zone has. A way beyond the end of a list must have no links,
    // so two empty lists mean that the control feeds the mixer nothing.
    void ExpectLinks(cXOverLevelControl& levels, const std::vector<std::set<UWORD>>& gains,
                     const std::vector<std::set<UWORD>>& polarities) const
    {
        for (UBYTE way = 0; way < 4; ++way) {
            EXPECT_EQ(Feeds(levels, UWORD(PARAMETER_BASE + way)), way < gains.size() ? gains[way] : std::set<UWORD>{})
                << int(way);
            EXPECT_EQ(Feeds(levels, UWORD(PARAMETER_BASE + 4 + way)),
                      way < polarities.size() ? polarities[way] : std::set<UWORD>{})
                << int(way);
        }
    }

    cRecordingNetObject mMixer{"Mixer", 1};
    std::vector<tNetObjectPtr<cXOverLevelControl>> mLevels;
};

TEST_F(XOverLevelBench, LeftZoneOfAPairFeedsBothZonesWays)
{
    cXOverLevelControl& levels = Make(0);
    // Way 0 of the pair is mix 6 on the left and 8 on the right; way 1 is mixes 7 and 9. One gain
    // or polarity feeds both.
    ExpectLinks(levels, {{0x7106, 0x7108}, {0x7107, 0x7109}}, {{0x7146, 0x7148}, {0x7147, 0x7149}});
    // The links carry sync: the mixer has the stored values at once.
    EXPECT_EQ(Values(mMixer, 0x7106), (std::vector<tBytes>{Word(0x8000)}));
    EXPECT_EQ(Values(mMixer, 0x7149), (std::vector<tBytes>{{0}}));

    Send(levels, PARAMETER_BASE + 1, Word(0x7000), mEditor);
    Send(levels, PARAMETER_BASE + 4, {1}, mEditor);
    EXPECT_EQ(Values(mMixer, 0x7107).back(), Word(0x7000));
    EXPECT_EQ(Values(mMixer, 0x7109).back(), Word(0x7000));
    EXPECT_EQ(Values(mMixer, 0x7146).back(), tBytes{1});
    EXPECT_EQ(levels.GetGain(1), 0x7000);
    EXPECT_TRUE(levels.GetPolarity(0));
}

TEST_F(XOverLevelBench, MonoZoneFeedsItsOwnWays)
{
    cXOverLevelControl& levels = Make(2);
    ExpectLinks(levels, {{0x710A}, {0x710B}, {0x710C}}, {{0x714A}, {0x714B}, {0x714C}});
}

TEST_F(XOverLevelBench, RightZoneZoneWithoutWaysAndZoneBeyondTheLastMakeNoLinks)
{
    // Zone 1 is the right half of a pair, fed by the left zone's control; zone 3 has no ways; 6
    // and 40 lie past the last of the six zones. The mixer must not even get a sync value from
    // them.
    for (UBYTE zone : {UBYTE(1), UBYTE(3), UBYTE(6), UBYTE(40)})
        ExpectLinks(Make(zone), {}, {});
    EXPECT_TRUE(mMixer.Received().empty());
}

TEST_F(XOverLevelBench, ConfigurationChangesMoveTheLinks)
{
    cXOverLevelControl& levels = Make(2);
    // A change takes two steps: the old links are dropped while the old numbering still holds, and
    // MixerConfigChanged then links to the new mixes.
    levels.MixerConfigAboutToChange();
    Deliver();
    ExpectLinks(levels, {}, {});
    // Zone pair 0 made mono, one way on zone 0 and two on zone 1: zone 2's ways now start at
    // mix 6 + 1 + 2.
    cMixerConfiguration changed = TestConfiguration();
    changed.SetZoneStereoPair(0, false);
    changed.SetXOverWays(0, 1);
    changed.SetXOverWays(1, 2);
    levels.MixerConfigChanged(changed);
    Deliver();
    ExpectLinks(levels, {{0x7109}, {0x710A}, {0x710B}}, {{0x7149}, {0x714A}, {0x714B}});

    // A left zone that becomes mono keeps its ways' links but drops the partner's.
    cXOverLevelControl& left = Make(0);
    cMixerConfiguration mono = TestConfiguration();
    mono.SetZoneStereoPair(0, false);
    // This call alone must remove the links to mixes 8 and 9, without MixerConfigAboutToChange
    // before it.
    left.ZoneStereoChanged(mono);
    Deliver();
    ExpectLinks(left, {{0x7106}, {0x7107}}, {{0x7146}, {0x7147}});
}

TEST_F(XOverLevelBench, StatusVersionsAndRecallFilter)
{
    cXOverLevelControl& levels = Make(2);
    Send(levels, PARAMETER_BASE + 2, Word(0x7800), mEditor);
    Send(levels, PARAMETER_BASE + 6, {1}, mEditor);
    Send(levels, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    // Version 2 is a version byte followed by three bytes for each of four ways, the gain with its
    // high byte first and then the polarity: 1 + 4 x 3 = 13 bytes. Way 2 reads 0x78, 0x00, 1.
    const tBytes status{2, 0x80, 0x00, 0, 0x80, 0x00, 0, 0x78, 0x00, 1, 0x80, 0x00, 0};
    EXPECT_EQ(Values(mEditor, M_REPLY_OK), (std::vector<tBytes>{status}));

    // Version 1: gains only, every polarity false; only what changed is informed (to the mixer).
    const size_t from = mMixer.Received().size();
    Send(levels, M_ALL_SET_CURRENT_STORE, {1, 0x81, 0x00, 0x80, 0x00, 0x78, 0x00, 0x80, 0x00}, mEditor);
    EXPECT_EQ(levels.GetGain(0), 0x8100);
    EXPECT_FALSE(levels.GetPolarity(2));
    // Gain 0 went from 0x8000 to 0x8100, and way 2's polarity from true to false. Gain 2 is sent
    // again as 0x7800, which it already is, so the mixer hears nothing of it.
    EXPECT_EQ(MethodsAfter(mMixer, from), (std::vector<UWORD>{0x710A, 0x714C}));

    // An unknown version of full length, a version 2 message only as long as version 1, and a
    // version 1 message cut off within its gains. None of them may change a value.
    for (const tBytes& bad :
         {tBytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, tBytes{2, 0, 0, 0, 0, 0, 0, 0, 0}, tBytes{1, 0, 0}}) {
        cTraceCapture trace;
        Send(levels, M_ALL_SET_CURRENT_STORE, bad, mEditor);
        const QString text = trace.Stop();
        EXPECT_TRUE(text.contains(bad[0] == 3 ? "Mismatched version numbers" : "Short message rejected"));
        EXPECT_EQ(levels.GetGain(0), 0x8100);
    }
    // Message 14 waits for the recall filter to be lifted.
    Send(levels, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    EXPECT_EQ(levels.GetGain(0), 0x8100);
    levels.SetRecallFilter(false);
    Send(levels, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    EXPECT_EQ(levels.GetGain(0), 0x8000);
    EXPECT_TRUE(levels.GetPolarity(2));
}

// The stored block is 16 bytes: start sentinel, four two-byte gains from offset 2, four polarity
// bytes from 10 and the end sentinel at 14. Cells use the machine's byte order, unlike the
// messages. Way 3 has its cells even though this zone has only three ways.
TEST_F(XOverLevelBench, CellsSurviveARestartBadSentinelsGiveUnity)
{
    cXOverLevelControl& levels = Make(2);
    EXPECT_EQ(levels.GetGain(3), 0x8000);
    Send(levels, PARAMETER_BASE + 3, Word(0x6000), mEditor);
    Send(levels, PARAMETER_BASE + 7, {1}, mEditor);
    // The control goes before its store is closed, as its cells live there.
    mLevels.clear();
    CloseStore();

    auto native = [](UWORD value) {
        tBytes bytes(2);
        std::memcpy(bytes.data(), &value, 2);
        return bytes;
    };
    EXPECT_EQ(FileBytes(0, 2), native(cXOverLevelControl::kStartSentinel));
    EXPECT_EQ(FileBytes(2 + 6, 2), native(0x6000));
    EXPECT_EQ(FileBytes(10, 4), (tBytes{0, 0, 0, 1}));
    EXPECT_EQ(FileBytes(14, 2), native(cXOverLevelControl::kEndSentinel));

    OpenStore();
    EXPECT_EQ(Make(2).GetGain(3), 0x6000);
    mLevels.clear();
    CloseStore();
    // Only the end sentinel is damaged. The gain of 0x6000 is still in the file, but one bad
    // sentinel is enough to put the block back to defaults.
    PatchFile(14, {0, 0});
    OpenStore();
    cXOverLevelControl& fresh = Make(2);
    EXPECT_EQ(fresh.GetGain(3), 0x8000);
    EXPECT_FALSE(fresh.GetPolarity(3));
}

} // namespace
