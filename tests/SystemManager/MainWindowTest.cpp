// The program's root document headless, as the program loads it: the main window with its tabs,
// status bar, busy overlay, dialogs and second window, and the System page, bound to a system
// manager that runs an offline unit in this process. Any QML warning fails.
#include "tests/SystemManager/ConnectionSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include "Common/Misc/PlatformFolders.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/Dynamics/GateBackend.h"
#include "SystemManager/HelpViewer.h"
#include "SystemManager/InputChannelBackend.h"
#include "SystemManager/RegisterMetaTypes.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "UnitFirmware/Core/AudioCoreDM.h"
#include "UnitFirmware/Core/Mixer.h"
#include "UnitFirmware/Core/RoomCombiner.h"
#include "UnitFirmware/Core/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "SystemManager/UIUserProfileManager.h"
#include "SystemManager/UserProfileQObj.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSharedMemory>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickControls2/QQuickStyle>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Qt's libraries carry no frame pointers: the fast unwinder stops at their first frame, and the
// leak suppressions for what the offscreen platform keeps (the shown windows' textures among it)
// could not see the frames they name.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// The offline units' locks are named below the temporary folder: this process's own folder
/// keeps them apart from any other run on the machine. The help pages come from the sources.
class cPrivateTemporaryFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        mFolder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(mFolder->isValid());
        mSaved = qgetenv("TMPDIR");
        qputenv("TMPDIR", mFolder->path().toLocal8Bit());
        // The program's help pages, from the source folder, before anything looks for them.
        cPlatformFolders::SetResourcesDirectoryOverride(QStringLiteral(VN_RESOURCES_DIR));
        // The program's style, set before the first control loads.
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    void TearDown() override
    {
        qputenv("TMPDIR", mSaved);
        mFolder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> mFolder;
    QByteArray mSaved;
};
const auto* const kTemporary = ::testing::AddGlobalTestEnvironment(new cPrivateTemporaryFolder);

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
        mManager->Offline().SetServerPort(0);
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
    EXPECT_EQ(TabProperty("systemTabBar", 0, "text").toString(), QStringLiteral("Connect"));
    EXPECT_TRUE(TabProperty("systemTabBar", 0, "checked").toBool());
    EXPECT_EQ(TabProperty("systemTabBar", 1, "text").toString(), QStringLiteral("User Libraries"));
    EXPECT_FALSE(TabProperty("systemTabBar", 1, "enabled").toBool()) << "the libraries come later";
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
        {"n", "qrc:/Notification_Icon.png"}, {"e", "qrc:/Error_Icon.png"},
        {"ne", "qrc:/Error_Icon.png"},       {"en", "qrc:/Error_Icon.png"},
        {"nn", "qrc:/Notification_Icon.png"},
    };
    QObject* bar = Find("logoBar");
    QObject* indicator = Find("eventIndicator");
    for (const sCase& c : cases) {
        QMetaObject::invokeMethod(bar, "hideIndicator");
        for (const char* event = c.mEvents; *event; ++event) {
            if (*event == 'e')
                emit mManager->errorOccurred(0, QStringLiteral("Error occurred, review Event Logs for more information"));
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
            if (mManager->ConnectionState() == eConnectionState::Connecting && Property("busyOverlay", "visible").toBool())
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
    EXPECT_TRUE(overlayShown);
    EXPECT_TRUE(WaitUntil([&] { return !Property("busyOverlay", "visible").toBool(); }));
    EXPECT_EQ(Status(), QStringLiteral("Connected to Offline VDX-T"));
    // Only the tabs whose pages are in the program open: Configure and Manage are empty.
    ASSERT_TRUE(mManager->UserProfileManager()->currentUserProfile()->permissions().value(0));
    EXPECT_EQ(MainTabsEnabled(), (QList<bool>{true, false, false, true, true}));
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

    // The Channels page: a strip per input (no stereo pairs on a new unit).
    mWindow->setProperty("mainTabBarIndex", 3);
    QObject* strips = Find("strips");
    ASSERT_NE(strips, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return strips->property("count").toInt() == 16; }))
        << strips->property("count").toInt();
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("main-window-channels-T")).isEmpty());

    // Assign, Rooms: rooms 1 to 3 painted with zones 1 to 3; the divider of rooms 1 and 2 opened by
    // its button combines zone 2 with zone 1 on the unit and paints room 2 in room 1's colour.
    mWindow->setProperty("mainTabBarIndex", 4);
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

    // Leaving from another tab: the end is shown on the System page's first tab.
    mWindow->setProperty("mainTabBarIndex", 3);
    Click("disconnectButton");
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    EXPECT_TRUE(WaitUntil([&] { return Property("MainMessageDialog", "opened").toBool(); }));
    EXPECT_EQ(Property("MainMessageDialog", "message").toString(), QStringLiteral("Disconnected from Offline VDX-T"));
    EXPECT_EQ(MainTab(), 0);
    EXPECT_EQ(SystemTab(), 0);
    EXPECT_EQ(TabProperty("systemTabBar", 0, "text").toString(), QStringLiteral("Connect"));
    EXPECT_TRUE(TabProperty("systemTabBar", 0, "checked").toBool());
    EXPECT_EQ(MainTabsEnabled(), (QList<bool>{true, false, false, false, false}));
    EXPECT_EQ(Status(), QStringLiteral("Not Connected"));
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
    EXPECT_TRUE(WaitUntil([&] { return strips->property("count").toInt() == 16; }, kShowMs));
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
        ASSERT_TRUE(WaitUntil([&] {
            for (QQuickItem* item : FindItems(window->contentItem(), QStringLiteral("InputStrip")))
                if (item->isVisible() && item->property("backend").value<QObject*>() ==
                                             static_cast<QObject*>(mManager->InputChannelBackend(0)))
                    strip = item;
            return strip != nullptr;
        }, kShowMs));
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
    mManager->disconnectFromUnit();
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
    DeliverDeletes();
    EXPECT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }, kShowMs));
    EXPECT_EQ(Find("dynamicsFormLoader")->property("item").value<QObject*>(), nullptr);
}

} // namespace
