/*
 * Drives the continuous and list box backends from C++, through their methods and Qt properties,
 * and compares the signals they emit. Position tests write a network value and read back what the
 * backend's range makes of it. External control tests build settings that point at a test manager,
 * hand them over in a cControlData, and then ask the manager which widget it holds. Table cases
 * carry a callable that acts on a fresh backend. A signal log starts after construction and is
 * emptied by Take(), so a comparison covers only what happened since the last one.
 */
#include "QtGUIComponents/QmlVariantListModel.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotListBoxDriver.h"
#include "QtGUIComponents/qml/QMLUserControl.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/VNNetDrivers/ExternalControlTestSupport.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The QML controls' backends: positions of the continuous backend, the list box's index,
// description and value, and external control through the manager of their settings.

namespace QMLUserControlTest {
namespace {

using vntest::cFrameworkScope;
using vntest::cSignalLog;
using vntest::cTestExternalControllerManager;
using tContinuous = cQMLContinuousControllerBackend;
using tListBox = cQMLListBoxBackend;

constexpr cControlData::tControlFlags kMayConnect = cControlData::EXTERNAL_CONTROL_ALLOWED;

// ---------------------------------------------------------------------------------------------
// Positions of the continuous backend

struct sPositionCase
{
    // Becomes the test name's suffix, so it must be unique within the table and hold only letters
    // and digits.
    const char* what;
    UWORD lower;
    UWORD upper;
    bool levelType;
    int networkValue;
    double value;
    // Where code 32768 lies in the range, as a position from 0 to 1. A range that lies wholly to
    // one side of it gives the nearer end.
    double zeroValue;
    int range;
};

class ContinuousPositions : public ::testing::TestWithParam<sPositionCase>
{
};

TEST_P(ContinuousPositions, ValueAndZeroPointArePositionsInTheRange)
{
    const sPositionCase& c = GetParam();
    // The null object name is enough here: values and ranges work without one, and only a
    // connection to external control needs it.
    tContinuous backend(nullptr, cControlData(), c.lower, c.upper, c.levelType);
    QSignalSpy zero(&backend, &tContinuous::zeroValueChanged);
    // setProperty returns false for a name that is not a declared property, so the assertion also
    // catches a renamed property that QML would no longer find.
    ASSERT_TRUE(backend.setProperty("network_value", c.networkValue));
    EXPECT_EQ(backend.property("network_value").toInt(), c.networkValue);
    EXPECT_DOUBLE_EQ(backend.property("value").toDouble(), c.value);
    EXPECT_DOUBLE_EQ(backend.property("zeroValue").toDouble(), c.zeroValue);
    EXPECT_EQ(backend.property("range").toInt(), c.range);
    // Writing a value must not announce the zero point, which depends on the range alone.
    EXPECT_EQ(zero.count(), 0);
}

// Position is (code - lower) / (upper - lower): 45000 in 40000..50000 gives 5000 / 10000 = 0.5.
// The zero point 32768 lies above 0..1000 and so reads 1.0, and below 40000..50000 and so reads
// 0.0. The span of zero must give 0.0 for both instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(Ranges, ContinuousPositions,
                         ::testing::Values(sPositionCase{"Full", 0, 65535, false, 0, 0.0, 32768.0 / 65535.0, 65535},
                                           sPositionCase{"Thousand", 0, 1000, false, 500, 0.5, 1.0, 1000},
                                           sPositionCase{"AboveZeroPoint", 40000, 50000, false, 45000, 0.5, 0.0, 10000},
                                           sPositionCase{"LevelTypeOff", 0, 1000, true, 0, 0.0, 1.0, 1000},
                                           sPositionCase{"SpanZero", 500, 500, false, 500, 0.0, 0.0, 0}),
                         [](const ::testing::TestParamInfo<sPositionCase>& info) {
                             return std::string(info.param.what);
                         });

TEST(ContinuousBackend, ARangeChangeIsAnnouncedAndMovesTheZeroPointOnlyWhenRead)
{
    tContinuous backend(nullptr, cControlData(), 0, 1000, false);
    QSignalSpy range(&backend, &tContinuous::rangeChanged);
    QSignalSpy zero(&backend, &tContinuous::zeroValueChanged);
    // The zero point moves from 1.0 to about 0.5 here, yet its signal stays silent: a reader has
    // to fetch zeroValue again after rangeChanged.
    backend.setRange(0, 65535, false);
    EXPECT_GE(range.count(), 1);
    EXPECT_EQ(backend.Range(), 65535);
    EXPECT_DOUBLE_EQ(backend.zeroValue(), 32768.0 / 65535.0);
    EXPECT_EQ(zero.count(), 0);
    // These spies start after the range change, so their counts belong to SetValue alone.
    QSignalSpy code(&backend, &tContinuous::ValuePropertyChanged);
    QSignalSpy position(&backend, &tContinuous::ValueChanged);
    // 0.25 * 65535 = 16383.75, which is rounded to code 16384. The signal then carries the
    // position of that code, about 0.250004, and not the 0.25 that was passed in.
    backend.SetValue(0.25);
    EXPECT_EQ(backend.NetworkValue(), 16384);
    EXPECT_EQ(code.count(), 1);
    ASSERT_EQ(position.count(), 1);
    EXPECT_FLOAT_EQ(position.at(0).at(0).toFloat(), 16384.0f / 65535.0f);
    // The getters must stay callable once the driver is gone, and then return zero instead of
    // reaching through the null pointer.
    backend.DestroyDriver();
    EXPECT_EQ(backend.Driver(), nullptr);
    EXPECT_EQ(backend.Value(), 0.0);
    EXPECT_EQ(backend.zeroValue(), 0.0);
    EXPECT_EQ(backend.NetworkValue(), 0);
    EXPECT_EQ(backend.Range(), 0);
}

// ---------------------------------------------------------------------------------------------
// External control

class BackendExternalControl : public ::testing::Test
{
protected:
    // The settings only point at the fixture's manager. Tests keep the result in a local declared
    // before the backend, so the settings outlive the backend that was given their address.
    sControlSettings Settings(cControlData::tControlFlags flags, bool withManager = true)
    {
        sControlSettings settings;
        settings.mExternalControllerManager = withManager ? &mManager : nullptr;
        settings.mControlFlags = flags;
        return settings;
    }

    // Declared before the manager, so it is constructed first and destroyed last.
    cFrameworkScope mScope;
    cTestExternalControllerManager mManager;
};

struct sPublicCase
{
    const char* what;
    cControlData::tControlFlags flags;
    // Takes the base class, as the public requests belong to it. The pressed cases cast down to
    // tContinuous, which holds only because the test builds that type.
    std::function<void(cQMLUserControl&)> call;
    QStringList emitted;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would add that base a second time.
class PublicRequests : public BackendExternalControl, public ::testing::WithParamInterface<sPublicCase>
{
};

TEST_P(PublicRequests, AreEmittedOnlyForAControlThatMayConnect)
{
    const sPublicCase& c = GetParam();
    const sControlSettings settings = Settings(c.flags);
    tContinuous backend("SM QML Level", cControlData(&settings), 0, 1000, false);
    cSignalLog log(&backend);
    c.call(backend);
    EXPECT_EQ(log.Take(), c.emitted);
    // The public calls only emit a request. Nothing in this test answers it, so the manager must
    // still hold no widget, even in the allowed cases.
    EXPECT_EQ(mManager.ConnectedWidget(), nullptr);
}

// The flag decides both groups in opposite ways: with EXTERNAL_CONTROL_ALLOWED the requests are
// emitted and a press shows nothing, without it the requests are silent and a press changes the
// display. DISPLAY_CONNECTED_WHILE_DRAGGING alone does not count as permission.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicRequests,
    ::testing::Values(sPublicCase{"ToggleAllowed",
                                  kMayConnect,
                                  [](cQMLUserControl& b) { b.PublicToggleConnection(); },
                                  {"ToggleConnection()"}},
                      sPublicCase{"ConnectAllowed",
                                  kMayConnect,
                                  [](cQMLUserControl& b) { b.PublicRequestConnection(); },
                                  {"ConnectionRequested()"}},
                      sPublicCase{"DisconnectAllowed",
                                  kMayConnect,
                                  [](cQMLUserControl& b) { b.PublicRequestDisconnection(); },
                                  {"DisconnectionRequested()"}},
                      sPublicCase{"ToggleNotAllowed", {}, [](cQMLUserControl& b) { b.PublicToggleConnection(); }, {}},
                      sPublicCase{"ConnectNotAllowed",
                                  cControlData::DISPLAY_CONNECTED_WHILE_DRAGGING,
                                  [](cQMLUserControl& b) { b.PublicRequestConnection(); },
                                  {}},
                      sPublicCase{
                          "DisconnectNotAllowed", {}, [](cQMLUserControl& b) { b.PublicRequestDisconnection(); }, {}},
                      // Shown as connected while pressed only when it may not be connected.
                      sPublicCase{"PressedNotAllowed",
                                  {},
                                  [](cQMLUserControl& b) {
                                      // Two presses and one release give two signals, not three:
                                      // the second press finds the display flag already set.
                                      static_cast<tContinuous&>(b).requstDisplayAsConnectedToExternalControl();
                                      static_cast<tContinuous&>(b).requstDisplayAsConnectedToExternalControl();
                                      static_cast<tContinuous&>(b).requstDisplayAsDisconnectedFromExternalControl();
                                  },
                                  {"displayAsConnectedChanged(true)", "displayAsConnectedChanged(false)"}},
                      sPublicCase{"PressedAllowed",
                                  kMayConnect,
                                  [](cQMLUserControl& b) {
                                      static_cast<tContinuous&>(b).requstDisplayAsConnectedToExternalControl();
                                      static_cast<tContinuous&>(b).requstDisplayAsDisconnectedFromExternalControl();
                                  },
                                  {}}),
    [](const ::testing::TestParamInfo<sPublicCase>& info) { return std::string(info.param.what); });

TEST_F(BackendExternalControl, AToggleConnectsAndDisconnectsTheContinuousDriversObject)
{
    // Not even allowed to connect: the toggle does not ask.
    const sControlSettings settings = Settings({});
    tContinuous backend("SM QML Level", cControlData(&settings), 0, 1000, false);
    cSignalLog log(&backend);
    backend.requestToggleExternalControl();
    // The order matters to listeners: the display flag has changed by the time ConnectionChanged
    // arrives, on connecting and on disconnecting alike.
    EXPECT_EQ(log.Take(), (QStringList{"displayAsConnectedChanged(true)", "ConnectionChanged(true)"}));
    EXPECT_TRUE(backend.displayAsConnected());
    EXPECT_EQ(mManager.ConnectedWidget(), &backend);
    EXPECT_EQ(mManager.ObjectName(), QByteArray("SM QML Level"));
    EXPECT_EQ(mManager.ValueParameter(), 4096);
    EXPECT_EQ(mManager.RangeParameter(), 4098);
    // A continuous control takes the controller's absolute value, whereas the list box below asks
    // for deltas.
    EXPECT_EQ(mManager.ControllerParameter(), cExternalControllerManagerBase::kControllerValueParameter);

    backend.requestToggleExternalControl();
    EXPECT_EQ(log.Take(), (QStringList{"displayAsConnectedChanged(false)", "ConnectionChanged(false)"}));
    EXPECT_FALSE(backend.displayAsConnected());
    EXPECT_EQ(mManager.ConnectedWidget(), nullptr);
}

TEST_F(BackendExternalControl, ADisplayFlagSetEarlierIsNotAnnouncedAgain)
{
    const sControlSettings settings = Settings(kMayConnect);
    tContinuous backend("SM QML Level", cControlData(&settings), 0, 1000, false);
    cSignalLog log(&backend);
    backend.DisplayAsConnectedToExternalControl();
    backend.DisplayAsConnectedToExternalControl();
    // Three steps want the display flag set, but only the first changes it, so the log holds one
    // displayAsConnectedChanged followed by the connection's own signal.
    backend.requestToggleExternalControl();
    EXPECT_EQ(log.Take(), (QStringList{"displayAsConnectedChanged(true)", "ConnectionChanged(true)"}));
    // A second confirmation changes nothing.
    backend.ConnectedToExternalControl();
    EXPECT_TRUE(log.Take().isEmpty());
}

TEST_F(BackendExternalControl, WithoutAManagerOrAnObjectNothingConnects)
{
    const sControlSettings none = Settings(kMayConnect, false);
    tContinuous orphan("SM QML Orphan", cControlData(&none), 0, 1000, false);
    tContinuous unsettled("SM QML Unsettled", cControlData(), 0, 1000, false);
    const sControlSettings settings = Settings(kMayConnect);
    tContinuous unnamed(nullptr, cControlData(&settings), 0, 1000, false);
    // Each backend lacks one thing: the first a manager, the second any settings, the third an
    // object name. Only the missing name is reported as an error; the other two are quiet no-ops,
    // hence the expected count of 1 or 0.
    for (tContinuous* backend : {&orphan, &unsettled, &unnamed}) {
        cSignalLog log(backend);
        vntest::cExpectErrorTraces refused(".*the control's driver has no object name", backend == &unnamed ? 1 : 0);
        backend->requestToggleExternalControl();
        EXPECT_TRUE(log.Take().isEmpty());
        EXPECT_FALSE(backend->IsControlConnected());
    }
    EXPECT_EQ(mManager.ConnectedWidget(), nullptr);
}

TEST_F(BackendExternalControl, AListBoxConnectsItsSwitchByDeltasAndDisconnectsOnRequest)
{
    const sControlSettings settings = Settings(kMayConnect);
    // Declared after the settings and before the other control, so at the end of the test the list
    // box is deleted with its owner while the settings and the fixture's manager still exist.
    QObject owner;
    auto* backend = new tListBox("SM QML Choice", {"A", "B"}, {0, 1}, cControlData(&settings), &owner);
    tContinuous other("SM QML Level", cControlData(&settings), 0, 1000, false);
    // A disconnection request without a connection must do nothing; in particular it must not act
    // as a toggle and connect.
    backend->requestDisconnectExternalControl();
    EXPECT_EQ(mManager.ConnectedWidget(), nullptr);
    backend->requestToggleExternalControl();
    EXPECT_EQ(mManager.ConnectedWidget(), backend);
    EXPECT_EQ(mManager.ObjectName(), QByteArray("SM QML Choice"));
    EXPECT_EQ(mManager.ValueParameter(), 4097);
    // The list box has no range parameter to offer and passes 0, unlike the continuous control
    // with its 4098.
    EXPECT_EQ(mManager.RangeParameter(), 0);
    EXPECT_EQ(mManager.ControllerParameter(), cExternalControllerManagerBase::kControllerDeltaParameter);
    // Another control's disconnection request leaves it.
    other.PublicRequestDisconnection();
    EXPECT_EQ(mManager.ConnectedWidget(), backend);
    backend->requestDisconnectExternalControl();
    EXPECT_EQ(mManager.ConnectedWidget(), nullptr);
    EXPECT_FALSE(backend->IsControlConnected());
}

// ---------------------------------------------------------------------------------------------
// The list box

class ListBox : public ::testing::Test
{
protected:
    cFrameworkScope mScope;
    // Owns the backends that the tests create with new. Being declared after the scope, it is
    // destroyed first, so they are deleted while the scope still exists.
    QObject mOwner;
};

struct sListCase
{
    const char* what;
    std::function<void(tListBox&)> act;
    QStringList emitted;
    // Counts only that one message; a case that provokes another error must expect it inside its
    // own callable.
    int reports; // "List box index out of range"
};

class ListBoxChanges : public ListBox, public ::testing::WithParamInterface<sListCase>
{
};

TEST_P(ListBoxChanges, EmitIndexDescriptionAndValueInThatOrder)
{
    const sListCase& c = GetParam();
    // Three values, two descriptions.
    auto* backend = new tListBox("SM QML Choice", {"Low", "High"}, {10, 20, 30}, cControlData(), &mOwner);
    EXPECT_EQ(backend->Driver()->parent(), &mOwner);
    cSignalLog log(backend);
    // Set up before the action, since the trace is raised while the action runs.
    vntest::cExpectErrorTraces reports("List box index out of range", c.reports);
    c.act(*backend);
    EXPECT_EQ(log.Take(), c.emitted);
    EXPECT_EQ(reports.Seen(), c.reports);
}

// Index and value are two ways to the same change: value 20 is found at index 1 and gives the same
// three signals. Index 2 is valid for the three values but has no description, so the text is
// empty, one error is reported and value 30 is still announced.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListBoxChanges,
    ::testing::Values(sListCase{"Index",
                                [](tListBox& b) { b.setCurrentIndex(1); },
                                {"currentIndexChanged(1)", "currentDescriptionChanged(\"High\")", "valueChanged(20)"},
                                0},
                      sListCase{"Value",
                                [](tListBox& b) { b.setValue(20); },
                                {"currentIndexChanged(1)", "currentDescriptionChanged(\"High\")", "valueChanged(20)"},
                                0},
                      sListCase{"PastTheDescriptions",
                                [](tListBox& b) { b.setCurrentIndex(2); },
                                {"currentIndexChanged(2)", "currentDescriptionChanged(\"\")", "valueChanged(30)"},
                                1},
                      sListCase{"NotAByte",
                                [](tListBox& b) {
                                    // 300 exceeds 255, so the value is refused with its own
                                    // message, and neither the index nor any signal changes.
                                    vntest::cExpectErrorTraces refused("List box value 300 is not a byte");
                                    b.setValue(300);
                                },
                                {},
                                0},
                      sListCase{"AddedItem",
                                [](tListBox& b) {
                                    // Clear() takes the index from 0 to -1 without announcing it,
                                    // which is why index 0 counts as a change and is emitted once
                                    // the new item is selected.
                                    b.Clear();
                                    b.AddItem(40, "Top");
                                    b.setValue(40);
                                },
                                {"currentIndexChanged(0)", "currentDescriptionChanged(\"Top\")", "valueChanged(40)"},
                                0}),
    [](const ::testing::TestParamInfo<sListCase>& info) { return std::string(info.param.what); });

TEST_F(ListBox, PropertiesFollowTheDriverAndTheDescriptions)
{
    auto* backend = new tListBox("SM QML Choice", {"Low", "High"}, {10, 20, 30}, cControlData(), &mOwner);
    EXPECT_EQ(backend->property("currentIndex").toInt(), 0);
    EXPECT_EQ(backend->property("currentDescription").toString(), QStringLiteral("Low"));
    EXPECT_EQ(backend->property("value").toInt(), 10);
    auto* model = backend->property("descriptions").value<QQmlVariantListModel*>();
    // The property must hand out the backend's own model and not a copy, as Clear() empties that
    // object in place and the count below is read through the same pointer.
    ASSERT_EQ(model, backend->descriptions());
    EXPECT_EQ(model->list(), (QVariantList{"Low", "High"}));
    backend->Clear();
    EXPECT_EQ(model->count(), 0);
    EXPECT_EQ(backend->currentIndex(), -1);
    EXPECT_EQ(backend->currentDescription(), QString());
    // The owner deletes both: the backend first, which deletes its driver.
    QPointer<cQtSignalSlotListBoxDriver> driver = backend->Driver();
    // Deleting a child by hand is allowed: a QObject leaves its parent's list on destruction, so
    // the owner will not delete it again. The QPointer turns null when the driver goes with it.
    delete backend;
    EXPECT_TRUE(driver.isNull());
}

// A space in plain text is accepted, an existing %20 is not escaped a second time, and a QUrl
// passes through unchanged. The cast gives the null pointer a type so that the text overload is
// chosen, which returns an empty URL.
TEST(QmlUrl, ResolvesTextTolerantly)
{
    EXPECT_EQ(ResolveUrl("qrc:/Pages/Main Page.qml").toString(), QStringLiteral("qrc:/Pages/Main Page.qml"));
    EXPECT_EQ(ResolveUrl("http://host/a%20b"), QUrl(QStringLiteral("http://host/a%20b")));
    EXPECT_TRUE(ResolveUrl(static_cast<const char*>(nullptr)).isEmpty());
    const QUrl url(QStringLiteral("file:///tmp/x.qml"));
    EXPECT_EQ(ResolveUrl(url), url);
}

} // namespace
} // namespace QMLUserControlTest
