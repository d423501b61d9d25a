// The variants' state messages (64 channels: three empty slots; 32/16 channels: the engine's two
// players), the engine over a heap-backed register block, and the 64-channel player slot.
#include "UnitFirmware/Core/Features/Playback/AudioPlayback.h"
#include "UnitFirmware/Core/Features/Playback/OrvelPlaybackManager.h"
#include "UnitFirmware/Core/Features/Playback/PemblePlaybackManager.h"
#include "UnitFirmware/Core/Features/Playback/PlaybackSlot.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

#include "tests/UnitFirmware/Core/Features/Playback/PlaybackTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace PlaybackVariantsTest {
namespace {

using namespace playbacktest;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;

// Google Test takes ownership of the environment and deletes it itself, so the pointer must not be
// deleted here. Registering it through a namespace-scope initializer gets it in place before the
// tests run.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

// The same id serves as both method arguments of AddObjectToInformList and as the filter in
// Payloads, so the tests subscribe to exactly what they count.
constexpr UWORD kState = cPlaybackManager::PARAM_PLAYBACK_STATE;

/// The clock control's playback registers, as calls in order.
class cRecordingClockControl : public cPlaybackClockControlInterface
{
public:
    // Each call becomes one line of text holding its argument, so a single comparison of mCalls
    // checks the calls, their values and their order together.
    void SetAudioPBEnable(bool enable) override { mCalls.push_back(std::string("enable ") + (enable ? "1" : "0")); }
    void SetAudioPBMute(bool mute) override { mCalls.push_back(std::string("mute ") + (mute ? "1" : "0")); }
    void SetAudioPBRatio(ULONG ratio) override { mCalls.push_back("ratio " + std::to_string(ratio)); }
    std::vector<std::string> mCalls;
};

/// A state message: slot, track, channel, state and the name's bytes.
tBytes StateMessage(UBYTE slot, UWORD track, cPlayback::eChannel channel, cPlayback::ePlaybackState state,
                    const QByteArray& name)
{
    // The track number goes high byte first: track 300 gives the bytes 1 and 44. The casts keep
    // the braces from rejecting a narrowing conversion.
    tBytes bytes{slot, UBYTE(track >> 8), UBYTE(track), UBYTE(channel), UBYTE(state)};
    // Going through UBYTE makes a Latin-1 byte such as 0xE9 come out as 233 even where char is
    // signed.
    for (char c : name)
        bytes.push_back(UBYTE(c));
    // The closing zero is part of the message, so "One.wav" gives 5 + 7 + 1 = 13 bytes.
    bytes.push_back(0);
    return bytes;
}

// The result covers everything the object has received so far, in order of arrival. A test that
// wants only the newer messages has to remember the count first or look at the last entry.
std::vector<tBytes> Payloads(const cRecordingNetObject& object, UWORD method)
{
    std::vector<tBytes> payloads;
    for (const sSeenMessage& m : object.Received())
        if (m.method == method)
            payloads.push_back(m.payload);
    return payloads;
}

// ---------------------------------------------------------------------------------------------
// The variants

class VariantTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder has to exist before the tracks are written into it. A failed ASSERT here ends
        // the set-up, and Google Test then skips the test body.
        ASSERT_TRUE(QDir().mkpath(folders.audio));
        ASSERT_TRUE(WriteFile(folders.audio + "/00001 - One.wav", "1"));
        // The second name holds one character that Latin-1 has and one that it lacks, which the
        // test on replacing a track relies on.
        ASSERT_TRUE(WriteFile(folders.audio + QString::fromUtf8("/00002 - Café ♪.wav"), "2"));
        store = folders.MakeStore();
    }
    // With sync set, the current state of each player arrives straight away; without it the editor
    // hears nothing until something changes. Tests that expect an exact list of changes therefore
    // pass false.
    void Subscribe(cPlaybackManager& manager, bool sync)
    {
        manager.AddObjectToInformList(0, editor.GetHandle(), kState, kState, 0, sync ? 1 : 0, false);
        cFrameworkScope::PollAll();
    }
    void Send(cPlaybackManager& manager, UWORD method, const tBytes& payload)
    {
        // The namespace has to be named, because this member hides the free function of the same
        // name and an unqualified call would look no further than the class.
        playbacktest::Send(manager.GetHandle(), method, payload, editor.GetHandle());
    }
    void Tick()
    {
        // The tick is posted first and then polled for, so the manager has handled it by the time
        // this returns and the test can look at the messages at once.
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }

    // Members are built in this order and destroyed in reverse, so the framework is there before
    // the editor and outlives it. Keep it first.
    cFrameworkScope framework{false};
    sPlaybackFolders folders;
    std::unique_ptr<cNonVolatileStorageManager> store;
    cRecordingNetObject editor{"Editor", 8};
    cRecordingClockControl clock;
};

// The three-slot manager lives in an inner block and is gone before the two-player one is built.
// The second half uses a fresh recorder, as the editor already holds the first manager's messages.
TEST_F(VariantTest, NewSubscriberHearsEveryPlayerIdle)
{
    {
        cOrvelPlaybackManager manager(*store, folders.audio);
        Subscribe(manager, true);
        // An idle player is reported with track 0 and MonoLeft, whatever the slot.
        const tBytes idle0 = StateMessage(0, 0, cPlayback::MonoLeft, cPlayback::Idle, "");
        const tBytes idle1 = StateMessage(1, 0, cPlayback::MonoLeft, cPlayback::Idle, "");
        const tBytes idle2 = StateMessage(2, 0, cPlayback::MonoLeft, cPlayback::Idle, "");
        EXPECT_EQ(Payloads(editor, kState), (std::vector<tBytes>{idle0, idle1, idle2}));

        // The 64-channel unit has no player process: a recall with a track reports nothing.
        Send(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {2, 0, 1, 4, 0});
        // The tick gives a delayed report the chance to show up. The count then stays at the three
        // messages from subscribing.
        Tick();
        EXPECT_EQ(Payloads(editor, kState).size(), 3u);
        EXPECT_EQ(manager.Slot(0), nullptr);
    }
    cAudioPlayback engine(&clock, nullptr, nullptr);
    cPemblePlaybackManager manager(*store, engine, folders.audio);
    cRecordingNetObject other("Other", 8);
    manager.AddObjectToInformList(0, other.GetHandle(), kState, kState, 0, 1, false);
    cFrameworkScope::PollAll();
    EXPECT_EQ(Payloads(other, kState),
              (std::vector<tBytes>{StateMessage(0, 0, cPlayback::MonoLeft, cPlayback::Idle, ""),
                                   StateMessage(1, 0, cPlayback::MonoLeft, cPlayback::Idle, "")}));
}

// Follows player 0 through one life: recalled, resumed, given another track and stopped. Each step
// depends on the state left by the one before, so they cannot be reordered.
TEST_F(VariantTest, ReplacingPlayerZerosTrackReportsItIdleFirst)
{
    cAudioPlayback engine(&clock, nullptr, nullptr);
    cPemblePlaybackManager manager(*store, engine, folders.audio);
    Subscribe(manager, false);

    // A recall starts the scene's track; the engine has not started the player.
    Send(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {2, 0, 1, 4, 0});
    // The name comes from the file "00001 - One.wav" without its number and separator. The
    // recall's bytes 0 and 1 are the track, high byte first, and the 4 after them selects Stereo.
    EXPECT_EQ(Payloads(editor, kState),
              (std::vector<tBytes>{StateMessage(0, 1, cPlayback::Stereo, cPlayback::Idle, "One.wav")}));

    // The player runs (resumed by request); the next tick reports it.
    Send(manager, cPlaybackManager::PARAM_CHANGE_STATE, {0, cPlayback::Playing});
    Tick();
    EXPECT_EQ(engine.PlayerState(0), cPlayback::Playing);
    EXPECT_EQ(Payloads(editor, kState).back(), StateMessage(0, 1, cPlayback::Stereo, cPlayback::Playing, "One.wav"));

    // Another track on player 0: the old one ends, then the new one is shown, its name in Latin-1
    // (what cannot be written in it becomes '?').
    const size_t before = Payloads(editor, kState).size();
    // Track 2 with channel code 2, which is MonoLeft. No Tick() follows, because both messages
    // come with the recall itself.
    Send(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {2, 0, 2, 2, 0});
    const auto after = Payloads(editor, kState);
    // This has to be an ASSERT: the next two lines index up to before + 1 and would read past the
    // end if a message were lacking.
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after[before], StateMessage(0, 1, cPlayback::Stereo, cPlayback::Idle, "One.wav"));
    // The state is Playing because the engine's player 0 is still running when its track is
    // replaced; compare the first recall, which showed Idle.
    EXPECT_EQ(after[before + 1], StateMessage(0, 2, cPlayback::MonoLeft, cPlayback::Playing, "Caf\xE9 ?.wav"));

    // A new subscriber sees the running player with its track.
    cRecordingNetObject late("Late", 8);
    // Registered directly, since Subscribe() always registers the editor.
    manager.AddObjectToInformList(0, late.GetHandle(), kState, kState, 0, 1, false);
    cFrameworkScope::PollAll();
    EXPECT_EQ(Payloads(late, kState)[0], StateMessage(0, 2, cPlayback::MonoLeft, cPlayback::Playing, "Caf\xE9 ?.wav"));

    // Stopped, it is shown idle with no track to whoever joins later.
    Send(manager, cPlaybackManager::PARAM_CHANGE_STATE, {0, cPlayback::Idle});
    Tick();
    // The stop itself is still reported with the track that was playing, so existing subscribers
    // see which one ended. Only a later subscriber gets track 0.
    EXPECT_EQ(Payloads(editor, kState).back(),
              StateMessage(0, 2, cPlayback::MonoLeft, cPlayback::Idle, "Caf\xE9 ?.wav"));
    cRecordingNetObject later("Later", 8);
    manager.AddObjectToInformList(0, later.GetHandle(), kState, kState, 0, 1, false);
    cFrameworkScope::PollAll();
    EXPECT_EQ(Payloads(later, kState)[0], StateMessage(0, 0, cPlayback::MonoLeft, cPlayback::Idle, ""));
    // The changes above were reported on ticks the requests asked for; none is due now.
    EXPECT_FALSE(manager.TakeTickDue());
}

// The editor subscribes without sync, so its list starts out empty and any message in it comes
// from one of the recalls below.
TEST_F(VariantTest, OnlyARecallWithAKnownTrackStartsPlaying)
{
    cAudioPlayback engine(&clock, nullptr, nullptr);
    cPemblePlaybackManager manager(*store, engine, folders.audio);
    Subscribe(manager, false);
    cRecordingEventLogger log;

    Send(manager, M_ALL_SET_CURRENT_STORE, {2, 0, 1, 4, 0});              // a restore
    Send(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {2, 0, 0, 3, 0}); // no track
    EXPECT_TRUE(Payloads(editor, kState).empty());

    // SetUp wrote tracks 1 and 2 only, so 9 has no file. The recall is logged and no message goes
    // out.
    Send(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {2, 0, 9, 4, 0});
    EXPECT_TRUE(Payloads(editor, kState).empty());
    EXPECT_TRUE(log.Contains("Could not find filename for track 9"));

    // First-version channel codes become Stereo on these units.
    Send(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 0, 1, 1, 0});
    // The first payload byte is the version: with 1 there, channel code 1 turns into Stereo. The
    // list holds exactly one message, which also shows that the three recalls above left nothing
    // behind.
    EXPECT_EQ(Payloads(editor, kState),
              (std::vector<tBytes>{StateMessage(0, 1, cPlayback::Stereo, cPlayback::Idle, "One.wav")}));
}

// These units have players 0 and 1, so the request for 2 must be dropped without landing on
// another player.
TEST_F(VariantTest, StateRequestsReachOnlyPlayersThatExist)
{
    cAudioPlayback engine(&clock, nullptr, nullptr);
    cPemblePlaybackManager manager(*store, engine, folders.audio);
    Subscribe(manager, false);
    Send(manager, cPlaybackManager::PARAM_CHANGE_STATE, {1, cPlayback::Paused});
    Send(manager, cPlaybackManager::PARAM_CHANGE_STATE, {2, cPlayback::Playing});
    Tick();
    EXPECT_EQ(engine.PlayerState(1), cPlayback::Paused);
    EXPECT_EQ(engine.PlayerState(0), cPlayback::Idle);
    // Player 1 was paused without ever having a track, so its message carries track 0. The channel
    // is Stereo here, unlike the MonoLeft a new subscriber is told for an idle player.
    EXPECT_EQ(Payloads(editor, kState),
              (std::vector<tBytes>{StateMessage(1, 0, cPlayback::Stereo, cPlayback::Paused, "")}));
    EXPECT_TRUE(engine.IsMuted()) << "no resume, so the hardware stays muted";
}

// ---------------------------------------------------------------------------------------------
// The engine

TEST(AudioPlaybackTest, StartsMutedAndEnabledAtTheDefaultRateOverItsRegisterBlock)
{
    // The mapper and the clock are declared outside the block so that they outlive the engine and
    // can be asked what its destructor did.
    vntest::cHeapMemoryMapper mapper;
    cRecordingClockControl clock;
    {
        cAudioPlayback engine(&clock, nullptr, &mapper);
        // The order matters as much as the values: the output is muted before it is enabled.
        EXPECT_EQ(clock.mCalls, (std::vector<std::string>{"ratio 4194304", "mute 1", "enable 1"}));
        ASSERT_EQ(mapper.Maps().size(), 1u);
        EXPECT_EQ(mapper.Maps()[0].mPhysicalAddress, cAudioPlayback::kRegisterBlockAddress);
        EXPECT_EQ(mapper.Maps()[0].mLength, cAudioPlayback::kRegisterBlockLength);
        // The engine must work on the very memory the mapper handed out, not on a copy.
        EXPECT_EQ(reinterpret_cast<volatile UBYTE*>(engine.Registers()),
                  mapper.Find(cAudioPlayback::kRegisterBlockAddress));

        // The first resume unmutes; mute requests pass only on a change.
        clock.mCalls.clear();
        // Starting muted, the first resume gives "mute 0"; the second resume and the false request
        // change nothing. Then true gives "mute 1", the repeated true nothing, and the last false
        // "mute 0".
        engine.ResumePlaying(0);
        engine.ResumePlaying(1);
        engine.ControlAudioMute(false);
        engine.ControlAudioMute(true);
        engine.ControlAudioMute(true);
        engine.ControlAudioMute(false);
        EXPECT_EQ(clock.mCalls, (std::vector<std::string>{"mute 0", "mute 1", "mute 0"}));
        // The engine is left unmuted on purpose. As requests pass only on a change, the
        // destructor's "mute 1" can be seen only from this state.
        clock.mCalls.clear();
    }
    EXPECT_EQ(clock.mCalls, std::vector<std::string>{"mute 1"}) << "muted again when it goes";
    EXPECT_EQ(mapper.LiveMappings(), 0u);
    EXPECT_EQ(mapper.BadUnmaps(), 0);

    // With this mapper the engine gets no register block, which callers can tell from the null
    // Registers().
    cLinuxMemoryMapper none;
    cAudioPlayback unmapped(nullptr, nullptr, &none);
    EXPECT_EQ(unmapped.Registers(), nullptr);
}

TEST(AudioPlaybackTest, PlayersMoveBetweenStatesAndNoTracksPlayingFollows)
{
    // There is no clock control, log or mapper here, so the player states have to work without any
    // of them.
    cAudioPlayback engine(nullptr, nullptr, nullptr);
    EXPECT_EQ(engine.PlayAudioFile("/nowhere.wav", cPlayback::Stereo), 0) << "nothing starts here";
    EXPECT_EQ(engine.PlayerState(0), cPlayback::Idle);
    EXPECT_FALSE(engine.HasDecoder(0));

    // One action and what both players must look like after it. The action is a pointer to a
    // member function, so resume, pause and stop share one table.
    struct sStep
    {
        void (cAudioPlayback::*action)(UBYTE);
        UBYTE player;
        cPlayback::ePlaybackState state0;
        cPlayback::ePlaybackState state1;
        bool noTracksPlaying;
    };
    // The rows build on each other, starting with both players idle. A paused player does not
    // count as playing: after row three both are paused and noTracksPlaying is true, and resuming
    // player 0 in row four makes it false again.
    const sStep steps[] = {
        {&cAudioPlayback::ResumePlaying, 1, cPlayback::Idle, cPlayback::Playing, false},
        {&cAudioPlayback::PausePlaying, 0, cPlayback::Paused, cPlayback::Playing, false},
        {&cAudioPlayback::PausePlaying, 1, cPlayback::Paused, cPlayback::Paused, true},
        {&cAudioPlayback::ResumePlaying, 0, cPlayback::Playing, cPlayback::Paused, false},
        {&cAudioPlayback::StopPlaying, 0, cPlayback::Idle, cPlayback::Paused, true},
        {&cAudioPlayback::ResumePlaying, 2, cPlayback::Idle, cPlayback::Paused, true}, // no such player
    };
    for (const sStep& step : steps) {
        (engine.*step.action)(step.player);
        EXPECT_EQ(engine.PlayerState(0), step.state0);
        EXPECT_EQ(engine.PlayerState(1), step.state1);
        EXPECT_EQ(engine.NoTracksPlaying(), step.noTracksPlaying);
    }
    // Asking for a player that does not exist gives Idle.
    EXPECT_EQ(engine.PlayerState(7), cPlayback::Idle);
}

TEST(AudioPlaybackTest, TickObjectRunsItsTimerWhileItLives)
{
    cAudioPlayback engine(nullptr, nullptr, nullptr);
    cAudioTickObject tick(engine);
    // Qt gives a running timer an id above zero and returns 0 when it could not start one.
    EXPECT_GT(tick.TimerId(), 0);
}

// ---------------------------------------------------------------------------------------------
// The 64-channel player slot

struct sPlugCase
{
    cPlayback::eChannel channel;
    bool splitMono;
    const char* plug;
};

class PlugTest : public ::testing::TestWithParam<sPlugCase>
{
};

// Without split mono the channels tested share one plug. With it left and right get their own, and
// a channel that is neither has none.
TEST_P(PlugTest, SplitMonoPicksAPlugPerOutput)
{
    cRecordingEventLogger log;
    EXPECT_EQ(cPlaybackSlot::AlsaPlugString(GetParam().channel, GetParam().splitMono),
              QString::fromLatin1(GetParam().plug));
    // Comparing the two conditions checks both directions: the message must appear when there is
    // no plug and must stay away when there is one.
    EXPECT_EQ(log.Contains("Unrecognised playback channel"), *GetParam().plug == '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Plugs, PlugTest,
    ::testing::Values(sPlugCase{cPlayback::Stereo, false, "asrc"}, sPlugCase{cPlayback::MonoLeft, false, "asrc"},
                      sPlugCase{cPlayback::MonoLeft, true, "asrc_1"}, sPlugCase{cPlayback::MonoRight, true, "asrc_2"},
                      sPlugCase{cPlayback::Stereo, true, ""}, sPlugCase{cPlayback::OldMonoLeft, true, ""}));

TEST(PlaybackSlotTest, CommandsGoToTheControlFileAndStopWaitsForThePlayerToEnd)
{
    QTemporaryDir dir;
    // A new slot counts as Playing from the start, before any command, and takes its name from the
    // path without folder and number.
    cPlaybackSlot slot(1, 12, cPlayback::MonoRight, true, "/audio/00012 - Intro.wav");
    EXPECT_EQ(slot.Name(), QString("Intro.wav"));
    EXPECT_EQ(slot.State(), cPlayback::Playing);
    // An ordinary file stands in for the control channel, so the bytes written can be read back at
    // the end.
    ASSERT_TRUE(slot.OpenControlFile(dir.path() + "/control"));

    // Pause and resume send the same byte, a toggle. A repeated command must therefore send
    // nothing, or the player would flip to the opposite of what the slot believes.
    slot.Play();                                 // already playing: nothing
    slot.Pause();                                // " "
    slot.Pause();                                // already paused: nothing
    slot.RequestStateChange(cPlayback::Playing); // " "
    slot.RequestStateChange(cPlayback::Idle);    // "q"
    EXPECT_EQ(slot.State(), cPlayback::Playing) << "idle only once the player has ended";
    // A tick alone must not turn the requested stop into Idle, as no process has been seen to end.
    slot.Tick();
    EXPECT_EQ(slot.State(), cPlayback::Playing) << "no player process runs here";
    // Two spaces for the pause and the resume, then the quit. The slot is still open, so its
    // commands must reach the file without waiting for it to close.
    EXPECT_EQ(ReadFile(dir.path() + "/control"), QByteArray("  q"));
}

} // namespace

} // namespace PlaybackVariantsTest
