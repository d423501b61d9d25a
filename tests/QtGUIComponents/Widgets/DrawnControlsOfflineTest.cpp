// A rotary and a fader bound through the driver wrapper to a zone gain of the offline 32-channel
// unit's "Mixer", with the program's threads running: the unit's value reaches the control when
// it is linked, the user's drag reaches the unit, and a change made on the unit's side moves the
// control; in between the unit writes while the user drags and the controls repaint.
#include "QtGUIComponents/VNNetDrivers/UserControlDriverWrapper.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "QtGUIComponents/Widgets/FaderWidget.h"
#include "QtGUIComponents/Widgets/RotaryWidget.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace DrawnControlsOfflineTest {
namespace {

using vntest::WaitUntil;

// Off at the bottom, -72 dB to +12 dB above it, as a zone's gain control spans.
constexpr UWORD kLower = 0x8000 - 72 * 256;
constexpr UWORD kUpper = 0x8000 + 12 * 256;

bool BuilderIdle()
{
    return !gSystemBuilder->IsBusy() && gSystemBuilder->GetQueued() == 0;
}

void Mouse(QWidget& w, QEvent::Type type, QPoint p)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), w.mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

struct sBindingCase
{
    const char* what;
    cUserControl::eContinuousControllerType type;
    UBYTE zone;
};

class DrawnControlsOffline : public ::testing::TestWithParam<sBindingCase>
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_M_PEMBLE, true);
        ASSERT_TRUE(WaitUntil(BuilderIdle, 30000));
        mClient = MakeNetObject<vntest::cRecordingNetObject>("SM Drawn Controls Client", 0);
    }
    void TearDown() override
    {
        // The control goes while the objects tick: its wrapper deletes the driver under the lock.
        delete mControl;
        EXPECT_TRUE(WaitUntil(BuilderIdle, 30000));
        mFramework.Stop();
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        mClient.reset();
    }

    /// The zone's gain as the unit's mixer holds it, as a code.
    UWORD UnitZoneGain()
    {
        cPollLockGuard lock;
        return GainToUWORD(mRoot->AudioCore()->GetMixer()->GetTotalOutputGain(GetParam().zone));
    }
    /// Another client of the unit sets the zone's gain.
    void SetOnTheUnit(UWORD code)
    {
        cPollLockGuard lock;
        vntest::QueueFrom(*mClient, "Mixer", UWORD(cMixer::kOutputGain + GetParam().zone),
                          {UBYTE(code >> 8), UBYTE(code & 0xFF)});
    }
    /// Whether n ticks ran over every ticking object since this was called.
    static bool TicksRan(int n)
    {
        auto ticker = MakeNetObject<vntest::cRecordingNetObject>("SM Drawn Controls Ticker", 0, true);
        const bool ran = WaitUntil([&] { return ticker->Ticks() >= n; }, 30000);
        cPollLockGuard lock;
        ticker.reset();
        return ran;
    }
    /// The code the control's position stands for.
    UWORD ControlCode() const
    {
        return cUserControl::GetUWORDForFloat(mControl->CurrentPosition(), kLower, kUpper, true);
    }
    /// One drag upward by dy pixels, from where a user grabs the control.
    void DragUp(int dy)
    {
        QPoint grab(mControl->width() / 2, mControl->height() / 2);
        if (auto* fader = qobject_cast<cFaderWidget*>(mControl))
            grab = fader->GetFaderBounds().center();
        Mouse(*mControl, QEvent::MouseButtonPress, grab);
        Mouse(*mControl, QEvent::MouseMove, grab - QPoint(0, dy));
        Mouse(*mControl, QEvent::MouseButtonRelease, grab - QPoint(0, dy));
    }

    /// The control of the case's type with its wrapper, not linked yet.
    cUserControlDriverWrapper* Bind()
    {
        const sBindingCase& c = GetParam();
        if (c.type == cUserControl::DELTA)
            mControl = new cRotaryWidget;
        else
            mControl = new cFaderWidget;
        mControl->resize(40, 200);
        mControl->show();
        const std::string name = std::string("SM Drawn ") + c.what;
        return new cUserControlDriverWrapper(
            cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE), mControl, name.c_str(),
            kLower, kUpper, true, nullptr, c.type);
    }
    void Link(cUserControlDriverWrapper* wrapper)
    {
        wrapper->Link("Mixer", UWORD(cMixer::kOutputGain + GetParam().zone), 0, true);
    }
    /// A drag of dy pixels toward the middle of the travel, so that a drag that grabs the knob
    /// moves the control. A grab the unit's value moved the knob away from misses it, as a user's
    /// would, and the user grabs again (up to 20 times). Returns the code the user's move gave,
    /// 0 when no grab moved the control. That is the drag's value, not the control's position
    /// read after it: a tick may send the move at once, and a value the unit informed before it
    /// took the drag then lands on the control (the link does not order the unit's inform against
    /// the control's send).
    UWORD DragTowardTheMiddle(int dy)
    {
        UWORD dragged = 0;
        const QObject whileDragging;
        QObject::connect(mControl, &cUserControl::PositionChanged, &whileDragging, [&](float position) {
            dragged = cUserControl::GetUWORDForFloat(position, kLower, kUpper, true);
        });
        for (int grab = 0; grab < 20 && dragged == 0; ++grab)
            DragUp(mControl->CurrentPosition() > 0.5f ? -dy : dy);
        return dragged;
    }

    vntest::cRecordingEventLogger mLogger;
    vntest::cRunningFramework mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient;
    cUserControl* mControl = nullptr;
};

TEST_P(DrawnControlsOffline, ADragReachesTheUnitAndTheUnitMovesTheControl)
{
    const sBindingCase& c = GetParam();
    cUserControlDriverWrapper* wrapper = Bind();
    EXPECT_EQ(mControl->ContinuousControllerType(), c.type);

    // Linked both ways: the unit's gain comes to the control at once.
    SetOnTheUnit(0x8000 - 20 * 256);
    Link(wrapper);
    ASSERT_TRUE(WaitUntil(BuilderIdle, 30000));
    ASSERT_TRUE(
        WaitUntil([&] { return UnitZoneGain() == 0x8000 - 20 * 256 && ControlCode() == UnitZoneGain(); }, 30000))
        << ControlCode() << " " << UnitZoneGain();

    // The user's drag reaches the unit. The controller's first tick takes the control's
    // position as its starting reading, not as a change: the drag comes after it.
    ASSERT_TRUE(TicksRan(2));
    const UWORD before = ControlCode();
    DragUp(30);
    EXPECT_GT(ControlCode(), before);
    EXPECT_TRUE(WaitUntil([&] { return UnitZoneGain() == ControlCode(); }, 30000))
        << ControlCode() << " " << UnitZoneGain();

    // The unit writes from the Syscall thread while the user drags here and the control paints.
    // Which of the two has the last word depends on when the ticks fall (a drag whose grab the
    // unit's value moved away misses the knob), so the race itself is checked for what it must
    // never do: leave the link unable to carry the next drag.
    for (int i = 0; i < 100; ++i) {
        SetOnTheUnit(UWORD(kLower + 100 * i));
        DragUp(i % 2 ? 3 : -3);
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(vntest::LetPendingLand(3, 30000));
    ASSERT_TRUE(TicksRan(2));
    ASSERT_TRUE(vntest::LetPendingLand(3, 30000));
    const UWORD afterTheRace = DragTowardTheMiddle(30);
    ASSERT_NE(afterTheRace, 0);
    EXPECT_TRUE(WaitUntil([&] { return UnitZoneGain() == afterTheRace; }, 30000))
        << afterTheRace << " " << UnitZoneGain();

    // Then a change on the unit's side alone moves the control.
    const UWORD fromTheUnit = 0x8000 - 10 * 256;
    SetOnTheUnit(fromTheUnit);
    EXPECT_TRUE(WaitUntil([&] { return ControlCode() == fromTheUnit && UnitZoneGain() == fromTheUnit; }, 30000))
        << ControlCode() << " " << UnitZoneGain();
    const float position = float(fromTheUnit - kLower) / float(kUpper - kLower);
    EXPECT_NEAR(mControl->CurrentPosition(), position, 1e-4);
    if (auto* rotary = qobject_cast<cRotaryWidget*>(mControl)) {
        EXPECT_EQ(rotary->CurrentAngle(), 45 + 2 * int(135 * position));
    }
    if (auto* fader = qobject_cast<cFaderWidget*>(mControl)) {
        EXPECT_EQ(fader->KnobOffset(), int(float(fader->Travel()) * position));
    }
    // It shows it: the widget paints with the unit's value.
    EXPECT_FALSE(mControl->grab().toImage().isNull());
}

// A user's move was lost when it came right after the control was linked (the unit's value sent
// with the link replaced it, or the controller's first tick took it as its starting reading) or
// while the unit wrote (the unit's value replaced it on the control before a tick read it, or was
// read back with it). The unit ends at the user's value.
TEST_P(DrawnControlsOffline, TheUnitEndsAtADragMadeRightAfterLinking)
{
    cUserControlDriverWrapper* wrapper = Bind();
    // The middle of the travel: no drag from there or from either end lands on it.
    const UWORD onTheUnit = 0x8000 - 30 * 256;
    SetOnTheUnit(onTheUnit);
    ASSERT_TRUE(vntest::LetPendingLand(3, 30000));
    // No waiting for the link to be made, nor for a tick.
    Link(wrapper);
    const UWORD dragged = DragTowardTheMiddle(30);
    ASSERT_NE(dragged, 0);
    ASSERT_TRUE(WaitUntil(BuilderIdle, 30000));
    EXPECT_NE(dragged, onTheUnit);
    EXPECT_TRUE(WaitUntil([&] { return UnitZoneGain() == dragged; }, 30000)) << dragged << " " << UnitZoneGain();
    // Nothing from the unit came later: the control still shows the drag (the unit's answer to
    // the link, when a tick sent the drag before it came, is older than the drag).
    EXPECT_EQ(ControlCode(), dragged);
}

TEST_P(DrawnControlsOffline, TheUnitEndsAtADragMadeWhileItWrites)
{
    cUserControlDriverWrapper* wrapper = Bind();
    Link(wrapper);
    ASSERT_TRUE(WaitUntil(BuilderIdle, 30000));
    ASSERT_TRUE(TicksRan(2));
    // Each time the unit's own value is on its way when the user drags; the drag is the last
    // word, so the unit ends at it.
    for (int i = 0; i < 50; ++i) {
        SetOnTheUnit(UWORD(i % 2 ? kLower + 256 : kUpper - 256));
        const UWORD dragged = DragTowardTheMiddle(5);
        ASSERT_NE(dragged, 0) << i << ": no drag moved the control";
        if (i % 10 == 9) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(WaitUntil([&] { return UnitZoneGain() == dragged; }, 30000))
                << i << ": " << dragged << " " << UnitZoneGain();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, DrawnControlsOffline,
                         ::testing::Values(sBindingCase{"Rotary", cUserControl::DELTA, 3},
                                           sBindingCase{"Fader", cUserControl::LINEAR, 6}),
                         [](const ::testing::TestParamInfo<sBindingCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
} // namespace DrawnControlsOfflineTest
