// "Automatic Mic Mixer" over a temporary non-volatile file, the real system builder, a recording
// DSP driver under the input processor, a metering driver whose slots the tests set, and a
// stand-in "Mixer" that answers the links' sync-ups. The audio side's tick is driven by the tests.
#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Audio/Metering/MeterTodBLookup.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace vntest;
using A = cAutoMicMixer;

/// A metering driver whose slots the test sets; its tick leaves them.
class cSetMeters : public cMeteringDriverBase
{
public:
    explicit cSetMeters(UBYTE inputs)
        : cMeteringDriverBase("AMM Test Meters", inputs, inputs)
    {
    }
    // Left empty on purpose: levels put in by Set stay until the next Set, so a test can run many
    // ticks on one set of levels, as the hold time test does.
    void TickEvent() override { }

    /// The meter word nearest gain as the mixer reads it (>> 6, then the table); returns the gain
    /// that word reads as.
    SWORD Set(int slot, SWORD gain)
    {
        // A linear search for the nearest entry. Index 0 is not a candidate, and of two entries
        // equally near the lower index wins, since only a strictly smaller distance replaces it.
        const cMeterLevelTodBConvertLookup& table = gMeterTodBLookup;
        int best = 1;
        for (int i = 1; i < cMeterLevelTodBConvertLookup::kTableSize; ++i)
            if (std::abs(table.Entry(i) - gain) < std::abs(table.Entry(best) - gain))
                best = i;
        // The word is built backwards from the reading: index 3 is stored as 384, and the mixer's
        // shift by 6 makes it 6, twice the index, which the lookup has to bring back to entry 3.
        MeterSlots()[slot] = ULONG(best) << 7;
        // The table is coarser than the gain asked for, so tests that compute an expected gain
        // have to work from this returned value and not from their argument.
        return table.Entry(best);
    }
};

/// "Mixer" as far as the mixer's links go: it answers a sync-up of an input mute with a byte and
/// of a total input gain with a gain word, and sends changes of either.
class cMixerStandIn : public cNetObject
{
public:
    cMixerStandIn()
        : cNetObject("Mixer", 0x6100, false, false)
    {
    }
    // Leaves the network while this class's override of UpdateNewObject is still in place.
    // TearDown holds the poll lock around it.
    ~cMixerStandIn() override { Unregister(); }
    // Answers one sync-up. The payload kind is chosen by the method number alone: everything from
    // kMixerTotalInputGain up counts as a gain, everything below as a mute, which relies on the
    // mute methods lying below the gain methods.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        // The reply message is a member used again for each answer, so the payload of the last one
        // has to be cut off before the new one is appended.
        mReplyMessage.SetLength(0);
        if (sourceMethod >= A::kMixerTotalInputGain)
            mReplyMessage.AppendDataBufferUWORD(0x8000);
        else
            mReplyMessage.AppendDataBufferUBYTE(0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        // The answer carries the method the asking object wants it under, not the one it asked
        // for, so that it arrives there as if the value had been sent to it directly.
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
    }
    void Change(UWORD method, const tBytes& payload)
    {
        // Connection and destination stay at 0xFFFF because the change is meant for whoever is on
        // the inform list of this method, not for one object.
        cVNNetMessage change;
        change.SetConnectionId(0xFFFF);
        change.SetDestination(0xFFFF);
        change.SetSource(mHandle);
        change.SetMethod(method);
        for (UBYTE byte : payload)
            change.AppendDataBufferUBYTE(byte);
        InformOtherObjects(change);
    }
};

// The payload of a gain message. Gains are counted in 1/256 dB throughout these tests, so -10240
// is -40 dB and -24576 is -96 dB.
tBytes Gain(SWORD gain)
{
    return Word(GainToUWORD(gain));
}

// Reads high byte first: 0xFC 0xFE becomes 0xFCFE, which is -770 as a signed word. The bound i + 1
// < size drops an odd last byte and makes an empty input give an empty result.
std::vector<SWORD> SWords(const tBytes& bytes)
{
    std::vector<SWORD> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(SWORD(UWORD(bytes[i] << 8 | bytes[i + 1])));
    return words;
}

/// A gain as it arrives after its trip through a gain code.
SWORD RoundTrip(SWORD gain)
{
    // Expected values go through here wherever a gain was sent in a message, because the code may
    // not hold the gain exactly and the mixer keeps what comes out of it.
    return UWORDToGain(GainToUWORD(gain));
}

// The lookup gives a signed coefficient. Masking it to the coefficient bits makes it comparable
// with the words the recording driver holds.
ULONG GainWord(SWORD gain)
{
    return ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain, false)) & cFPGAAudioProc::kCoefficientMask;
}

// Fixture that owns everything the mixer borrows by pointer or reference: store, configuration,
// input processor and meters. They have to outlive mAMM, so whatever replaces one of them must
// first let the mixer go. SetUp makes no mixer; a test gets it from Make with the input count it
// wants.
class AutoMicMixer : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        cPollLockGuard lock;
        mProcessor = std::make_unique<cFPGAInputProc>(&mDsp);
        mMixer = std::make_unique<cMixerStandIn>();
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        // The mixer goes first because it holds plain pointers to the meters and the processor,
        // and it goes under the poll lock like every other change of the network objects here.
        mAMM.reset();
        mMeters.reset();
        mMixer.reset();
        mProcessor.reset();
    }

    /// The mixer for inputs, on the store as it is; its cells start at the returned offset.
    A& Make(UBYTE inputs)
    {
        {
            cPollLockGuard lock;
            // The old mixer is released before its meters and, when the input count changes, its
            // configuration are replaced. The other way round it would be left with dangling
            // references for a moment.
            mAMM.reset();
            mMeters.reset();
            mMeters = std::make_unique<cSetMeters>(inputs);
            // A configuration of the right size is kept, so stereo pairs set by a test survive
            // Restart. Only another input count makes a new one.
            if (!mConfiguration || mConfiguration->GetNumberOfInputs() != inputs)
                mConfiguration = std::make_unique<cMixerConfiguration>(inputs, inputs);
            // Read before the mixer is built, because building it allocates its cells. Afterwards
            // the growth of AllocatedBytes is the size of the record, and this offset is where
            // PatchFile finds it.
            mCellsFrom = int(mStore->AllocatedBytes());
            // Cleared after the processor exists and before the mixer does, so the words found
            // later come from this mixer and not from an earlier one.
            mDsp.Clear();
            mAMM = MakeNetObject<A>(*mStore, *mConfiguration, mProcessor.get(), inputs, mMeters.get());
        }
        // Called after the lock's scope has ended; it delivers the messages that making the mixer
        // has queued.
        Deliver();
        return *mAMM;
    }
    /// The unit restarts: the mixer goes, the store is written and read again, the mixer is made.
    A& Restart()
    {
        // Taken before the mixer is released. The same count is needed again because the size of
        // the stored record depends on it.
        const UBYTE inputs = mAMM->GetNumberOfInputs();
        {
            cPollLockGuard lock;
            mAMM.reset();
        }
        // The store may close only once the mixer is gone, since the mixer's settings live in the
        // store's cells. Reopening and calling Make then lets the new mixer find the record the
        // old one left. References returned by an earlier Make are dangling from here on.
        CloseStore();
        OpenStore();
        return Make(inputs);
    }

    // The sender matters: a reply goes back to it. Most tests send from mOther and listen with
    // mEditor, which keeps the sender's traffic apart from what subscribers hear.
    void SendToAMM(UWORD method, const tBytes& payload, const cNetObject& from) { Send(*mAMM, method, payload, from); }
    void Listen(std::initializer_list<UWORD> methods, cRecordingNetObject& who)
    {
        // Subscribes without asking for the present value, so the recorder hears later changes
        // only. Tests that want the value at once pass true to Subscribe themselves.
        for (UWORD method : methods)
            Subscribe(*mAMM, who, method);
    }
    void ListenRange(UWORD first, int count, cRecordingNetObject& who)
    {
        for (int i = 0; i < count; ++i)
            Subscribe(*mAMM, who, UWORD(first + i));
    }

    tBytes Status()
    {
        cVNNetMessage status;
        // Asks the mixer directly and sends no message, so it can be called between other checks
        // without adding to what the recorders have heard.
        mAMM->WriteStatus(status);
        return tBytes(status.GetDataBuffer(), status.GetDataBuffer() + status.GetLength());
    }

    /// One hardware tick of the audio side, then the control side's report as a subscriber hears it.
    std::vector<SWORD> TickAndReport(int ticks = 1)
    {
        // All the ticks run before the single ActionTick, so the report shows the state after the
        // last of them.
        for (int i = 0; i < ticks; ++i)
            mAMM->TickEvent();
        mAMM->ActionTick();
        Deliver();
        // Needs mEditor subscribed to M_GAIN_REPORT, otherwise the result is empty and indexing it
        // is out of range. The newest recorded report is returned, which is an older one if this
        // ActionTick sent none.
        const std::vector<tBytes> reports = Values(mEditor, A::M_GAIN_REPORT);
        return reports.empty() ? std::vector<SWORD>{} : SWords(reports.back());
    }
    ULONG OutputWord(UBYTE input) const
    {
        // What the driver last recorded for the output gain of this input: the channel's base
        // address plus the offset of that one word. InputGainWord does the same for the input
        // gain.
        return mDsp.Word(FDSP_INPUT_PROCESSOR,
                         UWORD(cFPGAInputProc::GetChannelBaseAddress(input) + A::OUTPUT_GAIN_ADDRESS_OFFSET));
    }
    ULONG InputGainWord(UBYTE input) const
    {
        return mDsp.Word(FDSP_INPUT_PROCESSOR,
                         UWORD(cFPGAInputProc::GetChannelBaseAddress(input) + A::INPUT_GAIN_ADDRESS_OFFSET));
    }
    /// Gate level and level of an input; returns the level as read.
    SWORD Meter(UBYTE input, SWORD gateLevel, SWORD level)
    {
        // The two levels have separate slots per input. Gating looks at the gate level, while gain
        // sharing and the chair look at the level, so tests can drive them apart. The gate level
        // as read is not returned.
        mMeters->Set(A::kGateLevelMeterSlot + input, gateLevel);
        return mMeters->Set(A::kLevelMeterSlot + input, level);
    }
    /// Slots of AMM 0 from the start: the inputs given, the rest empty.
    void Assign(const std::vector<UBYTE>& inputs)
    {
        // 254 marks an empty slot. The whole table is sent, so earlier assignments missing from
        // the list are dropped. A list longer than one AMM's share runs on into the next: with 16
        // inputs and two AMMs, slot 8 already belongs to AMM 1.
        tBytes table(mAMM->GetNumberOfInputs(), 254);
        for (size_t i = 0; i < inputs.size(); ++i)
            table[i] = inputs[i];
        SendToAMM(A::M_CHANNELS, table, mOther);
    }

    // Declared before the processor that points to it, and mAMM after all of its helpers, so that
    // destruction in reverse order also takes the mixer first.
    cRecordingFDSPDriver mDsp;
    std::unique_ptr<cFPGAInputProc> mProcessor;
    std::unique_ptr<cMixerStandIn> mMixer;
    std::unique_ptr<cMixerConfiguration> mConfiguration;
    std::unique_ptr<cSetMeters> mMeters;
    tNetObjectPtr<A> mAMM;
    int mCellsFrom = 0;
};

// ---- Settings, storage and status ----

TEST_F(AutoMicMixer, AFreshStoreHoldsTheStoredDefaultsAndEveryOutputWordUnity)
{
    A& amm = Make(16);
    EXPECT_EQ(amm.GetNumberOfAMMs(), 1);
    for (UBYTE slot = 0; slot < 16; ++slot)
        EXPECT_EQ(amm.GetChannel(slot), 254);
    EXPECT_TRUE(amm.GetMode());
    EXPECT_EQ(amm.GetHoldTime(), 150);
    EXPECT_EQ(amm.GetOffAttenuation(), -10240);
    EXPECT_EQ(amm.GetChairThresholdIndex(), 5);
    EXPECT_EQ(amm.GetChairThreshold(), -10240);
    EXPECT_TRUE(amm.GetFollowFader());
    EXPECT_EQ(amm.GetHPFCode(), 10699);
    EXPECT_EQ(amm.GetLPFCode(), 56622);
    EXPECT_EQ(amm.GetPAFLSource(), 0);
    // In the stored defaults all eight AMMs have best mic on and no bypass, although only one is
    // in use. The scratch record further down differs: there the AMMs beyond its count are
    // bypassed with best mic off.
    for (UBYTE k = 0; k < 8; ++k) {
        EXPECT_TRUE(amm.IsBestMicOn(k));
        EXPECT_FALSE(amm.IsBypassed(k));
        EXPECT_EQ(amm.GetSolo(k), -1);
    }
    for (UBYTE i = 0; i < 16; ++i)
        EXPECT_EQ(OutputWord(i), A::kUnityWord) << int(i);
    // The cells: start sentinel, ..., end sentinel, 6N + 53 bytes unaligned.
    EXPECT_EQ(mStore->AllocatedBytes() - mCellsFrom, 6 * 16 + 53);
    // A record made without borrowed storage starts at four AMMs.
    const A::sCrossThreadMembers scratch(16, true);
    EXPECT_EQ(scratch.mNumberOfAMMs, 4);
    // 16 inputs over 4 AMMs give 4 slots each.
    EXPECT_EQ(scratch.mInputsPerAMM, 4);
    EXPECT_TRUE(scratch.mBestMicOn[3]);
    EXPECT_FALSE(scratch.mBestMicOn[4]);
    EXPECT_TRUE(scratch.mBypass[4]);
    EXPECT_FALSE(scratch.mBypass[3]);
}

TEST_F(AutoMicMixer, TheStatusOfASixteenInputUnitIs146BytesInItsOrder)
{
    Make(16);
    const tBytes status = Status();
    // Offsets for 16 inputs: version 0, input count 1, on flags 2 to 17, solos as words 18 to 33,
    // AMM count 34, table as words 35 to 66, mode 67, then words from 68. The other status tests
    // patch bytes by these offsets.
    ASSERT_EQ(status.size(), 146u);
    EXPECT_EQ(status[0], 2);
    EXPECT_EQ(status[1], 16);
    // on 16, solo 8 x -1, count, table 16 x 254, mode, HP, LP, off, hold x 2.
    EXPECT_EQ(tBytes(status.begin() + 18, status.begin() + 20), Word(0xFFFF));
    EXPECT_EQ(status[34], 1);
    EXPECT_EQ(tBytes(status.begin() + 35, status.begin() + 37), Word(254));
    EXPECT_EQ(status[67], 1);
    EXPECT_EQ(tBytes(status.begin() + 68, status.begin() + 70), Word(10699));
    EXPECT_EQ(tBytes(status.begin() + 70, status.begin() + 72), Word(56622));
    EXPECT_EQ(tBytes(status.begin() + 72, status.begin() + 74), Gain(-10240));
    // The hold time is carried doubled: 150 ticks held are 300 here. M_HOLD_TIME itself carries
    // the plain value.
    EXPECT_EQ(tBytes(status.begin() + 74, status.begin() + 76), Word(300));
    // ... chair threshold as 0x8000 + 16 x 5, bypass 8, follow fader.
    EXPECT_EQ(tBytes(status.end() - 11, status.end() - 9), Word(0x8050));
    EXPECT_EQ(status.back(), 1);

    // The reply to message 11 carries it with method 2.
    SendToAMM(M_ALL_GET_CURRENT_STORE, {}, mEditor);
    const std::vector<tBytes> replies = Values(mEditor, M_REPLY_OK);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], status);
}

TEST_F(AutoMicMixer, AStatusIsTakenInformedInItsOrderAndKeptAcrossARestart)
{
    Make(16);
    tBytes status = Status();
    status[2 + 3] = 1;                 // input 3 on
    status[34] = 2;                    // two AMMs
    // Slots are two bytes in a status, high byte first, so this is the low byte of slot 8 (35 + 16
    // + 1 = 52). With two AMMs of 8 slots each, slot 8 is the first of AMM 1.
    status[35 + 2 * 8 + 1] = 3;        // input 3 in slot 8: AMM 1
    status[67] = 0;                    // gain sharing
    status[74] = 0, status[75] = 100;  // hold 50
    // Together the two bytes are 0x8020: 0x20 above 0x8000, divided by 16, is index 2, which the
    // table turns into -6400, or -25 dB.
    status[status.size() - 11] = 0x80; // chair index 2
    status[status.size() - 10] = 0x20;
    Listen({A::M_NUMBER_OF_AMMS, A::M_CHANNELS, A::M_HOLD_TIME, A::M_FOLLOW_FADER, A::M_CHAIR_THRESHOLD}, mEditor);
    Subscribe(*mAMM, mEditor, A::M_ON + 3);
    Subscribe(*mAMM, mEditor, A::M_SOLO + 3);
    SendToAMM(M_ALL_SET_CURRENT_STORE, status, mOther);

    EXPECT_EQ(mAMM->GetNumberOfAMMs(), 2);
    EXPECT_EQ(mAMM->GetSlotOfInput(3), 8);
    EXPECT_TRUE(mAMM->IsOn(3));
    EXPECT_FALSE(mAMM->GetMode());
    EXPECT_EQ(mAMM->GetHoldTime(), 50);
    EXPECT_EQ(mAMM->GetChairThreshold(), -6400);
    // The inputs are informed first, then the mixer-wide settings in a fixed order. Values that
    // the status left as they were, such as follow fader and the solo of input 3, are informed as
    // well.
    EXPECT_EQ(Methods(mEditor), (std::vector<UWORD>{A::M_ON + 3, A::M_SOLO + 3, A::M_NUMBER_OF_AMMS, A::M_CHANNELS,
                                                    A::M_HOLD_TIME, A::M_CHAIR_THRESHOLD, A::M_FOLLOW_FADER}));
    EXPECT_EQ(Values(mEditor, A::M_HOLD_TIME).back(), Word(50)) << "informed as held, not doubled";
    EXPECT_EQ(Status(), status);

    // The byte-for-byte comparison after this shows that nothing in a status is held in memory
    // alone.
    A& again = Restart();
    EXPECT_EQ(Status(), status);
    EXPECT_EQ(again.GetSlotOfInput(3), 8);
}

TEST_F(AutoMicMixer, StatusesThatTheRulesCouldNotHoldAreRefusedWhole)
{
    Make(16);
    const tBytes fresh = Status();
    struct sCase
    {
        const char* what;
        tBytes status;
        const char* report; // null: dropped without one
    };
    // Starts from a copy of the fresh status for each case, so a refused status differs from a
    // valid one in just the bytes listed and in nothing else.
    auto with = [&fresh](std::initializer_list<std::pair<size_t, UBYTE>> changes) {
        tBytes status = fresh;
        for (const auto& change : changes)
            status[change.first] = change.second;
        return status;
    };
    tBytes shortStatus(fresh.begin(), fresh.end() - 1);
    tBytes versionOne = fresh;
    // Without the input count byte the remaining bytes move up by one, which is how a version 1
    // status is laid out here.
    versionOne.erase(versionOne.begin() + 1);
    versionOne[0] = 1;
    // Low bytes are patched where the high byte is right already: 36 and 38 are slots 0 and 1, and
    // 0xB0 in the chair word gives 176 / 16 = 11. A free solo is 0xFFFF, so input 40 needs both of
    // its bytes changed.
    const sCase cases[] = {
        {"version 3", with({{0, 3}}), "AMM - Mismatch version numbers"},
        {"another input count", with({{1, 32}}), nullptr},
        {"version 1 on 16 inputs", versionOne, nullptr},
        {"one byte short", shortStatus, "shorter than"},
        {"three AMMs", with({{34, 3}}), "3 AMMs"},
        {"no AMM", with({{34, 0}}), "0 AMMs"},
        {"chair index 11", with({{fresh.size() - 10, 0xB0}}), "chair threshold index 11"},
        {"chair index 0", with({{fresh.size() - 10, 0x00}}), "chair threshold index 0"},
        {"input 16 in a slot", with({{35 + 1, 16}}), "slot 0 holds input 16"},
        {"input 2 in two slots", with({{36, 2}, {38, 2}}), "slot 1 holds input 2"},
        {"solo of input 40", with({{18, 0}, {19, 40}}), "solo 40 of AMM 0"},
        {"empty", tBytes{}, "shorter than"},
    };
    Listen({A::M_NUMBER_OF_AMMS, A::M_CHANNELS}, mEditor);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected trace has to be set up before the message is sent, and it is checked when
        // it goes out of scope at the end of the round. Cases with a null report set up none.
        std::unique_ptr<cExpectErrorTraces> report;
        if (c.report)
            report = std::make_unique<cExpectErrorTraces>(std::string(".*") + c.report + ".*");
        SendToAMM(M_ALL_SET_CURRENT_STORE, c.status, mOther);
        // The same status as before and no inform at all: the mixer must check the complete
        // message before it applies the first field, or the fields ahead of the bad one would show
        // here.
        EXPECT_EQ(Status(), fresh);
        EXPECT_TRUE(Methods(mEditor).empty());
    }
}

TEST_F(AutoMicMixer, StoredCellsTheRulesCouldNotHoldLoadTheStoredDefaults)
{
    // Offsets in the unaligned record of 16 inputs: the AMM count after 6N + 49 bytes, the chair
    // index 11 bytes before it.
    const struct
    {
        int offset;
        tBytes bytes;
    } cases[] = {{6 * 16 + 49, {3}}, {6 * 16 + 49, {0}}, {6 * 16 + 38, {11, 0}}, {6 * 16 + 38, {0, 0}}};
    // For 16 inputs the count cell is at 145 and the chair index at 134, counted from mCellsFrom.
    // The index is stored low byte first, so {11, 0} is 11.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Make(16);
        tBytes changed = Status();
        // The settings are moved away from their defaults first. Otherwise a mixer that loaded the
        // record in spite of the bad cell could not be told from one that fell back.
        changed[34] = 2;
        changed[67] = 0;
        SendToAMM(M_ALL_SET_CURRENT_STORE, changed, mOther);
        ASSERT_FALSE(mAMM->GetMode());
        {
            cPollLockGuard lock;
            mAMM.reset();
        }
        CloseStore();
        // Patched while the store is closed, because closing writes the settings out and an open
        // store would have read them already.
        PatchFile(mCellsFrom + c.offset, c.bytes);
        OpenStore();
        // In place before Make, since the stored settings are judged while the mixer is being
        // built.
        cExpectErrorTraces refused(".*Stored settings refused.*");
        A& amm = Make(16);
        EXPECT_EQ(amm.GetNumberOfAMMs(), 1);
        EXPECT_TRUE(amm.GetMode());
        EXPECT_EQ(amm.GetChairThresholdIndex(), 5);
        {
            cPollLockGuard lock;
            mAMM.reset();
        }
        // Closing and reopening lets the next round's Make start again at the record, with the
        // defaults just loaded written back to it.
        CloseStore();
        OpenStore();
    }
}

// ---- Parameters ----

TEST_F(AutoMicMixer, SingleSettingsAreStoredHandedOverAndRelayed)
{
    A& amm = Make(16);
    Listen({A::M_CHAIR_THRESHOLD, A::M_PRIORITY + 2, A::M_OFF_ATTENUATION, A::M_PAFL_SOURCE}, mEditor);

    SendToAMM(A::M_CHAIR_THRESHOLD, Word(0x8020), mOther);
    EXPECT_EQ(amm.GetChairThresholdIndex(), 2);
    SendToAMM(A::M_CHAIR_THRESHOLD, Word(0x8050), mOther);
    EXPECT_EQ(amm.GetChairThresholdIndex(), 5);
    EXPECT_EQ(amm.GetChairThreshold(), -10240);
    EXPECT_EQ(Values(mEditor, A::M_CHAIR_THRESHOLD), (std::vector<tBytes>{Word(0x8020), Word(0x8050)}));
    {
        // No lookup entry: refused, and every subscriber hears the index held.
        cExpectErrorTraces report(".*chair threshold index 11 out of range.*");
        SendToAMM(A::M_CHAIR_THRESHOLD, Word(0x80B0), mOther);
        EXPECT_EQ(amm.GetChairThresholdIndex(), 5);
        EXPECT_EQ(Values(mEditor, A::M_CHAIR_THRESHOLD).back(), Word(0x8050));
    }
    // Passing true asks for the present value, so mOther hears index 5 at once, although the
    // refused 11 was the last one sent.
    Subscribe(amm, mOther, A::M_CHAIR_THRESHOLD, true);
    EXPECT_EQ(Values(mOther, A::M_CHAIR_THRESHOLD), (std::vector<tBytes>{Word(0x8050)}));

    // +0.1 dB is stored as 0 dB; the message as received is relayed.
    SendToAMM(A::M_PRIORITY + 2, Gain(26), mOther);
    EXPECT_EQ(amm.GetPriority(2), 0);
    EXPECT_EQ(Values(mEditor, A::M_PRIORITY + 2), (std::vector<tBytes>{Gain(26)}));
    // -1024 is -4 dB, inside the range for a priority, so it is held as it comes out of the gain
    // code.
    SendToAMM(A::M_PRIORITY + 2, Gain(-1024), mOther);
    EXPECT_EQ(amm.GetPriority(2), RoundTrip(-1024));

    // The value held already: relayed all the same.
    SendToAMM(A::M_OFF_ATTENUATION, Gain(-10240), mOther);
    EXPECT_EQ(Values(mEditor, A::M_OFF_ATTENUATION).size(), 1u);

    {
        cExpectErrorTraces report(".*Unhandled PAFL Source Point 5.*");
        SendToAMM(A::M_PAFL_SOURCE, {5}, mOther);
    }
    EXPECT_EQ(amm.GetPAFLSource(), 0);
    EXPECT_TRUE(Values(mEditor, A::M_PAFL_SOURCE).empty());
    // Sent twice but relayed once: a PAFL source that is held already informs nobody, unlike the
    // off attenuation above.
    SendToAMM(A::M_PAFL_SOURCE, {3}, mOther);
    SendToAMM(A::M_PAFL_SOURCE, {3}, mOther);
    EXPECT_EQ(amm.GetPAFLSource(), 3);
    EXPECT_EQ(Values(mEditor, A::M_PAFL_SOURCE), (std::vector<tBytes>{{3}}));

    // Message 12 is the framework's: the settings stay.
    {
        cExpectErrorTraces notServed(".*", 0);
        SendToAMM(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mOther);
    }
    EXPECT_EQ(amm.GetPriority(2), RoundTrip(-1024));
    EXPECT_EQ(amm.GetPAFLSource(), 3);

    // Short messages are reported and change nothing.
    for (UWORD method : {UWORD(A::M_OFF_ATTENUATION), UWORD(A::M_PRIORITY + 2), UWORD(A::M_CHANNELS),
                         UWORD(A::M_FADER + 1), UWORD(A::M_NUMBER_OF_AMMS)}) {
        cExpectErrorTraces report(".*shorter than.*");
        SendToAMM(method, {}, mOther);
    }
    EXPECT_EQ(amm.GetPriority(2), RoundTrip(-1024));
    EXPECT_EQ(amm.GetNumberOfAMMs(), 1);
    // Settings survive the restart.
    A& again = Restart();
    EXPECT_EQ(again.GetPriority(2), RoundTrip(-1024));
    EXPECT_EQ(again.GetPAFLSource(), 3);
}

TEST_F(AutoMicMixer, ANewSubscriberHearsEachValueHeld)
{
    A& amm = Make(16);
    // Moved off its default of 150, so the answer for this method proves that the value held is
    // sent and not the default.
    SendToAMM(A::M_HOLD_TIME, Word(200), mOther);
    const struct
    {
        UWORD method;
        tBytes value;
    } cases[] = {
        {A::M_ON + 3, {0}},
        {A::M_NUMBER_OF_AMMS, {1}},
        {A::M_CHANNELS, tBytes(16, 254)},
        {A::M_OFF_ATTENUATION, Gain(-10240)},
        {A::M_HOLD_TIME, Word(200)},
        {A::M_ATTEN_PER_OPEN_MIC, {0}},
        {A::M_PRIORITY + 15, Gain(0)},
        {A::M_MODE, {1}},
        {A::M_HPF, Word(10699)},
        {A::M_LPF, Word(56622)},
        {A::M_SOLO, {0}},
        {A::M_CHAIR + 4, {0}},
        {A::M_CHAIR_OVERRIDE, Gain(-2560)},
        {A::M_BEST_MIC_ON + 7, {1}},
        {A::M_RELAYED_GAIN + 5, Gain(0)},
        {A::M_CHAIR_THRESHOLD, Word(0x8050)},
        {A::M_BYPASS + 1, {0}},
        {A::M_FOLLOW_FADER, {1}},
        {A::M_MUTE_STATE + 2, {0}},
        {A::M_PAFL_SOURCE, {0}},
        {A::M_GAIN_REPORT, tBytes(32, 0)},
    };
    for (const auto& c : cases) {
        // The single expected value per method also shows that subscribing to one method brings no
        // answer for another. The gain report starts as 16 zero words, since no tick has run yet.
        Subscribe(amm, mOther, c.method, true);
        EXPECT_EQ(Values(mOther, c.method), (std::vector<tBytes>{c.value})) << std::hex << c.method;
    }
}

// ---- Assignments ----

TEST_F(AutoMicMixer, AChannelTableAssignsSwitchesOnAndMovesInputs)
{
    A& amm = Make(16);
    Listen({A::M_ON + 3, A::M_ON + 5, A::M_CHANNELS, A::M_SOLO + 3, A::M_PRIORITY + 3}, mEditor);
    tBytes table(16, 254);
    table[0] = 3;
    SendToAMM(A::M_CHANNELS, table, mOther);
    EXPECT_EQ(amm.GetSlotOfInput(3), 0);
    EXPECT_TRUE(amm.IsOn(3));
    // Switching the input on is informed before the table. Putting an input into a slot does not
    // touch its solo or its priority, so those stay silent.
    EXPECT_EQ(Methods(mEditor), (std::vector<UWORD>{A::M_ON + 3, A::M_CHANNELS}));
    EXPECT_EQ(Values(mEditor, A::M_ON + 3).back(), tBytes{1});
    EXPECT_EQ(Values(mEditor, A::M_CHANNELS).back(), table);

    const size_t before = Methods(mEditor).size();
    table[0] = 5;
    SendToAMM(A::M_CHANNELS, table, mOther);
    std::vector<UWORD> after = Methods(mEditor);
    // Drops what the first table caused, leaving the messages of the second one in their order.
    after.erase(after.begin(), after.begin() + long(before));
    // The input that leaves is put back first (solo, on, priority), then the arriving one is
    // switched on, and the table comes last, when the inputs are already settled.
    EXPECT_EQ(after, (std::vector<UWORD>{A::M_SOLO + 3, A::M_ON + 3, A::M_PRIORITY + 3, A::M_ON + 5, A::M_CHANNELS}));
    EXPECT_EQ(Values(mEditor, A::M_PRIORITY + 3).back(), Gain(0));
    // 255 means the input has no slot. It is not to be confused with 254, which means a slot has
    // no input.
    EXPECT_EQ(amm.GetSlotOfInput(3), 255);
    EXPECT_FALSE(amm.IsOn(3));
    EXPECT_EQ(amm.GetSlotOfInput(5), 0);
    EXPECT_TRUE(amm.IsOn(5));

    // An input moves in one message; one named twice lands in its first slot and the table held
    // is answered.
    table = tBytes(16, 254);
    table[2] = 5;
    table[4] = 7;
    table[6] = 7;
    SendToAMM(A::M_CHANNELS, table, mOther);
    EXPECT_EQ(amm.GetSlotOfInput(5), 2);
    EXPECT_EQ(amm.GetSlotOfInput(7), 4);
    tBytes held(16, 254);
    held[2] = 5;
    held[4] = 7;
    EXPECT_EQ(Values(mEditor, A::M_CHANNELS).back(), held);

    // A byte that is no input is reported and leaves its slot empty.
    {
        cExpectErrorTraces report(".*Invalid input number: 200.*");
        // Built on the table held, so slot 9 is the single change and its byte, neither below 16
        // nor 254, is the sole cause of the report.
        table = held;
        table[9] = 200;
        SendToAMM(A::M_CHANNELS, table, mOther);
    }
    EXPECT_EQ(amm.GetChannel(9), 254);
}

TEST_F(AutoMicMixer, StereoInputsAreNeverAssigned)
{
    Make(16);
    // The mixer is not told of this one. It has to look the pair up in the configuration when the
    // table arrives, or input 0 would be assigned.
    mConfiguration->SetInputStereoPair(0, true);
    Listen({A::M_ON, A::M_CHANNELS}, mEditor);
    tBytes table(16, 254);
    table[0] = 0;
    SendToAMM(A::M_CHANNELS, table, mOther);
    EXPECT_EQ(mAMM->GetSlotOfInput(0), 255);
    EXPECT_EQ(Values(mEditor, A::M_CHANNELS), (std::vector<tBytes>{tBytes(16, 254)}));
    // Refused, and the subscriber is answered with the state held, so a control that showed the
    // input as on falls back.
    SendToAMM(A::M_ON, {1}, mOther);
    EXPECT_EQ(Values(mEditor, A::M_ON), (std::vector<tBytes>{{0}}));

    // A pair made stereo loses its assignments, and the table is informed.
    mConfiguration->SetInputStereoPair(0, false);
    table[1] = 1;
    SendToAMM(A::M_CHANNELS, table, mOther);
    ASSERT_EQ(mAMM->GetSlotOfInput(1), 1);
    mConfiguration->SetInputStereoPair(0, true);
    // The configuration is changed first and the mixer told afterwards. Both inputs of the pair
    // are then taken out, though only input 1 had a slot.
    mAMM->NewInputStereo(0, true);
    Deliver();
    EXPECT_EQ(mAMM->GetSlotOfInput(0), 255);
    EXPECT_EQ(mAMM->GetSlotOfInput(1), 255);
    EXPECT_EQ(Values(mEditor, A::M_CHANNELS).back(), tBytes(16, 254));
}

TEST_F(AutoMicMixer, GrowingTheAMMsMovesInputsUpAndShrinkingMovesThemDown)
{
    A& amm = Make(64);
    SendToAMM(A::M_NUMBER_OF_AMMS, {4}, mOther);
    tBytes table(64, 254);
    // 64 inputs over 4 AMMs give 16 slots each, so AMM k starts at slot 16k and holds inputs 10k
    // to 10k + 3.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            table[size_t(16 * k + j)] = UBYTE(10 * k + j);
    SendToAMM(A::M_CHANNELS, table, mOther);
    Listen({A::M_BYPASS + 4, A::M_BYPASS + 7, A::M_BEST_MIC_ON + 4, A::M_BYPASS + 2, A::M_CHANNELS}, mEditor);

    SendToAMM(A::M_NUMBER_OF_AMMS, {8}, mOther);
    EXPECT_EQ(amm.GetNumberOfAMMs(), 8);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) {
            // With 8 AMMs the share is 8 slots, so AMM k starts at 8k. AMM 2 moves from 32 to 16,
            // where AMM 1 used to be, so AMM 1 has to be out of the way before that.
            EXPECT_EQ(amm.GetChannel(UBYTE(8 * k + j)), 10 * k + j) << k << " " << j;
            EXPECT_TRUE(amm.IsOn(UBYTE(10 * k + j)));
        }
    EXPECT_EQ(amm.GetChannel(32), 254) << "AMM 2's inputs left slot 32 for slot 16";
    // AMMs that come into use start with best mic on and no bypass.
    for (UBYTE k = 4; k < 8; ++k) {
        EXPECT_FALSE(amm.IsBypassed(k));
        EXPECT_TRUE(amm.IsBestMicOn(k));
    }
    EXPECT_EQ(Values(mEditor, A::M_BYPASS + 4), (std::vector<tBytes>{{0}}));
    EXPECT_EQ(Values(mEditor, A::M_BEST_MIC_ON + 4), (std::vector<tBytes>{{1}}));

    SendToAMM(A::M_NUMBER_OF_AMMS, {2}, mOther);
    EXPECT_EQ(amm.GetNumberOfAMMs(), 2);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(amm.GetChannel(UBYTE(j)), j);
        // Two AMMs have 32 slots each. AMM 0 now reaches over the slots AMMs 1 to 3 held before,
        // so AMM 1's inputs have to be moved out and the others dropped, not just left where they
        // were.
        EXPECT_EQ(amm.GetChannel(UBYTE(32 + j)), 10 + j) << "AMM 1's inputs move from 8 to 32";
        EXPECT_EQ(amm.GetSlotOfInput(UBYTE(20 + j)), 255) << "AMM 2 is gone";
        EXPECT_EQ(amm.GetSlotOfInput(UBYTE(30 + j)), 255) << "AMM 3 is gone";
        EXPECT_FALSE(amm.IsOn(UBYTE(20 + j)));
    }
    // AMMs that fall out of use are left bypassed with best mic off, the reverse of what growing
    // sets.
    for (UBYTE k = 2; k < 8; ++k) {
        EXPECT_TRUE(amm.IsBypassed(k)) << int(k);
        EXPECT_FALSE(amm.IsBestMicOn(k)) << int(k);
    }
    EXPECT_EQ(Values(mEditor, A::M_BYPASS + 2), (std::vector<tBytes>{{1}}));
    // First the 0 from growing to eight, then the 1 from shrinking to two. AMM 2 above has only
    // the second, because it was in use before the growth already.
    EXPECT_EQ(Values(mEditor, A::M_BYPASS + 7), (std::vector<tBytes>{{0}, {1}}));
    tBytes expected(64, 254);
    for (int j = 0; j < 4; ++j) {
        expected[size_t(j)] = UBYTE(j);
        expected[size_t(32 + j)] = UBYTE(10 + j);
    }
    EXPECT_EQ(Values(mEditor, A::M_CHANNELS).back(), expected);

    // A count the layout can not divide, and the count held, inform nothing.
    const size_t heard = Methods(mEditor).size();
    {
        cExpectErrorTraces report(".*Invalid number of AMMs: 3.*");
        SendToAMM(A::M_NUMBER_OF_AMMS, {3}, mOther);
    }
    SendToAMM(A::M_NUMBER_OF_AMMS, {2}, mOther);
    EXPECT_EQ(Methods(mEditor).size(), heard);
    EXPECT_EQ(amm.GetNumberOfAMMs(), 2);
}

TEST_F(AutoMicMixer, SoloChairBypassAndBestMicFollowTheirRules)
{
    A& amm = Make(16);
    SendToAMM(A::M_NUMBER_OF_AMMS, {2}, mOther);
    Assign({0, 1, 2, 3, 4});
    Listen({A::M_SOLO + 2, A::M_SOLO + 4, A::M_SOLO + 9, A::M_CHAIR + 9, A::M_BYPASS + 5, A::M_BEST_MIC_ON + 5},
           mEditor);
    // An AMM has one solo at most. Inputs 2 and 4 share AMM 0, so the second solo replaces the
    // first, and input 2 is informed that its own is gone.
    SendToAMM(A::M_SOLO + 2, {1}, mOther);
    SendToAMM(A::M_SOLO + 4, {1}, mOther);
    EXPECT_EQ(amm.GetSolo(0), 4);
    EXPECT_EQ(Values(mEditor, A::M_SOLO + 2), (std::vector<tBytes>{{1}, {0}}));
    EXPECT_EQ(Values(mEditor, A::M_SOLO + 4), (std::vector<tBytes>{{1}}));

    {
        // Input 9 has no slot and therefore no AMM. The number reported, 8, is one past the last
        // possible AMM, and nothing is stored or informed.
        cExpectErrorTraces report(".*Invalid AMMNumber: 8.*");
        SendToAMM(A::M_SOLO + 9, {1}, mOther);
    }
    EXPECT_TRUE(Values(mEditor, A::M_SOLO + 9).empty());
    SendToAMM(A::M_CHAIR + 9, {1}, mOther);
    EXPECT_EQ(Values(mEditor, A::M_CHAIR + 9), (std::vector<tBytes>{{0}})) << "an input that is off";
    EXPECT_FALSE(amm.IsChair(9));

    // Two AMMs are in use, so settings for AMM 5 are refused and the values held are sent back:
    // still the fresh defaults, because growing from one to two leaves AMM 5 alone.
    SendToAMM(A::M_BYPASS + 5, {1}, mOther);
    SendToAMM(A::M_BEST_MIC_ON + 5, {0}, mOther);
    EXPECT_EQ(Values(mEditor, A::M_BYPASS + 5), (std::vector<tBytes>{{0}}));
    EXPECT_EQ(Values(mEditor, A::M_BEST_MIC_ON + 5), (std::vector<tBytes>{{1}}));
    EXPECT_FALSE(amm.IsBypassed(5));
}

TEST_F(AutoMicMixer, MuteSourcesAndFaderWriteTheInputGainWord)
{
    A& amm = Make(16);
    Listen({A::M_MUTE_STATE + 2, A::M_FIRST_MUTE + 2, A::M_FADER + 2}, mEditor);
    SendToAMM(A::M_FIRST_MUTE + 2, {1}, mOther);
    EXPECT_TRUE(amm.IsMuted(2));
    EXPECT_EQ(Values(mEditor, A::M_MUTE_STATE + 2), (std::vector<tBytes>{{1}}));
    // A muted input gets the coefficient for -96 dB and not a zero word.
    EXPECT_EQ(InputGainWord(2), GainWord(-24576));
    SendToAMM(A::M_SECOND_MUTE + 2, {1}, mOther);
    // The mute state is either source or both, so the second source changes nothing a subscriber
    // could hear, and both have to be cleared before the input is open again.
    EXPECT_EQ(Values(mEditor, A::M_MUTE_STATE + 2).size(), 1u);
    EXPECT_TRUE(Values(mEditor, A::M_FIRST_MUTE + 2).empty()) << "a mute source is never relayed";
    SendToAMM(A::M_FIRST_MUTE + 2, {0}, mOther);
    SendToAMM(A::M_SECOND_MUTE + 2, {0}, mOther);
    EXPECT_FALSE(amm.IsMuted(2));

    // The fader is followed; off is held as -96 dB, and below about -103.9 dB writes 0.
    SendToAMM(A::M_FADER + 2, Word(GainToUWORD(-32767)), mOther);
    EXPECT_EQ(amm.GetFader(2), -24576);
    EXPECT_EQ(InputGainWord(2), GainWord(-24576));
    // -28160 is -110 dB. It is below the bound for a zero word, whereas the off position above is
    // held at -96 dB and still writes a coefficient.
    SendToAMM(A::M_FADER + 2, Gain(-28160), mOther);
    EXPECT_EQ(InputGainWord(2), 0u);
    SendToAMM(A::M_FADER + 2, Gain(-1536), mOther);
    EXPECT_EQ(InputGainWord(2), GainWord(RoundTrip(-1536)));
    // The input gain word goes to 0 dB at once, without waiting for another fader message.
    SendToAMM(A::M_FOLLOW_FADER, {0}, mOther);
    EXPECT_EQ(InputGainWord(2), GainWord(0));
    EXPECT_EQ(Values(mEditor, A::M_FADER + 2).size(), 3u);
}

TEST_F(AutoMicMixer, TheMixersMuteAndTotalGainAreLinkedIn)
{
    A& amm = Make(16);
    // The links to "Mixer" are made over several ticks, so the inform lists are looked at only
    // after these.
    for (int i = 0; i < 20; ++i)
        Tick();
    {
        cPollLockGuard lock;
        EXPECT_EQ(mMixer->GetNumberOfInformListItems(UWORD(A::kMixerInputMute + 15)), 1);
        EXPECT_EQ(mMixer->GetNumberOfInformListItems(UWORD(A::kMixerTotalInputGain + 15)), 1);
        // The 16 inputs end at number 15; a link for 16 would show a loop running one too far.
        EXPECT_EQ(mMixer->GetNumberOfInformListItems(UWORD(A::kMixerInputMute + 16)), 0);
    }
    // The change arrives through the link and ends in the same state as the mute and fader
    // messages. The total input gain lands in the fader value.
    mMixer->Change(UWORD(A::kMixerInputMute + 7), {1});
    mMixer->Change(UWORD(A::kMixerTotalInputGain + 7), Gain(-2560));
    Deliver();
    EXPECT_TRUE(amm.IsMuted(7));
    EXPECT_EQ(amm.GetFader(7), RoundTrip(-2560));
}

TEST_F(AutoMicMixer, SideChainFiltersFromTheirCodes)
{
    Make(16);
    auto constant = [this](UWORD k) { return mDsp.Word(FDSP_INPUT_PROCESSOR, cFPGAAudioProc::ConstantAddress(k)); };
    // Recomputes the five constants of one filter from a frequency and compares them with what was
    // written from base on.
    auto expect = [&](UWORD base, bool highPass, double frequency) {
        double c[5];
        if (highPass)
            cBiquadFunctions::HPF(0.707106781187, frequency, 1.0, 1.0 / 96000, 96000, c[0], c[1], c[2], c[3], c[4]);
        else
            cBiquadFunctions::LPF(0.707106781187, frequency, 1.0, 1.0 / 96000, 96000, c[0], c[1], c[2], c[3], c[4]);
        // The constants are laid out with the first three coefficients reversed, then the last two
        // reversed.
        const double order[5] = {c[2], c[1], c[0], c[4], c[3]};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(constant(UWORD(base + i)), ULONG(SLONG(std::trunc(order[i] * 268435456.0)) + 8)) << base + i;
    };
    mDsp.Clear();
    SendToAMM(A::M_HPF, Word(10699), mOther);
    EXPECT_TRUE(mDsp.Commands().empty()) << "the code held writes nothing";
    SendToAMM(A::M_HPF, Word(10700), mOther);
    expect(10, true, UWORDToFreq(10700));
    SendToAMM(A::M_LPF, Word(0), mOther);
    // Makes sure code 0 really lies under the lower bound. If it did not, the check for 40 Hz
    // would not be testing the limit.
    ASSERT_LT(UWORDToFreq(0), 40.0);
    expect(19, false, 40.0);
}

// ---- The audio side ----

TEST_F(AutoMicMixer, GatingByBestMicAndByThreshold)
{
    Make(16);
    Assign({0, 1, 2});
    Subscribe(*mAMM, mEditor, A::M_GAIN_REPORT);
    Meter(0, -5120, -5120);
    Meter(1, -6400, -6400);
    Meter(2, -7680, -7680);
    std::vector<SWORD> gains = TickAndReport();
    ASSERT_EQ(gains.size(), 16u);
    // Levels of -20, -25 and -30 dB with best mic on: the loudest alone opens at 0 dB, and the
    // other two get the off attenuation of -40 dB.
    EXPECT_EQ(gains[0], 0);
    EXPECT_EQ(gains[1], -10240);
    EXPECT_EQ(gains[2], -10240);
    EXPECT_EQ(OutputWord(0), GainWord(0));
    EXPECT_EQ(OutputWord(1), GainWord(-10240));
    EXPECT_EQ(OutputWord(5), A::kUnityWord) << "unassigned";

    // Best mic off: every mic above -10 dB opens; two cost 3.01 dB each.
    SendToAMM(A::M_BEST_MIC_ON, {0}, mOther);
    Meter(0, -1000, -1000);
    Meter(1, -1000, -1000);
    gains = TickAndReport();
    // Two open mics cost 10 log10(2) = 3.0103 dB, times 256 = 770.6, cut to 770. Input 2 at -30 dB
    // stays closed and is not counted.
    EXPECT_EQ(gains[0], -770);
    EXPECT_EQ(gains[1], -770);
    EXPECT_EQ(gains[2], -10240);
    struct
    {
        UBYTE setting;
        SWORD a;
    } steps[] = {{1, -1155}, {2, -1541}};
    for (const auto& step : steps) {
        SendToAMM(A::M_ATTEN_PER_OPEN_MIC, {step.setting}, mOther);
        EXPECT_EQ(TickAndReport()[0], step.a);
    }
}

TEST_F(AutoMicMixer, AChairAboveItsThresholdOverridesTheOthers)
{
    Make(16);
    Assign({0, 1});
    SendToAMM(A::M_BEST_MIC_ON, {0}, mOther);
    SendToAMM(A::M_CHAIR + 1, {1}, mOther);
    Subscribe(*mAMM, mEditor, A::M_GAIN_REPORT);
    Meter(0, -1000, -1000);
    // The gate level is far down at about -117 dB while the level is -20 dB, above the chair
    // threshold of -40 dB. The chair opens by its level alone.
    Meter(1, -30000, -5120);
    const std::vector<SWORD> gains = TickAndReport();
    EXPECT_EQ(gains[1], -770) << "the chair";
    // Both are open and share the 3.01 dB. The input that is no chair gets the chair override of
    // -10 dB on top, -3330 in all.
    EXPECT_EQ(gains[0], -770 - 2560);
}

TEST_F(AutoMicMixer, AnOpenMicHoldsForTheHoldTime)
{
    struct
    {
        const char* what;
        bool chairBeside;
        SWORD heldGain;
        SWORD closedGain;
    } cases[] = {{"alone: stays at 0 dB as the last open channel", false, 0, 0},
                 {"beside an open chair: closes to the off attenuation", true, -770 - 2560, -10240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(16);
        Assign({0, 1});
        Subscribe(*mAMM, mEditor, A::M_GAIN_REPORT);
        if (c.chairBeside)
            SendToAMM(A::M_CHAIR + 1, {1}, mOther);
        else
            SendToAMM(A::M_ON + 1, {0}, mOther);
        Meter(1, -30000, -5120);
        Meter(0, -5120, -5120);
        // This tick opens input 0. The hold begins with the following ones, after its level has
        // dropped to -80 dB.
        TickAndReport();
        Meter(0, -20480, -20480);
        for (int tick = 1; tick < 150; ++tick)
            ASSERT_EQ(TickAndReport()[0], c.heldGain) << tick;
        EXPECT_EQ(TickAndReport()[0], c.closedGain) << "the 150th tick";
        EXPECT_EQ(TickAndReport(10)[0], c.closedGain);
    }
}

TEST_F(AutoMicMixer, ASoloedInputTakesTheAMM)
{
    Make(16);
    Assign({0, 1, 2});
    Subscribe(*mAMM, mEditor, A::M_GAIN_REPORT);
    SendToAMM(A::M_SOLO + 2, {1}, mOther);
    Meter(0, -1000, -1000);
    Meter(2, -20000, -20000);
    const std::vector<SWORD> gains = TickAndReport();
    // The soloed input is at 0 dB although it is much the quieter. The others go to -96 dB, below
    // the off attenuation, whatever their level.
    EXPECT_EQ(gains[2], 0);
    EXPECT_EQ(gains[0], -24576);
    EXPECT_EQ(gains[1], -24576);
}

TEST_F(AutoMicMixer, AnInputOfABypassedAMMIsAtUnity)
{
    Make(16);
    Assign({0, 1});
    Meter(0, -5120, -5120);
    mAMM->TickEvent();
    // Shows that input 1 was attenuated before, so its unity word after the bypass is a change.
    // The next tick is needed because the audio side is what writes the word.
    ASSERT_EQ(OutputWord(1), GainWord(-10240));
    SendToAMM(A::M_BYPASS, {1}, mOther);
    mAMM->TickEvent();
    EXPECT_EQ(OutputWord(0), A::kUnityWord);
    EXPECT_EQ(OutputWord(1), A::kUnityWord);
}

/// The gain sharing of one AMM as a power sum in dB, written apart from the unit's.
std::vector<double> SharedGainsdB(const std::vector<double>& levelsdB)
{
    double power = 0;
    // Levels are summed as powers. Two inputs at -20 dB sum to 0.02, which is -16.99 dB, so each
    // gets -3.01 dB; taken as powers, the gains of an AMM add up to 1. The list must not be empty.
    for (double level : levelsdB)
        power += std::pow(10.0, level / 10.0);
    std::vector<double> gains;
    for (double level : levelsdB)
        gains.push_back(level - 10.0 * std::log10(power));
    return gains;
}

TEST_F(AutoMicMixer, GainSharingGivesEachInputItsShareRisingAtOnceAndFallingBy6dBOrMore)
{
    Make(16);
    Assign({0, 1, 2});
    SendToAMM(A::M_MODE, {0}, mOther);
    Subscribe(*mAMM, mEditor, A::M_GAIN_REPORT);
    std::vector<double> levels = {Meter(0, 0, -5120) / 256.0, Meter(1, 0, -5120) / 256.0, Meter(2, 0, -7680) / 256.0};
    auto expectShares = [&](const std::vector<SWORD>& gains) {
        const std::vector<double> reference = SharedGainsdB(levels);
        // One step of a gain, 1/256 dB, is allowed for the unit's integer arithmetic. The levels
        // are captured by reference, so later changes to them count.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(gains[i] / 256.0, reference[i], 1.0 / 256 + 1e-9) << i;
    };
    // Switched on, the inputs were last written at 0 dB: input 0's share of about -3.2 dB is a
    // fall of less than 6 dB and is not applied; input 2's of about -13 dB is.
    std::vector<SWORD> gains = TickAndReport();
    expectShares(gains);
    // Report and output part here: the report shows the computed share, about -3.2 dB, while the
    // word written stays at 0 dB.
    EXPECT_EQ(OutputWord(0), GainWord(0));
    EXPECT_EQ(OutputWord(2), GainWord(gains[2]));

    // Input 2 louder: its gain rises at once.
    const SWORD before = gains[2];
    // From -30 to -26 dB the share goes from about -13.2 to -9.5 dB. A rise of less than 6 dB is
    // applied too; the 6 dB rule concerns falls alone.
    levels[2] = Meter(2, 0, -6656) / 256.0;
    gains = TickAndReport();
    expectShares(gains);
    ASSERT_GT(gains[2], before);
    EXPECT_EQ(OutputWord(2), GainWord(gains[2]));

    // Input 1 louder until input 0's share is about 5 dB below the 0 dB written: not applied;
    // then about 7 dB below: applied.
    auto louder = [&](double lowest, double highest) {
        // Raises input 1 in steps of 1/8 dB, each of them a real meter entry, until input 0's
        // share falls inside the window, and leaves the meter there. For a share of -5 dB that is
        // near -17.2 dB. False means no step hit the window.
        for (double level = -20.0; level < 0.0; level += 0.125) {
            levels[1] = Meter(1, 0, SWORD(level * 256)) / 256.0;
            const double share = SharedGainsdB(levels)[0];
            if (share < -lowest && share > -highest)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(louder(4.5, 5.5));
    gains = TickAndReport();
    expectShares(gains);
    EXPECT_EQ(OutputWord(0), GainWord(0));
    ASSERT_TRUE(louder(6.5, 7.5));
    gains = TickAndReport();
    expectShares(gains);
    // The fall is measured from the gain last written, still 0 dB, and not from the share of the
    // tick before. Otherwise a slow fall in small steps would never be applied.
    EXPECT_EQ(OutputWord(0), GainWord(gains[0]));
}

TEST_F(AutoMicMixer, AQuietInputWithANegativePriorityStaysQuietAmongLoudOnes)
{
    Make(16);
    std::vector<UBYTE> all;
    for (UBYTE i = 0; i < 16; ++i)
        all.push_back(i);
    Assign(all);
    SendToAMM(A::M_MODE, {0}, mOther);
    Subscribe(*mAMM, mEditor, A::M_GAIN_REPORT);
    for (UBYTE i = 1; i < 16; ++i)
        Meter(i, 0, 0);
    const SWORD quiet = Meter(0, 0, -15360);
    SendToAMM(A::M_PRIORITY, Gain(-15360), mOther);
    const std::vector<SWORD> gains = TickAndReport();
    // The 16-bit sum of the level with its priority and the AMM's total would wrap to a loud
    // gain; held to the gain range it stays off.
    const long total = std::lround(10 * std::log10(15.0) * 256);
    // With a reading of exactly -15360 the sum is -15360 - 15360 - 3011 = -33731, which wraps to
    // +31805. The check keeps the levels such that the wrap would really occur.
    ASSERT_GT(SWORD(UWORD(quiet - 15360 - total)), 0) << "the case where a 16-bit sum wraps";
    EXPECT_EQ(gains[0], -32767);
    EXPECT_EQ(OutputWord(0), GainWord(-32767));
    EXPECT_LT(gains[1], 0);
}

// An AMM whose inputs are all off has no total to share: its inputs stay at unity while another
// AMM shares (the power sum of no input would make an infinite gain).
TEST_F(AutoMicMixer, AnAMMWithoutAnInputOnSharesNothing)
{
    Make(16);
    SendToAMM(A::M_NUMBER_OF_AMMS, {2}, mOther);
    tBytes table(16, 254);
    table[0] = 0;
    table[8] = 8;
    SendToAMM(A::M_CHANNELS, table, mOther);
    // Sent after the table, because being assigned switches an input on. Input 8 keeps its slot in
    // AMM 1.
    SendToAMM(A::M_ON + 8, {0}, mOther);
    SendToAMM(A::M_MODE, {0}, mOther);
    Subscribe(*mAMM, mEditor, A::M_GAIN_REPORT);
    Meter(0, 0, -5120);
    Meter(8, 0, -5120);
    const std::vector<SWORD> gains = TickAndReport();
    EXPECT_NEAR(gains[0], 0, 1) << "alone in its AMM: its whole level";
    // Without a total there is nothing to subtract, so the report holds the bare level while the
    // output word stays at unity.
    EXPECT_EQ(gains[8], Meter(8, 0, -5120)) << "nothing added to the level";
    EXPECT_EQ(OutputWord(8), A::kUnityWord);
}

// The audio side ticks on its own thread while this thread (the Syscall thread's role) changes
// assignments, modes and mutes; when both stop and the last change is taken, every input's
// output word agrees with the settings held.
TEST_F(AutoMicMixer, TheTickOnItsOwnThreadWhileAssignmentsChange)
{
    Make(16);
    // All meters are set before the thread starts and left alone afterwards, so the slots
    // themselves are not shared between writer and reader.
    for (UBYTE i = 0; i < 16; ++i)
        Meter(i, SWORD(-256 * (i + 1)), SWORD(-256 * (i + 1)));
    std::atomic<bool> stop{false};
    std::atomic<long> ticks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            mAMM->TickEvent();
            ++ticks;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 200; ++round) {
        tBytes table(16, 254);
        for (int j = 0; j < round % 8; ++j)
            table[size_t((round + 3 * j) % 16)] = UBYTE((round + j) % 16);
        SendToAMM(A::M_CHANNELS, table, mOther);
        // Runs through 1, 2, 4 and 8 AMMs, all of which divide 16 inputs, so no round is refused
        // with an error trace.
        SendToAMM(A::M_NUMBER_OF_AMMS, {UBYTE(1 << (round % 4))}, mOther);
        SendToAMM(A::M_MODE, {UBYTE(round % 2)}, mOther);
        SendToAMM(UWORD(A::M_SECOND_MUTE + round % 16), {UBYTE(round % 3 == 0)}, mOther);
        SendToAMM(UWORD(A::M_BYPASS + round % 2), {UBYTE(round % 5 == 0)}, mOther);
        mAMM->ActionTick();
    }
    const long seen = ticks.load();
    // The count goes up after a tick has finished. The first of the three may have begun before
    // the last change, but the two after it start later and so run with that change in place.
    while (ticks.load() < seen + 3)
        std::this_thread::yield();
    stop = true;
    // Joined before the next direct call of TickEvent, so the tick never runs on two threads at
    // once.
    audio.join();
    // Everything unassigned and the last change taken: every output word is unity again.
    SendToAMM(A::M_CHANNELS, tBytes(16, 254), mOther);
    // The last table has been handed over but not acted on; this tick takes it and writes the
    // words checked below.
    mAMM->TickEvent();
    for (UBYTE i = 0; i < 16; ++i)
        EXPECT_EQ(OutputWord(i), A::kUnityWord) << int(i);
}

} // namespace
