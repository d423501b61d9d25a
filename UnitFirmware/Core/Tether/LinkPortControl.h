#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"
#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"

#include <cstdint>

/// The register protocol of an expander link controller (an FPGA with an Ethernet PHY behind
/// it), shared by the unit's own expander port and the link option card: register and block
/// writes, block reads, the two Ethernet frame headers, the PHY's link and speed, and the port
/// mode of each link protocol. Owned by the port's driver; used from the unit's tick only.
class cLinkPortControl
{
public:
    static constexpr UWORD kSPIClockKHz = 1000;
    /// Reads of the PHY request status before a wait gives up: the controller answers within a
    /// few, and a silent one (or a master without hardware) must not hold the tick.
    static constexpr int kMaxCompletionReads = 100;
    static constexpr std::uint64_t kBroadcastMAC = 0xFFFFFFFFFFFFULL;
    static constexpr UBYTE kLinkStatusPHYRegister = 0x11;

    /// The link flag, the chosen protocol and whether it waits to be applied.
    struct sLinkState
    {
        bool mLinkUp = false;
        eSnakeProtocol mProtocol = SNAKE_PROTOCOL_HUB_MODE;
        bool mChangePending = false;
    };

    cLinkPortControl(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect);

    void WriteRegisterValue(UWORD address, UBYTE value);
    void WriteBlock(UWORD address, const UBYTE* data, UBYTE count);
    /// count bytes from address into out (count 1 to 255).
    void ReadBlock(UWORD address, UBYTE count, UBYTE* out);
    void PHYMDIRequestRead(UBYTE phyRegister);
    void SetTobrinEthernetHeaders(std::uint64_t destination, std::uint64_t source);
    void SetZorbicEthernetHeaders(std::uint64_t destination, std::uint64_t source);

    /// Reads the PHY's link and speed and updates state: a link coming up picks hub mode
    /// (1 Gbit/s) or Wirepath (100 Mbit/s), a loss picks Wirepath. Answers true when the link
    /// was lost (the caller tells its device manager). A request the controller does not
    /// complete is reported once and leaves state as it was.
    bool GetLocalStatus(sLinkState& state);
    /// The port-mode write of protocol (0x1900: 3, 2 or 6); false, with a report and no write,
    /// for a value above 2.
    bool WritePortMode(eSnakeProtocol protocol);
    /// 0x0202 becomes 1, after hub mode's port mode.
    void EnableHubMode();

private:
    /// Reads 0x0800 until bit 3 of its first byte is set; false when it never is.
    bool WaitForPHYRequest();
    void Transfer(UBYTE* buffer, ULONG length, bool writeOnly);

    cSPIMasterBase* mSPIMaster; // borrowed: owned by the unit root
    eSPIChipSelect mChipSelect;
    bool mTimeoutReported = false; // one report for a run of expired waits
};
