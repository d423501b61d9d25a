/*
 * Drives cFaderWidget objects with hand-made Qt events and reads back knob geometry, position,
 * signals, cursor shape and grabbed pixels. The usual path is to build a fader, size and show it
 * through Shown, set a position, send a gesture through Mouse or Touch, and compare the state. A
 * 30 by 200 fader has a 40 pixel knob and so 160 pixels of travel, from which most expected
 * numbers follow. Position 0 is the bottom and 1 the top, while widget y grows downwards. Gestures
 * go in the order begin, move, end, because the place of the press decides what a mouse move does.
 */
#include "QtGUIComponents/Widgets/FaderWidget.h"
#include "QtGUIComponents/Widgets/ScreenScaling.h"

#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QTouchDevice>
#include <QtGui/QTouchEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The drawn fader as a user meets it: its knob for a position, its drags by mouse and by touch,
// and its pixels (knob, slot, connected and disabled).

namespace FaderWidgetTest {
namespace {

using vntest::cUISettingsScope;
using vntest::WaitUntil;

// The wait and the event pass let the widget become visible and take its new size before a test
// reads geometry. ASSERT_TRUE leaves only this helper, so a calling test still runs on after a
// failure here.
void Shown(QWidget& w, int width, int height)
{
    w.resize(width, height);
    w.show();
    ASSERT_TRUE(WaitUntil([&w] { return w.isVisible(); }));
    QCoreApplication::processEvents();
}

// sendEvent delivers at once, so the fader has handled the event when this returns and the event
// can live on the stack. The real cursor is not moved; tests that need it elsewhere set it
// themselves.
void Mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt reports the buttons still held after the event, so a release of the only button carries
    // none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), w.mapToGlobal(p), Qt::LeftButton, held, modifiers);
    QCoreApplication::sendEvent(&w, &event);
}

// One static device serves all touch events, so the pointer stored in an event stays valid.
QTouchDevice* FaderTouchScreen()
{
    static QTouchDevice device;
    return &device;
}

// Sends one touch point per event with only its widget position filled in. The id tells fingers
// apart: a gesture must keep the same id from begin to end.
void Touch(QWidget& w, QEvent::Type type, Qt::TouchPointState state, QPoint p, int id = 1)
{
    QTouchEvent::TouchPoint point(id);
    point.setState(state);
    point.setPos(QPointF(p));
    QTouchEvent event(type, FaderTouchScreen(), Qt::NoModifier, state, {point});
    QCoreApplication::sendEvent(&w, &event);
}

// A band instead of one exact colour, so small blending differences pass. Black fails on red.
bool Orange(QRgb c)
{
    // Orange at alpha 170 over the black slot: (170, 110, 0).
    return qRed(c) > 150 && qGreen(c) >= 90 && qGreen(c) <= 150 && qBlue(c) < 40;
}

// ---------------------------------------------------------------------------------------------
// Knob placement

struct sPlacementCase
{
    // May lie outside 0 to 1.
    float given;
    int offset; // the knob's height above the bottom of its travel
    // In widget coordinates, so its top is 160 minus the offset.
    QRect bounds;
    int currentPos; // 0..255, unclamped
};

class FaderPlacement : public ::testing::TestWithParam<sPlacementCase>
{
};

TEST_P(FaderPlacement, TheKnobSitsAtThePositionWithinItsTravel)
{
    const sPlacementCase& c = GetParam();
    cFaderWidget fader;
    Shown(fader, 30, 200);
    // The travel is what the knob leaves of the height: 200 - 40 = 160.
    EXPECT_EQ(fader.KnobHeight(), 40);
    EXPECT_EQ(fader.Travel(), 160);
    fader.UpdateToPos(c.given);
    EXPECT_EQ(fader.KnobOffset(), c.offset);
    EXPECT_EQ(fader.GetFaderBounds(), c.bounds);
    EXPECT_EQ(fader.CurrentPos(), c.currentPos);
}

// The readings agree with position times 255 plus one half, cut to an integer: 0.5 gives 128, and
// -0.5 gives -127.5 + 0.5 = -127. Rounding away from zero would give -128 instead.
INSTANTIATE_TEST_SUITE_P(Positions, FaderPlacement,
                         ::testing::Values(sPlacementCase{0.5f, 80, QRect(0, 80, 30, 40), 128},
                                           sPlacementCase{0.0f, 0, QRect(0, 160, 30, 40), 0},
                                           sPlacementCase{1.0f, 160, QRect(0, 0, 30, 40), 255},
                                           // Kept as given: the knob stops at the top, the reading goes on.
                                           sPlacementCase{1.2f, 160, QRect(0, 0, 30, 40), 306},
                                           sPlacementCase{-0.5f, 0, QRect(0, 160, 30, 40), -127}));

TEST(Fader, ANewFaderShowsTheTopAndTheKnobFollowsTheScaling)
{
    cFaderWidget fader;
    EXPECT_EQ(fader.CurrentPosition(), 1.0f);
    Shown(fader, 30, 200);
    EXPECT_EQ(fader.GetFaderBounds(), QRect(0, 0, 30, 40)) << "still at the top after the first resize";
    // Shrinking keeps the position, not the pixel offset: the travel becomes 100 - 40 = 60 and the
    // knob stays at the top of it.
    fader.resize(30, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(fader.Travel(), 60);
    EXPECT_EQ(fader.KnobOffset(), 60);
    // No position overflows the knob's offset.
    fader.UpdateToPos(1e30f);
    EXPECT_EQ(fader.KnobOffset(), 60);
    fader.UpdateToPos(-1e30f);
    EXPECT_EQ(fader.KnobOffset(), 0);

    // The factor is static state shared by all widgets, so it is put back as soon as the fader is
    // built. The height still reads 40 * 1.5 = 60 afterwards, so a fader keeps the factor it was
    // built under until it is rescaled.
    cScreenScaling::SetScalingFactor(1.5, 1.0);
    cFaderWidget scaled;
    cScreenScaling::SetScalingFactor(1.0, 1.0);
    EXPECT_EQ(scaled.KnobHeight(), 60);
    scaled.SetFaderKnobHeight(20);
    // This fader is never shown, so Qt holds back its resize event; ReScale is called to bring the
    // geometry up to date, giving a travel of 100 - 20 = 80.
    scaled.resize(30, 100);
    scaled.ReScale();
    EXPECT_EQ(scaled.Travel(), 80);
    EXPECT_EQ(scaled.GetFaderBounds(), QRect(0, 0, 30, 20));
}

TEST(Fader, SetCurrentPosSignalsOnlyAChange)
{
    cFaderWidget fader;
    std::vector<float> signalled;
    QObject::connect(&fader, &cUserControl::PositionChanged, [&signalled](float p) { signalled.push_back(p); });
    // A new fader is already at 1.0, so this call must stay silent.
    fader.SetCurrentPos(1.0f);
    fader.SetCurrentPos(0.25f);
    fader.SetCurrentPos(0.25f);
    // NaN differs from every number, itself included, so a plain comparison with the old position
    // would take it for a change. It must neither signal nor replace 0.25.
    fader.SetCurrentPos(std::nanf(""));
    EXPECT_EQ(signalled, (std::vector<float>{0.25f}));
    EXPECT_EQ(fader.CurrentPosition(), 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Mouse drags

struct sDragCase
{
    // Also used as the test name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* what;
    float start;
    int pressY;
    int moveY;
    Qt::KeyboardModifiers modifiers;
    float end;
    // True if the press lands on the knob.
    bool dragging;
};

class FaderDrag : public ::testing::TestWithParam<sDragCase>
{
};

// The new position is the start plus the upward distance over 160, held within 0 to 1. HalfDown
// goes from y 10 to 90, so 1.0 - 80 / 160 = 0.5.
TEST_P(FaderDrag, TheKnobMovesOnePixelPerPixel)
{
    const sDragCase& c = GetParam();
    cFaderWidget fader;
    Shown(fader, 30, 200);
    fader.SetCurrentPos(c.start);
    Mouse(fader, QEvent::MouseButtonPress, QPoint(15, c.pressY), c.modifiers);
    EXPECT_EQ(fader.IsDragging(), c.dragging);
    // Pressed and dragging are separate states: a press beside the knob sets only the first.
    EXPECT_TRUE(fader.IsPressed());
    Mouse(fader, QEvent::MouseMove, QPoint(15, c.moveY), c.modifiers);
    EXPECT_NEAR(fader.CurrentPosition(), c.end, 1e-5);
    // Released where the last move ended, so the release itself adds no distance.
    Mouse(fader, QEvent::MouseButtonRelease, QPoint(15, c.moveY), c.modifiers);
    EXPECT_FALSE(fader.IsDragging());
    EXPECT_FALSE(fader.IsPressed());
    EXPECT_EQ(fader.KnobOffset(), int(160 * c.end + 0.5f));
}

// With Ctrl, 160 pixels count as 20, which is 0.125 of the travel, so the whole travel needs 1280.
// BeyondTheTop would reach 0.5 + 600 / 160 = 4.25 and stops at 1. At position 0.5 the knob covers
// y 80 to 119, so presses at 180 and 20 miss it.
INSTANTIATE_TEST_SUITE_P(Moves, FaderDrag,
                         ::testing::Values(
                             // The knob of position 0 covers y 160..199.
                             sDragCase{"WholeTravelUp", 0.0f, 180, 20, Qt::NoModifier, 1.0f, true},
                             sDragCase{"HalfDown", 1.0f, 10, 90, Qt::NoModifier, 0.5f, true},
                             sDragCase{"CtrlEightTimesFiner", 0.0f, 180, 180 - 160, Qt::ControlModifier, 0.125f, true},
                             sDragCase{"CtrlWholeTravel", 0.0f, 180, 180 - 160 * 8, Qt::ControlModifier, 1.0f, true},
                             sDragCase{"BeyondTheTop", 0.5f, 100, -500, Qt::NoModifier, 1.0f, true},
                             // A press beside the knob moves nothing, whatever the mouse does then.
                             sDragCase{"PressBelowTheKnob", 0.5f, 180, 100, Qt::NoModifier, 0.5f, false},
                             sDragCase{"PressAboveTheKnob", 0.5f, 20, 150, Qt::NoModifier, 0.5f, false}),
                         [](const ::testing::TestParamInfo<sDragCase>& info) { return std::string(info.param.what); });

TEST(Fader, ReleasePutsTheCursorOnTheKnobWhereItWasGrabbed)
{
    cUISettingsScope settings(true);
    cFaderWidget fader(cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING);
    Shown(fader, 30, 200);
    fader.SetCurrentPos(0.0f);
    QCursor::setPos(400, 300);
    Mouse(fader, QEvent::MouseButtonPress, QPoint(12, 170));
    // The knob's top is at y 160, so a press at 170 holds it 10 pixels down.
    EXPECT_EQ(fader.GrabOffset(), 10);
    EXPECT_EQ(fader.cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(fader.IsDisplayedAsConnected());
    // Moves the real cursor away in both directions, so that the release has something to put
    // back.
    QCursor::setPos(420, 10);
    Mouse(fader, QEvent::MouseMove, QPoint(12, 90));
    EXPECT_FLOAT_EQ(fader.CurrentPosition(), 0.5f);
    Mouse(fader, QEvent::MouseButtonRelease, QPoint(12, 90));
    // x returns to where the cursor was at the press. y follows the knob, whose top is now at 80,
    // plus the grab offset of 10.
    EXPECT_EQ(QCursor::pos(), QPoint(400, fader.mapToGlobal(QPoint(0, 80 + 10)).y()));
    EXPECT_EQ(fader.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(fader.IsDisplayedAsConnected());
}

TEST(Fader, APressConnectsButNeverDisconnects)
{
    cFaderWidget fader(cControlData::EXTERNAL_CONTROL_ALLOWED);
    Shown(fader, 30, 200);
    int toggles = 0;
    QObject::connect(&fader, &cUserControl::ToggleConnection, [&toggles] { ++toggles; });
    // A new fader has its knob at y 0 to 39, so this press misses it.
    Mouse(fader, QEvent::MouseButtonPress, QPoint(15, 190));
    Mouse(fader, QEvent::MouseButtonRelease, QPoint(15, 190));
    EXPECT_EQ(toggles, 1) << "outside the knob too";
    // The signal is only a request here; the test answers it by hand. The next press, at y 10, is
    // on the knob and must still not ask again.
    fader.ConnectedToExternalControl();
    Mouse(fader, QEvent::MouseButtonPress, QPoint(15, 10));
    Mouse(fader, QEvent::MouseButtonRelease, QPoint(15, 10));
    EXPECT_EQ(toggles, 1);
}

// ---------------------------------------------------------------------------------------------
// Touch

TEST(Fader, ATouchBegunOutsideTheKnobStillMovesIt)
{
    // At position 0.5 the knob covers y 80 to 119, so a touch at 190 is tracked without being a
    // drag.
    cFaderWidget fader;
    Shown(fader, 30, 200);
    fader.SetCurrentPos(0.5f);
    Touch(fader, QEvent::TouchBegin, Qt::TouchPointPressed, QPoint(15, 190));
    EXPECT_TRUE(fader.IsTrackingOwnTouch());
    EXPECT_FALSE(fader.IsDragging());
    // Up by 40 of 160 pixels adds 0.25.
    Touch(fader, QEvent::TouchUpdate, Qt::TouchPointMoved, QPoint(15, 150));
    EXPECT_FLOAT_EQ(fader.CurrentPosition(), 0.75f);
    // A second finger is not followed.
    Touch(fader, QEvent::TouchUpdate, Qt::TouchPointMoved, QPoint(15, 0), 2);
    // Had finger 2 been followed, y 0 would have carried the knob to the top.
    EXPECT_FLOAT_EQ(fader.CurrentPosition(), 0.75f);
    Touch(fader, QEvent::TouchEnd, Qt::TouchPointReleased, QPoint(15, 150));
    EXPECT_FALSE(fader.IsTrackingOwnTouch());
    EXPECT_FALSE(fader.IsPressed());
}

TEST(Fader, ATouchEndEndsTheDragAsAReleaseDoes)
{
    // A drag begun by touch used to stay on after the finger lifted: the cursor hidden and the
    // highlight on until some later mouse release.
    cUISettingsScope settings(true);
    cFaderWidget fader(cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING);
    Shown(fader, 30, 200);
    std::vector<bool> dragging;
    QObject::connect(&fader, &cUserControl::DraggingChanged, [&dragging](bool d) { dragging.push_back(d); });
    // On the knob of a new fader, so this touch does start a drag.
    Touch(fader, QEvent::TouchBegin, Qt::TouchPointPressed, QPoint(15, 20));
    EXPECT_TRUE(fader.IsDragging());
    EXPECT_TRUE(fader.IsDisplayedAsConnected());
    EXPECT_EQ(fader.cursor().shape(), Qt::BlankCursor);
    Touch(fader, QEvent::TouchUpdate, Qt::TouchPointMoved, QPoint(15, 100));
    EXPECT_FLOAT_EQ(fader.CurrentPosition(), 0.5f);
    Touch(fader, QEvent::TouchEnd, Qt::TouchPointReleased, QPoint(15, 100));
    EXPECT_FALSE(fader.IsDragging());
    EXPECT_FALSE(fader.IsDisplayedAsConnected());
    EXPECT_EQ(fader.cursor().shape(), Qt::ArrowCursor);
    // One signal for each change, with no repeat from the move or the end.
    EXPECT_EQ(dragging, (std::vector<bool>{true, false}));
}

TEST(Fader, ADisabledFaderTakesNoTouch)
{
    cFaderWidget fader;
    Shown(fader, 30, 200);
    fader.setEnabled(false);
    // The point lies on the knob, so only the disabled state can make the fader refuse it.
    Touch(fader, QEvent::TouchBegin, Qt::TouchPointPressed, QPoint(15, 20));
    EXPECT_FALSE(fader.IsTrackingOwnTouch());
    EXPECT_FALSE(fader.IsPressed());
}

// ---------------------------------------------------------------------------------------------
// Pixels

TEST(Fader, TheKnobHasAWhiteCentreLineOnADarkBody)
{
    cFaderWidget fader;
    Shown(fader, 30, 200);
    const QImage knob = fader.FaderImageData()->mFaderImage.toImage();
    // Stops the test here if the size is wrong, since the pixels below are picked for 30 by 40.
    ASSERT_EQ(knob.size(), QSize(30, 40));
    EXPECT_EQ(knob.pixelColor(15, 20), QColor(Qt::white));
    EXPECT_EQ(knob.pixelColor(15, 12), QColor(Qt::black)) << "black between 0.2 and 0.8";
    EXPECT_EQ(qAlpha(knob.pixel(0, 0)), 0) << "rounded corner";
    const QColor outline = knob.pixelColor(1, 30);
    EXPECT_GT(outline.red(), 60) << "the grey outline";
}

TEST(Fader, ADisabledFaderHidesItsKnobUnlessAskedToShowIt)
{
    cFaderWidget fader;
    Shown(fader, 30, 200);
    fader.SetCurrentPos(0.5f);
    const QPoint onKnobLine(15, 100);
    EXPECT_EQ(fader.grab().toImage().pixelColor(onKnobLine), QColor(Qt::white));
    fader.setEnabled(false);
    EXPECT_NE(fader.grab().toImage().pixelColor(onKnobLine), QColor(Qt::white));
    fader.SetShowFaderWhenDisabled(true);
    EXPECT_EQ(fader.grab().toImage().pixelColor(onKnobLine), QColor(Qt::white));
}

TEST(Fader, TheSlotTurnsOrangeWhileConnected)
{
    cUISettingsScope settings(true);
    cFaderWidget fader(cControlData::EXTERNAL_CONTROL_ALLOWED);
    Shown(fader, 30, 200);
    // Keeps the knob at y 0 to 39, clear of the slot pixel sampled at y 150.
    fader.SetCurrentPos(1.0f);
    const QPoint slot(15, 150);
    EXPECT_EQ(fader.grab().toImage().pixelColor(slot), QColor(Qt::black));
    EXPECT_NE(fader.grab().toImage().pixelColor(5, 150), QColor(Qt::black)) << "beside the slot";
    fader.ConnectedToExternalControl();
    EXPECT_TRUE(Orange(fader.grab().toImage().pixel(slot))) << std::hex << fader.grab().toImage().pixel(slot);
    fader.DisconnectedFromExternalControl();
    EXPECT_EQ(fader.grab().toImage().pixelColor(slot), QColor(Qt::black));
}

/// A scale under the slot, with the knob cut out of the background.
class cCutOutImages : public cFaderImageData
{
public:
    cCutOutImages() { mCutKnobOutOfBackground = true; }
    void CreateScale() override
    {
        if (!mFader)
            return;
        // Solid blue over the whole fader, so blue shows wherever neither slot nor knob is
        // painted.
        mScaleImage = QPixmap(mFader->size());
        mScaleImage.fill(QColor(0, 0, 255));
    }
    // No knob picture, so nothing hides what was drawn in the knob's area.
    void CreateFader() override { mFaderImage = QPixmap(); }
};

TEST(Fader, ACutOutKeepsTheSlotOffTheKnobsArea)
{
    cFaderWidget fader;
    // Set before the first showing, so that the images are made for the final size.
    fader.SetFaderImageData(new cCutOutImages);
    Shown(fader, 30, 200);
    fader.SetCurrentPos(0.5f);
    const QImage image = fader.grab().toImage();
    // The knob's area is y 80 to 119: 100 lies inside it and 150 outside.
    EXPECT_EQ(image.pixelColor(15, 100), QColor(0, 0, 255)) << "the scale where the knob is";
    EXPECT_EQ(image.pixelColor(15, 150), QColor(Qt::black)) << "the slot elsewhere";
}

} // namespace
} // namespace FaderWidgetTest
