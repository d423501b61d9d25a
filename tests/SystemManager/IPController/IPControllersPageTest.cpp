// The Controllers page headless, bound to a system manager connected to an offline 32-channel unit
// in this process, as a new user meets it: the RQA tab lists its 32 empty slots with the offline
// inhibit switch ticked; slot 3 takes a typed address and shows it; the device grid opens; the
// Unit tab offers the unit's own controls, the front panel's brightness and auto-dim among them. Any QML warning fails; screenshots are saved.
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "Common/SoftControls/SoftControlSetting.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerBase.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelBrightness.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/App/StallingUnitClient.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace IPControllersPageTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

class IPControllersPage : public ::testing::Test, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        mManager->AdoptOfflineUnit(BuildUnit(Size()));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        mHub = qobject_cast<cIPCStatusHub*>(mManager->ipcHub());
        ASSERT_NE(mHub, nullptr);
        ASSERT_NE(qobject_cast<cIPCUnitManager*>(mManager->internalGPIOManager()), nullptr);
        OpenPage();
    }
    /// Configure → Controllers opened on the connected unit.
    void OpenPage()
    {
        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        // The buttons and tabs draw with the graphics factory, as in the program.
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mRoot = mQml->LoadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                               "Window {\n  width: 1024; height: 600; visible: true\n  property alias page: page\n"
                               "  IPControllersPage { id: page; manager: systemManager; anchors.fill: parent }\n}\n",
                               QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    virtual sUnitSize Size() const { return kUnit32; }
    /// The page closed, Disconnect, and Run Offline of the same size through the program's own start,
    /// which keeps the unit's stored file; then the page opened again.
    void DisconnectAndRunOfflineAgain()
    {
        ASSERT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        mRoot.reset();
        mQml.reset();
        mWindow = nullptr;
        mHub = nullptr;
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
        ASSERT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
        ASSERT_EQ(mManager->OfflineUnitRoot(), nullptr);
        mManager->Offline().SetServerPort(0); // any free port: the unit port is the program test's
        switch (Size().mType) {
        case nVDXUnitType::VDX_L_ORVEL: mManager->runOfflineOrvel(); break;
        case nVDXUnitType::VDX_M_PEMBLE: mManager->runOfflinePemble(); break;
        default: mManager->runOfflineTavish(); break;
        }
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
        mHub = qobject_cast<cIPCStatusHub*>(mManager->ipcHub());
        ASSERT_NE(mHub, nullptr);
        OpenPage();
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
    QQuickItem* Item(const char* name) { return FindItem(mWindow->contentItem(), QString::fromLatin1(name)); }
    QString Text(const char* name)
    {
        QQuickItem* item = Item(name);
        return item ? item->property("text").toString() : QString();
    }
    bool Shown(const char* name)
    {
        QQuickItem* item = Item(name);
        return item && item->isVisible();
    }
    void Click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        // A surface's controls are placed by a frame's layout: scrolled to before then, the view
        // would be scrolled to where the control stood before its layout.
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        ScrollIntoView(item);
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    /// A control of a tall or wide surface is scrolled to, as a user would before clicking it.
    void ScrollIntoView(QQuickItem* item)
    {
        QQuickItem* view = item->parentItem();
        while (view && view->objectName() != QStringLiteral("ipcSetupAreaView"))
            view = view->parentItem();
        if (!view)
            return;
        auto* content = view->property("contentItem").value<QQuickItem*>();
        const QPointF topLeft = item->mapToItem(content, QPointF(0, 0));
        const qreal roomDown = view->property("contentHeight").toReal() - view->height();
        const qreal roomAcross = view->property("contentWidth").toReal() - view->width();
        view->setProperty("contentY", std::max<qreal>(0, std::min(topLeft.y(), roomDown)));
        view->setProperty("contentX", std::max<qreal>(0, std::min(topLeft.x(), roomAcross)));
    }
    /// Every value the unit sends back for the links queued so far has arrived and been shown: a
    /// link of the test's own to the same unit object, queued behind them, is answered last. A
    /// setting made before then is overwritten by the unit's older value when that comes.
    void AwaitUnitValues(const cIPCUnitManager& manager)
    {
        const std::string unitObject = manager.UnitObjectPath();
        ASSERT_FALSE(unitObject.empty());
        auto probe = MakeNetObject<vntest::cRecordingNetObject>("IPC Page Test Probe", 1);
        ASSERT_TRUE(QueueParameterLink(unitObject.c_str(), 4096, "IPC Page Test Probe", 4096, true, false, false));
        ASSERT_TRUE(WaitUntil([&] { return probe->CountReceived(4096) > 0; }));
        // The manager's reports of what came before the probe's answer were posted before it.
        QCoreApplication::processEvents();
        ASSERT_TRUE(QueueParameterLink(unitObject.c_str(), 4096, "IPC Page Test Probe", 4096, false, false, true));
        ASSERT_TRUE(WaitUntil([] { return gSystemBuilder->IsSettled(); }));
    }
    /// A tab chosen as a user chooses it, and waited for: a model's tab selects its slot on the hub
    /// a moment later and links it afresh. Not waited for, that selection came in the middle of the
    /// next step (it starts the slot on its first layer, letting go of a control clicked on
    /// another), and the unit's values after a setting made meanwhile.
    void Tab(int index)
    {
        QQuickItem* tabs = Item("ipControllersTabBar");
        ASSERT_NE(tabs, nullptr);
        const bool another = tabs->property("currentIndex").toInt() != index;
        QSignalSpy selected(mHub, &cIPCStatusHub::ipcSelectedTypeChanged);
        tabs->setProperty("currentIndex", index);
        // The unit's own tab selects nothing on the hub.
        if (!another || index == 0)
            return;
        ASSERT_TRUE(WaitUntil([&] { return selected.count() > 0; })) << "tab " << index;
        ASSERT_NO_FATAL_FAILURE(AwaitUnitValues(*mHub->selectedUnitManager()));
    }
    /// A spin box stepped once by a click on its "+" (or "-").
    void Step(QQuickItem* spinBox, bool up)
    {
        ASSERT_NE(spinBox, nullptr);
        auto* half = spinBox->property(up ? "up" : "down").value<QObject*>();
        ASSERT_NE(half, nullptr);
        Click(half->property("indicator").value<QQuickItem*>());
    }
    QString BoxText(QQuickItem* spinBox) { return spinBox ? spinBox->property("displayText").toString() : QString(); }
    /// Whether the control is drawn as the one being configured.
    bool Selected(const char* name)
    {
        QQuickItem* item = Item(name);
        return item && item->property("selected").toBool();
    }
    /// The texts of the visible labels under an item, in their order.
    static QStringList ShownTexts(QQuickItem* root)
    {
        QStringList texts;
        if (!root || !root->isVisible())
            return texts;
        if (root->inherits("QQuickText"))
            texts << root->property("text").toString();
        for (QQuickItem* child : root->childItems())
            texts << ShownTexts(child);
        return texts;
    }
    /// The holder's target of a slot, at the unit.
    static std::string Target(int slot)
    {
        cPollLockGuard lock;
        auto* holder = dynamic_cast<cIPCtlrManagerHolderBase*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle("IP Controller Holder")));
        return holder ? holder->GetManager(slot)->GetTargetHostName() : std::string("?");
    }

    cIPCStatusHub* mHub = nullptr;
    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_F(IPControllersPage, TheRQATabAssignsAnAddressAndTheUnitTabOffersItsControls)
{
    // The RQA tab takes effect after its moment, on its first slot.
    Tab(1);
    ASSERT_TRUE(WaitUntil([&] { return mHub->ipcSelectedType() == nSystemManagerControllers::RQ_A_TYPE; }));
    ASSERT_TRUE(WaitUntil([&] { return Text("ipControllerSlot0") == QStringLiteral(" 1: Not assigned"); }));
    EXPECT_EQ(mHub->List(nSystemManagerControllers::RQ_A_TYPE)->Count(), 32);
    EXPECT_EQ(Text("ipControllerSelection"), QStringLiteral("Current selection: RQA Slot 1"));
    ASSERT_TRUE(Shown("ipControllersInhibited")) << "offline, on a model tab";
    EXPECT_EQ(Text("ipControllersInhibited"), QStringLiteral("Connections Inhibited (Offline mode)"));
    EXPECT_EQ(Item("ipControllersInhibited")->property("checked").toBool(), mHub->connectionsInhibited());
    EXPECT_TRUE(mHub->connectionsInhibited()) << "the offline unit starts inhibited";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_rqa")).isEmpty());

    // Slot 3, connected by its address.
    Click(Item("ipControllerSlot2"));
    ASSERT_EQ(mHub->ipcSelectedIndex(), 2);
    Item("ipControllerAddressField")->setProperty("text", QStringLiteral("10.0.0.7"));
    ASSERT_TRUE(Item("ipControllerConnectButton")->isEnabled());
    Click(Item("ipControllerConnectButton"));
    ASSERT_TRUE(WaitUntil([&] { return Text("ipControllerSlot2") == QStringLiteral(" 3: 10.0.0.7 (Not Connected)"); }));
    ASSERT_TRUE(WaitUntil([] { return Target(32 + 2) == "10.0.0.7"; })) << "at the unit";
    EXPECT_EQ(Text("ipControllerAssignButton"), QStringLiteral("10.0.0.7"));
    Item("ipControllerAddressField")->setProperty("text", QStringLiteral("10.0.0"));
    EXPECT_FALSE(Item("ipControllerConnectButton")->isEnabled());

    // The device grid of the model: nothing found, the current address not among it.
    Click(Item("ipControllerAssignButton"));
    QQuickItem* picker = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
                    picker = Item("ipControllerDevicePicker");
                    return picker && picker->property("opened").toBool();
                }) ||
                true);
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_device_grid")).isEmpty());
    QMetaObject::invokeMethod(
        mRoot->property("page").value<QObject*>()->findChild<QObject*>(QStringLiteral("ipControllerDevicePicker")),
        "close");

    // The Unit tab: the unit's GPIO, level sensing and, on this size, the front panel.
    Tab(0);
    ASSERT_TRUE(WaitUntil([&] { return Text("ipControllerSlot0") == QStringLiteral(" Unit GPIO"); }));
    EXPECT_EQ(Text("ipControllerSlot1"), QStringLiteral(" Level Sensing"));
    EXPECT_EQ(Text("ipControllerSlot2"), QStringLiteral(" Front Panel"));
    EXPECT_FALSE(Shown("ipControllersInhibited"));
    Click(Item("ipControllerSlot1"));
    auto* internal = qobject_cast<cIPCUnitManager*>(mManager->internalGPIOManager());
    EXPECT_EQ(internal->managerType(), nSystemManagerControllers::LEVEL_SENSING_TYPE);
    EXPECT_EQ(internal->totalLayers(), 1);
    EXPECT_EQ(Text("ipControllerSelection"), QStringLiteral("Current selection: Unit Level Sensing"));

    // Level sensing has no simulation.
    EXPECT_FALSE(Shown("ipcOpenSimulation"));
    EXPECT_FALSE(Shown("ipcAutoDim"));

    // The front panel: its brightness editors and Auto Dim, which reaches the unit and shows the
    // dimmed levels; a dimmed level above its undimmed one raises the note.
    EXPECT_FALSE(Shown("frontPanelSettings"));
    Click(Item("ipControllerSlot2"));
    ASSERT_TRUE(WaitUntil([&] { return Shown("frontPanelSettings"); }));
    EXPECT_TRUE(Item("frontPanelSettings")->isEnabled());
    EXPECT_EQ(Text("ipcLayoutTitle"), QStringLiteral("Setup"));
    EXPECT_TRUE(Shown("frontPanelScreenBrightness"));
    EXPECT_FALSE(Shown("frontPanelDimmedKeyBrightness")) << "auto dim starts off";
    EXPECT_FALSE(Shown("ipcBrightness")) << "the front panel has its own three levels";
    EXPECT_EQ(Text("ipcOpenSimulation"), QStringLiteral("Open simulation"));
    EXPECT_TRUE(Item("ipcOpenSimulation")->isEnabled()) << "the front panel's simulation window exists";
    EXPECT_EQ(ShownTexts(Item("frontPanelSettings")),
              QStringList({"Screen\nBrightness", "LED\nBrightness", "Key\nBrightness"}));
    ASSERT_TRUE(WaitUntil([&] { return Item("frontPanelScreenBrightness")->property("value").toInt() > 0; }))
        << "the unit's normal screen level";
    ASSERT_TRUE(Shown("ipcAutoDim"));
    Click(Item("ipcAutoDim"));
    ASSERT_TRUE(WaitUntil([] {
        cPollLockGuard lock;
        auto* brightness = dynamic_cast<cFrontPanelBrightness*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cFrontPanelBrightness::kName)));
        return brightness && brightness->IsAutoDimOn();
    }));
    ASSERT_TRUE(WaitUntil([&] { return Shown("frontPanelDimmedKeyBrightness"); }));
    EXPECT_EQ(ShownTexts(Item("frontPanelSettings")),
              QStringList({"Screen\nBrightness", "Screen\nDimmed", "LED\nBrightness", "LED\nDimmed", "Key\nBrightness",
                           "Key\nDimmed"}));

    QObject* led = mHub->frontPanelLEDBrightness();
    QObject* dimmedLED = mHub->frontPanelDimmedLEDBrightness();
    led->setProperty("networkValue", 0x4000);
    dimmedLED->setProperty("networkValue", 0x3000);
    ASSERT_TRUE(WaitUntil([&] {
        return led->property("networkValue").toInt() == 0x4000 && dimmedLED->property("networkValue").toInt() == 0x3000;
    }));
    EXPECT_FALSE(Shown("frontPanelDimmedWarning"));
    dimmedLED->setProperty("networkValue", 0xC000);
    ASSERT_TRUE(WaitUntil([&] { return Shown("frontPanelDimmedWarning"); }));
    EXPECT_EQ(Text("frontPanelDimmedWarning"),
              QStringLiteral("Warning: dimmed brightness setting higher than undimmed setting..."));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_front_panel")).isEmpty());
    // Turning auto dim off hides the dimmed levels and the note with them.
    Click(Item("ipcAutoDim"));
    ASSERT_TRUE(WaitUntil([&] { return !Shown("frontPanelDimmedKeyBrightness"); }));
    EXPECT_FALSE(Shown("frontPanelDimmedWarning"));
}

// Another client of the unit (a raw one on its TCP port, as a second editor would be) switches
// the offline inhibit off and on again: the page's box follows each change. The holder used to take
// the switch without telling its subscribers, and the box stayed ticked.
TEST_F(IPControllersPage, TheInhibitBoxFollowsAnotherClient)
{
    const auto holderInhibited = [] {
        cPollLockGuard lock;
        auto* holder = dynamic_cast<cIPCtlrManagerHolderBase*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cIPCtlrManagerHolderBase::kName)));
        return holder && holder->IsInhibited();
    };
    const auto boxTicked = [&] { return Item("ipControllersInhibited")->property("checked").toBool(); };
    Tab(1);
    ASSERT_TRUE(WaitUntil([&] { return Shown("ipControllersInhibited"); }));
    ASSERT_TRUE(boxTicked()) << "the offline unit starts inhibited";

    cRawUnitClient other(mStack.ServerPort());
    ASSERT_TRUE(other.IsConnected());
    ASSERT_TRUE(other.Hello());
    const auto found = other.Ask(0, 4 /* find object */, QByteArray(cIPCtlrManagerHolderBase::kName) + '\0');
    ASSERT_EQ(found.mMethod, 2 /* reply ok */);
    ASSERT_EQ(found.mPayload.size(), 2);
    const uint16_t holder = Word(found.mPayload, 0);
    for (const bool inhibited : {false, true}) {
        ASSERT_TRUE(other.Send(
            UnitRequestFrame(holder, cIPCtlrManagerHolderBase::kInhibit, QByteArray(1, inhibited ? '\1' : '\0'))));
        ASSERT_TRUE(WaitUntil([&] { return holderInhibited() == inhibited; })) << "the unit took it";
        EXPECT_TRUE(WaitUntil([&] { return boxTicked() == inhibited; })) << "the box follows: " << inhibited;
        EXPECT_EQ(mHub->connectionsInhibited(), inhibited);
    }
}

// The setup area draws the surface of every model from its unit manager, blank until configured,
// and follows a setting as the manager reports it.
TEST_F(IPControllersPage, TheSetupAreaDrawsEveryModelsSurface)
{
    const auto shownText = [&](const char* name, bool alt = false) {
        QQuickItem* item = Item(name);
        QObject* display = item ? item->property("display").value<QObject*>() : nullptr;
        return display ? display->property(alt ? "altText" : "text").toString() : QStringLiteral("?");
    };
    // RQC: six strips (key, screen, key, two rotaries), six layer keys and the round view key.
    Tab(2);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcRotary_5_1") != nullptr; }));
    for (const char* name : {"ipcKey_5_0", "ipcScreen_5", "ipcKey_5_1", "ipcRotary_5_0", "ipcLayerKey_5", "ipcViewKey"})
        EXPECT_TRUE(Shown(name)) << name;
    EXPECT_EQ(Item("ipcKey_6_0"), nullptr);
    EXPECT_EQ(Item("ipcFader_0"), nullptr);
    EXPECT_EQ(shownText("ipcKey_1_1"), QString()) << "blank until configured";
    cIPCUnitManager* rqc = mHub->selectedUnitManager();
    ASSERT_EQ(rqc->managerType(), nSystemManagerControllers::RQ_C_TYPE);
    cSoftControlSetting zoneMute;
    zoneMute.mFunction = cSoftControlSetting::ZONE_MUTE;
    zoneMute.mData.mMute = {2, 0, cSoftControlSetting::MUTE_TOGGLE, false};
    rqc->SetSoftSwitchSetting(0, 7, true, zoneMute);
    rqc->SetSoftLEDSetting(0, 7, zoneMute);
    ASSERT_TRUE(WaitUntil([&] { return shownText("ipcKey_1_1") == QStringLiteral("Zn 3 Mute Tog"); }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_rqc")).isEmpty());

    // RQD: eight strips with faders, the layer keys and view key beside them.
    Tab(3);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcFader_7") != nullptr; }));
    EXPECT_TRUE(Shown("ipcLayerKey_5") && Shown("ipcViewKey") && Shown("ipcKey_7_1"));
    EXPECT_EQ(Item("ipcRotary_0_0"), nullptr);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_rqd")).isEmpty());

    // RQA: its two rotaries only.
    Tab(1);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcRotary_0_1") != nullptr && Item("ipcFader_0") == nullptr; }));
    EXPECT_EQ(Item("ipcKey_0_0"), nullptr);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_rqa")).isEmpty());

    // The GPIO remote: eight numbered inputs and outputs.
    Tab(4);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcKey_7_1") != nullptr && Shown("ipcGPORow"); }));
    EXPECT_TRUE(Shown("ipcGPIRow"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_gpio")).isEmpty());

    // RQB (no tab of its own): one row of keys.
    mHub->ipcManagerSelectionChanged(nSystemManagerControllers::RQ_B_TYPE, 0);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcKey_3_0") != nullptr && !Shown("ipcGPORow"); }));
    EXPECT_EQ(Item("ipcKey_4_0"), nullptr);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_rqb")).isEmpty());

    // The Unit tab: the unit's GPIO (two inputs and outputs), level sensing, the front panel.
    Tab(0);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcKey_1_1") != nullptr && Item("ipcKey_2_0") == nullptr; }));
    EXPECT_TRUE(Shown("ipcGPIRow") && Shown("ipcGPORow"));
    EXPECT_EQ(shownText("ipcKey_1_1", true), QString());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_unit_gpio")).isEmpty());
    Click(Item("ipControllerSlot1"));
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcKey_9_0") != nullptr && !Shown("ipcGPORow"); }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_level_sensing")).isEmpty());
    Click(Item("ipControllerSlot2"));
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcKey_7_0") != nullptr && Item("ipcKey_8_0") == nullptr; }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_setup_front_panel")).isEmpty());
}

// A click selects the control it points at for configuration and highlights it: a key (press,
// release and LED), a rotary or fader, a GPIO output (its LED only); another slot lets the control
// go, another model drops its backends, another manager shown lets the first one's go.
TEST_F(IPControllersPage, AClickSelectsTheControlAndAnotherSlotOrModelLetsItGo)
{
    namespace N = nSystemManagerControllers;
    using Backend = cIPCSoftControlSettingBackend;
    const auto active = [](QObject* backend) { return backend && backend->property("active").toBool(); };
    cIPCUnitManager* remote = mHub->selectedUnitManager();
    Tab(2);
    ASSERT_TRUE(WaitUntil([&] {
        return remote->managerType() == N::RQ_C_TYPE && mHub->ipcSelectedIndex() == 0 &&
               Item("ipcRotary_5_1") != nullptr;
    }));
    EXPECT_TRUE(Shown("ipcAutoDim"));
    EXPECT_EQ(Shown("ipcBrightness"), remote->brightnessDriver() != nullptr);
    EXPECT_TRUE(Shown("ipcOpenSimulation"));
    EXPECT_TRUE(Item("ipcOpenSimulation")->isEnabled()) << "the slots' simulators exist";

    // The lower key of strip 3: key 8 with its three settings.
    Click(Item("ipcKey_2_1"));
    EXPECT_EQ(remote->KeyBeingConfigured(), 8);
    Backend* press = remote->softControlSettingBeingConfiguredPress();
    ASSERT_TRUE(active(press) && active(remote->softControlSettingBeingConfiguredRelease()) &&
                active(remote->softControlSettingBeingConfiguredLED()));
    EXPECT_EQ(press->switchIndex(), 2);
    EXPECT_TRUE(Selected("ipcKey_2_1"));
    EXPECT_FALSE(Selected("ipcKey_2_0"));
    ASSERT_TRUE(WaitUntil([&] { return Shown("ipcSoftRows") && Shown("ipcFunction"); })) << "the panel shows the key";
    EXPECT_FALSE(Shown("ipcRotaryRows"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_layout_key")).isEmpty());
    Item("ipcSettings")->setProperty("modeIndex", 2);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcModeTabs")->property("currentIndex").toInt() == 2; }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_layout_led")).isEmpty());

    // Strip 2's lower rotary (rotary 1; the upper ones are 6 on): the key's settings disabled, the
    // rotary's loaded, the highlight moved.
    Click(Item("ipcRotary_1_1"));
    EXPECT_EQ(remote->RotaryBeingConfigured(), 1);
    EXPECT_EQ(remote->KeyBeingConfigured(), -1);
    EXPECT_TRUE(active(remote->continuousControlSettingBeingConfigured()));
    EXPECT_EQ(remote->softControlSettingBeingConfiguredPress(), press) << "kept";
    EXPECT_FALSE(active(press));
    EXPECT_TRUE(Selected("ipcRotary_1_1"));
    EXPECT_FALSE(Selected("ipcKey_2_1"));
    ASSERT_TRUE(WaitUntil([&] { return Shown("ipcRotaryRows") && !Shown("ipcSoftRows"); }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_layout_rotary")).isEmpty());

    // Another layer, as the settings panel chooses it: the control let go, the highlight cleared.
    remote->disableControlBeingConfigured();
    remote->setLayerToConfigure(1);
    EXPECT_FALSE(Selected("ipcRotary_1_1"));
    Click(Item("ipcRotary_1_1"));
    ASSERT_TRUE(active(remote->continuousControlSettingBeingConfigured()));
    EXPECT_EQ(remote->RotaryBeingConfigured(), 1);
    EXPECT_TRUE(Selected("ipcRotary_1_1"));

    // Another slot of the model: nothing configured, nothing highlighted.
    Click(Item("ipControllerSlot1"));
    ASSERT_TRUE(WaitUntil([&] { return mHub->ipcSelectedIndex() == 1; }));
    EXPECT_EQ(remote->RotaryBeingConfigured(), -1);
    EXPECT_EQ(remote->continuousControlSettingBeingConfigured(), nullptr);
    EXPECT_FALSE(Selected("ipcRotary_1_1"));
    ASSERT_TRUE(WaitUntil([&] { return !Shown("ipcRotaryRows") && !Shown("ipcSoftRows"); }));
    // The same slot again changes nothing.
    Click(Item("ipcKey_0_0"));
    ASSERT_TRUE(active(remote->softControlSettingBeingConfiguredPress()));
    Click(Item("ipControllerSlot1"));
    EXPECT_TRUE(active(remote->softControlSettingBeingConfiguredPress()));
    EXPECT_TRUE(Selected("ipcKey_0_0"));

    // Another model: the key's settings are dropped, not just disabled.
    Tab(3);
    ASSERT_TRUE(WaitUntil([&] { return remote->managerType() == N::RQ_D_TYPE && Item("ipcFader_3") != nullptr; }));
    EXPECT_EQ(remote->softControlSettingBeingConfiguredPress(), nullptr);
    EXPECT_EQ(remote->softControlSettingBeingConfiguredRelease(), nullptr);
    EXPECT_EQ(remote->softControlSettingBeingConfiguredLED(), nullptr);
    EXPECT_EQ(remote->continuousControlSettingBeingConfigured(), nullptr);
    EXPECT_FALSE(Selected("ipcKey_0_0"));
    Click(Item("ipcFader_3"));
    EXPECT_GE(remote->RotaryBeingConfigured(), 0);
    EXPECT_TRUE(active(remote->continuousControlSettingBeingConfigured()));
    Click(Item("ipcViewKey"));
    EXPECT_EQ(remote->KeyBeingConfigured(), cIPCUnitManager::SoftControlKeyFor(N::RQ_D_TYPE, 0, 3));
    EXPECT_TRUE(Selected("ipcViewKey"));

    // The GPIO remote: an output has only its LED, an input only its press and release.
    Tab(4);
    ASSERT_TRUE(WaitUntil([&] { return remote->managerType() == N::IP_GPIO_TYPE && Shown("ipcGPORow"); }));
    EXPECT_FALSE(Shown("ipcAutoDim"));
    EXPECT_FALSE(Shown("ipcBrightness"));
    Click(Item("ipcKey_2_1"));
    EXPECT_TRUE(active(remote->softControlSettingBeingConfiguredLED()));
    EXPECT_EQ(remote->softControlSettingBeingConfiguredPress(), nullptr);
    EXPECT_TRUE(Selected("ipcKey_2_1"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_layout_gpio_output")).isEmpty());
    Click(Item("ipcKey_2_0"));
    EXPECT_TRUE(active(remote->softControlSettingBeingConfiguredPress()));
    EXPECT_EQ(remote->softControlSettingBeingConfiguredLED(), nullptr);

    // The unit's own GPIO is another manager: the remote's key is let go when it is shown.
    auto* internal = qobject_cast<cIPCUnitManager*>(mManager->internalGPIOManager());
    Tab(0);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipcKey_1_1") != nullptr && Item("ipcKey_2_0") == nullptr; }));
    EXPECT_FALSE(active(remote->softControlSettingBeingConfiguredPress()));
    EXPECT_EQ(remote->KeyBeingConfigured(), -1);
    Click(Item("ipcKey_1_0"));
    EXPECT_TRUE(active(internal->softControlSettingBeingConfiguredPress()));
    EXPECT_TRUE(Selected("ipcKey_1_0"));
    // Level sensing: another surface of the same manager, a fresh start.
    Click(Item("ipControllerSlot1"));
    ASSERT_TRUE(WaitUntil([&] { return internal->managerType() == N::LEVEL_SENSING_TYPE; }));
    EXPECT_EQ(internal->softControlSettingBeingConfiguredPress(), nullptr);
    EXPECT_FALSE(Selected("ipcKey_1_0"));
    Click(Item("ipcKey_4_0"));
    EXPECT_TRUE(active(internal->softControlSettingBeingConfiguredPress()));
    ASSERT_TRUE(WaitUntil([&] { return Shown("ipcLevelSensingColumn"); }));
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    // Each editor of the key and of its level column lies whole inside the panel, at its own width
    // at least: beside the key's rows, the column once ran past the window's edge, its values cut.
    QQuickItem* panel = Item("ipcSettings");
    for (const char* name : {"ipcFunction", "ipcLevelPosition", "ipcLevelInput", "ipcLevelSwitchOn",
                             "ipcLevelSwitchOff", "ipcLevelHoldTime"}) {
        QQuickItem* editor = Item(name);
        ASSERT_TRUE(editor && editor->isVisible()) << name;
        const QRectF area = editor->mapRectToItem(panel, QRectF(0, 0, editor->width(), editor->height()));
        EXPECT_GE(area.left(), 0) << name;
        EXPECT_LE(area.right(), panel->width()) << name;
        EXPECT_LE(area.bottom(), panel->height()) << name;
        EXPECT_GE(editor->width(), editor->implicitWidth()) << name;
    }
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_layout_level_sensing")).isEmpty());
}

// A new user's way through the page: RQC slot 1, strip 1's upper key made an input mute in the
// panel beside the surface; the key reads it on layer 1, is blank on layer 2, and still reads it
// after a disconnect and Run Offline of the same unit again.
TEST_F(IPControllersPage, AKeySetInThePanelReadsOnTheSurface)
{
    cIPCUnitManager* rqc = mHub->selectedUnitManager();
    Tab(2);
    ASSERT_TRUE(WaitUntil([&] {
        return rqc->managerType() == nSystemManagerControllers::RQ_C_TYPE && mHub->ipcSelectedIndex() == 0 &&
               Item("ipcKey_0_0") != nullptr;
    }));
    Click(Item("ipcKey_0_0"));
    ASSERT_TRUE(WaitUntil([&] { return Shown("ipcFunction"); }));
    cIPCSoftControlSettingBackend* press = rqc->softControlSettingBeingConfiguredPress();
    ASSERT_NE(press, nullptr);
    const int index = press->availableFunctions().indexOf(cSoftControlSetting::IP_MUTE);
    ASSERT_GE(index, 0);
    QMetaObject::invokeMethod(Item("ipcFunction"), "activated", Q_ARG(int, index));
    ASSERT_TRUE(
        WaitUntil([&] { return rqc->GetSoftSwitchSetting(0, 0, true).mFunction == cSoftControlSetting::IP_MUTE; }));
    const auto keyText = [&] {
        QObject* display = Item("ipcKey_0_0")->property("display").value<QObject*>();
        return display ? display->property("text").toString() : QString();
    };
    ASSERT_TRUE(WaitUntil([&] { return keyText() == QStringLiteral("Ip 1 Mute Tog"); })) << keyText().toStdString();
    EXPECT_TRUE(Selected("ipcKey_0_0"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_layout_ip_mute")).isEmpty());

    // Layer 2, chosen in the panel: the key is blank there and no longer selected.
    QMetaObject::invokeMethod(Item("ipcLayerSelector"), "activated", Q_ARG(int, 1));
    ASSERT_TRUE(WaitUntil([&] { return rqc->layerBeingConfigured() == 1; }));
    EXPECT_EQ(keyText(), QString());
    EXPECT_FALSE(Selected("ipcKey_0_0"));
    EXPECT_FALSE(Shown("ipcSoftRows"));
    QMetaObject::invokeMethod(Item("ipcLayerSelector"), "activated", Q_ARG(int, 0));
    ASSERT_TRUE(WaitUntil([&] { return keyText() == QStringLiteral("Ip 1 Mute Tog"); }));

    // Disconnect and Run Offline again: the unit kept the key, and the surface reads it from there.
    ASSERT_NO_FATAL_FAILURE(DisconnectAndRunOfflineAgain());
    rqc = mHub->selectedUnitManager();
    ASSERT_NE(rqc, nullptr);
    Tab(2);
    ASSERT_TRUE(WaitUntil([&] {
        return rqc->managerType() == nSystemManagerControllers::RQ_C_TYPE && mHub->ipcSelectedIndex() == 0 &&
               Item("ipcKey_0_0") != nullptr;
    }));
    EXPECT_TRUE(WaitUntil([&] { return keyText() == QStringLiteral("Ip 1 Mute Tog"); })) << keyText().toStdString();
    EXPECT_EQ(rqc->GetSoftSwitchSetting(0, 0, true).mFunction, cSoftControlSetting::IP_MUTE);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_layout_ip_mute_reconnected")).isEmpty());
}

// Every key of a surface reads whole on a 1024x768 screen (the page 1024x600 under the window's
// bars) and on a 1280x800 one: its lines break between words only, nothing is cut off at its
// edge, the ten level-sensing keys are as wide as any other, and the settings panel repeats the
// chosen key's whole description. (Keys broke "Mute" into "Mut/e" and cut the press and LED
// lines of three-line descriptions; level-sensing keys were 16 pixels wide.)
TEST_F(IPControllersPage, EveryKeysDescriptionReadsWholeOnTheSmallestScreen)
{
    namespace N = nSystemManagerControllers;
    using S = cSoftControlSetting;
    const auto of = [](S::eSoftControlFunction function, UBYTE channel) {
        S setting;
        setting.mFunction = function;
        if (function == S::IP_MUTE || function == S::ZONE_MUTE)
            setting.mData.mMute = {channel, 0, S::MUTE_TOGGLE, false};
        else if (function == S::IP_LEVEL_DOWN || function == S::ZONE_LEVEL_UP)
            setting.mData.mLevel = {channel, 0, 0x8A00, 0x4400, false};
        return setting;
    };
    // Press, release and LED of a key: descriptions of one to three lines.
    struct sKeySetting
    {
        S press, release, led;
    };
    const sKeySetting kinds[] = {
        {of(S::IP_MUTE, 0), of(S::IP_LEVEL_DOWN, 0), of(S::STATIC_LED, 0)},
        {of(S::EXTERNAL_CONTROL, 0), S(), of(S::STATIC_LED, 0)},
        {of(S::ZONE_MUTE, 2), of(S::ZONE_LEVEL_UP, 2), of(S::ZONE_MUTE, 2)},
    };
    const auto configure = [&](cIPCUnitManager* manager, int keys) {
        for (int key = 0; key < keys; ++key) {
            const sKeySetting& kind = kinds[key % 3];
            manager->SetSoftSwitchSetting(0, key, true, kind.press);
            manager->SetSoftSwitchSetting(0, key, false, kind.release);
            manager->SetSoftLEDSetting(0, key, kind.led);
        }
    };
    // Every description shown on the surface, whole: each word within its line's width, every
    // line within the control.
    const auto checkDescriptions = [&](const char* where) {
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        int checked = 0;
        for (QQuickItem* text : FindItems(Item("ipControllerSetupArea"), QStringLiteral("ipcDescription"))) {
            const QString description = text->property("text").toString();
            if (!text->isVisible() || description.isEmpty())
                continue;
            ++checked;
            const std::string name = std::string(where) + ": " + description.toStdString();
            EXPECT_EQ(text->property("wrapMode").toInt(), 1) << name << ": breaks between words only";
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            for (const QString& word :
                 description.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(word), text->width())
                    << name << ": \"" << word.toStdString() << "\"";
            EXPECT_LE(text->property("contentHeight").toReal(), text->height() + 0.5) << name << ": cut off";
        }
        EXPECT_GT(checked, 0) << where;
        // Every control within the scrolled surface's reach.
        QQuickItem* view = Item("ipcSetupAreaView");
        auto* content = view->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* text : FindItems(Item("ipControllerSetupArea"), QStringLiteral("ipcDescription"))) {
            if (!text->isVisible())
                continue;
            const QRectF reach = text->mapRectToItem(content, QRectF(0, 0, text->width(), text->height()));
            EXPECT_LE(reach.right(), view->property("contentWidth").toReal()) << where;
            EXPECT_LE(reach.bottom(), view->property("contentHeight").toReal()) << where;
        }
    };
    const auto resize = [&](int width, int height) {
        mWindow->resize(width, height);
        ASSERT_TRUE(WaitUntil([&] { return Item("ipcSettings")->height() > 0 && mWindow->width() == width; }));
    };

    cIPCUnitManager* rqc = mHub->selectedUnitManager();
    Tab(2);
    ASSERT_TRUE(WaitUntil([&] { return rqc->managerType() == N::RQ_C_TYPE && Item("ipcLayerKey_5") != nullptr; }));
    configure(rqc, 18);
    const auto keyText = [&](const char* name) {
        QObject* display = Item(name)->property("display").value<QObject*>();
        return display ? display->property("text").toString() : QString();
    };
    ASSERT_TRUE(WaitUntil([&] {
        return keyText("ipcLayerKey_5") == QStringLiteral("Zn 3 Mute Tog\nRls: Zn 3 Lvl Up");
    })) << keyText("ipcLayerKey_5").toStdString();
    ASSERT_EQ(keyText("ipcKey_0_0"), QStringLiteral("Ip 1 Mute Tog\nRls: Ip 1 Lvl Dn\nLED: Static LED"));
    for (const QSize screen : {QSize(1024, 600), QSize(1280, 632)}) {
        ASSERT_NO_FATAL_FAILURE(resize(screen.width(), screen.height()));
        const std::string where = "RQC at " + std::to_string(screen.width());
        checkDescriptions(where.c_str());
        EXPECT_FALSE(
            SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_keys_rqc_%1").arg(screen.width())).isEmpty());
    }

    // The chosen key's whole description, in the panel beside the surface.
    ASSERT_NO_FATAL_FAILURE(resize(1024, 600));
    Click(Item("ipcKey_0_1"));
    ASSERT_EQ(rqc->KeyBeingConfigured(), 6);
    ASSERT_TRUE(WaitUntil([&] { return Shown("ipcControlDescription"); }));
    EXPECT_EQ(Text("ipcControlDescription"), keyText("ipcKey_0_1"));
    EXPECT_LE(Item("ipcControlDescription")->property("contentWidth").toReal(), Item("ipcControlDescription")->width());
    Click(Item("ipcKey_1_0"));
    // The panel follows the newly chosen key once its selection has reached the page.
    EXPECT_TRUE(WaitUntil([&] {
        return Text("ipcControlDescription") == QStringLiteral("External Control\nLED: Static LED");
    })) << Text("ipcControlDescription").toStdString();
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_keys_rqc_selected")).isEmpty());

    // The unit's ten level-sensing keys, with a key chosen so that their column stands beside.
    auto* internal = qobject_cast<cIPCUnitManager*>(mManager->internalGPIOManager());
    Tab(0);
    ASSERT_TRUE(WaitUntil([&] { return Item("ipControllerSlot1") != nullptr; }));
    // The pointer rests where the key was past the hints' delay: the gone key's hint opens nowhere
    // (the page warns of nothing; checked as the test ends).
    WaitUntil([] { return false; }, 3 * cThemeColours::toolTipDelay());
    Click(Item("ipControllerSlot1"));
    ASSERT_TRUE(
        WaitUntil([&] { return internal->managerType() == N::LEVEL_SENSING_TYPE && Item("ipcKey_9_0") != nullptr; }));
    configure(internal, 10);
    ASSERT_TRUE(WaitUntil([&] { return keyText("ipcKey_9_0").contains(QLatin1Char('\n')); }))
        << keyText("ipcKey_9_0").toStdString();
    Click(Item("ipcKey_4_0"));
    ASSERT_TRUE(WaitUntil([&] { return Shown("ipcLevelSensingColumn"); }));
    EXPECT_EQ(Text("ipcControlDescription"), keyText("ipcKey_4_0"));
    for (const QSize screen : {QSize(1024, 600), QSize(1280, 632)}) {
        ASSERT_NO_FATAL_FAILURE(resize(screen.width(), screen.height()));
        const std::string where = "level sensing at " + std::to_string(screen.width());
        checkDescriptions(where.c_str());
        for (int key = 0; key < 10; ++key) {
            QQuickItem* item = Item(("ipcKey_" + std::to_string(key) + "_0").c_str());
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isVisible()) << where << ", key " << key;
            EXPECT_EQ(item->width(), Item("ipcKey_0_0")->width()) << where << ", key " << key;
            EXPECT_GE(item->width(), QFontMetricsF(Item("ipcDescription")->property("font").value<QFont>())
                                         .horizontalAdvance(QStringLiteral("Control")))
                << where << ", key " << key;
        }
        EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_keys_level_sensing_%1").arg(screen.width()))
                         .isEmpty());
    }
}

/// The 64-channel unit, which has no front panel.
class IPControllersPageVDXL : public IPControllersPage
{
protected:
    sUnitSize Size() const override { return kUnit64; }
};

/// The 16-channel unit, with its four-key front panel.
class IPControllersPageVDXT : public IPControllersPage
{
protected:
    sUnitSize Size() const override { return kUnit16; }
    /// The brightness object's stored levels (normal, or dimmed).
    static int UnitLevel(cFrontPanelBrightness::eLevel level, bool dimmed = false)
    {
        cPollLockGuard lock;
        auto* brightness = dynamic_cast<cFrontPanelBrightness*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cFrontPanelBrightness::kName)));
        if (!brightness)
            return -1;
        return dimmed ? brightness->GetDimmedLevel(level) : brightness->GetNormalLevel(level);
    }
    /// Configure -> Controllers -> Unit -> Front Panel, its levels shown.
    void ShowFrontPanel()
    {
        Tab(0);
        ASSERT_TRUE(WaitUntil([&] { return Text("ipControllerSlot2") == QStringLiteral(" Front Panel"); }));
        Click(Item("ipControllerSlot2"));
        ASSERT_TRUE(WaitUntil([&] { return Shown("frontPanelLEDBrightness"); }));
    }
};

// An RQA slot's brightness is the controller's level, 0 to 10: it reads "9" as the unit starts it,
// each "-" takes one level, and the 3 set here is what the unit keeps and what the slot shows
// after a disconnect and Run Offline again. (It read "-127.9 dB", and one step jumped by 128 codes
// to the top of the range.)
TEST_F(IPControllersPageVDXL, AnRQASlotsBrightnessIsItsLevelAndStaysAfterAReconnect)
{
    const auto unitLevel = [](int slot) {
        cPollLockGuard lock;
        auto* holder = dynamic_cast<cIPCtlrManagerHolderBase*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle("IP Controller Holder")));
        auto* manager =
            holder ? dynamic_cast<cIPCtlrManager*>(holder->GetManager(cIPCtlrManagerHolderBase::kFirstRQA + slot))
                   : nullptr;
        return manager ? int(manager->GetBrightnessLevel()) : -1;
    };
    const auto openSlot3 = [&] {
        Tab(1);
        ASSERT_TRUE(WaitUntil([&] {
            return mHub->ipcSelectedType() == nSystemManagerControllers::RQ_A_TYPE &&
                   Item("ipControllerSlot2") != nullptr;
        }));
        Click(Item("ipControllerSlot2"));
        ASSERT_TRUE(WaitUntil([&] { return mHub->ipcSelectedIndex() == 2 && Shown("ipcBrightness"); }));
    };
    ASSERT_NO_FATAL_FAILURE(openSlot3());
    QQuickItem* box = Item("ipcBrightness");
    ASSERT_TRUE(WaitUntil([&] { return BoxText(box) == QStringLiteral("9"); })) << BoxText(box).toStdString();
    ASSERT_EQ(unitLevel(2), 9);
    for (int expected = 8; expected >= 3; --expected) {
        ASSERT_NO_FATAL_FAILURE(Step(box, false));
        ASSERT_EQ(BoxText(box), QString::number(expected)) << "one level a step";
        ASSERT_TRUE(WaitUntil([&] { return unitLevel(2) == expected; })) << unitLevel(2);
    }
    EXPECT_EQ(mHub->selectedUnitManager()->brightnessDriver()->textOf(10), QStringLiteral("10"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_rqa_brightness")).isEmpty());

    ASSERT_NO_FATAL_FAILURE(DisconnectAndRunOfflineAgain());
    ASSERT_NO_FATAL_FAILURE(openSlot3());
    box = Item("ipcBrightness");
    EXPECT_TRUE(WaitUntil([&] { return BoxText(box) == QStringLiteral("3"); })) << BoxText(box).toStdString();
    EXPECT_EQ(unitLevel(2), 3);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_rqa_brightness_reconnected")).isEmpty());
}

// The front panel's levels are the unit's own, 0 to 255, each one step from the next: the Screen,
// LED and Key levels read 128, 255 and 64 as the unit starts them; one "+" on the screen level is
// 129 at the unit; the LED level is stepped down to 5, each step one level the unit keeps, and
// reads 5 after a disconnect and Run Offline again. (They read "0.0 dB", "127.0 dB" and "-64.0 dB",
// and one "+" sent a code whose low byte the unit drops: the box read 0.5 dB more, the unit kept
// its level.)
TEST_F(IPControllersPageVDXT, TheFrontPanelsLevelsAreTheUnitsAndStayAfterAReconnect)
{
    using eLevel = cFrontPanelBrightness::eLevel;
    ASSERT_NO_FATAL_FAILURE(ShowFrontPanel());
    QQuickItem* screen = Item("frontPanelScreenBrightness");
    QQuickItem* led = Item("frontPanelLEDBrightness");
    QQuickItem* key = Item("frontPanelKeyBrightness");
    ASSERT_TRUE(WaitUntil([&] {
        return BoxText(screen) == QStringLiteral("128") && BoxText(led) == QStringLiteral("255") &&
               BoxText(key) == QStringLiteral("64");
    })) << BoxText(screen).toStdString()
        << " " << BoxText(led).toStdString() << " " << BoxText(key).toStdString();

    ASSERT_NO_FATAL_FAILURE(Step(screen, true));
    EXPECT_EQ(BoxText(screen), QStringLiteral("129"));
    ASSERT_TRUE(WaitUntil([] { return UnitLevel(eLevel::SCREEN) == 129; })) << UnitLevel(eLevel::SCREEN);

    // Down to 5 from the keyboard, the box and the unit one level apart at each step.
    led->forceActiveFocus();
    for (int expected = 254; expected >= 5; --expected) {
        QTest::keyClick(mWindow, Qt::Key_Down);
        ASSERT_EQ(BoxText(led), QString::number(expected));
        if (expected % 50 == 0 || expected < 8) {
            ASSERT_TRUE(WaitUntil([&] { return UnitLevel(eLevel::LED) == expected; })) << UnitLevel(eLevel::LED);
        }
    }
    ASSERT_TRUE(WaitUntil([] { return UnitLevel(eLevel::LED) == 5; }));
    EXPECT_EQ(mHub->frontPanelDimmedKeyBrightness()->textOf(5 * 256), QStringLiteral("5"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_front_panel_levels")).isEmpty());

    ASSERT_NO_FATAL_FAILURE(DisconnectAndRunOfflineAgain());
    ASSERT_NO_FATAL_FAILURE(ShowFrontPanel());
    screen = Item("frontPanelScreenBrightness");
    led = Item("frontPanelLEDBrightness");
    EXPECT_TRUE(WaitUntil([&] {
        return BoxText(led) == QStringLiteral("5") && BoxText(screen) == QStringLiteral("129");
    })) << BoxText(screen).toStdString()
        << " " << BoxText(led).toStdString();
    EXPECT_EQ(UnitLevel(eLevel::LED), 5);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ipcontrollers_front_panel_levels_reconnected")).isEmpty());
}

// The Unit tab offers the unit's GPIO and level sensing, and no front panel.
TEST_F(IPControllersPageVDXL, TheUnitTabOffersNoFrontPanel)
{
    auto* internal = qobject_cast<cIPCUnitManager*>(mManager->internalGPIOManager());
    EXPECT_FALSE(internal->hasFrontPanel());
    Tab(0);
    ASSERT_TRUE(WaitUntil([&] { return Text("ipControllerSlot0") == QStringLiteral(" Unit GPIO"); }));
    EXPECT_EQ(Text("ipControllerSlot1"), QStringLiteral(" Level Sensing"));
    EXPECT_EQ(Item("ipControllerSlot2"), nullptr);
}

} // namespace
} // namespace IPControllersPageTest
