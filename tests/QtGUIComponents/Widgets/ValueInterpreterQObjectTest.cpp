/*
 * Checks how a value interpreter turns codes into texts and how it ties a control to an external
 * controller manager. EmitInterpretedValue and the setters only emit request signals; the change
 * itself and the broadcast of value text, units text and ValueChanged follow when the event loop
 * delivers the queued request on the interpreter's own thread. Tests of requests therefore call
 * Deliver or wait before they look for a broadcast. The later tests attach a control with
 * SetExternalControllerParams and follow its toggle, connect and disconnect signals to the
 * manager, up to the interpreter's destruction.
 */
#include "QtGUIComponents/Widgets/ValueInterpreterQObject.h"

#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "QtGUIComponents/Widgets/ComboBoxWidget.h"

#include "VNNet/Core/SyscallInterface.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/VNNetDrivers/ExternalControlTestSupport.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaType>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ValueInterpreterQObjectTest {
namespace {

using vntest::cDeliveryCounter;
using vntest::cSignalLog;
using vntest::cTestControl;
using vntest::cTraceCapture;
using vntest::WaitUntil;
using tInterpreter = cVNCCValueInterpreterQObject;

// As start-up registers them, so that the spies can record the codes.
const bool kTypeNames = (vntest::RegisterValueTypeNames(), true);

// The tests compare formats by address and expect a second SetFormat(Gain()) to count as no
// change, so they rely on Shared returning the same object for the same arguments.
const cVNCCFormat* Gain()
{
    return cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE);
}

const cVNCCFormat* Frequency()
{
    return cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES);
}

/// What a broadcast of code with format (exponent 1) emits.
QStringList BroadcastOf(const cVNCCFormat* format, UWORD code, double exponent = 1.0)
{
    // The expected texts come from the format itself, so the tests check which signals are sent
    // and in what order, not how a code is worded. The order matters: whoever hears ValueChanged
    // has already been sent both texts.
    const cValueUnitStrings texts = format->InterpretValue(code, exponent);
    return {QStringLiteral("ValueTextChanged(\"%1\")").arg(texts.Value()),
            QStringLiteral("UnitsTextChanged(\"%1\")").arg(texts.Units()), QStringLiteral("ValueChanged()")};
}

/// Delivers the queued requests.
void Deliver()
{
    // Runs the queued slots of objects living on the calling thread, so it has to be called from
    // the thread that made the interpreter.
    QCoreApplication::processEvents();
}

/// The codes requested so far, in order.
std::vector<int> Requested(const QSignalSpy& spy)
{
    // The spy records a request when it is emitted, so codes show up here before Deliver has
    // applied them.
    std::vector<int> codes;
    for (const QList<QVariant>& arguments : spy)
        codes.push_back(arguments.at(0).value<UWORD>());
    return codes;
}

// Codes 0x100 apart; k1dB is 33024 in decimal, the form in which the signal log shows it.
constexpr UWORD k0dB = 0x8000;
constexpr UWORD k1dB = 0x8100;
constexpr UWORD k2dB = 0x8200;

// The second and third call are dropped while the interpreter still holds k0dB, so the filter has
// to compare with the code last asked for, not with the current one.
TEST(ValueInterpreter, RepeatsAreFilteredBeforeTheyAreQueued)
{
    tInterpreter vi(k0dB, Gain());
    QSignalSpy requests(&vi, &tInterpreter::RequestInterpretedValue);
    cSignalLog log(&vi);
    vi.EmitInterpretedValue(k1dB);
    vi.EmitInterpretedValue(k1dB);
    vi.EmitInterpretedValue(k1dB);
    EXPECT_EQ(Requested(requests), std::vector<int>{k1dB});
    EXPECT_EQ(vi.GetCurrentValue(), k0dB) << "applied only where the object lives, through the queue";
    // The log also holds the request signal; emptying it here leaves nothing but the broadcast for
    // the comparison after delivery.
    log.Take();
    Deliver();
    EXPECT_EQ(log.Take(), BroadcastOf(Gain(), k1dB));
    EXPECT_EQ(vi.GetCurrentValue(), k1dB);
}

TEST(ValueInterpreter, TheCurrentCodeBroadcastsNothing)
{
    tInterpreter vi(k1dB, Gain());
    QSignalSpy requests(&vi, &tInterpreter::RequestInterpretedValue);
    cSignalLog log(&vi);
    vi.EmitInterpretedValue(k1dB);
    // The code given to the constructor already counts as asked for.
    EXPECT_TRUE(requests.isEmpty());
    // A request that reaches the object with the code it holds changes nothing either.
    emit vi.RequestInterpretedValue(k1dB);
    Deliver();
    // The signal was emitted directly, past the filter in EmitInterpretedValue, so the request is
    // logged; the receiving side drops it because the code is not new, and no broadcast follows.
    EXPECT_EQ(log.Take(), QStringList{QStringLiteral("RequestInterpretedValue(33024)")});

    // Two codes queued before delivery both arrive, in order.
    vi.EmitInterpretedValue(k2dB);
    // The interpreter still holds k1dB here, yet this request must go out because k2dB was asked
    // for in between. Dropping it would leave the control showing k2dB.
    vi.EmitInterpretedValue(k1dB);
    // The first entry is the request emitted by hand above; the two calls added the others.
    EXPECT_EQ(Requested(requests), (std::vector<int>{k1dB, k2dB, k1dB}));
    log.Take();
    Deliver();
    EXPECT_EQ(log.Take(), BroadcastOf(Gain(), k2dB) + BroadcastOf(Gain(), k1dB));
}

TEST(ValueInterpreter, ExponentAndFormatChangesBroadcastOnlyWhenNew)
{
    tInterpreter vi(0x8000, Gain());
    cSignalLog log(&vi);
    // Unlike codes, exponent and format are not filtered before the queue: setting the values
    // already in use still emits both requests, and only the receiving side finds nothing new and
    // stays silent.
    vi.SetExponent(1.0);
    vi.SetFormat(Gain());
    Deliver();
    QStringList taken = log.Take();
    ASSERT_EQ(taken.size(), 2) << taken.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(taken[0], QStringLiteral("RequestExponentChange(1)"));
    EXPECT_TRUE(taken[1].startsWith(QLatin1String("RequestFormatChange(")));

    vi.SetExponent(512.0);
    Deliver();
    EXPECT_EQ(vi.Exponent(), 512.0);
    EXPECT_EQ(log.Take(),
              QStringList{QStringLiteral("RequestExponentChange(512)")} + BroadcastOf(Gain(), 0x8000, 512.0));

    vi.SetFormat(Frequency());
    Deliver();
    EXPECT_EQ(vi.Format(), Frequency());
    taken = log.Take();
    ASSERT_FALSE(taken.isEmpty());
    EXPECT_TRUE(taken[0].startsWith(QLatin1String("RequestFormatChange(")));
    // The request itself is skipped. The texts still use 512, so a new format leaves the exponent
    // as it was.
    EXPECT_EQ(taken.mid(1), BroadcastOf(Frequency(), 0x8000, 512.0));
}

struct sBroadcastCase
{
    const char* what;
    const cVNCCFormat* format;
    // Whether value and units texts are expected before ValueChanged.
    bool texts;
    // A part of the expected trace output; null means that nothing may be traced.
    const char* report;
};

class ValueInterpreterBroadcast : public ::testing::TestWithParam<sBroadcastCase>
{
};

TEST_P(ValueInterpreterBroadcast, TextsThenValueChanged)
{
    const sBroadcastCase& c = GetParam();
    tInterpreter vi(0x9000, c.format);
    cSignalLog log(&vi);
    cTraceCapture capture;
    // Called directly, not through a request, so the signals are in the log at once and no
    // delivery is needed.
    vi.Broadcast();
    const QString output = capture.Stop();
    EXPECT_EQ(log.Take(), c.texts ? BroadcastOf(c.format, 0x9000) : QStringList{QStringLiteral("ValueChanged()")});
    if (c.report)
        EXPECT_TRUE(output.contains(QLatin1String(c.report))) << output.toStdString();
    else
        EXPECT_TRUE(output.isEmpty()) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ValueInterpreterBroadcast,
    ::testing::Values(sBroadcastCase{"Gain", Gain(), true, nullptr},
                      sBroadcastCase{"DontInterpret",
                                     cVNCCFormat::Shared(cVNCCFormat::DONT_INTERPRET, cVNCCFormat::NO_DECIMAL_PLACES),
                                     false, nullptr},
                      // Without a format the code cannot be shown; the change is still announced.
                      sBroadcastCase{"NoFormat", nullptr, false, "No value format"}),
    [](const ::testing::TestParamInfo<sBroadcastCase>& info) { return std::string(info.param.what); });

// The controller drivers ask from the Syscall thread: the changes and every broadcast happen on
// the thread the interpreter lives on.
TEST(ValueInterpreter, RequestsFromAnotherThreadAreAppliedOnItsOwn)
{
    // Starts at 0 so that code 1, the first one requested, is already a change.
    tInterpreter vi(0, Gain());
    cDeliveryCounter broadcasts(&vi, "ValueChanged()");
    QString lastText;
    // Connected without a context object, so the lambda runs on whichever thread emits. The plain
    // QString needs no lock because the broadcasts stay on the test's thread.
    QObject::connect(&vi, &tInterpreter::ValueTextChanged, [&lastText](const QString& text) { lastText = text; });
    constexpr UWORD kLast = 2000;
    std::thread requester([&vi] {
        for (UWORD code = 1; code <= kLast; ++code) {
            // Asked for twice in a row so that the filter is also exercised on the foreign thread;
            // the second call must not lead to a broadcast.
            vi.EmitInterpretedValue(code);
            vi.EmitInterpretedValue(code);
        }
    });
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole program.
    EXPECT_TRUE(WaitUntil([&vi] { return vi.GetCurrentValue() == kLast; }));
    requester.join();
    Deliver();
    EXPECT_EQ(vi.GetCurrentValue(), kLast);
    // One broadcast for each of the 2000 codes: no repeat got through, and no code was skipped
    // although they were queued faster than applied.
    EXPECT_EQ(broadcasts.Count(), int(kLast));
    EXPECT_TRUE(broadcasts.AllOnOwnThread());
    EXPECT_EQ(lastText, Gain()->InterpretValue(kLast, 1.0).Value());
}

// ---------------------------------------------------------------------------------------------
// External control through the interpreter

constexpr UWORD kValue = 4096;
constexpr UWORD kRange = 4098;

struct sExternalFixture
{
    // Members are built in this order and destroyed in reverse. The framework scope comes before
    // peer, which dereferences gSystemBuilder while it is built, and the interpreter comes last,
    // so it goes while its control and manager still exist.
    vntest::cRecordingEventLogger logger;
    vntest::cFrameworkScope scope;
    cSystemBuilderTestPeer peer{*gSystemBuilder};
    vntest::cTestExternalControllerManager manager;
    cTestControl control{cControlData::EXTERNAL_CONTROL_ALLOWED};
    std::unique_ptr<tInterpreter> vi = std::make_unique<tInterpreter>(0, Gain());

    // A null name is passed on as it is, but a null manager is replaced by the fixture's own; a
    // test that wants no manager must call SetExternalControllerParams itself.
    void Attach(const char* name = "Drv Gain", cExternalControllerManagerBase* to = nullptr)
    {
        vi->SetExternalControllerParams(&control, name, to ? to : &manager, kValue, kRange,
                                        cExternalControllerManagerBase::VALUE_CONTROL);
    }
    // Each connection and each disconnection adds two entries, so the size tells how many of them
    // took place.
    size_t Queued() const { return peer.Queue().size(); }
};

TEST(ValueInterpreterExternalControl, MouseControlIsSuspendedExactlyWhenExternalControlIsAllowed)
{
    sExternalFixture f;
    cTestControl local;
    // Set beforehand, so that the false below can only come from the call, which lifts the
    // suspension for a control that does not allow external control.
    local.SetMouseControlSuspended(true);
    f.vi->SetExternalControllerParams(&local, "Drv Local", &f.manager, kValue, kRange,
                                      cExternalControllerManagerBase::VALUE_CONTROL);
    EXPECT_FALSE(local.IsMouseControlSuspended());
    f.Attach();
    EXPECT_TRUE(f.control.IsMouseControlSuspended());
}

TEST(ValueInterpreterExternalControl, ControlSignalsConnectAndDisconnectThroughTheManager)
{
    sExternalFixture f;
    f.Attach();
    // If the second call connected the signals again, a single toggle would be handled twice:
    // connected and at once disconnected.
    f.Attach(); // given twice: still one connection per signal

    f.control.PublicToggleConnection();
    EXPECT_TRUE(f.control.IsControlConnected());
    EXPECT_EQ(f.manager.ConnectedWidget(), &f.control);
    EXPECT_EQ(f.manager.ObjectName(), QByteArray("Drv Gain"));
    // Two entries for this connection; the count then goes to 4 with the disconnection and to 8
    // after another full round, while requests without effect leave it alone.
    EXPECT_EQ(f.Queued(), 2u);

    // A request to connect a connected control, or to disconnect an unconnected one, does nothing.
    f.control.PublicRequestConnection();
    EXPECT_EQ(f.Queued(), 2u);

    f.control.PublicToggleConnection();
    EXPECT_FALSE(f.control.IsControlConnected());
    EXPECT_EQ(f.manager.ConnectedWidget(), nullptr);
    EXPECT_EQ(f.Queued(), 4u);
    f.control.PublicRequestDisconnection();
    EXPECT_EQ(f.Queued(), 4u);

    f.control.PublicRequestConnection();
    EXPECT_TRUE(f.control.IsControlConnected());
    f.control.PublicRequestDisconnection();
    EXPECT_FALSE(f.control.IsControlConnected());
    EXPECT_EQ(f.Queued(), 8u);
}

TEST(ValueInterpreterExternalControl, NothingConnectsWithoutAManagerOrAnObjectName)
{
    sExternalFixture f;
    // Goes past Attach, which would put the fixture's manager in place of the null.
    f.vi->SetExternalControllerParams(&f.control, "Drv Gain", nullptr, kValue, kRange,
                                      cExternalControllerManagerBase::VALUE_CONTROL);
    f.control.PublicToggleConnection();
    EXPECT_FALSE(f.control.IsControlConnected());

    // Now there is a manager but no object name. This refusal is traced, and nothing reaches the
    // queue.
    f.Attach(nullptr);
    cTraceCapture capture;
    f.control.PublicToggleConnection();
    EXPECT_TRUE(capture.Stop().contains(QLatin1String("External control refused")));
    EXPECT_FALSE(f.control.IsControlConnected());
    EXPECT_EQ(f.Queued(), 0u);
}

// Destroyed with its control attached, the interpreter lets the manager go without removing the
// links; the control, still alive, hears nothing of the next attachment.
TEST(ValueInterpreterExternalControl, DestructionClearsTheManagerWhenItsControlIsConnected)
{
    sExternalFixture f;
    f.Attach();
    f.control.PublicToggleConnection();
    ASSERT_EQ(f.Queued(), 2u);
    f.vi.reset();
    EXPECT_EQ(f.manager.ConnectedWidget(), nullptr);
    EXPECT_TRUE(f.manager.ObjectName().isEmpty());
    // Still the two entries of the connection: a disconnection would have added two more.
    EXPECT_EQ(f.Queued(), 2u);
    EXPECT_TRUE(f.control.IsControlConnected()) << "no signal reached the control";

    // Controls of any class: a combo box takes part through the same two slots.
    cComboBoxWidget combo;
    f.manager.ConnectWidget(&combo, "Drv Combo", 4097, 0, cExternalControllerManagerBase::DELTA_CONTROL);
    EXPECT_TRUE(combo.IsConnectedToExternalControl());
    EXPECT_TRUE(f.control.IsControlConnected());
    cTestControl other{cControlData::EXTERNAL_CONTROL_ALLOWED};
    // Here the manager still knows the combo box, so the newcomer replaces it and the combo box is
    // told. The first control was not told, because the interpreter's destruction had already made
    // the manager forget it.
    f.manager.ConnectWidget(&other, "Drv Other", kValue, kRange, cExternalControllerManagerBase::VALUE_CONTROL);
    EXPECT_FALSE(combo.IsConnectedToExternalControl());
    EXPECT_TRUE(other.IsControlConnected());
}

TEST(ValueInterpreterExternalControl, DestructionLeavesAnotherConnectedWidgetAlone)
{
    sExternalFixture f;
    f.Attach();
    cTestControl other{cControlData::EXTERNAL_CONTROL_ALLOWED};
    f.manager.ConnectWidget(&other, "Drv Other", kValue, kRange, cExternalControllerManagerBase::VALUE_CONTROL);
    // The interpreter's control was attached but never connected. Its destruction must therefore
    // look at which widget the manager holds before clearing anything, or it would cut off the
    // other control.
    f.vi.reset();
    EXPECT_EQ(f.manager.ConnectedWidget(), &other);
    EXPECT_EQ(f.manager.ObjectName(), QByteArray("Drv Other"));
}

} // namespace

} // namespace ValueInterpreterQObjectTest
