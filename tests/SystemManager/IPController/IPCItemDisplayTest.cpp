// What the setup area writes on every control, the rotary being configured and the slot copy,
// over the offline unit's own controller managers in this process: the description texts (a
// table of settings, then the surface's keys as the unit reports them), the position mapping,
// which layer a change rewrites, the rotary backend's loading, function changes, preset window
// and popups, its hand-over to the unit, the copy grids and a copy between real slots, and the
// texts refreshed while the unit's thread writes the tables.
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCItemDisplay.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SystemBuilder.h"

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
#include <string>
#include <thread>
#include <vector>

namespace IPCItemDisplayTest {
namespace {

namespace N = nSystemManagerControllers;
using S = cSoftControlSetting;
using C = cIPCtlrContinuousControllerSetting;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cSendRecorder;
using tBytes = std::vector<UBYTE>;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

class cSizedUnit : public vntest::cStubConnectedUnit
{
public:
    int ConnectedUnitType() const override { return mType; }
    int mType = 1;
};

S Mute(S::eSoftControlFunction code, UBYTE channel, UBYTE second = 0, S::eMuteType type = S::MUTE_TOGGLE)
{
    S setting;
    setting.mFunction = code;
    setting.mData.mMute = {channel, second, type, false};
    return setting;
}

S Level(S::eSoftControlFunction code, UBYTE channel, UBYTE second = 0)
{
    S setting;
    setting.mFunction = code;
    setting.mData.mLevel = {channel, second, 0x8A00, 0x4400, false};
    return setting;
}

S Of(S::eSoftControlFunction code)
{
    S setting;
    setting.mFunction = code;
    return setting;
}

S Paging(UBYTE input, std::initializer_list<int> zones)
{
    S setting = Of(S::PAGING);
    setting.mData.mPaging.mInputChannel = input;
    for (int zone : zones)
        setting.mData.mPaging.mZones[zone] = true;
    return setting;
}

tBytes Packed(const S& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

tBytes Packed(const C& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

class ItemDisplays : public ::testing::Test
{
protected:
    void Make(nVDXUnitType::eVDXUnitType type, int unitType)
    {
        mRoot = vntest::BuildOfflineUnit(type, true);
        cFrameworkScope::PollAll();
        mHolder = mRoot->AudioCore()->GetIPControllerHolder();
        ASSERT_NE(mHolder, nullptr);
        mUnit.mType = unitType;
        {
            cPollLockGuard lock;
            mHub = new cIPCStatusHub(mUnit, nullptr);
        }
        Settle();
        mManager = mHub->selectedUnitManager();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override
    {
        if (mHub)
            mHub->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mClient.reset();
        mRoot.reset();
    }
    static bool BuilderIdle() { return vntest::SystemBuilderIdle(); }
    /// Delivers messages and queued signals until the builder has made every link.
    static void Settle() { vntest::SettleIPCFramework(); }
    void Select(N::eControllerType type, int index)
    {
        mHub->ipcManagerSelectionChanged(type, UWORD(index));
        Settle();
    }
    /// A message from the unit to the editor's manager, as the Syscall thread delivers it.
    void Deliver(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        message.SetMethod(method);
        {
            cPollLockGuard lock;
            mManager->EntrypointMessage(message);
        }
        QCoreApplication::processEvents();
    }
    // The editor's bases of the selected model: press, release, LED, rotary.
    void Press(int layer, int key, const S& s) { Deliver(UWORD(Base(0) + layer * mManager->Keys() + key), Packed(s)); }
    void Release(int layer, int key, const S& s)
    {
        Deliver(UWORD(Base(1) + layer * mManager->Keys() + key), Packed(s));
    }
    void LED(int layer, int led, const S& s) { Deliver(UWORD(Base(2) + layer * mManager->LEDs() + led), Packed(s)); }
    void Rotary(int layer, int rotary, const C& c)
    {
        Deliver(UWORD(Base(3) + layer * mManager->Rotaries() + rotary), Packed(c));
    }
    UWORD Base(int kind) const { return mManager->EditorBase(kind); }
    QString Text(int key) const { return mManager->SwitchDisplay(key)->text(); }
    QString Alt(int key) const { return mManager->SwitchDisplay(key)->altText(); }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    cIPCtlrManagerHolderBase* mHolder = nullptr;
    cSizedUnit mUnit;
    cIPCStatusHub* mHub = nullptr;
    cIPCUnitManager* mManager = nullptr;
    std::unique_ptr<vntest::cUnitStandIn> mClient;
};

// ---- The texts ----

// Every function code's description, numbers shown from 1 except the track; a mute's action only
// on a press; Static LED by model; UNUSED only when asked.
TEST_F(ItemDisplays, EveryFunctionHasItsText)
{
    ASSERT_NO_FATAL_FAILURE(Make(nVDXUnitType::VDX_T_TAVISH, 3));
    S track = Of(S::AUDIO_PLAYBACK);
    track.mData.mAudioPlayback.mTrack = 3;
    S recall = Of(S::PRESET_RECALL);
    recall.mData.mSceneRecall = 11;
    S layer = Of(S::LAYER_CHANGE);
    layer.mData.mLayer = 2;
    S window = Of(S::PRESET_SELECT);
    window.mData.mSceneSelect = {0, 9};
    S rooms = Of(S::ROOM_COMBINE);
    rooms.mData.mRoomDivider.mFirstRoom = 1;
    rooms.mData.mRoomDivider.mSecondRoom = 4;
    S zoneSelect = Of(S::ZONE_SOURCE_SELECTOR);
    zoneSelect.mData.mZoneControlSource.mChannel = 6;
    S roomSelect = Of(S::ROOM_SOURCE_SELECTOR);
    roomSelect.mData.mZoneControlSource.mChannel = 2;
    S zoneSource = Of(S::ZONE_SOURCE);
    zoneSource.mData.mZoneControlSourceSelection = {3, 0};
    S roomSource = Of(S::ROOM_SOURCE);
    roomSource.mData.mZoneControlSourceSelection = {0, 7};
    S unknown = Of(S::eSoftControlFunction(40));
    struct sCase
    {
        S mSetting;
        bool mLED;
        bool mShowUnused;
        const char* mText;
    };
    const sCase cases[] = {
        {S(), false, false, ""},
        {S(), true, true, "UNUSED"},
        {Mute(S::ZONE_MUTE, 2), false, false, "Zn 3 Mute Tog"},
        {Mute(S::ZONE_MUTE, 2), true, false, "Zn 3 Mute "}, // an LED has no action, the blank stays
        {Mute(S::IP_MUTE, 0, 0, S::MUTE_SET_ON), false, false, "Ip 1 Mute On "},
        {Mute(S::CONTROL_GROUP_MUTE, 31, 0, S::MUTE_SET_OFF), false, false, "Gp 32 Mute Off"},
        {Mute(S::IP_XPOINT_MUTE, 4, 7), false, false, "IpXP 5/8 Mute Tog"},
        {Mute(S::ZONE_XPOINT_MUTE, 0, 1, S::eMuteType(9)), false, false, "ZnXP 1/2 Mute "},
        {recall, false, false, "Preset 12"},
        {Of(S::EXTERNAL_CONTROL), false, false, "External Control"},
        {layer, false, false, "Layer 3"},
        {track, false, false, "Track 3"}, // the track as stored
        {Of(S::LEVEL_SENSING), false, false, "Lvl Sns"},
        {Level(S::IP_LEVEL_UP, 4), false, false, "Ip 5 Lvl Up"},
        {Level(S::IP_LEVEL_DOWN, 2), false, false, "Ip 3 Lvl Dn"},
        {Level(S::ZONE_LEVEL_UP, 0), false, false, "Zn 1 Lvl Up"},
        {Level(S::ZONE_LEVEL_DOWN, 0), false, false, "Zn 1 Lvl Dn"},
        {Level(S::CONTROL_GROUP_LEVEL_UP, 1), false, false, "Gp 2 Lvl Up"},
        {Level(S::CONTROL_GROUP_LEVEL_DOWN, 1), false, false, "Gp 2 Lvl Dn"},
        {Level(S::IP_XPOINT_UP, 1, 2), false, false, "IpXP 2/3 Lvl Up"},
        {Level(S::IP_XPOINT_DOWN, 1, 2), false, false, "IpXP 2/3 Lvl Dn"},
        {Level(S::ZONE_XPOINT_UP, 3, 0), false, false, "ZnXP 4/1 Lvl Up"},
        {Level(S::ZONE_XPOINT_DOWN, 3, 0), false, false, "ZnXP 4/1 Lvl Dn"},
        {Paging(4, {1}), false, false, "Paging Ip 5"},
        {Of(S::STATIC_LED), true, false, "Static LED"},
        {Of(S::IP_CONTROL), false, false, "IP Control"},
        {Level(S::IP_LEVEL, 9), false, false, "Ip 10 Lvl"},
        {Level(S::ZONE_LEVEL, 9), false, false, "Zn 10 Lvl"},
        {Level(S::CONTROL_GROUP_LEVEL, 9), false, false, "Gp 10 Lvl"},
        {Level(S::IP_XPOINT_LEVEL, 0, 1), false, false, "IpXP 1/2 Lvl"},
        {Level(S::ZONE_XPOINT_LEVEL, 0, 1), false, false, "ZnXP 1/2 Lvl"},
        {zoneSelect, false, false, "Zn 7 Src Sel"},
        {window, false, false, "Preset 1-10"},
        {rooms, false, false, "Rooms 2 + 5"},
        {roomSelect, false, false, "Rm 3 Src Sel"},
        {Level(S::ROOM_LEVEL_UP, 5), false, false, "Rm 6 Lvl Up"},
        {Level(S::ROOM_LEVEL_DOWN, 5), false, false, "Rm 6 Lvl Dn"},
        {Level(S::ROOM_LEVEL, 5), false, false, "Rm 6 Lvl"},
        {zoneSource, false, false, "Zn 4 Src 1"},
        {roomSource, false, false, "Rm 1 Src 8"},
        {unknown, false, true, ""},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(mManager->SettingDisplayText(c.mSetting, c.mLED, c.mShowUnused), QString::fromLatin1(c.mText))
            << c.mText;
    Select(N::IP_GPIO_TYPE, 0);
    EXPECT_EQ(mManager->SettingDisplayText(Of(S::STATIC_LED), true, false), QStringLiteral("Static State"));
    Select(N::RQ_B_TYPE, 0);
    EXPECT_EQ(mManager->SettingDisplayText(Of(S::STATIC_LED), true, false), QStringLiteral("Static LED"));
    const auto ZonesLabel = [](const bool* zones) {
        return cIPCSoftControlSettingBackend::PagingZonesLabel(zones, nullptr);
    };
    EXPECT_EQ(ZonesLabel(Paging(0, {}).mData.mPaging.mZones), QStringLiteral("No Zones Set"));
    EXPECT_EQ(ZonesLabel(Paging(0, {1, 3}).mData.mPaging.mZones), QStringLiteral("Zn 2,4"));
    EXPECT_EQ(ZonesLabel(Paging(0, {0, 1, 2, 3, 4, 63}).mData.mPaging.mZones), QStringLiteral("Zn 1,2,3,4..."));
}

// The surface's keys as the unit reports them: the press, the release and a differing LED on
// their lines; the GPIO models' LED text in altText; Paging with its zones.
TEST_F(ItemDisplays, KeysDescribeTheirPressReleaseAndLED)
{
    ASSERT_NO_FATAL_FAILURE(Make(nVDXUnitType::VDX_T_TAVISH, 3));
    // Written at the unit's own manager by another client: it arrives through the links.
    const S zoneMute = Mute(S::ZONE_MUTE, 2);
    vntest::SendAsAnotherClient(mClient, "Another Editor", "RQC Manager 01", UWORD(4190 + 7), Packed(zoneMute));
    vntest::SendAsAnotherClient(mClient, "Another Editor", "RQC Manager 01", UWORD(4418 + 7), Packed(zoneMute));
    Settle();
    EXPECT_EQ(Text(7), QStringLiteral("Zn 3 Mute Tog"));
    EXPECT_EQ(Alt(7), QStringLiteral("Zn 3 Mute Tog"));
    EXPECT_EQ(mManager->getSwitchItemDisplay(1, 1), mManager->SwitchDisplay(7));

    QSignalSpy changed(mManager->SwitchDisplay(7), &cIPCItemDisplay::textChanged);
    Release(0, 7, Level(S::IP_LEVEL_DOWN, 2));
    LED(0, 7, Of(S::STATIC_LED));
    EXPECT_EQ(Text(7), QStringLiteral("Zn 3 Mute Tog\nRls: Ip 3 Lvl Dn\nLED: Static LED"));
    EXPECT_EQ(Alt(7), Text(7));
    EXPECT_EQ(changed.count(), 2);

    // A level press is not valid for an LED, so an Unused LED matches it: no LED line.
    Press(0, 3, Level(S::ZONE_LEVEL_UP, 0));
    EXPECT_EQ(Text(3), QStringLiteral("Zn 1 Lvl Up"));
    // A mute press with an Unused LED does not match: the LED's text is shown.
    Press(0, 4, Mute(S::IP_MUTE, 0));
    EXPECT_EQ(Text(4), QStringLiteral("Ip 1 Mute Tog\nLED: UNUSED"));
    // Paging on an RQC: the zones label, no altText.
    Press(0, 5, Paging(4, {1, 2}));
    EXPECT_EQ(Text(5), QStringLiteral("Paging Ip 5\nZn 2,3"));
    EXPECT_EQ(Alt(5), QString());

    // A GPIO remote: input Paging from input 4 to zones 1 and 2; the output row shows "Paging".
    Select(N::IP_GPIO_TYPE, 0);
    EXPECT_EQ(Text(2), QString()) << "a fresh selection starts blank, never UNUSED on GPIO";
    Press(0, 2, Paging(4, {1, 2}));
    EXPECT_EQ(mManager->getSwitchItemDisplay(2, 0)->text(), QStringLiteral("Paging Ip 5\nZn 2,3"));
    EXPECT_EQ(mManager->getSwitchItemDisplay(2, 1)->altText(), QStringLiteral("Paging"));
    Press(0, 3, Mute(S::IP_MUTE, 1));
    Release(0, 3, Mute(S::IP_MUTE, 1, 0, S::MUTE_SET_OFF));
    LED(0, 3, Of(S::STATIC_LED));
    EXPECT_EQ(Text(3), QStringLiteral("Ip 2 Mute Tog\nRls: Ip 2 Mute Off"));
    EXPECT_EQ(Alt(3), QStringLiteral("Static State"));
}

// Which layer a change rewrites: a key's display always from the layer being configured, a rotary
// change on another layer nothing; a layer change refreshes every display; a selection ends on
// layer 0. The position mapping of every model.
TEST_F(ItemDisplays, LayersAndPositions)
{
    ASSERT_NO_FATAL_FAILURE(Make(nVDXUnitType::VDX_T_TAVISH, 3));
    Press(0, 2, Mute(S::IP_MUTE, 0));
    Press(2, 2, Mute(S::IP_MUTE, 5));
    EXPECT_EQ(Text(2), QStringLiteral("Ip 1 Mute Tog\nLED: UNUSED")) << "layer 2's change shows layer 0";
    Rotary(0, 8, C(C::ZONE_LEVEL, 3, 0, 0x4500, 0x8A00, false, 0, true, false));
    EXPECT_EQ(mManager->getCCItemDisplay(2, 0)->text(), QStringLiteral("Zn 4 Level"));
    QSignalSpy rotary(mManager->CCDisplay(8), &cIPCItemDisplay::textChanged);
    Rotary(2, 8, C(C::IP_XPOINT_LEVEL, 1, 2, 0x4500, 0x8A00, false, 0, true, false));
    EXPECT_EQ(rotary.count(), 0);
    EXPECT_EQ(mManager->CCDisplay(8)->text(), QStringLiteral("Zn 4 Level"));

    QSignalSpy layer(mManager, &cIPCUnitManager::layerBeingConfiguredChanged);
    mManager->setLayerToConfigure(2);
    EXPECT_EQ(layer.count(), 1);
    EXPECT_EQ(Text(2), QStringLiteral("Ip 6 Mute Tog\nLED: UNUSED"));
    EXPECT_EQ(mManager->CCDisplay(8)->text(), QStringLiteral("IpXP 2/3"));
    mManager->setLayerToConfigure(9); // past the tables: everything reads as Unused
    EXPECT_EQ(Text(2), QStringLiteral(""));
    Select(N::RQ_C_TYPE, 1);
    EXPECT_EQ(mManager->layerBeingConfigured(), 0);

    struct sCase
    {
        N::eControllerType mType;
        int mStrip, mPosition, mKey, mRotary;
    };
    const sCase cases[] = {
        {N::RQ_C_TYPE, 2, 0, 2, 8},    {N::RQ_C_TYPE, 2, 1, 8, 2},  {N::RQ_C_TYPE, 5, 2, 17, 5},
        {N::RQ_C_TYPE, 0, 3, 18, 0},   {N::RQ_D_TYPE, 3, 1, 11, 3}, {N::RQ_D_TYPE, 5, 2, 21, 5},
        {N::RQ_D_TYPE, 0, 3, 22, 0},   {N::RQ_A_TYPE, 0, 0, 0, 1},  {N::RQ_A_TYPE, 0, 1, 1, 0},
        {N::IP_GPIO_TYPE, 4, 1, 4, 4}, {N::RQ_B_TYPE, 3, 0, 3, 3},
    };
    for (const sCase& c : cases) {
        Select(c.mType, 0);
        EXPECT_EQ(mManager->getSwitchItemDisplay(c.mStrip, c.mPosition), mManager->SwitchDisplay(c.mKey))
            << c.mType << " " << c.mStrip << "," << c.mPosition;
        EXPECT_EQ(mManager->getCCItemDisplay(c.mStrip, c.mPosition), mManager->CCDisplay(c.mRotary))
            << c.mType << " " << c.mStrip << "," << c.mPosition;
    }
    EXPECT_EQ(mManager->getSwitchItemDisplay(200, 0), nullptr);
    EXPECT_EQ(mManager->getCCItemDisplay(-3, 1), nullptr);
}

// ---- The rotary backend ----

TEST_F(ItemDisplays, RotaryBackendLoadsChangesAndHandsOver)
{
    ASSERT_NO_FATAL_FAILURE(Make(nVDXUnitType::VDX_M_PEMBLE, 2));
    cIPCContinuousControlSettingBackend& cc = *mManager->ContinuousControlBackend();
    EXPECT_FALSE(cc.active());
    EXPECT_EQ(cc.audioRangeMinDriver()->min(), 0x4500);
    EXPECT_EQ(cc.audioRangeMaxDriver()->max(), 0x8A00);
    EXPECT_FALSE(cc.audioRangeMinDriver()->zeroAtMin());
    EXPECT_TRUE(cc.audioRangeMaxDriver()->answered());

    cc.setFromContinuousControlSetting(0, 0, C(C::PRESET_SELECT, 0, 0, 905, 2899, false, 0, false, false));
    EXPECT_EQ(cc.availableFunctions(), (QList<int>{0, 3, 4, 8}));
    EXPECT_EQ(cc.sceneIndexLow(), 9);
    EXPECT_EQ(cc.sceneIndexHigh(), 28);
    EXPECT_TRUE(cc.usesSceneRange());
    EXPECT_EQ(cc.maxScene(), 100);
    EXPECT_EQ(cc.audioRangeMin(), 0) << "the range is loaded only for the level functions";

    QSignalSpy core(&cc, &cIPCContinuousControlSettingBackend::coreChanged);
    cc.setFromContinuousControlSetting(1, 2, C(C::ZONE_SOURCE_SELECT, 0, 0, 0, 0xFFFF, true, 5, true, true));
    EXPECT_EQ(core.count(), 1);
    EXPECT_EQ(cc.availableFunctions(), (QList<int>{0, 1, 2, 5, 6, 7, 9}));
    EXPECT_EQ(cc.zoneChannel(), 5);
    EXPECT_FALSE(cc.audioTaper());
    EXPECT_EQ(cc.audioRangeMax(), 0);

    cc.setFromContinuousControlSetting(1, 2,
                                       C(C::eIPCtlrContinuousControllerFunction(12), 4, 4, 1, 2, true, 4, true, true));
    EXPECT_EQ(cc.functionLabelForFunctionType(cc.functionIndex()), QStringLiteral("Unknown function type"));
    EXPECT_EQ(cc.functionLabelForFunctionType(6), QStringLiteral("I/P XPoint Level"));
    EXPECT_FALSE(cc.usesInputChannel() || cc.usesZoneChannel() || cc.usesAudioLevels() || cc.usesRoomIndex());

    // The preset window: at most 20 presets.
    cc.setFromContinuousControlSetting(1, 0, C(C::PRESET_SELECT, 0, 0, 0, 0, false, 0, false, false));
    cc.setSceneIndexLow(10);
    cc.setSceneIndexHigh(5);
    EXPECT_EQ(cc.sceneIndexLow(), 5);
    cc.setSceneIndexHigh(40);
    EXPECT_EQ(cc.sceneIndexLow(), 21);
    cc.setSceneIndexLow(0);
    EXPECT_EQ(cc.sceneIndexHigh(), 19);
    // Each of those changes was handed over (rotary 1 of RQC layer 0): let them land before the
    // slot changes, as the page disables the configuration on a new selection.
    Settle();
    EXPECT_TRUE(mManager->GetContinuousControllerSetting(0, 1) ==
                C(C::PRESET_SELECT, 0, 0, 0, 1900, false, 0, false, false));
    cc.disable();

    // RQD slot 3 on layer 3: a rotary's changes are stored at 3 x 8 + r, sent at 4515 + 24 + r
    // and held by the unit's "RQD Manager 04" at 4588 + 24 + r.
    Select(N::RQ_D_TYPE, 3);
    mManager->setLayerToConfigure(3);
    const int r = 5;
    cc.setFromContinuousControlSetting(r, 2, mManager->GetContinuousControllerSetting(3, r));
    cSendRecorder sent;
    cc.setFunctionIndex(C::ZONE_XPOINT_LEVEL);
    EXPECT_EQ(cc.zoneFromChannel(), 0);
    EXPECT_EQ(cc.zoneToChannel(), 2);
    EXPECT_TRUE(cc.audioTaper());
    EXPECT_EQ(cc.audioRangeMin(), 0x4500);
    Settle();
    const C expected(C::ZONE_XPOINT_LEVEL, 0, 2, 0x4500, 0x8A00, false, 0, true, false);
    EXPECT_TRUE(mManager->GetContinuousControllerSetting(3, r) == expected);
    EXPECT_EQ(sent.WithMethod(UWORD(4515 + 24 + r)).size(), 1u);
    cIPCtlrManager& unit = *mHolder->GetWallPanelManager(cIPCtlrManagerHolderBase::kFirstRQD + 3);
    {
        cPollLockGuard lock;
        EXPECT_TRUE(unit.GetRotarySetting(3, r) == expected);
    }
    EXPECT_EQ(mManager->CCDisplay(r)->text(), QStringLiteral("ZnXP 1/3"));

    // A driver writes through the backend; the unit's own later change reloads the backend.
    cc.audioRangeMinDriver()->setNetworkValue(0x5000);
    Settle();
    EXPECT_EQ(mManager->GetContinuousControllerSetting(3, r).mRangeMinimum, 0x5000);
    Rotary(3, r, C(C::ROOM_LEVEL, 6, 0, 0x4600, 0x8000, true, 0, false, true));
    EXPECT_EQ(cc.functionIndex(), int(C::ROOM_LEVEL));
    EXPECT_EQ(cc.roomIndex(), 6);
    EXPECT_TRUE(cc.minusInfMin());

    // The room popup: the current room again hands nothing over; another room does.
    std::unique_ptr<cGridSelectionTabsBackend> rooms(cc.createRoomGridSelection());
    EXPECT_EQ(rooms->title(), QStringLiteral("Select Room"));
    EXPECT_EQ(rooms->gridType(), 7);
    EXPECT_TRUE(rooms->isSingleSelectionMode());
    EXPECT_FALSE(rooms->hasTopLevelChoice());
    ASSERT_EQ(rooms->Grids().size(), 1);
    EXPECT_EQ(rooms->Grids().at(0)->items()->count(), 16);
    sent.Clear();
    cc.gridItemChosen(7, 6, 0);
    Settle();
    EXPECT_TRUE(sent.WithMethod(UWORD(4515 + 24 + r)).empty());
    cc.gridItemChosen(7, 9, 0);
    Settle();
    EXPECT_EQ(mManager->GetContinuousControllerSetting(3, r).mChannel, 9);

    std::unique_ptr<cGridSelectionTabsBackend> groups(cc.createGroupChannelGridSelection());
    EXPECT_EQ(groups->title(), QStringLiteral("Select Control Group"));
    EXPECT_EQ(groups->Grids().at(0)->items()->count(), 32);
    std::unique_ptr<cGridSelectionTabsBackend> zones(cc.createZoneToChannelGridSelection());
    EXPECT_EQ(zones->title(), QStringLiteral("Select zone channel"));
    EXPECT_EQ(zones->gridType(), 6);

    cc.disable();
    EXPECT_FALSE(cc.active());
    cc.setFunctionIndex(C::ZONE_LEVEL); // no rotary: nothing is stored
    Settle();
    EXPECT_EQ(mManager->GetContinuousControllerSetting(3, r).mChannel, 9);
}

// ---- Copying a slot ----

TEST_F(ItemDisplays, CopyGridsAndACopyBetweenSlots)
{
    ASSERT_NO_FATAL_FAILURE(Make(nVDXUnitType::VDX_M_PEMBLE, 2));
    Select(N::RQ_D_TYPE, 3);
    std::unique_ptr<cGridSelectionTabsBackend> to(mManager->createIPSlotManagerGridSelection(true));
    EXPECT_EQ(to->title(), QStringLiteral("Copy Settings To Unit Manager Slots"));
    EXPECT_EQ(to->Mode(), nGridSelectionMode::eMultipleSelectionSingleParam);
    EXPECT_FALSE(to->hasTopLevelChoice());
    ASSERT_EQ(to->Grids().size(), 1);
    const cGridSelectionBackend& grid = *to->Grids().at(0);
    ASSERT_EQ(grid.items()->count(), 8);
    for (int i = 0; i < 8; ++i) {
        const auto* item = static_cast<cGridSelectionBackendItem*>(grid.items()->get(i));
        EXPECT_EQ(item->text(), QString::number(i + 1));
        EXPECT_EQ(item->selectable(), i != 3);
    }
    std::unique_ptr<cGridSelectionTabsBackend> from(mManager->createIPSlotManagerGridSelection(false));
    EXPECT_EQ(from->title(), QStringLiteral("Copy Settings From Unit Manager Slot"));
    EXPECT_TRUE(from->isSingleSelectionMode());

    // RQD 04 gets settings of its own, then copies to items "1" and "6".
    const int first = cIPCtlrManagerHolderBase::kFirstRQD;
    const auto status = [&](int slot) {
        cVNNetMessage message;
        cPollLockGuard lock;
        mHolder->GetWallPanelManager(first + slot)->WriteStatus(message);
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    };
    mManager->SetSoftSwitchSetting(1, 4, true, Mute(S::ZONE_MUTE, 2));
    mManager->SetContinuousControllerSetting(2, 6, C(C::IP_LEVEL, 3, 0, 0x4500, 0x8A00, false, 0, true, true));
    Settle();
    ASSERT_NE(status(3), status(0));
    mManager->gridItemsChosen(0, {0, 5});
    Settle();
    EXPECT_EQ(status(0), status(3));
    EXPECT_EQ(status(5), status(3));
    EXPECT_NE(status(1), status(3));
    Select(N::RQ_D_TYPE, 0);
    mManager->setLayerToConfigure(1);
    EXPECT_EQ(Text(4), QStringLiteral("Zn 3 Mute Tog\nLED: UNUSED")) << "the copied settings reach the editor";

    // Copy From on the selected RQD 01: RQD 07 (item "7") onto it.
    mManager->gridItemChosen(0, 6, 0);
    Settle();
    EXPECT_EQ(status(0), status(6));
    {
        cExpectErrorTraces refused("Copy from slot 8 refused: no such slot");
        mManager->gridItemChosen(0, 8, 0);
    }
    // The unit's own surfaces have no copy.
    Select(N::INTERNAL_GPIO_TYPE, 0);
    cSendRecorder sent;
    {
        cExpectErrorTraces refused("Copy Not Availble for Manager type 5");
        mManager->gridItemsChosen(0, {0});
    }
    Settle();
    EXPECT_TRUE(sent.WithMethod(M_ALL_SET_CURRENT_STORE).empty());
}

// The RQA grid by unit size; Copy From on the 16-channel unit copies RQA 05 onto RQA 01.
TEST_F(ItemDisplays, CopyFromOnTheSixteenChannelUnit)
{
    ASSERT_NO_FATAL_FAILURE(Make(nVDXUnitType::VDX_T_TAVISH, 3));
    Select(N::RQ_A_TYPE, 0);
    std::unique_ptr<cGridSelectionTabsBackend> from(mManager->createIPSlotManagerGridSelection(false));
    EXPECT_EQ(from->Grids().at(0)->items()->count(), 8);
    Select(N::IP_GPIO_TYPE, 2);
    std::unique_ptr<cGridSelectionTabsBackend> gpio(mManager->createIPSlotManagerGridSelection(true));
    EXPECT_EQ(gpio->Grids().at(0)->items()->count(), 8);
    Select(N::RQ_C_TYPE, 1);
    cSendRecorder sent;
    mManager->SetSoftSwitchSetting(0, 0, true, Mute(S::IP_MUTE, 6));
    Settle();
    Select(N::RQ_C_TYPE, 0);
    const auto status = [&](int slot) {
        cVNNetMessage message;
        cPollLockGuard lock;
        mHolder->GetWallPanelManager(slot)->WriteStatus(message);
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    };
    ASSERT_NE(status(0), status(1));
    mManager->gridItemChosen(0, 1, 0);
    Settle();
    EXPECT_EQ(status(0), status(1));
    EXPECT_EQ(Text(0), QStringLiteral("Ip 7 Mute Tog\nLED: UNUSED"));
}

// ---- Threads ----

// The unit's thread writes a key's and a rotary's settings while the GUI thread refreshes every
// text and reloads the rotary being configured (under ThreadSanitizer): each text is one of the
// settings, never a torn one.
TEST_F(ItemDisplays, TextsRefreshWhileTheUnitWritesTheTables)
{
    ASSERT_NO_FATAL_FAILURE(Make(nVDXUnitType::VDX_T_TAVISH, 3));
    const tBytes first = Packed(Mute(S::IP_MUTE, 1));
    const tBytes second = Packed(Level(S::ZONE_LEVEL_UP, 3));
    const tBytes rotary = Packed(C(C::ZONE_LEVEL, 2, 0, 0x4500, 0x8A00, false, 0, true, false));
    // Rotary 4 is being configured: each of its changes reloads the backend from the table the
    // unit's thread is writing, which is read under the mutex like the texts.
    cIPCContinuousControlSettingBackend& cc = *mManager->ContinuousControlBackend();
    cc.setFromContinuousControlSetting(4, 1, C());
    std::atomic<bool> stop{false};
    vntest::cTakeTurns turns;
    std::thread unit([&] {
        for (int i = 0; i < 1000; ++i) {
            if (i % 50 == 0)
                turns.BeforeBatch(i / 50);
            for (int kind = 0; kind < 2; ++kind) {
                cVNNetMessage message;
                const tBytes& payload = kind ? rotary : i % 2 ? first : second;
                message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
                message.SetMethod(UWORD(kind ? 4443 + 4 : 4101 + 4));
                cPollLockGuard lock;
                mManager->EntrypointMessage(message);
            }
        }
        stop = true;
    });
    while (!stop) {
        mManager->setLayerToConfigure(0);
        QCoreApplication::processEvents();
        const QString text = Text(4);
        EXPECT_TRUE(text.isEmpty() || text == QStringLiteral("Ip 2 Mute Tog\nLED: UNUSED") ||
                    text == QStringLiteral("Zn 4 Lvl Up"))
            << text.toStdString();
        turns.RoundRead();
    }
    unit.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(4), QStringLiteral("Ip 2 Mute Tog\nLED: UNUSED")) << "the last message's";
    EXPECT_EQ(mManager->CCDisplay(4)->text(), QStringLiteral("Zn 3 Level"));
    EXPECT_EQ(cc.functionIndex(), int(C::ZONE_LEVEL));
    EXPECT_EQ(cc.zoneChannel(), 2);
}

} // namespace
} // namespace IPCItemDisplayTest
