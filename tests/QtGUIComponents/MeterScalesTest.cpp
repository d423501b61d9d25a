/*
 * Checks the meter scale overlays that the graphics factory draws, pixel by pixel. Most tests ask
 * for an image by size and id, work out with Distance which rows the marks should take, and
 * classify the pixels with Filled and Clear. Distance counts upward from the bottom while image
 * rows count downward, so a mark's row is the height minus the distance. Gains are in steps of
 * 1/256 dB, so -12800 is -50 dB and 3072 is +12 dB. The fixture rebuilds the global font manager
 * around each test, because the height of the number blocks depends on what it has stored.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Common/FontManager.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <vector>

namespace MeterScalesTest {
namespace {

using GF = cBasicGraphicsFactory;
using vntest::MeterId;
using vntest::Pixel;

// True for the half-transparent black of the marks, with alpha from 126 to 130 to absorb rounding
// in the blend. It is not the opposite of Clear: a softened edge pixel is neither, so a test has
// to ask for the one it means.
bool Filled(const QImage& image, int x, int y)
{
    const QColor c = Pixel(image, x, y);
    return std::abs(c.alpha() - 128) <= 2 && c.red() == 0 && c.green() == 0 && c.blue() == 0;
}

bool Clear(const QImage& image, int x, int y)
{
    return Pixel(image, x, y).alpha() == 0;
}

/// The pixel distance of a gain above the bottom, as the scales place their marks.
int Distance(int gain, int bottom, int top, int h)
{
    // For 0 dB on the -12800 to 3072 scale at height 100, s is 100 / 15872 and 12800 * s is 80.6,
    // which rounds to 81 and puts the mark at row 19. The range must rise, since equal ends would
    // divide by zero. roundf takes halves away from zero, so 62.5 becomes 63.
    const float s = float(h) / float(top - bottom);
    return int(std::roundf(float(gain - bottom) * s));
}

/// Scales draw their numbers with the font manager's fonts: a fresh manager for each test.
class MeterScales : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Dropping any manager left by earlier code first means that Init starts with no stored
        // metrics, so BlockHeight and the factory begin from the same state in each test.
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
    }
    void TearDown() override { cFontManager::Cleanup(); }

    /// Height of a number's block: the font's height (ascent + descent + 1 unless stored) + 2.
    static int BlockHeight()
    {
        const cFontManager* fonts = cFontManager::Instance();
        const cFontManager::sFontMetrics stored = fonts->StoredMetrics(cFontManager::FONT_7_BOLD);
        // A height of zero stands for metrics not stored yet; the height is then worked out from
        // the scaled font itself. Expected blocks therefore stay right whichever state the manager
        // is in.
        if (stored.mHeight != 0)
            return stored.mHeight + 2;
        const QFontMetrics metrics(fonts->ScaledFont(cFontManager::FONT_7_BOLD));
        return metrics.ascent() + metrics.descent() + 1 + 2;
    }
};

// -50 dB to +12 dB over 100 rows, tick lines: the 0 dB band and four ticks, nothing else.
TEST_F(MeterScales, TickLinesAndTheZeroBand)
{
    const QImage scale =
        GF::GetMeterScale(QSize(10, 100), MeterId("METER_STYLE_DEFAULT", -12800, 3072, "_ACTIVE_LINE_SCALE"));
    ASSERT_EQ(scale.size(), QSize(10, 100));
    ASSERT_EQ(scale.format(), QImage::Format_ARGB32);
    // Heights minus distances: +10 dB gives 3, -10 dB gives 35, -20 dB gives 52 and -40 dB gives
    // 84. Rows 18 and 20 are the two lines of the 0 dB band around row 19, where only the
    // outermost columns are filled.
    const std::set<int> fullRows = {3, 18, 20, 35, 52, 84};
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool filled = fullRows.count(y) || (y == 19 && (x == 0 || x == 9));
            ASSERT_EQ(filled ? Filled(scale, x, y) : Clear(scale, x, y), true) << x << "," << y;
        }
    }
}

TEST_F(MeterScales, OnlyMarksInsideTheRange)
{
    struct sCase
    {
        int bottom;
        int top;
        std::set<int> rows;
    };
    // In the first case +10 dB lies at 2560 * 100 / 4096 = 62.5, rounded to 63, hence row 37. In
    // the second, rows 6 to 8 are the 0 dB band and the others are -10, -20, -40 and -60 dB, the
    // last one at 100 - 49 = 51.
    const sCase cases[] = {
        {0, 4096, {37}},                           // no 0 dB band: the bottom is not below 0
        {-32767, 2560, {6, 7, 8, 14, 22, 36, 51}}, // +10 is the top itself: no tick
        {256, 256, {}},                            // a scale that does not rise has no marks
        {4096, 0, {}},
    };
    for (const sCase& c : cases) {
        const QImage scale = GF::GetMeterScale(QSize(4, 100), MeterId("METER_STYLE_DEFAULT", c.bottom, c.top));
        ASSERT_FALSE(scale.isNull());
        for (int y = 0; y < 100; ++y) {
            // Column 0 is enough here, because the ticks span the full width and the middle row of
            // the 0 dB band is filled at its edges.
            const bool anything = !Clear(scale, 0, y);
            EXPECT_EQ(anything, c.rows.count(y) == 1) << c.bottom << ".." << c.top << " row " << y;
        }
    }
}

// One row of the table: the meter name and width to ask for, whether numbers are expected at that
// width, and whether their blocks stand above the line instead of below it.
struct sNumberCase
{
    const char* name;
    int width;
    bool numbers;
    bool inverted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// sNumberCase; without it a failing case would be printed as raw bytes.
void PrintTo(const sNumberCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.width;
}

class MeterScaleNumbers : public MeterScales, public ::testing::WithParamInterface<sNumberCase>
{
};

// Each number sits in a block by its line: below it, or above it for gain reduction.
TEST_P(MeterScaleNumbers, BlocksAndLinesAtTheMarks)
{
    const sNumberCase& c = GetParam();
    const int h = 400;
    const int bottom = -12800;
    const int top = 3072;
    const QImage scale = GF::GetMeterScale(QSize(c.width, h), MeterId(c.name, bottom, top, "_ACTIVE_NUMERICAL_SCALE"));
    ASSERT_FALSE(scale.isNull());
    const int w = c.width;
    const int bh = BlockHeight();
    // Numbers wider than a narrow meter reach its edges, so only wide ones show whole blocks there.
    const bool blocksVisibleAtEdges = w >= 30;
    std::set<int> expectedFilled; // rows filled at both edges
    std::set<int> expectedClear;
    // At height 400 the 0 dB mark falls on row 400 - 323 = 77, so rows 76 and 78 must be filled.
    // The band carries no number and looks the same in every case of the table.
    const int z = h - Distance(0, bottom, top, h);
    expectedFilled.insert({z - 1, z + 1});
    for (int gain : {2560, -2560, -5120, -10240}) {
        const int y0 = h - Distance(gain, bottom, top, h);
        // Without numbers the mark is a lone tick, so only its two neighbouring rows are checked,
        // and they must be empty.
        if (!c.numbers) {
            expectedClear.insert({y0 - 1, y0 + 1});
            continue;
        }
        // From the top down: the line on y0 - 1, an empty row on y0, then bh block rows, then an
        // empty row. For -10 dB y0 is 142, so the line is on row 141 and the block starts on row
        // 143.
        if (!c.inverted) {
            expectedFilled.insert(y0 - 1);
            expectedClear.insert(y0);
            for (int y = y0 + 1; blocksVisibleAtEdges && y <= y0 + bh; ++y)
                expectedFilled.insert(y);
            expectedClear.insert(y0 + bh + 1);
        } else {
            // The mirrored layout: the line moves to y0 itself, the empty row m sits just above
            // it, and the block fills the bh rows above m. For -10 dB the line is on row 142 and
            // the block ends on row 140.
            const int m = y0 - 1;
            expectedFilled.insert(y0);
            expectedClear.insert(m);
            for (int y = m - bh; blocksVisibleAtEdges && y < m; ++y)
                expectedFilled.insert(y);
            expectedClear.insert(m - bh - 1);
        }
    }
    // Blocks above the top mark of a gain-reduction scale run off the image.
    auto onImage = [=](int y) { return 0 <= y && y < h; };
    // Both outer columns are checked, so a line or block that stops short of either side fails.
    for (int y : expectedFilled) {
        if (!onImage(y))
            continue;
        EXPECT_TRUE(Filled(scale, 0, y)) << "row " << y;
        EXPECT_TRUE(Filled(scale, w - 1, y)) << "row " << y;
    }
    for (int y : expectedClear) {
        if (!onImage(y))
            continue;
        EXPECT_TRUE(Clear(scale, 0, y)) << "row " << y;
        EXPECT_TRUE(Clear(scale, w - 1, y)) << "row " << y;
    }
    // -60 dB lies below this scale's bottom: nothing at the very bottom.
    for (int y = h - 20; y < h; ++y)
        EXPECT_TRUE(Clear(scale, 0, y)) << "row " << y;
}

// The pairs of widths straddle the point where numbers give way to plain ticks: 7 against 6 for
// METER_STYLE_DEFAULT and GREY_GR_METER, 5 against 4 for the stereo style. Widths of 30 and above
// also have the block rows checked at the edges.
INSTANTIATE_TEST_SUITE_P(Table, MeterScaleNumbers,
                         ::testing::Values(sNumberCase{"METER_STYLE_DEFAULT", 40, true, false},
                                           sNumberCase{"METER_STYLE_DEFAULT", 7, true, false},
                                           sNumberCase{"METER_STYLE_DEFAULT", 6, false, false},
                                           sNumberCase{"METER_STEREO_STYLE_DEFAULT", 5, true, false},
                                           sNumberCase{"METER_STEREO_STYLE_DEFAULT", 4, false, false},
                                           sNumberCase{"GREY_METER", 30, true, false},
                                           sNumberCase{"GR_METER", 40, true, true},
                                           sNumberCase{"GREY_GR_METER", 7, true, true},
                                           sNumberCase{"GREY_GR_METER", 6, false, true}));

// A block is as tall as the font manager's stored height (plus 2) once one is stored.
TEST_F(MeterScales, BlocksUseTheStoredFontHeight)
{
    // Storing the metrics makes BlockHeight take its first branch, so its result can be compared
    // with the stored height directly.
    const cFontManager::sFontMetrics stored = cFontManager::Instance()->StoreMetrics(cFontManager::FONT_7_BOLD);
    const int bh = stored.mHeight + 2;
    EXPECT_EQ(BlockHeight(), bh);
    QPainterPath path;
    GF::DrawMeterScaleNumber(QSize(40, 200), 100, QStringLiteral("10"), false, path);
    const QImage scale = [&] {
        QImage image(40, 200, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it must be cleared before painting or the Clear
        // checks would read leftovers.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.fillPath(path, QColor(0, 0, 0, 128));
        return image;
    }();
    EXPECT_TRUE(Filled(scale, 0, 99)) << "the line above the number";
    EXPECT_TRUE(Clear(scale, 0, 100));
    EXPECT_TRUE(Filled(scale, 0, 101));
    EXPECT_TRUE(Filled(scale, 0, 100 + bh));
    EXPECT_TRUE(Clear(scale, 0, 101 + bh));
}

// A stereo channel is one half of an overlay drawn at double width, so that a number can run
// across both channels. Left takes columns 0 to 5 and right takes columns 6 to 11 of the 12 pixel
// image.
TEST_F(MeterScales, StereoOverlayIsSplitFromOneOfTwiceTheWidth)
{
    const QString id = MeterId("METER_STEREO_STYLE_DEFAULT", -12800, 3072, "_ACTIVE_NUMERICAL_SCALE");
    const QImage both = GF::GetMeterScale(QSize(12, 400), id);
    const QImage left = GF::GetStereoMeterScale(QSize(6, 400), id + " LEFT ");
    const QImage right = GF::GetStereoMeterScale(QSize(6, 400), id + " RIGHT ");
    ASSERT_EQ(left.size(), QSize(6, 400));
    EXPECT_EQ(left, both.copy(0, 0, 6, 400));
    EXPECT_EQ(right, both.copy(6, 0, 6, 400));
    // Six pixels a channel still gets numbers, drawn at twelve.
    const int y0 = 400 - Distance(-2560, -12800, 3072, 400);
    // y0 is 142: the line above it is looked up at the left edge of the left half and the first
    // block row below it at the right edge of the right half, which are the outer edges of the
    // joined image.
    EXPECT_TRUE(Filled(left, 0, y0 - 1));
    EXPECT_TRUE(Filled(right, 5, y0 + 1));
}

TEST_F(MeterScales, HistogramMarksTenAndTwentyWhateverTheRange)
{
    // With 0 at the bottom, -10 dB lies 63 rows below it, at row 163 of a 100 row image, and -20
    // dB at row 225. They must be dropped, not clamped to the last row.
    const QImage outside = GF::GetMeterScale(QSize(100, 100), MeterId("HISTOGRAM", 0, 4096, "NUMERICAL_SCALE"));
    ASSERT_EQ(outside.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x)
            ASSERT_TRUE(Clear(outside, x, y)) << "the marks fall below the image: " << x << "," << y;
    }

    const QImage inside =
        GF::GetMeterScale(QSize(100, 400), MeterId("GREY_HISTOGRAM", -12800, 3072, "_NUMERICAL_SCALE"));
    // The two lines fall on rows 142 and 206 and are one row thick. Sampling starts at column 16
    // and stays below 84, so nothing is claimed about the margins.
    for (int gain : {-2560, -5120}) {
        const int y0 = 400 - Distance(gain, -12800, 3072, 400);
        for (int x = 16; x < 84; x += 4)
            EXPECT_TRUE(Filled(inside, x, y0)) << "line at " << x << "," << y0;
        EXPECT_TRUE(Clear(inside, 50, y0 - 1));
        EXPECT_TRUE(Clear(inside, 50, y0 + 1));
    }

    // A histogram on a scale that does not rise has nowhere to put them.
    const QImage flat = GF::GetMeterScale(QSize(100, 100), MeterId("HISTOGRAM", 0, 0, "NUMERICAL_SCALE"));
    ASSERT_FALSE(flat.isNull());
    EXPECT_EQ(flat, [] {
        QImage empty(100, 100, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        return empty;
    }());
}

TEST_F(MeterScales, NumbersForNoMeterKindAreReported)
{
    const QString id = MeterId("PEAK_HOLD_METER", 0, 4096, "_ACTIVE_NUMERICAL_SCALE");
    // The capture has to begin before the first request, since the report is written while the
    // factory handles it.
    vntest::cTraceCapture capture;
    // Null means no overlay at all, unlike a scale without marks, which is a valid transparent
    // image.
    EXPECT_TRUE(GF::GetMeterScale(QSize(10, 100), id).isNull());
    EXPECT_TRUE(GF::GetStereoMeterScale(QSize(10, 100), id).isNull());
    // The scaled meter still shows its bar.
    EXPECT_EQ(GF::ScaledMeter::GetPixmap(QSize(10, 100), id), GF::MeterGradient::GetPixmap(QSize(10, 100), id));
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains(
        QStringLiteral(
            "cBasicGraphicsFactory: trying to get a meter scale for an unrecognised/non meter-type widget! %1")
            .arg(id)))
        << out.toStdString();
    // Tick lines are drawn for any name.
    EXPECT_FALSE(GF::GetMeterScale(QSize(10, 100), MeterId("ANYTHING", -12800, 3072)).isNull());
}

// The scaled meters are the bar with the overlay laid over it.
TEST_F(MeterScales, ScaledMetersLayTheScaleOverTheBar)
{
    struct sCase
    {
        bool stereo;
        QString id;
    };
    const sCase cases[] = {
        {false, MeterId("METER_STYLE_DEFAULT", -12800, 3072, "_ACTIVE_LINE_SCALE")},
        {false, MeterId("GR_METER", -5120, 0, "_INACTIVE_NUMERICAL_SCALE")},
        {true, MeterId("METER_STEREO_STYLE_DEFAULT", -12800, 3072, "_ACTIVE_NUMERICAL_SCALE RIGHT ")},
    };
    for (const sCase& c : cases) {
        const QSize size(12, 200);
        const QImage scaled =
            c.stereo ? GF::ScaledStereoMeter::GetPixmap(size, c.id) : GF::ScaledMeter::GetPixmap(size, c.id);
        const QImage bar =
            c.stereo ? GF::StereoMeterGradient::GetPixmap(size, c.id) : GF::MeterGradient::GetPixmap(size, c.id);
        const QImage overlay = c.stereo ? GF::GetStereoMeterScale(size, c.id) : GF::GetMeterScale(size, c.id);
        ASSERT_FALSE(bar.isNull());
        ASSERT_FALSE(overlay.isNull());
        int marked = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QColor under = Pixel(bar, x, y);
                const QColor seen = Pixel(scaled, x, y);
                // Where the overlay is empty the bar must come through unchanged. Where it is
                // filled over an opaque bar pixel, the result may not be brighter; the + 1 allows
                // equality, which a bar pixel that is already black needs. Partly covered pixels
                // are left unchecked.
                if (Clear(overlay, x, y)) {
                    ASSERT_EQ(seen, under) << c.id.toStdString() << " " << x << "," << y;
                } else if (Filled(overlay, x, y) && under.alpha() == 255) {
                    ASSERT_LT(seen.red() + seen.green() + seen.blue(), under.red() + under.green() + under.blue() + 1);
                    ++marked;
                }
            }
        }
        // Guards against an empty pass: if no filled overlay pixel met an opaque bar pixel, the
        // brightness check above would never have run.
        EXPECT_GT(marked, 0) << c.id.toStdString();
    }
}

TEST_F(MeterScales, SeparateScaleLabelsInTheirBands)
{
    const int w = 160;
    const int h = 200;
    const int bottom = -12800;
    const int top = 3072;
    std::vector<std::pair<int, int>> bands;
    for (int gain : {2560, 0, -2560, -5120}) {
        // Each label gets ten rows, from five above its mark to four below. At height 200, 0 dB
        // has distance 161, so its band is rows 34 to 43. There is no band for -40 dB, so a label
        // drawn there would fail.
        const int y = (h - 5) - Distance(gain, bottom, top, h);
        bands.push_back({y, y + 9});
    }
    // Without installed fonts the labels may have no visible glyphs, so the checks that something
    // was drawn apply only when there are some. The position and colour checks hold either way.
    const bool fontsInstalled = !QFontDatabase().families().isEmpty();
    for (bool standsLeft : {true, false}) {
        const QString id = MeterId("METER_SCALE", bottom, top, standsLeft ? " LEFT" : " RIGHT");
        const QImage scale = GF::SeparateMeterScale::GetPixmap(QSize(w, h), id);
        ASSERT_EQ(scale.size(), QSize(w, h));
        int drawn = 0;
        int brightest = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QColor c = Pixel(scale, x, y);
                if (c.alpha() == 0)
                    continue;
                ++drawn;
                bool inBand = false;
                for (const auto& band : bands)
                    inBand = inBand || (band.first <= y && y <= band.second);
                ASSERT_TRUE(inBand) << x << "," << y;
                // White, softened at the glyphs' edges.
                ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
                brightest = std::max(brightest, c.red());
                // Toward the meter: right-aligned when standing left of it.
                ASSERT_EQ(x >= w / 2, standsLeft) << x << "," << y;
            }
        }
        if (fontsInstalled) {
            EXPECT_GT(drawn, 0);
            EXPECT_EQ(brightest, 255);
        }
    }
    const QImage flat = GF::SeparateMeterScale::GetPixmap(QSize(w, h), MeterId("METER_SCALE", 0, 0));
    ASSERT_FALSE(flat.isNull());
    EXPECT_EQ(flat.pixel(0, 0), 0u);
}

// The image-loading thread and the GUI thread draw the same ids at once.
TEST_F(MeterScales, TwoThreadsDrawIdenticalImages)
{
    struct sRequest
    {
        int kind;
        QSize size;
        QString id;
    };
    const std::vector<sRequest> requests = {
        {0, {12, 200}, MeterId("METER_STYLE_DEFAULT", -12800, 3072, "_ACTIVE_NUMERICAL_SCALE")},
        {1, {6, 200}, MeterId("METER_STEREO_STYLE_DEFAULT", -12800, 3072, "_INACTIVE_NUMERICAL_SCALE LEFT ")},
        {2, {40, 200}, MeterId("METER_SCALE", -12800, 3072, " LEFT")},
        {3, {10, 100}, MeterId("SQUARE_THREE_COLOUR_METER", 0, 4096)},
        {0, {100, 400}, MeterId("HISTOGRAM", -12800, 3072, "NUMERICAL_SCALE")},
        {4, {8, 100}, QStringLiteral("background RIGHT ")},
    };
    // Maps a request's kind to the factory type that draws it, so that one list can mix different
    // images; kind 4 falls to the default branch.
    auto draw = [](const sRequest& r) {
        switch (r.kind) {
        case 0: return GF::ScaledMeter::GetPixmap(r.size, r.id);
        case 1: return GF::ScaledStereoMeter::GetPixmap(r.size, r.id);
        case 2: return GF::SeparateMeterScale::GetPixmap(r.size, r.id);
        case 3: return GF::MeterGradient::GetPixmap(r.size, r.id);
        default: return GF::StereoMeterBorderedBackground::GetPixmap(r.size, r.id);
        }
    };
    // Drawn on one thread before the others start, so any difference found later comes from
    // drawing at the same time. The threads only read the shared request list.
    std::vector<QImage> reference;
    for (const sRequest& r : requests)
        reference.push_back(draw(r));
    auto drawAll = [&] {
        std::vector<QImage> images;
        for (int round = 0; round < 3; ++round) {
            for (const sRequest& r : requests)
                images.push_back(draw(r));
        }
        return images;
    };
    // launch::async forces a real thread; the default policy could put the work off until get and
    // nothing would overlap. This thread draws as well before collecting the results, so three run
    // together.
    auto first = std::async(std::launch::async, drawAll);
    auto second = std::async(std::launch::async, drawAll);
    const std::vector<QImage> here = drawAll();
    for (const std::vector<QImage>& images : {first.get(), second.get(), here}) {
        ASSERT_EQ(images.size(), 3 * requests.size());
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(images[i], reference[i % requests.size()]) << "request " << i % requests.size();
    }
}

} // namespace

} // namespace MeterScalesTest
