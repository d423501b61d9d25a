#pragma once

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"
#include "VNNet/Core/PollLock.h"

#include <memory>

class cEthernetSwitchSetup;
class cNonVolatileStorageManager;
class cOptionCardDiscoveryNetObject;
class cOptionCardDriverBase;
class cPortBSocketType;

/// Port B, the unit's option-card slot: powers it, reads which card is seated, makes and sets up
/// that card's driver and publishes the card id as "Option Card Discovery"; afterwards it forwards
/// the audio core's calls to the driver. Owned by the audio core; built with it, then unit tick.
class cPortBPlusManager
{
public:
    static constexpr UWORD kSPIClockKHz = 2000;

    /// Runs the whole start-up and ends with CardFound.
    cPortBPlusManager(cHWGPIODriverBase* gpio, cSPIMasterBase* spi, eSPIChipSelect backplane,
                      eSPIChipSelect cardControl, eSPIChipSelect cardData, cPortBSocketType* socketTypes,
                      cEthernetSwitchSetup* ethernetSwitch);
    /// Unpowers the slot first.
    virtual ~cPortBPlusManager();
    cPortBPlusManager(const cPortBPlusManager&) = delete;
    cPortBPlusManager& operator=(const cPortBPlusManager&) = delete;

    void CardFound(cPortBSocketType* socketTypes, cEthernetSwitchSetup* ethernetSwitch);
    void CreateNetObjects(cNonVolatileStorageManager& storage);
    void SetRecallFilter(bool safe);
    /// The card driver's code (4: its FPGA took no image); 0 without a driver.
    ULONG GetHardwareFailure() const;
    void TickEvent();

    // The start-up's steps.
    void ReadBackPlane();
    void PowerCards();
    void EnableLVDS();
    void GetCardID();
    void EnableOE();

    /// A card is seated (slot bits non-zero).
    bool IsCardPresent() const { return mSlotBits != 0; }
    UBYTE GetCardId() const { return mCardId; }
    UBYTE GetSlotBits() const { return mSlotBits; }
    UBYTE GetBackplaneHighBits() const { return mBackplaneHighBits; }
    UBYTE GetControlByte() const { return mControlByte; }
    /// Null when no supported card is fitted.
    cOptionCardDriverBase* GetCardDriver() const { return mCardDriver.get(); }
    cOptionCardDiscoveryNetObject* GetDiscoveryObject() const { return mDiscovery.get(); }

private:
    void BackplaneWrite(UBYTE first, UBYTE second);

    cHWGPIODriverBase* mGPIODriver; // borrowed: owned by the unit root
    cSPIMasterBase* mSPIMaster;     // borrowed: owned by the unit root
    eSPIChipSelect mBackplaneChipSelect;
    eSPIChipSelect mCardControlChipSelect;
    eSPIChipSelect mCardDataChipSelect;
    UBYTE mBackplaneHighBits = 0;
    UBYTE mSlotBits = 0;
    UBYTE mCardId = 0;
    UBYTE mControlByte = 0x70;
    std::unique_ptr<cOptionCardDriverBase> mCardDriver;
    tNetObjectPtr<cOptionCardDiscoveryNetObject> mDiscovery;
};
