/*
 * Drives a switch through clicks, touch gestures, its hold timer and its properties, and checks
 * state, signals, label and painted pixels. The base fixture shows a fresh 40 x 20 switch for each
 * test; the fixtures derived from it add parameters, the timer or a renewed image factory. Mouse
 * and touch arrive by different routes but must give the same states and signals. Expected error
 * traces are declared by scoped objects, which must exist before the call that causes the trace.
 * Painted gives the drawing checks an image with the switch's own ink alone.
 */
#include "QtGUIComponents/BasicSwitchImageFactory/BasicSwitchImageFactory.h"
#include "QtGUIComponents/Widgets/SwitchImageFactory.h"
#include "QtGUIComponents/Widgets/SwitchWidget.h"
#include "QtGUIComponents/Widgets/TextDisplay.h"

#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The switch widget as a user meets it: clicks, touches, drags off and back, a held press, its
// label and its two ways of drawing itself.

namespace SwitchWidgetTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::InkBounds;

class SwitchWidget : public vntest::cWidgetTest
{
protected:
    // The base fixture is set up before the widget is made. At 40 x 20 the centre is (20, 10) and
    // the last column is 39, numbers the tests below use directly.
    void SetUp() override
    {
        cWidgetTest::SetUp();
        mSwitch = std::make_unique<cSwitchWidget>();
        mSwitch->resize(40, 20);
        mSwitch->show();
    }

    /// A move with the left button held, as a drag delivers it.
    void Drag(QPoint p)
    {
        // No button causes a move, so the first button argument is NoButton and the held left
        // button goes into the second. Sent directly, the event reaches the switch even for points
        // outside it.
        QMouseEvent move(QEvent::MouseMove, p, mSwitch->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mSwitch.get(), &move);
    }

    /// The switch painted on a transparent image, without its window's background.
    QImage Painted()
    {
        QImage image(mSwitch->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Empty render flags leave out child widgets as well as the background, so a label does
        // not appear in these images.
        mSwitch->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    // Owned by the fixture, which is built anew for each test, so no state passes from one test to
    // the next.
    std::unique_ptr<cSwitchWidget> mSwitch;
};

// Uses a widget of its own, since the fixture's has been resized: an untouched one is 1 x 1
// although its hint is 40 x 20. Both redirect properties read false even after their setters were
// given true.
TEST_F(SwitchWidget, StartsAsItsTableSays)
{
    cSwitchWidget fresh;
    EXPECT_EQ(fresh.size(), QSize(1, 1));
    EXPECT_EQ(fresh.sizeHint(), QSize(40, 20));
    EXPECT_EQ(fresh.GetNumberOfStates(), 2);
    EXPECT_EQ(fresh.GetState(), 0);
    EXPECT_EQ(fresh.ManualOnColour(), QColor(0, 255, 0));
    EXPECT_FALSE(fresh.IsMomentary());
    EXPECT_EQ(fresh.Label(), nullptr);
    fresh.SetMousePressRedirect(true);
    fresh.SetMouseReleaseRedirect(true);
    EXPECT_FALSE(fresh.property("MousePressRedirect").toBool());
    EXPECT_FALSE(fresh.property("MouseReleaseRedirect").toBool());
}

// A click is a press and a release. With two states each click steps once, 0 to 1, 0 and 1 again,
// so three clicks give three of each signal. The OnOff property follows the state.
TEST_F(SwitchWidget, ThreeClicksToggleWithAPressAndAReleaseEach)
{
    QSignalSpy pressed(mSwitch.get(), &cSwitchWidget::Pressed);
    QSignalSpy released(mSwitch.get(), &cSwitchWidget::Released);
    QSignalSpy changed(mSwitch.get(), &cSwitchWidget::StateChangedSignal);
    for (int expected : {1, 0, 1}) {
        QTest::mouseClick(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(mSwitch->GetState(), expected);
        EXPECT_EQ(mSwitch->property("OnOff").toBool(), expected != 0);
    }
    EXPECT_EQ(pressed.count(), 3);
    EXPECT_EQ(released.count(), 3);
    EXPECT_EQ(changed.count(), 3);
    QTest::mouseClick(mSwitch.get(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(mSwitch->GetState(), 1) << "only the left button";
}

// ---------------------------------------------------------------------------------------------
// Press and release, by mouse and by touch

struct sPointerCase
{
    const char* what;
    // Runs before the starting state is set, because that state must fit the mode: 2 is in range
    // only once there are three states.
    std::function<void(cSwitchWidget&)> setUp;
    UBYTE before;
    UBYTE afterPress;
    UBYTE afterRelease;
    // Counted apart from the state, since a press can be reported without changing it.
    int pressedSignals;
    int releasedSignals;
};

// Adds WithParamInterface rather than TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class SwitchPointer : public SwitchWidget, public ::testing::WithParamInterface<std::tuple<sPointerCase, bool>>
{
};

// Mouse and touch share the same expectations. The state is read between press and release too,
// because that is where press-activated, release-activated and momentary switches differ. At the
// end the switch must not count as pressed in any mode.
TEST_P(SwitchPointer, PressAndReleaseSetTheStateTheModeAsks)
{
    const sPointerCase& c = std::get<0>(GetParam());
    const bool touch = std::get<1>(GetParam());
    c.setUp(*mSwitch);
    mSwitch->SetState(c.before);
    // The spies are made after the set-up, so they count this gesture alone.
    QSignalSpy pressed(mSwitch.get(), &cSwitchWidget::Pressed);
    QSignalSpy released(mSwitch.get(), &cSwitchWidget::Released);
    const QPoint centre(20, 10);
    if (touch)
        mSwitch->BeginGesture(centre);
    else
        QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(mSwitch->GetState(), c.afterPress);
    if (touch)
        mSwitch->EndGesture(centre);
    else
        QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(mSwitch->GetState(), c.afterRelease);
    EXPECT_EQ(pressed.count(), c.pressedSignals);
    EXPECT_EQ(released.count(), c.releasedSignals);
    EXPECT_FALSE(mSwitch->IsPressed());
}

// After the set-up come the states before, after the press and after the release, then the two
// signal counts. Momentary gives 0, 1, 0; a radio switch goes to 1 and stays there, even if it
// showed 1 already; three states wrap from 2 to 0. A suspended switch keeps its state but still
// signals, whereas a disabled one does neither.
const sPointerCase kPointerCases[] = {
    {"Toggle", [](cSwitchWidget&) {}, 0, 1, 1, 1, 1},
    {"Momentary", [](cSwitchWidget& s) { s.SetMomentary(true); }, 0, 1, 0, 1, 1},
    {"OneStateMomentary",
     [](cSwitchWidget& s) {
         s.SetMomentary(true);
         // With a single state there is only 0 to go to, so the gesture shows in the signals
         // alone.
         s.SetNumberOfStates(1);
     },
     0, 0, 0, 1, 1},
    {"RadioShowingOn", [](cSwitchWidget& s) { s.SetRadioSwitch(true); }, 1, 1, 1, 1, 1},
    {"RadioShowingOff", [](cSwitchWidget& s) { s.SetRadioSwitch(true); }, 0, 1, 1, 1, 1},
    {"ReleaseActivated", [](cSwitchWidget& s) { s.SetPressActivated(false); }, 0, 0, 1, 1, 1},
    {"ThreeStatesWrap", [](cSwitchWidget& s) { s.SetNumberOfStates(3); }, 2, 0, 0, 1, 1},
    {"MouseControlSuspended", [](cSwitchWidget& s) { s.SetMouseControlSuspended(true); }, 0, 0, 0, 1, 1},
    {"Disabled", [](cSwitchWidget& s) { s.setEnabled(false); }, 0, 0, 0, 0, 0},
};

// Combine pairs the nine modes with both routes, which makes 18 tests; the suffix Touch or Mouse
// keeps their names apart.
INSTANTIATE_TEST_SUITE_P(Modes, SwitchPointer,
                         ::testing::Combine(::testing::ValuesIn(kPointerCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<sPointerCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).what) +
                                    (std::get<1>(info.param) ? "Touch" : "Mouse");
                         });

struct sReleaseCase
{
    const char* what;
    bool pressActivated;
    int outside; // pixels beyond the right edge
    UBYTE state;
    int releasedSignals;
};

class SwitchRelease : public SwitchWidget, public ::testing::WithParamInterface<sReleaseCase>
{
};

// The last column is 39, so 20 beyond it is x = 59 and still counts, while 60 does not. A
// release-activated switch let go too far out stays at 0. A press-activated one changed at the
// press, so it keeps 1 and only the Released signal is missing.
TEST_P(SwitchRelease, ReleasedOnlyWithinTwentyPixelsOfTheEdge)
{
    const sReleaseCase& c = GetParam();
    mSwitch->SetPressActivated(c.pressActivated);
    QSignalSpy released(mSwitch.get(), &cSwitchWidget::Released);
    QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, QPoint(39 + c.outside, 10));
    EXPECT_EQ(mSwitch->GetState(), c.state);
    EXPECT_EQ(released.count(), c.releasedSignals);
}

// Distances 20 and 21 pin the limit from both sides.
INSTANTIATE_TEST_SUITE_P(Distances, SwitchRelease,
                         ::testing::Values(sReleaseCase{"ReleaseActivated15", false, 15, 1, 1},
                                           sReleaseCase{"ReleaseActivated20", false, 20, 1, 1},
                                           sReleaseCase{"ReleaseActivated21", false, 21, 0, 0},
                                           sReleaseCase{"ReleaseActivated25", false, 25, 0, 0},
                                           sReleaseCase{"PressActivated25", true, 25, 1, 0}),
                         [](const ::testing::TestParamInfo<sReleaseCase>& info) {
                             return std::string(info.param.what);
                         });

// ---------------------------------------------------------------------------------------------
// Press and hold: the timer is the second; its timeout is run rather than waited for.

class SwitchPressAndHold : public SwitchWidget
{
protected:
    // The timer is looked up among the switch's child objects after hold mode is on. ASSERT_NE
    // stops here on null, because the checks after it use the pointer.
    void SetUp() override
    {
        SwitchWidget::SetUp();
        mSwitch->SetPressAndHoldMode(true);
        mTimer = mSwitch->findChild<QTimer*>();
        ASSERT_NE(mTimer, nullptr);
        EXPECT_EQ(mTimer->interval(), 1000);
        EXPECT_TRUE(mTimer->isSingleShot());
    }
    /// The second has passed.
    void Elapse()
    {
        // The timeout is called directly below, which would step the switch even if no press had
        // started the timer; this check rules that out.
        ASSERT_TRUE(mTimer->isActive()) << "nothing runs the timeout of a stopped timer";
        // A single-shot timer is already inactive when its timeout is handled, so it is stopped
        // first. That also keeps the real timeout from arriving later as a second one.
        mTimer->stop();
        // The method is found by name at run time, so renaming it breaks this call without a
        // compile error.
        QMetaObject::invokeMethod(mSwitch.get(), "PressAndHoldTimeout");
    }

    // A child of the switch and deleted with it, so the fixture does not free it.
    QTimer* mTimer = nullptr;
};

// In hold mode the press only starts the timer, and the timeout makes the step. The second gesture
// ends before its timeout, so the state stays at the 1 reached by the first.
TEST_F(SwitchPressAndHold, HoldingTheSecondStepsOnceReleasingEarlierNothing)
{
    QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(mSwitch->GetState(), 0) << "nothing before the second";
    EXPECT_TRUE(mTimer->isActive());
    Elapse();
    EXPECT_EQ(mSwitch->GetState(), 1);
    QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(mSwitch->GetState(), 1) << "the release adds no step";

    // Released before the second: the timer stops and nothing steps.
    QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(mTimer->isActive());
    EXPECT_EQ(mSwitch->GetState(), 1);
}

// The 20-pixel margin applies to drags too: x = 100 is outside and stops the timer, while x = 50
// is off the widget but within 59 and starts it again. IsPressed changes together with the timer.
TEST_F(SwitchPressAndHold, LeavingStopsTheTimerAndComingBackStartsItAgain)
{
    QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    Drag(QPoint(100, 10));
    EXPECT_FALSE(mTimer->isActive());
    EXPECT_FALSE(mSwitch->IsPressed());
    Drag(QPoint(50, 10));
    EXPECT_TRUE(mTimer->isActive());
    EXPECT_TRUE(mSwitch->IsPressed());
    Elapse();
    EXPECT_EQ(mSwitch->GetState(), 1);
    QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));

    // The same by touch.
    mSwitch->BeginGesture(QPoint(20, 10));
    // 30 pixels left of the widget is beyond the margin and 10 is within it. The gesture then ends
    // before the second is over, so the state stays at 1.
    mSwitch->UpdateGesture(QPoint(-30, 10));
    EXPECT_FALSE(mTimer->isActive());
    mSwitch->UpdateGesture(QPoint(-10, 10));
    EXPECT_TRUE(mTimer->isActive());
    mSwitch->EndGesture(QPoint(-10, 10));
    EXPECT_FALSE(mTimer->isActive());
    EXPECT_EQ(mSwitch->GetState(), 1);
}

// Hold mode delays the Pressed signal of a radio switch until the timeout and leaves its state
// alone; without hold mode the same press would set 1 at once.
TEST_F(SwitchPressAndHold, ARadioSwitchReportsThePressOnlyAfterTheSecond)
{
    mSwitch->SetRadioSwitch(true);
    QSignalSpy pressed(mSwitch.get(), &cSwitchWidget::Pressed);
    QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(pressed.count(), 0);
    Elapse();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(mSwitch->GetState(), 0) << "a radio switch's timeout only reports";
    QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
}

// ---------------------------------------------------------------------------------------------
// States

TEST_F(SwitchWidget, OutOfRangeStatesAreReportedAndChangeNothing)
{
    // The second expected trace quotes this name.
    mSwitch->setObjectName(QStringLiteral("Mute"));
    QSignalSpy changed(mSwitch.get(), &cSwitchWidget::StateChangedSignal);
    {
        // The patterns are regular expressions, hence the escaped brackets. The block limits both
        // expectations to the one call inside it.
        cExpectErrorTraces range("SwitchValue out of range \\(2\\), mNumberOfStates: 2,  mCurrentState: 0");
        cExpectErrorTraces name("For: Mute");
        mSwitch->SetState(2);
    }
    EXPECT_EQ(mSwitch->GetState(), 0);
    mSwitch->SetState(0);
    EXPECT_EQ(changed.count(), 0) << "an equal state emits nothing";

    struct
    {
        // Wider than the UBYTE state, so a value set through the property is cut to its low byte:
        // 256 becomes 0 and 257 becomes 1. Both are then in range, and unlike SetState(2) above
        // they are taken.
        uint property;
        UBYTE state;
    } const properties[] = {{1, 1}, {256, 0}, {257, 1}};
    for (const auto& p : properties) {
        mSwitch->setProperty("State", p.property);
        EXPECT_EQ(mSwitch->GetState(), p.state) << p.property;
        EXPECT_EQ(mSwitch->property("State").toUInt(), p.state) << p.property;
    }
}

// The cases share one switch and run in order, because a refused number leaves the previous one in
// place: 257 and 0 both keep 256. The last case leaves three states for the clicks that follow.
TEST_F(SwitchWidget, TheNumberOfStatesIsOneTo256)
{
    struct
    {
        // The count needs a wider type than the state, since a UBYTE ends at 255 and cannot hold
        // 256.
        UWORD n;
        UWORD kept;
        bool refused;
    } const cases[] = {{256, 256, false}, {257, 256, true}, {0, 256, true}, {1, 1, false}, {3, 3, false}};
    for (const auto& c : cases) {
        // Expects one trace for a refused number and none for an accepted one, so a needless
        // report fails too.
        cExpectErrorTraces report(
            "NumberOfStates must be less that 256, the maximum number of discrete states a UBYTE can have",
            c.refused ? 1 : 0);
        mSwitch->SetNumberOfStates(c.n);
        EXPECT_EQ(mSwitch->GetNumberOfStates(), c.kept) << c.n;
        EXPECT_EQ(report.Seen(), c.refused ? 1 : 0) << c.n;
    }
    // Three states: 0, 1, 2 and round.
    for (int expected : {1, 2, 0}) {
        QTest::mouseClick(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(mSwitch->GetState(), expected);
    }
}

// Inversion changes what is shown and not what is stored. State 0 is displayed as 1, with the
// second text and the second font, while OnOff still reads false. With state 1 all of this turns
// round.
TEST_F(SwitchWidget, InvertedShowsTheOtherStateAndOnOffReadsTheState)
{
    mSwitch->SetFonts(sFontStyle(cFontManager::FONT_10, Qt::black), sFontStyle(cFontManager::FONT_10, Qt::white));
    mSwitch->SetLabelText(QStringLiteral("Off"), QStringLiteral("On"));
    mSwitch->SetInverted(true);
    EXPECT_EQ(mSwitch->GetDisplayedState(), 1);
    EXPECT_FALSE(mSwitch->property("OnOff").toBool());
    EXPECT_EQ(mSwitch->GetLabelText(), QStringLiteral("On"));
    EXPECT_EQ(mSwitch->Label()->GetText(), QStringLiteral("On"));
    EXPECT_EQ(mSwitch->Label()->FontStyle().mColour, QColor(Qt::white));

    mSwitch->SetState(1);
    // Lets queued work finish before the label is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(mSwitch->GetDisplayedState(), 0);
    EXPECT_TRUE(mSwitch->property("OnOff").toBool());
    EXPECT_EQ(mSwitch->Label()->GetText(), QStringLiteral("Off"));
    EXPECT_EQ(mSwitch->Label()->FontStyle().mColour, QColor(Qt::black));
}

// ---------------------------------------------------------------------------------------------
// Label

TEST_F(SwitchWidget, ALabelTextBeforeAnyFontsUsesTheDefaultStyleAndNamesTheWidget)
{
    // Has no object name, so the label text supplies one: mMute becomes Mute, without its leading
    // m.
    auto unnamed = std::make_unique<cSwitchWidget>();
    {
        cExpectErrorTraces fallback("Call to SetLabelText\\(\\) for unconstructed label! \\(use SetFonts\\(\\) "
                                    "initially\\)\\. Using default styles for now\\.");
        unnamed->SetLabelText(QStringLiteral("mMute"));
    }
    ASSERT_NE(unnamed->Label(), nullptr);
    EXPECT_EQ(unnamed->Label()->GetText(), QStringLiteral("mMute"));
    EXPECT_EQ(unnamed->Label()->FontStyle(), sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK));
    EXPECT_EQ(unnamed->objectName(), QStringLiteral("Mute"));

    // A named widget keeps its name.
    mSwitch->setObjectName(QStringLiteral("Keep"));
    // The fonts come first and make the label, so the text after them does not need the default
    // style.
    mSwitch->SetFonts(sFontStyle(), sFontStyle());
    mSwitch->SetLabelText(QStringLiteral("Other"));
    EXPECT_EQ(mSwitch->objectName(), QStringLiteral("Keep"));
}

// Offset, alignment and rotation are kept until SetFonts makes the label, and Label returns null
// until then. The offset of 5 becomes the label's left edge, and its size is four less in width
// and two less in height than the 40 x 20 switch.
TEST_F(SwitchWidget, LabelSettingsGivenBeforeTheLabelApplyWhenItIsMade)
{
    mSwitch->SetLabelXOffset(5);
    mSwitch->SetAlignment(Qt::AlignLeft | Qt::AlignTop);
    mSwitch->SetRotateVirticaly(true);
    EXPECT_EQ(mSwitch->Label(), nullptr);
    // The third style is used while the switch is disabled; the first returns when it is enabled
    // again.
    mSwitch->SetFonts(sFontStyle(), sFontStyle(), sFontStyle(cFontManager::FONT_8, Qt::gray));
    cTextDisplay* label = mSwitch->Label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(5, 1, 36, 18));
    EXPECT_EQ(label->Alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(label->TextOrientation(), Qt::Vertical);

    // Disabled: the disabled style.
    mSwitch->setEnabled(false);
    EXPECT_EQ(label->FontStyle().mFontIndex, cFontManager::FONT_8);
    mSwitch->setEnabled(true);
    EXPECT_EQ(label->FontStyle().mFontIndex, sFontStyle().mFontIndex);
}

// One deletion emits the signal twice, so a listener has to cope with a second call for the same
// object.
TEST_F(SwitchWidget, DeletionIsAnnouncedTwice)
{
    auto* doomed = new cSwitchWidget;
    int announced = 0;
    QObject::connect(doomed, &cSwitchControlWidget::AboutToBeDeleted, [&announced] { ++announced; });
    delete doomed;
    EXPECT_EQ(announced, 2);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(SwitchWidget, APaintedButtonFillsTheWidgetLessTwoPixelsWithRoundedCorners)
{
    const QImage off = Painted();
    // The last inked column is therefore 37 and the last row 17, which is where the corner and
    // edge points below lie.
    EXPECT_EQ(InkBounds(off), QRect(0, 0, 38, 18));
    // The corners of a radius-3 outline stay clear; the middle of each edge is the black pen.
    for (QPoint corner : {QPoint(0, 0), QPoint(37, 0), QPoint(0, 17), QPoint(37, 17)})
        EXPECT_EQ(qAlpha(off.pixel(corner)), 0) << corner.x() << "," << corner.y();
    for (QPoint edge : {QPoint(19, 0), QPoint(0, 9), QPoint(37, 9), QPoint(19, 17)})
        EXPECT_GT(qAlpha(off.pixel(edge)), 200) << edge.x() << "," << edge.y();
    // Off is dark, on is the on colour.
    const QColor offCentre = off.pixelColor(19, 12);
    // Shading changes the brightness but leaves green well ahead of red in the on colour (0, 255,
    // 0), so the test compares the difference of the two channels and not exact values.
    mSwitch->SetState(1);
    const QColor onCentre = Painted().pixelColor(19, 12);
    EXPECT_LT(offCentre.green() - offCentre.red(), 50);
    EXPECT_GT(onCentre.green() - onCentre.red(), 80);

    // Pressed: shrunk to 36 x 17, centred at (1, 1).
    QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    // 36 columns from 1 end at 36, and 17 rows from 1 end at 17. Limits instead of an exact
    // rectangle leave room for antialiased edges, and the least width of 35 keeps an almost empty
    // image from passing.
    const QRect pressed = InkBounds(Painted());
    EXPECT_GE(pressed.left(), 1);
    EXPECT_GE(pressed.top(), 1);
    EXPECT_LE(pressed.right(), 36);
    EXPECT_LE(pressed.bottom(), 17);
    EXPECT_GE(pressed.width(), 35);
    QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));

    // Disabled: tinted grey.
    mSwitch->setEnabled(false);
    const QColor grey = Painted().pixelColor(19, 12);
    EXPECT_LT(grey.green() - grey.red(), (onCentre.green() - onCentre.red()) / 2);
}

// The button is the widget less two pixels and less the offsets: 40 - 2 - 3 - 5 = 30 wide and 20 -
// 2 - 2 - 4 = 12 high, starting at (5, 2). Where nothing is left, as with 4 - 2 - 1 - 1 = 0 or 2 -
// 2 = 0, nothing is painted.
TEST_F(SwitchWidget, OffsetsAndTooSmallAreas)
{
    struct
    {
        const char* what;
        QSize size;
        int top, right, bottom, left;
        QRect ink;
    } const cases[] = {
        {"offsets", QSize(40, 20), 2, 3, 4, 5, QRect(5, 2, 30, 12)},
        {"four wide, offsets 1", QSize(4, 20), 0, 1, 0, 1, QRect()},
        {"two high", QSize(40, 2), 0, 0, 0, 0, QRect()},
    };
    for (const auto& c : cases) {
        mSwitch->resize(c.size);
        mSwitch->SetOffsets(c.top, c.right, c.bottom, c.left);
        EXPECT_EQ(InkBounds(Painted()), c.ink) << c.what;
    }
    mSwitch->resize(40, 20);
    // The short form takes the horizontal offset first, unlike the long one, which begins with the
    // top. Left and right are 1, top and bottom 2, so the button is 40 - 2 - 2 = 36 by 20 - 2 - 4
    // = 14.
    mSwitch->SetOffsets(1, 2);
    EXPECT_EQ(InkBounds(Painted()), QRect(1, 2, 36, 14));
    mSwitch->SetTransparent(true);
    EXPECT_TRUE(InkBounds(Painted()).isNull());
}

class SwitchStyle : public SwitchWidget
{
protected:
    // The basic factory is installed before the shared instance is dropped, so the next use of
    // Instance starts afresh and an image set from an earlier test is not reused.
    void SetUp() override
    {
        SwitchWidget::SetUp();
        InstallBasicSwitchImageFactory();
        cSwitchImageFactory::DeleteInstance();
    }
    void TearDown() override { cSwitchImageFactory::DeleteInstance(); }
};

// The style alone makes the switch momentary with two states, but its images also depend on a
// size. Until the resize they are pending and the pointer is null.
TEST_F(SwitchStyle, AStyleWithoutAParentWaitsForTheFirstResize)
{
    cSwitchWidget styled;
    styled.SetStyle(QStringLiteral("BASIC_RED_RECT_BUTTONMOMENTARY_"));
    EXPECT_TRUE(styled.IsMomentary());
    EXPECT_EQ(styled.GetNumberOfStates(), 2);
    EXPECT_TRUE(styled.ImagesPending());
    EXPECT_EQ(styled.GetSwitchImages(), nullptr);

    styled.resize(60, 30);
    styled.show();
    // The images may arrive after resize and show have returned, so the test waits for them
    // instead of checking once.
    ASSERT_TRUE(vntest::WaitUntil([&styled] { return !styled.ImagesPending(); }));
    cSwitchImages* images = styled.GetSwitchImages();
    ASSERT_NE(images, nullptr);
    // Equal pointers mean that the switch uses the factory's own set for this size and style, not
    // a copy.
    EXPECT_EQ(images, cSwitchImageFactory::Instance()->GetSwitchImagesByKey(QSize(60, 30), styled.Style()));

    // The set is drawn: the up image, then the down image while pressed.
    QImage up(styled.size(), QImage::Format_ARGB32_Premultiplied);
    up.fill(Qt::transparent);
    styled.render(&up, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor drawn = up.pixelColor(30, 15);
    const QColor expected = images->GetUpPixmap(0).pixelColor(30, 15);
    EXPECT_FALSE(InkBounds(up).isNull());
    // Two levels of tolerance absorb the rounding of premultiplied colours.
    EXPECT_NEAR(drawn.red(), expected.red(), 2);
    EXPECT_NEAR(drawn.green(), expected.green(), 2);
    EXPECT_NEAR(drawn.blue(), expected.blue(), 2);
    // Paints the switch anew at each call, so it compares the state the switch is in at that
    // moment, at the centre of its 60 x 30 area.
    const auto expectDrawn = [&styled](const QImage& expectedImage, const char* what) {
        QImage drawnImage(styled.size(), QImage::Format_ARGB32_Premultiplied);
        drawnImage.fill(Qt::transparent);
        styled.render(&drawnImage, QPoint(), QRegion(), QWidget::RenderFlags());
        const QColor got = drawnImage.pixelColor(30, 15);
        const QColor want = expectedImage.pixelColor(30, 15);
        EXPECT_NEAR(got.red(), want.red(), 2) << what;
        EXPECT_NEAR(got.green(), want.green(), 2) << what;
        EXPECT_NEAR(got.blue(), want.blue(), 2) << what;
    };
    QTest::mousePress(&styled, Qt::LeftButton, {}, QPoint(30, 15));
    EXPECT_EQ(styled.GetState(), 1) << "momentary";
    expectDrawn(images->GetDownPixmap(1), "pressed: the down image of state 1");
    QTest::mouseRelease(&styled, Qt::LeftButton, {}, QPoint(30, 15));
    EXPECT_EQ(styled.GetState(), 0);
    styled.setEnabled(false);
    expectDrawn(images->GetDisabledPixmap(0), "disabled");
    styled.setEnabled(true);
    // The images told apart above differ where they were compared.
    EXPECT_NE(images->GetDownPixmap(1).pixelColor(30, 15), images->GetUpPixmap(1).pixelColor(30, 15));
    EXPECT_NE(images->GetDisabledPixmap(0).pixelColor(30, 15), images->GetUpPixmap(0).pixelColor(30, 15));

    // A new size fetches its own set; a manual colour is reported and kept.
    styled.resize(80, 30);
    // A set belongs to one size, so a changed pointer shows that the old one is no longer in use.
    ASSERT_TRUE(vntest::WaitUntil([&] { return styled.GetSwitchImages() != images; }));
    cExpectErrorTraces ignored("SetManualOnColour called but mSwitchImages have been set. Manual painting ignored.");
    styled.SetManualOnColour(Qt::red);
    EXPECT_EQ(styled.ManualOnColour(), QColor(Qt::red));
}

// The second argument of SetStyle makes the label follow the press: it moves one pixel down, from
// (2, 1) to (2, 2), and the release puts it back. SetFonts comes first because it makes the label.
TEST_F(SwitchStyle, ALabelThatFollowsThePressMovesDownWhilePressed)
{
    mSwitch->SetFonts(sFontStyle(), sFontStyle());
    mSwitch->SetStyle(QStringLiteral("BASIC_GREY_RECT_BUTTONMOMENTARY_"), true);
    QTest::mousePress(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(mSwitch->GetState(), 1);
    EXPECT_EQ(mSwitch->Label()->pos(), QPoint(2, 2));
    QTest::mouseRelease(mSwitch.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(mSwitch->Label()->pos(), QPoint(2, 1));
}

// With a parent and a size the images are there when SetStyle returns, so nothing waits. Rotation
// is set before the style because it swaps the sides of the key: the 60 x 30 switch asks for 30 x
// 60.
TEST_F(SwitchStyle, AParentedSizedSwitchFetchesAtOnceTurnedWhenRotated)
{
    QWidget parent;
    // Deleted by its parent, which leaves scope at the end of the test.
    auto* styled = new cSwitchWidget(&parent);
    styled->resize(60, 30);
    styled->SetRotateVirticaly(true);
    styled->SetStyle(QStringLiteral("BASIC_GREEN_RECT_BUTTON"));
    EXPECT_FALSE(styled->ImagesPending());
    EXPECT_EQ(styled->GetSwitchImages(),
              cSwitchImageFactory::Instance()->GetSwitchImagesByKey(QSize(30, 60), styled->Style()));
}

} // namespace
} // namespace SwitchWidgetTest
