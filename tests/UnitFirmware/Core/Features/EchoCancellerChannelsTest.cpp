// The echo-cancellation controller, its twelve channels and the ganging object over a temporary
// non-volatile file and a recording SPI master: commands queued from parameter messages, status
// loads and ganging tables, merged and sent two to a frame; meters read back; the queue filled on
// the Syscall thread while the tick runs on its own.
#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Features/AECController.h"
#include "UnitFirmware/Core/Features/AECNetObject.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>

namespace EchoCancellerChannelsTest {
namespace {

using namespace vntest;
using tCommand = cAECController::sCommand;

struct sExpectedCommand
{
    ULONG command;
    UBYTE channel;
    ULONG value;
};

std::vector<sExpectedCommand> Commands(const std::deque<tCommand>& queue)
{
    std::vector<sExpectedCommand> out;
    for (const tCommand& c : queue)
        out.push_back({c.mCommand, c.mChannel, c.mValue});
    return out;
}

bool operator==(const sExpectedCommand& a, const sExpectedCommand& b)
{
    return a.command == b.command && a.channel == b.channel && a.value == b.value;
}

void PrintTo(const sExpectedCommand& c, std::ostream* os)
{
    *os << "{" << c.command << ", " << int(c.channel) << ", " << std::int32_t(c.value) << "}";
}

std::vector<UBYTE> Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

std::vector<UBYTE> Gain(SWORD gain)
{
    return Word(GainToUWORD(gain));
}

class EchoCanceller : public BoardTest
{
protected:
    EchoCanceller()
    {
        cPollLockGuard lock;
        mController = std::make_unique<cAECController>(&mSPI, *mStorage, "AEC Channel %d");
    }
    ~EchoCanceller() override
    {
        cPollLockGuard lock;
        mController.reset();
    }

    /// Ticks until both queues are empty (the construction's commands sent).
    void Drain()
    {
        for (int i = 0; i < 200 && (!mController->QueueContents(0).empty() || !mController->QueueContents(1).empty());
             ++i)
            mController->TickEvent();
        ASSERT_TRUE(mController->QueueContents(0).empty());
        ASSERT_TRUE(mController->QueueContents(1).empty());
        while (mController->GetCurrentHalf() != 0)
            mController->TickEvent();
        mSPI.Clear();
    }

    cAECNetObject& Channel(int channel) { return *mController->GetChannel(channel); }

    /// A frame's bytes 2 to 13: its two command records.
    std::vector<UBYTE> Records(const cRecordingSPIMaster::sTransaction& frame) const
    {
        return std::vector<UBYTE>(frame.mSent.begin() + 2, frame.mSent.begin() + 14);
    }

    cRecordingSPIMaster mSPI;
    std::unique_ptr<cAECController> mController;
};

// A fresh store: each channel queues its ten settings at construction, in their fixed order.
TEST_F(EchoCanceller, AFreshChannelQueuesItsTenSettings)
{
    ASSERT_NE(mController->GetGangingObject(), nullptr);
    EXPECT_STREQ(mController->GetGangingObject()->GetName(), "AEC Ganging");
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(std::string(Channel(c).GetName()), "AEC Channel " + std::to_string(c + 1));
    const std::vector<sExpectedCommand> expected = {
        {2, 0, 0},  {1, 0, 0}, {5, 0, ULONG(-17920)}, {6, 0, 6}, {9, 0, 1}, {10, 0, 1}, {18, 0, 1}, {19, 0, 4},
        {20, 0, 0}, {21, 0, 4}};
    const std::vector<sExpectedCommand> queueA = Commands(mController->QueueContents(0));
    ASSERT_EQ(queueA.size(), 60u);
    EXPECT_EQ(std::vector<sExpectedCommand>(queueA.begin(), queueA.begin() + 10), expected);
    EXPECT_EQ(mController->QueueContents(1).size(), 60u);
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(mController->GetFarEndSource(UBYTE(c)), 64 + c) << "no two channels share a far end";
    // The defaults as the editor reads them.
    EXPECT_EQ(Channel(0).GetParameter(7), UWORD(SWORD(-17920)));
    EXPECT_EQ(Channel(0).GetParameter(21), 8);
    EXPECT_TRUE(Channel(0).GetRecallFilter());
}

// The stored settings survive a restart and are what the module is sent again.
TEST_F(EchoCanceller, StoredSettingsComeBackAfterARestart)
{
    Drain();
    Send(Channel(4), 0x1001, Gain(-768));
    {
        cPollLockGuard lock;
        mController.reset();
        mStorage.reset();
        mStorage =
            std::make_unique<cNonVolatileStorageManager>(mFolder.path() + QStringLiteral("/nv.bin"), 4096, false, true);
        mController = std::make_unique<cAECController>(&mSPI, *mStorage, "AEC Channel %d");
    }
    EXPECT_EQ(Channel(4).GetParameter(1), UWORD(SWORD(-768)));
    const std::vector<sExpectedCommand> queueA = Commands(mController->QueueContents(0));
    ASSERT_EQ(queueA.size(), 60u);
    EXPECT_EQ(queueA[41], (sExpectedCommand{1, 4, ULONG(-768)}));
}

// Channel 3's trim at -6 dB: one command, sent at the next half-0 tick as 01 03 FF FF FA 00.
TEST_F(EchoCanceller, ATrimIsSentAsOneSignExtendedRecord)
{
    Drain();
    cRecordingNetObject other("Other", 4);
    Channel(3).AddObjectToInformList(0, other.GetHandle(), 0x1001, 0x1001, 0, 0, false);
    Send(Channel(3), 0x1001, Gain(-1536));
    EXPECT_EQ(Commands(mController->QueueContents(0)), (std::vector<sExpectedCommand>{{1, 3, ULONG(-1536)}}));
    EXPECT_EQ(other.CountReceived(0x1001), 1) << "relayed to the other subscribers";
    mController->TickEvent();
    const auto sent = mSPI.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mLength, 50u);
    EXPECT_EQ(sent[0].mConfig.mChipSelect, SPI_CS_9);
    EXPECT_EQ(sent[0].mConfig.mClockFreq, 2000);
    EXPECT_FALSE(sent[0].mConfig.mWriteOnly);
    EXPECT_FALSE(sent[0].mConfig.mReadOnly);
    std::vector<UBYTE> expected(50, 0);
    expected[1] = 1;
    const UBYTE record[6] = {0x01, 0x03, 0xFF, 0xFF, 0xFA, 0x00};
    std::copy(record, record + 6, expected.begin() + 2);
    EXPECT_EQ(sent[0].mSent, expected);
    EXPECT_TRUE(mController->QueueContents(0).empty());
}

// Parameter changes: stored whatever the value, relayed every time, and queued when the
// parameter has a command the module takes; a waiting command takes the newest value.
TEST_F(EchoCanceller, ParameterChangesAreStoredRelayedAndMerged)
{
    Drain();
    cRecordingNetObject other("Other", 4);
    for (UWORD method : {0x1002, 0x1007, 0x1000})
        Channel(1).AddObjectToInformList(0, other.GetHandle(), method, method, 0, 0, false);

    // Parameter 2 (command 3, never queued): stored, relayed, nothing queued.
    Send(Channel(1), 0x1002, Word(30));
    EXPECT_EQ(Channel(1).GetParameter(2), 30);
    EXPECT_EQ(other.CountReceived(0x1002), 1);
    EXPECT_TRUE(mController->QueueContents(0).empty());

    // Comfort noise at -50 dB: command 5 with -12800; sent again, one entry, relayed twice.
    Send(Channel(1), 0x1007, Gain(-12800));
    Send(Channel(1), 0x1007, Gain(-12800));
    Send(Channel(1), 0x1000, {1});
    Send(Channel(1), 0x1007, Gain(-12544));
    EXPECT_EQ(other.CountReceived(0x1007), 3);
    EXPECT_EQ(Commands(mController->QueueContents(0)),
              (std::vector<sExpectedCommand>{{5, 1, ULONG(-12544)}, {2, 1, 1}}));

    // Channel 7's AGC switch goes to the other queue and is sent as channel 1 of half 1.
    Send(Channel(7), 0x1000, {1});
    EXPECT_EQ(Commands(mController->QueueContents(1)), (std::vector<sExpectedCommand>{{2, 7, 1}}));
    mController->TickEvent();
    mController->TickEvent();
    const auto sent = mSPI.Transactions();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Records(sent[0]), (std::vector<UBYTE>{5, 1, 0xFF, 0xFF, 0xCF, 0x00, 2, 1, 0, 0, 0, 1}));
    EXPECT_EQ(sent[1].mSent[0], 1) << "the second frame serves half 1";
    EXPECT_EQ(Records(sent[1]), (std::vector<UBYTE>{2, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));

    // Short messages change nothing.
    {
        cExpectErrorTraces shortMessage("without its value", 2);
        Send(Channel(1), 0x1001, {0x80});
        Send(Channel(1), 0x1000, {});
        EXPECT_EQ(Channel(1).GetParameter(1), 0);
        EXPECT_TRUE(mController->QueueContents(0).empty());
    }
}

// Three commands for one half: two in its next frame, the third two ticks later.
TEST_F(EchoCanceller, AFrameCarriesAtMostTwoCommands)
{
    Drain();
    Send(Channel(0), 0x1004, Word(7));
    Send(Channel(2), 0x1008, {0});
    Send(Channel(5), 0x1012, Word(9));
    mController->TickEvent();
    mController->TickEvent();
    EXPECT_EQ(Commands(mController->QueueContents(0)), (std::vector<sExpectedCommand>{{19, 5, 9}}));
    mController->TickEvent();
    const auto sent = mSPI.Transactions();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Records(sent[0]), (std::vector<UBYTE>{6, 0, 0, 0, 0, 7, 9, 2, 0, 0, 0, 0}));
    EXPECT_EQ(Records(sent[1]), std::vector<UBYTE>(12, 0));
    EXPECT_EQ(Records(sent[2]), (std::vector<UBYTE>{19, 5, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0}));
}

// The meters of a half come back in its frame: word j is first byte x 65536 + second x 256.
TEST_F(EchoCanceller, MetersAreReadFromTheReceivedFrame)
{
    Drain();
    mSPI.SetResponder([](const cRecordingSPIMaster::sTransaction& t) {
        std::vector<UBYTE> reply(50, 0);
        reply[2] = 0x12;
        reply[3] = 0x34;
        reply[48] = t.mSent[0] == 0 ? 0x01 : 0x7F;
        reply[49] = 0xFF;
        return reply;
    });
    mController->TickEvent();
    mController->TickEvent();
    EXPECT_EQ(mController->GetMeter(0, AECHostCommunication::HOST_METER_0), 0x12u * 65536 + 0x34u * 256);
    EXPECT_EQ(mController->GetMeter(6, AECHostCommunication::HOST_METER_0), 0x12u * 65536 + 0x34u * 256);
    EXPECT_EQ(mController->GetMeter(5, AECHostCommunication::HOST_METER_3), 0x01u * 65536 + 0xFFu * 256);
    EXPECT_EQ(mController->GetMeter(11, AECHostCommunication::HOST_METER_3), 0x7Fu * 65536 + 0xFFu * 256);
    EXPECT_EQ(mController->GetMeterDataPointer()[24], 0x12u * 65536 + 0x34u * 256);
    EXPECT_EQ(mController->GetAECMeterData(), mController->GetMeterDataPointer());
    EXPECT_EQ(mController->GetMeter(12, AECHostCommunication::HOST_METER_0), 0u);
}

// The queued commands: 1, 2, 5, 6, 9, 10, 18 to 21 and above 26; a channel beyond the module's
// queues nothing (it would pick a queue and a gang it does not have).
TEST_F(EchoCanceller, OnlyTheModulesCommandsAreQueued)
{
    Drain();
    std::vector<ULONG> queued;
    for (ULONG command = 0; command <= 30; ++command)
        if (cAECController::IsQueuedCommand(command))
            queued.push_back(command);
    EXPECT_EQ(queued, (std::vector<ULONG>{1, 2, 5, 6, 9, 10, 18, 19, 20, 21, 27, 28, 29, 30}));
    {
        cExpectErrorTraces outOfRange("AEC channel 12 out of range", 1);
        mController->AddCommandToQueue(12, AECHostCommunication::HOST_COMMAND_FAR_END_TRIM, 5, true);
        EXPECT_TRUE(mController->QueueContents(0).empty());
        EXPECT_TRUE(mController->QueueContents(1).empty());
    }
    // At most 257 entries a queue; more are reported and lost.
    cExpectErrorTraces full("AEC command queue full", 3);
    for (ULONG i = 0; i < 260; ++i)
        mController->AddCommandToQueue(UBYTE(i % 6), AECHostCommunication::eHostCommand(27 + i), i, false);
    EXPECT_EQ(mController->QueueContents(0).size(), 257u);
    EXPECT_EQ(full.Seen(), 3);
    EXPECT_TRUE(mController->QueueContents(1).empty());
}

// Ganging: the channel mapper's table gives channels their far-end source; channels with one
// source take each other's trim and AGC commands (only the module hears them).
TEST_F(EchoCanceller, ChannelsSharingAFarEndSourceFormAGang)
{
    Drain();
    std::vector<UBYTE> table(768, 0);
    auto entry = [&table](int e, UBYTE type, UWORD number) {
        table[size_t(3 * e)] = type;
        table[size_t(3 * e + 1)] = UBYTE(number >> 8);
        table[size_t(3 * e + 2)] = UBYTE(number);
    };
    entry(0, 13, 5);   // channel 0
    entry(4, 13, 5);   // channel 1
    entry(8, 12, 5);   // channel 2: not an insert B send
    entry(1, 13, 5);   // not a channel's entry
    entry(28, 13, 70); // channel 7: a source above 63 is only stored
    Send(*mController->GetGangingObject(), 0x1000, table);
    EXPECT_EQ(mController->GetFarEndSource(0), 5);
    EXPECT_EQ(mController->GetFarEndSource(1), 5);
    EXPECT_EQ(mController->GetFarEndSource(2), 66);
    EXPECT_EQ(mController->GetFarEndSource(7), 70);
    // Each channel joining the gang sends its AGC switch and trim to the whole gang.
    EXPECT_EQ(Commands(mController->QueueContents(0)),
              (std::vector<sExpectedCommand>{{2, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 1, 0}}));
    EXPECT_TRUE(mController->QueueContents(1).empty());
    Drain();

    // A trim on channel 0 reaches channel 1 first; channel 1 keeps its own stored value.
    Send(Channel(0), 0x1001, Gain(-512));
    EXPECT_EQ(Commands(mController->QueueContents(0)),
              (std::vector<sExpectedCommand>{{1, 1, ULONG(-512)}, {1, 0, ULONG(-512)}}));
    EXPECT_EQ(Channel(1).GetParameter(1), 0);
    Drain();
    // Parameter 2's command 3 is queued for nobody, in or out of the gang.
    Send(Channel(0), 0x1002, Word(33));
    EXPECT_TRUE(mController->QueueContents(0).empty());

    // A short table is read as far as it holds whole entries.
    std::vector<UBYTE> shortTable(3 * 4 + 2, 0);
    shortTable[12] = 13; // entry 4 cut short
    shortTable[0] = 13;
    shortTable[2] = 9;
    Send(*mController->GetGangingObject(), 0x1000, shortTable);
    EXPECT_EQ(mController->GetFarEndSource(0), 9);
    EXPECT_EQ(mController->GetFarEndSource(1), 5) << "its entry is not whole";
}

// The status: 45 bytes, round trip restores everything (parameter 21 a word at 35); damaged
// ones are refused before a field is read.
TEST_F(EchoCanceller, TheStatusRoundTripsAndDamagedOnesAreRefused)
{
    Drain();
    Send(Channel(2), 0x1001, Gain(-256));
    Send(Channel(2), 0x1015, Word(0x1234));
    Send(Channel(2), 0x1019, Word(77));
    Send(Channel(2), 0x100C, {1});
    Send(Channel(2), 0x100E, Gain(-1000));
    Send(Channel(2), M_ALL_GET_CURRENT_STORE, {});
    const auto replies = Received(M_REPLY_OK);
    ASSERT_EQ(replies.size(), 1u);
    const std::vector<UBYTE> status = replies[0];
    ASSERT_EQ(status.size(), 45u);
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(status[35], 0x12);
    EXPECT_EQ(status[36], 0x34);
    EXPECT_EQ(status[21], 1);

    Drain();
    Send(Channel(5), M_ALL_SET_CURRENT_STORE, status);
    for (int n = 0; n < 26; ++n)
        EXPECT_EQ(Channel(5).GetParameter(n), Channel(2).GetParameter(n)) << n;
    // The load queues the ten settings.
    EXPECT_EQ(mController->QueueContents(0).size(), 10u);
    Drain();

    std::vector<UBYTE> wrongVersion = status;
    wrongVersion[0] = 2;
    std::vector<UBYTE> shortStatus(status.begin(), status.begin() + 40);
    std::vector<UBYTE> longStatus = status;
    longStatus.push_back(0);
    {
        cExpectErrorTraces version("Mismatched version numbers", 1);
        cExpectErrorTraces length("Problem with message length", 2);
        Send(Channel(6), M_ALL_SET_CURRENT_STORE, wrongVersion);
        Send(Channel(6), M_ALL_SET_CURRENT_STORE, shortStatus);
        EXPECT_EQ(Channel(6).GetParameter(21), 8) << "nothing loaded";
        EXPECT_TRUE(mController->QueueContents(1).empty());
        // Longer: loaded, then reported.
        Send(Channel(6), M_ALL_SET_CURRENT_STORE, longStatus);
        EXPECT_EQ(Channel(6).GetParameter(21), 0x1234);
    }
}

// A recall that honours safes leaves the channel alone until the audio core clears its flag.
TEST_F(EchoCanceller, ARecallIsIgnoredWhileTheRecallFilterIsSet)
{
    Drain();
    Send(Channel(0), M_ALL_GET_CURRENT_STORE, {});
    std::vector<UBYTE> status = Received(M_REPLY_OK).at(0);
    status[1] = 1; // AGC on
    Send(Channel(0), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status);
    EXPECT_EQ(Channel(0).GetParameter(0), 0);
    mController->SetRecallFilter(0, false);
    EXPECT_FALSE(Channel(0).GetRecallFilter());
    Send(Channel(0), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status);
    EXPECT_EQ(Channel(0).GetParameter(0), 1);
    mController->SetRecallFilter(12, false); // no such channel: nothing happens
}

// A new subscriber gets the stored value in the parameter's own form.
TEST_F(EchoCanceller, ANewSubscriberIsAnsweredWithTheStoredValue)
{
    Subscribe(Channel(0), 0x1007, true);
    Subscribe(Channel(0), 0x1008, true);
    EXPECT_EQ(Received(0x1007), (std::vector<std::vector<UBYTE>>{Gain(-17920)}));
    EXPECT_EQ(Received(0x1008), (std::vector<std::vector<UBYTE>>{{1}}));
    cExpectErrorTraces none("No matching method at this level.", 1);
    Channel(0).UpdateNewObject(0, mEditor.GetHandle(), 0x2000, 0x2000);
}

// The tick empties the queues on its own thread while the Syscall thread fills them.
TEST_F(EchoCanceller, TheTickRunsOnItsOwnThreadWhileCommandsAreQueued)
{
    Drain();
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        while (!stop.load()) {
            mController->TickEvent();
            ticks.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
        Send(Channel(i % 12), 0x1001, Gain(SWORD(-256 * (i % 10))));
    while (ticks.load() < 50)
        std::this_thread::yield();
    stop.store(true);
    tick.join();
    // A queue holds at most one trim per channel (six): twelve more ticks send what is left.
    for (int i = 0; i < 12; ++i)
        mController->TickEvent();
    EXPECT_TRUE(mController->QueueContents(0).empty());
    EXPECT_TRUE(mController->QueueContents(1).empty());
    // The last trim the module heard for each channel is the channel's stored one.
    std::map<int, ULONG> lastTrim;
    for (const auto& frame : mSPI.Transactions()) {
        ASSERT_EQ(frame.mLength, 50u);
        for (int record = 0; record < 2; ++record) {
            const UBYTE* at = frame.mSent.data() + 2 + 6 * record;
            if (at[0] == 1)
                lastTrim[frame.mSent[0] * 6 + at[1]] =
                    (ULONG(at[2]) << 24) | (ULONG(at[3]) << 16) | (ULONG(at[4]) << 8) | ULONG(at[5]);
        }
    }
    ASSERT_EQ(lastTrim.size(), 12u);
    for (int channel = 0; channel < 12; ++channel)
        EXPECT_EQ(lastTrim[channel], Channel(channel).CommandValue(1)) << channel;
}

} // namespace

} // namespace EchoCancellerChannelsTest
