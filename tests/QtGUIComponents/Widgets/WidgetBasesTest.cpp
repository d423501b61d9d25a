/*
 * Checks the base classes of the widgets: how object names are cleaned, how a touch sequence is
 * reduced to one tracked finger, how a user control keeps its position and its connection state,
 * and how a combo box reports its list. Most tests drive a cTestControl directly and compare the
 * gestures or signals it recorded since they were last taken. Controls only ask for a connection
 * by signal; being connected is set through separate calls, and showing the connection is a
 * further state that depends on the UI settings. Scopes supply or withhold those settings for one
 * test.
 */
#include "QtGUIComponents/Widgets/ComboBoxWidget.h"
#include "QtGUIComponents/Widgets/SquishableWidget.h"
#include "QtGUIComponents/Widgets/UISettings.h"
#include "QtGUIComponents/Widgets/UserControl.h"

#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QVariant>
#include <QtGui/QTouchDevice>
#include <QtGui/QTouchEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QGraphicsEffect>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vntest::cTestControl;
using vntest::cTraceCapture;
using vntest::cUISettingsScope;
using vntest::WaitUntil;

const cControlData::tControlFlags kExternal = cControlData::EXTERNAL_CONTROL_ALLOWED;
const cControlData::tControlFlags kHighlight = cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING;

/// Records the control's external-control signals in order ("DisplayAsConnected(true)"), while
/// it lives: its connections end with it, so a control that outlives it records nothing more.
class cControlSignals
{
public:
    // Each connection has mContext as its context object, so Qt drops them all when this recorder
    // is destroyed and no lambda can run with a dangling this pointer. The control must exist at
    // this point, but may be destroyed before the recorder.
    explicit cControlSignals(cUserControl& c)
    {
        // These two build the slots: flag for signals carrying a bool, plain for those without an
        // argument. The inner lambdas keep only the pointer to the name, which is enough because
        // string literals live as long as the program.
        auto flag = [this](const char* name) { return [this, name](bool v) { Add(name, v ? "true" : "false"); }; };
        auto plain = [this](const char* name) { return [this, name] { Add(name, ""); }; };
        QObject::connect(&c, &cUserControl::ToggleConnection, &mContext, plain("ToggleConnection"));
        QObject::connect(&c, &cUserControl::ConnectionRequested, &mContext, plain("ConnectionRequested"));
        QObject::connect(&c, &cUserControl::DisconnectionRequested, &mContext, plain("DisconnectionRequested"));
        QObject::connect(&c, &cUserControl::DisplayAsConnected, &mContext, flag("DisplayAsConnected"));
        QObject::connect(&c, &cUserControl::ConnectionChanged, &mContext, flag("ConnectionChanged"));
        QObject::connect(&c, &cUserControl::DraggingChanged, &mContext, flag("DraggingChanged"));
        QObject::connect(&c, &cUserControl::AboutToBeDeleted, &mContext, plain("AboutToBeDeleted"));
    }

    QStringList Take()
    {
        QStringList taken;
        // The swap empties the log, so each call returns only what was signalled since the one
        // before.
        taken.swap(mLog);
        return taken;
    }

private:
    void Add(const char* name, const char* argument)
    {
        mLog << QStringLiteral("%1(%2)").arg(QLatin1String(name), QLatin1String(argument));
    }

    QStringList mLog;
    QObject mContext; // last: disconnected before the log goes
};

// ---------------------------------------------------------------------------------------------
// Names

struct sNameCase
{
    const char* given;
    const char* stored;
};

class SquishableNames : public ::testing::TestWithParam<sNameCase>
{
};

// At most one letter goes, and only a lower-case one: "mmGain" keeps its second m, "Mfoo" stays
// whole, and "c" alone leaves an empty name.
TEST_P(SquishableNames, OnlyALeadingLowerCaseMOrCIsDropped)
{
    cSquishableWidget widget;
    widget.setObjectName(QString::fromLatin1(GetParam().given));
    EXPECT_EQ(widget.objectName(), QString::fromLatin1(GetParam().stored));
    // A control forwards to the same rule.
    cTestControl control;
    control.setObjectName(QString::fromLatin1(GetParam().given));
    EXPECT_EQ(control.objectName(), QString::fromLatin1(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(Names, SquishableNames,
                         ::testing::Values(sNameCase{"cFoo", "Foo"}, sNameCase{"Foo", "Foo"}, sNameCase{"Mfoo", "Mfoo"},
                                           sNameCase{"mGainRotary", "GainRotary"}, sNameCase{"Cfoo", "Cfoo"},
                                           sNameCase{"c", ""}, sNameCase{"", ""}, sNameCase{"mmGain", "mGain"}));

TEST(SquishableWidget, DynamicNamesAndProperties)
{
    cSquishableWidget plain;
    // An unknown property also reads as false; the checks on the control below show that these
    // names do exist.
    EXPECT_FALSE(plain.property("Squishable").toBool());
    EXPECT_FALSE(plain.property("DynamicWidget").toBool());

    cTestControl control;
    EXPECT_TRUE(control.property("Squishable").toBool()) << "built through the single-touch base";
    // The object name is the base name followed by the number, here "Gain" and 3.
    control.SetDynamicName(QStringLiteral("Gain"), 3);
    EXPECT_EQ(control.objectName(), QStringLiteral("Gain3"));
    EXPECT_TRUE(control.property("DynamicWidget").toBool());
    EXPECT_EQ(control.property("DynamicBaseName").toString(), QStringLiteral("Gain"));
    // The name goes through the virtual setObjectName: the prefix rule applies.
    control.SetDynamicName(QStringLiteral("cMeter"), 255);
    EXPECT_EQ(control.objectName(), QStringLiteral("Meter255"));
    // The base name is kept as given, with its prefix; only the object name built from it went
    // through the rule. Code that matches names has to allow for the two differing.
    EXPECT_EQ(control.DynamicBaseName(), QStringLiteral("cMeter"));

    // setProperty returns true only for a property the class declares. For an unknown name Qt
    // would add a dynamic property and return false.
    EXPECT_TRUE(control.setProperty("SquishNominalParent", true));
    EXPECT_TRUE(control.property("SquishNominalParent").toBool());
}

TEST(SquishableWidget, IllegalStringsAreRemoved)
{
    EXPECT_EQ(cSquishableWidget::IllegalObjectNameStrings(),
              (QStringList{QStringLiteral("\n"), QStringLiteral("'"), QStringLiteral("\\")}));
    const std::pair<const char*, const char*> cases[] = {
        {"Gain\n1", "Gain1"}, {"Bob's\\Mic", "BobsMic"}, {"'\n\\''", ""}, {"Plain Name", "Plain Name"}};
    for (const auto& c : cases) {
        QString name = QString::fromLatin1(c.first);
        // Changes the string in place and removes each occurrence, so a name made only of illegal
        // characters ends up empty.
        cSquishableWidget::ClearObjectNameIllegalChars(name);
        EXPECT_EQ(name, QString::fromLatin1(c.second)) << c.first;
    }
}

// ---------------------------------------------------------------------------------------------
// Touch

struct sPoint
{
    // Tells fingers apart across the events of one case; the control decides by it which point to
    // follow.
    int id;
    Qt::TouchPointState state;
    QPointF pos;
};

struct sTouch
{
    QEvent::Type type;
    // The points in the order Qt would list them; when several are pressed in one begin, the first
    // is the one tracked.
    std::vector<sPoint> points;
    QStringList gestures; // what the control receives for this event
};

struct sTouchCase
{
    // Becomes the name of the test, so it must be unique and free of spaces and punctuation.
    const char* what;
    std::vector<sTouch> events;
};

QTouchDevice* TouchScreen()
{
    // Static because the touch events hold a pointer to the device.
    static QTouchDevice device;
    return &device;
}

// Returns whether the widget took the event. The gestures in touch are not used here; comparing
// them is left to the caller.
bool SendTouch(QWidget& widget, const sTouch& touch)
{
    QList<QTouchEvent::TouchPoint> points;
    Qt::TouchPointStates states;
    for (const sPoint& p : touch.points) {
        QTouchEvent::TouchPoint point(p.id);
        point.setState(p.state);
        point.setPos(p.pos);
        points << point;
        // The event carries the union of its points' states, so one finger moving and another
        // resting give both flags.
        states |= p.state;
    }
    QTouchEvent event(touch.type, TouchScreen(), Qt::NoModifier, states, points);
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack
    // and the gestures are recorded when this returns.
    return QCoreApplication::sendEvent(&widget, &event);
}

class SingleTouch : public ::testing::TestWithParam<sTouchCase>
{
};

TEST_P(SingleTouch, FollowsOnePoint)
{
    cTestControl control;
    int n = 0;
    for (const sTouch& touch : GetParam().events) {
        // Events that hold nothing but an ignored finger must be taken too, even though they lead
        // to no gesture.
        EXPECT_TRUE(SendTouch(control, touch));
        // Taken after every event, so a gesture that comes one event too early or too late fails
        // at the event where it happened.
        EXPECT_EQ(control.TakeGestures(), touch.gestures) << "event " << n;
        ++n;
    }
}

constexpr auto P = Qt::TouchPointPressed;
constexpr auto M = Qt::TouchPointMoved;
constexpr auto S = Qt::TouchPointStationary;
constexpr auto R = Qt::TouchPointReleased;
// The type belongs to the whole event and the state to one point, so the two can differ: a finger
// lifting while another stays down is U with a point in state R.
constexpr auto B = QEvent::TouchBegin;
constexpr auto U = QEvent::TouchUpdate;
constexpr auto E = QEvent::TouchEnd;

// Positions are rounded to the nearest pixel, halves up: (10.6, 20.4) becomes (11, 20) and (12.2,
// 25.5) becomes (12, 26). In the second case finger 2 must not take over when finger 1 lifts, or
// the control would jump from (3, 3) to (52, 52). In the last case id 5, ignored at first, is
// tracked when pressed again, so lifting must remove an id from the ignored ones.
INSTANTIATE_TEST_SUITE_P(
    Touches, SingleTouch,
    ::testing::Values(sTouchCase{"OneFingerRoundedToWholePixels",
                                 {{B, {{1, P, {10.6, 20.4}}}, {"Begin(11,20)"}},
                                  {U, {{1, M, {12.2, 25.5}}}, {"Update(12,26)"}},
                                  {E, {{1, R, {13.0, 30.0}}}, {"End(13,30)"}}}},
                      // A second finger is ignored until it lifts, even after the first has lifted; a new
                      // touch after that is tracked.
                      sTouchCase{"SecondFingerIgnoredUntilLifted",
                                 {{B, {{1, P, {1, 1}}}, {"Begin(1,1)"}},
                                  {U, {{1, S, {1, 1}}, {2, P, {50, 50}}}, {"Update(1,1)"}},
                                  {U, {{1, M, {2, 2}}, {2, M, {51, 51}}}, {"Update(2,2)"}},
                                  // The tracked finger lifts while the other stays: an update, not an end.
                                  {U, {{1, R, {3, 3}}, {2, S, {51, 51}}}, {"Update(3,3)"}},
                                  {U, {{2, M, {52, 52}}}, {}},
                                  {E, {{2, R, {53, 53}}}, {}},
                                  {B, {{3, P, {7, 8}}}, {"Begin(7,8)"}},
                                  {E, {{3, R, {7, 9}}}, {"End(7,9)"}}}},
                      sTouchCase{"TwoPointsInOneBeginTrackTheFirst",
                                 {{B, {{4, P, {5, 5}}, {5, P, {60, 60}}}, {"Begin(5,5)"}},
                                  {U, {{4, S, {5, 5}}, {5, M, {61, 61}}}, {"Update(5,5)"}},
                                  {E, {{4, R, {6, 6}}, {5, R, {62, 62}}}, {"End(6,6)"}},
                                  {B, {{5, P, {9, 9}}}, {"Begin(9,9)"}}}}),
    [](const ::testing::TestParamInfo<sTouchCase>& info) { return std::string(info.param.what); });

TEST(SingleTouchWidget, TracksAndIgnoresByIdAndTakesNoTouchWhenDisabled)
{
    cTestControl control;
    EXPECT_TRUE(control.testAttribute(Qt::WA_AcceptTouchEvents));
    // The expected gestures are left empty because this test looks at the tracking state instead.
    SendTouch(control, {B, {{1, P, {1, 1}}, {2, P, {2, 2}}}, {}});
    EXPECT_TRUE(control.IsTrackingTouch());
    EXPECT_EQ(control.TrackedTouchId(), 1);
    EXPECT_EQ(control.IgnoredTouchIds(), QList<int>{2});
    SendTouch(control, {E, {{1, R, {1, 1}}, {2, R, {2, 2}}}, {}});
    EXPECT_FALSE(control.IsTrackingTouch());
    EXPECT_TRUE(control.IgnoredTouchIds().isEmpty());
    // Empties the record, so that the check below speaks only of the touch sent to the disabled
    // control.
    control.TakeGestures();

    control.setEnabled(false);
    // Qt does not hand touches to a disabled widget's handlers, so the event is refused and no
    // finger may be left tracked.
    EXPECT_FALSE(SendTouch(control, {B, {{1, P, {1, 1}}}, {}}));
    EXPECT_TRUE(control.TakeGestures().isEmpty());
    EXPECT_FALSE(control.IsTrackingTouch());
}

// ---------------------------------------------------------------------------------------------
// User control: position, flags, requests, connection display

TEST(UserControl, PositionPropertyClampsWithReports)
{
    cTestControl control;
    struct sCase
    {
        // Positions written as a property run from 0 to 255 and map to 0.0..1.0, so 128 is stored
        // as 128 / 255.
        int written;
        int read;
        float position;
        // A part of the expected trace output; null means that nothing may be traced.
        const char* report;
    };
    const sCase cases[] = {
        {300, 255, 1.0f, "Pos 300 is greater than 255"},
        {-5, 0, 0.0f, "Pos -5 is negative"},
        {128, 128, 128.0f / 255.0f, nullptr},
        {255, 255, 1.0f, nullptr},
    };
    for (const sCase& c : cases) {
        // A capture for each case, started before the write, keeps the report of one case out of
        // the next.
        cTraceCapture capture;
        EXPECT_TRUE(control.setProperty("Position", c.written));
        const QString output = capture.Stop();
        EXPECT_EQ(control.property("Position").toInt(), c.read) << c.written;
        EXPECT_FLOAT_EQ(control.CurrentPosition(), c.position) << c.written;
        if (c.report)
            EXPECT_TRUE(output.contains(QLatin1String(c.report))) << output.toStdString();
        else
            EXPECT_TRUE(output.isEmpty()) << output.toStdString();
    }
    control.SetCurrentPos(0.5f);
    // 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(control.CurrentPos(), 128);
    // The float setter holds its value within the range too, so 1.7 is stored as 1.0.
    control.SetCurrentPos(1.7f);
    EXPECT_EQ(control.CurrentPosition(), 1.0f);
}

TEST(UserControl, RedirectFlagsAlwaysReadFalse)
{
    cTestControl control;
    // The write succeeds, which shows that the property is declared and writable, but the value is
    // not kept: reading gives false.
    EXPECT_TRUE(control.setProperty("MousePressRedirect", true));
    EXPECT_TRUE(control.setProperty("MouseReleaseRedirect", true));
    EXPECT_FALSE(control.property("MousePressRedirect").toBool());
    EXPECT_FALSE(control.property("MouseReleaseRedirect").toBool());
    // Qt refuses the write and returns false; the connection state changes only through
    // ConnectedToExternalControl and DisconnectedFromExternalControl.
    EXPECT_FALSE(control.setProperty("ControlConnected", true)) << "read only";
}

// The highlight while dragging applies only to controls without external control: with both flags
// set, external control wins and the highlight is off.
TEST(UserControl, ControlFlags)
{
    const struct
    {
        cControlData::tControlFlags flags;
        bool allowed;
        bool highlight;
    } cases[] = {
        {{}, false, false}, {kExternal, true, false}, {kHighlight, false, true}, {kExternal | kHighlight, true, false}};
    for (const auto& c : cases) {
        cTestControl control(c.flags);
        EXPECT_EQ(control.IsExternalControlAllowed(), c.allowed) << int(c.flags);
        EXPECT_EQ(control.HighlightWhileDragging(), c.highlight) << int(c.flags);
    }
}

struct sRequestCase
{
    const char* what;
    cControlData::tControlFlags flags;
    // Applied after the connection, if there is one, so that the case can show what suspending a
    // connected control emits.
    bool suspended;
    // Blocks the toggle only while the control is connected; an unconnected control can still be
    // toggled on.
    bool dontToggle;
    bool connected;
    QStringList toggle;     // emitted by PublicToggleConnection
    QStringList connect;    // by PublicRequestConnection
    QStringList disconnect; // by PublicRequestDisconnection
};

class UserControlRequests : public ::testing::TestWithParam<sRequestCase>
{
};

// The rules differ by request. All three need external control to be allowed; suspension blocks
// toggling and connecting but lets a disconnection through, so a suspended control can still be
// released.
TEST_P(UserControlRequests, EmittedOnlyWhereTheRulesAllow)
{
    const sRequestCase& c = GetParam();
    cUISettingsScope settings(true);
    cTestControl control(c.flags);
    control.SetDontToggleConnection(c.dontToggle);
    // Connected before the recorder exists, so the signals of the connection itself stay out of
    // the log.
    if (c.connected)
        control.ConnectedToExternalControl();
    // Suspended after the connection: the suspension itself asks for a disconnection then.
    cControlSignals log(control);
    control.SetExternalControlSuspended(c.suspended);
    const QStringList fromSuspension = log.Take();
    // Suspending only asks: nothing here answers the request, so the control stays connected for
    // the steps that follow.
    EXPECT_EQ(fromSuspension,
              c.suspended && c.connected ? QStringList{QStringLiteral("DisconnectionRequested()")} : QStringList{});
    control.PublicToggleConnection();
    EXPECT_EQ(log.Take(), c.toggle);
    control.PublicRequestConnection();
    EXPECT_EQ(log.Take(), c.connect);
    // Emitted whether or not the control is connected. Ignoring a request that changes nothing is
    // left to the receiver.
    control.PublicRequestDisconnection();
    EXPECT_EQ(log.Take(), c.disconnect);
}

const QStringList kToggle{QStringLiteral("ToggleConnection()")};
const QStringList kConnect{QStringLiteral("ConnectionRequested()")};
const QStringList kDisconnect{QStringLiteral("DisconnectionRequested()")};

// In the last case the control is connected, yet a connection request is still emitted; only the
// toggle looks at the connection here.
INSTANTIATE_TEST_SUITE_P(
    Rules, UserControlRequests,
    ::testing::Values(sRequestCase{"NotAllowed", kHighlight, false, false, false, {}, {}, {}},
                      sRequestCase{"Allowed", kExternal, false, false, false, kToggle, kConnect, kDisconnect},
                      sRequestCase{"Suspended", kExternal, true, false, false, {}, {}, kDisconnect},
                      sRequestCase{"SuspendedWhileConnected", kExternal, true, false, true, {}, {}, kDisconnect},
                      sRequestCase{"DontToggleUnconnected", kExternal, false, true, false, kToggle, kConnect,
                                   kDisconnect},
                      sRequestCase{"DontToggleConnected", kExternal, false, true, true, {}, kConnect, kDisconnect}),
    [](const ::testing::TestParamInfo<sRequestCase>& info) { return std::string(info.param.what); });

TEST(UserControl, ConnectionShownWhenTheSettingsAllowIt)
{
    cUISettingsScope settings(true);
    cTestControl control(kExternal);
    cControlSignals log(control);
    // The display is announced before the connection, in both directions, and the lists below hold
    // the signals to that order.
    control.ConnectedToExternalControl();
    EXPECT_EQ(log.Take(),
              (QStringList{QStringLiteral("DisplayAsConnected(true)"), QStringLiteral("ConnectionChanged(true)")}));
    EXPECT_TRUE(control.IsControlConnected());
    EXPECT_TRUE(control.property("ControlConnected").toBool());
    EXPECT_TRUE(control.IsDisplayedAsConnected());
    control.ConnectedToExternalControl();
    control.DisplayAsConnectedToExternalControl();
    EXPECT_TRUE(log.Take().isEmpty()) << "only changes are announced";

    control.DisconnectedFromExternalControl();
    EXPECT_EQ(log.Take(),
              (QStringList{QStringLiteral("DisplayAsConnected(false)"), QStringLiteral("ConnectionChanged(false)")}));
    control.DisconnectedFromExternalControl();
    EXPECT_TRUE(log.Take().isEmpty());

    // The display alone, as a dragged control shows it.
    control.SetDisplayAsConnectedToExternalControl(true);
    // Repeated on purpose: a display state that is already set is not announced again, so four
    // calls give two signals.
    control.SetDisplayAsConnectedToExternalControl(true);
    control.SetDisplayAsConnectedToExternalControl(false);
    control.DisplayAsDisconnectedFromExternalControl();
    EXPECT_EQ(log.Take(),
              (QStringList{QStringLiteral("DisplayAsConnected(true)"), QStringLiteral("DisplayAsConnected(false)")}));
    // Showing a control as connected never makes it connected; the two states are kept apart.
    EXPECT_FALSE(control.IsControlConnected());
}

// Without the UI settings nothing asks for the display: the control connects but is not shown
// as connected (and the missing settings are reported).
TEST(UserControl, WithoutUISettingsTheConnectionIsNotShown)
{
    cUISettingsScope settings(false);
    cTestControl control(kExternal);
    cControlSignals log(control);
    cTraceCapture capture;
    control.ConnectedToExternalControl();
    // Asking for the display directly does not help either: without the settings the control stays
    // undisplayed.
    control.DisplayAsConnectedToExternalControl();
    EXPECT_TRUE(capture.Stop().contains(QLatin1String("gUISettings is NULL")));
    // DisplayAsConnected is absent, but the connection is still announced, so external control
    // works without the UI settings.
    EXPECT_EQ(log.Take(), QStringList{QStringLiteral("ConnectionChanged(true)")});
    EXPECT_TRUE(control.IsControlConnected());
    EXPECT_FALSE(control.IsDisplayedAsConnected());
}

TEST(UserControl, DropShadowWhileShownAsConnectedWithTheEffectEnabled)
{
    cUISettingsScope settings(true);
    cTestControl control(kExternal);
    control.ConnectedToExternalControl();
    EXPECT_EQ(control.DropShadowEffect(), nullptr) << "the effect is off by default";
    // Back to unconnected, so that the next connection is a real change, made with the effect
    // switched on.
    control.DisconnectedFromExternalControl();

    control.EnableExternalControlEffect(true);
    control.ConnectedToExternalControl();
    // Made only when first needed. It is set as the widget's graphics effect and so belongs to the
    // widget; the pointer is borrowed and must not be deleted.
    QGraphicsDropShadowEffect* effect = control.DropShadowEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(control.graphicsEffect(), effect);
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_EQ(effect->color(), QColor(0xF7, 0xAD, 0x34));
    EXPECT_EQ(effect->blurRadius(), 20.0);
    EXPECT_EQ(effect->offset(), QPointF(0.0, 0.0));

    control.DisconnectedFromExternalControl();
    EXPECT_EQ(control.DropShadowEffect(), effect) << "made once";
    // Disconnecting switches the effect off but keeps the object, so a later connection can use
    // the same one.
    EXPECT_FALSE(effect->isEnabled());
    control.SetBypassed(true);
    EXPECT_TRUE(control.IsBypassed());
    // Bypassing the control does not bring the effect back.
    EXPECT_FALSE(effect->isEnabled());
    // The display alone is enough to switch the effect on again: the control is neither connected
    // nor out of bypass at this point.
    control.DisplayAsConnectedToExternalControl();
    EXPECT_EQ(control.DropShadowEffect(), effect);
    EXPECT_TRUE(effect->isEnabled());
}

TEST(UserControl, TextDisplayOpaqueAndDeletion)
{
    auto control = std::make_unique<cTestControl>();
    cTraceCapture capture;
    // The base class has no text display; it returns null and reports that the method was not
    // overloaded, so callers must be ready for null.
    EXPECT_EQ(control->GetTextDisplay(), nullptr);
    EXPECT_TRUE(capture.Stop().contains(QLatin1String("GetTextDisplay was not overloaded")));

    EXPECT_FALSE(control->testAttribute(Qt::WA_OpaquePaintEvent));
    control->SetOpaque();
    EXPECT_EQ(control->styleSheet(), QStringLiteral("background-color: rgb(77, 77, 79);"));
    // Qt no longer clears the background of a widget with this attribute, so the colour from the
    // style sheet has to cover it.
    EXPECT_TRUE(control->testAttribute(Qt::WA_OpaquePaintEvent));

    cControlSignals log(*control);
    control->SignalDeletion();
    // The recorder outlives the control here, which lets it hear the signal sent during
    // destruction.
    control.reset();
    // Sent once by SignalDeletion and again by the destruction, so a listener must cope with
    // hearing it twice.
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("AboutToBeDeleted()"), QStringLiteral("AboutToBeDeleted()")}));
}

TEST(UserControl, DraggingChangesAreAnnouncedOnce)
{
    cTestControl control;
    cControlSignals log(control);
    control.SetDragging(true);
    // Repeats the state already set and must stay silent; only the two real changes are in the
    // log.
    control.SetDragging(true);
    control.SetDragging(false);
    EXPECT_EQ(log.Take(),
              (QStringList{QStringLiteral("DraggingChanged(true)"), QStringLiteral("DraggingChanged(false)")}));
}

// Shown and hidden from another thread: the widget changes on its own thread.
TEST(UserControl, ThreadSafeShowAndHide)
{
    cTestControl control;
    bool otherThread = false;
    // The direct connection runs the lambda on the thread that emits, which proves that
    // ThreadSafeShow only sends a signal from there.
    QObject::connect(
        &control, &cUserControl::RequestShow, &control,
        [&otherThread] { otherThread = QThread::currentThread() != qApp->thread(); }, Qt::DirectConnection);
    // Joined at once, so the plain bool can be read without a lock, and the request is still
    // waiting in the queue of this thread.
    std::thread([&control] { control.ThreadSafeShow(); }).join();
    EXPECT_TRUE(otherThread);
    EXPECT_FALSE(control.isVisible()) << "not before the GUI thread takes the request";
    // The waiting lets the event loop run, and that delivers the request and shows the widget.
    EXPECT_TRUE(WaitUntil([&control] { return control.isVisible(); }));
    std::thread([&control] { control.ThreadSafeHide(); }).join();
    EXPECT_TRUE(WaitUntil([&control] { return !control.isVisible(); }));
}

// ---------------------------------------------------------------------------------------------
// Combo box

TEST(ComboBoxWidget, ReportsTheListOpeningAndClosingAfterTheBaseClass)
{
    cComboBoxWidget combo;
    combo.addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    combo.show();
    // ASSERT, because the checks on the list below mean little unless the combo box itself is on
    // screen.
    ASSERT_TRUE(WaitUntil([&combo] { return combo.isVisible(); }));
    std::vector<std::pair<bool, bool>> heard; // (value, list visible at the time)
    // Notes at the moment of the signal whether the list is visible. Looking afterwards could not
    // tell whether the signal came before or after the base class did its work.
    QObject::connect(&combo, &cComboBoxWidget::UserControl,
                     [&heard, &combo](bool value) { heard.emplace_back(value, combo.view()->isVisible()); });
    combo.showPopup();
    combo.hidePopup();
    // The list is already open when true is signalled and already closed when false is, so each
    // override must call the base class before it emits.
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));

    EXPECT_FALSE(combo.IsConnectedToExternalControl());
    // The combo box keeps its own connection flag, set by the same two calls as a user control's,
    // so a manager can treat both alike.
    combo.ConnectedToExternalControl();
    EXPECT_TRUE(combo.IsConnectedToExternalControl());
    combo.DisconnectedFromExternalControl();
    EXPECT_FALSE(combo.IsConnectedToExternalControl());
}

} // namespace
