#pragma once

#include "UnitFirmware/Core/Hardware/MixFPGASensorsDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

#include <functional>
#include <memory>
#include <vector>

/// A module FPGA's system-control port: reads its GPIO word over SPI behind a prefix that selects
/// the FPGA. Owned by the module driver; unit thread.
class cFPGASystemControl
{
public:
    static constexpr int kMaxPrefixLength = 4;
    static constexpr UWORD kClockKHz = 2000;

    cFPGASystemControl(cSPIMasterBase* spi, eSPIChipSelect chipSelect, UBYTE address, UBYTE prefixLength,
                       const UBYTE* prefix);

    /// The prefix, (address x 32) | 0x0C and 13 zero bytes; the big-endian word at prefix
    /// length + 9 to + 12 of the reply (0 without a master).
    ULONG ReadGPIO();

private:
    cSPIMasterBase* mSPI;
    eSPIChipSelect mChipSelect;
    UBYTE mAddress;
    UBYTE mPrefixLength;
    UBYTE mPrefix[kMaxPrefixLength] = {};
};

/// The echo-cancellation module in the expansion slot: its two FPGAs' system controls and sensor
/// readers, and the module's boot, flash-programming, memory-check and fan sequence as one
/// transaction per DoNextTransaction. Nothing steps the sequence in this program and TickEvent
/// does nothing; the status monitor reads the FPGAs' core temperatures. The module's boot image is
/// not carried: without one given by SetFlashImage the sequence stops before it would erase the
/// module's flash. Owned by the unit root; unit thread.
class cMelvanexModuleDriver : public cModuleTemperatureSource
{
public:
    static constexpr UBYTE CURRENT_FLASH_VERSION = 25;
    static constexpr UBYTE MAX_BOOT_ATTEMPTS = 5;
    static constexpr double TARGET_CORE_TEMPERATURE_CELCIUS = 65.0;
    static constexpr double MAXIMUM_CORE_TEMPERATURE_CELCIUS = 90.0;
    static constexpr UBYTE INITIAL_FAN_SPEED_PERCENT = 85;
    static constexpr UBYTE MINIMUM_FAN_SPEED_PERCENT = 30;
    static constexpr int NUMBER_OF_AEC_FPGAS = 2;
    static constexpr UBYTE THERMAL_STRESS_FLASH_VERSION = 254;
    static constexpr UBYTE QUICK_MEMORY_TEST_FLASH_VERSION = 253;
    static constexpr UWORD TICK_INTERLEAVE = 250;
    static constexpr ULONG BOOT_TIME_LIMIT_SECONDS = 100;
    static constexpr ULONG REBOOT_TEST_BOOT_TIME_LIMIT_SECONDS = 15;
    static constexpr ULONG DRAM_TEST_BOOT_TIME_LIMIT_SECONDS = 70;
    static constexpr ULONG DDR_CALIBRATION_DELAY_MS = 250;
    static constexpr UBYTE SPI_TEST_EXPECTED_BYTE = 0x17;
    static constexpr double FAN_CONTROL_KP = 1.0;
    static constexpr UWORD kClockKHz = 3000;
    static constexpr UBYTE kSensorDeviceAddress = 64;
    static constexpr UBYTE kSystemControlAddress = 2;
    // The module's boot images (not carried: their contents are the module maker's).
    static constexpr ULONG kFlashImageSize = 2674192;
    static constexpr ULONG kThermalStressFlashImageSize = 1368608;
    static constexpr ULONG kQuickMemoryTestFlashImageSize = 1212540;
    static constexpr ULONG kQuickMemoryTestLastAddress = 0x12807B;
    static constexpr ULONG kVersionAddress = 0x3FFFFF;
    static constexpr ULONG kBlockSize = 0x10000;
    static constexpr ULONG kPageSize = 256;

    enum eState : UBYTE
    {
        STATE_READ_VERSION = 0,
        STATE_WRITE_ENABLE = 1,
        STATE_ERASE_VERSION = 2,
        STATE_ERASE_BLOCKS = 3,
        STATE_WAIT_FLASH = 4,
        STATE_PROGRAM = 5,
        STATE_VERIFY = 6,
        STATE_WRITE_VERSION = 7,
        STATE_RUN = 8,
        STATE_START = 9,
        STATE_WAIT_BOOT = 10,
        STATE_DDR_DELAY = 11,
        STATE_DDR_CHECK = 13,
        STATE_RUNNING = 14,
        STATE_STOPPED = 15,
    };

    explicit cMelvanexModuleDriver(cSPIMasterBase* spi);
    ~cMelvanexModuleDriver() override;
    cMelvanexModuleDriver(const cMelvanexModuleDriver&) = delete;
    cMelvanexModuleDriver& operator=(const cMelvanexModuleDriver&) = delete;

    /// Does nothing: nothing runs the module here.
    void TickEvent() { }
    /// One step of the module's sequence.
    void DoNextTransaction();
    void SetFanSpeedPercent(UBYTE percent);
    /// That FPGA's sensor temperature; 0 for another number.
    double GetDeviceCoreTemperature(UBYTE fpga) override;
    double GetHighestCurrentCoreTemperatureCelcius() const { return mHighestCoreTemperature; }

    /// The image the sequence programs (the quick-memory-test image); none leaves the flash alone.
    void SetFlashImage(std::vector<UBYTE> image);
    /// Clock (seconds) and sleep (milliseconds) of the sequence; the system's by default.
    void SetTimeSources(std::function<ULONG()> seconds, std::function<void(ULONG)> sleepMs);

    UBYTE GetState() const { return mState; }
    UBYTE GetNextState() const { return mNextState; }
    UBYTE GetFanSpeedPercent() const { return mFanPercent; }
    UBYTE GetFanPWM() const { return mFanPWM; }
    UBYTE GetFanTachometer() const { return mFanTachometer; }
    bool IsFanStalled() const { return mFanStalled; }
    bool IsFPGAReady(int fpga) const { return fpga >= 0 && fpga < NUMBER_OF_AEC_FPGAS && mFPGAReady[fpga]; }
    UBYTE GetBootAttempts() const { return mBootAttempts; }
    ULONG GetTotalBoots() const { return mTotalBoots; }
    cMixFPGASensorsDriver* GetSensorReader(int fpga) const;
    cFPGASystemControl* GetSystemControl(int fpga) const;

private:
    void Exchange(UBYTE* frame, ULONG length, bool write);
    void SendBoot();
    /// The run transaction: reply byte 1 (ready flags) and 2 (tachometer).
    void SendRun(bool read, UBYTE& status, UBYTE& tachometer);
    void EraseBlock(UBYTE instruction, ULONG address, ULONG frameLength);
    void Step();
    // The steps of Step that take more than a transaction's few lines.
    void ReadVersionStep();
    void ProgramStep();
    void VerifyStep();
    void WaitBootStep();
    /// Reports each AEC FPGA's SPI pattern and memory calibrations.
    void CheckMemoriesStep();
    void RunningStep();
    bool PastEnd() const { return mAddress > mLastAddress; }
    static UBYTE PWMOfPercent(UBYTE percent);

    cSPIMasterBase* mSPI;
    cSPIMasterBase::sSPIConfig mConfig;
    UBYTE mState = STATE_START;
    UBYTE mNextState = STATE_READ_VERSION;
    std::vector<std::unique_ptr<cFPGASystemControl>> mSystemControls;
    std::vector<std::unique_ptr<cMixFPGASensorsDriver>> mSensorReaders;
    std::unique_ptr<bool[]> mFPGAReady;
    UBYTE mFanPercent = INITIAL_FAN_SPEED_PERCENT;
    UBYTE mPreviousFanPercent = INITIAL_FAN_SPEED_PERCENT;
    UBYTE mFanPWM = 216;
    UBYTE mFanTachometer = 0;
    bool mFanStalled = false;
    bool mResetAsserted = false;
    UBYTE mBootAttempts = 0;
    UBYTE mBootErrors = 0;
    ULONG mTotalBoots = 0;
    ULONG mBootStartTime = 0;
    std::vector<UBYTE> mGivenImage;
    const std::vector<UBYTE>* mFlashImage = nullptr;
    ULONG mLastAddress = 0;
    UBYTE mTargetFlashVersion = 0;
    ULONG mAddress = 0;
    bool mVerifyFailed = false;
    double mHighestCoreTemperature = 0.0;
    std::function<ULONG()> mSeconds;
    std::function<void(ULONG)> mSleepMs;
};
