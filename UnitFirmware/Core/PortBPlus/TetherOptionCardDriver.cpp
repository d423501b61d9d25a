/*
 * Loads the link card's FPGA, gives its controller frame headers built from the card's MAC
 * address, then follows the link from the unit tick. SetupCard must run before DoMoreSetup, with
 * the card enabled in between. A protocol request only marks the shared link state; a later tick
 * writes it to the port and tells the attached link driver.
 */
#include "UnitFirmware/Core/PortBPlus/TetherOptionCardDriver.h"

#include "UnitFirmware/Core/Hardware/FPGALoader.h"
#include "UnitFirmware/Core/Tether/OptionCardLinkDriverInterface.h"
#include "VNNet/Core/DebugTrace.h"

#include <chrono>
#include <thread>

namespace {
constexpr ULONG kBlankImageLength = 4096;
constexpr UBYTE kProgBMask = 0x01;
constexpr UBYTE kInitMask = 0x80;
constexpr UBYTE kDoneMask = 0x40;
constexpr UBYTE kMACEnableProgReg = 0x7F;
constexpr UBYTE kRunProgReg = 0xBF;
} // namespace

const std::vector<UBYTE>& cTetherOptionCardDriver::mFPGAImage()
{
    static const std::vector<UBYTE> image(kBlankImageLength, 0xFF);
    return image;
}

const std::vector<UBYTE>& cTetherOptionCardDriver::mFPGAImageLattice()
{
    static const std::vector<UBYTE> image(kBlankImageLength, 0xFF);
    return image;
}

cTetherOptionCardDriver::cTetherOptionCardDriver(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl,
                                                 eSPIChipSelect cardData, bool lattice)
    : cOptionCardDriverBase(spiMaster, cardData)
    , mCardControlChipSelect(cardControl)
    , mLattice(lattice)
    , mControl(spiMaster, cardData)
{
    // The program register is reached through the control select, while the controller's registers
    // and the MAC address use the data select.
    SetupProgReg(kIdleProgReg);
}

cTetherOptionCardDriver::~cTetherOptionCardDriver() = default;

void cTetherOptionCardDriver::SetupCard()
{
    const std::vector<UBYTE>& image = mLattice ? mFPGAImageLattice() : mFPGAImage();
    const cFPGALoader loader(mSPIMaster, mCardDataChipSelect, image.data(), ULONG(image.size()), mCardControlChipSelect,
                             mCardControlChipSelect, 1, 1, kProgBMask, kInitMask, kDoneMask, 0, kFPGADataClockKHz,
                             kProgRegClockKHz, kIdleProgReg);
    if (loader.GetSuccess()) {
        // The card's configuration settles before it is enabled.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
    }
    DEBUG_ERR_TRACE("FPGA Programming failed");
    mHardwareFailure = kFPGAProgrammingFailed;
}

void cTetherOptionCardDriver::DoMoreSetup()
{
    // The register holds the MAC-enable value only around the read. The run value follows before
    // the headers are written, and they need the MAC just read.
    SetupProgReg(kMACEnableProgReg);
    ReadMAC();
    SetupProgReg(kRunProgReg);
    SetEthernetHeaders();
    SetZorbicEthernetHeaders();
}

void cTetherOptionCardDriver::ReadMAC()
{
    UBYTE buffer[9] = {0x03};
    if (mSPIMaster != nullptr) {
        cSPIMasterBase::sSPIConfig config;
        config.mClockFreq = kMACClockKHz;
        config.mChipSelect = mCardDataChipSelect;
        mSPIMaster->SPITransaction(config, buffer, sizeof buffer);
    }
    mMAC = 0;
    // The first three bytes of the exchange are skipped and the lowest byte comes first: replies
    // 01 02 03 04 05 06 give 0x060504030201. Without an SPI master the MAC is 0.
    for (int k = 0; k < 6; ++k)
        mMAC |= std::uint64_t(buffer[3 + k]) << (8 * k);
    // Tests the three highest bytes of the MAC. A match is only reported; the headers are still
    // written with that value.
    if (buffer[6] == 0xFF && buffer[7] == 0xFF && buffer[8] == 0xFF)
        DEBUG_ERR_TRACE("TETHER MAC address not set");
}

void cTetherOptionCardDriver::SetEthernetHeaders()
{
    mControl.SetTobrinEthernetHeaders(cLinkPortControl::kBroadcastMAC, mMAC);
}

void cTetherOptionCardDriver::SetZorbicEthernetHeaders()
{
    mControl.SetZorbicEthernetHeaders(cLinkPortControl::kBroadcastMAC, mMAC);
}

bool cTetherOptionCardDriver::RequestSnakeProtocolChange(eSnakeProtocol protocol)
{
    // At start the protocol is 0 with nothing pending, so asking for 0 returns false and writes
    // nothing.
    if (protocol == mState.mProtocol)
        return mState.mChangePending;
    // A second request before the tick replaces the first, so only the last one reaches the port.
    mState.mProtocol = protocol;
    mState.mChangePending = true;
    return true;
}

void cTetherOptionCardDriver::GetLocalStatus()
{
    if (mControl.GetLocalStatus(mState) && mLinkDriver != nullptr)
        mLinkDriver->LinkDown();
}

void cTetherOptionCardDriver::ChangeSnakeProtocol()
{
    const eSnakeProtocol protocol = mState.mProtocol;
    // Hub mode is enabled only once the port has accepted the mode.
    if (mControl.WritePortMode(protocol) && protocol == SNAKE_PROTOCOL_HUB_MODE)
        mControl.EnableHubMode();
    // The link driver hears of the protocol also after a refused value: it reports it too.
    if (mLinkDriver != nullptr)
        mLinkDriver->SetProtocol(protocol);
    // Cleared even after a refused write, so the write is not retried; asking for the same
    // protocol again then returns false.
    mState.mChangePending = false;
}

void cTetherOptionCardDriver::TickEvent()
{
    // The first 49 calls return here and the 50th does the work, then the count restarts.
    if (++mTickCounter < kTicksPerLocalStatus)
        return;
    mTickCounter = 0;
    GetLocalStatus();
    // Tested after the status read, so a change pending by then is carried out in the same tick.
    if (mState.mChangePending)
        ChangeSnakeProtocol();
}
