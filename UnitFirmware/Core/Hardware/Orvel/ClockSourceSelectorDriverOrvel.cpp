/*
 * Drives the clock-source output lines directly and exchanges source and PLL messages with a USB
 * device. SetClkConfigByte sets the lines at once, while TickEvent sends a pending source message
 * or, at intervals, refreshes the lock lamp from the PLL state.
 */
#include "UnitFirmware/Core/Hardware/Orvel/ClockSourceSelectorDriverOrvel.h"

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"
#include "VNNet/Core/DebugTrace.h"

namespace {

constexpr UBYTE kClockSourceMessage = 0x10;
constexpr UBYTE kPLLQueryMessage = 0x0E;

} // namespace

cClockSourceSelectorDriverOrvel::cClockSourceSelectorDriverOrvel(std::FILE* device, cHWGPIODriverBase* gpio,
                                                                 cNonVolatileStorageManager& storage)
    : cClockSourceSelectorDriver(storage)
    , mDevice(device)
    , mGPIO(gpio)
{
}

cClockSourceSelectorDriverOrvel::~cClockSourceSelectorDriverOrvel()
{
    if (mGPIO)
        mGPIO->SetGPOState(HW_GPIO_17, false);
}

void cClockSourceSelectorDriverOrvel::SetClkConfigByte(eClockSource source)
{
    cClockSourceSelectorDriver::SetClkConfigByte(source);
    const eStageBoxSyncSource sync = GetStageBoxClockSourceFromeClockSource(source);
    const bool fromTether = sync == CLOCK_SOURCE_TETHER;
    // An unexpected value is only traced; the lines are still driven, as for a source other than
    // the tether.
    if (sync > CLOCK_SOURCE_TETHER)
        DEBUG_ERR_TRACE("Unhandled eStageBoxSyncSource");
    if (mGPIO) {
        mGPIO->SetGPOState(HW_GPIO_18, fromTether);
        mGPIO->SetGPOState(HW_GPIO_19, fromTether);
        mGPIO->SetGPOState(HW_GPIO_20, false);
    }
}

void cClockSourceSelectorDriverOrvel::TickEvent()
{
    // Returning here leaves the tick counter alone, so a pending update delays the next PLL query
    // by one tick.
    if (mUpdatePending) {
        mUpdatePending = false;
        // The second byte equals the frame's length: 4 here, 3 in the PLL query.
        const UBYTE frame[4] = {0x00, 0x04, kClockSourceMessage, UBYTE(mInternalClock ? 1 : 0)};
        USBSendDriverFrame(mDevice, frame, sizeof frame);
        return;
    }
    if (++mTickCount < kPLLQueryTicks)
        return;
    mTickCount = 0;
    // The internal clock lights the lamp without asking the PLL, and mPLLState keeps its earlier
    // value.
    if (mInternalClock) {
        if (mGPIO)
            mGPIO->SetGPOState(HW_GPIO_17, true);
        return;
    }
    mPLLQuerySent = true;
    GetPLLLockedMessage();
    ReadLockedState();
    // The lamp follows the stored state, so when no answer arrives it shows the last one received.
    if (mGPIO)
        mGPIO->SetGPOState(HW_GPIO_17, mPLLState == kPLLLocked);
}

void cClockSourceSelectorDriverOrvel::GetPLLLockedMessage()
{
    const UBYTE frame[3] = {0x00, 0x03, kPLLQueryMessage};
    USBSendDriverFrame(mDevice, frame, sizeof frame);
}

void cClockSourceSelectorDriverOrvel::ReadLockedState()
{
    if (mDevice == nullptr)
        return;
    UBYTE state = 0;
    if (USBReadReply(mDevice, &state, 1) == 1)
        SetPLLState(state);
}
