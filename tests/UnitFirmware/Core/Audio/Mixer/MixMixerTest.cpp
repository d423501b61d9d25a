#include "tests/UnitFirmware/Core/Audio/Mixer/ZoneMatrixFixture.h"

#include <functional>
#include <ostream>
#include <string>

using namespace vntest;

namespace MixMixerTest {
namespace {

constexpr SWORD kOff = cMixMixer::kOff;

constexpr UWORD X(int row, int column)
{
    return UWORD(row * 64 + column);
}

/// A ducker that reports a fixed depth for every input of one zone.
class cZoneDucker : public cMixerDuckerInterface
{
public:
    SWORD GetDuckerDepth(UBYTE input, UBYTE zone) const override
    {
        mInputs.push_back(input);
        return zone == mZone ? mDepth : SWORD(0);
    }
    void InputStereoChanged(UBYTE) override { }
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter&) override { }

    UBYTE mZone = 255;
    SWORD mDepth = 0;
    mutable std::vector<int> mInputs;
};

class MixMixer : public cZoneMatrixBench
{
protected:
    cMixMixer& Mixer() { return *mMixMixerDriver->GetMixMixer(); }
    /// The status of mixes records filled by record(r, c), as version 2 with count mixes.
    static cVNNetMessage StatusOf(int count, const std::function<void(UBYTE*, int, int)>& record, int version = 2)
    {
        return CrosspointStatus(count, count, record, version);
    }
    void Recall(const cVNNetMessage& status, UWORD method) { Send(method, Bytes(status)); }
};

// A fresh store holds every crosspoint off; only the crossover-way crosspoints (0 dB into their
// zone's way mixes) are written and informed.
TEST_F(MixMixer, AFreshStoreWritesOnlyTheCrossoverWays)
{
    Configure(16, 4);
    mConfiguration->SetXOverWays(1, 3);
    cMixMixer& mixer = MakeMixMixer();
    EXPECT_EQ(mixer.GetXOverBase(1), 4);
    EXPECT_EQ(mixer.GetXOverBase(0), 0);
    const std::map<std::pair<int, int>, ULONG> expected = {{{1, 4}, Word(0)}, {{1, 5}, Word(0)}, {{1, 6}, Word(0)}};
    EXPECT_EQ(mEngine->mMixWords, expected);
    EXPECT_EQ(mEngine->mMixIndex, MIX_MIX_SEND_SOURCE_MIX_MIXER);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            EXPECT_EQ(mixer.SendGain(UBYTE(r), UBYTE(c)).mCurrentGain, kOff);
            EXPECT_FALSE(mixer.IsOn(UBYTE(r), UBYTE(c)));
        }
    // A second start over the same cells finds its sentinels and writes the same.
    Reopen();
    mEngine->Clear();
    MakeMixMixer();
    EXPECT_EQ(mEngine->mMixWords, expected);
}

// The gain rules: stereo rows and columns, zone combining and the ducking depth, each case from a
// fresh mixer of 16 mixes and 8 zones, crosspoints switched on and sent to by messages.
TEST_F(MixMixer, EffectiveGainsFollowStereoCombiningAndDucking)
{
    struct sCase
    {
        const char* name;
        std::vector<int> stereoPairs;
        int row, column; // where the send goes (on, 0 dB unless send says otherwise)
        SWORD send;
        int combinedZone, combinedWith; // -1: none
        SWORD depth;                    // on column 2
        std::vector<std::tuple<int, int, SWORD>> expected;
    } cases[] = {
        {"stereo 1-2 into mono 3", {0}, 0, 2, 0, -1, -1, 0, {{0, 2, -1536}, {1, 2, -1536}, {0, 3, kOff}}},
        {"stereo 1-2 into stereo 3-4", {0, 1}, 0, 2, 0, -1, -1, 0, {{0, 2, 0}, {1, 3, 0}, {0, 3, kOff}, {1, 2, kOff}}},
        {"mono into stereo 3-4", {1}, 4, 2, -2560, -1, -1, 0, {{4, 2, -2560}, {4, 3, -2560}}},
        {"zone 3 combined with zone 1", {}, 5, 5, 0, 2, 0, 0, {{0, 2, 0}, {1, 2, kOff}}},
        {"combined with a stereo row into a mono column", {0}, 5, 5, 0, 2, 0, 0, {{0, 2, -1536}, {1, 2, -1536}}},
        {"combined plus ducking", {}, 5, 5, 0, 2, 0, -5120, {{0, 2, -5120}}},
        {"send ducked", {}, 0, 2, -2560, -1, -1, -5120, {{0, 2, -7680}, {1, 2, kOff}}},
        {"off stays off when ducked", {}, 0, 2, kOff, -1, -1, -5120, {{0, 2, kOff}}},
        {"ducking to the floor", {}, 0, 2, -30000, -1, -1, -5120, {{0, 2, kOff}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(16, 8);
        for (int pair : c.stereoPairs)
            mConfiguration->SetZoneStereoPair(pair, true);
        cZoneDucker ducker;
        ducker.mZone = 2;
        ducker.mDepth = c.depth;
        cMixMixer& mixer = MakeMixMixer(&ducker);
        Send(UWORD(cMixMixer::kOn + X(c.row, c.column)), {1});
        SendGain(UWORD(cMixMixer::kSendGain + X(c.row, c.column)), c.send);
        if (c.combinedZone >= 0) {
            cPollLockGuard lock;
            mMixMixerDriver->ZoneIsCombined(true, UBYTE(c.combinedZone), UBYTE(c.combinedWith));
        }
        for (const auto& [r, col, gain] : c.expected) {
            EXPECT_EQ(mixer.GetRawGain(UBYTE(r), UBYTE(col)), gain) << r << " into " << col;
            const auto word = mEngine->mMixWords.find({r, col});
            EXPECT_EQ(word == mEngine->mMixWords.end() ? 0u : word->second, Word(gain)) << r << " into " << col;
        }
        for (int input : ducker.mInputs)
            ASSERT_EQ(input, 255) << "the zone sends ask for the depth of no input";
    }
}

// A message for a right half of a stereo pair changes nothing but still reaches the other
// subscribers; one beyond the unit's mixes is refused, as it would address the next row's cells.
TEST_F(MixMixer, RightHalvesArePassedOnAndMixesBeyondTheUnitAreRefused)
{
    Configure(16, 8);
    mConfiguration->SetZoneStereoPair(0, true);
    cMixMixer& mixer = MakeMixMixer();
    Subscribe(mOther, UWORD(cMixMixer::kSendGain + X(1, 4)));
    SendGain(UWORD(cMixMixer::kSendGain + X(1, 4)), -1024);
    EXPECT_EQ(mixer.SendGain(1, 4).mCurrentGain, kOff);
    EXPECT_EQ(Values(mOther, UWORD(cMixMixer::kSendGain + X(1, 4))), std::vector<tBytes>{GainBytes(-1024)});

    const int writes = mEngine->mMixWrites;
    const struct
    {
        int row, column;
    } beyond[] = {{0, 16}, {16, 0}, {63, 63}};
    for (const auto& b : beyond) {
        Subscribe(mOther, UWORD(cMixMixer::kOn + X(b.row, b.column)));
        SendFlag(UWORD(cMixMixer::kOn + X(b.row, b.column)), true);
        EXPECT_TRUE(Values(mOther, UWORD(cMixMixer::kOn + X(b.row, b.column))).empty());
    }
    EXPECT_FALSE(mixer.IsOn(1, 0)) << "0x5000 + 0x40 x 0 + 16 is not row 1's first cell";
    EXPECT_FALSE(mixer.IsOn(0, 0));
    EXPECT_TRUE(mLog.Contains("beyond 16 mixes"));
    {
        cPollLockGuard lock;
        mMixMixerDriver->ZoneIsCombined(true, 20, 0);
    }
    EXPECT_TRUE(mLog.Contains("combining of zone 20 refused"));
    EXPECT_EQ(mEngine->mMixWrites, writes);
}

// Raw gains are written and informed only when they change; below -103.9 dB the coefficient is 0
// while the raw gain still reports the gain.
TEST_F(MixMixer, RawGainsAreWrittenOnChangeWithTheCoefficientFloor)
{
    Configure(16, 8);
    cMixMixer& mixer = MakeMixMixer();
    Subscribe(mEditor, UWORD(cMixMixer::kRawGain + X(2, 3)));
    SendFlag(UWORD(cMixMixer::kOn + X(2, 3)), true);
    EXPECT_EQ(mEngine->mMixWrites, 0) << "on with the gain still off changes no raw gain";
    SendGain(UWORD(cMixMixer::kSendGain + X(2, 3)), 0);
    SendGain(UWORD(cMixMixer::kSendGain + X(2, 3)), 0);
    EXPECT_EQ(mEngine->mMixWrites, 1);
    EXPECT_EQ((mEngine->mMixWords[{2, 3}]), ULONG(COEFF_LOOKUP.GetCoeffS4d27(0)) >> 4);
    SendGain(UWORD(cMixMixer::kSendGain + X(2, 3)), -28160); // -110 dB
    EXPECT_EQ((mEngine->mMixWords[{2, 3}]), 0u);
    EXPECT_EQ(mixer.GetRawGain(2, 3), -28160);
    SendFlag(UWORD(cMixMixer::kMute + X(2, 3)), true);
    EXPECT_EQ(Values(mEditor, UWORD(cMixMixer::kRawGain + X(2, 3))),
              (std::vector<tBytes>{GainBytes(0), GainBytes(-28160), GainBytes(kOff)}));
    EXPECT_EQ(mEngine->mMixWrites, 3);
}

// Status: version 2 of 64 mixes read by a unit of 32 takes the first 32 records of its first 32
// rows; version 1 is 64 x 64 from byte 1; an unknown version, a short status or a recall before
// the filters change nothing.
TEST_F(MixMixer, StatusVersionsCountsAndRefusals)
{
    Configure(32, 32);
    cMixMixer& mixer = MakeMixMixer();
    auto fill = [](UBYTE* at, int r, int c) { Put(at, SWORD(-(r * 64 + c)), UWORD(c), (r + c) % 3 == 0, true); };
    const cVNNetMessage wide = StatusOf(64, fill);

    Recall(wide, M_ALL_SET_CURRENT_STORE);
    EXPECT_TRUE(mLog.Contains("No filters set!"));
    EXPECT_FALSE(mixer.IsOn(0, 0));
    {
        cPollLockGuard lock;
        mMixMixerDriver->SetRecallFilters(mFilters);
    }
    cVNNetMessage badVersion = wide;
    badVersion.SetDataBufferUBYTE(3, 0);
    Recall(badVersion, M_ALL_SET_CURRENT_STORE);
    EXPECT_TRUE(mLog.Contains("Mismatch version numbers"));
    cVNNetMessage shortStatus = wide;
    shortStatus.SetLength(UWORD(wide.GetLength() - 1));
    Recall(shortStatus, M_ALL_SET_CURRENT_STORE);
    EXPECT_TRUE(mLog.Contains("status too short"));
    EXPECT_FALSE(mixer.IsOn(0, 0)) << "nothing changes before the whole status is known";

    Recall(wide, M_ALL_SET_CURRENT_STORE);
    for (int r : {0, 17, 31})
        for (int c : {0, 5, 31}) {
            EXPECT_EQ(mixer.SendGain(UBYTE(r), UBYTE(c)).mCurrentGain, SWORD(-(r * 64 + c))) << r << ' ' << c;
            EXPECT_EQ(mixer.SendGain(UBYTE(r), UBYTE(c)).mXFadeTime, c);
            EXPECT_EQ(mixer.IsMuted(UBYTE(r), UBYTE(c)), (r + c) % 3 == 0);
        }
    const tBytes status = Status();
    ASSERT_EQ(status.size(), size_t(32 * 32 * 6 + 2));
    EXPECT_EQ(status[0], 2);
    EXPECT_EQ(status[1], 32);
    const int at = 2 + (17 * 32 + 5) * 6;
    EXPECT_EQ(SWORD(status[at] << 8 | status[at + 1]), -(17 * 64 + 5));

    Configure(16, 16);
    cMixMixer& small = MakeMixMixer();
    {
        cPollLockGuard lock;
        mMixMixerDriver->SetRecallFilters(mFilters);
    }
    Recall(StatusOf(64, fill, 1), M_ALL_SET_CURRENT_STORE);
    EXPECT_EQ(small.SendGain(15, 15).mCurrentGain, -(15 * 64 + 15));
    EXPECT_EQ(small.SendGain(1, 0).mCurrentGain, -64);
}

// Message 14 keeps what the safes protect and cross-fades the rest over the stored time, a step
// every fourth tick with an inform per step; message 10 sets at once.
TEST_F(MixMixer, RecallHonoursTheSafesAndCrossFades)
{
    Configure(16, 8);
    cMixMixer& mixer = MakeMixMixer();
    mFilters.mMixFilters[1].mZoneXPtLevel[2] = true;
    mFilters.mMixFilters[1].mZoneXPtOn[3] = true;
    {
        cPollLockGuard lock;
        mMixMixerDriver->SetRecallFilters(mFilters);
    }
    Subscribe(mEditor, UWORD(cMixMixer::kSendGain + X(0, 1)));
    const cVNNetMessage scene = StatusOf(16, [](UBYTE* at, int r, int c) {
        if (r == 0 && c == 1)
            Put(at, 0, 8, false, true);
        if (r == 1 && (c == 2 || c == 3))
            Put(at, -1024, 0, true, true);
    });
    Recall(scene, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
    EXPECT_EQ(mixer.SendGain(1, 2).mCurrentGain, kOff) << "the gain safe keeps the gain";
    EXPECT_TRUE(mixer.IsMuted(1, 2)) << "mute follows its own safe";
    EXPECT_TRUE(mixer.IsOn(1, 2));
    EXPECT_EQ(mixer.SendGain(1, 3).mCurrentGain, -1024);
    EXPECT_FALSE(mixer.IsOn(1, 3)) << "the on safe keeps the switch";
    EXPECT_TRUE(mixer.IsRamping());
    EXPECT_EQ(mixer.SendGain(0, 1).mTargetGain, 0);

    std::vector<SWORD> steps;
    for (int tick = 0; tick < 40 && mixer.IsRamping(); ++tick) {
        const SWORD before = mixer.SendGain(0, 1).mCurrentGain;
        Tick();
        if (mixer.SendGain(0, 1).mCurrentGain != before)
            steps.push_back(SWORD(tick));
    }
    EXPECT_FALSE(mixer.IsRamping());
    EXPECT_EQ(mixer.SendGain(0, 1).mCurrentGain, 0);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[1] - steps[0], 4) << "a step every fourth tick";
    EXPECT_EQ(Values(mEditor, UWORD(cMixMixer::kSendGain + X(0, 1))).size(), steps.size());
    EXPECT_EQ(mixer.GetRawGain(0, 1), 0);

    const cVNNetMessage back = StatusOf(16, [](UBYTE* at, int r, int c) {
        if (r == 0 && c == 1)
            Put(at, -2048, 8, false, true);
    });
    Recall(back, M_ALL_SET_CURRENT_STORE);
    EXPECT_EQ(mixer.SendGain(0, 1).mCurrentGain, -2048) << "message 10 sets at once";
    EXPECT_FALSE(mixer.IsRamping());
}

struct sMixRecallChange
{
    const char* name;
    std::function<void(UBYTE*)> change; // crosspoint (1, 2)'s record; none: the status as held
    UWORD informed;                     // the parameter the change must inform; 0: none
};

void PrintTo(const sMixRecallChange& c, std::ostream* os)
{
    *os << c.name;
}

class MixMixerRecall : public MixMixer, public ::testing::WithParamInterface<sMixRecallChange>
{
};

// A recall of the status the mixer holds recomputes nothing; one that differs in any field must
// apply and inform as the full recomputation always did: recomputing every raw gain afterwards
// the old way finds nothing left to change or inform.
TEST_P(MixMixerRecall, ApplyAsTheFullRecomputationWould)
{
    const sMixRecallChange& c = GetParam();
    Configure(16);
    cMixMixer& mixer = MakeMixMixer();
    {
        cPollLockGuard lock;
        mMixMixerDriver->SetRecallFilters(mFilters);
    }
    const cVNNetMessage base = StatusOf(16, [](UBYTE* at, int r, int col) {
        if (r == 1 && col == 2)
            Put(at, -500, 0, false, true);
    });
    Recall(base, M_ALL_SET_CURRENT_STORE);
    ASSERT_EQ(mixer.GetRawGain(1, 2), -500);
    Subscribe(mEditor, UWORD(cMixMixer::kRawGain + X(1, 2)));
    if (c.informed)
        Subscribe(mEditor, c.informed);

    tBytes bytes = Bytes(base);
    c.change(bytes.data() + 2 + (1 * 16 + 2) * 6);
    cVNNetMessage status;
    status.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
    const size_t before = mEditor.Received().size();
    Recall(status, M_ALL_SET_CURRENT_STORE);
    if (c.informed)
        EXPECT_GE(mEditor.CountReceived(c.informed), 1) << "the change is informed";
    else
        EXPECT_EQ(mEditor.Received().size(), before) << "nothing informed";
    const size_t recalled = mEditor.Received().size();
    SWORD raw[16][16];
    for (int r = 0; r < 16; ++r)
        for (int col = 0; col < 16; ++col)
            raw[r][col] = mixer.GetRawGain(UBYTE(r), UBYTE(col));
    mixer.CalculateAllGains();
    cFrameworkScope::PollAll();
    EXPECT_EQ(mEditor.Received().size(), recalled) << "a raw gain left stale by the recall";
    for (int r = 0; r < 16; ++r)
        for (int col = 0; col < 16; ++col)
            EXPECT_EQ(mixer.GetRawGain(UBYTE(r), UBYTE(col)), raw[r][col]) << r << " into " << col;
    EXPECT_EQ(Status(), bytes) << "the mixer holds the status";
}

INSTANTIATE_TEST_SUITE_P(
    OneChange, MixMixerRecall,
    ::testing::Values(
        sMixRecallChange{"Nothing", [](UBYTE*) {}, 0},
        sMixRecallChange{"Gain", [](UBYTE* at) { at[0] = UBYTE(UWORD(-900) >> 8), at[1] = UBYTE(UWORD(-900)); },
                         UWORD(cMixMixer::kSendGain + X(1, 2))},
        sMixRecallChange{"XFadeTime", [](UBYTE* at) { at[3] = 5; }, UWORD(cMixMixer::kXFadeTime + X(1, 2))},
        sMixRecallChange{"Mute", [](UBYTE* at) { at[4] = 1; }, UWORD(cMixMixer::kMute + X(1, 2))},
        sMixRecallChange{"Off", [](UBYTE* at) { at[5] = 0; }, UWORD(cMixMixer::kOn + X(1, 2))}),
    [](const ::testing::TestParamInfo<sMixRecallChange>& info) { return std::string(info.param.name); });

// A recall whose own crosspoint is already at its target can still start a fade on the stereo
// partner: the ramp runs for it too, or the partner would stay at its old gain.
TEST_F(MixMixer, AFadeOnlyOnAStereoPartnerStillRamps)
{
    Configure(16, 8);
    cMixMixer& mixer = MakeMixMixer();
    {
        cPollLockGuard lock;
        mMixMixerDriver->SetRecallFilters(mFilters);
    }
    Send(UWORD(cMixMixer::kOn + X(0, 2)), {1});
    Send(UWORD(cMixMixer::kOn + X(0, 3)), {1});
    SendGain(UWORD(cMixMixer::kSendGain + X(0, 2)), -1024);
    SendGain(UWORD(cMixMixer::kSendGain + X(0, 3)), -6144);
    mConfiguration->SetZoneStereoPair(1, true); // made stereo without its copy
    const cVNNetMessage scene = StatusOf(16, [](UBYTE* at, int r, int c) {
        if (r == 0 && (c == 2 || c == 3))
            Put(at, -1024, 4, false, true);
    });
    Recall(scene, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
    EXPECT_TRUE(mixer.IsRamping());
    for (int tick = 0; tick < 40; ++tick)
        Tick();
    EXPECT_EQ(mixer.SendGain(0, 3).mCurrentGain, -1024);
    EXPECT_EQ(mixer.GetRawGain(0, 3), -1024);
}

/// The zone-send calls the mix mixer makes on a MIDI manager, as text.
class cZoneSendMIDI : public cUnitMIDIManagerInterface
{
public:
    void SendInputMainGain(UBYTE, UWORD) override { }
    void SendInputMute(UBYTE, bool) override { }
    void SendZoneMainGain(UBYTE, UWORD) override { }
    void SendZoneMute(UBYTE, bool) override { }
    void SendGroupGain(UBYTE, UWORD) override { }
    void SendGroupMute(UBYTE, bool) override { }
    void SendInputSendGain(UBYTE, UBYTE, UWORD) override { }
    void SendInputSendMute(UBYTE, UBYTE, bool) override { }
    void SyncInputMainGain(UBYTE, UWORD) override { }
    void SyncZoneMainGain(UBYTE, UWORD) override { }
    void SyncInputSendGain(UBYTE, UBYTE, UWORD) override { }
    void SyncGroupGain(UBYTE, UWORD) override { }
    void SendMixSendGain(UBYTE from, UBYTE to, UWORD gain) override
    {
        mSent.push_back("gain " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(gain));
    }
    void SendMixSendMute(UBYTE from, UBYTE to, bool mute) override
    {
        mSent.push_back("mute " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(mute));
    }
    void SyncMixSendGain(UBYTE, UBYTE, UWORD) override { ++mSynced; }

    std::vector<std::string> mSent;
    int mSynced = 0;
};

// A stereo pair made copies its left row and column; the MIDI manager, none until set, is told
// every crosspoint when set and each applied send gain and mute afterwards, and sets through the
// left channel of a pair.
TEST_F(MixMixer, StereoCopiesAndMIDI)
{
    Configure(16, 8);
    cMixMixer& mixer = MakeMixMixer();
    Send(UWORD(cMixMixer::kOn + X(2, 5)), {1});
    SendGain(UWORD(cMixMixer::kSendGain + X(2, 5)), -512);
    Send(UWORD(cMixMixer::kOn + X(5, 2)), {1});
    SendGain(UWORD(cMixMixer::kSendGain + X(5, 2)), -768);
    mConfiguration->SetZoneStereoPair(1, true);
    {
        cPollLockGuard lock;
        mMixMixerDriver->ZoneStereoChanged(1);
    }
    EXPECT_EQ(mixer.SendGain(3, 5).mCurrentGain, -512);
    EXPECT_TRUE(mixer.IsOn(3, 5));
    EXPECT_EQ(mixer.GetRawGain(3, 5), -512 - 1536) << "the right side of a stereo row into a mono zone";
    EXPECT_EQ(mixer.SendGain(5, 3).mCurrentGain, -768);
    EXPECT_EQ(mixer.GetRawGain(5, 3), -768) << "a mono row into both sides of a stereo zone";

    cZoneSendMIDI midi;
    {
        cPollLockGuard lock;
        mixer.SetUnitMIDIManager(&midi);
    }
    EXPECT_EQ(midi.mSynced, 16 * 16);
    SendGain(UWORD(cMixMixer::kSendGain + X(4, 6)), -256);
    SendGain(UWORD(cMixMixer::kSendGain + X(4, 3)), -256); // a right half: not applied, not sent
    SendFlag(UWORD(cMixMixer::kMute + X(4, 6)), true);
    EXPECT_EQ(midi.mSent, (std::vector<std::string>{"gain 4 6 " + std::to_string(GainToUWORD(-256)), "mute 4 6 1"}));
    {
        cPollLockGuard lock;
        mixer.MIDISetZoneSendGain(5, 3, GainToUWORD(-1024));
    }
    EXPECT_EQ(mixer.SendGain(5, 2).mCurrentGain, -1024) << "folded to the pair's left mix";
    EXPECT_EQ(mixer.SendGain(5, 3).mCurrentGain, -1024);
}

} // namespace

} // namespace MixMixerTest
