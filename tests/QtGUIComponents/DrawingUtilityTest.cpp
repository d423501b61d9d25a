/*
 * Checks the drawing helpers and the program-wide scaling factors: rectangle geometry, painter
 * paths, pixel and colour changes, SVG loading, and repaint requests sent to widgets from several
 * threads. Path tests reduce a QPainterPath to points and cubics with Shape, then compare them
 * through Middle and ExpectNear with values worked out from the geometry. Repaint tests show a
 * real window through sShownWidget, empty the event queue, and then count the paints of a
 * cCountingWidget. The scaling factors, gDrawingUtility and mAllowUpdates are shared by the whole
 * process, so a test that changes one must leave it usable for the next. A QApplication has to
 * exist before the tests run, since they read qGuiApp and create widgets.
 */
#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "QtGUIComponents/Widgets/ScreenScaling.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using DU = cDrawingUtility;

// Read while static objects are built: the factors hold 1.0 before anything can set them.
const double kScalingAtStart = cScreenScaling::GetScalingFactor();
const double kFontScalingAtStart = cScreenScaling::GetQMLFontScalingFactor();
const double kDensityAtStart = cScreenScaling::GetPixelDenisty();

/// Puts the program-wide factors back to their start for the next test.
class ScreenScalingTest : public ::testing::Test
{
protected:
    // GoogleTest runs this even when an assertion ended the test early, so a failed test cannot
    // leak its factors. The second argument is the device pixel ratio; passing 1.0 for both brings
    // the font factor back to 1.0 as well.
    void TearDown() override
    {
        cScreenScaling::SetScalingFactor(1.0, 1.0);
        cScreenScaling::SetPixelDensity(1.0);
    }
};

TEST_F(ScreenScalingTest, FactorsStartAtOneAndFollowTheDevicePixelRatio)
{
    // These three compare the copies taken during static initialisation, so the result does not
    // depend on which tests ran earlier in the process.
    EXPECT_EQ(kScalingAtStart, 1.0);
    EXPECT_EQ(kFontScalingAtStart, 1.0);
    EXPECT_EQ(kDensityAtStart, 1.0);
    EXPECT_EQ(cScreenScaling::GetPlatformDpiFontScale(), 1.0);

    cScreenScaling::SetScalingFactor(1.5, 2.0);
    EXPECT_EQ(cScreenScaling::GetScalingFactor(), 1.5);
    // The font factor is the scaling factor times the pixel ratio, 1.5 * 2.0 = 3.0. These numbers
    // are exact in binary, so plain equality works.
    EXPECT_EQ(cScreenScaling::GetQMLFontScalingFactor(), 3.0);

    // The one-argument form asks the application for its ratio.
    cScreenScaling::SetScalingFactor(2.5);
    EXPECT_EQ(cScreenScaling::GetScalingFactor(), 2.5);
    // The ratio depends on the screen the test runs on, so the expected value is computed here,
    // and the comparison allows for rounding in the product.
    EXPECT_DOUBLE_EQ(cScreenScaling::GetQMLFontScalingFactor(), qGuiApp->devicePixelRatio() * 2.5);

    cScreenScaling::SetPixelDensity(3.25);
    EXPECT_EQ(cScreenScaling::GetPixelDenisty(), 3.25);
}

TEST(DrawingUtility, PiIsTheTenDigitConstant)
{
    EXPECT_EQ(DU::PI, 3.141592654);
    // The constant is about 4e-10 larger than M_PI. Swapping one for the other would change
    // computed coordinates slightly, so the difference is pinned on purpose.
    EXPECT_NE(DU::PI, M_PI);
}

TEST(DrawingUtility, InstanceOnlyAfterStartUpMadeIt)
{
    // The pointer must be cleared by hand, as delete leaves it dangling and Instance() is expected
    // to report null. From here until CreateInstance() runs there is no instance, so the order of
    // the steps matters.
    delete gDrawingUtility;
    gDrawingUtility = nullptr;
    vntest::cTraceCapture capture;
    EXPECT_EQ(DU::Instance(), nullptr);
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("ERROR: gDrawingUtility is NULL")) << out.toStdString();
    cDrawingUtility* made = DU::CreateInstance();
    ASSERT_NE(made, nullptr);
    // A second call must hand back the existing object rather than replace it, or pointers already
    // held by callers would go stale. The new instance is left in place for later tests.
    EXPECT_EQ(DU::CreateInstance(), made);
    EXPECT_EQ(DU::Instance(), made);
    EXPECT_EQ(gDrawingUtility, made);
}

TEST(DrawingUtility, RectangleGeometry)
{
    QRect r(0, 0, 10, 10);
    // Shrinking moves each side inwards by the amount, so the size drops by twice that: 10 - 2 * 2
    // = 6, with the corner at (2, 2).
    DU::ShrinkRect(r, 2);
    EXPECT_EQ(r, QRect(2, 2, 6, 6));
    EXPECT_EQ(DU::ShrunkRect(QRect(5, 5, 4, 8), 1), QRect(6, 6, 2, 6));
    QRectF f(1.5, 2.5, 10.0, 8.0);
    DU::ShrinkRectF(f, 1.25);
    EXPECT_EQ(f, QRectF(2.75, 3.75, 7.5, 5.5));
    // A negative amount grows the rectangle: each side moves out by 1, so 4 becomes 6 and the
    // corner moves to -1.
    EXPECT_EQ(DU::ShrunkRectF(QRectF(0, 0, 4, 4), -1.0), QRectF(-1, -1, 6, 6));

    struct sCentre
    {
        QRect r;
        QRect outer;
        QPoint expected;
    };
    // The new corner is the outer corner plus half the spare space, in integer arithmetic. In the
    // second row that is 4 + (6 - 2) / 2 = 6 and 6 + (6 - 2) / 2 = 8, which shows that the
    // rectangle's own old position plays no part.
    const sCentre centres[] = {
        {QRect(0, 0, 3, 4), QRect(0, 0, 10, 9), QPoint(3, 2)}, // 7 / 2 and 5 / 2 truncate
        {QRect(9, 9, 2, 2), QRect(4, 6, 6, 6), QPoint(6, 8)},
        {QRect(0, 0, 13, 2), QRect(0, 0, 10, 2), QPoint(-1, 0)}, // -3 / 2 truncates toward zero
    };
    for (const sCentre& c : centres) {
        QRect r2 = c.r;
        DU::CentreRectInRect(r2, c.outer);
        EXPECT_EQ(r2.topLeft(), c.expected);
        // Centring may only move the rectangle. QRect setters such as setLeft change the size too,
        // which this would catch.
        EXPECT_EQ(r2.size(), c.r.size());
    }
    // The floating-point form keeps the halves that the integer form drops: 1 + (10 - 3) / 2 = 4.5
    // and 1 + (9 - 4) / 2 = 3.5.
    QRectF rf(0, 0, 3, 4);
    DU::CentreRectInRect(rf, QRectF(1, 1, 10, 9));
    EXPECT_EQ(rf, QRectF(4.5, 3.5, 3, 4));
}

// A path as the points it passes through, and its curves.
struct sPathShape
{
    std::vector<QPointF> onCurve;             // move, line and curve end points, repeats dropped
    std::vector<std::vector<QPointF>> curves; // start, two control points, end
};

// Flattens Qt's element list. Qt stores a cubic as three consecutive elements: a CurveToElement
// holding the first control point, then two data elements holding the second control point and the
// end. The start is not stored, so it is carried over from the element before.
sPathShape Shape(const QPainterPath& path)
{
    sPathShape shape;
    auto add = [&](QPointF p) {
        // Only neighbouring repeats are dropped. A closed path therefore still lists its starting
        // point again at the end.
        if (shape.onCurve.empty() || shape.onCurve.back() != p)
            shape.onCurve.push_back(p);
    };
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::CurveToElement) {
            const QPointF c2 = path.elementAt(i + 1);
            const QPointF end = path.elementAt(i + 2);
            shape.curves.push_back({last, QPointF(e), c2, end});
            add(end);
            last = end;
            // Skips the two data elements already read; the loop's own increment then moves past
            // the first. Without this, control points would be taken for points on the outline.
            i += 2;
        } else {
            add(QPointF(e));
            last = QPointF(e);
        }
    }
    return shape;
}

// The cubic's point at t = 0.5, which lies on the circle for a quarter-circle approximation.
QPointF Middle(const std::vector<QPointF>& c)
{
    // At t = 0.5 the cubic's weights are 1, 3, 3 and 1, over 8. For a unit quarter circle with
    // control distance 0.5523, x is (1 + 3 + 3 * 0.5523 + 0) / 8 = 0.7071, the same as cos 45
    // degrees.
    return (c[0] + 3 * c[1] + 3 * c[2] + c[3]) / 8.0;
}

void ExpectNear(QPointF actual, QPointF expected, const char* what, double tolerance = 1e-3)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

// One row of the quarter-ellipse table. Offsets are multiples of the radius and use screen axes,
// where y grows downwards, while the angle follows the mathematical direction.
struct sQuarterCase
{
    bool clockwise;
    DU::eEllipseSector sector;
    QPointF endOffset;    // in radii from the start
    QPointF centreOffset; // the circle's centre, in radii from the start
    double middleAngle;   // degrees, counter-clockwise from the x axis as Qt measures arcs
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing row in words
// instead of raw bytes.
void PrintTo(const sQuarterCase& c, std::ostream* os)
{
    *os << (c.clockwise ? "clockwise " : "anticlockwise ") << int(c.sector);
}

class DrawingUtilityQuarter : public ::testing::TestWithParam<sQuarterCase>
{
};

TEST_P(DrawingUtilityQuarter, StartsAtTheCurrentPositionAndEndsOnTheTable)
{
    const sQuarterCase& c = GetParam();
    const QPointF start(50, 60);
    const double r = 10;
    QPainterPath path;
    // The quarter functions take no start point and continue from the path's current position, so
    // it has to be set first.
    path.moveTo(start);
    if (c.clockwise)
        DU::DrawClockwiseQuarterEllipse(path, c.sector, int(r));
    else
        DU::DrawAntiClockwiseQuarterEllipse(path, c.sector, int(r));
    const sPathShape shape = Shape(path);
    // The moveTo gives one element and the cubic three. A stray lineTo would make it five.
    ASSERT_EQ(path.elementCount(), 4) << "one curve, with no line to reach its start";
    ASSERT_EQ(shape.curves.size(), 1u);
    ExpectNear(path.currentPosition(), start + c.endOffset * r, "end");
    // The sine is negated below because y points down. For the clockwise top-left row the centre
    // is (60, 60) and the angle 135, so the arc's middle should be near (52.93, 52.93).
    const double a = c.middleAngle * M_PI / 180.0;
    ExpectNear(Middle(shape.curves[0]), start + c.centreOffset * r + QPointF(std::cos(a), -std::sin(a)) * r, "middle");
}

// Both directions trace the same arc of a sector, so their rows share a middle angle (-45 and 315
// are equal) and their end offsets are opposite: clockwise top left ends at {1, -1} from its
// start, anticlockwise at {-1, 1}.
INSTANTIATE_TEST_SUITE_P(Table, DrawingUtilityQuarter,
                         ::testing::Values(sQuarterCase{true, DU::eTopLeft, {1, -1}, {1, 0}, 135},
                                           sQuarterCase{true, DU::eTopRight, {1, 1}, {0, 1}, 45},
                                           sQuarterCase{true, DU::eBottomRight, {-1, 1}, {-1, 0}, -45},
                                           sQuarterCase{true, DU::eBottomLeft, {-1, -1}, {0, -1}, 225},
                                           sQuarterCase{false, DU::eTopLeft, {-1, 1}, {0, 1}, 135},
                                           sQuarterCase{false, DU::eTopRight, {-1, -1}, {-1, 0}, 45},
                                           sQuarterCase{false, DU::eBottomRight, {1, -1}, {0, -1}, 315},
                                           sQuarterCase{false, DU::eBottomLeft, {1, 1}, {1, 0}, 225}));

// The cast produces a sector value that the functions do not handle. The path must still hold just
// its moveTo, so that a caller's outline is not bent by a bad value.
TEST(DrawingUtility, UnknownSectorIsReportedAndAddsNothing)
{
    for (bool clockwise : {true, false}) {
        QPainterPath path;
        path.moveTo(5, 5);
        vntest::cTraceCapture capture;
        if (clockwise)
            DU::DrawClockwiseQuarterEllipse(path, static_cast<DU::eEllipseSector>(4), 10);
        else
            DU::DrawAntiClockwiseQuarterEllipse(path, static_cast<DU::eEllipseSector>(4), 10);
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains("Unhandled enum value")) << out.toStdString();
        EXPECT_EQ(path.elementCount(), 1);
        EXPECT_EQ(path.currentPosition(), QPointF(5, 5));
    }
}

struct sRoundedCase
{
    const char* name;
    // Chooses the overload. When true, both round and minor are passed; when false, only minor is
    // passed and round is ignored.
    bool twelveFlags;
    bool round[4]; // top left, top right, bottom right, bottom left
    bool minor[4];
    // Zero stands for a square corner, which must add no curve at all.
    double radii[4]; // what each corner must get with major 10 and minor 2
};

void PrintTo(const sRoundedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrawingUtilityRoundedRect : public ::testing::TestWithParam<sRoundedCase>
{
};

TEST_P(DrawingUtilityRoundedRect, CornersFollowTheirFlags)
{
    const sRoundedCase& c = GetParam();
    const double x = 10, y = 20, w = 100, h = 50;
    QPainterPath path;
    if (c.twelveFlags)
        DU::DrawMajorMinorRoundedRect(path, QRectF(x, y, w, h), 10.0, 2.0, c.round[0], c.round[1], c.round[2],
                                      c.round[3], c.minor[0], c.minor[1], c.minor[2], c.minor[3]);
    else
        DU::DrawMajorMinorRoundedRect(path, QRectF(x, y, w, h), 10.0, 2.0, c.minor[0], c.minor[1], c.minor[2],
                                      c.minor[3]);
    const double tl = c.radii[0], tr = c.radii[1], br = c.radii[2], bl = c.radii[3];
    // Clockwise from the top edge: each edge then its corner's arc.
    const std::vector<QPointF> points = {{x + tl, y},         {x + w - tr, y},     {x + w, y + tr},
                                         {x + w, y + h - br}, {x + w - br, y + h}, {x + bl, y + h},
                                         {x, y + h - bl},     {x, y + tl},         {x + tl, y}};
    // With a radius of 0 an edge's end and its corner's end coincide, so repeats are dropped here
    // just as Shape drops them. For AllSquare the nine points shrink to five: four corners and the
    // return to the start.
    std::vector<QPointF> expected;
    for (const QPointF& p : points) {
        if (expected.empty() || expected.back() != p)
            expected.push_back(p);
    }
    const sPathShape shape = Shape(path);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(shape.onCurve.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ExpectNear(shape.onCurve[i], expected[i], "outline point");

    // One arc per rounded corner, in the order top right, bottom right, bottom left, top left.
    struct sCorner
    {
        double r;
        QPointF centre;
        QPointF outward;
    };
    // The middle of a corner's arc lies one radius from its centre along the diagonal, hence the
    // M_SQRT1_2 for each axis. A bottom-right radius of 10 has its centre at (100, 60) and its
    // middle near (107.07, 67.07).
    const sCorner corners[] = {{tr, {x + w - tr, y + tr}, {1, -1}},
                               {br, {x + w - br, y + h - br}, {1, 1}},
                               {bl, {x + bl, y + h - bl}, {-1, 1}},
                               {tl, {x + tl, y + tl}, {-1, -1}}};
    std::size_t arc = 0;
    for (const sCorner& corner : corners) {
        // Square corners have no curve, so arc must not advance for them or later corners would be
        // compared with the wrong curve.
        if (corner.r == 0)
            continue;
        ASSERT_LT(arc, shape.curves.size());
        ExpectNear(Middle(shape.curves[arc++]), corner.centre + corner.outward * corner.r * M_SQRT1_2, "corner arc");
    }
    // Catches extra curves left over after the rounded corners are matched.
    EXPECT_EQ(arc, shape.curves.size());
    EXPECT_EQ(path.currentPosition(), QPointF(x + tl, y)) << "closed at its start";
}

// The rows with round flags show that round wins over minor: a corner whose round flag is false
// stays square even when its minor flag is true. The lambda turns each name into part of the
// test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawingUtilityRoundedRect,
    ::testing::Values(
        sRoundedCase{"OnlyTopLeftMinor", false, {}, {true, false, false, false}, {2, 10, 10, 10}},
        sRoundedCase{"AllMajor", false, {}, {false, false, false, false}, {10, 10, 10, 10}},
        sRoundedCase{"AllMinor", false, {}, {true, true, true, true}, {2, 2, 2, 2}},
        sRoundedCase{
            "SquareTopRightDespiteMinor", true, {true, false, true, true}, {false, true, false, true}, {10, 0, 10, 2}},
        sRoundedCase{"OnlyBottomRounded", true, {false, false, true, true}, {true, true, false, true}, {0, 0, 10, 2}},
        sRoundedCase{"AllSquare", true, {false, false, false, false}, {true, true, true, true}, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<sRoundedCase>& info) { return std::string(info.param.name); });

// One eyebrow arc and the points it must pass through. The x margins are 8 and the top margin is
// 4, both multiplied by the scaling factor.
struct sEyebrowCase
{
    int width;
    double angle;
    double top;
    double scaling;
    double leftEnd; // x of the arc's ends
    double rightEnd;
    double topY; // y of its highest point
};

TEST_F(ScreenScalingTest, EyebrowArcSpansTheWidthLessItsMargins)
{
    const sEyebrowCase cases[] = {
        {100, M_PI / 2, 0, 1.0, 8, 92, 4},
        {101, M_PI / 2, 0, 1.0, 8, 92, 4}, // half the width is an integer
        {100, M_PI / 3, 5, 1.0, 8, 92, 9},
        {100, M_PI / 2, 3, 2.0, 16, 84, 11},
    };
    for (const sEyebrowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " angle " << c.angle << " scaling " << c.scaling);
        cScreenScaling::SetScalingFactor(c.scaling, 1.0);
        QPainterPath path;
        // The height of 999 appears nowhere in the expected numbers, so an outline that depended
        // on it would fail.
        DU::DrawEyeBrowOutline(path, QSize(c.width, 999), c.angle, c.top);
        const sPathShape shape = Shape(path);
        ASSERT_FALSE(shape.curves.empty());
        // The integer division is intended: a width of 101 gives 50, and so the same arc as a
        // width of 100.
        const double radius = (c.width / 2 - 8 * c.scaling) / std::sin(c.angle / 2);
        const double endY = 4 * c.scaling + c.top + radius - radius * std::cos(c.angle / 2);
        // Points between the quadrants come from Qt's curve approximation of the circle.
        const double tolerance = 0.05;
        ExpectNear(shape.onCurve.front(), QPointF(c.leftEnd, endY), "start", tolerance);
        ExpectNear(shape.onCurve.back(), QPointF(c.rightEnd, endY), "end", tolerance);
        // Symmetric about its top, which lies half way along it.
        ExpectNear(path.pointAtPercent(0.5), QPointF(c.width / 2, c.topY), "top", tolerance);
    }
    cScreenScaling::SetScalingFactor(1.0, 1.0);
    QPainterPath path;
    vntest::cTraceCapture capture;
    // An angle of zero has a zero sine and therefore no finite radius. It must be reported and
    // leave the path empty instead of adding infinite coordinates.
    DU::DrawEyeBrowOutline(path, QSize(100, 10), 0.0, 0.0);
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("No eyebrow arc")) << out.toStdString();
    EXPECT_TRUE(path.isEmpty());
}

TEST(DrawingUtility, ApplyAlphaKeepsTransparentPixelsAndColours)
{
    // This format is not premultiplied, so the colour bytes of a transparent pixel survive and can
    // be compared exactly.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0x00FF8040); // fully transparent, with colour bytes
    image.setPixel(1, 0, 0xFFFF0000); // opaque red
    image.setPixel(2, 0, 0x40123456);
    DU::ApplyAlpha(image, 128);
    EXPECT_EQ(image.pixel(0, 0), 0x00FF8040u);
    EXPECT_EQ(image.pixel(1, 0), 0x80FF0000u);
    // The alpha is replaced, not multiplied: 0x40 becomes 0x80. Only pixels whose alpha is 0 keep
    // it.
    EXPECT_EQ(image.pixel(2, 0), 0x80123456u);

    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(200);
    // copy() makes a deep copy, so a write into grey's pixels could not alter the reference as
    // well.
    const QImage before = grey.copy();
    vntest::cTraceCapture capture;
    DU::ApplyAlpha(grey, 10);
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("32-bit")) << out.toStdString();
    EXPECT_EQ(grey, before);
    QImage null;
    DU::ApplyAlpha(null, 10);
    EXPECT_TRUE(null.isNull());
}

// Hue is an angle and wraps at 360, so -30 becomes 330 and 400 becomes 40. Saturation, value and
// alpha are held within 0 to 255.
TEST(DrawingUtility, TransformColourWrapsHueAndClampsTheRest)
{
    struct sCase
    {
        QColor colour;
        int hue, saturation, value, alpha;
        int expectedHue, expectedSaturation, expectedValue, expectedAlpha;
    };
    const QColor red(255, 0, 0);
    // The fourth row removes all saturation yet expects hue 0, not the -1 that Qt gives an
    // achromatic colour, so the hue has to be carried over. In the last row INT_MAX leaves 127
    // when divided by 360, and the sums must not overflow before they are clamped.
    const sCase cases[] = {
        {red, -30, 0, 0, 0, 330, 255, 255, 255},
        {red, 400, 0, 0, 0, 40, 255, 255, 255},
        {red, 0, 300, 0, 0, 0, 255, 255, 255},
        {red, 0, -300, -100, -55, 0, 0, 155, 200},
        {QColor::fromHsv(200, 100, 100, 100), 10, 20, 30, 40, 210, 120, 130, 140},
        {red, INT_MAX, INT_MAX, INT_MIN, INT_MAX, 127, 255, 0, 255}, // no overflow
    };
    for (const sCase& c : cases) {
        const QColor out = DU::TransformColour(c.colour, c.hue, c.saturation, c.value, c.alpha);
        EXPECT_EQ(out.hsvHue(), c.expectedHue) << c.hue;
        EXPECT_EQ(out.hsvSaturation(), c.expectedSaturation) << c.saturation;
        EXPECT_EQ(out.value(), c.expectedValue) << c.value;
        EXPECT_EQ(out.alpha(), c.expectedAlpha) << c.alpha;
    }
}

TEST(DrawingUtility, RotateByDegreesTurnsThePixmap)
{
    // The unequal sides make the turn visible in the size, and the single blue pixel shows its
    // direction.
    QImage source(20, 10, QImage::Format_ARGB32);
    source.fill(Qt::red);
    source.setPixel(0, 0, qRgb(0, 0, 255));
    QPixmap pixmap = QPixmap::fromImage(source);
    DU::RotateByDegrees(pixmap, 90.0);
    ASSERT_EQ(pixmap.size(), QSize(10, 20));
    const QImage turned = pixmap.toImage();
    // A quarter turn clockwise on screen takes the top-left corner to the top-right.
    EXPECT_EQ(QColor(turned.pixel(9, 0)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(turned.pixel(0, 0)), QColor(255, 0, 0));
}

TEST(DrawingUtility, SetHighQualitySwitchesOnTheThreeHints)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    DU::SetHighQuality(painter);
    const int hints = int(painter.renderHints());
    // The mask picks out the three bits 1, 4 and 8, so other hints, such as the text antialiasing
    // QPainter starts with, do not affect the result.
    EXPECT_EQ(hints & 0x0D, 0x0D) << "antialiasing, smooth pixmaps and high-quality antialiasing";
}

TEST(DrawingUtility, LoadSvgAtSizeRendersOnATransparentCanvas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("half.svg");
    {
        // The inner block closes the file, which flushes it to disk, before it is loaded by name.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
                   R"(<rect x="0" y="0" width="5" height="10" fill="#00ff00"/></svg>)");
    }
    // The 10 x 10 drawing is scaled by 4 across and 2 down, ignoring its aspect ratio. The green
    // half therefore covers x 0 to 19 over the full height, and x = 30 stays clear.
    const QImage image = DU::LoadSvgAtSize(path, QSize(40, 20));
    ASSERT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(5, 10), 0xFF00FF00u) << "drawn stretched to the whole size";
    EXPECT_EQ(image.pixel(15, 18), 0xFF00FF00u);
    EXPECT_EQ(qAlpha(image.pixel(30, 10)), 0) << "left transparent";

    vntest::cTraceCapture capture;
    // A file that cannot be read still yields a transparent image of the requested size, so
    // callers can draw the result without a special case. An empty size gives a null image
    // instead.
    const QImage missing = DU::LoadSvgAtSize(dir.filePath("absent.svg"), QSize(8, 8));
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("Cannot read the SVG image")) << out.toStdString();
    ASSERT_EQ(missing.size(), QSize(8, 8));
    EXPECT_EQ(qAlpha(missing.pixel(4, 4)), 0);
    EXPECT_TRUE(DU::LoadSvgAtSize(path, QSize(0, 5)).isNull());
}

/// A widget that counts its paints and the threads they ran on.
class cCountingWidget : public QWidget
{
public:
    using QWidget::QWidget;
    std::atomic<int> paints{0};
    // Set once and never cleared, not even by Settle, so it covers every paint in the widget's
    // life.
    std::atomic<bool> paintedOffItsThread{false};

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (QThread::currentThread() != thread())
            paintedOffItsThread = true;
        ++paints;
    }
};

/// Shows a window with a child of the given geometry and waits until painting settles.
struct sShownWidget
{
    QWidget window;
    // Owned by window through Qt's parent relation, so it is not deleted here.
    cCountingWidget* child;

    explicit sShownWidget(QRect childGeometry)
    {
        window.resize(100, 60);
        child = new cCountingWidget(&window);
        child->setGeometry(childGeometry);
        window.show();
        vntest::WaitUntil([&] { return window.isVisible(); }, 2000);
        Settle();
    }

    /// Delivers everything queued so far, repaints included.
    void Drain()
    {
        // Handling one event can post others, such as a resize leading to a repaint, so a single
        // pass might leave work behind.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }

    void Settle()
    {
        Drain();
        // The count is cleared after draining; otherwise the paints caused by showing the window
        // would pass for the result of an Update call.
        child->paints = 0;
    }
};

// A repaint asked for from a worker thread reaches the widget on its own thread.
TEST(DrawingUtilityUpdate, FromAWorkerThreadRepaintsOnTheWidgetsThread)
{
    sShownWidget shown(QRect(10, 10, 30, 20));
    std::thread worker([&] { DU::Update(shown.child); });
    // The widget's thread is blocked here and handles no events, so Update has to return without
    // waiting for it. A blocking call to that thread would deadlock.
    worker.join();
    EXPECT_TRUE(vntest::WaitUntil([&] { return shown.child->paints > 0; }, 3000));
    EXPECT_FALSE(shown.child->paintedOffItsThread);

    // From the widget's own thread too.
    shown.Settle();
    DU::Update(shown.child);
    EXPECT_TRUE(vntest::WaitUntil([&] { return shown.child->paints > 0; }, 3000));
}

TEST(DrawingUtilityUpdate, SkipsNullHiddenAndEmptyWidgets)
{
    DU::Update(nullptr);
    std::thread([] { DU::Update(nullptr); }).join();

    sShownWidget hidden(QRect(10, 10, 30, 20));
    // Hidden before Settle, so that the paints from the first showing are not counted.
    hidden.child->hide();
    hidden.Settle();
    sShownWidget empty(QRect(10, 10, 0, 20));
    sShownWidget flat(QRect(10, 10, 20, 0));
    // A widget that is fine, asked at the same time, shows the requests were delivered.
    sShownWidget control(QRect(10, 10, 30, 20));
    std::thread worker([&] {
        for (cCountingWidget* w : {hidden.child, empty.child, flat.child, control.child})
            DU::Update(w);
    });
    worker.join();
    for (cCountingWidget* w : {hidden.child, empty.child, flat.child, control.child})
        DU::Update(w);
    // Seeing the control painted proves that the event loop delivered requests. Without it, the
    // zero counts below would also hold if nothing had been delivered yet.
    EXPECT_TRUE(vntest::WaitUntil([&] { return control.child->paints > 0; }, 3000));
    control.Drain();
    EXPECT_EQ(hidden.child->paints, 0);
    EXPECT_EQ(empty.child->paints, 0);
    EXPECT_EQ(flat.child->paints, 0);

    // With updates switched off nothing is asked for.
    control.Settle();
    // The flag is static and applies to every widget, so it has to be switched on again at the end
    // or later tests would wait for repaints that never come.
    DU::mAllowUpdates = false;
    DU::Update(control.child);
    std::thread([&] { DU::Update(control.child); }).join();
    control.Drain();
    EXPECT_EQ(control.child->paints, 0);
    DU::mAllowUpdates = true;
}

// A widget deleted while a request from another thread is still queued is never touched, and
// the requests for others still arrive.
TEST(DrawingUtilityUpdate, AWidgetDeletedBeforeItsQueuedRequestIsLeftAlone)
{
    sShownWidget shown(QRect(10, 10, 30, 20));
    // A child of the window, but deleting it by hand below is fine: Qt takes it out of its
    // parent's list, so the window does not delete it again.
    auto* doomed = new cCountingWidget(&shown.window);
    doomed->setGeometry(50, 10, 30, 20);
    doomed->show();
    shown.Settle();
    QPointer<QWidget> watch(doomed);
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            DU::Update(doomed);
            DU::Update(shown.child);
        }
    });
    worker.join();
    // Holds because this thread has been in join and has run no events. It confirms that the
    // deletion below really happens with requests pending.
    EXPECT_EQ(shown.child->paints, 0) << "the requests are still queued";
    delete doomed;
    EXPECT_TRUE(vntest::WaitUntil([&] { return shown.child->paints > 0; }, 3000));
    EXPECT_TRUE(watch.isNull());
}

/// Counts the queued calls and posted events of our own the GUI thread delivers, to any object.
class cQueuedCallCounter : public QObject
{
public:
    // Installed on the application object, so it sees events before their receivers do. Returning
    // false lets them through; returning true would swallow the very requests being counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall || event->type() >= QEvent::User)
            ++calls;
        return false;
    }
    int calls = 0;
};

// A sender faster than the widget's thread leaves one request queued, not one per call: each
// call once posted its own, and worker threads in a tight loop grew the GUI thread's event queue
// until the process ran out of memory.
TEST(DrawingUtilityUpdate, ATightLoopOfRequestsQueuesOneAtATime)
{
    sShownWidget shown(QRect(10, 10, 30, 20));
    shown.Settle();
    cQueuedCallCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // This thread waits in join throughout, so no request can be delivered between calls and all
    // 20000 have to share one.
    std::thread([&] {
        for (int i = 0; i < 20000; ++i)
            DU::Update(shown.child);
    }).join();
    EXPECT_TRUE(vntest::WaitUntil([&] { return shown.child->paints > 0; }, 3000));
    shown.Drain();
    EXPECT_EQ(counter.calls, 1);
    // Once that request has run, the next call asks again.
    const int paints = shown.child->paints;
    // The count is cumulative, so a total of 2 shows that the finished request cleared the way for
    // exactly one more.
    std::thread([&] { DU::Update(shown.child); }).join();
    EXPECT_TRUE(vntest::WaitUntil([&] { return shown.child->paints > paints; }, 3000));
    EXPECT_EQ(counter.calls, 2);
    QCoreApplication::instance()->removeEventFilter(&counter);
}

// Many threads asking while the widget is shown and hidden on its own thread.
TEST(DrawingUtilityUpdate, ManyThreadsWhileTheWidgetChanges)
{
    sShownWidget shown(QRect(10, 10, 30, 20));
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop)
                DU::Update(shown.child);
        });
    }
    // Visibility changes every step and the width is 0 on every third, so six steps cover each mix
    // of shown or hidden with empty or not. Widget calls stay on this thread, as Qt requires; the
    // workers only call Update.
    for (int i = 0; i < 20; ++i) {
        shown.child->setVisible(i % 2 == 0);
        shown.child->resize(i % 3 == 0 ? 0 : 30, 20);
        QCoreApplication::processEvents();
    }
    // The workers hold references to stop and shown, so they must be told to end and be joined
    // before either goes out of scope.
    stop = true;
    for (std::thread& w : workers)
        w.join();
    // The last step, i = 19, leaves the widget hidden, and a hidden widget is skipped. It is shown
    // again so that the final request can prove updates still work after the contention.
    shown.child->show();
    shown.child->resize(30, 20);
    shown.Settle();
    std::thread([&] { DU::Update(shown.child); }).join();
    EXPECT_TRUE(vntest::WaitUntil([&] { return shown.child->paints > 0; }, 3000));
    EXPECT_FALSE(shown.child->paintedOffItsThread);
}

} // namespace
