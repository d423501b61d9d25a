/*
 * Exercises the side-chain source select of a gate or compressor: which channel keys it, when it
 * falls back to keying from itself, and what it tells the mapper, the processor flags and its
 * subscribers. A shared bench builds select drivers on the channel mapper fixture, sends them
 * messages and polls the framework until these are handled. Results are then read from the select
 * itself, the mapper's dirty slots, a list of flag calls and two recording subscribers. The
 * recorded lists keep growing during a test, so the tests clear them or remember their length
 * before the step they check.
 */
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"

#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/SideChainTestSupport.h"
#include "tests/UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperFixture.h"
#include "tests/support/unit/RecordingFDSPDriver.h"
#include "tests/support/FrameworkSupport.h"

#include <string>
#include <vector>

namespace {

using vntest::cRecordingNetObject;
using vntest::cSendRecorder;
using vntest::cTraceCapture;
using vntest::sMapperSize;
using tBytes = std::vector<UBYTE>;

// Used both as the method of a message that sets the source and as the method under which
// subscribers are informed of it, so one id serves for sending and for filtering in Sources().
constexpr UWORD kSource = PARAMETER_BASE + cSideChainSelect::kSource;

/// The processor's flag memory as the select drives it: every bit set or cleared, in order.
struct sRecordingFlags
{
    // Has no base class: the driver's constructor takes a pointer to this struct in the same place
    // where InputProcessorFlagWord passes a cFPGAInputProc, so the name and parameters of this
    // method have to suit that call.
    void SetFlagMemory(UBYTE channel, UBYTE bit, bool set)
    {
        // The byte arguments are promoted to int by std::to_string and so appear as numbers.
        // Channel 5, bit 3, true gives "5 bit 3 set".
        mCalls.push_back(std::to_string(channel) + " bit " + std::to_string(bit) + (set ? " set" : " clear"));
    }
    std::vector<std::string> mCalls;
};

// Builds the expected text for one recorded call. It must keep the exact wording of
// sRecordingFlags::SetFlagMemory, because the two are compared as strings.
std::string Flag(int channel, int bit, bool set)
{
    return std::to_string(channel) + " bit " + std::to_string(bit) + (set ? " set" : " clear");
}

// Owns the drivers under test along with the objects they report to. A test calls Start() first,
// since Make() hands the fixture's mapper and storage to the driver.
class SideChainSelectBench : public vntest::ChannelMapperTestBase
{
protected:
    void TearDown() override
    {
        // The drivers were built with the base fixture's mapper pointer and storage reference, so
        // they go before the base tears down. Left to the member's destructor, they would go only
        // after TearDown() had finished.
        mSelects.clear();
        ChannelMapperTestBase::TearDown();
    }

    // Builds a driver and keeps it in mSelects. Channels are zero-based here but one-based in the
    // names, so input channel 3 becomes "Input Channel 04". The returned reference is to the
    // driver and not to the vector's slot; it ends when mSelects is cleared.
    cSideChainSelectDriver& Make(UBYTE channel, bool stereo, bool compressor,
                                 eAudioChannelType type = AUDIO_CHANNEL_INPUT, bool forceDefaults = false)
    {
        std::string name = compressor ? nSideChainSelectNames::InputCompressor(channel + 1)
                                      : nSideChainSelectNames::InputGate(channel + 1);
        // A zone gets the compressor name whichever kind is asked for. The flag bits below still
        // follow the compressor argument, which is how the zone gate case gets a driver with gate
        // bits.
        if (type == AUDIO_CHANNEL_ZONE)
            name = nSideChainSelectNames::MixCompressor(FormatBlockName("Zone %02d", channel + 1).c_str());
        mSelects.push_back(MakeNetObject<cSideChainSelectDriver>(
            name.c_str(), mMapper.get(), type, channel, stereo, compressor, *mStorage, &mFlags,
            compressor ? cSideChainSelectDriver::kCompressorStereoBit : cSideChainSelectDriver::kGateStereoBit,
            compressor ? cSideChainSelectDriver::kCompressorSelfKeyedBit : cSideChainSelectDriver::kGateSelfKeyedBit,
            forceDefaults));
        return *mSelects.back();
    }

    // Sends one message by hand and returns after polling, so that callers can check the outcome
    // on the next line. The source handle matters: the select leaves the sender out when it passes
    // an accepted source on to its subscribers.
    void SendTo(cNetObject& to, UWORD method, const tBytes& payload, const cNetObject& from)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(to.GetHandle());
        message.SetSource(from.GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        vntest::cFrameworkScope::PollAll();
    }
    // Subscribes to later changes of the source. With sync left false no initial value is
    // delivered, which StatusAppliesOnlyANewSource relies on when it expects an empty list after
    // subscribing.
    void Listen(cNetObject& object, const cNetObject& subscriber, bool sync = false)
    {
        object.AddObjectToInformList(0, subscriber.GetHandle(), kSource, kSource, 0, sync ? 1 : 0, false);
        vntest::cFrameworkScope::PollAll();
    }
    // Returns the payloads of one method in the order received, from the subscriber's whole
    // history. Pass M_REPLY_OK to see replies instead of informed sources.
    static std::vector<tBytes> Sources(const cRecordingNetObject& subscriber, UWORD method = kSource)
    {
        std::vector<tBytes> values;
        for (const vntest::sSeenMessage& seen : subscriber.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }

    // Declared before mSelects, and so destroyed after it, because the drivers are given its
    // address.
    sRecordingFlags mFlags;
    cRecordingNetObject mClient{"SM Side Chain Client", 1};
    cRecordingNetObject mWatcher{"SM Side Chain Watcher", 1};
    std::vector<tNetObjectPtr<cSideChainSelectDriver>> mSelects;
};

// ---------------------------------------------------------------------------------------------

struct sSelectCase
{
    const char* name;
    sMapperSize size;
    // Handed to Start(). It is 8 in the two cases keyed from a zone, where the count decides that
    // zone 2 is taken and zone 20 refused, and -1 in the others.
    int zones;
    eAudioChannelType ownType;
    // Zero-based. In a stereo pair the even channel is the left one: 4 is left and 5 is right.
    UBYTE own;
    bool stereo;
    bool compressor;
    tBytes source; // as sent: type, channel
    // Equal to the sent source when that is accepted. Otherwise it is the own channel, or the left
    // one of a stereo pair: own channel 7 in stereo ends on {0, 6}.
    tBytes kept;   // the source the select ends on
    // Also true for the right channel of a pair keyed from the left one, as with own channel 5 and
    // source {0, 4}.
    bool selfKeyed;
    bool routed;   // the mapper changed the side-chain entries
    bool passedOn; // the sent source reached the other subscriber
};

// Found by GoogleTest through the argument's namespace. It puts the readable case name into
// failure messages, since the generated test names carry only an index.
void PrintTo(const sSelectCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter through WithParamInterface because the bench is already a test fixture;
// TestWithParam would bring in a second ::testing::Test base.
class SideChainSelectTable : public SideChainSelectBench, public ::testing::WithParamInterface<sSelectCase>
{
};

TEST_P(SideChainSelectTable, KeysFromTheSourceOrFallsBackToItself)
{
    const sSelectCase& c = GetParam();
    Start(c.size, EXPANSION_MODULE_NONE, c.zones);
    cSideChainSelectDriver& driver = Make(c.own, c.stereo, c.compressor, c.ownType);
    cSideChainSelect& select = *driver.GetSelect();
    Listen(select, mClient);
    Listen(select, mWatcher);
    // Keyed from input 10 first, so that the map entries point away from the channel itself.
    cTraceCapture before;
    // No case uses input 10 as its own channel or as its sent source, so a leftover 10 cannot be
    // mistaken for the result.
    SendTo(select, kSource, {UBYTE(AUDIO_CHANNEL_INPUT), 10}, mClient);
    before.Stop();
    // Starting and the first source have marked slots of their own. Clearing them makes the later
    // DirtySlots() check speak for the second source alone.
    ClearMarks();
    mFlags.mCalls.clear();
    // The subscribers cannot be emptied like the flag list, so the counts mark where the messages
    // of the second source begin.
    const size_t heard = Sources(mWatcher).size();
    const size_t clientHeard = Sources(mClient).size();

    cTraceCapture trace;
    SendTo(select, kSource, c.source, mClient);
    trace.Stop();
    EXPECT_EQ(UBYTE(select.GetSourceType()), c.kept[0]);
    EXPECT_EQ(select.GetSourceChannel(), c.kept[1]);
    EXPECT_EQ(select.IsSelfKeyed(), c.selfKeyed);
    // Self-keyed, the mapper is never asked: the entries still point at input 10.
    EXPECT_EQ(!DirtySlots().empty(), c.routed);
    // The self-keyed bit first, then the stereo bit.
    const UBYTE selfKeyedBit = c.compressor ? 3 : 1;
    // The bits are written as numbers and not taken from the driver's constants, so renumbering
    // those constants makes this test fail.
    const UBYTE stereoBit = c.compressor ? 2 : 0;
    // Comparing the whole list also proves that both bits are written once per source, even if a
    // value stays the same. For the right channel of stereo 5/6 it is "5 bit 3 set", then "5 bit 2
    // set".
    EXPECT_EQ(mFlags.mCalls,
              (std::vector<std::string>{Flag(c.own, selfKeyedBit, c.selfKeyed), Flag(c.own, stereoBit, c.stereo)}));
    // Taken: passed on to the others. Refused: the fallback informed to everyone, the sender too,
    // and the refused source not passed on.
    const std::vector<tBytes> watcher = Sources(mWatcher);
    // Exactly one new message is expected in either outcome, so a refused source that was first
    // passed on and then corrected would fail here.
    EXPECT_EQ(std::vector<tBytes>(watcher.begin() + long(heard), watcher.end()),
              (std::vector<tBytes>{c.passedOn ? c.source : c.kept}));
    const std::vector<tBytes> client = Sources(mClient);
    EXPECT_EQ(std::vector<tBytes>(client.begin() + long(clientHeard), client.end()),
              c.passedOn ? std::vector<tBytes>{} : std::vector<tBytes>{c.kept});
}

// The values fill sSelectCase by position, so their order must follow its fields. Source channels
// are zero-based: on the 64-channel unit 63 is the last input and 64 the first one refused. Tests
// are named by index because the case names contain spaces, which GoogleTest does not allow in
// test names.
INSTANTIATE_TEST_SUITE_P(
    SideChain, SideChainSelectTable,
    ::testing::Values(sSelectCase{"input 3 keyed from input 5",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  3,
                                  false,
                                  false,
                                  {0, 5},
                                  {0, 5},
                                  false,
                                  true,
                                  true},
                      sSelectCase{"input 3 keyed from itself",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  3,
                                  false,
                                  false,
                                  {0, 3},
                                  {0, 3},
                                  true,
                                  false,
                                  true},
                      sSelectCase{"stereo 5/6 right keyed from the left",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  5,
                                  true,
                                  true,
                                  {0, 4},
                                  {0, 4},
                                  true,
                                  false,
                                  true},
                      sSelectCase{"stereo 5/6 left keyed from itself",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  4,
                                  true,
                                  false,
                                  {0, 4},
                                  {0, 4},
                                  true,
                                  false,
                                  true},
                      sSelectCase{"compressor keyed from zone 2",
                                  vntest::k64Channels,
                                  8,
                                  AUDIO_CHANNEL_INPUT,
                                  3,
                                  false,
                                  true,
                                  {1, 2},
                                  {1, 2},
                                  false,
                                  true,
                                  true},
                      // Within the unit's channels, but beyond the configured zones: the mapper refuses.
                      sSelectCase{"zone 20 of 8 configured",
                                  vntest::k64Channels,
                                  8,
                                  AUDIO_CHANNEL_INPUT,
                                  3,
                                  false,
                                  true,
                                  {1, 20},
                                  {0, 3},
                                  true,
                                  false,
                                  false},
                      sSelectCase{"input 64 out of range",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  3,
                                  false,
                                  false,
                                  {0, 64},
                                  {0, 3},
                                  true,
                                  false,
                                  false},
                      sSelectCase{"input 20 on the 16-channel unit",
                                  vntest::k16Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  3,
                                  false,
                                  false,
                                  {0, 20},
                                  {0, 3},
                                  true,
                                  false,
                                  false},
                      sSelectCase{"source type 2",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  3,
                                  false,
                                  false,
                                  {2, 1},
                                  {0, 3},
                                  true,
                                  false,
                                  false},
                      sSelectCase{"stereo left falls back to itself",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_INPUT,
                                  7,
                                  true,
                                  false,
                                  {0, 70},
                                  {0, 6},
                                  true,
                                  false,
                                  false},
                      // The mapper has no gate side chain on a zone.
                      sSelectCase{"zone gate refused",
                                  vntest::k64Channels,
                                  -1,
                                  AUDIO_CHANNEL_ZONE,
                                  2,
                                  false,
                                  false,
                                  {0, 1},
                                  {1, 2},
                                  true,
                                  false,
                                  false}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(SideChainSelectBench, PairingChangeAlwaysReturnsToSelfKeyed)
{
    Start(vntest::k64Channels);
    cSideChainSelectDriver& driver = Make(5, false, false);
    Listen(*driver.GetSelect(), mWatcher);
    SendTo(*driver.GetSelect(), kSource, {0, 10}, mClient);
    // Without a foreign source in place the return to self-keyed below would prove nothing, so the
    // test stops here if the setup failed.
    ASSERT_FALSE(driver.GetSelect()->IsSelfKeyed());
    mFlags.mCalls.clear();
    // Input 10 would still be a valid source, yet the new pairing drops it. Channel 5 is now the
    // right half of a pair, so its own source becomes the left channel, 4.
    driver.SetStereo(true);
    // The flags and the source are changed by the call itself, but the watcher is informed by
    // message and hears of it only once polled.
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(driver.GetSelect()->GetSourceChannel(), 4);
    EXPECT_TRUE(driver.GetSelect()->IsSelfKeyed());
    EXPECT_EQ(Sources(mWatcher).back(), (tBytes{0, 4}));
    EXPECT_EQ(mFlags.mCalls, (std::vector<std::string>{Flag(5, 1, true), Flag(5, 0, true)}));
    // The same pairing again changes nothing.
    mFlags.mCalls.clear();
    driver.SetStereo(true);
    EXPECT_TRUE(mFlags.mCalls.empty());
    // Splitting the pair does not keep channel 4 as an ordinary source; the select goes back to
    // its own channel, 5.
    driver.SetStereo(false);
    EXPECT_EQ(driver.GetSelect()->GetSourceChannel(), 5);
}

TEST_F(SideChainSelectBench, StatusAppliesOnlyANewSource)
{
    Start(vntest::k64Channels);
    cSideChainSelect& select = *Make(3, false, true).GetSelect();
    Listen(select, mWatcher);
    // The stored form is three bytes: version, source type, channel. A new select on channel 3
    // already stands on input 3, so {1, 0, 3} brings nothing new.
    SendTo(select, M_ALL_SET_CURRENT_STORE, {1, 0, 3}, mClient);
    EXPECT_TRUE(Sources(mWatcher).empty()); // the stored source: nothing informed
    SendTo(select, M_ALL_SET_CURRENT_STORE, {1, 0, 9}, mClient);
    EXPECT_EQ(select.GetSourceChannel(), 9);
    EXPECT_EQ(Sources(mWatcher), (std::vector<tBytes>{{0, 9}}));
    cTraceCapture trace;
    // Version 2 is refused as a whole. The channel in it, 12, differs from the current 9, so a
    // partly applied message would show up.
    SendTo(select, M_ALL_SET_CURRENT_STORE, {2, 0, 12}, mClient);
    EXPECT_TRUE(trace.Stop().contains("Side chain select version mismatch"));
    EXPECT_EQ(select.GetSourceChannel(), 9);
    cTraceCapture shortTrace;
    // The version is right but the channel byte is missing. The message is rejected by its length.
    SendTo(select, M_ALL_SET_CURRENT_STORE, {1, 0}, mClient);
    EXPECT_TRUE(shortTrace.Stop().contains("Short message rejected"));
    SendTo(select, M_ALL_GET_CURRENT_STORE, {}, mClient);
    // The reply has the same layout as the stored form, version first. One entry in the list also
    // shows that the earlier store messages were not answered with M_REPLY_OK.
    EXPECT_EQ(Sources(mClient, M_REPLY_OK), (std::vector<tBytes>{{1, 0, 9}}));
    // Message 12 returns to the channel itself.
    SendTo(select, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mClient);
    EXPECT_EQ(select.GetSourceChannel(), 3);
    EXPECT_EQ(Sources(mWatcher).back(), (tBytes{0, 3}));
}

TEST_F(SideChainSelectBench, StoredSourceIsAppliedAgainAtStart)
{
    Start(vntest::k64Channels);
    SendTo(*Make(3, false, false).GetSelect(), kSource, {0, 12}, mClient);
    // As in TearDown(), the drivers go before the mapper and storage they were built with are
    // stopped.
    mSelects.clear();
    Stop();
    Start(vntest::k64Channels);
    // Cleared after Start() but before Make(), so that the slots and flags found below come from
    // building the driver.
    ClearMarks();
    mFlags.mCalls.clear();
    cSideChainSelect& select = *Make(3, false, false).GetSelect();
    // No message has been sent since the restart: the driver takes up the stored source while it
    // is being built, and sets mapper entries and flags along with it.
    EXPECT_EQ(select.GetSourceChannel(), 12);
    EXPECT_FALSE(select.IsSelfKeyed());
    EXPECT_FALSE(DirtySlots().empty());
    EXPECT_EQ(mFlags.mCalls, (std::vector<std::string>{Flag(3, 1, false), Flag(3, 0, false)}));

    // Forced defaults ignore the stored source.
    mSelects.clear();
    Stop();
    Start(vntest::k64Channels);
    // Input 12 was stored by the first run and not replaced since, so ending on 3 shows that the
    // last argument overrides it.
    EXPECT_EQ(Make(3, false, false, AUDIO_CHANNEL_INPUT, true).GetSelect()->GetSourceChannel(), 3);
}

TEST_F(SideChainSelectBench, InputProcessorFlagWord)
{
    Start(vntest::k64Channels);
    vntest::cRecordingFDSPDriver dsp;
    cFPGAInputProc processor(&dsp);
    // Built directly because Make() always passes mFlags, while here the flags go to a real input
    // processor. Index 6 belongs to the one-based name "Input Channel 07".
    auto driver = MakeNetObject<cSideChainSelectDriver>("Compressor side chain, Input Channel 07", mMapper.get(),
                                                        AUDIO_CHANNEL_INPUT, UBYTE(6), false, true, *mStorage,
                                                        &processor, cSideChainSelectDriver::kCompressorStereoBit,
                                                        cSideChainSelectDriver::kCompressorSelfKeyedBit, false);
    EXPECT_EQ(processor.GetFlagWord(6), 0x8u); // self-keyed, mono
    driver->SetStereo(true);
    // Bit 3 for self-keyed and bit 2 for stereo give 0x8 + 0x4 = 0xC. Channel 6 is the left of its
    // pair, so it remains its own source.
    EXPECT_EQ(processor.GetFlagWord(6), 0xCu);
    SendTo(*driver->GetSelect(), kSource, {0, 20}, mClient);
    // Keying from input 20 clears bit 3 and leaves the stereo bit, so 0xC becomes 0x4.
    EXPECT_EQ(processor.GetFlagWord(6), 0x4u);
    // The processor's own copy is not enough: the same word must have reached the DSP at the flag
    // address of channel 6.
    EXPECT_EQ(dsp.Word(FDSP_INPUT_PROCESSOR, cFPGAAudioProc::FlagAddress(6)), 0x4u);
    // The driver was given the address of the local processor, so it is released while that still
    // exists.
    driver.reset();
}

// Numbers are one-based and padded to two digits. Exact spelling matters because objects are
// linked by name, as the intermediate is to its two selects.
TEST(SideChainSelectNames, CharacterForCharacter)
{
    EXPECT_EQ(nSideChainSelectNames::InputGate(3), "Gate side chain, Input Channel 03");
    EXPECT_EQ(nSideChainSelectNames::InputCompressor(12), "Compressor side chain, Input Channel 12");
    EXPECT_EQ(nSideChainSelectNames::MixCompressor("Zone 04"), "Compressor side chain, Zone 04");
    EXPECT_EQ(nSideChainSelectNames::InputGateIntermediate(3), "SC Select Gate, Input Channel 03 - Intermediate");
    EXPECT_EQ(nSideChainSelectNames::InputCompressorIntermediate(5),
              "SC Select Compressor, Input Channel 05 - Intermediate");
    EXPECT_EQ(nSideChainSelectNames::ZoneCompressorIntermediate(2),
              "SC Select Compressor, Zone Channel 02 - Intermediate");
}

TEST_F(SideChainSelectBench, StereoPairLinksInOrderAndBothFollowTheIntermediate)
{
    Start(vntest::k64Channels);
    cSideChainSelect& left = *Make(4, true, true).GetSelect();
    cSideChainSelect& right = *Make(5, true, true).GetSelect();
    // Starts recording before the intermediate is built, so that the links made for it are
    // captured from the first one.
    cSendRecorder recorder;
    auto intermediate = MakeNetObject<cSideChainSelectIntermediate>(
        "SC Select Compressor, Input Channel 05 - Intermediate", left.GetName(), right.GetName());
    vntest::cFrameworkScope::PollAll();
    // The order is part of the check: the left select is linked to the intermediate first, so that
    // the intermediate holds the left's source, and then the right select is linked behind it.
    EXPECT_EQ(vntest::MadeLinks(recorder.Messages()),
              vntest::Expected({{&left, kSource, intermediate.get(), true, true},
                                {intermediate.get(), kSource, &right, false, false}}));
    // The two payload bytes read as one word, type in the high byte and channel in the low one:
    // input 4 is 0x0004.
    EXPECT_EQ(intermediate->GetCopy(kSource), 0x0004); // synced from the left select

    // One message to the intermediate moves both selects, although neither is addressed directly.
    SendTo(*intermediate, kSource, {0, 20}, mClient);
    EXPECT_EQ(left.GetSourceChannel(), 20);
    EXPECT_EQ(right.GetSourceChannel(), 20);
    EXPECT_FALSE(right.IsSelfKeyed());
    // A refused source comes back to the client as the channel's own.
    QueueParameterLink(intermediate->GetName(), kSource, mClient.GetName(), kSource, false, true);
    vntest::cFrameworkScope::PollAll();
    cTraceCapture trace;
    // Type 5 is neither input nor zone, so the left select refuses it and informs its fallback,
    // which travels back through the intermediate to the right select and the client.
    SendTo(*intermediate, kSource, {5, 1}, mClient);
    trace.Stop();
    EXPECT_EQ(left.GetSourceChannel(), 4);
    EXPECT_EQ(right.GetSourceChannel(), 4);
    // The intermediate must not hold on to the refused value, which would read 0x0501.
    EXPECT_EQ(intermediate->GetCopy(kSource), 0x0004);
    EXPECT_EQ(Sources(mClient).back(), (tBytes{0, 4}));
    // Released here, ahead of the two selects it is linked to, which stay in mSelects until
    // TearDown().
    intermediate.reset();
}

} // namespace
