// The GEQ graph's maths and timing: coordinates, the summed response of the bands against an
// independent evaluation of the biquads, one recalculation per event-loop turn, the bypass, and
// sizes and band numbers the graph cannot draw.
#include "SystemManager/Processing/EQ/GEQGraphBackend.h"

#include "AES-Standards/Convert.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainterPath>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kOne = double(1 << 28);

/// A graphic EQ's curve held in the test: every band's coefficients and the bypass.
class cFakeGEQDriver : public cGEQDriverInterface
{
public:
    cFakeGEQDriver() { mBands.fill(sGEQBandData{}); }

    bool GetBypassed() const override { return mBypassed; }
    sGEQBandData GetBandData(UBYTE BandIndex) const override
    {
        return BandIndex < mBands.size() ? mBands[BandIndex] : sGEQBandData{};
    }
    void WriteBypassed(bool Bypassed) override
    {
        mBypassed = Bypassed;
        emit BypassedChanged(Bypassed);
    }
    void WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2) override
    {
        mBands[BandIndex] = sGEQBandData{A0, A1, A2, B1, B2};
        emit BandDataChanged(BandIndex, A0, A1, A2, B1, B2);
    }
    void RequestRedraw() override { emit RedrawRequested(); }

    void SetAll(const sGEQBandData& data) { mBands.fill(data); }

private:
    std::array<sGEQBandData, cGEQGraphBackend::kBands> mBands;
    bool mBypassed = false;
};

/// A peaking band as a designer of audio EQs would make it (cookbook form), at 96 kHz, quantised
/// to the unit's 28 fraction bits, with the denominator's signs as the unit sends them.
sGEQBandData PeakingBand(double hz, double gaindB, double q)
{
    const double a = std::pow(10.0, gaindB / 40.0);
    const double w = 2.0 * M_PI * hz / 96000.0;
    const double alpha = std::sin(w) / (2.0 * q);
    const double norm = 1.0 + alpha / a;
    auto fixed = [](double value) { return SLONG(std::lround(value * kOne)); };
    return {fixed((1.0 + alpha * a) / norm), fixed(-2.0 * std::cos(w) / norm), fixed((1.0 - alpha * a) / norm),
            fixed(2.0 * std::cos(w) / norm), fixed(-(1.0 - alpha / a) / norm)};
}

/// |H| in dB at hz, evaluated with real arithmetic (numerator and denominator as cosine and sine
/// sums), independent of the graph's complex division, for the words as the audio processor takes
/// them (their low four bits cleared).
double ResponsedB(const sGEQBandData& band, double hz)
{
    const auto word = [](SLONG w) { return double(w - (w & 0xF)) / kOne; };
    const double w = 2.0 * M_PI * hz / 96000.0;
    const double a0 = word(band.A0), a1 = word(band.A1), a2 = word(band.A2);
    const double b1 = word(band.B1), b2 = word(band.B2);
    const double nr = a0 + a1 * std::cos(w) + a2 * std::cos(2 * w);
    const double ni = -a1 * std::sin(w) - a2 * std::sin(2 * w);
    const double dr = 1.0 - b1 * std::cos(w) - b2 * std::cos(2 * w);
    const double di = b1 * std::sin(w) + b2 * std::sin(2 * w);
    return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
}

/// The path's points.
std::vector<QPointF> Points(const cGEQGraphBackend& graph)
{
    std::vector<QPointF> points;
    const QPainterPath& path = graph.path()->painterPath();
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

void Turn()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(GEQGraph, CoordinatesFollowTheSizeAndTheFrequencySpan)
{
    cGEQGraphBackend graph;
    graph.setHeight(108);
    graph.setWidth(500);
    graph.setGraphMinFreq(24.4);
    graph.setGraphMaxFreq(28000.0);
    struct sGain
    {
        double dB;
        double y;
    };
    for (const sGain& c : {sGain{12, 24.5}, {-12, 72.5}, {0, 48.5}, {24, 0.5}, {-30, 108.5}})
        EXPECT_DOUBLE_EQ(graph.getGraphPosFromGain(c.dB), c.y) << c.dB;

    // x in single precision over the span's frequency codes.
    const float low = float(FreqToUWORD(24.4));
    const float span = float(FreqToUWORD(28000.0)) - low;
    for (double hz : {24.4, 31.25, 1000.0, 16000.0, 28000.0})
        EXPECT_FLOAT_EQ(float(graph.getGraphPosFromFreq(hz)), (float(FreqToUWORD(hz)) - low) * 500.0F / span) << hz;
    EXPECT_DOUBLE_EQ(graph.getGraphPosFromFreq(24.4), 0.0);
    EXPECT_NEAR(graph.getGraphPosFromFreq(28000.0), 500.0, 1e-3);

    // The columns run logarithmically from the lowest to the highest frequency.
    EXPECT_NEAR(graph.ColumnFrequency(0), 24.4, 1e-3);
    EXPECT_NEAR(graph.ColumnFrequency(499), 28000.0, 0.05);
    EXPECT_NEAR(graph.ColumnFrequency(250), 24.4 * std::pow(28000.0 / 24.4, 250.0 / 499.0), 0.01);

    EXPECT_EQ(graph.bandFrequencies().size(), 28);
    EXPECT_EQ(graph.bandFrequencies()[15].toDouble(), 1000.0);
    ASSERT_EQ(graph.bandLabels().size(), 28);
    EXPECT_EQ(graph.bandLabels()[0], "31");
    EXPECT_EQ(graph.bandLabels()[16], "1k25");
    EXPECT_EQ(graph.bandLabels()[27], "16k");
}

TEST(GEQGraph, UnitBandsDrawAFlatLineAtZero)
{
    cFakeGEQDriver driver;
    driver.SetAll({SLONG(1) << 28, 0, 0, 0, 0});
    cGEQGraphBackend graph;
    graph.setHeight(216);
    graph.setWidth(300);
    graph.setDriver(&driver);
    EXPECT_TRUE(Points(graph).empty()) << "drawn before the event loop turned";
    Turn();
    const std::vector<QPointF> points = Points(graph);
    ASSERT_EQ(points.size(), 2U) << "a flat line simplifies to its ends";
    EXPECT_EQ(points.front(), QPointF(0, 4.0 * 24 + 0.5));
    EXPECT_EQ(points.back(), QPointF(299, 4.0 * 24 + 0.5));
}

TEST(GEQGraph, TheSumMatchesAnIndependentEvaluationOfTheBands)
{
    struct sCase
    {
        const char* what;
        std::vector<std::pair<int, sGEQBandData>> bands; // the others pass the signal unchanged
    };
    const sGEQBandData boost1k = PeakingBand(1000.0, 6.0, 4.3);
    const sGEQBandData cut100 = PeakingBand(99.2, -9.0, 4.3);
    const sGEQBandData boost10k = PeakingBand(10080.0, 12.0, 4.3);
    const sCase cases[] = {
        {"one band +6 dB at 1 kHz", {{15, boost1k}}},
        {"three bands", {{5, cut100}, {15, boost1k}, {25, boost10k}}},
        {"neighbours overlap", {{14, boost1k}, {15, boost1k}, {16, boost1k}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cFakeGEQDriver driver;
        driver.SetAll({SLONG(1) << 28, 0, 0, 0, 0});
        for (const auto& [band, data] : c.bands)
            driver.WriteBandData(UBYTE(band), data.A0, data.A1, data.A2, data.B1, data.B2);
        cGEQGraphBackend graph;
        graph.setHeight(108);
        graph.setWidth(400);
        graph.setGraphMinFreq(24.4);
        graph.setGraphMaxFreq(28000.0);
        graph.setDriver(&driver);
        Turn();
        double peak = -100.0;
        for (int column = 0; column < 400; ++column) {
            double expected = 0.0;
            for (const auto& [band, data] : c.bands)
                expected += ResponsedB(data, graph.ColumnFrequency(column));
            ASSERT_NEAR(graph.SumLevel(column), expected, 1e-6) << "column " << column;
            peak = std::max(peak, graph.SumLevel(column));
        }
        // The physical check: the boost reaches close to its gain at its centre.
        if (c.bands.size() == 1) {
            EXPECT_NEAR(peak, 6.0, 0.1);
        }
        // The curve runs through the summed levels: no point strays from the level of its column.
        for (const QPointF& point : Points(graph))
            EXPECT_NEAR(point.y(), 2.0 * (24.0 - graph.SumLevel(int(point.x()))) + 0.5, 1e-4);
    }
}

TEST(GEQGraph, ABandUpdatedAgainReplacesItsShareOfTheSum)
{
    cFakeGEQDriver driver;
    driver.SetAll({SLONG(1) << 28, 0, 0, 0, 0});
    cGEQGraphBackend graph;
    graph.setHeight(108);
    graph.setWidth(200);
    graph.setDriver(&driver);
    Turn();
    const sGEQBandData first = PeakingBand(1000.0, 12.0, 4.3);
    const sGEQBandData second = PeakingBand(1000.0, -3.0, 4.3);
    for (const sGEQBandData& data : {first, second}) {
        driver.WriteBandData(15, data.A0, data.A1, data.A2, data.B1, data.B2);
        driver.RequestRedraw();
        Turn();
    }
    for (int column : {0, 100, 150, 199})
        EXPECT_NEAR(graph.SumLevel(column), ResponsedB(second, graph.ColumnFrequency(column)), 1e-6) << column;

    // A numerator of zero counts -80 dB at every column.
    driver.WriteBandData(15, 0, 0, 0, 0, 0);
    driver.RequestRedraw();
    Turn();
    EXPECT_NEAR(graph.SumLevel(100), -80.0, 1e-9);
}

TEST(GEQGraph, RedrawRequestsInOneTurnGiveOneRecalculation)
{
    cFakeGEQDriver driver;
    driver.SetAll({SLONG(1) << 28, 0, 0, 0, 0});
    cGEQGraphBackend graph;
    graph.setHeight(108);
    graph.setWidth(100);
    graph.setDriver(&driver);
    Turn();
    const int before = graph.PathBuilds();
    EXPECT_EQ(before, 1);
    QSignalSpy changes(graph.path(), &QPainterPathWrapper::painterPathChanged);
    driver.RequestRedraw();
    driver.RequestRedraw();
    driver.WriteBandData(3, SLONG(1) << 27, 0, 0, 0, 0);
    QCoreApplication::sendPostedEvents(&graph, QEvent::MetaCall);
    EXPECT_TRUE(graph.RecalculationPending());
    Turn();
    EXPECT_FALSE(graph.RecalculationPending());
    EXPECT_EQ(graph.PathBuilds(), before + 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_NEAR(graph.SumLevel(50), 20.0 * std::log10(0.5), 1e-9) << "the band's new value drew";
}

TEST(GEQGraph, UnchangedValuesEmitNothingAndChangedOnesResize)
{
    cGEQGraphBackend graph;
    QSignalSpy minimum(&graph, &cGEQGraphBackend::graphMinFreqChanged);
    QSignalSpy width(&graph, &cGEQGraphBackend::widthChanged);
    graph.setGraphMinFreq(30.0);
    EXPECT_EQ(minimum.count(), 0);
    graph.setGraphMinFreq(24.4);
    EXPECT_EQ(minimum.count(), 1);
    graph.setWidth(120);
    graph.setWidth(120);
    EXPECT_EQ(width.count(), 1);
    EXPECT_FALSE(graph.Sized()) << "no height yet";
    graph.setHeight(54);
    EXPECT_TRUE(graph.Sized());
    EXPECT_DOUBLE_EQ(graph.getGraphPosFromGain(0), 24.5);
}

TEST(GEQGraph, BypassFollowsTheDriverAndLeavesTheCurve)
{
    cFakeGEQDriver driver;
    const sGEQBandData boost = PeakingBand(1000.0, 6.0, 4.3);
    driver.SetAll({SLONG(1) << 28, 0, 0, 0, 0});
    driver.WriteBandData(15, boost.A0, boost.A1, boost.A2, boost.B1, boost.B2);
    cGEQGraphBackend graph;
    graph.setHeight(108);
    graph.setWidth(300);
    graph.setDriver(&driver);
    Turn();
    const std::vector<QPointF> before = Points(graph);
    QSignalSpy bypassed(&graph, &cGEQGraphBackend::bypassedChanged);
    driver.WriteBypassed(true);
    Turn();
    EXPECT_TRUE(graph.bypassed());
    EXPECT_EQ(bypassed.count(), 1);
    EXPECT_EQ(Points(graph), before);

    // Letting go of the driver keeps the last curve; its signals no longer reach the graph.
    graph.setDriver(nullptr);
    driver.WriteBypassed(false);
    driver.RequestRedraw();
    Turn();
    EXPECT_TRUE(graph.bypassed());
    EXPECT_EQ(Points(graph), before);
}

TEST(GEQGraph, SizesAndBandsItCannotDrawAreIgnored)
{
    // Widths under two columns would divide by zero in the column frequencies: nothing is drawn.
    for (double width : {0.5, 1.0, 1.9}) {
        cFakeGEQDriver driver;
        driver.SetAll({SLONG(1) << 28, 0, 0, 0, 0});
        cGEQGraphBackend graph;
        graph.setHeight(108);
        graph.setWidth(width);
        graph.setDriver(&driver);
        Turn();
        EXPECT_EQ(graph.Columns(), 0) << width;
        EXPECT_TRUE(Points(graph).empty()) << width;
        EXPECT_TRUE(std::isfinite(graph.SumLevel(0))) << width;
    }
    // A negative size is no size.
    cGEQGraphBackend graph;
    graph.setHeight(-5);
    graph.setWidth(100);
    EXPECT_EQ(graph.SumLevel(10), 0.0);

    // Band numbers outside the EQ's are ignored: the curve stays flat.
    cFakeGEQDriver driver;
    driver.SetAll({SLONG(1) << 28, 0, 0, 0, 0});
    graph.setHeight(108);
    graph.setDriver(&driver);
    Turn();
    for (int band : {-1, 28, 255})
        graph.SetBandData(band, 0, 0, 0, 0, 0);
    driver.RequestRedraw();
    Turn();
    EXPECT_NEAR(graph.SumLevel(10), 0.0, 1e-12);
}

} // namespace
