/*
 * Checks which link commands a cExternalControllerManagerBase queues, and which widgets it
 * confirms to, as controls are connected, swapped, disconnected or destroyed. Each table case
 * drives the manager through a new sManagerFixture: commands land in the queue of gSystemBuilder,
 * while the widgets' slots write to the cTimeline. The timeline merges both into one list of
 * strings, compared whole with the expected steps, so a missing, extra or misplaced step fails.
 * The merge relies on the queue only growing during a case. A separate test checks that removals
 * still carry the object name after the caller's string is gone.
 */
#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/ExternalControlTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using vntest::cFrameworkScope;
using vntest::cTraceCapture;
using tType = cExternalControllerManagerBase::eControlType;

using cTestManager = vntest::cTestExternalControllerManager;

/// One timeline of what the manager did: the link commands it queued (in the builder's queue,
/// which nothing dispatches here) and the confirmations the widgets received, in order.
class cTimeline
{
public:
    // Dereferences gSystemBuilder, so the builder must exist before a timeline is constructed.
    cTimeline()
        : mPeer(*gSystemBuilder)
    {
    }

    /// A widget heard something: placed after the commands queued so far.
    void Heard(const QString& what) { mHeard.push_back({mPeer.Queue().size(), what}); }

    // Rebuilds the order from the queue length stored with each confirmation. After ConnectA, two
    // commands are queued and "A connected" is stored with 2, so the result is command 0, command
    // 1, then the confirmation.
    QStringList Steps() const
    {
        const std::vector<sParameterLinkingCommand> queue = mPeer.Queue();
        QStringList steps;
        size_t heard = 0;
        // Runs one step past the last command, because a confirmation heard after it is stored
        // with queue.size() and would otherwise be left out.
        for (size_t i = 0; i <= queue.size(); ++i) {
            // Several confirmations may share one position; they come out in the order heard,
            // before the command at that index.
            for (; heard < mHeard.size() && mHeard[heard].first == i; ++heard)
                steps << mHeard[heard].second;
            if (i < queue.size())
                steps << Describe(queue[i]);
        }
        return steps;
    }

    // Flags that are not set add no text, so an expected string also states which flags must be
    // off: "link Drv A.4096 -> Test Controller.4096 sync both" against "remove Drv A.4096 -> Test
    // Controller.4096 both".
    static QString Describe(const sParameterLinkingCommand& c)
    {
        // DataGram is never set: a set one shows up in the text.
        return QStringLiteral("%1 %2.%3 -> %4.%5%6%7%8")
            .arg(c.Remove ? QStringLiteral("remove") : QStringLiteral("link"))
            .arg(QString::fromLatin1(c.mSourcePath))
            .arg(c.SourceParam)
            .arg(QString::fromLatin1(c.mDestinationPath))
            .arg(c.DestParam)
            .arg(c.Sync ? QStringLiteral(" sync") : QString())
            .arg(c.Bidirect ? QStringLiteral(" both") : QString())
            .arg(c.DataGram ? QStringLiteral(" datagram") : QString());
    }

    size_t Queued() const { return mPeer.Queue().size(); }

private:
    cSystemBuilderTestPeer mPeer;
    // The number is the queue length at the moment of the call, which is also the index of the
    // next command. It never decreases while the queue only grows, so Steps() can walk the list
    // once.
    std::vector<std::pair<size_t, QString>> mHeard;
};

/// A control of no particular class: only the two slots the manager reaches by name.
class cPlainWidget : public QObject
{
    Q_OBJECT

public:
    cPlainWidget(const QString& name, cTimeline& timeline)
        : mTimeline(timeline)
    {
        // The object name is what identifies the widget in the timeline and in the check of the
        // connected widget.
        setObjectName(name);
    }

public slots:
    void ConnectedToExternalControl() { mTimeline.Heard(objectName() + QStringLiteral(" connected")); }
    void DisconnectedFromExternalControl() { mTimeline.Heard(objectName() + QStringLiteral(" disconnected")); }

private:
    // Held by reference: the timeline must outlive the widget.
    cTimeline& mTimeline;
};

// The member order matters. The timeline reads gSystemBuilder on construction and so follows the
// scope, and the widgets come last, so they are destroyed first, while the manager and the
// timeline they refer to still exist.
struct sManagerFixture
{
    vntest::cRecordingEventLogger logger;
    cFrameworkScope scope;
    cTimeline timeline;
    cTestManager manager;
    std::unique_ptr<cPlainWidget> a = std::make_unique<cPlainWidget>(QStringLiteral("A"), timeline);
    std::unique_ptr<cPlainWidget> b = std::make_unique<cPlainWidget>(QStringLiteral("B"), timeline);

    // A: a value control with a range; B: a delta control without one.
    void ConnectA()
    {
        manager.ConnectWidget(a.get(), "Drv A", 4096, 4098, cExternalControllerManagerBase::VALUE_CONTROL);
    }
    void ConnectB() { manager.ConnectWidget(b.get(), "Drv B", 4097, 0, cExternalControllerManagerBase::DELTA_CONTROL); }
};

// The range link comes first and uses the same parameter number on both sides; only the value link
// goes both ways. The confirmation follows once both are queued.
const QStringList kLinkA{QStringLiteral("link Drv A.4098 -> Test Controller.4098 sync"),
                         QStringLiteral("link Drv A.4096 -> Test Controller.4096 sync both"),
                         QStringLiteral("A connected")};
// Removals keep the order of the links, range before value, and carry no sync flag.
const QStringList kRemoveA{QStringLiteral("remove Drv A.4098 -> Test Controller.4098"),
                           QStringLiteral("remove Drv A.4096 -> Test Controller.4096 both"),
                           QStringLiteral("A disconnected")};
// A delta control is linked to controller parameter 4100 whatever its own number is, here 4097; a
// value control goes to 4096.
const QStringList kLinkB{QStringLiteral("link Drv B.4097 -> Test Controller.4100 both"), QStringLiteral("B connected")};
const QStringList kRemoveB{QStringLiteral("remove Drv B.4097 -> Test Controller.4100 both"),
                           QStringLiteral("B disconnected")};

struct sManagerCase
{
    // Also becomes the gtest name of the case, so it must be unique and made of letters, digits or
    // underscores.
    const char* what;
    std::function<void(sManagerFixture&)> actions;
    // The complete timeline expected, not just a part of it.
    QStringList steps;
    const char* connected; // the connected widget's name afterwards, or null
    const char* report;    // a diagnostic that must appear, or null
};

class ExternalControllerManager : public ::testing::TestWithParam<sManagerCase>
{
};

TEST_P(ExternalControllerManager, QueuesLinksAndConfirmsInOrder)
{
    const sManagerCase& c = GetParam();
    sManagerFixture f;
    // Started after the fixture is built and stopped before the checks, so the text examined
    // belongs to the actions.
    cTraceCapture capture;
    c.actions(f);
    const QString output = capture.Stop();

    EXPECT_EQ(f.timeline.Steps(), c.steps);
    QObject* connected = f.manager.ConnectedWidget();
    EXPECT_EQ(connected ? connected->objectName() : QString(), QString::fromLatin1(c.connected ? c.connected : ""));
    // With no widget connected, nothing of the previous connection may remain readable.
    if (!connected) {
        EXPECT_TRUE(f.manager.ObjectName().isEmpty());
        EXPECT_EQ(f.manager.ValueParameter(), 0);
        EXPECT_EQ(f.manager.RangeParameter(), 0);
        EXPECT_EQ(f.manager.ControllerParameter(), 0);
    }
    // A case that names no diagnostic also demands that no ERROR was traced.
    if (c.report)
        EXPECT_TRUE(output.contains(QString::fromLatin1(c.report))) << output.toStdString();
    else
        EXPECT_FALSE(output.contains(QStringLiteral("ERROR"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalControllerManager,
    ::testing::Values(
        sManagerCase{"ValueControlLinksRangeThenValueWithSync", [](sManagerFixture& f) { f.ConnectA(); }, kLinkA, "A",
                     nullptr},
        // The first widget's removals and its confirmation come before anything of the second.
        sManagerCase{"SecondWidgetDetachesTheFirstBeforeLinking",
                     [](sManagerFixture& f) {
                         f.ConnectA();
                         f.ConnectB();
                     },
                     kLinkA + kRemoveA + kLinkB, "B", nullptr},
        sManagerCase{"SameWidgetRemovesAndRemakesItsLinks",
                     [](sManagerFixture& f) {
                         // Connecting the same widget again is not skipped: the second call gives
                         // a full removal with its confirmation, then new links, nine steps in
                         // all.
                         f.ConnectA();
                         f.ConnectA();
                     },
                     kLinkA + kRemoveA + kLinkA, "A", nullptr},
        // Range 0: no range link made or removed; a delta control gets no sync.
        sManagerCase{"DeltaControlWithoutRange",
                     [](sManagerFixture& f) {
                         f.ConnectB();
                         f.manager.DisconnectWidget(f.b.get());
                     },
                     kLinkB + kRemoveB, nullptr, nullptr},
        sManagerCase{"OnlyTheConnectedWidgetIsDisconnected",
                     [](sManagerFixture& f) {
                         // B was never connected, so neither it nor a null pointer may detach A or
                         // queue a command.
                         f.ConnectA();
                         f.manager.DisconnectWidget(f.b.get());
                         f.manager.DisconnectThisWidget(f.b.get());
                         f.manager.DisconnectThisWidget(nullptr);
                         f.manager.DisconnectWidget(nullptr);
                     },
                     kLinkA, "A", nullptr},
        sManagerCase{"DisconnectCurrentWidget",
                     [](sManagerFixture& f) {
                         f.ConnectA();
                         f.manager.DisconnectCurrentWidget();
                         // The second call finds nothing connected and must add no step.
                         f.manager.DisconnectCurrentWidget();
                     },
                     kLinkA + kRemoveA, nullptr, nullptr},
        sManagerCase{"DisconnectThisWidget",
                     [](sManagerFixture& f) {
                         f.ConnectB();
                         f.manager.DisconnectThisWidget(f.b.get());
                     },
                     kLinkB + kRemoveB, nullptr, nullptr},
        sManagerCase{"OtherControlTypeReportsAndUsesParameterZero",
                     [](sManagerFixture& f) {
                         // 7 is not a handled control type: the link is still made, to controller
                         // parameter 0 and without sync, and the removal must name the same
                         // parameter.
                         f.manager.ConnectWidget(f.a.get(), "Drv A", 4096, 0, tType(7));
                         EXPECT_EQ(f.manager.ControllerParameter(), 0);
                         f.manager.DisconnectCurrentWidget();
                     },
                     {QStringLiteral("link Drv A.4096 -> Test Controller.0 both"), QStringLiteral("A connected"),
                      QStringLiteral("remove Drv A.4096 -> Test Controller.0 both"), QStringLiteral("A disconnected")},
                     nullptr,
                     "Unhandled eControlType"},
        // Destroyed: the manager lets go without commands or signals; nothing is left to disconnect.
        sManagerCase{"DestroyedWidgetEmptiesTheManagerSilently",
                     [](sManagerFixture& f) {
                         f.ConnectA();
                         // The timeline must end at "A connected": no removal is queued for the
                         // destroyed widget, and the next call has nothing to act on.
                         f.a.reset();
                         f.manager.DisconnectCurrentWidget();
                     },
                     kLinkA, nullptr, nullptr},
        // The widget of a deleted driver lives on: it must not hear the next widget's confirmation.
        sManagerCase{"WidgetOfADeletedDriverHearsNoMore",
                     [](sManagerFixture& f) {
                         f.ConnectA();
                         // Naming a widget that is not the connected one changes nothing; only the
                         // call for A below empties the manager.
                         f.manager.WidgetDriverDeleted(f.b.get());
                         EXPECT_EQ(f.manager.ConnectedWidget(), f.a.get());
                         f.manager.WidgetDriverDeleted(f.a.get());
                         f.ConnectB();
                     },
                     kLinkA + kLinkB, "B", nullptr},
        sManagerCase{"SetNullForgetsTheWidget",
                     [](sManagerFixture& f) {
                         f.ConnectA();
                         f.manager.SetNULL();
                         // A is no longer known to the manager, so this adds nothing, and
                         // connecting B afterwards queues no removals for A.
                         f.manager.DisconnectWidget(f.a.get());
                         f.ConnectB();
                     },
                     kLinkA + kLinkB, "B", nullptr},
        // A control whose driver has no networked object is refused: the connected one stays.
        sManagerCase{
            "RequestWithoutAnObjectNameIsRefused",
            [](sManagerFixture& f) {
                // A is connected first to show that each refused request, with a null name, an
                // empty name or a null widget, leaves its links alone.
                f.ConnectA();
                f.manager.ConnectWidget(f.b.get(), nullptr, 4096, 4098, cExternalControllerManagerBase::VALUE_CONTROL);
                f.manager.ConnectWidget(f.b.get(), "", 4096, 4098, cExternalControllerManagerBase::VALUE_CONTROL);
                f.manager.ConnectWidget(nullptr, "Drv B", 4096, 4098, cExternalControllerManagerBase::VALUE_CONTROL);
            },
            kLinkA, "A", "External control refused"}),
    [](const ::testing::TestParamInfo<sManagerCase>& info) { return std::string(info.param.what); });

// The name is copied: the driver that owns it may free it before the links are removed.
TEST(ExternalControllerManagerName, RemovalsUseTheNameGivenAtConnection)
{
    sManagerFixture f;
    auto name = std::make_unique<std::string>("Drv Short Lived");
    f.manager.ConnectWidget(f.a.get(), name->c_str(), 4096, 4098, cExternalControllerManagerBase::VALUE_CONTROL);
    // Overwrites the caller's string before it is freed, so a manager that kept only the pointer
    // would not find the old name there.
    name->assign("Something else entirely, long enough to move the buffer");
    name.reset();
    EXPECT_EQ(f.manager.ObjectName(), QByteArray("Drv Short Lived"));
    EXPECT_EQ(f.manager.ValueParameter(), 4096);
    EXPECT_EQ(f.manager.RangeParameter(), 4098);
    EXPECT_EQ(f.manager.ControllerParameter(), 4096);
    f.manager.DisconnectCurrentWidget();
    const QStringList steps = f.timeline.Steps();
    // Two links, a confirmation, two removals and a confirmation. It is an ASSERT because the
    // indexing below needs these entries; 3 and 4 are the removals.
    ASSERT_EQ(steps.size(), 6);
    EXPECT_EQ(steps[3], QStringLiteral("remove Drv Short Lived.4098 -> Test Controller.4098"));
    EXPECT_EQ(steps[4], QStringLiteral("remove Drv Short Lived.4096 -> Test Controller.4096 both"));
}

} // namespace

#include "ExternalControllerManagerTest.moc"
