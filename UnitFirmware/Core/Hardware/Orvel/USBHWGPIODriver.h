#pragma once

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"

#include "VNNet/Core/VNTypes.h"

class cUSBManager;

/// The 64-channel unit's general-purpose lines: pins of the USB interface device. Owned by the
/// unit root, which owns the manager too; unit tick and message dispatch.
class cUSBHWGPIODriver : public cHWGPIODriverBase
{
public:
    /// Sets pin 17 off, then ident 0 off, 2 on, 4 on and 3 on.
    explicit cUSBHWGPIODriver(cUSBManager* manager);

    bool GetGPIState(eHWGPIOIdents ident) override;
    void SetGPOState(eHWGPIOIdents ident, bool on) override;
    /// Only with the interface device's file open.
    bool HasDevice() const override;

    /// The device pin of ident; pin 0, reported, for an ident without one.
    static UBYTE GetGPIOFromIdent(eHWGPIOIdents ident);

private:
    cUSBManager* mManager;
};
