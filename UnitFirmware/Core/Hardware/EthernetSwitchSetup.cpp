/*
 * Configures the Ethernet switch and carries port changes to it. One variant sends a start-up
 * sequence when built, then holds each port change until its tick; the other drives an output
 * directly. Register accesses go through ReadWriteGSwitchSMI, which sends one frame and fetches a
 * reply only for read commands.
 */
#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"

namespace {

constexpr UWORD kReadCommandBit = 0x0800;
constexpr UWORD kPhyDataCommand = 0x9799;
constexpr UWORD kPhyCommandCommand = 0x9798;

struct sSMIAccess
{
    UWORD mData;
    UWORD mCommand;
};

// The switch's start-up sequence, in order.
constexpr sSMIAccess kStartUp[] = {{0xC013, 0x96C1}, {0x0000, 0x9AC1}, {0x0000, 0x9799}, {0x9469, 0x9798},
                                   {0x2100, 0x9799}, {0x9460, 0x9798}, {0xA100, 0x9799}, {0x9460, 0x9798}};

} // namespace

void cEthernetSwitchSetup::SetPortEnabledState(bool enabled)
{
    mPortEnabled = enabled;
    mPortChangePending = true;
}

cEthernetSwitchSetupOrvel::cEthernetSwitchSetupOrvel(std::FILE* device)
    : mDevice(device)
{
    for (const sSMIAccess& access : kStartUp)
        ReadWriteGSwitchSMI(access.mData, access.mCommand);
    mStartUpDone = true;
}

UWORD cEthernetSwitchSetupOrvel::ReadWriteGSwitchSMI(UWORD data, UWORD command)
{
    if (mDevice == nullptr)
        return 0;
    // Data and command travel high byte first, but the reply comes low byte first: 0x34, 0x12
    // gives 0x1234.
    const UBYTE frame[8] = {0x00, 0x08, 0x11, 0x10, UBYTE(data >> 8), UBYTE(data), UBYTE(command >> 8), UBYTE(command)};
    if (!USBSendDriverFrame(mDevice, frame, sizeof frame) || (command & kReadCommandBit) == 0)
        return 0;
    UBYTE reply[2] = {};
    USBReadReply(mDevice, reply, sizeof reply);
    return UWORD(reply[0] | (reply[1] << 8));
}

void cEthernetSwitchSetupOrvel::ReadWriteGSwitchSMIPhy(UWORD data, UWORD command)
{
    // The data must be in place before the command that uses it, the same order as in the start-up
    // table.
    ReadWriteGSwitchSMI(data, kPhyDataCommand);
    ReadWriteGSwitchSMI(command, kPhyCommandCommand);
}

void cEthernetSwitchSetupOrvel::TickEvent()
{
    // Several changes between two ticks collapse into one, and only the latest state is sent.
    if (!mPortChangePending)
        return;
    ReadWriteGSwitchSMI(mPortEnabled ? 3 : 16, 0x9661);
    ReadWriteGSwitchSMI(0, 0x9A61);
    mPortChangePending = false;
}

void cEthernetSwitchSetupPemble::SetPortEnabledState(bool enabled)
{
    // The base call keeps IsPortEnabled in step with the output, even without a GPIO driver.
    cEthernetSwitchSetup::SetPortEnabledState(enabled);
    if (mGPIO)
        mGPIO->SetGPOState(HW_GPIO_6, enabled);
}
