/*
 * Exercises a process-wide font manager through its singleton: the table of base fonts, the scaled
 * sizes computed from it, the text styles, the fallback for bad indices and the metrics that are
 * stored on demand. Init builds the manager from the application font and a scale, and Cleanup
 * removes it, so a test first clears what is left and then calls Init itself. One local table of
 * sizes and weights supplies the expected values, indexed by font number, for both the family test
 * and the parameterised scaling test. The closing tests let several threads measure the same fonts
 * and check that using the manager before Init ends the process.
 */
#include "QtGUIComponents/Common/FontManager.h"

#include "tests/support/TestSupport.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <vector>

namespace {

using FM = cFontManager;

/// Every test starts and ends without the program's font manager.
class FontManagerTest : public ::testing::Test
{
protected:
    // Init is ignored while a manager exists, so one left over from another test would keep its
    // old scale and the test would run against the wrong sizes.
    void SetUp() override { FM::Cleanup(); }
    void TearDown() override { FM::Cleanup(); }
};

struct sBaseFont
{
    int pointSize;
    int weight;
};

// The table as the screens were designed with it: normal 50, demi-bold 63, bold 75, black 87.
const sBaseFont kExpectedBaseFonts[FM::kNumberOfFonts] = {
    {6, 50},  {6, 75},  {7, 50},  {7, 75},  {8, 50},  {8, 75},  {8, 63},  {8, 75},  {9, 50},  {9, 75},
    {10, 50}, {10, 75}, {10, 75}, {10, 87}, {11, 50}, {12, 50}, {12, 75}, {12, 87}, {13, 50}, {14, 50},
    {14, 75}, {15, 50}, {16, 50}, {16, 75}, {18, 50}, {20, 50}, {20, 75}, {24, 75}, {24, 50},
};

TEST_F(FontManagerTest, BaseFontsOfTheApplicationFamily)
{
    // Init takes the family from the application font, so an invented one is installed just for
    // that call and the real font is put back before the checks run. The size 17 is in no row of
    // the expected table, which shows that only the family is taken over.
    const QFont saved = QGuiApplication::font();
    QFont appFont(QStringLiteral("VN Test Family"), 17);
    QGuiApplication::setFont(appFont);
    FM::Init(1.0f);
    QGuiApplication::setFont(saved);
    const FM* fonts = FM::Instance();
    for (int i = 0; i < FM::kNumberOfFonts; ++i) {
        SCOPED_TRACE(i);
        const QFont base = fonts->BaseFont(i);
        EXPECT_EQ(base.family(), QStringLiteral("VN Test Family"));
        EXPECT_EQ(base.pointSize(), kExpectedBaseFonts[i].pointSize);
        EXPECT_EQ(base.weight(), kExpectedBaseFonts[i].weight);
        EXPECT_FALSE(base.italic());
        const QFont scaled = fonts->ScaledFont(i);
        EXPECT_EQ(scaled.family(), base.family());
        EXPECT_EQ(scaled.weight(), base.weight());
        EXPECT_EQ(scaled.italic(), base.italic());
        // At scale 1 the rule gives base + 2, so the 6 point entry becomes 8 and the 24 point
        // entry becomes 26.
        EXPECT_EQ(scaled.pointSize(), kExpectedBaseFonts[i].pointSize + 2);
    }
}

struct sScaleCase
{
    float scale;
    int index;
    int pointSize;
};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages in
// place of a dump of the struct's bytes.
void PrintTo(const sScaleCase& c, std::ostream* os)
{
    *os << "scale " << c.scale << ", font " << c.index;
}

class FontManagerScaling : public FontManagerTest, public ::testing::WithParamInterface<sScaleCase>
{
};

// trunc(base x scale + 2), never below 4.
TEST_P(FontManagerScaling, ScaledSize)
{
    const sScaleCase& c = GetParam();
    FM::Init(c.scale);
    EXPECT_EQ(FM::Instance()->ScaledFont(c.index).pointSize(), c.pointSize);
    // The scaled size can be read from the QFont and from the plain field of the entry, and the
    // two must agree. The base font must still give the unscaled size.
    EXPECT_EQ(FM::Instance()->ScaledFontEntry(c.index).mPointSize, c.pointSize);
    EXPECT_EQ(FM::Instance()->BaseFont(c.index).pointSize(), kExpectedBaseFonts[c.index].pointSize);
}

// Scale 0 gives 24 x 0 + 2 = 2 and scale -3 gives 24 x -3 + 2 = -70, both raised to 4. Scale 1e30
// gives a value no int can hold, and converting that would be undefined, so the upper limit has to
// apply before the conversion.
INSTANTIATE_TEST_SUITE_P(Table, FontManagerScaling,
                         ::testing::ValuesIn(std::vector<sScaleCase>{
                             {1.0f, FM::FONT_6, 8},
                             {1.0f, FM::FONT_12, 14},
                             {1.0f, FM::FONT_24, 26},
                             {0.5f, FM::FONT_6, 5}, // 3 + 2
                             {0.5f, FM::FONT_7, 5}, // 5.5 cut to 5
                             {0.5f, FM::FONT_24_BOLD, 14},
                             {1.5f, FM::FONT_7_BOLD, 12}, // 12.5 cut to 12
                             {2.0f, FM::FONT_6, 14},
                             {0.1f, FM::FONT_6, 4}, // 2.6: at least 4
                             {0.0f, FM::FONT_24, 4},
                             {-3.0f, FM::FONT_24, 4},
                             {1e30f, FM::FONT_24, FM::kMaximumPointSize}, // no overflow
                         }));

TEST_F(FontManagerTest, InitOnceCleanupThenInitRebuilds)
{
    FM::Init(1.0f);
    const FM* first = FM::Instance();
    FM::Init(2.0f);
    EXPECT_EQ(FM::Instance(), first);
    EXPECT_EQ(FM::Instance()->Scale(), 1.0f);
    EXPECT_EQ(FM::Instance()->ScaledFont(FM::FONT_6).pointSize(), 8) << "the second Init changes nothing";
    // From here on the pointer in first is stale. The rebuilt manager is recognised by its scale
    // and not by its address, since a new object may land where the old one was.
    FM::Cleanup();
    FM::Cleanup(); // nothing left to delete
    FM::Init(2.0f);
    EXPECT_EQ(FM::Instance()->Scale(), 2.0f);
    EXPECT_EQ(FM::Instance()->ScaledFont(FM::FONT_6).pointSize(), 14);
}

TEST_F(FontManagerTest, TextStylesPairTheScaledTwelvePointFontWithTheirColours)
{
    FM::Init(1.0f);
    const FM* fonts = FM::Instance();
    // Listed in the order of the style index. The loop reads this array without a bounds check, so
    // it needs an entry for each text style.
    const QColor colours[] = {QColor(0xFF, 0xFF, 0xFF), QColor(0x82, 0x82, 0x82), QColor(0, 0, 0)};
    for (int style = 0; style < FM::kNumberOfTextStyles; ++style) {
        EXPECT_EQ(fonts->TextStyleColour(style), colours[style]);
        EXPECT_EQ(fonts->TextStyleFont(style), fonts->ScaledFont(FM::FONT_12));
        EXPECT_EQ(fonts->TextStyleFont(style).pointSize(), 14);
    }
}

TEST_F(FontManagerTest, AnIndexOutsideTheTableIsReportedAndGivesTheFirstEntry)
{
    FM::Init(1.0f);
    const FM* fonts = FM::Instance();
    // Each lookup returns true only if the bad index gave the same answer as entry 0. The metrics
    // lookup compares with 0 because nothing has been measured yet.
    const std::function<bool()> badLookups[] = {
        [&] { return fonts->ScaledFont(FM::kNumberOfFonts) == fonts->ScaledFont(0); },
        [&] { return fonts->BaseFont(-1) == fonts->BaseFont(0); },
        [&] { return fonts->TextStyleColour(3) == fonts->TextStyleColour(0); },
        [&] { return fonts->StoredMetrics(99).mHeight == 0; },
    };
    for (const auto& lookup : badLookups) {
        // A new capture for each lookup means that each bad index has to produce its own message.
        vntest::cTraceCapture capture;
        EXPECT_TRUE(lookup());
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains("in the font manager; using 0")) << out.toStdString();
    }
}

TEST_F(FontManagerTest, MetricsAreZeroUntilStoredThenTheFontsOwn)
{
    FM::Init(1.0f);
    FM* fonts = FM::Instance();
    for (int i = 0; i < FM::kNumberOfFonts; ++i) {
        const FM::sFontMetrics none = fonts->StoredMetrics(i);
        EXPECT_EQ(none.mAscent + none.mDescent + none.mHeight, 0) << i;
    }
    const QFontMetrics expected(fonts->ScaledFont(FM::FONT_7_BOLD));
    const FM::sFontMetrics stored = fonts->StoreMetrics(FM::FONT_7_BOLD);
    EXPECT_EQ(stored.mAscent, expected.ascent());
    EXPECT_EQ(stored.mDescent, expected.descent());
    EXPECT_EQ(stored.mHeight, expected.height());
    EXPECT_GT(stored.mHeight, 0);
    // Reading back through the other accessor shows that the measurement was kept and not merely
    // returned.
    const FM::sFontMetrics again = fonts->StoredMetrics(FM::FONT_7_BOLD);
    EXPECT_EQ(again.mAscent, stored.mAscent);
    EXPECT_EQ(again.mDescent, stored.mDescent);
    EXPECT_EQ(again.mHeight, stored.mHeight);
    EXPECT_EQ(fonts->StoredMetrics(FM::FONT_7).mHeight, 0) << "only the measured font is stored";
    FM::Cleanup();
    FM::Init(1.0f);
    EXPECT_EQ(FM::Instance()->StoredMetrics(FM::FONT_7_BOLD).mHeight, 0) << "a rebuilt manager starts empty";
}

// Drawing on the image-loading thread and the GUI thread measures the same font at once; every
// thread must see one complete set of metrics.
TEST_F(FontManagerTest, ThreadsMeasuringAtOnceAgree)
{
    FM::Init(1.0f);
    FM* fonts = FM::Instance();
    struct sSeen
    {
        std::vector<FM::sFontMetrics> observed; // what the stored metrics looked like on the way
        FM::sFontMetrics stored;
    };
    std::vector<std::future<sSeen>> results;
    for (int t = 0; t < 4; ++t) {
        // The async policy forces a real thread for each task. The default policy may defer the
        // work until get(), and then nothing would run at once.
        results.push_back(std::async(std::launch::async, [fonts] {
            sSeen seen;
            for (int i = 0; i < FM::kNumberOfFonts; ++i) {
                // Read before this thread's own store, so an early read may give zeros and a later
                // one the full set. The values are only collected here and judged once the task
                // has finished.
                seen.observed.push_back(fonts->StoredMetrics(FM::FONT_7_BOLD));
                fonts->StoreMetrics(i);
                (void)fonts->ScaledFont(i).pointSize();
            }
            seen.stored = fonts->StoreMetrics(FM::FONT_7_BOLD);
            return seen;
        }));
    }
    const FM::sFontMetrics mine = fonts->StoreMetrics(FM::FONT_7_BOLD);
    auto same = [](const FM::sFontMetrics& a, const FM::sFontMetrics& b) {
        return a.mAscent == b.mAscent && a.mDescent == b.mDescent && a.mHeight == b.mHeight;
    };
    for (auto& r : results) {
        const sSeen seen = r.get();
        EXPECT_TRUE(same(seen.stored, mine));
        for (const FM::sFontMetrics& m : seen.observed)
            EXPECT_TRUE(same(m, FM::sFontMetrics{}) || same(m, mine)) << "a half-stored set was seen";
    }
}

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the other suites. It does
// not use the fixture, hence its own Cleanup.
TEST(FontManagerDeathTest, InstanceBeforeInitStopsTheProgram)
{
    // This style starts the test program afresh for the child process instead of carrying on from
    // a plain fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FM::Cleanup();
    EXPECT_DEATH(FM::Instance(), "FontManager\\.cpp.*Cannot use fonts before Init in main e\\.g\\. globals");
}

} // namespace
