// The program's root document headless, as the program loads it: the main window with its tabs,
// status bar, busy overlay, dialogs and second window, and the System page, bound to a system
// manager that runs an offline unit in this process. Any QML warning fails.
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/support/gui/ObjectCensus.h"
#include "tests/support/gui/QmlTestSupport.h"

#include "Common/ArchiveManager.h"
#include "Common/Misc/PlatformFolders.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/HelpViewer.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/App/UIUserProfileManager.h"
#include "SystemManager/App/UpdaterBackend.h"
#include "SystemManager/App/UserProfileQObj.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Email/EmailNotificationBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/ScheduledEvents/ScheduledEventsManagerBackend.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OutputPolarity.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSharedMemory>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtQuickControls2/QQuickStyle>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// The help pages come from the sources and the program's style is set before the first control
/// loads. (The offline units' locks are kept to this process by the test main's own temporary
/// folder.)
class cProgramLook : public ::testing::Environment
{
public:
    void SetUp() override
    {
        cPlatformFolders::SetResourcesDirectoryOverride(QStringLiteral(VN_RESOURCES_DIR));
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
};
const auto* const kLook = ::testing::AddGlobalTestEnvironment(new cProgramLook);

class MainWindow : public ::testing::Test, public cConnectionFixture
{
protected:
    // The pointer types the pages read, as the program's entry point registers them.
    static void SetUpTestSuite() { RegisterMetaTypes(); }

    void SetUp() override
    {
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
        // The pages' graphs take their colours from the theme, which the program makes before them.
        cThemeColours::CreateInstance();
        mQml = std::make_unique<cQmlTestEngine>();
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        mRoot = mQml->Load(QUrl(QStringLiteral("qrc:/main.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        // The splash comes first; the main window follows it.
        ASSERT_TRUE(WaitUntil([&] { return mRoot->property("mainWindow").value<QObject*>() != nullptr; }));
        mWindow = qobject_cast<QQuickWindow*>(mRoot->property("mainWindow").value<QObject*>());
        ASSERT_NE(mWindow, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return mWindow->isExposed(); }));
        EXPECT_EQ(mWindow->title(), QStringLiteral("VDX System Manager"));
        EXPECT_EQ(mWindow->minimumSize(), QSize(1024, 750));
    }
    void TearDown() override
    {
        if (mQml) {
            // The offscreen platform's notes when the help window shows are not the pages' own.
            QStringList warnings = mQml->Warnings();
            warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                          [](const QString& warning) {
                                              return warning.startsWith(QLatin1String("This plugin does not support"));
                                          }),
                           warnings.end());
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->objectName() == QLatin1String("childWindow"))
                window->close();
        // A closed second window deletes itself later; the program's event loop deletes it on its
        // way out (before the engine goes), where the engine's collector could take its popups'
        // dimmers before it.
        DeliverDeletes();
        mRoot.reset();
        mQml.reset();
        DeliverDeletes();
        cThemeColours::ReleaseInstance();
        DeliverDeletes();
    }

    QObject* Find(const char* name) const
    {
        QObject* object = mWindow->findChild<QObject*>(QLatin1String(name));
        // A repeater's delegates are found in the item tree only.
        if (!object)
            object = FindItem(mWindow->contentItem(), QLatin1String(name));
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    QVariant Property(const char* name, const char* property) const
    {
        QObject* object = Find(name);
        return object ? object->property(property) : QVariant();
    }
    void Click(const char* name) const
    {
        if (QObject* object = Find(name))
            QMetaObject::invokeMethod(object, "clicked");
    }
    QString Status() const { return Property("connectionStatusText", "text").toString(); }
    int MainTab() const { return mWindow->property("mainTabBarIndex").toInt(); }
    int SystemTab() const { return mWindow->property("statusOrLogTabBarIndex").toInt(); }
    /// The enabled flag of each main tab, System to Assign.
    QList<bool> MainTabsEnabled() const
    {
        QList<bool> enabled;
        for (int tab = 0; tab < 5; ++tab)
            enabled.append(TabProperty("mainTabBar", tab, "enabled").toBool());
        return enabled;
    }
    /// The tab of a tab bar ("mainTabBar", "systemTabBar") at index.
    QObject* Tab(const char* bar, int index) const
    {
        QQuickItem* tab = nullptr;
        if (QObject* tabs = Find(bar))
            QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, index));
        EXPECT_NE(tab, nullptr) << bar << " " << index;
        return tab;
    }
    QVariant TabProperty(const char* bar, int index, const char* property) const
    {
        QObject* tab = Tab(bar, index);
        return tab ? tab->property(property) : QVariant();
    }
    QObject* ChildWindow() const { return mWindow->property("childWindow").value<QObject*>(); }
    /// Presses a "Run Offline" button and waits for the connection and the end of the busy overlay.
    bool RunOffline(const char* button)
    {
        Click(button);
        return WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::Connected; }, 60000) &&
               WaitUntil([&] { return !Property("busyOverlay", "visible").toBool(); });
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_F(MainWindow, NotConnectedOnlyTheSystemPageAndItsConnectionScreenServe)
{
    EXPECT_EQ(MainTabsEnabled(), (QList<bool>{true, false, false, false, false}));
    const QStringList mainTabs{"System", "Configure", "Manage", "Channels", "Assign"};
    for (int tab = 0; tab < 5; ++tab)
        EXPECT_EQ(TabProperty("mainTabBar", tab, "text").toString(), mainTabs[tab]);
    // The I/O patch grid's tab comes last and waits for a unit too.
    EXPECT_EQ(TabProperty("mainTabBar", 5, "text").toString(), QStringLiteral("I/O"));
    EXPECT_FALSE(TabProperty("mainTabBar", 5, "enabled").toBool());
    EXPECT_EQ(TabProperty("systemTabBar", 0, "text").toString(), QStringLiteral("Connect"));
    EXPECT_TRUE(TabProperty("systemTabBar", 0, "checked").toBool());
    EXPECT_EQ(TabProperty("systemTabBar", 1, "text").toString(), QStringLiteral("User Libraries"));
    EXPECT_TRUE(TabProperty("systemTabBar", 1, "enabled").toBool()) << "the libraries serve without a unit";
    EXPECT_EQ(TabProperty("systemTabBar", 2, "text").toString(), QStringLiteral("Logs"));
    EXPECT_TRUE(TabProperty("systemTabBar", 2, "enabled").toBool());
    EXPECT_EQ(Status(), QStringLiteral("Not Connected"));
    EXPECT_FALSE(Property("eventIndicator", "visible").toBool());
    EXPECT_TRUE(Property("newWindowButton", "visible").toBool());
    EXPECT_TRUE(Property("noRecentText", "visible").toBool());
    EXPECT_EQ(Property("noRecentText", "text").toString(), QStringLiteral("No recent units"));
    EXPECT_EQ(Property("detectedHeading", "text").toString(), QStringLiteral("Detected Units"));
    EXPECT_EQ(Property("noDetectedText", "text").toString(), QStringLiteral("No units detected"));
    EXPECT_FALSE(Property("connectAddressButton", "enabled").toBool());
    Find("addressField")->setProperty("text", QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(Property("connectAddressButton", "enabled").toBool());
    Find("addressField")->setProperty("text", QStringLiteral("192.168.1.255"));
    EXPECT_FALSE(Property("connectAddressButton", "enabled").toBool());
    for (const char* button : {"runOfflineL", "runOfflineM", "runOfflineT"})
        EXPECT_TRUE(Property(button, "visible").toBool()) << button;

    // The user libraries' tab, with its help page.
    Find("systemPage")->setProperty("tabBarIndex", 1);
    ASSERT_TRUE(WaitUntil([&] { return Property("userLibraries", "visible").toBool(); }));
    QVariant help;
    QMetaObject::invokeMethod(Find("systemPage"), "contextualHelpString", Q_RETURN_ARG(QVariant, help));
    EXPECT_EQ(help.toString(), QStringLiteral("System.htm#System.Libraries"));
    ASSERT_TRUE(WaitForFrame(mWindow));
    SaveScreenshot(mWindow, QStringLiteral("MainWindow-UserLibraries"));
    Find("systemPage")->setProperty("tabBarIndex", 0);

    // The logos, icons and the busy wheel are the program's own pictures.
    for (const char* picture : {"logo", "helpIcon", "busyAnimation"})
        EXPECT_TRUE(WaitUntil([&] { return Property(picture, "status").toInt() == 1; })) << picture;

    // Help follows the page shown.
    QMetaObject::invokeMethod(mWindow, "openHelp");
    ASSERT_NE(mManager->HelpViewer(), nullptr);
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("System.htm#System"));
    mWindow->setProperty("statusOrLogTabBarIndex", 2);
    QMetaObject::invokeMethod(mWindow, "openHelp");
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("System.htm#System.Logs"));
    mManager->HelpViewer()->close();

    Click("aboutButton");
    EXPECT_TRUE(WaitUntil([&] { return Property("aboutBox", "opened").toBool(); }));
    EXPECT_EQ(Property("aboutVersion", "text").toString(), QStringLiteral("V1.41 - Rev. 78129"));
    Click("aboutOk");
    EXPECT_TRUE(WaitUntil([&] { return !Property("aboutBox", "visible").toBool(); }));
}

// The event indicator: an error wins over a notification and stays until it is looked at; the
// click takes the user to the logs.
TEST_F(MainWindow, TheEventIndicatorKeepsAnErrorAndLeadsToTheLogs)
{
    struct sCase
    {
        const char* mEvents; // 'e' error, 'n' notification
        const char* mIcon;   // empty: hidden
    };
    const sCase cases[] = {
        {"n", "qrc:/Notification_Icon.png"}, {"e", "qrc:/Error_Icon.png"},         {"ne", "qrc:/Error_Icon.png"},
        {"en", "qrc:/Error_Icon.png"},       {"nn", "qrc:/Notification_Icon.png"},
    };
    QObject* bar = Find("logoBar");
    QObject* indicator = Find("eventIndicator");
    for (const sCase& c : cases) {
        QMetaObject::invokeMethod(bar, "hideIndicator");
        for (const char* event = c.mEvents; *event; ++event) {
            if (*event == 'e')
                emit mManager->errorOccurred(0,
                                             QStringLiteral("Error occurred, review Event Logs for more information"));
            else
                emit mManager->notificationOccurred();
        }
        EXPECT_TRUE(indicator->property("visible").toBool()) << c.mEvents;
        EXPECT_EQ(indicator->property("source").toUrl().toString(), QLatin1String(c.mIcon)) << c.mEvents;
    }

    // An error's click: the System page's logs, and the indicator hides.
    emit mManager->errorOccurred(0, QStringLiteral("Error"));
    mWindow->setProperty("mainTabBarIndex", 0);
    QMetaObject::invokeMethod(bar, "hideIndicator");
    emit mManager->errorOccurred(0, QStringLiteral("Error"));
    emit mManager->forceViewToLatestError();
    EXPECT_FALSE(indicator->property("visible").toBool());
    EXPECT_EQ(MainTab(), 0);
    EXPECT_EQ(SystemTab(), 2);
    EXPECT_TRUE(TabProperty("systemTabBar", 2, "checked").toBool());
    // Not connected to a real unit: the jump shows the System Manager log.
    EXPECT_EQ(Property("SystemLogs", "shownLog").toInt(), 1);

    // The status text leads back to the connection screen.
    emit mManager->forceViewToConnectionStatus();
    EXPECT_EQ(SystemTab(), 0);
}

// A message that arrives while the system manager is busy waits under the overlay and opens when
// the work is done.
TEST_F(MainWindow, TheBusyOverlayHoldsBackTheMainDialog)
{
    mManager->setBusy(true);
    EXPECT_TRUE(WaitUntil([&] { return Property("busyOverlay", "opened").toBool(); }));
    mManager->showMainDialog(QStringLiteral("Restore complete"), false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Property("MainMessageDialog", "visible").toBool());
    EXPECT_TRUE(Property("busyOverlay", "visible").toBool());

    mManager->setBusy(false);
    EXPECT_TRUE(WaitUntil([&] { return !Property("busyOverlay", "visible").toBool(); }));
    EXPECT_TRUE(WaitUntil([&] { return Property("MainMessageDialog", "opened").toBool(); }));
    EXPECT_EQ(Property("MainMessageDialog", "message").toString(), QStringLiteral("Restore complete"));
}

// The second window: one at a time, showing the state while not connected; its button returns when
// it closes.
TEST_F(MainWindow, ASecondWindowComesAndGoesWithItsButton)
{
    Click("newWindowButton");
    ASSERT_NE(ChildWindow(), nullptr);
    auto* child = qobject_cast<QQuickWindow*>(ChildWindow());
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return child->isExposed(); }));
    EXPECT_EQ(child->position(), mWindow->position() + QPoint(20, 20));
    EXPECT_FALSE(child->property("isPrimaryWindow").toBool());
    auto* text = child->findChild<QObject*>(QStringLiteral("notConnectedText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->property("visible").toBool());
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Not connected to unit"));
    EXPECT_FALSE(Property("newWindowButton", "visible").toBool());

    child->close();
    EXPECT_TRUE(WaitUntil([&] { return ChildWindow() == nullptr; }));
    EXPECT_TRUE(Property("newWindowButton", "visible").toBool());
}

// The login dialog never keeps a password between openings.
TEST_F(MainWindow, TheLoginDialogForgetsThePassword)
{
    QObject* dialog = Find("loginDialog");
    QObject* password = Find("passwordField");
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("Studio")));
    EXPECT_TRUE(WaitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Connect to Studio"));
    EXPECT_EQ(password->property("echoMode").toInt(), 2) << "hidden characters";
    EXPECT_EQ(password->property("maximumLength").toInt(), 16);
    password->setProperty("text", QStringLiteral("secret"));
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_TRUE(WaitUntil([&] { return !dialog->property("visible").toBool(); }));

    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("Lobby")));
    EXPECT_TRUE(WaitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(password->property("text").toString(), QString());
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Connect to Lobby"));
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    // Qt leaks a little of a popup destroyed while it is still closing.
    EXPECT_TRUE(WaitUntil([&] { return !dialog->property("visible").toBool(); }));
}

// The unit firmware updater as a user opens it from the connection screen: the choice of unit,
// password and file, the update dialog through the unit's answer (a downgrade here), the
// progress dialog after OK, and the outcome. The unit's answers are handed to the backend's
// slots as its Syscall side would queue them.
TEST_F(MainWindow, TheFirmwareUpdaterDialogs)
{
    cUpdaterBackend* backend = mManager->updaterBackend();
    Click("firmwareUpdaterButton");
    QObject* selection = Find("firmwareSelectionDialog");
    ASSERT_TRUE(WaitUntil([&] { return selection->property("opened").toBool(); }));
    EXPECT_EQ(Property("firmwareUnitField", "text").toString(), QString());
    EXPECT_FALSE(Property("firmwareSelectionOk", "enabled").toBool()) << "no unit, no file";
    // The program ships no firmware package: only a file is offered.
    EXPECT_FALSE(Property("firmwarePackaged", "visible").toBool());
    Find("firmwareUnitField")->setProperty("text", QStringLiteral("Nowhere"));
    // The file dialog exists only while it is open: a closed one went on watching the folder it
    // browsed and woke the program.
    const auto fileDialog = [&] { return mWindow->findChild<QObject*>(QStringLiteral("firmwareFileDialog")); };
    EXPECT_EQ(fileDialog(), nullptr);
    Click("firmwareBrowse");
    ASSERT_NE(fileDialog(), nullptr);
    EXPECT_TRUE(fileDialog()->property("visible").toBool());
    QMetaObject::invokeMethod(fileDialog(), "reject");
    EXPECT_TRUE(WaitUntil([&] { return fileDialog() == nullptr; }));
    selection->setProperty("chosenFile", QUrl::fromLocalFile(QStringLiteral("/tmp/Firmware.tar.xz")));
    EXPECT_TRUE(Property("firmwareSelectionOk", "enabled").toBool());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("firmware-updater-selection")).isEmpty());
    QMetaObject::invokeMethod(selection, "accept");

    QObject* update = Find("firmwareUpdateDialog");
    ASSERT_TRUE(WaitUntil([&] { return update->property("opened").toBool(); }));
    EXPECT_EQ(backend->unitName(), QStringLiteral("Nowhere"));
    EXPECT_EQ(Property("firmwareUpdateUnit", "text").toString(), QStringLiteral("Unit:  Nowhere"));
    EXPECT_EQ(Property("firmwareUpdateStatus", "text").toString(), QStringLiteral("Connecting to Unit..."));
    EXPECT_FALSE(Property("firmwareUpdateOk", "enabled").toBool());
    backend->ReadyToBeginSlot(QStringLiteral("V1.41 - Rev. 78129"), QString(), QStringLiteral("V1.40 - Rev. 70000"),
                              QString());
    EXPECT_TRUE(Property("firmwareUpdateOk", "enabled").toBool());
    EXPECT_EQ(Property("firmwareUpdateOk", "text").toString(), QStringLiteral("Downgrade"));
    EXPECT_TRUE(Property("firmwareDowngradeWarning", "visible").toBool());
    EXPECT_EQ(Property("firmwareNewVersion", "text").toString(), QStringLiteral("V1.40 - Rev. 70000"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("firmware-updater-update")).isEmpty());
    // The dialogs fit the smallest screen the program supports.
    for (QObject* dialog : {selection, update, Find("firmwareProgressDialog")}) {
        EXPECT_LE(dialog->property("width").toInt(), 1024) << dialog->objectName().toStdString();
        EXPECT_LE(dialog->property("height").toInt(), 768) << dialog->objectName().toStdString();
    }

    QMetaObject::invokeMethod(update, "accept");
    QObject* progress = Find("firmwareProgressDialog");
    ASSERT_TRUE(WaitUntil([&] { return progress->property("opened").toBool(); }));
    EXPECT_TRUE(backend->IsAwaitingRestart()) << "OK confirms; closing the update dialog did not cancel";
    EXPECT_TRUE(Property("firmwareProgressText", "text").toString().startsWith(QStringLiteral("Updating.")));
    EXPECT_FALSE(Property("firmwareProgressClose", "enabled").toBool());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("firmware-updater-progress")).isEmpty());
    backend->ReestablishedConnectionReceivedInfoSlot(0, true, QStringLiteral("V1.41 - Rev. 78129"), QString(),
                                                     QString());
    EXPECT_EQ(Property("firmwareProgressText", "text").toString(),
              QStringLiteral("Unit did not reboot - manual reboot required (0)"));
    EXPECT_TRUE(Property("firmwareProgressClose", "enabled").toBool());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("firmware-updater-outcome")).isEmpty());
    QMetaObject::invokeMethod(progress, "accept");
    EXPECT_TRUE(WaitUntil([&] { return !progress->property("visible").toBool(); }));
    EXPECT_TRUE(backend->updateFailed()) << "closing after the outcome keeps it";
}

// A new user's road: "Run Offline VDX-T", the progress in the status bar under the busy overlay,
// the unit's status once connected (without the lines a unit in this process does not have), the
// tabs a connection opens, a strip per input on the Channels page, and the disconnection back to
// the connection screen.
TEST_F(MainWindow, RunningOfflineShowsTheConnectionAndTheStatusScreen)
{
    // The connection runs to its end by itself; the status bar and the overlay are looked at
    // while it runs.
    QStringList texts;
    bool overlayShown = false;
    Click("runOfflineT");
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (texts.isEmpty() || texts.last() != Status())
                texts << Status();
            if (mManager->ConnectionState() == eConnectionState::Connecting &&
                Property("busyOverlay", "visible").toBool())
                overlayShown = true;
            if (texts.size() == 2 && texts.last().startsWith(QLatin1String("Connecting"))) {
                EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-connecting")).isEmpty());
            }
            return mManager->ConnectionState() == eConnectionState::Connected;
        },
        60000));
    EXPECT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Connected to Offline VDX-T"); }));
    const QRegularExpression connecting(QStringLiteral("^Connecting to Offline VDX-T\\n\\((\\d+)%\\)$"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& text) {
        return connecting.match(text).hasMatch(); // the percentages have their own tests
    })) << texts.join('|').toStdString();
    // The unit is named from the first text on: it once read "Connecting to (0%)" until the
    // unit's identity had been read.
    for (const QString& text : texts) {
        if (text.startsWith(QLatin1String("Connecting"))) {
            EXPECT_TRUE(connecting.match(text).hasMatch()) << texts.join('|').toStdString();
        }
    }
    EXPECT_TRUE(overlayShown);
    EXPECT_TRUE(WaitUntil([&] { return !Property("busyOverlay", "visible").toBool(); }));
    EXPECT_EQ(Status(), QStringLiteral("Connected to Offline VDX-T"));
    // Every tab whose page is in the program opens.
    ASSERT_TRUE(mManager->UserProfileManager()->currentUserProfile()->permissions().value(0));
    EXPECT_EQ(MainTabsEnabled(), (QList<bool>{true, true, true, true, true}));
    EXPECT_EQ(TabProperty("systemTabBar", 0, "text").toString(), QStringLiteral("Status"));
    EXPECT_TRUE(TabProperty("systemTabBar", 0, "checked").toBool());
    EXPECT_TRUE(Property("unitStatus", "visible").toBool());
    EXPECT_FALSE(Property("unitConnect", "visible").toBool());
    EXPECT_EQ(Property("connectedToText", "text").toString(), QStringLiteral("Connected To 'Offline VDX-T'"));
    for (const char* line : {"powerStatusText", "firmwareText", "addressText"})
        EXPECT_FALSE(Property(line, "visible").toBool()) << line;
    QMetaObject::invokeMethod(mWindow, "openHelp");
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("System.htm#System.Status"));
    mManager->HelpViewer()->close();
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-connected")).isEmpty());

    // The Channels page: a strip per input (no stereo pairs on a new unit), per zone in use, and
    // per control group.
    mWindow->setProperty("mainTabBarIndex", 3);
    // The page is built on the frame after its busy sign.
    QObject* channelsLoader = Find("channelsPageLoader");
    ASSERT_NE(channelsLoader, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return channelsLoader->property("item").value<QObject*>() != nullptr; }));
    QObject* strips = Find("strips");
    ASSERT_NE(strips, nullptr);
    const int zoneStrips = mManager->zoneChannelBackendsNoRHS().size();
    EXPECT_GT(zoneStrips, 0);
    const int bank = 16 + zoneStrips + 32;
    EXPECT_TRUE(WaitUntil([&] { return strips->property("count").toInt() == bank; }))
        << strips->property("count").toInt();
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-channels-T")).isEmpty());
    // A jump to a zone's strip (as other pages ask) shows the Channels page moved to it.
    mWindow->setProperty("mainTabBarIndex", 0);
    QMetaObject::invokeMethod(mWindow, "jumpToZoneStrip", Q_ARG(QVariant, zoneStrips - 1), Q_ARG(QVariant, 0));
    EXPECT_EQ(mWindow->property("mainTabBarIndex").toInt(), 3);
    EXPECT_TRUE(WaitUntil([&] { return strips->property("contentX").toReal() > 0; }))
        << "the bank moved to the last zone's strip";

    // Assign, Rooms: rooms 1 to 3 painted with zones 1 to 3; the divider of rooms 1 and 2 opened by
    // its button combines zone 2 with zone 1 on the unit and paints room 2 in room 1's colour.
    mWindow->setProperty("mainTabBarIndex", 4);
    Find("assignTabBar")->setProperty("currentIndex", 2);
    auto* rooms = qobject_cast<cRoomsBackend*>(mManager->roomsBackend());
    ASSERT_NE(rooms, nullptr);
    QList<int> grid;
    for (int i = 0; i < 256; ++i)
        grid.append(i / 16 >= 6 && i / 16 < 10 && i % 16 >= 2 && i % 16 < 14 ? (i % 16 - 2) / 4 : 255);
    rooms->setRoomConfig(grid, {0, 1, 2, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255});
    cRoomCombinerController* combiner = mManager->OfflineUnitRoot()->AudioCore()->GetRoomCombiner();
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return combiner->GetRoomZone(2) == 2;
    }));
    QQuickItem* divider = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        divider = vntest::FindItem(mWindow->contentItem(), QStringLiteral("RoomDivider0_1"));
        return divider != nullptr;
    }));
    ASSERT_NE(divider, nullptr);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-rooms-T")).isEmpty());
    QMetaObject::invokeMethod(divider, "clicked");
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mManager->OfflineUnitRoot()->AudioCore()->GetMixer()->IsZoneCombined(1);
    }));
    EXPECT_TRUE(WaitUntil([&] { return rooms->LowestCombinedRoom(1) == 0; }));
    const auto* tiles = static_cast<cQmlObjectListModel<cRoomTile>*>(rooms->roomTiles());
    EXPECT_TRUE(WaitUntil([&] { return tiles->count() == 48 && tiles->at(4)->colour() == rooms->roomColour(0); }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-rooms-combined-T")).isEmpty());
    // The labels take the zone strips' names and follow a rename without a new layout.
    const auto* labels = static_cast<cQmlObjectListModel<cRoomLabel>*>(rooms->roomLabels());
    ASSERT_EQ(labels->count(), 3);
    cRoomLabel* firstLabel = labels->at(0);
    auto* firstZone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0));
    ASSERT_NE(firstZone, nullptr);
    EXPECT_EQ(firstLabel->text(), QStringLiteral("1: ") + firstZone->name());
    firstZone->setName(QStringLiteral("Stage"));
    EXPECT_TRUE(WaitUntil([&] { return firstLabel->text() == QStringLiteral("1: Stage"); }))
        << firstLabel->text().toStdString();
    EXPECT_EQ(labels->at(0), firstLabel);
    mWindow->setProperty("mainTabBarIndex", 0);

    // The unit's clock is off: the prompt asks, and reads the clocks live only while it is open.
    QObject* clock = mManager->dateTimeManager();
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->property("liveUpdatesActive").toBool());
    emit mManager->unitTimeSyncNeededSignal();
    EXPECT_TRUE(WaitUntil([&] { return Property("timeSyncPrompt", "opened").toBool(); }));
    EXPECT_EQ(Property("timeSyncText", "text").toString(),
              QStringLiteral("Unit time mismatch detected! Do you want to sync unit time?"));
    EXPECT_TRUE(clock->property("liveUpdatesActive").toBool());
    QMetaObject::invokeMethod(Find("timeSyncPrompt"), "close");
    EXPECT_TRUE(WaitUntil([&] { return !Property("timeSyncPrompt", "visible").toBool(); }));
    EXPECT_FALSE(clock->property("liveUpdatesActive").toBool());

    // The Manage page: its presets, then its tracks; the status bar names no preset before a
    // recall; help follows the tab.
    mWindow->setProperty("mainTabBarIndex", 2);
    EXPECT_EQ(TabProperty("manageTabBar", 0, "text").toString(), QStringLiteral("Presets"));
    EXPECT_EQ(TabProperty("manageTabBar", 1, "text").toString(), QStringLiteral("Preset Crossfades"));
    EXPECT_EQ(TabProperty("manageTabBar", 2, "text").toString(), QStringLiteral("Playback"));
    EXPECT_TRUE(Property("lastPresetText", "visible").toBool());
    EXPECT_EQ(Property("lastPresetText", "text").toString(), QStringLiteral("Last Preset: "));
    QObject* presets = Find("presetList");
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return presets->property("count").toInt() == 500; }));
    QMetaObject::invokeMethod(mWindow, "openHelp");
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("Manage.htm#Manage.Presets"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-presets")).isEmpty());
    Find("managePage")->setProperty("tabBarIndex", 1);
    QMetaObject::invokeMethod(mWindow, "openHelp");
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("Manage.htm#Manage.Crossfades"));
    Find("managePage")->setProperty("tabBarIndex", 2);
    QMetaObject::invokeMethod(mWindow, "openHelp");
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("Manage.htm#Manage.Playback"));
    mManager->HelpViewer()->close();
    EXPECT_TRUE(
        WaitUntil([&] { return Property("diskFreeText", "text").toString().endsWith(QLatin1String(" Free")); }));
    EXPECT_FALSE(Property("startTrackButton", "enabled").toBool()) << "a unit in the program plays nothing";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-playback")).isEmpty());
    EXPECT_EQ(mManager->disconnectFromUnitConfirm(), QString()) << "nothing is uploading";

    // Leaving from another tab: the end is shown on the System page's first tab, and the Manage
    // page is back on its first tab.
    mWindow->setProperty("mainTabBarIndex", 3);
    Click("disconnectButton");
    // The disconnection goes on once the system builder is idle (it may still be linking a page).
    EXPECT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return Property("MainMessageDialog", "opened").toBool(); }));
    EXPECT_EQ(Property("MainMessageDialog", "message").toString(), QStringLiteral("Disconnected from Offline VDX-T"));
    EXPECT_EQ(MainTab(), 0);
    EXPECT_EQ(SystemTab(), 0);
    EXPECT_EQ(TabProperty("systemTabBar", 0, "text").toString(), QStringLiteral("Connect"));
    EXPECT_TRUE(TabProperty("systemTabBar", 0, "checked").toBool());
    EXPECT_EQ(MainTabsEnabled(), (QList<bool>{true, false, false, false, false}));
    EXPECT_EQ(Status(), QStringLiteral("Not Connected"));
    EXPECT_EQ(Property("managePage", "tabBarIndex").toInt(), 0);
    EXPECT_EQ(mManager->sceneManager(), nullptr);
    EXPECT_EQ(mManager->audioPlaybackBackend(), nullptr);
}

// A connection builds none of the pages that are not shown: Configure, Manage, Channels, Assign and
// I/O are made when first shown or when one of the window's functions reaches into them, which then
// acts as on a page built before. A page built during one connection goes when the next starts.
// The "Front Panel" window of the offline 32-channel unit: made with its mirror, found again, and
// closed with the mirror let go when the connection ends.
TEST_F(MainWindow, TheFrontPanelWindowComesWithTheConnectionAndGoesWithIt)
{
    ASSERT_TRUE(RunOffline("runOfflineM"));
    QVariant made;
    ASSERT_TRUE(QMetaObject::invokeMethod(mRoot.get(), "createFrontPanelSimPopoutWindow", Q_RETURN_ARG(QVariant, made),
                                          Q_ARG(QVariant, 0), Q_ARG(QVariant, 0)));
    auto* window = qobject_cast<QQuickWindow*>(made.value<QObject*>());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Front Panel"));
    EXPECT_NE(mManager->frontPanelBackend(), nullptr);
    QVariant found;
    QMetaObject::invokeMethod(mRoot.get(), "popoutWindowForFrontEnd", Q_RETURN_ARG(QVariant, found));
    EXPECT_EQ(found.value<QObject*>(), window);

    DisconnectFromUnit(*mManager);
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(mManager->frontPanelBackend(), nullptr);
    QMetaObject::invokeMethod(mRoot.get(), "popoutWindowForFrontEnd", Q_RETURN_ARG(QVariant, found));
    EXPECT_EQ(found.value<QObject*>(), nullptr);
}

TEST_F(MainWindow, APageIsBuiltWhenFirstShownOrReached)
{
    constexpr int kShowMs = 30000;
    // The loaders of the pages made on demand, and the page each makes.
    const std::pair<const char*, const char*> lazyPages[] = {{"configurePageLoader", "configurePage"},
                                                             {"managePageLoader", "managePage"},
                                                             {"channelsPageLoader", "channelsPage"},
                                                             {"assignPageLoader", "assignPage"},
                                                             {"ioPageLoader", "ioPage"}};
    // The pages that exist now: held by their loader or found anywhere in the window.
    const auto built = [&] {
        QStringList pages;
        for (const auto& [loader, page] : lazyPages) {
            QObject* holder = Find(loader);
            if ((holder && holder->property("item").value<QObject*>()) ||
                mWindow->findChild<QObject*>(QLatin1String(page)) ||
                FindItem(mWindow->contentItem(), QLatin1String(page)))
                pages << QLatin1String(page);
        }
        return pages;
    };
    // The strip bank's position, once the Channels page exists.
    const auto bankMoved = [&] {
        QObject* strips = mWindow->findChild<QObject*>(QStringLiteral("strips"));
        return strips && strips->property("contentX").toReal() > 0;
    };
    ASSERT_EQ(built(), QStringList()) << "nothing before a connection";

    ASSERT_TRUE(RunOffline("runOfflineT"));
    auto* assignGrid = qobject_cast<cAssignGridBackend*>(mManager->assignGrid());
    EXPECT_EQ(MainTab(), 0);
    EXPECT_EQ(built(), QStringList()) << "the connection built a page nobody has seen";
    EXPECT_TRUE(FindItems(mWindow->contentItem(), QStringLiteral("InputStrip")).isEmpty());
    EXPECT_TRUE(FindItems(mWindow->contentItem(), QStringLiteral("ZoneStrip")).isEmpty());
    ASSERT_NE(assignGrid, nullptr);
    ASSERT_NE(mManager->ioGrid(), nullptr);
    EXPECT_FALSE(assignGrid->showing());
    EXPECT_FALSE(mManager->ioGrid()->property("showing").toBool());
    // The tabs follow the connection whether their pages are built or not.
    EXPECT_EQ(MainTabsEnabled(), (QList<bool>{true, true, true, true, true}));
    EXPECT_TRUE(TabProperty("mainTabBar", 5, "enabled").toBool());

    const int lastZone = mManager->zoneChannelBackendsNoRHS().size() - 1;
    ASSERT_GT(lastZone, 0);
    struct sReach
    {
        const char* mWhat;
        std::function<void()> mReach; // from the System page
        int mTab;                     // the tab shown after
        const char* mPage;            // the page built
        std::function<bool()> mActed;
        std::function<void()> mClose;
    };
    const sReach reaches[] = {
        {"openZonesConfig", [&] { QMetaObject::invokeMethod(mWindow, "openZonesConfig"); }, 1, "configurePage",
         [&] { return Property("ZonesConfiguration", "opened").toBool(); },
         [&] {
             QMetaObject::invokeMethod(Find("ZonesConfiguration"), "close");
             EXPECT_TRUE(WaitUntil([&] { return !Property("ZonesConfiguration", "visible").toBool(); }, kShowMs));
         }},
        {"jumpToZoneStrip",
         [&] { QMetaObject::invokeMethod(mWindow, "jumpToZoneStrip", Q_ARG(QVariant, lastZone), Q_ARG(QVariant, 0)); },
         3, "channelsPage", bankMoved, [] {}},
        {"openHelp on Manage",
         [&] {
             mWindow->setProperty("mainTabBarIndex", 2);
             QMetaObject::invokeMethod(mWindow, "openHelp");
         },
         2, "managePage",
         [&] {
             return mManager->HelpViewer() && mManager->HelpViewer()->Browser()->source().toString() ==
                                                  QStringLiteral("Manage.htm#Manage.Presets");
         },
         [&] { mManager->HelpViewer()->close(); }},
        {"Assign shown", [&] { mWindow->setProperty("mainTabBarIndex", 4); }, 4, "assignPage",
         [&] { return assignGrid->showing(); }, [] {}},
        {"I/O shown", [&] { mWindow->setProperty("mainTabBarIndex", 5); }, 5, "ioPage",
         [&] { return mManager->ioGrid()->property("showing").toBool(); }, [] {}},
    };
    for (const sReach& reach : reaches) {
        mWindow->setProperty("mainTabBarIndex", 0);
        ASSERT_FALSE(built().contains(QLatin1String(reach.mPage))) << reach.mWhat;
        reach.mReach();
        EXPECT_EQ(MainTab(), reach.mTab) << reach.mWhat;
        EXPECT_TRUE(built().contains(QLatin1String(reach.mPage))) << reach.mWhat;
        EXPECT_TRUE(WaitUntil(reach.mActed, kShowMs)) << reach.mWhat;
        EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-first-shown-") + QString::number(reach.mTab))
                         .isEmpty());
        reach.mClose();
    }
    // A page not shown hides its grid again.
    mWindow->setProperty("mainTabBarIndex", 0);
    EXPECT_FALSE(assignGrid->showing());
    EXPECT_FALSE(mManager->ioGrid()->property("showing").toBool());

    // The next connection starts without the pages of the last one; a jump builds the Channels
    // page again, on the strip asked for.
    Click("disconnectButton");
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, 20000));
    // The last connection's objects go as the program's event loop would take them.
    DeliverDeletes();
    EXPECT_TRUE(WaitUntil([&] { return Property("MainMessageDialog", "opened").toBool(); }, kShowMs));
    QMetaObject::invokeMethod(Find("MainMessageDialog"), "close");
    EXPECT_TRUE(WaitUntil([&] { return !Property("MainMessageDialog", "visible").toBool(); }, kShowMs));
    ASSERT_TRUE(RunOffline("runOfflineT"));
    // A loader lets its page go later, as the program's event loop takes it.
    DeliverDeletes();
    EXPECT_EQ(built(), QStringList()) << "the pages of the last connection went when this one started";
    QMetaObject::invokeMethod(mWindow, "jumpToInputStrip", Q_ARG(QVariant, 15), Q_ARG(QVariant, 0));
    EXPECT_EQ(MainTab(), 3);
    EXPECT_EQ(built(), QStringList{QStringLiteral("channelsPage")});
    EXPECT_TRUE(WaitUntil(bankMoved, kShowMs)) << "the bank moved to the last input's strip";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-first-shown-input-strip")).isEmpty());
    mWindow->setProperty("mainTabBarIndex", 0);
}

// Connected, the second window is a second view of the strips (not a black window), and in either
// window a strip's Gate button opens the gate page of that strip.
TEST_F(MainWindow, ConnectedTheSecondWindowShowsTheStripsAndTheirPages)
{
    // Generous: windows and popups come through frames and transitions, which a sanitizer build on
    // a loaded machine draws slowly.
    constexpr int kShowMs = 30000;
    ASSERT_TRUE(RunOffline("runOfflineT"));
    Click("newWindowButton");
    auto* child = qobject_cast<QQuickWindow*>(ChildWindow());
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return child->isExposed(); }, kShowMs));
    auto* strips = child->findChild<QObject*>(QStringLiteral("strips"));
    ASSERT_NE(strips, nullptr);
    const int bank = 16 + mManager->zoneChannelBackendsNoRHS().size() + 32; // inputs, zones, groups
    EXPECT_TRUE(WaitUntil([&] { return strips->property("count").toInt() == bank; }, kShowMs));
    EXPECT_FALSE(child->findChild<QObject*>(QStringLiteral("notConnectedText"))->property("visible").toBool());

    // Most of the window shows something: the background and the strips, no black.
    const QImage image = GrabWindow(child);
    ASSERT_FALSE(image.isNull());
    int shown = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (QColor(image.pixel(x, y)).value() > 12)
                ++shown;
    const int looked = ((image.height() + 3) / 4) * ((image.width() + 3) / 4);
    EXPECT_GT(shown, looked * 3 / 4) << shown << " of " << looked;
    EXPECT_FALSE(SaveScreenshot(child, QStringLiteral("second-window-channels")).isEmpty());

    // Each window's Gate button opens its own page of the strip's gate.
    for (QQuickWindow* window : {mWindow, child}) {
        if (window == mWindow)
            mWindow->setProperty("mainTabBarIndex", 3);
        QQuickItem* strip = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (QQuickItem* item : FindItems(window->contentItem(), QStringLiteral("InputStrip")))
                    if (item->isVisible() && item->property("backend").value<QObject*>() ==
                                                 static_cast<QObject*>(mManager->InputChannelBackend(0)))
                        strip = item;
                return strip != nullptr;
            },
            kShowMs));
        QObject* gate = strip->findChild<QObject*>(QStringLiteral("gateButton"));
        ASSERT_NE(gate, nullptr);
        QMetaObject::invokeMethod(gate, "clicked");
        QObject* popup = window->findChild<QObject*>(QStringLiteral("dynamicsPopup"));
        QObject* loader = window->findChild<QObject*>(QStringLiteral("dynamicsFormLoader"));
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(loader, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }, kShowMs));
        QObject* form = loader->property("item").value<QObject*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), QStringLiteral("GateForm"));
        EXPECT_EQ(form->property("backend").value<QObject*>(),
                  static_cast<QObject*>(mManager->InputChannelBackend(0)->GateBackend()));
        EXPECT_FALSE(SaveScreenshot(window, window == mWindow ? QStringLiteral("main-window-gate")
                                                              : QStringLiteral("second-window-gate"))
                         .isEmpty());
        QMetaObject::invokeMethod(popup, "close");
        EXPECT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }, kShowMs));
    }

    // Closed, the window goes as the program's event loop takes it; its button comes back.
    QPointer<QQuickWindow> closed(child);
    child->close();
    EXPECT_TRUE(WaitUntil([&] { return ChildWindow() == nullptr; }));
    DeliverDeletes();
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(Property("newWindowButton", "visible").toBool());

    // A page open when the unit goes closes with the strips it belonged to (TearDown fails on any
    // warning from bindings left on deleted blocks).
    QQuickItem* compressor = FindItem(mWindow->contentItem(), QStringLiteral("compressorButton"));
    ASSERT_NE(compressor, nullptr);
    QMetaObject::invokeMethod(compressor, "clicked");
    QObject* popup = Find("dynamicsPopup");
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }, kShowMs));
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    DeliverDeletes();
    EXPECT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }, kShowMs));
    EXPECT_EQ(Find("dynamicsFormLoader")->property("item").value<QObject*>(), nullptr);
}

// The Configure page's Unit tab on an offline unit: its buttons in order with their rules, the
// audio-sync, input-stereo and zones dialogs, the main window's way to the zones dialog, and the
// output polarity grid with its result reaching the unit.
/// The window position of a grid cell's centre in a form of the Assign page.
QPoint AssignCellCentre(QQuickItem* form, int row, int column)
{
    QQuickItem* area = FindItem(form, QStringLiteral("cellArea"));
    QQuickItem* control = FindItem(form, QStringLiteral("gridControl"));
    if (!area || !control)
        return {};
    const qreal cell = control->property("cellSize").toReal();
    return area->mapToScene(QPointF((column + 0.5) * cell, (row + 0.5) * cell)).toPoint();
}

QPoint Centre(QQuickItem* item)
{
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
}

// As a new user of an offline VDX-L: on Assign, Crosspoints, a shift-drag routes inputs 1 to 8 to
// zone 1; with "Show Fader Mute" one cell's menu sets it to 0 dB and then -Inf; on Control Groups,
// XPoints, a control-drag box of crosspoints goes into groups 2 and 3 through the popup.
TEST_F(MainWindow, AssignScreensAsANewUserUsesThem)
{
    ASSERT_TRUE(RunOffline("runOfflineL"));
    auto* grid = qobject_cast<cAssignGridBackend*>(mManager->assignGrid());
    ASSERT_NE(grid, nullptr);
    cMixer* mixer = mManager->OfflineUnitRoot()->AudioCore()->GetMixer();
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(qobject_cast<QQuickItem*>(Tab("mainTabBar", 4))));
    ASSERT_TRUE(WaitUntil([&] { return MainTab() == 4 && grid->showing(); }));
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier,
                      Centre(qobject_cast<QQuickItem*>(Tab("assignTabBar", 1))));
    ASSERT_TRUE(WaitUntil([&] { return grid->mode() == 2 && grid->Rows() >= 8; }));
    auto* form = qobject_cast<QQuickItem*>(Find("crosspointAssigns"));
    ASSERT_NE(form, nullptr);
    auto left = [&](int row) { return grid->leftAxis()->get(row)->property("index").toInt(); };
    const int zone = grid->topAxis()->get(0)->property("index").toInt();

    // Inputs 1 to 8 into zone 1 with one shift-drag down the first column (the offline unit keeps
    // its settings between runs in one home: start from them off).
    const QVector<int> lineRows{0, 1, 2, 3, 4, 5, 6, 7};
    const QVector<int> lineColumns(8, 0);
    if (grid->getLineColour(lineRows, lineColumns) == 0)
        grid->shiftLineClick(lineRows, lineColumns);
    ASSERT_TRUE(WaitUntil([&] { return !grid->valueAt(0, 0); }));
    QTest::mousePress(mWindow, Qt::LeftButton, Qt::ShiftModifier, AssignCellCentre(form, 0, 0));
    for (int row = 1; row < 8; ++row)
        QTest::mouseMove(mWindow, AssignCellCentre(form, row, 0));
    QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::ShiftModifier, AssignCellCentre(form, 7, 0));
    for (int row = 0; row < 8; ++row) {
        const int input = left(row);
        EXPECT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            return mixer->Input(UBYTE(input)).mXpointOn[zone] != 0;
        })) << "input "
            << input;
        EXPECT_TRUE(WaitUntil([&] { return grid->valueAt(row, 0); }));
    }
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-assign-crosspoints-L")).isEmpty());

    // "Show Fader Mute" (ticked unless a run before left it ticked), then the first cell's menu:
    // 0 dB, then -Inf.
    if (!grid->useControls())
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier,
                          Centre(FindItem(form, QStringLiteral("showFaderMute"))));
    ASSERT_TRUE(WaitUntil([&] { return grid->useControls(); }));
    ASSERT_TRUE(WaitUntil([&] { return grid->CellAt(0, 0) && grid->CellAt(0, 0)->faderDriver(); }));
    QObject* menu = form->findChild<QObject*>(QStringLiteral("cellMenu"));
    ASSERT_NE(menu, nullptr);
    const int input = left(0);
    for (const auto& [entry, gain] : {std::pair<const char*, SWORD>{"setZeroDB", 0},
                                      std::pair<const char*, SWORD>{"setMinusInf", sGainXFade::kGainOff}}) {
        QTest::mouseClick(mWindow, Qt::RightButton, Qt::NoModifier, AssignCellCentre(form, 0, 0));
        ASSERT_TRUE(WaitUntil([&] { return menu->property("opened").toBool(); })) << entry;
        auto* item = menu->findChild<QQuickItem*>(QLatin1String(entry));
        ASSERT_NE(item, nullptr) << entry;
        if (gain != 0) {
            EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-assign-cell-menu-L")).isEmpty());
        }
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(item));
        EXPECT_TRUE(WaitUntil([&, gain = gain] {
            cPollLockGuard lock;
            return mixer->Input(UBYTE(input)).mXpointGain[zone].mTargetGain == gain;
        })) << entry;
        EXPECT_TRUE(WaitUntil([&] { return !menu->property("visible").toBool(); }));
    }

    // Control Groups, XPoints (combined view): a box of 2 x 2 crosspoints into groups 2 and 3.
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier,
                      Centre(qobject_cast<QQuickItem*>(Tab("assignTabBar", 0))));
    auto* groups = qobject_cast<QQuickItem*>(Find("controlGroupAssigns"));
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return grid->mode() == 0 && groups->isVisible(); }));
    QQuickItem* xpoints = FindItem(groups, QStringLiteral("crosspointsToGroups"));
    ASSERT_NE(xpoints, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return xpoints->width() > 0 && xpoints->isVisible(); }));
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(xpoints));
    ASSERT_TRUE(WaitUntil([&] { return grid->mode() == 4 && grid->crosspointGroup() == -1; }));
    // The offline unit keeps its settings between runs in one home: the box starts in no group.
    for (int row = 0; row < 2; ++row)
        for (int column = 1; column < 3; ++column)
            mManager->AssignsHub()->setCrosspointToGroups(
                left(row), grid->topAxis()->get(column)->property("index").toInt(), QVector<bool>(32, false));
    ASSERT_TRUE(WaitUntil([&] { return !grid->valueAt(0, 1) && !grid->valueAt(1, 2); }));
    QTest::mousePress(mWindow, Qt::LeftButton, Qt::ControlModifier, AssignCellCentre(groups, 0, 1));
    QTest::mouseMove(mWindow, AssignCellCentre(groups, 1, 2));
    QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::ControlModifier, AssignCellCentre(groups, 1, 2));
    QObject* popup = Find("assignGridPopup");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    for (const char* name : {"gridItem_1_0", "gridItem_2_0"}) {
        QQuickItem* item = FindItem(content, QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(item));
    }
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-assign-groups-popup-L")).isEmpty());
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(FindItem(content, QStringLiteral("okButton"))));
    for (int row = 0; row < 2; ++row)
        for (int column = 1; column < 3; ++column) {
            const int x = 64 * left(row) + grid->topAxis()->get(column)->property("index").toInt();
            EXPECT_TRUE(WaitUntil([&] {
                cPollLockGuard lock;
                return mixer->GetMatrixAssignBitwiseInt(x) == 0x6u;
            })) << "crosspoint "
                << x;
            EXPECT_TRUE(WaitUntil([&] { return grid->valueAt(row, column); }));
        }
    EXPECT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-assign-groups-L")).isEmpty());
    mWindow->setProperty("mainTabBarIndex", 0);
}

// A 64-channel unit's grids take seconds to build: on opening the Assign page and on each change
// of screen or mode, the busy sign is drawn before anything is built, the grid is built once, and
// the sign goes when it is done. A screen whose grid is kept from an earlier visit shows it at
// once, with no sign and no build.
TEST_F(MainWindow, TheAssignPageShowsThatItsGridIsBuilding)
{
    constexpr int kBuildMs = 60000;
    ASSERT_TRUE(RunOffline("runOfflineL"));
    auto* grid = qobject_cast<cAssignGridBackend*>(mManager->assignGrid());
    ASSERT_NE(grid, nullptr);
    // What each frame drew, as it drew it.
    struct sFrame
    {
        bool mBuilding;
        bool mBusyShown;
        int mRebuilds;
    };
    std::vector<sFrame> frames;
    QQuickItem* busy = nullptr;
    const QMetaObject::Connection recording = QObject::connect(mWindow, &QQuickWindow::afterRendering, [&] {
        if (!busy)
            busy = FindItem(mWindow->contentItem(), QStringLiteral("assignGridBusy"));
        frames.push_back({grid->building(), busy && busy->isVisible(), grid->Rebuilds()});
    });
    struct sStep
    {
        const char* mWhat;
        std::function<QQuickItem*()> mControl;
        int mMode;
        bool mKept; // built on an earlier visit
    };
    const sStep steps[] = {
        {"the Assign page", [&] { return qobject_cast<QQuickItem*>(Tab("mainTabBar", 4)); }, 0, false},
        {"Crosspoints", [&] { return qobject_cast<QQuickItem*>(Tab("assignTabBar", 1)); }, 2, false},
        {"Zones to Zones", [&] { return qobject_cast<QQuickItem*>(Find("zonesToZones")); }, 3, false},
        {"Control Groups", [&] { return qobject_cast<QQuickItem*>(Tab("assignTabBar", 0)); }, 0, true},
    };
    for (const sStep& step : steps) {
        QQuickItem* control = step.mControl();
        ASSERT_NE(control, nullptr) << step.mWhat;
        const int before = grid->Rebuilds();
        frames.clear();
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(control));
        if (step.mKept) {
            ASSERT_TRUE(WaitUntil([&] { return grid->mode() == step.mMode && grid->showing() && !frames.empty(); }))
                << step.mWhat;
            EXPECT_EQ(grid->Rebuilds(), before) << step.mWhat << ": kept, not built";
            EXPECT_FALSE(frames.front().mBuilding || frames.front().mBusyShown) << step.mWhat << ": no busy sign";
            EXPECT_GT(grid->Rows(), 0) << step.mWhat;
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return grid->Rebuilds() > before && !grid->building(); }, kBuildMs)) << step.mWhat;
        EXPECT_EQ(grid->mode(), step.mMode) << step.mWhat;
        EXPECT_EQ(grid->Rebuilds(), before + 1) << step.mWhat << ": built once";
        // The first frame drawn after the click shows the sign, before anything is built.
        ASSERT_FALSE(frames.empty()) << step.mWhat;
        EXPECT_TRUE(frames.front().mBuilding && frames.front().mBusyShown && frames.front().mRebuilds == before)
            << step.mWhat << ": the first frame drew building " << frames.front().mBuilding << ", the sign "
            << frames.front().mBusyShown << ", builds " << frames.front().mRebuilds - before;
        frames.clear();
        mWindow->update();
        ASSERT_TRUE(WaitUntil([&] { return !frames.empty(); })) << step.mWhat;
        EXPECT_FALSE(frames.back().mBusyShown) << step.mWhat << ": the sign stays after the build";
        EXPECT_GT(grid->Rows(), 0) << step.mWhat;
        if (step.mMode == 2) {
            EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-assign-crosspoints-built-L")).isEmpty());
        }
    }
    QObject::disconnect(recording);
    mWindow->setProperty("mainTabBarIndex", 0);
    EXPECT_FALSE(grid->showing());
    EXPECT_FALSE(grid->building());
}

// The Channels page's strips take longer to build than a click may wait: its first showing draws
// the busy sign on the first frame after the click, before anything of the page is built, and the
// page follows with the sign gone. A later visit shows the kept page at once, with no sign.
TEST_F(MainWindow, TheChannelsPageShowsABusySignOnItsFirstShowing)
{
    constexpr int kBuildMs = 60000;
    ASSERT_TRUE(RunOffline("runOfflineT"));
    QObject* loader = Find("channelsPageLoader");
    ASSERT_NE(loader, nullptr);
    const auto page = [&] { return loader->property("item").value<QObject*>(); };
    ASSERT_EQ(page(), nullptr) << "built before it was shown";
    // What each frame drew, as it drew it.
    struct sFrame
    {
        bool mBusyShown;
        bool mPageBuilt;
    };
    std::vector<sFrame> frames;
    QQuickItem* busy = FindItem(mWindow->contentItem(), QStringLiteral("channelsPageLoaderBusy"));
    ASSERT_NE(busy, nullptr);
    const QMetaObject::Connection recording = QObject::connect(mWindow, &QQuickWindow::afterRendering, [&] {
        frames.push_back({busy->isVisible(), page() != nullptr});
    });
    for (const bool firstVisit : {true, false}) {
        SCOPED_TRACE(firstVisit ? "first visit" : "later visit");
        mWindow->setProperty("mainTabBarIndex", 0);
        ASSERT_TRUE(WaitUntil([&] { return !busy->isVisible(); }));
        frames.clear();
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier,
                          Centre(qobject_cast<QQuickItem*>(Tab("mainTabBar", 3))));
        ASSERT_EQ(MainTab(), 3);
        ASSERT_TRUE(WaitUntil([&] { return page() != nullptr; }, kBuildMs));
        EXPECT_NE(Find("strips"), nullptr);
        ASSERT_FALSE(frames.empty());
        if (firstVisit) {
            EXPECT_TRUE(frames.front().mBusyShown && !frames.front().mPageBuilt)
                << "the first frame drew the sign " << frames.front().mBusyShown << ", the page "
                << frames.front().mPageBuilt;
        } else {
            EXPECT_FALSE(frames.front().mBusyShown) << "a kept page shows at once";
            EXPECT_TRUE(frames.front().mPageBuilt);
        }
        frames.clear();
        mWindow->update();
        ASSERT_TRUE(WaitUntil([&] { return !frames.empty(); }));
        EXPECT_FALSE(frames.back().mBusyShown) << "the sign stays after the page is built";
        EXPECT_TRUE(frames.back().mPageBuilt);
    }
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-channels-first-shown-T")).isEmpty());
    QObject::disconnect(recording);
    mWindow->setProperty("mainTabBarIndex", 0);
}

// Configure, Unit, Email Notification on the offline unit, as a user goes: the unit's settings
// shown with the offline note and no test button; typed and chosen values reach the unit on OK
// and are shown again on reopening; a port typed too high is held at the highest; an edit then
// Cancel asks "Discard changes?" and its OK restores the field.
TEST_F(MainWindow, TheEmailConfigurationPageEditsTheUnitsSettings)
{
    constexpr int kShowMs = 30000;
    ASSERT_TRUE(RunOffline("runOfflineT"));
    auto* backend = qobject_cast<cEmailNotificationBackend*>(mManager->emailNotificationBackend());
    ASSERT_NE(backend, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return backend->connectionType() == 0; })) << "the unit's settings came";
    mWindow->setProperty("mainTabBarIndex", 1);
    ASSERT_TRUE(Property("emailNotificationButton", "enabled").toBool());
    Click("emailNotificationButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("EmailNotificationConfig", "opened").toBool(); }, kShowMs));
    EXPECT_EQ(Property("EmailNotificationConfig", "title").toString(), QStringLiteral("Email Configuration"));
    EXPECT_EQ(Property("EmailNotificationConfig", "width").toInt(), 750);
    EXPECT_EQ(Property("EmailNotificationConfig", "height").toInt(), 570);
    EXPECT_EQ(Property("emailSmtpPortSpinBox", "value").toInt(), 465);
    EXPECT_EQ(Property("emailConnectionBox", "displayText").toString(), QStringLiteral("TCP"));
    EXPECT_EQ(Property("emailAuthTypeBox", "displayText").toString(), QStringLiteral("Auth Plain"));
    EXPECT_EQ(Property("emailTriggersBox", "displayText").toString(), QStringLiteral("None"));
    EXPECT_TRUE(Property("emailOfflineNote", "visible").toBool());
    EXPECT_EQ(Property("emailOfflineNote", "text").toString(),
              QStringLiteral("Note that emails are not sent when running an offline unit"));
    EXPECT_FALSE(Property("emailSendTestButton", "visible").toBool());
    EXPECT_FALSE(Property("emailPasswordField", "enabled").toBool());
    EXPECT_EQ(Property("emailPasswordField", "echoMode").toInt(), 2) << "TextInput.Password";
    EXPECT_EQ(Property("emailSmtpServerField", "maximumLength").toInt(), 127);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-email-offline")).isEmpty());

    // Typed as a user types: each key writes the property.
    auto type = [&](const char* name, const QString& text) {
        auto* field = qobject_cast<QQuickItem*>(Find(name));
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        ASSERT_TRUE(field->hasActiveFocus()) << name;
        QTest::keyClick(mWindow, Qt::Key_A, Qt::ControlModifier);
        for (const QChar character : text)
            QTest::keyClick(mWindow, character.toLatin1());
    };
    auto typePort = [&](const QString& text) {
        auto* box = qobject_cast<QQuickItem*>(Find("emailSmtpPortSpinBox"));
        ASSERT_NE(box, nullptr);
        auto* field = box->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        ASSERT_TRUE(field->hasActiveFocus());
        field->setProperty("text", text);
        QTest::keyClick(mWindow, Qt::Key_Return);
    };
    ASSERT_NO_FATAL_FAILURE(type("emailSmtpServerField", QStringLiteral("smtp.example.org")));
    EXPECT_EQ(backend->smtpAddressString(), QStringLiteral("smtp.example.org"));
    ASSERT_NO_FATAL_FAILURE(typePort(QStringLiteral("70000")));
    EXPECT_EQ(Property("emailSmtpPortSpinBox", "value").toInt(), 65535);
    EXPECT_EQ(backend->smtpPort(), 65535);
    ASSERT_NO_FATAL_FAILURE(typePort(QStringLiteral("587")));
    EXPECT_EQ(backend->smtpPort(), 587);
    QMetaObject::invokeMethod(Find("emailConnectionBox"), "activated", Q_ARG(int, 2));
    QMetaObject::invokeMethod(Find("emailTriggersBox"), "activated", Q_ARG(int, 1));
    EXPECT_EQ(backend->connectionType(), 2);
    EXPECT_EQ(backend->loggingLevel(), 1);
    EXPECT_TRUE(backend->settingsChanged());
    Click("emailOkButton");
    EXPECT_TRUE(WaitUntil([&] { return !Property("EmailNotificationConfig", "visible").toBool(); }, kShowMs));
    EXPECT_FALSE(backend->settingsChanged());
    cEmailNotificationManager* unit = mManager->Offline().Root()->EmailNotificationManager();
    EXPECT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lock;
            const cEmailConnectionProfile stored = unit->StoredProfile();
            return QByteArray(stored.GetSMTPServer()) == "smtp.example.org" && stored.GetPort() == 587 &&
                   stored.GetConnectionType() == 2 && unit->StoredLevel() == 1;
        },
        kShowMs));

    // Reopened, the page shows them; an edit then Cancel asks, and its OK restores the field.
    Click("emailNotificationButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("EmailNotificationConfig", "opened").toBool(); }, kShowMs));
    EXPECT_EQ(Property("emailSmtpServerField", "text").toString(), QStringLiteral("smtp.example.org"));
    EXPECT_EQ(Property("emailSmtpPortSpinBox", "value").toInt(), 587);
    EXPECT_EQ(Property("emailConnectionBox", "displayText").toString(), QStringLiteral("TLS"));
    EXPECT_EQ(Property("emailTriggersBox", "displayText").toString(), QStringLiteral("Errors Only"));
    ASSERT_NO_FATAL_FAILURE(type("emailRecipientNameField", QStringLiteral("Ops")));
    Click("emailCancelButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("emailDiscardDialog", "opened").toBool(); }, kShowMs));
    EXPECT_EQ(Property("emailDiscardText", "text").toString(), QStringLiteral("Discard changes?"));
    EXPECT_TRUE(Property("EmailNotificationConfig", "visible").toBool());
    QMetaObject::invokeMethod(Find("emailDiscardDialog"), "reject");
    EXPECT_TRUE(WaitUntil([&] { return !Property("emailDiscardDialog", "visible").toBool(); }, kShowMs));
    EXPECT_TRUE(Property("EmailNotificationConfig", "visible").toBool()) << "Cancel keeps the page";
    EXPECT_EQ(backend->receiverName(), QStringLiteral("Ops"));
    Click("emailCancelButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("emailDiscardDialog", "opened").toBool(); }, kShowMs));
    QMetaObject::invokeMethod(Find("emailDiscardDialog"), "accept");
    EXPECT_TRUE(WaitUntil([&] { return !Property("EmailNotificationConfig", "visible").toBool(); }, kShowMs));
    EXPECT_TRUE(backend->receiverName().isEmpty());
    EXPECT_FALSE(backend->settingsChanged());

    // As on a unit on the network (the page told it is not offline): the test button, enabled
    // once the six fields are filled, and the status line.
    QObject* page = Find("EmailNotificationConfig");
    page->setProperty("offline", false);
    Click("emailNotificationButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("EmailNotificationConfig", "opened").toBool(); }, kShowMs));
    EXPECT_FALSE(Property("emailOfflineNote", "visible").toBool());
    EXPECT_TRUE(Property("emailSendTestButton", "visible").toBool());
    EXPECT_FALSE(Property("emailSendTestButton", "enabled").toBool());
    EXPECT_TRUE(Property("emailPasswordField", "enabled").toBool());
    for (const char* field :
         {"emailLoginNameField", "emailSenderEmailField", "emailSenderNameField", "emailRecipientEmailField"})
        ASSERT_NO_FATAL_FAILURE(type(field, QStringLiteral("x@example.org")));
    EXPECT_FALSE(Property("emailSendTestButton", "enabled").toBool());
    ASSERT_NO_FATAL_FAILURE(type("emailRecipientNameField", QStringLiteral("Ops")));
    EXPECT_TRUE(Property("emailSendTestButton", "enabled").toBool());
    ASSERT_NO_FATAL_FAILURE(type("emailPasswordField", QStringLiteral("secret")));
    EXPECT_EQ(backend->password(), QStringLiteral("secret"));
    Click("emailSendTestButton");
    EXPECT_EQ(Property("emailTestStatus", "text").toString(), QStringLiteral("Sending test email..."));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-email-test")).isEmpty());
    Click("emailCancelButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("emailDiscardDialog", "opened").toBool(); }, kShowMs));
    EXPECT_TRUE(backend->testEmailStatus().isEmpty()) << "Cancel clears the status";
    QMetaObject::invokeMethod(Find("emailDiscardDialog"), "accept");
    EXPECT_TRUE(WaitUntil([&] { return !Property("EmailNotificationConfig", "visible").toBool(); }, kShowMs));
    DisconnectFromUnit(*mManager);
    EXPECT_FALSE(Property("emailNotificationButton", "enabled").toBool());
}

// As a new user of an offline VDX-L: Configure, Tether shows the title and that no device is on
// the port; its help page follows the tab.
TEST_F(MainWindow, TheTetherTabOfAnOfflineVDXLShowsNoDevices)
{
    ASSERT_TRUE(RunOffline("runOfflineL"));
    mWindow->setProperty("mainTabBarIndex", 1);
    EXPECT_EQ(TabProperty("configureTabBar", 2, "text").toString(), QStringLiteral("Tether"));
    EXPECT_TRUE(TabProperty("configureTabBar", 2, "visible").toBool());
    EXPECT_TRUE(TabProperty("configureTabBar", 2, "enabled").toBool());
    EXPECT_DOUBLE_EQ(TabProperty("configureTabBar", 2, "width").toDouble(),
                     TabProperty("configureTabBar", 0, "width").toDouble())
        << "its share of the bar";
    Find("configureTabBar")->setProperty("currentIndex", 2);
    ASSERT_TRUE(WaitUntil([&] { return Property("tetherPage", "visible").toBool(); }));
    EXPECT_EQ(Property("tobrinStatusTitle", "text").toString(), QStringLiteral("Tether"));
    EXPECT_TRUE(Property("tobrinNoDevicesText", "visible").toBool());
    EXPECT_EQ(Property("tobrinNoDevicesText", "text").toString(), QStringLiteral("No devices present"));
    EXPECT_FALSE(Property("tobrinConnectionsStatusIcon", "visible").toBool());
    QVariant help;
    ASSERT_TRUE(QMetaObject::invokeMethod(Find("configurePage"), "contextualHelpString", Q_RETURN_ARG(QVariant, help)));
    EXPECT_EQ(help.toString(), QStringLiteral("Configure.htm#Configure.Tether"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-configure-tether-L")).isEmpty());
}

// As a new user of an offline VDX-M: Configure, I/O Port says no card is fitted (the offline unit
// has none); its help page follows the tab.
TEST_F(MainWindow, TheIOPortTabOfAnOfflineVDXMShowsNoCard)
{
    ASSERT_TRUE(RunOffline("runOfflineM"));
    mWindow->setProperty("mainTabBarIndex", 1);
    EXPECT_EQ(TabProperty("configureTabBar", 3, "text").toString(), QStringLiteral("I/O Port"));
    EXPECT_TRUE(TabProperty("configureTabBar", 3, "enabled").toBool());
    Find("configureTabBar")->setProperty("currentIndex", 3);
    ASSERT_TRUE(WaitUntil([&] { return Property("ioPortPage", "visible").toBool(); }));
    EXPECT_TRUE(Property("ioPortNoCardText", "visible").toBool());
    EXPECT_EQ(Property("ioPortNoCardText", "text").toString(), QStringLiteral("No I/O Port Card Fitted"));
    EXPECT_FALSE(Property("madiOptionCardPage", "visible").toBool());
    EXPECT_FALSE(Property("danteOptionCardPage", "visible").toBool());
    QVariant help;
    ASSERT_TRUE(QMetaObject::invokeMethod(Find("configurePage"), "contextualHelpString", Q_RETURN_ARG(QVariant, help)));
    EXPECT_EQ(help.toString(), QStringLiteral("Configure.htm#Configure.IO.Port"));
    Find("configureTabBar")->setProperty("currentIndex", 4);
    ASSERT_TRUE(QMetaObject::invokeMethod(Find("configurePage"), "contextualHelpString", Q_RETURN_ARG(QVariant, help)));
    EXPECT_EQ(help.toString(), QStringLiteral("Configure.htm#Configure.Profiles"));
    Find("configureTabBar")->setProperty("currentIndex", 3);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-configure-io-port-M")).isEmpty());
}

TEST_F(MainWindow, TheConfigurePageOpensTheUnitsDialogs)
{
    constexpr int kShowMs = 30000;
    ASSERT_TRUE(RunOffline("runOfflineT"));
    mWindow->setProperty("mainTabBarIndex", 1);
    EXPECT_TRUE(Property("configureTabBar", "visible").toBool());
    EXPECT_EQ(TabProperty("configureTabBar", 0, "text").toString(), QStringLiteral("Unit"));
    EXPECT_TRUE(TabProperty("configureTabBar", 0, "enabled").toBool());
    EXPECT_EQ(TabProperty("configureTabBar", 1, "text").toString(), QStringLiteral("Controllers"));
    EXPECT_TRUE(TabProperty("configureTabBar", 1, "enabled").toBool()) << "connected";
    // The sixteen-channel unit has no Tether port: its tab is hidden.
    EXPECT_EQ(TabProperty("configureTabBar", 2, "text").toString(), QStringLiteral("Tether"));
    EXPECT_FALSE(TabProperty("configureTabBar", 2, "visible").toBool());
    EXPECT_EQ(TabProperty("configureTabBar", 2, "width").toDouble(), 0.0) << "it takes no room";
    EXPECT_EQ(mManager->tobrinStatusBackendUnit(), nullptr);
    EXPECT_EQ(TabProperty("configureTabBar", 3, "text").toString(), QStringLiteral("I/O Port"));
    EXPECT_TRUE(TabProperty("configureTabBar", 3, "enabled").toBool());
    EXPECT_EQ(TabProperty("configureTabBar", 4, "text").toString(), QStringLiteral("Profiles"));
    EXPECT_FALSE(TabProperty("configureTabBar", 4, "enabled").toBool()) << "offline";
    EXPECT_EQ(TabProperty("configureTabBar", 5, "text").toString(), QStringLiteral("External Control"));
    EXPECT_FALSE(TabProperty("configureTabBar", 5, "enabled").toBool()) << "offline";
    // The controllers' page is made when its tab opens (see TheControllersPageIsKeptBetweenVisits).
    EXPECT_EQ(FindItem(mWindow->contentItem(), QStringLiteral("ipControllersPage")), nullptr);
    Find("configureTabBar")->setProperty("currentIndex", 1);
    EXPECT_TRUE(
        WaitUntil([&] { return FindItem(mWindow->contentItem(), QStringLiteral("ipControllersPage")) != nullptr; }));
    Find("configureTabBar")->setProperty("currentIndex", 0);
    EXPECT_EQ(Property("unitConfigHeading", "text").toString(), QStringLiteral("Unit Configuration"));

    struct sButton
    {
        const char* name;
        const char* text;
        bool enabled;
        bool visible;
    };
    const sButton buttons[] = {
        {"inputStereosButton", "Input Stereos", true, true},
        {"zonesConfigButton", "Zones Configuration", true, true},
        {"signalGeneratorsButton", "Signal Generators", true, true},
        {"audioSyncButton", "Audio Sync", true, true},
        {"chromaticMeterButton", "Chromatic Meter", true, true},
        {"meteringBallisticsButton", "Metering Ballistics", true, true},
        {"networkButton", "Network", false, true}, // offline
        {"unitTimeButton", "Unit Time", false, true},
        {"emailNotificationButton", "Email Notification", true, true},
        {"templateConfigButton", "Template Config", true, true},
        {"saveConfigButton", "Save Config", true, true},
        {"restoreConfigButton", "Restore Config", true, true},
        {"outputPolarityButton", "Output Polarity", true, false}, // not a debug build
    };
    QObject* grid = Find("unitConfigButtons");
    ASSERT_NE(grid, nullptr);
    QList<QQuickItem*> shown = qobject_cast<QQuickItem*>(grid)->childItems();
    // The buttons shown (not their repeater).
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [](QQuickItem* item) { return !item->isVisible() || item->objectName().isEmpty(); }),
                shown.end());
    std::sort(shown.begin(), shown.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y() || (a->y() == b->y() && a->x() < b->x()); });
    ASSERT_EQ(shown.size(), 12);
    for (int i = 0; i < 13; ++i) {
        const sButton& b = buttons[i];
        EXPECT_EQ(Property(b.name, "text").toString(), QString::fromLatin1(b.text)) << b.name;
        EXPECT_EQ(Property(b.name, "enabled").toBool(), b.enabled) << b.name;
        EXPECT_EQ(Property(b.name, "visible").toBool(), b.visible) << b.name;
        if (i < 12) {
            EXPECT_EQ(shown[i]->objectName(), QString::fromLatin1(b.name)) << "row by row, two columns";
            EXPECT_EQ(shown[i]->width(), 180);
            EXPECT_EQ(shown[i]->height(), 40);
        }
    }
    QObject* lock = mManager->audioSyncLockDriver();
    ASSERT_NE(lock, nullptr);
    const QString icon = lock->property("value").toBool() ? QStringLiteral("qrc:/Tick_Icon.svg")
                                                          : QStringLiteral("qrc:/Icons/Red_cross.svg");
    EXPECT_EQ(Property("audioSyncButtonIcon", "source").toUrl().toString(), icon);
    EXPECT_TRUE(WaitUntil([&] { return Property("audioSyncButtonIcon", "status").toInt() == 1; }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit")).isEmpty());
    QMetaObject::invokeMethod(mWindow, "openHelp");
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("Configure.htm#Configure.Unit"));
    mManager->HelpViewer()->close();

    // Audio sync: the sixteen-channel unit has no Tether link; a choice goes to the driver.
    Click("audioSyncButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("AudioSyncDialog", "opened").toBool(); }, kShowMs));
    EXPECT_EQ(Property("AudioSyncDialog", "title").toString(), QStringLiteral("Audio Sync Settings"));
    EXPECT_EQ(Property("AudioSyncDialog", "width").toInt(), 500);
    EXPECT_EQ(Property("AudioSyncDialog", "height").toInt(), 350);
    EXPECT_TRUE(Property("clockUnitInternal", "visible").toBool());
    EXPECT_TRUE(Property("clockIOPort", "visible").toBool());
    EXPECT_FALSE(Property("clockTether", "visible").toBool());
    EXPECT_EQ(Property("audioSyncLockIcon", "source").toUrl().toString(), icon);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-audio-sync")).isEmpty());
    Click("clockIOPort");
    QObject* clock = mManager->clockSourceSelectorDriver();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->property("value").toInt(), 1);
    EXPECT_TRUE(Property("clockIOPort", "checked").toBool());
    EXPECT_FALSE(Property("clockUnitInternal", "checked").toBool());
    Click("audioSyncCloseButton");
    EXPECT_TRUE(WaitUntil([&] { return !Property("AudioSyncDialog", "visible").toBool(); }, kShowMs));

    // Signal generators: the generator page in its dialog, on the unit's first generator.
    Click("signalGeneratorsButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("SignalGeneratorDialog", "opened").toBool(); }, kShowMs));
    // As large as its page needs, within the window (its controls lie inside it: the dialogs' own
    // test).
    EXPECT_LE(Property("SignalGeneratorDialog", "width").toInt(), 1024);
    EXPECT_LE(Property("SignalGeneratorDialog", "height").toInt(), 768);
    EXPECT_TRUE(Property("SignalGenerator", "visible").toBool());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-signal-generators")).isEmpty());
    QMetaObject::invokeMethod(Find("SignalGeneratorDialog"), "close");
    EXPECT_TRUE(WaitUntil([&] { return !Property("SignalGeneratorDialog", "visible").toBool(); }, kShowMs));

    // Input stereos: 8 pairs of a 16-input unit, in one row.
    Click("inputStereosButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("InputStereoPairs", "opened").toBool(); }, kShowMs));
    for (int pair = 0; pair < 8; ++pair) {
        const QString name = QStringLiteral("inputPair%1").arg(pair);
        QObject* toggle = Find(name.toLatin1().constData());
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("%1/%2").arg(2 * pair + 1).arg(2 * pair + 2));
        EXPECT_EQ(toggle->property("y").toReal(), Find("inputPair0")->property("y").toReal()) << "one row";
    }
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-input-stereos")).isEmpty());
    Click("cancelButton");
    EXPECT_TRUE(WaitUntil([&] { return !Property("InputStereoPairs", "visible").toBool(); }, kShowMs));

    Click("zonesConfigButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("ZonesConfiguration", "opened").toBool(); }, kShowMs));
    QMetaObject::invokeMethod(Find("ZonesConfiguration"), "close");
    EXPECT_TRUE(WaitUntil([&] { return !Property("ZonesConfiguration", "visible").toBool(); }, kShowMs));

    // The main window's way to the zones dialog, from another page.
    mWindow->setProperty("mainTabBarIndex", 0);
    QMetaObject::invokeMethod(mWindow, "openZonesConfig");
    EXPECT_EQ(MainTab(), 1);
    ASSERT_TRUE(WaitUntil([&] { return Property("ZonesConfiguration", "opened").toBool(); }, kShowMs));
    QMetaObject::invokeMethod(Find("ZonesConfiguration"), "close");
    EXPECT_TRUE(WaitUntil([&] { return !Property("ZonesConfiguration", "visible").toBool(); }, kShowMs));

    // The polarity grid: local outputs and the I/O port (no Tether page on this unit); a changed
    // item reaches the unit.
    std::unique_ptr<cGridSelectionTabsBackend> polarity(mManager->createOutputPolaritySelection());
    ASSERT_NE(polarity, nullptr);
    EXPECT_EQ(polarity->title(), QStringLiteral("Select which Outputs should have Polarities Inverted"));
    EXPECT_TRUE(polarity->isChangedOnlyMode());
    EXPECT_EQ(polarity->resultObject(), mManager.get());
    const QList<cGridSelectionBackend*> pages = polarity->Grids();
    ASSERT_EQ(pages.size(), 2);
    const int local = mManager->unitNumberOfLocalOutputs();
    EXPECT_EQ(pages[0]->title(), QStringLiteral("Local Outputs"));
    EXPECT_EQ(pages[0]->Items().size(), local);
    EXPECT_EQ(pages[0]->columns(), local > 16 ? 8 : 4);
    EXPECT_EQ(pages[1]->title(), QStringLiteral("I/O Port Outputs"));
    ASSERT_EQ(pages[1]->Items().size(), 128);
    EXPECT_EQ(pages[1]->columns(), 16);
    EXPECT_EQ(pages[1]->itemWidth(), 37);
    EXPECT_EQ(pages[1]->itemHeight(), 25);
    EXPECT_EQ(pages[1]->Items()[3]->text(), QStringLiteral("4"));
    EXPECT_EQ(pages[1]->Items()[3]->param1(), 7);
    EXPECT_EQ(pages[1]->Items()[3]->param2(), 3);

    cParamHubBoolDriver* tether = mManager->OutputPolarityDriver(cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT, 0);
    ASSERT_NE(tether, nullptr);
    EXPECT_EQ(tether->Index(), 12) << "method 4108";
    EXPECT_EQ(mManager->OutputPolarityDriver(cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT, 0), nullptr);
    // An index beyond its group would reach the next group's outputs.
    EXPECT_EQ(mManager->OutputPolarityDriver(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 12), nullptr);
    EXPECT_EQ(mManager->OutputPolarityDriver(cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT, 128), nullptr);

    cParamHubBoolDriver* port3 = mManager->OutputPolarityDriver(cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT, 3);
    ASSERT_NE(port3, nullptr);
    ASSERT_FALSE(port3->value());
    int changes = 0;
    QObject::connect(port3, &cParamHubBoolDriver::valueChanged, [&] { ++changes; });
    // A longer state list than pairs stops at the pairs.
    mManager->gridItemsChanged(0, {7, 3}, {true, true});
    EXPECT_TRUE(port3->value());
    mManager->gridItemsChanged(0, {7, 3}, {true});
    EXPECT_EQ(changes, 1) << "the same state again changes nothing";
    cOutputPolarity* unitPolarity = mManager->Offline().Root()->AudioCore()->GetChannelMapper()->GetOutputPolarity();
    EXPECT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lockGuard;
            return unitPolarity->IsPortBOutputInverted(3);
        },
        kShowMs));

    // A connection change takes the page back to its first tab.
    mWindow->setProperty("mainTabBarIndex", 1);
    Find("configurePage")->setProperty("tabBarIndex", 1);
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(Find("configurePage")->property("tabBarIndex").toInt(), 0);
}

// Configure's Controllers page is made on its first visit and kept until the connection ends: a
// later visit, from another Configure tab or another main page, makes none of its surface's, slot
// list's or settings panel's delegates again (re-made on every visit it took up to 150 ms), and
// shows what changed while it was hidden. A new connection makes it afresh on its first visit.
TEST_F(MainWindow, TheControllersPageIsKeptBetweenVisits)
{
    ASSERT_TRUE(RunOffline("runOfflineT"));
    mWindow->setProperty("mainTabBarIndex", 1);
    ASSERT_TRUE(
        WaitUntil([&] { return FindItem(mWindow->contentItem(), QStringLiteral("configurePage")) != nullptr; }));
    const auto controllersPage = [&] { return FindItem(mWindow->contentItem(), QStringLiteral("ipControllersPage")); };
    EXPECT_EQ(controllersPage(), nullptr) << "not made before its tab opens";
    Find("configureTabBar")->setProperty("currentIndex", 1);
    ASSERT_TRUE(WaitUntil([&] { return controllersPage() != nullptr; }));
    const QPointer<QQuickItem> page = controllersPage();
    // The unit's own GPIO surface, numbered keys in rows, drawn by its repeaters.
    ASSERT_TRUE(WaitUntil([&] { return FindItem(page, QStringLiteral("ipcKey_0_1")) != nullptr; }));
    ASSERT_TRUE(WaitForFrame(mWindow));

    // Every delegate made from now on, by any repeater of the page, and the slot list's lines.
    std::vector<std::unique_ptr<QSignalSpy>> delegates;
    for (QObject* object : page->findChildren<QObject*>())
        if (object->inherits("QQuickRepeater"))
            delegates.push_back(std::make_unique<QSignalSpy>(object, SIGNAL(itemAdded(int, QQuickItem*))));
    ASSERT_GE(delegates.size(), 4u) << "the surface's and the settings panel's repeaters";
    const auto delegatesMade = [&] {
        int made = 0;
        for (const auto& spy : delegates)
            made += spy->count();
        return made;
    };
    const QList<QQuickItem*> slotLines{FindItem(page, QStringLiteral("ipControllerSlot0")),
                                       FindItem(page, QStringLiteral("ipControllerSlot1"))};
    ASSERT_FALSE(slotLines.contains(nullptr));
    QObject* hub = mManager->ipcHub();
    ASSERT_NE(hub, nullptr);
    const QList<QQuickItem*> keys = FindItems(page, QStringLiteral("ipcKey_0_1"));

    struct sVisit
    {
        const char* name;
        std::function<void()> leave;
        std::function<void()> whileHidden;
        std::function<void()> back;
        std::function<bool()> shows;
    };
    const auto configureTab = [&](int tab) {
        return [&, tab] { Find("configureTabBar")->setProperty("currentIndex", tab); };
    };
    const auto mainTab = [&](int tab) { return [&, tab] { mWindow->setProperty("mainTabBarIndex", tab); }; };
    // The offline switch, shown as the hub has it.
    const auto inhibited = [&] { return Property("ipControllersInhibited", "checked").toBool(); };
    const bool atFirst = hub->property("connectionsInhibited").toBool();
    ASSERT_EQ(inhibited(), atFirst);
    const sVisit visits[] = {
        {"the Unit tab and back", configureTab(0), nullptr, configureTab(1), [&] { return inhibited() == atFirst; }},
        {"the I/O Port tab and back, the switch turned meanwhile", configureTab(3),
         [&] { hub->setProperty("connectionsInhibited", !atFirst); }, configureTab(1),
         [&] { return inhibited() == !atFirst; }},
        {"the System page and back, the switch turned back meanwhile", mainTab(0),
         [&] { hub->setProperty("connectionsInhibited", atFirst); }, mainTab(1),
         [&] { return inhibited() == atFirst; }},
        {"the Channels page and back", mainTab(3), nullptr, mainTab(1), [&] { return inhibited() == atFirst; }},
    };
    for (const sVisit& visit : visits) {
        const int made = delegatesMade();
        visit.leave();
        ASSERT_TRUE(WaitUntil([&] { return page && !page->isVisible(); })) << visit.name << ": kept while hidden";
        if (visit.whileHidden)
            visit.whileHidden();
        visit.back();
        ASSERT_TRUE(WaitUntil([&] { return page && page->isVisible(); })) << visit.name;
        ASSERT_TRUE(WaitForFrame(mWindow)) << visit.name;
        EXPECT_EQ(controllersPage(), page.data()) << visit.name << ": the same page";
        EXPECT_EQ(delegatesMade(), made) << visit.name << ": every delegate kept";
        EXPECT_EQ(FindItem(page, QStringLiteral("ipControllerSlot0")), slotLines[0]) << visit.name;
        EXPECT_EQ(FindItem(page, QStringLiteral("ipControllerSlot1")), slotLines[1]) << visit.name;
        EXPECT_EQ(FindItems(page, QStringLiteral("ipcKey_0_1")), keys) << visit.name;
        EXPECT_TRUE(visit.shows()) << visit.name;
    }

    // The connection ends: the page goes with it, and the next connection makes its own.
    Click("disconnectButton");
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, 20000));
    // The last connection's objects go as the program's event loop would take them.
    DeliverDeletes();
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(WaitUntil([&] { return Property("MainMessageDialog", "opened").toBool(); }, 30000));
    QMetaObject::invokeMethod(Find("MainMessageDialog"), "close");
    EXPECT_TRUE(WaitUntil([&] { return !Property("MainMessageDialog", "visible").toBool(); }, 30000));
    ASSERT_TRUE(RunOffline("runOfflineT"));
    DeliverDeletes();
    mWindow->setProperty("mainTabBarIndex", 1);
    ASSERT_TRUE(
        WaitUntil([&] { return FindItem(mWindow->contentItem(), QStringLiteral("configurePage")) != nullptr; }));
    EXPECT_EQ(Find("configurePage")->property("tabBarIndex").toInt(), 0);
    EXPECT_EQ(controllersPage(), nullptr) << "not made before its tab opens again";
    Find("configureTabBar")->setProperty("currentIndex", 1);
    EXPECT_TRUE(WaitUntil([&] { return controllersPage() != nullptr; }));
}

// The pickers on an offline unit with one stored preset, and the Manage page's Events tab: its
// rows, the edit dialog, and a preset recall scheduled a few seconds ahead on the unit's clock
// that the unit's scene engine carries out, after which the once event shows inactive.
TEST_F(MainWindow, TheEventsTabSchedulesAPresetRecall)
{
    constexpr int kShowMs = 30000;
    ASSERT_TRUE(RunOffline("runOfflineT"));
    auto* scenes = qobject_cast<cSceneManagerBackend*>(mManager->sceneManager());
    auto* events = qobject_cast<cScheduledEventsManagerBackend*>(mManager->scheduledEventsManager());
    ASSERT_NE(scenes, nullptr);
    ASSERT_NE(events, nullptr);
    scenes->SceneStoreAll(2);
    ASSERT_TRUE(WaitUntil([&] { return scenes->sceneHasData(2); }, kShowMs));

    // Scene pickers: only the first page holds data.
    {
        std::unique_ptr<cGridSelectionTabsBackend> grid(
            mManager->createSceneGridSelection(QStringLiteral("Pick"), nullptr, 5, 75, false, false, false, false));
        ASSERT_EQ(grid->Grids().size(), 1);
        EXPECT_EQ(grid->Grids()[0]->title(), QStringLiteral("1-50"));
        EXPECT_EQ(grid->Grids()[0]->columns(), 5);
        const QList<cGridSelectionBackendItem*> items = grid->Grids()[0]->Items();
        ASSERT_EQ(items.size(), 50);
        for (const cGridSelectionBackendItem* item : items)
            EXPECT_EQ(item->selectable(), item->param1() == 2) << item->param1();
        EXPECT_TRUE(items[2]->text().startsWith(QStringLiteral("3: ")));
        // The current scene's page is counted before empty pages are left out.
        EXPECT_EQ(grid->initialTab(), 1);
        EXPECT_FALSE(grid->hasTopLevelChoice());
    }
    {
        std::unique_ptr<cGridSelectionTabsBackend> grid(
            mManager->createSceneGridSelection(QStringLiteral("Pick"), nullptr, 5, 75, true, true, true, false));
        ASSERT_EQ(grid->Grids().size(), 10);
        EXPECT_EQ(grid->Grids()[9]->title(), QStringLiteral("451-500"));
        EXPECT_EQ(grid->initialTab(), 1);
        EXPECT_TRUE(grid->Grids()[1]->Items()[25]->highlighted());
        EXPECT_TRUE(grid->Grids()[1]->Items()[24]->selectable());
        EXPECT_EQ(grid->topLevelChoice(), QStringLiteral("None"));
        EXPECT_TRUE(grid->topLevelChoiceActive());
        EXPECT_EQ(grid->topLevelChoiceParam1(), -1);
        EXPECT_EQ(grid->topLevelChoiceParam2(), -1);
        std::unique_ptr<cGridSelectionTabsBackend> multiple(
            mManager->createSceneGridSelection(QStringLiteral("Pick"), nullptr, 5, 75, false, false, true, true));
        EXPECT_FALSE(multiple->isSingleSelectionMode());
        EXPECT_FALSE(multiple->Grids()[1]->Items()[25]->highlighted()) << "nothing highlighted in mode 1";
    }
    // The track picker of a unit without tracks.
    {
        std::unique_ptr<cGridSelectionTabsBackend> grid(mManager->createTrackGridSelection(nullptr, 0, 3));
        ASSERT_EQ(grid->Grids().size(), 1);
        EXPECT_EQ(grid->Grids()[0]->title(), QStringLiteral("Page 1"));
        EXPECT_EQ(grid->Grids()[0]->columns(), 1);
        EXPECT_EQ(grid->Grids()[0]->emptyInfoString(), QStringLiteral("No tracks available"));
        EXPECT_TRUE(grid->Grids()[0]->Items().isEmpty());
    }
    // The numbered grid: every other number from the minimum.
    {
        std::unique_ptr<cGridSelectionTabsBackend> even(
            mManager->createGenericNumberedGridSelection(nullptr, QStringLiteral("Zones"), 3, 2, 8, 4, 6, true, 300));
        QStringList texts;
        for (const cGridSelectionBackendItem* item : even->Grids()[0]->Items())
            texts << item->text();
        EXPECT_EQ(texts, (QStringList{"2", "4", "6", "8"}));
        EXPECT_TRUE(even->Grids()[0]->Items()[2]->highlighted());
        std::unique_ptr<cGridSelectionTabsBackend> odd(
            mManager->createGenericNumberedGridSelection(nullptr, QStringLiteral("Zones"), 3, 1, 6, 4, 0, true, 300));
        EXPECT_EQ(odd->Grids()[0]->Items().size(), 3);
        EXPECT_EQ(odd->Grids()[0]->Items()[2]->param1(), 5);
    }

    // The Events tab after Presets, Preset Crossfades and Playback.
    mWindow->setProperty("mainTabBarIndex", 2);
    EXPECT_EQ(TabProperty("manageTabBar", 3, "text").toString(), QStringLiteral("Events"));
    Find("managePage")->setProperty("tabBarIndex", 3);
    QMetaObject::invokeMethod(mWindow, "openHelp");
    EXPECT_EQ(mManager->HelpViewer()->Browser()->source().toString(), QStringLiteral("Manage.htm#Manage.Events"));
    mManager->HelpViewer()->close();
    ASSERT_TRUE(WaitUntil(
        [&] { return Property("eventText0", "text").toString().startsWith(QStringLiteral("1: Inactive")); }, kShowMs));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("manage-events")).isEmpty());

    // The unit's clock at noon; the event two seconds ahead.
    cDateTimeDriver* unitClock = mManager->Offline().Root()->DateTimeDriver();
    ASSERT_TRUE(unitClock->Clock().Set(QDateTime(QDate::currentDate(), QTime(12, 0, 0), Qt::LocalTime)));
    const QDateTime at = unitClock->Clock().Now().addSecs(3);

    Click("editEventButton");
    QObject* dialog = Find("EditScheduledEventDialog");
    ASSERT_TRUE(WaitUntil([&] { return dialog->property("opened").toBool(); }, kShowMs));
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Edit selected event"));
    QMetaObject::invokeMethod(dialog, "chooseType", Q_ARG(QVariant, QStringLiteral("Preset Recall")));
    EXPECT_FALSE(Property("eventOkButton", "enabled").toBool()) << "no preset chosen yet";
    events->gridItemChosen(cScheduledEventsManagerBackend::kSceneGrid, 2, 0);
    EXPECT_TRUE(Property("eventOkButton", "enabled").toBool());
    EXPECT_TRUE(Property("presetButton", "text").toString().startsWith(QStringLiteral("3: ")));
    Click("activityOnce");
    Click("everyDay");
    Find("hourBox")->setProperty("value", at.time().hour());
    Find("minuteBox")->setProperty("value", at.time().minute());
    Find("secondBox")->setProperty("value", at.time().second());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("manage-events-edit")).isEmpty());
    Click("eventOkButton");
    EXPECT_TRUE(WaitUntil([&] { return !dialog->property("visible").toBool(); }, kShowMs));
    EXPECT_TRUE(Property("eventText0", "text").toString().startsWith(QStringLiteral("1: Once  Preset 3")))
        << Property("eventText0", "text").toString().toStdString();

    cScheduledEventManager* unitEvents = mManager->Offline().Root()->ScheduledEventManager();
    EXPECT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lock;
            const cScheduledEvent event = unitEvents->GetEvent(0);
            return event.mActive && event.mOnce && event.mSceneOrTrack == 2 && event.mDays[6];
        },
        kShowMs));

    // The unit runs it: the scene engine recalls the preset and the event goes inactive.
    EXPECT_TRUE(WaitUntil([&] { return scenes->lastSceneNumberRecalled() == 2; }, kShowMs));
    EXPECT_TRUE(WaitUntil([&] { return !events->Row(0)->isActive(); }, kShowMs));
    EXPECT_TRUE(Property("eventText0", "text").toString().startsWith(QStringLiteral("1: Inactive")));
}

// ---------------------------------------------------------------------------------------------
// Dialogs at the program's default window size

/// An item's rectangle in its window.
QRectF SceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString Describe(const QQuickItem* item)
{
    const QRectF rect = SceneRect(item);
    QString text = item->property("text").toString();
    return QStringLiteral("%1 '%2' \"%3\" at %4,%5 %6x%7")
        .arg(QLatin1String(item->metaObject()->className()), item->objectName(), text)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

/// The controls and texts under item that stick out of bounds (the dialog's frame, or the view
/// that clips them). A view clips what it holds: there, a control may lie beyond the view only in
/// a direction the view scrolls, where a user can bring it in.
void CollectOutside(const QQuickItem* item, const QRectF& bounds, bool scrollsX, bool scrollsY, QStringList& outside)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    const QRectF rect = SceneRect(item);
    const bool read = item->inherits("QQuickControl") || item->inherits("QQuickText");
    const bool insideX = rect.left() >= bounds.left() - 1 && rect.right() <= bounds.right() + 1;
    const bool insideY = rect.top() >= bounds.top() - 1 && rect.bottom() <= bounds.bottom() + 1;
    if (read && rect.width() > 0 && rect.height() > 0 && ((!insideX && !scrollsX) || (!insideY && !scrollsY)))
        outside << Describe(item);
    QRectF childBounds = bounds;
    if (item->clip()) {
        const bool flickable = item->inherits("QQuickFlickable");
        childBounds = rect;
        scrollsX = flickable && item->property("contentWidth").toReal() > item->width() + 1;
        scrollsY = flickable && item->property("contentHeight").toReal() > item->height() + 1;
    }
    for (const QQuickItem* child : item->childItems())
        CollectOutside(child, childBounds, scrollsX, scrollsY, outside);
}

/// A list in a dialog: its view and one of its rows.
struct sDialogList
{
    const char* mView;
    const char* mRow;
};

/// A dialog a user opens, what must lie inside it and the lists that must be usable in it.
struct sDialogCase
{
    const char* mWhat;
    std::function<void()> mOpen;
    const char* mDialog;
    std::vector<const char*> mInside;
    std::vector<sDialogList> mLists;
    /// An item that scrolling a list to its end brings into its view; null: none.
    const char* mLastOfList;
};

class MainWindowDialogs : public MainWindow, public ::testing::WithParamInterface<const char*>
{
protected:
    /// The popup's own item, whose rectangle is the dialog's frame.
    static QQuickItem* Frame(QObject* popup)
    {
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        return content ? content->parentItem() : nullptr;
    }
    void Press(QQuickItem* item) const
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString();
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(item));
    }
    void Press(const char* name) const { Press(qobject_cast<QQuickItem*>(Find(name))); }
    /// Waits for the window to draw its next frame.
    bool NextFrame() const
    {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(mWindow, &QQuickWindow::frameSwapped, [&] { ++frames; });
        mWindow->update();
        const bool drawn = WaitUntil([&] { return frames > 0; });
        QObject::disconnect(counting);
        return drawn;
    }
    /// The dialog lies inside the window, shows its named items inside its frame, sticks out
    /// nowhere and gives each list rows enough to use.
    void ExpectFits(const sDialogCase& c, QObject* popup) const
    {
        const QRectF window(0, 0, mWindow->width(), mWindow->height());
        QQuickItem* frameItem = Frame(popup);
        ASSERT_NE(frameItem, nullptr) << c.mWhat;
        const QRectF frame = SceneRect(frameItem);
        EXPECT_TRUE(window.contains(frame)) << c.mWhat << ": the dialog at " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height();
        for (const char* name : c.mInside) {
            QQuickItem* item = FindItem(frameItem, QLatin1String(name));
            ASSERT_NE(item, nullptr) << c.mWhat << ": " << name;
            EXPECT_TRUE(item->isVisible()) << c.mWhat << ": " << name;
            EXPECT_TRUE(frame.contains(SceneRect(item)) && window.contains(SceneRect(item)))
                << c.mWhat << ": " << Describe(item).toStdString();
        }
        QStringList outside;
        CollectOutside(frameItem, frame, false, false, outside);
        EXPECT_TRUE(outside.isEmpty()) << c.mWhat << ", outside its frame:\n" << outside.join('\n').toStdString();
        for (const sDialogList& list : c.mLists) {
            QQuickItem* view = FindItem(frameItem, QLatin1String(list.mView));
            QQuickItem* row = FindItem(frameItem, QLatin1String(list.mRow));
            ASSERT_TRUE(view && row) << c.mWhat << ": " << list.mView;
            // Four rows, or all of them when there are fewer.
            const qreal content = view->property("contentHeight").toReal();
            EXPECT_GE(view->height() + 1, std::min(content, 4 * row->height()))
                << c.mWhat << ": " << list.mView << " is " << view->height() << " high for rows of " << row->height();
            EXPECT_TRUE(frame.contains(SceneRect(view))) << c.mWhat << ": " << Describe(view).toStdString();
        }
        if (c.mLastOfList && !c.mLists.empty()) {
            QQuickItem* view = FindItem(frameItem, QLatin1String(c.mLists.front().mView));
            QQuickItem* last = FindItem(frameItem, QLatin1String(c.mLastOfList));
            ASSERT_TRUE(view && last) << c.mWhat;
            view->setProperty("contentY", std::max(0.0, view->property("contentHeight").toReal() - view->height()));
            EXPECT_TRUE(SceneRect(view).adjusted(-1, -1, 1, 1).contains(SceneRect(last)))
                << c.mWhat << ": scrolled to its end, the list shows " << Describe(last).toStdString();
            view->setProperty("contentY", 0);
        }
    }
};

// Every dialog of the Configure page's Unit tab, the pages they open and the Rooms page's "Room
// Configuration", opened as a user opens them in a window of the program's default size on each
// unit size: each lies inside the window with its buttons, nothing in it sticks out of its frame,
// and its lists show rows enough to use.
TEST_P(MainWindowDialogs, EveryDialogFitsTheDefaultWindow)
{
    constexpr int kShowMs = 30000;
    ASSERT_EQ(mWindow->size(), QSize(1024, 768)) << "the program's default window";
    ASSERT_TRUE(RunOffline(GetParam()));
    const QString size = QString::fromLatin1(GetParam()).right(1);
    const auto toConfigure = [&] {
        Press(qobject_cast<QQuickItem*>(Tab("mainTabBar", 1)));
        ASSERT_TRUE(
            WaitUntil([&] { return MainTab() == 1 && Property("inputStereosButton", "visible").toBool(); }, kShowMs));
    };
    // Buttons a user cannot press offline open their dialogs as the page's click does.
    const auto pageClick = [&](const char* button) {
        toConfigure();
        QMetaObject::invokeMethod(Find("UnitConfigManagement"), "clicked", Q_ARG(QVariant, QLatin1String(button)));
    };
    const auto press = [&](const char* button) {
        toConfigure();
        Press(button);
    };
    const sDialogCase cases[] = {
        {"Input Stereos",
         [&] { press("inputStereosButton"); },
         "InputStereoPairs",
         {"okButton", "cancelButton"},
         {},
         nullptr},
        {"Zones Configuration, stereo pairs",
         [&] { press("zonesConfigButton"); },
         "ZonesConfiguration",
         {"okButton", "cancelButton", "unusedOutputs", "zoneCountGrid"},
         {{"zonePairList", "zonePair0"}},
         nullptr},
        {"Zones Configuration, ways",
         [&] {
             press("zonesConfigButton");
             ASSERT_TRUE(WaitUntil([&] { return Property("ZonesConfiguration", "opened").toBool(); }, kShowMs));
             Press("waysTab");
             ASSERT_TRUE(NextFrame());
         },
         "ZonesConfiguration",
         {"okButton", "cancelButton"},
         {{"zoneWaysList", "zoneWays0"}},
         nullptr},
        {"Signal Generators",
         [&] { press("signalGeneratorsButton"); },
         "SignalGeneratorDialog",
         {"signalGeneratorCloseButton", "SignalGeneratorMute", "SignalGeneratorMeter", "SignalGeneratorGain"},
         {},
         nullptr},
        {"Audio Sync", [&] { press("audioSyncButton"); }, "AudioSyncDialog", {"audioSyncCloseButton"}, {}, nullptr},
        {"Chromatic Meter",
         [&] { press("chromaticMeterButton"); },
         "chromaticMeterDialog",
         {"chromaticMeterCloseButton", "chromaticResetButton"},
         {},
         nullptr},
        {"Metering Ballistics",
         [&] { press("meteringBallisticsButton"); },
         "meteringBallisticsDialog",
         {"meteringBallisticsCloseButton"},
         {},
         nullptr},
        {"Network", [&] { pageClick("networkButton"); }, "NetworkSettingsDialog", {}, {}, nullptr},
        {"Unit Time", [&] { pageClick("unitTimeButton"); }, "unitTimeDialog", {"unitTimeCloseButton"}, {}, nullptr},
        {"Output Polarity",
         [&] {
             toConfigure();
             QMetaObject::invokeMethod(Find("UnitConfigManagement"), "openOutputPolarity");
         },
         "outputPolarityGrid",
         {},
         {},
         nullptr},
        {"Room Configuration",
         [&] {
             Press(qobject_cast<QQuickItem*>(Tab("mainTabBar", 4)));
             ASSERT_TRUE(WaitUntil([&] { return MainTab() == 4; }, kShowMs));
             Press(qobject_cast<QQuickItem*>(Tab("assignTabBar", 2)));
             ASSERT_TRUE(WaitUntil([&] { return Property("RoomConfigurationButton", "visible").toBool(); }, kShowMs));
             Press("RoomConfigurationButton");
         },
         "RoomConfigurationPopup",
         {"RoomConfigurationOK", "RoomConfigurationCancel"},
         {{"RoomConfigurationScroll", "RoomCell0"}},
         "RoomZone15"},
    };
    for (const sDialogCase& c : cases) {
        mWindow->setProperty("mainTabBarIndex", 0);
        c.mOpen();
        QObject* popup = Find(c.mDialog);
        ASSERT_NE(popup, nullptr) << c.mWhat;
        ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }, kShowMs)) << c.mWhat;
        // Layouts place their items before the next frame.
        ASSERT_TRUE(NextFrame()) << c.mWhat;
        ExpectFits(c, popup);
        EXPECT_FALSE(
            SaveScreenshot(mWindow, QStringLiteral("dialog-%1-%2")
                                        .arg(QString::fromLatin1(c.mWhat).replace(
                                                 QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-")),
                                             size))
                .isEmpty());
        QMetaObject::invokeMethod(popup, "close");
        EXPECT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }, kShowMs)) << c.mWhat;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitSizes, MainWindowDialogs, ::testing::Values("runOfflineL", "runOfflineM", "runOfflineT"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(std::string("runOffline").size());
                         });

/// The main window in the program's own font (Arial at 17 points, as its entry point sets it;
/// larger than the tests' default), in which pages that fit the default font may not.
class MainWindowInTheProgramsFont : public MainWindow
{
protected:
    void SetUp() override
    {
        mDefaultFont = QGuiApplication::font();
        QFont font(QStringLiteral("Arial"), 17);
        font.setCapitalization(QFont::MixedCase);
        QGuiApplication::setFont(font);
        MainWindow::SetUp();
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        QGuiApplication::setFont(mDefaultFont);
    }

    QFont mDefaultFont;
};

// The Signal Generators page keeps its controls in its panel and its dialog in the window: in the
// program's font its mute row and its meter spilled out of the panel at 1024 x 768.
TEST_F(MainWindowInTheProgramsFont, TheSignalGeneratorsPageKeepsItsControlsInItsPanel)
{
    ASSERT_TRUE(RunOffline("runOfflineT"));
    mWindow->setProperty("mainTabBarIndex", 1);
    ASSERT_TRUE(WaitUntil([&] { return Property("signalGeneratorsButton", "visible").toBool(); }, 30000));
    Click("signalGeneratorsButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("SignalGeneratorDialog", "opened").toBool(); }, 30000));
    ASSERT_TRUE(WaitForFrame(mWindow));
    auto* panel = qobject_cast<QQuickItem*>(Find("SignalGenerator"));
    ASSERT_NE(panel, nullptr);
    const QRectF window(0, 0, mWindow->width(), mWindow->height());
    const QRectF inside = SceneRect(panel);
    EXPECT_TRUE(window.contains(inside));
    for (const char* name : {"SignalGeneratorMute", "SignalGeneratorMeter", "SignalGeneratorGain",
                             "SignalGeneratorFrequency", "SignalGenerator8"}) {
        auto* item = qobject_cast<QQuickItem*>(Find(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(inside.adjusted(-1, -1, 1, 1).contains(SceneRect(item))) << Describe(item).toStdString();
    }
    auto* close = qobject_cast<QQuickItem*>(Find("signalGeneratorCloseButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(window.contains(SceneRect(close)));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-signal-generators-program-font")).isEmpty());
}

// The configuration archive's dialogs on the Unit tab, as a user meets them: "Save Config" opens
// the save dialog in the remembered folder (Cancel clears the busy state; a name saves, with
// "Saving... (n%)" in the status bar); "Restore Config" with that file restores it ("Restoring...");
// a file of another size with audio asks first, with the warning and only the boxes found,
// unchecked; Cancel there leaves the unit alone; "Template Config" lists the templates with
// "Restore" disabled until one is chosen.
TEST_F(MainWindow, TheConfigurationArchiveDialogs)
{
    constexpr int kShowMs = 30000;
    ASSERT_TRUE(RunOffline("runOfflineT"));
    mWindow->setProperty("mainTabBarIndex", 1);
    QObject* page = Find("UnitConfigManagement");
    ASSERT_NE(page, nullptr);
    // A file dialog exists only while it is open: a closed one would go on watching its folder.
    const auto dialog = [&](const char* name) { return page->property(name).value<QObject*>(); };
    const auto gone = [&](const char* name) { return WaitUntil([&] { return dialog(name) == nullptr; }, kShowMs); };
    EXPECT_EQ(dialog("saveConfigDialog"), nullptr);
    EXPECT_EQ(dialog("restoreConfigDialog"), nullptr);

    Click("saveConfigButton");
    EXPECT_TRUE(mManager->isBusy());
    QObject* save = dialog("saveConfigDialog");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->property("title").toString(), QStringLiteral("Select name for config save"));
    EXPECT_EQ(save->property("nameFilters").toStringList(), QStringList{QStringLiteral("Configuration files (*.cfg)")});
    QMetaObject::invokeMethod(save, "reject");
    EXPECT_FALSE(mManager->isBusy()) << "cancelling the file dialog";
    EXPECT_TRUE(gone("saveConfigDialog"));

    QTemporaryDir folder;
    Click("saveConfigButton");
    save = dialog("saveConfigDialog");
    ASSERT_NE(save, nullptr);
    save->setProperty("currentFile", QUrl::fromLocalFile(folder.filePath(QStringLiteral("show1"))));
    QMetaObject::invokeMethod(save, "accept");
    EXPECT_TRUE(gone("saveConfigDialog"));
    EXPECT_FALSE(Property("saveOptionsDialog", "visible").toBool()) << "nothing optional to offer";
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Saving... ("))) << Status().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !mManager->writingConfig() && !mManager->isBusy(); }, 120000));
    const QString cfg = folder.filePath(QStringLiteral("show1.cfg"));
    ASSERT_TRUE(QFile::exists(cfg));
    EXPECT_EQ(mManager->configDirectory(), folder.path());

    // The dialogs open in the folder of the last configuration, read as each opens.
    Click("restoreConfigButton");
    EXPECT_TRUE(mManager->isBusy());
    QObject* restore = dialog("restoreConfigDialog");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->property("title").toString(), QStringLiteral("Select config file to restore"));
    EXPECT_EQ(restore->property("nameFilters").toStringList(),
              QStringList{QStringLiteral("Configuration files (*.cfg)")});
    EXPECT_EQ(restore->property("folder").toUrl(), QUrl::fromLocalFile(folder.path()));
    restore->setProperty("currentFile", QUrl::fromLocalFile(cfg));
    QMetaObject::invokeMethod(restore, "accept");
    EXPECT_TRUE(gone("restoreConfigDialog"));
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Restoring... ("))) << Status().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !mManager->restoringConfig() && !mManager->isBusy(); }, 120000));
    EXPECT_FALSE(Property("restoreOptionsDialog", "visible").toBool());

    // The same file as if saved from a 64-channel unit, with a track.
    const QString unpacked = folder.filePath(QStringLiteral("unpacked"));
    ASSERT_TRUE(cArchiveManager::Extract(cfg, unpacked));
    QFile::remove(unpacked + "/archive/UnitType_VDX-T-Unit.txt");
    QDir().mkpath(unpacked + "/archive/Audio");
    {
        QFile track(unpacked + "/archive/Audio/Track.wav");
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.write("RIFF");
    }
    ASSERT_TRUE(cArchiveManager::ArchiveDirectory(unpacked + "/archive", folder.filePath(QStringLiteral("other.tar")),
                                                  cArchiveManager::GzipCompression, nullptr));
    // Started as the file dialog's answer starts it (the platform dialog keeps the listing it
    // made when first opened, which this file is not in).
    const QString other = folder.filePath(QStringLiteral("other.cfg"));
    ASSERT_TRUE(QFile::rename(folder.filePath(QStringLiteral("other.tar.gz")), other));
    QSignalSpy asked(mManager.get(), &cSystemManager::showRestoreConfigOptions);
    mManager->setBusy(true);
    mManager->restoreConfig(QUrl::fromLocalFile(other));
    EXPECT_EQ(asked.size(), 1);
    ASSERT_TRUE(WaitUntil([&] { return Property("restoreOptionsDialog", "opened").toBool(); }, kShowMs));
    EXPECT_TRUE(Property("restoreWarningText", "visible").toBool());
    EXPECT_EQ(
        Property("restoreWarningText", "text").toString(),
        QStringLiteral("Warning: this configuration file was saved from an VDX-L\nSome features may not be restored"));
    EXPECT_TRUE(Property("restoreAudioBox", "visible").toBool());
    EXPECT_FALSE(Property("restoreAudioBox", "checked").toBool());
    EXPECT_TRUE(Property("restoreAudioNote", "visible").toBool());
    EXPECT_FALSE(Property("restoreCustomControllerBox", "visible").toBool());
    QObject* options = Find("restoreOptionsDialog");
    EXPECT_LE(options->property("width").toReal(), 1024);
    EXPECT_LE(options->property("height").toReal(), 768);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-restore-options")).isEmpty());
    QMetaObject::invokeMethod(options, "reject");
    EXPECT_TRUE(WaitUntil([&] { return !Property("restoreOptionsDialog", "visible").toBool(); }, kShowMs));
    EXPECT_FALSE(mManager->restoringConfig());
    EXPECT_FALSE(mManager->isBusy());

    Click("templateConfigButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("templateConfigDialog", "opened").toBool(); }, kShowMs));
    EXPECT_EQ(Property("templateConfigDialog", "title").toString(), QStringLiteral("Restore Template Config"));
    EXPECT_FALSE(Property("templateRestoreButton", "enabled").toBool()) << "no entry chosen";
    EXPECT_LE(Property("templateConfigDialog", "height").toReal(), 768);
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("configure-unit-template-config")).isEmpty());
    Click("templateCancelButton");
    EXPECT_TRUE(WaitUntil([&] { return !Property("templateConfigDialog", "visible").toBool(); }, kShowMs));
    EXPECT_FALSE(mManager->isBusy());
}

// A user clicks through every tab and each tab of its page, round after round: what a visit makes
// goes with the page it was made for, or stays for the next visit; nothing piles up. The dialogs of
// a page made on each visit (the controllers' page) left their standard buttons behind, eight a
// visit, each with its background, label and ripple: Qt makes those buttons with no parent.
TEST_F(MainWindow, VisitingEveryTabAgainLeavesNothingBehind)
{
    constexpr int kShowMs = 30000;
    ASSERT_TRUE(RunOffline("runOfflineT"));
    cObjectCensus census;
    // The enabled tabs of a bar, by index.
    const auto enabledTabs = [&](const char* bar) {
        QList<int> tabs;
        const QVariantList model = Property(bar, "model").toList();
        for (int i = 0; i < model.size(); ++i)
            if (model[i].toMap().value(QStringLiteral("enabled"), true).toBool())
                tabs << i;
        return tabs;
    };
    // A click answered: the pages built (none waits behind its busy sign) and a frame drawn.
    const auto show = [&](const char* bar, int index) {
        Find(bar)->setProperty("currentIndex", index);
        const auto pending = [&] {
            for (QObject* loader : mWindow->findChildren<QObject*>(QRegularExpression(QStringLiteral("PageLoader$"))))
                if (loader->property("pending").toBool())
                    return true;
            return false;
        };
        EXPECT_TRUE(WaitUntil([&] { return WaitForFrame(mWindow) && !pending(); }, kShowMs)) << bar << " " << index;
    };
    // Each main tab's own bar, shown with it.
    const std::pair<int, const char*> pageBars[] = {{0, "systemTabBar"}, {1, "configureTabBar"}, {2, "manageTabBar"},
                                                    {3, nullptr},        {4, "assignTabBar"},    {5, "ioModeBar"}};
    const auto round = [&] {
        for (const int tab : enabledTabs("mainTabBar")) {
            show("mainTabBar", tab);
            const char* bar = pageBars[tab].second;
            if (bar)
                for (const int sub : enabledTabs(bar))
                    show(bar, sub);
        }
    };
    ASSERT_EQ(enabledTabs("mainTabBar"), (QList<int>{0, 1, 2, 3, 4, 5}));
    // The first round builds the pages; the second fills what later visits keep.
    round();
    round();
    const QMap<QString, int> before = census.SettledCount(*mQml->Engine(), mWindow);
    int counted = 0;
    for (const int n : before)
        counted += n;
    ASSERT_GT(counted, 1000) << "the census counts what the pages made";
    for (int i = 0; i < 3; ++i)
        round();
    EXPECT_EQ(cObjectCensus::Growth(before, census.SettledCount(*mQml->Engine(), mWindow)), QStringList());
    mWindow->setProperty("mainTabBarIndex", 0);
}

// Every button's and tab's caption shows its text as written: the style's stock buttons and tabs
// (the Embedded Recall popup's "Add", "Remove" and "Close", the controllers' "Press", "Release"
// and "LED") as the program's own. The style capitalised the stock ones ("ADD", "PRESS").
TEST_F(MainWindow, EveryCaptionReadsAsWritten)
{
    ASSERT_TRUE(RunOffline("runOfflineT"));
    // The visible buttons and tabs in the window, open popups included: each caption's casing.
    const std::function<void(QQuickItem*, QMap<QString, int>&)> collect = [&](QQuickItem* item,
                                                                              QMap<QString, int>& captions) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickAbstractButton"))
            captions.insert(item->property("text").toString(),
                            int(item->property("font").value<QFont>().capitalization()));
        for (QQuickItem* child : item->childItems())
            collect(child, captions);
    };
    const auto expectAsWritten = [&](const QStringList& stock) {
        QMap<QString, int> captions;
        collect(mWindow->contentItem(), captions);
        for (const QString& caption : stock)
            EXPECT_TRUE(captions.contains(caption)) << caption.toStdString();
        for (auto caption = captions.cbegin(); caption != captions.cend(); ++caption)
            EXPECT_EQ(caption.value(), int(QFont::MixedCase)) << caption.key().toStdString();
    };

    // Manage -> Presets -> a preset -> Embedded Recall.
    mWindow->setProperty("mainTabBarIndex", 2);
    QObject* presets = Find("presetList");
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return presets->property("count").toInt() == 500; }));
    presets->setProperty("currentIndex", 1);
    Click("embeddedRecallButton");
    ASSERT_TRUE(WaitUntil([&] { return Property("embeddedRecallPopup", "opened").toBool(); }));
    expectAsWritten({QStringLiteral("Add"), QStringLiteral("Remove"), QStringLiteral("Close")});
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-captions-embedded-recall")).isEmpty());
    Click("closeEmbeddedRecallButton");
    ASSERT_TRUE(WaitUntil([&] { return !Property("embeddedRecallPopup", "visible").toBool(); }));

    // Configure -> Controllers -> RQC, a key chosen: its Press, Release and LED tabs.
    mWindow->setProperty("mainTabBarIndex", 1);
    ASSERT_TRUE(
        WaitUntil([&] { return FindItem(mWindow->contentItem(), QStringLiteral("configurePage")) != nullptr; }));
    Find("configureTabBar")->setProperty("currentIndex", 1);
    ASSERT_TRUE(
        WaitUntil([&] { return FindItem(mWindow->contentItem(), QStringLiteral("ipControllersTabBar")) != nullptr; }));
    Find("ipControllersTabBar")->setProperty("currentIndex", 2);
    ASSERT_TRUE(
        WaitUntil([&] { return FindItem(mWindow->contentItem(), QStringLiteral("ipcLayerKey_5")) != nullptr; }));
    ASSERT_TRUE(WaitForFrame(mWindow));
    auto* key = qobject_cast<QQuickItem*>(Find("ipcKey_0_0"));
    ASSERT_NE(key, nullptr);
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(key));
    ASSERT_TRUE(WaitUntil([&] { return Property("tab_Press", "visible").toBool(); }));
    expectAsWritten({QStringLiteral("Press"), QStringLiteral("Release"), QStringLiteral("LED")});
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-captions-controllers")).isEmpty());
    mWindow->setProperty("mainTabBarIndex", 0);
}

} // namespace
