// The connection road end to end over the program's own stack: an offline unit of each size in
// this process, the same unit reached by address over TCP, and units of a few objects for each
// failure; then the ways a connection ends.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "tests/SystemManager/App/DamagedProfilesSupport.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/Metering/MeteringRepeater.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/App/UIUserProfileManager.h"
#include "SystemManager/App/UserPermissionsQuery.h"
#include "SystemManager/App/UserProfileQObj.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Metering/MeterHub.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "UnitFirmware/Core/Hardware/ClockSource.h"
#include "VNNet/Controls/MeterNet.h"
#include "VNNet/QT/NetworkConnection.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

namespace ConnectionRoadTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

QSignalSpy DialogSpy(cSystemManager& manager)
{
    return QSignalSpy(&manager, qOverload<QString, bool>(&cSystemManager::showMainDialogSignal));
}

/// The dialogs shown so far, each as "text|flag".
QStringList Dialogs(const QSignalSpy& spy)
{
    QStringList shown;
    for (const QList<QVariant>& arguments : spy)
        shown.append(arguments.at(0).toString() + "|" + (arguments.at(1).toBool() ? "page" : "stay"));
    return shown;
}

/// What the graph registers, in order, with each object's parameter count. realUnit: a unit on
/// the network, whose own event log the editor follows; aecChannels: the unit's echo-cancellation
/// channels; tether: the 64-channel unit's expander port.
std::vector<std::pair<std::string, int>> ExpectedGraph(bool realUnit, int aecChannels = 0, bool tether = false)
{
    // Rows 1 to 4: copy and reset, the date and time, the meter repeater and the meter hub.
    std::vector<std::pair<std::string, int>> graph{{"SM Copy Reset", 0},
                                                   {"SM DateTime Manager", 0},
                                                   {"SM Meter Repeater", cMeteringRepeaterBase::kNumberOfParameters},
                                                   {"SM MeterHub", cMeterHub::kNumberOfParameters}};
    // Rows 6 and 7: the controllers' hub with its unit manager and copy object (the brightness
    // hub's name is not the editor's "SM "), then the mirror of the unit's own controls.
    graph.push_back({"SM IPC Status Hub", 241});
    graph.push_back({"SM IPC Unit Manager", 467});
    graph.push_back({"SM Controller Copy Paste", 0});
    graph.push_back({"SM Internal GPIO Manager", 467});
    // Rows 9, 10, 11 and 12: the playback backend (with its uploader), the custom-controller
    // configuration transfer, the scene manager and the scheduled events.
    graph.push_back({"SM Audio Playback", cAudioPlaybackBackend::kNumberOfParameters});
    graph.push_back({"SM Audio Playback Uploader", 0});
    graph.push_back({"SM CC Config Transfer Client", 3});
    graph.push_back({"SM Scene Manager", 4});
    // Row 12: the scheduled events.
    graph.push_back({"SM Scheduled Event Manager", 52});
    // Row 13: the e-mail settings.
    graph.push_back({"SM Email Notification Backend", 3});
    if (realUnit)
        graph.push_back({"SM Unit Event Log Client", cEventLogClient::kParameterCount});
    const std::vector<std::pair<std::string, int>> rest{
        {"SM Mixer Hub", 33505},
        {"SM Mix Mixer Hub", 20544},
        {"SM ExpRet Mixer Hub", 10240},
        {"SM Assigns Hub", 4097},
        {"SM Input Names and Colours", 128},
        {"SM Zone Names and Colours", 128},
        {"SM Group Names and Colours", 64},
        {"SM PortB Socket Type", 128},
        {"SM Output Polarity", 268},
        {"SM Clock Source Selector", 2},
        {"SM Audio Sync Lock", 2},
        {"SM SigGen Hub", 4},
        {"SM SigGen Meter", cMeterNet::kNumberOfParameters},
        {"SM Channel Mapper Manager", 9},
        {"SM DELAY SETTINGS HUB", 4},
        {"SM Priority Ducker Hub", 448},
        // Row 31: the monitoring point; row 32: the chromatic meter; row 33: external-control security.
        {"SM Monitoring", 3},
        {"SM ChromMeter SeekObject", -2},
        {"SM ChromMeter Hub", 16},
        {"SM SSLMIDI Backend", 8},
        // Row 34: the option card in Port B.
        {"SM PORTB BACKEND", 5},
    };
    graph.insert(graph.end(), rest.begin(), rest.end());
    // Row 35: the devices on the expander port, on the 64-channel unit only.
    if (tether)
        graph.push_back({"SM TOBRIN BACKEND UNIT", 10});
    // Row 36: the analyser's band meters, left and right per band, its monitor drivers, combined
    // bands and loudest band.
    for (int band = 1; band <= 31; ++band) {
        graph.push_back({QString::asprintf("SM RTA Meter L %02d", band).toStdString(), -2});
        graph.push_back({QString::asprintf("SM RTA Meter R %02d", band).toStdString(), -2});
    }
    const std::vector<std::pair<std::string, int>> rta{
        {"SM Monitor Mute Driver", -2},
        {"SM Monitor Level Driver", -2},
        {"SM RTA Meter Combined", 1},
        // Row 39 after the strips: the automatic mic mixer.
        {"SM AMM MANAGER BACKEND HUB", 605},
        // Row 40: the direct outputs' drivers, after the input strips.
        {"SM Global Direct Out Follow DCA", 2},
        {"SM Global Direct Out Follow Fader", 2},
        {"SM Global Direct Out Follow Mute", 2},
        {"SM Global Direct Out Source", 2},
    };
    graph.insert(graph.end(), rta.begin(), rta.end());
    // Row 41: each echo-cancellation channel's hub and its two meters.
    for (int channel = 1; channel <= aecChannels; ++channel) {
        graph.push_back({QString::asprintf("SM AEC CHANNEL BACKEND HUB %d", channel).toStdString(), 26});
        graph.push_back({QString::asprintf("SM AEC Meter Send %02d", channel).toStdString(), -2});
        graph.push_back({QString::asprintf("SM AEC Meter Return %02d", channel).toStdString(), -2});
    }
    const std::vector<std::pair<std::string, int>> rooms{
        // Row 42: the meter ballistics.
        {"SM MeterBallistics SeekObject", -2}, {"SM MeterBallistics Hub", 1607}, {"SM Room Combiner HUB", 818},
        {"SM Room Dividers HUB", 256},         {"SM PSUStatus Hub", 2},
    };
    graph.insert(graph.end(), rooms.begin(), rooms.end());
    return graph;
}

/// Whether a registered name is one of an input strip's own objects: the strips come right after
/// the delay settings, and their own tests follow them one by one.
bool IsStripObject(const std::string& name)
{
    for (const char* prefix : {"SM Input ", "SM Insert Intermediate Input ", "SM PEQ HUB IP ",
                               "SM PEQ INTERFACE Input ", "SM Comp", "SM Gate"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

/// The road's own objects, then the graph's, with their parameter counts.
std::vector<std::pair<std::string, int>> RegisteredEditorObjects()
{
    std::vector<std::pair<std::string, int>> objects;
    cPollLockGuard lock;
    for (const std::string& name : cConnectionFixture::EditorObjectNames()) {
        const cNetObject* object = gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name.c_str()));
        objects.push_back({name, object ? int(object->GetNumberOfParameters()) : -1});
    }
    return objects;
}

int DriverCount(const cParamHub& hub)
{
    int drivers = 0;
    for (int index = 0; index < hub.GetParamCount(); ++index)
        drivers += hub.TypeOfIndex(index) != cParamHub::eNoDriver ? 1 : 0;
    return drivers;
}

// ---------------------------------------------------------------------------------------------
// An offline unit of each size

class OfflineConnection : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
};

TEST_P(OfflineConnection, BuildsTheGraphInOrderAndTearsItDownOnDisconnect)
{
    const sUnitSize& size = GetParam();
    mManager->AdoptOfflineUnit(BuildUnit(size));
    const std::vector<std::string> before = EditorObjectNames();
    const QStringList recent = mManager->lastConnectedUnits();
    QSignalSpy dialogs = DialogSpy(*mManager);
    QSignalSpy status(mManager.get(), &cSystemManager::connectionStatusChanged);
    // Each announcement of the strips the pages list: the state, and how many it listed.
    std::vector<std::pair<int, int>> listed;
    QObject listener; // goes before what it fills
    QObject::connect(mManager.get(), &cSystemManager::inputChannelBackendsNoRHSChanged, &listener, [&] {
        listed.push_back({int(mManager->ConnectionState()), int(mManager->inputChannelBackendsNoRHS().size())});
    });

    mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connecting);
    EXPECT_TRUE(mManager->isBusy());
    ASSERT_TRUE(WaitForEnquiry());
    ASSERT_TRUE(WaitForGraph()) << Dialogs(dialogs).join('\n').toStdString();
    // The last input strip's links complete the connection.
    ASSERT_TRUE(WaitForSuccess()) << Dialogs(dialogs).join('\n').toStdString();

    // The unit's facts, read through its own enquiry: the name is the unit's, the paths local.
    EXPECT_EQ(mManager->connectedUnitName(), QString::fromLatin1(size.mName));
    EXPECT_EQ(mManager->connectedUnitNameOrAddress(), QString());
    EXPECT_EQ(mManager->connectedUnitType(), int(size.mType));
    EXPECT_EQ(mManager->unitNumberOfInputs(), size.mInputs);
    EXPECT_EQ(mManager->unitNumberOfMixes(), size.mInputs);
    EXPECT_EQ(mManager->unitNumberOfLocalOutputs(), size.mLocalOutputs);
    // The 64- and 32-channel units report the echo-cancellation module: 12 expander returns.
    const bool echoCanceller = size.mType != nVDXUnitType::VDX_T_TAVISH;
    EXPECT_EQ(mManager->unitNumberOfExpanderReturns(), echoCanceller ? 12 : 0);
    EXPECT_EQ(mManager->unitNumberOfAECChannels(), echoCanceller ? 12 : 0);
    EXPECT_EQ(mManager->hasAEC(), echoCanceller);
    EXPECT_EQ(mManager->ConnectedUnitPath("Mixer"), "Mixer");
    EXPECT_EQ(mManager->DiscoveryObject()->GetUnitConnectionId(), 0);
    EXPECT_TRUE(dialogs.isEmpty()) << Dialogs(dialogs).join('\n').toStdString();

    // The road's objects, then the graph in its order; no unit event log for a unit in this process.
    std::vector<std::pair<std::string, int>> expected{{"SM Discovery Object", 0},
                                                      {"SM MixerConfig Hub", -2},
                                                      {"SM MixerConfig Send Hub", -2},
                                                      {"SM User Profile Manager", -2}};
    const std::vector<std::pair<std::string, int>> graph =
        ExpectedGraph(false, echoCanceller ? 12 : 0, size.mType == nVDXUnitType::VDX_L_ORVEL);
    expected.insert(expected.end(), graph.begin(), graph.end());
    std::vector<std::pair<std::string, int>> made = RegisteredEditorObjects();
    made.erase(std::remove_if(made.begin(), made.end(),
                              [&](const auto& entry) {
                                  return std::find(before.begin(), before.end(), entry.first) != before.end();
                              }),
               made.end());
    // The strips, in input order, between the analyser (row 36; the editor's objects named "SM" are
    // listed) and the power supplies.
    const auto ducker = std::find_if(made.begin(), made.end(),
                                     [](const auto& entry) { return entry.first == "SM RTA Meter Combined"; });
    ASSERT_NE(ducker, made.end());
    const auto firstStrip = ducker + 1;
    const auto pastStrips =
        std::find_if(firstStrip, made.end(), [](const auto& entry) { return !IsStripObject(entry.first); });
    std::vector<std::string> micPres;
    for (auto entry = firstStrip; entry != pastStrips; ++entry)
        if (entry->first.rfind("SM Input MicPreHub ", 0) == 0)
            micPres.push_back(entry->first);
    ASSERT_EQ(int(micPres.size()), size.mInputs);
    for (int input = 0; input < size.mInputs; ++input)
        EXPECT_EQ(micPres[size_t(input)], QString::asprintf("SM Input MicPreHub %02d", input + 1).toStdString());
    made.erase(firstStrip, pastStrips);
    // The zone strips, one per mix in mix order, between the rooms' hubs and the power supplies.
    const auto firstZone = std::find_if(made.begin(), made.end(),
                                        [](const auto& entry) { return entry.first == "SM Room Dividers HUB"; }) +
                           1;
    const auto pastZones =
        std::find_if(firstZone, made.end(), [](const auto& entry) { return entry.first == "SM PSUStatus Hub"; });
    std::vector<std::string> levels;
    for (auto entry = firstZone; entry != pastZones; ++entry)
        if (entry->first.rfind("SM XOver Levels ", 0) == 0)
            levels.push_back(entry->first);
    ASSERT_EQ(int(levels.size()), size.mInputs);
    for (int zone = 0; zone < size.mInputs; ++zone)
        EXPECT_EQ(levels[size_t(zone)], QString::asprintf("SM XOver Levels %02d", zone + 1).toStdString());
    made.erase(firstZone, pastZones);
    // The zones' first show, once the unit was reached: each zone in use builds its ambient
    // compensator's hub and its blocks' meters, after the power supplies.
    const auto power =
        std::find_if(made.begin(), made.end(), [](const auto& entry) { return entry.first == "SM PSUStatus Hub"; });
    ASSERT_NE(power, made.end());
    const long compensators = std::count_if(
        power, made.end(), [](const auto& entry) { return entry.first.rfind("SM Ambient Comp Hub ", 0) == 0; });
    EXPECT_EQ(compensators, mManager->numberOfZones());
    made.erase(power + 1, made.end());
    std::string names;
    for (const auto& entry : made)
        names += entry.first + "|";
    ASSERT_EQ(made.size(), expected.size()) << names;
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].first, expected[i].first) << i;
        if (expected[i].second != -2) {
            EXPECT_EQ(made[i].second, expected[i].second) << expected[i].first;
        }
    }

    // Drivers per size, and values that came back over the links.
    ASSERT_NE(mManager->Graph().OutputPolarityHub(), nullptr);
    EXPECT_EQ(DriverCount(*mManager->Graph().OutputPolarityHub()), size.mLocalOutputs + 256);
    EXPECT_EQ(DriverCount(*mManager->Graph().DelaySettingsHub()), 4);
    // Threshold, depth and release of each input; both priorities and reductions of each mix.
    EXPECT_EQ(DriverCount(*mManager->Graph().PriorityDuckerHub()), 7 * size.mInputs);
    // Each input strip's fader, mute, total gain and 32 group memberships; each zone's the same
    // and its balance; each zone-input crosspoint's on switch, which the assignments share (a
    // fresh unit has none on, so no crosspoint made its fader; their group memberships are the
    // strips' own drivers); each group's fader and mute.
    const int inputs = size.mInputs;
    const int returns = mManager->unitNumberOfExpanderReturns();
    // The preset crossfade times of each input, each zone and each group.
    EXPECT_EQ(DriverCount(*mManager->MixerHub()),
              35 * inputs + 36 * inputs + inputs * inputs + 2 * 32 + inputs + inputs + 32);
    // Each zone's room state and each zone-zone crosspoint's on switch, again shared with the
    // assignments; each expander crosspoint's.
    EXPECT_EQ(DriverCount(*mManager->MixMixerHub()), inputs + inputs * inputs);
    EXPECT_EQ(DriverCount(*mManager->ExpanderReturnMixerHub()), inputs * returns);
    EXPECT_EQ(mManager->Graph().NumberOfZoneInputCrossBackends(), inputs * inputs);
    EXPECT_EQ(mManager->Graph().NumberOfZoneZoneCrossBackends(), inputs * inputs);
    EXPECT_EQ(mManager->Graph().NumberOfZoneExpanderCrossBackends(), inputs * returns);
    EXPECT_EQ(mManager->groupBackends()->count(), 32);
    ASSERT_NE(mManager->AssignsHub(), nullptr);
    EXPECT_EQ(mManager->AssignsHub()->Inputs(), size.mInputs);
    EXPECT_EQ(mManager->AssignsHub()->Zones(), size.mInputs);
    // The unit's own clock readings (the supplies' come with the monitor's first look, which the
    // power-supply hub's test follows); a fresh unit runs locked from its own clock.
    int unitClockSource = -1;
    {
        cPollLockGuard lock;
        unitClockSource =
            int(mManager->OfflineUnitRoot()->ClockSourceSelectorDriver()->GetClockSourceSelector()->GetClockSource());
    }
    EXPECT_EQ(mManager->clockSourceSelectorDriver()->property("value").toInt(), unitClockSource);
    EXPECT_TRUE(mManager->audioSyncLockDriver()->property("value").toBool());
    EXPECT_NE(mManager->delaySettingsTemperatureDriver(), nullptr);
    // Logged in: the current user's permissions are what the editor asks.
    ASSERT_NE(mManager->UserProfileManager(), nullptr);
    const cUserProfileQObj* admin = mManager->UserProfileManager()->currentUserProfile();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->userName(), QStringLiteral("Admin"));
    const auto* permissions = qobject_cast<cUserPermissionsQuery*>(mManager->currentUserPermissions());
    ASSERT_NE(permissions, nullptr);
    ASSERT_FALSE(admin->permissions().isEmpty());
    for (int which = 0; which < admin->permissions().size(); ++which)
        EXPECT_EQ(permissions->hasPermission(which), admin->permissions().at(which)) << which;

    // Connected: the strips linked and the connection completed by itself.
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    EXPECT_EQ(mManager->connectionCompletionPercent(), 100);
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_TRUE(mManager->isConnectedOffline());
    EXPECT_GE(status.count(), 2) << "connecting, then connected";
    EXPECT_EQ(mManager->lastConnectedUnits(), recent) << "only a unit chosen by name is remembered";
    EXPECT_NE(mManager->dateTimeManager(), nullptr);
    // The strips are listed for the pages only once connected, not while they link.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back(), (std::pair<int, int>{2, size.mInputs}));
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const auto& seen) { return seen.first == 1; }))
        << "announced as the strips were made";
    for (const auto& [state, count] : listed)
        if (state != 2) {
            EXPECT_EQ(count, 0) << "listed in state " << state;
        }
    // Metering starts: the editor's meter hub takes the unit's four raw meter blocks at once, the
    // editor's repeater subscribes to them once a meter is shown, and not before.
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    const auto blockSubscribers = [](UWORD block) {
        cPollLockGuard lock;
        cNetObject* sources = gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Metering Sources"));
        return sources ? sources->GetNumberOfInformListItems(block) : -1;
    };
    EXPECT_EQ(blockSubscribers(4097), 2) << "the unit's own repeater and the editor's meter hub";
    for (UWORD block : {4098, 4099, 4103})
        EXPECT_GE(blockSubscribers(block), 1) << "the meter hub takes block " << block;
    cQtSignalSlotMeterDriver* shown = mManager->InputChannelBackend(0)->meterDriver();
    ASSERT_NE(shown, nullptr);
    shown->AddViewer();
    EXPECT_TRUE(WaitUntil([&] { return !gSystemBuilder->IsBusy() && blockSubscribers(4097) == 3; }))
        << "the unit's own repeater, the editor's hub and repeater";
    shown->RemoveViewer();
    EXPECT_TRUE(WaitUntil([&] { return !gSystemBuilder->IsBusy() && blockSubscribers(4097) == 2; }));
    // A zone strip per mix; each one in use linked to its intermediates and heard back from its
    // compressor, the others complete at once.
    ASSERT_EQ(mManager->zoneChannelBackends()->count(), size.mInputs);
    EXPECT_GT(mManager->numberOfZones(), 0);
    for (int zone = 0; zone < size.mInputs; ++zone) {
        auto* strip = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(zone));
        ASSERT_NE(strip, nullptr) << zone;
        EXPECT_TRUE(WaitUntil([strip] { return strip->channelConnectionCompleted(); })) << zone;
        EXPECT_EQ(strip->IsActive(), zone < mManager->numberOfZones()) << zone;
    }
    EXPECT_EQ(mManager->zoneChannelBackendsNoRHS().size(), mManager->numberOfZones());

    // Disconnecting from the unit in this process: the graph, the unit and the table go.
    QPointer<cNetworkConnection> tableBefore = gNetworkConnection.load();
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
    EXPECT_EQ(mManager->DiscoveryObject(), nullptr);
    EXPECT_EQ(mManager->Graph().OutputPolarityHub(), nullptr);
    EXPECT_EQ(mManager->clockSourceSelectorDriver(), nullptr);
    EXPECT_EQ(mManager->dateTimeManager(), nullptr);
    EXPECT_EQ(mManager->connectedUnitType(), 4);
    EXPECT_FALSE(mManager->psu1Good());
    EXPECT_NE(gNetworkConnection.load(), nullptr);
    EXPECT_TRUE(tableBefore.isNull()) << "the connection table starts afresh";
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Disconnected from %1|page").arg(size.mName)});
    DeliverDeletes();
    EXPECT_EQ(EditorObjectNames(), before) << "nothing of the connection stays registered";
    {
        cPollLockGuard lock;
        EXPECT_EQ(gRegistryRouter->GetHandle("Box Identification"), 0xFFFF) << "the unit went with it";
    }
}

INSTANTIATE_TEST_SUITE_P(EachSize, OfflineConnection, ::testing::Values(kUnit64, kUnit32, kUnit16));

class ConnectionCycles : public ::testing::Test, public cConnectionFixture
{
};

// Connect and disconnect twice against a unit in this process: the second road starts clean
// (ThreadSanitizer watches the Syscall thread meanwhile).
TEST_F(ConnectionCycles, ConnectAndDisconnectTwice)
{
    const std::vector<std::string> before = EditorObjectNames();
    for (int cycle = 0; cycle < 2; ++cycle) {
        mManager->AdoptOfflineUnit(BuildUnit(kUnit16));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry()) << cycle;
        ASSERT_TRUE(WaitForGraph()) << cycle;
        ASSERT_TRUE(WaitForSuccess()) << cycle;
        ASSERT_TRUE(mManager->isConnectedOffline()) << cycle;
        DisconnectFromUnit(*mManager);
        EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected) << cycle;
        DeliverDeletes();
        EXPECT_EQ(EditorObjectNames(), before) << cycle;
    }
}

// A disconnection while the system builder is making a link goes on from the builder's idle
// report: the call returns at once with the unit still connected and the GUI thread's events
// running meanwhile; once the builder is idle the unit goes, the graph with it.
TEST_F(ConnectionCycles, ADisconnectionWaitsForTheBuilderOnTheEventLoop)
{
    const std::vector<std::string> before = EditorObjectNames();
    mManager->AdoptOfflineUnit(BuildUnit(kUnit16));
    mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
    ASSERT_TRUE(WaitForEnquiry());
    ASSERT_TRUE(WaitForGraph());
    ASSERT_TRUE(WaitForSuccess());
    // The graph's own links done first: the busy flag is one flag, and the end of their busy
    // period would clear the test's.
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    // The builder at work on a link (one that takes its time).
    gSystemBuilder->EnterBusy();
    bool eventRan = false;
    QTimer::singleShot(0, mManager.get(), [&] { eventRan = true; });

    mManager->disconnectFromUnit();
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connected) << "the GUI thread did not wait";
    EXPECT_FALSE(eventRan);
    mManager->disconnectFromUnit(); // a second request while the first waits adds nothing
    ASSERT_TRUE(WaitUntil([&] { return eventRan; }));

    gSystemBuilder->ExitBusy();
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }));
    EXPECT_EQ(mManager->property("ioGrid").value<QObject*>(), nullptr);
    DeliverDeletes();
    EXPECT_EQ(EditorObjectNames(), before);
}

// ---------------------------------------------------------------------------------------------
// A unit on the network: the same unit reached by address over TCP

class NetworkConnection : public ::testing::Test, public cConnectionFixture
{
};

TEST_F(NetworkConnection, ByAddressFollowsTheUnitsLogAndEndsWhenTheLinkCloses)
{
    mUnit = BuildUnit(kUnit16);
    const std::vector<std::string> before = EditorObjectNames();
    const QStringList recent = mManager->lastConnectedUnits();
    QSignalSpy dialogs = DialogSpy(*mManager);

    mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
    EXPECT_EQ(mManager->DiscoveryObject(), nullptr) << "the address is checked first";
    ASSERT_TRUE(WaitForEnquiry());
    ASSERT_TRUE(WaitForGraph()) << Dialogs(dialogs).join('\n').toStdString();
    ASSERT_TRUE(WaitForSuccess()) << Dialogs(dialogs).join('\n').toStdString();
    EXPECT_EQ(mManager->connectedUnitName(), QStringLiteral("Offline VDX-T"));
    EXPECT_EQ(mManager->connectedUnitNameOrAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(mManager->ConnectedUnitPath("Mixer"), "127.0.0.1/Mixer");
    EXPECT_NE(mManager->DiscoveryObject()->GetUnitConnectionId(), 0);

    std::vector<std::string> graph;
    for (const auto& entry : ExpectedGraph(true))
        graph.push_back(entry.first);
    std::vector<std::string> made = EditorObjectNames();
    made.erase(std::remove_if(made.begin(), made.end(),
                              [&](const std::string& name) {
                                  return std::find(before.begin(), before.end(), name) != before.end() ||
                                         std::find(graph.begin(), graph.end(), name) == graph.end();
                              }),
               made.end());
    EXPECT_EQ(made, graph);
    ASSERT_NE(mManager->UnitEventLogClient(), nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mManager->UnitEventLogClient()->IsSynced();
    })) << "linked to the unit's event-log server";

    ASSERT_TRUE(mManager->connectedToUnit());
    EXPECT_FALSE(mManager->isConnectedOffline());
    EXPECT_EQ(mManager->lastConnectedUnits(), recent) << "a unit reached by address is not remembered";

    // The editor closes the link; the table reports it and the road ends there.
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Disconnected from Offline VDX-T|page")});
    EXPECT_EQ(mManager->UnitEventLogClient(), nullptr);
    DeliverDeletes();
    EXPECT_EQ(EditorObjectNames(), before);
}

TEST_F(NetworkConnection, LostCommsOfTheUnitEndsTheConnectionOthersAreIgnored)
{
    mUnit = BuildUnit(kUnit16);
    QSignalSpy dialogs = DialogSpy(*mManager);
    mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
    mManager->disconnectFromUnit(); // only while connected
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connecting);
    ASSERT_TRUE(WaitForEnquiry());
    ASSERT_TRUE(WaitForGraph());
    ASSERT_TRUE(WaitForSuccess());
    const UWORD unit = mManager->DiscoveryObject()->GetUnitConnectionId();

    // Other connections (another client, an update) are not the unit's: nothing happens. The
    // disconnection of one is ignored the same way.
    mManager->HostLostComms(UWORD(unit + 1), "127.0.0.1");
    mManager->HostDisconnected(UWORD(unit + 1), "127.0.0.1");
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    EXPECT_TRUE(dialogs.isEmpty());

    mManager->HostLostComms(unit, "127.0.0.1");
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Lost connection to Offline VDX-T|page")});
    EXPECT_EQ(mManager->Graph().PSUStatusHub(), nullptr);
    EXPECT_EQ(mManager->DiscoveryObject(), nullptr);
    EXPECT_FALSE(mManager->isBusy());
}

// ---------------------------------------------------------------------------------------------
// Failures

class ConnectionFailures : public ::testing::Test, public cConnectionFixture
{
protected:
    /// Connects by address and waits for the road to fail; the dialogs shown.
    QStringList ConnectAndFail(const QString& password = QString(), int timeoutMs = 30000)
    {
        QSignalSpy dialogs = DialogSpy(*mManager);
        mManager->connectToUnit(Address(), QStringLiteral("Admin"), password);
        EXPECT_TRUE(
            WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, timeoutMs));
        // Every failure leaves nothing of the attempt behind.
        EXPECT_FALSE(mManager->isBusy());
        EXPECT_EQ(mManager->DiscoveryObject(), nullptr);
        EXPECT_EQ(mManager->UserProfileManager(), nullptr);
        EXPECT_EQ(mManager->MixerConfigurationDiscovery(), nullptr);
        EXPECT_EQ(mManager->UnitEventLogClient(), nullptr);
        EXPECT_EQ(mManager->connectedUnitName(), QString());
        return Dialogs(dialogs);
    }
};

TEST_F(ConnectionFailures, AnAddressThatRefusesTimesOut)
{
    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    QSignalSpy dialogs = DialogSpy(*mManager);
    mManager->Road().SetAddressCheckTarget(closedPort, 2000);
    mManager->connectToUnit(QStringLiteral("127.0.0.1"), QStringLiteral("Admin"), QString());
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }));
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Unable to connect to 127.0.0.1 (Timed out)|page")});
    EXPECT_FALSE(mManager->isBusy());
}

TEST_F(ConnectionFailures, AUnitWithoutIdentificationTimesOutAfterItsAttempts)
{
    mManager->Road().SetDiscoveryRetryLimit(1);
    EXPECT_EQ(ConnectAndFail(), QStringList{QStringLiteral("Unable to connect to 127.0.0.1 (Timed out)|page")});
}

TEST_F(ConnectionFailures, IncompatibleVersionsAreRefused)
{
    struct sVersionCase
    {
        const char* mBoxType;
        bool mAccepted;
    };
    const sVersionCase cases[] = {
        {"VDX-T-Unit V1.41 - Rev. 1", true},  {"VDX-T-Unit V1.4a - Rev. 1", true},
        {"VDX-T-Unit V1.5b - Rev. 1", true},  {"VDX-T-Unit V1.42 - Rev. 1", false},
        {"VDX-T-Unit V1.50 - Rev. 1", false}, {"VDX-T-Unit V2.41 - Rev. 1", false},
        {"VDX-T-Unit V2.4a - Rev. 1", false},
    };
    for (const sVersionCase& c : cases) {
        MakeVersionedIdentification(c.mBoxType);
        QSignalSpy dialogs = DialogSpy(*mManager);
        mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry()) << c.mBoxType;
        if (c.mAccepted) {
            // On to the login: the unit's profiles are asked for, nothing is shown.
            EXPECT_NE(mManager->UserProfileManager(), nullptr) << c.mBoxType;
            EXPECT_TRUE(dialogs.isEmpty()) << c.mBoxType;
            mManager->CleanupAfterConnectionFailed();
        } else {
            EXPECT_EQ(Dialogs(dialogs),
                      QStringList{QStringLiteral("Unable to connect to 127.0.0.1 (Incompatible version)|page")})
                << c.mBoxType;
        }
        EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected) << c.mBoxType;
        DeliverDeletes();
    }
}

TEST_F(ConnectionFailures, CapacitiesAndSwitchesComeFromTheEnquiry)
{
    struct sFactsCase
    {
        std::vector<int> mSwitchesOn;
        int mExpansionModule;
        const char* mWarning;
        int mEchoCancellerChannels;
    };
    const sFactsCase cases[] = {
        {{}, 63, "", 0},
        {{3}, 1, "DIP Switch 3 Set", 12},
        {{2, 5}, 0, "DIP Switches 2, 5 Set", 0},
        {{1, 2, 6}, 1, "DIP Switches 1, 2, 6 Set", 12},
    };
    for (const sFactsCase& c : cases) {
        MakeIdentification(HW_FAILURE_NONE, c.mSwitchesOn, c.mExpansionModule);
        mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry()) << c.mWarning;
        ASSERT_NE(mManager->UserProfileManager(), nullptr) << c.mWarning;
        EXPECT_EQ(mManager->dIPSwitchWarning(), QString::fromLatin1(c.mWarning));
        EXPECT_EQ(mManager->unitNumberOfAECChannels(), c.mEchoCancellerChannels) << c.mWarning;
        EXPECT_EQ(mManager->unitNumberOfExpanderReturns(), c.mEchoCancellerChannels) << c.mWarning;
        EXPECT_EQ(mManager->unitNumberOfInputs(), 16);
        EXPECT_EQ(mManager->connectedUnitName(), QStringLiteral("Fake Unit"));
        mManager->CleanupAfterConnectionFailed();
        DeliverDeletes();
    }
}

TEST_F(ConnectionFailures, AWrongPasswordNamesTheAddressTyped)
{
    mUnit = BuildUnit(kUnit16);
    EXPECT_EQ(ConnectAndFail(QStringLiteral("not the password")),
              QStringList{QStringLiteral("Unable to connect to 127.0.0.1 (invalid Admin password)|page")});
    DeliverDeletes();
    // What the editor keeps for its whole life: the local event log, the firmware updater and the
    // preset library.
    EXPECT_EQ(EditorObjectNames(),
              (std::vector<std::string>{"SM Local Event Log Client", "SM Updater Backend", "SM Library Manager"}));
}

// A unit that sends its profiles in another wire version: none can be read, the login has no one
// to accept, and the road ends with the refused login rather than waiting busy for ever. (Each
// kind of damage is a case of the user-profile manager's own test.)
TEST_F(ConnectionFailures, ProfilesOfAnotherVersionEndInTheRefusedLogin)
{
    MakeIdentification(HW_FAILURE_NONE);
    // The mixer configuration the road links to before the profiles.
    tNetObjectPtr<cUnitStandIn> configuration = MakeNetObject<cUnitStandIn>("Mixer Configuration", 2);
    tNetObjectPtr<cDamagingProfileManager> profiles;
    {
        cTraceCapture quiet;
        profiles = MakeNetObject<cDamagingProfileManager>(DamagedProfiles().front().mPayload, UWORD(0));
    }
    EXPECT_EQ(ConnectAndFail(),
              QStringList{QStringLiteral("Unable to connect to 127.0.0.1 (invalid Admin password)|page")});
    DeliverDeletes();
}

TEST_F(ConnectionFailures, AHardwareFailureIsShownOnceTheUnitsLogHasArrived)
{
    struct sBootCase
    {
        eHardwareFailure mFailure;
        const char* mText;
    };
    const sBootCase cases[] = {
        {eHardwareFailure(1), "Failed to connect to LPC"},
        {eHardwareFailure(2), "Failed to program Mixer FPGA"},
        {eHardwareFailure(3), "Failed to program Tether FPGA"},
        {eHardwareFailure(4), "Failed to program I/O Port FPGA"},
        {eHardwareFailure(7), "Unknown error"},
    };
    for (const sBootCase& c : cases) {
        MakeIdentification(c.mFailure);
        EXPECT_EQ(
            ConnectAndFail(),
            QStringList{QStringLiteral("Error connecting to 127.0.0.1...\nHardware failure: %1|page").arg(c.mText)});
        DeliverDeletes();
    }
}

class UnitWithoutLog : public ::testing::Test, public cConnectionFixture
{
protected:
    UnitWithoutLog()
        : cConnectionFixture(false)
    {
    }
};

// A unit whose log never answers once held the connection busy for good, asking again every
// second: the failure is shown without its prior events once the wait runs out.
TEST_F(UnitWithoutLog, AHardwareFailureIsShownWhenTheLogNeverArrives)
{
    cSystemManagerTestPeer::SetMaxPriorEventsWaits(*mManager, 2);
    MakeIdentification(eHardwareFailure(2));
    QSignalSpy dialogs = DialogSpy(*mManager);
    mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, 30000));
    EXPECT_EQ(Dialogs(dialogs),
              QStringList{QStringLiteral("Error connecting to 127.0.0.1...\nHardware failure: Failed to program Mixer "
                                         "FPGA|page")});
    EXPECT_EQ(mManager->UnitEventLogClient(), nullptr);
    EXPECT_FALSE(mManager->isBusy());
    if (gSystemBuilder)
        gSystemBuilder->AbortAllLinksAndExitbusy();
}

// A hardware failure waits for the unit's log, asking again every second. A connection that ends
// meanwhile (lost, or closed) ends that wait with it: a connection made at once afterwards once
// failed at the old wait's next second with "Timed out".
TEST_F(UnitWithoutLog, AConnectionEndedWhileWaitingForTheLogLeavesNoWaitBehind)
{
    struct sEnd
    {
        const char* mLabel;
        void (cSystemManager::*mEnd)(UWORD, std::string);
        const char* mDialog;
    };
    const sEnd ends[] = {
        {"lost", &cSystemManager::HostLostComms, "Lost connection to 127.0.0.1|page"},
        {"closed", &cSystemManager::HostDisconnected, "Disconnected from 127.0.0.1|page"},
    };
    for (const sEnd& end : ends) {
        MakeIdentification(eHardwareFailure(2));
        QSignalSpy dialogs = DialogSpy(*mManager);
        mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
        // The road waits for the unit's log, which never comes.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return mManager->UnitEventLogClient() || mManager->ConnectionState() == eConnectionState::NotConnected;
            },
            30000))
            << end.mLabel;
        ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connecting) << end.mLabel;
        UWORD unit = 0;
        {
            cPollLockGuard lock;
            unit = mManager->DiscoveryObject()->GetUnitConnectionId();
        }
        (mManager.get()->*end.mEnd)(unit, "127.0.0.1");
        EXPECT_EQ(Dialogs(dialogs), QStringList{QString::fromLatin1(end.mDialog)});
        ASSERT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected) << end.mLabel;

        // At once again, to a unit whose identification is not up yet: its search fails and is made
        // again only after a pause longer than the old wait's second.
        {
            cPollLockGuard lock;
            mIdentification.reset();
        }
        mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitUntil(
            [&] {
                cPollLockGuard lock;
                const cDiscoveryObject* enquiry = mManager->DiscoveryObject();
                return mManager->ConnectionState() == eConnectionState::NotConnected ||
                       (enquiry && enquiry->GetAttemptCount() >= 1);
            },
            30000))
            << end.mLabel;
        ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connecting)
            << end.mLabel << ": " << Dialogs(dialogs).join('\n').toStdString();
        // The unit comes up healthy: the road goes on to the login.
        MakeIdentification(HW_FAILURE_NONE);
        ASSERT_TRUE(WaitForEnquiry()) << end.mLabel;
        EXPECT_NE(mManager->UserProfileManager(), nullptr) << end.mLabel;
        EXPECT_EQ(Dialogs(dialogs).size(), 1) << Dialogs(dialogs).join('\n').toStdString();
        mManager->CleanupAfterConnectionFailed();
        DeliverDeletes();
    }
    if (gSystemBuilder)
        gSystemBuilder->AbortAllLinksAndExitbusy();
}

// ---------------------------------------------------------------------------------------------
// Users while connected, and a connection asked for twice

class ConnectedUnit : public ::testing::Test, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        mManager->AdoptOfflineUnit(BuildUnit(kUnit16));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
        ASSERT_TRUE(mManager->connectedToUnit());
    }
};

TEST_F(ConnectedUnit, ASecondConnectAndAnotherUserLeaveTheConnectionAsItWas)
{
    QSignalSpy dialogs = DialogSpy(*mManager);
    cDiscoveryObject* enquiry = mManager->DiscoveryObject();
    mManager->connectToUnit(QStringLiteral("Elsewhere"), QStringLiteral("Other"), QStringLiteral("x"));
    EXPECT_EQ(mManager->DiscoveryObject(), enquiry);
    EXPECT_EQ(mManager->connectedUnitName(), QStringLiteral("Offline VDX-T"));

    QSignalSpy permissions(mManager.get(), &cSystemManager::currentUserPermissionsChanged);
    mManager->changeUser(QStringLiteral("Admin"), QStringLiteral("wrong"));
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Invalid user/password|stay")});
    EXPECT_EQ(permissions.count(), 0);
    mManager->changeUser(QStringLiteral("Admin"), QString());
    EXPECT_EQ(permissions.count(), 1);
    EXPECT_EQ(mManager->Road().UserName(), QStringLiteral("Admin"));
    EXPECT_EQ(mManager->Road().PasswordHash(), cSystemManager::EncryptPassword(QString()));
    EXPECT_TRUE(mManager->connectedToUnit());
}

TEST_F(ConnectedUnit, ALostUnitWithoutANameIsOneBeingUpdated)
{
    QSignalSpy dialogs = DialogSpy(*mManager);
    cSystemManagerTestPeer::ClearConnectedUnitName(*mManager);
    mManager->HostLostComms(0, std::string());
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Warning: Lost comms to unit selected for update|page")});
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_EQ(mManager->OfflineUnitRoot(), nullptr);
}

TEST_F(ConnectedUnit, AClosedUnitWithoutANameIsRebooting)
{
    QSignalSpy dialogs = DialogSpy(*mManager);
    QSignalSpy popups(mManager.get(), &cSystemManager::forceCloseAllPopups);
    cSystemManagerTestPeer::ClearConnectedUnitName(*mManager);
    mManager->HostDisconnected(0, std::string());
    EXPECT_EQ(Dialogs(dialogs), QStringList{QStringLiteral("Unit being updated is rebooting|page")});
    EXPECT_EQ(popups.count(), 0);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
}

} // namespace

} // namespace ConnectionRoadTest
