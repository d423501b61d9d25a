// The scene engine in the offline unit of each size: a store of all objects reaches every member
// the unit has built, a stored scene brings an input fader and an EQ band back and an undo
// takes them away again, the power-up scene is recalled across a restart, a configuration
// change makes the engine look its objects up afresh, and a client on another thread drives the
// unit while the Syscall thread dispatches.
#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Inputs/InputChannel.h"
#include "UnitFirmware/Core/Audio/Mixer/ExpanderReturnMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/MultiPriorityDucker.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Scenes/SceneManagerIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"
#include "Common/ScheduledEvents/ScheduledEvent.h"
#include "UnitFirmware/Core/Scenes/CustomIPSend.h"
#include "UnitFirmware/Core/Features/MIDI/SceneCustomMIDI.h"
#include "UnitFirmware/Core/IPControllers/GPIOUnitManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/SyscallFramework.h"

#include <gtest/gtest.h>

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace OfflineSceneTest {
namespace {

using namespace scenetest;
using M = cSceneManager;
using nVDXUnitType::eVDXUnitType;

struct sSize
{
    const char* label;
    eVDXUnitType type;
    int inputs;
    int analogueInputs;
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

const sSize k64{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64, 12};
const sSize k32{"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32, 12};
const sSize k16{"16 channels", nVDXUnitType::VDX_T_TAVISH, 16, 8};

constexpr UBYTE kBand = 1;

class OfflineScenes : public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override { CleanScenes(); }
    void TearDown() override
    {
        TearDownUnit();
        CleanScenes();
    }

    void Build(bool fresh)
    {
        mRoot = vntest::BuildOfflineUnit(GetParam().type, fresh);
        vntest::cFrameworkScope::PollAll();
    }
    void TearDownUnit()
    {
        cPollLockGuard lock;
        mRoot.reset();
    }
    cUnitSceneManager& Engine() const { return *mRoot->SceneManager(); }
    cMixer& Mixer() const { return *mRoot->AudioCore()->GetMixer(); }
    cParametricEQ& InputEQ() const
    {
        return *mRoot->AudioCore()->GetInputChannel(0)->GetParametricEQDriver()->GetParametricEQ();
    }
    SWORD Fader() const { return Mixer().Input(0).mGain.mTargetGain; }
    cAutoMicMixer& AutoMicMixer() const { return *mRoot->AudioCore()->GetAutoMicMixer(); }

    /// Sends a message from the client to a unit object by name and delivers everything.
    void SendTo(const char* object, UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(gRegistryRouter->GetHandle(object));
        message.SetSource(mClient.Handle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        vntest::cFrameworkScope::PollAll();
    }
    void SetFaderAndBand(SWORD fader, SWORD bandGain)
    {
        SendTo("Mixer", cMixer::kInputGain, Word(GainToUWORD(fader)));
        sEqBand band = InputEQ().GetBand(kBand);
        band.mGain = bandGain;
        cVNNetMessage set;
        nEqBandLayout::WriteBandSet(set, kBand, band);
        SendTo("Parametric EQ, Input Channel 01", PARAMETER_BASE + cParametricEQ::kBandSet,
               tBytes(set.GetDataBuffer(), set.GetDataBuffer() + set.GetLength()));
        ASSERT_EQ(Fader(), fader);
        ASSERT_EQ(InputEQ().GetBand(kBand).mGain, bandGain);
    }
    /// The automatic mic mixer's hold time and its input 3 in slot 0.
    void SetMicMixer(UWORD holdTime, bool assigned)
    {
        SendTo(cAutoMicMixer::kName, cAutoMicMixer::M_HOLD_TIME, Word(holdTime));
        tBytes table(size_t(GetParam().inputs), 254);
        if (assigned)
            table[0] = 3;
        SendTo(cAutoMicMixer::kName, cAutoMicMixer::M_CHANNELS, table);
        ASSERT_EQ(AutoMicMixer().GetHoldTime(), holdTime);
        ASSERT_EQ(AutoMicMixer().GetSlotOfInput(3), assigned ? 0 : 255);
    }
    /// Stores every object into the scene and lets it recall everything.
    void StoreAll(UWORD scene)
    {
        const size_t replies = mClient.Replies().size();
        mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(scene));
        ASSERT_EQ(mClient.Replies().size(), replies + 1);
        ASSERT_EQ(mClient.Replies().back(), M_REPLY_OK);
        mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS, Word(scene) + ClearFilterBlock());
    }
    /// Reports that hold text.
    size_t Reports(const char* text) const
    {
        size_t count = 0;
        for (const auto& report : mLog.Reports())
            count += report.text.contains(QString::fromLatin1(text));
        return count;
    }
    /// Error reports of the unit (the recording client reports the replies it gets itself).
    size_t Errors() const
    {
        size_t errors = 0;
        for (const auto& report : mLog.Reports())
            errors += report.level == 2 && !report.text.contains("SM Scene Client");
        return errors;
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cFrameworkScope mFramework{true};
    cSceneClient mClient;
    std::unique_ptr<cZRBox> mRoot;
};

// Every member the unit has built answers: the scene holds one record for each, in queue order.
TEST_P(OfflineScenes, AStoreOfAllHoldsOneRecordPerQueuedMember)
{
    const sSize& size = GetParam();
    Build(true);
    const size_t errors = Errors();
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(0));
    EXPECT_EQ(mClient.Replies(), std::vector<UWORD>{M_REPLY_OK});

    const std::vector<sRecord> records = StoredRecords(0);
    EXPECT_EQ(NamesOf(records), MemberNames(Engine(), 0, false));
    // Analogue inputs, each zone's mix channel (8 objects), source selector and crossover levels, 12 objects per
    // input channel, the thirteen built rows of the system table, the 120 controller slots and the
    // 64 noise compensators, and on the units with the echo-cancellation module its 12 channels;
    // the Port B link's 128 preamps and 64 pairs each way, and on the 64-channel unit the same of
    // its own expander port.
    const int zones = mRoot->MixerConfiguration()->GetNumberOfZones();
    const int echoChannels = size.type == nVDXUnitType::VDX_T_TAVISH ? 0 : 12;
    // The 32/16-channel units add their front panel and its brightness; every unit its expander
    // ports' records.
    const int frontPanel = size.type == nVDXUnitType::VDX_L_ORVEL ? 0 : 2;
    const int expanderPorts = size.type == nVDXUnitType::VDX_L_ORVEL ? 2 : 1;
    EXPECT_EQ(records.size(), size_t(size.analogueInputs + zones * 10 + size.inputs * 12 + 13 + frontPanel + 120 + 64 +
                                     echoChannels + expanderPorts * 256));
    for (const sRecord& record : records)
        EXPECT_FALSE(record.status.empty()) << record.name;
    EXPECT_EQ(Errors(), errors) << "no member missing, refusing or silent";
}

// Store scene 3, change an input fader, an EQ band and the mic mixer's settings, recall: they come
// back; undo: they go to what they were before the recall, and the last recalled scene is the one
// before. The mixer takes a recalled status only once the root has handed it the scene's recall filters.
TEST_P(OfflineScenes, ARecallRestoresAFaderAndAnEqBandAndUndoTakesThemBack)
{
    Build(true);
    SetFaderAndBand(-2560, 768);
    SetMicMixer(100, true);
    StoreAll(3);
    SetFaderAndBand(-5120, -1536);
    SetMicMixer(200, false);
    mClient.Subscribe(Engine(), M::PARAM_LAST_RECALLED_SCENE);
    mClient.Subscribe(Engine(), M::PARAM_RECALL_COMPLETE);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(3));
    EXPECT_EQ(Fader(), -2560);
    EXPECT_EQ(InputEQ().GetBand(kBand).mGain, 768);
    EXPECT_EQ(AutoMicMixer().GetHoldTime(), 100);
    EXPECT_EQ(AutoMicMixer().GetSlotOfInput(3), 0);
    EXPECT_TRUE(AutoMicMixer().IsOn(3));
    EXPECT_EQ(mClient.Words(M::PARAM_RECALL_COMPLETE), std::vector<UWORD>{3});

    mClient.Send(M::CMD_UNDO_RECALL, {});
    EXPECT_EQ(Fader(), -5120);
    EXPECT_EQ(InputEQ().GetBand(kBand).mGain, -1536);
    EXPECT_EQ(AutoMicMixer().GetHoldTime(), 200);
    EXPECT_EQ(AutoMicMixer().GetSlotOfInput(3), 255);
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_RECALLED_SCENE), (std::vector<UWORD>{3, NO_SCENE}));
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
}

// The storage serves a recall of the scene it has just saved from the bytes it kept: stores of
// one scene in a row, each with other settings, and a recall of it right after must apply the
// last store's settings, never an earlier one's; a scene stored since in another slot does not
// stand in for it either.
TEST_P(OfflineScenes, ARecallRightAfterStoresAppliesTheLastStoredSettings)
{
    Build(true);
    SetFaderAndBand(-2560, 768);
    StoreAll(4);
    SetFaderAndBand(-1280, 256);
    StoreAll(4);
    SetFaderAndBand(-5120, -1536);
    mClient.Send(M::PARAM_RECALL_SCENE, Word(4));
    EXPECT_EQ(Fader(), -1280);
    EXPECT_EQ(InputEQ().GetBand(kBand).mGain, 256);

    SetFaderAndBand(-768, 512);
    StoreAll(5);
    mClient.Send(M::PARAM_RECALL_SCENE, Word(4));
    EXPECT_EQ(Fader(), -1280);
    EXPECT_EQ(InputEQ().GetBand(kBand).mGain, 256);
    mClient.Send(M::PARAM_RECALL_SCENE, Word(5));
    EXPECT_EQ(Fader(), -768);
    EXPECT_EQ(InputEQ().GetBand(kBand).mGain, 512);
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
}

// The zone sends, the expander returns and the ducker are scene members: what a scene stored of
// them comes back on recall.
TEST_P(OfflineScenes, ARecallRestoresZoneSendsReturnsAndPriorities)
{
    Build(true);
    cAudioCoreDM& core = *mRoot->AudioCore();
    auto set = [this](SWORD send, SWORD returnGain, UBYTE priority, SWORD threshold) {
        SendTo("Mix Mixer", cMixMixer::kSendGain + 1, Word(GainToUWORD(send)));
        SendTo("Mix Mixer", cMixMixer::kOn + 1, {1});
        SendTo("Expander Return Mixer", cExpanderReturnMixer::kGain + 64 + 2, Word(GainToUWORD(returnGain)));
        SendTo("Multi Priority Ducker", cMultiPriorityDucker::kPriority1, {priority});
        SendTo("Multi Priority Ducker", cMultiPriorityDucker::kThreshold + 2,
               Word(GainToUWORD(SWORD(threshold + cMultiPriorityDucker::kThresholdOffset))));
    };
    set(-2560, -768, 2, -5120);
    StoreAll(4);
    set(-7680, -3072, 1, -2560);
    ASSERT_EQ(core.GetMixMixer()->SendGain(0, 1).mCurrentGain, -7680);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(4));
    EXPECT_EQ(core.GetMixMixer()->SendGain(0, 1).mCurrentGain, -2560);
    EXPECT_EQ(core.GetMixMixer()->GetRawGain(0, 1), -2560);
    EXPECT_EQ(core.GetExpanderReturnMixer()->Gain(1, 2).mCurrentGain, -768);
    EXPECT_EQ(core.GetDucker()->GetPriority1(0), 2);
    EXPECT_EQ(core.GetDucker()->Settings(2).mThreshold, -5120);
    EXPECT_TRUE(core.GetDucker()->IsMarked(2));
    EXPECT_FALSE(core.GetDucker()->IsMarked(1)) << "the input no longer named is unmarked";
}

// A zone's source selector is a scene member: a recall brings back its sources, fade times and
// current source (stored, not selected).
TEST_P(OfflineScenes, ARecallRestoresAZonesSourceSelector)
{
    Build(true);
    const cSourceSelectorController& selector = *mRoot->AudioCore()->GetSourceSelectorController(0);
    auto set = [this](UBYTE input, UWORD fade, UBYTE current) {
        tBytes sources(80, 0);
        for (int slot = 0; slot < 2; ++slot) {
            sources[4 * slot] = 1;
            sources[4 * slot + 3] = UBYTE(input + slot);
        }
        SendTo("Source Select Controller 01", cSourceSelectorController::kSources, sources);
        SendTo("Source Select Controller 01", cSourceSelectorController::kOnFadeTime, Word(fade));
        SendTo("Source Select Controller 01", cSourceSelectorController::kCurrentSource, {current});
    };
    set(2, 100, 1);
    StoreAll(4);
    set(5, 7, 0);
    ASSERT_EQ(selector.GetChannel(0), 5);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(4));
    EXPECT_EQ(selector.GetChannel(0), 2);
    EXPECT_EQ(selector.GetChannel(1), 3);
    EXPECT_EQ(selector.GetOnFadeTime(), 100);
    EXPECT_EQ(selector.GetCurrentSource(), 1);
}

// The room dividers are a scene member: a recall reopens a divider stored open and the room
// combiner regroups the rooms; the combiner itself (live settings only) keeps its layout.
TEST_P(OfflineScenes, ARecallRestoresTheRoomDividers)
{
    Build(true);
    const cRoomCombinerController& rooms = *mRoot->AudioCore()->GetRoomCombiner();
    SendTo(cRoomDividers::kName, cRoomDividers::DividerMethod(1, 2), {0});
    ASSERT_EQ(rooms.GetLowestConnectedRoom(2), 1);
    StoreAll(4);
    SendTo(cRoomDividers::kName, cRoomDividers::DividerMethod(1, 2), {1});
    ASSERT_EQ(rooms.GetLowestConnectedRoom(2), 2);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(4));
    EXPECT_FALSE(rooms.GetRoomDividers()->IsClosed(1, 2));
    EXPECT_EQ(rooms.GetLowestConnectedRoom(2), 1);
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
}

// The controller slots are scene members: a recall restores a wall panel's and a GPIO remote's
// settings; a slot the scene's filter keeps safe is left as it is.
TEST_P(OfflineScenes, ARecallRestoresControllerSlotsButNotASafedOne)
{
    Build(true);
    cIPCtlrManagerHolderBase& holder = *mRoot->AudioCore()->GetIPControllerHolder();
    const auto mute = [](UBYTE input) {
        cSoftControlSetting setting;
        setting.mFunction = cSoftControlSetting::IP_MUTE;
        setting.mData.mMute = {input, 0, cSoftControlSetting::MUTE_TOGGLE, false};
        return cUnitSoftControlSetting(setting);
    };
    const auto set = [&](UBYTE input) {
        cPollLockGuard lock;
        holder.GetWallPanelManager(0)->NewSoftSwitchPressSetting(0, 1, mute(input));
        holder.GetWallPanelManager(1)->NewSoftSwitchPressSetting(0, 1, mute(input));
        holder.GetGPIOManager(0)->NewSetting(cGPIOUnitManager::PRESS, 2, mute(input));
    };
    set(2);
    StoreAll(4);
    // Scene 4 keeps RQC Manager 02 safe.
    cUnitSceneSafesOrRecallFilter filter;
    {
        cVNNetMessage clear;
        const tBytes block = ClearFilterBlock();
        clear.AppendDataBufferUBYTES(block.data(), UWORD(block.size()));
        int position = 0;
        ASSERT_TRUE(filter.GetSceneSafesOrRecallFilterFromVNNetMessage(clear, position));
    }
    filter.mIPControllersFilter.mRQC[1] = true;
    cVNNetMessage safe;
    safe.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    int position = 0;
    ASSERT_TRUE(filter.AddSceneSafesOrRecallFilterToVNNetMessage(safe, position));
    mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS,
                 Word(4) + tBytes(safe.GetDataBuffer(), safe.GetDataBuffer() + safe.GetLength()));
    set(5);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(4));
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
    EXPECT_EQ(holder.GetWallPanelManager(0)->GetPressSetting(0, 1), mute(2));
    EXPECT_EQ(holder.GetGPIOManager(0)->GetSetting(cGPIOUnitManager::PRESS, 2), mute(2));
    EXPECT_EQ(holder.GetWallPanelManager(1)->GetPressSetting(0, 1), mute(5)) << "safe in the scene";
}

// The front panel's keys are scene members on the 32/16-channel units: a recall restores a key's
// press setting; a key the scene's filter keeps safe (flag 17 + key of the other settings) keeps
// its own.
TEST_P(OfflineScenes, ARecallRestoresFrontPanelKeysButNotASafedOne)
{
    if (GetParam().type == nVDXUnitType::VDX_L_ORVEL)
        GTEST_SKIP() << "the 64-channel unit has no front panel";
    Build(true);
    cFrontPanel& panel = *static_cast<cZRBoxPemble&>(*mRoot).FrontPanel();
    const auto mute = [](UBYTE input) {
        cSoftControlSetting setting;
        setting.mFunction = cSoftControlSetting::IP_MUTE;
        setting.mData.mMute = {input, 0, cSoftControlSetting::MUTE_TOGGLE, false};
        return cUnitSoftControlSetting(setting);
    };
    const auto set = [&](UBYTE input) {
        cPollLockGuard lock;
        panel.NewSetting(cFrontPanel::PRESS, 0, mute(input));
        panel.NewSetting(cFrontPanel::PRESS, 1, mute(input));
    };
    set(2);
    StoreAll(4);
    cUnitSceneSafesOrRecallFilter filter;
    {
        cVNNetMessage clear;
        const tBytes block = ClearFilterBlock();
        clear.AppendDataBufferUBYTES(block.data(), UWORD(block.size()));
        int position = 0;
        ASSERT_TRUE(filter.GetSceneSafesOrRecallFilterFromVNNetMessage(clear, position));
    }
    filter.mOtherFilter.mFrontPanelButtonSwitch[1] = true;
    cVNNetMessage safe;
    safe.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    int position = 0;
    ASSERT_TRUE(filter.AddSceneSafesOrRecallFilterToVNNetMessage(safe, position));
    mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS,
                 Word(4) + tBytes(safe.GetDataBuffer(), safe.GetDataBuffer() + safe.GetLength()));
    set(5);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(4));
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
    EXPECT_EQ(panel.GetSetting(cFrontPanel::PRESS, 0), mute(2));
    EXPECT_EQ(panel.GetSetting(cFrontPanel::PRESS, 1), mute(5)) << "safe in the scene";
}

// A scene holding "Custom IP Send" sends its message when it is recalled: the message the scene
// stored, not the one held since.
TEST_P(OfflineScenes, ARecallSendsTheScenesCustomIPMessage)
{
    Build(true);
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
    auto message = [&listener](const std::string& text) {
        tBytes wire{1}; // UDP
        const std::string address = "127.0.0.1";
        for (size_t k = 0; k < 16; ++k)
            wire.push_back(k < address.size() ? UBYTE(address[k]) : 0);
        wire.push_back(UBYTE(listener.localPort() >> 8));
        wire.push_back(UBYTE(listener.localPort() & 0xFF));
        wire.push_back(0);
        wire.push_back(UBYTE(text.size()));
        wire.insert(wire.end(), text.begin(), text.end());
        return wire;
    };
    SendTo(cCustomIPSend::kName, 256, message("scene five"));
    const size_t replies = mClient.Replies().size();
    mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(5) + Text(cCustomIPSend::kName));
    ASSERT_EQ(mClient.Replies().size(), replies + 1);
    ASSERT_EQ(mClient.Replies().back(), M_REPLY_OK);
    SendTo(cCustomIPSend::kName, 256, message("held later"));
    EXPECT_FALSE(listener.hasPendingDatagrams()) << "storing sends nothing";

    mClient.Send(M::PARAM_RECALL_SCENE, Word(5));
    ASSERT_TRUE(listener.hasPendingDatagrams() || listener.waitForReadyRead(20000));
    QByteArray datagram(int(listener.pendingDatagramSize()), 0);
    listener.readDatagram(datagram.data(), datagram.size());
    EXPECT_EQ(datagram, QByteArray("scene five"));
    EXPECT_EQ(mRoot->CustomIPSend()->HeldMessage().mLength, 10);
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
}

// A scene holding "Scene Custom MIDI" sends its string when it is recalled: the string the scene
// stored (note on 5: input 5 mutes), not the one held since; a scene of an empty string sends none.
TEST_P(OfflineScenes, ARecallSendsTheScenesCustomMIDIString)
{
    Build(true);
    SendTo(cSceneCustomMIDI::kName, cSceneCustomMIDI::kStoreCommand, {0x03, 0x90, 0x05, 0x7F});
    const size_t replies = mClient.Replies().size();
    mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(5) + Text(cSceneCustomMIDI::kName));
    ASSERT_EQ(mClient.Replies().size(), replies + 1);
    ASSERT_EQ(mClient.Replies().back(), M_REPLY_OK);
    SendTo(cSceneCustomMIDI::kName, cSceneCustomMIDI::kStoreCommand, {0x03, 0x90, 0x06, 0x7F});
    EXPECT_EQ(Mixer().Input(5).mMute, 0) << "storing sends nothing";

    mClient.Send(M::PARAM_RECALL_SCENE, Word(5));
    vntest::cFrameworkScope::PostTick();
    vntest::cFrameworkScope::PollAll();
    EXPECT_NE(Mixer().Input(5).mMute, 0);
    EXPECT_EQ(Mixer().Input(6).mMute, 0);
    ASSERT_EQ(mRoot->SceneCustomMIDI()->Length(), 3);
    EXPECT_EQ(mRoot->SceneCustomMIDI()->String()[1], 0x05);
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
}

// A noise compensator is a scene member on every size, its zone configured or not: a recall
// brings back its settings in their stored forms.
TEST_P(OfflineScenes, ARecallRestoresANoiseCompensator)
{
    Build(true);
    const cAmbientNoiseCompensator& anc = *mRoot->AudioCore()->GetAmbientNoiseCompensator(40);
    SendTo("Ambient Noise Compensator 41", 0x1006, Word(0x8000));
    SendTo("Ambient Noise Compensator 41", 0x1007, Word(GainToUWORD(1280)));
    StoreAll(3);
    SendTo("Ambient Noise Compensator 41", 0x1006, Word(0x7000));
    SendTo("Ambient Noise Compensator 41", 0x1007, Word(GainToUWORD(2560)));
    ASSERT_EQ(anc.GetMaximum(), 0x7000);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(3));
    EXPECT_EQ(anc.GetMaximum(), 0x8000);
    EXPECT_EQ(anc.GetStep(), 1280 / 50);
    EXPECT_EQ(Engine().GetState(), M::IDLE_STATE);
}

// A scheduled preset recall reaches the scene engine through the scheduler's own link: at its
// second on the unit's clock the stored fader comes back.
TEST_P(OfflineScenes, AScheduledRecallReachesTheSceneEngine)
{
    Build(true);
    // Outlives the unit, whose clock reads it.
    static qint64 nowMs;
    nowMs = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    mRoot->DateTimeDriver()->Clock().SetHostClock([] { return nowMs; });
    // The unit's clock keeps the offset its real-time clock gave it: set it as the editor would.
    ASSERT_TRUE(mRoot->DateTimeDriver()->Clock().Set(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0), Qt::LocalTime)));
    SetFaderAndBand(-2560, 768);
    StoreAll(3);
    SetFaderAndBand(-5120, -1536);
    mClient.Subscribe(Engine(), M::PARAM_RECALL_COMPLETE);

    cScheduledEvent event;
    event.mActive = true;
    event.mEventType = cScheduledEvent::ePresetRecall;
    event.mSceneOrTrack = 3;
    event.mDays[0] = true; // 14 December 2026 is a Monday
    event.mHour = 10;
    event.mMinute = 0;
    event.mSecond = 2;
    cVNNetMessage record;
    event.SetLengthAndPackMessage(record);
    SendTo(cScheduledEventManager::kName, cScheduledEventManager::PARAM_EVENT,
           tBytes(record.GetDataBuffer(), record.GetDataBuffer() + record.GetLength()));
    const auto pass = [] {
        for (int t = 0; t < cScheduledEventManager::kTicksPerPass; ++t) {
            vntest::cFrameworkScope::PostTick();
            vntest::cFrameworkScope::PollAll();
        }
    };
    nowMs += 1000;
    pass();
    EXPECT_EQ(Fader(), -5120) << "not yet";
    nowMs += 1000;
    pass();
    EXPECT_EQ(Fader(), -2560);
    EXPECT_EQ(mClient.Words(M::PARAM_RECALL_COMPLETE), std::vector<UWORD>{3});
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineScenes, ::testing::Values(k64, k32, k16));

class OfflineSceneRestart : public OfflineScenes
{
};

TEST_P(OfflineSceneRestart, ThePowerUpSceneIsRecalledWhenTheUnitStartsAgain)
{
    Build(true);
    SetFaderAndBand(-1280, 512);
    StoreAll(5);
    mClient.Send(M::PARAM_POWER_UP_SCENE, Word(5));
    SetFaderAndBand(-7680, 0);
    TearDownUnit();

    Build(false);
    EXPECT_TRUE(mRoot->IsPowerUpRecallPending()) << "the ready line waits for the recall";
    EXPECT_EQ(Fader(), -1280);
    EXPECT_EQ(InputEQ().GetBand(kBand).mGain, 512);
    EXPECT_EQ(Engine().GetLastRecalledScene(), 5);
}

// The objects of a new configuration are looked up afresh (the engine's cache is emptied before
// the configuration changes) and a store visits the new configuration's zones, fewer or more.
TEST_P(OfflineSceneRestart, AConfigurationChangeEmptiesTheEnginesLookups)
{
    Build(true);
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(0));
    UWORD connection = 0, handle = 0;
    ASSERT_TRUE(Engine().TryCacheFind("Limiter, Zone 01", connection, handle));
    cMixerConfigurationNonVolatile& configuration = *mRoot->MixerConfiguration();
    for (UBYTE zones : {UBYTE(4), UBYTE(8)}) {
        tBytes layout(configuration.GetZoneLayoutLength(), 0);
        layout[0] = zones;
        layout.back() = 1;
        SendTo("Mixer Configuration", PARAMETER_BASE, layout);
        ASSERT_EQ(configuration.GetNumberOfZones(), zones);
        EXPECT_FALSE(Engine().TryCacheFind("Limiter, Zone 01", connection, handle));

        mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(zones));
        const std::vector<std::string> names = NamesOf(StoredRecords(zones));
        EXPECT_EQ(names, MemberNames(Engine(), zones, false));
        EXPECT_EQ(std::count(names.begin(), names.end(), "Limiter, " + std::string(zones == 4 ? "Zone 04" : "Zone 08")),
                  1);
    }
}

INSTANTIATE_TEST_SUITE_P(Small, OfflineSceneRestart, ::testing::Values(k16));

// ---- Settings kept across a configuration change ----

class OfflineConfigurationChange : public OfflineScenes
{
protected:
    cParametricEQ& ZoneEQ() const
    {
        return *mRoot->AudioCore()->GetMixChannel(0)->GetParametricEQDriver()->GetParametricEQ();
    }
    void SetZoneBand(SWORD gain)
    {
        sEqBand band = ZoneEQ().GetBand(kBand);
        band.mGain = gain;
        cVNNetMessage set;
        nEqBandLayout::WriteBandSet(set, kBand, band);
        SendTo("Parametric EQ, Zone 01", PARAMETER_BASE + cParametricEQ::kBandSet,
               tBytes(set.GetDataBuffer(), set.GetDataBuffer() + set.GetLength()));
        ASSERT_EQ(ZoneEQ().GetBand(kBand).mGain, gain);
    }
    /// The layout the zones dialog sends (not applied directly): zones, zone 1's ways.
    void ChangeLayout(UBYTE zones, UBYTE zone1Ways, bool reset = false)
    {
        cMixerConfigurationNonVolatile& configuration = *mRoot->MixerConfiguration();
        tBytes layout(configuration.GetZoneLayoutLength(), 0);
        layout[0] = zones;
        layout[1] = zone1Ways;
        layout.back() = reset ? 1 : 0;
        SendTo("Mixer Configuration", PARAMETER_BASE, layout);
        ASSERT_EQ(configuration.GetNumberOfZones(), zones);
        ASSERT_EQ(configuration.GetXOverWays(0), zone1Ways);
        ASSERT_EQ(Engine().GetState(), M::IDLE_STATE);
    }
};

// Zones 8, 10, 8 again and a crossover on zone 1: each change captures the live settings first
// and recalls them after, so that a fader, a zone's EQ band and the power-up scene stay.
TEST_P(OfflineConfigurationChange, EveryZoneOrCrossoverChangeKeepsTheSettings)
{
    Build(true);
    ChangeLayout(8, 0);
    StoreAll(5);
    mClient.Send(M::PARAM_POWER_UP_SCENE, Word(5));
    SetFaderAndBand(-2560, 768);
    SetZoneBand(-1024);
    const size_t errors = Errors();

    struct sStep
    {
        UBYTE zones, ways;
    };
    for (const sStep& step : {sStep{10, 0}, sStep{8, 0}, sStep{8, 2}}) {
        SCOPED_TRACE(int(step.zones) * 10 + step.ways);
        ChangeLayout(step.zones, step.ways);
        EXPECT_TRUE(mRoot->SceneManagerIntermediate()->HasCapture());
        unsigned int offset = 0;
        EXPECT_TRUE(
            mRoot->SceneManagerIntermediate()->GetWorkScene().FindObjectInScene(cUnitSceneManager::kName, offset))
            << "the engine's own status (power-up scene, option) is part of the capture";
        EXPECT_EQ(Fader(), -2560);
        EXPECT_EQ(InputEQ().GetBand(kBand).mGain, 768);
        EXPECT_EQ(ZoneEQ().GetBand(kBand).mGain, -1024);
        EXPECT_EQ(Engine().GetPowerUpScene(), 5);
    }
    EXPECT_EQ(Errors(), errors);
}

// A layout sent with its reset flag restores nothing: the values set after the last capture stay
// as the rebuild leaves them, not as any earlier capture had them.
TEST_P(OfflineConfigurationChange, AResetLayoutRestoresNothing)
{
    Build(true);
    ChangeLayout(8, 0);
    SetFaderAndBand(-2560, 768);
    ChangeLayout(9, 0);
    SetFaderAndBand(-5120, -512);
    ChangeLayout(8, 0, true);
    EXPECT_EQ(Fader(), -5120) << "the capture of the change before is not recalled";
}

// A capture the engine refuses (it is busy with a recall's wait) is reported and dropped: the
// change goes ahead at once and the restore after it uploads nothing, so an earlier capture is
// not recalled in its place.
TEST_P(OfflineConfigurationChange, ARefusedCaptureLetsTheChangeGoAheadAndRestoresNothing)
{
    Build(true);
    ChangeLayout(8, 0);
    SetFaderAndBand(-2560, 768);
    ChangeLayout(9, 0); // a good capture, held by the intermediate
    SetFaderAndBand(-5120, -512);
    StoreAll(2);

    // The recall is queued but not delivered: the engine is not idle when the capture comes.
    cVNNetMessage recall;
    recall.SetConnectionId(0);
    recall.SetDestination(gRegistryRouter->GetHandle(cUnitSceneManager::kName));
    recall.SetSource(mClient.Handle());
    recall.SetMethod(M::PARAM_RECALL_SCENE);
    recall.AppendDataBufferUWORD(2);
    SyscallSendMessage(recall);
    vntest::cFrameworkScope::PollAll(1);
    ASSERT_NE(Engine().GetState(), M::IDLE_STATE);
    cMixerConfigurationNonVolatile& configuration = *mRoot->MixerConfiguration();
    tBytes layout(configuration.GetZoneLayoutLength(), 0);
    layout[0] = 10;
    SendTo("Mixer Configuration", PARAMETER_BASE, layout);
    EXPECT_EQ(configuration.GetNumberOfZones(), 10) << "the change went ahead";
    EXPECT_FALSE(mRoot->SceneManagerIntermediate()->HasCapture());
    EXPECT_EQ(Fader(), -5120) << "scene 2's fader, not the earlier capture's";
    EXPECT_EQ(Reports("Current settings not captured before the configuration change: the scene manager refused it"),
              1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineConfigurationChange, ::testing::Values(k32));

// ---- A client on its own thread ----

/// Sends from the client under the poll lock, as a thread other than the Syscall thread must.
void SendFrom(const cNetObject& client, UWORD method, const tBytes& payload)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetSource(client.GetHandle());
    message.SetMethod(method);
    message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    cPollLockGuard lock;
    message.SetDestination(gRegistryRouter->GetHandle(cUnitSceneManager::kName));
    SyscallSendMessage(message);
}

int Count(const vntest::cRecordingNetObject& client, UWORD method)
{
    return client.CountReceived(method);
}

// The Syscall thread dispatches and ticks while this thread stores, recalls and reads headers.
TEST(OfflineSceneThreads, AClientThreadStoresAndRecallsWhileTheSyscallThreadDispatches)
{
    CleanScenes();
    vntest::cRecordingEventLogger log;
    vntest::cRunningFramework framework;
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
    auto client = MakeNetObject<vntest::cRecordingNetObject>("SM Threaded Client", 0);
    {
        cPollLockGuard lock;
        root->SceneManager()->AddObjectToInformList(0, client->GetHandle(), M::PARAM_RECALL_COMPLETE,
                                                    M::PARAM_RECALL_COMPLETE, 0, 0, false);
    }

    SendFrom(*client, M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(2));
    ASSERT_TRUE(vntest::WaitUntil([&] { return Count(*client, M_REPLY_OK) == 1; }, 60000));
    SendFrom(*client, M::PARAM_RECALL_SCENE, Word(2));
    SendFrom(*client, M::PARAM_HEADER_BULK_DOWNLOAD, Word(0) + Word(9));
    ASSERT_TRUE(vntest::WaitUntil(
        [&] { return Count(*client, M::PARAM_RECALL_COMPLETE) == 1 && Count(*client, M_REPLY_OK) == 2; }, 60000));
    {
        cPollLockGuard lock;
        EXPECT_EQ(root->SceneManager()->GetState(), M::IDLE_STATE);
        EXPECT_EQ(root->SceneManager()->GetLastRecalledScene(), 2);
    }
    framework.Stop();
    {
        cPollLockGuard lock;
        root.reset();
    }
    client.reset();
    CleanScenes();
}

} // namespace

} // namespace OfflineSceneTest
