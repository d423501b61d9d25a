// The meter bar and the meter widget: the band a level change repaints (and an inverted bar's peak
// line inside it), what the bar paints from its two pictures, levels set from another thread
// reaching the GUI thread with the meter batch, the looks' ids asked of the graphics factory,
// gains turned into lengths, user pictures, and the deletion announcements.
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"
#include "QtGUIComponents/Widgets/BasicMeterWidget.h"
#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "QtGUIComponents/Widgets/MeterWidget.h"

#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace MeterWidgetTest {
namespace {

using vntest::cTraceCapture;
using B = cBasicMeterWidget;
using M = cMeterWidget;
using F = cBasicGraphicsFactory;

// Two pure colours stand for the two pictures, so a painted pixel can be matched exactly and read
// back as a lit or an unlit one.
const QColor kUnlit(0, 0, 255);
const QColor kLit(255, 0, 0);

// Gives a picture of one colour at exactly the size asked, so a bar of that size shows it
// unscaled.
QPixmap Solid(QSize size, const QColor& colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

/// Records the repaint requests of a bar.
struct sRequests
{
    // The lambda keeps the address of this recorder and the connection has no context object, so
    // it lasts as long as the bar. A copy of the recorder would receive nothing, and the bar must
    // not request repaints once the recorder is gone. Without a context object the lambda also
    // runs in whichever thread emits, so a request made off the GUI thread is recorded at once.
    explicit sRequests(B& bar)
    {
        QObject::connect(&bar, &B::UpdateThisRect, [this](QRect r) { mRects.push_back(r); });
    }
    std::vector<QRect> mRects;
};

/// A bar of the size shown on its own, with the start values set before the recording begins.
struct sShownBar
{
    sShownBar(QSize size, B::eAlignment alignment, bool normal)
    {
        mBar.resize(size);
        mBar.SetAlignment(alignment);
        mBar.SetNormalDirection(normal);
        mBar.show();
        // The bar has to be visible before a test goes on, because a hidden bar stores its values
        // without requesting a repaint.
        EXPECT_TRUE(vntest::WaitUntil([this] { return mBar.isVisible(); }));
    }
    B mBar;
};

// ---------------------------------------------------------------------------------------------
// The bar

TEST(MeterBar, StartsSmallDisconnectedAndEmpty)
{
    QWidget parent;
    auto* bar = new B(&parent);
    EXPECT_EQ(bar->parentWidget(), &parent);
    // The bar is 3 wide and 123 high, which gives the two lengths checked below: vertical measures
    // the height, horizontal the width.
    EXPECT_EQ(bar->size(), QSize(3, 123));
    EXPECT_TRUE(bar->IsDisconnected());
    EXPECT_EQ(bar->GetLevel(), 0);
    EXPECT_EQ(bar->GetPeak(), 0);
    EXPECT_TRUE(bar->InactiveImage().isNull());
    EXPECT_TRUE(bar->IsNormalDirection());
    EXPECT_EQ(bar->GetAlignment(), B::eVertical);
    EXPECT_EQ(bar->GetMaxPixels(), 123);
    bar->SetAlignment(B::eHorizontal);
    EXPECT_EQ(bar->GetMaxPixels(), 3);

    bar->MakeOpaque();
    EXPECT_EQ(bar->styleSheet(), QStringLiteral("background-color: rgb(77, 77, 79);"));
    EXPECT_TRUE(bar->testAttribute(Qt::WA_OpaquePaintEvent));

    // The capture spans both the setter and the measuring call, so the report counts whichever of
    // the two makes it.
    cTraceCapture capture;
    bar->SetAlignment(B::eAlignment(7));
    EXPECT_EQ(bar->GetMaxPixels(), 123) << "an unknown alignment measures the height";
    EXPECT_TRUE(capture.Stop().contains("Unhandled Alignment: 7"));
}

// One change of a shown bar: the values it starts from, the values then set, and the single
// rectangle that should be requested.
struct sBandCase
{
    const char* what;
    QSize size;
    // An int rather than the enum, so that a row can carry 7, which is no known alignment.
    int alignment;
    bool normal;
    int fromLevel, fromPeak;
    int level, peak; // peak < 0: the level alone is set
    QRect expected;  // null: no request
    bool report;
};

TEST(MeterBar, ALevelChangeRepaintsTheBandBetweenOldAndNewValues)
{
    // A QRect built from two points includes both corners: corners(0, 50, 3, 70) is 4 wide and 21
    // high.
    const auto corners = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    // The band runs from the lowest to the highest of the old and new levels and peaks, and a
    // vertical bar counts from the bottom. A rise from 30 to 50 in 100 rows gives rows 50 to 70.
    // With the peak alone moving from 40 to 60, the level of 30 still counts, so the band is rows
    // 40 to 70. Going from empty to full ends at row 100, one past the last row. An unknown
    // alignment asks for the whole bar.
    const sBandCase cases[] = {
        {"vertical rise", {4, 100}, B::eVertical, true, 30, 30, 50, -1, corners(0, 50, 3, 70), false},
        {"horizontal fall", {100, 4}, B::eHorizontal, true, 50, 50, 30, -1, corners(30, 0, 50, 3), false},
        {"same level", {4, 100}, B::eVertical, true, 30, 30, 30, -1, QRect(), false},
        {"same level and peak", {4, 100}, B::eVertical, true, 30, 40, 30, 40, QRect(), false},
        {"level and peak", {4, 100}, B::eVertical, true, 30, 40, 50, 45, corners(0, 50, 3, 70), false},
        {"peak alone", {4, 100}, B::eVertical, true, 30, 40, 30, 60, corners(0, 40, 3, 70), false},
        {"empty to full", {4, 100}, B::eVertical, true, 0, 0, 100, -1, corners(0, 0, 3, 100), false},
        {"unknown alignment", {4, 100}, 7, true, 30, 30, 50, -1, corners(0, 0, 3, 99), true},
        // An inverted bar draws its peak line at the peak's distance from the far edge: the band
        // also covers the rows (columns) of the old and new lines, or the old line would stay.
        {"inverted vertical peak", {4, 100}, B::eVertical, false, 10, 30, 20, 25, corners(0, 25, 3, 90), false},
        {"inverted horizontal peak", {100, 4}, B::eHorizontal, false, 10, 30, 20, 25, corners(10, 0, 75, 3), false},
        {"inverted level alone", {4, 100}, B::eVertical, false, 10, 30, 20, -1, corners(0, 30, 3, 90), false},
    };
    for (const sBandCase& c : cases) {
        SCOPED_TRACE(c.what);
        sShownBar shown(c.size, B::eAlignment(c.alignment), c.normal);
        cTraceCapture capture;
        // The start values are set before the recorder is connected, so the repaint they cause is
        // not counted. For an inverted bar they also fix where the old peak line stands: a peak of
        // 30 in 100 rows is row 30, while the values 10 to 30 cover rows 70 to 90, hence the
        // expected band of 25 to 90 once the new peak of 25 is added.
        shown.mBar.SetLevelAndPeakInPixels(c.fromLevel, c.fromPeak);
        sRequests requests(shown.mBar);
        if (c.peak < 0)
            shown.mBar.SetLevelInPixels(c.level);
        else
            shown.mBar.SetLevelAndPeakInPixels(c.level, c.peak);
        const QString out = capture.Stop();
        EXPECT_EQ(shown.mBar.GetLevel(), c.level);
        // Setting the level alone must leave the peak as it was.
        EXPECT_EQ(shown.mBar.GetPeak(), c.peak < 0 ? c.fromPeak : c.peak);
        if (c.expected.isNull()) {
            EXPECT_TRUE(requests.mRects.empty());
        } else {
            // A fatal check, because the next line reads the first element.
            ASSERT_EQ(requests.mRects.size(), 1u);
            EXPECT_EQ(requests.mRects[0], c.expected);
        }
        // Checked in both directions: the rows with a known alignment must not trace the report.
        EXPECT_EQ(out.contains("Unhandled Alignment: 7"), c.report) << out.toStdString();
    }
}

TEST(MeterBar, AHiddenOrFrozenBarStoresWithoutRequesting)
{
    // Each entry silences a bar in a different way. The last one ignores its argument because the
    // flag is static and shared by all bars.
    const std::vector<std::pair<const char*, std::function<void(B&)>>> states = {
        {"hidden", [](B& bar) { bar.hide(); }},
        {"updates disabled", [](B& bar) { bar.setUpdatesEnabled(false); }},
        {"updates off for all bars", [](B&) { B::mAllowUpdates = false; }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.first);
        sShownBar shown({4, 100}, B::eVertical, true);
        state.second(shown.mBar);
        // Connected after the state is applied, so a request caused by the change of state itself
        // would not be counted.
        sRequests requests(shown.mBar);
        shown.mBar.SetLevelInPixels(40);
        shown.mBar.SetLevelAndPeakInPixels(45, 60);
        // The direct call is held back by the same three states as the setters are.
        shown.mBar.CallUpdateRect(QRect(0, 0, 4, 100));
        // The static flag has to be restored before the next round and the next test, or every
        // later bar would stay silent. It is done for all three states, as it changes nothing for
        // the other two.
        B::mAllowUpdates = true;
        EXPECT_EQ(shown.mBar.GetLevel(), 45);
        EXPECT_EQ(shown.mBar.GetPeak(), 60);
        EXPECT_TRUE(requests.mRects.empty());
    }
    // The counterpart: a fresh visible bar does pass the rectangle on, so the empty lists above
    // come from the states and not from a recorder that hears nothing.
    sShownBar shown({4, 100}, B::eVertical, true);
    sRequests requests(shown.mBar);
    shown.mBar.CallUpdateRect(QRect(0, 0, 4, 100));
    // The top is 5 and the bottom 4, so the height is 4 - 5 + 1 = 0.
    shown.mBar.CallUpdateRect(QRect(QPoint(0, 5), QPoint(3, 4)));
    ASSERT_EQ(requests.mRects.size(), 1u) << "an upside-down rectangle is not requested";
    EXPECT_EQ(requests.mRects[0], QRect(0, 0, 4, 100));
}

// One picture of a bar 100 pixels long, described by the stretches that should show the lit
// colour; all other pixels should show the unlit one.
struct sPaintCase
{
    const char* what;
    int alignment;
    bool normal;
    bool disconnected;
    int level, peak;
    // Counted from the top or the left edge, whatever the direction of the bar; a range such as
    // {40, 40} is the peak line, one pixel thick.
    std::vector<std::pair<int, int>> lit; // inclusive ranges along the meter
};

TEST(MeterBar, PaintsTheUnlitAndLitPartsAndThePeakLine)
{
    // Vertical with level 30 and peak 60 lights the bottom rows 70 to 99 and draws the line at 100
    // - 60 = 40. Inverted with level 30, the lit part is the other 70 rows, 0 to 69, and a peak of
    // 80 is drawn at row 80. Horizontal bars mirror this: column 60 for a normal peak of 60, and
    // 100 - 80 = 20 for an inverted peak of 80. A disconnected bar shows neither level nor peak.
    const sPaintCase cases[] = {
        {"vertical", B::eVertical, true, false, 30, 60, {{70, 99}, {40, 40}}},
        {"vertical empty", B::eVertical, true, false, 0, 0, {}},
        {"vertical full", B::eVertical, true, false, 100, 100, {{0, 99}}},
        {"vertical inverted", B::eVertical, false, false, 30, 80, {{0, 69}, {80, 80}}},
        {"horizontal", B::eHorizontal, true, false, 30, 60, {{0, 29}, {60, 60}}},
        {"peak on the level: no line", B::eHorizontal, true, false, 30, 30, {{0, 29}}},
        {"horizontal inverted", B::eHorizontal, false, false, 30, 80, {{30, 99}, {20, 20}}},
        {"disconnected", B::eVertical, true, true, 50, 70, {}},
        {"unknown alignment: no peak line", 7, true, false, 30, 60, {{70, 99}}},
    };
    for (const sPaintCase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool horizontal = c.alignment == B::eHorizontal;
        const QSize size = horizontal ? QSize(100, 4) : QSize(4, 100);
        // The bar is never shown: render() paints a hidden widget into the image as well.
        B bar(nullptr);
        bar.resize(size);
        bar.SetAlignment(B::eAlignment(c.alignment));
        bar.SetNormalDirection(c.normal);
        bar.SetDisconnected(c.disconnected);
        bar.SetImages(Solid(size, kUnlit), Solid(size, kLit));
        bar.SetLevelAndPeakInPixels(c.level, c.peak);
        QImage image(size, QImage::Format_ARGB32);
        // Transparent matches neither colour, so a pixel the bar leaves unpainted reads as '?' and
        // fails the comparison.
        image.fill(Qt::transparent);
        {
            cTraceCapture capture;
            bar.render(&image);
        }
        // Each character is one pixel along the meter, so a failure prints both bars as text and
        // shows where they part.
        std::string expected(100, 'u');
        for (const auto& range : c.lit)
            for (int i = range.first; i <= range.second; ++i)
                expected[size_t(i)] = 'L';
        std::string painted;
        for (int i = 0; i < 100; ++i) {
            // One pixel is read for each step along the meter, at offset 1 across its width of 4.
            const QColor colour = horizontal ? image.pixelColor(i, 1) : image.pixelColor(1, i);
            painted += colour == kLit ? 'L' : colour == kUnlit ? 'u' : '?';
        }
        EXPECT_EQ(painted, expected);
    }
}

// Levels from a meter's thread wait for the meter batch: a burst costs one posted batch, never a
// queued call per value, and the one request that follows covers every value of the burst.
TEST(MeterBar, LevelsFromAnotherThreadRepaintOnceWithTheBatch)
{
    sShownBar shown({4, 100}, B::eVertical, true);
    shown.mBar.SetLevelAndPeakInPixels(50, 50);
    // Delivers whatever earlier values are still waiting, so the recorder and the count of posted
    // batches start from a settled state.
    cMeterBatch::Instance().ShowWaiting();
    sRequests requests(shown.mBar);
    const unsigned long posted = cMeterBatch::Instance().PostedBatches();
    // The loop sends levels 40 to 44 and peaks 58 to 60. Its last round, i = 39, leaves the peak
    // at 60 - 39 % 3 = 60, and the final call sets the level to 20 and keeps that peak.
    std::thread feeder([&shown] {
        for (int i = 0; i < 40; ++i)
            shown.mBar.SetLevelAndPeakInPixels(40 + i % 5, 60 - i % 3);
        shown.mBar.SetLevelInPixels(20);
    });
    // The GUI thread blocks here and runs no events, so the posted batch cannot be delivered
    // before the checks, and the recorder's list is not touched by two threads at once.
    feeder.join();
    EXPECT_TRUE(requests.mRects.empty()) << "nothing is requested off the GUI thread";
    // The 41 calls of the feeder together cost one posted batch.
    EXPECT_EQ(cMeterBatch::Instance().PostedBatches(), posted + 1);
    // Delivers the batch by a direct call, so the test does not depend on the event loop's timing.
    cMeterBatch::Instance().ShowWaiting();
    ASSERT_EQ(requests.mRects.size(), 1u);
    // The lowest value is the final level 20 and the highest the peak 60, which in 100 rows is 100
    // - 60 = 40 to 100 - 20 = 80. The start value of 50 lies within.
    EXPECT_EQ(requests.mRects[0], QRect(QPoint(0, 40), QPoint(3, 80))) << "levels 20 to 60 of the burst";
    EXPECT_EQ(shown.mBar.GetLevel(), 20);
    cMeterBatch::Instance().ShowWaiting();
    EXPECT_EQ(requests.mRects.size(), 1u) << "a batch with nothing new requests nothing";
}

// ---------------------------------------------------------------------------------------------
// The meter widget

class MeterWidget : public vntest::cWidgetTest
{
};

// QImage's comparison fails for differing formats, and a trip through QPixmap may change the
// format, so both sides are converted to a common one first. Two null images compare equal, so
// callers that need a picture must check for one separately.
bool SameImage(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
           b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

using tDraw = QImage (*)(QSize, QString);

TEST_F(MeterWidget, StartsUnsetWithItsBarAndRefusesToScale)
{
    QWidget parent;
    auto* meter = new M(&parent);
    EXPECT_EQ(meter->size(), QSize(5, 125));
    ASSERT_NE(meter->Bar(), nullptr);
    EXPECT_EQ(meter->Bar()->parentWidget(), meter);
    EXPECT_FALSE(meter->IsSetUp());
    // A meter that has been given no value reports -32767, and the Qt property reads the same
    // value as the getter.
    EXPECT_EQ(meter->GetMeterLevelProperty(), -32767);
    EXPECT_EQ(meter->property("MeterLevel").toInt(), -32767);
    EXPECT_EQ(meter->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(meter->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(meter->sizeHint(), QSize(5, 3));
    EXPECT_EQ(meter->minimumSizeHint(), QSize(5, 3));

    // Both calls come before Init(): the channel is stored, as the narrower size hint shows, but
    // the gain range cannot be scaled yet and the message is traced instead.
    cTraceCapture capture;
    meter->SetStereoChannel(M::eLeft);
    meter->SetMinAndMaxGain(-6144, 0);
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("SetScale() on cMeterWidget before Setup() (did you call SetStereo()?)"))
        << out.toStdString();
    EXPECT_EQ(meter->sizeHint(), QSize(2, 3));
    EXPECT_TRUE(meter->Bar()->ActiveImage().isNull()) << "nothing built before Init";
    // The bar still has its own start size at the origin: nothing has fitted it into the widget
    // yet.
    EXPECT_EQ(meter->Bar()->geometry(), QRect(0, 0, 3, 123));

    meter->SetName("Zone Meter");
    EXPECT_EQ(meter->objectName(), QStringLiteral("Zone Meter"));
    EXPECT_EQ(meter->Bar()->objectName(), QStringLiteral("BasicMeterWidget:Zone Meter"));
    meter->SetConnected(true);
    EXPECT_FALSE(meter->Bar()->IsDisconnected());
    meter->SetConnected(false);
    EXPECT_TRUE(meter->Bar()->IsDisconnected());
}

// One look: what is set on the meter, and the bar geometry, picture ids, drawing functions and
// direction it should lead to.
struct sLookCase
{
    const char* what;
    // An int, so that a value outside the enum can be tried.
    int style;
    M::eStereoChannel channel;
    bool toggle;
    short offset;
    QRect bar;
    // The factory's function that draws both bar pictures; called directly, it gives the image to
    // compare with.
    tDraw draw;
    // The part of the id that the active and the inactive picture share; the suffixes below
    // complete it.
    QString text;
    QString activeSuffix, inactiveSuffix;
    tDraw background;
    QString backgroundId;
    bool normal;
    bool nyi;
};

// The bar's pictures are the graphics factory's, of the id and size the look selects, taken
// through the image cache; the widget's background likewise.
TEST_F(MeterWidget, EachLookAsksTheFactoryForItsIds)
{
    // The active suffix comes first, then the inactive one.
    const QString line[] = {QStringLiteral("ACTIVE_LINE_SCALE"), QStringLiteral("INACTIVE_LINE_SCALE")};
    // The widget is 12 by 200, so {1, 1, 10, 198} is a bar inset by one pixel on each side and {0,
    // 0, 12, 200} one without an inset. The offset moves both ends of the range in the id: with
    // 256, -32767 becomes -32511 and 2560 becomes 2816; the grey row with its toggle off keeps the
    // plain range. A stereo channel changes the ids of styles 0 and 1, but style 2 stays mono.
    // Style 20 takes the default ids and traces a report.
    const sLookCase cases[] = {
        {"mono default",
         0,
         M::eMono,
         true,
         0,
         {1, 1, 10, 198},
         &F::ScaledMeter::GetPixmap,
         "METER_STYLE_DEFAULT Mono Min:**-32767** Max:**2560** ",
         line[0],
         line[1],
         &F::MeterBorderedBackground::GetPixmap,
         "METER_STYLE_DEFAULT",
         true,
         false},
        {"left channel",
         0,
         M::eLeft,
         true,
         0,
         {1, 1, 10, 198},
         &F::ScaledStereoMeter::GetPixmap,
         "METER_STEREO_STYLE_DEFAULT LEFT Min:**-32767** Max:**2560** ",
         line[0],
         line[1],
         &F::StereoMeterBorderedBackground::GetPixmap,
         "METER_STEREO_STYLE_DEFAULT LEFT Min:**-32767** Max:**2560** ",
         true,
         false},
        {"right channel",
         1,
         M::eRight,
         true,
         0,
         {1, 1, 10, 198},
         &F::ScaledStereoMeter::GetPixmap,
         "METER_STEREO_STYLE_DEFAULT RIGHT Min:**-32767** Max:**2560** ",
         line[0],
         line[1],
         &F::StereoMeterBorderedBackground::GetPixmap,
         "METER_STEREO_STYLE_DEFAULT RIGHT Min:**-32767** Max:**2560** ",
         true,
         false},
        {"grey gain reduction, no offset",
         2,
         M::eMono,
         false,
         256,
         {1, 1, 10, 198},
         &F::ScaledMeter::GetPixmap,
         "GREY_GR_METER Mono Min:**-32767** Max:**2560** ",
         line[0],
         line[1],
         &F::MeterBorderedBackground::GetPixmap,
         "GREY_GR_METER",
         false,
         false},
        {"gain reduction, offset",
         3,
         M::eMono,
         true,
         256,
         {0, 0, 12, 200},
         &F::ScaledMeter::GetPixmap,
         "GR_METER Mono Min:**-32511** Max:**2816** ",
         line[0],
         line[1],
         &F::MeterBorderedBackground::GetPixmap,
         "GR_METER",
         false,
         false},
        {"gain reduction stays mono",
         2,
         M::eLeft,
         true,
         0,
         {1, 1, 10, 198},
         &F::ScaledMeter::GetPixmap,
         "GR_METER Mono Min:**-32767** Max:**2560** ",
         line[0],
         line[1],
         &F::MeterBorderedBackground::GetPixmap,
         "GR_METER",
         false,
         false},
        {"three colour, no overlay",
         4,
         M::eMono,
         true,
         0,
         {0, 0, 12, 200},
         &F::MeterGradient::GetPixmap,
         "SQUARE_THREE_COLOUR_METER Mono Min:**-32767** Max:**2560** ",
         "ACTIVE",
         "INACTIVE",
         &F::MeterBorderedBackground::GetPixmap,
         "SQUARE_THREE_COLOUR_METER",
         true,
         false},
        {"unknown style",
         20,
         M::eMono,
         true,
         0,
         {0, 0, 12, 200},
         &F::ScaledMeter::GetPixmap,
         "METER_STYLE_DEFAULT Mono Min:**-32767** Max:**2560** ",
         line[0],
         line[1],
         &F::MeterBorderedBackground::GetPixmap,
         "METER_STYLE_DEFAULT",
         true,
         true},
    };
    using tCache = cGraphicsFactoryInterface<cBasicGraphicsFactory>;
    for (const sLookCase& c : cases) {
        SCOPED_TRACE(c.what);
        M meter;
        // The size is set before Init() so that the pictures are built for 12 by 200.
        meter.resize(12, 200);
        cTraceCapture capture;
        meter.Init(-32767, 2560, M::eMeterStyle(c.style), nullptr, c.offset);
        // Channel and toggle are changed after Init(), so the ids checked below come from a
        // rebuild with the new settings.
        meter.SetStereoChannel(c.channel);
        meter.SetDisplayStateToggle(c.toggle);
        const QString out = capture.Stop();
        EXPECT_EQ(out.contains("Meter graphics NYI"), c.nyi) << out.toStdString();
        EXPECT_FALSE(out.contains("before Setup"));
        EXPECT_EQ(meter.Bar()->geometry(), c.bar);
        EXPECT_EQ(meter.Bar()->IsNormalDirection(), c.normal);
        EXPECT_TRUE(meter.Bar()->testAttribute(Qt::WA_OpaquePaintEvent)) << "the factory's bars are opaque";
        const QSize barSize = c.bar.size();
        const QString active = c.text + c.activeSuffix;
        const QString inactive = c.text + c.inactiveSuffix;
        // The cache is shared by all rows, and some ask for the same id and size, such as the
        // background of the first and the last. Finding an id therefore does not tie it to this
        // meter; the image comparisons below do.
        EXPECT_TRUE(tCache::Instance()->Contains(barSize, active)) << active.toStdString();
        EXPECT_TRUE(tCache::Instance()->Contains(barSize, inactive)) << inactive.toStdString();
        EXPECT_TRUE(tCache::Instance()->Contains(QSize(12, 200), c.backgroundId));
        EXPECT_TRUE(SameImage(meter.Bar()->ActiveImage().toImage(), c.draw(barSize, active)));
        EXPECT_TRUE(SameImage(meter.Bar()->InactiveImage().toImage(), c.draw(barSize, inactive)));
        EXPECT_TRUE(SameImage(meter.Background().toImage(), c.background(QSize(12, 200), c.backgroundId)));
        // Needed beside the comparisons, because two null images would count as the same.
        EXPECT_FALSE(meter.Bar()->ActiveImage().isNull());
    }
}

TEST_F(MeterWidget, TheDisplayToggleAndTheOverlaySwitchesRebuildOnlyOnceSetUp)
{
    M meter;
    meter.resize(12, 200);
    int rebuilds = 0;
    // Counts the rebuild requests. Init() does not emit this signal, so the count is still 0 after
    // it.
    QObject::connect(&meter, &M::RequestPixmapUpdate, [&rebuilds] { ++rebuilds; });
    // Set before Init(), the switch is only remembered; the first pictures built by Init() then
    // carry the numerical scale.
    meter.ShowScaleNumbers(true);
    meter.DisableOverlay(false);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_FALSE(meter.HasLineScale());
    EXPECT_TRUE(meter.Bar()->ActiveImage().isNull());

    meter.Init(-6144, 0, M::eStyleDefault, nullptr, 0);
    const QString numbers = QStringLiteral("METER_STYLE_DEFAULT Mono Min:**-6144** Max:**0** ACTIVE_NUMERICAL_SCALE");
    // The size is the widget's 12 by 200 less one pixel of border on each side.
    EXPECT_TRUE(SameImage(meter.Bar()->ActiveImage().toImage(), F::ScaledMeter::GetPixmap(QSize(10, 198), numbers)));
    meter.ShowScaleNumbers(true);
    EXPECT_EQ(rebuilds, 0) << "no change, no rebuild";
    meter.ShowScaleNumbers(false);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(SameImage(meter.Bar()->ActiveImage().toImage(),
                          F::ScaledMeter::GetPixmap(
                              QSize(10, 198), "METER_STYLE_DEFAULT Mono Min:**-6144** Max:**0** ACTIVE_LINE_SCALE")));
    // Without the overlay the picture comes from another drawing function, and its id ends in the
    // plain ACTIVE.
    meter.DisableOverlay(true);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_TRUE(SameImage(
        meter.Bar()->ActiveImage().toImage(),
        F::MeterGradient::GetPixmap(QSize(10, 198), "METER_STYLE_DEFAULT Mono Min:**-6144** Max:**0** ACTIVE")));
    // The toggle is on from the start, so this is no change and causes no rebuild; switching it
    // off below does.
    meter.SetDisplayStateToggle(true);
    EXPECT_EQ(rebuilds, 2);
    meter.SetDisplayStateToggle(false);
    EXPECT_EQ(rebuilds, 3);
}

// Drawn upright at the exchanged size, then turned a quarter clockwise.
TEST_F(MeterWidget, AHorizontalBarTurnsUprightPictures)
{
    M meter;
    meter.resize(200, 10);
    // The alignment is chosen before Init(), so the first pictures are already built for a bar
    // lying on its side.
    meter.SetAlignment(B::eHorizontal);
    meter.Init(-6144, 0, M::eStyleThreeColour, nullptr, 0);
    EXPECT_EQ(meter.Bar()->geometry(), QRect(0, 0, 200, 10));
    const QString id = QStringLiteral("SQUARE_THREE_COLOUR_METER Mono Min:**-6144** Max:**0** ACTIVE");
    // The cache holds the upright picture, with width and height exchanged, and not the turned
    // one.
    EXPECT_TRUE(cGraphicsFactoryInterface<cBasicGraphicsFactory>::Instance()->Contains(QSize(10, 200), id));
    QPixmap expected = QPixmap::fromImage(F::MeterGradient::GetPixmap(QSize(10, 200), id));
    // Turns the pixmap in place, so from here it measures 200 by 10 like the bar.
    cDrawingUtility::RotateByDegrees(expected, 90);
    EXPECT_EQ(meter.Bar()->ActiveImage().size(), QSize(200, 10));
    EXPECT_TRUE(SameImage(meter.Bar()->ActiveImage().toImage(), expected.toImage()));
    // The range of 6144 is spread over the width of 200: -3072 lies halfway, at 100, and -1536 at
    // three quarters, at 150.
    meter.NewMeterValueLog(-3072, -1536);
    EXPECT_EQ(meter.Bar()->GetLevel(), 100);
    EXPECT_EQ(meter.Bar()->GetPeak(), 150);
}

struct sGainCase
{
    short level, peak;
    int levelPixels, peakPixels;
};

TEST_F(MeterWidget, GainsBecomeLengthsOnTheLinearScale)
{
    M meter;
    meter.resize(10, 100);
    // The three colour look has no inset, so the bar gets the full height of 100 and lengths read
    // as percentages of the range.
    meter.Init(-6144, 0, M::eStyleThreeColour, nullptr, 0);
    ASSERT_EQ(meter.Bar()->GetMaxPixels(), 100);
    // The length is (gain - min) * pixels / (max - min), cut to whole pixels and held between 0
    // and the full length. For -4000 that is 2144 * 100 / 6144 = 34.9, giving 34; -1 gives 99 and
    // not 100, and -6143 gives 0. Gains outside the range, such as -7000 or 100, stop at the ends.
    const sGainCase cases[] = {
        {-3072, -3072, 50, 50}, {-6144, -7000, 0, 0}, {0, 100, 100, 100},     {-3072, -1536, 50, 75},
        {-32767, 0, 0, 100},    {-6143, -1, 0, 99},   {-4000, -2000, 34, 67},
    };
    for (const sGainCase& c : cases) {
        meter.NewMeterValueLog(c.level, c.peak);
        EXPECT_EQ(meter.Bar()->GetLevel(), c.levelPixels) << c.level;
        EXPECT_EQ(meter.Bar()->GetPeak(), c.peakPixels) << c.peak;
        // The property returns the gain as it was given, even where the drawn length was limited,
        // as for -32767.
        EXPECT_EQ(meter.property("MeterLevel").toInt(), c.level);
    }
    // A new range applies to the level held.
    meter.NewMeterValueLog(-3072, -3072);
    // The held level of -3072 is now the lower end, so its length becomes 0 without a new value
    // being sent.
    meter.SetMinAndMaxGain(-3072, 3072);
    EXPECT_EQ(meter.Bar()->GetLevel(), 0);
    meter.SetMinAndMaxGain(-9216, 0);
    // 6144 * 100 / 9216 = 66.7, cut to 66; at the height of 200 set below, the same gain gives
    // 133.
    EXPECT_EQ(meter.Bar()->GetLevel(), 66);
    // A resize rescales (a hidden widget hears of its size when shown).
    meter.resize(10, 200);
    meter.show();
    ASSERT_TRUE(vntest::WaitUntil([&meter] { return meter.isVisible(); }));
    EXPECT_EQ(meter.Bar()->GetLevel(), 133);
    // Equal ends: nothing or everything.
    meter.SetMinAndMaxGain(0, 0);
    meter.NewMeterValueLog(-1, 1);
    EXPECT_EQ(meter.Bar()->GetLevel(), 0);
    EXPECT_EQ(meter.Bar()->GetPeak(), 200);
}

TEST_F(MeterWidget, SteppedLevelsShowTheThresholdsReached)
{
    M meter;
    meter.resize(10, 90);
    meter.Init(-6144, 0, M::eStyleThreeColour, nullptr, 0);
    // The three thresholds split the 90 pixels into steps of 30. A gain lights one step for each
    // threshold it reaches, and equality counts: -4096 gives 30 and -2048 gives 60, while -3000
    // stays at 30.
    short thresholds[] = {-4096, -2048, 0};
    meter.SetStepped(3, thresholds, B::eVertical);
    const std::pair<short, int> cases[] = {{-3000, 30}, {0, 90}, {-5000, 0}, {-4096, 30}, {-2048, 60}, {1000, 90}};
    for (const auto& c : cases) {
        meter.NewMeterValueLog(c.first, c.first);
        EXPECT_EQ(meter.Bar()->GetLevel(), c.second) << c.first;
        EXPECT_EQ(meter.Bar()->GetPeak(), 0) << "the peak is not shown";
    }
    // With a count of 0 there is nothing left to reach, so even the lowest gain fills the bar.
    meter.SetStepped(0, nullptr, B::eVertical);
    meter.NewMeterValueLog(-32767, -32767);
    EXPECT_EQ(meter.Bar()->GetLevel(), 90) << "no thresholds: every one is reached";
}

TEST_F(MeterWidget, UserPicturesAreStretchedAndTheAlternativesServeWhileTheToggleIsOff)
{
    // The pictures are 4 by 20 and the widget 20 by 100, so they have to be stretched; a solid
    // colour survives that unchanged and can be checked at a single pixel.
    const auto image = [](QImage::Format format, const QColor& colour) {
        QImage made(4, 20, format);
        made.fill(colour);
        return made;
    };
    // The order is the inactive picture, the active one, then their alternatives for when the
    // toggle is off. The last is left null to show that the active picture then stays in use.
    sMeterWidgetImages opaque{image(QImage::Format_RGB32, kUnlit), image(QImage::Format_RGB32, kLit),
                              image(QImage::Format_RGB32, Qt::green), QImage()};
    M meter;
    meter.resize(20, 100);
    meter.Init(-6144, 0, M::eStyleDefault, &opaque, 0);
    EXPECT_EQ(meter.Border(), 0) << "pictures given: no inset";
    EXPECT_EQ(meter.Bar()->geometry(), QRect(0, 0, 20, 100));
    EXPECT_TRUE(meter.Background().isNull());
    EXPECT_TRUE(meter.Bar()->testAttribute(Qt::WA_OpaquePaintEvent));
    // With no border the opaque bar covers the whole widget, so the widget can be marked opaque
    // too.
    EXPECT_TRUE(meter.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(meter.styleSheet(), QStringLiteral("background-color: rgb(77, 77, 79);"));
    EXPECT_EQ(meter.Bar()->ActiveImage().size(), QSize(20, 100));
    EXPECT_EQ(meter.Bar()->ActiveImage().toImage().pixelColor(10, 50), kLit);
    EXPECT_EQ(meter.Bar()->InactiveImage().toImage().pixelColor(10, 50), kUnlit);
    meter.SetDisplayStateToggle(false);
    EXPECT_EQ(meter.Bar()->InactiveImage().toImage().pixelColor(10, 50), QColor(Qt::green));
    EXPECT_EQ(meter.Bar()->ActiveImage().toImage().pixelColor(10, 50), kLit) << "no alternative: the picture";
    meter.SetDisplayStateToggle(true);
    EXPECT_EQ(meter.Bar()->InactiveImage().toImage().pixelColor(10, 50), kUnlit);

    // The same solid colours in a format with an alpha channel: neither bar nor widget is marked
    // opaque, although no pixel is actually see-through.
    sMeterWidgetImages translucent{image(QImage::Format_ARGB32, kUnlit), image(QImage::Format_ARGB32, kLit), QImage(),
                                   QImage()};
    M clear;
    clear.resize(20, 100);
    clear.Init(-6144, 0, M::eStyleDefault, &translucent, 0);
    EXPECT_FALSE(clear.Bar()->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(clear.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(clear.styleSheet().isEmpty());

    M bordered; // the factory's opaque bars inside a border: the widget draws its background
    bordered.resize(12, 100);
    bordered.Init(-6144, 0, M::eStyleDefault, nullptr, 0);
    EXPECT_TRUE(bordered.Bar()->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(bordered.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(MeterWidget, BallisticsFollowTheLook)
{
    // The range goes past both ends of the styles with an entry of their own, to cover the
    // fallback for unknown values.
    for (int style = -1; style <= 15; ++style) {
        M meter;
        cTraceCapture capture;
        meter.Init(-6144, 0, M::eMeterStyle(style), nullptr, 0);
        // True for -1, 0, 4, 10, 14 and 15; false for 1 to 3, 5 to 9 and 11 to 13.
        const bool expected = style == 0 || style == 4 || style == 10 || style < 1 || style > 13;
        EXPECT_EQ(meter.UseDisplayValueNoBallistics(), expected) << style;
    }
}

TEST_F(MeterWidget, DeletionIsAnnouncedTwice)
{
    int announced = 0;
    // The context object of the connection. It is declared after the counter and outlives the
    // meter, so the connection is still in place while the destructors run.
    QObject watcher;
    auto* meter = new M;
    QObject::connect(meter, &cMeterWidgetBase::AboutToBeDeleted, &watcher, [&announced] { ++announced; });
    // An explicit announcement does not replace those of the destructors: this one makes 1, and
    // deleting the meter adds 2 more.
    meter->SignalDeletion();
    EXPECT_EQ(announced, 1);
    delete meter;
    EXPECT_EQ(announced, 3) << "the widget's destructor and its base's";
}

} // namespace
} // namespace MeterWidgetTest
