#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Common/FontManager.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPen>

#include <gtest/gtest.h>

#include <algorithm>

namespace FaderRotaryImagesTest {
namespace {

using GF = cBasicGraphicsFactory;
using vntest::Describe;
using vntest::Near;
using vntest::Pixel;

const QColor kDark(0x1e, 0x1e, 0x1e);
const QColor kOrange(0xff, 0xa5, 0x00);

bool Clear(const QImage& image, int x, int y)
{
    return Pixel(image, x, y).alpha() == 0;
}

struct sRotaryCase
{
    const char* id;
    QColor ring;
    QColor knob;
};

// The ring is 2 pixels wide round a knob of the colour the id names; "*ON*" lights the ring.
TEST(RotaryImages, RingAndKnobColoursAndGeometry)
{
    const sRotaryCase cases[] = {
        {"ROTARY*GLOW*GREY*OFF*", kDark, QColor(0x5a, 0x5a, 0x5a)},
        {"ROTARY*GLOW*GREY*ON*", kOrange, QColor(0x5a, 0x5a, 0x5a)},
        {"ROTARY*GLOW*GREY*DISABLED*", Qt::black, kDark},
        {"ROTARY*GLOW*RED_YELLOW*OFF*", kDark, QColor(0xff, 0xf2, 0x00)}, // yellow is tested first
        {"ROTARY*GLOW*RED*ON*", kOrange, QColor(0xff, 0x00, 0x00)},
        {"ROTARY*GLOW*BLUE*OFF*", kDark, QColor(0x44, 0x6c, 0xb3)},
        {"ROTARY*GLOW*GREEN*OFF*", kDark, QColor(0x00, 0xff, 0x00)},
        {"ROTARY*GLOW*GREEN*DISABLED*", Qt::black, kDark},
    };
    for (const sRotaryCase& c : cases) {
        SCOPED_TRACE(c.id);
        // 40 x 30: the circle (5, 0, 30, 30), the knob (7, 2, 26, 26).
        const QImage wide = GF::Rotary::GetPixmap(QSize(40, 30), QString::fromLatin1(c.id));
        ASSERT_EQ(wide.size(), QSize(40, 30));
        ASSERT_EQ(wide.format(), QImage::Format_ARGB32);
        EXPECT_TRUE(Near(Pixel(wide, 20, 15), c.knob, 1)) << Describe(Pixel(wide, 20, 15));
        EXPECT_TRUE(Near(Pixel(wide, 20, 1), c.ring, 2)) << Describe(Pixel(wide, 20, 1));
        EXPECT_TRUE(Near(Pixel(wide, 6, 15), c.ring, 2)) << Describe(Pixel(wide, 6, 15));
        EXPECT_TRUE(Clear(wide, 4, 15));
        EXPECT_TRUE(Clear(wide, 35, 15));
        EXPECT_TRUE(Clear(wide, 6, 1));
        // 30 x 40: the circle moves down instead, (0, 5, 30, 30).
        const QImage tall = GF::Rotary::GetPixmap(QSize(30, 40), QString::fromLatin1(c.id));
        EXPECT_TRUE(Near(Pixel(tall, 15, 6), c.ring, 2)) << Describe(Pixel(tall, 15, 6));
        EXPECT_TRUE(Near(Pixel(tall, 15, 20), c.knob, 1));
        EXPECT_TRUE(Clear(tall, 15, 4));
        EXPECT_TRUE(Clear(tall, 15, 35));
    }
}

// The pointer runs up from the centre line and stops at the knob's edge.
TEST(RotaryImages, DialPointerIsClippedToTheKnob)
{
    struct sCase
    {
        QSize size;
        int x;       // the pointer's column left of its centre line
        int inside;  // a row on the pointer
        int clipped; // a row of the line outside the knob
        int beyond;  // a row past the line's end
    };
    // 30 x 60: (15, 15) to (15, 36), clip (2, 17, 26, 26). 60 x 30: (30, 0) to (30, 10.5), clip (17, 2, 26, 26).
    const sCase cases[] = {{QSize(30, 60), 14, 25, 16, 38}, {QSize(60, 30), 29, 5, 1, 12}};
    for (const sCase& c : cases) {
        const QImage dial = GF::RotaryDial::GetPixmap(c.size, QStringLiteral("ROTARY_DIAL*DEFAULT"));
        ASSERT_EQ(dial.size(), c.size);
        for (int x : {c.x, c.x + 1})
            EXPECT_TRUE(Near(Pixel(dial, x, c.inside), Qt::black, 0)) << Describe(Pixel(dial, x, c.inside));
        EXPECT_TRUE(Clear(dial, c.x, c.clipped));
        EXPECT_TRUE(Clear(dial, c.x, c.beyond));
        EXPECT_TRUE(Clear(dial, c.x - 2, c.inside));
        EXPECT_TRUE(Clear(dial, c.x + 3, c.inside));
    }
}

TEST(RotaryImages, RotaryPenIsSolidOrangeFourPixelsRoundCapsBevelJoins)
{
    const QPen pen = GF::GetRotaryPen();
    EXPECT_EQ(pen.color(), QColor(255, 165, 0));
    EXPECT_EQ(pen.widthF(), 4.0);
    EXPECT_EQ(pen.style(), Qt::SolidLine);
    EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
}

TEST(FaderImages, KnobHasAWhiteGripLineAcrossADarkBody)
{
    // 40 x 8: the grip line lies on y = 4, 3 pixels thick, rows 3 and 4 fully covered.
    const QImage knob = GF::FaderKnob::GetPixmap(QSize(40, 8), QStringLiteral("FADER_STYLE_DEFAULT KNOB"));
    ASSERT_EQ(knob.size(), QSize(40, 8));
    for (int x = 3; x < 37; ++x) {
        EXPECT_EQ(Pixel(knob, x, 3), QColor(Qt::white)) << x;
        EXPECT_EQ(Pixel(knob, x, 4), QColor(Qt::white)) << x;
    }
    EXPECT_TRUE(Clear(knob, 0, 0));
    // A taller knob shows its gradient: black in the middle band, lighter toward the ends.
    const QImage tall = GF::FaderKnob::GetPixmap(QSize(40, 40), QStringLiteral("FADER_STYLE_DEFAULT KNOB"));
    EXPECT_EQ(Pixel(tall, 20, 10), QColor(Qt::black));
    EXPECT_EQ(Pixel(tall, 20, 29), QColor(Qt::black));
    const QColor nearTop = Pixel(tall, 20, 3);
    EXPECT_GT(nearTop.red(), 0);
    EXPECT_LT(nearTop.red(), 0x37);
    // The #666666 outline, 2 pixels wide on the rounded rectangle (1, 1, 38, 38).
    EXPECT_TRUE(Near(Pixel(tall, 1, 20), QColor(0x66, 0x66, 0x66), 1)) << Describe(Pixel(tall, 1, 20));
}

TEST(FaderImages, SlotLitUnlessInactiveAndTheDefaultForUnknownStyles)
{
    struct sCase
    {
        const char* id;
        QColor colour;
        bool reported;
    };
    const QColor lit = vntest::OverBlack(QColor(0xff, 0xa5, 0x00, 170));
    const sCase cases[] = {
        {"FADER_STYLE_DEFAULT", lit, false},
        {"FADER_STYLE_DEFAULT INACTIVE", Qt::black, false},
        {"FADER_STYLE_OTHER", lit, true},
        {"FADER_STYLE_OTHER INACTIVE", Qt::black, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.id);
        vntest::cTraceCapture capture;
        const QImage slot = GF::FaderSlot::GetPixmap(QSize(20, 100), QString::fromLatin1(c.id));
        const QString out = capture.Stop();
        EXPECT_EQ(out.contains(QStringLiteral("Unhandled Fader Style: %1").arg(QLatin1String(c.id))), c.reported)
            << out.toStdString();
        ASSERT_EQ(slot.size(), QSize(20, 100));
        // The slot spans x 7..13.
        EXPECT_TRUE(Near(Pixel(slot, 10, 50), c.colour, 1)) << Describe(Pixel(slot, 10, 50));
        EXPECT_TRUE(Near(Pixel(slot, 8, 50), c.colour, 1));
        EXPECT_TRUE(Clear(slot, 6, 50));
        EXPECT_TRUE(Clear(slot, 13, 50));
    }
}

class FaderBackground : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
    }
    void TearDown() override { cFontManager::Cleanup(); }
};

TEST_F(FaderBackground, PlainTracksAreOpaqueBlack)
{
    for (const char* id : {"FADER_STYLE_DEFAULT BACKGROUND", "FADER_STYLE_EDITOR_FADER BACKGROUND",
                           "FADER_STYLE_DEFAULT SCALE**1**x**20** BACKGROUND"}) {
        const QImage track = GF::FaderBackground::GetPixmap(QSize(30, 120), QString::fromLatin1(id));
        ASSERT_EQ(track.size(), QSize(30, 120));
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(track.pixel(x, y), qRgba(0, 0, 0, 255)) << id << " " << x << "," << y;
    }
}

// Margin 21 and height 161 put the marks on pixel centres: major ticks at rows 10, 30, 70 and
// 110, minor ones at 50, 90 and 130. Each major tick starts 5 pixels right of its label (the
// "0" right of itself centred under "10") and ends at 55; minor ticks run between 48 and 12
// pixels right of "-40".
TEST_F(FaderBackground, ScaleTicksLieAtTheMarksOfTheTrack)
{
    const QImage track =
        GF::FaderBackground::GetPixmap(QSize(90, 161), QStringLiteral("FADER_STYLE_EDITOR_FADER SCALE**1**x**21**"));
    ASSERT_EQ(track.size(), QSize(90, 161));
    QFont font = cFontManager::Instance()->ScaledFont(cFontManager::FONT_24);
    font.setPixelSize(32);
    const QFontMetrics metrics(font);
    auto width = [&metrics](const char* text) { return metrics.horizontalAdvance(QString::fromLatin1(text)); };
    struct sTick
    {
        int row;
        int from;
        int to;
    };
    const sTick ticks[] = {
        {10, width("10") + 5, 55},    {30, (width("0") + width("10")) / 2 + 5, 55},
        {70, width("-20") + 5, 55},   {110, width("-40") + 5, 55},
        {50, width("-40") + 12, 48},  {90, width("-40") + 12, 48},
        {130, width("-40") + 12, 48},
    };
    for (const sTick& t : ticks) {
        const int left = std::min(t.from, t.to);
        const int right = std::max(t.from, t.to);
        ASSERT_GE(right - left, 2) << t.row;
        for (int x = left + 1; x < right; ++x)
            EXPECT_EQ(Pixel(track, x, t.row), QColor(Qt::white)) << x << "," << t.row;
        EXPECT_EQ(Pixel(track, right + 2, t.row), QColor(Qt::black)) << t.row;
        EXPECT_EQ(Pixel(track, right + 1, t.row - 1), QColor(Qt::black)) << t.row;
    }
    for (int row : {20, 40, 60, 80, 100, 120, 140, 155})
        EXPECT_EQ(Pixel(track, 60, row), QColor(Qt::black)) << row;
}

// Damaged numbers in the id give a drawn track, never a crash or an absurd font.
TEST_F(FaderBackground, DamagedScaleNumbersAreDrawnSafely)
{
    for (const char* id : {"FADER_STYLE_EDITOR_FADER SCALE**nan**x**inf**", "FADER_STYLE_EDITOR_FADER SCALE**1e300**",
                           "FADER_STYLE_EDITOR_FADER SCALE**-5**x**-1e9**", "FADER_STYLE_EDITOR_FADER SCALE**0.02",
                           "FADER_STYLE_EDITOR_FADER SCALE**1**x**1e9**", "FADER_STYLE_EDITOR_FADER SCALE"}) {
        const QImage track = GF::FaderBackground::GetPixmap(QSize(40, 80), QString::fromLatin1(id));
        ASSERT_EQ(track.size(), QSize(40, 80)) << id;
        EXPECT_EQ(track.pixel(39, 79) | 0x00ffffffu, 0xffffffffu) << id; // opaque
    }
}

TEST(SelectionGlow, RotaryGlowFadesOutwardFromItsFocalCircle)
{
    struct sCase
    {
        QSize size;
        QPoint centre;
        QPoint middle; // about halfway through the fade
        QPoint outside;
    };
    // 100 x 100: focal radius 30, outer radius 50. 30 x 30: the focal radius would be -5, so the
    // fade starts at the centre instead of at a circle that cannot exist.
    const sCase cases[] = {{QSize(100, 100), QPoint(50, 50), QPoint(89, 50), QPoint(2, 2)},
                           {QSize(30, 30), QPoint(15, 15), QPoint(22, 15), QPoint(1, 1)}};
    for (const sCase& c : cases) {
        const QImage glow = GF::SelectionGlow::GetPixmap(c.size, QStringLiteral("GLOW_EFFECT_ROTARY"));
        ASSERT_EQ(glow.size(), c.size);
        const QColor centre = Pixel(glow, c.centre.x(), c.centre.y());
        EXPECT_TRUE(Near(centre, QColor(0xf7, 0xad, 0x34, 175), 12)) << Describe(centre);
        const QColor middle = Pixel(glow, c.middle.x(), c.middle.y());
        EXPECT_GT(middle.alpha(), 25) << Describe(middle);
        EXPECT_LT(middle.alpha(), 110) << Describe(middle);
        EXPECT_TRUE(Clear(glow, c.outside.x(), c.outside.y()));
    }
}

TEST(SelectionGlow, PanWithoutItsPictureAndUnknownStylesGiveATransparentCanvas)
{
    struct sCase
    {
        const char* id;
        bool reported;
    };
    const sCase cases[] = {{"GLOW_EFFECT_PAN", false}, {"GLOW_EFFECT_OTHER", true}, {"", true}};
    for (const sCase& c : cases) {
        vntest::cTraceCapture capture;
        const QImage glow = GF::SelectionGlow::GetPixmap(QSize(24, 16), QString::fromLatin1(c.id));
        const QString out = capture.Stop();
        EXPECT_EQ(out.contains(QStringLiteral("Unkown style \"%1\"").arg(QLatin1String(c.id))), c.reported)
            << out.toStdString();
        ASSERT_EQ(glow.size(), QSize(24, 16)) << c.id;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                ASSERT_TRUE(Clear(glow, x, y)) << c.id;
    }
}

} // namespace

} // namespace FaderRotaryImagesTest
