/*
 * Runs real direct output drivers against a recording FDSP driver and a small fake mixer, and
 * checks the level word that reaches the channel's trim address. Settings arrive as messages from
 * an editor, mixer values arrive through the links made at construction, and both feed one level
 * calculation. Nothing but silence is written until the first follow-mute message, so tests that
 * look for a real level send one first. The rest covers informs, sync-ups, the status block,
 * stereo relinking and the stored trim. Gains are signed steps of 1/256 dB, so -600 is about -2.34
 * dB.
 */
#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <cstring>
#include <map>

namespace DirectOutputTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingFDSPDriver;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

constexpr UWORD kSource = PARAMETER_BASE + cDirectOutput::kSourcePoint;
constexpr UWORD kTrim = PARAMETER_BASE + cDirectOutput::kTrim;
constexpr UWORD kFollowFader = PARAMETER_BASE + cDirectOutput::kFollowFader;
constexpr UWORD kFollowMute = PARAMETER_BASE + cDirectOutput::kFollowMute;
constexpr UWORD kFollowAll = PARAMETER_BASE + cDirectOutput::kFollowAll;
// The mixer's total gain (0x70C0 + n) is delivered to this parameter, while its fader and mute
// arrive at methods 256 and 257.
constexpr UWORD kTotalGain = PARAMETER_BASE + cDirectOutput::kTotalGain;
// The gain that means off. It serves as an input and as the expected result whenever a followed
// value or the sum turns the output off.
constexpr SWORD kOff = -32767;

/// A small stand-in for the unit's "Mixer": the input gains (0x7000 + n), mutes (0x7080 + n) and
/// total gains (0x70C0 + n) a direct output follows, answering sync-ups and informing changes.
class cTestMixer : public cNetObject
{
public:
    cTestMixer()
        : cNetObject("Mixer", 0x6100, false, false)
    {
    }
    // Unregistering here happens while the object is still a cTestMixer; once this body ends,
    // virtual calls no longer reach the UpdateNewObject override.
    ~cTestMixer() override { Unregister(); }

    // Covers 0x7080 to 0x70BF, so the total gains from 0x70C0 on count as gains, not mutes.
    static bool IsMute(UWORD method) { return method >= 0x7080 && method < 0x70C0; }
    UWORD Value(UWORD method) const
    {
        // A value never set reads as not muted or as 0 dB (0x8000), so a link's first sync-up gets
        // a neutral answer without any setup.
        const auto at = mValues.find(method);
        return at != mValues.end() ? at->second : UWORD(IsMute(method) ? 0 : 0x8000);
    }
    // Answers a new link with the current value: the value is looked up by the mixer's own method
    // but sent under the subscriber's, for example read at 0x7003 and delivered as 256.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        Write(mReplyMessage, sourceMethod);
        SyscallSendMessage(mReplyMessage);
    }
    /// Changes a value and informs its subscribers; deliver afterwards.
    void Set(UWORD method, UWORD value)
    {
        // Stored before informing, because Write reads the value back from the map, and so that
        // later sync-ups answer with the same value.
        mValues[method] = value;
        mOutgoingMessage.SetConnectionId(0xFFFF);
        mOutgoingMessage.SetDestination(0xFFFF);
        mOutgoingMessage.SetSource(mHandle);
        mOutgoingMessage.SetMethod(method);
        Write(mOutgoingMessage, method);
        InformOtherObjects(mOutgoingMessage);
    }

private:
    // Mutes travel as one byte and gains as a word. The length has to match the method, since a
    // direct output rejects a fader message of one byte or an empty mute message.
    void Write(cVNNetMessage& message, UWORD method) const
    {
        if (IsMute(method)) {
            message.SetLength(1);
            message.SetDataBufferUBYTE(UBYTE(Value(method)), 0);
        } else {
            message.SetLength(2);
            message.SetDataBufferUWORD(Value(method), 0);
        }
    }

    std::map<UWORD, UWORD> mValues;
};

// The expected word for a gain: the same table lookup, cut to the coefficient bits so that a sign
// extension in the cast to ULONG cannot spoil the comparison.
ULONG LevelWord(SWORD gain)
{
    return ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain)) & cFPGAAudioProc::kCoefficientMask;
}

class DirectOutputBench : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        // The mixer must exist before the first Make, whose outputs link to it. Clearing the
        // recorder last makes the write counts start after this setup.
        mProc = std::make_unique<cFPGAInputProc>(&mDsp);
        mMixer = MakeNetObject<cTestMixer>();
        mDsp.Clear();
    }
    void TearDown() override
    {
        // The drivers go first: they were given the raw processor pointer and are linked to the
        // mixer.
        mDrivers.clear();
        mMixer.reset();
    }

    // The channel is zero-based but the name is one-based, so Make(2) creates "Direct Output,
    // Input Channel 03" and follows 0x7002. Deliver lets the links and their first sync-ups finish
    // before the caller goes on. The returned reference survives later Make calls, as the vector
    // holds pointers.
    cDirectOutputDriver& Make(UBYTE channel, bool stereo = false)
    {
        mDrivers.push_back(MakeNetObject<cDirectOutputDriver>(nDirectOutputNames::DirectOutput(channel + 1).c_str(),
                                                              channel, stereo, *mStore, mProc.get(),
                                                              cFPGAInputProc::GetDirectOutTrimAddress(channel)));
        Deliver();
        return *mDrivers.back();
    }
    // The index is the order of the Make calls, not the channel; at() throws if there is no such
    // driver.
    cDirectOutput& Output(size_t i = 0) { return *mDrivers.at(i)->GetDirectOutput(); }
    // The optional flag tells a word written as 0 from one that was never written.
    ULONG LevelAt(UBYTE channel, bool* written = nullptr) const
    {
        return mDsp.Word(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetDirectOutTrimAddress(channel), written);
    }
    int LevelWrites(UBYTE channel) const
    {
        // Counts every write to the address, including ones that repeat the same value, which
        // LevelAt alone could not show.
        int writes = 0;
        for (const auto& call : mDsp.Commands())
            writes += call.mAddress == cFPGAInputProc::GetDirectOutTrimAddress(channel) ? 1 : 0;
        return writes;
    }
    /// The mixer handles that the channel's direct output hears, by mixer parameter.
    std::vector<UWORD> Followed(UWORD method) const
    {
        // One entry per link, holding the method the follower receives the value under. The size
        // is therefore the number of followers, and a stale or doubled link shows as an extra
        // entry.
        std::vector<UWORD> methods;
        for (const sInformListEntry& entry : mMixer->GetInformList(method))
            methods.push_back(entry.mDestinationMethod);
        return methods;
    }

    // Declared before the processor and drivers that use it, so that it is destroyed after them.
    cRecordingFDSPDriver mDsp;
    std::unique_ptr<cFPGAInputProc> mProc;
    tNetObjectPtr<cTestMixer> mMixer;
    std::vector<tNetObjectPtr<cDirectOutputDriver>> mDrivers;
};

// ---------------------------------------------------------------------------------------------
// The level word over trim, fader, mute and total gain.

struct sLevelCase
{
    const char* name;
    SWORD trim;
    SWORD fader;
    bool muted;
    SWORD total;
    bool followFader, followMute, followAll;
    SWORD level; // the gain whose lookup is written
};

// GoogleTest finds this by its name and prints the case text on a failure instead of the raw
// bytes.
void PrintTo(const sLevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirectOutputLevel : public DirectOutputBench, public ::testing::WithParamInterface<sLevelCase>
{
};

TEST_P(DirectOutputLevel, WordFollowsTheSettings)
{
    const sLevelCase& c = GetParam();
    Make(2);
    // The global object's order: follow fader, follow all, then follow mute, which enables.
    Send(Output(), kFollowFader, {UBYTE(c.followFader)}, mEditor);
    Send(Output(), kFollowAll, {UBYTE(c.followAll)}, mEditor);
    // Sent even when the case does not follow mutes: the message itself enables the output, and
    // without it the word would stay 0 in every such case.
    Send(Output(), kFollowMute, {UBYTE(c.followMute)}, mEditor);
    Send(Output(), kTrim, Word(GainToUWORD(c.trim)), mEditor);
    mMixer->Set(0x7002, GainToUWORD(c.fader));
    mMixer->Set(0x7082, c.muted ? 1 : 0);
    mMixer->Set(0x70C2, GainToUWORD(c.total));
    Deliver();
    // Checking the gain before the word separates an error in the sum or the snapping from one in
    // the table lookup.
    EXPECT_EQ(cDirectOutputDriver::SnappedLevel(Output().CurrentLevel()), c.level);
    EXPECT_EQ(LevelAt(2), LevelWord(c.level));
}

// Follow all replaces the fader with the total gain: -600 - 3000 = -3600, with the fader's -1200
// left out. Snapping comes after the sum: -300 + 260 = -40 is written as 0. Its lower edge lies
// between -51 and -52. Tests are named by index because GoogleTest names allow no spaces or
// punctuation, so inserting a row renumbers the later ones.
INSTANTIATE_TEST_SUITE_P(
    DirectOutput, DirectOutputLevel,
    ::testing::Values(
        sLevelCase{"trim alone", -600, -1200, false, -3000, false, false, false, -600},
        sLevelCase{"a mute without following is ignored", -600, -1200, true, -3000, false, false, false, -600},
        sLevelCase{"+0.1 dB is written as exactly 0 dB", 26, 0, false, 0, false, false, false, 0},
        sLevelCase{"-0.2 dB is written as exactly 0 dB", -51, 0, false, 0, false, false, false, 0},
        sLevelCase{"-0.203 dB is kept", -52, 0, false, 0, false, false, false, -52},
        sLevelCase{"an off trim stays off", kOff, 0, false, 0, false, false, false, kOff},
        sLevelCase{"follow mute, muted: off", -600, -1200, true, -3000, false, true, false, kOff},
        sLevelCase{"follow mute, not muted: the trim", -600, -1200, false, -3000, false, true, false, -600},
        sLevelCase{"follow mute and fader: trim plus fader", -600, -1200, false, -3000, true, true, false, -1800},
        sLevelCase{"follow fader with the fader off: off", -2560, kOff, false, -3000, true, false, false, kOff},
        sLevelCase{"follow fader with the trim off: off", kOff, -1200, false, -3000, true, false, false, kOff},
        sLevelCase{"follow all wins over follow fader", -600, -1200, false, -3000, true, false, true, -3600},
        sLevelCase{"follow all, muted: off without follow mute", -600, -1200, true, -3000, false, false, true, kOff},
        sLevelCase{"follow all, total off: off", -600, -1200, false, kOff, false, false, true, kOff},
        // Summed in 16 bits, -40 dB and -90 dB would wrap to +126 dB: the sum is off instead.
        sLevelCase{"follow all -40 dB and -90 dB: off, not loud", -10240, 0, false, -23040, false, false, true, kOff},
        // Summed in 16 bits, +80 dB twice would wrap to -96 dB: the sum is limited at +32767.
        sLevelCase{"follow fader +80 dB twice: limited, not quiet", 20480, 20480, false, 0, true, false, false, 32767},
        sLevelCase{"sums snap too", -300, 260, false, 0, true, false, false, 0}),
    [](const auto& info) { return std::to_string(info.index); });

// The single write is the 0 from construction. Trim, fader and follow settings are kept meanwhile
// but write nothing, and the first follow-mute message applies them all at once: -600 - 1200 =
// -1800.
TEST_F(DirectOutputBench, SilentUntilTheFirstFollowMute)
{
    Make(0);
    bool written = false;
    EXPECT_EQ(LevelAt(0, &written), 0u);
    EXPECT_TRUE(written);
    Send(Output(), kTrim, Word(GainToUWORD(-600)), mEditor);
    Send(Output(), kFollowFader, {1}, mEditor);
    Send(Output(), kFollowAll, {0}, mEditor);
    mMixer->Set(0x7000, GainToUWORD(-1200));
    mMixer->Set(0x7080, 0);
    Deliver();
    EXPECT_FALSE(Output().IsEnabled());
    EXPECT_EQ(LevelWrites(0), 1);
    EXPECT_EQ(LevelAt(0), 0u);
    // Follow mute off still enables.
    Send(Output(), kFollowMute, {0}, mEditor);
    EXPECT_TRUE(Output().IsEnabled());
    EXPECT_EQ(LevelAt(0), LevelWord(-1800));
}

// The follow switches and the total gain are taken in silently, even by subscribers. The sender
// gets no reply to any of the six writes.
TEST_F(DirectOutputBench, OnlySourceAndTrimArePassedOn)
{
    Make(0);
    for (UWORD method : {kSource, kTrim, kFollowFader, kFollowMute, kFollowAll, kTotalGain})
        Subscribe(Output(), mOther, method);
    Send(Output(), kSource, {4}, mEditor);
    Send(Output(), kTrim, Word(0x7000), mEditor);
    Send(Output(), kFollowFader, {1}, mEditor);
    Send(Output(), kFollowMute, {1}, mEditor);
    Send(Output(), kFollowAll, {1}, mEditor);
    Send(Output(), kTotalGain, Word(0x7000), mEditor);
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kSource, kTrim}));
    EXPECT_TRUE(mEditor.Received().empty());
}

TEST_F(DirectOutputBench, SourcePointGoesToTheProcessorUnknownOnesAreReported)
{
    Make(0);
    Subscribe(Output(), mOther, kSource);
    // A second processor with its own recorder supplies the expected tap word, so the test needs
    // no copy of the register values.
    cRecordingFDSPDriver reference;
    cFPGAInputProc referenceProc(&reference);
    const UWORD tapAddress = cFPGAAudioProc::ConstantAddress(cFPGAInputProc::kDirectOutTapConstant);
    for (eInputChannelSourcePoint point : {SOURCE_POINT_POST_PEQ, SOURCE_POINT_POST_DELAY, SOURCE_POINT_POST_PREAMP}) {
        Send(Output(), kSource, {UBYTE(point)}, mEditor);
        referenceProc.SetDirectOutSourcePoint(point);
        EXPECT_EQ(mDsp.Word(FDSP_INPUT_PROCESSOR, tapAddress), reference.Word(FDSP_INPUT_PROCESSOR, tapAddress));
    }
    cTraceCapture trace;
    // An unknown source still writes the tap, as 0, so the previous source does not stay
    // connected.
    Send(Output(), kSource, {200}, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Unknown Direct Output Source"));
    EXPECT_EQ(mDsp.Word(FDSP_INPUT_PROCESSOR, tapAddress), 0u);
    // The stored value and the inform stand.
    EXPECT_EQ(Values(mOther, kSource).back(), tBytes{200});
    Subscribe(Output(), mEditor, kSource, true);
    EXPECT_EQ(Values(mEditor, kSource), (std::vector<tBytes>{{200}}));
}

// The status block holds version 1 and the trim as a signed word, high byte first: -600 is 0xFDA8.
// The trim parameter is offset instead, with 0 dB as 0x8000.
TEST_F(DirectOutputBench, StatusAndDefaults)
{
    Make(0);
    // Enables the output; otherwise the level checks below would read the silent 0.
    Send(Output(), kFollowMute, {0}, mEditor);
    Subscribe(Output(), mOther, kTrim);
    Send(Output(), M_ALL_SET_CURRENT_STORE, {1, 0xFD, 0xA8}, mEditor); // -600
    EXPECT_EQ(Output().GetTrim(), -600);
    EXPECT_EQ(LevelAt(0), LevelWord(-600));
    EXPECT_EQ(Values(mOther, kTrim), (std::vector<tBytes>{Word(GainToUWORD(-600))}));
    // The stored trim again informs nothing.
    Send(Output(), M_ALL_SET_CURRENT_STORE, {1, 0xFD, 0xA8}, mEditor);
    EXPECT_EQ(Values(mOther, kTrim).size(), 1u);
    {
        cTraceCapture trace;
        // The refused block carries trim 0, so a trim still at -600 shows that nothing of it was
        // applied.
        Send(Output(), M_ALL_SET_CURRENT_STORE, {2, 0, 0}, mEditor);
        EXPECT_TRUE(trace.Stop().contains("Direct output version mismatch"));
        EXPECT_EQ(Output().GetTrim(), -600);
    }
    Send(Output(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK), (std::vector<tBytes>{{1, 0xFD, 0xA8}}));
    // Not protected after construction; protected once the channel sets the filter.
    Send(Output(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 0xFF, 0x00}, mEditor);
    EXPECT_EQ(Output().GetTrim(), -256);
    mDrivers[0]->SetRecallFilter(true);
    // With the filter set the recalled 0 is ignored and -256 (-1 dB) stays. The copy-defaults
    // message below is not held back by the filter.
    Send(Output(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 0, 0}, mEditor);
    EXPECT_EQ(Output().GetTrim(), -256);

    // Message 12: trim 0, informed always.
    Send(Output(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    Send(Output(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Output().GetTrim(), 0);
    EXPECT_EQ(LevelAt(0), LevelWord(0));
    const auto values = Values(mOther, kTrim);
    EXPECT_EQ(std::vector<tBytes>(values.end() - 2, values.end()), (std::vector<tBytes>{Word(0x8000), Word(0x8000)}));
}

// A subscription that asks for a sync-up gets the current value at once. The total gain has no
// answer: the request ends in the base class's trace and nothing is sent.
TEST_F(DirectOutputBench, SyncUpAnswersAllButTheTotalGain)
{
    Make(0);
    Send(Output(), kTrim, Word(GainToUWORD(-600)), mEditor);
    Send(Output(), kFollowAll, {1}, mEditor);
    for (UWORD method : {kTrim, kFollowFader, kFollowMute, kFollowAll})
        Subscribe(Output(), mOther, method, true);
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kTrim, kFollowFader, kFollowMute, kFollowAll}));
    EXPECT_EQ(Values(mOther, kTrim)[0], Word(GainToUWORD(-600)));
    EXPECT_EQ(Values(mOther, kFollowAll)[0], tBytes{1});
    cTraceCapture trace;
    Subscribe(Output(), mEditor, kTotalGain, true);
    EXPECT_TRUE(trace.Stop().contains("UpdateNewObject needs overloading"));
    EXPECT_TRUE(mEditor.Received().empty());
}

TEST_F(DirectOutputBench, ShortMixerCommandsAreReported)
{
    Make(0);
    Send(Output(), kFollowMute, {1}, mEditor);
    // Follow mute has enabled the output, so this is the level for the 0 dB trim and not the
    // silent 0.
    const ULONG before = LevelAt(0);
    // Each payload is one byte short: the fader at 256 needs two, the mute at 257 needs one.
    for (const std::pair<UWORD, tBytes>& command :
         {std::pair<UWORD, tBytes>{256, {0x80}}, std::pair<UWORD, tBytes>{257, {}}}) {
        cTraceCapture trace;
        Send(Output(), command.first, command.second, *mMixer);
        EXPECT_TRUE(trace.Stop().contains("Short message rejected")) << command.first;
    }
    EXPECT_EQ(LevelAt(0), before);
}

// ---------------------------------------------------------------------------------------------
// The links to "Mixer".

TEST_F(DirectOutputBench, MonoChannelFollowsItsOwnMixerChannel)
{
    Make(3);
    EXPECT_EQ(Followed(0x7003), (std::vector<UWORD>{256}));
    EXPECT_EQ(Followed(0x7083), (std::vector<UWORD>{257}));
    EXPECT_EQ(Followed(0x70C3), (std::vector<UWORD>{kTotalGain}));
}

// In stereo both outputs follow channel 2, so the fader set on 0x7003 is heard by neither until
// the pair is split.
TEST_F(DirectOutputBench, StereoPairFollowsTheLeftChannelAndMonoRelinksToItsOwn)
{
    Make(2, true);
    Make(3, true);
    for (size_t i = 0; i < 2; ++i) {
        Send(Output(i), kFollowFader, {1}, mEditor);
        Send(Output(i), kFollowMute, {1}, mEditor);
    }
    EXPECT_EQ(Followed(0x7002).size(), 2u);
    EXPECT_TRUE(Followed(0x7003).empty());
    mMixer->Set(0x7002, GainToUWORD(-1000));
    mMixer->Set(0x7003, GainToUWORD(-2000));
    mMixer->Set(0x7082, 0);
    Deliver();
    EXPECT_EQ(LevelAt(2), LevelWord(-1000));
    EXPECT_EQ(LevelAt(3), LevelWord(-1000));

    // Back to mono: the right channel drops the left channel's links and takes its own.
    mDrivers[1]->SetStereo(false);
    mDrivers[0]->SetStereo(false);
    Deliver();
    // Exactly one follower on each side, for fader, mute and total gain alike: two on the left
    // would be a link the right channel failed to drop.
    for (UWORD base : {UWORD(0x7000), UWORD(0x7080), UWORD(0x70C0)}) {
        EXPECT_EQ(Followed(UWORD(base + 2)).size(), 1u) << base;
        EXPECT_EQ(Followed(UWORD(base + 3)).size(), 1u) << base;
    }
    // The new links sync at once: the right channel now has its own fader.
    EXPECT_EQ(LevelAt(3), LevelWord(-2000));
    // Moving the left fader after the split must leave the right level at its own -2000.
    mMixer->Set(0x7002, GainToUWORD(-500));
    Deliver();
    EXPECT_EQ(LevelAt(2), LevelWord(-500));
    EXPECT_EQ(LevelAt(3), LevelWord(-2000));
}

// ---------------------------------------------------------------------------------------------
// The stored trim: start sentinel 55709, trim (2 bytes), end sentinel 47685.

TEST_F(DirectOutputBench, TrimSurvivesARestartABadRecordLoadsZero)
{
    // The driver has to go before the store is closed, since it works on that store. The next Make
    // finds the same record again after reopening.
    Make(0);
    Send(Output(), kTrim, Word(GainToUWORD(-600)), mEditor);
    mDrivers.clear();
    CloseStore();

    // Copies the bytes in the host's own order, as the record is stored, so the expected bytes
    // hold on either endianness.
    auto native = [](UWORD value) {
        tBytes bytes(2);
        std::memcpy(bytes.data(), &value, 2);
        return bytes;
    };
    tBytes expected = native(cDirectOutput::kStartSentinel);
    for (const tBytes& part : {native(UWORD(-600)), native(cDirectOutput::kEndSentinel)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(FileBytes(0, 6), expected);

    OpenStore();
    Make(0);
    EXPECT_EQ(Output().GetTrim(), -600);
    mDrivers.clear();
    CloseStore();
    // Offset 4 is the end sentinel, after two bytes of start sentinel and two of trim. The trim
    // bytes still say -600, so loading 0 shows that a broken sentinel discards the value.
    PatchFile(4, {0x00, 0x00});
    OpenStore();
    Make(0);
    EXPECT_EQ(Output().GetTrim(), 0);
}

// The number is padded to two digits and counts from one. The mixer links and the global object's
// links depend on names matching exactly.
TEST(DirectOutputNames, CharacterForCharacter)
{
    EXPECT_EQ(nDirectOutputNames::DirectOutput(1), "Direct Output, Input Channel 01");
    EXPECT_EQ(nDirectOutputNames::DirectOutput(64), "Direct Output, Input Channel 64");
}

} // namespace

} // namespace DirectOutputTest
