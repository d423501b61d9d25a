/*
 * Drives a delay block with parameter messages, status messages and ticks, and checks what it asks
 * of its driver, what it tells subscribers and what it leaves in the store. A message changes the
 * stored setting at once but only marks the delay line as out of date; later ticks carry the
 * change to the driver, so the order of steps and ticks decides each result. Some tests use a
 * driver that records its calls, others the input and mix drivers on a recording delay unit, to
 * see which line is written. The last fixture joins two delays through an intermediate. Drivers
 * are released before their store is closed, because they are built on it.
 */
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingDelayUnit.h"

#include <cstring>
#include <sstream>
#include <string>

namespace DelayTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingDelayUnit;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

constexpr UWORD kAmount = PARAMETER_BASE + cDelay::kAmount;
constexpr UWORD kBypass = PARAMETER_BASE + cDelay::kBypass;
constexpr UWORD kMuteOnChange = PARAMETER_BASE + cDelay::kMuteOnChange;

/// A delay driver that records what the delay asks of it, each call with the tick it came on.
class cRecordingDelayDriver : public cDelayDriver
{
public:
    // The tick is taken by reference, so the driver sees the fixture's counter move; that counter
    // has to outlive the driver.
    cRecordingDelayDriver(const char* name, cNonVolatileStorageManager& store, bool reset, const int& tick)
        : cDelayDriver(name, 0, store, reset)
        , mTick(tick)
    {
    }
    void MuteDelay(SWORD level) override { Record("mute " + std::to_string(level)); }
    void UnMuteDelay() override { Record("unmute"); }
    void SetDelay(UWORD amount) override { Record("set " + std::to_string(amount)); }

    std::vector<std::string> mCalls;

private:
    // Puts the current tick in front, so a write of 480 samples on the second tick reads "2: set
    // 480" and one comparison checks both call and timing.
    void Record(const std::string& call) { mCalls.push_back(std::to_string(mTick) + ": " + call); }
    const int& mTick;
};

class DelayBench : public cBlockTestBench
{
protected:
    void TearDown() override { mDriver.reset(); }

    void Make(bool reset = false)
    {
        // A later Make on the same store finds the settings of the earlier delay, unless reset is
        // passed as true.
        mDriver = MakeNetObject<cRecordingDelayDriver>("Delay, Input Channel 01", *mStore, reset, mTicks);
        // Zeroed after construction, so the first Tick that follows counts as 1.
        mTicks = 0;
    }
    // Usable only after Make, as there is no driver before it.
    cDelay& Delay() { return *mDriver->GetDelay(); }

    /// Runs a step list: "a480" amount, "b1" bypass, "m1" mute on change (parameter messages from
    /// the editor), "s480,0" a status set of version 1, "t" one tick (counted from 1).
    void Run(const std::string& steps)
    {
        std::istringstream in(steps);
        std::string step;
        while (in >> step) {
            const char kind = step[0];
            const std::string argument = step.substr(1);
            switch (kind) {
            // Word gives two bytes, high byte first, so "a480" sends 0x01, 0xE0.
            case 'a': Send(Delay(), kAmount, Word(UWORD(std::stoi(argument))), mEditor); break;
            case 'b': Send(Delay(), kBypass, {UBYTE(std::stoi(argument))}, mEditor); break;
            case 'm': Send(Delay(), kMuteOnChange, {UBYTE(std::stoi(argument))}, mEditor); break;
            // "s480,0" becomes {1, 0x01, 0xE0, 0}: version, amount, bypass. Mute on change has no
            // place in the record.
            case 's': {
                const size_t comma = argument.find(',');
                tBytes status{1};
                for (UBYTE byte : Word(UWORD(std::stoi(argument.substr(0, comma)))))
                    status.push_back(byte);
                status.push_back(UBYTE(std::stoi(argument.substr(comma + 1))));
                Send(Delay(), M_ALL_SET_CURRENT_STORE, status, mEditor);
                break;
            }
            case 't':
                // Counted before the tick runs, so calls made during it carry its own number.
                ++mTicks;
                Tick();
                break;
            // FAIL leaves Run at once and skips the remaining steps, but the calling test carries
            // on.
            default: FAIL() << "unknown step " << step;
            }
        }
    }

    /// A delay that has written its first setting and waits for changes, the ticks counted anew.
    void MakeSettled()
    {
        // Two ticks are enough because a new delay writes its first setting on the second one.
        // Clearing the calls and the counter afterwards lets a case describe only its own changes.
        Make();
        Run("t t");
        mDriver->mCalls.clear();
        mTicks = 0;
    }

    int mTicks = 0;
    tNetObjectPtr<cRecordingDelayDriver> mDriver;
};

// ---------------------------------------------------------------------------------------------
// When a change reaches the delay line.

struct sApplyCase
{
    const char* name;
    // A settled delay has already made its first write; one fresh from construction still has it
    // to come, and the case must list it.
    bool fromConstruction; // else from a settled delay (bypassed, amount 0)
    const char* stored;    // steps run on an earlier delay on the same store, or null
    const char* steps;
    // Each entry is "tick: call" as the recording driver writes it, and the whole list must match,
    // so an extra call fails the case.
    std::vector<std::string> calls;
};

// The case names hold spaces and colons, so they serve as printed descriptions and not as parts of
// test names.
void PrintTo(const sApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DelayApply : public DelayBench, public ::testing::WithParamInterface<sApplyCase>
{
};

TEST_P(DelayApply, TickSequence)
{
    const sApplyCase& c = GetParam();
    // The earlier delay is destroyed and the store reopened, so the one under test can learn the
    // stored values only from the file.
    if (c.stored) {
        Make();
        Run(c.stored);
        mDriver.reset();
        CloseStore();
        OpenStore();
    }
    if (c.fromConstruction)
        Make();
    else
        MakeSettled();
    Run(c.steps);
    EXPECT_EQ(mDriver->mCalls, c.calls);
    // The steps must include enough ticks to finish any pending write, or the state would not be
    // idle here.
    EXPECT_EQ(Delay().GetApplyState(), cTickApply::eIdle);
}

// Without mute on change, a change waits for the second tick: "b0 a480 t t" gives set and unmute
// on tick 2. With it, tick 1 mutes, ticks 2 and 3 wait and tick 4 writes. A new amount after tick
// 2 starts the sequence again, so the mute repeats on tick 3 and the write moves to tick 6. Bypass
// writes 0 samples but keeps the stored amount, which is why clearing it brings 480 back. "a0 b1"
// repeats the settled defaults and so causes no call.
INSTANTIATE_TEST_SUITE_P(
    Delay, DelayApply,
    ::testing::Values(
        sApplyCase{
            "fresh store: bypassed, 0 samples on the second tick", true, nullptr, "t t t t", {"2: set 0", "2: unmute"}},
        sApplyCase{"stored 480 not bypassed: written on the second tick",
                   true,
                   "a480 b0",
                   "t t t",
                   {"2: set 480", "2: unmute"}},
        sApplyCase{
            "a change is written on the second tick", false, nullptr, "b0 a480 t t t", {"2: set 480", "2: unmute"}},
        sApplyCase{"bypass writes 0 samples, clearing it writes the amount again",
                   false,
                   nullptr,
                   "b0 a480 t t b1 t t b0 t t",
                   {"2: set 480", "2: unmute", "4: set 0", "4: unmute", "6: set 480", "6: unmute"}},
        sApplyCase{"mute on change: mute on the first tick, write on the fourth",
                   false,
                   nullptr,
                   "m1 b0 a480 t t t t t",
                   {"1: mute -16384", "4: set 480", "4: unmute"}},
        sApplyCase{"a change during the mute wait starts it again",
                   false,
                   nullptr,
                   "m1 b0 a480 t t a960 t t t t t",
                   {"1: mute -16384", "3: mute -16384", "6: set 960", "6: unmute"}},
        sApplyCase{"the stored value again marks nothing", false, nullptr, "a0 b1 t t t", {}},
        sApplyCase{"mute on change alone marks nothing", false, nullptr, "m1 t t t t", {}},
        sApplyCase{"changes between ticks merge into one write of the last",
                   false,
                   nullptr,
                   "b0 a100 a200 a300 t t",
                   {"2: set 300", "2: unmute"}},
        sApplyCase{"a status set is applied on the tick like a message",
                   false,
                   nullptr,
                   "s480,0 t t",
                   {"2: set 480", "2: unmute"}},
        sApplyCase{"an amount change while bypassed writes 0 samples",
                   false,
                   nullptr,
                   "a480 t t",
                   {"2: set 0", "2: unmute"}}));

// ---------------------------------------------------------------------------------------------
// Parameter messages, informs and the status record.

TEST_F(DelayBench, ParameterMessageReachesEveryOtherSubscriberNeverTheSender)
{
    MakeSettled();
    for (UWORD method : {kAmount, kBypass, kMuteOnChange}) {
        // The editor subscribes too, so its empty list below shows that the sender is left out and
        // not merely unsubscribed.
        Subscribe(Delay(), mEditor, method);
        Subscribe(Delay(), mOther, method);
    }
    // The second a480 changes nothing, which is the case the two equal amount informs below depend
    // on.
    Run("a480 a480 b0 m1");
    // Passed on also when nothing changed, under each subscriber's own method.
    EXPECT_EQ(Values(mOther, kAmount), (std::vector<tBytes>{Word(480), Word(480)}));
    EXPECT_EQ(Values(mOther, kBypass), (std::vector<tBytes>{{0}}));
    EXPECT_EQ(Values(mOther, kMuteOnChange), (std::vector<tBytes>{{1}}));
    EXPECT_TRUE(mEditor.Received().empty());
    EXPECT_EQ(Delay().GetDelay(), 480);
    EXPECT_FALSE(Delay().GetBypass());
    EXPECT_TRUE(Delay().GetMuteOnChange());
}

TEST_F(DelayBench, StatusReplyGoesToTheAskerVersionFirst)
{
    MakeSettled();
    Subscribe(Delay(), mOther, kAmount);
    Run("b0 a480");
    Send(Delay(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    ASSERT_EQ(mEditor.Received().size(), 1u);
    const vntest::sSeenMessage reply = mEditor.Received()[0];
    EXPECT_EQ(reply.method, M_REPLY_OK);
    // The reply names the delay block itself as its source, since that is the object the request
    // was sent to.
    EXPECT_EQ(reply.source, Delay().GetHandle());
    // 480 is 0x01E0, sent high byte first after version 1; the final 0 is the cleared bypass.
    EXPECT_EQ(reply.payload, (tBytes{1, 0x01, 0xE0, 0}));
    // Only the asker hears the reply.
    EXPECT_EQ(mOther.CountReceived(M_REPLY_OK), 0);
}

TEST_F(DelayBench, StatusSetInformsWhatChangesAndDefaultsInformEveryFieldInTheirOrder)
{
    MakeSettled();
    for (UWORD method : {kAmount, kBypass}) {
        Subscribe(Delay(), mEditor, method);
        Subscribe(Delay(), mOther, method);
    }
    // A status that changes nothing informs nothing (a recall sets every delay of the unit) and
    // leaves nothing for the tick to write.
    Run("s0,1");
    EXPECT_TRUE(mEditor.Received().empty());
    EXPECT_TRUE(mOther.Received().empty());
    EXPECT_EQ(Delay().GetApplyState(), cTickApply::eIdle);

    // A changed field is informed, and the sender hears it too: the block speaks for itself.
    Run("s480,1");
    // The received lists are never cleared in this test, so each expected list repeats the earlier
    // informs and adds the new ones at its end.
    EXPECT_EQ(Methods(mEditor), (std::vector<UWORD>{kAmount}));
    EXPECT_EQ(Values(mOther, kAmount), (std::vector<tBytes>{Word(480)}));
    EXPECT_TRUE(Values(mOther, kBypass).empty());
    // Only bypass differs from the previous status, so one inform is added and the amount is not
    // sent again.
    Run("s480,0");
    EXPECT_EQ(Methods(mEditor), (std::vector<UWORD>{kAmount, kBypass}));
    EXPECT_EQ(Values(mOther, kBypass), (std::vector<tBytes>{{0}}));
    // Both changed: amount first, then bypass.
    Run("s0,1");
    EXPECT_EQ(Methods(mEditor), (std::vector<UWORD>{kAmount, kBypass, kAmount, kBypass}));
    EXPECT_EQ(Values(mOther, kAmount), (std::vector<tBytes>{Word(480), Word(0)}));
    EXPECT_EQ(Values(mOther, kBypass), (std::vector<tBytes>{{0}, {1}}));

    // Moves both fields away from their defaults, so the default load that follows has something
    // to change in each.
    Run("s480,0");
    Send(Delay(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    // Bypass before amount.
    const std::vector<vntest::sSeenMessage> seen = mOther.Received();
    // Guards the two reads from the end of the list; ASSERT stops the test where EXPECT would go
    // on to index out of range.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2].method, kBypass);
    EXPECT_EQ(seen[seen.size() - 2].payload, tBytes{1});
    EXPECT_EQ(seen.back().method, kAmount);
    EXPECT_EQ(seen.back().payload, Word(0));
    EXPECT_TRUE(Delay().GetBypass());
    EXPECT_EQ(Delay().GetDelay(), 0);
}

struct sVersionCase
{
    UBYTE version;
    bool accepted;
};

class DelayStatusVersion : public DelayBench, public ::testing::WithParamInterface<sVersionCase>
{
};

TEST_P(DelayStatusVersion, OnlyVersionsZeroAndOneAreTaken)
{
    const sVersionCase& c = GetParam();
    MakeSettled();
    Subscribe(Delay(), mOther, kAmount);
    cTraceCapture trace;
    // The payload asks for 480 samples (0x01E0) with bypass off, both different from the settled
    // state, so acceptance shows in the value, the inform and the driver calls.
    Send(Delay(), M_ALL_SET_CURRENT_STORE, {c.version, 0x01, 0xE0, 0}, mEditor);
    // Two ticks give an accepted status time to reach the driver; for a refused one they show that
    // no write was left pending.
    Run("t t");
    const QString output = trace.Stop();
    EXPECT_EQ(Delay().GetDelay(), c.accepted ? 480 : 0);
    EXPECT_EQ(mOther.CountReceived(kAmount), c.accepted ? 1 : 0);
    EXPECT_EQ(mDriver->mCalls.empty(), !c.accepted);
    EXPECT_EQ(output.contains("Invalid version number"), !c.accepted) << output.toStdString();
}

// Covers both accepted versions, the first one above them and the largest value a byte can hold.
INSTANTIATE_TEST_SUITE_P(Delay, DelayStatusVersion,
                         ::testing::Values(sVersionCase{0, true}, sVersionCase{1, true}, sVersionCase{2, false},
                                           sVersionCase{255, false}));

TEST_F(DelayBench, MessageFourteenWaitsForTheOwnerToClearTheRecallFilter)
{
    MakeSettled();
    const tBytes status{1, 0x01, 0xE0, 0};
    // A new delay is protected until its owner sets the filter from the scene safes.
    Send(Delay(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    // The filter is still set on a new delay, so the amount stays at its settled 0 although the
    // message is well formed.
    EXPECT_EQ(Delay().GetDelay(), 0);
    mDriver->SetRecallFilter(false);
    Send(Delay(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    EXPECT_EQ(Delay().GetDelay(), 480);
    mDriver->SetRecallFilter(true);
    // Carries 100 instead of 480, so a status let through by mistake would show in the amount.
    Send(Delay(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 0, 100, 0}, mEditor);
    EXPECT_EQ(Delay().GetDelay(), 480);
    // Message 10 is obeyed whatever the filter says.
    Send(Delay(), M_ALL_SET_CURRENT_STORE, {1, 0, 100, 0}, mEditor);
    EXPECT_EQ(Delay().GetDelay(), 100);
}

TEST_F(DelayBench, SyncUpSendsEachParameterInItsKind)
{
    MakeSettled();
    // All three parameters are moved off their defaults before anyone subscribes, so the values
    // below can come only from the sync-up.
    Run("b0 a480 m1");
    for (UWORD method : {kAmount, kBypass, kMuteOnChange})
        Subscribe(Delay(), mOther, method, true);
    EXPECT_EQ(Values(mOther, kAmount), (std::vector<tBytes>{Word(480)}));
    EXPECT_EQ(Values(mOther, kBypass), (std::vector<tBytes>{{0}}));
    EXPECT_EQ(Values(mOther, kMuteOnChange), (std::vector<tBytes>{{1}}));
}

// ---------------------------------------------------------------------------------------------
// The stored record: start sentinel 42677, amount (2 bytes), bypass (1 byte), end sentinel 18087.

TEST_F(DelayBench, SettingsSurviveARestartInTheirCells)
{
    Make();
    // No tick is run: the settings are stored when the message arrives, not when the delay line is
    // written.
    Run("b0 a480 m1");
    mDriver.reset();
    CloseStore();

    // The file holds words in the machine's byte order, so they are copied from memory and not
    // built with Word, which puts the high byte first.
    auto word = [](UWORD value) {
        tBytes bytes(2);
        std::memcpy(bytes.data(), &value, 2);
        return bytes;
    };
    tBytes record = word(cDelay::kStartSentinel);
    for (UBYTE byte : word(480))
        record.push_back(byte);
    record.push_back(0);
    for (UBYTE byte : word(cDelay::kEndSentinel))
        record.push_back(byte);
    // The record takes 2 + 2 + 1 + 2 = 7 bytes, with no room for the mute-on-change flag.
    EXPECT_EQ(FileBytes(0, 7), record);

    OpenStore();
    Make();
    EXPECT_EQ(Delay().GetDelay(), 480);
    EXPECT_FALSE(Delay().GetBypass());
    // The mute-on-change flag lives only while the unit runs.
    EXPECT_FALSE(Delay().GetMuteOnChange());
}

struct sBadRecordCase
{
    const char* name;
    // In the 7-byte record, offset 0 is the first byte of the start sentinel and offset 6 the last
    // byte of the end sentinel.
    int offset;
};

class DelayBadRecord : public DelayBench, public ::testing::WithParamInterface<sBadRecordCase>
{
};

TEST_P(DelayBadRecord, WrongSentinelLoadsTheDefaults)
{
    Make();
    // Both values differ from the defaults, so a record wrongly accepted would show in either
    // check.
    Run("b0 a480");
    mDriver.reset();
    CloseStore();
    // 0x5A occurs in neither 42677 (0xA6B5) nor 18087 (0x46A7), so the patch spoils the sentinel
    // in either byte order.
    PatchFile(GetParam().offset, {0x5A});
    OpenStore();
    Make();
    EXPECT_TRUE(Delay().GetBypass());
    EXPECT_EQ(Delay().GetDelay(), 0);
    // Both sentinels were written again: what is set now survives the next restart.
    Run("b0 a960");
    // This second restart runs without a patch; had the spoilt sentinel been left in the file, the
    // defaults would load again in place of 960.
    mDriver.reset();
    CloseStore();
    OpenStore();
    Make();
    EXPECT_EQ(Delay().GetDelay(), 960);
    EXPECT_FALSE(Delay().GetBypass());
}

// The names become part of the test names, so they must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Delay, DelayBadRecord, ::testing::Values(sBadRecordCase{"start", 0}, sBadRecordCase{"end", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DelayBench, MixDelayRebuiltWithResetTakesItsDefaultsInTheSameCells)
{
    cRecordingDelayUnit unit;
    auto mix = MakeNetObject<cMixDelayDriver>("Mix Delay, Zone 01", &unit, UBYTE(0), *mStore, false);
    // Stores values other than the defaults, so that the reset has something to overwrite.
    Send(*mix->GetDelay(), kBypass, {0}, mEditor);
    Send(*mix->GetDelay(), kAmount, Word(480), mEditor);
    mix.reset();
    CloseStore();

    // The factory rebuilds mix channels from their first cell with the reset flag set.
    OpenStore();
    mix = MakeNetObject<cMixDelayDriver>("Mix Delay, Zone 01", &unit, UBYTE(0), *mStore, true);
    EXPECT_TRUE(mix->GetDelay()->GetBypass());
    EXPECT_EQ(mix->GetDelay()->GetDelay(), 0);
    // One record of 7 bytes: the reset writes over the existing cells and does not claim new ones.
    EXPECT_EQ(mStore->AllocatedBytes(), 7);
    mix.reset();
    CloseStore();
    OpenStore();
    // Built without the reset flag, so finding the defaults again shows that the reset reached the
    // file and not only the object in memory.
    mix = MakeNetObject<cMixDelayDriver>("Mix Delay, Zone 01", &unit, UBYTE(0), *mStore, false);
    EXPECT_TRUE(mix->GetDelay()->GetBypass());
    EXPECT_EQ(mix->GetDelay()->GetDelay(), 0);
}

TEST_F(DelayBench, AStoreWithoutRoomKeepsTheDelayWorkingInMemory)
{
    CloseStore();
    // Four bytes cannot hold the 7-byte record, so the delay gets no cells of its own.
    mStore = std::make_unique<cNonVolatileStorageManager>(mPath, 4, false, false);
    // Captures what construction traces on the small store; the text itself is not checked.
    cTraceCapture trace;
    Make();
    trace.Stop();
    EXPECT_TRUE(Delay().GetBypass());
    Run("b0 a480 t t");
    EXPECT_EQ(Delay().GetDelay(), 480);
    // The write comes on the second tick, as it does for a delay with a stored record.
    EXPECT_EQ(mDriver->mCalls, (std::vector<std::string>{"2: set 480", "2: unmute"}));
}

// ---------------------------------------------------------------------------------------------
// The drivers and their delay lines.

struct sLineCase
{
    bool mix;
    UBYTE index;
    UWORD line;
};

class DelayLine : public DelayBench, public ::testing::WithParamInterface<sLineCase>
{
};

TEST_P(DelayLine, DriverWritesItsOwnLine)
{
    const sLineCase& c = GetParam();
    cRecordingDelayUnit unit;
    tNetObjectPtr<cDelayDriver> driver;
    if (c.mix)
        driver = MakeNetObject<cMixDelayDriver>("Mix Delay, Zone 06", &unit, c.index, *mStore, false);
    else
        driver = MakeNetObject<cInputDelayDriver>("Delay, Input Channel 05", &unit, c.index, *mStore);
    // These two ticks let the first write, 0 samples while bypassed, go out before the changes; it
    // is the first entry expected below.
    Tick();
    Tick();
    Send(*driver->GetDelay(), kBypass, {0}, mEditor);
    Send(*driver->GetDelay(), kAmount, Word(480), mEditor);
    // Mute on change only holds the write back on this unit.
    Send(*driver->GetDelay(), kMuteOnChange, {1}, mEditor);
    // Replaces 480 before any tick has run, so 480 never reaches the unit. 65535 is the largest
    // amount the two bytes can carry and has to arrive unchanged.
    Send(*driver->GetDelay(), kAmount, Word(65535), mEditor);
    // With mute on change set, the write comes on the fourth tick, so fewer ticks would leave it
    // pending.
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(unit.mWrites, (std::vector<cRecordingDelayUnit::sWrite>{{c.line, 0}, {c.line, 65535}}));
    // Ticks only carry a change out: with nothing left to write the delay is passed by.
    EXPECT_FALSE(driver->GetDelay()->TakeTickDue());
}

INSTANTIATE_TEST_SUITE_P(Delay, DelayLine,
                         ::testing::Values(sLineCase{false, 0, 0}, sLineCase{false, 4, 4}, sLineCase{false, 63, 63},
                                           sLineCase{true, 0, 64}, sLineCase{true, 5, 69}));

TEST_F(DelayBench, ALineTheUnitRefusesLeavesTheSettingStored)
{
    cRecordingDelayUnit unit(64);
    auto driver = MakeNetObject<cMixDelayDriver>("Mix Delay, Zone 01", &unit, UBYTE(0), *mStore, false);
    Send(*driver->GetDelay(), kBypass, {0}, mEditor);
    Send(*driver->GetDelay(), kAmount, Word(480), mEditor);
    Tick();
    Tick();
    // The first setting and both changes merge into a single write, so there is one refusal, and
    // the second tick does not add another.
    EXPECT_EQ(unit.mRefused, 1);
    EXPECT_EQ(driver->GetDelay()->GetDelay(), 480);
}

TEST_F(DelayBench, DriverResetLoadsAndInformsTheDefaults)
{
    MakeSettled();
    // No tick follows, so these changes are still waiting when Reset replaces them.
    Run("b0 a480");
    Subscribe(Delay(), mOther, kAmount);
    Subscribe(Delay(), mOther, kBypass);
    mDriver->Reset();
    // Reset only queues its informs, so they must be delivered before the list is read.
    Deliver();
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kBypass, kAmount}));
    Run("t t");
    // Only the defaults are written: the merged change carries the last state, bypassed with
    // amount 0, and 480 is never sent to the driver.
    EXPECT_EQ(mDriver->mCalls, (std::vector<std::string>{"2: set 0", "2: unmute"}));
}

TEST(DelayNames, CharacterForCharacter)
{
    // Objects are looked up by these names, so spacing, commas and the two-digit padding (1
    // becomes "01") all have to stay as they are.
    EXPECT_EQ(nDelayNames::InputDelay(1), "Delay, Input Channel 01");
    EXPECT_EQ(nDelayNames::InputDelay(64), "Delay, Input Channel 64");
    EXPECT_EQ(nDelayNames::MixDelay("XOver Zone 03 Way 02 - 04"), "Mix Delay, XOver Zone 03 Way 02 - 04");
    EXPECT_EQ(nDelayNames::InputIntermediate(7), "Delay, Input Channel 07 - Intermediate");
    EXPECT_EQ(nDelayNames::ZoneIntermediate(12), "Delay, ZoneChannel 12 - Intermediate");
    // The first argument is the crossover number and the second the way, each padded to two
    // digits.
    EXPECT_EQ(nDelayNames::XOverIntermediate(3, 2), "Delay, XOver 03 Way 02 - Intermediate");
}

// ---------------------------------------------------------------------------------------------
// A stereo pair through its intermediate, linked by the system builder.

class DelayStereoPair : public DelayBench
{
protected:
    void SetUp() override
    {
        DelayBench::SetUp();
        mLeft = MakeNetObject<cInputDelayDriver>("Delay, Input Channel 01", &mUnit, UBYTE(0), *mStore);
        mRight = MakeNetObject<cInputDelayDriver>("Delay, Input Channel 02", &mUnit, UBYTE(1), *mStore);
        // Sent before the intermediate exists, so the right delay can get 240 only through the
        // links made afterwards.
        Send(Left(), kAmount, Word(240), mEditor);
        // The two blocks are given by name, so both drivers must already exist under exactly these
        // names.
        mIntermediate = MakeNetObject<cDelayIntermediate>("Delay, Input Channel 01 - Intermediate",
                                                          "Delay, Input Channel 01", "Delay, Input Channel 02");
        // The links are made by messages, so they are in place only once these have been
        // delivered.
        Deliver();
        // A client of the intermediate, as the editor's strip links it.
        QueueParameterLink(mIntermediate->GetName(), kAmount, mClient.GetName(), kAmount, true, true);
        Deliver();
    }
    void TearDown() override
    {
        // The intermediate goes before the two delays it links, and all three before the bench's
        // own teardown.
        mIntermediate.reset();
        mLeft.reset();
        mRight.reset();
        DelayBench::TearDown();
    }
    cDelay& Left() { return *mLeft->GetDelay(); }
    cDelay& Right() { return *mRight->GetDelay(); }

    cRecordingDelayUnit mUnit;
    cRecordingNetObject mClient{"SM Delay Client", 8};
    tNetObjectPtr<cInputDelayDriver> mLeft;
    tNetObjectPtr<cInputDelayDriver> mRight;
    tNetObjectPtr<cDelayIntermediate> mIntermediate;
};

TEST_F(DelayStereoPair, LinksFollowTheLeftBlockAndFeedTheRightOne)
{
    // The first block's value reaches the copy and from there the second block and the client.
    EXPECT_EQ(mIntermediate->GetCopy(kAmount), 240);
    // The right delay was never sent a value, so 240 shows that the link brought it over.
    EXPECT_EQ(Right().GetDelay(), 240);
    EXPECT_EQ(Values(mClient, kAmount).back(), Word(240));
    // Directions: left and intermediate follow each other, the right block only listens.
    for (UWORD method : {kAmount, kBypass}) {
        SCOPED_TRACE(method);
        const auto leftList = Left().GetInformList(method);
        ASSERT_EQ(leftList.size(), 1u);
        EXPECT_EQ(leftList[0].mHandle, mIntermediate->GetHandle());
        // An empty list means that changes made at the right delay are passed on to nobody.
        EXPECT_TRUE(Right().GetInformList(method).empty());
        std::vector<UWORD> followers;
        for (const sInformListEntry& entry : mIntermediate->GetInformList(method))
            followers.push_back(entry.mHandle);
        // Newest first: the right block was linked after the left one.
        std::vector<UWORD> expected{Right().GetHandle(), Left().GetHandle()};
        // The client was linked last and for the amount only, so it leads that list and is absent
        // from the one for bypass.
        if (method == kAmount)
            expected.insert(expected.begin(), mClient.GetHandle());
        EXPECT_EQ(followers, expected);
    }
    // The mute-on-change flag is not linked: the intermediate does not serve it.
    cTraceCapture trace;
    Send(*mIntermediate, kMuteOnChange, {1}, mClient);
    EXPECT_TRUE(trace.Stop().contains("Unknown Method"));
}

TEST_F(DelayStereoPair, ClientChangeMovesBothDelaysAndIsNotEchoed)
{
    // The client already holds the sync-up from its link, so an echo is detected by comparing
    // counts and not by an empty list.
    const size_t before = mClient.Received().size();
    Send(*mIntermediate, kAmount, Word(480), mClient);
    EXPECT_EQ(Left().GetDelay(), 480);
    EXPECT_EQ(Right().GetDelay(), 480);
    EXPECT_EQ(mIntermediate->GetCopy(kAmount), 480);
    EXPECT_EQ(mClient.Received().size(), before);
    Send(*mIntermediate, kBypass, {0}, mClient);
    EXPECT_FALSE(Left().GetBypass());
    EXPECT_FALSE(Right().GetBypass());
}

TEST_F(DelayStereoPair, RightDelayChangeReachesNeitherTheLeftNorTheCopy)
{
    Send(Right(), kAmount, Word(960), mEditor);
    EXPECT_EQ(Right().GetDelay(), 960);
    // The left delay and the copy keep the 240 from SetUp, so the pair stays apart after such a
    // change.
    EXPECT_EQ(Left().GetDelay(), 240);
    EXPECT_EQ(mIntermediate->GetCopy(kAmount), 240);
}

TEST_F(DelayStereoPair, LeftDelaySetByAStatusCarriesTheRightOneAlong)
{
    // Scenes address the blocks; the right block follows the left one through the intermediate.
    Send(Left(), M_ALL_SET_CURRENT_STORE, {1, 0x01, 0xE0, 0}, mEditor);
    EXPECT_EQ(Right().GetDelay(), 480);
    EXPECT_FALSE(Right().GetBypass());
    EXPECT_EQ(Values(mClient, kAmount).back(), Word(480));
}

TEST_F(DelayStereoPair, IntermediateServesNoSceneMessages)
{
    for (UWORD method : {M_ALL_SET_CURRENT_STORE, M_ALL_GET_CURRENT_STORE, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE,
                         M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED}) {
        // A new capture for each method means that every one of the four has to produce its own
        // trace.
        cTraceCapture trace;
        Send(*mIntermediate, method, {1, 0, 0, 0}, mEditor);
        EXPECT_TRUE(trace.Stop().contains("Unknown Method")) << method;
    }
    // The editor sent all four messages, including the status request, so an empty list shows that
    // none was answered.
    EXPECT_TRUE(mEditor.Received().empty());
}

} // namespace

} // namespace DelayTest
