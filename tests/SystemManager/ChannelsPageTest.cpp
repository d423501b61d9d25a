// The Channels page headless against input strips of a small unit (stand-ins for the unit's
// objects): one strip per shown input, a stereo pair as one, each strip's controls bound to its
// drivers both ways, the Gate and Comp buttons opening their blocks' pages, the blocks' gain
// reduction on the strip, and the bank moved by the wheel. Any QML warning fails the test; the
// page is saved as a screenshot.
#include "tests/SystemManager/StripPageSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/CopyResetBackend.h"
#include "SystemManager/DirectOutFormBackend.h"
#include "SystemManager/Dynamics/CompressorBackend.h"
#include "SystemManager/Dynamics/GateBackend.h"
#include "SystemManager/ParamHubDrivers.h"
#include "VNNet/Core/VNNetMethods.h"
#include "tests/support/FrameworkSupport.h"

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

// A strip's PEQ and delay have their copy and reset, and so do the gate and compressor pages: Reset
// takes the block of the strip's input to its defaults, the copy buttons open the locations'
// popup of that block and input.
TEST_F(ChannelsPage, CopyAndResetOfAStripsBlocks)
{
    std::unique_ptr<cCopyResetBackend> copyReset;
    std::unique_ptr<vntest::cRecordingNetObject> peq;
    {
        cPollLockGuard lock;
        copyReset.reset(new cCopyResetBackend("SM Copy Reset", *mManager));
        peq = std::make_unique<vntest::cRecordingNetObject>("Parametric EQ, Input Channel 03", 0);
    }
    Strip(2).setName(QStringLiteral("Pulpit"));
    Settle();
    QQuickWindow* window = Show(1024, 740);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    Page()->setProperty("copyReset", QVariant::fromValue<QObject*>(copyReset.get()));

    QObject* popup = PageObject("copyResetPopup");
    ASSERT_NE(popup, nullptr);
    QMetaObject::invokeMethod(In(StripOf(Strip(2)), "copyResetButton"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    EXPECT_EQ(PageObject("copyResetTitle")->property("text").toString(), QStringLiteral("3: Pulpit"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-CopyReset"));
    EXPECT_EQ(PageObject("delayCopyReset")->property("mode").toInt(), int(cCopyResetBackend::CHANNEL_COPY_DELAY));
    QObject* buttons = PageObject("peqCopyReset");
    ASSERT_NE(buttons, nullptr);
    QMetaObject::invokeMethod(buttons->findChild<QObject*>(QStringLiteral("resetButton")), "clicked");
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return peq->CountReceived(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE) == 1; }));

    // Copy To: the popup of input 3's PEQ, its own input not selectable.
    QMetaObject::invokeMethod(buttons->findChild<QObject*>(QStringLiteral("copyToButton")), "clicked");
    QObject* copies = PageObject("copyPopup");
    ASSERT_NE(copies, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return copies->property("opened").toBool(); }));
    auto* model = qobject_cast<cGridSelectionTabsBackend*>(copies->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->title(), QStringLiteral("PEQ Settings: Select locations to copy to"));
    EXPECT_EQ(model->gridType(), cCopyResetBackend::GridType(cCopyResetBackend::CHANNEL_COPY_PEQ, 2, -1, -1,
                                                              mManager->unitNumberOfMixes()));
    EXPECT_FALSE(model->Grids()[0]->Items()[2]->selectable());
    EXPECT_FALSE(popup->property("visible").toBool()) << "the small page gives way to the popup";
    SaveScreenshot(window, QStringLiteral("ChannelsPage-CopyTo"));
    QMetaObject::invokeMethod(copies, "close");
    ASSERT_TRUE(WaitUntil([&] { return !copies->property("visible").toBool(); }));

    // The gate page's Copy From: the gate's popup of the page's input.
    QObject* dynamics = PageObject("dynamicsPopup");
    QMetaObject::invokeMethod(In(StripOf(Strip(2)), "gateButton"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return dynamics->property("opened").toBool(); }));
    QObject* gateButtons = PageObject("dynamicsCopyReset");
    ASSERT_NE(gateButtons, nullptr);
    EXPECT_EQ(gateButtons->property("mode").toInt(), int(cCopyResetBackend::CHANNEL_COPY_GATE));
    QMetaObject::invokeMethod(gateButtons->findChild<QObject*>(QStringLiteral("copyFromButton")), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return copies->property("opened").toBool(); }));
    model = qobject_cast<cGridSelectionTabsBackend*>(copies->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->title(), QStringLiteral("Gate Settings: Select location to copy from"));
    EXPECT_TRUE(model->isSingleSelectionMode());
    SaveScreenshot(window, QStringLiteral("ChannelsPage-GateCopyFrom"));
    QMetaObject::invokeMethod(copies, "close");
    QMetaObject::invokeMethod(dynamics, "close");
    ASSERT_TRUE(WaitUntil([&] { return !dynamics->property("visible").toBool(); }));

    Page()->setProperty("copyReset", QVariant::fromValue<QObject*>(nullptr));
    copyReset.release()->UnregisterAndDeleteLater();
    cPollLockGuard lock;
    peq.reset();
}

// The strip's Direct Out opens the direct outputs' settings: the unit's tap point shown, one chosen
// sent, and fader and mute hidden while the outputs follow everything.
TEST_F(ChannelsPage, DirectOutputsPageSetsTheTapPointAndFollowOptions)
{
    {
        cPollLockGuard lock;
        mUnitObjects["Global Direct Outputs"] = std::make_unique<cUnitStandIn>("Global Direct Outputs", 4);
    }
    auto directOut = std::make_unique<cDirectOutFormBackend>("", nullptr);
    Settle();
    QQuickWindow* window = Show(1024, 740);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    Page()->setProperty("directOut", QVariant::fromValue<QObject*>(directOut.get()));
    QObject* popup = PageObject("directOutPopup");
    ASSERT_NE(popup, nullptr);
    QMetaObject::invokeMethod(In(StripOf(Strip(2)), "directOutButton"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));

    // The unit reports "Post Gate".
    Unit("Global Direct Outputs").Change(4096, {2});
    QObject* source = PageObject("directOutSource");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return source->property("currentText").toString() == QStringLiteral("Post Gate"); }));
    EXPECT_EQ(directOut->sourceIndex(), 1);

    // "Post Delay" chosen on the page goes to the unit as 7.
    source->setProperty("currentIndex", 6);
    QMetaObject::invokeMethod(source, "activated", Q_ARG(int, 6));
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return Last("Global Direct Outputs", 4096) == std::vector<UBYTE>{7}; }));

    QObject* fader = PageObject("directOutFollowFader");
    QObject* mute = PageObject("directOutFollowMute");
    ASSERT_TRUE(fader && mute);
    EXPECT_TRUE(fader->property("visible").toBool());
    Unit("Global Direct Outputs").Change(4099, {1});
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return !fader->property("visible").toBool(); }));
    EXPECT_FALSE(mute->property("visible").toBool());
    SaveScreenshot(window, QStringLiteral("ChannelsPage-DirectOutputs"));
    Unit("Global Direct Outputs").Change(4099, {0});
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return fader->property("visible").toBool(); }));
    // The mute choice reaches the unit.
    mute->setProperty("checked", true);
    QMetaObject::invokeMethod(mute, "toggled");
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return Last("Global Direct Outputs", 4098) == std::vector<UBYTE>{1}; }));

    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
    Page()->setProperty("directOut", QVariant::fromValue<QObject*>(nullptr));
    directOut.reset();
    Settle();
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

} // namespace
