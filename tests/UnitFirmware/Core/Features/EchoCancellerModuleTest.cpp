// The expansion slot's probe and the echo-cancellation module's driver over a recording SPI
// master that plays the module: its SPI flash, its control port, the FPGAs' GPIO words and
// sensors. The driver's sequence is stepped by hand, with a clock the test moves.
#include "UnitFirmware/Core/Hardware/ExpansionModule.h"
#include "UnitFirmware/Core/Hardware/MelvanexModuleDriver.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <map>

namespace EchoCancellerModuleTest {
namespace {

using namespace vntest;
using tTransaction = cRecordingSPIMaster::sTransaction;

// Bytes 2 to 4 of a flash frame hold the address, highest byte first: 04 03 3F FF FF gives
// 0x3FFFFF. The frame must have at least five bytes.
ULONG AddressOf(const std::vector<UBYTE>& frame)
{
    return (ULONG(frame[2]) << 16) | (ULONG(frame[3]) << 8) | ULONG(frame[4]);
}

/// The module behind the slot: a flash (erased bytes read 0xFF), the run status and fan
/// tachometer, each FPGA's GPIO word and a sensor code. Writes reach the flash when Apply reads
/// the master's record after each step.
struct sModuleBench
{
    sModuleBench()
    {
        // The responder captures this, so a bench has to stay where it was built for as long as
        // its master is used.
        spi.SetResponder([this](const tTransaction& t) { return Reply(t); });
    }

    // Tells requests apart by length and leading bytes. The reply starts as an echo of what was
    // sent and just the answered bytes are replaced, so an unknown frame comes back unchanged. The
    // prefix byte of the GPIO and sensor frames is not looked at: both FPGAs answer with the same
    // gpio and sensorValue.
    std::vector<UBYTE> Reply(const tTransaction& t)
    {
        std::vector<UBYTE> reply = t.mSent;
        const std::vector<UBYTE>& s = t.mSent;
        if (s.size() >= 5 && s[0] == 0x04 && s[1] == 0x03) {
            // Data starts at byte 5, behind two command bytes and three address bytes; each
            // further byte read moves one address on.
            for (size_t i = 5; i < s.size(); ++i)
                reply[i] = Flash(AddressOf(s) + ULONG(i - 5));
        } else if (s.size() == 3 && s[0] == 0x04 && s[1] == 0x05) {
            // Each status read uses up one busy answer: with busyReads at 3, three reads return
            // 0x01 and the fourth returns 0x00.
            reply[2] = busyReads > 0 ? 0x01 : 0x00;
            if (busyReads > 0)
                --busyReads;
        } else if (s.size() == 3 && s[0] == 0x05) {
            reply[1] = runStatus;
            reply[2] = tachometer;
        } else if (s.size() == 15 && s[1] == 0x4C) {
            // Highest byte first: 0x12345678 puts 12 34 56 78 into bytes 10 to 13, and byte 14
            // keeps its echo.
            for (int i = 0; i < 4; ++i)
                reply[size_t(10 + i)] = UBYTE(gpio >> (24 - 8 * i));
        } else if (s.size() == 12 && s[1] == 0x44) {
            reply[10] = UBYTE(sensorValue >> 8);
            reply[11] = UBYTE(sensorValue);
        }
        return reply;
    }

    // The map holds programmed bytes alone; an address missing from it counts as erased, which is
    // why erasing simply removes entries.
    UBYTE Flash(ULONG address) const
    {
        const auto found = flash.find(address);
        return found == flash.end() ? UBYTE(0xFF) : found->second;
    }

    // Replays the frames recorded since the last call, with seen as the index of the next one. It
    // indexes the master's whole record, so clearing that record between steps would make later
    // writes go unnoticed. Frames that are not write-only, or do not start with 0x04, leave the
    // flash as it is.
    void Apply()
    {
        const std::vector<tTransaction> all = spi.Transactions();
        for (; seen < all.size(); ++seen) {
            const tTransaction& t = all[seen];
            const std::vector<UBYTE>& s = t.mSent;
            if (!t.mConfig.mWriteOnly || s.size() < 2 || s[0] != 0x04)
                continue;
            if (s[1] == 0x06)
                ++writeEnables;
            if (s[1] == 0x02) {
                for (size_t i = 5; i < s.size(); ++i) {
                    const ULONG address = AddressOf(s) + ULONG(i - 5);
                    // The corrupted byte is stored inverted, so it differs from the sent one
                    // whatever its value. The default of -1 matches no address. A write replaces
                    // the old byte outright, so a missing erase shows in the erases count and not
                    // in the contents.
                    flash[address] = long(address) == corruptAt ? UBYTE(~s[i]) : s[i];
                }
            } else if (s[1] == 0xD8 || s[1] == 0x20) {
                ++erases;
                const ULONG first = AddressOf(s);
                const ULONG size = s[1] == 0xD8 ? 0x10000 : 0x1000;
                // The address is rounded down to its block: 0x20 at 0x3FFFFF covers 0x3FF000 to
                // 0x3FFFFF, while 0xD8 there would start at 0x3F0000. Going on from the iterator
                // that erase returns keeps the loop valid while entries disappear.
                for (auto it = flash.begin(); it != flash.end();)
                    it = (it->first >= (first & ~(size - 1)) && it->first < (first & ~(size - 1)) + size)
                             ? flash.erase(it)
                             : std::next(it);
            }
        }
    }

    // Writes reach the flash after the driver's step, so they are visible to its reads from the
    // next step on.
    void Step(cMelvanexModuleDriver& driver)
    {
        driver.DoNextTransaction();
        Apply();
    }

    /// Steps until the state is reached or the step limit passes; true when reached.
    bool RunUntil(cMelvanexModuleDriver& driver, UBYTE state, int limit = 5000)
    {
        // The state is tested before each step: a driver already there is not stepped, and one
        // that arrives on the last permitted step still counts as reached.
        for (int i = 0; i < limit && driver.GetState() != state; ++i)
            Step(driver);
        return driver.GetState() == state;
    }

    cRecordingSPIMaster spi;
    std::map<ULONG, UBYTE> flash;
    size_t seen = 0;
    int busyReads = 0;
    long corruptAt = -1;
    int erases = 0;
    int writeEnables = 0;
    // The tests' boots succeed with this value; 0x00 plays a module that never boots.
    UBYTE runStatus = 0x83;
    UBYTE tachometer = 0x40;
    // The low three bits are the memory results, one per test and set when passed; the bits above
    // them carry the 0x17 the driver expects when communication works. Together they make 0xBF.
    ULONG gpio = (0x17u << 3) | 0x07;
    UWORD sensorValue = 2830 * 16; // 75.05 degrees Celsius
};

/// A driver over the bench with a clock the test moves and no real sleeps.
struct sDriverBench : sModuleBench
{
    sDriverBench()
    {
        // The driver reads now as seconds, while its sleeps arrive in milliseconds and are merely
        // added up, so a test can check the total without waiting.
        driver.SetTimeSources([this] { return now; }, [this](ULONG ms) { slept += ms; });
    }
    ULONG now = 1000;
    ULONG slept = 0;
    // Declared last and fed from the base's master: the driver is built after the master and the
    // clock fields, and destroyed before them.
    cMelvanexModuleDriver driver{&spi};
};

// A pattern in which neighbouring bytes differ: 3, 10, 17 and so on, wrapping at 256. A byte
// stored at the wrong neighbouring address therefore shows up in the comparison.
std::vector<UBYTE> Image(size_t size)
{
    std::vector<UBYTE> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = UBYTE(i * 7 + 3);
    return image;
}

class EchoCancellerModule : public BoardTest
{
};

// ---- The probe ----

struct sProbeCase
{
    nVDXUnitType::eVDXUnitType type;
    eExpansionModuleType module;
};

class ExpansionProbe : public ::testing::TestWithParam<sProbeCase>
{
};

TEST_P(ExpansionProbe, OneReceiveOnlyByteOnTheSlotThenTheTypeOfTheSize)
{
    cRecordingSPIMaster spi;
    // An arbitrary answer: the expected type depends on the unit type alone, as the run without a
    // master at the end confirms.
    spi.SetResponder([](const tTransaction&) { return std::vector<UBYTE>{0x5A}; });
    const cExpansionModule probe(&spi, GetParam().type);
    EXPECT_EQ(probe.GetStatus(), 0u);
    EXPECT_EQ(probe.GetModuleType(), GetParam().module) << "the reply is not used";
    const auto sent = spi.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mConfig.mChipSelect, SPI_CS_8);
    EXPECT_EQ(sent[0].mConfig.mClockFreq, 1000);
    EXPECT_TRUE(sent[0].mConfig.mReadOnly);
    EXPECT_FALSE(sent[0].mConfig.mWriteOnly);
    EXPECT_EQ(sent[0].mSent, std::vector<UBYTE>{0});
    // Without a master the type is the same.
    EXPECT_EQ(cExpansionModule(nullptr, GetParam().type).GetModuleType(), GetParam().module);
}

INSTANTIATE_TEST_SUITE_P(Types, ExpansionProbe,
                         ::testing::Values(sProbeCase{nVDXUnitType::VDX_L_ORVEL, EXPANSION_MODULE_AEC},
                                           sProbeCase{nVDXUnitType::VDX_M_PEMBLE, EXPANSION_MODULE_AEC},
                                           sProbeCase{nVDXUnitType::VDX_T_TAVISH, EXPANSION_MODULE_NONE},
                                           sProbeCase{nVDXUnitType::VDX_REAL_HW, EXPANSION_MODULE_AEC}));

// ---- The driver's parts ----

TEST_F(EchoCancellerModule, StartsIdleWithItsReadersAndSendsNothing)
{
    sModuleBench bench;
    cMelvanexModuleDriver driver(&bench.spi);
    EXPECT_EQ(driver.GetState(), cMelvanexModuleDriver::STATE_START);
    // The PWM byte is the percentage of 255, rounded down: 85 x 255 / 100 = 216.75 gives 216.
    EXPECT_EQ(driver.GetFanSpeedPercent(), 85);
    EXPECT_EQ(driver.GetFanPWM(), 216);
    driver.TickEvent();
    EXPECT_TRUE(bench.spi.Transactions().empty()) << "construction and the tick exchange nothing";
    EXPECT_EQ(driver.GetDeviceCoreTemperature(0), 0.0);
    for (int fpga = 0; fpga < 2; ++fpga) {
        ASSERT_NE(driver.GetSensorReader(fpga), nullptr);
        EXPECT_EQ(driver.GetSensorReader(fpga)->GetName(), "AEC FPGA " + std::to_string(fpga));
    }
    EXPECT_EQ(driver.GetSensorReader(2), nullptr);
    EXPECT_EQ(driver.GetDeviceCoreTemperature(2), 0.0);

    // A reader's 250th tick reads its FPGA (its number as prefix, address 64, long response):
    // the driver reports that temperature.
    for (int i = 0; i < 250; ++i)
        driver.GetSensorReader(1)->TickEvent();
    const auto sent = bench.spi.Transactions();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().mConfig.mChipSelect, SPI_CS_9);
    EXPECT_EQ(sent.back().mSent[0], 1);
    // 64 | 0x04 is 0x44, the byte by which the bench recognises a sensor read and answers with
    // sensorValue.
    EXPECT_EQ(sent.back().mSent[1], 64 | 0x04);
    EXPECT_NEAR(driver.GetDeviceCoreTemperature(1), 75.05, 0.01);
    EXPECT_EQ(driver.GetDeviceCoreTemperature(0), 0.0);
}

struct sFanCase
{
    UBYTE percent;
    UBYTE pwm;
    bool reported;
};

class ModuleFan : public ::testing::TestWithParam<sFanCase>
{
};

TEST_P(ModuleFan, APercentBecomesAPWMByte)
{
    const sFanCase& c = GetParam();
    cExpectErrorTraces minimum("Expansion module minimum fan speed is 30%", c.reported ? 1 : 0);
    // No master is needed, as the PWM byte is computed when the percentage is set and not when it
    // is sent.
    cMelvanexModuleDriver driver(nullptr);
    driver.SetFanSpeedPercent(c.percent);
    EXPECT_EQ(driver.GetFanPWM(), c.pwm);
    EXPECT_EQ(minimum.Seen(), c.reported ? 1 : 0);
}

// Below 30 the fan goes to full speed instead of being raised to 30, and the request is reported.
// From 30 on the result is rounded down (30 gives 76.5, so 76), and above 100 it is held at 255.
INSTANTIATE_TEST_SUITE_P(Table, ModuleFan,
                         ::testing::Values(sFanCase{20, 255, true}, sFanCase{0, 255, true}, sFanCase{29, 255, true},
                                           sFanCase{30, 76, false}, sFanCase{50, 127, false}, sFanCase{99, 252, false},
                                           sFanCase{100, 255, false}, sFanCase{200, 255, false}));

TEST_F(EchoCancellerModule, AGPIOReadIsFifteenBytesBehindThePrefix)
{
    sModuleBench bench;
    bench.gpio = 0x12345678;
    const UBYTE prefix = 1;
    cFPGASystemControl control(&bench.spi, SPI_CS_9, 2, 1, &prefix);
    EXPECT_EQ(control.ReadGPIO(), 0x12345678u);
    const auto sent = bench.spi.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<UBYTE> expected(15, 0);
    expected[0] = 1;
    expected[1] = 0x4C;
    EXPECT_EQ(sent[0].mSent, expected);
    EXPECT_EQ(sent[0].mConfig.mClockFreq, 2000);
    EXPECT_EQ(sent[0].mConfig.mChipSelect, SPI_CS_9);
    EXPECT_FALSE(sent[0].mConfig.mWriteOnly);
    // Without a master the read yields 0 instead of failing.
    EXPECT_EQ(cFPGASystemControl(nullptr, SPI_CS_9, 2, 1, &prefix).ReadGPIO(), 0u);
}

// ---- The sequence ----

// With an image the module's flash is erased, programmed, verified and stamped with the quick
// memory-test version; the module then boots and passes its memory tests.
TEST_F(EchoCancellerModule, ASequenceWithAnImageProgramsVerifiesAndRuns)
{
    sDriverBench bench;
    const std::vector<UBYTE> image = Image(600);
    bench.driver.SetFlashImage(image);
    // The first three status reads find the flash busy, so the driver has to poll before it can go
    // on.
    bench.busyReads = 3;
    bench.Step(bench.driver);
    auto sent = bench.spi.Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mSent, (std::vector<UBYTE>{0x05, 216, 0x01})) << "the boot transaction first";
    EXPECT_TRUE(sent[0].mConfig.mWriteOnly);
    EXPECT_EQ(sent[0].mConfig.mClockFreq, 3000);
    EXPECT_EQ(bench.driver.GetState(), cMelvanexModuleDriver::STATE_READ_VERSION);

    // The empty flash reads 0xFF where the version is kept, which is not 253, so the driver takes
    // the programming path.
    ASSERT_TRUE(bench.RunUntil(bench.driver, cMelvanexModuleDriver::STATE_RUNNING));
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(bench.Flash(ULONG(i)), image[i]) << i;
    EXPECT_EQ(bench.Flash(0x3FFFFF), 253);
    EXPECT_EQ(bench.erases, 2) << "the version sector and the one 64 KB block the image needs";
    EXPECT_TRUE(bench.driver.IsFPGAReady(0));
    EXPECT_TRUE(bench.driver.IsFPGAReady(1));
    EXPECT_EQ(bench.slept, 250u);
    EXPECT_TRUE(mLog.Contains("Melvane card all DDR tests passed."));

    // Running: the fan follows the hottest FPGA (75.05 degrees: 85 + 10 = 95 %).
    for (int fpga = 0; fpga < 2; ++fpga)
        for (int i = 0; i < 250; ++i)
            bench.driver.GetSensorReader(fpga)->TickEvent();
    bench.Step(bench.driver);
    EXPECT_NEAR(bench.driver.GetHighestCurrentCoreTemperatureCelcius(), 75.05, 0.01);
    EXPECT_EQ(bench.driver.GetFanSpeedPercent(), 95);
    EXPECT_EQ(bench.driver.GetFanPWM(), 242);
    // The earlier copy holds just the first frame; the record is fetched again to see the latest
    // one.
    sent = bench.spi.Transactions();
    EXPECT_EQ(sent.back().mSent, (std::vector<UBYTE>{0x05, 242, 0xFE}));
    EXPECT_FALSE(sent.back().mConfig.mWriteOnly);
    EXPECT_EQ(bench.driver.GetFanTachometer(), 0x40);

    // A stalled fan is reported once; its recovery is noted.
    {
        cExpectErrorTraces stalled("Melvane Expansion Module fan stalled", 1);
        // Two steps with the stalled reading must give one report: the driver reports the change,
        // not the condition.
        bench.tachometer = 0xFF;
        bench.Step(bench.driver);
        bench.Step(bench.driver);
        EXPECT_TRUE(bench.driver.IsFanStalled());
        EXPECT_EQ(stalled.Seen(), 1);
    }
    bench.tachometer = 0x30;
    bench.Step(bench.driver);
    EXPECT_FALSE(bench.driver.IsFanStalled());
    EXPECT_TRUE(mLog.Contains("Melvane Expansion Module fan no longer stalled"));
    // Hot FPGAs: reported, fan to its maximum.
    {
        cExpectErrorTraces hot("Melvane card core temperature 95.4 exceeds maximum!", 1);
        // The driver learns of the new value once the readers have read again, hence 250 more
        // ticks for each before the step.
        bench.sensorValue = UWORD(2995 * 16); // 95.36 degrees: 95 + 30 is past the maximum
        for (int fpga = 0; fpga < 2; ++fpga)
            for (int i = 0; i < 250; ++i)
                bench.driver.GetSensorReader(fpga)->TickEvent();
        bench.Step(bench.driver);
        EXPECT_EQ(bench.driver.GetFanSpeedPercent(), 100);
        EXPECT_EQ(bench.driver.GetFanPWM(), 255);
    }
}

// A module already holding the quick memory-test version is not erased or programmed.
TEST_F(EchoCancellerModule, AModuleWithTheTestVersionBootsWithoutProgramming)
{
    sDriverBench bench;
    bench.driver.SetFlashImage(Image(300));
    bench.flash[0x3FFFFF] = 253;
    // The first step sends the boot frame, the second reads the version; 253 leads straight to
    // STATE_RUN.
    bench.Step(bench.driver);
    bench.Step(bench.driver);
    EXPECT_EQ(bench.driver.GetState(), cMelvanexModuleDriver::STATE_RUN);
    ASSERT_TRUE(bench.RunUntil(bench.driver, cMelvanexModuleDriver::STATE_RUNNING, 20));
    EXPECT_EQ(bench.erases, 0);
    EXPECT_EQ(bench.writeEnables, 0);
}

// Without an image, erasing the flash would leave the module with nothing to boot: the sequence
// stops, reported, before anything is erased.
TEST_F(EchoCancellerModule, WithoutAnImageTheFlashIsLeftAlone)
{
    cExpectErrorTraces refused("flash image not available", 1);
    sDriverBench bench;
    // Any version but 253 calls for programming, so it is the missing image that stops the driver
    // here.
    bench.flash[0x3FFFFF] = 25;
    ASSERT_TRUE(bench.RunUntil(bench.driver, cMelvanexModuleDriver::STATE_STOPPED, 10));
    EXPECT_EQ(bench.erases, 0);
    EXPECT_EQ(bench.writeEnables, 0);
    EXPECT_EQ(bench.Flash(0x3FFFFF), 25);
    EXPECT_EQ(refused.Seen(), 1);
    const size_t count = bench.spi.Transactions().size();
    bench.Step(bench.driver);
    EXPECT_EQ(bench.spi.Transactions().size(), count) << "stopped: nothing more is sent";
}

// The version is written after a successful verify. A failed one leaves that byte erased, so the
// flash is never marked as holding the test version.
TEST_F(EchoCancellerModule, AVerifyFailureStopsTheSequence)
{
    cExpectErrorTraces verify("Expansion module program verify failed, address 0x000105, aborting", 1);
    cExpectErrorTraces failed("Expansion module programming operation failed", 1);
    sDriverBench bench;
    bench.driver.SetFlashImage(Image(600));
    // 0x105 is 261, inside the 600-byte image: byte 261 should be 0x26 and is stored as 0xD9.
    bench.corruptAt = 0x105;
    ASSERT_TRUE(bench.RunUntil(bench.driver, cMelvanexModuleDriver::STATE_STOPPED));
    EXPECT_EQ(bench.Flash(0x3FFFFF), 0xFF) << "no version written";
    EXPECT_EQ(verify.Seen(), 1);
    EXPECT_EQ(failed.Seen(), 1);
}

// Each time-out restarts the boot; the fifth gives up.
TEST_F(EchoCancellerModule, FiveBootTimeOutsStopTheModule)
{
    cExpectErrorTraces failed("Expansion module boot failed after 5 attempts", 1);
    sDriverBench bench;
    bench.flash[0x3FFFFF] = 253;
    bench.runStatus = 0x00; // never booted
    ASSERT_TRUE(bench.RunUntil(bench.driver, cMelvanexModuleDriver::STATE_WAIT_BOOT, 10));
    bench.Step(bench.driver);
    EXPECT_EQ(bench.driver.GetState(), cMelvanexModuleDriver::STATE_WAIT_BOOT);
    // The limit is strict: exactly 70 seconds still waits. The first pass of the loop below then
    // stands at 141 seconds; later passes count 71 from the restarted boot.
    bench.now += 70;
    bench.Step(bench.driver);
    EXPECT_EQ(bench.driver.GetState(), cMelvanexModuleDriver::STATE_WAIT_BOOT) << "70 seconds is not too long";
    for (int attempt = 1; attempt <= 4; ++attempt) {
        bench.now += 71;
        bench.Step(bench.driver);
        EXPECT_EQ(bench.driver.GetState(), cMelvanexModuleDriver::STATE_READ_VERSION) << attempt;
        // The step that notices the time-out also sends the boot frame again, so the state is
        // already STATE_READ_VERSION.
        EXPECT_EQ(bench.spi.Transactions().back().mSent, (std::vector<UBYTE>{0x05, 216, 0x01}));
        EXPECT_EQ(bench.driver.GetBootAttempts(), attempt);
        ASSERT_TRUE(bench.RunUntil(bench.driver, cMelvanexModuleDriver::STATE_WAIT_BOOT, 10));
    }
    bench.now += 71;
    bench.Step(bench.driver);
    EXPECT_EQ(bench.driver.GetState(), cMelvanexModuleDriver::STATE_STOPPED);
    // The first boot and four restarts; the fifth time-out starts no further one.
    EXPECT_EQ(bench.driver.GetTotalBoots(), 5u);
    EXPECT_EQ(failed.Seen(), 1);
}

struct sDDRCase
{
    ULONG gpio;
    const char* report; // null: all passed
};

class ModuleDDR : public ::testing::TestWithParam<sDDRCase>
{
protected:
    // This fixture does not derive from BoardTest, so it brings its own event logger.
    cRecordingEventLogger mLog;
};

TEST_P(ModuleDDR, TheMemoryChecksReportEachFailure)
{
    const sDDRCase& c = GetParam();
    // The text is a pattern: [01] matches either FPGA's number, and the brackets in the last case
    // are escaped. Both FPGAs return the same word, so a failure is reported twice. For the
    // passing case "never" merely fills the place, with no report expected.
    cExpectErrorTraces report(c.report ? c.report : "never", c.report ? 2 : 0);
    sDriverBench bench;
    bench.flash[0x3FFFFF] = 253;
    bench.gpio = c.gpio;
    // A failed memory check is reported but does not hold the module back: it still reaches
    // STATE_RUNNING.
    ASSERT_TRUE(bench.RunUntil(bench.driver, cMelvanexModuleDriver::STATE_RUNNING, 20));
    EXPECT_EQ(report.Seen(), c.report ? 2 : 0) << "one report for each FPGA";
    EXPECT_EQ(mLog.Contains("Melvane card all DDR tests passed."), c.report == nullptr);
}

// Each failing case spoils one thing: 6, 5 and 3 clear bit 0, 1 and 2 of the passing 7, and the
// last keeps all three bits but returns 0x11 in place of 0x17.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleDDR,
    ::testing::Values(sDDRCase{(0x17u << 3) | 7, nullptr},
                      sDDRCase{(0x17u << 3) | 6, "AEC FPGA [01] fabric DDR 0 calibration failed."},
                      sDDRCase{(0x17u << 3) | 5, "AEC FPGA [01] fabric DDR 1 calibration failed."},
                      sDDRCase{(0x17u << 3) | 3, "AEC FPGA [01] PS DDR test failed."},
                      sDDRCase{(0x11u << 3) | 7,
                               "AEC FPGA [01] SPI communication failed \\(expected 0x17. received 0x11\\)"}));

} // namespace

} // namespace EchoCancellerModuleTest
