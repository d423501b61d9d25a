/*
 * Loads the Waves card's FPGA and keeps one persistent setting, the network bridge switch, which
 * it applies to the unit's Ethernet switch. The driver loads the card at start-up and later makes
 * the net object, which restores the setting from storage. From then on a message changes the
 * stored cell first, then the Ethernet switch, then informs the subscribers.
 */
#include "UnitFirmware/Core/PortBPlus/PortBPlusWaves3.h"

#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "UnitFirmware/Core/Hardware/FPGALoader.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {
constexpr ULONG kWavesImageLength = 464196;
constexpr UBYTE kWavesProgBMask = 0x01;
constexpr UBYTE kWavesInitMask = 0x80;
constexpr UBYTE kWavesDoneMask = 0x40;
} // namespace

// The bridge cell is allocated from the record during member initialisation, so the record must
// stay declared before it.
cPortBPlusWaves3NetObject::cPortBPlusWaves3NetObject(const char* name, cNonVolatileStorageManager& storage,
                                                     cEthernetSwitchSetup* ethernetSwitch)
    : cNetObject(name, 1, false, false)
    , mEthernetSwitch(ethernetSwitch)
    , mRecord(storage, kStartSentinel, kEndSentinel)
    , mBridge(mRecord.Allocate<UBYTE>())
{
    // Close follows the allocation of the cell. When it returns false the stored value is not
    // used: the bridge starts off and new sentinels are written.
    if (!mRecord.Close()) {
        mBridge.Set(0);
        mRecord.WriteSentinels();
    }
    // Applied on every start, for a restored value as well as for the default.
    if (mEthernetSwitch)
        mEthernetSwitch->SetPortEnabledState(GetBridge());
}

cPortBPlusWaves3NetObject::~cPortBPlusWaves3NetObject()
{
    // Done here because the base destructor runs only after the bridge cell is gone.
    Unregister();
}

void cPortBPlusWaves3NetObject::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case 10:
    case 14: return; // no scene store
    case kBridgeMethod:
        // An empty message is reported and dropped before byte 0 is read, leaving cell and switch
        // as they were.
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short message for method %u of \"%s\"; ignored", unsigned(kBridgeMethod), NameText());
            return;
        }
        // Any non-zero byte counts as on and is stored as 1, so a 5 is kept as 1.
        mBridge.Set(message.GetDataBufferUBYTE(0) ? 1 : 0);
        if (mEthernetSwitch)
            mEthernetSwitch->SetPortEnabledState(GetBridge());
        InformOtherObjects(message);
        return;
    default: cNetObject::EntrypointMessage(message);
    }
}

void cPortBPlusWaves3NetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    if (sourceMethod != kBridgeMethod) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // A new subscriber gets the current value as one byte, addressed to the method it named, not
    // to 4096.
    mReplyMessage.SetLength(1);
    mReplyMessage.SetDataBufferUBYTE(GetBridge() ? 1 : 0, 0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

const std::vector<UBYTE>& cPortBPlusWaves3::mFPGAImage()
{
    // Built on the first call and kept until the program ends, so the pointer handed to the loader
    // stays valid.
    static const std::vector<UBYTE> image(kWavesImageLength, 0xFF);
    return image;
}

cPortBPlusWaves3::cPortBPlusWaves3(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl, eSPIChipSelect cardData,
                                   cEthernetSwitchSetup* ethernetSwitch)
    : cOptionCardDriverBase(spiMaster, cardData)
    , mCardControlChipSelect(cardControl)
    , mEthernetSwitch(ethernetSwitch)
{
    // The register gets its idle value before any load; SetupCard passes the loader the same
    // value.
    SetupProgReg();
}

cPortBPlusWaves3::~cPortBPlusWaves3()
{
    mObject.reset();
}

void cPortBPlusWaves3::SetupProgReg()
{
    WriteProgReg(mCardControlChipSelect, kIdleProgReg);
}

void cPortBPlusWaves3::SetupCard()
{
    const std::vector<UBYTE>& image = mFPGAImage();
    const cFPGALoader loader(mSPIMaster, mCardDataChipSelect, image.data(), ULONG(image.size()), mCardControlChipSelect,
                             mCardControlChipSelect, 1, 1, kWavesProgBMask, kWavesInitMask, kWavesDoneMask, 0,
                             kFPGADataClockKHz, kProgRegClockKHz, kIdleProgReg);
    if (!loader.GetSuccess()) {
        DEBUG_ERR_TRACE("FPGA Programming failed");
        // The failure is only recorded. The manager still enables the card, and the net object can
        // still be made.
        mHardwareFailure = kFPGAProgrammingFailed;
    }
}

void cPortBPlusWaves3::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    mObject = MakeNetObject<cPortBPlusWaves3NetObject>(cPortBPlusWaves3NetObject::kName, storage, mEthernetSwitch);
}
