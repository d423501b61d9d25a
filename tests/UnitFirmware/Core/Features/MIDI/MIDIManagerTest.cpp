/*
 * Drives a cMIDIManager from both sides and compares the results as text. Bytes queued at a fake
 * port are parsed on ActionTick, offered to the handlers, and sent to subscribers as kOffNodeOut;
 * bytes sent to it as kOffNodeIn are offered to the same handlers, and what they leave goes to the
 * port. The fixture owns the port, the manager and two recording net objects, and holds the poll
 * lock while it creates, ticks or destroys the manager. PollAll has to run after a tick or a send
 * before the results are read.
 */
#include "UnitFirmware/Core/Features/MIDI/AbstractMIDISendReceiver.h"
#include "UnitFirmware/Core/Features/MIDI/MIDIManager.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vntest;

namespace MIDIManagerTest {
namespace {

using tBytes = std::vector<UBYTE>;

// Writes two uppercase digits per byte with single spaces between them, so {0x90, 0x05} becomes
// "90 05" and n bytes take 3n - 1 characters. The size check in the 1024-byte test relies on that
// length.
std::string Hex(const tBytes& bytes)
{
    std::ostringstream text;
    text << std::hex << std::uppercase;
    // The leading zero is added by hand for values below 16, and the cast to int makes the stream
    // print a number instead of a character.
    for (size_t i = 0; i < bytes.size(); ++i)
        text << (i ? " " : "") << (bytes[i] < 16 ? "0" : "") << int(bytes[i]);
    return text.str();
}

/// A port with a queue of received bytes and a record of what was sent, one entry per call.
class cFakePort : public cAbstractMIDISendReceiver
{
public:
    // Hands over at most kMaxBytes and leaves the rest queued for the next tick. The fetch is
    // counted even when nothing was waiting, so a test can tell an idle port from one that was not
    // asked.
    UWORD GetData(UBYTE* buffer) override
    {
        const size_t n = std::min<size_t>(mIncoming.size(), kMaxBytes);
        std::copy(mIncoming.begin(), mIncoming.begin() + long(n), buffer);
        mIncoming.erase(mIncoming.begin(), mIncoming.begin() + long(n));
        ++mFetches;
        return UWORD(n);
    }
    // One entry per call keeps the grouping visible: two notes written separately give two
    // strings, not one joined string.
    void SendData(UBYTE* data, UWORD length) override { mSent.push_back(Hex(tBytes(data, data + length))); }

    std::deque<UBYTE> mIncoming;
    std::vector<std::string> mSent;
    int mFetches = 0;
};

/// Records every handler call; takes only what it is told to (by handler name).
class cRecordingMIDIManager : public cMIDIManager
{
public:
    cRecordingMIDIManager(cAbstractMIDISendReceiver* port)
        : cMIDIManager("Test MIDI Relay", port, 2)
    {
    }

    bool ProcessNoteOff(UBYTE c, UBYTE n, UBYTE v) override { return Call("NoteOff", {c, n, v}); }
    bool ProcessNoteOn(UBYTE c, UBYTE n, UBYTE v) override { return Call("NoteOn", {c, n, v}); }
    bool ProcessPolyphonicKeyPressure(UBYTE c, UBYTE n, UBYTE p) override { return Call("PolyPressure", {c, n, p}); }
    // The offNode flag is recorded as a fourth number: 0 for a control change from the port, 1 for
    // one from an off-node message.
    bool ProcessControlChange(UBYTE c, UBYTE n, UBYTE v, bool offNode) override
    {
        return Call("ControlChange", {c, n, v, offNode});
    }
    bool ProcessProgramChange(UBYTE p) override { return Call("ProgramChange", {p}); }
    bool ProcessChannelPressure(UBYTE c, UBYTE p) override { return Call("ChannelPressure", {c, p}); }
    bool ProcessPitchChange(UBYTE c, UBYTE l, UBYTE m) override { return Call("PitchChange", {c, l, m}); }
    bool ProcessMTCQFrame(UBYTE d) override { return Call("MTCQFrame", {d}); }
    bool ProcessSongPositionPointer(UBYTE l, UBYTE m) override { return Call("SongPosition", {l, m}); }
    bool ProcessSongSelect(UBYTE s) override { return Call("SongSelect", {s}); }
    bool TuneRequest() override { return Call("TuneRequest", {}); }
    bool SystemRealtime(UBYTE s) override { return Call("Realtime", {s}); }
    // This handler gets no arguments, so the message is copied out of the manager's own buffer
    // during the call, with its F0 and F7. Messages over 8 bytes appear in mCalls by size only;
    // mExclusives keeps their full content.
    bool ProcessSysex() override
    {
        const tBytes exclusive(ExclusiveBuffer(), ExclusiveBuffer() + ExclusiveLength());
        mExclusives.push_back(exclusive);
        const bool longOne = exclusive.size() > 8;
        mCalls.push_back("Sysex " + (longOne ? std::to_string(exclusive.size()) + " bytes" : Hex(exclusive)));
        return mTake == "Sysex";
    }

    std::string mTake;
    std::vector<std::string> mCalls;
    std::vector<tBytes> mExclusives;

private:
    // Logs the name and decimal arguments before deciding, so a taken call is recorded as well.
    // Note On 90 3C 7F becomes "NoteOn 0 60 127", and the result is true only if mTake is exactly
    // "NoteOn".
    bool Call(const std::string& name, std::vector<int> args)
    {
        std::ostringstream text;
        text << name;
        for (int arg : args)
            text << ' ' << arg;
        mCalls.push_back(text.str());
        return mTake == name;
    }
};

// Connects one manager to a fake port on one side and a subscriber on the other. Tests that need a
// fresh manager may call TearDown and SetUp themselves, since the port and the net objects are
// members that outlive it.
class MIDIManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cPollLockGuard lock;
        // The manager is given the address of mPort, so the port must stay in place for as long as
        // the manager exists.
        mManager = MakeNetObject<cRecordingMIDIManager>(&mPort);
        mManager->AddObjectToInformList(0, mSubscriber.GetHandle(), cMIDIManager::kOffNodeOut,
                                        cMIDIManager::kOffNodeOut, 0, 0, false);
    }
    void TearDown() override
    {
        // Resetting here lets the manager be destroyed under the lock; left to the member
        // destructor, it would go without it.
        cPollLockGuard lock;
        mManager.reset();
    }
    /// One tick with these bytes waiting at the port; what the subscriber heard, one line per message.
    std::vector<std::string> Tick(const tBytes& bytes)
    {
        // New bytes go behind whatever an earlier tick left in the queue, so Tick({}) fetches the
        // remainder of a long stream.
        mPort.mIncoming.insert(mPort.mIncoming.end(), bytes.begin(), bytes.end());
        {
            // The inner scope releases the lock before PollAll delivers what the tick sent.
            cPollLockGuard lock;
            mManager->ActionTick();
        }
        cFrameworkScope::PollAll();
        return Heard();
    }
    // Returns everything heard since the subscriber was created, not just the last tick's share.
    // Callers must allow for earlier entries.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        // The method filter matters once a test also subscribes mSubscriber to kOffNodeIn; those
        // messages must not count as port traffic.
        for (const sSeenMessage& seen : mSubscriber.Received())
            if (seen.method == cMIDIManager::kOffNodeOut)
                heard.push_back(Hex(seen.payload));
        return heard;
    }
    /// Sends the bytes as an off-node message from the sender at 4097.
    void OffNode(const tBytes& bytes, UWORD method = cMIDIManager::kOffNodeIn)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mManager->GetHandle());
        // The source decides who is left out when the message is passed on: the sender does not
        // get its own message back.
        message.SetSource(mSender.GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }

    // Declared first, so the framework is constructed before the net objects below and destroyed
    // after them.
    cFrameworkScope mFramework{false};
    cFakePort mPort;
    cRecordingNetObject mSubscriber{"MIDI Subscriber", 2};
    cRecordingNetObject mSender{"MIDI Sender", 2};
    tNetObjectPtr<cRecordingMIDIManager> mManager;
};

// The result is dataBytes + 2 long because of the F0 and F7 around the data. Masking with 0x7F
// keeps the counter from producing a status byte, which would cut the message short.
tBytes LongExclusive(int dataBytes)
{
    tBytes bytes{0xF0};
    for (int i = 0; i < dataBytes; ++i)
        bytes.push_back(UBYTE(i & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
}

} // namespace

TEST_F(MIDIManager, PortStreamsAreCutIntoWholeMessagesAndPassedOnOnceATick)
{
    struct sCase
    {
        const char* what;
        tBytes bytes;
        std::string take;
        std::vector<std::string> calls;
        std::vector<std::string> heard; // one line per message to the subscribers
    };
    // What is heard differs from the raw bytes in a few ways. In 90 3C 7F 3E 00 the second note
    // gets its status back, giving 90 3E 00. In 90 3C F8 7F the F8 leaves in a message of its own
    // ahead of the note, hence two lines. In F4 01 F5 the 01 belongs to no message and disappears,
    // while both status bytes are passed on.
    const sCase cases[] = {
        {"running status is written out",
         {0x90, 0x3C, 0x7F, 0x3E, 0x00},
         "",
         {"NoteOn 0 60 127", "NoteOn 0 62 0"},
         {"90 3C 7F 90 3E 00"}},
        {"real-time inside a message goes at once",
         {0x90, 0x3C, 0xF8, 0x7F},
         "",
         {"Realtime 248", "NoteOn 0 60 127"},
         {"F8", "90 3C 7F"}},
        {"a taken message is not passed on",
         {0x90, 0x3C, 0x7F, 0xB0, 0x07, 0x64},
         "NoteOn",
         {"NoteOn 0 60 127", "ControlChange 0 7 100 0"},
         {"B0 07 64"}},
        {"program change off the base channel is not offered",
         {0xC1, 0x05, 0xC0, 0x06},
         "",
         {"ProgramChange 6"},
         {"C1 05 C0 06"}},
        {"other channels are not offered", {0x91, 0x3C, 0x7F}, "", {}, {"91 3C 7F"}},
        {"a tune request is passed on without its handler", {0xF6}, "", {}, {"F6"}},
        {"F4 and F5 are complete at once", {0xF4, 0x01, 0xF5}, "", {}, {"F4 F5"}},
        {"system common messages",
         {0xF2, 0x01, 0x02, 0xF1, 0x05, 0xF3, 0x07},
         "",
         {"SongPosition 1 2", "MTCQFrame 5", "SongSelect 7"},
         {"F2 01 02 F1 05 F3 07"}},
        {"data before any status is dropped", {0x3C, 0x7F, 0x90, 0x01, 0x02}, "", {"NoteOn 0 1 2"}, {"90 01 02"}},
        {"an exclusive message", {0xF0, 0x01, 0x02, 0xF7, 0x05}, "", {"Sysex F0 01 02 F7"}, {"F0 01 02 F7"}},
        {"a taken exclusive message", {0xF0, 0x01, 0xF7}, "Sysex", {"Sysex F0 01 F7"}, {}},
        // A stray F7 ends no exclusive message: the exclusive handler never sees the message before it.
        {"a stray F7 is skipped",
         {0x90, 0x3C, 0x7F, 0xF7, 0x3E, 0x00},
         "",
         {"NoteOn 0 60 127", "NoteOn 0 62 0"},
         {"90 3C 7F 90 3E 00"}},
        {"two-byte channel messages",
         {0xD0, 0x10, 0x11, 0xE0, 0x01, 0x40},
         "",
         {"ChannelPressure 0 16", "ChannelPressure 0 17", "PitchChange 0 1 64"},
         {"D0 10 D0 11 E0 01 40"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager per case keeps running status or a half-received message from leaking into
        // the next one. The port is replaced only while no manager is using it.
        TearDown();
        mPort = cFakePort();
        SetUp();
        // The subscriber is not rebuilt, so it still holds the earlier cases' messages; this count
        // is cut off the front below.
        const size_t before = Heard().size();
        mManager->mTake = c.take;
        std::vector<std::string> heard = Tick(c.bytes);
        heard.erase(heard.begin(), heard.begin() + long(before));
        EXPECT_EQ(mManager->mCalls, c.calls);
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(MIDIManager, PortMessagesContinueAcrossTicksAndATickTakesAtMost1024Bytes)
{
    // Half a note sends nothing. The manager keeps 90 3C until the 7F arrives with the next tick.
    EXPECT_TRUE(Tick({0x90, 0x3C}).empty());
    EXPECT_EQ(Tick({0x7F}), std::vector<std::string>({"90 3C 7F"}));

    // 600 Note On messages under running status: 1201 bytes, so two ticks.
    tBytes bytes{0x90};
    for (int i = 0; i < 600; ++i) {
        bytes.push_back(UBYTE(i & 0x7F));
        bytes.push_back(0x40);
    }
    // Drops the call logged for the first note, so the counts below cover the 600 notes alone.
    mManager->mCalls.clear();
    Tick(bytes);
    EXPECT_EQ(mPort.mIncoming.size(), bytes.size() - 1024);
    // The first 1024 bytes are one status and 1023 data bytes: 511 whole notes and one data byte
    // left over. The second tick fetches the other 177 bytes, which with the leftover make 89
    // notes, 600 in all.
    EXPECT_EQ(mManager->mCalls.size(), 1023u / 2);
    ASSERT_EQ(Heard().size(), 2u);
    // Index 0 is the short note from above. The 511 notes take 1533 bytes once each has its
    // status, more than the 1024 that were fetched, and 1533 * 3 - 1 = 4598 characters as text.
    EXPECT_EQ(Heard()[1].size(), (1023u / 2) * 3 * 3 - 1); // one message, each Note On written out whole
    Tick({});
    EXPECT_EQ(mManager->mCalls.size(), 600u);
    EXPECT_TRUE(mPort.mIncoming.empty());
}

TEST_F(MIDIManager, OffNodeMessagesAreOfferedAndWhatIsNotTakenGoesToThePort)
{
    struct sCase
    {
        const char* what;
        tBytes bytes;
        std::string take;
        std::vector<std::string> calls;
        std::vector<std::string> port;
    };
    // This direction differs from the port's. Running status is not expanded, so the second note
    // is written as 3E 00 alone. A data byte after a one-byte status repeats it: F8 01 gives two
    // Realtime calls and two writes. F6 does reach its handler. An unfinished 90 3C is discarded
    // instead of waiting for more. In F2 01 02 F3 04 05 both song selects, 4 and 5, are taken,
    // which leaves only F2 01 02 for the port.
    const sCase cases[] = {
        {"real-time then a note",
         {0xF8, 0x90, 0x3C, 0x7F},
         "",
         {"Realtime 248", "NoteOn 0 60 127"},
         {"F8", "90 3C 7F"}},
        {"running status writes only the data bytes",
         {0x90, 0x3C, 0x7F, 0x3E, 0x00},
         "",
         {"NoteOn 0 60 127", "NoteOn 0 62 0"},
         {"90 3C 7F", "3E 00"}},
        {"a partial exclusive message cut by a status is dropped",
         {0xF0, 0x00, 0x01, 0x90, 0x3C, 0x7F},
         "",
         {"NoteOn 0 60 127"},
         {"90 3C 7F"}},
        {"a partial exclusive message at the end is written unchanged", {0xF0, 0x00, 0x01}, "", {}, {"F0 00 01"}},
        {"no status byte", {0x3C, 0x7F}, "", {}, {}},
        {"a tune request is offered here", {0xF6}, "", {"TuneRequest"}, {"F6"}},
        {"a stray F7 is skipped, its data repeats it",
         {0xF7, 0x01, 0x90, 0x01, 0x02},
         "",
         {"NoteOn 0 1 2"},
         {"90 01 02"}},
        {"a data byte repeats a one-byte status", {0xF8, 0x01}, "", {"Realtime 248", "Realtime 248"}, {"F8", "F8"}},
        {"an exclusive message", {0xF0, 0x01, 0xF7}, "", {"Sysex F0 01 F7"}, {"F0 01 F7"}},
        {"a taken exclusive message", {0xF0, 0x01, 0xF7}, "Sysex", {"Sysex F0 01 F7"}, {}},
        {"control change from off-node", {0xB0, 0x07, 0x64}, "ControlChange", {"ControlChange 0 7 100 1"}, {}},
        {"a message cut short ends the walk", {0x90, 0x3C}, "", {}, {}},
        {"a status inside a message cuts it short", {0x90, 0x3C, 0xC0, 0x05}, "", {"ProgramChange 5"}, {"C0 05"}},
        {"system common messages",
         {0xF2, 0x01, 0x02, 0xF3, 0x04, 0x05},
         "SongSelect",
         {"SongPosition 1 2", "SongSelect 4", "SongSelect 5"},
         {"F2 01 02"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager is kept from case to case here, so the expectations also require that one
        // off-node message leaves nothing behind for the next: 3C 7F right after the partial F0 00
        // 01 yields no call.
        mManager->mCalls.clear();
        mPort.mSent.clear();
        mManager->mTake = c.take;
        OffNode(c.bytes);
        EXPECT_EQ(mManager->mCalls, c.calls);
        EXPECT_EQ(mPort.mSent, c.port);
    }
}

TEST_F(MIDIManager, OffNodeMessagesArePassedOnToTheOtherSubscribersWhateverWasTaken)
{
    // The sender subscribes too: it must not hear its own message back.
    mManager->AddObjectToInformList(0, mSender.GetHandle(), cMIDIManager::kOffNodeIn, cMIDIManager::kOffNodeIn, 0, 0,
                                    false);
    mManager->AddObjectToInformList(0, mSubscriber.GetHandle(), cMIDIManager::kOffNodeIn, cMIDIManager::kOffNodeIn, 0,
                                    0, false);
    mManager->mTake = "NoteOn";
    OffNode({0x90, 0x3C, 0x7F});
    // Without a status byte this yields no handler call, yet the subscribers still get it
    // unchanged: passing on works on the raw message, not on the parsed ones.
    OffNode({0x3C, 0x7F});
    std::vector<std::string> heard;
    for (const sSeenMessage& seen : mSubscriber.Received())
        if (seen.method == cMIDIManager::kOffNodeIn)
            heard.push_back(Hex(seen.payload));
    EXPECT_EQ(heard, std::vector<std::string>({"90 3C 7F", "3C 7F"}));
    EXPECT_EQ(mSender.CountReceived(cMIDIManager::kOffNodeIn), 0);
}

// An undefined status byte is reported and skipped by itself, with the data bytes under it; the
// messages after it in the same off-node message are still offered and written.
TEST_F(MIDIManager, InvalidStatusBytesAreReportedAndSkippedByThemselves)
{
    for (UBYTE status : {0xF4, 0xF5, 0xF9, 0xFD}) {
        SCOPED_TRACE(int(status));
        cRecordingEventLogger logger;
        mManager->mCalls.clear();
        mPort.mSent.clear();
        // The undefined status also ends running status. After 90 3C 7F, the bytes 3E 00 follow
        // the second undefined byte and are dropped; if running status survived, they would show
        // up as "NoteOn 0 62 0".
        OffNode({0x90, 0x01, 0x02, status, 0x05, 0x7F, 0x90, 0x3C, 0x7F, status, 0x3E, 0x00});
        EXPECT_EQ(mManager->mCalls, std::vector<std::string>({"NoteOn 0 1 2", "NoteOn 0 60 127"}));
        EXPECT_EQ(mPort.mSent, std::vector<std::string>({"90 01 02", "90 3C 7F"}));
        const auto reports = logger.Reports();
        // The data bytes 05 7F and 3E 00 must not add reports of their own, although data after a
        // valid one-byte status does repeat it.
        ASSERT_EQ(reports.size(), 2u) << "one report per undefined status byte";
        for (const auto& report : reports) {
            EXPECT_EQ(report.level, 4);
            EXPECT_EQ(report.text, "Invalid MIDI status byte: 0x" + QString::number(status, 16).toUpper());
        }
    }
}

// The same port bytes give the same result however the port hands them over: a relay batches what
// arrives in one tick into one off-node message, and the manager it feeds takes (or writes to its
// own port, as a relay to other clients does) the same messages whether the batch held one byte
// or all of them.
TEST_F(MIDIManager, TheReceiverOfARelayGetsTheSameMessagesHoweverThePortCutsTheStream)
{
    struct sCase
    {
        const char* what;
        tBytes bytes;
        std::vector<std::string> calls;
        std::string written; // what the receiver writes to its port, all calls joined
        int reports;
    };
    // The reports come from the receiver, since the relay passes undefined status bytes on. In the
    // last case FD falls between 05 and 7F, and note 5 must still arrive whole. In the third case
    // 01 02 after F4 vanish, leaving one report.
    const sCase cases[] = {
        {"F4 before two notes",
         {0xF4, 0x90, 0x05, 0x7F, 0x90, 0x06, 0x7F},
         {"NoteOn 0 5 127", "NoteOn 0 6 127"},
         "90 05 7F 90 06 7F",
         1},
        {"F5 between two notes",
         {0x90, 0x05, 0x7F, 0xF5, 0x90, 0x06, 0x7F},
         {"NoteOn 0 5 127", "NoteOn 0 6 127"},
         "90 05 7F 90 06 7F",
         1},
        {"F4 with data bytes of its own", {0xF4, 0x01, 0x02, 0x90, 0x05, 0x7F}, {"NoteOn 0 5 127"}, "90 05 7F", 1},
        {"F9 and FD among notes",
         {0xF9, 0x90, 0x05, 0xFD, 0x7F, 0x90, 0x06, 0x7F},
         {"NoteOn 0 5 127", "NoteOn 0 6 127"},
         "90 05 7F 90 06 7F",
         2},
    };
    // Bytes travel from relayPort through the relay to mManager and on to mPort. The relay keeps a
    // pointer to relayPort, so the port is declared first and outlives it.
    cFakePort relayPort;
    tNetObjectPtr<cMIDIManager> relay;
    {
        cPollLockGuard lock;
        relay = MakeNetObject<cMIDIManager>("Test Port Relay", &relayPort, 2);
        // What the relay sends as kOffNodeOut reaches mManager as kOffNodeIn, which is how the two
        // managers are chained.
        relay->AddObjectToInformList(0, mManager->GetHandle(), cMIDIManager::kOffNodeIn, cMIDIManager::kOffNodeOut, 0,
                                     0, false);
    }
    for (const sCase& c : cases) {
        // The relay is reused for all piece sizes. That works because each stream ends on a
        // complete message and begins with a status byte, so nothing carried over changes the next
        // run.
        for (size_t piece : {c.bytes.size(), size_t(1), size_t(2), size_t(3)}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(piece) + " bytes a tick");
            cRecordingEventLogger logger;
            mManager->mCalls.clear();
            mPort.mSent.clear();
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                // The last piece may be shorter: 7 bytes in pieces of 3 are sent as 3, 3 and 1.
                const size_t end = std::min(c.bytes.size(), at + piece);
                relayPort.mIncoming.insert(relayPort.mIncoming.end(), c.bytes.begin() + long(at),
                                           c.bytes.begin() + long(end));
                {
                    cPollLockGuard lock;
                    relay->ActionTick();
                }
                cFrameworkScope::PollAll();
            }
            EXPECT_EQ(mManager->mCalls, c.calls);
            // The writes are joined so that only the bytes and their order are compared, not how
            // they were split into calls.
            std::string written;
            for (const std::string& sent : mPort.mSent)
                written += (written.empty() ? "" : " ") + sent;
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(int(logger.Reports().size()), c.reports);
        }
    }
    // The relay is destroyed under the lock, as in TearDown, and before relayPort goes out of
    // scope.
    cPollLockGuard lock;
    relay.reset();
}

// An exclusive message longer than the 1024-byte buffers would run past them: it is dropped with a
// report, neither handled nor written, from the port and in an off-node message; the messages
// around it are not lost.
TEST_F(MIDIManager, OverlongExclusiveMessagesAreDroppedWithAReport)
{
    // 2000 data bytes make 2002 with F0 and F7, nearly twice the buffer. The note appended after
    // it shows that parsing picks up again behind the F7.
    const tBytes exclusive = LongExclusive(2000);
    {
        cRecordingEventLogger logger;
        tBytes bytes = exclusive;
        bytes.insert(bytes.end(), {0x90, 0x3C, 0x7F});
        OffNode(bytes);
        EXPECT_EQ(mManager->mCalls, std::vector<std::string>({"NoteOn 0 60 127"}));
        EXPECT_EQ(mPort.mSent, std::vector<std::string>({"90 3C 7F"}));
        EXPECT_TRUE(logger.Contains("exclusive message in an off-node message longer than 1024 bytes dropped"));
    }
    {
        cRecordingEventLogger logger;
        mManager->mCalls.clear();
        tBytes bytes = exclusive;
        bytes.insert(bytes.end(), {0x90, 0x3C, 0x7F});
        // 2005 bytes need two fetches, 1024 and then 981, so the parser has to remember across
        // ticks that it is dropping. The third tick shows that nothing more comes out afterwards.
        Tick(bytes);
        Tick({});
        Tick({});
        EXPECT_EQ(mManager->mCalls, std::vector<std::string>({"NoteOn 0 60 127"}));
        // One line in total also shows that the off-node block above sent nothing out as
        // kOffNodeOut.
        EXPECT_EQ(Heard(), std::vector<std::string>({"90 3C 7F"}));
        EXPECT_TRUE(logger.Contains("exclusive message from the port longer than 1024 bytes dropped"));
    }
    // The longest that fits is delivered whole both ways.
    const tBytes fits = LongExclusive(1022);
    mManager->mExclusives.clear();
    OffNode(fits);
    Tick(fits);
    Tick({});
    // Entry 0 came in through the off-node message and entry 1 through the port, in the order of
    // the calls above.
    ASSERT_EQ(mManager->mExclusives.size(), 2u);
    EXPECT_EQ(mManager->mExclusives[0], fits);
    EXPECT_EQ(mManager->mExclusives[1], fits);
}

TEST_F(MIDIManager, AClosedManagerIsInert)
{
    mManager->SetClosed(true);
    mPort.mIncoming = {0x90, 0x3C, 0x7F};
    Tick({});
    OffNode({0x90, 0x3C, 0x7F});
    // A closed manager does not even ask the port, so the three bytes stay queued instead of being
    // fetched and thrown away.
    EXPECT_EQ(mPort.mFetches, 0);
    EXPECT_TRUE(mManager->mCalls.empty());
    EXPECT_TRUE(mPort.mSent.empty());
    EXPECT_TRUE(Heard().empty());
}

// The port's owner closes it from its own thread while ticks run on this one.
TEST_F(MIDIManager, TheClosedFlagIsWrittenFromAnotherThread)
{
    // Holds the owner thread back until the ticks are about to start, so that the close can fall
    // among them.
    std::atomic<bool> closing{false};
    std::thread owner([&] {
        while (!closing.load())
            std::this_thread::yield();
        // The flag is set without the poll lock, while the other thread may be inside ActionTick.
        mManager->SetClosed(true);
    });
    closing = true;
    // The limit of 200 ends the loop even if the owner thread is slow to run; the test does not
    // depend on the close being seen here.
    for (int i = 0; i < 200 && !mManager->IsClosed(); ++i)
        Tick({0x90, 0x3C, 0x7F});
    // After the join the close has certainly happened, so from here on one more tick must leave
    // the fetch count unchanged.
    owner.join();
    const int fetches = mPort.mFetches;
    Tick({0x90, 0x3C, 0x7F});
    EXPECT_EQ(mPort.mFetches, fetches);
}

// Random streams through both parsers: every exclusive message handed on is whole and within the
// buffer, every message passed on starts with a status byte, and nothing is read or written past a
// buffer (AddressSanitizer).
TEST_F(MIDIManager, RandomStreamsKeepEveryMessageWhole)
{
    // The fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 3000);
    for (int round = 0; round < 60; ++round) {
        tBytes bytes(size_t(length(random)));
        for (UBYTE& b : bytes)
            b = UBYTE(round % 3 == 0 && byte(random) < 200 ? byte(random) & 0x7F : byte(random));
        if (round % 5 == 0) // long exclusive runs
            bytes.insert(bytes.begin(), 0xF0);
        {
            cRecordingEventLogger logger;
            OffNode(bytes);
            // A stream has at most 3001 bytes, and three ticks fetch up to 3072, so the port queue
            // is empty before the next round. An unfinished message can still carry over, since
            // the manager is kept.
            Tick(bytes);
            Tick({});
            Tick({});
        }
        for (const tBytes& exclusive : mManager->mExclusives) {
            // The shortest exclusive message is F0 F7 with no data.
            ASSERT_GE(exclusive.size(), 2u);
            EXPECT_LE(exclusive.size(), size_t(cMIDIManager::kBufferSize));
            EXPECT_EQ(exclusive.front(), 0xF0);
            EXPECT_EQ(exclusive.back(), 0xF7);
        }
        for (const std::string& heard : Heard())
            EXPECT_TRUE(heard.size() >= 2 && heard[0] >= '8') << heard;
        mManager->mExclusives.clear();
    }
}

} // namespace MIDIManagerTest
