/*
 * Checks the meter drawing of the basic graphics factory and the helpers beneath it: fill styles
 * that become brushes, the scale range read out of an id, and float to int conversion. The meter
 * tests build an id from a style name, a scale and an activity suffix, draw it, and compare the
 * pixels with a gradient or with bands of rows computed from the scale. Scale values count 256 to
 * the decibel, so 4096 is 16 dB and -12800 is -50 dB. Parameterised tables carry the cases, and
 * their names become the test names.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "QtGUIComponents/BasicGraphicsFactory/FillStyle.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QBrush>
#include <QtGui/QLinearGradient>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace MeterImagesTest {
namespace {

using GF = cBasicGraphicsFactory;
using vntest::Describe;
using vntest::MeterId;
using vntest::Pixel;

// ---------------------------------------------------------------------------------------------
// Fill styles

struct sBrushCase
{
    // Passed to GoogleTest as the test name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    // The style whose brush is examined; the fields below it hold the gradient that the brush must
    // contain.
    sFillStyle style;
    int form; // 0: logical, 1: over a size, 2: over a rectangle
    QPointF start;
    QPointF finalStop;
    QGradientStops stops;
};

// GoogleTest finds this through the argument's namespace and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const sBrushCase& c, std::ostream* os)
{
    *os << c.name;
}

class FillStyleBrush : public ::testing::TestWithParam<sBrushCase>
{
};

TEST_P(FillStyleBrush, GradientGeometryAndStops)
{
    const sBrushCase& c = GetParam();
    QBrush brush;
    // The size and the rectangle are fixed here and the expected points follow from them: over the
    // rectangle, a horizontal gradient runs from (10, 20) to (110, 20) and a vertical one from
    // (10, 20) to (10, 25).
    switch (c.form) {
    case 0: brush = c.style.CreateBrush(); break;
    case 1: brush = c.style.CreateBrush(QSizeF(30, 40)); break;
    default: brush = c.style.CreateBrush(QRectF(10, 20, 100, 5)); break;
    }
    // Has to come before the cast: gradient() returns null for a brush without one, and the cast
    // is valid only for a linear gradient.
    ASSERT_EQ(brush.style(), Qt::LinearGradientPattern);
    const auto* gradient = static_cast<const QLinearGradient*>(brush.gradient());
    EXPECT_EQ(gradient->start(), c.start);
    EXPECT_EQ(gradient->finalStop(), c.finalStop);
    EXPECT_EQ(gradient->spread(), QGradient::PadSpread);
    // Logical mode means the points are absolute coordinates, so a brush made for one rectangle
    // does not stretch to fit another shape.
    EXPECT_EQ(gradient->coordinateMode(), QGradient::LogicalMode);
    EXPECT_EQ(gradient->stops(), c.stops);
}

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

// The "Logical" case runs from (0, 0) to (1, 1) although its style is vertical, as there is no
// area to lay the direction along. In "MiddleNotUsed" the green stop and its position 0.4 vanish,
// while the outer positions 0.2 and 0.9 are still honoured.
INSTANTIATE_TEST_SUITE_P(
    Table, FillStyleBrush,
    ::testing::Values(
        sBrushCase{
            "HorizontalOverRect", sFillStyle(true, kRed, kBlue), 2, {10, 20}, {110, 20}, {{0, kRed}, {1, kBlue}}},
        sBrushCase{"VerticalOverRect", sFillStyle(false, kRed, kBlue), 2, {10, 20}, {10, 25}, {{0, kRed}, {1, kBlue}}},
        sBrushCase{"HorizontalOverSize", sFillStyle(true, kRed, kBlue), 1, {0, 0}, {30, 0}, {{0, kRed}, {1, kBlue}}},
        sBrushCase{"VerticalOverSize", sFillStyle(false, kRed, kBlue), 1, {0, 0}, {0, 40}, {{0, kRed}, {1, kBlue}}},
        sBrushCase{"Logical", sFillStyle(false, kRed, kBlue), 0, {0, 0}, {1, 1}, {{0, kRed}, {1, kBlue}}},
        sBrushCase{"ThreeStops",
                   sFillStyle(true, kRed, kGreen, kBlue),
                   1,
                   {0, 0},
                   {30, 0},
                   {{0, kRed}, {0.5, kGreen}, {1, kBlue}}},
        sBrushCase{"MiddleNotUsed",
                   sFillStyle(true, kRed, kGreen, kBlue, false, 0.2, 0.4, 0.9),
                   1,
                   {0, 0},
                   {30, 0},
                   {{0.2, kRed}, {0.9, kBlue}}},
        sBrushCase{"OwnPositions",
                   sFillStyle(false, kRed, kGreen, kBlue, true, 0.1, 0.4, 0.8),
                   2,
                   {10, 20},
                   {10, 25},
                   {{0.1, kRed}, {0.4, kGreen}, {0.8, kBlue}}}),
    [](const ::testing::TestParamInfo<sBrushCase>& info) { return std::string(info.param.name); });

TEST(FillStyle, SolidStylesGiveSolidBrushes)
{
    // A default style is plain black, yet it already carries the positions 0, 0.5 and 1.
    const sFillStyle plain;
    EXPECT_FALSE(plain.mIsGradient);
    EXPECT_FALSE(plain.mIsHorizontal);
    EXPECT_FALSE(plain.mUseMidColour);
    EXPECT_EQ(plain.mStartColour, QColor(Qt::black));
    EXPECT_EQ(plain.mMidColour, QColor(Qt::black));
    EXPECT_EQ(plain.mEndColour, QColor(Qt::black));
    EXPECT_EQ(plain.mStartPos, 0.0);
    EXPECT_EQ(plain.mMidPos, 0.5);
    EXPECT_EQ(plain.mEndPos, 1.0);
    // All three ways of making a brush must ignore the size or rectangle when the style is not a
    // gradient.
    for (const QBrush& brush :
         {plain.CreateBrush(), plain.CreateBrush(QSizeF(5, 5)), plain.CreateBrush(QRectF(1, 1, 5, 5))}) {
        EXPECT_EQ(brush.style(), Qt::SolidPattern);
        EXPECT_EQ(brush.color(), QColor(Qt::black));
    }

    // A style made from one colour leaves the middle and end colours invalid, unlike the default
    // style, where they are black. Only the start colour reaches the brush.
    const sFillStyle solid(QColor(10, 20, 30));
    EXPECT_FALSE(solid.mIsGradient);
    EXPECT_EQ(solid.mStartColour, QColor(10, 20, 30));
    EXPECT_FALSE(solid.mMidColour.isValid());
    EXPECT_FALSE(solid.mEndColour.isValid());
    EXPECT_EQ(solid.mMidPos, 0.5);
    EXPECT_EQ(solid.CreateBrush(QRectF(0, 0, 3, 3)).color(), QColor(10, 20, 30));
    EXPECT_EQ(solid.CreateBrush(QRectF(0, 0, 3, 3)).style(), Qt::SolidPattern);
}

// Sections 1 and 3 of an id split at "**" are the scale's bottom and top, as 16-bit signed numbers.
TEST(GraphicsFactory, ScaleRangeFromTheId)
{
    // An id with the two numbers expected from it. Sections are counted from 0, so in "X**5**Y**7"
    // section 1 is 5 and section 3 is 7.
    struct sCase
    {
        const char* id;
        int bottom;
        int top;
    };
    // Numbers beyond 16 bits wrap: 70000 - 65536 = 4464, and 65535 becomes -1. A number too long
    // to parse at all counts as 0, and spaces around a number are ignored.
    const sCase cases[] = {
        {"METER_STYLE_DEFAULT Min:**-12800** Max:**3072**_ACTIVE", -12800, 3072},
        {"X**32767**Y**-32768**", 32767, -32768},
        {"X**70000**Y**-70000**", 4464, -4464}, // only the low 16 bits
        {"X**65535**Y**1", -1, 1},
        {"X** 12 **Y**abc**", 12, 0}, // not a number: 0
        {"X**12", 12, 0},             // missing: 0
        {"METER_STYLE_DEFAULT", 0, 0},
        {"", 0, 0},
        {"X**99999999999999999999999**Y**5", 0, 5},
    };
    for (const sCase& c : cases) {
        const nFactoryDrawing::sScaleRange range = nFactoryDrawing::ReadScaleRange(QString::fromLatin1(c.id));
        EXPECT_EQ(range.bottom, c.bottom) << c.id;
        EXPECT_EQ(range.top, c.top) << c.id;
    }
    // Results far beyond any image stay within int.
    EXPECT_EQ(nFactoryDrawing::TruncToInt(std::nanf("")), 0);
    // Converting a float that does not fit is undefined in C++, so the helper has to stop at the
    // limits of int itself.
    EXPECT_EQ(nFactoryDrawing::TruncToInt(1e20f), INT_MAX);
    EXPECT_EQ(nFactoryDrawing::TruncToInt(-1e20f), INT_MIN);
    // Halves round away from zero on both sides, whereas TruncToInt drops the fraction towards
    // zero.
    EXPECT_EQ(nFactoryDrawing::RoundToInt(62.5f), 63);
    EXPECT_EQ(nFactoryDrawing::RoundToInt(-62.5f), -63);
    EXPECT_EQ(nFactoryDrawing::TruncToInt(-1.9f), -1);
}

TEST(GraphicsFactory, BlockingLayerColour)
{
    EXPECT_EQ(GF::GetBlockingLayerColour(), QColor(50, 50, 50, 180));
}

// ---------------------------------------------------------------------------------------------
// Meter bars

// Every image of the factory is a 32-bit ARGB canvas of the size asked for.
TEST(MeterImages, CanvasFormatAndSize)
{
    // One id serves the bordered, gradient, three colour and stereo classes alike; only the square
    // meter gets its own.
    const QString id = MeterId("METER_STYLE_DEFAULT", 0, 4096, "_ACTIVE");
    for (const QImage& image :
         {GF::MeterBorderedBackground::GetPixmap(QSize(10, 50), id), GF::MeterGradient::GetPixmap(QSize(10, 50), id),
          GF::ThreeColourMeter::GetPixmap(QSize(10, 50), id), GF::StereoMeterGradient::GetPixmap(QSize(10, 50), id),
          GF::StereoMeterBorderedBackground::GetPixmap(QSize(10, 50), id),
          GF::MeterGradient::GetPixmap(QSize(10, 50), MeterId("SQUARE_GREEN_METER", 0, 1))}) {
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(10, 50));
    }
    // A width of zero gives a null image, although the height is a normal one.
    EXPECT_TRUE(GF::MeterGradient::GetPixmap(QSize(0, 50), id).isNull());
}

// One meter id and size, with the gradient that its image must show.
struct sGradientCase
{
    const char* name;
    // A full id with style name, scale and suffix, since the layout of some styles depends on the
    // scale as well as on the name.
    QString id;
    QSize size;
    QGradientStops stops; // expected, as laid along the diagonal
    bool inactive;
};

void PrintTo(const sGradientCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case draws one meter and compares all its pixels outside the corners with the expected
// stops.
class MeterGradientColours : public ::testing::TestWithParam<sGradientCase>
{
};

// Inside its outline the bar shows its gradient along the image's diagonal, over black.
TEST_P(MeterGradientColours, FollowTheStopsAlongTheDiagonal)
{
    const sGradientCase& c = GetParam();
    const QImage image = GF::MeterGradient::GetPixmap(c.size, c.id);
    ASSERT_FALSE(image.isNull());
    const int w = c.size.width();
    const int h = c.size.height();
    // The squared length of the diagonal, used to project pixels onto it. Doubles keep the
    // division below from being done in integers.
    const double length2 = double(w) * w + double(h) * h;
    // Counts the pixels compared, so that the test cannot pass by skipping them.
    int compared = 0;
    // The body overhangs the image by half a pixel, so its colours reach every edge; only the
    // rounded corners differ.
    auto nearCorner = [w, h](int x, int y) { return (x < 2 || x >= w - 2) && (y < 2 || y >= h - 2); };
    // Walks the whole image, edges included, because outside the corners no border may show.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (nearCorner(x, y))
                continue;
            // Projects the pixel centre onto the diagonal from the top left to the bottom right.
            // In a 10 x 100 image, pixel (5, 50) gives (5.5 * 10 + 50.5 * 100) / 10100 = 0.505.
            // Pixel centres keep t strictly between 0 and 1.
            const double t = ((x + 0.5) * w + (y + 0.5) * h) / length2;
            // Inactive stops are translucent and show over black, so red with alpha 60 is expected
            // as opaque (60, 0, 0).
            const QColor expected = vntest::OverBlack(vntest::GradientAt(c.stops, t));
            const QColor actual = Pixel(image, x, y);
            ASSERT_TRUE(vntest::Near(actual, expected, 4))
                << "at " << x << "," << y << ": " << Describe(actual) << " not " << Describe(expected);
            ++compared;
        }
    }
    // nearCorner leaves out a block of 2 x 2 pixels at each of the four corners, 16 in all. This
    // holds only for images at least 4 pixels wide and high.
    EXPECT_EQ(compared, w * h - 16);
    // The corner pixel is darkened by the black outline's rounding.
    const QColor corner = Pixel(image, 0, 0);
    // The start of the gradient stands for what the corner would show without rounding. The drawn
    // pixel must be strictly darker in the sum of its channels.
    const QColor unrounded = vntest::OverBlack(vntest::GradientAt(c.stops, 0.0));
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), unrounded.red() + unrounded.green() + unrounded.blue())
        << Describe(corner);
}

// Lets the table below write its stops as pairs of position and colour. They are added in the
// order given, so they must be listed from 0 towards 1.
QGradientStops Stops(std::initializer_list<std::pair<double, QColor>> stops)
{
    QGradientStops out;
    for (const auto& s : stops)
        out.append({s.first, s.second});
    return out;
}

QColor A(int r, int g, int b, int alpha)
{
    return QColor(r, g, b, alpha);
}

// From 0 to 4096, 14 dB lies 2 / 16 = 0.125 down, taken as row 12, and the blend from red to
// yellow spans 0.05 either side of 0.12. 3 dB lies at 13 / 16, row 81, and the blend to green
// takes the next 0.10. With a top of 12 dB, 3 dB lies at 9 / 12 = 0.75. Inactive alpha is 60 for
// the default and peak hold styles and 90 for the gain reduction and histogram styles.
INSTANTIATE_TEST_SUITE_P(
    Table, MeterGradientColours,
    ::testing::Values(
        // 0 to 16 dB over 100 rows: 14 dB at row 12 (red to 0.07, yellow from 0.17), 3 dB at row 81.
        sGradientCase{"DefaultLayout", MeterId("METER_STYLE_DEFAULT", 0, 4096, "_ACTIVE"), QSize(10, 100),
                      Stops({{0, A(255, 0, 0, 255)},
                             {0.07, A(255, 0, 0, 255)},
                             {0.17, A(255, 255, 0, 255)},
                             {0.81, A(255, 255, 0, 255)},
                             {0.91, A(0, 255, 0, 255)},
                             {1, A(0, 255, 0, 255)}}),
                      false},
        sGradientCase{"DefaultLayoutInactive", MeterId("METER_STYLE_DEFAULT", 0, 4096, "_INACTIVE"), QSize(10, 100),
                      Stops({{0, A(255, 0, 0, 60)},
                             {0.07, A(255, 0, 0, 60)},
                             {0.17, A(255, 255, 0, 60)},
                             {0.81, A(255, 255, 0, 60)},
                             {0.91, A(0, 255, 0, 60)},
                             {1, A(0, 255, 0, 60)}}),
                      true},
        sGradientCase{"StereoDefaultLayout", MeterId("METER_STEREO_STYLE_DEFAULT", 0, 4096), QSize(10, 100),
                      Stops({{0, A(255, 0, 0, 255)},
                             {0.07, A(255, 0, 0, 255)},
                             {0.17, A(255, 255, 0, 255)},
                             {0.81, A(255, 255, 0, 255)},
                             {0.91, A(0, 255, 0, 255)},
                             {1, A(0, 255, 0, 255)}}),
                      false},
        // A scale ending at 12 dB never reaches red: yellow from the top to 3 dB (row 25).
        sGradientCase{"DefaultLayoutBelowFourteen", MeterId("METER_STYLE_DEFAULT", 0, 3072), QSize(10, 100),
                      Stops({{0.75, A(255, 255, 0, 255)}, {0.85, A(0, 255, 0, 255)}, {1, A(0, 255, 0, 255)}}), false},
        // A scale that does not rise: all green.
        sGradientCase{"DefaultLayoutFlatScale", MeterId("METER_STYLE_DEFAULT", 256, 256), QSize(10, 100),
                      Stops({{0, A(0, 255, 0, 255)}, {1, A(0, 255, 0, 255)}}), false},
        sGradientCase{"DefaultLayoutFallingScale", MeterId("METER_STYLE_DEFAULT", 4096, 0, "_INACTIVE"), QSize(10, 100),
                      Stops({{0, A(0, 255, 0, 60)}, {1, A(0, 255, 0, 60)}}), true},
        sGradientCase{"Histogram", MeterId("HISTOGRAM", -12800, 0), QSize(20, 60),
                      Stops({{0, A(0xb4, 0, 0, 255)}, {1, A(0xff, 0, 0, 255)}}), false},
        sGradientCase{"GainReductionInactive", MeterId("GR_METER", -12800, 0, "INACTIVE"), QSize(20, 60),
                      Stops({{0, A(0xb4, 0, 0, 90)}, {1, A(0xff, 0, 0, 90)}}), true},
        sGradientCase{"GreyGainReduction", MeterId("GREY_GR_METER", 0, 1), QSize(12, 40),
                      Stops({{0, A(0x5a, 0x5a, 0x5a, 255)}, {1, A(0x78, 0x78, 0x78, 255)}}), false},
        sGradientCase{"GreyHistogramInactive", MeterId("GREY_HISTOGRAM", 0, 1, "_INACTIVE"), QSize(12, 40),
                      Stops({{0, A(0x5a, 0x5a, 0x5a, 90)}, {1, A(0x78, 0x78, 0x78, 90)}}), true},
        sGradientCase{"PeakHold", MeterId("PEAK_HOLD_METER", 0, 1, "_ACTIVE"), QSize(12, 40),
                      Stops({{0, A(0xff, 0xbe, 0x96, 255)}, {1, A(0xff, 0xff, 0x14, 255)}}), false},
        sGradientCase{"PeakBandInactive", MeterId("PEAK_HOLD_PEAK_BAND_METER", 0, 1, "_INACTIVE"), QSize(12, 40),
                      Stops({{0, A(0xff, 0x50, 0x50, 60)}, {1, A(0xff, 0x64, 0x50, 60)}}), true}),
    [](const ::testing::TestParamInfo<sGradientCase>& info) { return std::string(info.param.name); });

// Square meters show inactivity with a darker opaque colour, not with a lower alpha as the
// gradient meters do.
TEST(MeterImages, SquareMetersAreFlatWithNoBorder)
{
    struct sCase
    {
        const char* name;
        // What follows the scale in the id. "INACTIVE" counts with or without a leading
        // underscore, and an empty rest means active.
        const char* rest;
        QColor colour;
    };
    const sCase cases[] = {
        {"SQUARE_GREEN_METER", "_ACTIVE", QColor(0x00, 0xff, 0x00)},
        {"SQUARE_GREEN_METER", "_INACTIVE", QColor(0x00, 0x70, 0x00)},
        {"SQUARE_RED_METER", "", QColor(0xff, 0x00, 0x00)},
        {"SQUARE_RED_METER", "INACTIVE", QColor(0x70, 0x00, 0x00)},
    };
    for (const sCase& c : cases) {
        const QImage image = GF::MeterGradient::GetPixmap(QSize(6, 30), MeterId(c.name, 0, 4096, c.rest));
        ASSERT_EQ(image.size(), QSize(6, 30));
        // Every pixel is compared exactly, corners included, so there can be neither rounding nor
        // a blended edge.
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(Pixel(image, x, y), c.colour) << c.name << c.rest << " at " << x << "," << y;
        }
    }
}

// A scale with the number of rows that red and yellow take out of 100. Green gets the rest.
struct sBandCase
{
    const char* name;
    int bottom;
    int top;
    // Red sits above the 14 dB mark, so this is 0 when the scale ends below that.
    int redRows;
    // Counted from the end of the red rows, not from the top of the image.
    int yellowRows;
    bool inactive;
};

void PrintTo(const sBandCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the same row check for scales that reach all three colours, only some of them, or none but
// green.
class ThreeColourBands : public ::testing::TestWithParam<sBandCase>
{
};

// Hard bands, row by row: red from the top, then yellow, then green to the bottom.
TEST_P(ThreeColourBands, RowsOfEachColour)
{
    const sBandCase& c = GetParam();
    const QString id = MeterId("SQUARE_THREE_COLOUR_METER", c.bottom, c.top, c.inactive ? "_INACTIVE" : "_ACTIVE");
    const QImage image = GF::MeterGradient::GetPixmap(QSize(10, 100), id);
    // The general entry point must give the same image as the three colour class does for this
    // style, so the rows need checking only once.
    ASSERT_EQ(image, GF::ThreeColourMeter::GetPixmap(QSize(10, 100), id));
    const QColor red = c.inactive ? QColor(0x70, 0, 0) : QColor(0xff, 0, 0);
    // The inactive yellow has 0x6f in red but 0x70 in green. The comparison is exact, so evening
    // the two out here would fail.
    const QColor yellow = c.inactive ? QColor(0x6f, 0x70, 0) : QColor(0xff, 0xff, 0);
    const QColor green = c.inactive ? QColor(0, 0x70, 0) : QColor(0, 0xff, 0);
    for (int y = 0; y < 100; ++y) {
        // With 12 red and 69 yellow rows, rows 0 to 11 are red, 12 to 80 yellow and 81 to 99
        // green.
        const QColor expected = y < c.redRows ? red : (y < c.redRows + c.yellowRows ? yellow : green);
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(image, x, y), expected) << "row " << y << " column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ThreeColourBands,
                         ::testing::Values(sBandCase{"Example", 0, 4096, 12, 69, false},
                                           sBandCase{"ExampleInactive", 0, 4096, 12, 69, true},
                                           sBandCase{"TopBelowThreeDb", -12800, 512, 0, 0, false},
                                           sBandCase{"TopBelowFourteenDb", 0, 2048, 0, 62, false},
                                           sBandCase{"FlatScale", 100, 100, 0, 0, false},
                                           sBandCase{"FallingScale", 4096, 0, 0, 0, true}),
                         [](const ::testing::TestParamInfo<sBandCase>& info) { return std::string(info.param.name); });

TEST(MeterImages, ThreeColourPixmapFillsTheBandsAsGiven)
{
    // The colours are passed from the bottom band up, the reverse of the order seen from the top.
    // The numbers fit 2 red rows, then 5 yellow rows from row 2 and 3 green rows from row 7.
    const QImage image = GF::GetThreeColourPixmap(QSize(4, 10), Qt::green, Qt::yellow, Qt::red, 2, 7, 5, 3);
    // One letter for each row, from the top of the image down.
    const char expected[] = "RRYYYYYGGG";
    for (int y = 0; y < 10; ++y) {
        const QColor want =
            expected[y] == 'R' ? QColor(Qt::red) : (expected[y] == 'Y' ? QColor(Qt::yellow) : QColor(Qt::green));
        EXPECT_EQ(Pixel(image, 3, y), want) << y;
    }
}

// A style name must match at the very start of the id and in the same case. A well-formed scale
// does not help an unknown name, and an empty id is refused too.
TEST(MeterImages, AnIdWithoutASchemeAtItsStartIsReportedAndGivesNothing)
{
    for (const QString& id :
         {QStringLiteral("TINY_METER Min:**0** Max:**4096**"), QStringLiteral("XMETER_STYLE_DEFAULT"),
          QStringLiteral("meter_style_default"), QString()}) {
        // A new capture for each id keeps the messages of an earlier one from satisfying the
        // check.
        vntest::cTraceCapture capture;
        EXPECT_TRUE(GF::MeterGradient::GetPixmap(QSize(10, 100), id).isNull()) << id.toStdString();
        // The stereo class must refuse the same ids, even when the id also names a channel.
        EXPECT_TRUE(GF::StereoMeterGradient::GetPixmap(QSize(10, 100), id + " RIGHT ").isNull());
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains(
            QStringLiteral("cBasicGraphicsFactory: trying to get a meter gradient for a non meter-type widget! %1")
                .arg(id)))
            << out.toStdString();
    }
}

TEST(MeterImages, BorderedBackgroundIsABlackRoundedBody)
{
    // The id plays no part in this image, so any text will do.
    const QImage image = GF::MeterBorderedBackground::GetPixmap(QSize(10, 40), QStringLiteral("ignored"));
    // From row 3 to row 36 the body is solid black out to both side edges. The rows next to the
    // top and bottom are left out because of the rounded corners.
    for (int y = 3; y < 37; ++y) {
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(image, x, y), QColor(Qt::black)) << x << "," << y;
    }
    // An alpha below 128 means that less than half of the corner pixel is covered.
    for (QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 39), QPoint(9, 39)})
        EXPECT_LT(Pixel(image, corner.x(), corner.y()).alpha(), 128) << corner.x() << "," << corner.y();
}

// Each half of a stereo pair is open toward the other: no rounded corners on that side.
TEST(MeterImages, StereoHalvesAreOpenTowardEachOther)
{
    const QSize size(8, 40);
    const QImage left = GF::StereoMeterBorderedBackground::GetPixmap(size, QStringLiteral(" LEFT "));
    const QImage right = GF::StereoMeterBorderedBackground::GetPixmap(size, QStringLiteral("X RIGHT X"));
    // Without the spaces the id is not taken as the right channel, and the image is then open on
    // the right like the left half.
    const QImage notQuiteRight = GF::StereoMeterBorderedBackground::GetPixmap(size, QStringLiteral("RIGHT"));
    // Only the first and last rows can show a difference, as that is where the corners are. The
    // closed side is mostly transparent there and the open side mostly covered.
    for (int y : {0, 39}) {
        EXPECT_LT(Pixel(left, 0, y).alpha(), 128);
        EXPECT_GT(Pixel(left, 7, y).alpha(), 128);
        EXPECT_GT(Pixel(right, 0, y).alpha(), 128);
        EXPECT_LT(Pixel(right, 7, y).alpha(), 128);
        EXPECT_EQ(Pixel(notQuiteRight, 7, y), Pixel(left, 7, y)) << "\"RIGHT\" needs a space on both sides";
    }

    // The stereo bar is the bar one pixel wider, shifted left by one for the right channel.
    for (const char* rest : {"_ACTIVE", "_INACTIVE"}) {
        const QString id = MeterId("METER_STEREO_STYLE_DEFAULT", -12800, 3072, rest);
        // The reference bar is 9 wide for halves of 8. Columns 0 to 7 belong to the left half and
        // 1 to 8 to the right, so each half loses the rounded edge that faces the other.
        const QImage wider = GF::MeterGradient::GetPixmap(QSize(9, 40), id);
        const QImage leftBar = GF::StereoMeterGradient::GetPixmap(size, id + " LEFT ");
        const QImage rightBar = GF::StereoMeterGradient::GetPixmap(size, id + " RIGHT ");
        int compared = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Pixels that are not opaque in the wider bar belong to its rounded corners and
                // are left out of the exact comparison.
                if (Pixel(wider, x, y).alpha() == 255) {
                    ASSERT_EQ(Pixel(leftBar, x, y), Pixel(wider, x, y)) << rest << " left " << x << "," << y;
                    ++compared;
                }
                // Column x of the right half is column x + 1 of the wider bar. The largest index
                // is 8, which is still inside its 9 columns.
                if (Pixel(wider, x + 1, y).alpha() == 255) {
                    ASSERT_EQ(Pixel(rightBar, x, y), Pixel(wider, x + 1, y)) << rest << " right " << x << "," << y;
                }
            }
        }
        // More than 288 of the 320 pixels must have been compared for the left half, so the
        // opacity test above cannot quietly skip most of the image.
        EXPECT_GT(compared, 8 * 36);
    }
}

} // namespace

} // namespace MeterImagesTest
