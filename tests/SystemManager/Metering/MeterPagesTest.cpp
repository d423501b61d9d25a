// The analyser, chromatic-meter and meter-ballistics pages, the GEQ graph's analyser bars, the
// crossover graph and the monitoring point chosen under the pointer on the Channels page headless,
// bound to a system manager connected to an offline unit in this process. Any QML warning fails; screenshots are saved.
#include "AES-Standards/Convert.h"
#include "Common/Metering/MeteringRepeater.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/Channels/XOverGraphBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Metering/MeterSettingsBackends.h"
#include "SystemManager/Metering/RTABackend.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Audio/Metering/ChromaticMeter.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtQml/QQmlContext>
#include <QtQml/QJSValue>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace MeterPagesTest {
namespace {

using namespace vntest;

// Namespace-scope initialisers run before main, so both environments are registered before any
// test starts. GoogleTest takes ownership of them, sets them up in order of registration and tears
// them down in reverse, so the home directory is in place before the theme.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

// Builds a window around one page that takes a manager property. The names page and systemManager
// are fixed: the first becomes the object's id and the second must be a context property before
// the text is loaded. Pages with other properties pass their own text to LoadHost.
QByteArray Host(const char* page)
{
    return QByteArray("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                      "Window {\n  width: 1300; height: 420; visible: true\n  property alias page: page\n  ") +
           page + " { id: page; manager: systemManager; anchors.fill: parent }\n}\n";
}

/// Visible items of that name under item (a repeater's delegates are visual children only).
int CountNamed(QQuickItem* item, const QString& name)
{
    // isVisible is the effective state, so an item inside a hidden parent isn't counted even if
    // its own visible property is true. Opacity and clipping play no part.
    int count = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += CountNamed(child, name);
    return count;
}

/// The visual item of that name under item, also among a repeater's delegates.
QQuickItem* FindItem(QQuickItem* item, const QString& name)
{
    // Depth first, parent before children: the first match wins and hidden items match too. Where
    // several items share a name, start from the ancestor that tells them apart.
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = FindItem(child, name))
            return found;
    return nullptr;
}

// Each test gets its own connected manager and QML engine. SetUp connects and creates the engine,
// the test body loads a host window, and TearDown checks the collected warnings before taking it
// all down.
class MeterPages : public ::testing::Test, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        // The comma expression in a static initialiser registers the meta types once per process,
        // though SetUp runs for each test.
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        // The unit has to be adopted before the connection is asked for, and the enquiry finishes
        // before success is awaited. A fatal failure here skips the test body but not TearDown.
        mManager->AdoptOfflineUnit(BuildUnit(kUnit16));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        mQml = std::make_unique<cQmlTestEngine>();
        // Host texts and pages resolve systemManager through the root context, so it is set here,
        // ahead of any load.
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
    }
    void Load(const char* page) { LoadHost(Host(page)); }
    // The ASSERTs here leave only this function, not the calling test, which is why callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE. Without that a test would go on with a null window.
    void LoadHost(const QByteArray& host)
    {
        // The data has no file of its own. The URL places it in the resource root, so type names
        // such as RTAForm can be resolved beside it.
        mRoot = mQml->LoadData(host, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        // Not an owner: the window is the root object itself, so mWindow and every item found
        // under it dangle once mRoot is reset.
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    void TearDown() override
    {
        // mQml is still null when SetUp failed before creating the engine. In tests that reset
        // mRoot themselves, warnings raised while the page is destroyed are caught here too.
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // The order matters: the page goes before its engine, and both before the disconnection,
        // so no binding is left to react while the manager loses its unit. Deferred deletions are
        // delivered last.
        mRoot.reset();
        mQml.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }

    // Declared before mRoot, so that even without TearDown's explicit resets the root object is
    // destroyed before the engine it came from.
    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_F(MeterPages, AnalyserShowsBothRowsOfBandsAndTheMonitorPoint)
{
    ASSERT_NO_FATAL_FAILURE(Load("RTAForm"));
    // Two rows of 31 bands each make 62 meters.
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("rtaMeter")), 62);
    // Channel 0 is shown as I/P1 and point 6 as Post PEQ. The text changes some time after the
    // call, so the test polls for the ending and then checks the start of the same text.
    mManager->monitorInputPoint(0, 6);
    ASSERT_TRUE(WaitUntil([&] {
        auto* text = mRoot->findChild<QObject*>(QStringLiteral("rtaMonitorPoint"));
        return text && text->property("text").toString().endsWith(QLatin1String("Post PEQ"));
    }));
    EXPECT_TRUE(mRoot->findChild<QObject*>(QStringLiteral("rtaMonitorPoint"))
                    ->property("text")
                    .toString()
                    .startsWith(QLatin1String("Monitor Point:\nI/P1")));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("RTAForm")).isEmpty());
}

TEST_F(MeterPages, ChromaticMeterShowsItsStepsAndFollowsTheStatus)
{
    ASSERT_NO_FATAL_FAILURE(Load("ChromaticMeterConfig"));
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("chromaticStepColour")), 5);
    QObject* backend = mManager->chromaticMeterBackend();
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(backend->property("currentStatusUpdatesActive").toBool()) << "the status dot is shown";

    // Each step's threshold editor sits between its neighbours' thresholds and shows the level at
    // the analogue alignment (18 dB above the code's gain).
    auto* chromatic = qobject_cast<cChromaticMeterBackend*>(backend);
    ASSERT_NE(chromatic, nullptr);
    struct sText
    {
        int code;
        const char* text;
    };
    // The expected texts follow (code - 28160) / 256 dB. For example 32000 gives 3840 / 256 = 15.0
    // dB, 15360 gives -12800 / 256 = -50.0 dB, and 128 codes make half a dB.
    for (const sText& t : {sText{15360, "-50.0 dB"}, {32000, "15.0 dB"}, {28160, "0.0 dB"}, {28288, "0.5 dB"}})
        EXPECT_EQ(chromatic->levelText(t.code), QString::fromLatin1(t.text)) << t.code;
    // Step n's driver holds the threshold as an unsigned code. Step 0 is the highest threshold and
    // step 4 the lowest.
    auto stepLevel = [&](int n) {
        return qobject_cast<cChromaticMeterStepBackend*>(chromatic->steps().at(n))->levelDriver();
    };
    // The checks below compare editors with driver values. They mean something only once all five
    // drivers have the unit's answer, because each editor's range also depends on its neighbours.
    ASSERT_TRUE(WaitUntil([&] {
        for (int n = 0; n < 5; ++n)
            if (!stepLevel(n)->answered())
                return false;
        return true;
    }));
    QList<QQuickItem*> editors;
    for (int n = 0; n < 5; ++n) {
        // All five editors carry the same object name, so each one is looked up beneath its own
        // numbered step.
        QQuickItem* step = FindItem(mWindow->contentItem(), QStringLiteral("chromaticStep%1").arg(n));
        ASSERT_NE(step, nullptr) << n;
        editors.append(FindItem(step, QStringLiteral("chromaticStepLevel")));
        ASSERT_NE(editors.back(), nullptr) << n;
    }
    // Lets events queued by the answers reach the editors before their ranges are read.
    QCoreApplication::processEvents();
    // The outermost steps have a neighbour on one side only, so the top editor's upper end is the
    // driver's own maximum, and the bottom editor's lower end is the driver's minimum.
    EXPECT_EQ(editors[0]->property("to").toInt(), stepLevel(0)->max());
    // Thresholds step by half a dB, the gain driver's step.
    EXPECT_EQ(editors[0]->property("stepSize").toInt(), 128);
    EXPECT_EQ(editors[0]->property("from").toInt(), stepLevel(1)->valueUWORD());
    EXPECT_EQ(editors[2]->property("to").toInt(), stepLevel(1)->valueUWORD());
    EXPECT_EQ(editors[2]->property("from").toInt(), stepLevel(3)->valueUWORD());
    EXPECT_EQ(editors[4]->property("from").toInt(), stepLevel(4)->min());
    EXPECT_EQ(editors[2]->property("displayText").toString(), chromatic->levelText(stepLevel(2)->valueUWORD()));

    // A step up on step 3 reaches the unit's chromatic meter.
    const int before = stepLevel(2)->valueUWORD();
    ASSERT_LT(before + 128, stepLevel(1)->valueUWORD()) << "room above";
    // Calling increase changes the value but doesn't count as a user's edit, so valueModified is
    // emitted by hand. That signal is what makes the page write the value to the driver.
    ASSERT_TRUE(QMetaObject::invokeMethod(editors[2], "increase"));
    ASSERT_TRUE(QMetaObject::invokeMethod(editors[2], "valueModified"));
    EXPECT_EQ(stepLevel(2)->valueUWORD(), before + 128);
    // The unit lives in this process, so its object can be read directly, under the poll lock that
    // guards it. A missing object reads as 0, and the wait then fails instead of crashing.
    auto unitLevel = [](int n) {
        cPollLockGuard lock;
        auto* unit =
            dynamic_cast<cChromaticMeter*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Chromatic Meter")));
        return unit ? unit->GetStep(n).mLevel : SWORD(0);
    };
    // The driver changes at once but the unit only after the write has reached it, hence the wait.
    // The unit stores a signed gain, so the expected code is converted first.
    ASSERT_TRUE(WaitUntil([&] { return unitLevel(2) == UWORDToGain(UWORD(before + 128)); })) << unitLevel(2);
    // The editor stops at the step above.
    editors[2]->setProperty("value", stepLevel(1)->valueUWORD());
    // The value already stands at the upper end of the range, so a further increase must leave it
    // there. This keeps the thresholds in descending order.
    ASSERT_TRUE(QMetaObject::invokeMethod(editors[2], "increase"));
    EXPECT_EQ(editors[2]->property("value").toInt(), stepLevel(1)->valueUWORD());

    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ChromaticMeterConfig")).isEmpty());
    // Destroying the page must release the status updates it asked for. This comes last, since the
    // window and the editors found above are gone afterwards.
    mRoot.reset();
    EXPECT_FALSE(backend->property("currentStatusUpdatesActive").toBool()) << "the page went, and the updates";
}

/// The editor's own meter repeater, which the ballistics page edits.
cMeteringRepeaterBase* EditorRepeater()
{
    // Null if the name isn't registered or belongs to another type. The caller holds the poll lock
    // for as long as it uses the pointer, as repeaterSettings does.
    return dynamic_cast<cMeteringRepeaterBase*>(
        gRegistryRouter->GetObject(gRegistryRouter->GetHandle("SM Meter Repeater")));
}

TEST_F(MeterPages, MeteringBallisticsEditsItsSettingsInMillisecondsAndSeconds)
{
    ASSERT_NO_FATAL_FAILURE(Load("MeteringConfig"));
    auto* ballistics = qobject_cast<cMeteringBallisticsBackend*>(mManager->meteringBallisticsBackend());
    ASSERT_NE(ballistics, nullptr);
    QQuickItem* content = mWindow->contentItem();
    QQuickItem* attack = FindItem(content, QStringLiteral("ballisticsAttack"));
    QQuickItem* release = FindItem(content, QStringLiteral("ballisticsRelease"));
    QQuickItem* hold = FindItem(content, QStringLiteral("ballisticsPeakHold"));
    ASSERT_TRUE(attack && release && hold);
    // Until all three drivers have answered, the boxes needn't show the repeater's settings.
    ASSERT_TRUE(WaitUntil([&] {
        return ballistics->attackDriver()->answered() && ballistics->decayDriver()->answered() &&
               ballistics->peakHoldDriver()->answered();
    }));
    QCoreApplication::processEvents();

    // The repeater's defaults: a rise of 40 dB and a fall of 1.5 dB an update (one every 20 ms),
    // a hold of 25 updates.
    EXPECT_EQ(attack->property("displayText").toString(), QStringLiteral("20 ms"));
    EXPECT_EQ(release->property("displayText").toString(), QStringLiteral("533 ms"));
    EXPECT_EQ(hold->property("displayText").toString(), QStringLiteral("0.50 s"));
    EXPECT_TRUE(attack->property("enabled").toBool());
    EXPECT_TRUE(attack->property("editable").toBool());
    // The ranges' ends as the page offers them.
    struct sEnd
    {
        QQuickItem* box;
        const char* from;
        const char* to;
    };
    // Runs the box's own textFromValue function on one end of its range, so the test sees the text
    // a user would see there without having to step to it.
    auto shownText = [](QQuickItem* box, const char* end) {
        return box->property("textFromValue").value<QJSValue>().call({box->property(end).toInt()}).toString();
    };
    // With rates in 1/256 dB an update, the time in ms is 40 * 256 * 20 / rate = 204800 / rate. So
    // 8192 ms belongs to a rate of 25, and 1198 ms to 171 (1197.7 rounded). The shortest hold,
    // 0.02 s, is one update.
    for (const sEnd& end :
         {sEnd{attack, "20 ms", "1198 ms"}, {release, "200 ms", "8192 ms"}, {hold, "0.02 s", "Inf"}}) {
        EXPECT_EQ(shownText(end.box, "from"), QString::fromLatin1(end.from)) << end.box->objectName().toStdString();
        EXPECT_EQ(shownText(end.box, "to"), QString::fromLatin1(end.to)) << end.box->objectName().toStdString();
    }

    // Reads rise, fall and hold together under one lock. A missing repeater gives a hold of -1,
    // not 0, because 0 is a real setting, the endless hold awaited below.
    auto repeaterSettings = [] {
        cPollLockGuard lock;
        const cMeteringRepeaterBase* repeater = EditorRepeater();
        return repeater ? std::tuple<int, int, int>(repeater->GetRiseRate(), repeater->GetFallRate(),
                                                    repeater->GetPeakHold())
                        : std::tuple<int, int, int>(0, 0, -1);
    };

    // One step up of the attack: 30 ms to move 40 dB, 6827/256 dB an update.
    ASSERT_TRUE(QMetaObject::invokeMethod(attack, "increase"));
    ASSERT_TRUE(QMetaObject::invokeMethod(attack, "valueModified"));
    // 204800 / 30 = 6826.7, stored as 6827, which converts back to 30 ms.
    ASSERT_TRUE(WaitUntil([&] { return std::get<0>(repeaterSettings()) == 6827; })) << std::get<0>(repeaterSettings());
    EXPECT_EQ(attack->property("displayText").toString(), QStringLiteral("30 ms"));

    // A release typed in seconds: the nearest fall rate, 205/256 dB an update.
    ASSERT_TRUE(TypeInto(mWindow, release, QStringLiteral("1 s")));
    // 204800 / 1000 = 204.8 rounds to 205, and a fall is stored as a negative rate. The text is
    // worked out from the stored rate, so 1 s comes back as 204800 / 205 = 999 ms.
    ASSERT_TRUE(WaitUntil([&] { return std::get<1>(repeaterSettings()) == -205; })) << std::get<1>(repeaterSettings());
    EXPECT_EQ(release->property("displayText").toString(), QStringLiteral("999 ms"));

    // A hold typed in seconds, then one at the top or above: the endless hold, stored as 0.
    ASSERT_TRUE(TypeInto(mWindow, hold, QStringLiteral("2.5")));
    // A number without a unit is taken as seconds: 2.5 s / 20 ms = 125 updates.
    ASSERT_TRUE(WaitUntil([&] { return std::get<2>(repeaterSettings()) == 125; })) << std::get<2>(repeaterSettings());
    EXPECT_EQ(hold->property("displayText").toString(), QStringLiteral("2.50 s"));
    ASSERT_TRUE(TypeInto(mWindow, hold, QStringLiteral("12 s")));
    ASSERT_TRUE(WaitUntil([&] { return std::get<2>(repeaterSettings()) == 0; })) << std::get<2>(repeaterSettings());
    EXPECT_EQ(hold->property("displayText").toString(), QStringLiteral("Inf"));
    EXPECT_EQ(ballistics->peakHoldDriver()->text(), QStringLiteral("Inf"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("MeteringConfig")).isEmpty());

    // Reset to defaults: the page follows the repeater back.
    ASSERT_TRUE(QMetaObject::invokeMethod(FindItem(content, QStringLiteral("ballisticsResetButton")), "clicked"));
    // The hold stands at Inf before the reset, so this wait can't succeed on an old text.
    ASSERT_TRUE(WaitUntil([&] { return hold->property("displayText").toString() == QLatin1String("0.50 s"); }));
    EXPECT_EQ(attack->property("displayText").toString(), QStringLiteral("20 ms"));
    EXPECT_EQ(release->property("displayText").toString(), QStringLiteral("533 ms"));
}

TEST_F(MeterPages, MeteringBallisticsChoosesItsExampleMeterFromAGrid)
{
    // Four zones, 3 and 4 a stereo pair.
    QList<int> ways;
    QList<bool> pairs;
    // ways has an entry for each of the 16 zones, pairs one for every two zones. Entry 1 of pairs
    // is added at z = 3 and joins indices 2 and 3, the zones numbered 3 and 4.
    for (int z = 0; z < 16; ++z) {
        ways.append(0);
        if (z % 2)
            pairs.append(z == 3);
    }
    mManager->setZonesConfig(4, pairs, ways);
    // The new configuration takes effect only after a round trip, and the page is loaded once it
    // has.
    ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == 4; }));
    auto* ballistics = qobject_cast<cMeteringBallisticsBackend*>(mManager->meteringBallisticsBackend());
    ASSERT_NE(ballistics, nullptr);
    ASSERT_NO_FATAL_FAILURE(Load("MeteringConfig"));
    QQuickItem* content = mWindow->contentItem();
    QQuickItem* source = FindItem(content, QStringLiteral("ballisticsMeterSource"));
    QQuickItem* meter = FindItem(content, QStringLiteral("ballisticsExampleMeter"));
    ASSERT_TRUE(source && meter);
    QObject* input1 = mManager->inputChannelBackend(0);
    EXPECT_EQ(source->property("text").toString(), input1->property("numberedName").toString());
    // Compares the driver objects themselves, so a meter with an equal reading from another
    // channel wouldn't pass.
    EXPECT_EQ(meter->property("meter").value<QObject*>(), input1->property("meterDriver").value<QObject*>());

    // The popup's pages: every input, and the zones with the pair's right half a hidden place.
    ASSERT_TRUE(QMetaObject::invokeMethod(source, "clicked"));
    // A popup isn't a visual item, so FindItem can't return it; findChild searches the object tree
    // instead.
    auto* popup = mRoot->findChild<QObject*>(QStringLiteral("ballisticsSourcePopup"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* tabs = popup->property("model").value<cGridSelectionTabsBackend*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->title(), QStringLiteral("Select meter source"));
    EXPECT_TRUE(tabs->isSingleSelectionMode());
    const QList<cGridSelectionBackend*> grids = tabs->Grids();
    ASSERT_EQ(grids.size(), 2);
    EXPECT_EQ(grids[0]->title(), QStringLiteral("Inputs"));
    EXPECT_EQ(grids[1]->title(), QStringLiteral("Zones"));
    EXPECT_EQ(grids[0]->columns(), 8);
    const QList<cGridSelectionBackendItem*> inputs = grids[0]->Items();
    ASSERT_EQ(inputs.size(), mManager->unitNumberOfInputs());
    EXPECT_TRUE(inputs[0]->selected());
    EXPECT_FALSE(inputs[1]->selected());
    EXPECT_EQ(inputs[1]->text(), mManager->inputChannelBackend(1)->property("numberedName").toString());
    const QList<cGridSelectionBackendItem*> zones = grids[1]->Items();
    // The hidden right half still has its entry, so positions in the list stay equal to zone
    // indices.
    ASSERT_EQ(zones.size(), 4);
    EXPECT_TRUE(zones[2]->visible());
    EXPECT_FALSE(zones[3]->visible()) << "the pair's right half";
    // The two parameters identify an item across the pages: the channel's index, then the page, 1
    // being Zones. The same pair is passed to chooseItem below.
    EXPECT_EQ(zones[2]->param1(), 2);
    EXPECT_EQ(zones[2]->param2(), 1);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("MeteringConfigSource")).isEmpty());

    // Zone 3 chosen: the page shows its meter.
    ASSERT_TRUE(tabs->chooseItem(2, 1));
    QObject* zone3 = mManager->zoneChannelBackend(2);
    ASSERT_TRUE(
        WaitUntil([&] { return source->property("text").toString() == zone3->property("numberedName").toString(); }));
    EXPECT_EQ(meter->property("meter").value<QObject*>(), zone3->property("meterDriver").value<QObject*>());
    // The popup is closed before the zones change, so the fallback is tested on the page alone.
    QMetaObject::invokeMethod(popup, "close");

    // Two zones left: the example falls back to input 1.
    mManager->setZonesConfig(2, pairs, ways);
    ASSERT_TRUE(
        WaitUntil([&] { return source->property("text").toString() == input1->property("numberedName").toString(); }));
    EXPECT_EQ(ballistics->exampleChannelBackend(), input1);
}

TEST_F(MeterPages, GEQGraphShowsTheAnalysersCombinedBandsWhileShown)
{
    auto* rta = qobject_cast<cRTABackend*>(mManager->rtaBackend());
    ASSERT_NE(rta, nullptr);
    // The baseline for the counts below: nothing is linked to the combined bands before the graph
    // is loaded.
    EXPECT_EQ(rta->CombinedViewers(), 0);
    ASSERT_NO_FATAL_FAILURE(LoadHost("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                                     "Window {\n  width: 700; height: 300; visible: true\n"
                                     "  GEQGraph { objectName: \"page\"; rtaBackend: systemManager.rtaBackend;"
                                     " anchors.fill: parent }\n}\n"));
    EXPECT_EQ(rta->CombinedViewers(), 1) << "the graph links the combined bands while it is shown";
    // The 31 bands from the third on, at the EQ's 28 band frequencies.
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("GEQRtaBar0")), 0);
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("GEQRtaBar2")), 1);
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("GEQRtaBar29")), 1);
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("GEQRtaBar30")), 0);

    // A band at half its scale stands half the graph's height, at its band's frequency.
    rta->Combined()->Band(17)->NewMeterValueLog(-6144);
    rta->Combined()->Band(5)->NewMeterValueLog(0);
    rta->peakBandDriver()->WriteSwitch(17);
    QQuickItem* content = mWindow->contentItem();
    QQuickItem* bar = FindItem(content, QStringLiteral("GEQRtaBar17"));
    QQuickItem* area = FindItem(content, QStringLiteral("GEQGraphArea"));
    // Lamps are numbered by EQ band, so analyser band 17 lights lamp 17 - 2 = 15.
    QQuickItem* lamp = FindItem(content, QStringLiteral("GEQPeakLamp15"));
    QObject* curve = mRoot->findChild<QObject*>(QStringLiteral("GEQGraphCurve"));
    ASSERT_TRUE(bar && area && lamp && curve);
    // The lamp follows the last of the three writes; the bar's height and colour are read only
    // once it is lit.
    ASSERT_TRUE(WaitUntil([&] { return lamp->property("lit").toBool(); }));
    EXPECT_NEAR(bar->height(), area->height() / 2, 0.5);
    double centre = 0;
    ASSERT_TRUE(
        QMetaObject::invokeMethod(curve, "getGraphPosFromFreq", Q_RETURN_ARG(double, centre), Q_ARG(double, 1000.0)));
    // The curve's own frequency mapping supplies the expected position, so the bars and the curve
    // are checked to share one axis.
    EXPECT_NEAR(bar->x() + bar->width() / 2, centre, 0.01) << "band 17 (1 kHz) over the EQ's 1 kHz band";
    EXPECT_EQ(bar->property("color").value<QColor>(), QColor(QStringLiteral("#FF0000"))) << "the loudest band";
    EXPECT_NE(FindItem(content, QStringLiteral("GEQRtaBar5"))->property("color").value<QColor>(),
              QColor(QStringLiteral("#FF0000")));
    EXPECT_FALSE(FindItem(content, QStringLiteral("GEQPeakLamp14"))->property("lit").toBool());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("GEQGraph")).isEmpty());

    // The viewer count must return to zero with the page, otherwise the combined bands would stay
    // linked with nobody looking.
    mRoot.reset();
    EXPECT_EQ(rta->CombinedViewers(), 0) << "the graph went, and its link";
}

// With every band of a zone's GEQ at 0 dB the GEQ page draws the unit's response as a flat line
// on the 0 dB line: taken as the unit sends them, the words' rounding offsets no longer cancelled
// and the curve bulged by 1.5 dB from 31 to 63 Hz.
TEST_F(MeterPages, AFlatGEQDrawsAFlatLine)
{
    // value(0) gives null for an empty list instead of reading past its end.
    QObject* zone = mManager->zoneChannelBackendsNoRHS().value(0);
    ASSERT_NE(zone, nullptr);
    // The strip's first show links the zone's GEQ.
    ASSERT_TRUE(QMetaObject::invokeMethod(zone, "becameVisible", Q_ARG(bool, false)));
    // Read only after becameVisible, which sets up the zone's GEQ link.
    QObject* form = zone->property("geqFormBackend").value<QObject*>();
    ASSERT_NE(form, nullptr);
    // Set before the load, because the host text binds backend to this name.
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("geqForm"), form);
    ASSERT_NO_FATAL_FAILURE(
        LoadHost("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                 "Window {\n  width: 1024; height: 600; visible: true\n"
                 "  GEQForm { objectName: \"page\"; backend: geqForm; anchors.fill: parent }\n}\n"));
    QObject* curve = mRoot->findChild<QObject*>(QStringLiteral("GEQGraphCurve"));
    ASSERT_NE(curve, nullptr);
    auto* path = curve->property("path").value<QPainterPathWrapper*>();
    ASSERT_NE(path, nullptr);
    // An impossible start value, replaced by the graph's y for 0 dB. Every drawn point is compared
    // with it.
    double flat = -1.0;
    ASSERT_TRUE(
        QMetaObject::invokeMethod(curve, "getGraphPosFromGain", Q_RETURN_ARG(double, flat), Q_ARG(double, 0.0)));
    // The unit's words reach the graph once the form has linked.
    ASSERT_TRUE(WaitUntil([&] { return path->painterPath().elementCount() >= 2; }, 30000));
    // The wait above ensures at least two elements here. With an empty path the loop would find no
    // deviation and the check would pass without testing anything.
    const QPainterPath& drawn = path->painterPath();
    double worst = 0;
    for (int i = 0; i < drawn.elementCount(); ++i)
        worst = std::max(worst, std::fabs(drawn.elementAt(i).y - flat));
    EXPECT_LT(worst, 0.5) << "the curve strays " << worst << " pixels from the 0 dB line";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("GEQForm-Flat")).isEmpty());
}

// A compressor switched In with no signal draws no gain reduction in its history: the unit's
// meters read nothing offline, and their off value was drawn as a reduction past the graph's
// bottom, the history solid red.
TEST_F(MeterPages, ACompressorWithNoSignalDrawsNoReduction)
{
    QObject* input = mManager->inputChannelBackendsNoRHS().value(0);
    ASSERT_NE(input, nullptr);
    auto* compressor = qobject_cast<cCompressorBackend*>(input->property("compressorBackend").value<QObject*>());
    ASSERT_NE(compressor, nullptr);
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("compressor"), compressor);
    ASSERT_NO_FATAL_FAILURE(
        LoadHost("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                 "Window {\n  width: 1024; height: 600; visible: true; color: \"black\"\n"
                 "  CompressorForm { objectName: \"page\"; backend: compressor; anchors.fill: parent }\n}\n"));
    QQuickItem* in = FindItem(mWindow->contentItem(), QStringLiteral("CompressorIn"));
    ASSERT_NE(in, nullptr);
    // toggle changes the button but isn't a user's action, so toggled is emitted as well. A
    // compressor already In is left alone, since toggling would switch it out.
    if (!in->property("checked").toBool()) {
        QMetaObject::invokeMethod(in, "toggle");
        QMetaObject::invokeMethod(in, "toggled");
    }
    // In is the opposite of bypass: the wait ends when the bypass driver reads false.
    ASSERT_TRUE(WaitUntil([&] { return !compressor->bypassDriver()->value(); }, 30000));
    cHistoryMeterDriver* history = compressor->meterGRDriver();
    ASSERT_NE(history, nullptr);
    // The unit's meters arrive while the graph shows.
    ASSERT_TRUE(WaitUntil([&] { return !history->History().empty(); }, 30000));
    ASSERT_TRUE(WaitForFrame(mWindow));
    const QPainterPath& drawn = history->path()->painterPath();
    // y grows downwards from 0 dB at the top of the graph, so a reduction has a positive y. Half a
    // pixel is allowed for rounding.
    for (int i = 0; i < drawn.elementCount(); ++i)
        EXPECT_LE(drawn.elementAt(i).y, 0.5)
            << "a reduction drawn at point " << i << " of samples " << history->History().front();
    QQuickItem* graph = FindItem(mWindow->contentItem(), QStringLiteral("CompressorHistory"));
    ASSERT_NE(graph, nullptr);
    const QImage shown = GrabWindow(mWindow);
    ASSERT_FALSE(shown.isNull());
    // The graph's rectangle in window coordinates, used to address pixels of the grabbed window.
    // The loops stay 2 pixels inside it to keep clear of the edges.
    const QRectF area = graph->mapRectToScene(QRectF(0, 0, graph->width(), graph->height()));
    int red = 0;
    for (int y = int(area.top()) + 2; y < int(area.bottom()) - 2; ++y)
        for (int x = int(area.left()) + 2; x < int(area.right()) - 2; ++x) {
            const QRgb pixel = shown.pixel(x, y);
            // Counts only strong red: a pixel of 255, 0, 0 counts, while a dark or mixed colour
            // such as 128, 0, 0 doesn't. The window's black background never does.
            red += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60 ? 1 : 0;
        }
    EXPECT_EQ(red, 0) << "the history is filled";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("CompressorForm-NoSignal")).isEmpty());
}

/// The offline unit's crossover frequency n of zone 1.
UWORD UnitCrossoverFrequency(int n)
{
    // n counts from 1, as in the driver calls below. The unit's object is read under the poll
    // lock, and a missing one gives 0, which none of the awaited frequencies equals.
    cPollLockGuard lock;
    auto* unit = dynamic_cast<cXOverIntermediate*>(
        gRegistryRouter->GetObject(gRegistryRouter->GetHandle("XOver 01 - Intermediate")));
    return unit ? unit->GetFrequency(UBYTE(n)) : UWORD(0);
}

TEST_F(MeterPages, CrossoverGraphHandleMovesTheUnitsFrequency)
{
    auto* zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0));
    auto* graph = qobject_cast<cXOverGraphBackend*>(mManager->xoverGraphBackend());
    ASSERT_TRUE(zone && graph);
    // Four zones, the first with three crossover ways.
    QList<int> ways;
    QList<bool> pairs;
    for (int z = 0; z < 16; ++z) {
        // Only zone 1 has crossover ways; the others get 0, and no zones are paired.
        ways.append(z == 0 ? 3 : 0);
        if (z % 2)
            pairs.append(false);
    }
    mManager->setZonesConfig(4, pairs, ways);
    // The driver for frequency 3 may be null until the zone has three ways, so it is tested before
    // use, here and in the failure message.
    ASSERT_TRUE(WaitUntil([&] {
        return zone->numberOfXOvers() == 3 && zone->xoverFreqNDriver(3) && zone->xoverFreqNDriver(3)->answered();
    })) << zone->numberOfXOvers()
        << " " << (zone->xoverFreqNDriver(3) ? zone->xoverFreqNDriver(3)->answered() : false);
    ASSERT_NO_FATAL_FAILURE(
        LoadHost("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                 "Window {\n  width: 900; height: 500; visible: true\n"
                 "  ZoneCrossover { objectName: \"page\"; backend: systemManager.zoneChannelBackend(0);"
                 " graphBackend: systemManager.xoverGraphBackend; anchors.fill: parent }\n}\n"));
    // The graph's backend belongs to the manager, not to the page, so the test waits until it has
    // taken up this zone and its three ways.
    ASSERT_TRUE(WaitUntil([&] { return graph->numberOfXOvers() == 3 && graph->Zone() == 0; }));
    QQuickItem* content = mWindow->contentItem();
    for (const char* line : {"xoverLine0", "xoverLine1", "xoverLine2"})
        EXPECT_EQ(CountNamed(content, QString::fromLatin1(line)), 1) << line;
    EXPECT_EQ(CountNamed(content, QStringLiteral("xoverLine3")), 0);
    // Handle n lies between two neighbouring ways and moves frequency n + 1, so three ways have
    // two handles.
    EXPECT_EQ(CountNamed(content, QStringLiteral("xoverHandle0")), 1);
    EXPECT_EQ(CountNamed(content, QStringLiteral("xoverHandle1")), 1);
    EXPECT_EQ(CountNamed(content, QStringLiteral("xoverHandle2")), 0) << "a fourth way's handle";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("XOverGraph")).isEmpty());

    // The handle of frequency 1 (between ways 1 and 2) dragged to x 700: the unit takes the code
    // there; frequency 2, now below it, is raised with it; the top frequency stays.
    QQuickItem* handle = FindItem(content, QStringLiteral("xoverHandle0"));
    ASSERT_NE(handle, nullptr);
    // Codes 10699 to 56621 span 750 pixels. At x 700 that is 10699 + 700 * 45922 / 750 = 53559.5,
    // rounded to 53560.
    const int target = int(std::lround(10699 + 700.0 * (56621 - 10699) / 750));
    // Read before the drag to compare with afterwards. The two assertions below make the case
    // valid: frequency 2 has to start below the target to be pushed up, and the top one above it
    // to stay put.
    const int top = zone->xoverFreqNDriver(3)->valueUWORD();
    ASSERT_LT(zone->xoverFreqNDriver(2)->valueUWORD(), target);
    ASSERT_GT(top, target);
    ASSERT_TRUE(QMetaObject::invokeMethod(handle, "dragTo", Q_ARG(QVariant, 700.0)));
    ASSERT_TRUE(WaitUntil([&] { return UnitCrossoverFrequency(1) == target && UnitCrossoverFrequency(2) == target; }))
        << UnitCrossoverFrequency(1) << " " << UnitCrossoverFrequency(2);
    EXPECT_EQ(UnitCrossoverFrequency(3), top);
    // One code is 750 / 45922 = 0.016 pixels, so rounding to a whole code moves the handle by far
    // less than the 0.05 allowed.
    ASSERT_TRUE(WaitUntil([&] { return std::abs(handle->x() + handle->width() / 2 - 700.0) < 0.05; }))
        << "the handle follows the graph's rebuild";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("XOverGraphDragged")).isEmpty());

    // The pointer over a way's row asks to monitor that way.
    QObject* page = mRoot->findChild<QObject*>(QStringLiteral("page"));
    ASSERT_NE(page, nullptr);
    // The signal is declared in QML and has no C++ member to point to, so the spy takes it by its
    // text signature.
    QSignalSpy wayMonitor(page, SIGNAL(wayMonitorRequested(int)));
    QQuickItem* row = FindItem(content, QStringLiteral("way1"));
    ASSERT_NE(row, nullptr);
    // The move is given in window coordinates, so the row's centre is mapped there first.
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseMove(mWindow, centre.toPoint());
    ASSERT_TRUE(WaitUntil([&] { return wayMonitor.count() >= 1; }));
    EXPECT_EQ(wayMonitor.last().at(0).toInt(), 1);
}

/// The strip of input or zone channel on the page, shown.
QQuickItem* StripOf(QQuickItem* content, const char* type, int channel)
{
    // Strips of one type share an object name; the backend's channelNumber, counted from 0, tells
    // them apart. A strip of another channel doesn't end the search.
    if (content->objectName() == QLatin1String(type)) {
        auto* backend = content->property("backend").value<QObject*>();
        if (backend && backend->property("channelNumber").toInt() == channel)
            return content;
    }
    for (QQuickItem* child : content->childItems())
        if (QQuickItem* found = StripOf(child, type, channel))
            return found;
    return nullptr;
}

/// The pointer moved onto the centre of item.
void PointAt(QQuickWindow* window, QQuickItem* item)
{
    // Mapped to window coordinates at the moment of the call, so the item must already have its
    // final place and size.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(window, centre.toPoint());
    QCoreApplication::processEvents();
}

TEST_F(MeterPages, PointerOverABlockMonitorsThePointAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadHost("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                 "Window {\n  width: 1300; height: 900; visible: true\n"
                 "  ChannelsPage { objectName: \"page\"; manager: systemManager; anchors.fill: parent }\n}\n"));
    QQuickItem* content = mWindow->contentItem();
    // The strip may not exist as soon as the window is exposed, so the test polls until it does.
    ASSERT_TRUE(WaitUntil([&] { return StripOf(content, "InputStrip", 0) != nullptr; }));
    QQuickItem* input = StripOf(content, "InputStrip", 0);
    struct sCase
    {
        const char* button;
        const char* text;
    };
    // Each text differs from the one before it, so a point left over from the previous case can't
    // satisfy the wait. The fader is the exception to the rule: it gives the point before it.
    const sCase cases[] = {
        {"peqButton", "Post PEQ"}, {"trimSlider", "Post Trim"}, {"fader", "Pre Fader"}, {"delayButton", "Post Delay"}};
    for (const sCase& c : cases) {
        QQuickItem* button = FindItem(input, QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        PointAt(mWindow, button);
        ASSERT_TRUE(WaitUntil([&] { return mManager->monitorPointInfo().endsWith(QLatin1String(c.text)); }))
            << c.button << ": " << mManager->monitorPointInfo().toStdString() << " enabled " << button->isEnabled()
            << " at " << button->mapToScene(QPointF(0, 0)).y() << " height " << button->height();
        EXPECT_TRUE(mManager->monitorPointInfo().startsWith(QLatin1String("I/P1"))) << c.button;
    }

    // A block's page monitors the point after its block while the pointer is over it.
    QQuickItem* gate = FindItem(input, QStringLiteral("gateButton"));
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(gate, "clicked"));
    // Set inside the wait's lambda, which captures it by reference, and used after the wait has
    // succeeded.
    QQuickItem* loader = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        auto* popup = mRoot->findChild<QObject*>(QStringLiteral("dynamicsPopup"));
        auto* popupContent = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
        loader = popupContent ? FindItem(popupContent, QStringLiteral("dynamicsFormLoader")) : nullptr;
        // An unsized loader or a popup still opening would give a centre that isn't where the form
        // ends up, and the pointer would miss it.
        return loader && loader->width() > 0 && popup->property("opened").toBool();
    }));
    PointAt(mWindow, loader);
    // The last case above left Post Delay, so Post Gate can only come from the pointer over the
    // form or the gate's own button.
    ASSERT_TRUE(WaitUntil([&] { return mManager->monitorPointInfo().endsWith(QLatin1String("Post Gate")); }))
        << mManager->monitorPointInfo().toStdString();
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ChannelsPageMonitorGate")).isEmpty());
}

} // namespace

} // namespace MeterPagesTest
