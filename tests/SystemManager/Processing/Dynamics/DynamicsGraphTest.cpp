// The dynamics graphs' geometry without QML: levels to pixels, the grid, the gate's and ducker's
// curves, the compressor's curve lifted by its make-up gain (hard and soft knee), the handles'
// places and what their drags write, and the gain-reduction history's scale. The backends run
// against a connected unit of this test's own, without a system manager.
#include "SystemManager/Processing/Dynamics/DynamicsGraph.h"

#include "Common/EventLog/EventLogServer.h"
#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/CompQmlBackEnd.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using nDynamicsGraph::kCompressorAxis;
using nDynamicsGraph::kGateAxis;
using nDynamicsGraph::sLayout;

/// Gain codes: 0x8000 is 0 dB, 256 to the dB.
UWORD Code(double dB)
{
    return UWORD(0x8000 + int(dB * 256));
}

std::vector<QPointF> Points(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

void ExpectNear(const QPointF& actual, const QPointF& expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

// ---------------------------------------------------------------------------------------------
// Pure geometry

struct sMapCase
{
    const char* what;
    sLayout layout;
    double dB;
    double x;
    double y;
};

TEST(DynamicsGraphGeometry, LevelsMapToPixelsAtTheCornersAndTheKnee)
{
    const sMapCase cases[] = {
        {"compressor bottom-left", {kCompressorAxis, 330, 330}, -46, 0, 330},
        {"compressor top-right", {kCompressorAxis, 330, 330}, 20, 330, 0},
        {"compressor knee at -10 dB", {kCompressorAxis, 330, 330}, -10, 180, 150},
        {"strip overview, not square: 0 dB", {kCompressorAxis, 120, 40}, 0, 83.636363636, 12.121212121},
        {"strip overview bottom-left", {kCompressorAxis, 120, 40}, -46, 0, 40},
        {"gate bottom-left", {kGateAxis, 330, 330}, -72, 0, 330},
        {"gate top-right", {kGateAxis, 330, 330}, 20, 330, 0},
        {"gate knee at -30 dB", {kGateAxis, 330, 330}, -30, 150.652173913, 179.347826087},
    };
    for (const sMapCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.layout.X(c.dB), c.x, 1e-8);
        EXPECT_NEAR(c.layout.Y(c.dB), c.y, 1e-8);
        // A column reads back as its level.
        EXPECT_NEAR(c.layout.DbAtX(c.x), c.dB, 1e-8);
    }
    EXPECT_DOUBLE_EQ((sLayout{kCompressorAxis, 330, 330}.DbPerRow()), 0.2);
}

TEST(DynamicsGraphGeometry, GridLiesOnTheMultiplesOfItsStepInsideTheAxis)
{
    // The compressor's: -42 dB to +18 dB, 11 lines each way, each a move and a line.
    const std::vector<QPointF> grid = Points(nDynamicsGraph::Grid({kCompressorAxis, 330, 330}, 6.0));
    ASSERT_EQ(grid.size(), 44u);
    EXPECT_EQ(grid[0], QPointF(20, 0)); // -42 dB, vertical
    EXPECT_EQ(grid[1], QPointF(20, 330));
    EXPECT_EQ(grid[2], QPointF(0, 310)); // -42 dB, horizontal
    EXPECT_EQ(grid[3], QPointF(330, 310));
    EXPECT_EQ(grid[40], QPointF(320, 0)); // +18 dB
    EXPECT_EQ(grid[43], QPointF(330, 10));
    // An axis that starts on a multiple draws no line on its edge: the gate's first is -66 dB.
    const std::vector<QPointF> gate = Points(nDynamicsGraph::Grid({kGateAxis, 92, 92}, 6.0));
    ASSERT_EQ(gate.size(), 4u * 15);
    EXPECT_EQ(gate[0], QPointF(6, 0));
    EXPECT_EQ(gate.back(), QPointF(92, 2)); // +18 dB
}

struct sGateCase
{
    const char* what;
    bool ducker;
    double threshold;
    double depth;
    std::vector<QPointF> points;
};

TEST(DynamicsGraphGeometry, GateAndDuckerShapes)
{
    // On a 92-pixel graph of the gate's 92 dB a level's row is 20 dB minus it.
    const sGateCase cases[] = {
        // Below the threshold the gate takes the depth off; its left end falls off the graph.
        {"gate", false, -30, 40, {{0, 132}, {42, 90}, {42, 50}, {92, 0}}},
        // The ducker takes it off above the threshold.
        {"ducker", true, -30, 40, {{0, 92}, {42, 50}, {42, 90}, {92, 40}}},
        // No depth: both are the diagonal (a point equal to the one before is left out).
        {"gate without depth", false, 0, 0, {{0, 92}, {72, 20}, {92, 0}}},
        {"ducker without depth", true, 0, 0, {{0, 92}, {72, 20}, {92, 0}}},
        {"gate at the top", false, 20, 60, {{0, 152}, {92, 60}, {92, 0}}},
    };
    for (const sGateCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QPointF> points =
            Points(nDynamicsGraph::GateCurve({kGateAxis, 92, 92}, c.ducker, c.threshold, c.depth));
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i)
            ExpectNear(points[i], c.points[i], 1e-9, "point");
    }
}

TEST(DynamicsGraphGeometry, HistoryScaleRowsAndTimeMarks)
{
    struct
    {
        double width;
        double height;
        QVariantList rows;
    } const cases[] = {
        {500, 100, {40.0, 80.0}},
        {300, 120, {48.0, 96.0}},
        {250, 63, {25.0, 50.0}}, // 25.2 and 50.4: the rows they fall in
    };
    for (const auto& c : cases) {
        cHistoryScaleBackEnd scale;
        scale.setWidth(c.width);
        scale.setHeight(c.height);
        EXPECT_EQ(scale.lineRows(), c.rows) << c.height;
        const QList<QObject*> labels = scale.labels();
        ASSERT_EQ(labels.size(), 3);
        const struct
        {
            const char* text;
            double x;
        } marks[] = {{"10s", 0.0}, {"5s", c.width / 2}, {"1s", c.width * 0.9}};
        for (int i = 0; i < 3; ++i) {
            const auto* label = qobject_cast<cPEQScaleText*>(labels[i]);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->scaleText(), QString::fromLatin1(marks[i].text));
            EXPECT_EQ(label->position(), QPointF(marks[i].x, c.height));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The graph of a backend

class DynamicsGraph : public ::testing::Test
{
protected:
    ~DynamicsGraph() override
    {
        mGraph.reset();
        mCurve.reset();
        mCompressor.reset();
        mGate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mMeterRepeater.reset();
        mEventLogServer.reset();
    }

    /// A compressor's graph of size, its curve item as high as the graph.
    void ShowCompressor(double width, double height)
    {
        mCompressor = std::make_unique<cCompressorBackend>(mUnit, &mChannels.InputChannel(0), nullptr);
        mCurve = std::make_unique<cCompQmlBackEnd>();
        mCurve->setHeight(height);
        mGraph->setCurve(mCurve.get());
        mGraph->setWidth(width);
        mGraph->setHeight(height);
        mGraph->setBackend(mCompressor.get());
    }
    void ShowGate(double width, double height)
    {
        mGate = std::make_unique<cGateBackend>(mUnit, &mChannels.InputChannel(1), nullptr);
        mGraph->setWidth(width);
        mGraph->setHeight(height);
        mGraph->setBackend(mGate.get());
    }
    QPointF HandleAt(int handle) const
    {
        return qobject_cast<cDynamicsGraphHandle*>(mGraph->handles().at(handle))->position();
    }
    QString HandleName(int handle) const
    {
        return qobject_cast<cDynamicsGraphHandle*>(mGraph->handles().at(handle))->name();
    }
    std::vector<QPointF> Line() const { return Points(mGraph->linePath()->painterPath()); }
    std::vector<QPointF> Curve() const { return Points(mGraph->curvePath()->painterPath()); }

    vntest::cRecordingEventLogger mLogger;
    vntest::cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    vntest::cFakeChannels mChannels;
    vntest::cFakeConnectedUnit mUnit{mChannels};
    std::unique_ptr<cCompressorBackend> mCompressor;
    std::unique_ptr<cGateBackend> mGate;
    std::unique_ptr<cCompQmlBackEnd> mCurve;
    std::unique_ptr<cDynamicsGraphBackEnd> mGraph = std::make_unique<cDynamicsGraphBackEnd>();
};

struct sKneeCase
{
    const char* what;
    bool softKnee;
    int column;
    double outputDb; // after the make-up gain
    double tolerance;
};

TEST_F(DynamicsGraph, CompressorCurveLiftedByTheMakeUpGainForHardAndSoftKnee)
{
    // 109 columns: column 20 stands for -34 dB, 60 for -10 dB (the threshold), 100 for +14 dB.
    ShowCompressor(109, 109);
    mCompressor->thresholdDriver()->setValueFromHub(Code(-10));
    mCompressor->ratioDriver()->setValueFromHub(24); // 4 : 1
    mCompressor->gainDriver()->setValueFromHub(Code(6));
    const sKneeCase cases[] = {
        {"hard knee below", false, 20, -28, 1e-6},
        {"hard knee at the threshold", false, 60, -4, 1e-6},
        {"hard knee 24 dB above", false, 100, 2, 1e-6},
        {"soft knee below its start", true, 20, -28, 1e-6},
        // The soft knee takes about 5.5 dB off at the threshold.
        {"soft knee at the threshold", true, 60, -9.5, 0.1},
    };
    const sLayout layout{kCompressorAxis, 109, 109};
    for (const sKneeCase& c : cases) {
        SCOPED_TRACE(c.what);
        mCompressor->softKneeDriver()->setValueFromHub(c.softKnee);
        ASSERT_EQ(mCurve->softKnee(), c.softKnee);
        const std::vector<QPointF> line = Line();
        const std::vector<QPointF> curve = Curve();
        // One point per column, counted from the end (the curve drops its first column when it
        // equals its start); the line is the curve 6 dB higher.
        ASSERT_EQ(line.size(), curve.size());
        ASSERT_GE(line.size(), 109u);
        const QPointF point = line[line.size() - 109 + size_t(c.column)];
        EXPECT_EQ(point.x(), c.column);
        EXPECT_NEAR(point.y(), layout.Y(c.outputDb), c.tolerance / layout.DbPerRow());
        EXPECT_NEAR(curve[curve.size() - 109 + size_t(c.column)].y() - point.y(), 6 / layout.DbPerRow(), 1e-9);
    }
    // The fill is the unlifted curve closed along the bottom edge.
    const std::vector<QPointF> fill = Points(mGraph->fillPath()->painterPath());
    ASSERT_EQ(fill.size(), Curve().size() + 2);
    EXPECT_EQ(fill[fill.size() - 2], QPointF(109, 109));
    EXPECT_EQ(fill.back(), fill.front());
    EXPECT_EQ(mGraph->gridPath()->painterPath().elementCount(), 44);
}

TEST_F(DynamicsGraph, CompressorHandlesAndTheirDrags)
{
    ShowCompressor(330, 330);
    mCompressor->thresholdDriver()->setValueFromHub(Code(-10));
    mCompressor->ratioDriver()->setValueFromHub(24);
    mCompressor->gainDriver()->setValueFromHub(Code(6));
    ASSERT_EQ(mGraph->handles().size(), 3);
    EXPECT_EQ(HandleName(0), QStringLiteral("CompressorThresholdHandle"));
    EXPECT_EQ(HandleName(1), QStringLiteral("CompressorGainHandle"));
    EXPECT_EQ(HandleName(2), QStringLiteral("CompressorRatioHandle"));
    // The threshold on the diagonal, the gain hanging from the top edge by 6 dB (30 rows), the
    // ratio handle on the lifted curve.
    EXPECT_EQ(HandleAt(0), QPointF(180, 150));
    EXPECT_EQ(HandleAt(1), QPointF(330 - 2 - 7, 2 + 7 + 30));
    EXPECT_EQ(HandleAt(2), mCurve->ratioDragPoint() - QPointF(0, 30));
    EXPECT_FALSE(mGraph->isGate());
    EXPECT_EQ(mGraph->inputScaleBottom(), -46 * 256);
    EXPECT_EQ(mGraph->inputScaleTop(), 20 * 256);

    // Sideways to the column of -20 dB.
    mGraph->pressHandle(0, HandleAt(0));
    mGraph->dragHandle(0, {130, 150});
    EXPECT_EQ(mCompressor->thresholdDriver()->valueUWORD(), Code(-20));
    EXPECT_EQ(HandleAt(0), QPointF(130, 200));
    // 10 rows down: 2 dB more gain; far down: the driver's +18 dB.
    mGraph->pressHandle(1, {321, 39});
    mGraph->dragHandle(1, {321, 49});
    EXPECT_EQ(mCompressor->gainDriver()->valueUWORD(), Code(8));
    mGraph->dragHandle(1, {321, 900});
    EXPECT_EQ(mCompressor->gainDriver()->valueUWORD(), Code(18));
    mCompressor->gainDriver()->setValueFromHub(Code(6));

    // Hard knee: the ratio of the slope from the lifted knee, (130, 170), to the point dragged to.
    struct
    {
        QPointF to;
        int index;
    } const slopes[] = {{{170, 160}, 24}, {{170, 150}, 16}, {{170, 170}, 40}, {{170, 130}, 0}};
    for (const auto& s : slopes) {
        mGraph->pressHandle(2, HandleAt(2));
        mGraph->dragHandle(2, s.to);
        EXPECT_EQ(mCompressor->ratioDriver()->valueUWORD(), s.index) << s.to.y();
    }
    // Soft knee: 100 rows cover the table from where the drag began, within its ends.
    mCompressor->softKneeDriver()->setValueFromHub(true);
    mCompressor->ratioDriver()->setValueFromHub(10);
    mGraph->pressHandle(2, {200, 100});
    mGraph->dragHandle(2, {260, 150});
    EXPECT_EQ(mCompressor->ratioDriver()->valueUWORD(), 30);
    mGraph->dragHandle(2, {200, -500});
    EXPECT_EQ(mCompressor->ratioDriver()->valueUWORD(), 0);
    // A handle the graph does not have changes nothing.
    mGraph->pressHandle(3, {0, 0});
    mGraph->dragHandle(3, {0, 0});
    mGraph->dragHandle(-1, {0, 0});
    EXPECT_EQ(mCompressor->ratioDriver()->valueUWORD(), 0);
}

TEST_F(DynamicsGraph, GateAndDuckerHandlesAndTheirDrags)
{
    ShowGate(92, 92);
    mGate->thresholdDriver()->setValueFromHub(Code(-30));
    mGate->depthDriver()->setValueFromHub(Code(40));
    mGate->typeDriver()->setValueFromHub(0);
    ASSERT_EQ(mGraph->handles().size(), 2);
    EXPECT_EQ(HandleName(0), QStringLiteral("GateThresholdHandle"));
    EXPECT_EQ(HandleName(1), QStringLiteral("GateDepthHandle"));
    EXPECT_TRUE(mGraph->isGate());
    EXPECT_DOUBLE_EQ(mGraph->thresholdDb(), -30);
    EXPECT_DOUBLE_EQ(mGraph->depthDb(), 40);
    EXPECT_EQ(mGraph->inputScaleBottom(), -72 * 256);
    EXPECT_EQ(Line(), Points(nDynamicsGraph::GateCurve({kGateAxis, 92, 92}, false, -30, 40)));
    EXPECT_TRUE(Curve().empty());
    EXPECT_TRUE(mGraph->gridPath()->painterPath().isEmpty());
    // The depth handle beside the threshold, on the side the depth acts, at the depth's row.
    EXPECT_EQ(HandleAt(0), QPointF(42, 50));
    EXPECT_EQ(HandleAt(1), QPointF(42 - 7 - 4, 90));
    mGate->typeDriver()->setValueFromHub(1);
    EXPECT_FALSE(mGraph->isGate());
    EXPECT_EQ(Line(), Points(nDynamicsGraph::GateCurve({kGateAxis, 92, 92}, true, -30, 40)));
    EXPECT_EQ(HandleAt(1), QPointF(42 + 7 + 4, 90));

    // 5 rows down: 5 dB deeper; far up: none.
    mGraph->pressHandle(1, HandleAt(1));
    mGraph->dragHandle(1, HandleAt(1) + QPointF(3, 5));
    EXPECT_EQ(mGate->depthDriver()->valueUWORD(), Code(45));
    mGraph->dragHandle(1, {0, -900});
    EXPECT_EQ(mGate->depthDriver()->valueUWORD(), Code(0));
    // The threshold to the column of +10 dB; beyond the graph to the driver's -72 dB.
    mGraph->pressHandle(0, HandleAt(0));
    mGraph->dragHandle(0, {82, 0});
    EXPECT_EQ(mGate->thresholdDriver()->valueUWORD(), Code(10));
    mGraph->dragHandle(0, {-500, 0});
    EXPECT_EQ(mGate->thresholdDriver()->valueUWORD(), Code(-72));
}

TEST_F(DynamicsGraph, BeforeTheUnitsValuesTheLevelsStayWithinTheDriversRanges)
{
    // The drivers hold 0 until the unit answers: read as gains that would be silence, the lifted
    // curve and the make-up handle would fall off the graph.
    ShowCompressor(330, 330);
    ASSERT_EQ(mCompressor->gainDriver()->valueUWORD(), 0);
    EXPECT_DOUBLE_EQ(mGraph->makeUpGainDb(), 0);
    EXPECT_DOUBLE_EQ(mGraph->thresholdDb(), -46);
    EXPECT_FLOAT_EQ(mCurve->threshold(), -46.0f);
    EXPECT_EQ(Line(), Curve());
    EXPECT_EQ(HandleAt(1), QPointF(321, 9));
    EXPECT_EQ(HandleAt(0), QPointF(0, 330));
}

TEST_F(DynamicsGraph, FollowsItsBackendAndLetsGoOfIt)
{
    ShowCompressor(330, 330);
    // The curve follows the drivers and the graph's width.
    mCompressor->ratioDriver()->setValueFromHub(35);
    mCompressor->typeDriver()->setValueFromHub(1);
    mCompressor->bypassDriver()->setValueFromHub(true); // the in-switch off
    EXPECT_EQ(mCurve->ratio(), 35);
    EXPECT_EQ(mCurve->type(), 1);
    EXPECT_TRUE(mGraph->bypassed());
    mGraph->setWidth(200);
    EXPECT_EQ(mCurve->numberOfPoints(), 200);
    EXPECT_EQ(HandleAt(1).x(), 200 - 9);

    // Another kind of block: its handles and its axis.
    ShowGate(330, 330);
    EXPECT_EQ(mGraph->handles().size(), 2);
    EXPECT_EQ(mGraph->inputScaleBottom(), -72 * 256);
    mCompressor->ratioDriver()->setValueFromHub(20);
    EXPECT_EQ(mCurve->ratio(), 35);
    // A backend that goes leaves an empty graph; an object of another kind shows nothing.
    mGate.reset();
    EXPECT_EQ(mGraph->backend(), nullptr);
    EXPECT_TRUE(mGraph->handles().isEmpty());
    EXPECT_TRUE(mGraph->linePath()->painterPath().isEmpty());
    QObject other;
    mGraph->setBackend(&other);
    EXPECT_EQ(mGraph->backend(), nullptr);
    EXPECT_TRUE(mGraph->bypassed());
}

} // namespace
