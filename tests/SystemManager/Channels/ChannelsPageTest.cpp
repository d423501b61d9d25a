// The Channels page headless against input strips of a small unit (stand-ins for the unit's
// objects): one strip per shown input, a stereo pair as one, each strip's controls bound to its
// drivers both ways, the Gate and Comp buttons opening their blocks' pages, the blocks' gain
// reduction on the strip, and the bank moved by the wheel. Any QML warning fails the test; the
// page is saved as a screenshot.
#include "tests/SystemManager/Channels/StripPageSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"
#include "SystemManager/Channels/CopyResetBackend.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/DirectOutFormBackend.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Library/LibraryEntryType.h"
#include "SystemManager/Library/LibraryManager.h"
#include "SystemManager/Processing/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"
#include "SystemManager/Processing/EQ/GEQFormBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"
#include "VNNet/Core/SyscallInterface.h"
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

namespace ChannelsPageTest {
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
    /// Clicks button and answers the model of the grid popup it opens; null, with a failure, when
    /// none opens.
    static QObject* OpenGridPopup(QObject* grid, QObject* button)
    {
        if (!QMetaObject::invokeMethod(button, "clicked") ||
            !WaitUntil([&] { return grid->property("opened").toBool(); })) {
            ADD_FAILURE() << "no popup from " << button->objectName().toStdString();
            return nullptr;
        }
        return grid->property("model").value<QObject*>();
    }
    static bool CloseGridPopup(QObject* grid)
    {
        QMetaObject::invokeMethod(grid, "close");
        return WaitUntil([&] { return !grid->property("visible").toBool(); });
    }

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
    /// An item shown by a popup of the page (its rows may come from a repeater).
    QObject* InPopup(const char* popup, const char* name)
    {
        auto* content = PageObject(popup)->property("contentItem").value<QQuickItem*>();
        const QList<QQuickItem*> found = content ? FindItems(content, QString::fromLatin1(name)) : QList<QQuickItem*>();
        return found.isEmpty() ? nullptr : found.first();
    }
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

// An input strip's PEQ and Dly buttons open those blocks' pages over the bank, as a zone strip's
// PEQ does, each with its copy and reset; the strip's In buttons switch the blocks in and out, the
// delay page shows and steps the amount in milliseconds and switches the delay in.
TEST_F(ChannelsPage, InputStripPEQAndDelayButtonsOpenTheirPages)
{
    Strip(2).setName(QStringLiteral("Pulpit"));
    Settle();
    QQuickWindow* window = Show(1024, 740);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    QObject* loader = PageObject("dynamicsFormLoader");
    ASSERT_TRUE(popup && loader);
    QQuickItem* strip = StripOf(Strip(2));
    ASSERT_NE(strip, nullptr);

    struct sCase
    {
        const char* mButton;
        const char* mForm;
        QObject* mBackend;
        const char* mTitle;
        int mCopyMode;
    };
    using M = cCopyResetBackend;
    const sCase cases[] = {
        {"peqButton", "ZonePEQ", Strip(2).bandDriverInterface(), "3: Pulpit - PEQ", M::CHANNEL_COPY_PEQ},
        {"delayButton", "DelayForm", &Strip(2), "3: Pulpit - Delay", M::CHANNEL_COPY_DELAY},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mForm);
        QQuickItem* button = In(strip, c.mButton);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_FALSE(button->property("checkable").toBool()) << "it opens the page, the In button switches";
        ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
        ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
        auto* form = loader->property("item").value<QObject*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), QLatin1String(c.mForm));
        EXPECT_EQ(form->property("backend").value<QObject*>(), c.mBackend);
        EXPECT_EQ(PageObject("dynamicsTitle")->property("text").toString(), QLatin1String(c.mTitle));
        QObject* copyReset = PageObject("dynamicsCopyReset");
        ASSERT_NE(copyReset, nullptr);
        EXPECT_TRUE(copyReset->property("visible").toBool());
        EXPECT_EQ(copyReset->property("mode").toInt(), c.mCopyMode);
        EXPECT_EQ(copyReset->property("input").toInt(), 2);
        EXPECT_EQ(copyReset->property("zone").toInt(), -1);

        if (QLatin1String(c.mForm) == QLatin1String("DelayForm")) {
            // 960 samples at 96 kHz; a step up is a millisecond more.
            Strip(2).delayValueDriver()->WriteControllerValue(960);
            QCoreApplication::processEvents();
            auto* amount = form->findChild<QObject*>(QStringLiteral("DelayAmount"));
            ASSERT_NE(amount, nullptr);
            EXPECT_EQ(amount->property("displayText").toString(), QStringLiteral("10.0 ms"));
            ASSERT_TRUE(QMetaObject::invokeMethod(amount, "increase"));
            ASSERT_TRUE(QMetaObject::invokeMethod(amount, "valueModified"));
            EXPECT_EQ(Strip(2).delayValueDriver()->GetNetworkValue(), 1056);
            EXPECT_EQ(amount->property("displayText").toString(), QStringLiteral("11.0 ms"));
            EXPECT_EQ(In(strip, "delayLabel")->property("text").toString(), QStringLiteral("Delay 11.0 ms"));
            auto* in = form->findChild<QObject*>(QStringLiteral("DelayIn"));
            ASSERT_NE(in, nullptr);
            const bool wasIn = !Strip(2).delayBypassDriver()->GetValue();
            in->setProperty("checked", !wasIn);
            ASSERT_TRUE(QMetaObject::invokeMethod(in, "toggled"));
            EXPECT_EQ(Strip(2).delayBypassDriver()->GetValue(), wasIn);
            QCoreApplication::processEvents();
            EXPECT_EQ(In(strip, "delayInButton")->property("checked").toBool(), !wasIn);
        }
        SaveScreenshot(window, QStringLiteral("ChannelsPage-Input-") + QLatin1String(c.mForm));
        QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
        ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
    }

    // The strip's In button switches the EQ in and out without a page.
    QQuickItem* peqIn = In(strip, "peqInButton");
    ASSERT_NE(peqIn, nullptr);
    auto* bypass = Strip(2).bandDriverInterface()->property("bypassDriver").value<QObject*>();
    ASSERT_NE(bypass, nullptr);
    const bool bypassed = bypass->property("value").toBool();
    peqIn->setProperty("checked", bypassed);
    ASSERT_TRUE(QMetaObject::invokeMethod(peqIn, "toggled"));
    EXPECT_EQ(bypass->property("value").toBool(), !bypassed);
    EXPECT_FALSE(popup->property("visible").toBool());
}

// In a 1024 x 768 window (the page below the tab bar and above the logo bar) an input strip of a
// channel in a control group keeps all of itself inside the strip: its group summary, fader level
// and Mute under a fader of at least its least height.
TEST_F(ChannelsPage, AnInputStripInAGroupFitsTheSmallestWindow)
{
    cUnitObjectGraphTestPeer::MakeGroupHubs(mManager->Graph());
    mManager->CreateCrosspointsAndGroups();
    Settle();
    // Inputs 1/2 (a stereo pair, with its stereo image) and 3 (a local input with a preamplifier)
    // are in groups 1 and 2.
    for (int g = 0; g < 2; ++g) {
        auto* group = qobject_cast<cGroupBackend*>(mManager->groupBackend(g));
        ASSERT_NE(group, nullptr);
        group->setName(g == 0 ? QStringLiteral("Stage") : QStringLiteral("Foyer"));
        group->faderDriver()->setValueFromHub(0x7A00);
        for (int input : {0, 2})
            mManager->MixerHub()->BoolDriverForParam(UWORD(0x72E0 + 32 * input + g), false)->setValueFromHub(true);
    }
    Strip(2).SetSource({AUDIO_SOURCE_LOCAL_INPUT, 2});
    Settle();
    constexpr int kTabBar = 40;
    constexpr int kLogoBar = 35;
    QQuickWindow* window = Show(1024, 768 - kTabBar - kLogoBar);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    for (int input : {0, 2}) {
        SCOPED_TRACE(input);
        QQuickItem* strip = StripOf(Strip(input));
        ASSERT_NE(strip, nullptr);
        QQuickItem* summary = In(strip, "groupSummary");
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->isVisible());
        EXPECT_TRUE(summary->property("text").toString().endsWith(QLatin1String("Foyer: -6.0 dB")));
        const double inside = strip->height() - strip->property("bottomPadding").toDouble();
        for (const char* name : {"muteButton", "groupSummary", "faderLabel"}) {
            QQuickItem* item = In(strip, name);
            ASSERT_NE(item, nullptr) << name;
            const double bottom = item->mapToItem(strip, QPointF(0, item->height())).y();
            EXPECT_LE(bottom, inside + 0.5) << name << " ends below the strip";
        }
        EXPECT_GE(In(strip, "fader")->height(), 80.0) << "the strips' least fader height at scale 1";
    }
    SaveScreenshot(window, QStringLiteral("ChannelsPage-InputInAGroup-1024x768"));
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
    QObject* delay = InPopup("copyResetPopup", "delayCopyReset");
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->property("mode").toInt(), int(cCopyResetBackend::CHANNEL_COPY_DELAY));
    QObject* buttons = InPopup("copyResetPopup", "peqCopyReset");
    ASSERT_NE(buttons, nullptr);
    QMetaObject::invokeMethod(buttons->findChild<QObject*>(QStringLiteral("resetButton")), "clicked");
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return peq->CountReceived(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE) == 1;
    }));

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
        return source->property("currentText").toString() == QStringLiteral("Post Gate");
    }));
    EXPECT_EQ(directOut->sourceIndex(), 1);

    // "Post Delay" chosen on the page goes to the unit as 7.
    source->setProperty("currentIndex", 6);
    QMetaObject::invokeMethod(source, "activated", Q_ARG(int, 6));
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return Last("Global Direct Outputs", 4096) == std::vector<UBYTE>{7};
    }));

    QObject* fader = PageObject("directOutFollowFader");
    QObject* mute = PageObject("directOutFollowMute");
    ASSERT_TRUE(fader && mute);
    EXPECT_TRUE(fader->property("visible").toBool());
    Unit("Global Direct Outputs").Change(4099, {1});
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return !fader->property("visible").toBool();
    }));
    EXPECT_FALSE(mute->property("visible").toBool());
    SaveScreenshot(window, QStringLiteral("ChannelsPage-DirectOutputs"));
    Unit("Global Direct Outputs").Change(4099, {0});
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return fader->property("visible").toBool();
    }));
    // The mute choice reaches the unit.
    mute->setProperty("checked", true);
    QMetaObject::invokeMethod(mute, "toggled");
    EXPECT_TRUE(WaitUntil([&] {
        Settle();
        return Last("Global Direct Outputs", 4098) == std::vector<UBYTE>{1};
    }));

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
        EXPECT_TRUE(In(c.mStrip, "sourceSelectButton")->isEnabled()) << "a shown strip links its selector";
        for (const char* control :
             {"peqButton", "peqInButton", "compressorButton", "compressorReductionMeter", "geqButton", "limiterButton",
              "ambientButton", "delayButton", "fader", "meter", "muteButton", "nameField", "colourBox"})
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
    // The colour's steps say what they choose, and show the colour chosen (they were an
    // unlabelled "- 5 +").
    QQuickItem* caption = In(pair, "colourLabel");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->property("text").toString(), QStringLiteral("Colour"));
    EXPECT_GE(caption->width(), caption->property("contentWidth").toReal()) << "the caption is whole";
    EXPECT_LE(caption->mapToItem(pair, QPointF(0, caption->height())).y(), colour->mapToItem(pair, QPointF(0, 0)).y())
        << "the caption stands over the steps";
    EXPECT_EQ(In(pair, "colourSwatch")->property("color").value<QColor>(), mManager->colourForIndex(5));

    // And shows what the drivers report.
    Zone(0).faderDriver()->setValueFromHub(0x8000);
    Zone(0).faderDriver()->SetAnswered(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(In(pair, "fader")->isEnabled());
    EXPECT_EQ(In(pair, "fader")->property("value").toInt(), 0x8000);

    // The selectors' links went with the strips' own, once each.
    EXPECT_TRUE(Zone(0).sourceSelector()->linkedToUnit());
    EXPECT_TRUE(Zone(2).sourceSelector()->linkedToUnit());
    EXPECT_FALSE(Zone(3).sourceSelector()->linkedToUnit()) << "a zone not in use links nothing";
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
        int mCopyMode; // the page's copy and reset; -1: none
    };
    using M = cCopyResetBackend;
    const sCase cases[] = {
        {0, "peqButton", "ZonePEQ", Zone(0).bandDriverInterface(), "1/2: Hall - PEQ", M::CHANNEL_COPY_PEQ},
        {0, "xoverButton", "ZoneCrossover", &Zone(0), "1/2: Hall - Crossover", -1},
        {2, "compressorButton", "CompressorForm", Zone(2).compressorBackend(), "3: Foyer - Compressor",
         M::CHANNEL_COPY_COMP},
        {2, "geqButton", "GEQForm", Zone(2).geqFormBackend(), "3: Foyer - GEQ", M::CHANNEL_COPY_GEQ},
        {0, "limiterButton", "LimiterForm", Zone(0).limiterBackend(), "1/2: Hall - Limiter", M::CHANNEL_COPY_LIMITER},
        {2, "ambientButton", "AmbientCompensation", Zone(2).ambientCompensatorBackend(),
         "3: Foyer - Ambient Compensation", M::CHANNEL_COPY_ANC},
        {0, "sourceSelectButton", "SourceSelector", Zone(0).sourceSelector(), "1/2: Hall - Source Select",
         M::CHANNEL_COPY_SELECTOR},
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
        QObject* copyReset = PageObject("dynamicsCopyReset");
        ASSERT_NE(copyReset, nullptr);
        EXPECT_EQ(copyReset->property("visible").toBool(), c.mCopyMode >= 0);
        if (c.mCopyMode >= 0) {
            EXPECT_EQ(copyReset->property("mode").toInt(), c.mCopyMode);
            EXPECT_EQ(copyReset->property("zone").toInt(), c.mZone);
            EXPECT_EQ(copyReset->property("input").toInt(), -1);
        }
        SaveScreenshot(window, QStringLiteral("ChannelsPage-Zone-") + QLatin1String(c.mForm));
        QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
        ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
    }
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// The zone's source selector page: the sources the add-sources popup answers listed in slot order
// with their numbers, names and channels, "All off" without an on level, the current source
// chosen and marked, the fade-in time shown in seconds, a source renamed, moved and removed, and
// no more adding once 20 sources are in use.
TEST_F(ChannelsPage, TheSourceSelectorPageEditsTheZonesSources)
{
    MakeZones();
    QQuickWindow* window = Show(1600, 860);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    QObject* loader = PageObject("dynamicsFormLoader");
    QObject* grid = PageObject("sideChainPopup");
    ASSERT_TRUE(popup && loader && grid);
    cSourceSelectorBackend* selector = Zone(2).sourceSelector();
    ASSERT_NE(selector, nullptr);

    ASSERT_TRUE(QMetaObject::invokeMethod(In(ZoneStripOf(Zone(2)), "sourceSelectButton"), "clicked"));
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* form = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("SourceSelector"));
    EXPECT_EQ(PageObject("dynamicsTitle")->property("text").toString(), QStringLiteral("3: Foyer - Source Select"));
    EXPECT_EQ(In(form, "sourcesList")->property("count").toInt(), 0);
    EXPECT_FALSE(In(form, "currentSourceBox")->isEnabled());
    EXPECT_FALSE(In(form, "sourceSettings")->isEnabled()) << "no source to edit";

    // "Add Sources" shows the selector's own popup.
    QObject* model = OpenGridPopup(grid, In(form, "addSourcesButton"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("title").toString(),
              QStringLiteral("Select Inputs/Control Groups to add as sources (copies current names/colours)"));
    ASSERT_TRUE(CloseGridPopup(grid));

    // Its answer: inputs 1 and 3, then "All off".
    selector->gridItemsChosen(0, {0, 0, 0, 2, 5, 0});
    Settle();
    ASSERT_EQ(In(form, "sourcesList")->property("count").toInt(), 3);
    // The list makes and lays out its rows when it next polishes, not at once.
    const auto rowName = [&](int slot) {
        QQuickItem* row = In(form, ("sourceRow" + std::to_string(slot)).c_str());
        QQuickItem* label = row ? In(row, "sourceName") : nullptr;
        return label ? label->property("text").toString() : QString();
    };
    ASSERT_TRUE(WaitUntil([&] { return !rowName(2).isEmpty(); }));
    struct sRowCase
    {
        int mSlot;
        QString mName;
        QString mChannel;
        bool mOnLevel;
    };
    const sRowCase rows[] = {
        {0, QStringLiteral("1: ") + Strip(0).name(), Strip(0).numberedName(), true},
        {1, QStringLiteral("2: ") + Strip(2).name(), Strip(2).numberedName(), true},
        {2, QStringLiteral("3: Off"), QStringLiteral("All Off"), false},
    };
    for (const sRowCase& c : rows) {
        SCOPED_TRACE(c.mSlot);
        EXPECT_EQ(rowName(c.mSlot), c.mName);
        form->setProperty("selectedSlot", c.mSlot);
        EXPECT_TRUE(In(form, "sourceSettings")->isEnabled());
        EXPECT_EQ(In(form, "sourceChannelButton")->property("text").toString(), c.mChannel);
        EXPECT_EQ(In(form, "sourceOnLevel")->isVisible(), c.mOnLevel);
    }

    // The current source from the chooser, marked in the list.
    QQuickItem* current = In(form, "currentSourceBox");
    EXPECT_TRUE(current->isEnabled());
    EXPECT_EQ(current->property("to").toInt(), 2) << "three sources to choose from";
    current->setProperty("value", 1);
    ASSERT_TRUE(QMetaObject::invokeMethod(current, "valueModified"));
    Settle();
    EXPECT_EQ(selector->currentSource(), 1);
    EXPECT_EQ(current->property("displayText").toString(), QStringLiteral("2: ") + Strip(2).name());
    for (int slot = 0; slot < 3; ++slot) {
        QQuickItem* row = In(form, ("sourceRow" + std::to_string(slot)).c_str());
        ASSERT_NE(row, nullptr) << slot;
        EXPECT_EQ(row->property("current").toBool(), slot == 1) << slot;
    }

    // The fade-in time, 75 steps of 20 ms.
    QQuickItem* fade = In(form, "onFadeTime");
    fade->setProperty("value", 75);
    ASSERT_TRUE(QMetaObject::invokeMethod(fade, "valueModified"));
    EXPECT_EQ(selector->onFadeTime(), 75);
    EXPECT_EQ(fade->property("displayText").toString(), QStringLiteral("1.50 s"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZoneSourceSelector"));

    // The second source renamed and moved up; the first then removed.
    form->setProperty("selectedSlot", 1);
    QQuickItem* name = In(form, "sourceNameField");
    name->setProperty("text", QStringLiteral("Lectern"));
    ASSERT_TRUE(QMetaObject::invokeMethod(name, "editingFinished"));
    EXPECT_EQ(selector->Source(1)->name(), QStringLiteral("Lectern"));
    ASSERT_TRUE(QMetaObject::invokeMethod(In(form, "moveUpButton"), "clicked"));
    Settle();
    EXPECT_EQ(selector->Source(0)->name(), QStringLiteral("Lectern"));
    EXPECT_EQ(form->property("selectedSlot").toInt(), 0);
    EXPECT_TRUE(WaitUntil([&] { return rowName(0) == QStringLiteral("1: Lectern"); })) << rowName(0).toStdString();
    ASSERT_TRUE(QMetaObject::invokeMethod(In(form, "removeButton"), "clicked"));
    Settle();
    ASSERT_EQ(selector->SourceCount(), 2);
    EXPECT_EQ(selector->Source(0)->name(), Strip(0).name());
    EXPECT_EQ(In(form, "sourcesList")->property("count").toInt(), 2);
    EXPECT_EQ(form->property("selectedSlot").toInt(), 0) << "the source that took the removed one's place";

    // Twenty sources: nothing more to add.
    EXPECT_TRUE(In(form, "addPresetsButton")->isEnabled());
    for (int k = 0; k < 18; ++k)
        selector->addSource(eSourceSelectorPreset, UWORD(k), QStringLiteral("P%1").arg(k), 0);
    Settle();
    EXPECT_FALSE(In(form, "addSourcesButton")->isEnabled());
    EXPECT_FALSE(In(form, "addPresetsButton")->isEnabled());

    QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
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
        {"lowerSlope0", 8, "None"},
        {"higherSlope0", 7, "Butt 12"},
        {"lowerSlope1", 7, "Butt 12"},
        {"higherSlope1", 8, "None"},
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
        {"lowerSlope1", 5, 2, 14},  // L-R 24
        {"lowerSlope0", 0, 0, 0},   // None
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
    for (int f = 0; f <= 2; ++f) {
        Zone(0).xoverFreqNDriver(f)->setValueFromHub(UWORD(0x4000 + 0x2000 * f));
        Zone(0).xoverFreqNDriver(f)->SetAnswered(true);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(control("frequency0")->isEnabled());
    EXPECT_TRUE(control("frequency1")->isEnabled());
    EXPECT_TRUE(control("frequency2")->isEnabled()) << "the top way's higher slope is Butt 48";
    // A frequency moved stays between its neighbours.
    struct sMove
    {
        int mFrequency;
        int mTo;
        int mKept;
    };
    const sMove moves[] = {
        {1, 0x3000, 0x4000}, // below the lower edge
        {1, 0x7000, 0x7000},
        {1, 0xA000, 0x8000}, // above the upper edge
        {2, 0x9000, 0x9000},
    };
    for (const sMove& c : moves) {
        QVariant result;
        ASSERT_TRUE(QMetaObject::invokeMethod(page, "setFrequency", Q_RETURN_ARG(QVariant, result),
                                              Q_ARG(QVariant, c.mFrequency), Q_ARG(QVariant, c.mTo)));
        EXPECT_EQ(int(Zone(0).xoverFreqNDriver(c.mFrequency)->valueUWORD()), c.mKept) << c.mFrequency << " " << c.mTo;
    }
    EXPECT_NE(control("wayDelayIn0"), nullptr);
    EXPECT_TRUE(control("wayDelayIn1")->isEnabled()) << "the way delays exist once the zone links";
    // A way's delay in the driver's milliseconds, a step a millisecond of samples.
    auto* wayDelay = qobject_cast<cQtSignalSlotContinuousControllerDriver*>(Zone(0).xover0DelayValueDriver());
    ASSERT_NE(wayDelay, nullptr);
    wayDelay->WriteControllerValue(480);
    QCoreApplication::processEvents();
    EXPECT_EQ(control("wayDelay0")->property("stepSize").toInt(), 96);
    EXPECT_EQ(control("wayDelay0")->property("displayText").toString(), QStringLiteral("5.0 ms"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZoneCrossover"));

    // A way's copy and reset: its delay, GEQ and limiter, at that way of the zone.
    ASSERT_TRUE(QMetaObject::invokeMethod(control("wayCopyReset1"), "clicked"));
    QObject* wayTools = PageObject("copyResetPopup");
    ASSERT_TRUE(WaitUntil([&] { return wayTools->property("opened").toBool(); }));
    EXPECT_EQ(PageObject("copyResetTitle")->property("text").toString(), QStringLiteral("1/2: Hall X2"));
    EXPECT_EQ(InPopup("copyResetPopup", "peqCopyReset"), nullptr);
    for (const auto& [name, mode] : {std::make_pair("delayCopyReset", cCopyResetBackend::CHANNEL_COPY_DELAY),
                                     std::make_pair("geqCopyReset", cCopyResetBackend::CHANNEL_COPY_GEQ),
                                     std::make_pair("limiterCopyReset", cCopyResetBackend::CHANNEL_COPY_LIMITER)}) {
        QObject* buttons = InPopup("copyResetPopup", name);
        ASSERT_NE(buttons, nullptr) << name;
        EXPECT_EQ(buttons->property("mode").toInt(), int(mode)) << name;
        EXPECT_EQ(buttons->property("zone").toInt(), 0) << name;
        EXPECT_EQ(buttons->property("way").toInt(), 1) << name;
        EXPECT_EQ(buttons->property("input").toInt(), -1) << name;
    }
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZoneWayCopyReset"));
    QMetaObject::invokeMethod(wayTools, "close");
    ASSERT_TRUE(WaitUntil([&] { return !wayTools->property("visible").toBool(); }));
    // The strip's own: the zone's PEQ and delay.
    ASSERT_TRUE(QMetaObject::invokeMethod(In(ZoneStripOf(Zone(0)), "copyResetButton"), "clicked"));
    ASSERT_TRUE(WaitUntil([&] { return wayTools->property("opened").toBool(); }));
    EXPECT_EQ(PageObject("copyResetTitle")->property("text").toString(), QStringLiteral("1/2: Hall"));
    for (const auto& [name, mode] : {std::make_pair("peqCopyReset", cCopyResetBackend::CHANNEL_COPY_PEQ),
                                     std::make_pair("delayCopyReset", cCopyResetBackend::CHANNEL_COPY_DELAY)}) {
        QObject* buttons = InPopup("copyResetPopup", name);
        ASSERT_NE(buttons, nullptr) << name;
        EXPECT_EQ(buttons->property("mode").toInt(), int(mode)) << name;
        EXPECT_EQ(buttons->property("zone").toInt(), 0) << name;
        EXPECT_EQ(buttons->property("way").toInt(), -1) << name;
    }
    EXPECT_EQ(InPopup("copyResetPopup", "limiterCopyReset"), nullptr);
    QMetaObject::invokeMethod(wayTools, "close");
    ASSERT_TRUE(WaitUntil([&] { return !wayTools->property("visible").toBool(); }));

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
        ASSERT_TRUE(
            QMetaObject::invokeMethod(Page(), c.mCall, Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, c.mIndex)));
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

// A zone's insert and priority-input pages: the pair's left zone shows both sends, a send patched
// shows its output and lets the unassign button ask first; the send button opens the send popup;
// the priority page names the chosen input and offers its ducking; a combined zone is marked.
TEST_F(ChannelsPage, ZoneInsertAndPriorityPages)
{
    MakeZones();
    QQuickWindow* window = Show(1600, 860);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    QObject* loader = PageObject("dynamicsFormLoader");
    QObject* grid = PageObject("sideChainPopup");
    ASSERT_TRUE(popup && loader && grid);
    QQuickItem* pair = ZoneStripOf(Zone(0));
    QQuickItem* single = ZoneStripOf(Zone(2));
    ASSERT_TRUE(pair && single);

    ASSERT_TRUE(QMetaObject::invokeMethod(In(pair, "insertButton"), "clicked"));
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* form = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("InsertForm"));
    EXPECT_EQ(PageObject("dynamicsTitle")->property("text").toString(), QStringLiteral("1/2: Hall - Insert"));
    EXPECT_EQ(In(form, "sendTitle")->property("text").toString(), QStringLiteral("Send Left:"));
    EXPECT_TRUE(In(form, "sendRightButton")->isVisible());
    EXPECT_EQ(In(form, "sendButton")->property("text").toString(), QStringLiteral("Unassigned"));
    EXPECT_FALSE(In(form, "unassignButton")->isEnabled());
    EXPECT_EQ(In(form, "levelBox")->property("count").toInt(), 3);

    // The right zone's send patched: the left's form shows it and may unassign.
    Zone(1).gridItemChosen(0, 4, 2);
    Settle();
    EXPECT_EQ(In(form, "sendRightButton")->property("text").toString(), QStringLiteral("Local Output 3"));
    EXPECT_TRUE(In(form, "unassignButton")->isEnabled());
    EXPECT_TRUE(In(pair, "insertButton")->property("highlighted").toBool());
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZoneInsert"));

    QObject* model = OpenGridPopup(grid, In(form, "sendButton"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("title").toString(),
              QStringLiteral("Insert Send for Zone 1/2 Left\n(*: currently assigned elsewhere)"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZoneInsertSend"));
    ASSERT_TRUE(CloseGridPopup(grid));

    // Unassigning asks first.
    QObject* confirm = form->findChild<QObject*>(QStringLiteral("unassignConfirm"));
    ASSERT_NE(confirm, nullptr);
    QMetaObject::invokeMethod(In(form, "unassignButton"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return confirm->property("opened").toBool(); }));
    EXPECT_EQ(confirm->property("title").toString(), QStringLiteral("Unassign Send/Return?"));
    QMetaObject::invokeMethod(confirm, "accept");
    Settle();
    EXPECT_FALSE(In(form, "unassignButton")->isEnabled());
    EXPECT_EQ(In(form, "sendRightButton")->property("text").toString(), QStringLiteral("Unassigned"));
    QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));

    // Priority input 1 of zone 3 set to input 3 (and the unit's answers in): named, its ducking
    // offered; priority input 2 is none.
    // Until the unit has answered, the driver's start value 0 is no priority input (not input 1).
    EXPECT_EQ(Zone(2).PriorityInput1Driver()->value(), 0);
    EXPECT_EQ(Zone(2).priorityInput1(), nullptr);
    Zone(2).PriorityInput1Driver()->SetAnswered(true);
    EXPECT_EQ(Zone(2).priorityInput1(), &Strip(0));
    Zone(2).PriorityInput2Driver()->setValueFromHub(255);
    Zone(2).PriorityInput2Driver()->SetAnswered(true);
    Zone(2).gridItemChosen(2, 2, 0);
    Settle();
    EXPECT_TRUE(In(single, "priorityButton")->property("highlighted").toBool());
    ASSERT_TRUE(QMetaObject::invokeMethod(In(single, "priorityButton"), "clicked"));
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    form = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("PriorityInputsForm"));
    const QList<QQuickItem*> buttons = FindItems(form, QStringLiteral("priorityInputButton"));
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->property("text").toString(), Strip(2).numberedName());
    EXPECT_EQ(buttons[1]->property("text").toString(), QStringLiteral("Unassigned"));
    EXPECT_EQ(FindItems(form, QStringLiteral("duckingThreshold")).size(), 1);
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZonePriorityInputs"));
    model = OpenGridPopup(grid, buttons[1]);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("title").toString(),
              QStringLiteral("Select Priority Input 2 for %1").arg(Zone(2).numberedName()));
    ASSERT_TRUE(CloseGridPopup(grid));
    QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));

    // The priority inputs' gain reduction hangs from the top of the strip's bars, once the unit
    // has sent it: -25 dB is half the bar.
    QQuickItem* bar = In(single, "priorityReduction1");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->childItems().size(), 1);
    EXPECT_EQ(bar->childItems().first()->height(), 0.0);
    Zone(2).priorityInput1MeterGRDriver()->setValueSWORD(-6400);
    Zone(2).priorityInput1MeterGRDriver()->SetAnswered(true);
    QCoreApplication::processEvents();
    EXPECT_NEAR(bar->childItems().first()->height(), bar->height() / 2, 0.5);

    // A combined zone is marked on its strip.
    EXPECT_FALSE(In(single, "roomCombinedMark")->isVisible());
    Zone(2).RoomCombinedDriver()->setValueFromHub({1, 0});
    QCoreApplication::processEvents();
    EXPECT_TRUE(In(single, "roomCombinedMark")->isVisible());
    EXPECT_EQ(Zone(2).roomCombinedText(),
              QStringLiteral("THIS ZONE IS ROOM-COMBINED - AUDIO CURRENTLY COMES FROM ZONE 1"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-ZoneCombined"));
    EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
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
    // Combined with zone 1, the zone's page says where its audio comes from.
    QQuickItem* combined = FindItem(window->contentItem(), QStringLiteral("crosspointRoomCombined"));
    ASSERT_NE(combined, nullptr);
    EXPECT_FALSE(combined->isVisible());
    Zone(2).RoomCombinedDriver()->setValueFromHub({1, 0});
    QCoreApplication::processEvents();
    EXPECT_TRUE(combined->isVisible());
    EXPECT_EQ(combined->property("text").toString(),
              QStringLiteral("THIS ZONE IS ROOM-COMBINED - AUDIO CURRENTLY COMES FROM ZONE 1"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-CrosspointsCombined"));
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// An input strip's popups and pages: the source opens its selector, "Zones" the routing into
// the zones in use, "Ins" the page of both inserts, where a patched send shows its output, lights
// the button and may be unassigned after asking; the name's page pastes names over the following
// inputs; the strip lists the control groups acting on it.
TEST_F(ChannelsPage, InputStripPopupsAndPages)
{
    MakeZones();
    cUnitObjectGraphTestPeer::MakeGroupHubs(mManager->Graph());
    mManager->CreateCrosspointsAndGroups();
    Settle();
    auto* group = qobject_cast<cGroupBackend*>(mManager->groupBackend(0));
    ASSERT_NE(group, nullptr);
    group->setName(QStringLiteral("Stage"));
    group->muteSwitchDriver()->setValue(true);
    // Input 1 in group 1.
    mManager->MixerHub()->BoolDriverForParam(UWORD(0x72E0 + 0), false)->setValueFromHub(true);
    QQuickWindow* window = Show(1600, 860);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    QObject* loader = PageObject("dynamicsFormLoader");
    QObject* grid = PageObject("sideChainPopup");
    ASSERT_TRUE(popup && loader && grid);
    QQuickItem* strip = StripOf(Strip(0));
    QQuickItem* other = StripOf(Strip(2));
    ASSERT_TRUE(strip && other);
    EXPECT_TRUE(In(strip, "groupSummary")->isVisible());
    EXPECT_EQ(In(strip, "groupSummary")->property("text").toString(),
              QStringLiteral("Control Groups Assigned:\n\nStage: MUTED"));
    EXPECT_FALSE(In(other, "groupSummary")->isVisible()) << "in no group";

    // The source and the routing popups.
    struct sPopupCase
    {
        const char* button;
        QString title;
        int cells;
        const char* screenshot;
    };
    const sPopupCase popups[] = {
        {"sourceButton", QStringLiteral("Select Sources for Input 1/2"), -1, "ChannelsPage-InputSource"},
        {"routingButton", QStringLiteral("Zones using ") + Strip(0).numberedName(), 3, "ChannelsPage-InputRouting"},
    };
    for (const sPopupCase& c : popups) {
        SCOPED_TRACE(c.button);
        auto* model = qobject_cast<cGridSelectionTabsBackend*>(OpenGridPopup(grid, In(strip, c.button)));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->title(), c.title);
        if (c.cells >= 0) {
            EXPECT_EQ(model->Grids().first()->Items().size(), c.cells);
        }
        SaveScreenshot(window, QLatin1String(c.screenshot));
        ASSERT_TRUE(CloseGridPopup(grid));
    }

    // The inserts' page.
    ASSERT_TRUE(QMetaObject::invokeMethod(In(strip, "insertsButton"), "clicked"));
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* form = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("InputInsertForm"));
    EXPECT_EQ(In(form, "insertASend")->property("text").toString(), QStringLiteral("Unassigned"));
    EXPECT_FALSE(In(form, "insertAUnassign")->isEnabled());
    EXPECT_TRUE(In(form, "insertASendRight")->isVisible()) << "the pair's right input's send";
    EXPECT_EQ(In(form, "insertBLevel")->property("count").toInt(), 3);
    EXPECT_FALSE(In(strip, "insertsButton")->property("highlighted").toBool());
    Strip(0).gridItemChosen(1, 4, 2);
    Strip(1).gridItemChosen(1, 4, 3);
    Settle();
    EXPECT_EQ(In(form, "insertASend")->property("text").toString(), QStringLiteral("Local Output 3"));
    EXPECT_EQ(In(form, "insertASendRight")->property("text").toString(), QStringLiteral("Local Output 4"));
    EXPECT_TRUE(In(form, "insertAUnassign")->isEnabled());
    EXPECT_FALSE(In(form, "insertBUnassign")->isEnabled());
    EXPECT_TRUE(In(strip, "insertsButton")->property("highlighted").toBool());
    SaveScreenshot(window, QStringLiteral("ChannelsPage-InputInserts"));

    QObject* send = OpenGridPopup(grid, In(form, "insertASend"));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->property("title").toString(),
              QStringLiteral("Insert A Send for Input 1/2 Left\n(*: currently assigned elsewhere)"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-InputInsertSend"));
    ASSERT_TRUE(CloseGridPopup(grid));

    // Unassigning asks first.
    QObject* confirm = form->findChild<QObject*>(QStringLiteral("inputUnassignConfirm"));
    ASSERT_NE(confirm, nullptr);
    QMetaObject::invokeMethod(In(form, "insertAUnassign"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return confirm->property("opened").toBool(); }));
    EXPECT_EQ(confirm->property("title").toString(), QStringLiteral("Unassign Insert A Send/Return?"));
    EXPECT_TRUE(Strip(0).insertASendAssigned()) << "nothing before the answer";
    QMetaObject::invokeMethod(confirm, "accept");
    Settle();
    EXPECT_FALSE(Strip(0).insertASendAssigned()) << "both inputs' sends cleared";
    EXPECT_EQ(In(form, "insertASend")->property("text").toString(), QStringLiteral("Unassigned"));
    EXPECT_EQ(In(form, "insertASendRight")->property("text").toString(), QStringLiteral("Unassigned"));
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));

    // The name's page pastes names over this input and the following ones.
    ASSERT_TRUE(QMetaObject::invokeMethod(other, "namesRequested"));
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    form = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("InputNameForm"));
    In(form, "inputPasteField")->setProperty("text", QStringLiteral("Kick\n\n Snare \n"));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-InputNames"));
    ASSERT_TRUE(QMetaObject::invokeMethod(In(form, "inputPasteButton"), "clicked"));
    Settle();
    EXPECT_EQ(Strip(2).name(), QStringLiteral("Kick"));
    EXPECT_EQ(Strip(3).name(), QStringLiteral("Snare"));
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// Each block page of a strip, and each row of a strip's copy and reset, opens the preset library
// of its entry type at its place: the input, or the zone and (for a crossover's blocks) the way.
TEST_F(ChannelsPage, BlockPagesOpenTheLibraryOfTheirTypeAndPlace)
{
    using namespace nLibraryEntryType;
    MakeZones();
    QQuickWindow* window = Show(1600, 860);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = PageObject("dynamicsPopup");
    QObject* library = PageObject("libraryPopup");
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(library, nullptr);
    auto expectTarget = [&](int input, int zone, int way, int type, bool primary) {
        ASSERT_TRUE(WaitUntil([&] { return library->property("opened").toBool(); }));
        EXPECT_EQ(library->property("input").toInt(), input);
        EXPECT_EQ(library->property("zone").toInt(), zone);
        EXPECT_EQ(library->property("way").toInt(), way);
        EXPECT_EQ(library->property("type").toInt(), type);
        EXPECT_EQ(library->property("isPrimaryPEQ").toBool(), primary);
        EXPECT_EQ(mManager->libraryManager()->selectedType(), type);
        QMetaObject::invokeMethod(library, "close");
        ASSERT_TRUE(WaitUntil([&] { return !library->property("visible").toBool(); }));
    };

    const int zoneGEQSlot = Zone(2).geqFormBackend()->unitTypeIsGEQ() ? LIBRARY_ENTRY_GEQ : LIBRARY_ENTRY_PEQ;
    struct sCase
    {
        QQuickItem* mButton;
        int mInput, mZone, mWay, mType;
        bool mPrimary;
    };
    const sCase cases[] = {
        {In(StripOf(Strip(2)), "gateButton"), 2, -1, -1, LIBRARY_ENTRY_GATE, true},
        {In(StripOf(Strip(2)), "compressorButton"), 2, -1, -1, LIBRARY_ENTRY_COMP, true},
        {In(ZoneStripOf(Zone(0)), "peqButton"), -1, 0, -1, LIBRARY_ENTRY_PEQ, true},
        {In(ZoneStripOf(Zone(0)), "xoverButton"), -1, 0, -1, LIBRARY_ENTRY_XOVER_2WAY, false},
        {In(ZoneStripOf(Zone(2)), "compressorButton"), -1, 2, -1, LIBRARY_ENTRY_COMP, false},
        {In(ZoneStripOf(Zone(2)), "geqButton"), -1, 2, -1, zoneGEQSlot, false},
        {In(ZoneStripOf(Zone(0)), "limiterButton"), -1, 0, 0, LIBRARY_ENTRY_LIMITER, true},
        {In(ZoneStripOf(Zone(2)), "ambientButton"), -1, 2, -1, LIBRARY_ENTRY_ANC, false},
        {In(ZoneStripOf(Zone(0)), "sourceSelectButton"), -1, 0, -1, LIBRARY_ENTRY_SOURCE_SELECT, false},
    };
    for (const sCase& c : cases) {
        ASSERT_NE(c.mButton, nullptr);
        SCOPED_TRACE(c.mButton->objectName().toStdString() + " of type " + std::to_string(c.mType));
        ASSERT_TRUE(QMetaObject::invokeMethod(c.mButton, "clicked"));
        ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
        QObject* button = PageObject("dynamicsLibrary");
        ASSERT_TRUE(button && button->property("visible").toBool());
        QMetaObject::invokeMethod(button, "clicked");
        expectTarget(c.mInput, c.mZone, c.mWay, c.mType, c.mPrimary);
        QMetaObject::invokeMethod(PageObject("dynamicsClose"), "clicked");
        ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
    }
    // The input's name page offers the whole channel.
    QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, QStringLiteral("InputNameForm")),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(&Strip(4))),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(&Strip(4))),
                              Q_ARG(QVariant, QStringLiteral("Name")));
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    SaveScreenshot(window, QStringLiteral("ChannelsPage-LibraryButton"));
    QMetaObject::invokeMethod(PageObject("dynamicsLibrary"), "clicked");
    expectTarget(4, -1, -1, LIBRARY_ENTRY_INPUT, true);
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));

    // The copy and reset popup: an input's delay, a zone's whole channel, a way's EQ slot.
    QObject* copyReset = PageObject("copyResetPopup");
    const int way1Slot = Zone(0).xover1GEQFormBackend()->unitTypeIsGEQ() ? LIBRARY_ENTRY_GEQ : LIBRARY_ENTRY_PEQ;
    struct sRow
    {
        QObject* mChannel;
        int mWay;
        const char* mButton;
        int mInput, mZone, mType;
        bool mPrimary;
    };
    const sRow rows[] = {
        {&Strip(2), -1, "delayLibrary", 2, -1, LIBRARY_ENTRY_DELAY, true},
        {&Zone(2), -1, "zoneLibrary", -1, 2, LIBRARY_ENTRY_ZONE, false},
        {&Zone(2), -1, "delayLibrary", -1, 2, LIBRARY_ENTRY_DELAY, false},
        {&Zone(0), 1, "geqLibrary", -1, 0, way1Slot, true},
        {&Zone(0), 1, "delayLibrary", -1, 0, LIBRARY_ENTRY_DELAY, true},
    };
    for (const sRow& r : rows) {
        SCOPED_TRACE(r.mButton);
        QMetaObject::invokeMethod(copyReset, "show", Q_ARG(QVariant, QVariant::fromValue(r.mChannel)),
                                  Q_ARG(QVariant, r.mWay));
        ASSERT_TRUE(WaitUntil([&] { return copyReset->property("opened").toBool(); }));
        QObject* button = InPopup("copyResetPopup", r.mButton);
        ASSERT_NE(button, nullptr);
        QMetaObject::invokeMethod(button, "clicked");
        expectTarget(r.mInput, r.mZone, r.mWay, r.mType, r.mPrimary);
        EXPECT_FALSE(copyReset->property("visible").toBool());
    }
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

} // namespace

} // namespace ChannelsPageTest
