/*
 * Follows a QML image id to its picture: the provider routes the id to an image class or to a
 * special result, and class images pass through a shared cache keyed by size and id. The dispatch
 * table compares each routed picture with one drawn directly by the class the row names. Further
 * tests call the cache with small classes that count their draws, which makes hits, retries and
 * evictions visible. The last two race threads against the shared instance. Fixture tests start
 * with a new font manager and without a cache, so entry counts can be checked exactly.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Widgets/GraphicsFactoryInterface.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using GF = cBasicGraphicsFactory;
using Cache = cGraphicsFactoryInterface<cBasicGraphicsFactory>;
using Route = cQMLFactoryImageProvider::sRoute;
using vntest::MeterId;

using tDraw = QImage (*)(QSize, QString);

/// Every image class the provider may choose, by name, drawn directly (without the cache).
const std::map<std::string, tDraw>& DirectDraws()
{
    // The keys are the names that a route reports in imageClass. The dispatch test treats a name
    // that is not found here as one of the special results, so a new image class needs an entry
    // here before a row can expect it.
    static const std::map<std::string, tDraw> draws = {
        {"Icon", &GF::Icon::GetPixmap},
        {"Cell", &GF::Cell::GetPixmap},
        {"ListboxSlider", &GF::ListboxSlider::GetPixmap},
        {"MeterBorderedBackground", &GF::MeterBorderedBackground::GetPixmap},
        {"MeterGradient", &GF::MeterGradient::GetPixmap},
        {"ScaledMeter", &GF::ScaledMeter::GetPixmap},
        {"ScaledStereoMeter", &GF::ScaledStereoMeter::GetPixmap},
        {"SeparateMeterScale", &GF::SeparateMeterScale::GetPixmap},
        {"ButtonPixmap", &GF::ButtonPixmap::GetPixmap},
        {"TabBackground", &GF::TabBackground::GetPixmap},
        {"RotaryDial", &GF::RotaryDial::GetPixmap},
        {"Rotary", &GF::Rotary::GetPixmap},
        {"ValueWidgetBase", &GF::ValueWidgetBase::GetPixmap},
        {"Panel", &GF::Panel::GetPixmap},
        {"PanWidgetBase", &GF::PanWidgetBase::GetPixmap},
        {"ListSelectionWidgetHandle", &GF::ListSelectionWidgetHandle::GetPixmap},
        {"ListSelectionWidgetBase", &GF::ListSelectionWidgetBase::GetPixmap},
        {"ListboxItemBackground", &GF::ListboxItemBackground::GetPixmap},
        {"ListboxBackground", &GF::ListboxBackground::GetPixmap},
        {"FaderKnob", &GF::FaderKnob::GetPixmap},
        {"FaderBackground", &GF::FaderBackground::GetPixmap},
        {"EditorArrow", &GF::EditorArrow::GetPixmap},
        {"SelectionGlow", &GF::SelectionGlow::GetPixmap},
        {"LED", &GF::LED::GetPixmap},
        {"RadioButton", &GF::RadioButton::GetPixmap},
        {"ProgressBarBackground", &GF::ProgressBarBackground::GetPixmap},
        {"ProgressBar", &GF::ProgressBar::GetPixmap},
        {"FlickablePagerDot", &GF::FlickablePagerDot::GetPixmap},
    };
    return draws;
}

/// Meter ids read their range from the id, so the rows carry one that the meter classes draw.
const QString kMeterDefault = MeterId("METER_STYLE_DEFAULT", -8000, 2560, "_ACTIVE");

/// The provider and the image classes it reaches draw text: a fresh font manager and an empty
/// cache for each test.
class ImageProvider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleanup has to come before Init, which would otherwise keep an existing manager and its
        // scale. Deleting the cache makes sure that no picture drawn by an earlier test is handed
        // out.
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
        Cache::DeleteInstance();
    }
    void TearDown() override
    {
        Cache::DeleteInstance();
        cFontManager::Cleanup();
    }

    // The provider belongs to one test, but the pictures it caches go to the shared instance. That
    // is why the tests can inspect its effect through Cache::Instance().
    cQMLFactoryImageProvider mProvider;
};

// ---------------------------------------------------------------------------------------------
// The dispatch table

struct sDispatchCase
{
    // Also used as the suffix of the test name, so it must be unique and made of characters
    // GoogleTest accepts there. The test body looks for "TinyMeterToGradient" by this name, so
    // renaming that row changes what is expected of it.
    const char* name;
    QString id;           // as QML passes it
    // QSize(-1, -1) is what an Image without a source size passes on.
    QSize requested;      // the Image's source size
    const char* expected; // image class, or "FLAT_BAR", "NULL_IMAGE", "UNHANDLED"
    QString idPassed;     // what the class receives
    // The slider rows ask for 100 x 100 or -1 x -1 and still expect 40 x 20 here. Like idPassed,
    // this is not read in rows that expect no image class.
    QSize sizePassed;     // what the class is asked for
};

void PrintTo(const sDispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each row runs as a test of its own and so begins with an empty cache, which is what lets the
// body expect exactly one entry, or none.
class ImageProviderDispatch : public ImageProvider, public ::testing::WithParamInterface<sDispatchCase>
{
};

TEST_P(ImageProviderDispatch, ChoosesTheClassPassesTheIdAndSizeAndCachesItsImage)
{
    const sDispatchCase& c = GetParam();
    // Route works on the id without "BI_", while requestImage is given the full id and has to drop
    // the prefix itself: "BI_SLIDER" must be routed and drawn as "SLIDER".
    const QString styleId = c.id.startsWith("BI_") ? c.id.mid(3) : c.id;
    const Route route = cQMLFactoryImageProvider::Route(styleId);
    // Decides how the rest of the row is read: a name found in the map expects a class and a
    // cached picture, any other name expects a special kind that bypasses the cache.
    const auto draw = DirectDraws().find(c.expected);
    if (draw == DirectDraws().end()) {
        const Route::eKind kind = std::string(c.expected) == "FLAT_BAR"     ? Route::FLAT_BAR
                                  : std::string(c.expected) == "NULL_IMAGE" ? Route::NULL_IMAGE
                                                                            : Route::UNHANDLED;
        EXPECT_EQ(route.kind, kind);
        EXPECT_EQ(route.imageClass, nullptr);
    } else {
        ASSERT_EQ(route.kind, Route::IMAGE_CLASS);
        // Compares the characters. A plain equality check on two C strings would compare their
        // addresses.
        EXPECT_STREQ(route.imageClass, c.expected);
        EXPECT_EQ(route.id, c.idPassed);
    }

    vntest::cTraceCapture capture;
    // No row yields 7 x 7, so a size that was not written by the provider shows up as a failure.
    QSize reported(7, 7);
    const QImage image = mProvider.requestImage(c.id, &reported, c.requested);
    QSize reportedAgain(7, 7);
    // The same request again shows whether the picture was kept. Copies of a QImage share a
    // cacheKey as long as they share their pixels, whereas a second drawing gets a new key even if
    // it looks the same.
    const QImage again = mProvider.requestImage(c.id, &reportedAgain, c.requested);
    capture.Stop();

    if (draw != DirectDraws().end()) {
        // The image is what the class draws for the id and size it is given.
        const QImage direct = draw->second(c.sizePassed, c.idPassed);
        EXPECT_EQ(image, direct);
        EXPECT_EQ(reported, image.size());
        EXPECT_EQ(reportedAgain, image.size());
        // Kept under (size passed, id passed); a null image is kept as a null entry, which the
        // second request treats as a miss.
        EXPECT_TRUE(Cache::Instance()->Contains(c.sizePassed, c.idPassed));
        // Two requests leave one entry, so the second one either hit it or, after a null result,
        // stored its result under the same key.
        EXPECT_EQ(Cache::Instance()->CacheSize(), 1);
        // The only row whose class cannot draw its id: the gradient class knows no "TINY_METER".
        const bool drawn = std::string(c.name) != "TinyMeterToGradient";
        ASSERT_EQ(!image.isNull(), drawn);
        if (drawn) {
            EXPECT_EQ(again.cacheKey(), image.cacheKey()) << "the second request draws again";
        } else {
            EXPECT_TRUE(again.isNull());
        }
    } else {
        // Flat bars, null images and unhandled ids never reach the cache.
        EXPECT_EQ(Cache::Instance()->CacheSize(), 0);
        EXPECT_EQ(image.isNull(), std::string(c.expected) == "NULL_IMAGE");
        if (!image.isNull()) {
            // Flat bars and the picture for unhandled ids are painted anew for each request, so
            // the two results do not share their pixels.
            EXPECT_NE(again.cacheKey(), image.cacheKey());
        }
        // A null image has the size 0 x 0, and that is what gets reported. The other special
        // results have the size that was requested.
        EXPECT_EQ(reported, std::string(c.expected) == "NULL_IMAGE" ? QSize(0, 0) : c.requested);
    }
}

const QSize k30x20(30, 20);
const QSize k10x100(10, 100);

// Several rows fix the order in which the ids are matched. "ROTARY_DIAL*DEFAULT" also starts with
// "ROTARY", "PANEL_DEFAULT" with "PAN" and "LIST_SELECTION_HANDLE*DISABLED" with "LIST_SELECTION",
// so the longer word has to be tried first or the wrong class draws the picture. Other rows fix
// what is cut off: the bordered background passes on just the meter id behind its prefix, and a
// button id loses seven characters whatever the seventh is, so "BUTTONXBASIC_RED_RECT_BUTTON"
// arrives as "BASIC_RED_RECT_BUTTON".
INSTANTIATE_TEST_SUITE_P(
    Table, ImageProviderDispatch,
    ::testing::Values(
        sDispatchCase{"Icon", "ICON_HOME", k30x20, "Icon", "ICON_HOME", k30x20},
        sDispatchCase{"StereoCell", "CELL_STEREO_INACTIVE", k30x20, "Cell", "CELL_STEREO_INACTIVE", k30x20},
        sDispatchCase{"Cell", "CELL_ACTIVE", k30x20, "Cell", "CELL_ACTIVE", k30x20},
        // Row 3 comes before the analyser bars.
        sDispatchCase{"CellBeforeFlatBar", "CELL GEQ_RTA", k30x20, "Cell", "CELL GEQ_RTA", k30x20},
        sDispatchCase{"SliderAlways40x20", "SLIDER", QSize(100, 100), "ListboxSlider", "SLIDER", QSize(40, 20)},
        sDispatchCase{"SliderWithoutSourceSize", "BI_SLIDER", QSize(-1, -1), "ListboxSlider", "SLIDER", QSize(40, 20)},
        sDispatchCase{"BorderedBackgroundLosesItsPrefix", "METER_BORDERED_BACKGROUND" + kMeterDefault, k10x100,
                      "MeterBorderedBackground", kMeterDefault, k10x100},
        sDispatchCase{"FlatBar", "GEQ_RTA PEAK", k10x100, "FLAT_BAR", QString(), k10x100},
        sDispatchCase{"TinyMeterToGradient", MeterId("TINY_METER", -8000, 2560), k10x100, "MeterGradient",
                      MeterId("TINY_METER", -8000, 2560), k10x100},
        sDispatchCase{"PeakHoldToGradient", MeterId("PEAK_HOLD_METER", -8000, 2560), k10x100, "MeterGradient",
                      MeterId("PEAK_HOLD_METER", -8000, 2560), k10x100},
        sDispatchCase{"ScaledMeter", kMeterDefault, k10x100, "ScaledMeter", kMeterDefault, k10x100},
        sDispatchCase{"GainReductionScaled", MeterId("GR_METER", -8000, 0), k10x100, "ScaledMeter",
                      MeterId("GR_METER", -8000, 0), k10x100},
        sDispatchCase{"GreyHistogramScaled", MeterId("GREY_HISTOGRAM", -8000, 0), k10x100, "ScaledMeter",
                      MeterId("GREY_HISTOGRAM", -8000, 0), k10x100},
        sDispatchCase{"StereoMeter", MeterId("METER_STEREO_STYLE_DEFAULT", -8000, 2560, " RIGHT "), k10x100,
                      "ScaledStereoMeter", MeterId("METER_STEREO_STYLE_DEFAULT", -8000, 2560, " RIGHT "), k10x100},
        sDispatchCase{"SeparateScale", MeterId("METER_SCALE", -8000, 2560, "LEFT"), QSize(40, 100),
                      "SeparateMeterScale", MeterId("METER_SCALE", -8000, 2560, "LEFT"), QSize(40, 100)},
        sDispatchCase{"ButtonLosesSevenCharacters", "BUTTON_BASIC_RED_RECT_BUTTON *OFF*", QSize(60, 30), "ButtonPixmap",
                      "BASIC_RED_RECT_BUTTON *OFF*", QSize(60, 30)},
        sDispatchCase{"ButtonAnySeventhCharacter", "BUTTONXBASIC_RED_RECT_BUTTON", QSize(60, 30), "ButtonPixmap",
                      "BASIC_RED_RECT_BUTTON", QSize(60, 30)},
        sDispatchCase{"Tab", "TAB_ACTIVE_FREE", k30x20, "TabBackground", "TAB_ACTIVE_FREE", k30x20},
        sDispatchCase{"RotaryDialBeforeRotary", "ROTARY_DIAL*DEFAULT", QSize(40, 40), "RotaryDial",
                      "ROTARY_DIAL*DEFAULT", QSize(40, 40)},
        sDispatchCase{"Rotary", "ROTARY*GLOW*GREY*ON*", QSize(40, 40), "Rotary", "ROTARY*GLOW*GREY*ON*", QSize(40, 40)},
        sDispatchCase{"Value", "VALUE_ACTIVE", k30x20, "ValueWidgetBase", "VALUE_ACTIVE", k30x20},
        sDispatchCase{"PanelBeforePan", "PANEL_DEFAULT", k30x20, "Panel", "PANEL_DEFAULT", k30x20},
        sDispatchCase{"Pan", "PAN_ACTIVE", k30x20, "PanWidgetBase", "PAN_ACTIVE", k30x20},
        sDispatchCase{"HandleBeforeSelection", "LIST_SELECTION_HANDLE*DISABLED", k30x20, "ListSelectionWidgetHandle",
                      "LIST_SELECTION_HANDLE*DISABLED", k30x20},
        sDispatchCase{"Selection", "LIST_SELECTION", k30x20, "ListSelectionWidgetBase", "LIST_SELECTION", k30x20},
        sDispatchCase{"ListItem", "LIST_ITEM_SELECTED", k30x20, "ListboxItemBackground", "LIST_ITEM_SELECTED", k30x20},
        sDispatchCase{"ListBox", "LIST_BOX_BACKGROUND_DEFAULT", k30x20, "ListboxBackground",
                      "LIST_BOX_BACKGROUND_DEFAULT", k30x20},
        sDispatchCase{"NamedIcon", "WHITE_LOCK", k30x20, "Icon", "WHITE_LOCK", k30x20},
        sDispatchCase{"IndicatorIcon", "LISTEN_INDICATOR_ICON", k30x20, "Icon", "LISTEN_INDICATOR_ICON", k30x20},
        sDispatchCase{"FaderKnob", "FADER_STYLE_DEFAULT KNOB", k30x20, "FaderKnob", "FADER_STYLE_DEFAULT KNOB", k30x20},
        sDispatchCase{"FaderBackground", "FADER_STYLE_DEFAULT BACKGROUND", QSize(30, 200), "FaderBackground",
                      "FADER_STYLE_DEFAULT BACKGROUND", QSize(30, 200)},
        sDispatchCase{"FaderNeither", "FADER_STYLE_DEFAULT", k30x20, "NULL_IMAGE", QString(), k30x20},
        sDispatchCase{"EditorArrow", "EDITOR_ARROW_UP_ENABLED", k30x20, "EditorArrow", "EDITOR_ARROW_UP_ENABLED",
                      k30x20},
        sDispatchCase{"Glow", "GLOW_EFFECT_PAN", QSize(40, 40), "SelectionGlow", "GLOW_EFFECT_PAN", QSize(40, 40)},
        sDispatchCase{"LED", "LED RED*ON*", QSize(16, 16), "LED", "LED RED*ON*", QSize(16, 16)},
        sDispatchCase{"RadioButton", "RADIO_BUTTON *OFF*", QSize(16, 16), "RadioButton", "RADIO_BUTTON *OFF*",
                      QSize(16, 16)},
        sDispatchCase{"ProgressBackground", "PROGRESS_BAR_BACKGROUND", k30x20, "ProgressBarBackground",
                      "PROGRESS_BAR_BACKGROUND", k30x20},
        sDispatchCase{"Progress", "PROGRESS_BAR", k30x20, "ProgressBar", "PROGRESS_BAR", k30x20},
        sDispatchCase{"PagerDot", "PAGER_DOT_OFF", QSize(10, 10), "FlickablePagerDot", "PAGER_DOT_OFF", QSize(10, 10)},
        // Case-sensitive: lower case matches no row.
        sDispatchCase{"Unhandled", "panel_default", k30x20, "UNHANDLED", QString(), k30x20}),
    [](const ::testing::TestParamInfo<sDispatchCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Edge cases of the provider

TEST_F(ImageProvider, EmptySourceSizeGivesNullAndLeavesTheReportedSize)
{
    // "PANEL_DEFAULT" can be drawn, so the size alone causes the null image. One side at zero or
    // below is enough, as in -5 x 20. The slider is different: the dispatch table has it drawn at
    // 40 x 20 even for -1 x -1.
    for (const QSize requested : {QSize(0, 10), QSize(10, 0), QSize(-1, -1), QSize(-5, 20)}) {
        QSize reported(7, 7);
        EXPECT_TRUE(mProvider.requestImage("PANEL_DEFAULT", &reported, requested).isNull());
        // The request is turned down before a size is written, unlike a class that fails to draw,
        // for which 0 x 0 is reported.
        EXPECT_EQ(reported, QSize(7, 7));
    }
    EXPECT_EQ(Cache::Instance()->CacheSize(), 0);
}

TEST_F(ImageProvider, UnhandledIdGivesMagentaReportedOnEveryRequest)
{
    for (int request = 0; request < 2; ++request) {
        // Capturing each request separately proves that the message is repeated. Since this
        // picture is not cached, the second request goes through the same path as the first.
        vntest::cTraceCapture capture;
        QSize reported;
        const QImage image = mProvider.requestImage("NO_SUCH_STYLE", &reported, QSize(20, 10));
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains("Unhandled style in cQMLFactoryImageProvider: NO_SUCH_STYLE")) << out.toStdString();
        EXPECT_EQ(reported, QSize(20, 10));
        ASSERT_EQ(image.size(), QSize(20, 10));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 255));
        // The last pixel of a 20 x 10 image. Together with (0, 0) it shows that the fill reaches
        // opposite corners.
        EXPECT_EQ(image.pixel(19, 9), qRgb(255, 0, 255));
    }
    EXPECT_EQ(Cache::Instance()->CacheSize(), 0);
}

TEST_F(ImageProvider, FlatBarsAreFilledByTheirTokens)
{
    // The first id holds both INACTIVE and PEAK and comes out black, so INACTIVE takes precedence.
    // The second shows that GEQ_RTA need not stand at the start of the id, and the third gives the
    // colour used when neither token is present.
    struct
    {
        const char* id;
        QRgb colour;
    } const cases[] = {
        // Transparent filled into a format without alpha stores opaque black.
        {"GEQ_RTA INACTIVE PEAK", qRgb(0, 0, 0)},
        {"BAND GEQ_RTA PEAK", qRgb(255, 0, 0)},
        {"GEQ_RTA", qRgb(0, 255, 0)},
    };
    for (const auto& c : cases) {
        QSize reported;
        const QImage image = mProvider.requestImage(c.id, &reported, QSize(6, 40));
        EXPECT_EQ(reported, QSize(6, 40)) << c.id;
        EXPECT_EQ(image.format(), QImage::Format_RGB32) << c.id;
        EXPECT_EQ(image.pixel(3, 20), c.colour) << c.id;
    }
    EXPECT_EQ(Cache::Instance()->CacheSize(), 0);
}

TEST_F(ImageProvider, BorderedBackgroundSharesItsKeyWithTheScaledMeterFirstDrawnWins)
{
    // Both ids reach the cache as (10 x 100, the meter id): the first one drawn is what both get.
    const QImage background = mProvider.requestImage("METER_BORDERED_BACKGROUND" + kMeterDefault, nullptr, k10x100);
    // The provider removes the prefix before it asks the cache, so this request finds the entry
    // made by the line above although it is routed to another class. Both calls pass a null size
    // pointer, which requestImage has to accept.
    const QImage scaled = mProvider.requestImage(kMeterDefault, nullptr, k10x100);
    EXPECT_EQ(scaled.cacheKey(), background.cacheKey());
    EXPECT_EQ(scaled, GF::MeterBorderedBackground::GetPixmap(k10x100, kMeterDefault));
    // Guards the check above: if both classes drew the same picture, equality with the bordered
    // background would not show which of them had drawn it.
    EXPECT_NE(scaled, GF::ScaledMeter::GetPixmap(k10x100, kMeterDefault));
    EXPECT_EQ(Cache::Instance()->CacheSize(), 1);
}

TEST_F(ImageProvider, OneIdAtTwoSizesIsTwoEntries)
{
    const QImage small = mProvider.requestImage(kMeterDefault, nullptr, QSize(10, 100));
    const QImage large = mProvider.requestImage(kMeterDefault, nullptr, QSize(12, 100));
    EXPECT_EQ(small.size(), QSize(10, 100));
    EXPECT_EQ(large.size(), QSize(12, 100));
    // The size is part of the key, so a width of 12 does not reuse or replace the picture of width
    // 10.
    EXPECT_EQ(Cache::Instance()->CacheSize(), 2);
}

TEST_F(ImageProvider, AnIdTheClassCannotDrawIsDrawnAgainOnEveryRequest)
{
    // "TINY_METER" goes to the gradient class, which knows no such scheme: null, never kept.
    const QString id = MeterId("TINY_METER", -8000, 2560);
    for (int request = 0; request < 2; ++request) {
        vntest::cTraceCapture capture;
        QSize reported(7, 7);
        EXPECT_TRUE(mProvider.requestImage(id, &reported, k10x100).isNull());
        // The class was asked and returned a null image, whose size is 0 x 0. The 7 x 7 set
        // beforehand must be overwritten.
        EXPECT_EQ(reported, QSize(0, 0));
        const QString out = capture.Stop();
        // The message comes from the attempt to draw. Finding it in both rounds shows that a null
        // result does not stop the next request from trying again.
        EXPECT_TRUE(out.contains("trying to get a meter gradient for a non meter-type widget!")) << out.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// The cache itself, with image classes of the test's own that count their draws

/// Draws a solid image on every call after the first nullFirst calls, which give null.
template <int tTag>
struct sCountingClass
{
    // Each tag has counters of its own, so tests that use different tags do not affect each
    // other's counts. Atomic because the threaded test draws from several threads.
    static inline std::atomic<int> sDraws{0};
    // A plain int is enough because Reset writes it before any worker thread starts, and after
    // that it is only read.
    static inline int sNullFirst = 0;
    static QImage GetPixmap(QSize size, QString)
    {
        // fetch_add returns the old value, so n numbers the calls from 1. With sNullFirst = 1 the
        // first call gives null and the second draws. The call is counted before the size is
        // looked at, so a refused size still shows in sDraws.
        const int n = sDraws.fetch_add(1) + 1;
        if (n <= sNullFirst || size.width() <= 0 || size.height() <= 0)
            return QImage();
        QImage image(size, QImage::Format_ARGB32);
        // The red part depends on the tag, 30 for tag 3 and 40 for tag 4, so classes with
        // different tags draw different pictures.
        image.fill(QColor(10 * tTag, 20, 30));
        return image;
    }
    // The counters are static and outlive a test, so a test has to call this before its first
    // request.
    static void Reset(int nullFirst)
    {
        sDraws = 0;
        sNullFirst = nullFirst;
    }
};

TEST_F(ImageProvider, CacheDrawsOncePerKeyAndRetriesNullEntries)
{
    using Counting = sCountingClass<1>;
    Counting::Reset(1);
    Cache* cache = Cache::Instance();
    EXPECT_TRUE(cache->GetImage<Counting>(QSize(4, 4), "A").isNull());
    EXPECT_TRUE(cache->Contains(QSize(4, 4), "A")) << "a null result is kept as a null entry";
    const QImage second = cache->GetImage<Counting>(QSize(4, 4), "A");
    EXPECT_FALSE(second.isNull());
    const QImage third = cache->GetImage<Counting>(QSize(4, 4), "A");
    EXPECT_EQ(third.cacheKey(), second.cacheKey());
    // Call 1 gave null and call 2 drew, while the third request was served from the cache without
    // a call. The retry filled the existing null entry, so there is still just one.
    EXPECT_EQ(Counting::sDraws.load(), 2);
    EXPECT_EQ(cache->CacheSize(), 1);
}

TEST_F(ImageProvider, CacheZeroSizeIsNotDrawnButNegativeIs)
{
    using Counting = sCountingClass<2>;
    Counting::Reset(0);
    Cache* cache = Cache::Instance();
    // A zero width or height is answered by the cache itself: the class is not called and no entry
    // is made.
    EXPECT_TRUE(cache->GetImage<Counting>(QSize(0, 4), "A").isNull());
    EXPECT_TRUE(cache->GetImage<Counting>(QSize(4, 0), "A").isNull());
    EXPECT_EQ(Counting::sDraws.load(), 0);
    EXPECT_EQ(cache->CacheSize(), 0);
    // The cache lets a negative size through to the class. The null image comes from the class's
    // own size check, and the counter proves that the call was made.
    EXPECT_TRUE(cache->GetImage<Counting>(QSize(-1, -1), "A").isNull());
    EXPECT_EQ(Counting::sDraws.load(), 1);
}

TEST_F(ImageProvider, ClassIsNotPartOfTheKey)
{
    sCountingClass<3>::Reset(0);
    sCountingClass<4>::Reset(0);
    Cache* cache = Cache::Instance();
    const QImage first = cache->GetImage<sCountingClass<3>>(QSize(4, 4), "A");
    // Same size and same id as the line above but another class, and the cache hands out the first
    // picture without calling it. Ids therefore have to tell the classes apart wherever pictures
    // must not be mixed.
    const QImage second = cache->GetImage<sCountingClass<4>>(QSize(4, 4), "A");
    EXPECT_EQ(second.cacheKey(), first.cacheKey());
    EXPECT_EQ(sCountingClass<4>::sDraws.load(), 0);
}

TEST_F(ImageProvider, DeleteInstanceDropsTheCache)
{
    sCountingClass<5>::Reset(0);
    Cache::Instance()->GetImage<sCountingClass<5>>(QSize(4, 4), "A");
    Cache::DeleteInstance();
    Cache::DeleteInstance(); // nothing to delete: no effect
    // Instance() builds a new cache after a deletion, so a pointer obtained earlier must not be
    // used any more.
    EXPECT_EQ(Cache::Instance()->CacheSize(), 0);
    Cache::Instance()->GetImage<sCountingClass<5>>(QSize(4, 4), "A");
    // One draw before the deletion and one after it, for the same key.
    EXPECT_EQ(sCountingClass<5>::sDraws.load(), 2);
}

// The cache is bounded by bytes, least recently used out: a window resized edge to edge asks
// for its tab and button faces at every width it passes through, and an unbounded cache kept
// every one of them (gigabytes over a few sweeps).
TEST_F(ImageProvider, CacheEvictsTheLeastRecentlyUsedEntryFirst)
{
    using Counting = sCountingClass<7>;
    Counting::Reset(0);
    Cache* cache = Cache::Instance();
    const QSize size(10, 10);
    // The pixels take 10 x 10 x 4 = 400 bytes and the one-letter id takes 2 as UTF-16, and a fixed
    // overhead is added. All four ids have one letter, so the entries cost the same and the budget
    // set below holds exactly three.
    const qint64 entry = Cache::Cost(cStyleKey(size, "A"), QImage(size, QImage::Format_ARGB32));
    ASSERT_EQ(entry, 10 * 10 * 4 + 2 + Cache::kEntryOverheadBytes);
    cache->SetBudgetBytes(3 * entry);

    // The steps after D depend on the order of use. With D stored, the order from oldest to newest
    // is C, A, D. The hit on C makes it A, D, C, so storing B pushes out A, and storing A again
    // pushes out D, which leaves C, B, A.
    struct
    {
        const char* request;
        bool drawn;       // a miss
        // Written in alphabetical order and not in order of use, because the loop below builds its
        // string by asking for A to D in turn.
        const char* kept; // the entries afterwards
    } const steps[] = {
        {"A", true, "A"},    {"B", true, "AB"},  {"C", true, "ABC"},
        {"A", false, "ABC"}, // a hit: A becomes the most recently used
        {"D", true, "ACD"},  // B was the least recently used
        {"C", false, "ACD"}, {"B", true, "BCD"}, {"A", true, "ABC"},
    };
    int draws = 0;
    int step = 0;
    for (const auto& s : steps) {
        ++step;
        const QImage image = cache->GetImage<Counting>(size, QString::fromLatin1(s.request));
        EXPECT_EQ(image.size(), size) << "step " << step;
        // A running total, so one unexpected hit or miss shows at the step where it happens.
        draws += s.drawn ? 1 : 0;
        EXPECT_EQ(Counting::sDraws.load(), draws) << "step " << step << " " << s.request;
        // This probing relies on Contains not counting as a use. If it did, asking for A, B and C
        // after step 4 would make A the oldest again, and D would push out A instead of B.
        QString kept;
        for (const char* id : {"A", "B", "C", "D"})
            if (cache->Contains(size, QString::fromLatin1(id)))
                kept += QString::fromLatin1(id);
        EXPECT_EQ(kept.toStdString(), std::string(s.kept)) << "step " << step;
        // The byte count has to drop by the full cost of an evicted entry as well as grow by that
        // of a new one, or it would drift away from the entries held.
        EXPECT_EQ(cache->CacheBytes(), kept.size() * entry) << "step " << step;
    }
}

TEST_F(ImageProvider, CacheStaysWithinItsBudgetAndKeepsTheNewestEntries)
{
    using Counting = sCountingClass<8>;
    Counting::Reset(0);
    Cache* cache = Cache::Instance();
    constexpr qint64 kBudget = 100000;
    cache->SetBudgetBytes(kBudget);
    EXPECT_EQ(cache->BudgetBytes(), kBudget);

    // A sweep of widths, as a resized window asks for one tab face at each.
    const QString id = QStringLiteral("TAB_ACTIVE_TOP_EDGE");
    // Each width is a new key and costs width x 20 x 4 bytes plus id and overhead. The pixels of
    // widths 300 to 297 take 95520 bytes, and width 296 would bring them to 119200, so at most
    // four entries can remain.
    for (int width = 1; width <= 300; ++width) {
        cache->GetImage<Counting>(QSize(width, 20), id);
        // Checked after each store, so the budget has to hold throughout the sweep and not just at
        // its end.
        ASSERT_LE(cache->CacheBytes(), kBudget) << "width " << width;
    }
    // What is kept is the newest widths, all of them, and nothing else; the bytes add up.
    qint64 bytes = 0;
    // Walking from the newest width to the oldest, this turns true at the first one missing. A
    // width found after that would have survived one that was used more recently.
    bool gap = false;
    int kept = 0;
    for (int width = 300; width >= 1; --width) {
        const bool contains = cache->Contains(QSize(width, 20), id);
        EXPECT_FALSE(contains && gap) << "width " << width << " kept behind an evicted newer one";
        gap = gap || !contains;
        if (contains) {
            ++kept;
            // An unpainted image of the same size and format is good enough here, since the cost
            // counts bytes and not contents.
            bytes += Cache::Cost(cStyleKey(QSize(width, 20), id), QImage(QSize(width, 20), QImage::Format_ARGB32));
        }
    }
    // With at least two entries the oldest and the newest are different ones, which the checks
    // after the budget cut further down depend on.
    EXPECT_GT(kept, 1);
    EXPECT_EQ(cache->CacheSize(), kept);
    EXPECT_EQ(cache->CacheBytes(), bytes);
    // The kept widths run from 300 down to 300 - kept + 1, so 300 - kept is the newest one
    // evicted. If it still fitted, the cache would have thrown out more than it had to.
    EXPECT_GT(
        bytes + Cache::Cost(cStyleKey(QSize(300 - kept, 20), id), QImage(QSize(300 - kept, 20), QImage::Format_ARGB32)),
        kBudget)
        << "the next older width would not have fitted";

    // An image larger than the whole budget is handed out but not kept, and evicts nothing.
    const QImage huge = cache->GetImage<Counting>(QSize(200, 200), id);
    EXPECT_EQ(huge.size(), QSize(200, 200));
    EXPECT_FALSE(cache->Contains(QSize(200, 200), id));
    EXPECT_EQ(cache->CacheSize(), kept);

    // A smaller budget drops the oldest at once.
    cache->SetBudgetBytes(kBudget / 4);
    EXPECT_LE(cache->CacheBytes(), kBudget / 4);
    EXPECT_TRUE(cache->Contains(QSize(300, 20), id));
    EXPECT_FALSE(cache->Contains(QSize(300 - kept + 1, 20), id));

    // Null entries count too: ids a class cannot draw do not pile up either.
    Counting::Reset(1000000);
    for (int width = 1; width <= 2000; ++width)
        EXPECT_TRUE(cache->GetImage<Counting>(QSize(width, 1), id).isNull());
    EXPECT_LE(cache->CacheBytes(), kBudget / 4);
    // A null entry has no pixels but is still charged for its overhead and its id, so the budget
    // divided by the overhead is an upper limit for their number. Counting pixels alone would let
    // them grow without end.
    EXPECT_LE(cache->CacheSize(), int(kBudget / 4 / Cache::kEntryOverheadBytes));
}

/// Hands out images of the size asked for without painting them: the pixels of the sweep below
/// are never looked at, and painting 2.5 GB would only slow the test.
struct sBlankClass
{
    // Shared by the whole program run, so the test sets it to zero before it starts to count.
    static inline std::atomic<int> sDraws{0};
    static QImage GetPixmap(QSize size, QString)
    {
        ++sDraws;
        // This constructor allocates the pixels without setting them, so their values are
        // undefined and must not be compared.
        return QImage(size, QImage::Format_ARGB32);
    }
};

// The default budget against the case that needed it: tab faces at two pixels per point, 40
// points high, at every width of a 2,000-point sweep (2.5 GB if all were kept).
TEST_F(ImageProvider, DefaultBudgetBoundsAWindowResizeSweep)
{
    using Counting = sBlankClass;
    Counting::sDraws = 0;
    Cache* cache = Cache::Instance();
    EXPECT_EQ(cache->BudgetBytes(), Cache::kDefaultBudgetBytes);
    const QString id = QStringLiteral("TAB_INACTIVE_TOP_EDGE");
    // Steps of two give 2000 different widths, and since each is a new key, each one has to be
    // drawn.
    for (int width = 2; width <= 4000; width += 2)
        cache->GetImage<Counting>(QSize(width, 80), id);
    EXPECT_LE(cache->CacheBytes(), Cache::kDefaultBudgetBytes);
    // Evicting must stop as soon as the new entry fits, so the unused room stays below the cost of
    // one entry. The largest has 4000 x 80 x 4 = 1,280,000 bytes of pixels, and the 1000 leaves
    // space for its id and overhead.
    EXPECT_GE(cache->CacheBytes(), Cache::kDefaultBudgetBytes - 4000 * 80 * 4 - 1000);
    EXPECT_TRUE(cache->Contains(QSize(4000, 80), id));
    EXPECT_FALSE(cache->Contains(QSize(2, 80), id));
    EXPECT_EQ(Counting::sDraws.load(), 2000);
}

TEST(StyleKey, EqualityAndHash)
{
    // Each unequal pair differs in one respect: swapped sides with the same area, a height one
    // larger, or the case of the letters.
    struct
    {
        cStyleKey a;
        cStyleKey b;
        bool equal;
    } const cases[] = {
        {{QSize(10, 20), "STYLE"}, {QSize(10, 20), "STYLE"}, true},
        {{QSize(10, 20), "STYLE"}, {QSize(20, 10), "STYLE"}, false},
        {{QSize(10, 20), "STYLE"}, {QSize(10, 21), "STYLE"}, false},
        {{QSize(10, 20), "STYLE"}, {QSize(10, 20), "style"}, false},
        {{QSize(-1, -1), ""}, {QSize(-1, -1), ""}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.mStyle.toStdString() << " / " << c.b.mStyle.toStdString();
        if (c.equal) {
            // Equal keys must give equal hashes for whatever seed the table uses, or a stored
            // entry would not be found again. Unequal keys are not checked because their hashes
            // may collide.
            EXPECT_EQ(qHash(c.a, 0), qHash(c.b, 0));
            EXPECT_EQ(qHash(c.a, 77), qHash(c.b, 77));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Threads: the QML engine's image thread and widget code on the GUI thread share the cache

TEST_F(ImageProvider, FirstInstanceCallsRacingMakeOneInstance)
{
    // SetUp has deleted the cache, so the threads race to create it and not just to read a
    // pointer. A thread that got an instance of its own would show up as a different address.
    for (Cache* instance : vntest::InstancesFromRacingThreads(&Cache::Instance))
        EXPECT_EQ(instance, Cache::Instance());
}

TEST_F(ImageProvider, ConcurrentRequestsFromSeveralThreadsAndTheGuiThread)
{
    using Counting = sCountingClass<6>;
    Counting::Reset(0);
    // A mix of paths: several cached classes, one id that loses its prefix, a flat bar that
    // bypasses the cache, and the slider with its fixed size.
    const QStringList ids = {kMeterDefault,
                             "METER_BORDERED_BACKGROUND" + MeterId("GR_METER", -8000, 0),
                             MeterId("METER_SCALE", -8000, 2560),
                             "GEQ_RTA PEAK",
                             "PANEL_DEFAULT",
                             "SLIDER"};
    constexpr int kWorkers = 4;
    constexpr int kRounds = 10;
    // Holds the workers back until all of them exist. Otherwise the first could be done before the
    // last has started, and the requests would hardly overlap.
    std::atomic<bool> go{false};
    // The threads only count mismatches, and the check is made once, after they have been joined.
    std::atomic<int> wrongSizes{0};
    auto work = [&] {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            for (const QString& id : ids) {
                QSize reported;
                const QImage image = mProvider.requestImage(id, &reported, QSize(12, 80));
                // Compared with the picture and not with the requested 12 x 80, because the slider
                // comes back as 40 x 20 whatever is asked.
                if (reported != image.size())
                    ++wrongSizes;
            }
            // One key shared by all threads and requested in each round, so the counter tells how
            // often a request missed.
            Cache::Instance()->GetImage<Counting>(QSize(8, 8), "COUNTED");
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
        workers.emplace_back(work);
    go = true;
    work(); // the GUI thread takes part
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(wrongSizes.load(), 0);
    // A thread misses a key at most once: after its own store every lookup hits.
    EXPECT_GE(Counting::sDraws.load(), 1);
    // Several threads may miss the key before the first picture is stored, so the limit is not 1.
    // With four workers and this thread it is 5 draws for 50 requests.
    EXPECT_LE(Counting::sDraws.load(), kWorkers + 1);
    // What the threads left in the cache is what the classes draw.
    EXPECT_EQ(mProvider.requestImage(kMeterDefault, nullptr, QSize(12, 80)),
              GF::ScaledMeter::GetPixmap(QSize(12, 80), kMeterDefault));
    // ids[2] is the meter scale id, which the provider passes on unchanged, so the direct drawing
    // uses the same text.
    EXPECT_EQ(mProvider.requestImage(ids[2], nullptr, QSize(12, 80)),
              GF::SeparateMeterScale::GetPixmap(QSize(12, 80), ids[2]));
}

} // namespace
