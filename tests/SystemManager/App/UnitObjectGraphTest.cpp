// The per-unit object graph on its own, for a unit of 16 inputs built in this process, with the
// program's threads running: what it makes in which order, what it announces and that it does so
// only once the poll lock is released, and its teardown.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/Metering/MeteringRepeater.h"
#include "SystemManager/App/DateTimeUIManager.h"
#include "SystemManager/App/EventLogView.h"
#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/App/UnitObjectGraph.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/ChannelStatus/ChannelStatusBackend.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Metering/MeterHub.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Routing/AssignsHub.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace UnitObjectGraphTest {
namespace {

using namespace vntest;

// Registered while the program's static objects are set up, so it takes effect before the first
// test runs. The test framework owns the object and deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// The editor around the graph: the unit's facts and the graph's own hubs and strips as the
/// backends ask for them, and the reports they make.
class cGraphHost : public QObject, public cConnectedUnit, public cUnitClockListener
{
public:
    // The facts are kept by reference and read at each call, so the counts set later in the
    // fixture's constructor are the ones the backends see.
    explicit cGraphHost(const cUnitFacts& facts)
        : mFacts(facts)
    {
    }

    std::string ConnectedUnitPath(const char* name) const override { return mFacts.ConnectedUnitPath(name); }
    int unitNumberOfInputs() const override { return mFacts.NumberOfInputs(); }
    int unitNumberOfMixes() const override { return mFacts.NumberOfMixes(); }
    int unitNumberOfMicPres() const override { return mFacts.NumberOfMicPres(); }
    int unitNumberOfLocalOutputs() const override { return mFacts.NumberOfLocalOutputs(); }
    // No zones and, below, no mixer configuration: the graph is built without either, so its
    // strips and crosspoints here follow the unit's counts alone.
    int numberOfZones() const override { return 0; }
    cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const override { return nullptr; }
    // This and the look-ups below ask the graph at the moment of the call, so during Build a
    // backend gets what has been made up to then and null for what comes later. The order of the
    // graph's rows is therefore visible to the backends.
    cParamHub* MixerHub() const override { return mGraph->MixerHub(); }
    cParamHub* InputNamesHub() const override { return mGraph->InputNamesHub(); }
    cParamHub* PriorityDuckerHub() const override { return mGraph->PriorityDuckerHub(); }
    cParamHub* MixMixerHub() const override { return mGraph->MixMixerHub(); }
    cParamHub* ExpanderReturnMixerHub() const override { return mGraph->ExpanderReturnMixerHub(); }
    cParamHub* GroupNamesHub() const override { return mGraph->GroupNamesHub(); }
    // Taken from the test's parameter and not from the facts, so the number of expander
    // crosspoints can be varied with the same 16-input unit.
    int unitNumberOfExpanderReturns() const override { return mExpanderReturns; }
    cGroupBackend* GroupBackend(int group) const override { return mGraph->GroupBackend(group); }
    cChannelMapperManager* ChannelMapperManager() const override { return mGraph->ChannelMapperManager(); }
    cPatchTableInterface* PatchTable() const override { return mGraph->ChannelMapperManager(); }
    QObject* inputChannelBackend(int input) const override { return mGraph->InputChannelBackend(input); }
    QObject* zoneChannelBackend(int zone) const override { return mGraph->ZoneChannelBackend(zone); }
    int AudioSourceInputType(const sAudioSource&) const override { return 0; }
    QString LabelForAudioSource(const sAudioSource&) const override { return QString(); }
    // A strip reports here once its links are complete. The test uses the list to check that the
    // whole row of strips reported.
    void InputChannelLinkCompleted(int channelNumber) override { mLinked.append(channelNumber); }
    void InputNameColourChanged(int) override { }
    // Backends parented here belong to the host, which outlives the graph because it is declared
    // before it.
    QObject* BackendParent() override { return this; }
    cConnectedUnitEvents& Events() override { return mEvents; }
    /// Counts whether each ask found the graph's channel status made.
    cChannelStatus* ChannelStatus() const override
    {
        cChannelStatusBackend* status = mGraph->ChannelStatusBackend();
        // One of the two counters goes up with each ask. An ask before the channel status exists
        // lands in the second, which is how a wrong order of the rows would show.
        ++(status ? mStatusAsksAnswered : mStatusAsksUnanswered);
        return status;
    }
    void CheckUnitTimeAutoSync() override { ++mClockReadings; }
    void SetIsBusy(bool) override { }

    const cUnitFacts& mFacts;
    cUnitObjectGraph* mGraph = nullptr;
    int mExpanderReturns = 0;
    cConnectedUnitEvents mEvents;
    QList<int> mLinked;
    int mClockReadings = 0;
    // Mutable because the look-up that counts is const in the interface.
    mutable int mStatusAsksAnswered = 0;
    mutable int mStatusAsksUnanswered = 0;
};

/// The graph's signals as they are announced: the name, the strips listed with the strips' own,
/// and "locked" when the announcing thread holds the poll lock.
class cAnnouncementLog : public QObject
{
public:
    explicit cAnnouncementLog(cUnitObjectGraph& graph)
        : mGraph(graph)
    {
        Follow();
    }

    // Hands over the steps and empties the list, so each check sees what was announced since the
    // previous one and the same step is not judged twice.
    QStringList Take()
    {
        const QStringList steps = mSteps;
        mSteps.clear();
        return steps;
    }

private:
    void Follow()
    {
        // Works for signals without parameters. The table's signal carries an index and gets a
        // connection of its own below.
        const auto follow = [&](void (cUnitObjectGraph::*signal)(), const char* name) {
            // The connection is direct so that the step is noted in the announcing thread, at the
            // moment of the signal. A queued one would run later in another place and note the
            // lock and the list as they were by then. The name is kept as a pointer, which holds
            // because every caller passes a string literal.
            QObject::connect(
                &mGraph, signal, this,
                [this, name] {
                    QString step = QString::fromLatin1(name);
                    // The count is read as the signal arrives: 16 after Build shows that the
                    // strips were in the list before it was announced, 0 after Clear that they had
                    // been taken out.
                    if (step == QLatin1String("inputChannelBackendsChanged"))
                        step += QStringLiteral(" %1").arg(mGraph.InputChannelBackends()->count());
                    // The router lets a thread register objects while it holds the poll lock, so
                    // this tells whether the lock is held. None of the expected lists contains "
                    // locked", so one announcement made too early fails the comparison.
                    if (gRegistryRouter->MayRegisterOnThisThread())
                        step += QStringLiteral(" locked");
                    mSteps << step;
                },
                Qt::DirectConnection);
        };
        // The backends of the table: their properties' change signals.
        QObject::connect(
            &mGraph, &cUnitObjectGraph::unitBackendChanged, this,
            [this](int index) {
                // One signal serves the whole table and carries the row's index. The name comes
                // from the row's property, so the property sceneManager is noted as
                // "sceneManagerChanged". An index outside the table throws here because of at().
                QString step = QString::fromLatin1(nUnitBackends::Rows().at(size_t(index)).mProperty) + "Changed";
                if (gRegistryRouter->MayRegisterOnThisThread())
                    step += QStringLiteral(" locked");
                mSteps << step;
            },
            Qt::DirectConnection);
        follow(&cUnitObjectGraph::clockSourceSelectorDriverChanged, "clockSourceSelectorDriverChanged");
        follow(&cUnitObjectGraph::audioSyncLockDriverChanged, "audioSyncLockDriverChanged");
        follow(&cUnitObjectGraph::delaySettingsUnitInputDriverChanged, "delaySettingsUnitInputDriverChanged");
        follow(&cUnitObjectGraph::delaySettingsUnitZoneDriverChanged, "delaySettingsUnitZoneDriverChanged");
        follow(&cUnitObjectGraph::delaySettingsUnitXOverDriverChanged, "delaySettingsUnitXOverDriverChanged");
        follow(&cUnitObjectGraph::delaySettingsTemperatureDriverChanged, "delaySettingsTemperatureDriverChanged");
        follow(&cUnitObjectGraph::dateTimeManagerChanged, "dateTimeManagerChanged");
        follow(&cUnitObjectGraph::monitorPointInfoChanged, "monitorPointInfoChanged");
        follow(&cUnitObjectGraph::psu1GoodChanged, "psu1GoodChanged");
        follow(&cUnitObjectGraph::psu2GoodChanged, "psu2GoodChanged");
        follow(&cUnitObjectGraph::inputChannelBackendsChanged, "inputChannelBackendsChanged");
        follow(&cUnitObjectGraph::inputChannelBackendsNoRHSChanged, "inputChannelBackendsNoRHSChanged");
        follow(&cUnitObjectGraph::zoneChannelBackendsNoRHSChanged, "zoneChannelBackendsNoRHSChanged");
        follow(&cUnitObjectGraph::groupBackendsChanged, "groupBackendsChanged");
    }
    cUnitObjectGraph& mGraph;
    QStringList mSteps;
};

struct sGraphCase
{
    const char* mLabel;
    bool mUnitOnNetwork;
    /// Expander returns the unit reports (12 with the echo-cancelling module).
    int mExpanderReturns;
};

// The test framework finds this by its argument's type and prints the label for a failing case,
// where it would otherwise print the bytes of the struct.
void PrintTo(const sGraphCase& c, std::ostream* os)
{
    *os << c.mLabel;
}

class UnitObjectGraph : public ::testing::TestWithParam<sGraphCase>
{
protected:
    // The members exist already when this body runs; what is left is to tie them together. The
    // unit comes first, then the facts as its enquiry would report them, then the host gets its
    // pointer to the graph, which it needs before any Build.
    UnitObjectGraph()
    {
        mUnit = cConnectionFixture::BuildUnit(kUnit16);
        cUnitFacts::sCapacities capacities;
        capacities.mUnitType = kUnit16.mType;
        capacities.mInputs = kUnit16.mInputs;
        // The mixes take the number of inputs as well, so this unit is 16 by 16 and the tests can
        // use one number for both sides.
        capacities.mMixes = kUnit16.mInputs;
        capacities.mMicPres = kUnit16.mMicPres;
        capacities.mLocalOutputs = kUnit16.mLocalOutputs;
        mFacts.SetCapacities(capacities);
        // The host has to exist before the graph, which takes it as an argument, so the way back
        // from host to graph can only be set here.
        mHost.mGraph = &mGraph;
        mHost.mExpanderReturns = GetParam().mExpanderReturns;
    }
    // The graph is taken down while the unit it talks to still exists. Then the system builder
    // finishes its work and the waiting deletions are carried out, and after that the unit goes.
    // The lock is local to this body, so it is released again before the members are destroyed.
    ~UnitObjectGraph() override
    {
        mGraph.Clear();
        WaitUntil([] { return !gSystemBuilder->IsBusy(); });
        cConnectionFixture::DeliverDeletes();
        cPollLockGuard lock;
        mUnit.reset();
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // graph goes before the host, the event log and the facts it refers to, and the logger and the
    // network stack outlast everything above them.
    std::unique_ptr<cEventLoggerController> mLogger{cEventLoggerController::InitEventLogger(new cBaseEventLogger())};
    cLoopbackStack mStack;
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<cZRBox> mUnit;
    cUnitFacts mFacts;
    cEventLogView mEventLog;
    cGraphHost mHost{mFacts};
    // The host is passed twice because it is both the connected unit the backends ask and the
    // listener for the unit's clock.
    cUnitObjectGraph mGraph{mHost, mFacts, mEventLog, mHost};
};

// The rows are made in their order (the strips, in input order, between the delay settings and
// the power supplies), announced in that order once the lock is released, with the strips
// listed by then; the unit's links complete and every strip reports. Cleared, every row leaves
// the registry at once and the teardown is announced, again after the lock; cleared again, only
// what is always announced.
TEST_P(UnitObjectGraph, BuildsInOrderAnnouncesAfterTheLockAndClears)
{
    const sGraphCase& c = GetParam();
    // The unit runs in this process too, so objects may be there before the graph adds its own.
    // This list is taken away from the later ones, and it is what must be left when the test ends.
    const std::vector<std::string> before = cConnectionFixture::EditorObjectNames();
    // The Syscall thread dispatches: only the poll lock keeps it out.
    ASSERT_TRUE(WaitUntil([] { return !gRegistryRouter->MayRegisterOnThisThread(); }));
    cAnnouncementLog announced(mGraph);

    // Build returns with its announcements already made: the list is read straight afterwards,
    // without running an event loop. The order of the announcements is compared as a whole, so a
    // moved, doubled or missing signal fails.
    mGraph.Build(c.mUnitOnNetwork);
    EXPECT_EQ(announced.Take(), (QStringList{"copyResetBackendChanged",
                                             "dateTimeManagerChanged",
                                             "ipcHubChanged",
                                             "internalGPIOManagerChanged",
                                             "ipcPopoutManagerChanged",
                                             "audioPlaybackBackendChanged",
                                             "customControllerConfigTransferClientChanged",
                                             "sceneManagerChanged",
                                             "scheduledEventsManagerChanged",
                                             "emailNotificationBackendChanged",
                                             "clockSourceSelectorDriverChanged",
                                             "audioSyncLockDriverChanged",
                                             "signalGeneratorBackendChanged",
                                             "sceneCrossfadeBackendChanged",
                                             "delaySettingsUnitInputDriverChanged",
                                             "delaySettingsUnitZoneDriverChanged",
                                             "delaySettingsUnitXOverDriverChanged",
                                             "delaySettingsTemperatureDriverChanged",
                                             "monitorPointInfoChanged",
                                             "chromaticMeterBackendChanged",
                                             "sslMIDIBackendChanged",
                                             "portBBackendChanged",
                                             "tobrinStatusBackendUnitChanged",
                                             "rtaBackendChanged",
                                             "inputChannelBackendsChanged 16",
                                             "inputChannelBackendsNoRHSChanged",
                                             "ammManagerBackendChanged",
                                             "directOutFormBackendChanged",
                                             "meteringBallisticsBackendChanged",
                                             "roomsBackendChanged",
                                             "groupBackendsChanged",
                                             "ioGridChanged",
                                             "assignGridChanged",
                                             "psu1GoodChanged",
                                             "psu2GoodChanged"}))
        << c.mLabel;

    // The graph's own rows; the strips' objects lie between the delay settings and the power
    // supplies, and have tests of their own.
    std::vector<std::string> made = cConnectionFixture::EditorObjectNames();
    // Leaves the names that Build added, in the order the registry lists them. remove_if keeps
    // that order, which the checks of what lies between what depend on.
    made.erase(std::remove_if(made.begin(), made.end(),
                              [&](const std::string& name) {
                                  return std::find(before.begin(), before.end(), name) != before.end();
                              }),
               made.end());
    const auto ducker = std::find(made.begin(), made.end(), "SM Priority Ducker Hub");
    const auto power = std::find(made.begin(), made.end(), "SM PSUStatus Hub");
    // These must hold before the searches below: they look between the two positions, which is a
    // valid range only if both exist and the first comes before the second.
    ASSERT_TRUE(ducker != made.end() && power != made.end() && ducker < power);
    // The rooms backend's hubs lie between the input strips' objects and the zone strips'.
    const auto rooms = std::find(ducker, power, "SM Room Combiner HUB");
    // A search that finds nothing returns the end of its range, here the power supplies' position.
    // The second condition makes sure that there is a neighbour to read before the power supplies.
    ASSERT_TRUE(rooms != power && rooms + 1 != power) << c.mLabel;
    EXPECT_EQ(*(rooms + 1), "SM Room Dividers HUB") << c.mLabel;
    // The direct outputs' drivers follow the input strips, before the rooms.
    const auto directOut = std::find(ducker, rooms, "SM Global Direct Out Follow DCA");
    // If the first driver is missing, the search returns the rooms' position and four more goes
    // past it, so this one check covers a missing row as well as one with too few names after it.
    ASSERT_TRUE(directOut + 4 <= rooms) << c.mLabel;
    EXPECT_EQ(std::vector<std::string>(directOut, directOut + 4),
              (std::vector<std::string>{"SM Global Direct Out Follow DCA", "SM Global Direct Out Follow Fader",
                                        "SM Global Direct Out Follow Mute", "SM Global Direct Out Source"}));
    // Takes out everything between the two markers and keeps the markers, so in the expected list
    // they stand side by side. The positions found above, except the ducker's, must not be used
    // after this.
    made.erase(ducker + 1, power);
    // Rows 6 and 7 (the controllers' hub with its unit manager, copy object and brightness hub,
    // then the unit's own controls) after the meters; rows 9, 11, 12 and 13 (tracks, scenes,
    // scheduled events, e-mail settings) before the unit's own event log.
    std::vector<std::string> expected{"SM Copy Reset",
                                      "SM DateTime Manager",
                                      "SM Meter Repeater",
                                      "SM MeterHub",
                                      "SM IPC Status Hub",
                                      "SM IPC Unit Manager",
                                      "SM Controller Copy Paste",
                                      "SM Internal GPIO Manager",
                                      "SM Audio Playback",
                                      "SM Audio Playback Uploader",
                                      "SM CC Config Transfer Client",
                                      "SM Scene Manager",
                                      "SM Scheduled Event Manager",
                                      "SM Email Notification Backend"};
    // The client for the unit's own event log is made only when Build is told that the unit is on
    // the network. It takes its place between the e-mail settings and the mixer hub, so it is
    // added here and not at the end.
    if (c.mUnitOnNetwork)
        expected.push_back("SM Unit Event Log Client");
    for (const char* row :
         {"SM Mixer Hub", "SM Mix Mixer Hub", "SM ExpRet Mixer Hub", "SM Assigns Hub", "SM Input Names and Colours",
          "SM Zone Names and Colours", "SM Group Names and Colours", "SM PortB Socket Type", "SM Output Polarity",
          "SM Clock Source Selector", "SM Audio Sync Lock", "SM SigGen Hub", "SM SigGen Meter",
          "SM Channel Mapper Manager", "SM DELAY SETTINGS HUB", "SM Priority Ducker Hub", "SM PSUStatus Hub"})
        expected.push_back(row);
    // Compares names and order at once, so a new row in the graph has to be added to this list in
    // its place.
    EXPECT_EQ(made, expected) << c.mLabel;
    // The brightness hub (not an "SM " name) between the copy object and the unit's own controls.
    const auto handleOf = [](const char* name) {
        // The registry is read under the poll lock, since the other threads of the program are
        // running. The guard ends with each call.
        cPollLockGuard lock;
        return gRegistryRouter->GetHandle(name);
    };
    // The handles stand in for the order of making: an object registered later has the larger
    // handle here. This is needed because the name lists above do not contain this hub.
    const UWORD brightness = handleOf("Front Panel Brightness Hub");
    EXPECT_LT(handleOf("SM Controller Copy Paste"), brightness) << c.mLabel;
    EXPECT_LT(brightness, handleOf("SM Internal GPIO Manager")) << c.mLabel;
    EXPECT_EQ(mEventLog.UnitClient() != nullptr, c.mUnitOnNetwork);
    // An assertion because the checks that follow take strips by their number.
    ASSERT_EQ(mGraph.InputChannelBackends()->count(), kUnit16.mInputs);
    // The two halves of a pair must name each other. Both directions are checked, since a link set
    // on one side alone would pass a single check.
    EXPECT_EQ(mGraph.InputChannelBackend(1)->StereoPartner(), mGraph.InputChannelBackend(0));
    EXPECT_EQ(mGraph.InputChannelBackend(0)->StereoPartner(), mGraph.InputChannelBackend(1));
    // The ducker hub's drivers: three per input, four per mix, none beyond the unit's counts.
    cParamHub& duckerHub = *mGraph.PriorityDuckerHub();
    // The hub is laid out in blocks of 64. The first three blocks belong to the inputs, and the
    // first and last input of the unit are looked at in each: 0 and 15, 64 and 79, 128 and 143.
    for (int input : {0, kUnit16.mInputs - 1})
        for (int base : {0, 64, 128})
            EXPECT_EQ(duckerHub.TypeOfIndex(base + input), cParamHub::eCCDriver) << base << " " << input;
    // The next four blocks belong to the mixes, two with byte drivers and two with signed word
    // drivers. The last mix is looked at, index 207 in the first of them.
    for (int base : {192, 256})
        EXPECT_EQ(duckerHub.TypeOfIndex(base + 15), cParamHub::eUBYTEDriver);
    for (int base : {320, 384})
        EXPECT_EQ(duckerHub.TypeOfIndex(base + 15), cParamHub::eSWORDDriver);
    // Index 16 lies inside the first block but one past the last input, so the room for larger
    // units stays without drivers.
    EXPECT_EQ(duckerHub.TypeOfIndex(16), cParamHub::eNoDriver);
    // Row 37: the channel status, made after the Port B backend (whose changes it follows) and
    // before the strips of row 38 (each asked for it and found it).
    cChannelStatusBackend* status = mGraph.ChannelStatusBackend();
    ASSERT_NE(status, nullptr);
    // One answered ask per strip and none unanswered: had the channel status been made after the
    // strips, the 16 asks would be in the other counter.
    EXPECT_EQ(mHost.mStatusAsksAnswered, kUnit16.mInputs);
    EXPECT_EQ(mHost.mStatusAsksUnanswered, 0);
    QSignalSpy presences(status, &cChannelStatus::audioSourcePresencesChanged);
    // The Port B backend's signal is raised by hand. The channel status must answer it with one
    // signal of its own, which shows that the two are connected and connected just once.
    emit mGraph.Backend<cPortBBackend>()->channelStatusChanged();
    EXPECT_EQ(presences.count(), 1);
    EXPECT_FALSE(status->AudioSourcePresent({AUDIO_SOURCE_IO_PORT_INPUT, 0})) << "no card";
    EXPECT_FALSE(status->AudioSourcePresent({AUDIO_SOURCE_TETHER_INPUT, 0})) << "no port on this size";
    // "SM PortB Socket Type": a byte driver per Port B input, each 0 on a unit without a card.
    cParamHub& socketHub = *mGraph.PortBSocketTypeHub();
    EXPECT_EQ(socketHub.GetNumberOfParameters(), 128);
    // The first, a middle and the last of the 128 inputs. The type is asked by index from 0, the
    // driver by parameter number from 4096, so channel 64 is parameter 4160. The assertion on the
    // type comes before the driver is used.
    for (UWORD channel : {0, 64, 127}) {
        ASSERT_EQ(socketHub.TypeOfIndex(channel), cParamHub::eUBYTEDriver) << channel;
        EXPECT_EQ(socketHub.UBYTEDriverForParam(UWORD(4096 + channel))->value(), 0) << channel;
    }
    // Pointers are compared: asking the hub again for the same parameter gives the driver that
    // exists, so equality shows that the strip of input 3 uses parameter 4099 of this hub and not
    // a driver of its own.
    EXPECT_EQ(mGraph.InputChannelBackend(3)->priorityThresholdDriver(),
              duckerHub.CCDriverForParam(4096 + 3, 0x5600, 0x9200, false, false));
    ASSERT_NE(mGraph.CopyResetBackend(), nullptr);
    ASSERT_NE(mGraph.DirectOutFormBackend(), nullptr);
    ASSERT_NE(mGraph.MeterHub(), nullptr);
    // Five values per input and ten per mix, so 80 and 160 for this unit. The stores are sized by
    // the unit, not by the largest model.
    EXPECT_EQ(mGraph.MeterHub()->InputStore1().Size(), unsigned(kUnit16.mInputs * 5));
    EXPECT_EQ(mGraph.MeterHub()->MixStore().Size(), unsigned(kUnit16.mInputs * 10));

    // Rows 45, 46, 48 and 49: the crosspoints (zone or destination outer) and the groups; row
    // 50: each strip lists its own.
    const int returns = c.mExpanderReturns;
    ASSERT_EQ(mGraph.NumberOfZoneInputCrossBackends(), 16 * 16);
    ASSERT_EQ(mGraph.NumberOfZoneZoneCrossBackends(), 16 * 16);
    // None in the first case and 16 times 12, so 192, in the second.
    ASSERT_EQ(mGraph.NumberOfZoneExpanderCrossBackends(), 16 * returns);
    ASSERT_EQ(mGraph.GroupBackends()->count(), 32);
    // The groups' faders lie in the mixer hub from 0x7280, one parameter per group, so the last of
    // the 32 is at 0x729F. First and last are compared by pointer with the hub's own drivers.
    for (int group : {0, 31})
        EXPECT_EQ(mGraph.GroupBackend(group)->faderDriver(),
                  mGraph.MixerHub()->GainDriverForParam(UWORD(0x7280 + group), 0x4400, 0x8A00, true));
    // The two corners and one pair with different numbers. With 3 and 5 a mix-up of zone and input
    // shows, which 0 and 0 or 15 and 15 would hide.
    for (const auto& [zone, input] : {std::pair<int, int>{0, 0}, {3, 5}, {15, 15}}) {
        cZoneInputCrossBackend* x = mGraph.ZoneInputCrossBackend(zone, input);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->zoneNumber(), zone);
        EXPECT_EQ(x->inputNumber(), input);
        // Each input has 64 parameters, one per zone. Zone 3 and input 5 give 0x5000 + 320 + 3,
        // which is 0x5143; with the two swapped it would be another parameter.
        EXPECT_EQ(x->assignSwitchDriver(),
                  mGraph.MixerHub()->BoolDriverForParam(UWORD(0x5000 + 64 * input + zone), false));
        // Zones pair up as even and odd: an even zone's partner is the next one, an odd zone's the
        // one before, at the same input. Zone 3 pairs with zone 2, zone 0 with zone 1 and zone 15
        // with zone 14.
        EXPECT_EQ(x->ZonePartner(), zone % 2 ? mGraph.ZoneInputCrossBackend(zone - 1, input)
                                             : mGraph.ZoneInputCrossBackend(zone + 1, input));
        // The same object stands in two lists, at the input's number in the zone's list and at the
        // zone's number in the input's list. The pointers must be equal; a copy would not follow
        // its partner strip.
        EXPECT_EQ(mGraph.ZoneChannelBackend(zone)->inputCrossBackends().at(input), x);
        EXPECT_EQ(mGraph.InputChannelBackend(input)->inputCrossBackends().at(zone), x);
        // Here the first number is the destination and the second the source. The table is full,
        // so a zone also has a crosspoint with itself, as the pairs of equal numbers show.
        cZoneZoneCrossBackend* zz = mGraph.ZoneZoneCrossBackend(zone, input);
        ASSERT_NE(zz, nullptr);
        EXPECT_EQ(zz->zoneToNumber(), zone);
        EXPECT_EQ(zz->zoneFromNumber(), input);
        EXPECT_EQ(mGraph.ZoneChannelBackend(zone)->zoneCrossBackends().at(input), zz);
    }
    for (int zone = 0; zone < 16; ++zone) {
        EXPECT_EQ(mGraph.ZoneChannelBackend(zone)->inputCrossBackends().size(), 16);
        // With no expander returns the list has to be empty, not filled with null entries.
        EXPECT_EQ(mGraph.ZoneChannelBackend(zone)->expanderCrossBackends().size(), returns);
    }
    // The first case has no expander crosspoints at all, so there is nothing to look up. In the
    // second, return 2 lies within the 12.
    if (returns > 0) {
        cZoneExpanderCrossBackend* x = mGraph.ZoneExpanderCrossBackend(4, 2);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->zoneNumber(), 4);
        EXPECT_EQ(x->expanderNumber(), 2);
        EXPECT_EQ(mGraph.ZoneChannelBackend(4)->expanderCrossBackends().at(2), x);
    }
    // Out of range: none.
    for (const auto& [a, b] : {std::pair<int, int>{16, 0}, {0, 16}, {-1, 0}, {0, -1}}) {
        // Each of the two numbers goes out of range on its own, one below and one above, so a
        // missing check on either side of the table is found.
        EXPECT_EQ(mGraph.ZoneInputCrossBackend(a, b), nullptr);
        EXPECT_EQ(mGraph.ZoneZoneCrossBackend(a, b), nullptr);
    }
    // The first number after the last return, 12 or, in the case without returns, already 0.
    EXPECT_EQ(mGraph.ZoneExpanderCrossBackend(0, returns), nullptr);
    EXPECT_EQ(mGraph.GroupBackend(32), nullptr);
    EXPECT_EQ(mGraph.GroupBackend(-1), nullptr);

    // The power supplies answer: every strip makes its links and reports, in input order.
    ASSERT_TRUE(WaitUntil([&] { return mGraph.AllInputChannelsLinked(); }, 60000)) << c.mLabel;
    EXPECT_TRUE(mGraph.InitialConnectionCompleted());
    // A copy is sorted so that the host's own list stays as it was and the checks hold whatever
    // the order of the reports: 16 entries, from 0 to 15.
    QList<int> linked = mHost.mLinked;
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(linked.size(), kUnit16.mInputs);
    EXPECT_EQ(linked.first(), 0);
    EXPECT_EQ(linked.last(), kUnit16.mInputs - 1);
    // Exactly one reading counts. The predicate also fails if the clock is read a second time
    // before it is looked at.
    ASSERT_TRUE(WaitUntil([&] { return mHost.mClockReadings == 1; }, 30000)) << "the unit's clock was read";
    // Meanwhile the unit may have reported its supplies (it looks at them on its own tick, so
    // whether this happens before the teardown depends on the pace of the run): live values,
    // announced by their drivers outside the lock, and none of the graph's own announcements.
    for (const QString& step : announced.Take())
        EXPECT_TRUE(step == QLatin1String("psu1GoodChanged") || step == QLatin1String("psu2GoodChanged"))
            << step.toStdString() << " " << c.mLabel;

    // Row 33 between the chromatic meter's hub and the analyser's objects.
    {
        const std::vector<std::string> names = cConnectionFixture::EditorObjectNames();
        const auto ssl = std::find(names.begin(), names.end(), "SM SSLMIDI Backend");
        ASSERT_TRUE(ssl != names.end()) << c.mLabel;
        // The search ends at the position just found, so finding the meter's hub means that it
        // comes earlier in the list.
        EXPECT_TRUE(std::find(names.begin(), ssl, "SM ChromMeter Hub") != ssl) << c.mLabel;
    }
    // This object lay in the stretch taken out between the two markers, so it was not in the
    // expected list. It is added now so that the teardown check below covers it too.
    expected.push_back("SM SSLMIDI Backend");
    // Row 34 right after it.
    {
        const std::vector<std::string> names = cConnectionFixture::EditorObjectNames();
        const auto ssl = std::find(names.begin(), names.end(), "SM SSLMIDI Backend");
        ASSERT_TRUE(ssl != names.end()) << c.mLabel;
        EXPECT_TRUE(ssl + 1 != names.end() && *(ssl + 1) == "SM PORTB BACKEND") << c.mLabel;
    }
    expected.push_back("SM PORTB BACKEND");
    // The guarded pointer turns null when the object is destroyed. It tells apart two steps of the
    // teardown: the graph forgetting the object and the object really going.
    QPointer<cChannelStatusBackend> statusAlive(mGraph.ChannelStatusBackend());
    ASSERT_FALSE(statusAlive.isNull());
    mGraph.Clear();
    // The graph answers null as soon as Clear returns, although the object itself still exists
    // until the deletions are delivered on the next line.
    EXPECT_EQ(mGraph.ChannelStatusBackend(), nullptr);
    cConnectionFixture::DeliverDeletes();
    EXPECT_TRUE(statusAlive.isNull()) << "its step lets it go with the event loop";
    // Taken after the deletions are delivered. Each row that Build made must be missing, including
    // those added to the list since.
    const std::vector<std::string> left = cConnectionFixture::EditorObjectNames();
    for (const std::string& row : expected)
        EXPECT_TRUE(std::find(left.begin(), left.end(), row) == left.end()) << row << " left the registry at once";
    {
        cPollLockGuard lock;
        // The brightness hub is not in the name lists, so it is looked up by its handle. The
        // lookup and the check are done under one lock, so that no other thread can change the
        // registry between them.
        EXPECT_EQ(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Front Panel Brightness Hub")), nullptr);
    }
    EXPECT_EQ(announced.Take(), (QStringList{"roomsBackendChanged",
                                             "customControllerConfigTransferClientChanged",
                                             "ammManagerBackendChanged",
                                             "directOutFormBackendChanged",
                                             "rtaBackendChanged",
                                             "portBBackendChanged",
                                             "sslMIDIBackendChanged",
                                             "emailNotificationBackendChanged",
                                             "meteringBallisticsBackendChanged",
                                             "chromaticMeterBackendChanged",
                                             "monitorPointInfoChanged",
                                             "delaySettingsUnitInputDriverChanged",
                                             "delaySettingsUnitZoneDriverChanged",
                                             "delaySettingsUnitXOverDriverChanged",
                                             "delaySettingsTemperatureDriverChanged",
                                             "ipcHubChanged",
                                             "internalGPIOManagerChanged",
                                             "ipcPopoutManagerChanged",
                                             "signalGeneratorBackendChanged",
                                             "sceneCrossfadeBackendChanged",
                                             "psu1GoodChanged",
                                             "psu2GoodChanged",
                                             "scheduledEventsManagerChanged",
                                             "audioPlaybackBackendChanged",
                                             "sceneManagerChanged",
                                             "dateTimeManagerChanged",
                                             "clockSourceSelectorDriverChanged",
                                             "audioSyncLockDriverChanged",
                                             "groupBackendsChanged",
                                             "inputChannelBackendsChanged 0",
                                             "ioGridChanged",
                                             "assignGridChanged",
                                             "copyResetBackendChanged",
                                             "inputChannelBackendsNoRHSChanged",
                                             "zoneChannelBackendsNoRHSChanged"}))
        << c.mLabel;
    // After Clear every look-up below must answer null, zero or false, not an old pointer: the
    // user interface may ask at any time after the announcements, and some of the objects wait for
    // the event loop to be deleted.
    EXPECT_EQ(mGraph.MixerHub(), nullptr);
    EXPECT_EQ(mGraph.AssignsHub(), nullptr);
    EXPECT_EQ(mGraph.PriorityDuckerHub(), nullptr);
    EXPECT_EQ(mGraph.AudioPlaybackBackend(), nullptr);
    EXPECT_EQ(mGraph.SceneManagerBackend(), nullptr);
    EXPECT_EQ(mGraph.DateTimeManager(), nullptr);
    EXPECT_EQ(mGraph.ClockSourceSelectorDriver(), nullptr);
    EXPECT_EQ(mGraph.SignalGeneratorBackend(), nullptr);
    EXPECT_EQ(mGraph.RoomsBackend(), nullptr);
    EXPECT_EQ(mGraph.CopyResetBackend(), nullptr);
    EXPECT_EQ(mGraph.DirectOutFormBackend(), nullptr);
    EXPECT_EQ(mGraph.MeterHub(), nullptr);
    EXPECT_EQ(mGraph.NumberOfZoneInputCrossBackends(), 0);
    EXPECT_EQ(mGraph.NumberOfZoneZoneCrossBackends(), 0);
    EXPECT_EQ(mGraph.NumberOfZoneExpanderCrossBackends(), 0);
    EXPECT_EQ(mGraph.GroupBackends()->count(), 0);
    EXPECT_EQ(mGraph.ZoneInputCrossBackend(0, 0), nullptr);
    EXPECT_EQ(mEventLog.UnitClient(), nullptr);
    // The supplies may have been good a moment ago. Without their hub the answer falls back to
    // false.
    EXPECT_FALSE(mGraph.PSU1Good());

    // A second Clear finds nothing to take down and must do no harm. Eight signals remain that are
    // announced without a check whether anything was there.
    mGraph.Clear();
    EXPECT_EQ(announced.Take(),
              (QStringList{"roomsBackendChanged", "monitorPointInfoChanged", "delaySettingsUnitInputDriverChanged",
                           "delaySettingsUnitZoneDriverChanged", "delaySettingsUnitXOverDriverChanged",
                           "delaySettingsTemperatureDriverChanged", "inputChannelBackendsNoRHSChanged",
                           "zoneChannelBackendsNoRHSChanged"}))
        << "nothing is left but what is always announced";
    cConnectionFixture::DeliverDeletes();
    // Compares with the list from before Build. With the strips' deletion delivered, nothing the
    // graph registered may be left and nothing of the unit's may be missing.
    EXPECT_EQ(cConnectionFixture::EditorObjectNames(), before) << "the strips went with their deletion";
}

// A channel's name or colour change reaches exactly the crosspoints that show it: an input's its
// 16 crosspoints into zones (their own name and colour), a zone's its 16 crosspoints from inputs
// (the zone's name and colour) and its 16 crosspoints into other zones (the source's); none
// other, and nothing once the crosspoints are cleared.
TEST_P(UnitObjectGraph, ChannelNamesAndColoursReachExactlyTheirCrosspoints)
{
    mGraph.Build(GetParam().mUnitOnNetwork);
    ASSERT_EQ(mGraph.NumberOfZoneInputCrossBackends(), 16 * 16);
    // Every crosspoint signal that shows a name or colour, counted per crosspoint and signal.
    std::map<std::pair<QObject*, std::string>, int> counts;
    // The connections are kept so that they can be cut at the end. Their functions refer to the
    // local map of counts, and the crosspoints live longer than this test's body.
    std::vector<QMetaObject::Connection> watches;
    // The crosspoint is passed as a plain QObject so that it can be the key of the map. Connecting
    // needs the class that declares the signal, which may be a base of the one named at the call,
    // so that class is taken from the signal's own type and the pointer is cast back to it.
    const auto watch = [&](QObject* crosspoint, auto signal, const char* name) {
        watches.push_back(
            QObject::connect(static_cast<typename QtPrivate::FunctionPointer<decltype(signal)>::Object*>(crosspoint),
                             signal, [&counts, crosspoint, name] {
                                 // An entry comes into being with its first signal. A crosspoint
                                 // that stayed silent is not in the map, so comparing whole maps
                                 // also finds signals that nobody expected.
                                 ++counts[{crosspoint, name}];
                             }));
    };
    // 256 pairs with six signals each. All of them are watched and not just those expected to
    // fire, since the test is also about which ones stay quiet.
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) {
            cZoneInputCrossBackend* x = mGraph.ZoneInputCrossBackend(a, b);
            watch(x, &cZoneInputCrossBackend::nameChanged, "name");
            watch(x, &cZoneInputCrossBackend::colourChanged, "colour");
            watch(x, &cZoneInputCrossBackend::zoneNameChanged, "zoneName");
            watch(x, &cZoneInputCrossBackend::zoneColourChanged, "zoneColour");
            cZoneZoneCrossBackend* zz = mGraph.ZoneZoneCrossBackend(a, b);
            watch(zz, &cZoneZoneCrossBackend::nameChanged, "name");
            watch(zz, &cZoneZoneCrossBackend::colourChanged, "colour");
        }
    using tExpected = std::map<std::pair<QObject*, std::string>, int>;
    // Builds the map that one change should give. An input gives 16 entries, one per zone. A zone
    // gives 32, 16 as the destination of inputs and 16 as the source for other zones. The value 1
    // means that each signal comes once.
    const auto expectedFor = [&](bool input, int channel, const char* inputSignal, const char* zoneSignal) {
        tExpected expected;
        for (int other = 0; other < 16; ++other) {
            if (input)
                expected[{mGraph.ZoneInputCrossBackend(other, channel), inputSignal}] = 1;
            else {
                // The zone is the first number of an input crosspoint and shows there under its
                // own signal, zoneName or zoneColour.
                expected[{mGraph.ZoneInputCrossBackend(channel, other), zoneSignal}] = 1;
                // The zone is the second number, the source, of a zone crosspoint, and shows there
                // under the same signal as an input would, name or colour.
                expected[{mGraph.ZoneZoneCrossBackend(other, channel), inputSignal}] = 1;
            }
        }
        return expected;
    };
    struct sCase
    {
        const char* mLabel;
        bool mInput;
        int mChannel;
        bool mName;
    };
    // The labels count from 1 and the channels from 0, so "input 6" is channel 5. Names and
    // colours, inputs and zones are each tried, with the first zone and the last input as edges.
    for (const sCase& c : {sCase{"input 6's name", true, 5, true}, sCase{"input 16's colour", true, 15, false},
                           sCase{"zone 1's name", false, 0, true}, sCase{"zone 10's colour", false, 9, false}}) {
        // Also drops whatever was counted before the first case, so each comparison sees one
        // change.
        counts.clear();
        QObject* strip = c.mInput ? static_cast<QObject*>(mGraph.InputChannelBackend(c.mChannel))
                                  : static_cast<QObject*>(mGraph.ZoneChannelBackend(c.mChannel));
        // The signal is raised by its name, so one line serves both kinds of strip. The call is
        // direct, so the connected crosspoints have answered by the time it returns and the counts
        // can be compared at once.
        QMetaObject::invokeMethod(strip, c.mName ? "nameChanged" : "colourChanged", Qt::DirectConnection);
        EXPECT_EQ(counts,
                  expectedFor(c.mInput, c.mChannel, c.mName ? "name" : "colour", c.mName ? "zoneName" : "zoneColour"))
            << c.mLabel;
    }

    // Cleared: strips and crosspoints wait for the event loop to go; the strips' changes reach
    // none of the crosspoints meanwhile.
    QPointer<QObject> input = mGraph.InputChannelBackend(2);
    QPointer<QObject> zone = mGraph.ZoneChannelBackend(2);
    QPointer<QObject> crosspoint = mGraph.ZoneInputCrossBackend(2, 2);
    mGraph.Clear();
    // The strips and the crosspoint must still be there. If they had been deleted already, the
    // silence checked below would prove nothing, and there would be no object to raise a signal
    // on.
    ASSERT_FALSE(input.isNull());
    ASSERT_FALSE(zone.isNull());
    ASSERT_FALSE(crosspoint.isNull());
    counts.clear();
    // The strip is still alive and its signal still goes out. That no crosspoint answers is
    // therefore due to Clear cutting the links, not to the objects being gone.
    QMetaObject::invokeMethod(input, "nameChanged", Qt::DirectConnection);
    QMetaObject::invokeMethod(zone, "colourChanged", Qt::DirectConnection);
    EXPECT_TRUE(counts.empty()) << counts.size() << " crosspoint signals after the teardown";
    // The crosspoints are deleted later, in the fixture's destructor, when the map of counts no
    // longer exists. Cutting the connections here keeps a late signal from reaching it.
    for (const QMetaObject::Connection& connection : watches)
        QObject::disconnect(connection);
}

// Both tests run for each case. The first leaves out the unit's event log client and the expander
// crosspoints, the second has both, so the optional parts are seen absent and present.
INSTANTIATE_TEST_SUITE_P(Units, UnitObjectGraph,
                         ::testing::Values(sGraphCase{"in this process", false, 0},
                                           sGraphCase{"on the network, with expander returns", true, 12}));

} // namespace

} // namespace UnitObjectGraphTest
