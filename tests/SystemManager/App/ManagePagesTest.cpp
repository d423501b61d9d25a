// The Presets screen and the Playback page headless: the presets against a scripted scene engine
// with the program's threads running, the playback page against a backend fed as the unit feeds
// it. Any QML warning fails the test; each page leaves a screenshot.
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Scenes/EmbeddedRecallFormBackend.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"

#include "Common/EventLog/EventLogServer.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/SystemManager/Scenes/ScriptedSceneEngine.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using vntest::WaitUntil;

// GoogleTest runs an environment's SetUp once, before the first test, so the meta types are
// registered by the time a fixture builds a backend or a page.
class cRegistration : public ::testing::Environment
{
public:
    void SetUp() override { RegisterMetaTypes(); }
};

// These constants exist for the side effect of their initialisers, which add the environments
// before main runs. GoogleTest takes ownership of the objects, so nothing here deletes them.
// Environments are set up in the order they were added and torn down in reverse: the temporary
// home comes first, and the theme and the type registration follow it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);
const auto* const kRegistration = ::testing::AddGlobalTestEnvironment(new cRegistration);

/// A host window with the page under test, bound to the context's "backend".
QByteArray Host(const char* page, const char* extra = "")
{
    // The page name is pasted in as a QML type and `extra` as further property bindings, separated
    // by semicolons. The names pageBackend and managerObject used in this text are context
    // properties that Show sets. The alias `page` on the window is how the tests reach the page
    // item again through mRoot.
    return QByteArray("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport ThemeColours 1.0\n"
                      "Window {\n  width: 1000; height: 700; visible: true; color: Theme.backgroundColour\n"
                      "  property alias page: page\n  ") +
           page + " { id: page; anchors.fill: parent; backend: pageBackend; " + extra + " }\n}\n";
}

// The fixture owns the whole stack below a page: framework, log server, manager, scene engine,
// backend, QML engine and window. A test fills mScenes or mPlayback, or brings a backend of its
// own, and hands it to Show. TearDown then takes the stack apart from the window downwards,
// because each layer may still be used by the one above it.
class ManagePagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mManager = std::make_unique<cSystemManager>();
    }
    // The order matters here. The window goes first, then the QML engine, then the backends the
    // page was bound to, and after them the manager that the backends were built on. The framework
    // stops last, so the objects registered with it are gone by then.
    void TearDown() override
    {
        // mQml is still null when a test gave up before Show, and then there are no warnings to
        // judge. The check has to come before the reset below, because the warnings are kept by
        // the QML engine object.
        if (mQml) {
            const QStringList warnings = vntest::PageWarnings(mQml->Warnings());
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
        // Objects created by a QML engine must be deleted before that engine. Dropping the page
        // first also ends its bindings to the backend, which would otherwise see the backend
        // vanish and add warnings.
        mRoot.reset();
        mQml.reset();
        // Either pointer may be null, since a test sets just the backend it needs. The casts give
        // the two types a common one for the list. With a direct connection the lambda runs at
        // once, in this thread, before the loop goes on.
        for (QObject* backend : {static_cast<QObject*>(mScenes), static_cast<QObject*>(mPlayback)})
            if (backend)
                QMetaObject::invokeMethod(
                    backend,
                    [backend] {
                        // UnregisterAndDeleteLater is called through the concrete class, so the
                        // cast finds out which backend this is.
                        if (auto* scenes = qobject_cast<cSceneManagerBackend*>(backend))
                            scenes->UnregisterAndDeleteLater();
                        else if (auto* playback = qobject_cast<cAudioPlaybackBackend*>(backend))
                            playback->UnregisterAndDeleteLater();
                    },
                    Qt::DirectConnection);
        // Objects given to deleteLater normally wait for the event loop. Sending the deferred
        // deletions here destroys the backends now, while the manager and the facts they were
        // constructed with still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mManager.reset();
        mEngine.reset();
        mLogServer.reset();
        mFramework.Stop();
    }

    // Returns a borrowed pointer: mRoot keeps ownership of the window. If the QML does not load,
    // the failure is recorded with the engine's warnings and null comes back, so callers assert on
    // the result before they use it.
    QQuickWindow* Show(const QByteArray& qml, QObject* backend)
    {
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        // The context properties have to be in place before the text is loaded. The page's
        // bindings are evaluated while it is created, and an unknown name there would raise a QML
        // warning, which fails the test in TearDown.
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("pageBackend"), backend);
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("managerObject"), mManager.get());
        mRoot = mQml->LoadData(qml, QUrl(QStringLiteral("qrc:/Host.qml")));
        EXPECT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        if (!mRoot)
            return nullptr;
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        // Simulated mouse clicks and screenshots need a window that is really on the screen, so
        // the exposure is awaited before any test touches it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    /// The Presets screen on a unit whose scene engine is scripted, once its presets are fetched.
    QQuickWindow* ShowPresets()
    {
        // The engine exists before the backend, so the backend's first fetch has something to
        // answer it. A test that needs special headers or records can't use this helper, because
        // it must fill the engine before the backend is built.
        mEngine = MakeNetObject<scenetest::cScriptedSceneEngine>();
        {
            // The framework's threads are already running, so the backend is constructed under the
            // poll lock. The block ends before the wait below, because those threads need the lock
            // to deliver the headers.
            cPollLockGuard lock;
            mScenes = new cSceneManagerBackend(*mManager);
        }
        // Having all headers is not enough: a request may still be under way, and its answer could
        // change the page in the middle of a test. On a timeout null is returned and no window is
        // created.
        if (!WaitUntil([&] { return mScenes->AllHeadersFetched() && mScenes->ActiveRequest() == 0; }))
            return nullptr;
        return Show(Host("SceneManager", "hasPlayback: true; manager: managerObject"), mScenes);
    }
    QQuickItem* Item(const char* name) const
    {
        // The search starts at the page, not at the window, and mRoot is dereferenced unchecked,
        // so this may be called only after Show has succeeded. Parts of dialogs and popups are
        // looked up with findChild in the tests instead.
        return vntest::FindItem(mRoot->property("page").value<QQuickItem*>(), QString::fromLatin1(name));
    }
    // Work that does not land in time is recorded as a failure, but the test carries on.
    static void Settle() { EXPECT_TRUE(vntest::LetPendingLand()); }

    // Declared first, so it is constructed before the other members and destroyed after them. The
    // net objects below depend on the framework running.
    vntest::cRunningFramework mFramework{true};
    tNetObjectPtr<cEventLogServer> mLogServer;
    std::unique_ptr<cSystemManager> mManager;
    tNetObjectPtr<scenetest::cScriptedSceneEngine> mEngine;
    // Raw pointers, because these backends must be released through UnregisterAndDeleteLater and
    // not by a plain delete. TearDown does that for these two; the crossfade backend has no member
    // here, so its tests release it themselves.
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
        // The headers are changed under the lock and before the backend exists, so the first fetch
        // already carries the flags. Indices count from zero while the page counts from one:
        // mHeaders[2] is the preset shown as 3.
        cPollLockGuard lock;
        mEngine->mHeaders[2].mHasTrackPlayback = true;
        mEngine->mHeaders[2].mHasEmbeddedRecall = true;
        mEngine->mHeaders[4].mAllFiltersSet = true;
        mEngine->mHeaders[6].mHasExternalControl = true;
        mScenes = new cSceneManagerBackend(*mManager);
    }
    // Index 499 is the last of the 500 presets. Checking its name as well shows that the contents
    // of the headers have arrived, not just that the fetch was counted as finished.
    ASSERT_TRUE(WaitUntil([&] { return mScenes->AllHeadersFetched() && mScenes->Scene(499)->name() == "Scene 499"; }));
    QQuickWindow* window = Show(Host("SceneManager", "hasPlayback: true"), mScenes);
    ASSERT_NE(window, nullptr);

    QQuickItem* list = Item("presetList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 500);
    EXPECT_FALSE(Item("storePresetButton")->isEnabled()) << "no preset chosen";
    // The label joins two countings: the preset number starts at 1, while the scripted name "Scene
    // 0" starts at 0.
    const QList<QQuickItem*> labels = vntest::FindItems(list, QStringLiteral("presetLabel"));
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->property("text").toString(), QStringLiteral("1: Scene 0"));
    // Adds up the visible icons of all five kinds over the rows found. It is checked against a
    // lower bound and not an exact count, so the test does not depend on how many rows the list
    // has built.
    int shownIcons = 0;
    for (const char* icon :
         {"hasDataIcon", "trackPlaybackIcon", "embeddedRecallIcon", "recallsNothingIcon", "externalControlIcon"})
        for (QQuickItem* item : vntest::FindItems(list, QString::fromLatin1(icon)))
            shownIcons += item->isVisible() ? 1 : 0;
    EXPECT_GT(shownIcons, 5);

    // Setting currentIndex stands in for choosing a row. The name field and the buttons follow it
    // without a wait, so the checks come straight after.
    list->setProperty("currentIndex", 2);
    QQuickItem* name = Item("presetNameField");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Scene 2"));
    EXPECT_TRUE(Item("storePresetButton")->isEnabled());
    EXPECT_TRUE(Item("deletePresetButton")->isEnabled());
    EXPECT_TRUE(Item("recallScopeButton")->isEnabled());
    EXPECT_TRUE(Item("externalControlButton")->isEnabled());
    EXPECT_TRUE(Item("trackPlaybackButton")->isEnabled());
    EXPECT_TRUE(Item("trackPlaybackButton")->isVisible());
    // The name field says what it holds.
    EXPECT_TRUE(Item("presetNameLabel")->isVisible());
    EXPECT_EQ(Item("presetNameLabel")->property("text").toString(), QStringLiteral("Preset name"));
    EXPECT_FALSE(Item("recallsNothingNotice")->isVisible()) << "preset 3 recalls what its scope says";
    vntest::SaveScreenshot(window, QStringLiteral("PresetsPage"));
    // A stored preset whose scope keeps every item (a new preset's does) says that it recalls
    // nothing: a newcomer stored one, changed the unit, recalled it and saw nothing come back.
    list->setProperty("currentIndex", 4);
    EXPECT_TRUE(Item("recallsNothingNotice")->isVisible());
    EXPECT_TRUE(Item("recallsNothingText")
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("This preset recalls nothing")));
    vntest::SaveScreenshot(window, QStringLiteral("PresetsPage-RecallsNothing"));
    // Returning to preset 3 proves that the notice goes away again, and it also makes preset 3 the
    // target of the store below.
    list->setProperty("currentIndex", 2);
    EXPECT_FALSE(Item("recallsNothingNotice")->isVisible());

    // This emits the button's signal directly. That works even on a disabled button, which is why
    // the enabled state is checked separately above.
    QMetaObject::invokeMethod(Item("storePresetButton"), "clicked");
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    QObject* dialog = vntest::FindItem(page, QStringLiteral("presetConfirmDialog"));
    // A Qt Quick Controls dialog is a popup and not an item, so a walk over the visual tree can
    // miss it. The QObject tree is the fallback.
    if (!dialog)
        dialog = page->findChild<QObject*>(QStringLiteral("presetConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("text").toString(), QStringLiteral("Overwrite Preset 3 - are you sure?"));
    // Accepting the question is what lets the store go out. The engine runs on the framework's
    // threads, so its request log is read under the poll lock on each poll.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->Requests(258).size() == 1;
    }));

    name->setProperty("text", QStringLiteral("Evening"));
    // Writing the text property does not emit editingFinished, which a user triggers with Return
    // or by leaving the field, so the signal is raised by hand.
    QMetaObject::invokeMethod(name, "editingFinished");
    // The backend holds the new name at once, without waiting for the unit; the request that
    // carries it there is awaited separately.
    EXPECT_EQ(mScenes->Scene(2)->name(), QStringLiteral("Evening"));
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->Requests(268).size() == 1;
    }));
}

// "Embedded\nRecall" opens the popup on the chosen preset: its title, the unit list, the recalls
// the unit's scene holds (one row each, the delay as minutes and seconds), Add enabled, and the
// popup within the smallest window.
TEST_F(ManagePagesTest, EmbeddedRecallPopupListsThePresetsRecalls)
{
    QQuickWindow* window = ShowPresets();
    ASSERT_NE(window, nullptr);
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    EXPECT_FALSE(Item("embeddedRecallButton")->isEnabled()) << "no preset chosen";
    Item("presetList")->setProperty("currentIndex", 2);
    ASSERT_TRUE(Item("embeddedRecallButton")->isEnabled());
    QMetaObject::invokeMethod(Item("embeddedRecallButton"), "clicked");
    QObject* popup = page->findChild<QObject*>(QStringLiteral("embeddedRecallPopup"));
    ASSERT_NE(popup, nullptr);
    // A popup reports opened only when its enter transition has finished, whereas visible turns
    // true as soon as the transition starts.
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    EXPECT_EQ(popup->property("title").toString(), QStringLiteral("Embedded Recalls for Scene 2"));
    EXPECT_LE(popup->property("width").toInt(), 1024);
    EXPECT_LE(popup->property("height").toInt(), 768);
    EXPECT_EQ(page->findChild<QObject*>(QStringLiteral("embeddedRecallUnitCombo"))->property("count").toInt(), 2);

    // The scripted engine refuses the fetch (an empty list); then the host scene as a unit sends
    // it: two recalls among other records, and one of another version.
    ASSERT_TRUE(WaitUntil([&] {
        // The intermediate object may not exist yet, hence the null check. Waiting until it is
        // idle makes sure that the engine's own answer has come in first; arriving later, it could
        // replace the scene delivered by hand below.
        cPollLockGuard lock;
        cEmbeddedPatchRecallInt* intermediate = mScenes->embeddedRecallBackend()->Intermediate();
        return intermediate && !intermediate->IsSeekPending() && intermediate->IsIdle();
    }));
    Settle();
    cScene scene;
    const std::vector<UBYTE> bytes = {
        0x00, 0x26, 'E', 'm', 'b', 'e', 'd', 'd', 'e', 'd', ' ', 'S', 'c', 'e', 'n', 'e', ' ', 'R', 'e', 'c', 'a', 'l',
        'l', 0, 1, 0, 3, 0, 0, 'L', 'o', 'c', 'a', 'l', ' ', 'U', 'n', 'i', 't', 0, 0x00, 0x08, 'M', 'i', 'x', 'e', 'r',
        0, 1, 2, 0x00, 0x22, 'E', 'm', 'b', 'e', 'd', 'd', 'e', 'd', ' ', 'S', 'c', 'e', 'n', 'e', ' ', 'R', 'e', 'c',
        'a', 'l', 'l', 0, 1, 0x01, 0xF3, 0x3C, 0x80, 'H', 'a', 'l', 'l', ' ', 'B', 0,
        // A version this editor does not know: left out of the list.
        0x00, 0x1D, 'E', 'm', 'b', 'e', 'd', 'd', 'e', 'd', ' ', 'S', 'c', 'e', 'n', 'e', ' ', 'R', 'e', 'c', 'a', 'l',
        'l', 0, 2, 0, 1, 0, 0, 'X', 0};
    // The buffer must have its full length before the copy, which writes bytes.size() bytes
    // without a check of its own.
    ASSERT_TRUE(scene.mData.SetLength(unsigned(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), scene.mData.GetBuffer());
    // The scene is handed straight to the backend, as a shared constant copy, so no request to the
    // scripted engine is involved in filling the list.
    mScenes->embeddedRecallBackend()->GotNewPatchSlot(std::make_shared<const cScene>(scene));
    QObject* list = page->findChild<QObject*>(QStringLiteral("embeddedRecallList"));
    ASSERT_NE(list, nullptr);
    // Four records go in and two rows come out: the Mixer record is no recall, and the last one
    // has a version that is left out.
    ASSERT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 2; }));
    EXPECT_TRUE(page->findChild<QQuickItem*>(QStringLiteral("addEmbeddedRecallButton"))->isEnabled());
    // Remove waits for a row to be chosen.
    EXPECT_FALSE(page->findChild<QQuickItem*>(QStringLiteral("removeEmbeddedRecallButton"))->isEnabled());
    // The chosen row is set as a property here; the test after this one chooses rows with real
    // mouse clicks.
    popup->setProperty("chosenRow", 1);
    EXPECT_TRUE(page->findChild<QQuickItem*>(QStringLiteral("removeEmbeddedRecallButton"))->isEnabled());
    QStringList rows;
    // The cast is unchecked, so its element type must stay the one the backend builds its model
    // with.
    auto* recalls =
        static_cast<cQmlObjectListModel<cEmbeddedRecallInfo>*>(mScenes->embeddedRecallBackend()->embeddedRecalls());
    for (const cEmbeddedRecallInfo* row : recalls->toList())
        rows << row->unitName() + " - " + row->sceneName() + " - " + row->delayText();
    // Preset numbers in the rows count from one, as on the page: a target stored as 3 reads
    // "Preset 4".
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Local Unit - Preset 4 - 0m 00.0s"),
                                 QStringLiteral("Hall B - Preset 500 - 1m 00.5s")}));
    Settle();
    vntest::SaveScreenshot(window, QStringLiteral("EmbeddedRecallPopup"));
    QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("closeEmbeddedRecallButton")), "clicked");
    EXPECT_TRUE(WaitUntil([&] { return !popup->property("visible").toBool(); }));
}

/// One embedded-recall record of a stored scene, as the unit sends it: to preset `target` + 1 of `unit`.
QByteArray RecallRecord(int target, const char* unit)
{
    // The body is the record's name with its zero, a version byte of 1, the target as high and low
    // byte, two zero bytes for the delay, and the unit's name with its zero. The target counts
    // from zero, so 2 means preset 3. Starting from a QByteArray makes each following + append
    // bytes instead of adding characters as numbers.
    const QByteArray body = QByteArray("Embedded Scene Recall") + '\0' + char(1) + char(target >> 8) +
                            char(target & 0xFF) + '\0' + '\0' + QByteArray(unit) + '\0';
    // The length is two bytes with the high one fixed at zero, so a body must stay below 256
    // bytes. For "Hall A" it is 22 + 1 + 2 + 2 + 7 = 34. The length does not count its own two
    // bytes.
    return QByteArray(1, '\0') + char(body.size()) + body;
}

// Remove acts on the row the user clicked, and only on it: after every refresh of the list nothing
// is chosen and Remove waits for a click, so a second Remove never hits the row that moved into
// the removed one's place.
TEST_F(ManagePagesTest, EmbeddedRecallRemoveRemovesTheChosenRowOnly)
{
    QQuickWindow* window = ShowPresets();
    ASSERT_NE(window, nullptr);
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    // Preset index 0 is the host of the recalls, which is why the remove requests checked below
    // begin with two zero bytes.
    Item("presetList")->setProperty("currentIndex", 0);
    QMetaObject::invokeMethod(Item("embeddedRecallButton"), "clicked");
    QObject* popup = page->findChild<QObject*>(QStringLiteral("embeddedRecallPopup"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return popup->property("opened").toBool(); }));
    // True once the fetch has been answered. It is used before each hand-fed list, so that an
    // answer from the scripted engine can't overwrite that list afterwards.
    const auto intermediateIdle = [&] {
        cPollLockGuard lock;
        cEmbeddedPatchRecallInt* intermediate = mScenes->embeddedRecallBackend()->Intermediate();
        return intermediate && !intermediate->IsSeekPending() && intermediate->IsIdle();
    };
    // The unit's answer to a fetch of the host scene, holding these recalls.
    const auto unitSends = [&](const QList<QByteArray>& records) {
        // An ASSERT inside a lambda leaves just the lambda. A failure here is recorded and the
        // scene is not delivered; the test then stops at the next wait for the row count.
        cScene scene;
        const QByteArray bytes = records.join();
        ASSERT_TRUE(scene.mData.SetLength(unsigned(bytes.size())));
        std::copy(bytes.begin(), bytes.end(), scene.mData.GetBuffer());
        mScenes->embeddedRecallBackend()->GotNewPatchSlot(std::make_shared<const cScene>(scene));
    };
    QQuickItem* list = page->findChild<QQuickItem*>(QStringLiteral("embeddedRecallList"));
    QQuickItem* remove = page->findChild<QQuickItem*>(QStringLiteral("removeEmbeddedRecallButton"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(remove, nullptr);
    // Finds a row by its position and not by its place in the search result, whose order is not
    // relied on. Row n is expected at y = n * height, so this holds for rows of equal height
    // without spacing. Hidden rows are passed over.
    const auto rowAt = [&](int index) -> QQuickItem* {
        for (QQuickItem* row : vntest::FindItems(list, QStringLiteral("embeddedRecallRow")))
            if (row->property("y").toReal() == index * row->height() && row->isVisible())
                return row;
        return nullptr;
    };
    // The click needs window coordinates, so the centre of the item is mapped out of its own. A
    // real click goes through hit testing and respects a disabled button, unlike emitting
    // "clicked".
    const auto click = [&](QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    };
    // A row that is not chosen has a fully transparent colour, so a nonzero alpha counts as
    // highlighted.
    const auto highlightedRows = [&] {
        int highlighted = 0;
        for (QQuickItem* row : vntest::FindItems(list, QStringLiteral("embeddedRecallRow")))
            highlighted += row->isVisible() && row->property("color").value<QColor>().alpha() != 0 ? 1 : 0;
        return highlighted;
    };
    // The lambda returns by value, so the request list is copied while the lock is held and
    // callers can examine it afterwards without the lock.
    const auto removals = [&] {
        cPollLockGuard lock;
        return mEngine->Requests(nEmbeddedRecall::CMD_REMOVE_EMBEDDED_SCENE_RECALL);
    };

    ASSERT_TRUE(WaitUntil(intermediateIdle));
    Settle();
    unitSends({RecallRecord(2, "Hall A"), RecallRecord(4, "Hall B"), RecallRecord(6, "Hall C")});
    // The model's count can change before the rows are built and placed, so the last row is
    // awaited too; clicking earlier could miss it.
    ASSERT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 3 && rowAt(2) != nullptr; }));
    EXPECT_FALSE(remove->isEnabled()) << "no row chosen yet";
    EXPECT_EQ(highlightedRows(), 0);

    // The middle row is chosen on purpose: a wrong index in either direction would show up in the
    // request.
    click(rowAt(1));
    EXPECT_EQ(highlightedRows(), 1);
    ASSERT_TRUE(remove->isEnabled());
    click(remove);
    ASSERT_TRUE(WaitUntil([&] { return removals().size() == 1; }));
    // The first two bytes are the preset and the last two the recall within it, both counted from
    // zero.
    EXPECT_EQ(removals().back(), (scenetest::tBytes{0, 0, 0, 1})) << "preset 1's second recall";

    // The refetch after the removal: the two recalls left. Nothing is chosen, so Remove is off and a
    // click on it sends nothing.
    ASSERT_TRUE(WaitUntil(intermediateIdle));
    Settle();
    unitSends({RecallRecord(2, "Hall A"), RecallRecord(6, "Hall C")});
    ASSERT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 2 && rowAt(1) != nullptr; }));
    Settle();
    EXPECT_EQ(highlightedRows(), 0);
    EXPECT_FALSE(remove->isEnabled()) << "the list was refreshed: no row is chosen";
    // The button is disabled, so this click must have no effect. Settling first gives a request
    // sent by mistake the time to arrive before the count is checked.
    click(remove);
    Settle();
    EXPECT_EQ(removals().size(), 1U);
    vntest::SaveScreenshot(window, QStringLiteral("EmbeddedRecallPopup-AfterRemove"));

    // This picks row 0, where the first removal took row 1. If the old choice had survived the
    // refresh, the request would end in 1 and not in 0.
    click(rowAt(0));
    ASSERT_TRUE(remove->isEnabled());
    click(remove);
    ASSERT_TRUE(WaitUntil([&] { return removals().size() == 2; }));
    EXPECT_EQ(removals().back(), (scenetest::tBytes{0, 0, 0, 0})) << "the row clicked, not the one before";
    EXPECT_FALSE(remove->isEnabled());
}

// The preset dialogs open with what the unit stores for the chosen preset: the strings in
// hexadecimal (converted in place to decimal), the 49-byte limit shown, the track and mode, and the
// scope screens; their OK buttons write back.
TEST_F(ManagePagesTest, PresetDialogsOpenWithTheStoredValuesAndWriteBack)
{
    using scenetest::tBytes;
    // The engine is filled by hand before the backend exists, so ShowPresets can't be used. The
    // three recording objects carry the same names as the keys of the records below.
    mEngine = MakeNetObject<scenetest::cScriptedSceneEngine>();
    auto midiObject = MakeNetObject<scenetest::cRecordingUnitObject>("Scene Custom MIDI");
    auto playbackObject = MakeNetObject<scenetest::cRecordingUnitObject>("Playback Manager");
    auto ipObject = MakeNetObject<scenetest::cRecordingUnitObject>("Custom IP Send");
    {
        cPollLockGuard lock;
        tBytes address(16, 0);
        const std::string text = "127.0.0.1";
        std::copy(text.begin(), text.end(), address.begin());
        // Records are kept by scene index and object name, so these belong to index 2, the preset
        // shown as 3.
        mEngine->mRecords[{2, "Scene Custom MIDI"}] = {1, 3, 0x90, 0x05, 0x7F};
        // Two leading bytes, the 16 address bytes, then the port with its high byte first (0x2328
        // is 9000), a two-byte length of 5 and the text. The operator is named in full because the
        // using declaration above brings in tBytes alone.
        mEngine->mRecords[{2, "Custom IP Send"}] = scenetest::operator+
            (scenetest::operator+(tBytes{2, 1}, address), tBytes{0x23, 0x28, 0, 5, 'h', 'e', 'l', 'l', 'o'});
        mEngine->mRecords[{2, "Playback Manager"}] = {1, 0, 7, 4, 0};
        // A filter with all flags at zero, one byte for each flag the filter class defines.
        mEngine->mFilters[2] = tBytes(cUnitSceneSafesOrRecallFilter::kNumberOfFlags, 0);
        mScenes = new cSceneManagerBackend(*mManager);
    }
    ASSERT_TRUE(WaitUntil([&] { return mScenes->AllHeadersFetched() && mScenes->ActiveRequest() == 0; }));
    QQuickWindow* window = Show(Host("SceneManager", "hasPlayback: true; manager: managerObject"), mScenes);
    ASSERT_NE(window, nullptr);
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    Item("presetList")->setProperty("currentIndex", 2);

    QMetaObject::invokeMethod(Item("externalControlButton"), "clicked");
    QObject* strings = page->findChild<QObject*>(QStringLiteral("presetStringsDialog"));
    ASSERT_NE(strings, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return strings->property("opened").toBool(); }));
    EXPECT_EQ(strings->property("title").toString(),
              QStringLiteral("Edit External Control and IP strings for Preset 3: Scene 2"));
    QObject* midiText = page->findChild<QObject*>(QStringLiteral("midiText"));
    QObject* ipText = page->findChild<QObject*>(QStringLiteral("ipText"));
    ASSERT_TRUE(midiText && ipText);
    EXPECT_EQ(midiText->property("text").toString(), QStringLiteral("90,05,7F"));
    EXPECT_EQ(ipText->property("text").toString(), QStringLiteral("68,65,6C,6C,6F"));
    EXPECT_EQ(page->findChild<QObject*>(QStringLiteral("ipAddressField"))->property("text").toString(),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page->findChild<QObject*>(QStringLiteral("ipPortField"))->property("text").toString(),
              QStringLiteral("9000"));
    EXPECT_EQ(page->findChild<QObject*>(QStringLiteral("ipModeCombo"))->property("currentIndex").toInt(), 1) << "UDP";
    vntest::SaveScreenshot(window, QStringLiteral("PresetStringsDialog"));
    // The text in the field is converted on the spot: hexadecimal 90, 05 and 7F become 144, 05 and
    // 127. The padding to two digits stays.
    QMetaObject::invokeMethod(strings, "setMidiBase", Q_ARG(QVariant, 10));
    EXPECT_EQ(midiText->property("text").toString(), QStringLiteral("144,05,127"));
    // Base 0 shows the bytes as characters, so 68,65,6C,6C,6F reads "hello".
    QMetaObject::invokeMethod(strings, "setIpBase", Q_ARG(QVariant, 0));
    EXPECT_EQ(ipText->property("text").toString(), QStringLiteral("hello"));
    QStringList fifty;
    // Fifty values make fifty bytes, one more than the limit of 49, so this tests the nearest
    // length that is refused.
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("1");
    midiText->setProperty("text", fifty.join(','));
    EXPECT_EQ(strings->property("midiError").toString(),
              QStringLiteral("External Control String exceeded maximum byte length of 49"));
    EXPECT_FALSE(page->findChild<QQuickItem*>(QStringLiteral("presetStringsOk"))->isEnabled());
    // Spaces separate values as well as commas do, and a single digit is accepted. The numbers are
    // read as decimal because the base was set to 10 above.
    midiText->setProperty("text", QStringLiteral("144 6 127"));
    EXPECT_TRUE(page->findChild<QQuickItem*>(QStringLiteral("presetStringsOk"))->isEnabled());
    QMetaObject::invokeMethod(strings, "accept");
    // One accept sends two requests, and both strings are checked below: the MIDI bytes with the
    // edited 6, and the IP text, which was only shown in another base and must come back
    // unchanged.
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->Requests(256).size() == 2;
    }));
    EXPECT_EQ(mScenes->customMIDIForScene(), (QList<int>{0x90, 0x06, 0x7F}));
    EXPECT_EQ(mScenes->customIPMessageForScene(), (QList<int>{'h', 'e', 'l', 'l', 'o'}));

    QMetaObject::invokeMethod(Item("trackPlaybackButton"), "clicked");
    QObject* playback = page->findChild<QObject*>(QStringLiteral("trackPlaybackDialog"));
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return playback->property("opened").toBool(); }));
    EXPECT_EQ(playback->property("track").toInt(), 7);
    EXPECT_EQ(page->findChild<QObject*>(QStringLiteral("playbackModeCombo"))->property("currentIndex").toInt(), 2);
    vntest::SaveScreenshot(window, QStringLiteral("TrackPlaybackDialog"));
    // The backend's signal is emitted directly, in place of choosing from the track popup. Track 0
    // stands for no track and is shown as "None".
    emit mScenes->trackPopupSelectedItem(0);
    EXPECT_EQ(page->findChild<QObject*>(QStringLiteral("trackButton"))->property("text").toString(),
              QStringLiteral("None"));
    QMetaObject::invokeMethod(playback, "accept");
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->Requests(257).size() == 1;
    }));

    QMetaObject::invokeMethod(Item("recallScopeButton"), "clicked");
    QObject* scope = page->findChild<QObject*>(QStringLiteral("recallScopeDialog"));
    ASSERT_NE(scope, nullptr);
    // The scope editor's backend is awaited as well as the open dialog, since the dialog alone
    // does not show that the filters have been loaded.
    ASSERT_TRUE(
        WaitUntil([&] { return scope->property("opened").toBool() && mScenes->combinedSafesFiltersBackend(); }));
    EXPECT_EQ(scope->property("title").toString(), QStringLiteral("Recall Scope for 3: Scene 2"));
    // It says what a tick means.
    QObject* kept = vntest::FindItem(window->contentItem(), QStringLiteral("scopeLegendText0"));
    // The text is searched from the window's content item and not from the page, because an open
    // popup's contents are placed in the window's overlay.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->property("text").toString(), QStringLiteral("Kept as it is when the preset is recalled"));
    Settle();
    vntest::SaveScreenshot(window, QStringLiteral("RecallScopeDialog"));
    // "Copy From..." of another preset drops the shown editor and shows the new one.
    QPointer<QObject> shown = mScenes->combinedSafesFiltersBackendObject();
    // The QPointer turns null when the old editor is destroyed, so the wait needs both the old one
    // gone and a new one present. Comparing addresses would not do, because a new object may be
    // given the old address.
    mScenes->gridItemChosen(cSceneManagerBackend::GRID_FILTER_COPY, 2, 0);
    ASSERT_TRUE(WaitUntil([&] { return shown.isNull() && mScenes->combinedSafesFiltersBackend(); }));
    Settle();
    // Closes the dialog by its cancel path, so leaving it does not accept the copied scope.
    QMetaObject::invokeMethod(scope, "reject");
}

/// A 16-input unit with eight zones and the mixer hub, for the crossfade tab.
class cCrossfadePageUnit : public vntest::cStubConnectedUnit
{
public:
    // The hub is built under the poll lock because the fixture's framework is already running. The
    // channels are plain objects with a dynamic "name" property, "Ch 1" to "Ch 16".
    cCrossfadePageUnit()
    {
        cPollLockGuard lock;
        mMixer = new cParamHub("SM Mixer Hub", nullptr, 33505, true, true);
        for (int i = 0; i < 16; ++i) {
            mChannels.emplace_back(new QObject);
            mChannels.back()->setProperty("name", QStringLiteral("Ch %1").arg(i + 1));
        }
    }
    // The hub is released by unregistering it and not by delete, so mMixer is a raw pointer. The
    // backend that uses this unit has to be gone before this runs.
    ~cCrossfadePageUnit() { mMixer->UnregisterAndDeleteLater(); }
    int unitNumberOfInputs() const override { return 16; }
    int unitNumberOfMixes() const override { return 8; }
    int numberOfZones() const override { return 8; }
    // An index out of range gives null instead of reading past the vector.
    QObject* inputChannelBackend(int i) const override
    {
        return i >= 0 && i < 16 ? mChannels[size_t(i)].get() : nullptr;
    }
    // The zones reuse the first eight input objects, so zone 1 is also called "Ch 1".
    QObject* zoneChannelBackend(int z) const override { return z >= 0 && z < 8 ? mChannels[size_t(z)].get() : nullptr; }
    cParamHub* MixerHub() const override { return mMixer; }

    cParamHub* mMixer;
    std::vector<std::unique_ptr<QObject>> mChannels;
};

// The "Preset Crossfades" tab: the input grid first; a time of 2 s applied to the picked inputs;
// the crosspoint tab with its grid, select all and the apply button's text.
TEST_F(ManagePagesTest, PresetCrossfadesApplyTimesToPickedChannels)
{
    // The unit lives on the stack and the backend is given a reference to it. The test therefore
    // removes page and backend itself at its end; TearDown would run after the unit is gone.
    cCrossfadePageUnit unit;
    auto* crossfades = new cSceneCrossfadeBackend(unit, nullptr);
    QQuickWindow* window = Show(Host("SceneCrossfade", "manager: managerObject"), crossfades);
    ASSERT_NE(window, nullptr);
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    ASSERT_EQ(crossfades->Mode(), 1) << "the input grid shows first";
    for (int i = 0; i < 4; ++i)
        crossfades->SelectionGrid()->Items()[i]->setSelected(true);
    QObject* editor = Item("crossfadeTimeEditor");
    ASSERT_NE(editor, nullptr);
    // Times are counted in frames, 50 to the second: 100 frames are the 2 s of this test, and the
    // 75 used further down are 1.5 s.
    editor->setProperty("frames", 100);
    EXPECT_EQ(Item("crossfadeApplyButton")->property("text").toString(), QStringLiteral("Apply to selected Inputs"));
    QMetaObject::invokeMethod(page, "apply");
    // Six inputs are read though four were picked, so the loop also shows that the neighbours 5
    // and 6 kept their zero.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(unit.mMixer->CCDriverForParam(UWORD(0x7040 + i), 0, 1000, false, false)->valueUWORD(),
                  i < 4 ? 100 : 0);
    Settle();
    vntest::SaveScreenshot(window, QStringLiteral("SceneCrossfadeInputs"));

    // The modes count from one and the tabs from zero: tab index 3 is mode 4, as tab index 0 was
    // mode 1.
    Item("crossfadeTabBar")->setProperty("currentIndex", 3);
    ASSERT_EQ(crossfades->Mode(), 4);
    EXPECT_EQ(Item("crossfadeApplyButton")->property("text").toString(),
              QStringLiteral("Apply to selected Input/Zone XPoints"));
    EXPECT_TRUE(Item("crossfadeSelectAll")->isVisible());
    QMetaObject::invokeMethod(Item("crossfadeSelectAll"), "clicked");
    editor->setProperty("frames", 75);
    QMetaObject::invokeMethod(page, "apply");
    // This is the last crosspoint, input 16 with zone 8. Each input takes 64 parameters, so the
    // number is 0x3000 + 64 * 15 + 7 = 0x33C7. Reaching it shows that select all covered the grid
    // to its far corner.
    EXPECT_EQ(unit.mMixer->CCDriverForParam(UWORD(0x3000 + 64 * 15 + 7), 0, 1000, false, false)->valueUWORD(), 75);
    // The grid's text follows the parameter with a delay. The result of the wait is not used,
    // because the check after it reports the actual text if the time runs out.
    WaitUntil([&] { return crossfades->CrosspointGrid()->textAt(0, 0) == QStringLiteral("1.5s"); });
    EXPECT_EQ(crossfades->CrosspointGrid()->textAt(0, 0), QStringLiteral("1.5s"));
    // A click, then shift-clicks: a line along the row, then a box.
    QMetaObject::invokeMethod(Item("crossfadeDeselectAll"), "clicked");
    // The arguments are the row, the column and whether shift is held. The plain click at (1, 1)
    // sets the anchor, and the shift-click at (1, 4) extends it to columns 1 to 4 of row 1;
    // columns 0 and 5 must stay clear.
    QMetaObject::invokeMethod(page, "cellClicked", Q_ARG(QVariant, 1), Q_ARG(QVariant, 1), Q_ARG(QVariant, false));
    QMetaObject::invokeMethod(page, "cellClicked", Q_ARG(QVariant, 1), Q_ARG(QVariant, 4), Q_ARG(QVariant, true));
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(crossfades->CrosspointGrid()->valueAt(1, column), column >= 1 && column <= 4) << column;
    // The box is drawn from the plain click at (1, 1), not from the last shift-click at (1, 4). It
    // covers rows 1 to 3 and columns 1 to 2, so (2, 1) is in and (3, 3) is out. Measured from (1,
    // 4) it would be the other way round.
    QMetaObject::invokeMethod(page, "cellClicked", Q_ARG(QVariant, 3), Q_ARG(QVariant, 2), Q_ARG(QVariant, true));
    EXPECT_TRUE(crossfades->CrosspointGrid()->valueAt(3, 2));
    EXPECT_TRUE(crossfades->CrosspointGrid()->valueAt(2, 1));
    EXPECT_FALSE(crossfades->CrosspointGrid()->valueAt(3, 3));
    // A real click on a cell toggles it.
    QQuickItem* cell = Item("crossfadeCell_0_0");
    ASSERT_NE(cell, nullptr);
    // The state is read first and compared afterwards, so the check holds whether the cell was
    // picked or clear.
    const bool before = crossfades->CrosspointGrid()->valueAt(0, 0);
    // The crosspoint grid, hidden until its tab was chosen, is placed below the bars by the next
    // frame's layout: until then its cells sit higher than the page draws them.
    ASSERT_TRUE(vntest::WaitForFrame(window));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
    EXPECT_NE(crossfades->CrosspointGrid()->valueAt(0, 0), before);

    // A new zone layout clears every pick and returns to the input tab.
    emit mManager->numberOfZonesChanged();
    // The signal is emitted by hand on the manager, which the page knows through its `manager`
    // property. The number of zones itself does not change here.
    EXPECT_EQ(Item("crossfadeTabBar")->property("currentIndex").toInt(), 0);
    ASSERT_EQ(crossfades->Mode(), 1);
    for (cGridSelectionBackendItem* item : crossfades->SelectionGrid()->Items())
        EXPECT_FALSE(item->selected()) << item->text().toStdString();
    // The page is back in mode 1, so the crosspoint picks are asked for by their mode, 4, and not
    // through the grid on show.
    EXPECT_FALSE(crossfades->Selection(4).contains(true)) << "crosspoint picks cleared too";
    vntest::SaveScreenshot(window, QStringLiteral("SceneCrossfadeCrosspoints"));
    // The page goes first because it is bound to the backend. Then the backend is destroyed at
    // once by sending the deferred deletions, while `unit` still exists; it is destroyed when this
    // function returns.
    mRoot.reset();
    crossfades->UnregisterAndDeleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The crossfade time takes typed whole seconds and frames, bare or with their unit; a text that is
// no whole number ("1e9", which the seconds once read as 19; "abc"; "1.5") changes nothing, and the
// field shows the time again.
TEST_F(ManagePagesTest, PresetCrossfadeTimeTakesOnlyTypedNumbers)
{
    cCrossfadePageUnit unit;
    auto* crossfades = new cSceneCrossfadeBackend(unit, nullptr);
    QQuickWindow* window = Show(Host("SceneCrossfade", "manager: managerObject"), crossfades);
    ASSERT_NE(window, nullptr);
    QObject* editor = Item("crossfadeTimeEditor");
    ASSERT_NE(editor, nullptr);
    // Each case names the field, the text typed, the total time expected in frames, and what that
    // one field shows afterwards.
    struct sCase
    {
        const char* field;
        const char* typed;
        int frames;
        const char* shown;
    };
    // The cases build on one another, so their order matters. "3" gives 3 * 50 = 150 frames, "25
    // f" adds 25 to make 175, and the refused texts leave 175, shown as 3 and 25. "12 s" replaces
    // just the seconds: 12 * 50 + 25 = 625.
    const sCase cases[] = {
        {"secondsField", "3", 150, "3"},     {"framesField", "25 f", 175, "25"}, {"secondsField", "1e9", 175, "3"},
        {"secondsField", "abc", 175, "3"},   {"secondsField", "1.5", 175, "3"},  {"framesField", "9x", 175, "25"},
        {"secondsField", "12 s", 625, "12"},
    };
    for (const sCase& c : cases) {
        // Adds the field and the typed text to any failure message, since the checks are the same
        // lines for each case.
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
        QQuickItem* field = Item(c.field);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(vntest::TypeInto(window, field, QString::fromLatin1(c.typed)));
        EXPECT_EQ(editor->property("frames").toInt(), c.frames);
        // The field may put its text back a little after the input ends, so the shown text is
        // awaited while the time itself is checked at once.
        EXPECT_TRUE(WaitUntil([&] { return vntest::ShownText(field) == QLatin1String(c.shown); }))
            << vntest::ShownText(field).toStdString();
    }
    vntest::SaveScreenshot(window, QStringLiteral("SceneCrossfadeTyped"));
    mRoot.reset();
    crossfades->UnregisterAndDeleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The Playback page lists the tracks, shows the disk in kB, MB or GB, the playing tracks, and
// keeps "Start Selected Track" off for a unit running in the program.
TEST_F(ManagePagesTest, PlaybackShowsTracksDiskAndPlayers)
{
    // The capacities are read, changed and written back, so the other values stay as they were.
    // The unit type and the four playback slots are what the check on splitMonoCheck further down
    // depends on.
    cUnitFacts::sCapacities capacities = mManager->Facts().Capacities();
    capacities.mUnitType = 1;
    capacities.mPlaybackSlots = 4;
    mManager->Facts().SetCapacities(capacities);
    {
        cPollLockGuard lock;
        mPlayback = new cAudioPlaybackBackend(mManager->Facts());
    }
    // Takes the place of the unit: it packs the payload into a message and gives it to the backend
    // under the poll lock. Settling comes after the lock is released, so the updates the message
    // set off can land before the next one.
    auto deliver = [&](UWORD method, const QByteArray& payload) {
        cVNNetMessage message;
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        {
            cPollLockGuard lock;
            mPlayback->EntrypointMessage(message);
        }
        Settle();
    };
    // A count of two, then for each track a two-byte number and a name in UTF-8 ended by a zero.
    // The numbers 1 and 4 leave a gap, and the umlaut takes two bytes, so neither may be taken for
    // a position or a character count.
    const QByteArray list = QByteArray::fromHex("0002") + QByteArray::fromHex("0001") + "Rain.wav" +
                            QByteArray(1, '\0') + QByteArray::fromHex("0004") +
                            QString::fromUtf8("Vögel.mp3").toUtf8() + QByteArray(1, '\0');
    deliver(4096, list);
    deliver(4099, QByteArray::fromHex("00000BB8") + QByteArray::fromHex("00100000")); // 3000 kB used, 1 GB free
    deliver(4098, QByteArray::fromHex("01000104") + QByteArray::fromHex("00") + "Rain.wav" + QByteArray(1, '\0'));

    // The messages came in before the page existed, so the page has to show what the backend
    // already holds and can't rely on change signals alone.
    QQuickWindow* window = Show(Host("AudioPlaybackPage", "offline: true"), mPlayback);
    ASSERT_NE(window, nullptr);
    WaitUntil([&] { return Item("trackList")->property("count").toInt() == 2; });
    EXPECT_EQ(Item("trackList")->property("count").toInt(), 2);
    // 3000 kB is above the limit of 700 kB and is shown in MB: 3000 / 1024 = 2.93, rounded to 2.9.
    EXPECT_EQ(Item("diskUsedText")->property("text").toString(), QStringLiteral("2.9MB Used"));
    EXPECT_EQ(Item("diskFreeText")->property("text").toString(), QStringLiteral("1.0GB Free"));
    EXPECT_TRUE(Item("splitMonoCheck")->isVisible()) << "the 64-channel unit with two players or more";
    EXPECT_FALSE(Item("startTrackButton")->isEnabled()) << "a unit in the program plays nothing";
    EXPECT_TRUE(Item("deleteAllTracksButton")->isEnabled());
    vntest::SaveScreenshot(window, QStringLiteral("PlaybackPage"));

    // The upload's file dialog exists only while it is open: a closed one went on watching the
    // folder it browsed and woke the program.
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    // The dialog is looked up afresh on each call, because it is destroyed on closing and a stored
    // pointer would be left dangling.
    const auto uploadDialog = [&] { return page->findChild<QObject*>(QStringLiteral("uploadTracksDialog")); };
    EXPECT_EQ(uploadDialog(), nullptr);
    QMetaObject::invokeMethod(Item("uploadTracksButton"), "clicked");
    ASSERT_NE(uploadDialog(), nullptr);
    EXPECT_TRUE(uploadDialog()->property("visible").toBool());
    QMetaObject::invokeMethod(uploadDialog(), "reject");
    // The dialog need not be gone as soon as reject returns, so its disappearance is awaited.
    EXPECT_TRUE(WaitUntil([&] { return uploadDialog() == nullptr; }));
}

// Sizes switch units at 700: kB below 700 kB, MB below 700 MB, GB above, with one decimal.
TEST(PlaybackSizeText, SwitchesUnitsAtSevenHundred)
{
    // The limit is 700 but the divisor is 1024, so 700 kB reads as 0.68, rounded to 0.7MB. One kB
    // below 700 * 1024 shows "700.0MB", which proves that the size itself is compared and not the
    // rounded text. Sizes in kB have no decimal.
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
