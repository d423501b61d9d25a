#pragma once

#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

#include <vector>

class cEthernetSwitchSetup;

/// "Port B Waves3": the Waves card's internal network bridge switch (parameter 4096), kept in
/// battery-backed memory and applied to the unit's Ethernet switch. Made by the Waves driver;
/// Syscall thread.
class cPortBPlusWaves3NetObject : public cNetObject
{
public:
    static constexpr const char* kName = "Port B Waves3";
    static constexpr UWORD kBridgeMethod = 4096;
    // The Dante card's values: only one card is ever fitted.
    static constexpr UWORD kStartSentinel = 0xF1EF;
    static constexpr UWORD kEndSentinel = 0xA1F3;

    cPortBPlusWaves3NetObject(const char* name, cNonVolatileStorageManager& storage,
                              cEthernetSwitchSetup* ethernetSwitch);
    ~cPortBPlusWaves3NetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    bool GetBridge() const { return mBridge.Get() != 0; }

private:
    cEthernetSwitchSetup* mEthernetSwitch; // borrowed
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UBYTE> mBridge;
};

/// The Waves card in Port B (ids 33 and 35): loads its FPGA and keeps the bridge setting; no tick
/// work. Owned by the Port B manager; start-up.
class cPortBPlusWaves3 : public cOptionCardDriverBase
{
public:
    static constexpr UBYTE kIdleProgReg = 0x5F;
    static constexpr UWORD kFPGADataClockKHz = 16000;

    cPortBPlusWaves3(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl, eSPIChipSelect cardData,
                     cEthernetSwitchSetup* ethernetSwitch);
    ~cPortBPlusWaves3() override;

    void SetupProgReg();
    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;

    cPortBPlusWaves3NetObject* GetWavesObject() const { return mObject.get(); }
    static const std::vector<UBYTE>& mFPGAImage();

private:
    eSPIChipSelect mCardControlChipSelect;
    cEthernetSwitchSetup* mEthernetSwitch; // borrowed
    tNetObjectPtr<cPortBPlusWaves3NetObject> mObject;
};
