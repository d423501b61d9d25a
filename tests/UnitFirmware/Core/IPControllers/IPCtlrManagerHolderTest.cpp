// The controller holder and its GPIO remote managers as the offline unit of each size makes them:
// the slot table, the targets' status block of both versions and the sizes' slot counts, targets
// written and echoed, the inhibit switch, recall filters, mixer-configuration changes, and the
// GPIO remote's settings, states, status block and refused input.
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"

#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "UnitFirmware/Core/IPControllers/GPIOUnitManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrMainframeSceneHeaderGetter.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace IPCtlrManagerHolderTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::DrainLinks;
using H = cIPCtlrManagerHolderBase;
using G = cGPIOUnitManager;
using S = cSoftControlSetting;
using tBytes = std::vector<UBYTE>;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

struct sSize
{
    const char* label;
    nVDXUnitType::eVDXUnitType type;
    int rqa;    // RQA slots a block applies
    int others; // RQB, RQC and RQD slots each
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

const sSize kSizes[] = {{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64, 16},
                        {"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32, 8},
                        {"16 channels", nVDXUnitType::VDX_T_TAVISH, 8, 2}};

std::string Numbered(const char* format, int n)
{
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

tBytes Text(const std::string& text)
{
    tBytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

tBytes Packed(const S& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

S Mute(UBYTE input)
{
    S setting;
    setting.mFunction = S::IP_MUTE;
    setting.mData.mMute = {input, 0, S::MUTE_TOGGLE, false};
    return setting;
}

S Coded(S::eSoftControlFunction code)
{
    S setting;
    setting.mFunction = code;
    return setting;
}

/// A distinct host for every field of a block: "h<part>-<field>".
std::string FieldHost(int part, int field)
{
    return "h" + std::to_string(part) + "-" + std::to_string(field);
}

/// A status block of the version with every field named by FieldHost; parts in block order
/// (RQA, [RQB,] RQC, RQD, GPIO).
tBytes Block(UBYTE version)
{
    const int parts[] = {64, 16, 16, 16, 8};
    tBytes block{version};
    for (int part = 0; part < 5; ++part) {
        if (version == 1 && part == 1)
            continue;
        for (int field = 0; field < parts[part]; ++field) {
            tBytes bytes(H::kFieldSize, 0);
            const std::string host = FieldHost(part, field);
            std::memcpy(bytes.data(), host.data(), host.size());
            block.insert(block.end(), bytes.begin(), bytes.end());
        }
    }
    return block;
}

class HolderFixture
{
protected:
    void Build(nVDXUnitType::eVDXUnitType type)
    {
        scenetest::CleanScenes();
        mRoot = vntest::BuildOfflineUnit(type, true);
        DrainLinks();
        mHolder = mRoot->AudioCore()->GetIPControllerHolder();
        ASSERT_NE(mHolder, nullptr);
    }
    void Release()
    {
        {
            cPollLockGuard lock;
            mListener.reset();
            mRoot.reset();
        }
        scenetest::CleanScenes();
    }
    static void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
    }
    void Write(const char* object, UWORD method, const tBytes& payload)
    {
        vntest::SendFrom(mEditor, object, method, payload);
    }
    void WriteHolder(UWORD method, const tBytes& payload) { Write(H::kName, method, payload); }
    /// The editor's last reply to a status request of object.
    tBytes AskStatus(const char* object)
    {
        const size_t before = mEditor.Received().size();
        Write(object, M_ALL_GET_CURRENT_STORE, {});
        const std::vector<vntest::sSeenMessage> received = mEditor.Received();
        EXPECT_EQ(received.size(), before + 1);
        if (received.size() <= before)
            return {};
        EXPECT_EQ(received.back().method, M_REPLY_OK);
        return received.back().payload;
    }
    /// Subscribes the listener to parameters of object: [first, first + count).
    void Listen(cNetObject& object, UWORD first, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            object.AddObjectToInformList(0, mListener->GetHandle(), UWORD(first + i), UWORD(first + i), 0, 0, false);
    }
    std::vector<tBytes> Heard(UWORD method) const
    {
        std::vector<tBytes> heard;
        for (const vntest::sSeenMessage& message : mListener->Received())
            if (message.method == method)
                heard.push_back(message.payload);
        return heard;
    }
    std::string Target(int slot) const { return mHolder->GetManager(slot)->GetTargetHostName(); }
    G& GPIO(int n) const { return *mHolder->GetGPIOManager(n); }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    H* mHolder = nullptr;
    cRecordingNetObject mEditor{"Holder Test Editor", 1};
    tNetObjectPtr<cRecordingNetObject> mListener = MakeNetObject<cRecordingNetObject>("Holder Test Listener", 1);
};

class OfflineHolder : public HolderFixture, public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override { Build(GetParam().type); }
    void TearDown() override { Release(); }
};

// ---- The slot table ----

TEST_P(OfflineHolder, MakesItsHundredAndTwentySlotsInOrderAllInhibitedAndNotConnected)
{
    EXPECT_EQ(mHolder->GetNumberOfParameters(), 241);
    EXPECT_TRUE(mHolder->IsInhibited());
    ASSERT_NE(mHolder->GetSceneHeaderGetter(), nullptr);
    EXPECT_STREQ(mHolder->GetSceneHeaderGetter()->GetName(), "IP Controller Scene Header Getter");

    struct sRow
    {
        const char* format;
        int first;
        int count;
        eIPControllerManagerType type;
        int parameters;
    };
    const sRow rows[] = {{"RQC Manager %02d", 0, 16, IPCTLR_RQC, 508},
                         {"RQD Manager %02d", 16, 16, IPCTLR_RQD, 540},
                         {"RQA Manager %02d", 32, 64, IPCTLR_RQA, 18},
                         {"RQB Manager %02d", 96, 16, IPCTLR_RQB, 28},
                         {"IPGPIO Manager %02d", 112, 8, IPCTLR_GPIO, 42}};
    int made = 0;
    for (const sRow& row : rows)
        for (int index = 0; index < row.count; ++index, ++made) {
            cIPCtlrManagerBase* manager = mHolder->GetManager(row.first + index);
            ASSERT_NE(manager, nullptr) << row.format << index;
            EXPECT_EQ(manager->GetName(), Numbered(row.format, index + 1));
            EXPECT_EQ(manager->GetManagerType(), row.type);
            EXPECT_EQ(manager->GetIndex(), index);
            EXPECT_EQ(manager->GetNumberOfParameters(), row.parameters) << manager->GetName();
            EXPECT_TRUE(manager->IsConnectionInhibited()) << manager->GetName();
            EXPECT_EQ(manager->GetIPConnectionState(), IP_NOT_CONNECTED);
            // Nothing is due: no slot asks for ticks while connections are forbidden.
            EXPECT_FALSE(manager->TakeTickDue()) << manager->GetName();
            EXPECT_EQ(H::SlotOf(row.type, index), row.first + index);
        }
    EXPECT_EQ(made, 120);
    EXPECT_EQ(mHolder->GetManager(120), nullptr);
    // A slot joined by a subscriber: two status bytes, 0 and no error, and the inhibit byte.
    Listen(*mHolder, H::kSlotStatus + 119);
    Listen(*mHolder, H::kInhibit);
    mHolder->UpdateNewObject(0, mListener->GetHandle(), H::kSlotStatus + 119, H::kSlotStatus + 119);
    mHolder->UpdateNewObject(0, mListener->GetHandle(), H::kInhibit, H::kInhibit);
    cFrameworkScope::PollAll();
    EXPECT_EQ(Heard(H::kSlotStatus + 119), (std::vector<tBytes>{{0, 0}}));
    EXPECT_EQ(Heard(H::kInhibit), (std::vector<tBytes>{{1}}));
}

// ---- The targets' status block ----

TEST_P(OfflineHolder, AVersionTwoBlockSetsTheSizesSlotsAndAnswersWithTheWholeBlock)
{
    const sSize& size = GetParam();
    Listen(*mHolder, H::kTargetHost, 120);
    WriteHolder(M_ALL_SET_CURRENT_STORE, Block(2));

    // Parts in block order and the slots they fill.
    struct sPart
    {
        int part;
        int firstSlot;
        int count;
        int applied;
    };
    const sPart parts[] = {{0, 32, 64, size.rqa},
                           {1, 96, 16, size.others},
                           {2, 0, 16, size.others},
                           {3, 16, 16, size.others},
                           {4, 112, 8, 8}};
    for (const sPart& part : parts)
        for (int field = 0; field < part.count; ++field) {
            const int slot = part.firstSlot + field;
            const bool applied = field < part.applied;
            EXPECT_EQ(Target(slot), applied ? FieldHost(part.part, field) : std::string()) << "slot " << slot;
            // Each applied target is told on its own parameter, once; the others not at all.
            EXPECT_EQ(Heard(UWORD(H::kTargetHost + slot)),
                      applied ? std::vector<tBytes>{Text(FieldHost(part.part, field))} : std::vector<tBytes>{})
                << "slot " << slot;
        }

    const tBytes status = AskStatus(H::kName);
    ASSERT_EQ(status.size(), 2041u);
    EXPECT_EQ(status[0], 2);
    // The block as written where the size applied it, empty fields elsewhere.
    const tBytes written = Block(2);
    for (const sPart& part : parts) {
        const int partStart = part.part == 0   ? 1
                              : part.part == 1 ? 1089
                              : part.part == 2 ? 1361
                              : part.part == 3 ? 1633
                                               : 1905;
        for (int field = 0; field < part.count; ++field) {
            const auto at = status.begin() + partStart + field * H::kFieldSize;
            const tBytes got(at, at + H::kFieldSize);
            tBytes expected(H::kFieldSize, 0);
            if (field < part.applied)
                expected.assign(written.begin() + partStart + field * H::kFieldSize,
                                written.begin() + partStart + (field + 1) * H::kFieldSize);
            EXPECT_EQ(got, expected) << "part " << part.part << " field " << field;
        }
    }
}

TEST_P(OfflineHolder, AVersionOneBlockLeavesTheRQBTargets)
{
    const sSize& size = GetParam();
    WriteHolder(H::kTargetHost + 96, Text("keep-rqb"));
    const tBytes block = Block(1);
    ASSERT_EQ(block.size(), 1769u);
    WriteHolder(M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(Target(96), "keep-rqb");
    // Version 1 parts: RQA, RQC, RQD, GPIO (FieldHost's part numbers skip the RQB's 1).
    EXPECT_EQ(Target(32), FieldHost(0, 0));
    EXPECT_EQ(Target(32 + size.rqa - 1), FieldHost(0, size.rqa - 1));
    EXPECT_EQ(Target(0), FieldHost(2, 0));
    EXPECT_EQ(Target(16 + size.others - 1), FieldHost(3, size.others - 1));
    EXPECT_EQ(Target(119), FieldHost(4, 7));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineHolder, ::testing::ValuesIn(kSizes));

class Holder16 : public HolderFixture, public ::testing::Test
{
protected:
    void SetUp() override { Build(nVDXUnitType::VDX_T_TAVISH); }
    void TearDown() override { Release(); }
};

// Outside input: a block of another version or shorter than its version's is refused before any
// target changes (a short one would otherwise be read past its end).
TEST_F(Holder16, BlocksOfAnotherVersionOrShortAreRefusedWhole)
{
    WriteHolder(H::kTargetHost + 32, Text("before"));
    struct sCase
    {
        const char* label;
        tBytes block;
        const char* report;
    };
    tBytes shortV2 = Block(2);
    shortV2.resize(2040);
    tBytes shortV1 = Block(1);
    shortV1.resize(100);
    tBytes version3 = Block(2);
    version3[0] = 3;
    const sCase cases[] = {{"version 3", version3, "Mismatch version numbers"},
                           {"version 0", tBytes{0}, "Mismatch version numbers"},
                           {"empty", tBytes{}, "empty status block refused"},
                           {"short version 2", shortV2, "status block of 2040 bytes refused"},
                           {"short version 1", shortV1, "status block of 100 bytes refused"}};
    for (const sCase& c : cases) {
        cExpectErrorTraces expect(c.report);
        WriteHolder(M_ALL_SET_CURRENT_STORE, c.block);
        EXPECT_EQ(Target(32), "before") << c.label;
        EXPECT_EQ(Target(0), "") << c.label;
    }
}

TEST_F(Holder16, ATargetWrittenReachesItsSlotAndIsEchoedCutAtSixteen)
{
    Listen(*mHolder, H::kTargetHost + 40);
    WriteHolder(H::kTargetHost + 40, Text("wall-panel-9"));
    EXPECT_STREQ(mHolder->GetManager(40)->GetName(), "RQA Manager 09");
    EXPECT_EQ(Target(40), "wall-panel-9");
    EXPECT_EQ(Heard(H::kTargetHost + 40), (std::vector<tBytes>{Text("wall-panel-9")}));

    // Without a NUL: the host ends at 16 characters, or at the payload's end.
    const std::string longHost = "abcdefghijklmnopqrstuvwxyz";
    WriteHolder(H::kTargetHost + 40, tBytes(longHost.begin(), longHost.end()));
    EXPECT_EQ(Target(40), "abcdefghijklmnop");
    WriteHolder(H::kTargetHost + 40, tBytes{'x', 'y'});
    EXPECT_EQ(Target(40), "xy");
    EXPECT_EQ(Heard(H::kTargetHost + 40).back(), Text("xy"));
}

// A controller assigned by name that takes a new name: its slot's target follows and the holder
// tells 4096 + slot; a report of an unknown model sends nothing.
TEST_F(Holder16, ARenamedControllersTargetIsToldOnItsSlot)
{
    Listen(*mHolder, H::kTargetHost + 40);
    {
        cPollLockGuard lock;
        mHolder->GetManager(40)->SetTargetHostName("renamed-panel");
        mHolder->UnitNameChanged(IPCTLR_RQA, 8);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(Heard(H::kTargetHost + 40), (std::vector<tBytes>{Text("renamed-panel")}));
    cExpectErrorTraces expect("Invalid manager type", 2);
    cPollLockGuard lock;
    mHolder->UnitNameChanged(eIPControllerManagerType(7), 0);
    mHolder->SendStatusUpdateForManager(IPCTLR_GPIO, 8);
}

TEST_F(Holder16, TheInhibitSwitchReachesEverySlot)
{
    WriteHolder(H::kInhibit, {0});
    EXPECT_FALSE(mHolder->IsInhibited());
    for (int slot = 0; slot < 120; ++slot)
        EXPECT_FALSE(mHolder->GetManager(slot)->IsConnectionInhibited()) << slot;
    WriteHolder(H::kInhibit, {1});
    for (int slot = 0; slot < 120; ++slot)
        EXPECT_TRUE(mHolder->GetManager(slot)->IsConnectionInhibited()) << slot;
    cExpectErrorTraces expect("empty inhibit message ignored");
    WriteHolder(H::kInhibit, {});
    EXPECT_TRUE(mHolder->IsInhibited());
}

TEST_F(Holder16, RecallFiltersReachTheirSlots)
{
    // Reset makes every flag safe: start from none.
    sIPControllersSceneSafeRecallFilter filter;
    std::fill(std::begin(filter.mRQC), std::end(filter.mRQC), false);
    std::fill(std::begin(filter.mRQD), std::end(filter.mRQD), false);
    std::fill(std::begin(filter.mRQA), std::end(filter.mRQA), false);
    std::fill(std::begin(filter.mRQB), std::end(filter.mRQB), false);
    filter.mRQC[1] = true;
    filter.mRQA[63] = true;
    filter.mRQB[0] = true;
    sGPIOControllerSceneSafeRecallFilter gpio;
    std::fill(std::begin(gpio.mGPI), std::end(gpio.mGPI), false);
    std::fill(std::begin(gpio.mGPO), std::end(gpio.mGPO), false);
    gpio.mGPI[2] = true;
    gpio.mGPO[7] = true;
    {
        cPollLockGuard lock;
        mHolder->SetRecallFilters(filter);
        mHolder->SetRecallFilters(1, gpio);
    }
    for (int slot = 0; slot < 112; ++slot)
        EXPECT_EQ(mHolder->GetWallPanelManager(slot)->IsRecallSafe(), slot == 1 || slot == 95 || slot == 96) << slot;
    for (int flag = 0; flag < 16; ++flag) {
        EXPECT_EQ(GPIO(1).IsSafe(flag), flag == 2 || flag == 15) << flag;
        // Another GPIO remote keeps the filter of its construction: all safe.
        EXPECT_TRUE(GPIO(0).IsSafe(flag)) << flag;
    }
}

// Making inputs 1 and 2 a stereo pair reaches every model's switches: a key muting input 2, now
// the pair's right side, gives no switch (an RQA manager's rotaries are reset too).
TEST_F(Holder16, AStereoInputPairRebuildsTheSlotsControls)
{
    cIPCtlrManager& rqc = *mHolder->GetWallPanelManager(0);
    {
        cPollLockGuard lock;
        rqc.NewSoftSwitchPressSetting(0, 0, cUnitSoftControlSetting(Mute(1)));
        GPIO(0).NewSetting(G::PRESS, 0, cUnitSoftControlSetting(Mute(1)));
    }
    ASSERT_NE(rqc.GetPressSwitch(0), nullptr);
    ASSERT_NE(GPIO(0).GetSwitch(G::PRESS, 0), nullptr);
    std::vector<UBYTE> pairs(mRoot->MixerConfiguration()->GetInputPairsLength(), 0);
    pairs[0] = 1;
    Write("Mixer Configuration", 4097, pairs);
    DrainLinks();
    ASSERT_TRUE(mRoot->MixerConfiguration()->IsInputStereoPair(0));
    EXPECT_EQ(rqc.GetPressSwitch(0), nullptr);
    EXPECT_EQ(GPIO(0).GetSwitch(G::PRESS, 0), nullptr);
}

// ---- The GPIO remote manager ----

TEST_F(Holder16, AFreshGPIORemoteHasUnusedSettingsAndATwentyFiveByteBlock)
{
    G& gpio = GPIO(0);
    EXPECT_STREQ(gpio.GetShortName(), "GPIO - 1");
    EXPECT_STREQ(GPIO(7).GetShortName(), "GPIO - 8");
    EXPECT_EQ(gpio.ControlName(G::PRESS, 1), "GPIO - 1 Soft Switch Press 01 - Type = 00");
    EXPECT_EQ(gpio.ControlName(G::RELEASE, 8), "GPIO - 1 Soft Switch Release 08 - Type = 00");
    EXPECT_EQ(gpio.ControlName(G::LED, 3), "GPIO - 1 Soft LED 03 - Type = 00");
    for (int flag = 0; flag < 16; ++flag)
        EXPECT_TRUE(gpio.IsSafe(flag));
    tBytes expected(25, 0);
    expected[0] = 1;
    EXPECT_EQ(AskStatus("IPGPIO Manager 01"), expected);
}

TEST_F(Holder16, ASettingWrittenChangesItsInputOnlyAndIsPassedOn)
{
    G& gpio = GPIO(0);
    Listen(gpio, G::kPress, 24);
    Write("IPGPIO Manager 01", G::kPress + 2, Packed(Mute(4)));
    EXPECT_EQ(gpio.GetSetting(G::PRESS, 2), cUnitSoftControlSetting(Mute(4)));
    ASSERT_NE(gpio.GetSwitch(G::PRESS, 2), nullptr);
    EXPECT_STREQ(gpio.GetSwitch(G::PRESS, 2)->GetName(), "GPIO - 1 Soft Switch Press 03 - Type = 01");
    for (int line = 0; line < 8; ++line) {
        if (line != 2) {
            EXPECT_EQ(gpio.GetSetting(G::PRESS, line).mFunction, S::UNUSED) << line;
        }
    }
    const cSoftSwitchControl* built = gpio.GetSwitch(G::PRESS, 2);
    Write("IPGPIO Manager 01", G::kPress + 2, Packed(Mute(4)));
    EXPECT_EQ(gpio.GetSwitch(G::PRESS, 2), built) << "the same setting again rebuilds nothing";
    EXPECT_EQ(Heard(G::kPress + 2).size(), 2u);
}

TEST_F(Holder16, AnInputStatePressesItsSwitchesAndIsPassedOn)
{
    auto mixer = MakeNetObject<cRecordingNetObject>("GPIO Test Mixer Listener", 1);
    QueueSoftControlLink("Mixer", UWORD(cMixer::kInputMute + 5), mixer->GetName(), UWORD(cMixer::kInputMute + 5), false,
                         false);
    DrainLinks();
    G& gpio = GPIO(0);
    Listen(gpio, G::kInput + 1);
    Write("IPGPIO Manager 01", G::kPress + 1, Packed(Mute(5)));
    const size_t before = mixer->Received().size();
    Write("IPGPIO Manager 01", G::kInput + 1, {1});
    ASSERT_GT(mixer->Received().size(), before) << "input 2's press switch toggled input 6's mute";
    EXPECT_EQ(mixer->Received().back().payload, tBytes{1});
    EXPECT_EQ(Heard(G::kInput + 1), (std::vector<tBytes>{{1}}));
    // A state message without its byte is reported and goes nowhere.
    cExpectErrorTraces expect("input 2: empty message");
    Write("IPGPIO Manager 01", G::kInput + 1, {});
    EXPECT_EQ(Heard(G::kInput + 1).size(), 1u);
    cPollLockGuard lock;
    mixer.reset();
}

TEST_F(Holder16, ARecallAppliesOnlyWhatTheFilterLeavesWhileASetAppliesAll)
{
    G& gpio = GPIO(0);
    // A block with input 1's press, input 4's release and output 3's LED set.
    const tBytes fresh = AskStatus("IPGPIO Manager 01");
    {
        cPollLockGuard lock;
        gpio.NewSetting(G::PRESS, 0, cUnitSoftControlSetting(Mute(0)));
        gpio.NewSetting(G::RELEASE, 3, cUnitSoftControlSetting(Mute(2)));
        gpio.NewSetting(G::LED, 2, cUnitSoftControlSetting(Mute(2)));
    }
    const tBytes block = AskStatus("IPGPIO Manager 01");
    {
        cPollLockGuard lock;
        for (G::eKind kind : {G::PRESS, G::RELEASE, G::LED})
            for (int line = 0; line < 8; ++line)
                gpio.NewSetting(kind, UBYTE(line), cUnitSoftControlSetting());
    }
    ASSERT_EQ(AskStatus("IPGPIO Manager 01"), fresh);
    Listen(gpio, G::kPress, 24);

    // All safe, as constructed: a recall changes nothing.
    Write("IPGPIO Manager 01", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
    EXPECT_EQ(AskStatus("IPGPIO Manager 01"), fresh);
    // Input 4 and output 3 not safe: only their settings come back.
    sGPIOControllerSceneSafeRecallFilter filter;
    for (int line = 0; line < 8; ++line)
        filter.mGPI[line] = filter.mGPO[line] = true;
    filter.mGPI[3] = false;
    filter.mGPO[2] = false;
    {
        cPollLockGuard lock;
        mHolder->SetRecallFilters(0, filter);
    }
    Write("IPGPIO Manager 01", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
    EXPECT_EQ(gpio.GetSetting(G::PRESS, 0).mFunction, S::UNUSED);
    EXPECT_EQ(gpio.GetSetting(G::RELEASE, 3), cUnitSoftControlSetting(Mute(2)));
    EXPECT_EQ(gpio.GetSetting(G::LED, 2), cUnitSoftControlSetting(Mute(2)));
    // A set applies every changed setting whatever the filter, one inform per change.
    Write("IPGPIO Manager 01", M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(AskStatus("IPGPIO Manager 01"), block);
    EXPECT_EQ(Heard(G::kPress + 0).size(), 1u);
    EXPECT_EQ(Heard(G::kRelease + 3).size(), 1u);
    EXPECT_EQ(Heard(G::kLED + 2).size(), 1u);
    EXPECT_EQ(Heard(G::kPress + 1).size(), 0u);
}

TEST_F(Holder16, ALitOutputIsToldToANewSubscriberAndAPagingLEDFollowsItsPressSwitch)
{
    G& gpio = GPIO(0);
    S stat = Coded(S::STATIC_LED);
    stat.mData.mStaticLED = eRGBLEDColours(1); // red
    {
        cPollLockGuard lock;
        gpio.NewSetting(G::LED, 2, cUnitSoftControlSetting(stat));
    }
    Tick(2);
    ASSERT_NE(gpio.GetLED(2), nullptr);
    Listen(gpio, G::kOutput + 2, 2);
    gpio.UpdateNewObject(0, mListener->GetHandle(), G::kOutput + 2, G::kOutput + 2);
    gpio.UpdateNewObject(0, mListener->GetHandle(), G::kOutput + 3, G::kOutput + 3);
    cFrameworkScope::PollAll();
    ASSERT_FALSE(Heard(G::kOutput + 2).empty());
    EXPECT_EQ(Heard(G::kOutput + 2).back(), tBytes{1}) << "output 3 shows red";
    ASSERT_FALSE(Heard(G::kOutput + 3).empty());
    EXPECT_EQ(Heard(G::kOutput + 3).back(), tBytes{0}) << "output 4 has no LED setting";

    // A Paging LED follows press switch 1 by name: none to follow yet, so it shows nothing; a new
    // press setting renames that switch and the LED is made again over it.
    {
        cPollLockGuard lock;
        gpio.NewSetting(G::LED, 0, cUnitSoftControlSetting(Coded(S::PAGING)));
    }
    EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(gpio.GetLED(0)), nullptr);
    S pagingKey = Coded(S::PAGING);
    pagingKey.mData.mPaging.mZones[0] = true;
    Write("IPGPIO Manager 01", G::kPress + 0, Packed(pagingKey));
    ASSERT_NE(gpio.GetSwitch(G::PRESS, 0), nullptr);
    EXPECT_NE(dynamic_cast<cPagingSoftLED*>(gpio.GetLED(0)), nullptr) << "the LED is rebuilt with its switch";
    // A layer change has no layers to change here: no switch (its 4102 would be input 5).
    cExpectErrorTraces layer("Layer Change soft control without a layer target", 1);
    Write("IPGPIO Manager 01", G::kPress + 4, Packed(Coded(S::LAYER_CHANGE)));
    EXPECT_EQ(gpio.GetSwitch(G::PRESS, 4), nullptr);
}

// Outside input: a GPIO block holding a record the reader refuses changes nothing at all.
TEST_F(Holder16, AGPIOBlockWithARefusedRecordIsRefusedWhole)
{
    G& gpio = GPIO(0);
    tBytes block = AskStatus("IPGPIO Manager 01");
    // Press 1 becomes a mute of input 3, then a damaged record where release 1 stood.
    const tBytes mute = Packed(Mute(2));
    tBytes damaged{1};
    damaged.insert(damaged.end(), mute.begin(), mute.end());
    damaged.push_back(0xEE);
    cExpectErrorTraces expect(".");
    Write("IPGPIO Manager 01", M_ALL_SET_CURRENT_STORE, damaged);
    EXPECT_EQ(gpio.GetSetting(G::PRESS, 0).mFunction, S::UNUSED);
    EXPECT_EQ(AskStatus("IPGPIO Manager 01"), block);
}

// The block readers take outside input: random and cut blocks are refused or applied, never read
// past their end (run under AddressSanitizer).
TEST_F(Holder16, RandomBlocksNeverReadPastTheirEnd)
{
    std::mt19937 random(99);
    const tBytes holderBlock = Block(2);
    const tBytes gpioBlock = [&] {
        {
            cPollLockGuard lock;
            GPIO(2).NewSetting(G::PRESS, 0, cUnitSoftControlSetting(Mute(1)));
            GPIO(2).NewSetting(G::LED, 7, cUnitSoftControlSetting(Coded(S::STATIC_LED)));
        }
        return AskStatus("IPGPIO Manager 03");
    }();
    cExpectErrorTraces anyReport;
    for (int round = 0; round < 300; ++round) {
        for (const auto& [object, base] :
             {std::make_pair(H::kName, &holderBlock), std::make_pair("IPGPIO Manager 03", &gpioBlock)}) {
            tBytes block = *base;
            block.resize(std::uniform_int_distribution<size_t>(0, block.size())(random));
            const int flips = std::uniform_int_distribution<int>(0, 6)(random);
            for (int flip = 0; flip < flips && !block.empty(); ++flip)
                block[std::uniform_int_distribution<size_t>(0, block.size() - 1)(random)] = UBYTE(random());
            Write(object, round % 2 ? M_ALL_SET_CURRENT_STORE : M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
        }
    }
    // Still whole: both answer with a block of their own shape.
    EXPECT_EQ(AskStatus(H::kName).size(), 2041u);
    EXPECT_EQ(AskStatus("IPGPIO Manager 03").at(0), 1);
}

} // namespace
} // namespace IPCtlrManagerHolderTest
