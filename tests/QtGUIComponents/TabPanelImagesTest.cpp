/*
 * Draws the panels, tab panes, tabs and page control marks of cBasicGraphicsFactory at small sizes
 * and checks single pixels of the results. The first test covers the colour segment, the run
 * between two bars in an image id, which ReadColourSegment splits into background, foreground and
 * pattern; the panel and pane tests then show those colours reaching the drawing. The drawing
 * tests with a table of cases name the current one with SCOPED_TRACE and assert the image's size
 * before probing it. Probe points are worked out from that size, so another size needs other
 * coordinates.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/BasicGraphicsFactory/FactoryDrawing.h"
#include "QtGUIComponents/Widgets/DrawingUtility.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace TabPanelImagesTest {
namespace {

using GF = cBasicGraphicsFactory;
using vntest::Describe;
using vntest::GradientAt;
using vntest::Near;
using vntest::Over;
using vntest::Pixel;

const QColor kBlue(0x44, 0x6c, 0xb3);
const QColor kDark(0x1e, 0x1e, 0x1e);
const QColor kGrey(0x5a, 0x5a, 0x5a);

// Only alpha counts: a fully transparent pixel passes whatever its red, green and blue hold, and
// one that antialiasing covers with an alpha of 1 already fails.
bool Clear(const QImage& image, int x, int y)
{
    return Pixel(image, x, y).alpha() == 0;
}

TEST(ColourSegment, FieldsEachNeedTheirOwnPairOfDashes)
{
    struct sCase
    {
        const char* id;
        QColor background; // invalid: not read
        QColor foreground;
        const char* pattern;
    };
    // A field is read together with the dash before it and the dash after it. Where a field is
    // given twice the later one stands, so #00ff00 replaces #ff0000. Three digits double up, #abc
    // being (0xaa, 0xbb, 0xcc), and eight digits put alpha first, so #8020a0ff has alpha 0x80.
    const sCase cases[] = {
        {"PANEL_|-BGCOLOUR:#202020--FGCOLOUR:#ff0000-|", QColor(0x20, 0x20, 0x20), QColor(0xff, 0, 0), ""},
        // One dash between the fields: the first takes it, so the second is not read.
        {"PANEL_|-BGCOLOUR:#202020-FGCOLOUR:#ff0000-|", QColor(0x20, 0x20, 0x20), QColor(), ""},
        {"PANEL_|-FGCOLOUR:#ff0000--FGCOLOUR:#00ff00-|", QColor(), QColor(0, 0xff, 0), ""},
        {"PANEL_|-BGPATTERN:STRIPES--BGCOLOUR:#abc-|", QColor(0xaa, 0xbb, 0xcc), QColor(), "STRIPES"},
        {"PANEL_|-BGCOLOUR:#8020a0ff-|", QColor(0x20, 0xa0, 0xff, 0x80), QColor(), ""},
        // Only the first run between two bars counts, and a run with a space is none.
        {"PANEL_|-BGCOLOUR:#202020-| |-FGCOLOUR:#ff0000-|", QColor(0x20, 0x20, 0x20), QColor(), ""},
        {"PANEL_|-BGCOLOUR:#202020 -FGCOLOUR:#ff0000-|", QColor(), QColor(), ""},
        {"PANEL_-BGCOLOUR:#202020-", QColor(), QColor(), ""},
        // A colour Qt cannot read is left out.
        {"PANEL_|-BGCOLOUR:#zzzzzz--FGCOLOUR:-|", QColor(), QColor(), ""},
        {"PANEL_||", QColor(), QColor(), ""},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        const nFactoryDrawing::sColourSegment segment = nFactoryDrawing::ReadColourSegment(QString::fromLatin1(c.id));
        // Validity is compared before the value, so a colour read where none is expected fails
        // here.
        EXPECT_EQ(segment.background.isValid(), c.background.isValid());
        if (c.background.isValid()) {
            EXPECT_EQ(segment.background, c.background) << Describe(segment.background);
        }
        EXPECT_EQ(segment.foreground.isValid(), c.foreground.isValid());
        if (c.foreground.isValid()) {
            EXPECT_EQ(segment.foreground, c.foreground) << Describe(segment.foreground);
        }
        EXPECT_EQ(segment.pattern, QString::fromLatin1(c.pattern));
    }
}

// Panels at 200 x 100: the border on row 0, the ground from row 1, in the segment's colours.
TEST(PanelImages, ColoursFromTheSegment)
{
    struct sCase
    {
        const char* id;
        QColor ground;
        QColor border;
    };
    // Each field falls back on its own: with one dash between them the ground is read as 0x20 but
    // the border stays blue. In the translucent case alpha 0x80 is 128 of 255, so the blend over
    // blue comes to about (50, 134, 217).
    const sCase cases[] = {
        {"PANEL_DEFAULT", kDark, kBlue},
        {"PANEL_LIST_POPUP_PANEL", kDark, kBlue},
        {"PANEL_|-BGCOLOUR:#202020--FGCOLOUR:#ff0000-|", QColor(0x20, 0x20, 0x20), QColor(0xff, 0, 0)},
        {"PANEL_|-BGCOLOUR:#202020-FGCOLOUR:#ff0000-|", QColor(0x20, 0x20, 0x20), kBlue},
        {"PANEL_|-BGPATTERN:X--FGCOLOUR:#00ff00-|", kDark, QColor(0, 0xff, 0)},
        {"PANEL_|-BGCOLOUR:#zzz-|", kDark, kBlue},
        // A translucent ground shows the border colour under it.
        {"PANEL_|-BGCOLOUR:#8020a0ff-|", Over(kBlue, QColor(0x20, 0xa0, 0xff, 0x80)), kBlue},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage panel = GF::Panel::GetPixmap(QSize(200, 100), QString::fromLatin1(c.id));
        // ASSERT leaves the whole test, not just this case, so no probe runs on an image of the
        // wrong size.
        ASSERT_EQ(panel.size(), QSize(200, 100));
        ASSERT_EQ(panel.format(), QImage::Format_ARGB32);
        // The tolerance of 1 takes up rounding in the blend. It cannot be wider: 0x20 and the
        // default 0x1e differ by only 2, and a looser check would take one ground for the other.
        EXPECT_TRUE(Near(Pixel(panel, 100, 50), c.ground, 1)) << Describe(Pixel(panel, 100, 50));
        EXPECT_TRUE(Near(Pixel(panel, 100, 1), c.ground, 1));
        EXPECT_EQ(Pixel(panel, 100, 0), c.border);
        EXPECT_EQ(Pixel(panel, 0, 50), c.border);
        EXPECT_EQ(Pixel(panel, 199, 50), c.border);
        EXPECT_EQ(Pixel(panel, 100, 99), c.border);
        // With radius 8 the arc's centre is (8, 8). The centre of pixel (1, 1) lies 6.5 away on
        // both axes, 9.2 in all, hence outside; that of (3, 3) lies 4.5 away on both, 6.4 in all,
        // hence inside.
        EXPECT_TRUE(Clear(panel, 0, 0));
        EXPECT_TRUE(Clear(panel, 1, 1)); // radius 8
        EXPECT_TRUE(Near(Pixel(panel, 3, 3), c.ground, 1)) << Describe(Pixel(panel, 3, 3));
    }
}

// Corners and title bars. Probes: (3, 3) lies inside radius 8 and inside the title bar's
// top-left radius 3 but outside radius 16; (2, 98) inside radius 8 but outside radius 10.
TEST(PanelImages, CornersAndTitleBars)
{
    struct sCase
    {
        const char* id;
        bool cornerFilled;    // (3, 3)
        bool lowerLeftFilled; // (2, 98)
        bool titleBar;
    };
    // Filled means not fully transparent, so partial cover is enough. At (2, 98) and radius 8 the
    // pixel's centre is 8.5 from the arc's centre but its inner corner only 7.8, which leaves some
    // colour; at radius 10 even that corner is 10.6 away.
    const sCase cases[] = {
        {"PANEL_DEFAULT", true, true, false},    {"PANEL_MAIN", false, false, false},
        {"PANEL_MAIN_TITLE", true, false, true}, {"PANEL_TITLEBAR", true, false, true},
        {"PANEL_TITLE", true, true, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage panel = GF::Panel::GetPixmap(QSize(200, 100), QString::fromLatin1(c.id));
        ASSERT_EQ(panel.size(), QSize(200, 100));
        EXPECT_EQ(!Clear(panel, 3, 3), c.cornerFilled) << Describe(Pixel(panel, 3, 3));
        EXPECT_EQ(!Clear(panel, 2, 98), c.lowerLeftFilled) << Describe(Pixel(panel, 2, 98));
        // The title bar's bottom line on row 39 separates it from the body.
        EXPECT_EQ(Pixel(panel, 100, 39), c.titleBar ? kBlue : kDark);
        // The rows on either side of 39 must be plain ground, which holds the title bar's line to
        // a thickness of one pixel.
        EXPECT_EQ(Pixel(panel, 100, 38), kDark);
        EXPECT_EQ(Pixel(panel, 100, 40), kDark);
    }
    // The title bar is 40 high whatever is asked, and reads only the foreground colour.
    const QImage bar =
        GF::CreatePanelTitleBar(QSize(120, 10), QStringLiteral("|-BGCOLOUR:#202020--FGCOLOUR:#ff0000-|"));
    ASSERT_EQ(bar.size(), QSize(120, 40));
    EXPECT_EQ(Pixel(bar, 60, 39), QColor(0xff, 0, 0));
    EXPECT_EQ(Pixel(bar, 60, 20), kDark);
    // Asymmetric: radius 10 at the top-right corner, 3 at the bottom-right.
    EXPECT_TRUE(Clear(bar, 118, 1));
    // In a bar 40 high (118, 38) mirrors (118, 1), so only the radii make the two differ: here the
    // pixel's centre is 2.1 from the arc's centre against a radius of 3, above it is 12.0 against
    // 10.
    EXPECT_FALSE(Clear(bar, 118, 38));
}

TEST(PanelImages, NorthShadesTheGroundAcrossTheTop)
{
    const QImage panel = GF::Panel::GetPixmap(QSize(200, 100), QStringLiteral("PANEL_NORTH"));
    const QGradientStops stops{{0.0, cDrawingUtility::TransformColour(kDark, -15, -60, -60, 0)},
                               {1.0, cDrawingUtility::TransformColour(kDark, 0, -100, 160, 0)}};
    for (int x : {2, 50, 100, 150, 197}) {
        // The gradient runs over the 198 pixels between the two border columns, and a pixel is
        // sampled at its centre: x = 2 gives 1.5 / 198 = 0.008, x = 197 gives 196.5 / 198 = 0.992.
        const QColor expected = GradientAt(stops, (x + 0.5 - 1) / 198.0);
        EXPECT_TRUE(Near(Pixel(panel, x, 50), expected, 2)) << x << " " << Describe(Pixel(panel, x, 50));
    }
}

// Pane frames with room for a tab bar: a 32-pixel transparent strip on the named side.
TEST(TabPaneImages, TabBarStripsTransparentAndBorders)
{
    struct sCase
    {
        const char* side;
        QPoint clear;
        QPoint border;
        QPoint ground;
    };
    // The three points step across the strip's edge one pixel at a time. On the far sides the
    // strip is counted back from the size: 100 - 32 = 68 is the first clear row for BOTTOM, 200 -
    // 32 = 168 the first clear column for RIGHT.
    const sCase cases[] = {
        {"TOP", {100, 31}, {100, 32}, {100, 33}},
        {"BOTTOM", {100, 68}, {100, 67}, {100, 66}},
        {"LEFT", {31, 50}, {32, 50}, {33, 50}},
        {"RIGHT", {168, 50}, {167, 50}, {166, 50}},
    };
    const QColor ground(0x20, 0x20, 0x20);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.side);
        const QString id = QStringLiteral("TABBAR %1 BORDER|-BGCOLOUR:#202020-|").arg(QLatin1String(c.side));
        const QImage pane = GF::TabPane::GetPixmap(QSize(200, 100), id);
        ASSERT_EQ(pane.size(), QSize(200, 100));
        EXPECT_TRUE(Clear(pane, c.clear.x(), c.clear.y()));
        EXPECT_EQ(Pixel(pane, c.border.x(), c.border.y()), kBlue);
        EXPECT_EQ(Pixel(pane, c.ground.x(), c.ground.y()), ground);
        // Without "BORDER" a pane has no border, unless the segment gives one.
        const QImage plain = GF::TabPane::GetPixmap(QSize(200, 100), QStringLiteral("TABBAR ") + c.side);
        EXPECT_TRUE(Clear(plain, c.border.x(), c.border.y()));
        // Without a segment a pane's ground is blue, unlike a panel's dark one, and it still
        // starts one pixel in, with the border's place left clear.
        EXPECT_EQ(Pixel(plain, c.ground.x(), c.ground.y()), kBlue);
        const QImage red =
            GF::TabPane::GetPixmap(QSize(200, 100), QStringLiteral("TABBAR %1|-FGCOLOUR:#ff0000-|").arg(c.side));
        EXPECT_EQ(Pixel(red, c.border.x(), c.border.y()), QColor(0xff, 0, 0));
    }
    // "TRANSPARENT" draws nothing, for panes and panels.
    for (const QImage& empty : {GF::TabPane::GetPixmap(QSize(50, 40), QStringLiteral("TRANSPARENT BORDER")),
                                GF::Panel::GetPixmap(QSize(50, 40), QStringLiteral("PANEL_TRANSPARENT"))}) {
        ASSERT_EQ(empty.size(), QSize(50, 40));
        // A transparent image still has its full size and is not null, so its pixels can be read.
        // ASSERT stops at the first coloured one instead of reporting up to 2000.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_TRUE(Clear(empty, x, y));
    }
}

// Tabs at 80 x 30: blue border, blue or grey ground, open toward the pane at an edge, an inactive
// edge tab shaded dark where it meets its pane.
TEST(TabImages, GroundsEdgesAndShading)
{
    struct sProbe
    {
        QPoint at;
        // The checks below are lambdas of different types, one kind with a captured colour, and
        // std::function lets one table hold them.
        std::function<bool(const QColor&)> holds;
        const char* what;
    };
    // The colour is captured by value because the returned check outlives the parameter c.
    auto is = [](QColor c) { return [c](const QColor& p) { return p == c; }; };
    auto clear = [](const QColor& p) { return p.alpha() == 0; };
    auto opaque = [](const QColor& p) { return p.alpha() == 255; };
    // Radius 3 only just reaches the corner pixel.
    auto faint = [](const QColor& p) { return p.alpha() < 20; };
    // Plain grey has red 0x5a and must fail, so the limit of 0x50 asks for real shading; 0x1e, the
    // red of kDark, is the darkest allowed.
    auto shadedGrey = [](const QColor& p) { return p.alpha() == 255 && p.red() < 0x50 && p.red() >= 0x1e; };
    struct sCase
    {
        const char* id;
        std::vector<sProbe> probes;
    };
    // An active tab has ground and border in the same blue, so a blue (40, 29) alone does not
    // prove an open bottom; the opaque corner (1, 29) does, being clear on the DEFAULT tab with
    // its radius 10. Inactive tabs darken at the bottom for TOP and LEFT, at the top for BOTTOM
    // and RIGHT.
    const sCase cases[] = {
        {"TAB_ACTIVE_DEFAULT",
         {{{40, 15}, is(kBlue), "blue ground"},
          {{0, 0}, faint, "top-left radius 3"},
          {{1, 29}, clear, "bottom-left radius 10"}}},
        {"TAB_INACTIVE_DEFAULT",
         {{{40, 15}, is(kGrey), "grey ground"}, {{40, 0}, is(kBlue), "blue line"}, {{0, 15}, is(kBlue), "blue line"}}},
        {"TAB_INACTIVE_BLUEDOT_DEFAULT", {{{40, 15}, is(kGrey), "grey ground"}}},
        {"TAB_ACTIVE_TOP_EDGE", {{{40, 29}, is(kBlue), "open bottom"}, {{1, 29}, opaque, "no bottom corner"}}},
        {"TAB_INACTIVE_TOP_EDGE",
         {{{40, 29}, shadedGrey, "dark at the bottom"},
          {{40, 10}, is(kGrey), "plain above"},
          {{1, 29}, opaque, "open"}}},
        {"TAB_INACTIVE_LEFT_EDGE", {{{40, 29}, shadedGrey, "dark at the bottom"}, {{40, 10}, is(kGrey), "plain"}}},
        {"TAB_INACTIVE_BOTTOM_EDGE",
         {{{40, 0}, shadedGrey, "dark at the top"},
          {{40, 20}, is(kGrey), "plain below"},
          {{0, 0}, opaque, "open top"}}},
        {"TAB_INACTIVE_RIGHT_EDGE", {{{40, 0}, shadedGrey, "dark at the top"}, {{40, 29}, is(kBlue), "closed bottom"}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage tab = GF::TabBackground::GetPixmap(QSize(80, 30), QString::fromLatin1(c.id));
        ASSERT_EQ(tab.size(), QSize(80, 30));
        for (const sProbe& p : c.probes)
            EXPECT_TRUE(p.holds(Pixel(tab, p.at.x(), p.at.y())))
                << p.what << " at " << p.at.x() << "," << p.at.y() << ": " << Describe(Pixel(tab, p.at.x(), p.at.y()));
    }
}

TEST(TabImages, UnrecognisedTabsAreReportedAndNull)
{
    // Matching minds the case, so TAB_active is refused. A new capture for each id keeps an
    // earlier report from satisfying the check.
    for (const char* id : {"TAB_DISABLED_DEFAULT", "TAB_", "", "TAB_active"}) {
        vntest::cTraceCapture capture;
        EXPECT_TRUE(GF::TabBackground::GetPixmap(QSize(80, 30), QString::fromLatin1(id)).isNull()) << id;
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains(QStringLiteral("Tab type not recognised! %1").arg(QLatin1String(id))))
            << out.toStdString();
    }
}

TEST(PageControlImages, DotsPipsAndGrounds)
{
    struct sCase
    {
        bool pager;
        const char* id;
        QColor colour;
    };
    const QColor dot(0xd1, 0xd3, 0xd4);
    // darker(200) halves the brightness, taking the strongest channel from 0xd4, 212, to 106. OFF
    // counts before the name as well as after it.
    const sCase cases[] = {
        {true, "PAGER_DOT", dot},
        {true, "PAGER_DOT_OFF", dot.darker(200)},
        {true, "OFF PAGER_DOT", dot.darker(200)},
        {false, "PIP", QColor(0xbd, 0xbd, 0xbd)},
        {false, "PIP OFF", kGrey},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage image = c.pager ? GF::FlickablePagerDot::GetPixmap(QSize(12, 12), QString::fromLatin1(c.id))
                                     : GF::PageControlPip::GetPixmap(QSize(12, 12), QString::fromLatin1(c.id));
        ASSERT_EQ(image.size(), QSize(12, 12));
        // darker() works through HSV and can leave fractions in QColor's 16-bit channels, so the
        // 8-bit values are compared.
        EXPECT_EQ(Pixel(image, 6, 6).rgba(), c.colour.rgba());
        EXPECT_TRUE(Clear(image, 0, 0));
        EXPECT_TRUE(Clear(image, 11, 11));
    }
    const QImage ground = GF::PageControlBackground::GetPixmap(QSize(30, 8), QString());
    const QImage bar = GF::TabBar::GetPixmap(QSize(30, 8), QStringLiteral("anything"));
    ASSERT_EQ(ground.size(), QSize(30, 8));
    ASSERT_EQ(bar.size(), QSize(30, 8));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(ground.pixel(x, y), qRgba(0, 0, 0, 255));
            ASSERT_TRUE(Clear(bar, x, y));
        }
    }
}

} // namespace

} // namespace TabPanelImagesTest
