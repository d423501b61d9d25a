/*
 * Loads and checks the two delay programs at construction, starts the SDRAM initialisation, then
 * turns each accepted delay length into a one-word command on the delay unit's ring.
 */
#include "UnitFirmware/Core/Hardware/FPGADelayUnit.h"

#include "UnitFirmware/Core/Hardware/FDSPDriver.h"
#include "VNNet/Core/DebugTrace.h"

const ULONGLONG* const cFPGADelayUnit::DELAY_UNIT_SEQUENCE = nullptr;
const ULONGLONG* const cFPGADelayUnit::DELAY_UNIT_INIT_SEQUENCE = nullptr;

cFPGADelayUnit::cFPGADelayUnit(cFDSPDriver* driver)
    : mDriver(driver)
{
    if (mDriver == nullptr)
        return;
    if (!LoadAndCheck()) {
        // passedOn is the number of the retry that passed, or 0 for none; a pass on the first
        // retry is not reported.
        int passedOn = 0;
        for (int retry = 1; retry <= kConfigurationRetries && passedOn == 0; ++retry)
            if (LoadAndCheck())
                passedOn = retry;
        if (passedOn == 0)
            DEBUG_ERR_TRACE("Delay control configuration failed");
        else if (passedOn > 1)
            DEBUG_ERR_TRACE("Delay control required %d configuration attempts", passedOn);
    }
    // The unit runs on after a failed check: the SDRAM is started in every case.
    StartSDRAMInitSequence();
}

cFPGADelayUnit::~cFPGADelayUnit() = default;

bool cFPGADelayUnit::LoadAndCheck()
{
    mDriver->LoadDSPProgramCode(FDSP_DELAY_UNIT, DELAY_UNIT_SEQUENCE);
    mDriver->LoadDSPProgramCode(FDSP_DELAY_UNIT_INIT_SEQUENCE, DELAY_UNIT_INIT_SEQUENCE);
    // Both checks run before the results are combined, so a failure of the first does not skip the
    // second.
    const bool sequence = mDriver->CheckDSPProgramCode(FDSP_DELAY_UNIT, DELAY_UNIT_SEQUENCE);
    const bool init = mDriver->CheckDSPProgramCode(FDSP_DELAY_UNIT_INIT_SEQUENCE, DELAY_UNIT_INIT_SEQUENCE);
    return sequence && init;
}

void cFPGADelayUnit::StartSDRAMInitSequence()
{
    if (mDriver == nullptr)
        return;
    const ULONG start = 0;
    mDriver->SetDSPCommand(FDSP_DELAY_UNIT, kSDRAMInitAddress, &start, 1);
}

bool cFPGADelayUnit::WriteDelayAmount(UWORD delayLine, ULONG samples)
{
    if (delayLine >= mChannelCount) {
        DEBUG_ERR_TRACE("ChannelNumber out of range");
        return false;
    }
    if (samples > kLargestAmount) {
        DEBUG_ERR_TRACE("Delay value too high");
        return false;
    }
    if (mDriver != nullptr)
        mDriver->SetDSPCommand(FDSP_DELAY_UNIT, GetChannelAddress(UBYTE(delayLine)), &samples, 1);
    // True means the line and amount were accepted; it is also returned without a driver.
    return true;
}
