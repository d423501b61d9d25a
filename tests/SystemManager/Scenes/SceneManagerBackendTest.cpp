// The Presets screen's backend against a scripted scene engine under the unit's name, with the
// Syscall thread dispatching and the system builder linking as in the program: the engine splits
// its bulk answer as it is told, holds answers back and refuses commands on request, so that the
// queue's order, its duplicates and its refusals can be driven.
#include "SystemManager/Scenes/SafesFilterGrid.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Scenes/SceneHeader.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/SystemManager/Scenes/ScriptedSceneEngine.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace scenetest;
using vntest::WaitUntil;

class SceneManagerBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mConnected = std::make_unique<vntest::cStubConnectedUnit>();
    }
    void TearDown() override
    {
        if (mBackend)
            mBackend->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mConnected.reset();
        mEngine.reset();
        mLogServer.reset();
        mFramework.Stop();
    }

    void MakeEngine(int bulkPieces = 1)
    {
        mEngine = MakeNetObject<cScriptedSceneEngine>();
        cPollLockGuard lock;
        mEngine->mBulkPieces = bulkPieces;
    }
    void MakeBackend()
    {
        cPollLockGuard lock;
        mBackend = new cSceneManagerBackend(*mConnected);
    }
    /// Until every header is in, the queue idle, the links made and the list shows scene 499.
    bool WaitForHeaders()
    {
        return WaitUntil([&] {
            return mBackend->LookupsDone() && mBackend->AllHeadersFetched() && mBackend->ActiveRequest() == 0 &&
                   !gSystemBuilder->IsBusy() && mBackend->Scene(499)->name() == "Scene 499";
        });
    }
    std::vector<tBytes> Requests(UWORD method)
    {
        cPollLockGuard lock;
        return mEngine->Requests(method);
    }
    /// Lets the queued signals and any late messages land.
    void Settle()
    {
        EXPECT_TRUE(vntest::LetPendingLand());
        // The names signal comes once its collation timer has run.
        if (mBackend) {
            EXPECT_TRUE(WaitForTimers(*mBackend));
        }
        EXPECT_TRUE(vntest::LetPendingLand());
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework{false};
    tNetObjectPtr<cEventLogServer> mLogServer;
    std::unique_ptr<vntest::cStubConnectedUnit> mConnected;
    tNetObjectPtr<cScriptedSceneEngine> mEngine;
    cSceneManagerBackend* mBackend = nullptr;
};

// The headers spread over three answer messages: the pieces that arrive as answers to the
// repeated bulk requests continue the filling in order, the later duplicates change nothing, and
// the 500 name changes give one collated notification.
TEST_F(SceneManagerBackendTest, BulkAnswersOverSeveralMessagesFillInOrderWithOneNamesSignal)
{
    for (int pieces : {1, 3}) {
        SCOPED_TRACE(pieces);
        MakeEngine(pieces);
        MakeBackend();
        QSignalSpy names(mBackend, &cSceneManagerBackend::sceneNamesChanged);
        ASSERT_TRUE(WaitForHeaders());
        Settle();
        EXPECT_EQ(names.count(), 1);
        EXPECT_EQ(Requests(4109).size(), size_t(pieces));
        EXPECT_EQ(Requests(4109).front(), Word(0) + Word(499));
        EXPECT_TRUE(Requests(260).empty());
        for (int n : {0, 1, 166, 167, 333, 334, 499}) {
            EXPECT_EQ(mBackend->Scene(n)->name(), QStringLiteral("Scene %1").arg(n));
            EXPECT_EQ(mBackend->Scene(n)->hasData(), n % 2 == 0);
        }
        EXPECT_EQ(mBackend->BulkCount(), 500);
        mBackend->UnregisterAndDeleteLater();
        mBackend = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mEngine.reset();
    }
}

// A header change for a scene reads that header once; one for the unit's special scenes
// (0xFFFC) changes nothing. The item announces only the fields that differ.
TEST_F(SceneManagerBackendTest, AHeaderChangeReadsThatHeaderOnce)
{
    MakeEngine();
    MakeBackend();
    ASSERT_TRUE(WaitForHeaders());
    cSceneBackend* seven = mBackend->Scene(7);
    QSignalSpy name(seven, &cSceneBackend::nameChanged);
    QSignalSpy locked(seven, &cSceneBackend::lockedChanged);
    QSignalSpy data(seven, &cSceneBackend::hasDataChanged);
    QSignalSpy playback(seven, &cSceneBackend::hasTrackPlaybackChanged);
    {
        cPollLockGuard lock;
        mEngine->mHeaders[7].mLocked = true;
        mEngine->mHeaders[7].mHasTrackPlayback = true;
        mEngine->InformHeaderChanged(7);
        mEngine->InformHeaderChanged(0xFFFC);
    }
    ASSERT_TRUE(WaitUntil([&] { return seven->locked(); }));
    Settle();
    EXPECT_EQ(Requests(260), std::vector<tBytes>{Word(7)});
    EXPECT_TRUE(seven->hasTrackPlayback());
    EXPECT_EQ(locked.count(), 1);
    EXPECT_EQ(playback.count(), 1);
    EXPECT_EQ(name.count(), 0);
    EXPECT_EQ(data.count(), 0);
}

// A name longer than the unit keeps is cut at once (20 characters) and sent with its NUL; the
// unit's header change reads it back.
TEST_F(SceneManagerBackendTest, ARenameIsCutAndSent)
{
    MakeEngine();
    MakeBackend();
    ASSERT_TRUE(WaitForHeaders());
    QSignalSpy names(mBackend, &cSceneManagerBackend::sceneNamesChanged);
    mBackend->Scene(3)->setNameFromUI(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    EXPECT_EQ(mBackend->Scene(3)->name(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    ASSERT_TRUE(WaitUntil([&] { return Requests(260).size() == 1 && mBackend->ActiveRequest() == 0; }));
    EXPECT_EQ(Requests(268), std::vector<tBytes>{Word(3) + Text("ABCDEFGHIJKLMNOPQRST")});
    Settle();
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(mBackend->Scene(3)->name(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
}

// Texts go to the unit as UTF-8, cut to its byte limit without splitting a character (the unit
// cuts bytes, and a split character would read back as garbage).
TEST(SceneTextCut, TextsAreCutOnCharacterBoundaries)
{
    struct sCase
    {
        QString text;
        int maxBytes;
        QByteArray expected;
    };
    const sCase cases[] = {
        {QStringLiteral("Evening"), 20, "Evening"},
        {QString(25, QLatin1Char('a')), 20, QByteArray(20, 'a')},
        {QStringLiteral("a") + QString(10, QChar(0x00C4)), 20, "a" + QString(9, QChar(0x00C4)).toUtf8()},
        {QString(10, QChar(0x00C4)), 20, QString(10, QChar(0x00C4)).toUtf8()},
        {QStringLiteral("ab") + QString(6, QChar(0x20AC)), 20, "ab" + QString(6, QChar(0x20AC)).toUtf8()},
        {QStringLiteral("abc") + QString(6, QChar(0x20AC)), 20, "abc" + QString(5, QChar(0x20AC)).toUtf8()},
        {QString::fromUtf8("x\xF0\x9F\x8E\xB5"), 4, "x"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cSceneManagerBackend::CutUtf8(c.text, c.maxBytes), c.expected);
    }
}

// While the bulk answer is outstanding, a second delete and a second store are dropped, a delete
// asked for while a description waits is queued behind it, and every scene renamed gets the last
// name typed for it: of three renames of scene 2 typed while the queue waits, only the last is
// sent. Served in order once the headers are in; the bulk answer, older than the names typed,
// never shows in the items.
TEST_F(SceneManagerBackendTest, StoresAndDeletesWaitOneAtATimeAndTheNewestTextsAreSent)
{
    MakeEngine();
    {
        cPollLockGuard lock;
        mEngine->mHoldBulk = true;
    }
    MakeBackend();
    ASSERT_TRUE(WaitUntil([&] { return Requests(4109).size() == 1; }));
    // The bulk answer puts back "Scene 1"; only the header change the engine informs after the
    // rename reads "First" back. The queue does not wait for the backend's links, so the test
    // waits for the header-change link: an inform sent before it is made reaches nobody.
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->HasSubscribers(4100);
    }));
    cSceneBackend* second = mBackend->Scene(2);
    QStringList shown;
    QObject::connect(second, &cSceneBackend::nameChanged, [&] { shown << second->name(); });
    mBackend->Scene(1)->setNameFromUI(QStringLiteral("First"));
    for (const char* typed : {"S", "Se", "Second"})
        second->setProperty("name", QString::fromLatin1(typed));
    mBackend->Scene(4)->setDescriptionFromUI(QStringLiteral("Described"));
    mBackend->DeleteScene(5);
    mBackend->DeleteScene(6);
    mBackend->SceneStoreAll(8);
    mBackend->SceneStoreAll(9);
    mBackend->SetSceneName(10, QStringLiteral("Tenth"));
    EXPECT_EQ(second->name(), QStringLiteral("Second")) << "the item shows the text at once";
    {
        cPollLockGuard lock;
        mEngine->mHoldBulk = false;
        mEngine->ReleaseHeld();
    }
    ASSERT_TRUE(WaitUntil([&] {
        return Requests(259).size() == 1 && mBackend->ActiveRequest() == 0 && mBackend->AllHeadersFetched() &&
               mBackend->Scene(10)->name() == "Tenth";
    }));
    EXPECT_EQ(Requests(268),
              (std::vector<tBytes>{Word(1) + Text("First"), Word(2) + Text("Second"), Word(10) + Text("Tenth")}));
    EXPECT_EQ(Requests(269), std::vector<tBytes>{Word(4) + Text("Described")});
    EXPECT_EQ(Requests(258), std::vector<tBytes>{Word(8)});
    EXPECT_EQ(Requests(259), std::vector<tBytes>{Word(5)});
    // Served in the queue's order: names, description, store, delete.
    std::vector<UWORD> order;
    {
        cPollLockGuard lock;
        for (const auto& request : mEngine->mRequests)
            if (request.first >= 258 && request.first <= 269 && request.first != 260)
                order.push_back(request.first);
    }
    EXPECT_EQ(order, (std::vector<UWORD>{268, 268, 268, 269, 258, 259}));
    EXPECT_EQ(second->name(), QStringLiteral("Second"));
    EXPECT_EQ(mBackend->Scene(1)->name(), QStringLiteral("First"));
    EXPECT_EQ(shown, (QStringList{"S", "Se", "Second"})) << "the unit's older names never reach the item";
}

// A refused rename reads the header again so that the list shows what the unit holds; a reply
// carrying a payload answers no command and is ignored (the command stays active).
TEST_F(SceneManagerBackendTest, ARefusedRenameReadsTheHeaderAgainAndStrayRepliesAreIgnored)
{
    MakeEngine();
    MakeBackend();
    ASSERT_TRUE(WaitForHeaders());
    {
        cPollLockGuard lock;
        mEngine->mRefuse = true;
    }
    mBackend->Scene(12)->setNameFromUI(QStringLiteral("Refused"));
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Scene(12)->name() == "Scene 12"; }));
    EXPECT_EQ(Requests(260), std::vector<tBytes>{Word(12)});

    {
        cPollLockGuard lock;
        mEngine->mRefuse = false;
        mEngine->mStrayPayload = true;
    }
    mBackend->DeleteScene(14);
    ASSERT_TRUE(WaitUntil([&] { return Requests(259).size() == 1; }));
    Settle();
    EXPECT_EQ(mBackend->ActiveRequest(), int(cSceneManagerBackend::DELETE));
}

// Both threads busy: the GUI thread renames, describes, stores and deletes while the Syscall
// thread answers, informs header changes and serves the queue; at the end the list shows what the
// unit holds.
TEST_F(SceneManagerBackendTest, BothThreadsBusyEndWithTheListTheUnitHolds)
{
    MakeEngine(3);
    MakeBackend();
    // The unit's header changes reach the backend once the link is made.
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mEngine->HasSubscribers(4100);
    }));
    for (int i = 0; i < 300; ++i) {
        const int n = (i * 37) % 500;
        mBackend->Scene(n)->setNameFromUI(QStringLiteral("Busy %1").arg(i));
        mBackend->SetSceneDescription(UWORD(n), QStringLiteral("Text %1").arg(i));
        if (i % 7 == 0)
            mBackend->SceneStoreAll(UWORD(n));
        if (i % 11 == 0)
            mBackend->DeleteScene(UWORD(n));
        if (i % 13 == 0) {
            cPollLockGuard lock;
            mEngine->InformHeaderChanged(UWORD((n + 1) % 500));
        }
        mBackend->setPowerUpSceneNumber(i % 5 == 0 ? -1 : n);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitUntil([&] { return mBackend->ActiveRequest() == 0 && mBackend->AllHeadersFetched(); }, 20000));
    Settle();
    ASSERT_TRUE(WaitUntil([&] { return mBackend->ActiveRequest() == 0 && mBackend->AllHeadersFetched(); }, 20000));
    Settle();
    cPollLockGuard lock;
    for (int n = 0; n < 500; ++n)
        ASSERT_EQ(mBackend->Scene(n)->name().toStdString(), mEngine->mHeaders[size_t(n)].mName) << n;
}

// Labels: "None" for 65535, the number and the name (also without data); the name alone only
// with data; has-data false outside the scenes.
TEST_F(SceneManagerBackendTest, LabelsAndHasData)
{
    MakeEngine();
    MakeBackend();
    ASSERT_TRUE(WaitForHeaders());
    auto* labels = qobject_cast<cSceneNameBackend*>(mBackend->sceneNameBackend());
    ASSERT_NE(labels, nullptr);
    struct sCase
    {
        int index;
        QString label;
        QString name;
        bool hasData;
    };
    const sCase cases[] = {
        {65535, "None", "", false},         {4, "5: Scene 4", "Scene 4", true}, {5, "6: Scene 5", "", false},
        {499, "500: Scene 499", "", false}, {500, "501: ", "", false},          {-1, "0: ", "", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(labels->sceneLabelForIndex(c.index), c.label);
        EXPECT_EQ(labels->sceneNameForIndex(c.index), c.name);
        EXPECT_EQ(mBackend->sceneHasData(c.index), c.hasData);
    }
}

// The start-up preset and the option go to the unit through their links; writing the value held
// sends nothing; a value the unit informs always announces itself. Before any recall the
// recalled scene reads 65535; a recall and an undo go at once.
TEST_F(SceneManagerBackendTest, PowerUpWritesRecallsAndTheLastRecalledScene)
{
    MakeEngine();
    {
        cPollLockGuard lock;
        mEngine->mPowerUp = 3;
    }
    MakeBackend();
    ASSERT_TRUE(WaitForHeaders());
    ASSERT_TRUE(WaitUntil([&] { return mBackend->powerUpSceneNumber() == 3; }));
    EXPECT_EQ(mBackend->lastSceneNumberRecalled(), 65535);
    QSignalSpy powerUp(mBackend, &cSceneManagerBackend::powerUpSceneNumberChanged);

    mBackend->setPowerUpSceneNumber(-1);
    mBackend->setPowerUpSceneNumber(-1);
    ASSERT_TRUE(WaitUntil([&] { return Requests(4097).size() == 1; }));
    Settle();
    EXPECT_EQ(Requests(4097), std::vector<tBytes>{Word(0xFFFF)});
    EXPECT_EQ(powerUp.count(), 1);
    EXPECT_EQ(mBackend->powerUpSceneNumber(), -1);
    {
        cPollLockGuard lock;
        mEngine->Inform(4097, Word(0xFFFF));
    }
    ASSERT_TRUE(WaitUntil([&] { return powerUp.count() == 2; }));

    QSignalSpy recalled(mBackend, &cSceneManagerBackend::lastRecalledSceneNumberSignal);
    mBackend->Scene(6)->recall();
    mBackend->undoRecall();
    mBackend->Scene(6)->setLockedFromUI(true);
    ASSERT_TRUE(WaitUntil([&] { return Requests(270).size() == 1; }));
    EXPECT_EQ(Requests(4096), std::vector<tBytes>{Word(6)});
    EXPECT_EQ(Requests(273), std::vector<tBytes>{tBytes{}});
    EXPECT_EQ(Requests(270), std::vector<tBytes>{Word(6) + tBytes{1}});
    {
        cPollLockGuard lock;
        mEngine->Inform(4101, Word(6));
    }
    ASSERT_TRUE(WaitUntil([&] { return recalled.count() == 1; }));
    EXPECT_EQ(mBackend->lastSceneNumberRecalled(), 6);
}

// Without the unit's scene engine nothing is sent anywhere: the failed lookup's address names no
// object, and the list stays empty.
TEST_F(SceneManagerBackendTest, WithoutTheEngineNothingIsSent)
{
    vntest::cSendRecorder sent;
    MakeBackend();
    ASSERT_TRUE(WaitUntil([&] { return mBackend->LookupsDone(); }));
    mBackend->Scene(1)->setNameFromUI(QStringLiteral("Nowhere"));
    mBackend->Scene(1)->store();
    mBackend->Scene(1)->recall();
    mBackend->undoRecall();
    Settle();
    for (UWORD method : {4109, 260, 268, 258, 4096, 273})
        EXPECT_TRUE(sent.WithMethod(method).empty()) << method;
    EXPECT_EQ(mBackend->ActiveRequest(), 0);
    EXPECT_TRUE(mLog.Contains("scene engine was not found"));
}

// The recall-scope screens through the Presets backend: one combined backend of the screens the
// unit has, published and replaced (the old one goes with its screens), applied into a block, and
// applying refused once it is dropped.
TEST_F(SceneManagerBackendTest, RecallScopeScreensAreMadeReplacedAppliedAndDropped)
{
    MakeEngine();
    MakeBackend();
    QSignalSpy changed(mBackend, &cSceneManagerBackend::combinedSafesFiltersBackendChanged);
    cUnitSceneSafesOrRecallFilter block;
    block.mGroupFilters[3].mMute = false;
    QPointer<cCombinedSafesFiltersBackend> first = mBackend->CreateCombinedSafesFiltersBackend(block);
    ASSERT_TRUE(first);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(mBackend->property("combinedSafesFiltersBackend").value<QObject*>(), first.data());
    const QList<cSafesFilterBackend*> grids = first->Grids();
    QStringList titles;
    for (const cSafesFilterBackend* grid : grids)
        titles << grid->label();
    // No unit connected: neither the Tether nor the front-panel screen.
    EXPECT_EQ(titles,
              QStringList({"Input Processing", "Input Mixing", "Zone Processing", "Zone Mixing", "Control Groups",
                           "Unit Preamps", "I/O Port Preamps", "IP Controllers", "GPIO Controllers", "Unit GPIO",
                           "I/O Patchbay", "Level Sensing Switches", "Other"}));
    EXPECT_EQ(grids[0]->parent(), mBackend);
    EXPECT_FALSE(grids[4]->GetLeafState(1, 3));
    grids[4]->SetLeafState(0, 7, false);

    cUnitSceneSafesOrRecallFilter applied;
    EXPECT_TRUE(mBackend->ApplyAllFilters(applied));
    EXPECT_FALSE(applied.mGroupFilters[3].mMute);
    EXPECT_FALSE(applied.mGroupFilters[7].mLevel);
    EXPECT_TRUE(applied.mGroupFilters[7].mMute);

    QPointer<cSafesFilterBackend> oldGrid = grids[0];
    QPointer<cCombinedSafesFiltersBackend> second = mBackend->CreateCombinedSafesFiltersBackend(block);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(oldGrid) << "the replaced screens go with their combined backend";
    EXPECT_EQ(changed.count(), 3);

    mBackend->ReleaseCombinedSafesFiltersBackend();
    EXPECT_FALSE(second);
    EXPECT_EQ(mBackend->property("combinedSafesFiltersBackend").value<QObject*>(), nullptr);
    cUnitSceneSafesOrRecallFilter untouched;
    EXPECT_FALSE(mBackend->ApplyAllFilters(untouched));
    EXPECT_TRUE(untouched == cUnitSceneSafesOrRecallFilter());
}

} // namespace
