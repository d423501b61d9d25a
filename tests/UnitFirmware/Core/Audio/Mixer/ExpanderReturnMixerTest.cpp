#include "tests/UnitFirmware/Core/Audio/Mixer/ZoneMatrixFixture.h"

using namespace vntest;

namespace ExpanderReturnMixerTest {
namespace {

constexpr SWORD kOff = cExpanderReturnMixer::kOff;

constexpr UWORD X(int expanderReturn, int mix)
{
    return UWORD(expanderReturn * 64 + mix);
}

class ExpanderReturnMixer : public cZoneMatrixBench
{
protected:
    cExpanderReturnMixer& Mixer() { return *mReturnDriver->GetExpanderReturnMixer(); }
    void GiveFilters()
    {
        cPollLockGuard lock;
        mReturnDriver->SetRecallFilters(mFilters);
    }
    /// A status of count mixes per return (version 2, or 1 with 64), each record from record.
    static cVNNetMessage StatusOf(int count, const std::function<void(UBYTE*, int, int)>& record, int version = 2)
    {
        return CrosspointStatus(32, count, record, version);
    }
};

// A fresh 16-mix store: every crosspoint off, not on, not muted, no fade; nothing written.
TEST_F(ExpanderReturnMixer, AFreshStoreWritesNothing)
{
    Configure(16);
    cExpanderReturnMixer& mixer = MakeReturns();
    EXPECT_EQ(mEngine->mReturnWrites, 0);
    for (int r = 0; r < 32; ++r)
        for (int z = 0; z < 16; ++z) {
            EXPECT_EQ(mixer.Gain(UBYTE(r), UBYTE(z)).mCurrentGain, kOff);
            EXPECT_EQ(mixer.Gain(UBYTE(r), UBYTE(z)).mXFadeTime, 0);
            EXPECT_FALSE(mixer.IsOn(UBYTE(r), UBYTE(z)));
            EXPECT_FALSE(mixer.IsMuted(UBYTE(r), UBYTE(z)));
        }
}

// One crosspoint through on, gain, mute and a gain below the coefficient floor: the engine's word
// and the raw gain informed at each change.
TEST_F(ExpanderReturnMixer, OnGainMuteAndTheFloor)
{
    Configure(16);
    cExpanderReturnMixer& mixer = MakeReturns();
    const UWORD x = X(2, 5);
    ASSERT_EQ(x, 133);
    Subscribe(mEditor, UWORD(cExpanderReturnMixer::kRawGain + x));
    SendFlag(0x3085, true);
    EXPECT_EQ(mEngine->mReturnWrites, 0) << "the stored gain is still off";
    SendWord(0x1885, 0x8000);
    EXPECT_EQ((mEngine->mReturnWords[{2, 5}]), Word(0));
    SendFlag(0x2885, true);
    EXPECT_EQ((mEngine->mReturnWords[{2, 5}]), 0u);
    SendFlag(0x2885, false);
    EXPECT_EQ((mEngine->mReturnWords[{2, 5}]), Word(0));
    SendGain(0x1885, -28160);
    EXPECT_EQ((mEngine->mReturnWords[{2, 5}]), 0u);
    EXPECT_EQ(mixer.GetRawGain(2, 5), -28160);
    EXPECT_EQ(Values(mEditor, 0x1085),
              (std::vector<tBytes>{{0x80, 0x00}, GainBytes(kOff), {0x80, 0x00}, GainBytes(-28160)}));
    // A new subscriber of the on flag gets one byte.
    mixer.AddObjectToInformList(0, mOther.GetHandle(), 0x3085, 0x3085, 0, 1, false);
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(Values(mOther, 0x3085), std::vector<tBytes>{tBytes{1}});
}

// A stereo pair is set through its left zone; the right zone's message changes nothing but is
// passed on; a combined zone's crosspoints go off and come back; mixes beyond the unit's are
// refused.
TEST_F(ExpanderReturnMixer, StereoCombiningAndMixesBeyondTheUnit)
{
    Configure(16);
    mConfiguration->SetZoneStereoPair(1, true);
    cExpanderReturnMixer& mixer = MakeReturns();
    SendFlag(UWORD(cExpanderReturnMixer::kOn + X(1, 2)), true);
    SendGain(UWORD(cExpanderReturnMixer::kGain + X(1, 2)), -512);
    EXPECT_EQ(mixer.GetRawGain(1, 2), -512);
    EXPECT_EQ(mixer.GetRawGain(1, 3), -512);
    Subscribe(mOther, UWORD(cExpanderReturnMixer::kGain + X(1, 3)));
    SendGain(UWORD(cExpanderReturnMixer::kGain + X(1, 3)), -4096);
    EXPECT_EQ(mixer.Gain(1, 3).mCurrentGain, -512);
    EXPECT_EQ(Values(mOther, UWORD(cExpanderReturnMixer::kGain + X(1, 3))), std::vector<tBytes>{GainBytes(-4096)});

    for (int r = 0; r < 32; ++r) {
        SendFlag(UWORD(cExpanderReturnMixer::kOn + X(r, 6)), true);
        SendGain(UWORD(cExpanderReturnMixer::kGain + X(r, 6)), SWORD(-100 * r));
    }
    {
        cPollLockGuard lock;
        mReturnDriver->ZoneIsCombined(true, 6);
    }
    for (int r = 0; r < 32; ++r)
        EXPECT_EQ((mEngine->mReturnWords[{r, 6}]), 0u) << r;
    {
        cPollLockGuard lock;
        mReturnDriver->ZoneIsCombined(false, 6);
        mReturnDriver->ZoneIsCombined(true, 16);
    }
    for (int r = 0; r < 32; ++r)
        EXPECT_EQ((mEngine->mReturnWords[{r, 6}]), Word(-100 * r)) << r;
    EXPECT_TRUE(mLog.Contains("combining of zone 16 refused"));

    const int writes = mEngine->mReturnWrites;
    SendFlag(UWORD(cExpanderReturnMixer::kOn + X(0, 16)), true);
    SendFlag(UWORD(cExpanderReturnMixer::kOn + X(0, 63)), true);
    EXPECT_FALSE(mixer.IsOn(1, 0)) << "return 0's mix 16 is not return 1's first cell";
    EXPECT_EQ(mEngine->mReturnWrites, writes);
    EXPECT_TRUE(mLog.Contains("beyond 16 mixes"));
}

// Recall: message 10 before the filters is refused; a recall without fade time jumps and informs
// at once; with a fade time the gain moves every fourth tick with an inform each step; version 1
// on a 32-mix unit reads 32 of each return's 64 records.
TEST_F(ExpanderReturnMixer, RecallJumpsFadesAndReadsVersionOne)
{
    Configure(32, 8);
    cExpanderReturnMixer& mixer = MakeReturns();
    auto scene = [](SWORD gain, UWORD time) {
        return StatusOf(32, [=](UBYTE* at, int r, int z) {
            if (r == 3 && z == 1)
                Put(at, gain, time, false, true);
        });
    };
    Send(M_ALL_SET_CURRENT_STORE, Bytes(scene(-1024, 0)));
    EXPECT_TRUE(mLog.Contains("No filters set!"));
    EXPECT_FALSE(mixer.IsOn(3, 1));
    GiveFilters();
    Subscribe(mEditor, UWORD(cExpanderReturnMixer::kGain + X(3, 1)));
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes(scene(-1024, 0)));
    EXPECT_EQ(mixer.GetRawGain(3, 1), -1024);
    EXPECT_EQ(Values(mEditor, UWORD(cExpanderReturnMixer::kGain + X(3, 1))), std::vector<tBytes>{GainBytes(-1024)});
    EXPECT_FALSE(mixer.IsRamping());

    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes(scene(0, 8)));
    EXPECT_TRUE(mixer.IsRamping());
    int informs = 0, ticks = 0;
    while (mixer.IsRamping() && ticks < 64) {
        Tick();
        ++ticks;
    }
    informs = int(Values(mEditor, UWORD(cExpanderReturnMixer::kGain + X(3, 1))).size()) - 1;
    EXPECT_EQ(mixer.GetRawGain(3, 1), 0);
    EXPECT_GE(informs, 2);
    EXPECT_GE(ticks, 4 * informs) << "a step every fourth tick";

    // The filter's return flags of a zone keep that zone's crosspoints.
    mFilters.mMixFilters[1].mAECSend[3] = true;
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes(scene(-6000, 0)));
    EXPECT_EQ(mixer.GetRawGain(3, 1), 0);

    const cVNNetMessage wide = StatusOf(
        64, [](UBYTE* at, int r, int z) { Put(at, SWORD(-r * 64 - z), 0, false, true); }, 1);
    Send(M_ALL_SET_CURRENT_STORE, Bytes(wide));
    EXPECT_EQ(mixer.Gain(31, 7).mCurrentGain, -31 * 64 - 7) << "beyond the configured zones nothing is set";
    EXPECT_EQ(mixer.Gain(5, 31).mCurrentGain, kOff);
    EXPECT_EQ(mixer.Gain(5, 7).mCurrentGain, -5 * 64 - 7);
}

// The reply to message 11 carries version 2, N and 32 x N records; short or unknown statuses are
// refused before anything changes.
TEST_F(ExpanderReturnMixer, StatusReplyAndRefusals)
{
    Configure(64);
    cExpanderReturnMixer& mixer = MakeReturns();
    GiveFilters();
    const tBytes status = Status();
    ASSERT_EQ(status.size(), 12290u);
    EXPECT_EQ(status[0], 2);
    EXPECT_EQ(status[1], 64);

    cVNNetMessage all = StatusOf(64, [](UBYTE* at, int, int) { Put(at, 0, 0, false, true); });
    cVNNetMessage shortStatus = all;
    shortStatus.SetLength(UWORD(all.GetLength() - 6));
    Send(M_ALL_SET_CURRENT_STORE, Bytes(shortStatus));
    cVNNetMessage unknown = all;
    unknown.SetDataBufferUBYTE(7, 0);
    Send(M_ALL_SET_CURRENT_STORE, Bytes(unknown));
    Send(M_ALL_SET_CURRENT_STORE, {2});
    EXPECT_TRUE(mLog.Contains("status too short"));
    EXPECT_TRUE(mLog.Contains("Mismatch version numbers"));
    EXPECT_FALSE(mixer.IsOn(0, 0));
    EXPECT_EQ(mEngine->mReturnWrites, 0);
    Send(M_ALL_SET_CURRENT_STORE, Bytes(all));
    EXPECT_TRUE(mixer.IsOn(31, 63));
    EXPECT_EQ(mEngine->mReturnWrites, 32 * 64);
}

} // namespace

} // namespace ExpanderReturnMixerTest
