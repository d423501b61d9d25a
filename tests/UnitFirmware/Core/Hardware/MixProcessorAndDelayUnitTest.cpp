// The mix processor's address map and start-up words, the manager's one object behind both
// getters, and the delay memories of both unit families over recording fakes.
#include "UnitFirmware/Core/Hardware/CompressorParamAddressList.h"
#include "UnitFirmware/Core/Hardware/FPGADelayUnit.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"
#include "UnitFirmware/Core/Hardware/Orvel/FPGAMixProcOrvel.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFPGADelayUnit.h"

#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using vntest::cHeapMemoryMapper;
using vntest::cRecordingEventLogger;
using vntest::cRecordingFDSPDriver;
using tCall = cRecordingFDSPDriver::sCall;
using eCall = cRecordingFDSPDriver::eCall;

// Constants live from command 0xE000 upwards, one word each: index 0x101 is sent as 0xE101.
tCall Constant(UWORD index, ULONG value)
{
    return cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, UWORD(0xE000 + index), {value});
}

// ---- Address map ----

struct sAddressCase
{
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. It lets
    // getters of different names share one loop.
    UWORD (*get)(const cFPGAMixProc&, UBYTE);
    // Counted in words from the start of the channel's 256-word block.
    UWORD offset;
};

const sAddressCase kAddressCases[] = {
    {"external input trim", [](const cFPGAMixProc& p, UBYTE c) { return p.GetExternalInputTrimCoefficientAddress(c); },
     0},
    {"insert return", [](const cFPGAMixProc& p, UBYTE c) { return p.GetInsertReturnParameterAddress(c); }, 1},
    {"insert dry", [](const cFPGAMixProc& p, UBYTE c) { return p.GetInsertBypassParameterAddress(c); }, 2},
    {"PEQ base", [](const cFPGAMixProc& p, UBYTE c) { return p.GetPEQCoeffBase(c); }, 3},
    {"GEQ base", [](const cFPGAMixProc& p, UBYTE c) { return p.GetGEQCoeffBase(c); }, 43},
    {"GEQ dry", [](const cFPGAMixProc& p, UBYTE c) { return p.GetGEQDryBypassParamAddress(c); }, 183},
    {"GEQ wet", [](const cFPGAMixProc& p, UBYTE c) { return p.GetGEQWetBypassParamAddress(c); }, 184},
    {"compressor key filter", [](const cFPGAMixProc& p, UBYTE c) { return p.GetCompSideChainPEQAddress(c); }, 185},
    {"insert send", [](const cFPGAMixProc& p, UBYTE c) { return p.GetInsertSendParameterAddress(c); }, 212},
    {"limiter threshold", [](const cFPGAMixProc& p, UBYTE c) { return p.GetLimiterThresholdAddress(c); }, 214},
    {"limiter attack", [](const cFPGAMixProc& p, UBYTE c) { return p.GetLimiterKAttkAddress(c); }, 215},
    {"limiter release", [](const cFPGAMixProc& p, UBYTE c) { return p.GetLimiterKRelAddress(c); }, 216},
    {"limiter bypass", [](const cFPGAMixProc& p, UBYTE c) { return p.GetLimiterBypassCoefAddress(c); }, 217},
};

TEST(FPGAMixProcOrvel, EveryChannelsBlockStartsAt256TimesItsNumber)
{
    // Made without a driver: the address getters only calculate, and the constructor has to accept
    // null.
    cFPGAMixProcOrvel proc(nullptr);
    // Takes the first and last channel and two between. For channel 63 the block starts at 16128,
    // so its GEQ wet word is 16128 + 184 = 16312.
    for (const sAddressCase& c : kAddressCases)
        for (UBYTE channel : {0, 1, 17, 63})
            EXPECT_EQ(c.get(proc, channel), channel * 256 + c.offset) << c.name << " of channel " << int(channel);
    EXPECT_EQ(proc.GetGEQWetBypassParamAddress(63), 16312);
    EXPECT_EQ(proc.GetChannelBaseAddress(5), 1280);
    // Listen points and listen units follow each other without a gap, 22 to 25 and then 26 to 29,
    // and do not depend on a channel.
    EXPECT_EQ(proc.GetListenPointPtr(0), 22);
    EXPECT_EQ(proc.GetListenPointPtr(3), 25);
    EXPECT_EQ(proc.GetListenUnitPtr(0), 26);
    EXPECT_EQ(proc.GetListenUnitPtr(3), 29);
    EXPECT_EQ(proc.GetCompSCStereoFlag(), 0);
    EXPECT_EQ(proc.GetCompSCSelfKeyedFlag(), 1);

    // Unit 1 uses the same offsets as the compressor list below, moved by 256: 195 becomes 451.
    // They do not simply rise, since 457 and 458 come before 456.
    const sListenUnitAddresses* listen = proc.GetListenUnitAddresses(1);
    ASSERT_NE(listen, nullptr);
    const std::vector<UWORD> expected{451, 452, 453, 454, 455, 457, 458, 456, 459,
                                      460, 463, 462, 461, 465, 466, 467, 464};
    EXPECT_EQ(std::vector<UWORD>(std::begin(listen->mAddresses), std::end(listen->mAddresses)), expected);

    // The compressor's words of mix 2, in the list's order.
    const sCompressorParamAddressList* list = proc.GetCompressorParamAddressList(2);
    ASSERT_NE(list, nullptr);
    // Read out by member name, so two members swapped in the list would show even if the set of
    // addresses were right.
    const std::vector<UWORD> words{list->mHold,          list->mPeakHoldDecay,
                                   list->mDetector1,     list->mDetector2,
                                   list->mThreshold,     list->mKnee1,
                                   list->mKnee2,         list->mKnee3,
                                   list->mRatio,         list->mGainReductionLimit,
                                   list->mLinearRelease, list->mExponentialRelease,
                                   list->mAttack,        list->mMakeupGain,
                                   list->mWet,           list->mDry,
                                   list->mInGain};
    std::vector<UWORD> expectedWords;
    // Mix 2 starts at 512, so its first word is 512 + 195 = 707.
    for (UWORD offset : {195, 196, 197, 198, 199, 201, 202, 200, 203, 204, 207, 206, 205, 209, 210, 211, 208})
        expectedWords.push_back(UWORD(512 + offset));
    EXPECT_EQ(words, expectedWords);

    cRecordingEventLogger log;
    // 63 is the last channel. Beyond it both getters return null and report it, so a caller has to
    // check the pointer before using it.
    EXPECT_EQ(proc.GetCompressorParamAddressList(64), nullptr);
    EXPECT_EQ(proc.GetListenUnitAddresses(64), nullptr);
    EXPECT_EQ(log.Reports().size(), 2u);
}

// Microcode, program, then the constants in their order with the maths table between.
TEST(FPGAMixProcOrvel, StartUpWritesItsConstantsInOrder)
{
    cRecordingFDSPDriver driver;
    // The constructor does the whole start-up, so every call is already recorded when the expected
    // list is built.
    cFPGAMixProcOrvel proc(&driver);
    std::vector<tCall> expected{
        cRecordingFDSPDriver::Call(eCall::WriteAudioProcessorMicroCode, FDSP_MIX_PROCESSOR),
        cRecordingFDSPDriver::Call(eCall::LoadDSPProgramCode, FDSP_MIX_PROCESSOR, cFPGAMixProcOrvel::MIX_FDSP_CODE)};
    // Index 7 comes before 4, and 16 before the table; the order is part of what is compared.
    for (auto c : std::vector<std::pair<UWORD, ULONG>>{
             {0, 0x10000000}, {1, 0xF0000000}, {2, 0}, {7, 0x10}, {4, 0x4000000}, {16, 0x40000000}})
        expected.push_back(Constant(c.first, c.second));
    // The table fills indexes 0x100 to 0x11F, which are commands 0xE100 to 0xE11F. Its first entry
    // is 0, the logarithm of 1.
    for (int x = 0; x < 32; ++x) {
        // ln(2^x) scaled by 2^24, low nibble cleared.
        const auto value = ULONG(std::int64_t(std::trunc(std::log(std::pow(2.0, x)) * 0.0625 * 268435456.0)));
        // For x = 1 the scaled value is 0xB17218, and the cleared low nibble makes it 0xB17210,
        // the word checked again below.
        expected.push_back(Constant(UWORD(0x100 + x), value & 0xFFFFFFF0u));
    }
    for (auto c : std::vector<std::pair<UWORD, ULONG>>{{17, 0x100000},
                                                       {18, 0x100},
                                                       {3, 0x8000000},
                                                       {5, 0x2000000},
                                                       {6, 0x84A},
                                                       {8, 0xFFE4BDA8},
                                                       {9, 0x439AB40},
                                                       {10, 0xFD156540},
                                                       {11, 0xE0A540},
                                                       {12, 0xFFFEF40},
                                                       {13, 0xFFBB960},
                                                       {14, 0x7D3ED00},
                                                       {15, 0x2162860},
                                                       {215, 0x3AB169F},
                                                       {216, 0xDA6E}})
        expected.push_back(Constant(c.first, c.second));
    // Compares the complete list, so a missing, extra or moved write fails the test.
    EXPECT_EQ(driver.Calls(), expected);
    // Fixed numbers beside the calculated ones, so an error in the formula above cannot hide by
    // matching itself. Index 215 is 0xD7, hence command 0xE0D7.
    EXPECT_EQ(driver.Word(FDSP_MIX_PROCESSOR, 0xE101), 0xB17210u);
    EXPECT_EQ(driver.Word(FDSP_MIX_PROCESSOR, 0xE11F), 0x157CD0E0u);
    EXPECT_EQ(driver.Word(FDSP_MIX_PROCESSOR, 0xE0D7), 0x3AB169Fu);
}

// The whole shadowed word goes out, so setting one bit keeps the others.
TEST(FPGAMixProcOrvel, FlagMemoryWritesTheShadowedWord)
{
    cRecordingFDSPDriver driver;
    cFPGAMixProcOrvel proc(&driver);
    // Drops the start-up calls, leaving only the flag writes to compare.
    driver.Clear();
    // Each channel has one word at 0xE080 plus its number, so channel 5 is 0xE085 and 63 is
    // 0xE0BF. The bits build up from one call to the next: 0x2, then 0xA, then 0x8 once bit 1 is
    // cleared.
    proc.SetFlagMemory(5, 1, true);
    proc.SetFlagMemory(5, 3, true);
    proc.SetFlagMemory(5, 1, false);
    proc.SetFlagMemory(63, 31, true);
    EXPECT_EQ(driver.Calls(),
              (std::vector<tCall>{cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0xE085, {0x2}),
                                  cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0xE085, {0xA}),
                                  cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0xE085, {0x8}),
                                  cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0xE0BF, {0x80000000})}));
    // The shadow can be read back without asking the driver and must match the last word sent.
    EXPECT_EQ(proc.GetFlagWord(5), 0x8u);

    cRecordingEventLogger log;
    driver.Clear();
    // Channels run from 0 to 63 and bits from 0 to 31. The first value past each end is refused
    // with a report, and nothing is sent.
    proc.SetFlagMemory(64, 0, true);
    proc.SetFlagMemory(0, 32, true);
    EXPECT_TRUE(driver.Calls().empty());
    EXPECT_EQ(log.Reports().size(), 2u);

    // The direct-out coefficient lands in the mix's block with its low nibble cleared, and a
    // forced update reaches the driver.
    proc.SetMixDirectOutCoefficient(2, 0x1234567F);
    proc.ForceUpdate();
    // The address is the block of mix 2 plus offset 213, which makes 725; 0x1234567F goes out as
    // 0x12345670.
    EXPECT_EQ(driver.Calls(),
              (std::vector<tCall>{cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 512 + 213, {0x12345670}),
                                  cRecordingFDSPDriver::Call(eCall::ForceUpdate)}));
}

TEST(FPGAMixProcManager, BothGettersGiveTheOneProcessor)
{
    cRecordingFDSPDriver driver;
    cFPGAMixProcManager manager(&driver);
    ASSERT_NE(manager.GetFPGAMixProc1(), nullptr);
    // Both getters return the same pointer, so code that uses either one works on the same flag
    // words.
    EXPECT_EQ(manager.GetFPGAMixProc1(), manager.GetFPGAMixProc2());
    // The manager hands out the base type; the cast shows which processor class it actually made.
    EXPECT_NE(dynamic_cast<cFPGAMixProcOrvel*>(manager.GetFPGAMixProc1()), nullptr);
    EXPECT_EQ(manager.GetFPGAMixProc1()->GetProcessor(), FDSP_MIX_PROCESSOR);
}

// ---- The 64-channel unit's delay memory ----

/// A driver whose program checks pass only from the given load on (0: never).
class cCheckingDriver : public cRecordingFDSPDriver
{
public:
    // Sets how many rounds of loading fail before the checks begin to pass.
    explicit cCheckingDriver(int passFromLoad)
        : mPassFromLoad(passFromLoad)
    {
    }
    void LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) override
    {
        // Counts only the main program, not the init sequence loaded beside it, so one count
        // stands for one whole round.
        if (processor == FDSP_DELAY_UNIT)
            ++mLoads;
        cRecordingFDSPDriver::LoadDSPProgramCode(processor, program);
    }
    bool CheckDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) override
    {
        // Called for its record only. The answer comes from the load count, so both checks of a
        // round agree.
        cRecordingFDSPDriver::CheckDSPProgramCode(processor, program);
        return mPassFromLoad != 0 && mLoads >= mPassFromLoad;
    }
    int mLoads = 0;

private:
    int mPassFromLoad;
};

struct sRetryCase
{
    // With 3, the first two rounds fail and the third passes.
    int passFromLoad; // 0: never
    int loads;
    const char* report; // "" for none
};

class DelayUnitConfiguration : public ::testing::TestWithParam<sRetryCase>
{
};

TEST_P(DelayUnitConfiguration, RetriesAndAlwaysStartsTheSDRAM)
{
    const sRetryCase& c = GetParam();
    // Made before the unit, because the configuration runs in the unit's constructor and reports
    // from there.
    cRecordingEventLogger log;
    cCheckingDriver driver(c.passFromLoad);
    cFPGADelayUnit unit(&driver);
    EXPECT_EQ(driver.mLoads, c.loads);
    if (*c.report) {
        ASSERT_EQ(log.Reports().size(), 1u);
        EXPECT_TRUE(log.Contains(c.report)) << log.Reports().front().text.toStdString();
    } else {
        EXPECT_TRUE(log.Reports().empty());
    }
    // Each round loads both programs, then checks both; the SDRAM start word comes last.
    const std::vector<tCall> calls = driver.Calls();
    // Four calls a round and one start word at the end: five rounds give 21.
    ASSERT_EQ(calls.size(), size_t(4 * c.loads + 1));
    EXPECT_EQ(calls[0], cRecordingFDSPDriver::Call(eCall::LoadDSPProgramCode, FDSP_DELAY_UNIT));
    EXPECT_EQ(calls[1], cRecordingFDSPDriver::Call(eCall::LoadDSPProgramCode, FDSP_DELAY_UNIT_INIT_SEQUENCE));
    EXPECT_EQ(calls[2], cRecordingFDSPDriver::Call(eCall::CheckDSPProgramCode, FDSP_DELAY_UNIT));
    EXPECT_EQ(calls[3], cRecordingFDSPDriver::Call(eCall::CheckDSPProgramCode, FDSP_DELAY_UNIT_INIT_SEQUENCE));
    // Expected in the failing case too, so the SDRAM is started even when the programs were never
    // confirmed.
    EXPECT_EQ(calls.back(), cRecordingFDSPDriver::Command(FDSP_DELAY_UNIT, 0xE000, {0}));
}

// A single retry is not reported. From the third round on, the report gives the failed attempts,
// one less than the loads, and after five failed rounds the unit gives up.
INSTANTIATE_TEST_SUITE_P(Table, DelayUnitConfiguration,
                         ::testing::Values(sRetryCase{1, 1, ""}, sRetryCase{2, 2, ""},
                                           sRetryCase{3, 3, "Delay control required 2 configuration attempts"},
                                           sRetryCase{5, 5, "Delay control required 4 configuration attempts"},
                                           sRetryCase{0, 5, "Delay control configuration failed"}));

TEST(FPGADelayUnit, LinesGoToTheirGroupsAndRangesAreRefused)
{
    const std::pair<UBYTE, UWORD> addresses[] = {{0, 0},    {31, 31},  {32, 64},  {40, 72},  {63, 95},
                                                 {64, 128}, {70, 134}, {95, 159}, {96, 192}, {127, 223}};
    for (const auto& a : addresses)
        EXPECT_EQ(cFPGADelayUnit::GetChannelAddress(a.first), a.second) << int(a.first);

    cRecordingFDSPDriver driver;
    cFPGADelayUnit unit(&driver);
    driver.Clear();
    cRecordingEventLogger log;
    EXPECT_TRUE(unit.WriteDelayAmount(40, 1000));
    // The highest line and the longest delay, both still accepted; the two calls after it each go
    // one step too far.
    EXPECT_TRUE(unit.WriteDelayAmount(127, 0xFFFF));
    EXPECT_FALSE(unit.WriteDelayAmount(128, 5));
    EXPECT_FALSE(unit.WriteDelayAmount(3, 0x10000));
    // The refused calls must send nothing, so only the two accepted writes are recorded.
    EXPECT_EQ(driver.Calls(), (std::vector<tCall>{cRecordingFDSPDriver::Command(FDSP_DELAY_UNIT, 72, {1000}),
                                                  cRecordingFDSPDriver::Command(FDSP_DELAY_UNIT, 223, {0xFFFF})}));
    EXPECT_TRUE(log.Contains("ChannelNumber out of range"));
    EXPECT_TRUE(log.Contains("Delay value too high"));
    EXPECT_EQ(log.Reports().size(), 2u);
}

// ---- The 32/16-channel units' delay memory ----

TEST(ZynqFPGADelayUnit, SlotsForTheUnitsLinesOnlyAndOneSampleMore)
{
    cHeapMemoryMapper mapper;
    cRecordingEventLogger log;
    {
        // Lives in an inner scope so that its unmapping can be checked once it is gone.
        cZynqFPGADelayUnit unit(mapper);
        ASSERT_EQ(mapper.LiveMappings(), 1u);
        // Each slot is a 64-bit word, so slot n lies 8 * n bytes into the block.
        const auto slot = [&](int n) { return mapper.Read<ULONGLONG>(cZynqFPGADelayUnit::kDelayBlockBase + 8 * n); };
        const struct
        {
            UWORD line;
            ULONG samples;
            int slot; // -1: ignored
            ULONGLONG written;
        } cases[] = {{70, 0, 38, 1},           {0, 480, 0, 481}, {31, 0xFFFE, 31, 0xFFFF},
                     {64, 0xFFFF, 32, 0xFFFF}, {95, 7, 63, 8},   {40, 100, -1, 0},
                     {32, 1, -1, 0},           {96, 1, -1, 0},   {127, 1, -1, 0}};
        for (const auto& c : cases) {
            // The return value tells a caller whether the line has a slot, since nothing is logged
            // for one without.
            EXPECT_EQ(unit.WriteDelayAmount(c.line, c.samples), c.slot >= 0) << c.line;
            if (c.slot >= 0) {
                EXPECT_EQ(slot(c.slot), c.written) << c.line;
            }
        }
        // Nothing outside the slots was touched: the ignored lines wrote nowhere.
        int used = 0;
        for (int n = 0; n < cZynqFPGADelayUnit::kSlots; ++n)
            used += slot(n) != 0 ? 1 : 0;
        // Five cases have a slot, each a different one, and even a delay of 0 is written as 1, so
        // every slot in use counts as non-zero.
        EXPECT_EQ(used, 5);
    }
    EXPECT_EQ(mapper.LiveMappings(), 0u);
    EXPECT_EQ(mapper.BadUnmaps(), 0);
    EXPECT_TRUE(log.Reports().empty()) << "lines without a slot are ignored silently";

    // Without a mapping (an offline unit) nothing is written and nothing fails.
    cLinuxMemoryMapper none;
    cZynqFPGADelayUnit offline(none);
    EXPECT_FALSE(offline.WriteDelayAmount(0, 10));
}

} // namespace
