/*
 * Maps the unit's GPIO idents to pins of the USB device and passes reads and writes to the USB
 * manager. The constructor puts the outputs in their starting states. Without a manager, inputs
 * read false and writes do nothing.
 */
#include "UnitFirmware/Core/Hardware/Orvel/USBHWGPIODriver.h"

#include "UnitFirmware/Core/Hardware/Orvel/USBManager.h"

#include "VNNet/Core/DebugTrace.h"

namespace {

// Marks an ident without a pin; no pin in the table has this value.
constexpr UBYTE kNoPin = 0xFF;

// Device pin per ident; idents 5 to 15 and 23 on have none on this unit.
const UBYTE kPins[NUMBER_OF_HW_GPIO_IDENTS] = {
    73,     17, 11, 56, 77, kNoPin, kNoPin, kNoPin, kNoPin, kNoPin, kNoPin, kNoPin, kNoPin, kNoPin, kNoPin,
    kNoPin, 27, 32, 88, 89, 90,     72,     76,     kNoPin, kNoPin, kNoPin, kNoPin, kNoPin, kNoPin};

} // namespace

cUSBHWGPIODriver::cUSBHWGPIODriver(cUSBManager* manager)
    : mManager(manager)
{
    // Addressed by pin number directly; the table gives the same pin to ident 1.
    if (mManager != nullptr)
        mManager->USBSetPortPin(17, false);
    SetGPOState(HW_GPIO_0, false);
    SetGPOState(HW_GPIO_2, true);
    SetGPOState(HW_GPIO_4, true);
    SetGPOState(HW_GPIO_3, true);
}

UBYTE cUSBHWGPIODriver::GetGPIOFromIdent(eHWGPIOIdents ident)
{
    const bool known = int(ident) >= 0 && int(ident) < NUMBER_OF_HW_GPIO_IDENTS;
    // The range test comes first so that an unknown ident never indexes the table. Ident 21, for
    // example, gives pin 72.
    if (!known || kPins[ident] == kNoPin) {
        DEBUG_ERR_TRACE("No GPIO with that Ident");
        return 0;
    }
    return kPins[ident];
}

bool cUSBHWGPIODriver::GetGPIState(eHWGPIOIdents ident)
{
    return mManager != nullptr && mManager->USBGetPortPin(GetGPIOFromIdent(ident));
}

void cUSBHWGPIODriver::SetGPOState(eHWGPIOIdents ident, bool on)
{
    if (mManager != nullptr)
        mManager->USBSetPortPin(GetGPIOFromIdent(ident), on);
}

bool cUSBHWGPIODriver::HasDevice() const
{
    return mManager != nullptr && mManager->GetFile() != nullptr;
}
