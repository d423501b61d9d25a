#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

class cNetObject;
class cNonVolatileStorageManager;

/// The common base of the Port B option-card drivers: the card's SPI data port and its
/// hardware-failure code. Owned by the Port B manager, which forwards the audio core's calls;
/// unit tick and start-up only.
class cOptionCardDriverBase
{
public:
    /// Hardware-failure codes.
    static constexpr ULONG kNoFailure = 0;
    static constexpr ULONG kFPGAProgrammingFailed = 4;
    /// The card programming register's clock.
    static constexpr UWORD kProgRegClockKHz = 3000;

    cOptionCardDriverBase(cSPIMasterBase* spiMaster, eSPIChipSelect cardData);
    virtual ~cOptionCardDriverBase();
    cOptionCardDriverBase(const cOptionCardDriverBase&) = delete;
    cOptionCardDriverBase& operator=(const cOptionCardDriverBase&) = delete;

    // In slot order.
    /// Loads the card's FPGA image and prepares the card.
    virtual void SetupCard() = 0;
    /// After the card is enabled.
    virtual void DoMoreSetup() { }
    virtual void CreateNetObjects(cNonVolatileStorageManager&) { }
    /// False on every card; nothing asks it.
    virtual bool GetCardOption1() const { return false; }
    /// The card's networked object; none in the base.
    virtual cNetObject* GetNetObject() const { return nullptr; }
    virtual void SetRecallFilter(bool) { }
    virtual void TickEvent() { }
    /// False on every card; nothing asks it.
    virtual bool GetCardOption2() const { return false; }

    ULONG GetHardwareFailure() const { return mHardwareFailure; }

protected:
    /// One write-only byte to the card programming register on cardControl.
    void WriteProgReg(eSPIChipSelect cardControl, UBYTE value);

    cSPIMasterBase* mSPIMaster; // borrowed: owned by the unit root
    eSPIChipSelect mCardDataChipSelect;
    ULONG mHardwareFailure = kNoFailure;
};
