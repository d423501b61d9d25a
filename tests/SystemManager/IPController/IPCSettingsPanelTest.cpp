// The controller settings panel headless beside the program's grid-selection popup, bound to the
// unit managers of a system manager connected to an offline unit of each size and driven by their
// selection calls, as the layouts screen drives it: the mode tabs and their automatic changes, the
// rows of a function, the thresholds kept ordered, the string dialog's checks and writes, the
// source warning and a copy between slots. Any QML warning fails; screenshots are saved.
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCItemDisplay.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "UnitFirmware/Core/Features/SoftControls/CustomSoftControls.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/IPController/IPCTestSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace IPCSettingsPanelTest {
namespace {

using namespace vntest;
namespace N = nSystemManagerControllers;
using cSCS = cSoftControlSetting;
using cBackend = cIPCSoftControlSettingBackend;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 1024; height: 768; visible: true\n"
                         "  property alias panel: panel\n"
                         "  property alias popup: popup\n"
                         "  IPCSettings { id: panel; x: 0; y: 0; width: 700; height: 768; gridPopup: popup }\n"
                         "  GridSelectionTabs { id: popup; x: 20; y: 20 }\n"
                         "}\n";

/// count bytes 0x00, 0x01, ... as the dialog's hexadecimal text.
QString HexBytes(int count)
{
    QStringList bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(QStringLiteral("%1").arg(i & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
    return bytes.join(QLatin1Char(','));
}

class SettingsPanel : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        mManager->AdoptOfflineUnit(BuildUnit(GetParam()));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        mHub = qobject_cast<cIPCStatusHub*>(mManager->ipcHub());
        ASSERT_NE(mHub, nullptr);
        mInternal = qobject_cast<cIPCUnitManager*>(mManager->internalGPIOManager());
        ASSERT_NE(mInternal, nullptr);

        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        mPanel = mRoot->property("panel").value<QObject*>();
        mPopup = mRoot->property("popup").value<QObject*>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        if (mPanel)
            mPanel->setProperty("ipcUnitManager", QVariant::fromValue<QObject*>(nullptr));
        mRoot.reset();
        mQml.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
    /// Selects a remote-controller slot in the hub and gives its unit manager to the panel.
    cIPCUnitManager* Slot(N::eControllerType type, int slot)
    {
        mHub->ipcManagerSelectionChanged(type, slot);
        cIPCUnitManager* manager = mHub->selectedUnitManager();
        EXPECT_NE(manager, nullptr);
        // The slot's settings arrive from the unit once its links are made.
        EXPECT_TRUE(WaitUntil([] { return SystemBuilderIdle(); }));
        Surface(manager, type);
        return manager;
    }
    /// One of the unit's own surfaces (its GPIO, level sensing) on the panel.
    cIPCUnitManager* Unit(N::eControllerType type)
    {
        mInternal->selectedSlotChanged(type, 0);
        EXPECT_TRUE(WaitUntil([] { return SystemBuilderIdle(); }));
        Surface(mInternal, type);
        return mInternal;
    }
    /// The unit's level sensing on the panel with its first switch being configured.
    struct sLevelSensing
    {
        cIPCUnitManager* mManager = nullptr;
        cBackend* mLED = nullptr; // what its thresholds edit; null when the panel does not show them
        UWORD mLayer = 0;
        UWORD mKey = 0;
        bool CopyLED(cSoftControlSetting& setting) const { return mManager->CopySoftLEDSetting(mLayer, mKey, setting); }
    };
    sLevelSensing ConfigureLevelSensing()
    {
        sLevelSensing sensing;
        sensing.mManager = Unit(N::LEVEL_SENSING_TYPE);
        sensing.mManager->setSoftControlBeingConfigured(0, 0);
        sensing.mLayer = UWORD(sensing.mManager->layerBeingConfigured());
        sensing.mKey = UWORD(sensing.mManager->KeyBeingConfigured());
        if (WaitUntil([&] { return Shown(QStringLiteral("ipcLevelSensingColumn")); }))
            sensing.mLED = qobject_cast<cBackend*>(mPanel->property("led").value<QObject*>());
        return sensing;
    }
    void Surface(cIPCUnitManager* manager, N::eControllerType type)
    {
        mPanel->setProperty("ipcUnitType", int(type));
        mPanel->setProperty("ipcUnitManager", QVariant::fromValue<QObject*>(manager));
    }
    QQuickItem* Item(const QString& name) { return FindItem(mWindow->contentItem(), name); }
    /// An item of the string dialog, which lives in the window's overlay.
    QQuickItem* DialogItem(const char* name)
    {
        QObject* dialog = mPanel->findChild<QObject*>(QStringLiteral("ipcStringDialog"));
        auto* content = dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr;
        QQuickItem* item = content ? FindItem(content, QString::fromLatin1(name)) : nullptr;
        if (!item && dialog) {
            auto* footer = dialog->property("footer").value<QQuickItem*>();
            item = footer ? FindItem(footer, QString::fromLatin1(name)) : nullptr;
        }
        return item;
    }
    bool Shown(const QString& name)
    {
        QQuickItem* item = Item(name);
        return item && item->isVisible();
    }
    QString Text(const QString& name)
    {
        QQuickItem* item = Item(name);
        return item ? item->property("text").toString() : QString();
    }
    int Mode() const { return mPanel->property("modeIndex").toInt(); }
    cBackend* Configured() const { return qobject_cast<cBackend*>(mPanel->property("soft").value<QObject*>()); }
    void Click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    /// Chooses a function in the panel's drop-down, as a user does.
    void ChooseFunction(int code)
    {
        QQuickItem* box = Item(QStringLiteral("ipcFunction"));
        ASSERT_NE(box, nullptr);
        cBackend* backend = Configured();
        ASSERT_NE(backend, nullptr);
        const int index = backend->availableFunctions().indexOf(code);
        ASSERT_GE(index, 0) << "function " << code << " not offered";
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
        ASSERT_TRUE(WaitUntil([&] { return Configured() && Configured()->functionIndex() == code; }));
    }
    /// A user's edit of a gain row's spin box.
    void EditGain(const QString& name, int code)
    {
        QQuickItem* box = Item(name);
        ASSERT_NE(box, nullptr);
        box->setProperty("value", code);
        QMetaObject::invokeMethod(box, "valueModified");
        QCoreApplication::processEvents();
    }
    QString Shot(const char* name) const
    {
        return SaveScreenshot(mWindow,
                              QStringLiteral("ipc_settings_%1_%2").arg(QLatin1String(name)).arg(GetParam().mInputs));
    }
    QObject* StringDialog() const { return mPanel->findChild<QObject*>(QStringLiteral("ipcStringDialog")); }
    /// Types into a dialog field.
    void Type(const char* name, const QString& text)
    {
        QQuickItem* field = DialogItem(name);
        ASSERT_NE(field, nullptr) << name;
        field->setProperty("text", text);
        QCoreApplication::processEvents();
    }
    void ChooseFormat(int format)
    {
        QQuickItem* box = DialogItem("ipcStringFormat");
        ASSERT_NE(box, nullptr);
        box->setProperty("currentIndex", format);
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, format));
    }
    QString Message() { return DialogItem("ipcStringMessage")->property("text").toString(); }
    bool OKEnabled() { return DialogItem("ipcStringOK")->isEnabled(); }

    cIPCStatusHub* mHub = nullptr;
    cIPCUnitManager* mInternal = nullptr;
    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
    QObject* mPanel = nullptr;
    QObject* mPopup = nullptr;
};

TEST_P(SettingsPanel, KeyTabsFollowTheControlAndAFunctionShowsItsRows)
{
    cIPCUnitManager* rqc = Slot(N::RQ_C_TYPE, 0);
    ASSERT_NE(rqc, nullptr);
    // Strip 1's upper key (key 0) made a Paging key in the panel: no release, no LED of its own.
    rqc->setSoftControlBeingConfigured(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("ipcSoftRows")); }));
    EXPECT_TRUE(Shown(QStringLiteral("tab_LED")));
    ChooseFunction(cSCS::PAGING);
    ASSERT_TRUE(WaitUntil([&] { return rqc->GetSoftSwitchSetting(0, 0, true).mFunction == cSCS::PAGING; }));
    EXPECT_TRUE(WaitUntil([&] { return !Shown(QStringLiteral("tab_LED")) && !Shown(QStringLiteral("tab_Release")); }));

    // Strip 3's middle key (key 8) mutes zone 2.
    rqc->setSoftControlBeingConfigured(2, 1);
    ASSERT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("tab_LED")) && Configured() && Configured()->isPress(); }));
    ChooseFunction(cSCS::ZONE_MUTE);
    Configured()->setZoneChannel(1);
    ASSERT_TRUE(WaitUntil([&] { return rqc->GetSoftSwitchSetting(0, 8, true).mData.mMute.mChannel == 1; }));
    EXPECT_TRUE(Shown(QStringLiteral("tab_Press")));
    EXPECT_TRUE(Shown(QStringLiteral("tab_Release")));
    EXPECT_TRUE(Shown(QStringLiteral("ipcZone")));
    EXPECT_FALSE(Shown(QStringLiteral("ipcInput")));
    EXPECT_TRUE(Shown(QStringLiteral("ipcMuteType")));
    EXPECT_TRUE(WaitUntil([&] { return Text(QStringLiteral("ipcZone")).startsWith(QStringLiteral("2: ")); }))
        << Text(QStringLiteral("ipcZone")).toStdString();
    EXPECT_TRUE(Shown(QStringLiteral("ipcCopyTo"))) << "a remote controller copies between slots";
    EXPECT_FALSE(Shown(QStringLiteral("ipcRotaryRows")));
    EXPECT_FALSE(Shown(QStringLiteral("ipcLevelSensingColumn")));
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("key").isEmpty());

    // The LED tab shows the LED's setting; a static LED offers eight colours on a keypad.
    Click(Item(QStringLiteral("tab_LED")));
    ASSERT_EQ(Mode(), 2);
    ASSERT_NE(Configured(), nullptr);
    EXPECT_TRUE(Configured()->isLED());
    ChooseFunction(cSCS::STATIC_LED);
    EXPECT_TRUE(Shown(QStringLiteral("ipcColour7")));
    Click(Item(QStringLiteral("ipcColour5")));
    EXPECT_TRUE(WaitUntil([&] { return Configured() && Configured()->rgbColour() == 5; })) << "stored and shown";
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("led").isEmpty());

    // Back to the Paging key from the LED tab: both tabs go and "Press" is chosen.
    rqc->setSoftControlBeingConfigured(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Mode() == 0; })) << Mode();
    EXPECT_TRUE(Shown(QStringLiteral("tab_Press")));
    EXPECT_FALSE(Shown(QStringLiteral("tab_Release")));
    EXPECT_FALSE(Shown(QStringLiteral("tab_LED")));
    EXPECT_TRUE(Shown(QStringLiteral("ipcPagingZones")));

    // Choosing a function: the row set follows, the change reaches the tables.
    ChooseFunction(cSCS::IP_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("tab_LED")); })) << "no longer press only";
    EXPECT_TRUE(Shown(QStringLiteral("ipcInput")));
    EXPECT_FALSE(Shown(QStringLiteral("ipcPagingZones")));
    EXPECT_EQ(rqc->GetSoftSwitchSetting(0, 0, true).mFunction, cSCS::IP_MUTE);

    // Playback: the track row without tracks.
    if (Configured()->availableFunctions().contains(cSCS::AUDIO_PLAYBACK)) {
        ChooseFunction(cSCS::AUDIO_PLAYBACK);
        EXPECT_EQ(Text(QStringLiteral("ipcTrack")), QStringLiteral("(No tracks available)"));
        EXPECT_TRUE(Shown(QStringLiteral("ipcTrackMode")));
    }

    // A room function whose room has no zone: the source row warns instead of opening a popup.
    ChooseFunction(cSCS::ROOM_SOURCE);
    ASSERT_TRUE(Shown(QStringLiteral("ipcSource")));
    ASSERT_FALSE(Configured()->zoneOrRoomHasValidSources());
    EXPECT_EQ(Text(QStringLiteral("ipcSource")), QStringLiteral("1: <invalid room>"));
    Click(Item(QStringLiteral("ipcSource")));
    EXPECT_TRUE(Shown(QStringLiteral("ipcSourceWarning")));
    EXPECT_EQ(Text(QStringLiteral("ipcSourceWarning")), QStringLiteral("No valid sources for selected room"));
    EXPECT_FALSE(mPopup->property("opened").toBool());
    // The unit's answer to the function just stored reloads the panel with the same values, at
    // any time after the click: the warning stays (it went when the answer came late); another
    // room takes it away.
    rqc->SwitchSettingChangedInternalSlot(UBYTE(rqc->layerBeingConfigured()), UWORD(rqc->KeyBeingConfigured()), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Shown(QStringLiteral("ipcSourceWarning"))) << "kept through the reload";
    EXPECT_EQ(Text(QStringLiteral("ipcSourceWarning")), QStringLiteral("No valid sources for selected room"));
    const int room = Configured()->roomIndex();
    Configured()->setRoomIndex(room + 1);
    EXPECT_FALSE(Shown(QStringLiteral("ipcSourceWarning"))) << "another room";
    Configured()->setRoomIndex(room);

    // Another layer: the selection is dropped, then the layer is configured.
    if (rqc->totalLayers() > 1) {
        QQuickItem* layers = Item(QStringLiteral("ipcLayerSelector"));
        ASSERT_NE(layers, nullptr);
        QMetaObject::invokeMethod(layers, "activated", Q_ARG(int, 1));
        EXPECT_EQ(rqc->layerBeingConfigured(), 1);
        EXPECT_TRUE(WaitUntil([&] { return !Shown(QStringLiteral("ipcSoftRows")); }));
    }
}

TEST_P(SettingsPanel, UnitSurfacesRotariesAndThresholds)
{
    // A unit GPIO output (an LED without a press) opens on the LED tab by itself; its colours are
    // the two states. No copy on the unit's own surfaces.
    cIPCUnitManager* gpio = Unit(N::INTERNAL_GPIO_TYPE);
    gpio->setSoftControlBeingConfigured(0, 1);
    ASSERT_TRUE(WaitUntil([&] { return Mode() == 2 && Shown(QStringLiteral("ipcSoftRows")); }))
        << Mode() << Shown(QStringLiteral("ipcSoftRows")) << (gpio->softControlSettingBeingConfiguredLED() != nullptr);
    EXPECT_TRUE(Configured()->isLED());
    EXPECT_FALSE(Shown(QStringLiteral("tab_Press"))) << "no tabs without a press";
    EXPECT_FALSE(Shown(QStringLiteral("ipcCopyTo")));
    ChooseFunction(cSCS::STATIC_LED);
    if (Configured()->usesLEDColourChoice()) {
        EXPECT_TRUE(Shown(QStringLiteral("ipcColour1")));
        EXPECT_EQ(Item(QStringLiteral("ipcColour2")), nullptr) << "two states only";
    }
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("gpio").isEmpty());
    // Its input: press and release, the first tab.
    gpio->setSoftControlBeingConfigured(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Mode() == 0 && Shown(QStringLiteral("tab_Press")); }));
    EXPECT_TRUE(Shown(QStringLiteral("tab_Release")));
    EXPECT_FALSE(Shown(QStringLiteral("tab_LED")));

    // Level sensing: "On" and "Off" tabs and a column of its own for the LED backend.
    cIPCUnitManager* sensing = Unit(N::LEVEL_SENSING_TYPE);
    sensing->setSoftControlBeingConfigured(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("ipcLevelSensingColumn")); }));
    EXPECT_TRUE(Shown(QStringLiteral("tab_On")));
    EXPECT_TRUE(Shown(QStringLiteral("tab_Off")));
    EXPECT_FALSE(Shown(QStringLiteral("tab_LED")));
    EXPECT_FALSE(Shown(QStringLiteral("ipcCopyTo")));
    auto* led = qobject_cast<cBackend*>(mPanel->property("led").value<QObject*>());
    ASSERT_NE(led, nullptr);
    // Switch Off edited above Switch On raises On to it; On edited below Off lowers Off.
    const int high = led->levelSensingLimitMax() - 0x0400;
    const int low = led->levelSensingLimitMin() + 0x0400;
    EditGain(QStringLiteral("ipcLevelSwitchOn"), low + 0x0100);
    ASSERT_EQ(led->levelSensingOn(), low + 0x0100);
    EditGain(QStringLiteral("ipcLevelSwitchOff"), high);
    EXPECT_EQ(led->levelSensingOff(), high);
    EXPECT_EQ(led->levelSensingOn(), high) << "On raised to Off";
    EditGain(QStringLiteral("ipcLevelSwitchOn"), low);
    EXPECT_EQ(led->levelSensingOn(), low);
    EXPECT_EQ(led->levelSensingOff(), low) << "Off lowered to On";
    QQuickItem* position = Item(QStringLiteral("ipcLevelPosition"));
    ASSERT_NE(position, nullptr);
    QMetaObject::invokeMethod(position, "activated", Q_ARG(int, 4));
    EXPECT_EQ(led->levelSensingMeter(), 14) << "Zone Post Fader";
    EXPECT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("ipcLevelZone")); }));
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("levelsensing").isEmpty());

    // A rotary of an RQC: the soft rows go, the rotary's come.
    cIPCUnitManager* rqc = Slot(N::RQ_C_TYPE, 0);
    rqc->setContinuousControlBeingConfigured(0, 1);
    ASSERT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("ipcRotaryRows")); }));
    EXPECT_FALSE(Shown(QStringLiteral("ipcSoftRows")));
    auto* rotary = qobject_cast<cIPCContinuousControlSettingBackend*>(rqc->continuousControlSettingBeingConfigured());
    ASSERT_NE(rotary, nullptr);
    QQuickItem* function = Item(QStringLiteral("ipcRotaryFunction"));
    ASSERT_NE(function, nullptr);
    const int level = rotary->availableFunctions().indexOf(cIPCtlrContinuousControllerSetting::IP_LEVEL);
    if (level >= 0) {
        QMetaObject::invokeMethod(function, "activated", Q_ARG(int, level));
        EXPECT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("ipcRotaryInput")); }));
        EXPECT_TRUE(Shown(QStringLiteral("ipcAudioTaper")));
        EXPECT_TRUE(Text(QStringLiteral("ipcRotaryInput")).startsWith(QStringLiteral("1: ")));
    }
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("rotary").isEmpty());
}

// Two edits made before the manager has handled the message it sent itself for the first: the
// table already holds the second, and the first's message arriving after it must not put the
// older setting back (the panel reloads from the table, and showed the first edit again for a
// moment; an edit made in that moment was built on it and lost the second).
TEST_P(SettingsPanel, AQuickSecondEditIsNeverReplacedByTheFirst)
{
    const sLevelSensing sensing = ConfigureLevelSensing();
    cBackend* led = sensing.mLED;
    ASSERT_NE(led, nullptr);
    const int on = led->levelSensingLimitMax() - 0x0400;
    const int off = led->levelSensingLimitMin() + 0x0400;
    const auto edit = [&](const QString& name, int code) {
        QQuickItem* box = Item(name);
        ASSERT_NE(box, nullptr) << qPrintable(name);
        box->setProperty("value", code);
        QMetaObject::invokeMethod(box, "valueModified");
    };
    cSoftControlSetting first;
    cSoftControlSetting second;
    {
        // The Syscall thread waits: both edits are handed over before either message is handled.
        cPollLockGuard lock;
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ipcLevelSwitchOn"), on));
        ASSERT_TRUE(sensing.CopyLED(first));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ipcLevelSwitchOff"), off));
        ASSERT_TRUE(sensing.CopyLED(second));
        ASSERT_FALSE(first == second) << "the second edit changes the setting";
        int delivered = 0;
        while (gRegistryRouter->SyscallPollOne()) {
            cSoftControlSetting stored;
            ASSERT_TRUE(sensing.CopyLED(stored));
            ++delivered;
            ASSERT_FALSE(stored == first) << "the first edit stored again after " << delivered << " messages";
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(led->levelSensingOn(), on);
    EXPECT_EQ(led->levelSensingOff(), off);
}

// Edits in a row while the Syscall thread handles the messages of the ones before: a message
// handled between an edit's store in the table and its count in flight put the older setting
// back, and the older setting was then packed and sent as the edit, so the panel and the unit both
// lost it. Each edit gives the handler a chance to land in that gap (under load, about one test run
// in thirty of the panel's threshold edits hit it); after every one the table holds that edit.
TEST_P(SettingsPanel, EveryEditStaysStoredWhileEarlierOnesAreHandled)
{
    const sLevelSensing sensing = ConfigureLevelSensing();
    cBackend* led = sensing.mLED;
    ASSERT_NE(led, nullptr);
    const auto storedOn = [&] {
        cSoftControlSetting stored;
        EXPECT_TRUE(sensing.CopyLED(stored));
        return int(UWORD(stored.mData.mLevelSensing.mOnLevel + cBackend::kLevelSensingRecordOffset));
    };
    constexpr int kEdits = 3000;
    int on = 0;
    for (int edit = 0; edit < kEdits; ++edit) {
        // Each differs from the one before, so each is stored and sent.
        on = led->levelSensingLimitMin() + 0x0100 * (1 + edit % 64);
        led->setLevelSensingOn(on);
        ASSERT_EQ(storedOn(), on) << "edit " << edit << " replaced in the table by an earlier one";
    }
    // Every message handled, the panel reloaded: the last edit stands.
    EXPECT_TRUE(WaitUntil([&] { return SystemBuilderIdle() && led->levelSensingOn() == on; }));
    EXPECT_EQ(storedOn(), on);
}

TEST_P(SettingsPanel, StringDialogChecksAndWrites)
{
    cIPCUnitManager* rqc = Slot(N::RQ_C_TYPE, 0);
    rqc->setSoftControlBeingConfigured(1, 0);
    ASSERT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("ipcSoftRows")); }));

    // IP Control in "Dec": valid string, address and port enable OK; port 70000 does not.
    ChooseFunction(cSCS::IP_CONTROL);
    ASSERT_TRUE(Shown(QStringLiteral("ipcChangeString")));
    EXPECT_FALSE(Shown(QStringLiteral("ipcString"))) << "the string row is External Control's";
    Click(Item(QStringLiteral("ipcChangeString")));
    QObject* dialog = StringDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Enter IP Control String"));
    ChooseFormat(1);
    Type("ipcStringText", QStringLiteral("72,105,33"));
    Type("ipcStringAddress", QStringLiteral("10.0.0.9"));
    Type("ipcStringPort", QStringLiteral("5000"));
    EXPECT_EQ(Message(), QString());
    EXPECT_TRUE(OKEnabled());
    Type("ipcStringPort", QStringLiteral("70000"));
    EXPECT_EQ(Message(), QStringLiteral("Port must be from 0 to 65535"));
    EXPECT_FALSE(OKEnabled());
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("ipstring").isEmpty());
    // The dialog fits the program's smallest screen.
    EXPECT_LE(dialog->property("width").toReal(), 1024);
    EXPECT_LE(dialog->property("height").toReal(), 768);
    Type("ipcStringPort", QStringLiteral("5000"));
    // The format change converts the text through the bytes.
    ChooseFormat(2);
    EXPECT_EQ(DialogItem("ipcStringText")->property("text").toString(), QStringLiteral("Hi!"));
    ChooseFormat(0);
    EXPECT_EQ(DialogItem("ipcStringText")->property("text").toString(), QStringLiteral("48,69,21"));
    // 51 bytes are too many; 50 are what IP Control keeps.
    Type("ipcStringText", HexBytes(51));
    EXPECT_EQ(Message(), QStringLiteral("String exceeded maximum byte length of 50"));
    EXPECT_FALSE(OKEnabled());
    Type("ipcStringText", QStringLiteral("41,ZZ"));
    EXPECT_TRUE(Message().startsWith(QStringLiteral("Invalid String (near character "))) << Message().toStdString();
    EXPECT_FALSE(OKEnabled());
    Type("ipcStringText", HexBytes(50));
    EXPECT_EQ(Message(), QString());
    ASSERT_TRUE(OKEnabled());
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(WaitUntil([&] { return rqc->GetSoftSwitchSetting(0, 1, true).mData.mCustomIP.mLength == 50; }));
    const cSCS ip = rqc->GetSoftSwitchSetting(0, 1, true);
    EXPECT_STREQ(ip.mData.mCustomIP.mAddress, "10.0.0.9") << "the set-up travels with the bytes";
    EXPECT_EQ(ip.mData.mCustomIP.mPort, 5000);
    EXPECT_EQ(ip.mData.mCustomIP.mData[49], 49);

    // External Control: the unit's switch keeps at most 49 bytes (a longer string is dropped
    // there and the key sends nothing), so the dialog refuses 50 where IP Control takes them.
    ASSERT_EQ(cBackend::kExternalControlStringLimit, int(cCustomMIDISoftControl::kLongestString));
    ChooseFunction(cSCS::EXTERNAL_CONTROL);
    ASSERT_TRUE(Shown(QStringLiteral("ipcString")));
    Click(Item(QStringLiteral("ipcChangeString")));
    ASSERT_TRUE(WaitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Enter External Control String"));
    EXPECT_FALSE(DialogItem("ipcStringAddress")->isVisible());
    Type("ipcStringText", HexBytes(50));
    EXPECT_EQ(Message(), QStringLiteral("String exceeded maximum byte length of 49"));
    EXPECT_FALSE(OKEnabled());
    Type("ipcStringText", HexBytes(49));
    EXPECT_EQ(Message(), QString());
    ASSERT_TRUE(OKEnabled());
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(WaitUntil([&] { return rqc->GetSoftSwitchSetting(0, 1, true).mData.mMIDIString.mLength == 49; }));
    EXPECT_EQ(Text(QStringLiteral("ipcString")).toStdString(), HexBytes(49).toStdString());
}

TEST_P(SettingsPanel, CopyToOtherSlotsShowsTheSameTexts)
{
    cIPCUnitManager* rqc = Slot(N::RQ_C_TYPE, 0);
    rqc->setSoftControlBeingConfigured(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Shown(QStringLiteral("ipcSoftRows")); }));
    ChooseFunction(cSCS::IP_MUTE);
    cIPCItemDisplay* display = rqc->getSwitchItemDisplay(0, 0);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return display->text().startsWith(QStringLiteral("Ip 1 Mute Tog")); }))
        << display->text().toStdString();
    const QString text = display->text();

    // "Copy To..." opens the slot popup; slots 2 and 3 are chosen.
    Click(Item(QStringLiteral("ipcCopyTo")));
    ASSERT_TRUE(WaitUntil([&] { return mPopup->property("opened").toBool(); }));
    auto* model = qobject_cast<cGridSelectionTabsBackend*>(mPopup->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->title(), QStringLiteral("Copy Settings To Unit Manager Slots"));
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    // Slots 2 and 3 where the unit has them (the 16-input unit has fewer RQC slots).
    ASSERT_EQ(model->Grids().size(), 1);
    QList<int> targets;
    for (int slot = 1; slot <= 2 && slot < model->Grids()[0]->Items().size(); ++slot)
        targets.append(slot);
    ASSERT_FALSE(targets.isEmpty());
    auto* content = mPopup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    for (int slot : targets)
        Click(FindItem(content, QStringLiteral("gridItem_%1_0").arg(slot)));
    Click(FindItem(content, QStringLiteral("okButton")));
    ASSERT_TRUE(WaitUntil([&] { return !mPopup->property("visible").toBool(); }));

    for (int slot : targets) {
        cIPCUnitManager* other = Slot(N::RQ_C_TYPE, slot);
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return other->getSwitchItemDisplay(0, 0)->property("text").toString() == text; }))
            << "slot " << slot + 1 << ": "
            << other->getSwitchItemDisplay(0, 0)->property("text").toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsPanel, ::testing::Values(kUnit64, kUnit32, kUnit16), UnitSizeTestName);

} // namespace
} // namespace IPCSettingsPanelTest
