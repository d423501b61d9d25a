// The Presets screen and the Playback page headless: the presets against a scripted scene engine
// with the program's threads running, the playback page against a backend fed as the unit feeds
// it. Any QML warning fails the test; each page leaves a screenshot.
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/RegisterMetaTypes.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/SystemManager.h"

#include "Common/EventLog/EventLogServer.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/Scenes/ScriptedSceneEngine.h"
#include "tests/SystemManager/ThemeSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using vntest::WaitUntil;

// Environments are set up in the order they are registered, so the types are registered after the
// home and theme environments below have run, and once for all tests instead of once per test.
class cRegistration : public ::testing::Environment
{
public:
    void SetUp() override { RegisterMetaTypes(); }
};

// Google Test owns an environment handed to it and deletes it itself, so these pointers must not
// be deleted. The constants exist to make the registration calls run during static initialisation,
// before main starts the tests.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);
const auto* const kRegistration = ::testing::AddGlobalTestEnvironment(new cRegistration);

/// A host window with the page under test, bound to the context's "backend".
QByteArray Host(const char* page, const char* extra = "")
{
    // The context property is called pageBackend because "backend: backend" would resolve to the
    // page's own property and bind it to itself. The alias on the window lets C++ reach the page
    // through mRoot. The text in extra is pasted inside the page's braces, so it has to be valid
    // QML bindings.
    return QByteArray("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport ThemeColours 1.0\n"
                      "Window {\n  width: 1000; height: 700; visible: true; color: Theme.backgroundColour\n"
                      "  property alias page: page\n  ") +
           page + " { id: page; anchors.fill: parent; backend: pageBackend; " + extra + " }\n}\n";
}

class ManagePagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mManager = std::make_unique<cSystemManager>();
    }
    // Objects go in the reverse order of their dependence: page, QML engine, backends, manager,
    // scripted engine, log server, and the framework last. The warnings are read first, as they
    // are kept by the QML test engine.
    void TearDown() override
    {
        // A test that failed before calling Show has no QML engine.
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        // Each test creates at most one of the two backends, so a null entry is normal. The cast
        // to QObject lets one loop handle both.
        for (QObject* backend : {static_cast<QObject*>(mScenes), static_cast<QObject*>(mPlayback)})
            if (backend)
                QMetaObject::invokeMethod(backend, [backend] {
                    // UnregisterAndDeleteLater belongs to the concrete classes, so the type has to
                    // be found again here. The direct connection runs the lambda at once on this
                    // thread.
                    if (auto* scenes = qobject_cast<cSceneManagerBackend*>(backend))
                        scenes->UnregisterAndDeleteLater();
                    else if (auto* playback = qobject_cast<cAudioPlaybackBackend*>(backend))
                        playback->UnregisterAndDeleteLater();
                }, Qt::DirectConnection);
        // A deferred delete otherwise waits for control to return to an event loop. Forcing it
        // here destroys the backends while the manager, whose references they were built with,
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mManager.reset();
        mEngine.reset();
        mLogServer.reset();
        mFramework.Stop();
    }

    // Loads the page and returns its window, or null when loading failed, which callers must
    // check. The image provider and the context property are set before loading because the
    // bindings are evaluated while the page is created; an undefined pageBackend would give a
    // warning and fail the test.
    QQuickWindow* Show(const QByteArray& qml, QObject* backend)
    {
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("pageBackend"), backend);
        mRoot = mQml->LoadData(qml, QUrl(QStringLiteral("qrc:/Host.qml")));
        // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a
        // pointer; hence the expectation followed by an explicit return.
        EXPECT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        if (!mRoot)
            return nullptr;
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    // Needs a successful Show first, as mRoot is used unchecked. The search begins at the page,
    // not at the window.
    QQuickItem* Item(const char* name) const
    {
        return vntest::FindItem(mRoot->property("page").value<QQuickItem*>(), QString::fromLatin1(name));
    }
    // The condition is never true, so this waits for the full time.
    static void Settle(int ms = 100) { WaitUntil([] { return false; }, ms); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    vntest::cRunningFramework mFramework{true};
    tNetObjectPtr<cEventLogServer> mLogServer;
    std::unique_ptr<cSystemManager> mManager;
    tNetObjectPtr<scenetest::cScriptedSceneEngine> mEngine;
    // Plain pointers, because the backends end through UnregisterAndDeleteLater in TearDown and
    // not through an owner's delete.
    cSceneManagerBackend* mScenes = nullptr;
    cAudioPlaybackBackend* mPlayback = nullptr;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

// The list shows the unit's presets with their icons; choosing one fills the name field; the
// buttons follow the chosen preset; storing over a preset with data asks first, and a rename
// from the field reaches the unit.
TEST_F(ManagePagesTest, PresetsShowTheUnitsPresetsAndStoreAfterAsking)
{
    mEngine = MakeNetObject<scenetest::cScriptedSceneEngine>();
    {
        // The program's threads are already running, so the headers are changed under the poll
        // lock, and before the backend exists to fetch them.
        cPollLockGuard lock;
        mEngine->mHeaders[2].mHasTrackPlayback = true;
        mEngine->mHeaders[2].mHasEmbeddedRecall = true;
        mEngine->mHeaders[4].mAllFiltersSet = true;
        mEngine->mHeaders[6].mHasExternalControl = true;
        mScenes = new cSceneManagerBackend(*mManager);
    }
    // The presets are indexed 0 to 499, so the name of the last one is checked along with the
    // flag.
    ASSERT_TRUE(WaitUntil([&] { return mScenes->AllHeadersFetched() && mScenes->Scene(499)->name() == "Scene 499"; }));
    QQuickWindow* window = Show(Host("SceneManager", "hasPlayback: true"), mScenes);
    ASSERT_NE(window, nullptr);

    QQuickItem* list = Item("presetList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 500);
    EXPECT_FALSE(Item("storePresetButton")->isEnabled()) << "no preset chosen";
    const QList<QQuickItem*> labels = vntest::FindItems(list, QStringLiteral("presetLabel"));
    ASSERT_FALSE(labels.isEmpty());
    // The number on screen counts from one while the index counts from zero: index 0 reads "1:
    // Scene 0".
    EXPECT_EQ(labels.first()->property("text").toString(), QStringLiteral("1: Scene 0"));
    // Delegates may also hold icons that are hidden, so only visible ones count. The threshold
    // lies above the four flags set earlier.
    int shownIcons = 0;
    for (const char* icon : {"hasDataIcon", "trackPlaybackIcon", "embeddedRecallIcon", "recallsNothingIcon",
                             "externalControlIcon"})
        for (QQuickItem* item : vntest::FindItems(list, QString::fromLatin1(icon)))
            shownIcons += item->isVisible() ? 1 : 0;
    EXPECT_GT(shownIcons, 5);

    list->setProperty("currentIndex", 2);
    QQuickItem* name = Item("presetNameField");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Scene 2"));
    EXPECT_TRUE(Item("storePresetButton")->isEnabled());
    EXPECT_TRUE(Item("deletePresetButton")->isEnabled());
    EXPECT_FALSE(Item("recallScopeButton")->isEnabled());
    EXPECT_TRUE(Item("trackPlaybackButton")->isVisible());
    vntest::SaveScreenshot(window, QStringLiteral("PresetsPage"));

    // Emitting the signal directly would reach the handler even on a disabled button, which is why
    // the enabled state is checked separately above.
    QMetaObject::invokeMethod(Item("storePresetButton"), "clicked");
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    QObject* dialog = vntest::FindItem(page, QStringLiteral("presetConfirmDialog"));
    // A popup need not be an item in the page's visual tree, so the QObject tree is searched as
    // well.
    if (!dialog)
        dialog = page->findChild<QObject*>(QStringLiteral("presetConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("text").toString(), QStringLiteral("Overwrite Preset 3 - are you sure?"));
    QMetaObject::invokeMethod(dialog, "accept");
    // The lock is taken inside the condition so that it is released between tries; held across the
    // wait, it would keep out the thread that delivers the request.
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->Requests(258).size() == 1;
    }));

    name->setProperty("text", QStringLiteral("Evening"));
    // Setting the text from code does not emit editingFinished, so the end of typing is signalled
    // by hand.
    QMetaObject::invokeMethod(name, "editingFinished");
    // The backend takes the new name at once; only the request to the unit has to be waited for.
    EXPECT_EQ(mScenes->Scene(2)->name(), QStringLiteral("Evening"));
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->Requests(268).size() == 1;
    }));
}

// The Playback page lists the tracks, shows the disk in kB, MB or GB, the playing tracks, and
// keeps "Start Selected Track" off for a unit running in the program.
TEST_F(ManagePagesTest, PlaybackShowsTracksDiskAndPlayers)
{
    // The whole set is read, two values are changed and it is written back, so the other
    // capacities keep their values.
    cUnitFacts::sCapacities capacities = mManager->Facts().Capacities();
    capacities.mUnitType = 1;
    capacities.mPlaybackSlots = 4;
    mManager->Facts().SetCapacities(capacities);
    {
        cPollLockGuard lock;
        mPlayback = new cAudioPlaybackBackend(mManager->Facts());
    }
    // Hands a message straight to the backend on this thread. The lock ends before Settle, so
    // other threads can take it during the wait.
    auto deliver = [&](UWORD method, const QByteArray& payload) {
        cVNNetMessage message;
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        {
            cPollLockGuard lock;
            mPlayback->EntrypointMessage(message);
        }
        Settle(20);
    };
    // The payload is a two-byte count, then for each track a two-byte number and a UTF-8 name
    // ended by a zero byte. That byte is added separately because appending a literal stops before
    // its terminator.
    const QByteArray list = QByteArray::fromHex("0002") + QByteArray::fromHex("0001") + "Rain.wav" +
                            QByteArray(1, '\0') + QByteArray::fromHex("0004") + QString::fromUtf8("Vögel.mp3").toUtf8() +
                            QByteArray(1, '\0');
    deliver(4096, list);
    deliver(4099, QByteArray::fromHex("00000BB8") + QByteArray::fromHex("00100000")); // 3000 kB used, 1 GB free
    deliver(4098, QByteArray::fromHex("01000104") + QByteArray::fromHex("00") + "Rain.wav" + QByteArray(1, '\0'));

    // The page opens after the messages have arrived, so it must show what the backend already
    // holds.
    QQuickWindow* window = Show(Host("AudioPlaybackPage", "offline: true"), mPlayback);
    ASSERT_NE(window, nullptr);
    Settle();
    EXPECT_EQ(Item("trackList")->property("count").toInt(), 2);
    // 3000 / 1024 is 2.93, shown as 2.9MB; 0x00100000 is 1048576 kB, exactly 1.0GB.
    EXPECT_EQ(Item("diskUsedText")->property("text").toString(), QStringLiteral("2.9MB Used"));
    EXPECT_EQ(Item("diskFreeText")->property("text").toString(), QStringLiteral("1.0GB Free"));
    EXPECT_TRUE(Item("splitMonoCheck")->isVisible()) << "the 64-channel unit with two players or more";
    EXPECT_FALSE(Item("startTrackButton")->isEnabled()) << "a unit in the program plays nothing";
    EXPECT_TRUE(Item("deleteAllTracksButton")->isEnabled());
    vntest::SaveScreenshot(window, QStringLiteral("PlaybackPage"));
}

// Sizes switch units at 700: kB below 700 kB, MB below 700 MB, GB above, with one decimal.
TEST(PlaybackSizeText, SwitchesUnitsAtSevenHundred)
{
    // The unit is chosen before rounding: 700 kB is 0.68 MB and reads "0.7MB", while one kB below
    // 700 MB is still in MB and rounds up to "700.0MB".
    const std::pair<qint64, const char*> cases[] = {{0, "0kB"},
                                                    {699, "699kB"},
                                                    {700, "0.7MB"},
                                                    {1024, "1.0MB"},
                                                    {700 * 1024 - 1, "700.0MB"},
                                                    {700 * 1024, "0.7GB"},
                                                    {3 * 1024 * 1024, "3.0GB"}};
    for (const auto& [kilobytes, text] : cases)
        EXPECT_EQ(cAudioPlaybackBackend::SizeText(kilobytes), QString::fromLatin1(text)) << kilobytes;
}

} // namespace
