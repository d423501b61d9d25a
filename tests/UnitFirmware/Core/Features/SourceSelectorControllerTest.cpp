// "Source Select Controller %02d" over a temporary store with a recording editor: its list, the
// fades it drives through its level parameters, presets and scene recalls, the mixer links it
// queues, the status block, configuration changes and the bounds of what it reads.
#include "UnitFirmware/Core/Features/SourceSelectorController.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vntest;

namespace {

using tBytes = std::vector<UBYTE>;
using C = cSourceSelectorController;

// One entry of a source list as a test writes it. Sources() packs it into four bytes: a 1 for
// present, the type, then the channel with its high byte first.
struct sSource
{
    UBYTE type;
    UWORD channel;
};

// Drives one selector from both ends: mSender sends it messages, mEditor records what it
// publishes, and Heard() hands those records out once per method. Calls that touch the selector
// directly and can send are made under the poll lock, and the messages are delivered by PollAll()
// after the lock is let go.
class SourceSelector : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    void TearDown() override { Destroy(); }

    // Opens the store only when there is none, always at the same path. After Destroy() a second
    // Make() therefore starts from what the previous selector left there, which is how the tests
    // act out a restart.
    C& Make(UBYTE zone = 0)
    {
        if (!mStore)
            mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        cPollLockGuard lock;
        mSelector = MakeNetObject<C>("Source Select Controller 01", *mStore, zone, mConfiguration);
        for (UWORD method = C::kSources; method < C::kLevel + C::kSlots; ++method)
            mSelector->AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
        return *mSelector;
    }
    // The selector was made with a reference to the store, so it goes first, under the lock, and
    // the store is closed after it. References returned by an earlier Make() are dead from here
    // on.
    void Destroy()
    {
        {
            cPollLockGuard lock;
            mSelector.reset();
        }
        mStore.reset();
    }
    /// Delivers only this message: the links it queues are still in the builder's queue.
    void SendOnly(UWORD method, const tBytes& payload) { Send(method, payload, 1); }
    // Needs a selector from Make(). deliver is the limit handed to PollAll(): the large default
    // lets the follow-up messages run too, while 1 stops after this message.
    void Send(UWORD method, const tBytes& payload, int deliver = 1000000)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mSelector->GetHandle());
        message.SetSource(mSender.GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        cFrameworkScope::PollAll(deliver);
    }
    // High byte first, the order in which Heard() puts words together again: 256 becomes {1, 0}.
    static tBytes Word(UWORD word) { return {UBYTE(word >> 8), UBYTE(word)}; }
    // Always builds the full block; entries past the given ones stay zero and so count as not
    // present. {kGroup, 31} in slot 2 fills bytes 8 to 11 with 1, kGroup, 0, 31. The list must not
    // be longer than the block has entries, as the index is not checked.
    static tBytes Sources(const std::vector<sSource>& sources)
    {
        tBytes bytes(C::kSourcesLength, 0);
        for (size_t i = 0; i < sources.size(); ++i) {
            bytes[4 * i] = 1;
            bytes[4 * i + 1] = sources[i].type;
            bytes[4 * i + 2] = UBYTE(sources[i].channel >> 8);
            bytes[4 * i + 3] = UBYTE(sources[i].channel);
        }
        return bytes;
    }
    /// What the editor heard at method since the last call, as UWORDs (or bytes).
    std::vector<int> Heard(UWORD method)
    {
        // Each method has its own position in the editor's record, starting at 0, so reading one
        // method does not use up the messages of another.
        std::vector<int> values;
        const std::vector<sSeenMessage> received = mEditor.Received();
        // Only the first two bytes of a longer payload are kept. For a whole source list just the
        // number of values is useful, not the values. An empty payload makes at(0) throw.
        for (size_t i = mHeardUpTo[method]; i < received.size(); ++i)
            if (received[i].method == method)
                values.push_back(received[i].payload.size() >= 2 ? received[i].payload[0] << 8 | received[i].payload[1]
                                                                 : received[i].payload.at(0));
        mHeardUpTo[method] = received.size();
        return values;
    }
    void ForgetHeard()
    {
        // Called only to move each method's position to the end of the record; the values are
        // dropped.
        for (UWORD method = C::kSources; method < C::kLevel + C::kSlots; ++method)
            Heard(method);
    }
    // One tick of the fade clock. The level messages it causes are delivered before returning, so
    // Heard() can tie them to this tick.
    void Tick()
    {
        {
            cPollLockGuard lock;
            mSelector->ActionTick();
        }
        cFrameworkScope::PollAll();
    }
    // Reads the links still waiting in the system builder that lead to this selector, as "source
    // path, source parameter, destination parameter" plus flags. Once the builder has worked
    // through its queue there is nothing left to see, hence SendOnly() before it.
    std::vector<std::string> Links() const
    {
        std::vector<std::string> lines;
        for (const sParameterLinkingCommand& c : cSystemBuilderTestPeer(*gSystemBuilder).Queue())
            if (std::string(c.mDestinationPath) == "Source Select Controller 01")
                lines.push_back(std::string(c.mSourcePath) + " " + std::to_string(c.SourceParam) + " " +
                                std::to_string(c.DestParam) + (c.Sync ? " sync" : "") + (c.Bidirect ? " both" : "") +
                                (c.Remove ? " remove" : ""));
        return lines;
    }
    void ClearLinks()
    {
        gSystemBuilder->AbortAllLinksAndExitbusy();
        cFrameworkScope::PollAll();
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    // Declared ahead of the store, the selector and the recorders, so it is built before them and
    // destroyed after them.
    cFrameworkScope mFramework{true};
    cMixerConfiguration mConfiguration{16, 16};
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    tNetObjectPtr<C> mSelector;
    cRecordingNetObject mEditor{"Editor", 8};
    cRecordingNetObject mSender{"Sender", 8};
    std::map<UWORD, size_t> mHeardUpTo;
};

// The off level in the form it has in a message, to compare directly with what Heard() returns.
const int kOff = GainToUWORD(-32767);

} // namespace

// Fresh storage: nothing present, the slots named "Source0".."Source19"; what was set is found
// again after a restart.
TEST_F(SourceSelector, FreshStorageAndARestart)
{
    C& selector = Make();
    EXPECT_EQ(selector.GetNumberOfSources(), 0);
    for (int slot = 0; slot < C::kSlots; ++slot) {
        EXPECT_FALSE(selector.IsPresent(slot));
        EXPECT_EQ(selector.GetName(slot), "Source" + std::to_string(slot));
    }
    Send(C::kSources, Sources({{C::kInput, 3}, {C::kGroup, 2}, {C::kPreset, 7}}));
    Send(C::kOnFadeTime, Word(50));
    Send(C::kName + 1, {'L', 'e', 'c', 't', 'e', 'r', 'n', 0});
    Send(C::kColour + 1, {9});
    Send(C::kCurrentSource, {1});
    // From here only the store carries the settings over; selector must not be used any more.
    Destroy();
    C& again = Make();
    EXPECT_EQ(again.GetNumberOfSources(), 3);
    EXPECT_EQ(again.GetChannel(0), 3);
    EXPECT_EQ(again.GetType(1), C::kGroup);
    EXPECT_EQ(again.GetOnFadeTime(), 50);
    EXPECT_STREQ(again.GetName(1), "Lectern");
    EXPECT_EQ(again.GetColour(1), 9);
    EXPECT_EQ(again.GetCurrentSource(), 1);
    EXPECT_EQ(again.GetFade(1).mCurrentGain, 0) << "the current source starts at its on level";
    EXPECT_EQ(again.GetFade(0).mCurrentGain, -32767);
}

TEST_F(SourceSelector, WithoutFadesASelectionSwitchesAtOnce)
{
    Make();
    Send(C::kSources, Sources({{C::kInput, 0}, {C::kInput, 1}, {C::kInput, 2}, {C::kInput, 3}}));
    // Gains count 256 to the dB, so -1280 is -5 dB. A level other than the default shows that the
    // slot's own on level is used.
    Send(C::kOnLevel + 2, Word(GainToUWORD(-1280)));
    ForgetHeard();
    Send(C::kCurrentSource, {2});
    EXPECT_EQ(Heard(C::kLevel + 2), std::vector<int>({GainToUWORD(-1280)}));
    // The other slots are each sent off exactly once, including those that were not playing.
    for (int slot : {0, 1, 3})
        EXPECT_EQ(Heard(UWORD(C::kLevel + slot)), std::vector<int>({kOff})) << slot;
    EXPECT_EQ(Heard(C::kCurrentSource), std::vector<int>({2}));
    // A slot beyond the sources is ignored.
    Send(C::kCurrentSource, {4});
    EXPECT_EQ(mSelector->GetCurrentSource(), 2);
    EXPECT_TRUE(Heard(C::kCurrentSource).empty());
}

// An on-fade of 100 frames from off to 0 dB: from -72 dB in steps of 736 every 4th tick, at 0 dB on
// the 26th step, 104 ticks after the selection, never past it.
TEST_F(SourceSelector, AFadeStepsEveryFourthTick)
{
    Make();
    Send(C::kSources, Sources({{C::kInput, 0}, {C::kInput, 1}}));
    Send(C::kOnFadeTime, Word(100));
    Send(C::kOffFadeTime, Word(100));
    Send(C::kCurrentSource, {1});
    ForgetHeard();
    std::vector<int> steps;
    int lastStepTick = 0;
    // Runs past the expected end at tick 104, so a surplus step would be caught by the count of
    // 26.
    for (int tick = 1; tick <= 110; ++tick) {
        Tick();
        for (int value : Heard(C::kLevel + 1)) {
            steps.push_back(UWORDToGain(UWORD(value)));
            EXPECT_EQ(tick % 4, 0) << tick;
            lastStepTick = tick;
        }
    }
    EXPECT_EQ(lastStepTick, 104);
    ASSERT_EQ(steps.size(), 26u);
    // 736 is 4 times 184, the whole part of 18432 / 100: one step covers four frames of the fade.
    EXPECT_EQ(steps[0], -18432 + 736);
    // 25 steps cover 18400 of the 18432, which leaves the gain at -32. A full 26th step would
    // overshoot to 704, so the last one is cut to land on 0.
    EXPECT_EQ(steps[24], -18432 + 25 * 736);
    EXPECT_EQ(steps[25], 0);
    EXPECT_FALSE(mSelector->IsFading());
    // The old source faded to off meanwhile.
    EXPECT_EQ(mSelector->GetFade(0).mCurrentGain, -32767);
}

TEST_F(SourceSelector, PresetsRecallThroughTheSceneParameterAndFollowRecalls)
{
    Make();
    mSelector->AddObjectToInformList(0, mEditor.GetHandle(), C::kScene, C::kScene, 0, 0, false);
    Send(C::kSources, Sources({{C::kInput, 0}, {C::kPreset, 12}, {C::kPreset, 40}}));
    ForgetHeard();
    // Moves the position for kScene past anything the setup sent, so the next read holds only the
    // recall.
    Heard(C::kScene);
    Send(C::kCurrentSource, {1});
    EXPECT_EQ(Heard(C::kScene), std::vector<int>({12}));
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(Heard(UWORD(C::kLevel + slot)).empty()) << "a preset changes no level";
    // A recall coming from outside: 40 is the channel of the preset in slot 2, so that slot
    // becomes the current source.
    Send(C::kScene, Word(40));
    EXPECT_EQ(mSelector->GetCurrentSource(), 2);
    EXPECT_EQ(Heard(C::kCurrentSource), std::vector<int>({1, 2}));
}

TEST_F(SourceSelector, TheMixerLinksFollowTheList)
{
    mConfiguration.SetInputStereoPair(2, true); // inputs 4 and 5
    Make(3);
    // Drops what making the selector queued, so that only the links of the new list are compared.
    ClearLinks();
    SendOnly(C::kSources,
             Sources({{C::kInput, 4}, {C::kInput, 5}, {C::kGroup, 31}, {C::kPreset, 1}, {C::kInput, 0xFFFF}}));
    // Three of the five sources get no link: input 5 as the right side of the pair, the preset,
    // and channel 0xFFFF. For input 4 in zone 3 the mixer parameter is 0x2000 + 256 + 3 = 8451.
    // The destination is 4162 plus the slot, and skipped sources keep their place, so group 31 in
    // slot 2 goes to 4164.
    EXPECT_EQ(Links(), (std::vector<std::string>{"Mixer " + std::to_string(0x2000 + 64 * 4 + 3) + " 4162 sync both",
                                                 "Mixer " + std::to_string(0x7280 + 31) + " 4164 sync both"}));
    ClearLinks();
    SendOnly(C::kSources, Sources({{C::kGroup, 1}}));
    // The old links are removed before the new one is added. Slot 0 uses 4162 in both lists, so
    // the order decides which link remains there.
    EXPECT_EQ(Links(),
              (std::vector<std::string>{"Mixer " + std::to_string(0x2000 + 64 * 4 + 3) + " 4162 sync both remove",
                                        "Mixer " + std::to_string(0x7280 + 31) + " 4164 sync both remove",
                                        "Mixer " + std::to_string(0x7280 + 1) + " 4162 sync both"}));
    // The right zone of a stereo pair links nothing.
    Destroy();
    ClearLinks();
    mConfiguration.SetZoneStereoPair(1, true); // zones 2 and 3
    Make(3);
    // The stored list still holds group 1, which linked in the previous step, yet only the scene
    // link is queued.
    EXPECT_EQ(Links(), std::vector<std::string>({"Unit Scene Manager 4096 4161 sync both"}));
}

// Sources the new configuration no longer has are removed and the later ones move up; a group
// above 31 is removed too (its link would name a group crossfade time).
TEST_F(SourceSelector, AConfigurationChangeRemovesWhatTheUnitNoLongerHas)
{
    C& selector = Make();
    // With inputs 4 and 5 paired, both entries for input 5 go, and so does group 32. Slots 0 and 4
    // survive and become slots 0 and 1.
    Send(C::kSources, Sources({{C::kInput, 4}, {C::kInput, 5}, {C::kGroup, 32}, {C::kInput, 5}, {C::kInput, 6}}));
    Send(C::kName + 4, {'S', 'i', 'x', 0});
    ForgetHeard();
    mConfiguration.SetInputStereoPair(2, true);
    {
        cPollLockGuard lock;
        selector.NewMixerConfiguration(mConfiguration);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(selector.GetNumberOfSources(), 2);
    EXPECT_EQ(selector.GetChannel(0), 4);
    EXPECT_EQ(selector.GetChannel(1), 6);
    // The name was given to slot 4, so it has to travel with its source.
    EXPECT_STREQ(selector.GetName(1), "Six");
    EXPECT_FALSE(selector.IsPresent(2));
    // One message for the whole change, although three sources were removed.
    EXPECT_EQ(Heard(C::kSources).size(), 1u) << "the editor is told the new list";
    EXPECT_EQ(Heard(C::kNumberOfSources), std::vector<int>({2}));
}

TEST_F(SourceSelector, StatusBlocksAndTheSafeFlag)
{
    C& selector = Make();
    Send(C::kSources, Sources({{C::kInput, 1}, {C::kGroup, 3}}));
    Send(C::kName + 0, {'A', 0});
    cVNNetMessage status;
    selector.WriteStatus(status);
    ASSERT_EQ(status.GetLength(), C::kStatusLength);
    tBytes block(status.GetDataBuffer(), status.GetDataBuffer() + status.GetLength());
    EXPECT_EQ(block[0], 1);
    // The source list follows the version byte, four bytes a source: input 1, then group 3.
    EXPECT_EQ(tBytes(block.begin() + 1, block.begin() + 9), tBytes({1, 0, 0, 1, 1, 1, 0, 3}));
    EXPECT_EQ(block[126], 'A');
    // Scene recall while safe: nothing; a plain set applies.
    block[125] = 1;
    block[121] = 0x01; // on-fade 256
    // Nothing in this test has made the selector safe, so a fresh one starts out safe.
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
    EXPECT_EQ(selector.GetOnFadeTime(), 0);
    Send(M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(selector.GetOnFadeTime(), 256);
    EXPECT_EQ(selector.GetCurrentSource(), 1);
    // Nothing was forgotten earlier in this test, so this covers every level message for slot 1
    // since Make().
    EXPECT_TRUE(Heard(C::kLevel + 1).empty()) << "the current source is stored, not selected";
    selector.SetSceneSafe(false);
    block[121] = 0x02;
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
    EXPECT_EQ(selector.GetOnFadeTime(), 512);
    // Another version changes nothing.
    block[0] = 2;
    block[121] = 0x03;
    // Had the block been applied, the on-fade would now be 768.
    Send(M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(selector.GetOnFadeTime(), 512);
    EXPECT_TRUE(mLog.Contains("Mismatch version numbers"));
}

// Messages shorter than their fields are refused before anything changes, and names are read
// only within the payload.
TEST_F(SourceSelector, ShortMessagesAreRefused)
{
    C& selector = Make();
    Send(C::kSources, Sources({{C::kInput, 1}, {C::kGroup, 3}}));
    Send(C::kOnLevel, Word(GainToUWORD(-512)));
    cVNNetMessage status;
    selector.WriteStatus(status);
    tBytes block(status.GetDataBuffer(), status.GetDataBuffer() + status.GetLength());
    // A marker: if any of the short block were applied, the on-fade would read 1280 instead of 0.
    block[121] = 0x05;
    block.resize(485);
    struct sCase
    {
        UWORD method;
        tBytes payload;
    };
    // A full list is 80 bytes, 20 slots of four, so 79 is one too few. The word fields get one
    // byte and the byte fields none.
    const sCase cases[] = {{M_ALL_SET_CURRENT_STORE, block},
                           {C::kSources, tBytes(79, 0)},
                           {C::kOnLevel, {0x80}},
                           {C::kOnFadeTime, {0x01}},
                           {C::kCurrentSource, {}},
                           {C::kColour, {}},
                           {C::kScene, {0x00}}};
    for (const sCase& c : cases) {
        Send(c.method, c.payload);
        EXPECT_EQ(selector.GetNumberOfSources(), 2) << c.method;
        EXPECT_EQ(selector.GetOnLevel(0), -512) << c.method;
        EXPECT_EQ(selector.GetOnFadeTime(), 0) << c.method;
    }
    // A name without its terminating zero: only its own bytes, at most 16.
    Send(C::kName + 2, {'A', 'B', 'C'});
    EXPECT_STREQ(selector.GetName(2), "ABC");
    Send(C::kName + 2, tBytes(40, 'x'));
    EXPECT_EQ(std::string(selector.GetName(2)), std::string(16, 'x'));
}

// With a MIDI manager a selection goes out as exclusive command 8 (names with '?' for bytes at or
// above 0x80), and a MIDI selection sends 4160.
TEST_F(SourceSelector, SelectionsAreReportedAsMIDI)
{
    C& selector = Make(5);
    tNetObjectPtr<cUnitMIDIManager> midi;
    {
        cPollLockGuard lock;
        midi = MakeNetObject<cUnitMIDIManager>(cUnitMIDIManager::kName, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, UBYTE(16));
        // The editor hears the MIDI manager's output at 4096.
        midi->AddObjectToInformList(0, mEditor.GetHandle(), 4096, 4096, 0, 0, false);
        selector.SetMIDIManager(midi.get());
    }
    Send(C::kSources, Sources({{C::kInput, 1}, {C::kGroup, 3}}));
    Send(C::kName + 1, {'B', 0xE4, 'r', 0});
    Send(C::kColour + 1, {4});
    ForgetHeard();
    {
        cPollLockGuard lock;
        selector.MIDISetSource(1);
        selector.MIDISetSource(2); // beyond the sources: nothing
        selector.MIDIGetSourceSelectorSettings();
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(Heard(C::kCurrentSource), std::vector<int>({1}));
    std::vector<tBytes> midiOut;
    // Other messages can arrive under the same number, so only payloads that begin with the
    // exclusive start byte 0xF0 are taken.
    for (const sSeenMessage& seen : mEditor.Received())
        if (seen.method == 4096 && !seen.payload.empty() && seen.payload[0] == 0xF0)
            midiOut.push_back(seen.payload);
    ASSERT_EQ(midiOut.size(), 2u);
    // After command 8 come zone 5, slot 1, colour 4 and the name without a terminating zero; 0xF7
    // ends the message.
    EXPECT_EQ(midiOut[0], tBytes({0xF0, 0x7D, 0, 0, 0x50, 0x12, 1, 0, 0, 8, 5, 1, 4, 'B', '?', 'r', 0xF7}));
    // The answer to the settings request: after zone 5 the number of sources 2, the current source
    // 1, both colours 0 and 4, then both names, here each with its terminating zero. Slot 0 was
    // never named and reports its default.
    const tBytes settings = {0xF0, 0x7D, 0,   0,   0x50, 0x12, 1,   0,   0, 8,   5,   2,   1, 0,
                             4,    'S',  'o', 'u', 'r',  'c',  'e', '0', 0, 'B', '?', 'r', 0, 0xF7};
    EXPECT_EQ(midiOut[1], settings);
    {
        cPollLockGuard lock;
        // The selector outlives midi, which is local to this test, so it is detached before the
        // manager is released.
        selector.SetMIDIManager(nullptr);
        midi.reset();
    }
}
