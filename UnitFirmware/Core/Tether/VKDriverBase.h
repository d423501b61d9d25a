#pragma once

#include "UnitFirmware/Core/Tether/LinkPortControl.h"
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"

#include <atomic>
#include <cstdint>

/// The link control of the 64-channel unit's own expander port (chip select 11): writes the
/// controller's frame headers, follows the PHY's link and speed once a second and switches the
/// port mode, message windows and hub mode when the link protocol changes. The port's driver
/// derives from it; made with the audio core, ticked from the unit's tick.
class cVKDriverBase : public cTobrinDriverBase
{
public:
    static constexpr eSPIChipSelect kChipSelect = SPI_CS_11;

    /// mac: the unit's own address, source of both frame headers.
    cVKDriverBase(cSPIMasterBase* spiMaster, const char* name, cAudioCoreDM* audioCore,
                  cNonVolatileStorageManager& storage, unsigned long long mac);

    bool IsVorrinLinkUp(UBYTE link) const override;
    bool IsRedundantLinkMode() override { return false; }
    bool SupportsDeviceNames() override { return true; }
    bool IsHubModeAtStart() override { return false; }
    bool IsWirepathLinkReady() override;
    bool IsReadyForDiscovery() override;
    /// The protocol in use asked for again answers whether a change is pending; any other
    /// becomes the protocol and waits to be applied.
    bool RequestSnakeProtocolChange(eSnakeProtocol protocol) override;
    bool GetDeviceOption1() override { return false; }
    bool GetDeviceOption2() override { return false; }
    void NewDeviceStatus(sDiscoveredDevice&) override { }

    /// Setup mode 0 runs the link transport and takes the manager's once-a-second request;
    /// mode 1 reads the local status and applies a pending protocol.
    virtual void TickEvent();
    /// The device manager's parent; the derived driver calls it at the end of its constructor.
    void Initialised();
    void GetLocalStatus();
    void ChangeSnakeProtocol();
    void WriteRegisterValue(UWORD address, UBYTE value) { mControl.WriteRegisterValue(address, value); }
    void PHYMDIRequestRead(UBYTE phyRegister) { mControl.PHYMDIRequestRead(phyRegister); }

    /// The chosen protocol (applied by the next local-status tick when a change is pending).
    eSnakeProtocol GetNewSnakeProtocol() const { return mState.mProtocol; }
    bool IsProtocolChangePending() const { return mState.mChangePending; }
    int GetSetupMode() const { return mSetupMode; }

private:
    void SetTobrinEthernetHeaders();
    void SetZorbicEthernetHeaders();
    void EnableOmniPort();

    cLinkPortControl mControl;
    std::uint64_t mUnitMAC;
    std::uint64_t mDestinationMAC = cLinkPortControl::kBroadcastMAC;
    int mSetupMode = 0;
    // Tick thread only; the link flag the device manager reads is the base's link 0.
    cLinkPortControl::sLinkState mState;
};
