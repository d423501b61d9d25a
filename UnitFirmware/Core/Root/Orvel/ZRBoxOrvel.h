#pragma once

#include "UnitFirmware/Core/Root/ZRBox.h"

class cApplicationBase;
class cMixFPGASensorsDriver;

/// The 64-channel unit's root: the unit root plus its USB-attached hardware layer (interface,
/// GPIO lines, SPI master, mic preamps) and its audio core. Built and used under the poll lock or
/// on the Syscall thread; its tick holds the root's hardware mutex throughout.
class cZRBoxOrvel : public cZRBox
{
public:
    static constexpr const char* kUSBInterfaceVersion = "Version 1.1";

    /// Offline, no application and no device path: every driver exists and writes nowhere.
    /// devicePath is the USB interface's device file; null for none.
    cZRBoxOrvel(cApplicationBase* application, bool rescanScenes, nVDXUnitType::eVDXUnitType unitType,
                const char* devicePath = nullptr);
    ~cZRBoxOrvel() override;

    /// The root's Initialise, then the identity gets the USB interface's version text.
    void Initialise(const char* name) override;
    void TickEvent() override;

    void LockTickEventCritSect() { mTickEventCritSect->lock(); }
    void UnlockTickEventCritSect() { mTickEventCritSect->unlock(); }
    cMixFPGASensorsDriver* MixFPGASensorsDriver() const { return mMixFPGASensorsDriver.get(); }

private:
    std::unique_ptr<cMixFPGASensorsDriver> mMixFPGASensorsDriver;
};
