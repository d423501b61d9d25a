/*
 * Brings up the option-card slot in one pass from the constructor, then hands later calls to the
 * driver that pass chose. The slot bits read from the backplane go into each later backplane
 * write, and the card id picks the driver, so the steps depend on the constructor's order. The
 * card stays disabled until its driver has set it up. Without a driver the forwarding calls do
 * nothing.
 */
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"

#include "UnitFirmware/Core/PortBPlus/OptionCardDiscoveryNetObject.h"
#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusDante.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusMADI.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusWaves3.h"
#include "UnitFirmware/Core/PortBPlus/TetherOptionCardDriver.h"
#include "VNNet/Core/DebugTrace.h"

#include <chrono>
#include <thread>

namespace {
constexpr UBYTE kLinkCard = 40;
constexpr UBYTE kLinkCardLattice = 41;
constexpr eHWGPIOIdents kCardEnable = HW_GPIO_3; // false holds the card disabled
constexpr eHWGPIOIdents kSlotPower = HW_GPIO_4;  // false powers the slot
} // namespace

cPortBPlusManager::cPortBPlusManager(cHWGPIODriverBase* gpio, cSPIMasterBase* spi, eSPIChipSelect backplane,
                                     eSPIChipSelect cardControl, eSPIChipSelect cardData, cPortBSocketType* socketTypes,
                                     cEthernetSwitchSetup* ethernetSwitch)
    : mGPIODriver(gpio)
    , mSPIMaster(spi)
    , mBackplaneChipSelect(backplane)
    , mCardControlChipSelect(cardControl)
    , mCardDataChipSelect(cardData)
{
    if (mGPIODriver)
        mGPIODriver->SetGPOState(kCardEnable, false);
    ReadBackPlane();
    PowerCards();
    EnableLVDS();
    GetCardID();
    CardFound(socketTypes, ethernetSwitch);
}

cPortBPlusManager::~cPortBPlusManager()
{
    if (mGPIODriver)
        mGPIODriver->SetGPOState(kSlotPower, true);
    mCardDriver.reset();
    mDiscovery.reset();
}

void cPortBPlusManager::BackplaneWrite(UBYTE first, UBYTE second)
{
    // Without an SPI master the write is skipped silently, so the start-up still runs to its end.
    if (mSPIMaster == nullptr)
        return;
    UBYTE buffer[2] = {first, second};
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kSPIClockKHz;
    config.mWriteOnly = true;
    config.mChipSelect = mBackplaneChipSelect;
    mSPIMaster->SPITransaction(config, buffer, sizeof buffer);
}

void cPortBPlusManager::ReadBackPlane()
{
    // Without hardware the master hands back what it was given: 0x70, no card seated.
    UBYTE buffer[2] = {0x70, 0xF0};
    if (mSPIMaster != nullptr) {
        cSPIMasterBase::sSPIConfig config;
        config.mClockFreq = kSPIClockKHz;
        config.mChipSelect = mBackplaneChipSelect;
        mSPIMaster->SPITransaction(config, buffer, sizeof buffer);
    }
    // A reply of 0x75 splits into high bits 0x70 and slot bits 5. The slot bits must be known
    // before PowerCards, which sends them back.
    mBackplaneHighBits = UBYTE(buffer[0] & 0xF8);
    mSlotBits = UBYTE(buffer[0] & 0x07);
}

void cPortBPlusManager::PowerCards()
{
    if (mGPIODriver)
        mGPIODriver->SetGPOState(kSlotPower, false);
    BackplaneWrite(0x70, UBYTE(mSlotBits | 0xF0));
    // The card's supplies settle before its LVDS is enabled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void cPortBPlusManager::EnableLVDS()
{
    // With slot bits 5 this sends 0x75 and 0x65. Bit 0x10 stays set in the first byte until
    // EnableOE drops it.
    BackplaneWrite(UBYTE(mSlotBits | 0x70), UBYTE(mSlotBits | 0x60));
}

void cPortBPlusManager::GetCardID()
{
    UBYTE buffer[1] = {0x00};
    if (mSPIMaster != nullptr) {
        cSPIMasterBase::sSPIConfig config;
        config.mClockFreq = kSPIClockKHz;
        config.mChipSelect = mCardControlChipSelect;
        mSPIMaster->SPITransaction(config, buffer, sizeof buffer);
    }
    // Only the low six bits are the id: 0xEA gives 0x2A, which is 42, the MADI card. Without an
    // SPI master the id is 0 and no driver is made.
    mCardId = UBYTE(buffer[0] & 0x3F);
}

void cPortBPlusManager::EnableOE()
{
    // The control byte goes from 0x70 to 0x60, so slot bits 5 send 0x65 twice. Calling it again
    // sends the same bytes.
    mControlByte = UBYTE(mControlByte & 0xEF);
    BackplaneWrite(UBYTE(mControlByte | mSlotBits), UBYTE(mSlotBits | 0x60));
}

// The choice rests on the card id alone; the slot bits are not consulted.
void cPortBPlusManager::CardFound(cPortBSocketType* socketTypes, cEthernetSwitchSetup* ethernetSwitch)
{
    bool linkCard = false;
    switch (mCardId) {
    case kLinkCard:
    case kLinkCardLattice:
        mCardDriver = std::make_unique<cTetherOptionCardDriver>(mSPIMaster, mCardControlChipSelect, mCardDataChipSelect,
                                                                mCardId == kLinkCardLattice);
        linkCard = true;
        break;
    case 21:
    case 22:
    case 36:
    case 37:
    case 38:
    case 39:
        mCardDriver = std::make_unique<cPortBPlusDante>(mSPIMaster, mCardControlChipSelect, mCardDataChipSelect,
                                                        ethernetSwitch, socketTypes, mCardId);
        break;
    case 33:
    case 35:
        mCardDriver =
            std::make_unique<cPortBPlusWaves3>(mSPIMaster, mCardControlChipSelect, mCardDataChipSelect, ethernetSwitch);
        break;
    case 42:
        mCardDriver =
            std::make_unique<cPortBPlusMADIMk2Driver>(mSPIMaster, mCardControlChipSelect, mCardDataChipSelect);
        break;
    // These ids leave a trace, other unlisted ones do not; either way there is no driver and the
    // card stays disabled.
    case 32:
    case 34: DEBUG_NOTIF_TRACE("Card type not supported"); break;
    default: break;
    }
    if (mCardDriver) {
        // The FPGA is loaded while the card is still held disabled; the backplane write and the
        // enable line follow.
        mCardDriver->SetupCard();
        // A card whose FPGA failed is enabled and kept all the same: its code tells.
        EnableOE();
        if (mGPIODriver)
            mGPIODriver->SetGPOState(kCardEnable, true);
        // The link card's second stage reads its MAC address and writes frame headers, which has
        // to wait until the card is enabled.
        if (linkCard)
            mCardDriver->DoMoreSetup();
    }
    // Made for every id, 0 and unsupported ones included, so the id read can be seen even when no
    // driver exists.
    mDiscovery = MakeNetObject<cOptionCardDiscoveryNetObject>(cOptionCardDiscoveryNetObject::kName, mCardId);
}

void cPortBPlusManager::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    if (mCardDriver)
        mCardDriver->CreateNetObjects(storage);
}

void cPortBPlusManager::SetRecallFilter(bool safe)
{
    if (mCardDriver)
        mCardDriver->SetRecallFilter(safe);
}

ULONG cPortBPlusManager::GetHardwareFailure() const
{
    // A result of 0 also covers an empty slot and an unsupported card, so it does not prove that a
    // card is working.
    return mCardDriver ? mCardDriver->GetHardwareFailure() : 0;
}

void cPortBPlusManager::TickEvent()
{
    if (mCardDriver)
        mCardDriver->TickEvent();
}
