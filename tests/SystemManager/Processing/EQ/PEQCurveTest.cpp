// The band curves, the simplification and the graph's geometry, checked against sums worked out
// here from the magnitude of each analogue prototype, without the graph's own maths.
#include "SystemManager/Processing/EQ/PEQQmlBackEnd.h"
#include "SystemManager/Processing/EQ/PEQQmlBand.h"

#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"

#include "tests/support/TestSupport.h"

#include <QtGui/QPainterPath>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Bands are appended to the graph's back end, given unit codes and recomputed by a tick; their
// levels, paths and positions are then compared with numbers worked out here. The response tests
// check the curves column by column against closed-form squared magnitudes, while the geometry
// tests use fixed values for the default graph, 649 pixels wide and spanning 20 to -20 dB. Changes
// to a band show in its curves only after a tick, so tests run one before reading levels or paths.
// The driver tests put a recorder in the driver's place and count what is written to it.
constexpr double kPi = 3.141592653589793;

/// The frequency the graph gives column x of a 649-column graph, worked out independently.
double ColumnHz(int x, int columns = 649)
{
    // The integer division truncates to a whole code, as GetFreqFromGraphPos is expected to do:
    // column 324 gives 10699 + 22925 = 33624, although the exact quotient is 22925.6. Keeping the
    // fraction would move the frequency enough to break the 1e-6 dB tolerance on a steep curve.
    const int code = 10699 + (45922 * x) / columns;
    return 4.0 * std::pow(2.0, code / 4608.0);
}

// An octave is 4608 codes and code 0 lies at 4 Hz. The cast drops the fraction, so 100 Hz, at 4608
// * log2(25) = 21398.9, becomes 21398.
int FreqCode(double hz)
{
    return int(4608 * std::log2(hz / 4));
}

double CodeHz(int code)
{
    return 4.0 * std::pow(2.0, code / 4608.0);
}

/// |H(jw)|² of the editor's drawing of a band, from closed forms per type.
double MagnitudeSquared(int type, int code, int width, double gainDb, double hz)
{
    const double f0 = CodeHz(code);
    const double w0 = 2 * kPi * f0;
    const double w = 2 * kPi * hz;
    const double d = w0 * w0 - w * w;
    // Contours have a fixed depth, so the caller's gain must be replaced before A is formed from
    // it.
    if (type == 17 || type == 18)
        gainDb = -9.0;
    double A = std::pow(10.0, gainDb / 20.0);
    // The width is Q in steps of 1/256, held to 0.5..6: 361 gives 1.41, while 100 and 2000 give
    // the two limits.
    double Q = width < 128 ? 0.5 : width > 1536 ? 6.0 : width / 256.0;
    if (type == 16) {
        // A notch takes its width from a table entry instead of a Q: 896 / 256 truncates to 3, the
        // 100 Hz entry. At 20 Hz, Q starts as 20 / 100 * 65 = 13; since the frequency is below the
        // entry's width, (65 - 13) / 2.5 = 20.8 is added, giving 33.8.
        const int k = std::min(width / 256, 3);
        const double W[] = {10, 40, 80, 100};
        const double S[] = {100, 80, 70, 65};
        Q = f0 / W[k] * S[k];
        if (f0 < W[k])
            Q += (S[k] - Q) / 2.5;
        A = 0.01;
    }
    switch (type) {
    case 1:
    case 16: {
        // At the band's frequency d is 0 and the ratio is (up / down)², which equals A² for boost
        // and cut alike. Moving A to the other term below unity makes a cut the exact mirror of
        // the boost with the same number of dB.
        const double up = A >= 1 ? A * w0 / Q : w0 / Q;
        const double down = A >= 1 ? w0 / Q : w0 / (A * Q);
        return (d * d + up * up * w * w) / (d * d + down * down * w * w);
    }
    case 2:
    case 17: {
        // The shelf tends to A² towards 0 Hz, where only zero and pole count, and to 1 at high
        // frequencies. The high shelf below does the reverse.
        const double c = 2 * kPi * w0;
        const double zero = A * c / (A + 1);
        const double pole = c / (A + 1);
        return (zero * zero + w * w) / (pole * pole + w * w);
    }
    case 3:
    case 18: {
        const double up = 2 * kPi * A / (A + 1);
        const double down = 2 * kPi / (A + 1);
        return (w0 * w0 + up * up * w * w) / (w0 * w0 + down * down * w * w);
    }
    // At w = w0 the denominator is twice the numerator, which is the -3.01 dB that
    // AnchorsOfTheCurves expects.
    case 4: return std::pow(w0, 4) / (d * d + std::pow(w0 * w / 0.707106781187, 2));
    case 10: return std::pow(w, 4) / (d * d + std::pow(w0 * w / 0.707106781187, 2));
    default: {
        // B + m is 2AB / (A + 1) and B - m is 2B / (A + 1), so the peak is A². With 0 dB m
        // vanishes and the ratio is 1 at every frequency. Types without a case of their own, such
        // as 12, are drawn as this bell.
        const double B = kPi / Q;
        const double m = B * (A - 1) / (A + 1);
        return (d * d + std::pow((B + m) * w0 * w, 2)) / (d * d + std::pow((B - m) * w0 * w, 2));
    }
    }
}

class PEQGraph : public ::testing::Test
{
protected:
    // The band goes in through the list property's append function, the route QML itself uses, so
    // the back end registers it as it would a declared child. Bands are numbered in the order they
    // are added.
    template <typename tBand>
    tBand* Add()
    {
        auto* band = new tBand(&mBackEnd);
        QQmlListProperty<cPEQQmlBandBase2> list = mBackEnd.bandList();
        list.append(&list, band);
        return band;
    }
    cPEQQmlBand2* AddBand(int type, int code, int width, double gainDb)
    {
        cPEQQmlBand2* band = Add<cPEQQmlBand2>();
        band->SetType(UBYTE(type));
        band->SetFrequency(UWORD(code));
        band->SetQualityFactor(UWORD(width));
        // Gain is signed, in 1/256 dB, but the setter takes its bit pattern as an unsigned word:
        // -9 dB is -2304, passed as 63232.
        band->SetGain(UWORD(SWORD(std::lround(gainDb * 256))));
        mBackEnd.InternalActionTick();
        return band;
    }
    // Only the vertices left after simplification are found, and x must match exactly. A column
    // that was dropped gives NAN, which fails any EXPECT_NEAR instead of passing by chance.
    static double PathY(const QPainterPath& path, double x)
    {
        for (int i = 0; i < path.elementCount(); ++i)
            if (path.elementAt(i).x == x)
                return path.elementAt(i).y;
        return NAN;
    }

    cPEQQmlBackEnd2 mBackEnd;
};

// ---------------------------------------------------------------------------------------------
// Response

struct sResponseCase
{
    const char* what;
    int type;
    int code;
    int width;
    double gainDb;
};

void PrintTo(const sResponseCase& c, std::ostream* os)
{
    *os << c.what;
}

class PEQResponse : public PEQGraph, public ::testing::WithParamInterface<sResponseCase>
{
};

// A graph 649 pixels wide has 650 levels, since both end columns count.
TEST_P(PEQResponse, EveryColumnMatchesTheAnaloguePrototype)
{
    const sResponseCase& c = GetParam();
    cPEQQmlBand2* band = AddBand(c.type, c.code, c.width, c.gainDb);
    const std::vector<double>& levels = band->Levels();
    ASSERT_EQ(levels.size(), 650u);
    const double gain = SWORD(std::lround(c.gainDb * 256)) / 256.0;
    // A notch draws its full depth at the column nearest its frequency; that column is checked below.
    const int notchColumn = c.type == 16 ? int(std::lround((c.code - 10699) * 649.0 / 45922.0)) : -1;
    for (int x = 0; x <= 649; ++x) {
        if (x == notchColumn)
            continue;
        const double expected = 10.0 * std::log10(MagnitudeSquared(c.type, c.code, c.width, gain, ColumnHz(x)));
        ASSERT_NEAR(levels[size_t(x)], expected, 1e-6) << "column " << x;
    }
    if (notchColumn >= 0) {
        // At 1 kHz this is column 498, rounded from 497.8. The column's own frequency lies
        // slightly off the notch, so the formula would give less than the full 40 dB there.
        EXPECT_NEAR(levels[size_t(notchColumn)], -40.0, 1e-9);
    }
    // The drawn line runs through the levels: its first and last points are the end columns.
    const QPainterPath line = band->linePath()->painterPath();
    ASSERT_GE(line.elementCount(), 2);
    // The top of the graph is 20 dB and each dB is 325 / 40 = 8.125 pixels, plus half a pixel: a
    // level of 6 dB is drawn at 114.25.
    EXPECT_NEAR(line.elementAt(0).y, (20 - levels.front()) * 8.125 + 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(line.elementAt(line.elementCount() - 1).x, 649.0);
}

constexpr int k1kHz = 45922;  // 4 x 2^(45922 / 4608) = 1000.2 Hz
constexpr int k629Hz = 33624; // the code of column 324

INSTANTIATE_TEST_SUITE_P(
    Types, PEQResponse,
    ::testing::Values(
        sResponseCase{"bell flat", 0, k629Hz, 512, 0.0}, sResponseCase{"bell +12", 0, k629Hz, 512, 12.0},
        sResponseCase{"bell -9 Q1.4", 0, 20000, 361, -9.0}, sResponseCase{"bell Q below range", 0, k1kHz, 100, 6.0},
        sResponseCase{"bell Q above range", 0, k1kHz, 2000, 6.0}, sResponseCase{"constant Q +6", 1, k1kHz, 768, 6.0},
        sResponseCase{"constant Q -6", 1, k1kHz, 768, -6.0}, sResponseCase{"LF shelf +6", 2, 20000, 512, 6.0},
        sResponseCase{"LF shelf -10", 2, 20000, 512, -10.0}, sResponseCase{"HF shelf +6", 3, 50000, 512, 6.0},
        sResponseCase{"HF shelf -6", 3, 50000, 512, -6.0}, sResponseCase{"low pass", 4, k1kHz, 512, 0.0},
        sResponseCase{"high pass", 10, k1kHz, 512, 0.0}, sResponseCase{"notch 10 Hz", 16, k1kHz, 0, 0.0},
        sResponseCase{"notch 40 Hz", 16, k1kHz, 256, 0.0}, sResponseCase{"notch 80 Hz", 16, k1kHz, 512, 0.0},
        sResponseCase{"notch 100 Hz below its width", 16, 10699, 896, 0.0},
        sResponseCase{"low contour", 17, 20000, 512, 12.0}, sResponseCase{"high contour", 18, 50000, 512, 3.0},
        sResponseCase{"type off the menu", 12, k1kHz, 512, 6.0}));

TEST_F(PEQGraph, AnchorsOfTheCurves)
{
    // At its own column a bell reaches its gain and a Butterworth pass -3 dB.
    EXPECT_NEAR(AddBand(0, k629Hz, 512, 12.0)->Levels()[324], 12.0, 1e-9);
    EXPECT_NEAR(AddBand(0, k629Hz, 512, 0.0)->Levels()[100], 0.0, 1e-12);
    EXPECT_NEAR(AddBand(4, k629Hz, 512, 0.0)->Levels()[324], -3.0103, 1e-4);
    EXPECT_NEAR(AddBand(10, k629Hz, 512, 0.0)->Levels()[324], -3.0103, 1e-4);
    // A narrow notch is near 0 dB a few columns away.
    const std::vector<double>& notch = AddBand(16, k1kHz, 0, 0.0)->Levels();
    // Three columns either side of 498 the cut must already be under 1 dB.
    const int column = int(std::lround((k1kHz - 10699) * 649.0 / 45922.0));
    EXPECT_NEAR(notch[size_t(column)], -40.0, 1e-9);
    EXPECT_GT(notch[size_t(column + 3)], -1.0);
    EXPECT_GT(notch[size_t(column - 3)], -1.0);
    // The contours ignore the band's gain.
    EXPECT_EQ(AddBand(17, 20000, 512, 12.0)->Levels(), AddBand(17, 20000, 512, -6.0)->Levels());
}

// K * w is the bandwidth term of one second-order section with a Q of 2.9. Its squared magnitude
// is 1 at w0, hence 0 dB there.
TEST_F(PEQGraph, BandPassIsTwoSectionsAndReadsZeroAtItsFrequency)
{
    auto* band = Add<cBandPassQmlBand>();
    band->SetFrequency(k629Hz);
    mBackEnd.InternalActionTick();
    const std::vector<double>& levels = band->Levels();
    const double w0 = 2 * kPi * CodeHz(k629Hz);
    const double K = w0 / 2.9;
    // Steps of seven pass from 322 to 329, so the peak at column 324 needs its own check after the
    // loop.
    for (int x = 0; x <= 649; x += 7) {
        const double w = 2 * kPi * ColumnHz(x);
        const double single = (K * w) * (K * w) / (std::pow(w0 * w0 - w * w, 2) + (K * w) * (K * w));
        // The factor 20 on an already squared magnitude doubles the dB of one section, which is
        // the response of two in series.
        ASSERT_NEAR(levels[size_t(x)], 20.0 * std::log10(single), 1e-6) << x;
    }
    EXPECT_NEAR(levels[324], 0.0, 1e-9);
    EXPECT_EQ(band->GetType(), 0);
    EXPECT_FALSE(band->TypeHasGainControl());
}

// ---------------------------------------------------------------------------------------------
// Simplification

struct sSimplifyCase
{
    const char* what;
    QVector<QPointF> points;
    QVector<QPointF> expected;
};

void PrintTo(const sSimplifyCase& c, std::ostream* os)
{
    *os << c.what;
}

class PEQSimplify : public ::testing::TestWithParam<sSimplifyCase>
{
};

// The cases bracket the tolerance: a middle point 0.05 off the line is dropped and one 0.2 off is
// kept.
TEST_P(PEQSimplify, KeepsEndsAndDropsPointsWithinATenthOfAPixel)
{
    EXPECT_EQ(cPEQQmlBandBase2::SimplifyCurve(GetParam().points), GetParam().expected);
}

QVector<QPointF> Line(int n)
{
    QVector<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(QPointF(i, 3 + 0.5 * i));
    return points;
}

// In the peak case the feet at x = 2 and x = 4 must survive with the peak: without the first, the
// line from (0, 0) to (3, 5) would pass x = 2 at 3.33 instead of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PEQSimplify,
    ::testing::Values(sSimplifyCase{"straight line of 650", Line(650), {QPointF(0, 3), QPointF(649, 3 + 0.5 * 649)}},
                      sSimplifyCase{"straight line of 4", Line(4), {QPointF(0, 3), QPointF(3, 4.5)}},
                      sSimplifyCase{"middle 0.05 off", {{0, 0}, {1, 0.05}, {2, 0}}, {{0, 0}, {2, 0}}},
                      sSimplifyCase{"middle 0.2 off", {{0, 0}, {1, 0.2}, {2, 0}}, {{0, 0}, {1, 0.2}, {2, 0}}},
                      sSimplifyCase{"peak kept, flat sides gone",
                                    {{0, 0}, {1, 0}, {2, 0}, {3, 5}, {4, 0}, {5, 0}, {6, 0}},
                                    {{0, 0}, {2, 0}, {3, 5}, {4, 0}, {6, 0}}},
                      sSimplifyCase{"two points", {{0, 0}, {1, 7}}, {{0, 0}, {1, 7}}},
                      // Shorter lists have nothing to test a point against and come back as they are.
                      sSimplifyCase{"one point", {{4, 4}}, {{4, 4}}}, sSimplifyCase{"no points", {}, {}}));

// The arguments are line start, tested point, line end. Results are squared, so a tenth of a pixel
// corresponds to 0.01 here.
TEST(PEQSimplifyDistance, SquaredDistanceFromTheLine)
{
    EXPECT_DOUBLE_EQ(cPEQQmlBandBase2::PerpendicularDistanceSquared({0, 0}, {1, 2}, {2, 0}), 4.0);
    EXPECT_DOUBLE_EQ(cPEQQmlBandBase2::PerpendicularDistanceSquared({0, 0}, {1, 1}, {2, 2}), 0.0);
    // Ends that coincide: the distance from that point, not a division by zero.
    EXPECT_DOUBLE_EQ(cPEQQmlBandBase2::PerpendicularDistanceSquared({1, 1}, {4, 5}, {1, 1}), 25.0);
}

// ---------------------------------------------------------------------------------------------
// Geometry and scale

TEST_F(PEQGraph, ConversionsBetweenPixelsAndUnitCodes)
{
    // Going from code to pixel nothing is clamped: 10000 lies below the first column and gives
    // about -9.88.
    const struct
    {
        UWORD code;
        double x;
    } toX[] = {{10699, 0.0}, {56621, 649.0}, {33660, (33660 - 10699) * 649 / 45922.0}, {10000, -(699 * 649) / 45922.0}};
    for (const auto& c : toX)
        EXPECT_DOUBLE_EQ(mBackEnd.GetGraphPosFromFreq(c.code), c.x) << c.code;
    // Going from pixel to code the column is held to the width, so 700 reads as 649. Column 1
    // shows the truncation: 45922 / 649 = 70.76 adds only 70.
    const struct
    {
        UWORD x;
        UWORD code;
    } toCode[] = {{0, 10699}, {1, 10769}, {324, 33624}, {649, 56621}, {700, 56621}};
    for (const auto& c : toCode)
        EXPECT_EQ(mBackEnd.GetFreqFromGraphPos(c.x), c.code) << c.x;
    EXPECT_DOUBLE_EQ(mBackEnd.GetGraphPosFromGain(0.0), 163.0);
    EXPECT_DOUBLE_EQ(mBackEnd.GetGraphPosFromGain(20.0), 0.5);
    EXPECT_DOUBLE_EQ(mBackEnd.GetGraphPosFromGain(-20.0), 325.5);
    EXPECT_DOUBLE_EQ(mBackEnd.GetGainFromGraphPos(0), 20.0 * 256);
    // The result is in 1/256 dB and keeps its fraction. The half pixel added by
    // GetGraphPosFromGain is not taken off here, so 163 gives about -15.75 and not 0.
    EXPECT_DOUBLE_EQ(mBackEnd.GetGainFromGraphPos(163), (20 - 163 / 8.125) * 256);
    EXPECT_DOUBLE_EQ(mBackEnd.GetGainFromGraphPos(400), -20.0 * 256);
    EXPECT_DOUBLE_EQ(mBackEnd.zeroYPos(), 163.5);
}

TEST_F(PEQGraph, GridAndLabelsOfTheDefaultGraph)
{
    mBackEnd.setQMLPEQObjectAndStart(nullptr);
    const QPainterPath major = mBackEnd.svgPathDataScaleMajor()->painterPath();
    const QPainterPath minor = mBackEnd.svgPathDataScaleMinor()->painterPath();
    // 100 Hz, 1 kHz, 10 kHz and the 0 dB line, two elements each.
    ASSERT_EQ(major.elementCount(), 8);
    // Grid lines sit on half pixels: 100 Hz falls at 151.2, which is floored and drawn at 151.5.
    const double x100 = std::floor((FreqCode(100) - 10699) * 649 / 45922.0) + 0.5;
    EXPECT_DOUBLE_EQ(major.elementAt(0).x, x100);
    EXPECT_DOUBLE_EQ(major.elementAt(6).y, 163.5);
    // 20..90, 200..900, 2k..9k are minor (8 + 8 + 8), with ±6 and ±12 dB; ±20 dB fall on the edges.
    EXPECT_EQ(minor.elementCount(), 2 * (24 + 4));
    QStringList texts;
    for (const cPEQScaleText* text : mBackEnd.ScaleTexts())
        texts.append(text->scaleText());
    EXPECT_EQ(texts, QStringList({"50", "100", "200", "500", "1k", "2k", "5k", "10k", "12", "6", "0", "6", "12"}));
    // Eight frequency labels come first, so index 8 is the upper 12 dB label, at 65.5. Level
    // labels carry no sign, which is why 12 and 6 appear twice.
    EXPECT_DOUBLE_EQ(mBackEnd.ScaleTexts()[8]->position().y(), (20 - 12) * 8.125 + 0.5);
}

TEST_F(PEQGraph, ALineLeftOfTheMarginKeepsTheCounterGoing)
{
    // With the 100 Hz line inside the level labels' margin, the count of ten is never met again.
    mBackEnd.setYScaleMargin(float(mBackEnd.GetGraphPosFromFreq(FreqCode(100)) + 2));
    const QPainterPath major = mBackEnd.svgPathDataScaleMajor()->painterPath();
    EXPECT_EQ(major.elementCount(), 2); // the 0 dB line only
}

// ---------------------------------------------------------------------------------------------
// Ticks, combined curve, drags

TEST_F(PEQGraph, OnlyMarkedBandsAreRecomputedOnTheTick)
{
    cPEQQmlBand2* first = AddBand(0, k1kHz, 512, 6.0);
    cPEQQmlBand2* second = AddBand(0, 20000, 512, 6.0);
    // The spies are created after both bands have had their first tick, so only the changes below
    // are counted.
    QSignalSpy firstPath(first->path(), &QPainterPathWrapper::painterPathChanged);
    QSignalSpy secondPath(second->path(), &QPainterPathWrapper::painterPathChanged);
    QSignalSpy combined(mBackEnd.combinedPathLine(), &QPainterPathWrapper::painterPathChanged);
    // Two changes to one band must cost one recalculation; the second tick finds nothing marked
    // and emits nothing.
    mBackEnd.SetBandGain(0, GAIN(-3 * 256));
    mBackEnd.SetBandFreq(0, UWORD(k1kHz + 100));
    EXPECT_EQ(firstPath.count(), 0); // nothing before the tick
    mBackEnd.InternalActionTick();
    EXPECT_EQ(firstPath.count(), 1);
    EXPECT_EQ(secondPath.count(), 0);
    EXPECT_EQ(combined.count(), 1);
    mBackEnd.InternalActionTick();
    EXPECT_EQ(firstPath.count(), 1);
    EXPECT_EQ(combined.count(), 1);
    EXPECT_EQ(first->Gain(), -3 * 256);
}

TEST_F(PEQGraph, CombinedCurveSumsOnlyActiveBands)
{
    cPEQQmlBand2* a = AddBand(0, k629Hz, 512, 6.0);
    cPEQQmlBand2* b = AddBand(0, k629Hz, 512, 3.0);
    // Both peaks lie on column 324 and add up in dB: 6 + 3 = 9, drawn at 89.875. The peak is a
    // vertex of the simplified path, which PathY needs.
    const double y = [&] { return PathY(mBackEnd.combinedPathLine()->painterPath(), 324); }();
    EXPECT_NEAR(y, (20 - 9.0) * 8.125 + 0.5, 1e-9);
    mBackEnd.SetBypass(1, true);
    mBackEnd.InternalActionTick();
    EXPECT_NEAR(PathY(mBackEnd.combinedPathLine()->painterPath(), 324), (20 - 6.0) * 8.125 + 0.5, 1e-9);
    a->setAddToCombined(false);
    // The test marks the band itself so that the next tick rebuilds the combined curve without it.
    a->MarkForRecalculation();
    mBackEnd.InternalActionTick();
    // Nothing left: a flat line at 0 dB, its two ends only.
    const QPainterPath line = mBackEnd.combinedPathLine()->painterPath();
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_DOUBLE_EQ(line.elementAt(0).y, 163.0);
    EXPECT_DOUBLE_EQ(line.elementAt(1).x, 649.0);
    EXPECT_TRUE(b->bypassed());
}

TEST_F(PEQGraph, DragsAndPinches)
{
    cPEQQmlBand2* bell = AddBand(0, k1kHz, 512, 0.0);
    cPEQQmlBand2* highPass = AddBand(10, k1kHz, 512, 2.0);
    QSignalSpy bellGain(bell, &cPEQQmlBandBase2::GainChanged);
    // The y passed is 114.25 truncated to 114, so the gain ends at 1528, just under 6 * 256 =
    // 1536.
    bell->setDragPos(324, int(163 - 6 * 8.125));
    EXPECT_EQ(bell->Frequency(), 33624);
    EXPECT_EQ(bell->Gain(), SWORD((20 - int(163 - 6 * 8.125) / 8.125) * 256));
    EXPECT_EQ(bellGain.count(), 1);
    // Beyond the top and the right edge; the gain is held to the band's ±15 dB.
    bell->setDragPos(2000, -40);
    EXPECT_EQ(bell->Frequency(), 56621);
    EXPECT_EQ(bell->Gain(), 3840);
    // A high pass moves sideways only, its gain as it was.
    highPass->setDragPos(100, 10);
    EXPECT_EQ(highPass->Frequency(), mBackEnd.GetFreqFromGraphPos(100));
    EXPECT_EQ(highPass->Gain(), 512);
    EXPECT_EQ(highPass->graphDragPoint().y(), 163.0);
    // Spreading two fingers lowers the width; it stays inside 128..1536.
    bell->setPinchDelta(1.0);
    EXPECT_EQ(bell->QualityFactor(), 483); // 512 - 1408 / 50, truncated
    bell->setPinchDelta(-100.0);
    // A delta of -100 asks for 483 + 2816, far beyond the upper limit.
    EXPECT_EQ(bell->QualityFactor(), 1536);
}

/// A driver that records what the graph writes to it.
class cRecordingDriver : public cPEQDriverInterface
{
public:
    // The band index is ignored and every band reads the same values, so this driver suits a graph
    // with one band.
    GAIN GetGain(uint) const override { return mGain; }
    UWORD GetFreq(uint) const override { return mFreq; }
    UWORD GetQualityFactor(uint) const override { return 512; }
    UWORD GetFreqMin(uint) const override { return 10699; }
    UWORD GetFreqMax(uint) const override { return 56622; }
    UBYTE GetType(uint) const override { return 0; }
    bool IsBypassed(uint) const override { return false; }
    bool IsFullyBypassed() const override { return mFull; }
    // Each setter counts its call, even those that store nothing, so an unexpected write of any
    // kind shows up in mWrites.
    void SetBandGain(uint, GAIN g) override { mGain = g, ++mWrites; }
    void SetBandFreq(uint, UWORD f) override { mFreq = f, ++mWrites; }
    void SetBandQualityFactor(uint, UWORD) override { ++mWrites; }
    void SetBandFreqRange(uint, UWORD, UWORD) override { ++mWrites; }
    void SetBandType(uint, UBYTE) override { ++mWrites; }
    void SetBandBypassed(uint, bool) override { ++mWrites; }
    void SetFullyBypassed(bool b) override { mFull = b, ++mWrites; }
    void WatchDrivers() override { ++mWatched; }

    // These start values differ from those the test gives its band, which proves that setDriver
    // reads them into the band.
    GAIN mGain = 256;
    UWORD mFreq = 30000;
    bool mFull = false;
    int mWrites = 0;
    int mWatched = 0;
};

TEST_F(PEQGraph, DriverAndBandsFollowEachOtherWithoutALoop)
{
    cRecordingDriver driver;
    cPEQQmlBand2* band = AddBand(0, k1kHz, 512, 0.0);
    mBackEnd.setDriver(&driver);
    // The graph is what makes a driver signal its changes.
    EXPECT_EQ(driver.mWatched, 1);
    EXPECT_EQ(band->Frequency(), 30000);
    EXPECT_EQ(band->Gain(), 256);
    mBackEnd.setQMLPEQObjectAndStart(nullptr);
    // A drag reaches the driver once per value; the driver's echo changes the band silently.
    band->setDragPos(100, 100);
    // One write for the frequency and one for the gain. The count also shows that adopting the
    // driver's values earlier wrote nothing back.
    EXPECT_EQ(driver.mWrites, 2);
    EXPECT_EQ(driver.mFreq, band->Frequency());
    QSignalSpy freq(band, &cPEQQmlBandBase2::FreqChanged);
    emit driver.FreqChanged(0, 40000);
    EXPECT_EQ(band->Frequency(), 40000);
    EXPECT_EQ(freq.count(), 0);
    EXPECT_EQ(driver.mWrites, 2);
    // Out of range: reported, nothing changes.
    vntest::cTraceCapture traces;
    // The graph has one band, so only index 0 is valid.
    emit driver.FreqChanged(5, 41000);
    EXPECT_EQ(band->Frequency(), 40000);
    EXPECT_TRUE(traces.Stop().contains("Band index out of range 5"));
    QSignalSpy bypass(&mBackEnd, &cPEQQmlBackEnd2::fullyBypassedChanged);
    emit driver.FullyBypassedChanged(true);
    EXPECT_TRUE(mBackEnd.fullyBypassed());
    EXPECT_EQ(bypass.count(), 1);
}

TEST_F(PEQGraph, SizeChangesOnlyWhenAllowedAndPositive)
{
    cPEQQmlBand2* band = AddBand(0, k1kHz, 512, 6.0);
    // Sizes set too early are kept, not lost: they take effect, truncated to 300 and 200, once
    // changes are allowed. The scale becomes 200 / 40 = 5 pixels per dB.
    mBackEnd.setWidth(300.7);
    mBackEnd.setHeight(200.2);
    EXPECT_EQ(mBackEnd.PixelWidth(), 649); // not allowed yet
    mBackEnd.setAllowSizeChanges(true);
    EXPECT_EQ(mBackEnd.PixelWidth(), 300);
    EXPECT_EQ(mBackEnd.PixelHeight(), 200);
    EXPECT_DOUBLE_EQ(mBackEnd.PixelsPerDb(), 5.0);
    EXPECT_TRUE(band->NeedsRecalculation());
    mBackEnd.InternalActionTick();
    EXPECT_EQ(band->Levels().size(), 301u);
    mBackEnd.setWidth(-5);
    EXPECT_EQ(mBackEnd.PixelWidth(), 300);
    // Under one pixel there would be no column to divide the frequency span by.
    mBackEnd.setWidth(0.5);
    EXPECT_EQ(mBackEnd.PixelWidth(), 300);
    // The rejected widths must leave the mapping intact, so the last column still gives 10699 +
    // 45922 = 56621.
    EXPECT_EQ(mBackEnd.GetFreqFromGraphPos(300), 56621);
    // A level range written from QML counts only from the next layout.
    mBackEnd.setGainRangeMin(-30);
    EXPECT_DOUBLE_EQ(mBackEnd.PixelsPerDb(), 5.0);
    mBackEnd.setQMLPEQObjectAndStart(nullptr);
    // The range is now 20 to -30 dB, so 200 pixels cover 50 dB.
    EXPECT_DOUBLE_EQ(mBackEnd.PixelsPerDb(), 200.0 / 50);
    // An empty level range would make every height infinite: reported, the scale kept.
    mBackEnd.setGainRangeMin(20);
    vntest::cTraceCapture traces;
    mBackEnd.setQMLPEQObjectAndStart(nullptr);
    EXPECT_DOUBLE_EQ(mBackEnd.PixelsPerDb(), 4.0);
    EXPECT_TRUE(traces.Stop().contains("is empty"));
}

} // namespace
