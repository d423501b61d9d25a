/*
 * Drives a DSP driver against a test mapper that stands in for physical memory: a test calls the
 * driver, then reads or plants 64-bit words in the mapper at the same physical addresses. DSP
 * addresses fall into two ranges, coefficients from 0 and constants from 0xE000, and the tests
 * probe the ends of both. Refused accesses are seen through a recording logger, which has to exist
 * before the calls it observes. The last test makes such calls with a mapper that maps nothing.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFDSPDriver.h"

#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vntest::cHeapMemoryMapper;
using vntest::cRecordingEventLogger;

class ZynqFDSPDriverTest : public ::testing::Test
{
protected:
    // A slot is one 64-bit word, so slots lie 8 bytes apart: slot 0x2FFE is read at the
    // coefficient base plus 0x17FF0.
    ULONGLONG Coefficient(eFPGAProcessors processor, ULONG slot) const
    {
        return mMapper.Read<ULONGLONG>(cZynqFDSPDriver::COEFF_BASES[processor] + slot * 8);
    }
    // The slot counts from the start of the constants block, not in DSP addresses: a word sent to
    // 0xE010 is found in slot 0x10.
    ULONGLONG Constant(eFPGAProcessors processor, ULONG slot) const
    {
        return mMapper.Read<ULONGLONG>(cZynqFDSPDriver::CONST_BASES[processor] + slot * 8);
    }

    cHeapMemoryMapper mMapper;
    // Must stay below mMapper: members are destroyed in reverse order, and the driver unmaps its
    // areas through the mapper when it goes.
    std::unique_ptr<cZynqFDSPDriver> mDriver = std::make_unique<cZynqFDSPDriver>(mMapper);
};

TEST_F(ZynqFDSPDriverTest, MapsFourAreasOfEachMappedProcessorAndUnmapsThemAll)
{
    struct sArea
    {
        ULONG address, length;
    };
    // In mapping order, a row lists the microcode, program, coefficient and, except for the mixer,
    // constants area. Lengths are in bytes: 0x18000 holds 0x3000 coefficient slots, 0x2000 holds
    // 0x400 constants.
    const std::vector<sArea> expected = {
        {0x801E0000, 0x1A0}, {0x801C0000, 0x2000}, {0x80180000, 0x10000},                        // mixer
        {0x80960000, 0x1A0}, {0x80940000, 0x1000}, {0x80900000, 0x18000}, {0x80970000, 0x2000},  // input
        {0x80660000, 0x1A0}, {0x80640000, 0x1000}, {0x80600000, 0},       {0x80670000, 0x2000},  // mix
        {0x803E0000, 0x1A0}, {0x803C0000, 0x1000}, {0x80380000, 0x4000},  {0x803F0000, 0x2000},  // monitor
        {0x80260000, 0x1A0}, {0x80240000, 0x1000}, {0x80200000, 0},       {0x80270000, 0x2000}}; // mix 2
    const auto maps = mMapper.Maps();
    ASSERT_EQ(maps.size(), expected.size());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        EXPECT_EQ(maps[i].mPhysicalAddress, expected[i].address) << i;
        EXPECT_EQ(maps[i].mLength, expected[i].length) << i;
    }
    // Destroys the driver while the mapper still lives, so that the unmapping can be inspected. Of
    // the 19 recorded maps 17 have a length, hence 17 unmaps.
    mDriver.reset();
    EXPECT_EQ(mMapper.LiveMappings(), 0u);
    EXPECT_EQ(mMapper.BadUnmaps(), 0);
    EXPECT_EQ(mMapper.Unmaps().size(), 17u); // the two empty coefficient areas were never mapped
}

// The address rises by one for each word and is checked word by word: from 0x2FFE the first two
// fit below the limit of 0x3000, and the other three give one report each without holding the
// first two back.
TEST_F(ZynqFDSPDriverTest, WritesCoefficientsBelowTheCountAndReportsWhatLiesBeyond)
{
    cRecordingEventLogger logger;
    const ULONG words[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    mDriver->SetDSPCommand(FDSP_INPUT_PROCESSOR, 0x2FFE, words, 5);
    EXPECT_EQ(Coefficient(FDSP_INPUT_PROCESSOR, 0x2FFE), 0x11u);
    EXPECT_EQ(Coefficient(FDSP_INPUT_PROCESSOR, 0x2FFF), 0x22u);
    const auto reports = logger.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].text.contains("Address = 0x3000, Data = 0x33, FPGAProcessor = 1"));
    EXPECT_TRUE(reports[1].text.contains("Address = 0x3001, Data = 0x44, FPGAProcessor = 1"));
    EXPECT_TRUE(reports[2].text.contains("Address = 0x3002, Data = 0x55, FPGAProcessor = 1"));
    EXPECT_EQ(mDriver->ReadDSP(FDSP_INPUT_PROCESSOR, 0x2FFF), 0x22u);
}

// The input processor's constants end with slot 0x3FF, so 0xE400 is the first address refused.
TEST_F(ZynqFDSPDriverTest, WritesConstantsAndStopsAtTheEndOfTheirBlock)
{
    const ULONG words[2] = {0xCAFEF00D, 0x12345678};
    mDriver->SetDSPCommand(FDSP_MONITOR_PROCESSOR, 0xE010, words, 2);
    EXPECT_EQ(Constant(FDSP_MONITOR_PROCESSOR, 0x10), 0xCAFEF00Du); // zero-extended
    EXPECT_EQ(Constant(FDSP_MONITOR_PROCESSOR, 0x11), 0x12345678u);
    EXPECT_EQ(mDriver->ReadDSP(FDSP_MONITOR_PROCESSOR, 0xE011), 0x12345678u);

    // Three words from the last but one constant: the third would land past the mapped block.
    cRecordingEventLogger logger;
    const ULONG three[3] = {7, 8, 9};
    mDriver->SetDSPCommand(FDSP_INPUT_PROCESSOR, 0xE3FE, three, 3);
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, 0x3FE), 7u);
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, 0x3FF), 8u);
    ASSERT_EQ(logger.Reports().size(), 1u);
    EXPECT_TRUE(logger.Contains("Address = 0xE400, Data = 0x9, FPGAProcessor = 1"));
}

TEST_F(ZynqFDSPDriverTest, AProcessorWithoutAConstantsBlockReportsConstantWrites)
{
    // The mixer has coefficients but no constants block: nothing there may be written.
    cRecordingEventLogger logger;
    const ULONG word = 5;
    mDriver->SetDSPCommand(FDSP_MIXER, 0xE000, &word, 1);
    EXPECT_TRUE(logger.Contains("Address = 0xE000, Data = 0x5, FPGAProcessor = 0"));
    EXPECT_EQ(mDriver->ReadDSP(FDSP_MIXER, 0xE000), 0u);
    // The mixer's 0x10000 bytes of coefficients make 0x2000 slots, so this is the last one that
    // can be written.
    mDriver->SetDSPCommand(FDSP_MIXER, 0x1FFF, &word, 1);
    EXPECT_EQ(Coefficient(FDSP_MIXER, 0x1FFF), 5u);
}

// One report is expected for the whole test, from the read at 0x3000: calls for a processor
// without areas, or with a number such as 12, return 0 or do nothing, and stay silent.
TEST_F(ZynqFDSPDriverTest, ReadsGiveZeroOutsideTheMemoriesAndForUnmappedProcessors)
{
    cRecordingEventLogger logger;
    EXPECT_EQ(mDriver->ReadDSP(FDSP_INPUT_PROCESSOR, 0x3000), 0u);
    EXPECT_TRUE(logger.Contains("Not a valid address"));
    EXPECT_EQ(mDriver->ReadDSP(FDSP_DYNAMICS_PROCESSOR, 0), 0u);
    EXPECT_EQ(mDriver->ReadDSP(eFPGAProcessors(12), 0), 0u);
    const ULONG word = 1;
    mDriver->SetDSPCommand(FDSP_DELAY_UNIT, 0, &word, 1);
    mDriver->SetDSPCommand(eFPGAProcessors(12), 0, &word, 1);
    EXPECT_EQ(logger.Reports().size(), 1u);
}

TEST_F(ZynqFDSPDriverTest, MeteringToggleAndMeterValuesUseTheConstantsBlock)
{
    mDriver->MeteringToggle(FDSP_INPUT_PROCESSOR);
    EXPECT_EQ(Constant(FDSP_INPUT_PROCESSOR, 0x300), 1u);
    // Plants a full 64-bit word; the meter value is its low 32 bits, so 0x11223344 must be
    // dropped.
    mMapper.Write<ULONGLONG>(cZynqFDSPDriver::CONST_BASES[FDSP_MONITOR_PROCESSOR] + 0x42 * 8, 0x1122334455667788ull);
    EXPECT_EQ(mDriver->GetMeterValue(FDSP_MONITOR_PROCESSOR, 0xE042), 0x55667788u);
    EXPECT_EQ(mDriver->GetMeterValue(FDSP_MIXER, 0xE042), 0u);

    // An address outside the block would read past the mapping.
    cRecordingEventLogger logger;
    EXPECT_EQ(mDriver->GetMeterValue(FDSP_MONITOR_PROCESSOR, 0x0042), 0u);
    EXPECT_TRUE(logger.Contains("Not a valid address"));
}

TEST_F(ZynqFDSPDriverTest, MicrocodeAndProgramsAreCopiedIntoTheirAreas)
{
    mDriver->WriteMixerMicroCode();
    const UBYTE mixer[5] = {0x03, 0x08, 0x09, 0x12, 0x07};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mMapper.Read<ULONGLONG>(0x801E0000 + ULONG(i) * 8), mixer[i]);
    EXPECT_EQ(mMapper.Read<ULONGLONG>(0x801E0000 + 5 * 8), 0u);

    mDriver->WriteAudioProcessorMicroCode(FDSP_MONITOR_PROCESSOR);
    for (int i = 0; i < cFDSPDriver::kAudioProcMicrocodeWords; ++i)
        EXPECT_EQ(mMapper.Read<ULONGLONG>(0x803E0000 + ULONG(i) * 8), cFDSPDriver::FDSP_AUDIO_PROC_MICROCODE[i]);

    // The words all differ and have high bits set, so a shifted copy or one cut to 32 bits would
    // show.
    std::vector<ULONGLONG> program(0x400);
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = 0xABCD000000000000ull + i;
    mDriver->LoadDSPProgramCode(FDSP_INPUT_PROCESSOR, program.data());
    EXPECT_EQ(mMapper.Read<ULONGLONG>(0x80940000), program[0]);
    // Last word of a 0x1000-byte program area, which takes 0x200 words; the mixer's 0x2000 bytes
    // take all 0x400 of the image.
    EXPECT_EQ(mMapper.Read<ULONGLONG>(0x80940000 + 0x1FF * 8), program[0x1FF]);
    mDriver->LoadDSPProgramCode(FDSP_MIXER, program.data());
    EXPECT_EQ(mMapper.Read<ULONGLONG>(0x801C0000 + 0x3FF * 8), program[0x3FF]);

    cRecordingEventLogger logger;
    // A processor without a program area is skipped silently, while a null image for a mapped one
    // is reported.
    mDriver->LoadDSPProgramCode(FDSP_DYNAMICS_PROCESSOR, program.data());
    EXPECT_TRUE(logger.Reports().empty());
    mDriver->LoadDSPProgramCode(FDSP_MONITOR_PROCESSOR, nullptr);
    EXPECT_TRUE(logger.Contains("No program image for FPGAProcessor = 6"));
    EXPECT_FALSE(mDriver->CheckDSPProgramCode(FDSP_INPUT_PROCESSOR, program.data()));
}

// With no memory mapped the driver must also stay quiet: 0x9000 lies beyond the input coefficients
// and the second mixer program is null, the kinds of call that are reported when areas are mapped,
// yet the log stays empty.
TEST(ZynqFDSPDriverOffline, WithTheNullMappingNothingIsWrittenAndReadsGiveZero)
{
    cRecordingEventLogger logger;
    cLinuxMemoryMapper mapper;
    cZynqFDSPDriver driver(mapper);
    const ULONG words[2] = {1, 2};
    const ULONGLONG program[0x400] = {};
    driver.SetDSPCommand(FDSP_INPUT_PROCESSOR, 0, words, 2);
    driver.SetDSPCommand(FDSP_INPUT_PROCESSOR, 0x9000, words, 2);
    driver.LoadDSPProgramCode(FDSP_MIXER, program);
    driver.LoadDSPProgramCode(FDSP_MIXER, nullptr);
    driver.WriteMixerMicroCode();
    driver.WriteAudioProcessorMicroCode(FDSP_INPUT_PROCESSOR);
    driver.MeteringToggle(FDSP_INPUT_PROCESSOR);
    driver.TickEvent();
    EXPECT_EQ(driver.ReadDSP(FDSP_INPUT_PROCESSOR, 0), 0u);
    EXPECT_EQ(driver.ReadDSP(FDSP_INPUT_PROCESSOR, 0xE300), 0u);
    EXPECT_EQ(driver.GetMeterValue(FDSP_INPUT_PROCESSOR, 0xE300), 0u);
    EXPECT_EQ(driver.GetPendingCommandCount(FDSP_INPUT_PROCESSOR), 0);
    EXPECT_TRUE(logger.Reports().empty());
}

} // namespace
