/*
 * Connects two input and two output lines to switch and LED objects. Inputs travel from the
 * hardware through GetSwitchState to ReadSwitch; outputs travel from WriteLed through SetGPOState
 * to the hardware. One subclass exchanges whole bytes at each tick, using the shared input and
 * output bytes, while the other reads and writes pins directly. Subclasses create the objects at
 * the end of their constructors and destroy them in their own destructors, because those objects
 * call back into the subclass's overrides.
 */
#include "UnitFirmware/Core/Features/SoftControls/GPIODriver.h"

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIOManager.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstdio>
#include <string>

namespace {

std::string LineName(const char* format, int number)
{
    char name[16];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

} // namespace

// ---- The line objects ----

cGPIOSwitchDriver::cGPIOSwitchDriver(const char* name, cGPIODriver& driver, UBYTE input)
    : cSwitchBaseDriver(name, true)
    , mDriver(driver)
    , mInput(input)
{
    // Reaches the driver's virtual GetSwitchState while the driver is still being constructed, so
    // the subclass must have its hardware members ready by then.
    mValue = ReadSwitch();
}

cGPIOSwitchDriver::~cGPIOSwitchDriver() = default;

UBYTE cGPIOSwitchDriver::ReadSwitch()
{
    return mDriver.GetSwitchState(mInput) ? 1 : 0;
}

void cGPIOSwitchDriver::WriteSwitch(UBYTE value)
{
    // An input is read, never driven: the value is only kept.
    mValue = value;
}

cGPODriver::cGPODriver(const char* name, cGPIODriver& driver, UBYTE output)
    : cLEDBaseDriver(name)
    , mDriver(driver)
    , mOutput(output)
{
}

cGPODriver::~cGPODriver() = default;

void cGPODriver::WriteLed(UBYTE state)
{
    mDriver.SetGPOState(mOutput, state != 0);
}

// ---- The driver ----

cGPIODriver::cGPIODriver() = default;

cGPIODriver::~cGPIODriver()
{
    // Finds nothing left when a subclass destructor has already done this; resetting empty
    // pointers is harmless.
    DestroyNetObjects();
}

void cGPIODriver::CreateNetObjects(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration)
{
    for (int line = 0; line < kLines; ++line) {
        mInputs[line] = std::make_unique<cGPIOSwitchDriver>(LineName(cGPIOManager::kInputNameFormat, line + 1).c_str(),
                                                            *this, UBYTE(line));
        cSwitchObject* object = mInputs[line]->GetSwitchObject();
        if (object && !InputsChangeUnannounced())
            object->TickOnlyWhenAsked();
    }
    for (int line = 0; line < kLines; ++line)
        mOutputs[line] = std::make_unique<cGPODriver>(LineName(cGPIOManager::kOutputNameFormat, line + 1).c_str(),
                                                      *this, UBYTE(line));
    mManager = MakeNetObject<cGPIOManager>(cGPIOManager::kName, storage, configuration);
}

void cGPIODriver::DestroyNetObjects()
{
    mManager.reset();
    for (auto& input : mInputs)
        input.reset();
    for (auto& output : mOutputs)
        output.reset();
}

void cGPIODriver::SetInputByte(UBYTE byte)
{
    // XOR leaves a 1 for each bit that differs: 0xFF followed by 0xFE gives 0x01, so only input 0
    // is asked to tick. Bits above the two lines are stored but wake nothing.
    const UBYTE changed = UBYTE(byte ^ mInputByte);
    mInputByte = byte;
    // The inputs may still be null here, since a subclass can store a first byte before it creates
    // its objects.
    for (int line = 0; line < kLines; ++line)
        if ((changed & (1u << line)) != 0 && mInputs[line])
            if (cSwitchObject* object = mInputs[line]->GetSwitchObject())
                object->RequestOwnTick();
}

bool cGPIODriver::GetSwitchState(UBYTE input)
{
    // Active low: 0xFE means input 0 is active and input 1 is not. The bound keeps the shift
    // inside the byte.
    return input < 8 && (mInputByte & (1u << input)) == 0;
}

void cGPIODriver::SetGPOState(UBYTE output, bool on)
{
    if (output >= 8)
        return;
    if (on)
        mOutputByte = UBYTE(mOutputByte | (1u << output));
    else
        mOutputByte = UBYTE(mOutputByte & ~(1u << output));
}

void cGPIODriver::NewMixerConfiguration()
{
    if (mManager)
        mManager->NewMixerConfiguration();
}

void cGPIODriver::SetSceneFilters(const bool* switches, const bool* leds)
{
    if (mManager)
        mManager->SetSceneFilters(switches, leds);
}

// ---- 64 channels ----

cOrvelGPIODriver::cOrvelGPIODriver(cHWGPIODriverBase* hardware, cSPIMasterBase* spi,
                                   cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration)
    : mHardware(hardware)
    , mSPI(spi)
{
    mConfig.mClockFreq = 1000;
    mConfig.mWriteOnly = false;
    mConfig.mDeferredRead = false;
    mConfig.mChipSelect = SPI_CS_12;
    // Must come before CreateNetObjects: the input byte starts at 0, which reads as active, and
    // the switch objects take their first value as they are constructed.
    SetGPOGetGPI();
    if (mHardware)
        mHardware->SetGPOState(eHWGPIOIdents(kResetLine), false);
    CreateNetObjects(storage, configuration);
}

cOrvelGPIODriver::~cOrvelGPIODriver()
{
    DestroyNetObjects();
}

void cOrvelGPIODriver::TickEvent()
{
    SetGPOGetGPI();
}

void cOrvelGPIODriver::SetGPOGetGPI()
{
    if (!mSPI || !mSPI->HasDevice()) {
        // No expander answers: the master hands back the byte it sent, which would read as
        // active inputs. Without hardware the inputs are inactive.
        SetInputByte(0xFF);
        return;
    }
    // The exchange overwrites its buffer with the byte received, so a copy is sent and mOutputByte
    // keeps the output states for the next tick.
    UBYTE byte = mOutputByte;
    mSPI->SPITransaction(mConfig, &byte, 1);
    SetInputByte(byte);
}

// ---- 32 and 16 channels ----

cExtGPIODriver::cExtGPIODriver(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration,
                               cHWGPIODriverBase& hardware)
    : mHardware(hardware)
{
    CreateNetObjects(storage, configuration);
}

cExtGPIODriver::~cExtGPIODriver()
{
    DestroyNetObjects();
}

bool cExtGPIODriver::GetSwitchState(UBYTE input)
{
    if (input >= kLines) {
        DEBUG_ERR_TRACE("Unhandled GPI Id");
        return false;
    }
    // Unmapped lines read low, which the inverted sense would take as pressed.
    if (!mHardware.HasDevice())
        return false;
    // The pin is low when the input is active, hence the negation.
    return !mHardware.GetGPIState(input == 0 ? HW_GPIO_8 : HW_GPIO_9);
}

bool cExtGPIODriver::InputsChangeUnannounced() const
{
    return mHardware.HasDevice();
}

void cExtGPIODriver::SetGPOState(UBYTE output, bool on)
{
    if (output >= kLines) {
        DEBUG_ERR_TRACE("Unhandled GPOId");
        return;
    }
    // Drives the pin at once; mOutputByte plays no part in this subclass.
    mHardware.SetGPOState(output == 0 ? HW_GPIO_10 : HW_GPIO_11, on);
}
