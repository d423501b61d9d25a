/*
 * Maps the GPIO register page and translates line idents into a bank and bit mask. The static
 * functions work on whatever register pointer the caller passes, whereas the ident overloads leave
 * the hardware alone. In the code here the mapping itself is used for HasDevice and for unmapping.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqPSGPIODriver.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

#include "VNNet/Core/DebugTrace.h"

namespace {

struct sLine
{
    UBYTE mBank;
    UBYTE mBit;
};

// Bank 0 is a real bank, so the absence of a line needs a bank number of its own.
constexpr sLine kNoLine{cZynqPSGPIODriver::kNoBank, 0};

// Indexed by ident value, so the order matters. Idents 16 to 22 have no line.
const sLine kLines[NUMBER_OF_HW_GPIO_IDENTS] = {{1, 5},  {1, 6},  {2, 13}, {2, 10}, {2, 11}, {2, 9},  {2, 28}, {1, 7},
                                                {0, 30}, {0, 31}, {1, 0},  {1, 1},  {0, 22}, {0, 23}, {2, 30}, {2, 8},
                                                kNoLine, kNoLine, kNoLine, kNoLine, kNoLine, kNoLine, kNoLine, {2, 0},
                                                {2, 1},  {2, 2},  {2, 3},  {2, 4},  {2, 5}};

} // namespace

cZynqPSGPIODriver::cZynqPSGPIODriver(cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    mMappedLength = mMapper.GetPageSize();
    mMapping = mMapper.MapMemory(kRegisterBase, mMappedLength);
    mRegisters = mMapper.Locate<volatile ULONG>(mMapping, kRegisterBase);
    // A virtual call in a constructor runs this class's version, never an override from a derived
    // class.
    SetupGPODefaultStates();
}

cZynqPSGPIODriver::~cZynqPSGPIODriver()
{
    if (mMapping != nullptr)
        mMapper.UnMapMemory(mMapping, kRegisterBase, mMappedLength);
}

// Checks the range before indexing the table. Ident value 2 is bank 2, bit 13, giving mask 0x2000.
// The shift is unsigned because bit 31 occurs in the table.
ULONG cZynqPSGPIODriver::GetGPIOMaskFromIdent(eHWGPIOIdents ident, UBYTE& bank)
{
    const bool known = int(ident) >= 0 && int(ident) < NUMBER_OF_HW_GPIO_IDENTS;
    if (!known || kLines[ident].mBank == kNoBank) {
        DEBUG_ERR_TRACE("No GPO with that Ident");
        bank = kNoBank;
        return 0;
    }
    bank = kLines[ident].mBank;
    return 1u << kLines[ident].mBit;
}

bool cZynqPSGPIODriver::GetGPIState(const volatile ULONG* dataRegister, ULONG mask)
{
    return dataRegister != nullptr && (*dataRegister & mask) != 0;
}

// Reads the register, changes the masked bits and writes the whole word back. Two callers must not
// do this on one register at once, or one change is lost.
void cZynqPSGPIODriver::SetGPOState(volatile ULONG* dataRegister, ULONG mask, bool on)
{
    if (dataRegister == nullptr || mask == 0)
        return;
    if (on)
        *dataRegister |= mask;
    else
        *dataRegister &= ~mask;
}

bool cZynqPSGPIODriver::GetGPIState(eHWGPIOIdents)
{
    return false;
}

void cZynqPSGPIODriver::SetGPOState(eHWGPIOIdents, bool) { }

void cZynqPSGPIODriver::SetupGPO(eHWGPIOIdents) { }

void cZynqPSGPIODriver::SetupGPODefaultStates()
{
    static const eHWGPIOIdents kOff[] = {HW_GPIO_7,  HW_GPIO_10, HW_GPIO_11, HW_GPIO_6,  HW_GPIO_15, HW_GPIO_23,
                                         HW_GPIO_24, HW_GPIO_25, HW_GPIO_26, HW_GPIO_27, HW_GPIO_28};
    SetGPOState(HW_GPIO_1, false);
    SetGPOState(HW_GPIO_0, false);
    SetGPOState(HW_GPIO_2, true);
    SetGPOState(HW_GPIO_4, true);
    SetGPOState(HW_GPIO_3, true);
    for (eHWGPIOIdents ident : kOff)
        SetGPOState(ident, false);
}
