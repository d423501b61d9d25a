/*
 * Renders a cTextDisplay off screen through CreatePixmap and compares its pixels, size hints and
 * change signals with worked-out values. Image() works without a shown window, so only the tests
 * of painting and of visibility run the event loop, through WaitUntil or processEvents. The
 * counters see the widget from two sides: cCountingDisplay counts images and paints inside it,
 * sVisuals counts the signal a setter emits. Tests that read a counter depend on the order of
 * their calls, since each check covers what has happened since the count was last read or reset.
 */
#include "QtGUIComponents/Widgets/TextDisplay.h"

#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QVariant>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace TextDisplayTest {
namespace {

using vntest::InkBounds;
using vntest::WaitUntil;

// Compared with == against pixels, which takes in the alpha too: a half-transparent red pixel is
// not kRed.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
// The active colour a display has before any setter is called; the drawing test below relies on it
// without setting it.
const QColor kOrange(255, 165, 0);

/// A display that counts the images it builds and the paints it receives.
class cCountingDisplay : public cTextDisplay
{
public:
    using cTextDisplay::cTextDisplay;

    // Raised before the base is called, so a call that yields a null pixmap counts as well, and so
    // does a direct call from a test.
    QPixmap CreatePixmap() override
    {
        ++mImagesMade;
        return cTextDisplay::CreatePixmap();
    }
    // A paint passes through event() before it reaches the paint handler, so it is counted even if
    // the display then draws from an image it already has.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++mPaints;
        return cTextDisplay::event(e);
    }

    int mImagesMade = 0;
    int mPaints = 0;
};

/// Counts UpdateVisuals, the one path from a setter to the screen.
struct sVisuals
{
    explicit sVisuals(cTextDisplay& d)
    {
        // The connection has no receiver object and lasts as long as the display. It holds the
        // address of this counter, so the counter must not be copied or moved, and no setter may
        // run after it is gone.
        QObject::connect(&d, &cTextDisplay::UpdateVisuals, [this] { ++count; });
    }
    // Reading also resets, so each expectation covers only the setters called since the previous
    // Take().
    int Take()
    {
        const int n = count;
        count = 0;
        return n;
    }
    int count = 0;
};

QImage Image(cTextDisplay& display)
{
    // One fixed format with alpha makes the pixel checks independent of how the platform stores a
    // pixmap.
    return display.CreatePixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

/// Pixels that are not fully transparent and are not of one of the given colours.
int OtherPixels(const QImage& image, const std::vector<QColor>& colours)
{
    int others = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Clear pixels are passed over, so a result of 0 does not show that the image is
            // covered; a test that needs this must check it separately.
            if (c.alpha() == 0)
                continue;
            // A pixel blended from two of the given colours equals neither and counts as other, so
            // 0 also proves sharp edges between them.
            bool known = false;
            for (const QColor& colour : colours)
                known = known || c == colour;
            others += known ? 0 : 1;
        }
    return others;
}

using TextDisplay = vntest::cWidgetTest;

TEST_F(TextDisplay, Defaults)
{
    cTextDisplay display;
    EXPECT_TRUE(display.GetText().isEmpty());
    EXPECT_EQ(display.FontStyle(), sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK));
    EXPECT_EQ(display.FontStyle().mColour, kBlack);
    EXPECT_EQ(display.ActiveColour(), kOrange);
    EXPECT_FALSE(display.IsActive());
    EXPECT_EQ(display.Background().alpha(), 0);
    EXPECT_EQ(display.BorderColour().alpha(), 0);
    EXPECT_EQ(display.BorderWidth(), 1);
    EXPECT_EQ(display.CornerRadius(), 0);
    EXPECT_EQ(display.Alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    // The flags are the alignment plus tab expansion, which stays set whatever alignment is
    // chosen.
    EXPECT_EQ(display.AlignmentFlags(), int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextExpandTabs));
    EXPECT_EQ(display.Indent(), -1);
    EXPECT_EQ(display.Margin(), 0);
    EXPECT_EQ(display.TextOrientation(), Qt::Horizontal);
    EXPECT_EQ(display.TextWrapMode(), Qt::TextWordWrap);
    EXPECT_EQ(display.sizePolicy(), QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label));
    EXPECT_FALSE(display.property("Squishable").toBool());
    // With a clear background and border, what lies beneath must still be painted, so the display
    // may not claim to be opaque.
    EXPECT_FALSE(display.testAttribute(Qt::WA_OpaquePaintEvent));

    const sFontStyle big(cFontManager::FONT_20_BOLD, kBlue);
    cTextDisplay styled(QStringLiteral("Gain"), big);
    EXPECT_EQ(styled.property("Text").toString(), QStringLiteral("Gain"));
    EXPECT_EQ(styled.FontStyle(), big);
}

TEST_F(TextDisplay, EmptyTextDrawsOnlyBorderAndBackground)
{
    cTextDisplay display;
    display.resize(60, 24);
    display.SetBackground(kRed);
    display.SetBorderColour(kBlue);
    display.SetBorderWidth(2);
    const QImage image = Image(display);
    ASSERT_EQ(image.size(), QSize(60, 24));
    // A border of 2 in a 60 x 24 image takes columns 0-1 and 58-59 and rows 0-1 and 22-23. So
    // (1,23) is still blue, while (2,2) and (57,21) are the first and last red pixels.
    EXPECT_EQ(image.pixelColor(0, 0), kBlue);
    EXPECT_EQ(image.pixelColor(1, 23), kBlue);
    EXPECT_EQ(image.pixelColor(2, 2), kRed);
    EXPECT_EQ(image.pixelColor(57, 21), kRed);
    EXPECT_EQ(OtherPixels(image, {kRed, kBlue}), 0);
    EXPECT_EQ(InkBounds(image), QRect(0, 0, 60, 24));
}

TEST_F(TextDisplay, DefaultsDrawNothingButTheText)
{
    cTextDisplay display(QStringLiteral("Hi"), sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK));
    display.resize(60, 24);
    QImage image = Image(display);
    const QRect ink = InkBounds(image);
    ASSERT_FALSE(ink.isNull());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // Two short letters in 60 columns must leave more than 5 clear columns on the left and at
    // least 5 on the right, which left-aligned or right-aligned text would not.
    EXPECT_GT(ink.left(), 5) << "centred";
    EXPECT_LT(ink.right(), 55);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() != 0) {
                // Smoothed glyph edges differ in alpha only, so even a partly covered pixel has
                // black channels. The assertion ends the test at the first wrong pixel instead of
                // reporting hundreds.
                ASSERT_TRUE(c.red() == 0 && c.green() == 0 && c.blue() == 0) << x << "," << y;
            }
        }

    // Active: the text in the active colour.
    display.SetActive(true);
    // The comparison includes alpha, so only fully covered pixels count as orange; one is enough,
    // as the number depends on the font.
    image = Image(display);
    int orange = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            orange += image.pixelColor(x, y) == kOrange ? 1 : 0;
    EXPECT_GT(orange, 0);
}

TEST_F(TextDisplay, RoundedCornersLeaveTheCornersClear)
{
    cTextDisplay display;
    display.resize(40, 40);
    display.SetBackground(kRed);
    display.SetCornerRadius(10);
    const QImage image = Image(display);
    // With a radius of 10 the outermost corner pixels lie outside the arc and stay clear, while
    // the centre has the background colour.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(39, 39).alpha(), 0);
    EXPECT_EQ(image.pixelColor(20, 20), kRed);
}

// The text is laid out and drawn once per change, however often the display is painted.
TEST_F(TextDisplay, OneImagePerChange)
{
    QWidget window;
    window.resize(100, 40);
    // The window owns the display and deletes it at the end of the test.
    auto* display =
        new cCountingDisplay(QStringLiteral("Level"), sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK), &window);
    display->setGeometry(0, 0, 80, 24);
    window.show();
    // The first paint comes from the event loop, whereas repaint() below paints before it returns.
    // That gives 1 + 3 = 4 paints; the check allows more because the window system may ask for
    // extra ones.
    ASSERT_TRUE(WaitUntil([display] { return display->mPaints > 0; }));
    EXPECT_EQ(display->mImagesMade, 1);
    for (int i = 0; i < 3; ++i)
        display->repaint();
    EXPECT_GE(display->mPaints, 4);
    EXPECT_EQ(display->mImagesMade, 1);
    EXPECT_FALSE(display->IsImageOutOfDate());

    // Taken before the text changes, so the wait ends only on a paint that follows the change.
    // SetText itself just marks the image as out of date; the second image is made by that paint.
    const int paints = display->mPaints;
    display->SetText(QStringLiteral("Level 2"));
    EXPECT_TRUE(display->IsImageOutOfDate());
    ASSERT_TRUE(WaitUntil([display, paints] { return display->mPaints > paints; }));
    EXPECT_EQ(display->mImagesMade, 2);

    // A 0-high display makes no image and is not painted.
    display->resize(80, 0);
    // Lets any paint caused by the resize arrive before the count is taken, or it would be
    // mistaken for one caused by SetText.
    QCoreApplication::processEvents();
    const int paintsBefore = display->mPaints;
    display->SetText(QStringLiteral("Level 3"));
    QCoreApplication::processEvents();
    EXPECT_EQ(display->mPaints, paintsBefore);
    EXPECT_EQ(display->mImagesMade, 2);
    EXPECT_TRUE(display->IsImageOutOfDate());
    // Must come after the check of mImagesMade, because this direct call goes through the counter
    // too.
    EXPECT_TRUE(display->CreatePixmap().isNull());
}

TEST_F(TextDisplay, SettersReachTheScreenOnlyOnAChange)
{
    cTextDisplay display;
    sVisuals visuals(display);

    display.SetText(QStringLiteral("A"));
    display.SetText(QStringLiteral("A"));
    EXPECT_EQ(visuals.Take(), 2) << "a text is never compared";

    // The default is centred, so this is a real change. The calls after it repeat the value just
    // set or the defaults (border 1, margin 0, inactive) and must stay silent.
    display.SetAlignment(Qt::AlignLeft);
    EXPECT_EQ(visuals.Take(), 1);
    EXPECT_EQ(display.Alignment(), Qt::AlignLeft);
    EXPECT_TRUE(display.AlignmentFlags() & Qt::TextExpandTabs);
    display.SetAlignment(Qt::AlignLeft);
    display.SetBorderWidth(1);
    display.SetMargin(0);
    display.SetActive(false);
    display.SetActiveColour(kBlue); // not active: nothing to redraw
    EXPECT_EQ(visuals.Take(), 0);
    display.SetActive(true);
    display.SetActiveColour(kRed);
    // One signal for becoming active and one because kRed differs from the kBlue that was stored
    // while inactive.
    EXPECT_EQ(visuals.Take(), 2);

    display.SetFontStyle(display.FontStyle());
    EXPECT_EQ(visuals.Take(), 0);
    // Same font, other colour: a redraw is due. The hint is read after this step, so the growth
    // checked below comes from the font alone.
    display.SetFontStyle(sFontStyle(display.FontStyle().mFontIndex, kBlue));
    EXPECT_EQ(visuals.Take(), 1);
    const QSize before = display.sizeHint();
    display.SetFontStyle(sFontStyle(cFontManager::FONT_24_BOLD, kBlue));
    EXPECT_EQ(visuals.Take(), 1);
    EXPECT_GT(display.sizeHint().height(), before.height()) << "a new font remakes the hints";

    // A new wrap mode is drawn at once (it was only stored, leaving the old wrapping on screen).
    display.resize(40, 40);
    display.CreatePixmap();
    display.SetTextWrapMode(Qt::TextSingleLine);
    // The default mode is TextWordWrap, so the first call is a change and the repeated one is not.
    EXPECT_EQ(visuals.Take(), 1);
    EXPECT_TRUE(display.IsImageOutOfDate());
    display.SetTextWrapMode(Qt::TextSingleLine);
    EXPECT_EQ(visuals.Take(), 0);
}

TEST_F(TextDisplay, SizeHintsNeverWrap)
{
    const sFontStyle style = sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK);
    cTextDisplay one(QStringLiteral("X"), style);
    cTextDisplay two(QStringLiteral("First\nSecond"), style);
    const int line = one.sizeHint().height();
    const QFontMetrics metrics(style.Font());
    EXPECT_EQ(line, metrics.height());
    // A width of -1 sets no limit. Two lines need not be exactly twice one line, so 1.5 to 2.5
    // lines are accepted: with a line of 16 the height must lie between 25 and 39.
    const int twoLines = two.SizeForWidth(-1).height();
    EXPECT_GT(twoLines, line * 3 / 2);
    EXPECT_LT(twoLines, line * 5 / 2);
    // The height comes from the line breaks in the text alone, so even a width of 0 gives two
    // lines.
    for (int w : {0, 10, 50, 2000})
        EXPECT_EQ(two.SizeForWidth(w).height(), twoLines) << w;
    EXPECT_EQ(two.sizeHint().height(), two.SizeForWidth(-1).height());
    EXPECT_EQ(two.heightForWidth(30), two.SizeForWidth(30).height());

    const QString longLine = QStringLiteral("A long line of words that would wrap in a narrow label");
    cTextDisplay wide(longLine, style);
    EXPECT_EQ(wide.SizeForWidth(60).height(), line);
    // The box of 2000 x 2000 is wide enough for the text, so the metrics give its full unwrapped
    // width to compare with.
    EXPECT_EQ(wide.sizeHint().width(), metrics.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, longLine).width());
    // The minimum is the full line as well: a layout is not told that the text could be made
    // narrower by wrapping.
    EXPECT_EQ(wide.minimumSizeHint(), QSize(wide.sizeHint().width(), line));

    // Drawn in a narrow display the same line wraps; on one line it does not.
    wide.resize(80, 200);
    // More than two line heights of ink means that at least three lines were drawn, although the
    // hint for the same text is one line.
    EXPECT_GT(InkBounds(Image(wide)).height(), 2 * line);
    wide.SetTextWrapMode(Qt::TextSingleLine);
    EXPECT_LE(InkBounds(Image(wide)).height(), line);
}

TEST_F(TextDisplay, MarginIndentAndMinimumSizeEnterTheHints)
{
    cTextDisplay display(QStringLiteral("Mix"), sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK));
    const QSize plain = display.sizeHint();
    display.SetMargin(3);
    // A margin of 3 counts on both sides: 2 * 3 = 6 in each direction.
    EXPECT_EQ(display.sizeHint(), plain + QSize(6, 6));
    display.SetIndent(5);
    EXPECT_EQ(display.sizeHint(), plain + QSize(6, 6)) << "centred: the indent counts nowhere";
    display.SetAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The indent counts once at each edge the text is aligned to, here left and top: 6 + 5 = 11
    // both ways.
    EXPECT_EQ(display.sizeHint(), plain + QSize(11, 11));
    display.resize(100, 40);
    // Left and top are 3 + 5 = 8; the width is 100 - 3 - 3 - 5 = 89 and the height 40 - 3 - 3 - 5
    // = 29.
    EXPECT_EQ(display.DocumentRect(), QRect(8, 8, 89, 29));

    // Cached per size policy: a minimum width enters once the policy changes.
    display.setMinimumWidth(300);
    // Setting the minimum width does not discard the cached hint, so the old value is still
    // returned; changing the size policy makes it new.
    EXPECT_EQ(display.sizeHint().width(), plain.width() + 11);
    display.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    EXPECT_EQ(display.sizeHint().width(), 300);
    EXPECT_EQ(display.minimumSizeHint().width(), 300);
}

TEST_F(TextDisplay, VerticalTextReadsFromTopToBottom)
{
    const sFontStyle style = sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK);
    cTextDisplay display(QStringLiteral("WWWWW"), style);
    display.SetAlignment(Qt::AlignLeft | Qt::AlignTop);
    display.resize(40, 160);
    // The upright text is the control: it must be wider than high, or the reversed comparison
    // after the turn would prove nothing.
    const QRect horizontal = InkBounds(Image(display));
    EXPECT_GT(horizontal.width(), horizontal.height());

    display.SetTextOrientation(Qt::Vertical);
    const QRect vertical = InkBounds(Image(display));
    ASSERT_FALSE(vertical.isNull());
    // Turned a quarter clockwise: the text starts at the top and its top faces right.
    EXPECT_GT(vertical.height(), vertical.width());
    EXPECT_LT(vertical.top(), 5);
    EXPECT_GT(vertical.right(), 40 - 5);
    // The line takes up one font height from the right edge, with 2 pixels to spare. For a font
    // height of 16, the ink must start right of column 22.
    EXPECT_GT(vertical.left(), 40 - QFontMetrics(style.Font()).height() - 2);
}

struct sOpacityCase
{
    // Becomes the name of the test, so it must be unique and made of letters and digits.
    const char* what;
    QColor background;
    QColor border;
    int borderWidth;
    int radius;
    bool opaque;
};

// Joins the widget fixture with the parameter interface that TEST_P needs for GetParam().
class TextDisplayOpacity : public vntest::cWidgetTest, public ::testing::WithParamInterface<sOpacityCase>
{
};

// Opaque exactly when the image covers every pixel with an opaque colour, so that nothing beneath
// needs painting (the rule tested the border against a blue no display uses).
TEST_P(TextDisplayOpacity, OpaqueExactlyWhenTheImageCoversEveryPixel)
{
    const sOpacityCase& c = GetParam();
    cTextDisplay display;
    display.resize(30, 20);
    display.SetBorderWidth(c.borderWidth);
    display.SetCornerRadius(c.radius);
    display.SetBorderColour(c.border);
    display.SetBackground(c.background);
    // The attribute and, further down, the drawn pixels are held to the same expected value, so
    // the rule and the drawing cannot drift apart unnoticed.
    EXPECT_EQ(display.testAttribute(Qt::WA_OpaquePaintEvent), c.opaque);
    EXPECT_EQ(display.styleSheet(), c.opaque ? QStringLiteral("background-color: rgb(77, 77, 79);") : QString());
    const QImage image = Image(display);
    bool covered = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered = covered && qAlpha(image.pixel(x, y)) == 255;
    EXPECT_EQ(covered, c.opaque);

    // Made transparent again, the display is no longer opaque.
    display.SetBorderColour(Qt::transparent);
    // Both colours are cleared because an opaque border colour alone can cover the image, as one
    // of the cases shows.
    display.SetBackground(Qt::transparent);
    EXPECT_FALSE(display.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(display.styleSheet().isEmpty());
}

const QColor kClear(Qt::transparent);

// The border width decides whether a clear border matters: at width 1 it leaves a clear frame and
// the display is not opaque, at width 0 the red reaches the edges and it is. A radius of 4 leaves
// clear corners even when both colours are opaque.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextDisplayOpacity,
    ::testing::Values(sOpacityCase{"Defaults", kClear, kClear, 1, 0, false},
                      sOpacityCase{"OpaqueBackgroundTransparentBorder", kRed, kClear, 1, 0, false},
                      sOpacityCase{"BorderOfTheBackgroundsColour", kRed, kRed, 1, 0, true},
                      sOpacityCase{"OpaqueBorderOfAnotherColour", kRed, kBlue, 2, 0, true},
                      sOpacityCase{"TransparentBorderWithoutWidth", kRed, kClear, 0, 0, true},
                      sOpacityCase{"RoundedCorners", kRed, kRed, 1, 4, false},
                      // The border colour fills the whole image first: the background blends over it.
                      sOpacityCase{"TranslucentBackgroundOverAnOpaqueBorder", QColor(255, 0, 0, 128), kBlue, 1, 0,
                                   true},
                      sOpacityCase{"TranslucentBackgroundWithoutBorder", QColor(255, 0, 0, 128), kClear, 0, 0, false},
                      sOpacityCase{"TranslucentBorder", kRed, QColor(0, 0, 255, 128), 1, 0, false}),
    [](const ::testing::TestParamInfo<sOpacityCase>& info) { return std::string(info.param.what); });

TEST_F(TextDisplay, ThreadSafeSetVisible)
{
    cTextDisplay display;
    // The thread is joined first, so the request has surely been made. It takes effect only when
    // this thread handles its events, which WaitUntil does and the check in between does not.
    std::thread([&display] { display.ThreadSafeSetVisible(true); }).join();
    EXPECT_FALSE(display.isVisible()) << "queued to the display's own thread";
    EXPECT_TRUE(WaitUntil([&display] { return display.isVisible(); }));
    display.ThreadSafeSetVisible(false);
    EXPECT_TRUE(WaitUntil([&display] { return !display.isVisible(); }));
}

TEST_F(TextDisplay, MeasuresWithTheStylesFont)
{
    const sFontStyle style(cFontManager::FONT_16, kBlack);
    cTextDisplay display(QStringLiteral("-12.5"), style);
    const QFontMetrics metrics(style.Font());
    EXPECT_EQ(display.GetAscent(), metrics.ascent());
    // The font manager keeps its own copy of the metrics; it must agree with what Qt measures for
    // the same font.
    EXPECT_EQ(cFontManager::Instance()->StoredMetrics(cFontManager::FONT_16).mAscent, metrics.ascent());
    // The width is the advance of the text, not the bounding box of its ink, and the height is
    // that of a full line even though digits do not fill it.
    EXPECT_EQ(display.contentSize(), QSize(metrics.horizontalAdvance(QStringLiteral("-12.5")), metrics.height()));
}

} // namespace

} // namespace TextDisplayTest
