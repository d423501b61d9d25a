// The editor's controller slots and the mirror of a slot's settings, over the offline unit's own
// "IP Controller Holder" and managers in this process: the slots and links of each unit size, an
// assignment, an unassignment, a reassignment accepted and declined and names in use across
// models, the device grids, the 466 links of RQD slot 3 and their exact removal, the setting
// messages both ways (the Paging rules, the refusals), and the unit's payloads as outside input
// (short ones reported and ignored, thousands of mutated ones survived).
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/ExternalControl/CopyPasteSeekObject.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelBrightness.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/SystemManager/IPController/IPCTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace IPCControllersTest {
namespace {

namespace N = nSystemManagerControllers;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cSendRecorder;
using tBytes = std::vector<UBYTE>;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

/// The offline unit as the editor's objects see it: its type, and a finder the test feeds.
class cControllersUnit : public vntest::cStubConnectedUnit
{
public:
    int ConnectedUnitType() const override { return mType; }
    cMultiUnitFinder* UnitFinder() const override { return mFinder; }
    int mType = 1;
    cMultiUnitFinder* mFinder = nullptr;
};

cSoftControlSetting Mute(UBYTE input)
{
    cSoftControlSetting setting;
    setting.mFunction = cSoftControlSetting::IP_MUTE;
    setting.mData.mMute = {input, 0, cSoftControlSetting::MUTE_TOGGLE, false};
    return setting;
}

cSoftControlSetting Paging(UBYTE input)
{
    cSoftControlSetting setting;
    setting.mFunction = cSoftControlSetting::PAGING;
    setting.mData.mPaging.mInputChannel = input;
    for (bool& zone : setting.mData.mPaging.mZones)
        zone = false;
    setting.mData.mPaging.mZones[2] = true;
    return setting;
}

cSoftControlSetting Recall(UWORD scene)
{
    cSoftControlSetting setting;
    setting.mFunction = cSoftControlSetting::PRESET_RECALL;
    setting.mData.mSceneRecall = scene;
    return setting;
}

tBytes Packed(const cSoftControlSetting& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

struct sSize
{
    const char* mLabel;
    nVDXUnitType::eVDXUnitType mType;
    int mUnitType;
    int mSlots[5]; // RQC, RQD, RQA, RQB, GPIO
};

const sSize k64{"64", nVDXUnitType::VDX_L_ORVEL, 1, {16, 16, 64, 16, 8}};
const sSize k32{"32", nVDXUnitType::VDX_M_PEMBLE, 2, {8, 8, 32, 8, 8}};
const sSize k16{"16", nVDXUnitType::VDX_T_TAVISH, 3, {2, 2, 8, 2, 8}};

class Controllers : public ::testing::Test
{
protected:
    void Make(const sSize& size)
    {
        mRoot = vntest::BuildOfflineUnit(size.mType, true);
        cFrameworkScope::PollAll();
        mHolder = mRoot->AudioCore()->GetIPControllerHolder();
        ASSERT_NE(mHolder, nullptr);
        mUnit.mType = size.mUnitType;
        mUnit.mFinder = &mFinder;
        {
            cPollLockGuard lock;
            mHub = new cIPCStatusHub(mUnit, nullptr);
        }
        Settle();
    }
    void TearDown() override
    {
        if (mHub)
            mHub->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mClient.reset();
        mProbe.reset();
        mRoot.reset();
    }
    static bool BuilderIdle() { return vntest::SystemBuilderIdle(); }
    /// Delivers messages and queued signals until the builder has made every link.
    static void Settle() { vntest::SettleIPCFramework(); }
    static cNetObject* Object(const char* name) { return gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name)); }
    /// The unit object's parameters that have a subscriber.
    static int LinkedParameters(const char* name)
    {
        cPollLockGuard lock;
        cNetObject* object = Object(name);
        int linked = 0;
        for (UWORD p = 0; object && p < object->GetNumberOfParameters(); ++p)
            linked += object->HasSubscribers(UWORD(PARAMETER_BASE + p)) ? 1 : 0;
        return linked;
    }
    /// A message from the unit to the object, delivered as the Syscall thread would.
    static void Deliver(cNetObject& object, UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        message.SetMethod(method);
        {
            cPollLockGuard lock;
            object.EntrypointMessage(message);
        }
        QCoreApplication::processEvents();
    }
    std::string Target(int slot) const
    {
        cPollLockGuard lock;
        return mHolder->GetManager(slot)->GetTargetHostName();
    }
    void Found(const char* find, const QString& name)
    {
        mFinder.StartFindingUnits(QString::fromLatin1(find));
        mFinder.UnitSeen(sUnit{QHostAddress(QStringLiteral("10.1.0.1")), name, QString::fromLatin1(find), "1"});
    }
    cIPCStatusManager* Status(int model, int index) const { return mHub->Status(model, index); }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    cIPCtlrManagerHolderBase* mHolder = nullptr;
    cControllersUnit mUnit;
    cMultiUnitFinder mFinder{0, nullptr};
    cIPCStatusHub* mHub = nullptr;
    std::unique_ptr<vntest::cUnitStandIn> mClient;
    std::unique_ptr<vntest::cUnitStandIn> mProbe;
};

// ---- The status hub ----

// Each size has its slots, and only its existing slots are linked to the holder (status one way,
// target both ways); the brightness hub is linked to the unit's front-panel brightness on the
// 32/16-channel units and untargeted on the 64-channel unit, which has none; a status for a slot the size
// lacks is ignored, a short one reported and ignored.
TEST_F(Controllers, SlotsAndLinksOfEachUnitSize)
{
    for (const sSize* size : {&k16, &k32, &k64}) {
        SCOPED_TRACE(size->mLabel);
        if (mHub) {
            TearDown();
            mHub = nullptr;
        }
        ASSERT_NO_FATAL_FAILURE(Make(*size));
        const int holderSlots[5] = {16, 16, 64, 16, 8};
        for (int model = 0; model < 5; ++model) {
            ASSERT_EQ(mHub->SlotCount(model), size->mSlots[model]);
            ASSERT_EQ(mHub->List(model)->Count(), size->mSlots[model]);
            cPollLockGuard lock;
            for (int index = 0; index < holderSlots[model]; ++index) {
                const int slot = cIPCStatusHub::HolderSlot(model, index);
                const bool exists = index < size->mSlots[model];
                EXPECT_EQ(mHolder->HasSubscribers(UWORD(4216 + slot)), exists) << model << " " << index;
                EXPECT_EQ(mHolder->HasSubscribers(UWORD(4096 + slot)), exists) << model << " " << index;
                EXPECT_EQ(mHub->HasSubscribers(UWORD(4217 + slot)), exists) << "the target goes back";
            }
        }
        {
            cPollLockGuard lock;
            EXPECT_TRUE(mHolder->HasSubscribers(4336));
            EXPECT_EQ(mHub->connectionsInhibited(), mHolder->IsInhibited()) << "synchronised";
        }
        if (size->mUnitType == 1) {
            EXPECT_EQ(LinkedParameters("Unit Front Panel Brightness"), 0) << "the 64-channel unit has none";
        } else {
            EXPECT_EQ(LinkedParameters("Unit Front Panel Brightness"), 7) << "the six levels and auto-dim";
            // The page's Auto Dim reaches the unit.
            mHub->frontPanelAutoDim()->setValue(true);
            Settle();
            cPollLockGuard lock;
            auto* brightness = dynamic_cast<cFrontPanelBrightness*>(Object("Unit Front Panel Brightness"));
            ASSERT_NE(brightness, nullptr);
            EXPECT_TRUE(brightness->IsAutoDimOn());
        }
        EXPECT_NE(mHub->frontPanelScreenBrightness(), nullptr);
        EXPECT_NE(mHub->frontPanelAutoDim(), nullptr);
        EXPECT_EQ(Status(0, 0)->unitState(), 0);
        EXPECT_FALSE(Status(0, 0)->unitAssigned());

        // RQC slot 1's status (method 4098) arrives on the GUI thread, once the event loop runs.
        QSignalSpy state(Status(0, 1), &cIPCStatusManager::unitStateChanged);
        Deliver(*mHub, 4098, {3, 1});
        EXPECT_EQ(state.count(), 1);
        EXPECT_TRUE(Status(0, 1)->unitConnected());
        EXPECT_TRUE(Status(0, 1)->unitError());
        Deliver(*mHub, 4098, {3, 1});
        EXPECT_EQ(state.count(), 1) << "an equal status signals nothing";
        {
            // The unit's payloads are outside input: a status needs its two bytes.
            cExpectErrorTraces reported("status of 1 bytes");
            Deliver(*mHub, 4098, {0});
        }
        EXPECT_EQ(Status(0, 1)->unitState(), 3) << "unchanged";
        // RQC slot 5 (4102) exists only on the larger units.
        Deliver(*mHub, 4102, {2, 0});
        if (size->mSlots[0] > 5)
            EXPECT_EQ(Status(0, 5)->unitState(), 2);
        else
            EXPECT_EQ(Status(0, 5), nullptr);
    }
}

// An address typed for RQC slot 1 reaches the holder; "Unassigned" sends one NUL and clears the
// slot, here and at the unit; the inhibit switch reaches the holder and comes back.
TEST_F(Controllers, AssignUnassignAndInhibit)
{
    ASSERT_NO_FATAL_FAILURE(Make(k32));
    mHub->ipcManagerSelectionChanged(N::RQ_C_TYPE, 0);
    mHub->setDevice(QStringLiteral("10.0.0.7"));
    EXPECT_EQ(Status(0, 0)->unitName(), QStringLiteral("10.0.0.7")) << "at once";
    EXPECT_TRUE(Status(0, 0)->unitAssigned());
    Settle();
    EXPECT_EQ(Target(0), "10.0.0.7");
    EXPECT_EQ(mHub->ipcAvailableDevices(), (QStringList{"10.0.0.7", "<unassigned>"}));

    cSendRecorder sent;
    mHub->gridItemChosen(0, -1, -1);
    EXPECT_FALSE(Status(0, 0)->unitAssigned());
    EXPECT_TRUE(Status(0, 0)->unitName().isEmpty());
    Settle();
    EXPECT_EQ(Target(0), "");
    bool nul = false;
    for (const vntest::sSeenMessage& message : sent.WithMethod(4217))
        nul = nul || message.payload == tBytes{0};
    EXPECT_TRUE(nul) << "an empty name is one NUL";

    // "<unassigned>" unassigns as the empty name does.
    mHub->setDevice(QStringLiteral("Panel"));
    Settle();
    EXPECT_EQ(Target(0), "Panel");
    mHub->setDevice(QStringLiteral("<unassigned>"));
    Settle();
    EXPECT_EQ(Target(0), "");

    const bool inhibited = mHub->connectionsInhibited();
    mHub->setConnectionsInhibited(!inhibited);
    Settle();
    {
        cPollLockGuard lock;
        EXPECT_EQ(mHolder->IsInhibited(), !inhibited);
    }
}

// A name another slot of the model holds asks first: declined, nothing changes; accepted, the
// other slot is emptied and the name moves. Names are in use only in other positions than the
// selected one, in any model.
TEST_F(Controllers, ReassignmentAndNamesInUse)
{
    ASSERT_NO_FATAL_FAILURE(Make(k32));
    Found("RQ A Find", QStringLiteral("Panel-B"));
    Found("RQ A Find", QStringLiteral("Panel-A"));
    mHub->ipcManagerSelectionChanged(N::RQ_A_TYPE, 4);
    mHub->setDevice(QStringLiteral("Panel-A"));
    mHub->ipcManagerSelectionChanged(N::RQ_A_TYPE, 2);
    Settle();
    ASSERT_EQ(Target(32 + 4), "Panel-A");

    std::unique_ptr<cGridSelectionTabsBackend> grid(mHub->createIpcAvailableDevicesGrid());
    ASSERT_EQ(mHub->Devices().size(), 2);
    EXPECT_EQ(mHub->Devices()[0].mName, QStringLiteral("Panel-A")) << "sorted";
    QSignalSpy asked(mHub, &cIPCStatusHub::ipcAlreadyConnected);
    mHub->gridItemChosen(0, 0, 0);
    EXPECT_EQ(asked.count(), 1);
    mHub->reassignIPControllerAccepted(false);
    Settle();
    EXPECT_EQ(Target(32 + 4), "Panel-A");
    EXPECT_EQ(Target(32 + 2), "");
    mHub->gridItemChosen(0, 0, 0);
    EXPECT_EQ(asked.count(), 2);
    mHub->reassignIPControllerAccepted(true);
    Settle();
    EXPECT_EQ(Target(32 + 4), "");
    EXPECT_EQ(Target(32 + 2), "Panel-A");
    EXPECT_FALSE(Status(2, 4)->unitAssigned());
    // A choice beyond the list is ignored.
    mHub->gridItemChosen(0, 2, 0);
    EXPECT_EQ(Status(2, 2)->unitName(), QStringLiteral("Panel-A"));
    // The current name first, then "<unassigned>", then the finder's other devices.
    EXPECT_EQ(mHub->ipcAvailableDevices(), (QStringList{"Panel-A", "<unassigned>", "Panel-B"}));

    // With RQA slot 3 selected, RQC slot 3's name is not in use (same position), slot 2's is.
    mHub->ipcManagerSelectionChanged(N::RQ_C_TYPE, 3);
    mHub->setDevice(QStringLiteral("Same-Pos"));
    mHub->ipcManagerSelectionChanged(N::RQ_C_TYPE, 2);
    mHub->setDevice(QStringLiteral("Other-Pos"));
    mHub->ipcManagerSelectionChanged(N::RQ_A_TYPE, 3);
    EXPECT_FALSE(mHub->isIPControllerNameCurrentlyInUse(QStringLiteral("Same-Pos")));
    EXPECT_TRUE(mHub->isIPControllerNameCurrentlyInUse(QStringLiteral("Other-Pos")));
    EXPECT_TRUE(mHub->isIPControllerNameCurrentlyInUse(QStringLiteral("Panel-A")));

    // A device of another model changes the list but asks no open grid to refresh.
    QSignalSpy list(mHub, &cIPCStatusHub::updateIPCUnitListSignal);
    QSignalSpy devices(mHub, &cIPCStatusHub::ipcAvailableDevicesChanged);
    Found("RQ D Find", QStringLiteral("Desk"));
    EXPECT_EQ(list.count(), 0);
    EXPECT_GE(devices.count(), 1);
    Found("RQ A Find", QStringLiteral("Panel-C"));
    EXPECT_EQ(list.count(), 1);
}

// The grid's columns by the number of devices, its pages of 64, the page a current device opens
// on, and the empty page's text.
TEST_F(Controllers, DeviceGrids)
{
    ASSERT_NO_FATAL_FAILURE(Make(k16));
    struct sCase
    {
        int mDevices;
        int mColumns;
        int mPages;
    };
    mHub->ipcManagerSelectionChanged(N::RQ_A_TYPE, 0);
    int found = 0;
    for (const sCase& c :
         {sCase{16, 4, 1}, sCase{17, 6, 1}, sCase{36, 6, 1}, sCase{37, 8, 1}, sCase{64, 8, 1}, sCase{65, 8, 2}}) {
        SCOPED_TRACE(c.mDevices);
        for (; found < c.mDevices; ++found)
            Found("RQ A Find", QStringLiteral("Dev%1").arg(found, 3, 10, QLatin1Char('0')));
        std::unique_ptr<cGridSelectionTabsBackend> grid(mHub->createIpcAvailableDevicesGrid());
        EXPECT_EQ(grid->title(), QStringLiteral("Select Device to Assign"));
        EXPECT_EQ(grid->topLevelChoice(), QStringLiteral("Unassigned"));
        EXPECT_TRUE(grid->topLevelChoiceActive());
        EXPECT_EQ(grid->topLevelChoiceParam1(), -1);
        const QList<cGridSelectionBackend*> pages = grid->Grids();
        ASSERT_EQ(pages.size(), c.mPages);
        for (int p = 0; p < c.mPages; ++p) {
            EXPECT_EQ(pages[p]->title(), QString::number(p + 1));
            EXPECT_EQ(pages[p]->columns(), c.mColumns);
            EXPECT_EQ(pages[p]->itemWidth(), 100);
            EXPECT_EQ(pages[p]->itemHeight(), 40);
        }
        EXPECT_EQ(pages[0]->Items().size(), std::min(64, c.mDevices));
    }
    // The device at position 64 assigned: the grid opens on page 2 with it highlighted.
    mHub->setDevice(QStringLiteral("Dev064"));
    std::unique_ptr<cGridSelectionTabsBackend> grid(mHub->createIpcAvailableDevicesGrid());
    EXPECT_EQ(grid->initialTab(), 1);
    EXPECT_FALSE(grid->topLevelChoiceActive());
    ASSERT_EQ(grid->Grids()[1]->Items().size(), 1);
    EXPECT_TRUE(grid->Grids()[1]->Items()[0]->highlighted());
    EXPECT_FALSE(grid->Grids()[0]->Items()[0]->highlighted());

    // No GPIO remote found: one page with the model's text.
    mHub->ipcManagerSelectionChanged(N::IP_GPIO_TYPE, 0);
    std::unique_ptr<cGridSelectionTabsBackend> empty(mHub->createIpcAvailableDevicesGrid());
    ASSERT_EQ(empty->Grids().size(), 1);
    EXPECT_EQ(empty->Grids()[0]->emptyInfoString(), QStringLiteral("No GPIO devices found"));
    EXPECT_TRUE(empty->topLevelChoiceActive());
}

// ---- The unit manager ----

// RQD slot 3 links its 466 parameters of "RQD Manager 04"; a write on the unit arrives; selecting
// RQC slot 1 removes exactly those links, so a later write there no longer arrives.
TEST_F(Controllers, SelectionLinksAndUnlinksTheSlotsManager)
{
    ASSERT_NO_FATAL_FAILURE(Make(k64));
    cIPCUnitManager* manager = mHub->selectedUnitManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(LinkedParameters("RQC Manager 01"), 4 + 6 * 19 * 3 + 6 * 12);
    EXPECT_NE(manager->CopyPaste(), nullptr);
    EXPECT_NE(manager->brightnessDriver(), nullptr);
    const int before = LinkedParameters("RQD Manager 04");

    mHub->ipcManagerSelectionChanged(N::RQ_D_TYPE, 3);
    Settle();
    EXPECT_EQ(manager->totalLayers(), 6);
    EXPECT_EQ(manager->numberOfVisibleStrips(), 8);
    EXPECT_EQ(LinkedParameters("RQD Manager 04") - before, 466);
    EXPECT_EQ(LinkedParameters("RQC Manager 01"), 0) << "the old slot's links are gone";

    // Another client writes layer 1 key 2's press on the unit: it reaches the editor.
    const UWORD unitPress = UWORD(4174 + 23 + 2);
    vntest::SendAsAnotherClient(mClient, "Another Editor", "RQD Manager 04", unitPress, Packed(Mute(9)));
    Settle();
    EXPECT_TRUE(manager->GetSoftSwitchSetting(1, 2, true) == Mute(9));

    mHub->ipcManagerSelectionChanged(N::RQ_C_TYPE, 0);
    Settle();
    EXPECT_EQ(LinkedParameters("RQD Manager 04"), before) << "exactly the selection's links removed";
    vntest::SendAsAnotherClient(mClient, "Another Editor", "RQD Manager 04", unitPress, Packed(Mute(11)));
    Settle();
    EXPECT_TRUE(manager->GetSoftSwitchSetting(1, 2, true) == cSoftControlSetting()) << "no longer arrives";
    EXPECT_EQ(manager->brightnessDriver() != nullptr, true);
    mHub->ipcManagerSelectionChanged(N::IP_GPIO_TYPE, 0);
    EXPECT_EQ(manager->brightnessDriver(), nullptr);
}

// ---- The unit's front panel ----

// FRONT_PANEL on the editor's "SM Internal GPIO Manager" links "Unit Front Panel" (n keys: press
// 4101+k <-> 4117+k, release 4109+k <-> 4125+k, LED 4117+k <-> 4133+k, nothing else) and mirrors
// its settings; key 1's press written as Preset Recall 1 reaches the unit and is read back after
// the offline unit restarts; a unit-side change reaches the editor. The 64-channel unit has no
// panel: nothing is linked and the page offers no front panel.
TEST_F(Controllers, FrontPanelOfTheUnitsThatHaveOne)
{
    struct sCase
    {
        const sSize* mSize;
        int mKeys;
    };
    for (const sCase& c : {sCase{&k32, 8}, sCase{&k16, 4}, sCase{&k64, 0}}) {
        SCOPED_TRACE(c.mSize->mLabel);
        if (mHub) {
            TearDown();
            mHub = nullptr;
        }
        ASSERT_NO_FATAL_FAILURE(Make(*c.mSize));
        const auto makeManager = [&] {
            cPollLockGuard lock;
            return new cIPCUnitManager(mUnit, cIPCUnitManager::kInternalGPIOName, N::INTERNAL_GPIO_TYPE);
        };
        // The page opens on the unit's GPIO; its first values arrive before the user picks another.
        cIPCUnitManager* manager = makeManager();
        Settle();
        EXPECT_EQ(manager->hasFrontPanel(), c.mKeys > 0);
        const int before = LinkedParameters(cFrontPanel::kName);
        manager->selectSlot(N::FRONT_PANEL_TYPE, 0);
        Settle();
        EXPECT_EQ(manager->totalLayers(), 1);
        EXPECT_EQ(manager->numberOfVisibleStrips(), c.mKeys);
        EXPECT_TRUE(BuilderIdle()) << "no link is left waiting on a missing object";
        if (c.mKeys == 0) {
            EXPECT_EQ(Object(cFrontPanel::kName), nullptr);
            EXPECT_EQ(LinkedParameters(cFrontPanel::kName), 0);
            manager->UnregisterAndDeleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        EXPECT_EQ(LinkedParameters(cFrontPanel::kName) - before, 3 * c.mKeys);
        {
            cPollLockGuard lock;
            cNetObject* front = Object(cFrontPanel::kName);
            ASSERT_NE(front, nullptr);
            for (int k = 0; k < c.mKeys; ++k) {
                for (UWORD unitBase : {UWORD(4117), UWORD(4125), UWORD(4133)})
                    EXPECT_TRUE(front->HasSubscribers(UWORD(unitBase + k))) << unitBase << " " << k;
            }
            EXPECT_FALSE(front->HasSubscribers(UWORD(4117 + 3 * c.mKeys))) << "nothing past the LEDs";
        }

        // Key 1's press from the editor reaches the unit's panel.
        manager->SetSoftSwitchSetting(0, 1, true, Recall(1));
        Settle();
        {
            cPollLockGuard lock;
            const cFrontPanel& front = *static_cast<cZRBoxPemble&>(*mRoot).FrontPanel();
            EXPECT_TRUE(front.GetSetting(cFrontPanel::PRESS, 1) == Recall(1));
        }
        // A change on the unit (another client writing its LED setting) reaches the editor.
        vntest::SendAsAnotherClient(mClient, "Another Editor", cFrontPanel::kName, UWORD(4133 + c.mKeys - 1),
                                    Packed(Mute(2)));
        Settle();
        EXPECT_TRUE(manager->GetSoftLEDSetting(0, c.mKeys - 1) == Mute(2));

        // The offline unit restarts: a new manager reads the kept press back.
        manager->UnregisterAndDeleteLater();
        mHub->UnregisterAndDeleteLater();
        mHub = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mClient.reset();
            mRoot.reset();
        }
        mRoot = vntest::BuildOfflineUnit(c.mSize->mType, false);
        cFrameworkScope::PollAll();
        manager = makeManager();
        Settle();
        manager->selectSlot(N::FRONT_PANEL_TYPE, 0);
        Settle();
        EXPECT_TRUE(manager->GetSoftSwitchSetting(0, 1, true) == Recall(1));
        EXPECT_TRUE(manager->GetSoftLEDSetting(0, c.mKeys - 1) == Mute(2));
        manager->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mRoot.reset();
    }
}

// A press message 4101 + 2 × 19 + 5 is layer 2 key 5; a Paging press sends three settings to the
// unit; on a GPIO remote replacing a Paging input clears its output; an equal setting sends
// nothing but signals; a key or layer beyond the counts is refused with its report.
TEST_F(Controllers, SettingMessagesAndTheirRules)
{
    ASSERT_NO_FATAL_FAILURE(Make(k16));
    cIPCUnitManager& manager = *mHub->selectedUnitManager();
    QSignalSpy changed(&manager, &cIPCUnitManager::switchSettingChanged);
    Deliver(manager, UWORD(4101 + 2 * 19 + 5), Packed(Mute(4)));
    EXPECT_TRUE(manager.GetSoftSwitchSetting(2, 5, true) == Mute(4));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{2, 5, 0}));

    // Paging on key 3: the press, an Unused release and the same Paging as the key's LED.
    manager.NewSwitchSetting(0, 3, false, Mute(1));
    manager.SetSoftSwitchSetting(0, 3, true, Paging(6));
    Settle();
    {
        cPollLockGuard lock;
        cIPCtlrManager& unit = *mHolder->GetWallPanelManager(0);
        EXPECT_TRUE(unit.GetPressSetting(0, 3) == Paging(6));
        EXPECT_TRUE(unit.GetReleaseSetting(0, 3) == cSoftControlSetting());
        EXPECT_TRUE(unit.GetLEDSetting(0, 3) == Paging(6));
    }

    // An equal setting: nothing sent, the change still signalled.
    cSendRecorder sent;
    changed.clear();
    manager.SetSoftSwitchSetting(0, 7, true, cSoftControlSetting());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.WithMethod(UWORD(4101 + 7)).empty());
    EXPECT_EQ(changed.count(), 1);
    {
        cExpectErrorTraces refused("Soft switch index 19 greater than total number of soft switches 19");
        manager.SetSoftSwitchSetting(0, 19, true, Mute(1));
    }
    {
        // The layer comes from the page or a copy; one beyond the tables is refused.
        cExpectErrorTraces refused("LayerIndex 6 out of bounds");
        manager.SetSoftSwitchSetting(6, 0, true, Mute(1));
    }
    EXPECT_TRUE(sent.Messages().empty()) << "refusals send nothing";

    // A GPIO remote: an input's Paging replaced by a mute clears the output of the same number.
    mHub->ipcManagerSelectionChanged(N::IP_GPIO_TYPE, 0);
    Settle();
    manager.SetSoftSwitchSetting(0, 2, true, Paging(1));
    Settle();
    EXPECT_TRUE(manager.GetSoftLEDSetting(0, 2) == Paging(1));
    manager.SetSoftSwitchSetting(0, 2, true, Mute(3));
    Settle();
    EXPECT_TRUE(manager.GetSoftLEDSetting(0, 2) == cSoftControlSetting());
}

// The unit's payloads are outside input: a short network record, a name without its NUL, a
// setting record cut short, a layer past the tables: reported, ignored, the tables unchanged.
TEST_F(Controllers, UnitPayloadsAreCheckedAndMutationsSurvived)
{
    ASSERT_NO_FATAL_FAILURE(Make(k16));
    cIPCUnitManager& manager = *mHub->selectedUnitManager();
    const QString address = manager.assignedUnitIPAddress();
    {
        cExpectErrorTraces reported("Network settings of 13 bytes");
        Deliver(manager, 4097, tBytes(13, 1));
    }
    EXPECT_EQ(manager.assignedUnitIPAddress(), address) << "unchanged";
    Deliver(manager, 4097, {1, 10, 0, 0, 7, 255, 255, 255, 0, 10, 0, 0, 1, 0});
    EXPECT_EQ(manager.assignedUnitIPAddress(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(manager.assignedUnitSubnet(), QStringLiteral("255.255.255.0"));
    EXPECT_TRUE(manager.assignedUnitDHCPEnabled());
    Deliver(manager, 4096, {'D', 'e', 's', 'k'});
    EXPECT_EQ(manager.assignedUnitName(), QStringLiteral("Desk")) << "a name without NUL ends at the payload";

    manager.NewSwitchSetting(0, 1, true, Mute(2));
    tBytes cut = Packed(Mute(5));
    cut.resize(cut.size() - 1);
    {
        cExpectErrorTraces reported("needs 6 bytes, the message holds 5|unreadable", 2);
        Deliver(manager, UWORD(4101 + 1), cut);
    }
    EXPECT_TRUE(manager.GetSoftSwitchSetting(0, 1, true) == Mute(2)) << "a record cut short changes nothing";

    // Thousands of mutated payloads over every range of both objects: reported or taken, never a
    // crash or a read past the payload (AddressSanitizer).
    std::mt19937 random(1234);
    const tBytes base = Packed(Paging(3));
    cExpectErrorTraces any;
    for (int i = 0; i < 4000; ++i) {
        tBytes payload = base;
        payload.resize(random() % (base.size() + 4));
        for (int m = 0; m < 3 && !payload.empty(); ++m)
            payload[random() % payload.size()] = UBYTE(random());
        const UWORD method = UWORD(4096 + random() % 470);
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        message.SetMethod(method);
        cPollLockGuard lock;
        (i % 2 ? static_cast<cNetObject&>(manager) : static_cast<cNetObject&>(*mHub)).EntrypointMessage(message);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(mHub->List(0)->Count(), 2);
    EXPECT_EQ(manager.totalLayers(), 6);
}

// The unit's setting messages land on the Syscall thread while the page reads and writes the same
// tables on its own: every access takes the manager's mutex (ThreadSanitizer watches), and the
// reader only ever sees whole settings.
TEST_F(Controllers, TablesAreSharedSafelyWithTheUnitsThread)
{
    ASSERT_NO_FATAL_FAILURE(Make(k16));
    cIPCUnitManager& manager = *mHub->selectedUnitManager();
    const tBytes first = Packed(Mute(1));
    const tBytes second = Packed(Paging(2));
    std::atomic<bool> stop{false};
    vntest::cTakeTurns turns;
    std::thread unit([&] {
        for (int i = 0; i < 2000; ++i) {
            if (i % 100 == 0)
                turns.BeforeBatch(i / 100);
            cVNNetMessage message;
            const tBytes& payload = i % 2 ? first : second;
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
            message.SetMethod(UWORD(4101 + 19 + 4)); // layer 1, key 4
            cPollLockGuard lock;
            manager.EntrypointMessage(message);
        }
        stop = true;
    });
    while (!stop) {
        const cSoftControlSetting setting = manager.GetSoftSwitchSetting(1, 4, true);
        EXPECT_TRUE(setting == cSoftControlSetting() || setting == Mute(1) || setting == Paging(2));
        cSoftControlSetting copy;
        EXPECT_TRUE(manager.CopySoftSwitchSetting(1, 4, true, copy));
        manager.NewLEDSetting(1, 4, Mute(3));
        turns.RoundRead();
    }
    unit.join();
    EXPECT_TRUE(manager.GetSoftSwitchSetting(1, 4, true) == Mute(1)) << "the last message's";
    QCoreApplication::processEvents();
}

// The controller's name leaves cut to 16 characters while the editor keeps all of it.
TEST_F(Controllers, ARenameSendsSixteenCharacters)
{
    ASSERT_NO_FATAL_FAILURE(Make(k16));
    cIPCUnitManager& manager = *mHub->selectedUnitManager();
    {
        cPollLockGuard lock;
        mProbe = std::make_unique<vntest::cUnitStandIn>("IPC Name Probe", 4);
    }
    QueueParameterLink(cIPCStatusHub::kUnitManagerName, 4096, "IPC Name Probe", 4096, false, false);
    Settle();
    manager.updateUnitName(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(manager.assignedUnitName().size(), 20);
    {
        // The offline unit's slot has no controller to rename.
        cExpectErrorTraces refused("SetUnitName when not connected");
        Settle();
    }
    ASSERT_FALSE(mProbe->Received().empty());
    tBytes expected(16, 0);
    for (int i = 0; i < 16; ++i)
        expected[size_t(i)] = UBYTE('A' + i);
    expected.push_back(0);
    EXPECT_EQ(mProbe->Received().back().mPayload, expected);
}

} // namespace
} // namespace IPCControllersTest
