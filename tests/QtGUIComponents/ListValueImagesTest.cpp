/*
 * Checks the images that the basic graphics factory draws for list boxes, value and pan widgets,
 * progress bars, arrows and icons. Tests call a static GetPixmap with a size and an id string,
 * then compare the size, chosen pixels or whole images with colours worked out here from gradients
 * and blending. Expected gradient colours are taken at pixel centres, which is why 0.5 is added to
 * coordinates. Sizes are mostly asserted before pixels are read, so a failed draw stops the test
 * early. The value and pan tests share a fixture that sets up the font manager, and the last of
 * them repeats the drawing on two threads.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Common/FontManager.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace ListValueImagesTest {
namespace {

using GF = cBasicGraphicsFactory;
using vntest::Describe;
using vntest::GradientAt;
using vntest::Near;
using vntest::Over;
using vntest::Pixel;

// Opaque colours shared by the expectations below. Where a flat area is expected they are compared
// exactly; antialiased edges and gradients go through Near with a tolerance instead.
const QColor kDark(0x1e, 0x1e, 0x1e);
const QColor kGrey(0x5a, 0x5a, 0x5a);
const QColor kGreen(0x8c, 0xc5, 0x40);
const QColor kLight(0xbd, 0xbd, 0xbd);
const QColor kOrange(0xff, 0xa5, 0x00);

// Looks at alpha alone, so whatever colour a fully transparent pixel still carries does not
// matter.
bool Clear(const QImage& image, int x, int y)
{
    return Pixel(image, x, y).alpha() == 0;
}

// An image with no pixels also counts as clear, because the loops never run. Callers have to check
// the size first or a null image would pass.
bool AllClear(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!Clear(image, x, y))
                return false;
    return true;
}

/// Qt's gradient without stops of its own: black to white.
QColor Grey(double t)
{
    // For example, t = 0.525 gives a grey of about 134 out of 255.
    return GradientAt({{0.0, Qt::black}, {1.0, Qt::white}}, t);
}

// Classes that draw one look whatever the id: their variants are equal images.
TEST(ListImages, OneLookPerClassWhateverTheId)
{
    using Draw = QImage (*)(QSize, QString);
    // One drawing function with ids that must all give the same picture at the same size.
    struct sCase
    {
        Draw draw;
        QSize size;
        // The first id supplies the reference image, so the list must not be empty.
        std::vector<const char*> ids;
    };
    const sCase cases[] = {
        {&GF::ListboxBackground::GetPixmap,
         {120, 40},
         {"LIST_BOX_BACKGROUND_TFTACTIVE", "LIST_BOX_BACKGROUND_DEFAULT"}},
        {&GF::ListboxItemBackground::GetPixmap, {100, 30}, {"LIST_ITEM", "LIST_ITEM_TOUCHED", "LIST_ITEM_SELECTED"}},
        {&GF::ListSelectionWidgetBase::GetPixmap, {100, 30}, {"LIST_SELECTION", "LIST_SELECTION*DISABLED"}},
        // The handle reads only "INACTIVE": disabled is the hollow ring too.
        {&GF::ListSelectionWidgetHandle::GetPixmap,
         {30, 30},
         {"LIST_SELECTION_HANDLE", "LIST_SELECTION_HANDLE*DISABLED"}},
    };
    for (const sCase& c : cases) {
        // The loop below draws the first id a second time as well, so it also shows that repeating
        // a call gives the same image.
        const QImage first = c.draw(c.size, QString::fromLatin1(c.ids.front()));
        // Two null QImages compare equal, so without this size check a class that drew nothing
        // would pass the comparisons.
        ASSERT_EQ(first.size(), c.size) << c.ids.front();
        ASSERT_EQ(first.format(), QImage::Format_ARGB32);
        for (const char* id : c.ids)
            EXPECT_EQ(c.draw(c.size, QString::fromLatin1(id)), first) << id;
    }
}

TEST(ListImages, GroundsSliderGrooveAndItems)
{
    // The grey ground has a black outline reaching the top row and the last column, and rounded
    // corners that leave pixel (0, 0) untouched.
    const QImage ground =
        GF::ListboxBackground::GetPixmap(QSize(120, 40), QStringLiteral("LIST_BOX_BACKGROUND_DEFAULT"));
    EXPECT_EQ(Pixel(ground, 60, 20), kGrey);
    EXPECT_EQ(Pixel(ground, 60, 0), QColor(Qt::black));
    EXPECT_EQ(Pixel(ground, 119, 20), QColor(Qt::black));
    EXPECT_TRUE(Clear(ground, 0, 0));

    // The slider is 40 x 20 whatever is asked; black at the top to white at the bottom.
    for (const QSize asked : {QSize(10, 10), QSize(200, 60), QSize()}) {
        // The last size asked for is QSize(), which is invalid with both sides at -1, and it must
        // still give the fixed slider.
        const QImage slider = GF::ListboxSlider::GetPixmap(asked, QStringLiteral("SLIDER"));
        ASSERT_EQ(slider.size(), QSize(40, 20));
        // Row 10 has its centre at 10.5, so it shows the gradient at 10.5 / 20 = 0.525. The
        // tolerance of 2 absorbs rounding inside the gradient.
        EXPECT_TRUE(Near(Pixel(slider, 20, 10), Grey(10.5 / 20), 2)) << Describe(Pixel(slider, 20, 10));
        EXPECT_TRUE(Near(Pixel(slider, 20, 17), Grey(17.5 / 20), 2)) << Describe(Pixel(slider, 20, 17));
        EXPECT_TRUE(Clear(slider, 0, 0));
    }

    // 20 x 100: green on the left, grey on the right, a dark fill between.
    const QImage groove = GF::ListboxSliderGroove::GetPixmap(QSize(20, 100), QString());
    // The groove is drawn from a null id, so its look cannot depend on one.
    ASSERT_EQ(groove.size(), QSize(20, 100));
    // Columns 0 and 1 are both fully green, so the left edge is two pixels wide with no blended
    // column.
    EXPECT_EQ(Pixel(groove, 0, 50), kGreen);
    EXPECT_EQ(Pixel(groove, 1, 50), kGreen);
    EXPECT_EQ(Pixel(groove, 19, 50), kGrey);
    EXPECT_EQ(Pixel(groove, 10, 50), kDark);

    // Items: a horizontal black-to-white ground inside a light 2-pixel line.
    const QImage item = GF::ListboxItemBackground::GetPixmap(QSize(100, 30), QStringLiteral("LIST_ITEM"));
    // The gradient spans the full 100 pixels of width, not just the area inside the line: x = 10
    // expects 10.5 / 100, a grey of about 27.
    for (int x : {10, 50, 90})
        EXPECT_TRUE(Near(Pixel(item, x, 15), Grey((x + 0.5) / 100), 2)) << x << " " << Describe(Pixel(item, x, 15));
    // The line covers columns and rows 2 and 3, set in from the image edge, and column 97 on the
    // right. Exact equality means it lies on whole pixels.
    for (const QPoint p : {QPoint(2, 15), QPoint(3, 15), QPoint(50, 2), QPoint(50, 3), QPoint(97, 15)})
        EXPECT_EQ(Pixel(item, p.x(), p.y()), kLight) << p.x() << "," << p.y();
}

// A second token never changes the colour here: "ACTIVE HIGHLIGHTED" stays orange and "INACTIVE
// HIGHLIGHTED" stays white. Ids that match nothing, the empty one included, must leave a message
// in the trace and return a null image.
TEST(ListImages, OverlayColourByFirstTokenAndUnknownIdsNull)
{
    struct sCase
    {
        const char* id;
        QColor colour; // invalid: reported, null
    };
    const sCase cases[] = {
        {"INACTIVE", QColor(255, 255, 255, 100)},
        {"ACTIVE", QColor(0xff, 0xa5, 0x00, 128)},
        {"HIGHLIGHTED", QColor(255, 255, 255, 100)},
        {"ACTIVE HIGHLIGHTED", QColor(0xff, 0xa5, 0x00, 128)},
        {"INACTIVE HIGHLIGHTED", QColor(255, 255, 255, 100)},
        {"PLAIN", QColor()},
        {"", QColor()},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        // The capture has to be running before the draw and stopped before its text is read, since
        // the report is written during GetPixmap.
        vntest::cTraceCapture capture;
        const QImage overlay = GF::ListboxItemOverlay::GetPixmap(QSize(60, 20), QString::fromLatin1(c.id));
        const QString out = capture.Stop();
        const bool reported = out.contains(QStringLiteral("Unhandled GraphicsType: %1").arg(QLatin1String(c.id)));
        // Works both ways: an unknown id must be reported, and a known id must not be.
        EXPECT_EQ(reported, !c.colour.isValid()) << out.toStdString();
        if (!c.colour.isValid()) {
            EXPECT_TRUE(overlay.isNull());
            // A null overlay has no pixels to look at, so the remaining checks are for known ids
            // only.
            continue;
        }
        ASSERT_EQ(overlay.size(), QSize(60, 20));
        // The overlay stays translucent, and colours stored with low alpha can shift by a step
        // when blended premultiplied, hence the tolerance of 1.
        EXPECT_TRUE(Near(Pixel(overlay, 30, 10), c.colour, 1)) << Describe(Pixel(overlay, 30, 10));
        EXPECT_TRUE(Clear(overlay, 0, 0));
    }
}

TEST(ListImages, SelectionTrackAndHandle)
{
    // 100 x 30: radius 15, the pill spanning x 1..97 and y 1..27; the outline's outer half leaves
    // the last two columns and rows transparent.
    const QImage track = GF::ListSelectionWidgetBase::GetPixmap(QSize(100, 30), QStringLiteral("LIST_SELECTION"));
    // Outline and fill share one colour, so the column is dark right through. Row 0 lies outside
    // the pill itself and is covered by the outer half of the outline.
    EXPECT_EQ(Pixel(track, 50, 15), kDark);
    EXPECT_EQ(Pixel(track, 50, 27), kDark);
    EXPECT_EQ(Pixel(track, 50, 0), kDark);
    for (int y = 0; y < 30; ++y) {
        EXPECT_TRUE(Clear(track, 98, y)) << y;
        EXPECT_TRUE(Clear(track, 99, y)) << y;
    }
    for (int x = 0; x < 100; ++x) {
        EXPECT_TRUE(Clear(track, x, 28)) << x;
        EXPECT_TRUE(Clear(track, x, 29)) << x;
    }

    // The handle: the ellipse in (1, 1, 26, 26), a green ring, filled only when inactive.
    const QImage ring =
        GF::ListSelectionWidgetHandle::GetPixmap(QSize(30, 30), QStringLiteral("LIST_SELECTION_HANDLE"));
    // The curve only partly covers the outermost column, so the green there is blended and needs a
    // wide tolerance. Row 1 at the top lies fully inside the ring and is compared exactly.
    EXPECT_TRUE(Near(Pixel(ring, 0, 14), kGreen, 16)) << Describe(Pixel(ring, 0, 14));
    EXPECT_EQ(Pixel(ring, 14, 1), kGreen);
    EXPECT_TRUE(Clear(ring, 14, 14));
    // The ellipse ends at 1 + 26 = 27 and its outline about one pixel further, so column 29 stays
    // empty.
    EXPECT_TRUE(Clear(ring, 29, 14));
    const QImage filled =
        GF::ListSelectionWidgetHandle::GetPixmap(QSize(30, 30), QStringLiteral("LIST_SELECTION_HANDLE INACTIVE"));
    // The gradient is measured over the whole 30 pixels, not over the 26 of the ellipse. At 14.5 /
    // 30 = 0.483 the colour is about (189, 174, 120). As x and y are equal at this pixel, the
    // fraction is the same across, down or along the diagonal.
    const QColor expected = GradientAt({{0.0, QColor(0xf5, 0xd7, 0x6e)}, {1.0, QColor(0x82, 0x82, 0x82)}}, 14.5 / 30);
    EXPECT_TRUE(Near(Pixel(filled, 14, 14), expected, 2)) << Describe(Pixel(filled, 14, 14));
    EXPECT_TRUE(Near(Pixel(filled, 0, 14), kGreen, 16)) << Describe(Pixel(filled, 0, 14));
}

// Gives each value and pan test a font manager that is initialised before it and cleaned up after
// it.
class ValueImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleaning up before Init as well makes the starting state independent of whatever ran
        // earlier in the same process.
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
    }
    void TearDown() override { cFontManager::Cleanup(); }
};

// The look expected for one state name, which is appended to both "VALUE_" and "PAN_", so the two
// widget kinds share one table.
struct sStateCase
{
    const char* state;
    QColor outline;
    QColor base; // invalid: none
    // When true, kOverlayTop covers the full height evenly; when false, the overlay fades
    // downwards as OverlayAt computes.
    bool flatOverlay;
};

// Serves both as the upper end of the fading overlay and as the whole of the flat one.
const QColor kOverlayTop(0x46, 0x46, 0x46, 190);

// The base colour and the kind of overlay are chosen separately: "ACTIVE_DISABLED" takes its
// orange from ACTIVE and its flat overlay from DISABLED. An id that names no known state gets a
// black outline and the overlay alone.
const sStateCase kStates[] = {
    {"INACTIVE", kLight, kDark, false},
    {"ACTIVE", kOrange, kOrange, false},
    {"DISABLED", kLight, QColor(0, 0, 0, 128), true},
    {"INACTIVE_ACTIVE", kLight, kDark, false}, // "INACTIVE" is tested first
    {"ACTIVE_DISABLED", kOrange, kOrange, true},
    {"OTHER", Qt::black, QColor(), false},
};

/// The overlay at t: Qt blends translucent stops premultiplied.
QColor OverlayAt(double t)
{
    const QColor bottom(0, 0, 0, 128);
    // The fade is finished at 60 % of the height, and below that the overlay is constant.
    if (t >= 0.6)
        return bottom;
    // At t = 0.3, f is 0.5 and alpha is halfway between 190 and 128, which is 159. The grey is 70
    // weighted by its own alpha, halved, then divided by the new alpha, giving 42; plain
    // interpolation would give 35. Alpha never drops below 128 / 255, so the division is always
    // defined.
    const double f = t / 0.6;
    const double alpha = kOverlayTop.alphaF() + (bottom.alphaF() - kOverlayTop.alphaF()) * f;
    const double grey = (kOverlayTop.red() * kOverlayTop.alphaF()) * (1 - f) / alpha;
    return QColor(int(grey + 0.5), int(grey + 0.5), int(grey + 0.5), int(alpha * 255 + 0.5));
}

QColor Ground(const sStateCase& c, double t)
{
    const QColor overlay = c.flatOverlay ? kOverlayTop : OverlayAt(t);
    // An invalid QColor reads as opaque black, so it has to be replaced by a transparent colour or
    // Over would blend onto a black base that is not drawn.
    const QColor base = c.base.isValid() ? c.base : QColor(0, 0, 0, 0);
    return Over(base, overlay);
}

TEST_F(ValueImages, ValueAndPanGroundsByState)
{
    for (const sStateCase& c : kStates) {
        SCOPED_TRACE(c.state);
        // 80 x 30 values, 60 x 40 pans.
        const QImage value = GF::ValueWidgetBase::GetPixmap(QSize(80, 30), QStringLiteral("VALUE_") + c.state);
        ASSERT_EQ(value.size(), QSize(80, 30));
        for (int y : {5, 15, 25}) {
            // With 30 rows the fade ends at row 18, so rows 5 and 15 test the gradient and row 25
            // the constant part below it.
            const QColor expected = Ground(c, (y + 0.5) / 30);
            EXPECT_TRUE(Near(Pixel(value, 40, y), expected, 2))
                << y << " " << Describe(Pixel(value, 40, y)) << " vs " << Describe(expected);
        }
        EXPECT_EQ(Pixel(value, 40, 0), c.outline);
        EXPECT_EQ(Pixel(value, 0, 15), c.outline);
        EXPECT_EQ(Pixel(value, 79, 15), c.outline);
        EXPECT_TRUE(Clear(value, 0, 0));

        const QImage pan = GF::PanWidgetBase::GetPixmap(QSize(60, 40), QStringLiteral("PAN_") + c.state);
        ASSERT_EQ(pan.size(), QSize(60, 40));
        // At 40 rows both samples lie past 0.6 (30.5 / 40 = 0.76 and 36.5 / 40 = 0.91), in the
        // constant part of the overlay. Column 45 keeps clear of the centre line at column 30.
        for (int y : {30, 36}) {
            const QColor expected = Ground(c, (y + 0.5) / 40);
            EXPECT_TRUE(Near(Pixel(pan, 45, y), expected, 2))
                << y << " " << Describe(Pixel(pan, 45, y)) << " vs " << Describe(expected);
        }
        // Column 15 is also away from the vertical centre line, so only the outline can give the
        // colour in the first and last rows.
        EXPECT_EQ(Pixel(pan, 15, 0), c.outline);
        EXPECT_EQ(Pixel(pan, 15, 39), c.outline);
    }
}

// The centre lines at 60 x 40 lie on y = 20.5 (dotted) and x = 30.5 (solid).
TEST_F(ValueImages, PanCentreLines)
{
    const QImage pan = GF::PanWidgetBase::GetPixmap(QSize(60, 40), QStringLiteral("PAN_ACTIVE"));
    // Every row between the outlines must be white, which proves the vertical line is solid.
    for (int y = 2; y < 38; ++y)
        EXPECT_EQ(Pixel(pan, 30, y), QColor(Qt::white)) << y;
    int white = 0;
    int other = 0;
    for (int x = 14; x < 46; ++x) {
        // Leaves out the crossing with the solid line, which is white whatever the dots do. The 31
        // remaining columns are sorted into two counts.
        if (x == 30)
            continue;
        (Pixel(pan, x, 20) == QColor(Qt::white) ? white : other)++;
    }
    // A solid line would leave no other pixels and a missing one no white pixels. Asking for more
    // than 5 of both proves a dotted line without fixing where its dots fall.
    EXPECT_GT(white, 5);
    EXPECT_GT(other, 5);
    for (int x = 14; x < 46; ++x) {
        if (x != 30) {
            // The rows above and below must not be white, so the dotted line is one pixel thick
            // and not smeared over two rows.
            EXPECT_NE(Pixel(pan, x, 19), QColor(Qt::white)) << x;
            EXPECT_NE(Pixel(pan, x, 21), QColor(Qt::white)) << x;
        }
    }
}

TEST(ProgressImages, BarAndTrack)
{
    const QImage bar = GF::ProgressBar::GetPixmap(QSize(100, 10), QStringLiteral("PROGRESS_BAR"));
    const QImage track =
        GF::ProgressBarBackground::GetPixmap(QSize(100, 10), QStringLiteral("PROGRESS_BAR_BACKGROUND"));
    ASSERT_EQ(bar.size(), QSize(100, 10));
    ASSERT_EQ(track.size(), QSize(100, 10));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The bar is set in by 2 pixels on every side, leaving 96 x 6, while the track fills
            // its whole image.
            const bool inside = x >= 2 && x < 98 && y >= 2 && y < 8;
            // Raw ARGB values are compared, so the margin must be exactly zero and the bar must
            // have square, unblended edges.
            ASSERT_EQ(bar.pixel(x, y), inside ? qRgba(0xd1, 0xd3, 0xd4, 255) : qRgba(0, 0, 0, 0)) << x << "," << y;
            ASSERT_EQ(track.pixel(x, y), qRgba(0x1d, 0x1d, 0x1d, 255)) << x << "," << y;
        }
    }
}

// Only "ENABLED" fills the triangle. "DISABLED" does not contain that word, so it gives the same
// outline as the plain id.
TEST(ArrowImages, DirectionAndFill)
{
    struct sCase
    {
        const char* id;
        bool up;
        bool solid;
    };
    const sCase cases[] = {
        {"EDITOR_ARROW", false, false},          {"EDITOR_ARROW_ENABLED", false, true},
        {"EDITOR_ARROW_UP", true, false},        {"EDITOR_ARROW_UP_ENABLED", true, true},
        {"EDITOR_ARROW_DISABLED", false, false},
    };
    const QColor arrow(0x28, 0xaa, 0xe1);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        // 20 x 12: the flat side on row 1 (down) or row 10 (up), the tip at x = 10.
        const QImage image = GF::EditorArrow::GetPixmap(QSize(20, 12), QString::fromLatin1(c.id));
        ASSERT_EQ(image.size(), QSize(20, 12));
        // The flat side lies one row in from the image edge: row 1 at the top, or 12 - 2 = 10 at
        // the bottom.
        const int flatRow = c.up ? 10 : 1;
        // Three rows in from the flat side, where the triangle is still wide enough for column 10
        // to lie inside it, away from the outline.
        const int middleRow = c.up ? 7 : 4;
        for (int x = 4; x < 16; ++x)
            EXPECT_EQ(Pixel(image, x, flatRow), arrow) << x;
        if (c.solid)
            EXPECT_EQ(Pixel(image, 10, middleRow), arrow);
        else
            EXPECT_TRUE(Clear(image, 10, middleRow));
        // Outside the triangle, beside its tip.
        EXPECT_TRUE(Clear(image, 2, c.up ? 1 : 10));
        // Together with the check at column 2 this shows that the triangle narrows towards the tip
        // and so points the right way.
        EXPECT_TRUE(Clear(image, 17, c.up ? 1 : 10));
    }
}

TEST(IconImages, BlankCanvasOfTheSize)
{
    for (const char* id : {"ICON_SETTINGS", "FX_BUTTON_LOGO_OFF", "COPY_INDICATOR_ICON", "WHITE_LOCK"}) {
        const QImage icon = GF::Icon::GetPixmap(QSize(24, 18), QString::fromLatin1(id));
        // AllClear is also true for an image with no pixels, so the size has to be asserted first.
        ASSERT_EQ(icon.size(), QSize(24, 18)) << id;
        EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
        EXPECT_TRUE(AllClear(icon)) << id;
    }
}

// The image-loading thread and the GUI thread draw the same ids at once; every image class of
// these families keeps no shared state, so both get the images drawn alone.
TEST_F(ValueImages, EveryFamilyDrawsTheSameFromTwoThreadsAtOnce)
{
    using Draw = QImage (*)(QSize, QString);
    // One drawing call that can be repeated on any thread: the function, its size and its id.
    struct sJob
    {
        Draw draw;
        QSize size;
        const char* id;
    };
    const std::vector<sJob> jobs = {
        {&GF::FaderKnob::GetPixmap, {40, 20}, "FADER_STYLE_DEFAULT KNOB"},
        {&GF::FaderSlot::GetPixmap, {20, 100}, "FADER_STYLE_DEFAULT"},
        {&GF::FaderBackground::GetPixmap, {70, 160}, "FADER_STYLE_EDITOR_FADER SCALE**0.5**x**20**"},
        {&GF::Rotary::GetPixmap, {40, 30}, "ROTARY*GLOW*RED*ON*"},
        {&GF::RotaryDial::GetPixmap, {30, 60}, "ROTARY_DIAL*DEFAULT"},
        {&GF::SelectionGlow::GetPixmap, {80, 80}, "GLOW_EFFECT_ROTARY"},
        {&GF::SelectionGlow::GetPixmap, {80, 80}, "GLOW_EFFECT_PAN"},
        {&GF::ButtonPixmap::GetPixmap, {60, 30}, "BASIC_RED_RECT_BUTTON *OFF**DISABLED* *DOWN*"},
        {&GF::LED::GetPixmap, {16, 16}, "LED GREEN*ON*"},
        {&GF::RadioButton::GetPixmap, {16, 16}, "RADIO_BUTTON*OFF*"},
        {&GF::Cell::GetPixmap, {40, 20}, "CELL_STEREO"},
        {&GF::CalendarCell::GetPixmap, {30, 20}, "SELECTED"},
        {&GF::TabBackground::GetPixmap, {80, 30}, "TAB_INACTIVE_TOP_EDGE"},
        {&GF::TabPane::GetPixmap, {200, 100}, "TABBAR TOP BORDER NORTH"},
        {&GF::Panel::GetPixmap, {200, 100}, "PANEL_MAIN_TITLE|-BGCOLOUR:#202020--FGCOLOUR:#ff0000-|"},
        {&GF::FlickablePagerDot::GetPixmap, {10, 10}, "PAGER_DOT_OFF"},
        {&GF::PageControlPip::GetPixmap, {10, 10}, "PIP"},
        {&GF::ListboxBackground::GetPixmap, {120, 40}, "LIST_BOX_BACKGROUND_DEFAULT"},
        {&GF::ListboxSlider::GetPixmap, {40, 20}, "SLIDER"},
        {&GF::ListboxSliderGroove::GetPixmap, {20, 100}, ""},
        {&GF::ListboxItemBackground::GetPixmap, {100, 30}, "LIST_ITEM"},
        {&GF::ListboxItemOverlay::GetPixmap, {100, 30}, "ACTIVE"},
        {&GF::ListSelectionWidgetBase::GetPixmap, {100, 30}, "LIST_SELECTION"},
        {&GF::ListSelectionWidgetHandle::GetPixmap, {30, 30}, "LIST_SELECTION_HANDLE INACTIVE"},
        {&GF::ValueWidgetBase::GetPixmap, {80, 30}, "VALUE_ACTIVE"},
        {&GF::PanWidgetBase::GetPixmap, {60, 40}, "PAN_INACTIVE"},
        {&GF::ProgressBar::GetPixmap, {100, 10}, "PROGRESS_BAR"},
        {&GF::ProgressBarBackground::GetPixmap, {100, 10}, "PROGRESS_BAR_BACKGROUND"},
        {&GF::EditorArrow::GetPixmap, {20, 12}, "EDITOR_ARROW_UP_ENABLED"},
        {&GF::Icon::GetPixmap, {24, 24}, "ICON_X"},
    };
    // Reference images, finished on the test's own thread before either worker starts.
    std::vector<QImage> alone;
    for (const sJob& job : jobs)
        alone.push_back(job.draw(job.size, QString::fromLatin1(job.id)));
    // Capturing jobs by reference works because both futures are waited for before the vector goes
    // out of scope. The list is only read, so the threads can share it.
    auto drawAll = [&jobs]() {
        std::vector<QImage> images;
        // Three rounds lengthen the time in which the two threads overlap. Only the images of the
        // last round are returned.
        for (int round = 0; round < 3; ++round) {
            images.clear();
            for (const sJob& job : jobs)
                images.push_back(job.draw(job.size, QString::fromLatin1(job.id)));
        }
        return images;
    };
    // std::launch::async forces a separate thread. The default policy may put the work off until
    // get(), which would run the two jobs one after the other.
    auto first = std::async(std::launch::async, drawAll);
    auto second = std::async(std::launch::async, drawAll);
    const std::vector<QImage> a = first.get();
    const std::vector<QImage> b = second.get();
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Null images compare equal to one another, so a class that drew nothing has to be caught
        // before the comparison.
        ASSERT_FALSE(alone[i].isNull()) << jobs[i].id;
        EXPECT_EQ(a[i], alone[i]) << jobs[i].id;
        EXPECT_EQ(b[i], alone[i]) << jobs[i].id;
    }
}

} // namespace

} // namespace ListValueImagesTest
