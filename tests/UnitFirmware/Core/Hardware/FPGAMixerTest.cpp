/*
 * Checks how the mixer engine divides its mixes into blocks of six, lays out coefficient rows and
 * builds its program, using a recording driver in place of hardware. Constructing the engine
 * already sends microcode, clears the coefficient rows and loads the program, so the size tests
 * inspect that traffic directly, while the coefficient test clears the recording first. The
 * expected program is assembled separately from the word layout, so a change to the engine's
 * builder is not mirrored in the expectation.
 */
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"

#include "tests/support/unit/RecordingFDSPDriver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vntest;

namespace {

// The values follow from the channel count n, used for inputs and mixes alike. For 64: 64 / 6
// rounded up is 11 blocks, the mix-to-mix rows start at 11 x 64 = 704, the expander rows at 704 +
// 11 x 64 = 1408, and the program has 11 x 5 + 64 = 119 words.
struct sEngineCase
{
    int channels;
    int blocks;
    int mixToMixRowBase;
    int expanderRowBase;
    int programWords;
};

// GoogleTest finds this by argument-dependent lookup and prints it as the parameter in place of
// raw bytes.
void PrintTo(const sEngineCase& c, std::ostream* os)
{
    *os << c.channels << " channels";
}

/// The program as written out by hand from the word layout: per block a start word, the other
/// inputs, the mix-to-mix run, the expander returns, the end, then one output word per mix.
std::vector<ULONGLONG> ExpectedProgram(int n, int m)
{
    // Fields from the lowest bit: operation at 0, run at 3, source at 10, row at 22 and
    // accumulator at 34. The fields are not masked, so each argument must fit below the next
    // field.
    auto word = [](ULONGLONG run, ULONGLONG source, ULONGLONG row, ULONGLONG accumulator, ULONGLONG op) {
        return op | (run << 3) | (source << 10) | (row << 22) | (accumulator << 34);
    };
    const int blocks = (m + 5) / 6;
    std::vector<ULONGLONG> words;
    for (int j = 0; j < blocks; ++j) {
        words.push_back(word(0, 0, ULONGLONG(j * n), 0, 2));
        // A run is stored as its length minus one. The start word took input 0, so n - 1 inputs
        // remain and the field holds n - 2, which is 62 for 64 inputs.
        words.push_back(word(ULONGLONG(n - 2), 1, ULONGLONG(j * n + 1), 0, 1));
        words.push_back(word(ULONGLONG(m - 1), ULONGLONG(n), ULONGLONG(blocks * n + j * m), 0, 1));
        // Sources are numbered inputs, then mixes, then the 32 returns, so the returns start at n
        // + m; their rows lie behind the input and mix rows of all blocks.
        words.push_back(word(31, ULONGLONG(n + m), ULONGLONG(blocks * n + blocks * m + j * 32), 0, 1));
        words.push_back(word(0, 0, 0, 0, 3));
        // The last block may be partly filled: with 16 mixes, block 2 writes only mixes 12 to 15
        // and so gets four output words.
        for (int k = 0; k < 6 && 6 * j + k < m; ++k)
            words.push_back(word(0, ULONGLONG(6 * j + k), 0, ULONGLONG(k), 4));
    }
    return words;
}

} // namespace

class FPGAMixerSizes : public ::testing::TestWithParam<sEngineCase>
{
};

TEST_P(FPGAMixerSizes, BlocksRowsAndProgramForTheSize)
{
    const sEngineCase& c = GetParam();
    cRecordingFDSPDriver dsp;
    cFPGAMixer engine(&dsp, UBYTE(c.channels), UBYTE(c.channels));
    EXPECT_EQ(engine.GetNumberOfBlocks(), c.blocks);
    EXPECT_EQ(engine.GetNumberOfAssignedMixes(), c.channels);
    EXPECT_EQ(engine.GetMixToMixRowBase(), c.mixToMixRowBase);
    EXPECT_EQ(engine.GetExpanderReturnRowBase(), c.expanderRowBase);
    for (int mix = 0; mix < c.channels; ++mix) {
        EXPECT_EQ(engine.GetMixBlock(UBYTE(mix)), mix / 6);
        EXPECT_EQ(engine.GetMixPosition(UBYTE(mix)), mix % 6);
    }

    // Microcode first, then one six-word clear per row of every block, then the program.
    const std::vector<cRecordingFDSPDriver::sCall> calls = dsp.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().mKind, cRecordingFDSPDriver::eCall::WriteMixerMicroCode);
    EXPECT_EQ(calls.back().mKind, cRecordingFDSPDriver::eCall::LoadDSPProgramCode);
    const std::vector<cRecordingFDSPDriver::sCall> clears = dsp.Commands();
    // Each block has a row for every input, mix and return: 11 x (64 + 64 + 32) = 1760 rows for
    // the largest size.
    const int rows = c.blocks * (c.channels + c.channels + 32);
    ASSERT_EQ(int(clears.size()), rows);
    std::vector<int> seen(size_t(rows), 0);
    for (const auto& clear : clears) {
        EXPECT_EQ(clear.mWords, std::vector<ULONG>(6, 0u));
        // Rows are 8 addresses apart although only six words, one per mix of the block, are
        // cleared.
        ASSERT_EQ(clear.mAddress % 8, 0);
        ASSERT_LT(clear.mAddress / 8, rows);
        ++seen[size_t(clear.mAddress / 8)];
    }
    EXPECT_EQ(seen, std::vector<int>(size_t(rows), 1)) << "every row cleared once";

    const std::vector<ULONGLONG> expected = ExpectedProgram(c.channels, c.channels);
    ASSERT_EQ(engine.GetProgramLength(), c.programWords);
    ASSERT_EQ(expected.size(), size_t(c.programWords));
    const ULONGLONG* program = engine.GetProgram();
    // Runs over the full program capacity, so the tail beyond the built program must be zero as
    // well.
    for (int w = 0; w < cFPGAMixer::kProgramWords; ++w)
        EXPECT_EQ(program[w], w < c.programWords ? expected[size_t(w)] : 0u) << "word " << w;
}

INSTANTIATE_TEST_SUITE_P(Table, FPGAMixerSizes,
                         ::testing::Values(sEngineCase{64, 11, 704, 1408, 119}, sEngineCase{32, 6, 192, 384, 62},
                                           sEngineCase{16, 3, 48, 96, 31}));

TEST(FPGAMixer, CoefficientsGoToTheirAddressWithTheirIndex)
{
    cRecordingFDSPDriver dsp;
    cFPGAMixer engine(&dsp, 64, 64);
    dsp.Clear();
    // Mix 13 is block 2, position 1, so input 5 uses row 2 x 64 + 5 = 133 and address 133 x 8 + 1
    // = 1065. The value moves up four bits, and the low bits carry the send source: 0 here, 3 for
    // the mix-to-mix send below, where 0x10 becomes 0x103.
    engine.SetInputMixCoefficient(5, 13, 0x123456, INPUT_MIX_SEND_SOURCE_MIXER);
    engine.SetMixMixCoefficient(7, 13, 0x10, MIX_MIX_SEND_SOURCE_MIX_MIXER);
    engine.SetExpanderReturnMixCoefficient(31, 63, 0x20);
    // Nothing for a mix the engine does not have, an input beyond it or a return above 31.
    engine.SetInputMixCoefficient(5, 64, 1, INPUT_MIX_SEND_SOURCE_MIXER);
    engine.SetMixMixCoefficient(64, 1, 1, MIX_MIX_SEND_SOURCE_MIX_MIXER);
    engine.SetInputMixCoefficient(64, 1, 1, INPUT_MIX_SEND_SOURCE_MIXER);
    engine.SetExpanderReturnMixCoefficient(32, 1, 1);
    const std::vector<cRecordingFDSPDriver::sCall> expected{
        cRecordingFDSPDriver::Command(FDSP_MIXER, 1065, {0x1234560}),
        // Row 704 + 2 x 64 + 7 = 839, position 1.
        cRecordingFDSPDriver::Command(FDSP_MIXER, 839 * 8 + 1, {0x103}),
        // Row 1408 + 10 x 32 + 31 = 1759, position 3.
        cRecordingFDSPDriver::Command(FDSP_MIXER, 1759 * 8 + 3, {0x200}),
    };
    EXPECT_EQ(dsp.Commands(), expected);
}

TEST(FPGAMixer, FinishingAMixTypeStartsANewBlock)
{
    cRecordingFDSPDriver dsp;
    cFPGAMixer engine(&dsp, 16, 16);
    // Rebuilding an engine that is already configured must give 3 blocks again, not add to them;
    // mix 15 stays at position 15 % 6 = 3.
    engine.BuildFPGAMixConfig();
    EXPECT_EQ(engine.GetNumberOfBlocks(), 3);
    EXPECT_EQ(engine.GetMixPosition(15), 3);
    EXPECT_EQ(cFPGAMixer::BuildProgramWord(2, 3, 0, 5, 4, NOBBIN_OP_WRITE_OUTPUT),
              4u + 2u * 8u + 3u * 1024u + 5ull * (1ull << 22) + 4ull * (1ull << 34));
    // With fewer than five mixes the mix-to-mix terms are one word per mix.
    ULONGLONG words[8] = {};
    UWORD next = 0;
    UBYTE nextMix = 0;
    // next and nextMix are passed on by reference, so both advance by the three words written. In
    // block 1 the rows start at 3 x 16 + 16 = 64, and the sources at 16, after the inputs.
    EXPECT_EQ(engine.BuildMixToMixProgramCode(words, next, 1, 3, nextMix), 1);
    EXPECT_EQ(next, 3);
    EXPECT_EQ(nextMix, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(words[k],
                  cFPGAMixer::BuildProgramWord(0, UWORD(16 + k), 0, UWORD(48 + 16 + k), 0, NOBBIN_OP_MAC_RUN));
}
