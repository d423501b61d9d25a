// The embedded recall popup's backend against the offline unit of each size, with the program's
// threads running, through the scene manager backend that makes it as the Presets page does:
// recalls stored for "This VDX" listed, removed and refused on a locked preset, the preset list's
// bound, the try-out of a new user (a recall from preset 1 to preset 2 that follows two seconds
// after a recall, then the loop it would close), and the unit list as the finder fills it.
#include "SystemManager/Scenes/EmbeddedRecallFormBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "Common/Misc/FileLocations.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/FindMe.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/VNNet/QT/DiscoveryTestPeer.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace EmbeddedRecallOfflineTest {
namespace {

using vntest::WaitUntil;
using namespace nEmbeddedRecall;

// Plays the connected unit for both fixtures. Its name is also announced in the unit list test,
// where an entry equal to the connected unit must not be offered a second time.
class cOfflineUnit : public vntest::cStubConnectedUnit
{
public:
    QString ConnectedUnitName() const override { return QStringLiteral("Offline VDX"); }
    // The custom address test types this same address, which is why the form reports it as this
    // unit's own.
    QString ConnectedUnitIPAddressActual() const override { return QStringLiteral("127.0.0.1"); }
    // Keeps the text instead of opening a dialog, so that a test can wait for the list to fill and
    // then compare it.
    void ShowMainDialog(const QString& message, bool) override { mDialogs.append(message); }
    QStringList mDialogs;
};

// One row of the popup's list as plain values, so that a whole list can be compared in one step.
// The delay is in 1/256 s: 512 is two seconds.
struct sRow
{
    std::string unit;
    std::string scene;
    int delay;
    bool operator==(const sRow& other) const
    {
        return unit == other.unit && scene == other.scene && delay == other.delay;
    }
};

// gtest finds this by argument lookup and uses it to print the rows when a comparison of lists
// fails.
[[maybe_unused]] void PrintTo(const sRow& row, std::ostream* os)
{
    *os << row.unit << " - " << row.scene << " - " << row.delay;
}

// Each test runs against a freshly built offline unit whose scenes were cleaned, so no preset or
// recall of an earlier test is there at the start.
class EmbeddedRecallOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
protected:
    // The unit type is set first, then the scenes are cleaned, and only then is the unit built, so
    // that it starts without presets left from before.
    void SetUp() override
    {
        cFileLocations::ConfigureForUnitType(GetParam());
        scenetest::CleanScenes();
        mRoot = vntest::BuildOfflineUnit(GetParam(), true);
        // The program's threads already run here, so both backends are made under the poll lock,
        // which is held to the end of the function.
        cPollLockGuard lock;
        mBackend = new cSceneManagerBackend(mUnit);
        mForm = mBackend->embeddedRecallBackend();
    }
    // Takes things down in the reverse order of their use: the backend first, while the framework
    // can still finish its work, then the threads, and the unit last.
    void TearDown() override
    {
        mBackend->UnregisterAndDeleteLater();
        EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
        // Carries out the queued deletions now. Left to a later turn of an event loop, they could
        // run after the unit is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The threads must have ended before the unit they work on is destroyed below.
        mFramework.Stop();
        cPollLockGuard lock;
        mRoot.reset();
        scenetest::CleanScenes();
    }

    /// A send recorder that goes under the poll lock: the Syscall thread (the name getter's
    /// sweep) may be inside its hook when the test ends, and the hook is not otherwise waited for.
    struct sUnhookUnderPollLock
    {
        void operator()(vntest::cSendRecorder* recorder) const
        {
            cPollLockGuard lock;
            delete recorder;
        }
    };
    // A test holds the recorder as a local, so it is deleted before TearDown stops the threads;
    // hence the deleter that takes the poll lock.
    static std::unique_ptr<vntest::cSendRecorder, sUnhookUnderPollLock> Recorder()
    {
        return std::unique_ptr<vntest::cSendRecorder, sUnhookUnderPollLock>(new vntest::cSendRecorder);
    }
    // True once the lookups, the header fetches, the active request and the system builder have
    // all come to rest in the same poll; false if that takes over 60 s.
    bool Idle()
    {
        return WaitUntil(
            [&] {
                return mBackend->LookupsDone() && mBackend->AllHeadersFetched() && mBackend->ActiveRequest() == 0 &&
                       !gSystemBuilder->IsBusy();
            },
            60000);
    }
    // Takes scene numbers from 0, so {0} stores the one shown as "Preset 1". All stores are
    // requested before the first wait, and each is done when its scene reports data.
    void StorePresets(std::initializer_list<int> scenes)
    {
        for (int scene : scenes)
            mBackend->SceneStoreAll(UWORD(scene));
        for (int scene : scenes)
            ASSERT_TRUE(WaitUntil([&] { return mBackend->Scene(scene)->hasData(); }, 60000));
    }
    /// Opens the popup on host as the Presets page does, and waits for its list.
    void Open(int host)
    {
        mForm->initialise();
        mForm->setHostScene(host);
        ASSERT_TRUE(IntermediateIdle());
    }
    // The lock is taken anew for each poll and released in between, so the other threads can go
    // on. The intermediate is fetched each time too, as there may be none yet.
    bool IntermediateIdle()
    {
        return WaitUntil(
            [&] {
                cPollLockGuard lock;
                cEmbeddedPatchRecallInt* intermediate = mForm->Intermediate();
                return intermediate && intermediate->ObjectsFound() && intermediate->IsIdle();
            },
            30000);
    }
    /// Sets the popup's controls: preset (1-based) and delay (1/256 s).
    void Choose(int preset, int delay)
    {
        // A store or loop check uses the values set last before it, so call this first. The preset
        // counts from 1 while host scenes count from 0: Choose(1, 0) targets host scene 0.
        static_cast<cQtSignalSlotContinuousControllerDriver*>(mForm->sceneNumberDriver())->SetNetworkValue(preset);
        static_cast<cQtSignalSlotContinuousControllerDriver*>(mForm->delayControlDriver())->SetNetworkValue(delay);
    }
    // The position of a row here is the index that deleteEmbeddedRecall takes.
    std::vector<sRow> Rows() const
    {
        std::vector<sRow> rows;
        auto* list = static_cast<cQmlObjectListModel<cEmbeddedRecallInfo>*>(mForm->embeddedRecalls());
        for (const cEmbeddedRecallInfo* row : list->toList())
            rows.push_back({row->unitName().toStdString(), row->sceneName().toStdString(), row->delayTime()});
        return rows;
    }
    // Compares the list only when the intermediate is idle, so a list still being fetched or an
    // add still waiting is not taken for the result.
    bool RowsBecome(const std::vector<sRow>& expected)
    {
        return WaitUntil([&] { return IntermediateIdle() && Rows() == expected; }, 30000);
    }
    // The spy is set up before the search starts, so a quick end is not missed. Returns the status
    // the signal carried, or -1 if none came in time.
    int Check(int host, const QString& unit)
    {
        QSignalSpy finished(mForm, &cEmbeddedRecallFormBackend::loopSearchFinished);
        EXPECT_TRUE(mForm->checkForLoops(host, unit));
        EXPECT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 30000));
        EXPECT_FALSE(mForm->loopSearchRunning());
        return finished.isEmpty() ? -1 : finished.at(0).at(0).toInt();
    }

    // Members are destroyed in reverse order, so the logger outlives the framework and can still
    // take what it reports while ending.
    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    cOfflineUnit mUnit;
    // Neither pointer is deleted directly: the backend goes through UnregisterAndDeleteLater in
    // TearDown, and the form was obtained from the backend.
    cSceneManagerBackend* mBackend = nullptr;
    cEmbeddedRecallFormBackend* mForm = nullptr;
};

TEST_P(EmbeddedRecallOffline, StoredRecallsAreListedInDataOrderAndRemovedByIndex)
{
    ASSERT_TRUE(Idle());
    StorePresets({0});
    Open(0);
    EXPECT_TRUE(Rows().empty());

    // The target is Preset 4 without delay. The row names the unit "Local Unit", not by the alias
    // passed to the store.
    Choose(4, 0);
    mForm->storeEmbeddedRecall(0, LOCAL_UNIT_ALIAS());
    ASSERT_TRUE(RowsBecome({{"Local Unit", "Preset 4", 0}}));
    EXPECT_TRUE(WaitUntil([&] { return mBackend->Scene(0)->hasEmbeddedRecall(); }, 20000));

    // Two stores at once: each adds its own settings (the second must not overwrite the first's
    // before the unit stored it).
    Choose(8, 512);
    mForm->storeEmbeddedRecall(0, LOCAL_UNIT_ALIAS());
    // 61440 / 256 is a delay of 240 s, and 500 is the highest preset number.
    Choose(500, 61440);
    mForm->storeEmbeddedRecall(0, QStringLiteral("Other Unit"));
    ASSERT_TRUE(RowsBecome(
        {{"Local Unit", "Preset 4", 0}, {"Local Unit", "Preset 8", 512}, {"Other Unit", "Preset 500", 61440}}));

    // Index 1 is the second row, "Preset 8". The rows behind it move up, so an index holds only
    // for the list as it stands.
    mForm->deleteEmbeddedRecall(0, 1);
    ASSERT_TRUE(RowsBecome({{"Local Unit", "Preset 4", 0}, {"Other Unit", "Preset 500", 61440}}));

    // "Custom" is stored as the address typed for it.
    mForm->setCustomIpAddress(QStringLiteral("10.0.0.9"));
    Choose(3, 256);
    mForm->storeEmbeddedRecall(0, CUSTOM_IP_ALIAS());
    ASSERT_TRUE(RowsBecome(
        {{"Local Unit", "Preset 4", 0}, {"Other Unit", "Preset 500", 61440}, {"10.0.0.9", "Preset 3", 256}}));

    // No row chosen: nothing goes to the unit.
    auto sent = Recorder();
    mForm->deleteEmbeddedRecall(0, -1);
    // Gives a message sent by mistake time to show up; checked at once, the empty list would prove
    // nothing.
    ASSERT_TRUE(vntest::LetPendingLand());
    EXPECT_TRUE(sent->WithMethod(CMD_REMOVE_EMBEDDED_SCENE_RECALL).empty());
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_P(EmbeddedRecallOffline, ALockedPresetRefusesTheRecallAndTheNextStoreStillWorks)
{
    ASSERT_TRUE(Idle());
    StorePresets({2});
    mBackend->SetLocked(2, true);
    // The store must not overtake the lock, or the unit would accept the recall and no refusal
    // would be seen.
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Scene(2)->locked(); }, 20000));
    Open(2);
    {
        vntest::cExpectErrorTraces refused("Failed to add object to scene");
        Choose(1, 0);
        mForm->storeEmbeddedRecall(2, LOCAL_UNIT_ALIAS());
        // Waits for the refusal itself, since an empty list alone could also mean that the add has
        // not been answered yet.
        ASSERT_TRUE(WaitUntil([&] { return refused.Seen() == 1; }, 20000));
        ASSERT_TRUE(IntermediateIdle());
    }
    EXPECT_TRUE(Rows().empty());

    // The refusal ended the wait: the next add's reply is taken for the next add.
    mBackend->SetLocked(2, false);
    ASSERT_TRUE(WaitUntil([&] { return !mBackend->Scene(2)->locked(); }, 20000));
    // The controls still stand at preset 1 and delay 0 from the refused try, which gives the row
    // expected below.
    mForm->storeEmbeddedRecall(2, LOCAL_UNIT_ALIAS());
    EXPECT_TRUE(RowsBecome({{"Local Unit", "Preset 1", 0}}));
}

TEST_P(EmbeddedRecallOffline, OnlyTheFiveHundredPresetsAreFetched)
{
    ASSERT_TRUE(Idle());
    Open(0);
    auto sent = Recorder();
    // Scenes run from 0 to 499, so 500 is the first one past the end. The form is asked here and
    // the intermediate directly below, so both must hold the bound.
    mForm->setHostScene(500);
    {
        cPollLockGuard lock;
        mForm->Intermediate()->ClearCurrentPatch(500);
    }
    ASSERT_TRUE(vntest::LetPendingLand());
    mForm->setHostScene(499);
    ASSERT_TRUE(IntermediateIdle());
    std::vector<int> fetched;
    // The payload is the scene number, high byte first: 1 and 243 give 1 * 256 + 243 = 499. Any
    // other size becomes -1 and fails the comparison.
    for (const vntest::sSeenMessage& message : sent->WithMethod(CMD_SCENE_DOWNLOAD))
        fetched.push_back(message.payload.size() == 2 ? message.payload[0] << 8 | message.payload[1] : -1);
    EXPECT_EQ(fetched, std::vector<int>{499});
}

// The try-out a new user makes on the Presets page, played through the backends it uses.
TEST_P(EmbeddedRecallOffline, APresetRecallsAnotherAfterItsDelayAndTheWayBackIsALoop)
{
    ASSERT_TRUE(Idle());
    StorePresets({0, 1});
    Open(0);
    EXPECT_EQ(mForm->unitNames(), (QStringList{QStringLiteral("This VDX"), QStringLiteral("Custom")}));
    Choose(2, 2 * 256);
    // Preset 1 would recall preset 2, which holds no recall, so the walk ends there.
    EXPECT_EQ(Check(0, LOCAL_UNIT_ALIAS()), LS_NO_LOOP);
    mForm->storeEmbeddedRecall(0, LOCAL_UNIT_ALIAS());
    ASSERT_TRUE(RowsBecome({{"Local Unit", "Preset 2", 512}}));

    mBackend->setTrackEmbeddedRecallsOption(true);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->trackEmbeddedRecallsOption(); }, 20000));
    mBackend->Scene(0)->recall();
    // The two-second delay leaves time to see scene 0 as the last recalled before the embedded
    // recall moves it on to 1.
    ASSERT_TRUE(WaitUntil([&] { return mBackend->lastSceneNumberRecalled() == 0; }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return mBackend->lastSceneNumberRecalled() == 1; }, 20000));

    // On preset 2, a recall of preset 1 would recall preset 2 again.
    mForm->setHostScene(1);
    ASSERT_TRUE(IntermediateIdle());
    Choose(1, 0);
    // The search starts from scene 1 with scene 0 as target. Scene 0 holds the recall of scene 1
    // stored above, which leads back to the origin.
    const int status = Check(1, LOCAL_UNIT_ALIAS());
    EXPECT_EQ(status, LS_LOOP_DETECTED);
    EXPECT_EQ(cEmbeddedRecallFormBackend::loopStatusText(status), QStringLiteral("Embedded Recall - Loop Detected"));
    // And the same preset at once, with no message.
    Choose(2, 0);
    EXPECT_EQ(Check(1, LOCAL_UNIT_ALIAS()), LS_LOOP_DETECTED);
}

TEST_P(EmbeddedRecallOffline, TheTargetPresetsNameComesFromItsHeader)
{
    ASSERT_TRUE(Idle());
    StorePresets({11});
    // The preset itself keeps the outer spaces; the popup is expected to show the name without
    // them.
    mBackend->SetSceneName(11, QStringLiteral("  Evening  "));
    ASSERT_TRUE(WaitUntil([&] { return mBackend->Scene(11)->name() == QStringLiteral("  Evening  "); }, 20000));
    // Without a getter the target is named by its number.
    Choose(12, 0);
    ASSERT_TRUE(WaitUntil([&] { return mForm->selectedSceneName() == QStringLiteral("Preset 12"); }));
    Open(0);
    // The target already stands at 12, so moving to 11 and back makes the last call a real change.
    Choose(11, 0);
    Choose(12, 0);
    EXPECT_TRUE(WaitUntil([&] { return mForm->selectedSceneName() == QStringLiteral("Evening"); }, 20000));
    // Every header fetch answered first: a late one would announce a name of its own.
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(vntest::LetPendingLand());
    QSignalSpy named(mForm, &cEmbeddedRecallFormBackend::selectedSceneNameChanged);
    // Sets the number already chosen, so the name stays "Evening" and no signal may follow.
    mForm->setTargetScene(12);
    ASSERT_TRUE(vntest::LetPendingLand());
    EXPECT_EQ(named.count(), 0) << "the name is announced only when it changes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmbeddedRecallOffline,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH));

// ---- The unit list ----

class EmbeddedRecallUnits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two families are searched for, so the finder also reports units which the popup has to
        // leave out.
        mFinder.StartFindingUnits(QStringLiteral("Orvel Find"));
        mFinder.StartFindingUnits(QStringLiteral("Lurnish Find"));
        // The global is set before the form is made and cleared only after the form is gone.
        gMultiUnitFinder = &mFinder;
        mForm = std::make_unique<cEmbeddedRecallFormBackend>(mUnit, nullptr);
    }
    void TearDown() override
    {
        mForm->DeleteNetObjects();
        mForm.reset();
        gMultiUnitFinder = nullptr;
    }
    void Announce(const QString& findString, const QString& name)
    {
        ASSERT_TRUE(mAnnouncer.SendTo(mFinder.GetDiscoveryPort(),
                                      cFindMe::MakeAnnouncement(findString, name, QStringLiteral("v1"))));
    }
    // Returns an empty unit if none of that name was found.
    sUnit Found(const QString& name)
    {
        for (const sUnit& unit : mFinder.GetFoundUnits())
            if (unit.mName == name)
                return unit;
        return sUnit();
    }

    vntest::cRunningFramework mFramework{false};
    cOfflineUnit mUnit;
    cMultiUnitFinder mFinder{0, nullptr};
    vntest::cLoopbackPeer mAnnouncer;
    std::unique_ptr<cEmbeddedRecallFormBackend> mForm;
};

TEST_F(EmbeddedRecallUnits, TheFamilysOtherUnitsAreOfferedAndALostChosenOneGoesBackToThisUnit)
{
    mForm->initialise();
    EXPECT_EQ(mForm->unitNames(), (QStringList{QStringLiteral("This VDX"), QStringLiteral("Custom")}));

    ASSERT_TRUE(mAnnouncer.IsBound());
    Announce(QStringLiteral("Lurnish Find"), QStringLiteral("Other Family"));
    Announce(QStringLiteral("Orvel Find"), QStringLiteral("Offline VDX"));
    Announce(QStringLiteral("Orvel Find"), QStringLiteral("Hall B"));
    // Waiting for all three shows that the two missing names were filtered out and not merely
    // late.
    ASSERT_TRUE(WaitUntil([&] { return mFinder.GetFoundUnits().size() == 3; }, 20000));
    const QStringList offered{QStringLiteral("This VDX"), QStringLiteral("Custom"), QStringLiteral("Hall B")};
    EXPECT_EQ(mForm->unitNames(), offered) << "as found";
    // Filling the list again must not add "Hall B" twice.
    mForm->PopulateUnitsCombo();
    EXPECT_EQ(mForm->unitNames(), offered) << "as the popup opens";

    std::string prefix;
    // Index 2 is "Hall B", behind the two fixed entries. The getter follows later, so its prefix
    // is waited for.
    mForm->newUnitSelected(2);
    ASSERT_TRUE(WaitUntil([&] { return mForm->GetterPrefix(prefix) && prefix == "Hall B/"; }));
    EXPECT_EQ(mForm->currentIndex(), 2);

    QSignalSpy index(mForm.get(), &cEmbeddedRecallFormBackend::currentIndexChanged);
    // Reports the loss directly instead of waiting for the finder to notice it. The choice falls
    // back to index 0, and the empty prefix below is that of this unit.
    mForm->UnitLost(Found(QStringLiteral("Hall B")));
    EXPECT_EQ(mForm->currentIndex(), 0);
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(mForm->unitNames(), (QStringList{QStringLiteral("This VDX"), QStringLiteral("Custom")}));
    ASSERT_TRUE(WaitUntil([&] { return mForm->GetterPrefix(prefix) && prefix.empty(); }));
}

TEST_F(EmbeddedRecallUnits, ACustomAddressThatDoesNotAnswerKeepsTheGetterAndSaysSo)
{
    mForm->initialise();
    sTcpPingSettings settings;
    settings.mPort = 9; // nothing listens on the discard port here
    settings.mTimeLimitMs = 2000;
    mForm->SetAddressTestSettings(settings);
    mForm->setCustomIpAddress(QStringLiteral("  127.0.0.1 "));
    EXPECT_EQ(mForm->customIpAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(mForm->customAddressIsThisUnit());
    // Index 1 is "Custom". The address is tested before the getter is changed, so a failure leaves
    // the old getter in place.
    mForm->newUnitSelected(1);
    ASSERT_TRUE(WaitUntil([&] { return !mUnit.mDialogs.isEmpty(); }, 20000));
    EXPECT_EQ(mUnit.mDialogs, QStringList{QStringLiteral("Unable to contact unit")});
    std::string prefix;
    EXPECT_TRUE(mForm->GetterPrefix(prefix));
    EXPECT_EQ(prefix, "") << "the getter of the unit chosen before stays";

    // The loop check of such an address warns rather than waiting on the GUI thread.
    QSignalSpy finished(mForm.get(), &cEmbeddedRecallFormBackend::loopSearchFinished);
    // True means only that the search was started; its result arrives later through the signal.
    EXPECT_TRUE(mForm->checkForLoops(0, CUSTOM_IP_ALIAS()));
    EXPECT_TRUE(mForm->loopSearchRunning());
    EXPECT_FALSE(mForm->checkForLoops(0, CUSTOM_IP_ALIAS())) << "one search at a time";
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 20000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), LS_WARNING);
}

} // namespace
} // namespace EmbeddedRecallOfflineTest
