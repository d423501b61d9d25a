// "MIDI Soft Control Manager": over a temporary store (its cells, restart, damaged sentinels, the
// settings through parameters and status blocks, refused input), and in the offline unit where
// the "MIDI Manager"'s exclusive command 7 fires the soft controls. The custom MIDI switch's
// string goes to the MIDI manager.
#include "UnitFirmware/Core/Features/SoftControls/CustomSoftControls.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/MIDISoftControlManager.h"
#include "UnitFirmware/Core/Features/SoftControls/MuteSoftControl.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Features/SoftControls/SoftControlManagerFixture.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vntest;

namespace MIDISoftControlManagerTest {
namespace {

using M = cMIDISoftControlManager;
using S = cSoftControlSetting;

// Packed records: no function; Preset Recall of scene 12; an I/P Level Up of input 2.
const tBytes kNone{0x00};
const tBytes kRecall12{0x03, 0x01, 0x00, 0x0C};

tBytes Status(const std::vector<tBytes>& settings, UBYTE version = 1)
{
    tBytes block{version};
    for (const tBytes& setting : settings)
        block.insert(block.end(), setting.begin(), setting.end());
    return block;
}

std::vector<tBytes> FreshSettings()
{
    return std::vector<tBytes>(M::kNumberOfSoftControls, kNone);
}

std::string SwitchName(const cSoftSwitchControl* control)
{
    return control ? control->GetName() : "(none)";
}

class MIDISoftControls : public tSoftControlManagerTest<M>
{
protected:
    MIDISoftControls()
        : tSoftControlManagerTest(64, 32)
    {
    }
    M& Make()
    {
        return tSoftControlManagerTest::Make(M::kFirstSetting, UWORD(M::kFirstSetting + M::kNumberOfSoftControls));
    }
};

// A fresh store holds 20 settings of no function and builds no switch; the status block is the
// version and twenty one-byte records.
TEST_F(MIDISoftControls, AFreshStoreHasNoFunctionsAndNoSwitches)
{
    M& manager = Make();
    for (int n = 0; n < M::kNumberOfSoftControls; ++n) {
        EXPECT_EQ(manager.GetSetting(n).mFunction, S::UNUSED) << n;
        EXPECT_EQ(manager.GetSoftSwitch(n), nullptr) << n;
    }
    EXPECT_EQ(AskStatus(), Status(FreshSettings()));
    {
        // Nothing to press, and numbers above 19 are ignored.
        cPollLockGuard lock;
        for (UBYTE n : {0, 19, 20, 255})
            manager.MIDISoftControlRxed(n);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(HeardCount(), 0u);
}

// A setting written to 4096 + n is stored in slot n, its switch rebuilt under the name with n + 1
// and its code, and the message passed on; the same setting again changes nothing. The settings
// survive a restart; a damaged sentinel loads no functions.
TEST_F(MIDISoftControls, SettingsAreStoredRebuiltAndKeptAcrossARestart)
{
    M& manager = Make();
    Send(M::kFirstSetting + 2, kRecall12);
    EXPECT_EQ(manager.GetSetting(2).mFunction, S::PRESET_RECALL);
    EXPECT_EQ(manager.GetSetting(2).mData.mSceneRecall, 12);
    ASSERT_NE(dynamic_cast<cSceneRecallSoftControl*>(manager.GetSoftSwitch(2)), nullptr);
    EXPECT_EQ(SwitchName(manager.GetSoftSwitch(2)), "MIDI Soft Control 03 - Type = 03");
    EXPECT_EQ(Heard(M::kFirstSetting + 2), std::vector<tBytes>{kRecall12}) << "passed on unchanged";
    const cSoftSwitchControl* built = manager.GetSoftSwitch(2);
    Send(M::kFirstSetting + 2, kRecall12);
    EXPECT_EQ(manager.GetSoftSwitch(2), built) << "the same setting rebuilds nothing";
    std::vector<tBytes> expected = FreshSettings();
    expected[2] = kRecall12;
    EXPECT_EQ(AskStatus(), Status(expected));

    Destroy();
    M& again = Make();
    EXPECT_EQ(again.GetSetting(2).mData.mSceneRecall, 12);
    EXPECT_EQ(SwitchName(again.GetSoftSwitch(2)), "MIDI Soft Control 03 - Type = 03");

    // A damaged start sentinel: every slot loads as no function.
    Destroy();
    {
        cNonVolatileStorageManager store(mDir.path() + "/nv", 64 * 1024, false, true);
        store.StartAddress()[0] ^= 0xFF;
    }
    M& damaged = Make();
    EXPECT_EQ(damaged.GetSetting(2).mFunction, S::UNUSED);
    EXPECT_EQ(damaged.GetSoftSwitch(2), nullptr);
    EXPECT_EQ(AskStatus(), Status(FreshSettings()));
}

// Status blocks: equal settings announce nothing, one differing setting rebuilds only its switch
// and is sent on its parameter; methods 10 and 14 alike (the manager has no safe flag); another
// version is reported and ignored.
TEST_F(MIDISoftControls, StatusBlocksApplyOnlyWhatDiffers)
{
    M& manager = Make();
    for (UWORD method : {UWORD(M_ALL_SET_CURRENT_STORE), UWORD(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED)}) {
        Send(method, Status(FreshSettings()));
        EXPECT_EQ(HeardCount(), 0u) << method;
    }
    std::vector<tBytes> settings = FreshSettings();
    settings[5] = kRecall12;
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(settings));
    EXPECT_EQ(Heard(M::kFirstSetting + 5), std::vector<tBytes>{kRecall12});
    EXPECT_EQ(HeardCount(), 1u);
    EXPECT_EQ(SwitchName(manager.GetSoftSwitch(5)), "MIDI Soft Control 06 - Type = 03");
    EXPECT_EQ(AskStatus(), Status(settings));

    {
        cExpectErrorTraces trace("Version number mismatch, Version  = 2", 1);
        Send(M_ALL_SET_CURRENT_STORE, Status(FreshSettings(), 2));
    }
    EXPECT_EQ(manager.GetSetting(5).mFunction, S::PRESET_RECALL) << "nothing changed";
}

// Settings are outside input: a record the reader refuses is not stored nor passed on, and a
// status block holding one (or cut short) is refused whole before anything changes.
TEST_F(MIDISoftControls, RefusedRecordsChangeNothing)
{
    M& manager = Make();
    Send(M::kFirstSetting + 1, kRecall12);
    const size_t heard = HeardCount();
    struct sCase
    {
        const char* what;
        UWORD method;
        tBytes payload;
        const char* trace;
    };
    std::vector<tBytes> cut = FreshSettings();
    cut[7] = kRecall12;
    tBytes cutBlock = Status(cut);
    cutBlock.resize(1 + 7 + 2); // setting 7 runs past the end
    std::vector<tBytes> mixed = FreshSettings();
    mixed[1] = kNone;
    mixed[3] = {0x03, 0x02, 0x00, 0x0C}; // version 2 record
    const sCase cases[] = {
        {"a parameter record cut short",
         UWORD(M::kFirstSetting + 1),
         {0x03, 0x01},
         "MIDI soft control 2: setting refused"},
        {"an empty parameter message", UWORD(M::kFirstSetting + 1), {}, "MIDI soft control 2: setting refused"},
        {"an unknown function code", UWORD(M::kFirstSetting + 1), {40}, "MIDI soft control 2: setting refused"},
        {"a status block cut inside setting 7", M_ALL_SET_CURRENT_STORE, cutBlock, "setting 8 does not read"},
        {"a status block with a refused record 3 after a change to 1", M_ALL_SET_CURRENT_STORE, Status(mixed),
         "setting 4 does not read"},
        {"an empty status block", M_ALL_SET_CURRENT_STORE, {}, "empty block refused"},
    };
    for (const sCase& c : cases) {
        cExpectErrorTraces trace(c.trace, 1);
        cExpectErrorTraces reader; // the reader's own reports
        Send(c.method, c.payload);
        EXPECT_EQ(manager.GetSetting(1).mFunction, S::PRESET_RECALL) << c.what;
        EXPECT_EQ(manager.GetSetting(1).mData.mSceneRecall, 12) << c.what;
        EXPECT_EQ(manager.GetSetting(7).mFunction, S::UNUSED) << c.what;
        EXPECT_EQ(HeardCount(), heard) << c.what << ": nothing announced";
    }
}

// A manager without layers passes no layer target: a Layer Change setting builds no switch.
TEST_F(MIDISoftControls, ALayerChangeHasNoTarget)
{
    M& manager = Make();
    cExpectErrorTraces trace("Layer Change soft control without a layer target", 1);
    Send(M::kFirstSetting + 4, {0x05, 0x01, 0x02});
    EXPECT_EQ(manager.GetSetting(4).mFunction, S::LAYER_CHANGE);
    EXPECT_EQ(manager.GetSoftSwitch(4), nullptr);
}

// ---- In the offline unit, through the "MIDI Manager" ----

class OfflineMIDISoftControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = BuildOfflineUnit(nVDXUnitType::VDX_M_PEMBLE, true);
        DrainLinks();
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mRoot.reset();
    }
    static void Ticks(int count)
    {
        for (int k = 0; k < count; ++k) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
    }
    M& Manager() const { return *mRoot->AudioCore()->GetMIDISoftControlManager(); }
    /// Exclusive command 7 for a soft-control number, as a MIDI client sends it.
    void Fire(UBYTE number)
    {
        SendFrom(mClient, cUnitMIDIManager::kName, cUnitMIDIManager::kOffNodeIn,
                 {0xF0, 0x7D, 0x00, 0x00, 0x50, 0x12, 0x07, 0x07, 0x00, 0x07, number, 0xF7});
        Ticks(1);
    }
    /// Subscribes the observer to parameter of object under a method of its own.
    UWORD Watch(cNetObject& object, UWORD parameter)
    {
        cPollLockGuard lock;
        const UWORD method = UWORD(4096 + mWatched++);
        object.AddObjectToInformList(0, mObserver.GetHandle(), method, parameter, 0, 0, false);
        return method;
    }
    std::vector<tBytes> Seen(UWORD method) const
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : mObserver.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }

    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    cRecordingNetObject mClient{"MIDI Client", 4};
    cRecordingNetObject mObserver{"Observer", 16};
    int mWatched = 0;
};

// A Preset Recall of scene 12 written to 4098 is fired by exclusive command 7 number 2: the key
// sends scene 12 to the scene manager once; other numbers do nothing.
TEST_F(OfflineMIDISoftControls, CommandSevenRecallsTheSceneOfItsSoftControl)
{
    ASSERT_NE(mRoot->AudioCore()->GetMIDISoftControlManager(), nullptr);
    SendFrom(mClient, M::kName, M::kFirstSetting + 2, kRecall12);
    DrainLinks();
    cSoftSwitchControl* key = Manager().GetSoftSwitch(2);
    ASSERT_NE(key, nullptr);
    const UWORD recalls = Watch(*key, cSoftSwitchControl::M_OUTPUT);
    Fire(3);
    Fire(25);
    EXPECT_TRUE(Seen(recalls).empty());
    Fire(2);
    EXPECT_EQ(Seen(recalls), std::vector<tBytes>{tBytes({0x00, 0x0C})});
}

// A MIDI soft control is a momentary key: an I/P Level Up fired by MIDI steps the level once and
// does not keep ramping (a press without its release would ramp to the limit).
TEST_F(OfflineMIDISoftControls, AFiredLevelKeyStepsOnceAndIsReleased)
{
    cNetObject* mixer = gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Mixer"));
    ASSERT_NE(mixer, nullptr);
    const UWORD gain = 0x7000 + 2;
    const UWORD watched = Watch(*mixer, gain);
    SendFrom(mClient, "Mixer", gain, {0x70, 0x00});
    // I/P Level Up of input 2, range 0x2000 to 0x8000.
    cUnitSoftControlSetting up;
    up.mFunction = S::IP_LEVEL_UP;
    up.mData.mLevel = {2, 0, 0x8000, 0x2000, false};
    SendFrom(mClient, M::kName, M::kFirstSetting + 0, Packed(up));
    DrainLinks();
    ASSERT_NE(dynamic_cast<cLevelSoftControl*>(Manager().GetSoftSwitch(0)), nullptr);
    Fire(0);
    Ticks(20);
    const std::vector<tBytes> values = Seen(watched);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), tBytes({0x71, 0x00})) << "one step, no ramp after it";
}

// An External Control key sends its string to the "MIDI Manager" (here a mute Note On, which the
// manager acts on); a 50-byte string is not kept and sends an empty message.
TEST_F(OfflineMIDISoftControls, AnExternalControlSendsItsStringToTheMIDIManager)
{
    cUnitSoftControlSetting setting;
    setting.mFunction = S::EXTERNAL_CONTROL;
    setting.mData.mMIDIString.mLength = 3;
    const UBYTE noteOn[] = {0x90, 0x05, 0x7F};
    std::copy(noteOn, noteOn + 3, setting.mData.mMIDIString.mData);
    SendFrom(mClient, M::kName, M::kFirstSetting + 9, Packed(setting));
    DrainLinks();
    cSoftSwitchControl* key = Manager().GetSoftSwitch(9);
    ASSERT_NE(dynamic_cast<cCustomMIDISoftControl*>(key), nullptr);
    const UWORD sent = Watch(*key, cSoftSwitchControl::M_OUTPUT);
    cNetObject* mixer = gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Mixer"));
    const UWORD mute = Watch(*mixer, 0x7080 + 5);
    Fire(9);
    Ticks(2);
    EXPECT_EQ(Seen(sent), std::vector<tBytes>{tBytes(noteOn, noteOn + 3)}) << "on the press only";
    ASSERT_FALSE(Seen(mute).empty()) << "the MIDI manager muted input 5";
    EXPECT_EQ(Seen(mute).back(), tBytes{1});

    struct sCase
    {
        UBYTE length;
        UBYTE expected;
    };
    for (const sCase c : {sCase{49, 49}, sCase{50, 0}}) {
        UBYTE bytes[S::kStringSize] = {};
        cPollLockGuard lock;
        cCustomMIDISoftControl control("Custom MIDI Test", true, c.length, bytes);
        EXPECT_EQ(control.GetLength(), c.expected) << int(c.length);
    }
}

} // namespace

} // namespace MIDISoftControlManagerTest
