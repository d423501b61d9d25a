#pragma once

#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"
#include "UnitFirmware/Core/Tether/LinkPortControl.h"
#include "UnitFirmware/Core/Tether/OptionCardLinkDriverInterface.h"

#include <cstdint>
#include <vector>

/// The link option card in Port B (ids 40 and 41): loads its FPGA, reads its MAC address, writes
/// the controller's frame headers and follows the PHY every 50 ticks, switching the port mode and
/// the Port B link driver's protocol when the link changes. Owned by the Port B manager; start-up
/// and the unit tick.
class cTetherOptionCardDriver : public cOptionCardDriverBase, public cTobrinLinkCard
{
public:
    static constexpr UBYTE kIdleProgReg = 0x3F;
    static constexpr int kTicksPerLocalStatus = 50;
    static constexpr UWORD kMACClockKHz = 1000;
    static constexpr UWORD kFPGADataClockKHz = 16000;

    cTetherOptionCardDriver(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl, eSPIChipSelect cardData,
                            bool lattice);
    ~cTetherOptionCardDriver() override;

    void SetupCard() override;
    /// After the card is enabled: its MAC, then both frame headers with it.
    void DoMoreSetup() override;
    void TickEvent() override;

    void ReadMAC();
    bool IsLinkUp() const override { return mState.mLinkUp; }
    /// The protocol in use asked for again answers whether a change is pending; any other
    /// becomes the protocol and waits for the next local-status tick.
    bool RequestSnakeProtocolChange(eSnakeProtocol protocol) override;
    void GetLocalStatus();
    void ChangeSnakeProtocol();
    void WriteRegisterValue(UWORD address, UBYTE value) { mControl.WriteRegisterValue(address, value); }
    void PHYMDIRequestRead(UBYTE phyRegister) { mControl.PHYMDIRequestRead(phyRegister); }
    void ReadLocalStatus(UWORD address, UBYTE count, UBYTE* out) { mControl.ReadBlock(address, count, out); }

    /// The Port B link driver attaches itself (null detaches); borrowed.
    void SetLinkDriver(cOptionCardLinkDriverInterface* linkDriver) override { mLinkDriver = linkDriver; }
    cOptionCardLinkDriverInterface* GetLinkDriver() const { return mLinkDriver; }
    bool IsLattice() const { return mLattice; }
    std::uint64_t GetMAC() const { return mMAC; }
    eSnakeProtocol GetProtocol() const { return mState.mProtocol; }
    bool IsProtocolChangePending() const { return mState.mChangePending; }

    /// The card's FPGA images. The hardware's own are not part of this build: blank stand-ins,
    /// made when first asked for.
    static const std::vector<UBYTE>& mFPGAImage();
    static const std::vector<UBYTE>& mFPGAImageLattice();

private:
    void SetupProgReg(UBYTE value) { WriteProgReg(mCardControlChipSelect, value); }
    void SetEthernetHeaders();
    void SetZorbicEthernetHeaders();

    eSPIChipSelect mCardControlChipSelect;
    bool mLattice;
    std::uint64_t mMAC = 0;
    cOptionCardLinkDriverInterface* mLinkDriver = nullptr;
    UBYTE mTickCounter = 0;
    cLinkPortControl::sLinkState mState; // link down, protocol 0, nothing pending
    cLinkPortControl mControl;
};
