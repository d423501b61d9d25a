#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Common/FontManager.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ButtonImagesTest {
namespace {

using GF = cBasicGraphicsFactory;
using vntest::Describe;
using vntest::GradientAt;
using vntest::Near;
using vntest::Over;
using vntest::Pixel;

bool Clear(const QImage& image, int x, int y)
{
    return Pixel(image, x, y).alpha() == 0;
}

bool AllClear(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!Clear(image, x, y))
                return false;
    return true;
}

const QColor kGlossBelowMiddle(255, 255, 255, 90);

struct sButtonCase
{
    const char* name;
    QColor colour;
};

const sButtonCase kButtons[] = {
    {"BASIC_GREY_RECT_BUTTON", QColor(0x82, 0x82, 0x82)},  {"BASIC_YELLOW_RECT_BUTTON", QColor(0xff, 0xf2, 0x00)},
    {"BASIC_RED_RECT_BUTTON", QColor(0xff, 0x00, 0x00)},   {"BASIC_BLUE_RECT_BUTTON", QColor(0x44, 0x6c, 0xb3)},
    {"BASIC_GREEN_RECT_BUTTON", QColor(0x00, 0xff, 0x00)},
};

// The pixel (30, 20) of a 60 x 30 button: under the gloss's flat lower half, inside the shape.
TEST(ButtonImages, OnAndOffLooksTakeTheirColourFromThePrefix)
{
    for (const sButtonCase& c : kButtons) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QImage on = GF::ButtonPixmap::GetPixmap(QSize(60, 30), name + " *ON*");
        ASSERT_EQ(on.size(), QSize(60, 30));
        ASSERT_EQ(on.format(), QImage::Format_ARGB32);
        // On: the face runs diagonally from the colour to it darker by 200, over a white underlay.
        const QGradientStops onStops{{0.0, c.colour}, {1.0, c.colour.darker(200)}};
        const double tOn = (30.5 * 60 + 20.5 * 30) / (60.0 * 60 + 30.0 * 30);
        const QColor onExpected = Over(GradientAt(onStops, tOn), kGlossBelowMiddle);
        EXPECT_TRUE(Near(Pixel(on, 30, 20), onExpected, 3))
            << Describe(Pixel(on, 30, 20)) << " vs " << Describe(onExpected);

        // Off: a translucent, much darker face down the height over black.
        const QImage off = GF::ButtonPixmap::GetPixmap(QSize(60, 30), name + " *OFF*");
        QColor dim = c.colour.darker(450);
        dim.setAlpha(128);
        const QGradientStops offStops{{0.0, dim}, {1.0, dim.darker(500)}};
        const QColor offExpected = Over(Over(Qt::black, GradientAt(offStops, 20.5 / 30)), kGlossBelowMiddle);
        EXPECT_TRUE(Near(Pixel(off, 30, 20), offExpected, 3))
            << Describe(Pixel(off, 30, 20)) << " vs " << Describe(offExpected);

        // Radius 6 leaves the corner pixel transparent.
        EXPECT_TRUE(Clear(on, 0, 0));
        EXPECT_TRUE(Clear(off, 0, 0));
    }
}

// At 60 x 30 the scaled sizes are 57 and 28: 2 pixels right, 1 down.
TEST(ButtonImages, PressedLookIsTheUpImageShifted)
{
    const QSize size(60, 30);
    struct sCase
    {
        const char* down;
        const char* up;
    };
    const sCase cases[] = {
        {"BASIC_RED_RECT_BUTTON *OFF* *DOWN*", "BASIC_RED_RECT_BUTTON *OFF*"},
        {"BASIC_BLUE_RECT_BUTTON*DOWN* *ON*", "BASIC_BLUE_RECT_BUTTON *ON*"},
        // Both markers: the disabled image, shifted.
        {"BASIC_RED_RECT_BUTTON *OFF**DISABLED* *DOWN*", "BASIC_RED_RECT_BUTTON *OFF**DISABLED*"},
        // Markers that removing one brings together are gone in one redraw, not one level each.
        {"BASIC_RED_RECT_BUTTON *OFF* *DO*DO*DOWN*WN*WN*", "BASIC_RED_RECT_BUTTON *OFF* "},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.down);
        const QImage down = GF::ButtonPixmap::GetPixmap(size, QString::fromLatin1(c.down));
        const QImage up = GF::ButtonPixmap::GetPixmap(size, QString::fromLatin1(c.up));
        ASSERT_EQ(down.size(), size);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (x < 2 || y < 1)
                    ASSERT_TRUE(Clear(down, x, y)) << x << "," << y;
                else
                    ASSERT_EQ(down.pixel(x, y), up.pixel(x - 2, y - 1)) << x << "," << y;
            }
        }
    }
    // The factor's rounding: qRound(w x factor) halved, at other sizes too.
    const QImage up = GF::ButtonPixmap::GetPixmap(QSize(200, 100), QStringLiteral("BASIC_GREY_RECT_BUTTON"));
    const QImage down = GF::CreateDownFromUp(up, 0.9f);
    EXPECT_EQ(down.pixel(110, 55), up.pixel(100, 50));
    EXPECT_TRUE(GF::CreateDownFromUp(QImage(), 0.95f).isNull());
}

TEST(ButtonImages, DisabledLookVeilsTheUpImageInItsOwnShape)
{
    for (const char* id : {"BASIC_GREEN_RECT_BUTTON *OFF*", "BASIC_YELLOW_RECT_BUTTON *ON*"}) {
        SCOPED_TRACE(id);
        const QString upId = QString::fromLatin1(id);
        const QImage up = GF::ButtonPixmap::GetPixmap(QSize(60, 30), upId);
        const QImage disabled = GF::ButtonPixmap::GetPixmap(QSize(60, 30), upId + "*DISABLED*");
        ASSERT_EQ(disabled.size(), up.size());
        for (const QPoint p : {QPoint(30, 15), QPoint(30, 2), QPoint(1, 15), QPoint(0, 0), QPoint(59, 29)}) {
            const QColor u = Pixel(up, p.x(), p.y());
            const QColor veil(50, 50, 50, int(180 * u.alpha() / 255.0 + 0.5));
            const QColor expected = Over(u, veil);
            EXPECT_TRUE(Near(Pixel(disabled, p.x(), p.y()), expected, 3))
                << p.x() << "," << p.y() << " " << Describe(Pixel(disabled, p.x(), p.y())) << " vs "
                << Describe(expected);
        }
    }
    EXPECT_TRUE(GF::CreateDisabledFromUp(QImage()).isNull());
}

// The black outline shows on the left edge; without a border the face colour shows there.
TEST(ButtonImages, BorderShapeAndNoShape)
{
    const QColor red(0xff, 0, 0);
    const QImage bordered = GF::CreateBasicButtonPixmap(QSize(60, 30), QStringLiteral("X_RECT_"), red);
    const QImage plain = GF::CreateBasicButtonPixmap(QSize(60, 30), QStringLiteral("X_RECT__NO_BORDER_"), red);
    EXPECT_LT(Pixel(bordered, 0, 15).red(), 90) << Describe(Pixel(bordered, 0, 15));
    EXPECT_GT(Pixel(plain, 0, 15).red(), 150) << Describe(Pixel(plain, 0, 15));

    // (3, 3) lies inside the rounded corner of radius 6 but outside the ellipse.
    const QImage rect = GF::CreateBasicButtonPixmap(QSize(60, 30), QStringLiteral("X_RECT_ *OFF*"), red);
    const QImage oval = GF::CreateBasicButtonPixmap(QSize(60, 30), QStringLiteral("X_OVAL_ *OFF*"), red);
    EXPECT_FALSE(Clear(rect, 3, 3));
    EXPECT_TRUE(Clear(oval, 3, 3));
    EXPECT_EQ(Pixel(oval, 30, 20), Pixel(rect, 30, 20));
    // The basic names contain "_RECT_", tested first: "_OVAL_" changes nothing.
    EXPECT_EQ(GF::ButtonPixmap::GetPixmap(QSize(60, 30), QStringLiteral("BASIC_RED_RECT_BUTTON_OVAL_ *OFF*")),
              GF::ButtonPixmap::GetPixmap(QSize(60, 30), QStringLiteral("BASIC_RED_RECT_BUTTON *OFF*")));
    // Neither shape: nothing is drawn.
    const QImage none = GF::CreateBasicButtonPixmap(QSize(60, 30), QStringLiteral("PLAIN"), red);
    ASSERT_EQ(none.size(), QSize(60, 30));
    EXPECT_TRUE(AllClear(none));
}

TEST(ButtonImages, UnknownSwitchStylesAreReportedAndNull)
{
    // "BUTTON_RED_RECT_BUTTON" reaches the class as "RED_RECT_BUTTON": not a basic colour name.
    for (const char* id : {"RED_RECT_BUTTON *OFF*", "RED_RECT_BUTTON *OFF* *DOWN*", "RED_RECT_BUTTON*DISABLED*",
                           "basic_red_rect_button", "", " BASIC_RED_RECT_BUTTON"}) {
        vntest::cTraceCapture capture;
        EXPECT_TRUE(GF::ButtonPixmap::GetPixmap(QSize(60, 30), QString::fromLatin1(id)).isNull()) << id;
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains(QStringLiteral("Unhandled Switch Style: "))) << out.toStdString();
    }
}

struct sLampCase
{
    const char* id;
    bool radio;
    QColor fill;
};

TEST(LampImages, LedAndRadioButtonColours)
{
    const QColor red(0xce, 0x44, 0x4f);
    const QColor green(0x7d, 0xba, 0x5d);
    const QColor yellow(0xd3, 0xab, 0x53);
    auto dim = [](QColor c) {
        c = c.darker(200);
        c.setAlpha(127);
        return c;
    };
    QColor grey(0x8d, 0x8f, 0x90);
    grey.setAlpha(127);
    const sLampCase cases[] = {
        {"LED DEFAULT*ON*", false, red},
        {"LED DEFAULT*OFF*", false, dim(red)},
        {"LED GREEN", false, dim(green)},
        {"LED YELLOW*ON*", false, yellow},
        {"LED GREEN YELLOW*ON*", false, green},
        {"RADIO_BUTTON*ON*", true, QColor(0x00, 0xae, 0xef)},
        {"RADIO_BUTTON", true, QColor(0x00, 0xae, 0xef)},
        {"RADIO_BUTTON*OFF*", true, grey},
    };
    for (const sLampCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QSize size(20, 20);
        const QImage lamp = c.radio ? GF::RadioButton::GetPixmap(size, QString::fromLatin1(c.id))
                                    : GF::LED::GetPixmap(size, QString::fromLatin1(c.id));
        ASSERT_EQ(lamp.size(), size);
        // d = 18, the circle (1, 1, 18, 18); the highlight's centre (3, 23), radius 18.
        const double distance = std::hypot(10.5 - 3, 10.5 - 23);
        const double t = std::min(1.0, distance / 18);
        const QColor highlight(255, 255, 255, int(200 + (50 - 200) * t + 0.5));
        const QColor expected = Over(c.fill, highlight);
        EXPECT_TRUE(Near(Pixel(lamp, 10, 10), expected, 3))
            << Describe(Pixel(lamp, 10, 10)) << " vs " << Describe(expected);
        EXPECT_TRUE(Clear(lamp, 0, 0));
        EXPECT_TRUE(Clear(lamp, 19, 19));
        EXPECT_TRUE(Clear(lamp, 0, 19));
        // The black rim, half a pixel each side of the circle's edge, darkens the edge pixels.
        EXPECT_LT(Pixel(lamp, 1, 10).value(), Pixel(lamp, 10, 10).value() - 40) << Describe(Pixel(lamp, 1, 10));
        EXPECT_LT(Pixel(lamp, 10, 1).value(), Pixel(lamp, 10, 10).value() - 40) << Describe(Pixel(lamp, 10, 1));
    }
    // Too small for a circle: a transparent canvas.
    EXPECT_TRUE(AllClear(GF::LED::GetPixmap(QSize(2, 2), QStringLiteral("LED*ON*"))));
}

class CellImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
    }
    void TearDown() override { cFontManager::Cleanup(); }
};

TEST_F(CellImages, GroundsFramesAndStereoLetters)
{
    struct sCase
    {
        const char* id;
        QColor inner;
    };
    const sCase cases[] = {
        {"CELL", QColor(0xbd, 0xbd, 0xbd)},
        {"CELL INACTIVE", QColor(0x25, 0x25, 0x25)},
        {"CELL_STEREO", QColor(0xbd, 0xbd, 0xbd)},
        {"CELL_STEREO INACTIVE", QColor(0x25, 0x25, 0x25)},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage cell = GF::Cell::GetPixmap(QSize(40, 20), QString::fromLatin1(c.id));
        ASSERT_EQ(cell.size(), QSize(40, 20));
        // The column between the two letters and the rows near the edges keep the ground.
        EXPECT_EQ(Pixel(cell, 20, 10), c.inner);
        EXPECT_EQ(Pixel(cell, 10, 1), c.inner);
        EXPECT_TRUE(Clear(cell, 0, 0));
        // The top row: the dark frame half covered by the ground.
        const QColor edge = Pixel(cell, 20, 0);
        const QColor expected =
            Over(QColor(0x1e, 0x1e, 0x1e), QColor(c.inner.red(), c.inner.green(), c.inner.blue(), 128));
        EXPECT_TRUE(Near(edge, expected, 3)) << Describe(edge) << " vs " << Describe(expected);
    }
    // Stereo cells carry letters in each half; mono ones are plain.
    const QImage mono = GF::Cell::GetPixmap(QSize(40, 20), QStringLiteral("CELL"));
    const QImage stereo = GF::Cell::GetPixmap(QSize(40, 20), QStringLiteral("CELL_STEREO"));
    auto differsIn = [&](int x0, int x1) {
        for (int y = 0; y < 20; ++y)
            for (int x = x0; x < x1; ++x)
                if (mono.pixel(x, y) != stereo.pixel(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(differsIn(1, 19));
    EXPECT_TRUE(differsIn(21, 39));
    // A cell too flat for letters is drawn without them.
    EXPECT_EQ(GF::Cell::GetPixmap(QSize(40, 1), QStringLiteral("CELL_STEREO")).size(), QSize(40, 1));
}

TEST(CalendarCells, FirstTokenChoosesTheLook)
{
    struct sCase
    {
        const char* id;
        QColor border;
        QColor fill;
    };
    const QColor transparent(0, 0, 0, 0);
    const sCase cases[] = {
        {"DAY DISABLED", GF::UNSELECTABLE_CELL_BORDER, transparent},
        {"DAY ENABLED", GF::SELECTABLE_CELL_BORDER, GF::SELECTABLE_CELL_FILL},
        {"DAY ENABLED SELECTED", GF::SELECTABLE_CELL_BORDER, GF::SELECTABLE_CELL_FILL}, // "ENABLED" first
        {"DAY SELECTED", GF::SELECTED_CELL_BORDER, GF::SELECTED_CELL_FILL},
    };
    EXPECT_EQ(GF::SELECTED_CELL_BORDER, QColor(0x4e, 0xcd, 0xc4));
    EXPECT_EQ(GF::SELECTED_CELL_FILL, QColor(0x00, 0xae, 0xef));
    EXPECT_EQ(GF::SELECTABLE_CELL_FILL, QColor(0x5a, 0x5a, 0x5a));
    EXPECT_EQ(GF::UNSELECTABLE_CELL_BORDER, QColor(0xbd, 0xbd, 0xbd));
    EXPECT_EQ(GF::UNSELECTABLE_CELL_FILL.alpha(), 0);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage cell = GF::CalendarCell::GetPixmap(QSize(30, 20), QString::fromLatin1(c.id));
        ASSERT_EQ(cell.size(), QSize(30, 20));
        // A 2-pixel pen centred on the image's edge: one pixel inside it.
        EXPECT_EQ(Pixel(cell, 0, 10), c.border);
        EXPECT_EQ(Pixel(cell, 15, 19), c.border);
        EXPECT_EQ(Pixel(cell, 15, 10), c.fill.alpha() ? c.fill : transparent);
        EXPECT_EQ(Pixel(cell, 1, 10), c.fill.alpha() ? c.fill : transparent);
    }
    // No token: the plain pen, half a pixel inside, and no fill.
    const QImage plain = GF::CalendarCell::GetPixmap(QSize(30, 20), QStringLiteral("DAY"));
    EXPECT_TRUE(Clear(plain, 15, 10));
    EXPECT_EQ(Pixel(plain, 0, 10).rgb() & 0xffffff, 0u);
    EXPECT_GT(Pixel(plain, 0, 10).alpha(), 60);
    EXPECT_LT(Pixel(plain, 0, 10).alpha(), 200);
}

} // namespace

} // namespace ButtonImagesTest
