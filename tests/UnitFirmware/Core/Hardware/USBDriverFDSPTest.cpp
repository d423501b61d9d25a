/*
 * Checks how the driver queues coefficient writes per processor and turns them into SPI frames,
 * using a recording SPI master in place of the bus. SetDSPCommand only queues; TickEvent drains
 * the queues into transactions, so the tests look at the recorder after a tick. Program images and
 * microcode bypass the queue and are sent within the call that loads them. Every multi-byte field
 * on the wire is compared most significant byte first. The last test splits queueing and flushing
 * between two threads and reads the results after both have finished.
 */
#include "UnitFirmware/Core/Hardware/Orvel/USBDriverFDSP.h"

#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace USBDriverFDSPTest {
namespace {

using vntest::cRecordingEventLogger;
using vntest::cRecordingSPIMaster;
using tBytes = std::vector<UBYTE>;

// Reads two bytes, high byte first, without a range check: at + 1 must lie inside the frame, so
// callers check the frame's size or take at from a bounded loop.
UWORD BE16(const tBytes& bytes, std::size_t at)
{
    return UWORD((bytes[at] << 8) | bytes[at + 1]);
}

// The first three bytes are widened before shifting, because a UBYTE promotes to int and a byte of
// 0x80 or more shifted by 24 would not fit a signed 32-bit int.
ULONG BE32(const tBytes& bytes, std::size_t at)
{
    return (ULONG(bytes[at]) << 24) | (ULONG(bytes[at + 1]) << 16) | (ULONG(bytes[at + 2]) << 8) | bytes[at + 3];
}

/// The (address, word) pairs of a coefficient transaction.
std::vector<std::pair<UWORD, ULONG>> Pairs(const tBytes& frame)
{
    std::vector<std::pair<UWORD, ULONG>> pairs;
    // Offset 2 skips the write code and the zero byte after it. The bound admits whole six-byte
    // pairs only, so a 488-byte frame gives (488 - 2) / 6 = 81 pairs and a truncated tail is left
    // out rather than read past.
    for (std::size_t at = 2; at + 6 <= frame.size(); at += 6)
        pairs.emplace_back(BE16(frame, at), BE32(frame, at + 2));
    return pairs;
}

// GoogleTest builds a new fixture for each test, so queues and recordings start empty. The
// recorder is declared before the driver because the driver is constructed with its address and
// must be destroyed first.
class USBDriverFDSPTest : public ::testing::Test
{
protected:
    cRecordingSPIMaster mSPI;
    cUSBDriverFDSP mDriver{&mSPI};
};

TEST_F(USBDriverFDSPTest, FlushPacksCommandsUntilMoreThan482BytesAndEmptiesTheRing)
{
    // Address and word both carry the command's number, so a lost, repeated or reordered command
    // shows up as a mismatch further down.
    for (int i = 0; i < 100; ++i) {
        const ULONG word = 0x11000000u + ULONG(i);
        mDriver.SetDSPCommand(FDSP_INPUT_PROCESSOR, UWORD(0x100 + i), &word, 1);
    }
    EXPECT_TRUE(mSPI.Transactions().empty()) << "coefficient writes wait for the tick";

    mDriver.TickEvent();
    const auto transactions = mSPI.Transactions();
    // After 80 commands the frame holds 2 + 80 * 6 = 482 bytes, which is not yet more than 482, so
    // an 81st goes in and makes 488. The remaining 19 make 2 + 19 * 6 = 116.
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[0].mSent.size(), 488u); // 81 commands
    EXPECT_EQ(transactions[1].mSent.size(), 116u); // the other 19
    // The index runs on across both transactions, which proves that the second frame resumes
    // exactly where the first stopped.
    int index = 0;
    for (const auto& transaction : transactions) {
        EXPECT_EQ(transaction.mSent[0], 0x6F);
        EXPECT_EQ(transaction.mSent[1], 0x00);
        const auto& config = transaction.mConfig;
        EXPECT_TRUE(config.mWriteOnly);
        EXPECT_FALSE(config.mDeferredRead || config.mReadOnly || config.mModeFlag1 || config.mModeFlag2);
        EXPECT_EQ(config.mClockFreq, 48000);
        EXPECT_EQ(config.mChipSelect, SPI_CS_10);
        for (const auto& pair : Pairs(transaction.mSent)) {
            EXPECT_EQ(pair.first, 0x100 + index);
            EXPECT_EQ(pair.second, 0x11000000u + ULONG(index));
            ++index;
        }
    }
    // Without this total the loops above would also pass on frames that held no pairs.
    EXPECT_EQ(index, 100);
    EXPECT_EQ(mDriver.GetPendingCommandCount(FDSP_INPUT_PROCESSOR), 0);
}

TEST_F(USBDriverFDSPTest, ABiquadGoesToConsecutiveAddressesAndNoTransactionPassesItsLimit)
{
    // Five-word commands of 30 bytes: after 16 (480 bytes) packing goes on, the 17th makes 510.
    for (int i = 0; i < 40; ++i) {
        // Word k of command i is i + k and belongs at address i * 5 + k. Address 7 is therefore
        // word 2 of command 1 and must hold 7 / 5 + 7 % 5 = 3.
        const ULONG words[5] = {ULONG(i), ULONG(i) + 1, ULONG(i) + 2, ULONG(i) + 3, ULONG(i) + 4};
        mDriver.SetDSPCommand(FDSP_MONITOR_PROCESSOR, UWORD(i * 5), words, 5);
    }
    mDriver.TickEvent();
    const auto frames = mSPI.SentFrames();
    // The 40 commands split as 17 + 17 + 6. A command is not divided between frames, so the full
    // frames come to 512 bytes, within the limit of 520 checked below.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 2u + 17 * 30);
    EXPECT_EQ(frames[1].size(), 2u + 17 * 30);
    EXPECT_EQ(frames[2].size(), 2u + 6 * 30);
    UWORD address = 0;
    for (const auto& frame : frames) {
        EXPECT_LE(frame.size(), 520u);
        EXPECT_EQ(frame[0], 0xCF);
        for (const auto& pair : Pairs(frame)) {
            EXPECT_EQ(pair.first, address);
            EXPECT_EQ(pair.second, ULONG(address / 5 + address % 5));
            ++address;
        }
    }
    EXPECT_EQ(address, 200);
}

TEST_F(USBDriverFDSPTest, EachProcessorHasItsWriteCode)
{
    const struct
    {
        eFPGAProcessors processor;
        UBYTE code;
    } cases[] = {{FDSP_MIXER, 0x0F},         {FDSP_INPUT_PROCESSOR, 0x6F},
                 {FDSP_MIX_PROCESSOR, 0x8F}, {FDSP_DYNAMICS_PROCESSOR, 0xAF},
                 {FDSP_DELAY_UNIT, 0x4F},    {FDSP_MONITOR_PROCESSOR, 0xCF}};
    // Clearing the recorder on each round leaves one frame per processor. Its eight bytes are the
    // write code, a zero, the address 0x1234 and the word.
    for (const auto& c : cases) {
        mSPI.Clear();
        const ULONG word = 0xA5A5A5A5;
        mDriver.SetDSPCommand(c.processor, 0x1234, &word, 1);
        mDriver.TickEvent();
        const auto frames = mSPI.SentFrames();
        ASSERT_EQ(frames.size(), 1u) << int(c.processor);
        EXPECT_EQ(frames[0], (tBytes{c.code, 0x00, 0x12, 0x34, 0xA5, 0xA5, 0xA5, 0xA5})) << int(c.processor);
    }
}

TEST_F(USBDriverFDSPTest, RefusesToQueueForProcessorsItsFlushCannotSend)
{
    // Queued, such commands would keep their ring non-empty and the tick would flush for ever.
    cRecordingEventLogger logger;
    const ULONG word = 1;
    for (eFPGAProcessors processor : {FDSP_DELAY_UNIT_INIT_SEQUENCE, FDSP_MIX_2_PROCESSOR, eFPGAProcessors(8)}) {
        mDriver.SetDSPCommand(processor, 0, &word, 1);
        ASSERT_EQ(mDriver.GetPendingCommandCount(processor), 0) << int(processor); // else the tick never ends
    }
    EXPECT_TRUE(logger.Contains("Unhandled command buffer, FPGAProcessor =  5"));
    EXPECT_TRUE(logger.Contains("Unhandled command buffer, FPGAProcessor =  7"));
    mDriver.TickEvent();
    EXPECT_TRUE(mSPI.Transactions().empty());

    // A direct flush request is tried as well as the tick, since it reaches the send path without
    // going through the queueing check.
    mDriver.SendAtomicTransaction(FDSP_DELAY_UNIT_INIT_SEQUENCE);
    EXPECT_TRUE(mSPI.Transactions().empty());
}

TEST_F(USBDriverFDSPTest, WithoutADeviceEveryCommandIsDiscardedAndNothingIsSent)
{
    mSPI.SetHasDevice(false);
    cRecordingEventLogger logger;
    const ULONG word = 1;
    // All zeros will do, as no word of it may be sent. The length covers the 0x200 words that an
    // input processor load takes.
    const ULONGLONG program[0x400] = {};
    mDriver.SetDSPCommand(FDSP_INPUT_PROCESSOR, 0, &word, 1);
    mDriver.LoadDSPProgramCode(FDSP_INPUT_PROCESSOR, program);
    // With a device present a null image is reported; here it must pass silently, as the empty log
    // below confirms.
    mDriver.LoadDSPProgramCode(FDSP_MIXER, nullptr);
    mDriver.WriteMixerMicroCode();
    mDriver.WriteAudioProcessorMicroCode(FDSP_MONITOR_PROCESSOR);
    mDriver.TickEvent();
    EXPECT_EQ(mDriver.GetPendingCommandCount(FDSP_INPUT_PROCESSOR), 0);
    EXPECT_TRUE(mSPI.Transactions().empty());
    EXPECT_TRUE(logger.Reports().empty());
    // The read-back calls have fixed answers without a device: the program check succeeds even for
    // a null image, and a read yields 0.
    EXPECT_TRUE(mDriver.CheckDSPProgramCode(FDSP_DELAY_UNIT, nullptr));
    EXPECT_EQ(mDriver.ReadDSP(FDSP_INPUT_PROCESSOR, 0), 0u);
}

// One program load: how many 48-bit words are taken from the image, the device address of the
// first, and the code that opens each frame.
struct sProgramCase
{
    eFPGAProcessors processor;
    int words;
    UWORD start;
    UBYTE code;
};

class USBProgramLoad : public ::testing::TestWithParam<sProgramCase>
{
};

TEST_P(USBProgramLoad, GoesInChunksOfAtMost84WordsOfSixBytes)
{
    const sProgramCase c = GetParam();
    // The image is as long as the largest case, 0x5C0 words, so every case can read from it. Each
    // word holds its index from bit 24 up, and its top 16 bits are set so that sending them by
    // mistake would be noticed.
    std::vector<ULONGLONG> program(0x5C0);
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = 0xFFFF000000000000ull | (ULONGLONG(i) << 24) | 0xABCDEFull;

    cRecordingSPIMaster spi;
    cUSBDriverFDSP driver(&spi);
    driver.LoadDSPProgramCode(c.processor, program.data());
    const auto frames = spi.SentFrames();
    // The division rounds up: 0x400 words need (1024 + 83) / 84 = 13 frames, twelve full ones and
    // a last one of 16 words. A full frame is 4 + 84 * 6 = 508 bytes.
    ASSERT_EQ(frames.size(), std::size_t((c.words + 83) / 84));
    int done = 0;
    for (const auto& frame : frames) {
        const int n = std::min(c.words - done, 84);
        ASSERT_EQ(frame.size(), std::size_t(4 + 6 * n));
        EXPECT_EQ(frame[0], c.code);
        EXPECT_EQ(frame[1], 0x00);
        // The address advances by words, not bytes, so the second chunk of a program at 0x8000 is
        // addressed to 0x8054.
        EXPECT_EQ(BE16(frame, 2), UWORD(c.start + done));
        for (int i = 0; i < n; ++i) {
            // Bits 47 to 0, most significant first; the top 16 bits are not sent.
            const ULONGLONG word = program[std::size_t(done + i)];
            // The shift falls from 40 to 0 in steps of 8. Program word 1 is 0xFFFF000001ABCDEF and
            // must appear as 00 00 01 AB CD EF.
            for (int b = 0; b < 6; ++b)
                ASSERT_EQ(frame[std::size_t(4 + 6 * i + b)], UBYTE(word >> (40 - 8 * b))) << done + i;
        }
        done += n;
    }
    EXPECT_EQ(done, c.words);
}

// The delay unit's two loads share code 0x55 and differ by address: 0x5C0 words from 0x8000 end at
// 0x85BF, and the init sequence starts right after at 0x85C0.
INSTANTIATE_TEST_SUITE_P(EveryLoadableProcessor, USBProgramLoad,
                         ::testing::Values(sProgramCase{FDSP_MIXER, 0x400, 0x8000, 0x15},
                                           sProgramCase{FDSP_INPUT_PROCESSOR, 0x200, 0x8000, 0x75},
                                           sProgramCase{FDSP_MIX_PROCESSOR, 0x200, 0x8000, 0x95},
                                           sProgramCase{FDSP_DYNAMICS_PROCESSOR, 0x200, 0x8000, 0xB5},
                                           sProgramCase{FDSP_DELAY_UNIT, 0x5C0, 0x8000, 0x55},
                                           sProgramCase{FDSP_DELAY_UNIT_INIT_SEQUENCE, 0x40, 0x85C0, 0x55},
                                           sProgramCase{FDSP_MONITOR_PROCESSOR, 0x200, 0x8000, 0xD5}));

TEST_F(USBDriverFDSPTest, ProgramLoadRefusesProcessor7AndAMissingImage)
{
    cRecordingEventLogger logger;
    const ULONGLONG program[0x400] = {};
    mDriver.LoadDSPProgramCode(FDSP_MIX_2_PROCESSOR, program);
    EXPECT_TRUE(logger.Contains("Unhandled FPGAProcessor = 7"));
    // The processor is valid here, so only the null image can cause the refusal. The program check
    // still returns true for the same null pointer.
    mDriver.LoadDSPProgramCode(FDSP_INPUT_PROCESSOR, nullptr);
    EXPECT_TRUE(logger.Contains("No program image for FPGAProcessor = 1"));
    EXPECT_TRUE(mSPI.Transactions().empty());
    EXPECT_TRUE(mDriver.CheckDSPProgramCode(FDSP_INPUT_PROCESSOR, nullptr));
}

TEST_F(USBDriverFDSPTest, MicrocodeFramesAre9And56Bytes)
{
    mDriver.WriteMixerMicroCode();
    ASSERT_EQ(mSPI.SentFrames().size(), 1u);
    EXPECT_EQ(mSPI.SentFrames()[0], (tBytes{0x01, 0x00, 0xC0, 0x00, 0x03, 0x08, 0x09, 0x12, 0x07}));

    const struct
    {
        eFPGAProcessors processor;
        UBYTE code;
    } cases[] = {{FDSP_INPUT_PROCESSOR, 0x65},
                 {FDSP_MIX_PROCESSOR, 0x85},
                 {FDSP_DYNAMICS_PROCESSOR, 0xA5},
                 {FDSP_MONITOR_PROCESSOR, 0xC5}};
    for (const auto& c : cases) {
        mSPI.Clear();
        mDriver.WriteAudioProcessorMicroCode(c.processor);
        const auto frames = mSPI.SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        const tBytes& frame = frames[0];
        // Four header bytes leave 52 for the microcode, which is 26 big-endian words. The size is
        // asserted first because the reads below do not check their range.
        ASSERT_EQ(frame.size(), 56u);
        EXPECT_EQ(tBytes(frame.begin(), frame.begin() + 4), (tBytes{c.code, 0x00, 0xC0, 0x00}));
        for (int i = 0; i < cFDSPDriver::kAudioProcMicrocodeWords; ++i)
            EXPECT_EQ(BE16(frame, std::size_t(4 + 2 * i)), cFDSPDriver::FDSP_AUDIO_PROC_MICROCODE[i]);
    }

    mSPI.Clear();
    cRecordingEventLogger logger;
    // None of these four takes audio microcode. Each must add exactly one report and no
    // transaction, hence the count of 4.
    for (eFPGAProcessors processor : {FDSP_MIXER, FDSP_DELAY_UNIT, FDSP_DELAY_UNIT_INIT_SEQUENCE, FDSP_MIX_2_PROCESSOR})
        mDriver.WriteAudioProcessorMicroCode(processor);
    EXPECT_TRUE(mSPI.Transactions().empty());
    EXPECT_EQ(logger.Reports().size(), 4u);
    EXPECT_TRUE(logger.Contains("Unhandled Audio FPGAProcessor = 7"));
}

// Runs producer and consumer at once, so that a race in the ring would appear as a missing,
// doubled, torn or misplaced command.
TEST(USBDriverFDSPThreads, AWriterAndAFlusherOnTwoThreadsDeliverEveryCommandOnceInOrder)
{
    cRecordingSPIMaster spi;
    cUSBDriverFDSP driver(&spi);
    constexpr int kCommands = 20000; // below the ring's capacity, so nothing may be refused
    std::atomic<bool> writing{true};

    std::thread flusher([&] {
        while (writing.load())
            driver.TickEvent();
        // The writer clears the flag after its last command, but the flusher may have finished a
        // tick just before that command was queued. This extra tick collects whatever remained.
        driver.TickEvent();
    });
    std::thread writer([&] {
        for (int i = 0; i < kCommands; ++i) {
            // The second word is the complement of the first, so halves of two different commands
            // cannot pass for one.
            const ULONG words[2] = {ULONG(i), ~ULONG(i)};
            driver.SetDSPCommand(FDSP_INPUT_PROCESSOR, UWORD(i), words, 2);
        }
        writing = false;
    });
    // Both threads use the locals by reference, so they are joined before the recording is read
    // and before those locals go away.
    writer.join();
    flusher.join();

    int next = 0;
    for (const auto& frame : spi.SentFrames()) {
        ASSERT_LE(frame.size(), 520u);
        const auto pairs = Pairs(frame);
        // Each command occupies two pairs, so the loop steps by two. A command split across frames
        // would leave an odd number of pairs or break the sequence that next follows.
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            ASSERT_EQ(pairs[i].first, UWORD(next));
            ASSERT_EQ(pairs[i].second, ULONG(next));
            ASSERT_EQ(pairs[i + 1].first, UWORD(next + 1));
            ASSERT_EQ(pairs[i + 1].second, ~ULONG(next));
            ++next;
        }
    }
    EXPECT_EQ(next, kCommands);
    EXPECT_EQ(driver.GetPendingCommandCount(FDSP_INPUT_PROCESSOR), 0);
}

} // namespace

} // namespace USBDriverFDSPTest
