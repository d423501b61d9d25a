// The compressor's transfer curve item against a reference computed here in decibels: below the
// threshold the output is the input, above it the output rises 1/ratio dB per dB; the soft knee
// starts 13.9 dB below the threshold and takes about 5.5 dB off at the threshold.
#include "SystemManager/Processing/Dynamics/CompQmlBackEnd.h"

#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Processing/Dynamics/SideChainSource.h"

#include "tests/support/TestSupport.h"

#include <QtGui/QPainterPath>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kTop = 20.0;
constexpr double kSpan = 66.0;

/// The input level (dB) of column i of a curve of n points.
double InputDb(int i, int n)
{
    return kTop - kSpan * (1.0 - double(i) / double(n + 1));
}

/// Column i of a path of n points. The path drops a point equal to the one before it, as
/// column 0 often is to the start (the bottom-left corner): count from the end.
QPointF Column(const QPainterPath& path, int i, int n)
{
    const QPainterPath::Element element = path.elementAt(path.elementCount() - n + i);
    return QPointF(element.x, element.y);
}

/// The output level (dB) column i of n stands for, on an item of height h.
double OutputDb(const QPainterPath& path, int i, int n, double h)
{
    return kTop - kSpan * Column(path, i, n).y() / h;
}

/// The hard-knee compressor written plainly.
double HardKnee(double inputDb, double thresholdDb, double ratio)
{
    return inputDb <= thresholdDb ? inputDb : thresholdDb + (inputDb - thresholdDb) / ratio;
}

class CompressorCurve : public ::testing::Test
{
protected:
    /// n points, the height of the graph the same number of pixels as decibels times ten.
    void Make(int points)
    {
        mCurve.setHeight(660.0);
        mCurve.setNumberOfPoints(points);
    }
    const QPainterPath& Path() const { return mCurve.yPixelCoords()->painterPath(); }

    cCompQmlBackEnd mCurve;
};

struct sHardCase
{
    float threshold;
    int ratioIndex;
};

class CompressorHardKnee : public CompressorCurve, public ::testing::WithParamInterface<sHardCase>
{
};

TEST_P(CompressorHardKnee, EveryColumnFollowsTheReference)
{
    const sHardCase c = GetParam();
    Make(300);
    mCurve.setThreshold(c.threshold);
    mCurve.setRatio(c.ratioIndex);
    const QPainterPath& path = Path();
    // The start, at the bottom-left corner, then one point per column.
    EXPECT_EQ(path.elementAt(0).x, 0.0);
    EXPECT_EQ(path.elementAt(0).y, 660.0);
    ASSERT_GE(path.elementCount(), 300);
    const double ratio = nSideChain::kRatios[size_t(c.ratioIndex)];
    int firstAbove = -1;
    for (int i = 0; i < 300; ++i) {
        const double in = InputDb(i, 300);
        EXPECT_EQ(Column(path, i, 300).x(), double(i));
        EXPECT_NEAR(OutputDb(path, i, 300, 660.0), HardKnee(in, c.threshold, ratio), 1e-6) << "column " << i;
        if (firstAbove < 0 && in >= c.threshold - 1e-9)
            firstAbove = i;
    }
    // The threshold handle sits half a column before the first point at or above the threshold.
    ASSERT_GE(firstAbove, 0);
    EXPECT_DOUBLE_EQ(mCurve.thresholdDragPoint().x(), firstAbove - 0.5);
    EXPECT_NEAR(mCurve.thresholdDragPoint().y(), Column(path, firstAbove, 300).y(), 1e-9);
    // The ratio handle is the point of column n - 13.
    EXPECT_EQ(mCurve.ratioDragPoint(), Column(path, 287, 300));
}

INSTANTIATE_TEST_SUITE_P(Settings, CompressorHardKnee,
                         ::testing::Values(sHardCase{-10.0f, 24}, sHardCase{-30.0f, 16}, sHardCase{10.0f, 40},
                                           sHardCase{-10.0f, 0}, sHardCase{-45.5f, 35}));

TEST_F(CompressorCurve, FourToOneAtMinusTenBringsPlusTwentyToMinusTwoAndAHalf)
{
    // 109 points: column 60 lies at -10 dB, column 100 at +14 dB.
    Make(109);
    mCurve.setThreshold(-10.0f);
    mCurve.setRatio(24);
    ASSERT_DOUBLE_EQ(InputDb(60, 109), -10.0);
    ASSERT_DOUBLE_EQ(InputDb(100, 109), 14.0);
    EXPECT_NEAR(OutputDb(Path(), 60, 109, 660.0), -10.0, 1e-6);
    EXPECT_NEAR(OutputDb(Path(), 100, 109, 660.0), -4.0, 1e-6);
    // Above the threshold the curve is a straight line in decibels: carried on to the top of the
    // scale (+20 dB, column n + 1) it arrives 7.5 dB above the threshold.
    const double slope = (OutputDb(Path(), 100, 109, 660.0) - OutputDb(Path(), 60, 109, 660.0)) / 40.0;
    EXPECT_NEAR(OutputDb(Path(), 100, 109, 660.0) + slope * 10.0, -2.5, 1e-6);
    // Below it the curve is the diagonal.
    EXPECT_NEAR(OutputDb(Path(), 20, 109, 660.0), InputDb(20, 109), 1e-6);

    // The soft knee takes about 5.5 dB off at the threshold and starts 13.9 dB below it.
    mCurve.setSoftKnee(true);
    EXPECT_NEAR(OutputDb(Path(), 60, 109, 660.0), -15.5, 0.1);
    const double kneeStart = -10.0 - 20.0 * 1.6 / std::log(10.0);
    int firstInKnee = 0;
    while (InputDb(firstInKnee, 109) < kneeStart)
        ++firstInKnee;
    EXPECT_DOUBLE_EQ(mCurve.thresholdDragPoint().x(), firstInKnee - 0.5);
    EXPECT_NEAR(OutputDb(Path(), firstInKnee - 1, 109, 660.0), InputDb(firstInKnee - 1, 109), 1e-6);
    EXPECT_LT(OutputDb(Path(), firstInKnee + 1, 109, 660.0), InputDb(firstInKnee + 1, 109));
}

TEST_F(CompressorCurve, RatioIndexOutsideTheTableIsReportedAndChangesNothing)
{
    Make(40);
    mCurve.setRatio(24);
    const QPainterPath before = Path();
    QSignalSpy recomputed(mCurve.yPixelCoords(), &QPainterPathWrapper::painterPathChanged);
    QSignalSpy ratio(&mCurve, &cCompQmlBackEnd::ratioChanged);
    for (int bad : {41, -1, 1000}) {
        vntest::cTraceCapture traces;
        mCurve.setRatio(bad);
        EXPECT_TRUE(traces.Stop().contains(QStringLiteral("setRatio out of bounds %1").arg(bad))) << bad;
    }
    mCurve.setRatio(24); // the current index: nothing to do
    EXPECT_EQ(recomputed.count(), 0);
    EXPECT_EQ(ratio.count(), 0);
    EXPECT_EQ(mCurve.ratio(), 24);
    EXPECT_EQ(Path(), before);
}

TEST_F(CompressorCurve, PointCountHasAFloorAndTheRatioHandleFollowsIt)
{
    mCurve.setHeight(100.0);
    QSignalSpy points(&mCurve, &cCompQmlBackEnd::numberOfPointsChanged);
    QSignalSpy recomputed(mCurve.yPixelCoords(), &QPainterPathWrapper::painterPathChanged);
    mCurve.setNumberOfPoints(20); // already 20
    EXPECT_EQ(recomputed.count(), 0);
    mCurve.setNumberOfPoints(5);
    EXPECT_EQ(mCurve.numberOfPoints(), 20);
    ASSERT_EQ(points.count(), 1);
    EXPECT_EQ(points[0][0].toInt(), 20);
    // 5 still differs from the 20 kept: computed again.
    const int before = recomputed.count();
    mCurve.setNumberOfPoints(5);
    EXPECT_EQ(recomputed.count(), before + 1);
    EXPECT_EQ(Column(Path(), 19, 20).x(), 19.0);
    EXPECT_EQ(mCurve.ratioDragPoint(), Column(Path(), 7, 20));
    // 1 : 1 is the diagonal whatever the threshold and knee.
    mCurve.setSoftKnee(true);
    mCurve.setThreshold(-40.0f);
    mCurve.setRatio(0);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(OutputDb(Path(), i, 20, 100.0), InputDb(i, 20), 1e-9);
    // The make-up gain moves the curve's copy, as a fraction of the height.
    QSignalSpy makeup(&mCurve, &cCompQmlBackEnd::yPixelMakeupGainChanged);
    mCurve.setMakeUpGain(6.6f);
    EXPECT_EQ(makeup.count(), 1);
    EXPECT_NEAR(mCurve.yPixelMakeupGain(), -0.1, 1e-6);
}

TEST_F(CompressorCurve, MoreColumnsThanASixteenBitCountStillEnd)
{
    // A 16-bit column counter would wrap before reaching this count and never finish.
    mCurve.setHeight(66.0);
    mCurve.setNumberOfPoints(70000);
    mCurve.setThreshold(-10.0f);
    mCurve.setRatio(24);
    EXPECT_EQ(Column(Path(), 69999, 70000).x(), 69999.0);
    EXPECT_NEAR(OutputDb(Path(), 69999, 70000, 66.0), HardKnee(InputDb(69999, 70000), -10.0, 4.0), 1e-6);
    EXPECT_EQ(mCurve.ratioDragPoint(), Column(Path(), 69987, 70000));
}

TEST_F(CompressorCurve, ANonSquareItemKeepsColumnsAndScalesLevels)
{
    // The strips' overview: as wide as the strip, 40 pixels high.
    mCurve.setHeight(40.0);
    mCurve.setNumberOfPoints(120);
    mCurve.setThreshold(0.0f);
    mCurve.setRatio(39); // 40 : 1
    const QPainterPath& path = Path();
    EXPECT_EQ(Column(path, 119, 120).x(), 119.0);
    for (int i = 0; i < 120; ++i)
        EXPECT_NEAR(OutputDb(path, i, 120, 40.0), HardKnee(InputDb(i, 120), 0.0, 40.0), 1e-6);
    // A new height recomputes the levels.
    mCurve.setHeight(80.0);
    EXPECT_NEAR(OutputDb(Path(), 10, 120, 80.0), InputDb(10, 120), 1e-6);
    EXPECT_EQ(Path().elementAt(0).y, 80.0);
}

} // namespace
