// The simulator windows headless, as a new user meets them: the program's root document and the
// Controllers page bound to a system manager connected to an offline 32-channel unit. "Open
// simulation" on RQC slot 1 opens "RQC Slot 1" (a second click raises the same window); a click
// on strip 1's upper key, set to I/P Mute of input 1, mutes the input and the unit lights the key
// red; a window of every other type opens too; a change of the connection closes them all and
// drops their simulators. Any QML warning fails; screenshots are saved.
#include "SystemManager/IPController/IPCPopoutManager.h"
#include "SystemManager/IPController/IPCSimulatorBackend.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "Common/SoftControls/SoftControlSetting.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace IPCSimWindowTest {
namespace {

using namespace vntest;
namespace N = nSystemManagerControllers;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

class IPCSimWindows : public ::testing::Test, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
        mManager->AdoptOfflineUnit(BuildUnit(kUnit32));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        mPopouts = qobject_cast<cIPCPopoutManager*>(mManager->ipcPopoutManager());
        ASSERT_NE(mPopouts, nullptr);
        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        // The program's root document keeps the simulator windows.
        mDocument = mQml->Load(QUrl(QStringLiteral("qrc:/main.qml")));
        ASSERT_TRUE(mDocument) << mQml->Warnings().join('\n').toStdString();
        ASSERT_TRUE(WaitUntil([&] { return mDocument->property("mainWindow").value<QObject*>() != nullptr; }));
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("mainDocument"), mDocument.get());
        mPageHost = mQml->LoadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                                   "Window {\n  width: 1024; height: 600; visible: true\n"
                                   "  IPControllersPage { manager: systemManager; anchors.fill: parent }\n}\n",
                                   QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mPageHost) << mQml->Warnings().join('\n').toStdString();
        mPage = qobject_cast<QQuickWindow*>(mPageHost.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mPage));
    }
    void TearDown() override
    {
        if (mDocument)
            QMetaObject::invokeMethod(mDocument.get(), "closeAllSims");
        if (mQml) {
            // The offscreen platform's note on raising a window is not the documents' own.
            QStringList warnings = mQml->Warnings();
            warnings.removeAll(QStringLiteral("This plugin does not support raise()"));
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
        DeliverDeletes();
        mPageHost.reset();
        mDocument.reset();
        mQml.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
    QList<QQuickWindow*> SimWindows() const
    {
        QList<QQuickWindow*> windows;
        for (const QVariant& window : mDocument->property("ipcPopoutWindows").toList())
            windows.append(qobject_cast<QQuickWindow*>(window.value<QObject*>()));
        return windows;
    }
    void Click(QQuickWindow* window, QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(WaitForFrame(window));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    static cIPCtlrManager* UnitRQC(int slot)
    {
        auto* holder = dynamic_cast<cIPCtlrManagerHolderBase*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle("IP Controller Holder")));
        return holder ? dynamic_cast<cIPCtlrManager*>(holder->GetManager(cIPCtlrManagerHolderBase::kFirstRQC + slot))
                      : nullptr;
    }
    /// A setting written to the unit's manager, as the editor's settings panel sends it.
    static void Configure(cIPCtlrManager& manager, UWORD method, const cSoftControlSetting& setting)
    {
        cVNNetMessage message;
        setting.SetLengthAndPackMessage(message);
        message.SetMethod(method);
        cPollLockGuard lock;
        manager.EntrypointMessage(message);
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mDocument;
    std::unique_ptr<QObject> mPageHost;
    QQuickWindow* mPage = nullptr;
    cIPCPopoutManager* mPopouts = nullptr;
};

TEST_F(IPCSimWindows, OpenSimulationShowsTheSlotAndItsKeysActOnTheUnit)
{
    // Strip 1's upper key of RQC slot 1: I/P Mute (toggle) of input 1, its LED the same.
    cIPCtlrManager* rqc = nullptr;
    {
        cPollLockGuard lock;
        rqc = UnitRQC(0);
    }
    ASSERT_NE(rqc, nullptr);
    cSoftControlSetting mute;
    mute.mFunction = cSoftControlSetting::IP_MUTE;
    mute.mData.mMute = {0, 0, cSoftControlSetting::MUTE_TOGGLE, false};
    Configure(*rqc, rqc->GroupBase(cIPCtlrManager::GROUP_PRESS_SETTINGS), mute);
    Configure(*rqc, rqc->GroupBase(cIPCtlrManager::GROUP_LED_SETTINGS), mute);
    // Input 1's mute as the Channels page shows it.
    cQtBooleanSwitchDriver inputMute("Test Input 1 Mute", 1, true);
    inputMute.Link("Mixer", 0x7080, 0, 1, false);
    ASSERT_TRUE(WaitUntil([&] { return inputMute.answered(); }, 30000));
    ASSERT_FALSE(inputMute.GetValue());

    // Configure -> Controllers -> RQC, slot 1, "Open simulation".
    FindItem(mPage->contentItem(), QStringLiteral("ipControllersTabBar"))->setProperty("currentIndex", 2);
    QQuickItem* open = FindItem(mPage->contentItem(), QStringLiteral("ipcOpenSimulation"));
    ASSERT_TRUE(WaitUntil([&] {
        auto* hub = qobject_cast<cIPCStatusHub*>(mManager->ipcHub());
        return hub->ipcSelectedType() == N::RQ_C_TYPE && open && open->isVisible() && open->isEnabled();
    }));
    Click(mPage, open);
    ASSERT_EQ(SimWindows().size(), 1);
    QQuickWindow* window = SimWindows().at(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->title(), QStringLiteral("RQC Slot 1"));
    EXPECT_LE(window->width(), 1024);
    EXPECT_LE(window->height(), 768);
    ASSERT_EQ(mPopouts->Simulators().size(), 1);
    cIPCSimulatorBackend* sim = mPopouts->Simulators().at(0);
    EXPECT_EQ(sim->Slot(), 0);
    Click(mPage, open);
    EXPECT_EQ(SimWindows(), QList<QQuickWindow*>{window}) << "an open window is raised, not doubled";
    EXPECT_EQ(mPopouts->Simulators().size(), 1);
    ASSERT_NE(FindItem(window->contentItem(), QStringLiteral("ipcSimScreen6")), nullptr) << "six screens";
    EXPECT_EQ(FindItem(window->contentItem(), QStringLiteral("ipcSimScreen7")), nullptr);

    // A click on strip 1's upper key: the press reaches the unit at the driver's next tick.
    QQuickItem* key = FindItem(window->contentItem(), QStringLiteral("ipcSimUpperKey1"));
    ASSERT_NE(key, nullptr);
    cQtBooleanSwitchDriver* keyDriver = sim->Strips().at(0)->upperSwitchDriver();
    ASSERT_TRUE(WaitForFrame(window));
    const QPoint centre = key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(keyDriver->GetValue());
    ASSERT_TRUE(WaitUntil([keyDriver] { return !keyDriver->EditPending(); }, 30000));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(WaitUntil([&] { return inputMute.GetValue(); }, 30000)) << "input 1 muted";
    ASSERT_TRUE(WaitUntil([&] { return key->property("color").value<QColor>() == QColor(255, 69, 74); }, 30000))
        << "the key lit red";
    EXPECT_FALSE(SaveScreenshot(window, QStringLiteral("ipcsim_rqc_slot1")).isEmpty());

    // The other types, each in its window.
    struct sCase
    {
        N::eControllerType type;
        int slot;
        const char* title;
        const char* shot;
        const char* lastStrip;
    };
    const sCase cases[] = {
        {N::RQ_D_TYPE, 1, "RQD Slot 2", "ipcsim_rqd", "ipcSimStrip8"},
        {N::RQ_A_TYPE, 0, "RQA Slot 1", "ipcsim_rqa", "ipcSimStrip1"},
        {N::RQ_B_TYPE, 0, "RQB Slot 1", "ipcsim_rqb", "ipcSimStrip4"},
        {N::IP_GPIO_TYPE, 7, "GPIO Slot 8", "ipcsim_ipgpio", "ipcSimStrip8"},
        {N::INTERNAL_GPIO_TYPE, 0, "Unit GPIO", "ipcsim_unit_gpio", "ipcSimStrip2"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.title);
        cIPCSimulatorBackend* other = mPopouts->addIPSimulator(c.slot, c.type);
        QObject* made = nullptr;
        QVariant created;
        QMetaObject::invokeMethod(mDocument.get(), "createIPSimPopoutWindow", Q_RETURN_ARG(QVariant, created),
                                  Q_ARG(QVariant, 0), Q_ARG(QVariant, 0), Q_ARG(QVariant, QString::fromLatin1(c.title)),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(other)));
        for (QQuickWindow* shown : SimWindows())
            if (shown->property("simBackend").value<QObject*>() == other)
                made = shown;
        auto* otherWindow = qobject_cast<QQuickWindow*>(made);
        ASSERT_NE(otherWindow, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(otherWindow));
        EXPECT_NE(FindItem(otherWindow->contentItem(), QString::fromLatin1(c.lastStrip)), nullptr);
        EXPECT_LE(otherWindow->width(), 1024);
        EXPECT_LE(otherWindow->height(), 768);
        EXPECT_FALSE(SaveScreenshot(otherWindow, QString::fromLatin1(c.shot)).isEmpty());
    }
    ASSERT_EQ(SimWindows().size(), 6);
    ASSERT_EQ(mPopouts->Simulators().size(), 6);

    // Closing one window drops its simulator.
    SimWindows().last()->close();
    EXPECT_EQ(SimWindows().size(), 5);
    EXPECT_EQ(mPopouts->Simulators().size(), 5);

    // Disconnect: the per-unit objects go (the simulators' drivers with them) and the change of
    // the connection closes every simulator window.
    QPointer<cIPCPopoutManager> popouts(mPopouts);
    QPointer<QQuickWindow> first(window);
    DisconnectFromUnit(*mManager);
    ASSERT_TRUE(WaitUntil([&] { return SimWindows().isEmpty(); }, 30000));
    EXPECT_FALSE(first.isNull() && first->isVisible());
    EXPECT_EQ(mManager->ipcPopoutManager(), nullptr);
    DeliverDeletes();
    EXPECT_TRUE(popouts.isNull()) << "deleted with the event loop";
    {
        cPollLockGuard lock;
        EXPECT_EQ(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Sim 0IP Controller Soft Switch 01")), nullptr);
    }
}

// A key clicked faster than the simulator's tick is one press at the unit: press and release land
// between two ticks (the poll lock holds the Syscall thread's ticks back meanwhile) on an RQC key
// set to I/P Mute, which then mutes and unmutes input 1 click by click, and on the unit's own GPI
// 1, which the unit's GPIO manager sees pressed and then released. (Such a click was no press.)
TEST_F(IPCSimWindows, AClickShorterThanATickIsOnePress)
{
    cIPCtlrManager* rqc = nullptr;
    {
        cPollLockGuard lock;
        rqc = UnitRQC(0);
    }
    ASSERT_NE(rqc, nullptr);
    cSoftControlSetting mute;
    mute.mFunction = cSoftControlSetting::IP_MUTE;
    mute.mData.mMute = {0, 0, cSoftControlSetting::MUTE_TOGGLE, false};
    Configure(*rqc, rqc->GroupBase(cIPCtlrManager::GROUP_PRESS_SETTINGS), mute);
    cQtBooleanSwitchDriver inputMute("Test Input 1 Mute", 1, true);
    inputMute.Link("Mixer", 0x7080, 0, 1, false);
    ASSERT_TRUE(WaitUntil([&] { return inputMute.answered(); }, 30000));
    ASSERT_FALSE(inputMute.GetValue());
    tNetObjectPtr<cRecordingNetObject> gpio = MakeNetObject<cRecordingNetObject>("Test GPIO Watcher", 2);
    {
        cPollLockGuard lock;
        cNetObject* manager = gRegistryRouter->GetObject(gRegistryRouter->GetHandle("GPIO Manager"));
        ASSERT_NE(manager, nullptr);
        manager->AddObjectToInformList(0, gpio->GetHandle(), 4096, 4096, 0, 0, false);
    }

    // Configure -> Controllers -> RQC, slot 1, "Open simulation"; then Unit, Unit GPIO, the same.
    const auto openSimulation = [&](int tab, int type) -> QQuickWindow* {
        const int before = SimWindows().size();
        FindItem(mPage->contentItem(), QStringLiteral("ipControllersTabBar"))->setProperty("currentIndex", tab);
        QQuickItem* open = FindItem(mPage->contentItem(), QStringLiteral("ipcOpenSimulation"));
        const bool shown = WaitUntil([&] {
            auto* hub = qobject_cast<cIPCStatusHub*>(mManager->ipcHub());
            const bool selected =
                tab == 0 ? qobject_cast<cIPCUnitManager*>(mManager->internalGPIOManager())->managerType() == type
                         : hub->ipcSelectedType() == type;
            return selected && open && open->isVisible() && open->isEnabled();
        });
        if (!shown)
            return nullptr;
        Click(mPage, open);
        if (SimWindows().size() != before + 1)
            return nullptr;
        QQuickWindow* window = SimWindows().last();
        return QTest::qWaitForWindowExposed(window) && WaitForFrame(window) ? window : nullptr;
    };
    // Clicks in turn land at different places across the item: two at one place would make a
    // double click.
    const auto quickClick = [](QQuickWindow* window, QQuickItem* item, qreal across) {
        const QPoint at = item->mapToScene(QPointF(item->width() * across, item->height() / 2)).toPoint();
        cPollLockGuard lock;
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    };

    QQuickWindow* window = openSimulation(2, N::RQ_C_TYPE);
    ASSERT_NE(window, nullptr);
    QQuickItem* key = FindItem(window->contentItem(), QStringLiteral("ipcSimUpperKey1"));
    ASSERT_NE(key, nullptr);
    quickClick(window, key, 0.25);
    ASSERT_TRUE(WaitUntil([&] { return inputMute.GetValue(); }, 30000)) << "input 1 muted";
    cQtBooleanSwitchDriver* keyDriver = mPopouts->Simulators().at(0)->Strips().at(0)->upperSwitchDriver();
    ASSERT_TRUE(WaitUntil([&] { return !keyDriver->GetValue() && !keyDriver->EditPending(); }, 30000))
        << "released at the next tick";
    quickClick(window, key, 0.75);
    ASSERT_TRUE(WaitUntil([&] { return !inputMute.GetValue(); }, 30000)) << "and unmuted by the next click";

    QQuickWindow* unitGPIO = openSimulation(0, N::INTERNAL_GPIO_TYPE);
    ASSERT_NE(unitGPIO, nullptr);
    EXPECT_EQ(unitGPIO->title(), QStringLiteral("Unit GPIO"));
    QQuickItem* gpi = FindItem(unitGPIO->contentItem(), QStringLiteral("ipcSimGPI1"));
    ASSERT_NE(gpi, nullptr);
    quickClick(unitGPIO, gpi, 0.5);
    ASSERT_TRUE(WaitUntil([&] { return gpio->CountReceived(4096) == 2; }, 30000)) << gpio->CountReceived(4096);
    const std::vector<sSeenMessage> seen = gpio->Received();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].payload, std::vector<UBYTE>{1}) << "pressed";
    EXPECT_EQ(seen[1].payload, std::vector<UBYTE>{0}) << "then released";
    EXPECT_FALSE(SaveScreenshot(unitGPIO, QStringLiteral("ipcsim_unit_gpio_clicked")).isEmpty());
    {
        cPollLockGuard lock;
        cNetObject* manager = gRegistryRouter->GetObject(gRegistryRouter->GetHandle("GPIO Manager"));
        ASSERT_NE(manager, nullptr);
        manager->RemoveObjectFromInformList(0, gpio->GetHandle(), 4096, 4096, false);
    }
}

} // namespace
} // namespace IPCSimWindowTest
