// The Channels page headless against input strips of a small unit (stand-ins for the unit's
// objects): one strip per shown input, a stereo pair as one, each strip's controls bound to its
// drivers both ways, the Gate and Comp buttons opening their blocks' pages, the blocks' gain
// reduction on the strip, and the bank moved by the wheel. Any QML warning fails the test; the
// page is saved as a screenshot.
#include "tests/SystemManager/StripPageSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Dynamics/CompressorBackend.h"
#include "SystemManager/Dynamics/LimiterBackend.h"
#include "SystemManager/PEQ/GEQFormBackend.h"
#include "SystemManager/PEQ/PEQBandDriverInterface.h"
#include "SystemManager/SourceSelectorBackend.h"
#include "SystemManager/Dynamics/GateBackend.h"
#include "SystemManager/CrosspointBackends.h"
#include "SystemManager/GroupBackend.h"
#include "SystemManager/ParamHub.h"
#include "SystemManager/ParamHubDrivers.h"

#include <QtGui/QWheelEvent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

QByteArray Host(int width, int height)
{
    return HostWindow(width, height,
                      "  property alias page: page\n"
                      "  ChannelsPage { id: page; anchors.fill: parent; manager: systemManager }\n");
}

class ChannelsPage : public cStripPageFixture
{
protected:
    /// Shows the page in a window of that size; null when it does not load.
    QQuickWindow* Show(int width, int height)
    {
        return Load(Host(width, height), QStringLiteral("systemManager"), mManager.get());
    }
    QObject* PageObject(const char* name) { return mRoot->findChild<QObject*>(QLatin1String(name)); }

    /// The strip of a backend on the page.
    QQuickItem* StripOf(const cInputChannelBackend& backend)
    {
        for (QQuickItem* strip : FindItems(Page(), QStringLiteral("InputStrip")))
            if (strip->property("backend").value<QObject*>() == &backend)
                return strip;
        return nullptr;
    }
    /// The zone strip of a backend on the page.
    QQuickItem* ZoneStripOf(const cZoneChannelBackend& backend)
    {
        // Strips of a bank rebuilt meanwhile go with the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QQuickItem* strip : FindItems(Page(), QStringLiteral("ZoneStrip")))
            if (strip->property("backend").value<QObject*>() == &backend)
                return strip;
        return nullptr;
    }
    /// Zones 1/2 a stereo pair of two ways, zone 3 alone without crossover: two zone strips.
    void MakeZones()
    {
        mManager->setZonesConfig(3, {true, false, false, false}, {2, 2, 0, 0, 0, 0, 0, 0});
        Settle();
        MakeZoneStrips();
        Zone(0).setName(QStringLiteral("Hall"));
        Zone(2).setName(QStringLiteral("Foyer"));
        Settle();
    }
    QQuickItem* Page() { return mRoot->property("page").value<QQuickItem*>(); }
    static QQuickItem* In(QQuickItem* strip, const char* name)
    {
        const QList<QQuickItem*> found = FindItems(strip, QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(ChannelsPage, ShowsAStripPerInputBoundToItsDrivers)
{
    Strip(0).setName(QStringLiteral("Lectern"));
    Strip(0).setColourIndex(4);
    Strip(2).SetSource({AUDIO_SOURCE_LOCAL_INPUT, 2});
    Strip(3).SetSource({AUDIO_SOURCE_PLAYBACK, 0});
    Settle();

    QQuickWindow* window = Show(820, 640);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();

    // Inputs 1 and 2 are a stereo pair: one strip for both.
    EXPECT_EQ(FindItems(Page(), QStringLiteral("strips")).first()->property("count").toInt(), kInputs - 1);
    QQuickItem* pair = StripOf(Strip(0));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(StripOf(Strip(1)), nullptr);
    EXPECT_EQ(In(pair, "nameLabel")->property("text").toString(), QStringLiteral("1/2: Lectern"));
    EXPECT_EQ(In(pair, "nameBox")->property("color").value<QColor>(), mManager->colourForIndex(4));
    EXPECT_TRUE(In(pair, "stereoImage")->isVisible());
    EXPECT_TRUE(Strip(0).LinksCreated()) << "a shown strip links";

    QQuickItem* mic = StripOf(Strip(2));
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(In(mic, "sourceLabel")->property("text").toString(), QStringLiteral("Local Input 3"));
    EXPECT_TRUE(In(mic, "micPre")->isEnabled());
    EXPECT_FALSE(In(mic, "stereoImage")->isVisible());
    EXPECT_FALSE(In(StripOf(Strip(3)), "micPre")->isEnabled()) << "playback has no mic pre";
    for (const char* control : {"trimSlider", "polarityButton", "peqButton", "gateButton", "gateReductionMeter",
                                "compressorButton", "compressorReductionMeter", "compressorOverview", "delayButton",
                                "delayLabel", "directOutSlider", "fader", "meter", "muteButton"})
        EXPECT_NE(In(mic, control), nullptr) << control;
    SaveScreenshot(window, QStringLiteral("ChannelsPage"));

    // The page writes the drivers: the 48 V of input 3 reaches the unit's third analogue input,
    // the mute the mixer hub's driver.
    QQuickItem* phantom = In(mic, "phantomButton");
    phantom->setProperty("checked", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(phantom, "toggled"));
    QQuickItem* mute = In(mic, "muteButton");
    mute->setProperty("checked", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(mute, "toggled"));
    Settle();
    EXPECT_EQ(Last("Unit Analogue Input, Number 03", 4099), std::vector<UBYTE>{1});
    EXPECT_TRUE(qobject_cast<cParamHubBoolDriver*>(Strip(2).muteSwitchDriver())->value());

    // And shows what the drivers report.
    qobject_cast<cQtSignalSlotContinuousControllerDriver*>(Strip(2).trimDriver())->SetNetworkValue(0x9000);
    QCoreApplication::processEvents();
    EXPECT_EQ(In(mic, "trimSlider")->property("value").toInt(), 0x9000);
}

// A strip's Gate and Comp buttons open that block's page over the bank, bound to the strip's own
// block (a stereo pair's strip to its left input's); the page's side-chain source opens its popup.
TEST_F(ChannelsPage, GateAndCompButtonsOpenTheStripsBlockPages)
{
    for (const auto& name : {std::make_pair(0, "Choir"), std::make_pair(2, "Pulpit"), std::make_pair(5, "Organ")})
        Strip(name.first).setName(QLatin1String(name.second));
    Settle();
    QQuickWindow* window = Show(1024, 740);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    ASSERT_NE(popup, nullptr);
    QObject* loader = PageObject("dynamicsFormLoader");
    ASSERT_NE(loader, nullptr);

    struct sCase
    {
        int mInput;
        const char* mButton;
        const char* mForm;
        const char* mTitle;
    };
    const sCase cases[] = {
        {2, "gateButton", "GateForm", "3: Pulpit - Gate"},
        {2, "compressorButton", "CompressorForm", "3: Pulpit - Compressor"},
        {0, "gateButton", "GateForm", "1/2: Choir - Gate"},
        {5, "compressorButton", "CompressorForm", "6: Organ - Compressor"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.mButton) + " of input " + std::to_string(c.mInput + 1));
        QObject* block = std::string(c.mForm) == "GateForm" ? static_cast<QObject*>(Strip(c.mInput).GateBackend())
                                                             : Strip(c.mInput).CompressorBackend();
        QQuickItem* button = In(StripOf(Strip(c.mInput)), c.mButton);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
        ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
        auto* form = loader->property("item").value<QObject*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), QLatin1String(c.mForm));
        EXPECT_EQ(form->property("backend").value<QObject*>(), block);
        EXPECT_EQ(PageObject("dynamicsTitle")->property("text").toString(), QLatin1String(c.mTitle));
        SaveScreenshot(window, QStringLiteral("ChannelsPage-") + QLatin1String(c.mForm));

        QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
        ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
        EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr) << "the page goes when it closes";
    }

    // The page's side-chain source button opens the source popup with the block's choices.
    QMetaObject::invokeMethod(In(StripOf(Strip(2)), "compressorButton"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* form = loader->property("item").value<QObject*>();
    ASSERT_NE(form, nullptr);
    QObject* source = form->findChild<QObject*>(QStringLiteral("SideChainSource"));
    ASSERT_NE(source, nullptr);
    QMetaObject::invokeMethod(source, "clicked");
    QObject* sources = PageObject("sideChainPopup");
    ASSERT_NE(sources, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return sources->property("opened").toBool(); }));
    QObject* model = sources->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("title").toString(), QStringLiteral("Side Chain Source for Input 3 Compressor"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-SideChainSource"));
    QMetaObject::invokeMethod(sources, "close");
    ASSERT_TRUE(WaitUntil([&] { return !sources->property("visible").toBool(); }));
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
}

// Each strip shows its own gate's and compressor's gain reduction from the metering repeater, grey
// while the block is out; its meters are linked only while the page is shown.
TEST_F(ChannelsPage, StripsShowTheirBlocksGainReduction)
{
    QQuickWindow* window = Show(1024, 740);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    // The stand-ins lack most of the strips' blocks, whose links would hold the builder's queue,
    // the meters' links behind them; they go, and the meters link again when the page shows again.
    Settle();
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
    Page()->setVisible(false);
    Settle();
    Page()->setVisible(true);
    Settle();

    struct sCase
    {
        const char* mMeter;
        UWORD mRepeaterBase;
        std::function<cParamHubBoolDriver*(cInputChannelBackend&)> mBypass;
    };
    const sCase cases[] = {
        {"gateReductionMeter", 4552, [](cInputChannelBackend& strip) { return strip.GateBackend()->bypassDriver(); }},
        {"compressorReductionMeter", 4616,
         [](cInputChannelBackend& strip) { return strip.CompressorBackend()->bypassDriver(); }},
    };
    const int input = 4;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mMeter);
        QQuickItem* meter = In(StripOf(Strip(input)), c.mMeter);
        QQuickItem* neighbour = In(StripOf(Strip(input + 1)), c.mMeter);
        ASSERT_NE(meter, nullptr);
        ASSERT_NE(neighbour, nullptr);
        QQuickItem* level = In(meter, "MeterLevel");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->height(), 0.0) << "no reduction before the unit reports one";

        // 10 dB of a 25 dB scale, hanging from the top.
        const SWORD reduction = -10 * 256;
        Unit("SM Meter Repeater")
            .Change(UWORD(c.mRepeaterBase + input),
                    {UBYTE(UWORD(reduction) >> 8), UBYTE(reduction), UBYTE(UWORD(reduction) >> 8), UBYTE(reduction)});
        Settle();
        ASSERT_TRUE(WaitUntil([&] { return level->height() > 0; }));
        EXPECT_NEAR(level->height() / (meter->height() - 2), 10.0 / 25.0, 0.01);
        EXPECT_EQ(In(neighbour, "MeterLevel")->height(), 0.0) << "the next strip's block reduces nothing";

        c.mBypass(Strip(input))->setValueFromHub(false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(meter->property("greyed").toBool());
        c.mBypass(Strip(input))->setValueFromHub(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(meter->property("greyed").toBool());
    }
    SaveScreenshot(window, QStringLiteral("ChannelsPage-GainReduction"));

    // A page not shown has no meter subscription on the unit; shown again, values arrive.
    const auto subscribers = [&] {
        cPollLockGuard lock;
        int count = 0;
        for (const sCase& c : cases)
            count += Unit("SM Meter Repeater").GetNumberOfInformListItems(UWORD(c.mRepeaterBase + input));
        return count + Unit("SM Meter Repeater").GetNumberOfInformListItems(UWORD(4680 + input));
    };
    EXPECT_EQ(subscribers(), 3) << "gate, compressor and fader meters while shown";
    Page()->setVisible(false);
    Settle();
    EXPECT_EQ(subscribers(), 0);
    Page()->setVisible(true);
    Settle();
    EXPECT_EQ(subscribers(), 3);
    QQuickItem* level = In(In(StripOf(Strip(input)), "gateReductionMeter"), "MeterLevel");
    const SWORD reduction = -20 * 256;
    Unit("SM Meter Repeater")
        .Change(UWORD(4552 + input),
                {UBYTE(UWORD(reduction) >> 8), UBYTE(reduction), UBYTE(UWORD(reduction) >> 8), UBYTE(reduction)});
    Settle();
    EXPECT_TRUE(WaitUntil([&] { return level->height() > 0.7 * (level->parentItem()->height() - 2); }))
        << "20 dB of 25 shown";
}

// A bank wider than the page shows its scroll bar at rest, and the mouse's vertical wheel moves it
// a strip per notch (as the sideways wheel does), never past either end.
TEST_F(ChannelsPage, TheWheelMovesTheBankAndItsScrollBarShows)
{
    QQuickWindow* window = Show(420, 640);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* strips = PageObject("strips");
    ASSERT_NE(strips, nullptr);
    QObject* bar = PageObject("stripScrollBar");
    ASSERT_NE(bar, nullptr);
    auto* handle = bar->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return handle->isVisible() && handle->opacity() > 0.5; }))
        << "the scroll bar shows before anything moves";
    EXPECT_GT(handle->width(), 0.0);

    const auto contentX = [&] { return strips->property("contentX").toReal(); };
    const qreal start = contentX();
    const qreal step = StripOf(Strip(2))->width() + 2;
    const qreal end = strips->property("originX").toReal() + strips->property("contentWidth").toReal() -
                      strips->property("width").toReal();
    ASSERT_GT(end, start + 2 * step) << "the bank is wider than the page";

    const auto wheel = [&](QPoint angle) {
        const QPointF at(200, 300);
        QWheelEvent event(at, window->mapToGlobal(at.toPoint()), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
        QCoreApplication::processEvents();
    };
    struct sCase
    {
        QPoint mAngle;
        qreal mSteps; // from the start
    };
    const sCase moves[] = {
        {{0, -120}, 1}, // wheel down: the bank moves on
        {{0, -240}, 3},
        {{0, 120}, 2},  // wheel up: back
        {{-120, 0}, 3}, // the sideways wheel alike
    };
    for (const sCase& c : moves) {
        wheel(c.mAngle);
        EXPECT_NEAR(contentX(), start + c.mSteps * step, 1.0) << c.mAngle.x() << "," << c.mAngle.y();
    }
    SaveScreenshot(window, QStringLiteral("ChannelsPage-Scrolled"));
    wheel({0, -120 * 40});
    EXPECT_NEAR(contentX(), end, 0.5) << "stops at the last strip";
    wheel({0, 120 * 40});
    EXPECT_NEAR(contentX(), start, 0.5) << "stops at the first strip";
}

// The zones in use follow the inputs, a stereo pair of zones as one strip, each bound to its
// drivers; the source selector's button stays off until the selector is linked to the unit.
TEST_F(ChannelsPage, ZoneStripsFollowTheInputStrips)
{
    MakeZones();
    QQuickWindow* window = Show(1600, 740);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();

    EXPECT_EQ(FindItems(Page(), QStringLiteral("strips")).first()->property("count").toInt(), kInputs - 1 + 2);
    QQuickItem* pair = ZoneStripOf(Zone(0));
    QQuickItem* single = ZoneStripOf(Zone(2));
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(ZoneStripOf(Zone(1)), nullptr) << "the right half shows in its left's strip";
    EXPECT_EQ(ZoneStripOf(Zone(3)), nullptr) << "zones 4 to 8 are not in use";
    int zoneStrips = 0;
    for (QQuickItem* strip : FindItems(Page(), QStringLiteral("ZoneStrip")))
        zoneStrips += strip->property("backend").value<QObject*>() ? 1 : 0;
    EXPECT_EQ(zoneStrips, 2);

    struct sCase
    {
        QQuickItem* mStrip;
        const char* mName;
        const char* mXOver;
        bool mBalance;
        int mMeters;
    };
    const sCase cases[] = {
        {pair, "1/2: Hall", "X-Over 2-Way", true, 2},
        {single, "3: Foyer", "X-Over", false, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(In(c.mStrip, "nameLabel")->property("text").toString(), QLatin1String(c.mName));
        EXPECT_EQ(In(c.mStrip, "xoverButton")->property("text").toString(), QLatin1String(c.mXOver));
        EXPECT_EQ(In(c.mStrip, "balance")->isVisible(), c.mBalance);
        EXPECT_EQ(In(c.mStrip, "rhsMeter") != nullptr, c.mMeters == 2);
        EXPECT_FALSE(In(c.mStrip, "sourceSelectButton")->isEnabled()) << "no selector page before its links";
        for (const char* control : {"peqButton", "peqInButton", "compressorButton", "compressorReductionMeter",
                                    "geqButton", "limiterButton", "ambientButton", "delayButton", "fader", "meter",
                                    "muteButton", "nameField", "colourBox"})
            EXPECT_NE(In(c.mStrip, control), nullptr) << control;
    }
    EXPECT_TRUE(Zone(0).LinksRequested()) << "a shown strip links";
    SaveScreenshot(window, QStringLiteral("ChannelsPage-Zones"));

    // The page writes the drivers and the zone's name and colour.
    QQuickItem* mute = In(single, "muteButton");
    mute->setProperty("checked", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(mute, "toggled"));
    QQuickItem* name = In(single, "nameField");
    name->setProperty("text", QStringLiteral("Lobby"));
    ASSERT_TRUE(QMetaObject::invokeMethod(name, "editingFinished"));
    QQuickItem* colour = In(pair, "colourBox");
    colour->setProperty("value", 5);
    ASSERT_TRUE(QMetaObject::invokeMethod(colour, "valueModified"));
    Settle();
    EXPECT_TRUE(Zone(2).muteSwitchDriver()->value());
    EXPECT_EQ(Zone(2).name(), QStringLiteral("Lobby"));
    EXPECT_EQ(In(single, "nameLabel")->property("text").toString(), QStringLiteral("3: Lobby"));
    EXPECT_EQ(Zone(0).colourIndex(), 5);
    EXPECT_EQ(In(pair, "nameBox")->property("color").value<QColor>(), mManager->colourForIndex(5));

    // And shows what the drivers report.
    Zone(0).faderDriver()->setValueFromHub(0x8000);
    Zone(0).faderDriver()->SetAnswered(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(In(pair, "fader")->isEnabled());
    EXPECT_EQ(In(pair, "fader")->property("value").toInt(), 0x8000);

    // Linked to the unit's controller, the selector offers its page.
    Zone(2).sourceSelector()->LinkToUnit();
    QCoreApplication::processEvents();
    EXPECT_TRUE(In(single, "sourceSelectButton")->isEnabled());
    EXPECT_FALSE(In(pair, "sourceSelectButton")->isEnabled());
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// Each block button of a zone strip opens that block's page over the bank, bound to the zone's
// own block, and titled with the zone's name.
TEST_F(ChannelsPage, ZoneStripButtonsOpenTheZonesPages)
{
    MakeZones();
    QQuickWindow* window = Show(1600, 760);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    QObject* loader = PageObject("dynamicsFormLoader");
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(loader, nullptr);

    struct sCase
    {
        int mZone;
        const char* mButton;
        const char* mForm;
        QObject* mBackend;
        const char* mTitle;
    };
    const sCase cases[] = {
        {0, "peqButton", "ZonePEQ", Zone(0).bandDriverInterface(), "1/2: Hall - PEQ"},
        {0, "xoverButton", "ZoneCrossover", &Zone(0), "1/2: Hall - Crossover"},
        {2, "compressorButton", "CompressorForm", Zone(2).compressorBackend(), "3: Foyer - Compressor"},
        {2, "geqButton", "GEQForm", Zone(2).geqFormBackend(), "3: Foyer - GEQ"},
        {0, "limiterButton", "LimiterForm", Zone(0).limiterBackend(), "1/2: Hall - Limiter"},
        {2, "ambientButton", "AmbientCompensation", Zone(2).ambientCompensatorBackend(),
         "3: Foyer - Ambient Compensation"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mForm);
        QQuickItem* button = In(ZoneStripOf(Zone(c.mZone)), c.mButton);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
        ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
        auto* form = loader->property("item").value<QObject*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), QLatin1String(c.mForm));
        EXPECT_EQ(form->property("backend").value<QObject*>(), c.mBackend);
        EXPECT_EQ(PageObject("dynamicsTitle")->property("text").toString(), QLatin1String(c.mTitle));
        SaveScreenshot(window, QStringLiteral("ChannelsPage-Zone-") + QLatin1String(c.mForm));
        QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
        ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
    }
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// The crossover page: the ways, each way's slope lists from the backend ("None" only for the
// first way's lower and the top way's higher slope), a slope picked reaching the slope driver, the
// way delays, and the number of ways asked of the unit and shown when it comes back.
TEST_F(ChannelsPage, TheCrossoverPageEditsTheZonesWays)
{
    MakeZones();
    QQuickWindow* window = Show(1600, 760);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    QObject* loader = PageObject("dynamicsFormLoader");
    ASSERT_TRUE(QMetaObject::invokeMethod(In(ZoneStripOf(Zone(0)), "xoverButton"), "clicked"));
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* page = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(page, nullptr);
    const auto control = [&](const QString& name) {
        const QList<QQuickItem*> found = FindItems(page, name);
        return found.isEmpty() ? nullptr : found.first();
    };
    ASSERT_NE(control("waysBox"), nullptr);
    EXPECT_EQ(control("waysBox")->property("currentIndex").toInt(), 2);

    struct sSlopeCase
    {
        const char* mCombo;
        int mCount;
        const char* mFirst;
    };
    const sSlopeCase lists[] = {
        {"lowerSlope0", 8, "None"},   {"higherSlope0", 7, "Butt 12"},
        {"lowerSlope1", 7, "Butt 12"}, {"higherSlope1", 8, "None"},
    };
    for (const sSlopeCase& c : lists) {
        QQuickItem* combo = control(QLatin1String(c.mCombo));
        ASSERT_NE(combo, nullptr) << c.mCombo;
        EXPECT_EQ(combo->property("count").toInt(), c.mCount) << c.mCombo;
        QString first;
        QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, first), Q_ARG(int, 0));
        EXPECT_EQ(first, QLatin1String(c.mFirst)) << c.mCombo;
    }
    EXPECT_EQ(control("wayName0")->property("text").toString(), QStringLiteral("Low"));
    EXPECT_EQ(control("wayName1")->property("text").toString(), QStringLiteral("High"));
    EXPECT_EQ(control("wayName2"), nullptr);

    // A slope picked is the unit's code on the slope driver; the page reads it back.
    struct sPick
    {
        const char* mCombo;
        int mIndex;
        int mDriver;
        int mCode;
    };
    const sPick picks[] = {
        {"lowerSlope1", 5, 2, 14}, // L-R 24
        {"lowerSlope0", 0, 0, 0},  // None
        {"higherSlope1", 4, 3, 19}, // Butt 48 after None
        {"higherSlope0", 3, 1, 19}, // Butt 48
    };
    for (const sPick& c : picks) {
        QQuickItem* combo = control(QLatin1String(c.mCombo));
        ASSERT_TRUE(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, c.mIndex)));
        QCoreApplication::processEvents();
        EXPECT_EQ(int(Zone(0).SlopeDriver(c.mDriver)->value()), c.mCode) << c.mCombo;
        EXPECT_EQ(combo->property("currentIndex").toInt(), c.mIndex) << c.mCombo;
    }
    // The lower edge is not in use while way 1's lower slope is None.
    EXPECT_FALSE(control("frequency0")->isEnabled());
    EXPECT_NE(control("wayDelayIn0"), nullptr);
    EXPECT_TRUE(control("wayDelayIn1")->isEnabled()) << "the way delays exist once the zone links";
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZoneCrossover"));

    // One way asked of the unit for the pair; the page follows when the unit has it.
    ASSERT_TRUE(QMetaObject::invokeMethod(control("waysBox"), "activated", Q_ARG(int, 1)));
    Settle();
    ASSERT_TRUE(WaitUntil([&] { return Zone(0).numberOfXOvers() == 1; }));
    EXPECT_EQ(Zone(1).numberOfXOvers(), 1) << "both zones of the pair";
    QCoreApplication::processEvents();
    EXPECT_EQ(control("waysBox")->property("currentIndex").toInt(), 1);
    EXPECT_EQ(control("wayName0")->property("text").toString(), QStringLiteral("1-Way Out"));
    EXPECT_EQ(control("wayName1"), nullptr);
    EXPECT_EQ(control("higherSlope0")->property("count").toInt(), 8) << "way 1 is now the top way";
    QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// Asked for a strip (the main window's jump), the page brings it into view: a zone's strip, the
// pair's strip for its right half, an input's; a zone not in use is not shown.
TEST_F(ChannelsPage, ShowStripBringsTheStripIntoView)
{
    MakeZones();
    QQuickWindow* window = Show(420, 640);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QQuickItem* strips = FindItems(Page(), QStringLiteral("strips")).first();
    const auto inView = [&](QQuickItem* strip) {
        const qreal x = strip->mapToItem(strips, QPointF(0, 0)).x();
        return x >= -0.5 && x + strip->width() <= strips->width() + 0.5;
    };
    struct sCase
    {
        const char* mCall;
        int mIndex;
        bool mShown;
        std::function<QQuickItem*()> mStrip;
    };
    const sCase cases[] = {
        {"showZoneStrip", 2, true, [&] { return ZoneStripOf(Zone(2)); }},
        {"showInputStrip", 0, true, [&] { return StripOf(Strip(0)); }},
        {"showZoneStrip", 1, true, [&] { return ZoneStripOf(Zone(0)); }},
        {"showInputStrip", 5, true, [&] { return StripOf(Strip(5)); }},
        {"showZoneStrip", 5, false, [] { return nullptr; }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.mCall) + " " + std::to_string(c.mIndex));
        QVariant shown;
        ASSERT_TRUE(QMetaObject::invokeMethod(Page(), c.mCall, Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, c.mIndex)));
        EXPECT_EQ(shown.toBool(), c.mShown);
        QCoreApplication::processEvents();
        if (c.mShown) {
            QQuickItem* strip = c.mStrip();
            ASSERT_NE(strip, nullptr);
            EXPECT_TRUE(inView(strip));
        }
    }
    SaveScreenshot(window, QStringLiteral("ChannelsPage-JumpToZone"));
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// The groups follow the zones in the bank; a group's summary shows on its member zone's strip;
// a zone's Routed button shows what feeds it, a crosspoint switched on joining the list.
TEST_F(ChannelsPage, GroupsJoinTheBankAndZonesShowWhatFeedsThem)
{
    MakeZones();
    cUnitObjectGraphTestPeer::MakeGroupHubs(mManager->Graph());
    mManager->CreateCrosspointsAndGroups();
    Settle();
    auto* group = qobject_cast<cGroupBackend*>(mManager->groupBackend(0));
    ASSERT_NE(group, nullptr);
    group->setName(QStringLiteral("Stage"));
    group->muteSwitchDriver()->setValue(true);
    mManager->MixerHub()->BoolDriverForParam(UWORD(0x7AE0 + 32 * 2 + 0), false)->setValueFromHub(true);
    QQuickWindow* window = Show(1600, 740);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();

    EXPECT_EQ(FindItems(Page(), QStringLiteral("strips")).first()->property("count").toInt(), kInputs - 1 + 2 + 32);
    QQuickItem* zone = ZoneStripOf(Zone(2));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(In(zone, "groupSummary")->property("text").toString(),
              QStringLiteral("Control Groups Assigned:\n\nStage: MUTED"));
    auto* bank = qobject_cast<QQuickItem*>(FindItems(Page(), QStringLiteral("strips")).first());
    QMetaObject::invokeMethod(bank, "positionViewAtEnd");
    QCoreApplication::processEvents();
    QQuickItem* last = nullptr;
    for (QQuickItem* strip : FindItems(Page(), QStringLiteral("GroupStrip")))
        if (strip->property("backend").value<QObject*>() == mManager->groupBackend(31))
            last = strip;
    ASSERT_NE(last, nullptr) << "the last group ends the bank";
    EXPECT_EQ(In(last, "nameLabel")->property("text").toString(), QStringLiteral("32: "));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-Groups"));

    QMetaObject::invokeMethod(bank, "positionViewAtBeginning");
    QCoreApplication::processEvents();
    zone = ZoneStripOf(Zone(2));
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(In(zone, "crosspointsButton"), "clicked"));
    QObject* popup = mRoot->findChild<QObject*>(QStringLiteral("crosspointPopup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    QQuickItem* list = FindItem(window->contentItem(), QStringLiteral("crosspointStripList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 0);
    auto* x = qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(2, 3));
    ASSERT_NE(x, nullptr);
    x->assignSwitchDriver()->setValueFromHub(true);
    EXPECT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 1; }));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-Crosspoints"));
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

} // namespace
