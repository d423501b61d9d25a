// Board health: the fan loop of "PWM Control" run by system ticks, the power-supply monitor's
// countdown and first answer, the status monitor's readings and its one warning, the FPGA sensor
// frames and conversions, and the clock-control block's registers.
#include "UnitFirmware/Core/Features/Playback/AudioPlayback.h"
#include "UnitFirmware/Core/Hardware/MixFPGASensorsDriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/PSUStatusMonitorDriverOrvel.h"
#include "UnitFirmware/Core/Hardware/PSUStatusMonitor.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/PWMControl.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"
#include "VNNet/Core/TickDemand.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <cmath>

namespace BoardHealthTest {
namespace {

using namespace vntest;

/// Delivers count system ticks (each a tick message through the router).
void SystemTicks(int count)
{
    for (int i = 0; i < count; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
}

UWORD Word(const std::vector<UBYTE>& payload)
{
    return payload.size() >= 2 ? UWORD((payload[0] << 8) | payload[1]) : 0xFFFF;
}

class FanControlTest : public BoardTest
{
protected:
    ULONG Register(ULONG offset) const { return mMapper.Read<ULONG>(cZynqClockControl::kRegisterBase + offset); }

    cHeapMemoryMapper mMapper;
    cZynqStatusMonitor mMonitor{mMapper};
    cZynqClockControl mClockControl{&mMonitor, mMapper};
};

// With every temperature 0 each step sees an error of 75: 205 - 60 = 145, then (the integral
// clamped at 100) 145 - 60.1 = 84, then the floor of 40, where it stays; one step per 200 ticks,
// each informed on both fans as speed x 256 and written to both registers.
TEST_F(FanControlTest, ZeroTemperaturesWalkTheFansDownToTheFloor)
{
    ASSERT_TRUE(mClockControl.IsMapped());
    EXPECT_EQ(Register(cZynqClockControl::kFan1), 0x8000u);
    cPWMControl& fans = *mClockControl.GetPWMControl();
    Subscribe(fans, PARAMETER_BASE);
    Subscribe(fans, PARAMETER_BASE + 1);

    const UBYTE expected[] = {145, 84, 40, 40};
    for (size_t step = 0; step < 4; ++step) {
        SystemTicks(199);
        EXPECT_EQ(Received(PARAMETER_BASE).size(), step) << "no step before the 200th tick";
        SystemTicks(1);
        ASSERT_EQ(Received(PARAMETER_BASE).size(), step + 1);
        EXPECT_EQ(Word(Received(PARAMETER_BASE).back()), expected[step] * 256) << step;
        EXPECT_EQ(Word(Received(PARAMETER_BASE + 1).back()), expected[step] * 256) << step;
        EXPECT_EQ(Register(cZynqClockControl::kFan1), ULONG(expected[step]) * 256);
        EXPECT_EQ(Register(cZynqClockControl::kFan2), ULONG(expected[step]) * 256);
    }
    EXPECT_DOUBLE_EQ(fans.GetIntegral(), 100.0);
}

TEST_F(FanControlTest, AWrittenSpeedSetsItsFanAndANewSubscriberHearsIt)
{
    cPWMControl& fans = *mClockControl.GetPWMControl();
    Send(fans, PARAMETER_BASE + 1, {0x64, 0x80});
    EXPECT_EQ(mClockControl.GetFan2Speed(), 0x64);
    EXPECT_EQ(mClockControl.GetFan1Speed(), cZynqClockControl::kInitialFanSpeed);
    EXPECT_EQ(Register(cZynqClockControl::kFan2), 0x6400u) << "the high byte, x 256";
    Subscribe(fans, PARAMETER_BASE + 1, true);
    ASSERT_FALSE(Received(PARAMETER_BASE + 1).empty());
    EXPECT_EQ(Word(Received(PARAMETER_BASE + 1).back()), 0x6400);
    Send(fans, PARAMETER_BASE, {0x01});
    EXPECT_TRUE(mLog.Contains("Short fan speed"));
    EXPECT_EQ(mClockControl.GetFan1Speed(), cZynqClockControl::kInitialFanSpeed);
}

// "PWM Control" keeps the system tick running (counted among the objects ticking always) only
// while fan control is on; with sensors it never settles, so it stays on the list.
TEST_F(FanControlTest, FanControlOffLeavesTheTickListAndOnReturnsToIt)
{
    cPWMControl& fans = *mClockControl.GetPWMControl();
    cTickDemand& demand = cTickDemand::Instance();
    const int withFans = demand.AlwaysTicking();
    ASSERT_TRUE(fans.IsTicking()) << "fan control starts on";
    Subscribe(fans, PARAMETER_BASE);
    struct sStep
    {
        bool enabled;
        int alwaysTicking;    // relative to the start
        size_t informedAfter; // speeds informed after 200 more ticks
    };
    const sStep steps[] = {{false, -1, 0}, {false, -1, 0}, {true, 0, 1}, {false, -1, 1}, {true, 0, 2}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        fans.SetPIDEnabled(steps[i].enabled);
        EXPECT_EQ(fans.IsTicking(), steps[i].enabled) << i;
        EXPECT_EQ(demand.AlwaysTicking(), withFans + steps[i].alwaysTicking) << i;
        SystemTicks(200);
        EXPECT_EQ(Received(PARAMETER_BASE).size(), steps[i].informedAfter) << i;
    }
    SystemTicks(3 * 200);
    EXPECT_TRUE(fans.IsTicking()) << "sensors may change: the loop never rests";
}

// Without sensors (nothing mapped, as offline) the temperatures stay 0: the law walks the fans to
// the floor as with sensors, and once a step changes nothing the object stops keeping the tick
// running; ticks that still come for others step it as before.
TEST_F(BoardTest, FanControlWithoutSensorsRestsOnceItsLawHasSettled)
{
    cLinuxMemoryMapper noHardware;
    cZynqStatusMonitor monitor(noHardware);
    cTickDemand& demand = cTickDemand::Instance();
    const int before = demand.AlwaysTicking();
    auto clockControl = std::make_unique<cZynqClockControl>(&monitor, noHardware);
    ASSERT_FALSE(clockControl->IsMapped());
    ASSERT_FALSE(monitor.HasSensors());
    cPWMControl& fans = *clockControl->GetPWMControl();
    EXPECT_EQ(demand.AlwaysTicking(), before + 1);
    Subscribe(fans, PARAMETER_BASE);

    const UBYTE expected[] = {145, 84, 40, 40, 40};
    const bool tickingAfter[] = {true, true, true, false, false};
    for (size_t step = 0; step < std::size(expected); ++step) {
        SystemTicks(200);
        ASSERT_EQ(Received(PARAMETER_BASE).size(), step + 1);
        EXPECT_EQ(Word(Received(PARAMETER_BASE).back()), expected[step] * 256) << step;
        EXPECT_EQ(clockControl->GetFan1Speed(), expected[step]) << step;
        EXPECT_EQ(fans.IsTicking(), tickingAfter[step]) << step;
        EXPECT_EQ(demand.AlwaysTicking(), before + (tickingAfter[step] ? 1 : 0)) << step;
    }
    fans.SetPIDEnabled(false);
    fans.SetPIDEnabled(true);
    EXPECT_FALSE(fans.IsTicking()) << "settled for good";
    EXPECT_EQ(demand.AlwaysTicking(), before);
    clockControl.reset();
    EXPECT_EQ(demand.AlwaysTicking(), before);
}

TEST(PWMRounding, TemperaturesRoundToATenthWithHalvesAwayFromZero)
{
    const std::pair<double, double> cases[] = {{74.95, 75.0}, {74.94, 74.9}, {-0.05, -0.1}, {90.0, 90.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(cPWMControl::RoundToTenth(c.first), c.second, 1e-9) << c.first;
}

// ---- Status monitor ----

class StatusMonitorTest : public BoardTest
{
protected:
    /// Puts a 12-bit code into word 0 (the temperature) and word 0x100 (the highest).
    void SetCodes(ULONGLONG code, ULONGLONG maxCode)
    {
        mMapper.Write<ULONGLONG>(cZynqStatusMonitor::kRegisterBase, code << 4);
        mMapper.Write<ULONGLONG>(cZynqStatusMonitor::kRegisterBase + 0x100, maxCode << 4);
    }
    /// The code whose temperature is celsius (rounded down).
    static ULONGLONG CodeOf(double celsius) { return ULONGLONG((celsius + 273.15) / 0.12304077); }

    cHeapMemoryMapper mMapper;
    cZynqStatusMonitor mMonitor{mMapper};
};

TEST_F(StatusMonitorTest, ReadsAtOnceThenEvery100TicksAndWarnsOnce)
{
    SetCodes(2500, 2600);
    mMonitor.TickEvent();
    EXPECT_NEAR(mMonitor.GetMainTemperature(), 34.45, 0.01) << "the first tick reads";
    EXPECT_NEAR(mMonitor.GetMainMaxTemperature(), 2600 * 0.12304077 - 273.15, 1e-6);

    // Exactly 90 degrees warns nobody; the reading after the next 100 ticks does.
    mMapper.Write<ULONGLONG>(cZynqStatusMonitor::kRegisterBase, ULONGLONG(2500) << 4);
    for (int i = 0; i < 99; ++i)
        mMonitor.TickEvent();
    SetCodes(CodeOf(95), CodeOf(95));
    EXPECT_NEAR(mMonitor.GetMainTemperature(), 34.45, 0.01) << "not read before the 100th tick";
    mMonitor.TickEvent();
    EXPECT_GT(mMonitor.GetMainTemperature(), 90.0);
    EXPECT_TRUE(mMonitor.IsOverTemperatureWarned());
    EXPECT_TRUE(mLog.Contains("Over-temperature warning! - Main"));
    const size_t reports = mLog.Reports().size();
    for (int i = 0; i < 300; ++i)
        mMonitor.TickEvent();
    EXPECT_EQ(mLog.Reports().size(), reports) << "the warning is given once per run";
}

struct sModule : cModuleTemperatureSource
{
    double GetDeviceCoreTemperature(UBYTE device) override { return device == 0 ? mFirst : 20.0; }
    double mFirst = 0;
};

TEST_F(StatusMonitorTest, AnExactly90DegreeReadingIsNoWarningButAHotModuleIs)
{
    sModule module;
    mMonitor.SetModuleTemperatureSource(&module);
    // 90.0 exactly is not "above 90"; the code below gives a value just under it.
    module.mFirst = 90.0;
    mMonitor.TickEvent();
    EXPECT_FALSE(mMonitor.IsOverTemperatureWarned());
    module.mFirst = 90.5;
    for (int i = 0; i < 100; ++i)
        mMonitor.TickEvent();
    EXPECT_DOUBLE_EQ(mMonitor.GetExpanderTemperature2(), 20.0);
    EXPECT_TRUE(mLog.Contains("Over-temperature warning! - Expander"));
    EXPECT_FALSE(mLog.Contains("Over-temperature warning! - Main"));
}

TEST_F(BoardTest, WithoutAMappingTheBoardReadsNothingAndTheFansStillRun)
{
    cLinuxMemoryMapper none;
    cZynqStatusMonitor monitor(none);
    cZynqClockControl clockControl(&monitor, none);
    monitor.TickEvent();
    EXPECT_EQ(monitor.GetMainTemperature(), 0.0);
    EXPECT_FALSE(clockControl.IsMapped());
    EXPECT_EQ(clockControl.GetPLLStatus(), 0);
    EXPECT_EQ(clockControl.GetAudioPBOffset(), 0u);
    EXPECT_TRUE(clockControl.GetFPGABuild().empty());
    clockControl.SetFan1Speed(77);
    EXPECT_EQ(clockControl.GetFan1Speed(), 77) << "the setter still stores";
    SystemTicks(200);
    EXPECT_EQ(clockControl.GetFan1Speed(), 145);
    EXPECT_EQ(clockControl.GetFan2Speed(), 145);
}

// ---- Clock-control block ----

TEST(ClockControlBuildStamp, TheFieldsAreFormattedAsStored)
{
    const std::pair<ULONG, const char*> cases[] = {
        {0xD32EDA40u, "FPGA-Build 26/06/2023 - 13:41"},
        {0x00000000u, "FPGA-Build 00/00/2000 - 00:00"},
        {0xFFFFFFFFu, "FPGA-Build 31/15/2063 - 31:63"}, // no validation
    };
    for (const auto& c : cases)
        EXPECT_EQ(cZynqClockControl::FormatBuildStamp(c.first), c.second);
}

TEST_F(BoardTest, TheClockControlWritesItsStartValuesAndItsSetters)
{
    cHeapMemoryMapper mapper;
    const auto reg = [&mapper](ULONG offset) { return mapper.Read<ULONG>(cZynqClockControl::kRegisterBase + offset); };
    {
        cZynqClockControl clockControl(nullptr, mapper);
        // The unit root makes the playback engine beside the clock control whose registers it drives.
        cAudioPlayback engine(&clockControl, nullptr, &mapper);
        EXPECT_EQ(reg(cZynqClockControl::kFan1), 0x8000u);
        EXPECT_EQ(reg(cZynqClockControl::kFan2), 0x8000u);
        EXPECT_EQ(reg(cZynqClockControl::kStartWord1), 0x20420200u);
        EXPECT_EQ(reg(cZynqClockControl::kStartWord2), 0x7FFFu);
        EXPECT_EQ(clockControl.GetScreenBrightness(), 0);
        EXPECT_EQ(clockControl.GetFan1Speed(), 128);
        EXPECT_EQ(reg(cZynqClockControl::kAudioPBEnable), 1u) << "the playback engine enables its output";
        clockControl.SetScreenBrightness(0x40);
        EXPECT_EQ(reg(cZynqClockControl::kScreenBrightness), 0x4000u);
        mapper.Write<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kAudioPBOffset, 1234);
        EXPECT_EQ(clockControl.GetAudioPBOffset(), 1234u);
        EXPECT_EQ(mapper.LiveMappings(), 2u) << "its block and the playback engine's";
    }
    EXPECT_EQ(mapper.LiveMappings(), 0u);
    EXPECT_EQ(mapper.BadUnmaps(), 0);
}

// ---- Power supplies ----

class PSUMonitorTest : public BoardTest
{
};

// A new subscriber gets the cached values at once; a change reaches it only at the 26th tick.
TEST_F(PSUMonitorTest, TheSmallerUnitsReportSupplyOneGoodAfterTheCountdown)
{
    cPSUStatusMonitorDriverPemble driver;
    cPSUStatusMonitor& monitor = *driver.GetMonitor();
    Subscribe(monitor, PARAMETER_BASE, true);
    Subscribe(monitor, PARAMETER_BASE + 1, true);
    EXPECT_EQ(Received(PARAMETER_BASE), std::vector<std::vector<UBYTE>>{{0}});
    EXPECT_EQ(Received(PARAMETER_BASE + 1), std::vector<std::vector<UBYTE>>{{0}});
    SystemTicks(25);
    EXPECT_EQ(Received(PARAMETER_BASE).size(), 1u);
    SystemTicks(1);
    EXPECT_EQ(Received(PARAMETER_BASE), (std::vector<std::vector<UBYTE>>{{0}, {1}}));
    EXPECT_EQ(Received(PARAMETER_BASE + 1).size(), 1u) << "the DC supply stays not good: no change";
    SystemTicks(100);
    EXPECT_EQ(Received(PARAMETER_BASE).size(), 2u);
}

TEST_F(PSUMonitorTest, TheLargeUnitReadsItsInputsEvery25UnitTicks)
{
    cRecordingGPIODriver gpio;
    cPSUStatusMonitorDriverOrvel driver(&gpio);
    gpio.SetInput(HW_GPIO_21, true);
    gpio.SetInput(HW_GPIO_22, true);
    for (int i = 0; i < 24; ++i)
        driver.TickEvent();
    EXPECT_FALSE(driver.IsPSU1Good());
    driver.TickEvent();
    EXPECT_TRUE(driver.IsPSU1Good());
    EXPECT_TRUE(driver.IsPSU2Good());

    // A written value is cached and passed on; short writes are refused.
    cRecordingNetObject other("Other Editor", 1);
    driver.GetMonitor()->AddObjectToInformList(0, other.GetHandle(), PARAMETER_BASE + 1, PARAMETER_BASE + 1, 0, 0,
                                               false);
    Send(*driver.GetMonitor(), PARAMETER_BASE + 1, {1});
    EXPECT_TRUE(driver.GetMonitor()->IsPSU2Good());
    EXPECT_EQ(other.CountReceived(PARAMETER_BASE + 1), 1);
    Send(*driver.GetMonitor(), PARAMETER_BASE, {});
    EXPECT_TRUE(mLog.Contains("Empty supply state"));
}

// The monitor ticks only while a look at its driver is due: it rests after its first look, a
// change its driver reads wakes it, and that change still reaches subscribers at the 26th tick.
TEST_F(PSUMonitorTest, TheMonitorRestsUntilItsDriverReadsAChange)
{
    cRecordingGPIODriver gpio;
    cPSUStatusMonitorDriverOrvel driver(&gpio);
    cPSUStatusMonitor& monitor = *driver.GetMonitor();
    Subscribe(monitor, PARAMETER_BASE, true);
    SystemTicks(26);
    EXPECT_FALSE(monitor.TakeTickDue()) << "first look done, nothing read since";

    // The same reading again is no change: still at rest.
    for (int i = 0; i < cPSUStatusMonitorDriverOrvel::kReadTicks; ++i)
        driver.TickEvent();
    EXPECT_FALSE(monitor.TakeTickDue());

    gpio.SetInput(HW_GPIO_21, true);
    for (int i = 0; i < cPSUStatusMonitorDriverOrvel::kReadTicks; ++i)
        driver.TickEvent();
    SystemTicks(25);
    EXPECT_EQ(Received(PARAMETER_BASE), std::vector<std::vector<UBYTE>>{{0}}) << "not before the 26th tick";
    SystemTicks(1);
    EXPECT_EQ(Received(PARAMETER_BASE), (std::vector<std::vector<UBYTE>>{{0}, {1}}));
    EXPECT_FALSE(monitor.TakeTickDue()) << "the change is out: at rest again";
}

// ---- FPGA sensors ----

struct sSensorFrameCase
{
    const char* label;
    bool shortResponse;
    bool usePrefix1;
    bool usePrefix2;
    std::vector<UBYTE> prefixes;
};

void PrintTo(const sSensorFrameCase& c, std::ostream* os)
{
    *os << c.label;
}

class SensorFrames : public ::testing::TestWithParam<sSensorFrameCase>
{
};

// All 12 rows are read at the 250th tick: an address frame and a read frame each, behind the
// prefixes; the value is the big-endian word at the response's place, divided by 16.
TEST_P(SensorFrames, RowsAreAddressedThenReadBehindThePrefixes)
{
    const sSensorFrameCase& c = GetParam();
    cRecordingSPIMaster spi;
    const size_t at = c.prefixes.size() + (c.shortResponse ? 5 : 9);
    spi.SetResponder([at](const cRecordingSPIMaster::sTransaction& t) {
        std::vector<UBYTE> reply(t.mLength, 0);
        if (!t.mConfig.mWriteOnly && t.mLength > at + 1) {
            reply[at] = UBYTE((2500 * 16) >> 8);
            reply[at + 1] = UBYTE((2500 * 16) & 0xFF);
        }
        return reply;
    });
    cMixFPGASensorsDriver sensors(&spi, SPI_CS_9, 0x40, "Module", cMixFPGASensorsDriver::PRINT_CONTROL_QUIET,
                                  c.shortResponse, c.usePrefix1, 0x07, c.usePrefix2, 0x09);
    for (int i = 0; i < 249; ++i)
        sensors.TickEvent();
    EXPECT_TRUE(spi.Transactions().empty());
    sensors.TickEvent();
    const std::vector<cRecordingSPIMaster::sTransaction> sent = spi.Transactions();
    ASSERT_EQ(sent.size(), 24u);
    for (int row = 0; row < cMixFPGASensorsDriver::kNumberOfSensors; ++row) {
        std::vector<UBYTE> address = c.prefixes;
        for (UBYTE b : {UBYTE(0x41), UBYTE(0), UBYTE(0), UBYTE(2), cMixFPGASensorsDriver::kSensors[row].mRegister})
            address.push_back(b);
        std::vector<UBYTE> read = c.prefixes;
        for (UBYTE b : {UBYTE(0x44), UBYTE(0), UBYTE(0), UBYTE(2)})
            read.push_back(b);
        read.resize(read.size() + 7, 0);
        EXPECT_EQ(sent[2 * row].mSent, address) << row;
        EXPECT_TRUE(sent[2 * row].mConfig.mWriteOnly);
        EXPECT_EQ(sent[2 * row + 1].mSent, read) << row;
        EXPECT_FALSE(sent[2 * row + 1].mConfig.mWriteOnly);
        EXPECT_EQ(sent[2 * row + 1].mConfig.mChipSelect, SPI_CS_9);
        EXPECT_EQ(sent[2 * row + 1].mConfig.mClockFreq, 1000);
    }
    EXPECT_TRUE(sensors.IsTemperatureValid());
    EXPECT_NEAR(sensors.GetTemperature(), 34.45f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Table, SensorFrames,
                         ::testing::Values(sSensorFrameCase{"ShortNoPrefix", true, false, false, {}},
                                           sSensorFrameCase{"LongPrefix1", false, true, false, {0x07}},
                                           sSensorFrameCase{"LongBothPrefixes", false, true, true, {0x07, 0x09}},
                                           sSensorFrameCase{"ShortPrefix2", true, false, true, {0x09}}),
                         [](const ::testing::TestParamInfo<sSensorFrameCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(SensorConversion, CodesConvertByTheMonitorsTransferFunctions)
{
    EXPECT_NEAR(cMixFPGASensorsDriver::ConvertRawSensorValue(2500, cMixFPGASensorsDriver::SENSOR_TEMPERATURE), 34.45f,
                0.01f);
    EXPECT_NEAR(cMixFPGASensorsDriver::ConvertRawSensorValue(1365, cMixFPGASensorsDriver::SENSOR_VOLTAGE), 1.00f,
                0.005f);
    EXPECT_EQ(cMixFPGASensorsDriver::ConvertRawSensorValue(1365, cMixFPGASensorsDriver::eSensorType(7)), 0.0f);
}

TEST_F(BoardTest, OnlyPrintControl4ReportsTheCoreTemperature)
{
    cRecordingSPIMaster spi;
    cMixFPGASensorsDriver quiet(&spi, SPI_CS_10, 0xE0, "Kintex", cMixFPGASensorsDriver::PRINT_CONTROL_QUIET, true,
                                false, 0, false, 0);
    cMixFPGASensorsDriver loud(&spi, SPI_CS_10, 0xE0, "Loud", cMixFPGASensorsDriver::PRINT_CONTROL_ALL, true, false, 0,
                               false, 0);
    quiet.ReadSensorValue(0);
    loud.ReadSensorValue(3);
    EXPECT_FALSE(mLog.Contains("Kintex"));
    EXPECT_FALSE(mLog.Contains("Loud")) << "only row 0 is reported";
    loud.ReadSensorValue(0);
    EXPECT_TRUE(mLog.Contains("Loud Core Temperature (C) -273"));
}

} // namespace

} // namespace BoardHealthTest
