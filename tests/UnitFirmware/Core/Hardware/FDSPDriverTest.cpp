/*
 * Checks the rings in which commands for the FPGA processors wait, and the driver that fills and
 * drains them. SetDSPCommand puts a command into its processor's ring; CheckDSPCommandBuffers then
 * calls SendAtomicTransaction for each ring that holds something. The test driver answers that
 * call by taking one command out and noting it, so order and loss can be read from its lists
 * without hardware. Refusals are checked through the event log and by the rings staying as they
 * were.
 */
#include "UnitFirmware/Core/Hardware/FDSPDriver.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vntest::cRecordingEventLogger;

/// The base driver with the abstract operations left empty; its transaction takes one command
/// out of the ring and notes the processor.
class cBaseDriver : public cFDSPDriver
{
public:
    void LoadDSPProgramCode(eFPGAProcessors, const ULONGLONG*) override { }
    void WriteMixerMicroCode() override { }
    void WriteAudioProcessorMicroCode(eFPGAProcessors) override { }
    void SendAtomicTransaction(eFPGAProcessors processor) override
    {
        // Reading the oldest command and freeing its slot happen under one hold of the driver's
        // mutex.
        std::lock_guard<TCriticalSection> lock(mMutex);
        mSent.push_back(processor);
        cFDSPCommandBuffer* ring = GetCommandBuffer(processor);
        // The address is copied before the slot is freed, since a freed slot may be filled by a
        // later command.
        mAddresses.push_back(ring->GetOutFDSPCommand().mAddress);
        // Without this the ring would never empty, and a loop that runs until
        // CheckDSPCommandBuffers returns false would not end.
        ring->OutFDSPCommandSent();
    }

    // One entry per transaction; the entry at the same index in mAddresses belongs to the same
    // command.
    std::vector<eFPGAProcessors> mSent;
    std::vector<UWORD> mAddresses;
};

TEST(FPGAProcessorNames, NamesEveryProcessorAndReportsAnyOther)
{
    const char* const expected[] = {
        "FDSP_MIXER",      "FDSP_INPUT_PROCESSOR",          "FDSP_MIX_PROCESSOR",     "FDSP_DYNAMICS_PROCESSOR",
        "FDSP_DELAY_UNIT", "FDSP_DELAY_UNIT_INIT_SEQUENCE", "FDSP_MONITOR_PROCESSOR", "FDSP_MIX_2_PROCESSOR"};
    // The table is indexed by the enum's value, so a change in the enum's order must be followed
    // there.
    for (int p = 0; p < NUMBER_OF_FPGA_PROCESSORS; ++p)
        EXPECT_STREQ(FPGAProcessorToString(eFPGAProcessors(p)), expected[p]);

    cRecordingEventLogger logger;
    // One past the last processor and one below the first. The logger is made after the loop, so
    // the report it finds comes from these two calls.
    EXPECT_STREQ(FPGAProcessorToString(eFPGAProcessors(8)), "Unknown");
    EXPECT_STREQ(FPGAProcessorToString(eFPGAProcessors(-1)), "Unknown");
    EXPECT_TRUE(logger.Contains("Unknown FPGAProcessor"));
}

TEST(FDSPDriverTables, MicrocodeAndRingSizesAsTheProcessorsExpect)
{
    const UBYTE mixer[] = {0x03, 0x08, 0x09, 0x12, 0x07};
    EXPECT_TRUE(std::equal(std::begin(mixer), std::end(mixer), cFDSPDriver::FDSP_MIXER_MICROCODE));

    std::vector<UWORD> audio = {0x0000, 0x020F, 0x0807, 0x740B, 0x2010, 0x3021, 0x0001, 0x0000,
                                0x000F, 0x0000, 0x0000, 0x0000, 0x0000, 0x0047, 0x0080, 0x0100};
    // The 16 words above, nine zeros and the closing 0x000E make 26. The size is asserted before
    // the comparison because std::equal reads as many words from the driver's table as audio
    // holds.
    audio.insert(audio.end(), 9, 0x0000);
    audio.push_back(0x000E);
    ASSERT_EQ(audio.size(), std::size_t(cFDSPDriver::kAudioProcMicrocodeWords));
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), cFDSPDriver::FDSP_AUDIO_PROC_MICROCODE));
}

// Every processor's ring holds its size less one; the write that would fill it is refused and
// reported, and the queued commands stay as they were (the ring must not read as empty).
class FDSPRingCapacity : public ::testing::TestWithParam<int>
{
};

TEST_P(FDSPRingCapacity, HoldsSizeLessOneAndKeepsItsQueueOnOverflow)
{
    // The parameter is the processor's number, which also indexes the size tables and appears in
    // the overflow report.
    const eFPGAProcessors processor = eFPGAProcessors(GetParam());
    const int size = cFDSPDriver::COMMAND_BUFFER_SIZES[processor];
    const int expectedSizes[] = {0x8000, 0x8000, 0x4000, 0x8000, 512, 512, 512, 512};
    ASSERT_EQ(size, expectedSizes[processor]);

    cBaseDriver driver;
    // Each address doubles as a sequence number. The highest is size - 2, at most 32766, so none
    // is cut by UWORD and none equals the 0xFFFF of the refused command.
    for (int i = 0; i < size - 1; ++i) {
        const ULONG word = ULONG(i);
        driver.SetDSPCommand(processor, UWORD(i), &word, 1);
    }
    // One slot stays free, so a ring of 512 holds 511 commands.
    EXPECT_EQ(driver.GetPendingCommandCount(processor), size - 1);

    // Made only after the ring is filled, so the overflow it catches belongs to the extra command
    // alone.
    cRecordingEventLogger logger;
    const ULONG extra = 0xDEAD;
    driver.SetDSPCommand(processor, 0xFFFF, &extra, 1);
    const QString report = QString("FDSP CB Overflow, FPGAProcessor %1 = %2,  Size: %3")
                               .arg(GetParam())
                               .arg(FPGAProcessorToString(processor))
                               .arg(size);
    EXPECT_TRUE(logger.Contains(report)) << report.toStdString();
    EXPECT_EQ(driver.GetPendingCommandCount(processor), size - 1);

    // The oldest command is still first, and the refused one never arrives.
    while (driver.CheckDSPCommandBuffers()) { }
    // For a ring of 512 this means 511 commands with addresses 0 to 510, and no 0xFFFF among them.
    ASSERT_EQ(driver.mAddresses.size(), std::size_t(size - 1));
    EXPECT_EQ(driver.mAddresses.front(), 0);
    EXPECT_EQ(driver.mAddresses.back(), UWORD(size - 2));
}

INSTANTIATE_TEST_SUITE_P(EveryProcessor, FDSPRingCapacity, ::testing::Range(0, int(NUMBER_OF_FPGA_PROCESSORS)));

TEST(FDSPCommandBuffer, KeepsOrderAcrossTheWrapAndCopiesTheWords)
{
    // Four slots hold three commands, so the wrap comes after a few writes.
    cFDSPDriver::cFDSPCommandBuffer ring(FDSP_MONITOR_PROCESSOR, 4);
    const ULONG words[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(ring.BufferNotEmpty());
    ASSERT_TRUE(ring.SetFDSPCommand(10, words, 1));
    ASSERT_TRUE(ring.SetFDSPCommand(20, words, 5));
    ASSERT_TRUE(ring.SetFDSPCommand(30, words, 6));
    EXPECT_EQ(ring.GetCount(), 3);
    // Two commands leave slots 0 and 1, and address 30 in slot 2 becomes the oldest. After the
    // next two writes slots 2, 3 and 0 are in use, so the count must be right across the wrap.
    ring.OutFDSPCommandSent();
    ring.OutFDSPCommandSent();
    ASSERT_TRUE(ring.SetFDSPCommand(40, words + 1, 2)); // lands in slot 3
    ASSERT_TRUE(ring.SetFDSPCommand(50, words + 2, 3)); // wraps to slot 0
    EXPECT_EQ(ring.GetCount(), 3);

    const UWORD expectedAddresses[] = {30, 40, 50};
    const UBYTE expectedCounts[] = {6, 2, 3};
    const ULONG expectedFirstWords[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ring.BufferNotEmpty());
        // This refers to the ring's own slot, so it is read before OutFDSPCommandSent gives the
        // slot back.
        const sFDSPCommand& command = ring.GetOutFDSPCommand();
        EXPECT_EQ(command.mAddress, expectedAddresses[i]);
        EXPECT_EQ(command.mCount, expectedCounts[i]);
        EXPECT_EQ(command.mData[0], expectedFirstWords[i]);
        // The source words rise by one, so the last follows from the first: address 40 took two
        // words from 2 and ends in 3, address 50 took three from 3 and ends in 5.
        EXPECT_EQ(command.mData[command.mCount - 1], expectedFirstWords[i] + command.mCount - 1);
        ring.OutFDSPCommandSent();
    }
    EXPECT_FALSE(ring.BufferNotEmpty());
    ring.OutFDSPCommandSent(); // nothing to take: the ring stays empty
    EXPECT_EQ(ring.GetCount(), 0);
}

TEST(FDSPCommandBuffer, RefusesMoreWordsThanACommandHolds)
{
    // Seven words would run past the command's six.
    cFDSPDriver::cFDSPCommandBuffer ring(FDSP_INPUT_PROCESSOR, 8);
    const ULONG words[7] = {};
    cRecordingEventLogger logger;
    // The ring is empty and has room, so it is the word count that causes the refusal. Null data
    // is refused as well, even for a count that would fit.
    EXPECT_FALSE(ring.SetFDSPCommand(0, words, 7));
    EXPECT_FALSE(ring.SetFDSPCommand(0, nullptr, 1));
    EXPECT_FALSE(ring.BufferNotEmpty());
    EXPECT_TRUE(logger.Contains("FDSP command of 7 words refused"));
}

TEST(FDSPDriver, CheckCommandBuffersServesEachNonEmptyRingInProcessorOrder)
{
    cBaseDriver driver;
    const ULONG word = 7;
    // Queued out of processor order on purpose, with two commands for the mixer.
    driver.SetDSPCommand(FDSP_MONITOR_PROCESSOR, 1, &word, 1);
    driver.SetDSPCommand(FDSP_MIXER, 2, &word, 1);
    driver.SetDSPCommand(FDSP_MIXER, 3, &word, 1);
    driver.SetDSPCommand(FDSP_DELAY_UNIT, 4, &word, 1);

    // A pass sends one command per non-empty ring. The first sends addresses 2, 4 and 1, the
    // second the mixer's remaining 3, and the third finds nothing and returns false: four
    // transactions in all.
    EXPECT_TRUE(driver.CheckDSPCommandBuffers());
    EXPECT_EQ(driver.mSent, (std::vector<eFPGAProcessors>{FDSP_MIXER, FDSP_DELAY_UNIT, FDSP_MONITOR_PROCESSOR}));
    EXPECT_TRUE(driver.CheckDSPCommandBuffers());
    EXPECT_EQ(driver.mSent.back(), FDSP_MIXER);
    EXPECT_FALSE(driver.CheckDSPCommandBuffers());
    EXPECT_EQ(driver.mSent.size(), 4u);
}

TEST(FDSPDriver, BaseDefaultsReadZeroAndRefuseAnUnknownProcessor)
{
    cBaseDriver driver;
    // The test driver does not override these two, so the base class answers.
    EXPECT_EQ(driver.ReadDSP(FDSP_INPUT_PROCESSOR, 3), 0u);
    EXPECT_FALSE(driver.CheckDSPProgramCode(FDSP_INPUT_PROCESSOR, nullptr));

    cRecordingEventLogger logger;
    const ULONG word = 1;
    // The command must be dropped, not put into some other ring: the last check finds no ring with
    // anything to send.
    driver.SetDSPCommand(eFPGAProcessors(9), 0, &word, 1);
    EXPECT_TRUE(logger.Contains("Unknown FPGAProcessor = 9"));
    EXPECT_EQ(driver.GetPendingCommandCount(eFPGAProcessors(9)), 0);
    EXPECT_FALSE(driver.CheckDSPCommandBuffers());
}

} // namespace
