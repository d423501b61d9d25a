/*
 * Checks a rotary control by setting positions, reading back angles and geometry, sampling pixels
 * of the grabbed widget and sending it mouse events directly. The pure calculations run as
 * parameter tables on widgets that are not shown; painting and drags first go through Shown, which
 * settles size and visibility. Drag uses Mouse to deliver a press, one move and a release, so its
 * callers see a complete gesture. Each test makes its own widget, but within a test the order of
 * steps counts, because position, connection and suspension carry over from one step to the next.
 */
#include "QtGUIComponents/Widgets/RotaryWidget.h"
#include "QtGUIComponents/Widgets/DrawingUtility.h"

#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The drawn rotary as a user meets it: its angle for a position, its geometry, its pixels in
// both drawing modes and its drags with the mouse.

namespace RotaryWidgetTest {
namespace {

using vntest::cUISettingsScope;
using vntest::WaitUntil;

// The size is set before showing, so the widget appears with it. A failed ASSERT_TRUE leaves only
// this helper, and the calling test goes on. The last call delivers what showing has queued, such
// as resize and paint events, before pixels are read or a drag starts.
void Shown(QWidget& w, int width, int height)
{
    w.resize(width, height);
    w.show();
    ASSERT_TRUE(WaitUntil([&w] { return w.isVisible(); }));
    QCoreApplication::processEvents();
}

void Mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt reports the buttons still held after the event, so a left release carries none, while a
    // press and a dragging move carry the left button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // sendEvent delivers at once and bypasses the event queue, so the caller can check the result
    // in its next statement.
    QMouseEvent event(type, QPointF(p), w.mapToGlobal(p), Qt::LeftButton, held, modifiers);
    QCoreApplication::sendEvent(&w, &event);
}

/// A drag of the rotary by (dx, dy) in one move, from the centre.
void Drag(cRotaryWidget& r, int dx, int dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The start is taken from the widget's size, which must be settled by now. A negative dy goes
    // up, and the end may lie far outside the widget: the events reach it all the same, being sent
    // to it directly.
    const QPoint from(r.width() / 2, r.height() / 2);
    Mouse(r, QEvent::MouseButtonPress, from, modifiers);
    Mouse(r, QEvent::MouseMove, from + QPoint(dx, dy), modifiers);
    Mouse(r, QEvent::MouseButtonRelease, from + QPoint(dx, dy), modifiers);
}

/// White under the shading, against the blue disc.
bool Pointer(QRgb c)
{
    // Shaded white such as (200, 200, 200) passes, while the disc's (0, 0, 255) fails on its red
    // channel alone.
    return qRed(c) > 150 && std::abs(qRed(c) - qBlue(c)) < 60;
}

// Tells the connection ring from its surroundings: (255, 165, 0) passes, white fails on its blue
// channel and blue on its red.
bool Orange(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) > 90 && qBlue(c) < 70;
}

// ---------------------------------------------------------------------------------------------
// Angles

struct sAngleCase
{
    float given;
    float stored;
    // Degrees clockwise from straight down: 45 is down-left, 180 straight up and 315 down-right.
    int angle;
};

class RotaryAngle : public ::testing::TestWithParam<sAngleCase>
{
};

// The travel is 270 degrees in 135 steps, and the angle is 45 plus two for each whole step.
// Position 0.01 makes 1.35 steps, cut to 1, hence 47. The stored position is not rounded to a
// step.
TEST_P(RotaryAngle, WholeStepsOfTwoDegreesFrom45To315)
{
    const sAngleCase& c = GetParam();
    cRotaryWidget rotary;
    EXPECT_EQ(rotary.CurrentAngle(), 45) << "a new rotary points down-left";
    rotary.UpdateToPos(c.given);
    EXPECT_FLOAT_EQ(rotary.CurrentPosition(), c.stored);
    EXPECT_EQ(rotary.CurrentAngle(), c.angle);
}

// Both ends are tried exactly and from outside: 1.5 is held at 1.0 and -0.25 at 0.0.
INSTANTIATE_TEST_SUITE_P(Positions, RotaryAngle,
                         ::testing::Values(sAngleCase{0.0f, 0.0f, 45}, sAngleCase{1.0f, 1.0f, 315},
                                           // 135 steps: 0.5 is step 67, one degree short of straight up.
                                           sAngleCase{0.5f, 0.5f, 179}, sAngleCase{1.5f, 1.0f, 315},
                                           sAngleCase{-0.25f, 0.0f, 45}, sAngleCase{0.01f, 0.01f, 47}));

// A signal comes only when the clamped value differs from the current one. The first 0.25 signals
// and its repeat does not; 1.5 becomes 1.0 and signals, so the 1.0 after it is no change; NaN is
// ignored. Five calls thus leave two signals.
TEST(Rotary, SetCurrentPosSignalsOnlyAChange)
{
    cRotaryWidget rotary;
    std::vector<float> signalled;
    QObject::connect(&rotary, &cUserControl::PositionChanged, [&signalled](float p) { signalled.push_back(p); });
    rotary.SetCurrentPos(0.25f);
    rotary.SetCurrentPos(0.25f);
    rotary.SetCurrentPos(1.5f);
    rotary.SetCurrentPos(1.0f);
    rotary.SetCurrentPos(std::nanf(""));
    EXPECT_EQ(signalled, (std::vector<float>{0.25f, 1.0f}));
    // A driver's move shows without a signal.
    rotary.UpdateToPos(0.5f);
    EXPECT_EQ(signalled.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Geometry and sizes

struct sGeometryCase
{
    int width;
    int height;
    float radius;
    float diameter;
    // Gap between the widget's left edge and the knob's square; y is the same from the top.
    float x;
    float y;
};

class RotaryGeometry : public ::testing::TestWithParam<sGeometryCase>
{
};

// In these cases the radius is four fifths of half the shorter side, rounded, and the offsets
// centre the square: for 100 x 60 the radius is 24, with 50 - 24 = 26 and 30 - 24 = 6.
TEST_P(RotaryGeometry, KnobSquareCentredInTheWidget)
{
    const sGeometryCase& c = GetParam();
    cRotaryWidget rotary;
    rotary.resize(c.width, c.height);
    // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is
    // worked out by this explicit call.
    rotary.UpdateRadius();
    EXPECT_EQ(rotary.Radius(), c.radius);
    EXPECT_EQ(rotary.Diameter(), c.diameter);
    EXPECT_EQ(rotary.XOffset(), c.x);
    EXPECT_EQ(rotary.YOffset(), c.y);
}

// 35 halves to 17, where 13.6 rounds to 14 and leaves an offset of 3. Swapping 100 and 60 swaps
// only the offsets.
INSTANTIATE_TEST_SUITE_P(Sizes, RotaryGeometry,
                         ::testing::Values(sGeometryCase{100, 60, 24, 48, 26, 6}, sGeometryCase{60, 100, 24, 48, 6, 26},
                                           sGeometryCase{81, 81, 32, 64, 8, 8}, sGeometryCase{15, 15, 6, 12, 1, 1},
                                           // Odd sizes halve with integer division.
                                           sGeometryCase{35, 35, 14, 28, 3, 3}));

// Equal minimum and maximum sizes are what pin the widget. Before any standard size is set it may
// grow from 15 x 15; afterwards its policy is Fixed.
TEST(Rotary, StandardSizesAreFixedAndAnUnknownOneIsReported)
{
    cRotaryWidget rotary;
    EXPECT_EQ(rotary.sizeHint(), QSize(15, 15));
    EXPECT_EQ(rotary.minimumSizeHint(), QSize(15, 15));
    EXPECT_EQ(rotary.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    // In the order of the enumerators' values 0 to 4, so reordering the enum needs the same change
    // here.
    const int sizes[] = {80, 56, 40, 35, 20};
    for (int i = 0; i < 5; ++i) {
        rotary.SetStandardSize(cRotaryWidget::eStandardRotarySizes(i));
        EXPECT_EQ(rotary.minimumSize(), QSize(sizes[i], sizes[i]));
        EXPECT_EQ(rotary.maximumSize(), QSize(sizes[i], sizes[i]));
    }
    EXPECT_EQ(rotary.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The capture has to start before the call it watches. Value 5 is one past the sizes above,
    // and the 20 from the last turn of the loop is what must remain.
    vntest::cTraceCapture capture;
    rotary.SetStandardSize(cRotaryWidget::eStandardRotarySizes(5));
    EXPECT_TRUE(capture.Stop().contains(QStringLiteral("SetStandardSize unhandled Size: 5")));
    EXPECT_EQ(rotary.maximumSize(), QSize(20, 20)) << "the size stays";
}

TEST(Rotary, TheZeroMarkRunsFromTheRimToTheEdge)
{
    cRotaryWidget rotary;
    rotary.resize(100, 100);
    rotary.UpdateRadius();
    EXPECT_EQ(rotary.ZeroPointAngle(), 0) << "none until set";
    // The middle of the travel (179 degrees) is drawn one degree short of straight up.
    rotary.SetZeroPoint(0.5f);
    // The mark's angle runs clockwise from the right, a quarter turn on from the knob's own: 179 +
    // 90 = 269, with 270 straight up.
    EXPECT_EQ(rotary.ZeroPointAngle(), 269);
    const QLineF mark = rotary.ZeroPointMark();
    EXPECT_NEAR(mark.y1(), 50.0 - 40.0, 0.01);
    EXPECT_NEAR(mark.y2(), 0.0, 0.01);
    // One degree off the top moves the inner end left by 40 * sin(1 degree), about 0.7, to x =
    // 49.3. The heights change by less than 0.01, so the two checks above still hold.
    EXPECT_NEAR(mark.x1(), 50.0 - 40.0 * std::sin(cDrawingUtility::PI / 180.0), 0.01);
    // Out of range is clamped; the start is down-left on the screen.
    rotary.SetZeroPoint(-3.0f);
    // Position 0.0 is 45 on the knob, and 45 + 90 = 135.
    EXPECT_EQ(rotary.ZeroPointAngle(), 135);
    EXPECT_LT(rotary.ZeroPointMark().x2(), 50.0);
    EXPECT_GT(rotary.ZeroPointMark().y2(), 50.0);
}

// ---------------------------------------------------------------------------------------------
// Arcs

struct sArcCase
{
    cRotaryWidget::eRotaryStyle style;
    float position;
    // Whole degrees counter-clockwise from the right: 90 is the top, 225 the lower left.
    int start;
    // Sixteenths of a degree, the unit QPainter uses for arcs; a negative span runs clockwise.
    int span;
};

class RotaryArc : public ::testing::TestWithParam<sArcCase>
{
};

// The span is the knob angle where the arc starts minus the pointer's angle, times 16. From the
// centre at 0.0 that is (180 - 45) * 16 = 2160, and from the minimum at 1.0 it is (45 - 315) * 16
// = -4320.
TEST_P(RotaryArc, SpansFromItsStartToThePointer)
{
    const sArcCase& c = GetParam();
    cRotaryWidget rotary;
    rotary.SetIndicatorStyle(c.style);
    rotary.UpdateToPos(c.position);
    EXPECT_EQ(rotary.ValueArcShown(), c.style != cRotaryWidget::eNoArc);
    // Without an arc, start and span are not compared, so the zeros in that row go unused.
    if (c.style != cRotaryWidget::eNoArc) {
        EXPECT_EQ(rotary.ArcStartAngle(), c.start);
        EXPECT_EQ(rotary.ArcSpan(), c.span);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, RotaryArc,
                         ::testing::Values(
                             // 0.5 is 179 degrees: one degree counter-clockwise of the top.
                             sArcCase{cRotaryWidget::eArcFromCentre, 0.5f, 90, 16},
                             sArcCase{cRotaryWidget::eArcFromCentre, 0.0f, 90, 135 * 16},
                             sArcCase{cRotaryWidget::eArcFromCentre, 1.0f, 90, -135 * 16},
                             sArcCase{cRotaryWidget::eArcFromMinimum, 0.0f, 225, 0},
                             sArcCase{cRotaryWidget::eArcFromMinimum, 1.0f, 225, -270 * 16},
                             sArcCase{cRotaryWidget::eNoArc, 1.0f, 0, 0}));

// At 0.0 the arc from the minimum has no span, so the sampled pixel shows the bare rim; at 1.0 the
// arc sweeps over the top and green must lead red by more than 100.
TEST(Rotary, TheArcIsDrawnInTheColourUpToThePointer)
{
    cUISettingsScope settings(true);
    cRotaryWidget rotary;
    rotary.SetColour(QColor(0, 255, 0));
    rotary.SetIndicatorStyle(cRotaryWidget::eArcFromMinimum);
    Shown(rotary, 80, 80);
    // The top of the knob's rim: on the arc once the value passes the middle.
    const QPoint top(int(rotary.XOffset() + rotary.Radius()), int(rotary.YOffset()) + 1);
    // At 80 x 80 the radius is 32 and the offsets are 8, so the point is (40, 9). grab paints the
    // widget afresh into a pixmap, so the pixel does not depend on what the screen shows.
    const QRgb before = rotary.grab().toImage().pixel(top);
    rotary.UpdateToPos(1.0f);
    const QRgb after = rotary.grab().toImage().pixel(top);
    EXPECT_GT(qGreen(after), qRed(after) + 100) << std::hex << after;
    EXPECT_LT(qGreen(before), qRed(before) + 100) << std::hex << before;
}

// ---------------------------------------------------------------------------------------------
// Colour mode

TEST(Rotary, TheColourKnobsPointerTurnsAndTheRingShowsAConnection)
{
    cUISettingsScope settings(true);
    cRotaryWidget rotary(cControlData::EXTERNAL_CONTROL_ALLOWED);
    rotary.SetColour(QColor(0, 0, 255));
    Shown(rotary, 100, 100);
    EXPECT_EQ(rotary.PointerLineWidth(), 10.0f);
    // The pointer is white over the blue disc: down-left at 0.0, down-right at 1.0.
    const QPoint belowLeft(50 - 20, 50 + 20);
    // Both points are 20 pixels sideways and down from the centre, about 28 away and so within the
    // radius of 40, on the diagonals where the pointer stands at 45 and 315 degrees.
    const QPoint belowRight(50 + 20, 50 + 20);
    QImage image = rotary.grab().toImage();
    EXPECT_TRUE(Pointer(image.pixel(belowLeft))) << std::hex << image.pixel(belowLeft);
    EXPECT_FALSE(Pointer(image.pixel(belowRight))) << std::hex << image.pixel(belowRight);
    rotary.UpdateToPos(1.0f);
    image = rotary.grab().toImage();
    EXPECT_FALSE(Pointer(image.pixel(belowLeft))) << std::hex << image.pixel(belowLeft);
    EXPECT_TRUE(Pointer(image.pixel(belowRight))) << std::hex << image.pixel(belowRight);

    // The ring lies on the rim's left edge.
    const QPoint rim(int(rotary.XOffset()) + 3, 50);
    // The offset is 10 here, so the point is (13, 50). It is read before, during and after the
    // connection, so a ring that stayed on would fail as well.
    EXPECT_FALSE(Orange(image.pixel(rim)));
    rotary.ConnectedToExternalControl();
    EXPECT_TRUE(Orange(rotary.grab().toImage().pixel(rim))) << std::hex << rotary.grab().toImage().pixel(rim);
    rotary.DisconnectedFromExternalControl();
    EXPECT_FALSE(Orange(rotary.grab().toImage().pixel(rim)));
}

// WA_OpaquePaintEvent tells Qt that the widget paints all its pixels and need not be erased first.
// It has to go again once the background's alpha is below 255, or old contents could show through.
TEST(Rotary, ABackgroundFillsTheWidgetAndAnOpaqueOneMakesItOpaque)
{
    cRotaryWidget rotary;
    rotary.SetBackground(QColor(10, 20, 30));
    EXPECT_TRUE(rotary.testAttribute(Qt::WA_OpaquePaintEvent));
    Shown(rotary, 60, 60);
    // The knob's square starts at 6 in a 60-pixel widget, so (1, 1) shows plain background.
    EXPECT_EQ(rotary.grab().toImage().pixelColor(1, 1), QColor(10, 20, 30));
    rotary.SetBackground(QColor(10, 20, 30, 100));
    EXPECT_FALSE(rotary.testAttribute(Qt::WA_OpaquePaintEvent));
}

// ---------------------------------------------------------------------------------------------
// Image mode

sAffinePotImages TestImages()
{
    // Each layer has a flat colour of its own, so a single sampled pixel tells which layers were
    // painted.
    sAffinePotImages images;
    images.mBackground = QImage(40, 40, QImage::Format_ARGB32);
    images.mBackground.fill(QColor(0, 0, 255));
    images.mConnectedBackground = QImage(40, 40, QImage::Format_ARGB32);
    images.mConnectedBackground.fill(QColor(255, 165, 0));
    // Half transparent, so what lies below still shows: over the blue background it gives about 64
    // in red and green.
    images.mDisabledOverlay = QImage(40, 40, QImage::Format_ARGB32);
    images.mDisabledOverlay.fill(QColor(128, 128, 128, 128));
    // A red disc: the same at every angle.
    images.mPot = QImage(20, 20, QImage::Format_ARGB32);
    // A new QImage has undefined contents. It is cleared before the disc is drawn, since its
    // corners must let the background through.
    images.mPot.fill(Qt::transparent);
    QPainter painter(&images.mPot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QRectF(0, 0, 20, 20));
    // With the low byte 2 of the degrees below, 100 steps make a travel of 200 degrees.
    images.mSteps = 100;
    images.mRotationOffset = 10;
    images.mXInset = 5;
    images.mYInset = 5;
    // Only the low byte counts.
    images.mDegreesPerStep = 0x0102;
    return images;
}

// The image set replaces the drawn knob's measures: the widget is fixed at the background's 40
// plus 5 on both sides, and the radius is half the pot's 20.
TEST(Rotary, AnImageSetFixesTheSizeTurnsThePotAndHidesItWhenDisabled)
{
    cUISettingsScope settings(true);
    sAffinePotImages images = TestImages();
    cRotaryWidget rotary(cControlData::EXTERNAL_CONTROL_ALLOWED);
    // Set before the images, so the angle must be worked out again for the new travel: 0.5 * 200 =
    // 100, not the drawn knob's 179.
    rotary.UpdateToPos(0.5f);
    rotary.SetAffinePotImages(&images, true);
    EXPECT_TRUE(rotary.InImageMode());
    EXPECT_EQ(rotary.minimumSize(), QSize(50, 50));
    EXPECT_EQ(rotary.maximumSize(), QSize(50, 50));
    EXPECT_EQ(rotary.StartAngle(), 0);
    EXPECT_EQ(rotary.EndAngle(), 200);
    EXPECT_EQ(rotary.CurrentAngle(), 100);
    // The zero mark keeps the drawn knob's scale, although the image travel starts at 0.
    rotary.SetZeroPoint(0.0f);
    EXPECT_EQ(rotary.ZeroPointAngle(), 135);
    Shown(rotary, 50, 50);
    EXPECT_EQ(rotary.KnobRect(), QRect(5, 5, 40, 40));
    EXPECT_EQ(rotary.Radius(), 10.0f);

    // The pot is centred in the knob's square and covers about 15 to 35 both ways, so it reaches
    // this point and not the next.
    const QPoint centre(25, 25);
    const QPoint corner(6, 6); // inside the knob's square, outside the pot's disc
    QImage image = rotary.grab().toImage();
    EXPECT_EQ(image.pixel(centre), qRgb(255, 0, 0)) << "the pot";
    EXPECT_EQ(image.pixel(corner), qRgb(0, 0, 255)) << "background 0";

    rotary.ConnectedToExternalControl();
    image = rotary.grab().toImage();
    EXPECT_EQ(image.pixel(centre), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(corner), qRgb(255, 165, 0)) << "background 1 while connected";

    // Equal red at both points shows that the pot is gone: over the blue background it would give
    // about 191 at the centre against 64 at the corner.
    rotary.setEnabled(false);
    image = rotary.grab().toImage();
    EXPECT_EQ(qRed(image.pixel(centre)), qRed(image.pixel(corner))) << "no pot: background and overlay only";
    EXPECT_LT(qRed(image.pixel(centre)), 200);
    EXPECT_GT(qGreen(image.pixel(centre)), 40) << "the overlay over background 0";
}

// ---------------------------------------------------------------------------------------------
// Drags

struct sDragCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* what;
    int dx;
    int dy;
    Qt::KeyboardModifiers modifiers;
    float start;
    float end;
};

class RotaryDrag : public ::testing::TestWithParam<sDragCase>
{
};

// The change is dx minus dy in degrees over the travel of 270, and Ctrl makes it an eighth: 270 up
// is 1.0, or 0.125 with Ctrl. The result is held within 0 to 1, so 400 down from 0.5 ends at 0.0.
TEST_P(RotaryDrag, OnePixelRightOrUpIsOneDegree)
{
    const sDragCase& c = GetParam();
    cRotaryWidget rotary;
    Shown(rotary, 60, 60);
    // The drag counts from this position, so it is set before the press.
    rotary.SetCurrentPos(c.start);
    Drag(rotary, c.dx, c.dy, c.modifiers);
    EXPECT_NEAR(rotary.CurrentPosition(), c.end, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Moves, RotaryDrag,
                         ::testing::Values(sDragCase{"UpWholeTravel", 0, -270, Qt::NoModifier, 0.0f, 1.0f},
                                           sDragCase{"UpWithCtrl", 0, -270, Qt::ControlModifier, 0.0f, 0.125f},
                                           sDragCase{"RightHalf", 135, 0, Qt::NoModifier, 0.0f, 0.5f},
                                           sDragCase{"DownAndLeftCancel", 27, 27, Qt::NoModifier, 0.5f, 0.5f},
                                           sDragCase{"DownBeyondTheStart", 0, 400, Qt::NoModifier, 0.5f, 0.0f}),
                         [](const ::testing::TestParamInfo<sDragCase>& info) { return std::string(info.param.what); });

TEST(Rotary, WithARangeADragMovesByTheControlsSteps)
{
    cRotaryWidget rotary;
    Shown(rotary, 60, 60);
    rotary.SetContinuousControllerType(cUserControl::LINEAR);
    // A span of 1000: one step is 12 values; ten pixels up are five steps.
    rotary.SetContinuousControlSettings(0, 1000, false);
    Drag(rotary, 0, -10);
    // Five steps of 12 are 60 of 1000, hence 0.06.
    EXPECT_FLOAT_EQ(rotary.CurrentPosition(), 0.06f);
    Drag(rotary, 0, -10, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(rotary.CurrentPosition(), 0.06f) << "five steps over eight: none";
}

TEST(Rotary, ADragHidesTheCursorAndPutsItBackOnRelease)
{
    cUISettingsScope settings(true);
    cRotaryWidget rotary(cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING);
    Shown(rotary, 60, 60);
    int pressed = 0;
    std::vector<bool> dragging;
    QObject::connect(&rotary, &cRotaryWidget::Pressed, [&pressed] { ++pressed; });
    QObject::connect(&rotary, &cUserControl::DraggingChanged, [&dragging](bool d) { dragging.push_back(d); });

    // The press has to find the cursor at a known place, because the release must put it back
    // there.
    QCursor::setPos(300, 200);
    Mouse(rotary, QEvent::MouseButtonPress, QPoint(30, 30));
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(rotary.IsDragging());
    EXPECT_EQ(rotary.cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(rotary.IsDisplayedAsConnected()) << "highlighted while dragged";
    // The pointer wanders while the knob turns.
    QCursor::setPos(310, 20);
    // 180 pixels up are 180 / 270 of the travel, about 0.67.
    Mouse(rotary, QEvent::MouseMove, QPoint(30, -150));
    EXPECT_GT(rotary.CurrentPosition(), 0.6f);
    Mouse(rotary, QEvent::MouseButtonRelease, QPoint(30, -150));
    EXPECT_EQ(QCursor::pos(), QPoint(300, 200)) << "back where the drag began";
    EXPECT_EQ(rotary.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(rotary.IsDragging());
    EXPECT_FALSE(rotary.IsDisplayedAsConnected());
    EXPECT_EQ(dragging, (std::vector<bool>{true, false}));

    // Moves without the button, and other buttons, do nothing.
    const float position = rotary.CurrentPosition();
    // Built by hand, because Mouse puts the left button into each event it sends.
    QMouseEvent hover(QEvent::MouseMove, QPointF(30, 0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&rotary, &hover);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(30, 30), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&rotary, &right);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(rotary.IsDragging());
    EXPECT_EQ(rotary.CurrentPosition(), position);
}

// A gesture without movement asks for one toggle, whether or not the control is connected. The
// test sets the connection itself between the gestures.
TEST(Rotary, APressTogglesTheExternalConnectionUnlessToldNotToDisconnect)
{
    cRotaryWidget rotary(cControlData::EXTERNAL_CONTROL_ALLOWED);
    Shown(rotary, 60, 60);
    int toggles = 0;
    QObject::connect(&rotary, &cUserControl::ToggleConnection, [&toggles] { ++toggles; });
    Drag(rotary, 0, 0);
    EXPECT_EQ(toggles, 1);
    rotary.ConnectedToExternalControl();
    Drag(rotary, 0, 0);
    EXPECT_EQ(toggles, 2) << "a connected control toggles off";
    rotary.SetDontToggleConnection(true);
    Drag(rotary, 0, 0);
    EXPECT_EQ(toggles, 2);
    rotary.SetExternalControlSuspended(true);
    rotary.DisconnectedFromExternalControl();
    Drag(rotary, 0, 0);
    EXPECT_EQ(toggles, 2) << "suspended";
}

// Forcing wins over suspension, which stays set throughout. The first drag leaves 0.0, so the
// second ends at exactly 135 / 270 = 0.5.
TEST(Rotary, MouseControlSuspendedStartsNoDragUnlessForced)
{
    cRotaryWidget rotary;
    Shown(rotary, 60, 60);
    rotary.SetMouseControlSuspended(true);
    Drag(rotary, 0, -100);
    EXPECT_EQ(rotary.CurrentPosition(), 0.0f);
    rotary.SetMouseControlForced(true);
    Drag(rotary, 0, -135);
    EXPECT_FLOAT_EQ(rotary.CurrentPosition(), 0.5f);
}

} // namespace
} // namespace RotaryWidgetTest
