// The compressor and gate backends on a framework the test thread dispatches itself: their hubs,
// drivers and meters as the unit lays them out, the side-chain source read as text and offered
// as a popup, the ratio handle, the side-chain filter's two faces and when they retarget.
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Processing/Dynamics/SideChainPEQDriverInterface.h"

#include "Common/EventLog/EventLogServer.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace DynamicsBackendTest {
namespace {

// Registered during static initialisation, before main runs. GoogleTest takes ownership of the
// environment and sets environments up in the order they were added, so the temporary home is in
// place before the type registration below it. The pointer is kept just to have something to
// initialise.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

/// The program's types, as at start-up: the drivers reach QML (and these tests) as properties.
class cRegistration : public ::testing::Environment
{
public:
    // Needed before a test reads a driver through property(), as the history meter checks do: a
    // driver pointer comes back as a QObject only when its type is known to the meta-type system.
    void SetUp() override { RegisterMetaTypes(); }
};
const auto* const kRegistration = ::testing::AddGlobalTestEnvironment(new cRegistration);

using vntest::cFrameworkScope;

// Builds a small world for the backends: a logger and framework, two net objects, fake channels
// and a fake connected unit. Tests ask the helpers for a backend on a zero-based channel, feed its
// drivers as the unit or the user would, and read back text, hubs or signals. Members are built in
// declaration order, so the framework exists before the net objects and the channels before the
// unit that refers to them.
class DynamicsBackends : public ::testing::Test
{
protected:
    // Takes the world down by hand because the order matters: the backends go before the unit they
    // were built on, then the deferred deletes they may have left, then the net objects.
    ~DynamicsBackends() override
    {
        mCompressors.clear();
        mGates.clear();
        mConnected.reset();
        // No event loop runs in the test thread, so objects handed to deleteLater would otherwise
        // stay alive past the fixture. Sending the DeferredDelete events here destroys them while
        // the framework still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Held while the two net objects are released, so polling cannot run into them half
        // destroyed. The lock is a local and ends with this body, before the framework member is
        // destroyed.
        cPollLockGuard lock;
        mMeterRepeater.reset();
        mEventLogServer.reset();
    }

    // The input is zero-based, so 4 gives the backend of input 5. The constructor takes an input
    // channel and a zone channel, and the null one tells it which kind it serves; the zone helper
    // below passes them the other way round.
    cCompressorBackend& InputCompressor(int input)
    {
        return Keep(mCompressors, new cCompressorBackend(*mConnected, &mChannels.InputChannel(input), nullptr));
    }
    cCompressorBackend& ZoneCompressor(int zone)
    {
        return Keep(mCompressors, new cCompressorBackend(*mConnected, nullptr, &mChannels.ZoneChannel(zone)));
    }
    cGateBackend& Gate(int input)
    {
        return Keep(mGates, new cGateBackend(*mConnected, &mChannels.InputChannel(input), nullptr));
    }
    // Takes ownership of the raw pointer and gives the backend its channel directory before a test
    // can use it. The returned reference stays valid when the list grows, since growth moves the
    // unique_ptr and not the backend; it ends when the list is cleared.
    template <typename tBackend>
    tBackend& Keep(std::vector<std::unique_ptr<tBackend>>& list, tBackend* backend)
    {
        backend->SetChannelDirectory(&mChannels);
        list.emplace_back(backend);
        return *backend;
    }

    // Declared first, so it is destroyed last and outlives the framework and everything that may
    // still log while going down.
    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    vntest::cFakeChannels mChannels;
    // Held by pointer so that the destructor can release it at a chosen moment, after the backends
    // and before the deferred deletes are sent.
    std::unique_ptr<vntest::cFakeConnectedUnit> mConnected = std::make_unique<vntest::cFakeConnectedUnit>(mChannels);
    // Number 4 is one past the last of the four configured zones, 0 to 3. It is handed to a
    // backend directly, since it is not one of the channels in mChannels.
    vntest::cFakeChannel mFifthZone{4, QStringLiteral("5: Zone 5")};
    std::vector<std::unique_ptr<cCompressorBackend>> mCompressors;
    std::vector<std::unique_ptr<cGateBackend>> mGates;
};

// ---------------------------------------------------------------------------------------------
// Layout

/// A CC driver's parameter and range.
struct sCCRow
{
    const char* name;
    // A callable rather than a pointer, so the getter runs when its row is checked. The lambdas
    // capture locals by reference and must not outlive the statement that builds the table.
    std::function<cParamHubCCDriver*()> driver;
    // The number of the method that sets the parameter. Methods start at 0x1000 (4096), so the
    // index in the hub is the method less 4096: 0x1025 is index 37.
    UWORD method;
    int min;
    int max;
};

// Checks that a driver sits at the index its method implies and has the raw limits of its row. The
// rows are plain ints, so limits above 0x7FFF, such as 0x9200, compare as positive numbers.
void ExpectCCRows(const std::vector<sCCRow>& rows)
{
    for (const sCCRow& row : rows) {
        cParamHubCCDriver* driver = row.driver();
        // A fatal assertion leaves this function only: after a null driver the later rows go
        // unchecked, but the calling test carries on.
        ASSERT_NE(driver, nullptr) << row.name;
        EXPECT_EQ(driver->Index(), row.method - 4096) << row.name;
        EXPECT_EQ(driver->min(), row.min) << row.name;
        EXPECT_EQ(driver->max(), row.max) << row.name;
        EXPECT_FALSE(driver->zeroAtMin()) << row.name;
        EXPECT_FALSE(driver->zeroInfAtMax()) << row.name;
    }
}

// Tells whether the name is in the registry now; 0xFFFF is the handle that stands for no entry.
// Used both to see that a backend registered its objects and that it took them away.
bool Registered(const std::string& name)
{
    return gRegistryRouter->GetHandle(name.c_str()) != 0xFFFF;
}

TEST_F(DynamicsBackends, CompressorHubsDriversAndMetersAsTheUnitLaysThemOut)
{
    // One input and one zone go through the same expectations, so only the names may differ
    // between the kinds. Channels are zero-based and the names one-based: channel 4 is "I 5" in
    // the hub and "05" in the meters.
    struct
    {
        bool zone;
        int channel;
        const char* hub;
        const char* selectHub;
        const char* scMeter;
        const char* grMeter;
    } const cases[] = {
        {false, 4, "SM Comp Intermediate I 5", "SM CompSCSelect Inter Hub Input 5", "SM Input Meter CompSC 05",
         "SM Input Meter CompGR 05"},
        {true, 2, "SM Comp Intermediate Z 3", "SM CompSCSelect Inter Hub Zone 3", "SM Zone Meter CompSC 03",
         "SM Zone Meter CompGR 03"},
    };
    for (const auto& c : cases) {
        // Adds the hub's name to each failure in this pass, which tells the input case from the
        // zone case.
        SCOPED_TRACE(c.hub);
        cCompressorBackend& comp = c.zone ? ZoneCompressor(c.channel) : InputCompressor(c.channel);
        EXPECT_EQ(comp.CompressorHubName(), c.hub);
        EXPECT_TRUE(Registered(c.hub));
        EXPECT_TRUE(Registered(c.selectHub));
        EXPECT_TRUE(Registered(c.scMeter));
        EXPECT_TRUE(Registered(c.grMeter));
        // The side-chain filter shares this hub: its 18 parameters follow the compressor's first
        // 35, which makes 53. The gate test finds the same 18 in a hub of their own.
        EXPECT_EQ(comp.CompressorHub()->GetParamCount(), 53);
        EXPECT_TRUE(comp.CompressorHub()->FirstOption() && comp.CompressorHub()->SecondOption());
        EXPECT_EQ(comp.SideChainSelectHub()->GetParamCount(), 1);
        EXPECT_FALSE(comp.SideChainSelectHub()->FirstOption() || comp.SideChainSelectHub()->SecondOption());
        // Building a backend registers its hubs but links nothing; a target comes with
        // RecreateLinks, which this test does not call.
        EXPECT_FALSE(comp.CompressorHub()->HasTarget());
        // Nothing from the unit yet: the source reads [0, 0].
        EXPECT_EQ(comp.SideChainSourceDriver()->value(), (QList<int>{0, 0}));

        cSideChainPEQDriverInterface* filter = comp.SideChainFilter();
        // The last three rows belong to the filter interface, yet their methods are those of the
        // compressor's hub. Band-pass 0x1025 here is 0x1002 in the gate's filter hub, a shift of
        // 0x23 (35).
        ExpectCCRows({{"threshold", [&] { return comp.thresholdDriver(); }, 0x1000, 0x5200, 0x9200},
                      {"ratio", [&] { return comp.ratioDriver(); }, 0x1002, 0, 40},
                      {"attack", [&] { return comp.attackDriver(); }, 0x1003, 8801, 32633},
                      {"release", [&] { return comp.releaseDriver(); }, 0x1004, 27996, 37541},
                      {"gain", [&] { return comp.gainDriver(); }, 0x1006, 0x8000, 0x9200},
                      {"band-pass", [&] { return filter->bandPassFreqDriver(); }, 0x1025, 16791, 53226},
                      {"high-pass", [&] { return filter->hpfFreqDriver(); }, 0x102B, 10699, 47406},
                      {"low-pass", [&] { return filter->lpfFreqDriver(); }, 0x102C, 22611, 56622}});
        EXPECT_EQ(comp.softKneeDriver()->Index(), 1);
        EXPECT_FALSE(comp.softKneeDriver()->Invert());
        // The in-switch reads as "bypassed".
        EXPECT_EQ(comp.bypassDriver()->Index(), 7);
        EXPECT_TRUE(comp.bypassDriver()->Invert());
        EXPECT_EQ(comp.typeDriver()->Index(), 8);
        // The first filter parameter, at 35. The other filter indices keep their distance from it:
        // 0x24 is 1 further on, 0x2F is 12 and 0x30 is 13, the same 1, 0x0C and 0x0D that the
        // gate's filter hub uses.
        EXPECT_EQ(filter->bypassDriver()->Index(), 0x23);
        EXPECT_EQ(filter->bandPassEnableDriver()->Index(), 0x24);
        EXPECT_EQ(filter->highPassBandTypeDriver()->Index(), 0x2F);
        EXPECT_EQ(filter->lowPassBandTypeDriver()->Index(), 0x30);
        // Meters: side-chain level unsmoothed from -48 dB, gain reduction from -25 dB; both off.
        EXPECT_EQ(comp.meterSCDriver()->bottomOfMeter(), -48 * 256);
        EXPECT_TRUE(comp.meterSCDriver()->noBallistics());
        EXPECT_EQ(comp.meterGRDriver()->bottomOfMeter(), -25 * 256);
        EXPECT_FALSE(comp.meterGRDriver()->noBallistics());
        // With no meter data received, the driver must hold the off value rather than a level that
        // would show as gain reduction.
        EXPECT_EQ(comp.meterGRDriver()->GetGainValue(), cQtSignalSlotMeterDriver::kMeterOff);
        // The history display reads the same driver object through a second property, so both
        // views follow one meter.
        EXPECT_EQ(comp.property("historyGRDriver").value<QObject*>(), comp.meterGRDriver());
    }
    // Released: every hub and meter leaves the registry at once.
    mCompressors.clear();
    for (const auto& c : cases) {
        EXPECT_FALSE(Registered(c.hub));
        EXPECT_FALSE(Registered(c.selectHub));
        EXPECT_FALSE(Registered(c.scMeter));
    }
}

TEST_F(DynamicsBackends, GateHubsDriversAndMetersAsTheUnitLaysThemOut)
{
    // Input 7. Unlike the compressor, a gate spreads its parameters over three hubs: the gate
    // itself, the source selection and the side-chain filter.
    cGateBackend& gate = Gate(6);
    for (const char* name :
         {"SM Gate Intermediate I 7", "SM GateSCSelect Inter Hub Input 7", "SM GateSCFilter Inter Hub Input 7",
          "SM Input Meter GateSC 07", "SM Input Meter GateGR 07"})
        EXPECT_TRUE(Registered(name)) << name;
    EXPECT_EQ(gate.GateHub()->GetParamCount(), 7);
    EXPECT_EQ(gate.SideChainSelectHub()->GetParamCount(), 1);
    EXPECT_EQ(gate.SideChainFilterHub()->GetParamCount(), 18);
    EXPECT_TRUE(gate.SideChainFilterHub()->FirstOption());
    EXPECT_FALSE(gate.SideChainSelectHub()->FirstOption());
    cSideChainPEQDriverInterface* filter = gate.SideChainFilter();
    // Threshold and band-pass rows may carry low method numbers alike: gate attack and band-pass
    // are both 0x1002. They do not clash, because the first lives in the gate hub and the second
    // in the filter hub.
    ExpectCCRows({{"threshold", [&] { return gate.thresholdDriver(); }, 0x1001, 0x3800, 0x8C00},
                  {"attack", [&] { return gate.attackDriver(); }, 0x1002, 10123, 32633},
                  {"hold", [&] { return gate.holdDriver(); }, 0x1003, 23832, 39912},
                  {"depth", [&] { return gate.depthDriver(); }, 0x1004, 0x8000, 0xBC00},
                  {"release", [&] { return gate.releaseDriver(); }, 0x1005, 23832, 35747},
                  {"band-pass", [&] { return filter->bandPassFreqDriver(); }, 0x1002, 16791, 53226},
                  {"high-pass", [&] { return filter->hpfFreqDriver(); }, 0x1008, 10699, 47406},
                  {"low-pass", [&] { return filter->lpfFreqDriver(); }, 0x1009, 22611, 56622}});
    EXPECT_EQ(gate.typeDriver()->Index(), 0);
    EXPECT_EQ(gate.bypassDriver()->Index(), 6);
    EXPECT_TRUE(gate.bypassDriver()->Invert());
    EXPECT_EQ(filter->bypassDriver()->Index(), 0);
    EXPECT_EQ(filter->bandPassEnableDriver()->Index(), 1);
    EXPECT_EQ(filter->highPassBandTypeDriver()->Index(), 0x0C);
    EXPECT_EQ(filter->lowPassBandTypeDriver()->Index(), 0x0D);
    // Index 2 is the band-pass frequency, method 0x1002 in the rows above, so the hub itself must
    // list it as a CC parameter.
    EXPECT_EQ(gate.SideChainFilterHub()->TypeOfIndex(2), cParamHub::eCCDriver);
    EXPECT_EQ(gate.meterGateSCDriver()->bottomOfMeter(), -48 * 256);
    EXPECT_EQ(gate.meterGateGRDriver()->bottomOfMeter(), -25 * 256);
    EXPECT_EQ(gate.property("historyGateGRDriver").value<QObject*>(), gate.meterGateGRDriver());
}

// ---------------------------------------------------------------------------------------------
// The side-chain source

enum eBlock
{
    eInputCompressor,
    eZoneCompressor,
    eInputGate,
};

struct sSourceCase
{
    eBlock block;
    int channel;
    // What the unit sends as [type, number]: type 0 is an input and 1 a zone, and the number is
    // zero-based. {1, 3} is therefore zone 4.
    QList<int> source;
    const char* text;
    // Whether the backend must report the source in the trace. A row that sets this needs both
    // elements in its source, since the test reads them to build the expected message.
    bool badData;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// sSourceCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const sSourceCase& c, std::ostream* os)
{
    *os << "block " << c.block << " channel " << c.channel << " -> " << c.text;
}

class DynamicsSourceText : public DynamicsBackends, public ::testing::WithParamInterface<sSourceCase>
{
};

TEST_P(DynamicsSourceText, ReadsAsTheChannelItNames)
{
    const sSourceCase& c = GetParam();
    // Started before the backend is built, so that reports made during construction are caught
    // along with those from the new source.
    vntest::cTraceCapture traces;
    QString text;
    switch (c.block) {
    case eInputCompressor: {
        cCompressorBackend& comp = InputCompressor(c.channel);
        QSignalSpy changed(&comp, &cCompressorBackend::sideChainSourceStringChanged);
        // Plays the part of the unit: the value arrives from the hub's side, as an answer would,
        // and not as a user's change.
        comp.SideChainSourceDriver()->setValueFromHub(c.source);
        text = comp.sideChainSourceString();
        // The driver starts at [0, 0], so feeding it the same value need not announce anything.
        // Any other source has to signal at least once.
        if (c.source != QList<int>{0, 0}) {
            EXPECT_GE(changed.count(), 1);
        }
        break;
    }
    case eZoneCompressor:
        ZoneCompressor(c.channel).SideChainSourceDriver()->setValueFromHub(c.source);
        // Keep has just appended the backend made in the line above, so it is the last in the
        // list.
        text = mCompressors.back()->sideChainSourceString();
        break;
    case eInputGate:
        Gate(c.channel).SideChainSourceDriver()->setValueFromHub(c.source);
        text = mGates.back()->sideChainSourceString();
        break;
    }
    const QString output = traces.Stop();
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    // Compared in both directions: a bad source must be reported and a good one must not be. The
    // whole output is shown on failure.
    EXPECT_EQ(output.contains(QStringLiteral("Compressor for SideChainSelectDriver received bad data")), c.badData)
        << output.toStdString();
    if (c.badData) {
        // The message names the backend's own channel, zero-based, then the source it refused.
        // Zone compressor 1 with {1, 4} gives "ZONE 1: ... Channel Type 1, Channel Number 4".
        const QString expected = QStringLiteral("%1 %2: Compressor for SideChainSelectDriver received bad data: "
                                                "Channel Type %3, Channel Number %4")
                                     .arg(c.block == eZoneCompressor ? "ZONE" : "INPUT")
                                     .arg(c.channel)
                                     .arg(c.source[0])
                                     .arg(c.source[1]);
        EXPECT_TRUE(output.contains(expected)) << output.toStdString();
    }
}

// The fake unit has eight inputs and four zones, so {0, 8} and {1, 4} are the first numbers past
// each end. {0} is a list too short to name a channel: it reads as empty without a report.
INSTANTIATE_TEST_SUITE_P(
    Sources, DynamicsSourceText,
    ::testing::Values(
        // Before the unit answers: input 1's compressor keys itself, the others read input 1.
        sSourceCase{eInputCompressor, 0, {0, 0}, "Self Keyed", false},
        sSourceCase{eInputCompressor, 5, {0, 0}, "1: Mic 1", false},
        sSourceCase{eInputCompressor, 5, {0, 5}, "Self Keyed", false},
        sSourceCase{eInputCompressor, 5, {1, 3}, "4: Zone 4", false},
        sSourceCase{eZoneCompressor, 2, {1, 2}, "Self Keyed", false},
        // The same number of the other kind is another channel.
        sSourceCase{eZoneCompressor, 2, {0, 2}, "3: Mic 3", false},
        // Names no channel: reported, empty.
        sSourceCase{eInputCompressor, 3, {2, 0}, "", true}, sSourceCase{eInputCompressor, 3, {0, 8}, "", true},
        sSourceCase{eZoneCompressor, 1, {1, 4}, "", true}, sSourceCase{eInputCompressor, 3, {0}, "", false},
        // The gate reads every non-zero type as a zone and reports nothing.
        sSourceCase{eInputGate, 3, {2, 0}, "1: Zone 1", false}, sSourceCase{eInputGate, 3, {0, 3}, "Self Keyed", false},
        sSourceCase{eInputGate, 3, {1, 3}, "4: Zone 4", false}, sSourceCase{eInputGate, 3, {0, 9}, "", false}));

TEST_F(DynamicsBackends, SelectPopupOffersInputsAndZonesAndSendsTheChoice)
{
    cCompressorBackend& comp = InputCompressor(5);
    comp.SideChainSourceDriver()->setValueFromHub({1, 3});
    // The popup comes without a parent, so the caller owns it and must delete it.
    std::unique_ptr<cGridSelectionTabsBackend> tabs(comp.createSideChainSelectGrid());
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->parent(), nullptr);
    EXPECT_EQ(tabs->title(), QStringLiteral("Side Chain Source for Input 6 Compressor"));
    // The grid type comes back as the first argument of gridItemChosen, which is why the choices
    // below pass 2.
    EXPECT_EQ(tabs->gridType(), 2);
    EXPECT_TRUE(tabs->isSingleSelectionMode());
    // The backend itself receives the choice made in the popup.
    EXPECT_EQ(tabs->resultObject(), &comp);
    EXPECT_EQ(tabs->initialTab(), 1); // the source is a zone
    EXPECT_EQ(tabs->topLevelChoice(), QStringLiteral("Self Keyed"));
    EXPECT_FALSE(tabs->topLevelChoiceActive());
    // The top-level choice carries the channel's own number and type, here number 5 of type 0.
    // Choosing it is thus an ordinary choice of input 6, with no special value for self-keying.
    EXPECT_EQ(tabs->topLevelChoiceParam1(), 5);
    EXPECT_EQ(tabs->topLevelChoiceParam2(), 0);
    EXPECT_GE(tabs->width(), 200);
    EXPECT_GE(tabs->height(), 100);
    const QList<cGridSelectionBackend*> pages = tabs->Grids();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0]->title(), QStringLiteral("Inputs"));
    EXPECT_EQ(pages[1]->title(), QStringLiteral("Zones"));
    EXPECT_EQ(pages[0]->columns(), 8);
    EXPECT_EQ(pages[0]->itemWidth(), 100);
    EXPECT_EQ(pages[0]->itemHeight(), 30);
    EXPECT_TRUE(pages[0]->elideLabels());

    // A cell is addressed by page and position. The page equals the source type, 0 for inputs and
    // 1 for zones, and the position equals the channel number.
    struct
    {
        int page;
        int index;
        const char* text;
        bool visible;
        bool highlighted;
    } const cells[] = {
        {0, 0, "1: Mic 1", true, false}, {0, 2, "3: Mic 3", true, false}, // left half of a pair: named
        {0, 3, "", false, false},                                         // right half: an invisible place holder
        {0, 7, "8: Mic 8", true, false}, {1, 0, "1: Zone 1", true, false},
        {1, 1, "", false, false},        {1, 3, "4: Zone 4", true, true}, // the current source
    };
    // Right halves keep their cell although it is hidden. This keeps the position of a cell equal
    // to its channel number.
    ASSERT_EQ(pages[0]->Items().size(), 8);
    ASSERT_EQ(pages[1]->Items().size(), 4);
    for (const auto& cell : cells) {
        const cGridSelectionBackendItem* item = pages[cell.page]->Items()[cell.index];
        SCOPED_TRACE(cell.index);
        EXPECT_EQ(item->text(), QString::fromUtf8(cell.text));
        EXPECT_EQ(item->visible(), cell.visible);
        EXPECT_EQ(item->highlighted(), cell.highlighted);
        // The parameters a cell hands back: the number first, then the type. The driver's value
        // has them the other way round.
        EXPECT_EQ(item->param1(), cell.index);
        EXPECT_EQ(item->param2(), cell.page);
        // The current source is marked by the highlight alone; the cell for zone 4 is highlighted
        // and still not selected.
        EXPECT_FALSE(item->selected());
        EXPECT_EQ(item->minimumPixelSize(), 10);
    }
    // A channel renamed or paired anew: the text is read again.
    QSignalSpy reread(&comp, &cCompressorBackend::sideChainSourceStringChanged);
    // The source value itself does not change here. The signal tells readers that the text for the
    // same value may now be different.
    mConnected->ChannelsChanged();
    EXPECT_EQ(reread.count(), 1);
    // The popup's choice goes to the unit as [type, number]; "Self Keyed" names the channel itself.
    comp.gridItemChosen(2, 6, 0);
    // The arguments were number 6, then type 0; the value sent is [0, 6], type first.
    EXPECT_EQ(comp.SideChainSourceDriver()->value(), (QList<int>{0, 6}));
    comp.gridItemChosen(2, tabs->topLevelChoiceParam1(), tabs->topLevelChoiceParam2());
    EXPECT_EQ(comp.sideChainSourceString(), QStringLiteral("Self Keyed"));
    // A popup is built from the source at the moment of the call, so a second one is needed to see
    // the new choice. The source is now [0, 5], which is the channel itself and lies on the inputs
    // tab.
    std::unique_ptr<cGridSelectionTabsBackend> again(comp.createSideChainSelectGrid());
    EXPECT_TRUE(again->topLevelChoiceActive());
    EXPECT_EQ(again->initialTab(), 0);

    // The gate's popup: its own title, a zone gate's self-keying as the zone.
    cGateBackend& gate = Gate(1);
    std::unique_ptr<cGridSelectionTabsBackend> gateTabs(gate.createSideChainSelectGrid());
    EXPECT_EQ(gateTabs->title(), QStringLiteral("Side Chain Source for Input 2 Gate"));
    EXPECT_EQ(gateTabs->initialTab(), 0);
    // Number 2 of type 1, so the gate's source becomes [1, 2], zone 3.
    gate.gridItemChosen(2, 2, 1);
    EXPECT_EQ(gate.SideChainSourceDriver()->value(), (QList<int>{1, 2}));
    cCompressorBackend& zone = ZoneCompressor(2);
    std::unique_ptr<cGridSelectionTabsBackend> zoneTabs(zone.createSideChainSelectGrid());
    EXPECT_EQ(zoneTabs->title(), QStringLiteral("Side Chain Source for Zone 3 Compressor"));
    // For zone 3 the self-keyed choice is number 2 of type 1. With type 0 it would name input 3
    // instead.
    EXPECT_EQ(zoneTabs->topLevelChoiceParam1(), 2);
    EXPECT_EQ(zoneTabs->topLevelChoiceParam2(), 1);
}

TEST_F(DynamicsBackends, TheConnectedUnitsFactsAreAllABackendNeeds)
{
    // No system manager: the unit's channels, paths and change notices come from its facts.
    vntest::cFakeConnectedUnit unit(mChannels);
    // Locals declared after the unit, so they are destroyed before it. They are not passed through
    // Keep and get no channel directory, which shows that the unit's facts suffice.
    cCompressorBackend comp(unit, nullptr, &mChannels.ZoneChannel(3));
    cGateBackend gate(unit, &mChannels.InputChannel(5), nullptr);
    comp.SideChainSourceDriver()->setValueFromHub({0, 6});
    gate.SideChainSourceDriver()->setValueFromHub({1, 0});
    EXPECT_EQ(comp.sideChainSourceString(), QStringLiteral("7: Mic 7"));
    EXPECT_EQ(gate.sideChainSourceString(), QStringLiteral("1: Zone 1"));
    QSignalSpy compReread(&comp, &cCompressorBackend::sideChainSourceStringChanged);
    QSignalSpy gateReread(&gate, &cGateBackend::sideChainSourceStringChanged);
    // Changing the name alone announces nothing; the text is read again once ChannelsChanged is
    // called.
    mChannels.InputChannel(6).mName = QStringLiteral("7: Lectern");
    unit.ChannelsChanged();
    EXPECT_EQ(compReread.count(), 1);
    // The gate listens to zone 1, which was not renamed, and still signals: the notice does not
    // say which channel changed, so both backends read again.
    EXPECT_EQ(gateReread.count(), 1);
    EXPECT_EQ(comp.sideChainSourceString(), QStringLiteral("7: Lectern"));
    // Zone 4 is within the unit's zones: both hubs link.
    comp.RecreateLinks();
    gate.RecreateLinks();
    // No connection table exists in this test, so a target means that the hub has been given an
    // address, not that a unit has answered.
    for (cParamHub* hub : {comp.CompressorHub(), comp.SideChainSelectHub(), gate.GateHub(), gate.SideChainSelectHub(),
                           gate.SideChainFilterHub()})
        EXPECT_TRUE(hub->HasTarget());
    // A gate made for a zone: the unit has no zone gates, so nothing links.
    cGateBackend zoneGate(unit, nullptr, &mChannels.ZoneChannel(2));
    zoneGate.RecreateLinks();
    EXPECT_FALSE(zoneGate.GateHub()->HasTarget());
    EXPECT_FALSE(zoneGate.SideChainFilterHub()->HasTarget());
}

// ---------------------------------------------------------------------------------------------
// Ratio handle

TEST_F(DynamicsBackends, RatioHandlePicksTheFirstClosestSlope)
{
    cCompressorBackend& comp = InputCompressor(0);
    struct
    {
        // The slope of the handle is deltaY / deltaX, compared with 1 / ratio for each entry: 10 /
        // 40 is 0.25, which is 4 : 1 at index 24. For 19.6 / 40 = 0.49 the entry 2 (0.5) is 0.01
        // away and 2.25 (0.444) about 0.046. A negative slope is closest to the smallest one, 1 /
        // 60.
        float deltaY;
        float deltaX;
        int index;
        float ratio;
    } const cases[] = {
        {10.0f, 40.0f, 24, 4.0f},                            // 4 : 1
        {0.0f, 40.0f, 40, 60.0f},                            // flat: the steepest reduction
        {40.0f, 40.0f, 0, 1.0f},                             // 1 : 1
        {5.0f, 0.0f, 0, 1.0f},                               // no run: every ratio is as far, the first wins
        {20.0f, 40.0f, 16, 2.0f},  {19.6f, 40.0f, 16, 2.0f}, // nearer 2 than 2.25
        {-5.0f, 40.0f, 40, 60.0f},
    };
    for (const auto& c : cases) {
        comp.setRatio(c.deltaY, c.deltaX);
        EXPECT_EQ(comp.ratioDriver()->valueUWORD(), c.index) << c.deltaY << "/" << c.deltaX;
        EXPECT_FLOAT_EQ(comp.actualRatio(), c.ratio);
    }
    // An index the table does not hold reads as 1 : 1.
    comp.ratioDriver()->setValueFromHub(41);
    // The value comes from the hub and is not held to the driver's maximum of 40; index 40 would
    // have read as 60.
    EXPECT_FLOAT_EQ(comp.actualRatio(), 1.0f);
}

// ---------------------------------------------------------------------------------------------
// The side-chain filter as two bands

TEST_F(DynamicsBackends, BandPassReplacesBandZeroAndGivesItBack)
{
    cSideChainPEQDriverInterface& filter = *InputCompressor(0).SideChainFilter();
    // Five different values, so that each getter below shows which driver it reads. They are set
    // before the spies start, which keeps them out of the recorded calls.
    filter.hpfFreqDriver()->setValueUWORD(20000);
    filter.lpfFreqDriver()->setValueUWORD(50000);
    filter.bandPassFreqDriver()->setValueUWORD(30000);
    filter.highPassBandTypeDriver()->setValue(10);
    filter.lowPassBandTypeDriver()->setValue(4);
    EXPECT_EQ(filter.GetFreq(0), 20000);
    EXPECT_EQ(filter.GetFreqMin(0), 10699);
    EXPECT_EQ(filter.GetFreqMax(0), 47406);
    EXPECT_EQ(filter.GetType(0), 10);
    EXPECT_EQ(filter.GetFreq(1), 50000);
    EXPECT_EQ(filter.GetType(1), 4);

    QSignalSpy freq(&filter, &cPEQDriverInterface::FreqChanged);
    QSignalSpy type(&filter, &cPEQDriverInterface::TypeChanged);
    // Returns what was announced since the last call and then clears both spies. Frequencies are
    // listed before types whatever the order of emission; the order within each kind is the real
    // one.
    auto calls = [&] {
        QStringList list;
        // Both spies in one order: the two lists interleave by argument only, so list each.
        for (const auto& f : freq)
            list << QStringLiteral("F%1=%2").arg(f[0].toUInt()).arg(f[1].value<UWORD>());
        for (const auto& t : type)
            list << QStringLiteral("T%1=%2").arg(t[0].toUInt()).arg(t[1].value<UBYTE>());
        freq.clear();
        type.clear();
        return list;
    };

    filter.bandPassEnableDriver()->setValue(true);
    // One notice for the frequency and one for the type, both for band 0. Band 1 is not announced
    // because it keeps its low-pass.
    EXPECT_EQ(calls(), (QStringList{"F0=30000", "T0=0"}));
    EXPECT_EQ(filter.GetFreq(0), 30000);
    EXPECT_EQ(filter.GetFreqMin(0), 16791);
    EXPECT_EQ(filter.GetFreqMax(0), 53226);
    EXPECT_EQ(filter.GetType(0), 0);
    // Type changes are ignored; the hidden bands' changes are not announced.
    filter.SetBandType(0, 17);
    filter.SetBandType(1, 18);
    // Neither band takes a type while the band-pass is on, so the stored types survive and can be
    // given back later.
    EXPECT_EQ(filter.highPassBandTypeDriver()->value(), 10);
    EXPECT_EQ(filter.lowPassBandTypeDriver()->value(), 4);
    filter.hpfFreqDriver()->setValueUWORD(21000);
    EXPECT_TRUE(calls().isEmpty());
    // Band 0 writes the band-pass; band 1 is still the low-pass.
    filter.SetBandFreq(0, 31000);
    filter.SetBandFreq(1, 49000);
    EXPECT_EQ(filter.bandPassFreqDriver()->valueUWORD(), 31000);
    // The low-pass driver takes the new frequency although the band-pass is on, but the change is
    // not announced yet, as the next check shows.
    EXPECT_EQ(filter.lpfFreqDriver()->valueUWORD(), 49000);
    EXPECT_EQ(calls(), (QStringList{"F0=31000"}));

    filter.bandPassEnableDriver()->setValue(false);
    // Switching back announces both bands with their stored values, so a listener catches up on
    // what it was not told: 49000 and 21000 were written while the band-pass was on.
    EXPECT_EQ(calls(), (QStringList{"F1=49000", "F0=21000", "T1=4", "T0=10"}));
    filter.SetBandType(0, 17);
    EXPECT_EQ(filter.highPassBandTypeDriver()->value(), 17);
    EXPECT_EQ(calls(), (QStringList{"T0=17"}));

    QSignalSpy bypass(&filter, &cPEQDriverInterface::FullyBypassedChanged);
    filter.bypassDriver()->setValue(true);
    ASSERT_EQ(bypass.count(), 1);
    EXPECT_TRUE(bypass[0][0].toBool());
    EXPECT_TRUE(filter.IsFullyBypassed());
    // The filter has no gain, width or per-band bypass.
    filter.SetBandGain(0, 512);
    // The gain of 512 is dropped without effect, and reading gives 0 for a property the filter
    // does not have.
    EXPECT_EQ(filter.GetGain(0), 0);
    EXPECT_EQ(filter.GetQualityFactor(1), 0);
    EXPECT_FALSE(filter.IsBypassed(0));
}

// ---------------------------------------------------------------------------------------------
// Retargeting

TEST_F(DynamicsBackends, RightHalvesAndZonesBeyondTheConfiguredOnesStayUnlinked)
{
    struct
    {
        const char* what;
        // Builds the backend, links it and returns its hubs when the case is reached. The backend
        // stays in the fixture's list, so the hub pointers remain valid for the check.
        std::function<std::vector<cParamHub*>()> make;
        bool links;
    } const cases[] = {
        {"input compressor",
         [&] {
             auto& c = InputCompressor(2);
             c.RecreateLinks();
             return std::vector<cParamHub*>{c.CompressorHub(), c.SideChainSelectHub()};
         },
         true},
        {"right-hand input compressor",
         [&] {
             auto& c = InputCompressor(3);
             c.RecreateLinks();
             return std::vector<cParamHub*>{c.CompressorHub(), c.SideChainSelectHub()};
         },
         false},
        {"zone compressor",
         [&] {
             // Number 3 links for a zone but not for an input. What counts is whether the channel
             // is the right half of a pair, not whether its number is odd.
             auto& c = ZoneCompressor(3);
             c.RecreateLinks();
             return std::vector<cParamHub*>{c.CompressorHub(), c.SideChainSelectHub()};
         },
         true},
        {"right-hand zone compressor",
         [&] {
             auto& c = ZoneCompressor(1);
             c.RecreateLinks();
             return std::vector<cParamHub*>{c.CompressorHub(), c.SideChainSelectHub()};
         },
         false},
        {"zone beyond the configured ones",
         [&] {
             // Zone number 4 is refused for lying beyond the unit's four zones, not for being a
             // right half.
             auto& c = Keep(mCompressors, new cCompressorBackend(*mConnected, nullptr, &mFifthZone));
             c.RecreateLinks();
             return std::vector<cParamHub*>{c.CompressorHub(), c.SideChainSelectHub()};
         },
         false},
        {"gate",
         [&] {
             auto& g = Gate(2);
             g.RecreateLinks();
             return std::vector<cParamHub*>{g.GateHub(), g.SideChainSelectHub(), g.SideChainFilterHub()};
         },
         true},
        {"right-hand gate",
         [&] {
             auto& g = Gate(3);
             g.RecreateLinks();
             return std::vector<cParamHub*>{g.GateHub(), g.SideChainSelectHub(), g.SideChainFilterHub()};
         },
         false},
    };
    for (const auto& c : cases)
        for (cParamHub* hub : c.make())
            EXPECT_EQ(hub->HasTarget(), c.links) << c.what;
}

// Follows the links one step further than HasTarget: to the messages sent over the connection,
// matched by the handle of each intermediate.
TEST_F(DynamicsBackends, LinksAddressTheConnectedUnitsIntermediates)
{
    // A unit "Unit7" on connection 3 that holds the seven intermediates, each at its own handle.
    const char* const names[] = {
        "Compressor Input Channel 05 - Intermediate", "SC Select Compressor, Input Channel 05 - Intermediate",
        "Compressor, Zone Channel 03 - Intermediate", "SC Select Compressor, Zone Channel 03 - Intermediate",
        "Gate Input Channel 05 - Intermediate",       "SC Select Gate, Input Channel 05 - Intermediate",
        "SCF Gate, Input Channel 05 - Intermediate"};
    vntest::cFakeConnectionTable unit;
    unit.AddHost("Unit7", 3);
    // The handles follow the order of the names, 0x300 to 0x306, so the last loop can find a name
    // from its handle.
    for (UWORD i = 0; i < 7; ++i)
        unit.AddRemoteObject("Unit7", names[i], UWORD(0x300 + i));
    // Set before RecreateLinks is called, so that the links are made for the host "Unit7" known to
    // the connection table.
    mConnected->SetUnitPathName("Unit7");
    InputCompressor(4).RecreateLinks();
    ZoneCompressor(2).RecreateLinks();
    Gate(4).RecreateLinks();
    // Nothing else dispatches the framework here, so the test ticks and polls it to let the link
    // requests go out. The fixed number of rounds makes a missing request fail the test instead of
    // hanging it.
    for (int i = 0; i < 20; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    // Every intermediate was asked over the unit's connection to inform a hub.
    for (UWORD i = 0; i < 7; ++i) {
        int links = 0;
        for (const vntest::sSeenMessage& message : unit.Sent())
            if (message.connectionId == 3 && message.destination == 0x300 + i)
                ++links;
        // At least one, since a request may be repeated during the rounds above.
        EXPECT_GE(links, 1) << names[i];
    }
}

} // namespace

} // namespace DynamicsBackendTest
