/*
 * Boots an expansion module over SPI, programs its flash when the stored version differs, checks
 * its memories and then regulates its fan. DoNextTransaction is the pump: each call runs at most
 * one state of Step, and mNextState holds where to go after a write enable or a flash wait.
 * Erasing, programming and verifying share mAddress, so each phase leaves it at zero for the next.
 * Until the module is running or stopped, a boot timer can restart the sequence. Boot and run
 * frames also carry the fan PWM, so a new fan speed travels with the next of them.
 */
#include "UnitFirmware/Core/Hardware/MelvanexModuleDriver.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr UBYTE kFlashPort = 0x04;
constexpr UBYTE kControlPort = 0x05;
constexpr UBYTE kBootCommand = 0x01;
constexpr UBYTE kRunCommand = 0xFE;
constexpr UBYTE kReadInstruction = 0x03;
constexpr UBYTE kWriteEnableInstruction = 0x06;
constexpr UBYTE kSectorEraseInstruction = 0x20;
constexpr UBYTE kBlockEraseInstruction = 0xD8;
constexpr UBYTE kReadStatusInstruction = 0x05;
constexpr UBYTE kProgramInstruction = 0x02;
constexpr UBYTE kAllBootedBit = 0x80;
constexpr UBYTE kResetAssertedBit = 0x40;
constexpr UBYTE kTachometerStalled = 0xFF;

// Stores the low 24 bits, high byte first: 0x012345 becomes 01, 23, 45.
void PutAddress(UBYTE* at, ULONG address)
{
    at[0] = UBYTE(address >> 16);
    at[1] = UBYTE(address >> 8);
    at[2] = UBYTE(address);
}

} // namespace

cFPGASystemControl::cFPGASystemControl(cSPIMasterBase* spi, eSPIChipSelect chipSelect, UBYTE address,
                                       UBYTE prefixLength, const UBYTE* prefix)
    : mSPI(spi)
    , mChipSelect(chipSelect)
    , mAddress(address)
    , mPrefixLength(UBYTE(std::min<int>(prefixLength, kMaxPrefixLength)))
{
    // The caller's prefix must hold at least the clamped length in bytes.
    if (prefix)
        std::memcpy(mPrefix, prefix, mPrefixLength);
}

ULONG cFPGASystemControl::ReadGPIO()
{
    if (!mSPI)
        return 0;
    // The answer replaces the frame in place. With a one-byte prefix the command is byte 1, the
    // transfer is 15 bytes long and the word comes back in bytes 10 to 13.
    UBYTE frame[kMaxPrefixLength + 14] = {};
    std::memcpy(frame, mPrefix, mPrefixLength);
    // The address takes the top three bits, so address 2 gives 0x4C.
    frame[mPrefixLength] = UBYTE((mAddress * 32) | 0x0C);
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kClockKHz;
    config.mChipSelect = mChipSelect;
    mSPI->SPITransaction(config, frame, ULONG(mPrefixLength + 14));
    const UBYTE* word = frame + mPrefixLength + 9;
    return (ULONG(word[0]) << 24) | (ULONG(word[1]) << 16) | (ULONG(word[2]) << 8) | ULONG(word[3]);
}

cMelvanexModuleDriver::cMelvanexModuleDriver(cSPIMasterBase* spi)
    : mSPI(spi)
    , mFPGAReady(new bool[NUMBER_OF_AEC_FPGAS]())
    , mSeconds([] {
        // A steady clock never steps back, so changes of the wall clock cannot upset the boot time
        // limit.
        return ULONG(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    })
    , mSleepMs([](ULONG ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{
    mConfig.mClockFreq = kClockKHz;
    mConfig.mChipSelect = SPI_CS_9;
    // Which prefix byte selects which FPGA is not known: both take the number of FPGAs less one.
    const UBYTE prefix = NUMBER_OF_AEC_FPGAS - 1;
    // Both lists are filled in FPGA order, because the getters and CheckMemoriesStep use the FPGA
    // number as the index.
    for (int fpga = 0; fpga < NUMBER_OF_AEC_FPGAS; ++fpga) {
        mSystemControls.push_back(
            std::make_unique<cFPGASystemControl>(spi, SPI_CS_9, kSystemControlAddress, UBYTE(1), &prefix));
        mSensorReaders.push_back(std::make_unique<cMixFPGASensorsDriver>(
            spi, SPI_CS_9, kSensorDeviceAddress, "AEC FPGA " + std::to_string(fpga),
            cMixFPGASensorsDriver::PRINT_CONTROL_QUIET, false, true, UBYTE(fpga), false, UBYTE(0)));
    }
    // The first boot limit counts from construction, not from the first DoNextTransaction.
    mBootStartTime = mSeconds();
}

cMelvanexModuleDriver::~cMelvanexModuleDriver()
{
    mSensorReaders.clear();
    mSystemControls.clear();
    mFPGAReady.reset();
}

cMixFPGASensorsDriver* cMelvanexModuleDriver::GetSensorReader(int fpga) const
{
    return fpga >= 0 && fpga < int(mSensorReaders.size()) ? mSensorReaders[size_t(fpga)].get() : nullptr;
}

cFPGASystemControl* cMelvanexModuleDriver::GetSystemControl(int fpga) const
{
    return fpga >= 0 && fpga < int(mSystemControls.size()) ? mSystemControls[size_t(fpga)].get() : nullptr;
}

// ReadVersionStep takes the image's end address from here, so the image has to be set before that
// state runs.
void cMelvanexModuleDriver::SetFlashImage(std::vector<UBYTE> image)
{
    mGivenImage = std::move(image);
}

void cMelvanexModuleDriver::SetTimeSources(std::function<ULONG()> seconds, std::function<void(ULONG)> sleepMs)
{
    mSeconds = std::move(seconds);
    mSleepMs = std::move(sleepMs);
    // A start time from the old clock cannot be compared with the new one. seconds must be
    // callable, as it is used at once; sleepMs may be empty.
    mBootStartTime = mSeconds();
}

UBYTE cMelvanexModuleDriver::PWMOfPercent(UBYTE percent)
{
    // Rounds down: 50 percent gives 12750 / 100 = 127. Without the limit, 101 percent would give
    // 257 and wrap to 1.
    return percent >= 100 ? UBYTE(255) : UBYTE(ULONG(percent) * 255 / 100);
}

void cMelvanexModuleDriver::SetFanSpeedPercent(UBYTE percent)
{
    // Too low a request drives the fan at full PWM, while mFanPercent keeps its former value.
    if (percent < MINIMUM_FAN_SPEED_PERCENT) {
        DEBUG_ERR_TRACE("Expansion module minimum fan speed is %d%%", int(MINIMUM_FAN_SPEED_PERCENT));
        mFanPWM = 255;
        return;
    }
    mFanPercent = percent;
    // Only stored here; a later boot or run frame carries it, and RunningStep works out its own
    // value before it sends.
    mFanPWM = PWMOfPercent(percent);
}

double cMelvanexModuleDriver::GetDeviceCoreTemperature(UBYTE fpga)
{
    const cMixFPGASensorsDriver* reader = GetSensorReader(fpga);
    return reader ? double(reader->GetTemperature()) : 0.0;
}

void cMelvanexModuleDriver::Exchange(UBYTE* frame, ULONG length, bool write)
{
    // The configuration is shared by all the module's frames, so the direction is set anew each
    // time. On a read the answer overwrites frame.
    mConfig.mWriteOnly = write;
    if (mSPI)
        mSPI->SPITransaction(mConfig, frame, length);
}

void cMelvanexModuleDriver::SendBoot()
{
    UBYTE frame[3] = {kControlPort, mFanPWM, kBootCommand};
    Exchange(frame, sizeof frame, true);
}

void cMelvanexModuleDriver::SendRun(bool read, UBYTE& status, UBYTE& tachometer)
{
    UBYTE frame[3] = {kControlPort, mFanPWM, kRunCommand};
    Exchange(frame, sizeof frame, !read);
    // Status and tachometer come back in the places of the PWM and the command, and mean something
    // only when read is true.
    status = frame[1];
    tachometer = frame[2];
}

// Needs a write enable before it and a flash wait after it; the states around the calls supply
// both. frameLength may be at most 5.
void cMelvanexModuleDriver::EraseBlock(UBYTE instruction, ULONG address, ULONG frameLength)
{
    UBYTE frame[5] = {kFlashPort, instruction, 0, 0, 0};
    PutAddress(frame + 2, address);
    Exchange(frame, frameLength, true);
}

void cMelvanexModuleDriver::DoNextTransaction()
{
    if (mState != STATE_RUNNING && mState != STATE_STOPPED) {
        const ULONG now = mSeconds();
        // The limit holds for each attempt. The subtraction is unsigned, so it stays right even if
        // the seconds counter wraps.
        if (now - mBootStartTime > DRAM_TEST_BOOT_TIME_LIMIT_SECONDS) {
            ++mBootAttempts;
            ++mTotalBoots;
            mBootStartTime = now;
            // The timeout that brings the count to the maximum stops the machine without sending
            // another boot.
            if (mBootAttempts >= MAX_BOOT_ATTEMPTS) {
                ++mBootErrors;
                DEBUG_ERR_TRACE("Expansion module boot failed after %d attempts", int(mBootAttempts));
                mState = STATE_STOPPED;
            } else {
                SendBoot();
                // The boot frame has just gone out, so STATE_START is skipped.
                mState = STATE_READ_VERSION;
            }
            return;
        }
    }
    Step();
}

void cMelvanexModuleDriver::Step()
{
    // One transaction a call, in the order of the states: boot, flash check and programming, run,
    // boot wait, memory checks, then running.
    switch (mState) {
    case STATE_START:
        SendBoot();
        mState = STATE_READ_VERSION;
        return;
    case STATE_READ_VERSION: ReadVersionStep(); return;
    // Serves erasing and programming alike; whoever enters this state must already have put the
    // operation to run in mNextState.
    case STATE_WRITE_ENABLE: {
        UBYTE frame[2] = {kFlashPort, kWriteEnableInstruction};
        Exchange(frame, sizeof frame, true);
        mState = mNextState;
        return;
    }
    // The version is erased first and written last, after a good verify, so an interrupted run
    // does not leave a matching version on a half-programmed flash.
    case STATE_ERASE_VERSION:
        EraseBlock(kSectorEraseInstruction, kVersionAddress, 5);
        mState = STATE_WAIT_FLASH;
        mNextState = STATE_ERASE_BLOCKS;
        mAddress = 0;
        return;
    case STATE_ERASE_BLOCKS:
        mState = STATE_WAIT_FLASH;
        if (!PastEnd()) {
            EraseBlock(kBlockEraseInstruction, mAddress, 5);
            mAddress += kBlockSize;
            mNextState = STATE_ERASE_BLOCKS;
        } else {
            // This last pass erases nothing but still goes through the wait, which adds the write
            // enable the first page needs.
            mNextState = STATE_PROGRAM;
            mAddress = 0;
        }
        return;
    case STATE_WAIT_FLASH: {
        UBYTE frame[3] = {kFlashPort, kReadStatusInstruction, 0x00};
        Exchange(frame, sizeof frame, false);
        // Bit 0 is the flash's busy flag. The state stays as it is, so each call polls once.
        if (frame[2] & 0x01)
            return;
        // Erasing and programming need the write enable again.
        const bool enable = mNextState == STATE_ERASE_BLOCKS || mNextState == STATE_PROGRAM;
        mState = enable ? UBYTE(STATE_WRITE_ENABLE) : mNextState;
        return;
    }
    case STATE_PROGRAM: ProgramStep(); return;
    case STATE_VERIFY: VerifyStep(); return;
    case STATE_WRITE_VERSION: {
        // Programs one byte at 0x3FFFFF, the address ReadVersionStep reads.
        UBYTE frame[6] = {kFlashPort, kProgramInstruction, 0x3F, 0xFF, 0xFF, mTargetFlashVersion};
        Exchange(frame, sizeof frame, true);
        mState = STATE_WAIT_FLASH;
        mNextState = STATE_RUN;
        return;
    }
    case STATE_RUN: {
        UBYTE status = 0;
        UBYTE tachometer = 0;
        SendRun(false, status, tachometer);
        mState = STATE_WAIT_BOOT;
        return;
    }
    case STATE_WAIT_BOOT: WaitBootStep(); return;
    case STATE_DDR_DELAY:
        // The default sleeper blocks the calling thread for the whole delay.
        if (mSleepMs)
            mSleepMs(DDR_CALIBRATION_DELAY_MS);
        mState = STATE_DDR_CHECK;
        return;
    case STATE_DDR_CHECK:
        // The result is only traced, so the fan control starts after a failed check too.
        CheckMemoriesStep();
        mState = STATE_RUNNING;
        return;
    case STATE_RUNNING: RunningStep(); return;
    case STATE_STOPPED:
    default: return;
    }
}

void cMelvanexModuleDriver::ReadVersionStep()
{
    UBYTE frame[6] = {kFlashPort, kReadInstruction, 0x3F, 0xFF, 0xFF, 0x00};
    Exchange(frame, sizeof frame, false);
    // Port, instruction and three address bytes come first, so the first data byte is frame[5].
    const UBYTE version = frame[5];
    DEBUG_DIAGNOSTIC_TRACE("Melvane card quick memory test mode enabled. AEC will not work.");
    mTargetFlashVersion = QUICK_MEMORY_TEST_FLASH_VERSION;
    if (version == QUICK_MEMORY_TEST_FLASH_VERSION) {
        mState = STATE_RUN;
        return;
    }
    // Erasing needs an image to program afterwards; without one the module keeps its flash.
    if (mGivenImage.empty()) {
        DEBUG_ERR_TRACE("Expansion module flash image not available, module left unprogrammed");
        mState = STATE_STOPPED;
        return;
    }
    mFlashImage = &mGivenImage;
    // The last address is inclusive: an image of 1000 bytes ends at 999 unless the limit is lower.
    // The empty check above keeps size - 1 from wrapping.
    mLastAddress = std::min<ULONG>(ULONG(mGivenImage.size() - 1), kQuickMemoryTestLastAddress);
    mState = STATE_WRITE_ENABLE;
    mNextState = STATE_ERASE_VERSION;
}

void cMelvanexModuleDriver::ProgramStep()
{
    mState = STATE_WAIT_FLASH;
    if (!PastEnd() && mFlashImage) {
        // The last page may be short. If a page is 256 bytes and the last address 999, the step at
        // 768 sends 232 bytes.
        const ULONG count = std::min<ULONG>(kPageSize, mLastAddress + 1 - mAddress);
        std::vector<UBYTE> frame(5 + count);
        frame[0] = kFlashPort;
        frame[1] = kProgramInstruction;
        PutAddress(frame.data() + 2, mAddress);
        std::memcpy(frame.data() + 5, mFlashImage->data() + mAddress, count);
        Exchange(frame.data(), ULONG(frame.size()), true);
        mAddress += count;
        // Coming back by way of the flash wait gives each page its own write enable.
        mNextState = STATE_PROGRAM;
    } else {
        mNextState = STATE_VERIFY;
        mAddress = 0;
        mVerifyFailed = false;
    }
}

void cMelvanexModuleDriver::VerifyStep()
{
    if (!PastEnd() && !mVerifyFailed && mFlashImage) {
        const ULONG count = std::min<ULONG>(kPageSize, mLastAddress + 1 - mAddress);
        // A full page is read each time, but only the count bytes that belong to the image are
        // compared.
        std::vector<UBYTE> frame(5 + kPageSize, 0);
        frame[0] = kFlashPort;
        frame[1] = kReadInstruction;
        PutAddress(frame.data() + 2, mAddress);
        Exchange(frame.data(), ULONG(frame.size()), false);
        for (ULONG i = 0; i < count; ++i) {
            if (frame[5 + i] != (*mFlashImage)[mAddress + i]) {
                DEBUG_ERR_TRACE("Expansion module program verify failed, address 0x%06x, aborting",
                                unsigned(mAddress + i));
                mVerifyFailed = true;
                break;
            }
        }
        // After a mismatch the machine does not stop here; the next call finds the flag set and
        // stops it.
        mAddress += count;
        return;
    }
    if (mVerifyFailed) {
        DEBUG_ERR_TRACE("Expansion module programming operation failed");
        mState = STATE_STOPPED;
        return;
    }
    // The version write follows no flash wait, so the write enable is requested directly.
    mState = STATE_WRITE_ENABLE;
    mNextState = STATE_WRITE_VERSION;
    mAddress = 0;
}

void cMelvanexModuleDriver::WaitBootStep()
{
    UBYTE status = 0;
    UBYTE tachometer = 0;
    // Each call repeats the run command as a read. Status 0x83 means FPGAs 0 and 1 are ready,
    // reset is not asserted and all have booted; until bit 7 is set, only the boot limit ends the
    // wait.
    SendRun(true, status, tachometer);
    for (int fpga = 0; fpga < NUMBER_OF_AEC_FPGAS; ++fpga)
        mFPGAReady[fpga] = (status >> fpga) & 0x01;
    const bool reset = (status & kResetAssertedBit) != 0;
    // Traced only when the bit goes from clear to set, not on each poll.
    if (reset && !mResetAsserted)
        DEBUG_ERR_TRACE("Expansion module on-board reset asserted");
    mResetAsserted = reset;
    if (status & kAllBootedBit)
        mState = STATE_DDR_DELAY;
}

void cMelvanexModuleDriver::CheckMemoriesStep()
{
    bool failed = false;
    for (int fpga = 0; fpga < NUMBER_OF_AEC_FPGAS; ++fpga) {
        const ULONG gpio = mSystemControls[size_t(fpga)]->ReadGPIO();
        // The pattern is bits 3 to 7 and the test results are bits 0 to 2: a low byte of 0xAF
        // gives pattern 0x15 with all three tests passed.
        const UBYTE pattern = UBYTE((gpio >> 3) & 0x1F);
        if (pattern != SPI_TEST_EXPECTED_BYTE) {
            DEBUG_ERR_TRACE("AEC FPGA %d SPI communication failed (expected 0x%02X. received 0x%02X)", fpga,
                            unsigned(SPI_TEST_EXPECTED_BYTE), unsigned(pattern));
            failed = true;
            // With a wrong pattern the word cannot be relied on, so its test bits are not judged.
            continue;
        }
        if (!(gpio & 0x01)) {
            DEBUG_ERR_TRACE("AEC FPGA %d fabric DDR 0 calibration failed.", fpga);
            failed = true;
        }
        if (!(gpio & 0x02)) {
            DEBUG_ERR_TRACE("AEC FPGA %d fabric DDR 1 calibration failed.", fpga);
            failed = true;
        }
        if (!(gpio & 0x04)) {
            DEBUG_ERR_TRACE("AEC FPGA %d PS DDR test failed.", fpga);
            failed = true;
        }
    }
    if (!failed)
        DEBUG_DIAGNOSTIC_TRACE("Melvane card all DDR tests passed.");
}

void cMelvanexModuleDriver::RunningStep()
{
    if (mSensorReaders.empty())
        return;
    double highest = 0.0;
    for (size_t fpga = 0; fpga < mSensorReaders.size(); ++fpga) {
        // One reader without a valid temperature ends the step before any frame is sent, so the
        // fan keeps the PWM last sent.
        if (!mSensorReaders[fpga]->IsTemperatureValid())
            return;
        const double temperature = double(mSensorReaders[fpga]->GetTemperature());
        highest = fpga == 0 ? temperature : std::max(highest, temperature);
    }
    mHighestCoreTemperature = highest;
    if (highest > MAXIMUM_CORE_TEMPERATURE_CELCIUS)
        DEBUG_ERR_TRACE("Melvane card core temperature %.1f exceeds maximum!", highest);
    // The correction is added to the last speed, so the fan holds its speed at the target
    // temperature. From 50 percent, 4 degrees too warm with a gain of 0.5 would give 52.
    const double wanted = double(mPreviousFanPercent) + (highest - TARGET_CORE_TEMPERATURE_CELCIUS) * FAN_CONTROL_KP;
    const int percent = std::clamp(int(wanted), int(MINIMUM_FAN_SPEED_PERCENT), 100);
    mFanPercent = UBYTE(percent);
    mPreviousFanPercent = mFanPercent;
    mFanPWM = PWMOfPercent(mFanPercent);
    UBYTE status = 0;
    UBYTE tachometer = 0;
    // One transaction both delivers the new PWM and fetches the tachometer.
    SendRun(true, status, tachometer);
    mFanTachometer = tachometer;
    // The flag limits the traces to the moments when the fan stalls or recovers.
    if (tachometer == kTachometerStalled) {
        if (!mFanStalled)
            DEBUG_ERR_TRACE("Melvane Expansion Module fan stalled");
        mFanStalled = true;
    } else if (mFanStalled) {
        DEBUG_NOTIF_TRACE("Melvane Expansion Module fan no longer stalled");
        mFanStalled = false;
    }
}
