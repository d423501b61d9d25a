#pragma once

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"

#include "VNNet/Core/VNTypes.h"

class cLinuxMemoryMapper;

/// The general-purpose lines of the 32- and 16-channel units' processing system, a register
/// block in mapped memory. Owned by the unit root; unit tick and message dispatch. The lines
/// themselves are not driven in this build: the ident operations read false and write nothing,
/// whatever the mapping; the register-level operations work on any register they are given.
class cZynqPSGPIODriver : public cHWGPIODriverBase
{
public:
    static constexpr ULONG kRegisterBase = 0xE000A000;
    static constexpr UBYTE kNoBank = 255;

    /// Maps the block and sets the default states.
    explicit cZynqPSGPIODriver(cLinuxMemoryMapper& mapper);
    ~cZynqPSGPIODriver() override;

    bool GetGPIState(eHWGPIOIdents ident) override;
    void SetGPOState(eHWGPIOIdents ident, bool on) override;
    /// Ident 1 off, 0 off, 2 on, 4 on, 3 on, 7, 10, 11, 6, 15 and 23 to 28 off, in that order.
    void SetupGPODefaultStates() override;
    /// Only with the mapped register block.
    bool HasDevice() const override { return mRegisters != nullptr; }

    void SetupGPO(eHWGPIOIdents ident);
    /// The line's bit mask, with its bank; mask 0 and bank 255, reported, for an ident without a line.
    static ULONG GetGPIOMaskFromIdent(eHWGPIOIdents ident, UBYTE& bank);
    /// False without a register.
    static bool GetGPIState(const volatile ULONG* dataRegister, ULONG mask);
    /// Sets or clears the mask bits; nothing without a register or with mask 0.
    static void SetGPOState(volatile ULONG* dataRegister, ULONG mask, bool on);

private:
    cLinuxMemoryMapper& mMapper;
    void* mMapping = nullptr;
    ULONG mMappedLength = 0;
    volatile ULONG* mRegisters = nullptr;
};
