// The device table of cTobrinDeviceManager: discovery, numbering, status replies, supervision
// and disconnection.
#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"

#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/EventLogger.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Rows are indexed by the numeric reason. Each is 32 bytes wide, terminator included, so a
// caller's buffer of 32 bytes holds whichever text is copied out.
const char kDisconnectReasons[][32] = {
    "Lost link",           "Lost redundant link", "Cascaded device",        "Timed out",
    "Soft reset",          "Update complete",     "Redundant mode enabled", "Lost KX Hub",
    "Lost link on KX Hub", "Update timed out",    "Lost link to KX Hub",    "Assign ID message timed out",
};
// Counted from the table itself, so a row added above is accepted by the range test in
// GetDisconnectReasonString without a second edit.
constexpr int kNumberOfReasons = int(sizeof(kDisconnectReasons) / sizeof(kDisconnectReasons[0]));

// Last byte each reply handler reads, plus one.
constexpr int kDiscoveryReplyLength = 18;
constexpr int kDeviceStatusLength = 14;
constexpr int kHubStatusLength = 13;
constexpr int kVKStatusLength = 18;

// Pairs of slots 0-7 are numbered 0-3; so are a hub's ports.
constexpr int kLastPairIndex = 3;
// The two hub slots follow the eight slots handed out by link pair. Pair n owns slots 2n and 2n +
// 1, so pair 3 has slots 6 and 7 and the hubs start at 8.
constexpr int kHubSlotA = 8;
constexpr int kHubSlotB = 9;
constexpr SLONG kSilenceStep = 1000;
// From zero, ten discovery rounds of kSilenceStep bring a timer to 10000. The eleventh round finds
// it at the limit and may then act on it.
constexpr SLONG kSilenceLimit = 10000;
// Both periods count calls of SuperviseDevices: one discovery round takes 50 calls and one status
// poll 5, so ten polls fit into a round.
constexpr SLONG kDiscoveryTicks = 50;
constexpr SLONG kStatusTicks = 5;

// Yields exactly 0 or 1 once stored in a UBYTE, which lets the status handlers compare a fresh bit
// directly with the flag kept in the table.
bool Bit(UBYTE value, int bit)
{
    return ((value >> bit) & 1) != 0;
}

using tDisconnects = std::vector<std::pair<int, eDisconnectReason>>;

} // namespace

// The text buffer belongs to the caller and its size is not passed in. It needs room for a whole
// table row, which is why DisconnectDevice supplies 32 bytes.
void cTobrinDeviceManager::GetDisconnectReasonString(int reason, char* text)
{
    // Values outside the table, negative ones included, fall through to the fixed text and so do
    // not index past the rows.
    if (reason >= 0 && reason < kNumberOfReasons)
        std::strcpy(text, kDisconnectReasons[reason]);
    else
        std::strcpy(text, "Unknown reason");
}

// --- families ---

bool cTobrinDeviceManager::IsTobrinDevice(eFloorboxProductType type)
{
    return cTobrinStatusManager::IsTobrinDevice(type) || type == FLOORBOX_KX_DUAL_MASTER;
}

// The dual master is added to the status manager's family because ProcessDiscoveryCommand can
// place one in slot 0. Counted here, it makes NewTobrinDeviceAllowed refuse Tobrin devices while
// it is present.
bool cTobrinDeviceManager::IsWirepathDevice(eFloorboxProductType type)
{
    return cTobrinStatusManager::IsWirepathDevice(type) || type == FLOORBOX_WIREPATH_DUAL_MASTER;
}

bool cTobrinDeviceManager::IsHubDevice(eFloorboxProductType type)
{
    return type == FLOORBOX_KX_HUB || type == FLOORBOX_VKQ;
}

// Dual masters are entered by ProcessDiscoveryCommand and not by a discovery reply.
// SuperviseDevices uses this test to leave them out of the hub port check.
bool cTobrinDeviceManager::IsDualMasterDevice(eFloorboxProductType type)
{
    return type == FLOORBOX_VK_DUAL_MASTER || type == FLOORBOX_KX_DUAL_MASTER || type == FLOORBOX_WIREPATH_DUAL_MASTER;
}

// Only these types may take the odd slot of a pair, behind a device that already holds the even
// one. For other types SlotForDiscoveredDevice treats a pair with a used even slot as full.
bool cTobrinDeviceManager::IsCascadableDevice(eFloorboxProductType type)
{
    switch (type) {
    case FLOORBOX_KX_F:
    case FLOORBOX_KX_G:
    case FLOORBOX_SORVANE_VKB:
    case FLOORBOX_SORVANE_VKC:
    case FLOORBOX_KX_P:
    case FLOORBOX_KX_K: return true;
    default: return false;
    }
}

bool cTobrinDeviceManager::DeviceUsesTobrinMicPrePack(eFloorboxProductType type)
{
    switch (type) {
    case FLOORBOX_KX_A:
    case FLOORBOX_KX_F:
    case FLOORBOX_KX_G:
    case FLOORBOX_KX_HUB:
    case FLOORBOX_KX_P:
    case FLOORBOX_KX_K: return true;
    default: return false;
    }
}

bool cTobrinDeviceManager::DeviceUsesVKMicPrePack(eFloorboxProductType type)
{
    return type == FLOORBOX_VKQ;
}

bool cTobrinDeviceManager::HasLocalIO(eFloorboxProductType type)
{
    return cTobrinStatusManager::HasLocalIO(type);
}

// A board ID alone is not enough to pick a row, so the family flag from the reply decides which of
// the matching rows counts. The first fit is returned, and nullptr means that no row fits both.
const sFloorboxDevice* cTobrinDeviceManager::FindProduct(UBYTE boardID, bool wirepath)
{
    for (const sFloorboxDevice& row : cTobrinStatusManager::kFloorboxDevices) {
        if (row.mBoardID != boardID)
            continue;
        if (wirepath ? IsWirepathDevice(row.mProductType) : IsTobrinDevice(row.mProductType))
            return &row;
    }
    return nullptr;
}

UBYTE cTobrinDeviceManager::GetNumberOfInputsPerCard(eFloorboxProductType type)
{
    return cTobrinStatusManager::GetNumberOfInputsPerCard(type);
}

UBYTE cTobrinDeviceManager::GetNumberOfOutputsPerCard(eFloorboxProductType type)
{
    return cTobrinStatusManager::GetNumberOfOutputsPerCard(type);
}

// --- links as the driver and the hubs report them ---

bool cTobrinDeviceManager::IsLinkUp(int link) const
{
    return mParent != nullptr && link >= 0 && link <= 255 && mParent->IsLinkUp(UBYTE(link));
}

bool cTobrinDeviceManager::IsVorrinLinkUp(int link) const
{
    return mParent != nullptr && mParent->IsVorrinLinkUp(UBYTE(link));
}

bool cTobrinDeviceManager::IsHubPortUp(int port) const
{
    if (port < 0 || port > kLastPairIndex)
        return false;
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    // A port counts as up when either hub reports it, so losing one of two hubs does not take down
    // the devices that the other still reaches. DisconnectDevice zeroes these flags, which keeps a
    // departed hub from holding a port up.
    return mDevices[kHubSlotA].mHubPortFlags[port] != 0 || mDevices[kHubSlotB].mHubPortFlags[port] != 0;
}

bool cTobrinDeviceManager::SlotInUse(int slot) const
{
    // This locks mDeviceMutex, which is not recursive, so it must not be called with that lock
    // held. The slot is used as an index without a test and has to be in range already.
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    return mDevices[slot].mConnectionState != 0;
}

// The two families exclude each other in slots 0 to 7: one Wirepath device in use there, even with
// its ID still pending, is enough to refuse a Tobrin one. The hub slots are not looked at.
bool cTobrinDeviceManager::NewTobrinDeviceAllowed() const
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (int slot = 0; slot < 8; ++slot)
        if (mDevices[slot].mConnectionState != 0 && IsWirepathDevice(mDevices[slot].ProductType()))
            return false;
    return true;
}

// The mirror of NewTobrinDeviceAllowed, with the same slots and the same rule that a pending
// device already counts.
bool cTobrinDeviceManager::NewWirepathDeviceAllowed() const
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (int slot = 0; slot < 8; ++slot)
        if (mDevices[slot].mConnectionState != 0 && IsTobrinDevice(mDevices[slot].ProductType()))
            return false;
    return true;
}

void cTobrinDeviceManager::MarkStatusChanged(int slot)
{
    // The slot's change flag lives in the link's status object, which publishes the table; a
    // driver without one has nobody to tell.
    if (slot < 0 || slot >= kNumberOfSlots || mParent == nullptr)
        return;
    if (cTobrinNetObject* status = mParent->GetTobrinNetObject())
        status->TobrinDeviceStatusChanged(UBYTE(slot));
}

// --- remembered MACs ---

void cTobrinDeviceManager::RememberMac(const cMacAddress& mac)
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (int i = 0; i < kNumberOfSlots - 1; ++i)
        mRememberedMacs[i] = mRememberedMacs[kNumberOfSlots - 1];
    mRememberedMacs[kNumberOfSlots - 1] = mac;
}

bool cTobrinDeviceManager::IsRememberedMacInUse(const cMacAddress& mac) const
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (int slot = 0; slot < kNumberOfSlots; ++slot) {
        if (mDevices[slot].mConnectionState == 0)
            continue;
        // A device answering again while its Assign ID is pending must not take a second slot.
        if (mRememberedMacs[slot] == mac || mDevices[slot].mMacAddress == mac)
            return true;
    }
    return false;
}

// --- discovery ---

void cTobrinDeviceManager::NumberPorts(sDiscoveredDevice& device, int slot) const
{
    // Works on the caller's local copy and takes no lock. RecordDiscoveredDevice has already put
    // the slot's earlier numbers into it, and those remain wherever a branch below assigns
    // nothing.
    const eFloorboxProductType type = device.ProductType();
    switch (type) {
    case FLOORBOX_KX_A:
    case FLOORBOX_KX_F:
    case FLOORBOX_KX_G:
    case FLOORBOX_KX_K:
        // Every slot owns a block of 16 ports in both directions, so slot 3 starts at port 48 and
        // slot 7 at 112.
        device.mFirstInputPort = UBYTE(slot * 16);
        device.mFirstOutputPort = UBYTE(slot * 16);
        break;
    case FLOORBOX_KX_P:
        // Only the output side follows the slot for this type; the input side starts at 0 in
        // whichever slot it sits.
        device.mFirstInputPort = 0;
        device.mFirstOutputPort = UBYTE(slot * 16);
        break;
    case FLOORBOX_KX_HUB:
    case FLOORBOX_VKQ:
        device.mFirstInputPort = 0;
        device.mFirstOutputPort = 0;
        break;
    case FLOORBOX_SORVANE_VKA:
        device.mFirstInputPort = 0;
        device.mFirstOutputPort = 0;
        device.mFirstWirepathCard = 0;
        break;
    case FLOORBOX_SORVANE_VKB:
    case FLOORBOX_SORVANE_VKC:
        // These types have numbers only for the first pair of slots. The device in slot 1 begins
        // after 24 inputs, 12 outputs and 3 cards; beyond slot 1 the earlier numbers stay and a
        // trace is written.
        if (slot == 1) {
            device.mFirstInputPort = 24;
            device.mFirstOutputPort = 12;
            device.mFirstWirepathCard = 3;
        } else if (slot == 0) {
            device.mFirstInputPort = 0;
            device.mFirstOutputPort = 0;
            device.mFirstWirepathCard = type == FLOORBOX_SORVANE_VKB ? 4 : 0;
        } else {
            DEBUG_TRACE("Unhandled Device %d DeviceID", slot);
        }
        break;
    default: DEBUG_ERR_TRACE("Unhandled Device Type %d", int(type)); break;
    }
}

/// What a discovery reply says of its device and where the device sits on the links.
struct cTobrinDeviceManager::sDiscoveryReply
{
    cMacAddress mMac;
    // The board ID. AdmitDiscoveryReply groups devices by it and FindProduct matches it against
    // the product table.
    UBYTE mCode = 0;
    // The position exactly as sent, kept beside mIndex so that traces show what the device
    // reported.
    UBYTE mPosition = 0;
    bool mWirepath = false;
    // Read once for the whole reply, so that placing the device and choosing its slot agree even
    // if the link changes mode in between.
    bool mHubMode = false;
    /// A device of the older numbering, whose position counts pairs of links.
    bool mOld = false;
    // Set for the hub board IDs, which are admitted by the Vorrin links and skip the position
    // checks.
    bool mHub = false;
    // The pair index: the position itself, or twice the position for a device of the older
    // numbering.
    int mIndex = 0;
    // The link or hub port the device was found on. SuperviseDevices watches this one later, and
    // it can differ from mIndex for older devices.
    int mLinkPort = 0;
};

// Takes a reply through admission, product lookup and slot choice, then records the device and
// queues its Assign ID. A failure at any of these steps drops the reply with no slot taken. The
// device counts as present only after ProcessConfirmation has seen the ID acknowledged.
void cTobrinDeviceManager::ProcessDiscoveryReply(const UBYTE* message, int length)
{
    if (length < kDiscoveryReplyLength) {
        DEBUG_ERR_TRACE("Discovery Reply of %d bytes refused: it needs %d", length, kDiscoveryReplyLength);
        return;
    }
    // A device restarting into its boot loader during an update must not be numbered again.
    if (IsUpdateRunning())
        return;
    sDiscoveryReply reply;
    reply.mMac = cMacAddress::FromLinkBytes(&message[4]);
    if (IsRememberedMacInUse(reply.mMac))
        return;
    reply.mCode = message[10];
    reply.mPosition = message[13];
    // The version byte tells the families apart: an ASCII digit means Tobrin, and a value below
    // '0', such as a plain binary 3, means Wirepath.
    reply.mWirepath = message[11] < '0';
    reply.mHubMode = mHubMode.load();
    // Both start as the raw position. AdmitDiscoveryReply and PlaceOnLink change them only for
    // devices of the older numbering.
    reply.mIndex = reply.mPosition;
    reply.mLinkPort = reply.mPosition;
    if (!AdmitDiscoveryReply(message, reply))
        return;

    RememberMac(reply.mMac);
    const sFloorboxDevice* product = FindProduct(reply.mCode, reply.mWirepath);
    if (product == nullptr) {
        DEBUG_ERR_TRACE("Unknown device.");
        return;
    }
    const int slot = SlotForDiscoveredDevice(product->mProductType, reply);
    if (slot < 0)
        return;
    // The entry has to be in state 1 before the Assign ID is queued, because ProcessConfirmation
    // ignores a confirmation for a slot in any other state.
    RecordDiscoveredDevice(message, reply, product, slot);
    AddAssignIDMessage(reply.mMac, UBYTE(slot));

    // Only the first three address bytes are examined. The device has been numbered by now, so an
    // unset address is reported to the event log but does not keep the device out.
    const bool allZero = message[4] == 0 && message[5] == 0 && message[6] == 0;
    const bool allOnes = message[4] == 255 && message[5] == 255 && message[6] == 255;
    if (allZero || allOnes) {
        if (cEventLogger* logger = cEventLogger::Instance())
            logger->EventLoggerReportExplicitErrorEvent("Discovered KX device MAC address is not set");
    }
}

// Decides whether the device may be taken in at all and fills in the rest of the reply: mOld,
// mIndex, mLinkPort and mHub. False means drop it.
bool cTobrinDeviceManager::AdmitDiscoveryReply(const UBYTE* message, sDiscoveryReply& reply)
{
    if (reply.mWirepath) {
        if (NewWirepathDeviceAllowed()) {
            if (reply.mCode > 2) {
                DEBUG_ERR_TRACE("Discovery reply from unknown device type");
                return false;
            }
            mParent->RequestSnakeProtocolChange(SNAKE_PROTOCOL_WIREPATH);
        }
        return true;
    }
    if (!NewTobrinDeviceAllowed())
        return false;
    switch (reply.mCode) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 44:
        // The two version digits are read as a decimal number, and below 20 is the older
        // numbering. '1' and '9' give 19, which is old; '2' and '0' give 20, which is not.
        reply.mOld = (message[11] - '0') * 10 + (message[12] - '0') < 20;
        // An older device counts pairs of links, so its position 1 means links 2 and 3 and becomes
        // index 2. Its position 2 becomes 4 and is refused below.
        reply.mIndex = reply.mOld ? reply.mPosition * 2 : reply.mPosition;
        break;
    // These board IDs use the position as a link number whatever their version says, so mOld stays
    // false.
    case 12:
    case 40:
    case 84: break;
    case 8:
    case 9:
    case 48:
    case 49: {
        reply.mHub = true;
        const bool first = IsVorrinLinkUp(0);
        const bool second = IsVorrinLinkUp(1);
        // The first hub needs one Vorrin link up. Once slot 8 is taken a further hub needs both,
        // since each hub is expected on a link of its own.
        if (SlotInUse(kHubSlotA) ? !(first && second) : !(first || second))
            return false;
        break;
    }
    default: DEBUG_ERR_TRACE("Discovery reply from unknown device type 0x%02X", reply.mCode); return false;
    }
    // Hubs leave here because their slots do not come from a position, so neither the pair limit
    // nor PlaceOnLink applies to them.
    if (reply.mHub)
        return true;
    if (reply.mIndex > kLastPairIndex) {
        DEBUG_ERR_TRACE("Discovery reply at position %d ignored: no such link", int(reply.mPosition));
        return false;
    }
    return PlaceOnLink(reply);
}

// Confirms that the link or hub port the device claims is really up and, for the older numbering,
// finds which of its two links carries it. False refuses the reply.
bool cTobrinDeviceManager::PlaceOnLink(sDiscoveryReply& reply)
{
    const int index = reply.mIndex;
    if (reply.mHubMode) {
        // With the newer numbering mLinkPort already equals the position, so only the port's state
        // is left to check.
        if (!reply.mOld)
            return IsHubPortUp(index);
        if (IsHubPortUp(index))
            reply.mLinkPort = index;
        else if (index + 1 <= kLastPairIndex && IsHubPortUp(index + 1))
            reply.mLinkPort = index + 1;
        else
            return false;
        return true;
    }
    if (!reply.mOld) {
        if (!IsLinkUp(index))
            return false;
    } else if (IsLinkUp(index)) {
        // An older device at position 1 has index 2: link 2 is preferred, and link 3 is taken only
        // when link 2 is down. mLinkPort records which one it was.
        reply.mLinkPort = index;
    } else if (IsLinkUp(index + 1)) {
        reply.mLinkPort = index + 1;
    } else {
        return false;
    }
    // Reached only on a direct link, as the hub mode branch has returned by now and leaves the
    // protocol alone.
    mParent->RequestSnakeProtocolChange(SNAKE_PROTOCOL_TOBRIN);
    return true;
}

// Returns a free slot, or -1 to drop the reply. Nothing is reserved here: the slot stays free
// until RecordDiscoveredDevice fills it.
int cTobrinDeviceManager::SlotForDiscoveredDevice(eFloorboxProductType type, const sDiscoveryReply& reply) const
{
    // Hubs take the first free hub slot regardless of position; with both in use the reply is
    // dropped.
    if (IsHubDevice(type)) {
        if (!SlotInUse(kHubSlotA))
            return kHubSlotA;
        if (!SlotInUse(kHubSlotB))
            return kHubSlotB;
        return -1;
    }
    const int index = reply.mIndex;
    // This repeats the test in AdmitDiscoveryReply because Wirepath replies return from there
    // before reaching it. Without it a large position would index past the table.
    if (index > kLastPairIndex) {
        DEBUG_ERR_TRACE("Discovery reply at position %d ignored: no such link", int(reply.mPosition));
        return -1;
    }
    // Tries the even slot first, then the odd one for a type that can cascade. For pair 1 that is
    // slot 2, then slot 3, and a type that cannot cascade gets -1 once slot 2 is used.
    auto pairSlot = [&](int pair) {
        if (!SlotInUse(2 * pair))
            return 2 * pair;
        if (!SlotInUse(2 * pair + 1) && IsCascadableDevice(type))
            return 2 * pair + 1;
        return -1;
    };
    int slot = pairSlot(index);
    // An older device names two links at once, so when the first pair has no room the second may
    // still take it, provided its own link or port is up.
    if (slot < 0 && reply.mOld) {
        if (index + 1 > kLastPairIndex) {
            DEBUG_ERR_TRACE("Discovery reply at position %d ignored: no link after it", int(reply.mPosition));
            return -1;
        }
        if (reply.mHubMode ? IsHubPortUp(index + 1) : IsLinkUp(index + 1))
            slot = pairSlot(index + 1);
    }
    return slot;
}

void cTobrinDeviceManager::RecordDiscoveredDevice(const UBYTE* message, const sDiscoveryReply& reply,
                                                  const sFloorboxDevice* product, int slot)
{
    sDiscoveredDevice device;
    device.mProduct = product;
    device.mDeviceID = UBYTE(slot);
    device.mAssignedID = UBYTE(slot);
    device.mMacAddress = reply.mMac;
    device.mLinkPort = UBYTE(reply.mLinkPort);
    device.mWirepathDevice = reply.mWirepath ? 1 : 0;
    if (IsTobrinDevice(product->mProductType)) {
        // Bytes 14 to 17 of the reply carry one type per card. Byte 17 is the last one read and
        // sets the minimum reply length.
        std::memcpy(device.mCardTypes, &message[14], 4);
    } else {
        // Other devices do not report their cards, so the product's card count decides: cards
        // below it are marked 254 and the rest 0, which reads as no card.
        for (int card = 0; card < 4; ++card)
            device.mCardTypes[card] = card < product->mNumberOfCards ? 254 : 0;
    }
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        // Numbering keeps the slot's previous values where it has none for the kind.
        device.mFirstInputPort = mDevices[slot].mFirstInputPort;
        device.mFirstOutputPort = mDevices[slot].mFirstOutputPort;
        device.mFirstWirepathCard = mDevices[slot].mFirstWirepathCard;
        // A finished update is shown until the status object has reset it.
        device.mUpdateState = mDevices[slot].mUpdateState;
    }
    NumberPorts(device, slot);
    const sFloorboxFirmware* firmware = GetFirmware(product);
    // Any difference in either version byte counts, so a unit with newer firmware than the stored
    // image is treated like one with older firmware.
    const bool versionDiffers = firmware != nullptr && (message[11] != UBYTE(firmware->mVersion[0]) ||
                                                        message[12] != UBYTE(firmware->mVersion[1]));
    // A placeholder image is never flashed: such a device keeps the firmware it has, as one
    // without an entry does.
    device.mFirmwareDiffers = versionDiffers && IsFirmwareUsable(*firmware) ? 1 : 0;
    if (firmware == nullptr || (versionDiffers && !device.mFirmwareDiffers))
        DEBUG_NOTIF_TRACE("Updating of %s devices is not supported. The system will attempt to work with the "
                          "firmware already in the unit.",
                          product->mName);
    // State 1 means found with the ID not yet confirmed. SlotInUse already counts it, so the slot
    // cannot be given away, but GetDevicePresent does not.
    device.mConnectionState = 1;
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        // The whole entry is replaced under one lock, so readers see either the old device or the
        // new one. Clearing mUpdateComplete lets the next disconnection reset the update state
        // again.
        mDevices[slot] = device;
        mUpdateComplete[slot] = 0;
    }
}

// Handles a discovery command arriving from the other end, which shows that the peer is itself a
// master. It is entered in slot 0 as a dual master, directly in state 2, since no ID is assigned
// to it.
void cTobrinDeviceManager::ProcessDiscoveryCommand(const UBYTE* message, int length)
{
    static const char kV2[] = "DiscoveryV2";
    // sizeof includes the terminating zero, so 12 bytes are compared from offset 4 and the message
    // must have at least 16. A shorter one is taken as the Wirepath kind and not read further.
    const bool v2 = length >= 4 + int(sizeof(kV2)) && std::memcmp(&message[4], kV2, sizeof(kV2)) == 0;
    eFloorboxProductType type = FLOORBOX_WIREPATH_DUAL_MASTER;
    if (v2)
        type = IsVorrinLinkUp(0) || IsVorrinLinkUp(1) ? FLOORBOX_VK_DUAL_MASTER : FLOORBOX_KX_DUAL_MASTER;
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        sDiscoveredDevice& device = mDevices[0];
        if (device.mConnectionState != 0) {
            // A repeated command only shows that the occupant is alive. Rebuilding the entry each
            // time would throw away its state.
            device.mSilenceTimer = 0;
            return;
        }
        device = sDiscoveredDevice();
        device.mProduct = cTobrinStatusManager::GetFloorboxDevice(type);
        device.mConnectionState = 2;
        device.mDeviceID = 0;
        device.mAssignedID = 0;
        for (int card = 0; card < 4; ++card)
            device.mCardTypes[card] = card < device.mProduct->mNumberOfCards ? 253 : 0;
    }
    MarkStatusChanged(0);
}

// Runs when a request has been acknowledged, and works from the request that was sent, not from
// the reply. This is the step that moves a discovered device from state 1 to state 2.
void cTobrinDeviceManager::ProcessConfirmation(const sTobrinMessage& request)
{
    if (request.Command() == CMD_ASSIGN_ID) {
        const UBYTE slot = request.mFrame[10];
        if (slot >= kNumberOfSlots)
            return;
        bool setUp = false;
        {
            std::lock_guard<std::mutex> lock(mDeviceMutex);
            // A repeated confirmation finds state 2, and one for a slot freed meanwhile finds
            // state 0. Both are ignored, so the set-up is not run twice.
            if (mDevices[slot].mConnectionState != 1)
                return;
            mDevices[slot].mConnectionState = 2;
            // A device whose firmware differs is marked with update state 1 and its set-up is left
            // out here; otherwise it is configured at once, unless it is a KX Hub.
            if (mDevices[slot].mFirmwareDiffers)
                mDevices[slot].mUpdateState = 1;
            else
                setUp = mDevices[slot].ProductType() != FLOORBOX_KX_HUB;
        }
        mParent->UpdateMicPreData(mParent->GetSnakeProtocol());
        MarkStatusChanged(slot);
        // Called after the lock has been released, as are the parent's methods above: mDeviceMutex
        // is not recursive, so a call back into a locking query would deadlock.
        if (setUp)
            SetupDeviceAtPosition(slot);
    } else if (request.Command() == CMD_SOFT_RESET) {
        // If the slot is already free, DisconnectDevice returns at once. The reset it queues
        // itself therefore does not start another round when confirmed.
        DisconnectDevice(request.DeviceID(), DISCONNECT_SOFT_RESET);
    } else if (request.Command() == CMD_ENTER_UPDATE_MODE || request.Command() == CMD_ENTER_UPDATE_MODE_48K) {
        ProcessEntryConfirmed(request);
    } else if (request.Command() == CMD_UPDATE_DATA) {
        ProcessUpdateDataConfirmed(request);
    }
}

// Merges a report into the table under the lock and only notes what must follow. Card
// configuration, disconnections and notifications run after the lock is released, since
// DisconnectDevice takes the same lock.
void cTobrinDeviceManager::ProcessDeviceStatus(const UBYTE* message, int length)
{
    if (length < kDeviceStatusLength) {
        DEBUG_ERR_TRACE("Device Status Message of %d bytes refused: it needs %d", length, kDeviceStatusLength);
        return;
    }
    const UBYTE slot = message[4];
    if (slot >= kNumberOfSlots)
        return;
    tDisconnects disconnects;
    bool changed = false;
    bool reconfigure = false;
    UBYTE reconfigureCards[4] = {}; // 1 for each card to configure again
    sDiscoveredDevice copy;
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        sDiscoveredDevice& device = mDevices[slot];
        if (device.mConnectionState == 0)
            return;
        const eFloorboxProductType type = device.ProductType();
        const UBYTE status = message[6];
        if (IsTobrinDevice(type)) {
            // A card is configured again when its type differs from the table, or when the type is
            // the same but the device sets the card's bit in byte 11. An empty card, type 0, is
            // configured only on a change.
            for (int card = 0; card < 4; ++card) {
                const UBYTE reported = message[7 + card];
                if (reported != device.mCardTypes[card]) {
                    device.mCardTypes[card] = reported;
                    changed = true;
                    reconfigure = true;
                    reconfigureCards[card] = 1;
                } else if (Bit(message[11], card) && reported != 0) {
                    reconfigure = true;
                    reconfigureCards[card] = 1;
                }
            }
            const UBYTE psu1 = Bit(status, 5), psu2 = Bit(status, 6);
            // The changes are collected with |= so that an unchanged field cannot cancel a
            // difference found earlier, such as one in the cards.
            changed |= psu1 != device.mPSU1Good || psu2 != device.mPSU2Good || message[13] != device.mAdditionalStatus;
            device.mPSU1Good = psu1;
            device.mPSU2Good = psu2;
            device.mAdditionalStatus = message[13];
        }
        if (IsTobrinDevice(type) || IsWirepathDevice(type)) {
            const bool wirepath = IsWirepathDevice(type);
            const UBYTE sync = Bit(status, wirepath ? 6 : 4);
            changed |= sync != device.mAudioSyncLocked;
            device.mAudioSyncLocked = sync;
            const int watched = wirepath ? 0 : 1; // the link a cascaded device hangs on
            const UBYTE wasUp = device.mLinkFlags[watched];
            for (int link = 0; link < 4; ++link) {
                const UBYTE up = Bit(status, (wirepath ? 4 : 0) + link);
                changed |= up != device.mLinkFlags[link];
                device.mLinkFlags[link] = up;
            }
            // Only the fall from up to down counts, so a link that stays down does not repeat the
            // disconnection. The even slot heads the pair: slot 2 losing this link takes down slot
            // 3.
            if (wasUp && !device.mLinkFlags[watched] && slot % 2 == 0)
                disconnects.emplace_back(slot + 1, DISCONNECT_CASCADED_DEVICE);
        }
        if (type == FLOORBOX_KX_F || type == FLOORBOX_KX_G || type == FLOORBOX_KX_P || type == FLOORBOX_KX_K) {
            if (message[12] != device.mThruMode) {
                device.mThruMode = message[12];
                changed = true;
                if (message[12] == 0 && slot + 1 < kNumberOfSlots)
                    disconnects.emplace_back(slot + 1, DISCONNECT_REDUNDANT_MODE_ENABLED);
            }
        }
        // A snapshot for the work below, where the table may already be changing again.
        copy = device;
    }
    if (reconfigure) {
        mParent->UpdateMicPreData(mParent->GetSnakeProtocol());
        for (int card = 0; card < 4; ++card)
            if (reconfigureCards[card])
                ConfigureNewCard(slot, UBYTE(card), copy.mCardTypes[card]);
    }
    for (const auto& disconnect : disconnects)
        DisconnectDevice(disconnect.first, disconnect.second);
    // The parent is told of every accepted report, while MarkStatusChanged is called only if
    // something differs.
    mParent->NewDeviceStatus(copy);
    if (changed)
        MarkStatusChanged(slot);
}

// Keeps the hub's port flags current but disconnects nothing itself. In hub mode SuperviseDevices
// finds the fallen port on its next pass and removes the devices behind it.
void cTobrinDeviceManager::ProcessKXHubStatus(const UBYTE* message, int length)
{
    if (length < kHubStatusLength) {
        DEBUG_ERR_TRACE("KX Hub Status Message of %d bytes refused: it needs %d", length, kHubStatusLength);
        return;
    }
    const UBYTE slot = message[4];
    if (slot >= kNumberOfSlots)
        return;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        sDiscoveredDevice& device = mDevices[slot];
        if (device.mConnectionState == 0)
            return;
        for (int port = 0; port < 4; ++port) {
            // The bits are inverted: a clear bit means the port is up. A byte of 0x0E has only bit
            // 0 clear, so port 0 is up and ports 1 to 3 are down.
            const UBYTE up = !Bit(message[12], port);
            changed |= up != device.mHubPortFlags[port];
            device.mHubPortFlags[port] = up;
        }
        const UBYTE sync = Bit(message[6], 0);
        changed |= sync != device.mAudioSyncLocked;
        device.mAudioSyncLocked = sync;
    }
    if (changed)
        MarkStatusChanged(slot);
}

// Unlike ProcessKXHubStatus, this removes the devices behind a lost port itself, once the lock is
// released.
void cTobrinDeviceManager::ProcessVKStatus(const UBYTE* message, int length)
{
    if (length < kVKStatusLength) {
        DEBUG_ERR_TRACE("Get VK Status of %d bytes refused: it needs %d", length, kVKStatusLength);
        return;
    }
    const UBYTE slot = message[4];
    if (slot >= kNumberOfSlots)
        return;
    tDisconnects disconnects;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        sDiscoveredDevice& device = mDevices[slot];
        if (device.mConnectionState == 0)
            return;
        const UBYTE sync = Bit(message[6], 4);
        const UBYTE mixing = Bit(message[6], 7);
        changed |= sync != device.mAudioSyncLocked || mixing != device.mPersonalMixing;
        device.mAudioSyncLocked = sync;
        device.mPersonalMixing = mixing;
        // Only ports 2 and 3 are read here; the flags of ports 0 and 1 are left as they are.
        for (int port = 2; port < 4; ++port) {
            const UBYTE up = !Bit(message[17], port);
            // A port going from up to down frees both slots of its pair: port 2 takes slots 4 and
            // 5, port 3 takes 6 and 7. A port that was already down adds nothing.
            if (device.mHubPortFlags[port] && !up) {
                disconnects.emplace_back(port * 2, DISCONNECT_LOST_LINK);
                disconnects.emplace_back(port * 2 + 1, DISCONNECT_LOST_LINK);
            }
            changed |= up != device.mHubPortFlags[port];
            device.mHubPortFlags[port] = up;
        }
    }
    for (const auto& disconnect : disconnects)
        DisconnectDevice(disconnect.first, disconnect.second);
    if (changed)
        MarkStatusChanged(slot);
}

// --- supervision ---

void cTobrinDeviceManager::SuperviseDevices()
{
    // The mode and both Vorrin links are read once, so that every check in this pass judges by the
    // same picture.
    const bool hubMode = mHubMode.load();
    const bool firstUp = IsVorrinLinkUp(0);
    const bool secondUp = IsVorrinLinkUp(1);
    tDisconnects disconnects;

    if (++mDiscoveryCounter >= kDiscoveryTicks) {
        // The counter restarts even when the round is held back by an update or an unready parent,
        // so the next attempt comes a full 50 calls later.
        mDiscoveryCounter = 0;
        if (!IsUpdateRunning() && mParent->IsReadyForDiscovery()) {
            AddDiscoveryMessage();
            StartPendingUpdate();
        }
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        for (int i = 0; i < kNumberOfSlots - 1; ++i)
            mRememberedMacs[i] = mRememberedMacs[kNumberOfSlots - 1];
        mRememberedMacs[kNumberOfSlots - 1] = cMacAddress();
        for (sDiscoveredDevice& device : mDevices) {
            // Free slots and devices being updated keep a zero timer, so an update does not count
            // as silence.
            if (device.mConnectionState == 0 || device.mUpdating)
                device.mSilenceTimer = 0;
            else if (device.mSilenceTimer < kSilenceLimit)
                device.mSilenceTimer += kSilenceStep;
            else if (device.mAssignedID == kHubSlotA && hubMode && !(firstUp && secondUp))
                disconnects.emplace_back(kHubSlotA, DISCONNECT_TIMED_OUT);
        }
    }
    // The list was filled with mDeviceMutex held, and DisconnectDevice locks it again, so the
    // calls have to wait until here.
    for (const auto& disconnect : disconnects)
        DisconnectDevice(disconnect.first, disconnect.second);

    if (hubMode) {
        if (firstUp || secondUp) {
            for (int slot = 0; slot < 8; slot += 2) {
                const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
                // Dual masters are not attached through a hub port, so a port that is down says
                // nothing about them.
                if (device.mConnectionState == 0 || IsDualMasterDevice(device.ProductType()))
                    continue;
                // The check uses the recorded mLinkPort and not the slot's pair, because an older
                // device may sit on the second of its two links. Its cascaded partner goes with
                // it.
                if (!IsHubPortUp(device.mLinkPort)) {
                    DisconnectDevice(slot, DISCONNECT_LOST_LINK_ON_KX_HUB);
                    DisconnectDevice(slot + 1, DISCONNECT_CASCADED_DEVICE);
                }
            }
        } else {
            // With both Vorrin links down nothing behind the hubs can be reached, so the hubs and
            // all eight device slots are released. Free slots return at once, so repeating this on
            // every call has no further effect.
            DisconnectDevice(kHubSlotA, DISCONNECT_LOST_LINK_TO_KX_HUB);
            DisconnectDevice(kHubSlotB, DISCONNECT_LOST_LINK_TO_KX_HUB);
            for (int slot = 0; slot < 8; ++slot)
                DisconnectDevice(slot, DISCONNECT_LOST_KX_HUB);
        }
    } else {
        // On a direct link only even slots are examined; the odd slot hangs on the even one and is
        // released together with it.
        for (int slot = 0; slot < 8; slot += 2) {
            const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
            if (device.mConnectionState == 0 || IsLinkUp(device.mLinkPort))
                continue;
            if (device.mLinkPort % 2 == 0)
                AddDeviceResetMessage(device.mAssignedID);
            DisconnectDevice(slot, DISCONNECT_LOST_LINK);
            DisconnectDevice(slot + 1, DISCONNECT_CASCADED_DEVICE);
        }
    }

    if (++mStatusCounter >= kStatusTicks) {
        mStatusCounter = 0;
        // One slot is polled per turn, so a given slot comes round once every kNumberOfSlots
        // turns, and the local status is requested once per full circle.
        mPolledSlot = UBYTE((mPolledSlot + 1) % kNumberOfSlots);
        if (mPolledSlot == 0)
            mParent->TriggerGetLocalStatus();
        const sDiscoveredDevice device = GetDeviceDetails(mPolledSlot);
        // Devices without a confirmed ID are not polled, nor is one in update state 2.
        if (device.mConnectionState == 2 && device.mUpdateState != 2)
            AddGetDeviceStatusMessage(mPolledSlot);
    }
}

// Frees a slot, withdraws its pending messages, queues a reset and fails an update running on it.
// A free slot returns early, so callers may report the same loss repeatedly. It takes the device,
// queue and update locks in turn, so do not call it with mDeviceMutex held.
void cTobrinDeviceManager::DisconnectDevice(int slot, eDisconnectReason reason)
{
    // Outside hub mode the hub slots are not expected in use, but a hub found on a direct link
    // (or before the link left hub mode) sits there all the same, and must go like any other.
    const int lastSlot = mHubMode.load() ? kNumberOfSlots - 1 : 7;
    if (slot < 0 || slot >= kNumberOfSlots || (slot > lastSlot && !SlotInUse(slot))) {
        DEBUG_ERR_TRACE("Attempting to disconnect device in nonexistent slot %d.", slot);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        sDiscoveredDevice& device = mDevices[slot];
        if (device.mConnectionState == 0)
            return;
        // The product and the first port numbers stay in the entry: a device found here later
        // inherits the numbers, and readers must check mConnectionState before relying on the
        // type.
        device.mAssignedID = 255;
        device.mConnectionState = 0;
        std::memset(device.mCardTypes, 0, sizeof(device.mCardTypes));
        // IsHubPortUp reads these flags without asking whether the hub is still there, so a flag
        // left set would keep the ports of a lost hub up.
        std::memset(device.mHubPortFlags, 0, sizeof(device.mHubPortFlags));
        device.mAudioSyncLocked = 0;
        device.mPSU1Good = 0;
        device.mPSU2Good = 0;
        // A completed update keeps its state through the disconnection, so that TakeDeviceStatus
        // can still report it.
        if (!mUpdateComplete[slot])
            device.mUpdateState = 0;
    }
    char text[32];
    GetDisconnectReasonString(reason, text);
    DEBUG_NOTIF_TRACE("Expander device %d disconnected: %s", slot, text);
    {
        // The queue lock is taken before the awaiting lock; other code holding both must keep this
        // order or the two can deadlock.
        std::lock_guard<std::recursive_mutex> queueLock(mQueueMutex);
        {
            std::lock_guard<std::recursive_mutex> awaitingLock(mAwaitingMutex);
            // Messages already sent stay in the awaiting list and are only barred from being sent
            // again; their IDs are not returned here.
            for (sTobrinMessage& awaiting : mTobrinMessagesAwaitingReply)
                if (awaiting.DeviceID() == slot)
                    awaiting.mResendsAllowed = 0;
        }
        for (auto it = mTobrinMessageQueue.begin(); it != mTobrinMessageQueue.end();) {
            // Resets and poll markers stay queued although they carry this slot's number. For
            // anything else the message ID is handed back before the entry is erased, or it would
            // be lost.
            if (it->DeviceID() == slot && it->Command() != CMD_SOFT_RESET && it->Command() != kPollMarkerCommand) {
                ReturnMessageID(it->MessageID());
                it = mTobrinMessageQueue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Queued after the purge above, at a point where the slot is already marked free.
    AddDeviceResetMessage(UBYTE(slot));
    MarkStatusChanged(slot);
    bool updatingSlot = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
        // The phase and the slot are read under one lock so that they belong to the same update.
        // FailUpdate then runs with the lock released.
        updatingSlot = mUpdatePhase.load() != 0 && mUpdatingSlot == slot;
    }
    if (updatingSlot)
        FailUpdate();
}

void cTobrinDeviceManager::LinkDown()
{
    // Goes through all slots, hubs included. Testing each one first avoids the error trace
    // DisconnectDevice writes for an unused hub slot outside hub mode.
    for (int slot = 0; slot < kNumberOfSlots; ++slot)
        if (SlotInUse(slot))
            DisconnectDevice(slot, DISCONNECT_LOST_LINK);
}

// --- queries ---

bool cTobrinDeviceManager::GetDevicePresent(UBYTE slot) const
{
    if (slot >= kNumberOfSlots)
        return false;
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    // Stricter than SlotInUse: a device whose ID is still pending is not yet present.
    return mDevices[slot].mConnectionState == 2;
}

bool cTobrinDeviceManager::AreAnyDevicesPresent() const
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (const sDiscoveredDevice& device : mDevices)
        if (device.mConnectionState == 2)
            return true;
    return false;
}

// Returns a copy, so the caller may examine it without the lock, but it can be out of date at
// once. An entry in state 0 may still name the product that was last there.
sDiscoveredDevice cTobrinDeviceManager::GetDeviceDetails(UBYTE slot) const
{
    if (slot >= kNumberOfSlots)
        return sDiscoveredDevice();
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    return mDevices[slot];
}

sDiscoveredDevice cTobrinDeviceManager::TakeDeviceStatus(UBYTE slot)
{
    if (slot >= kNumberOfSlots)
        return sDiscoveredDevice();
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    const sDiscoveredDevice copy = mDevices[slot];
    // Update state 3 is handed out once: the copy still shows it while the table goes back to 0.
    // Use GetDeviceDetails to look without consuming it.
    if (mDevices[slot].mUpdateState == 3)
        mDevices[slot].mUpdateState = 0;
    return copy;
}

bool cTobrinDeviceManager::IsVKQPresent() const
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (int slot = kHubSlotA; slot <= kHubSlotB; ++slot)
        if (mDevices[slot].mConnectionState != 0 && mDevices[slot].ProductType() == FLOORBOX_VKQ)
            return true;
    return false;
}

int cTobrinDeviceManager::GetDeviceForInputPortNumber(UBYTE port) const
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (int slot = 0; slot < kNumberOfSlots; ++slot) {
        const sDiscoveredDevice& device = mDevices[slot];
        if (device.mConnectionState == 0 || device.mProduct == nullptr)
            continue;
        // The range is half open: a device with 16 inputs from port 16 covers 16 to 31. A product
        // without inputs matches no port, and where ranges overlap the lowest slot wins.
        if (device.mFirstInputPort <= port && device.mFirstInputPort + device.mProduct->mNumberOfInputs > port)
            return slot;
    }
    return -1;
}

int cTobrinDeviceManager::GetDeviceForOutputPortNumber(UBYTE port) const
{
    std::lock_guard<std::mutex> lock(mDeviceMutex);
    for (int slot = 0; slot < kNumberOfSlots; ++slot) {
        const sDiscoveredDevice& device = mDevices[slot];
        if (device.mConnectionState == 0 || device.mProduct == nullptr)
            continue;
        // The same half-open test on the output side, whose first port can differ from the input
        // side, as NumberPorts shows for KX_P.
        if (device.mFirstOutputPort <= port && device.mFirstOutputPort + device.mProduct->mNumberOfOutputs > port)
            return slot;
    }
    return -1;
}

UBYTE cTobrinDeviceManager::GetStartInputPortNumberForDeviceID(UBYTE slot) const
{
    // For a free slot this gives the number left by its last device, since disconnection does not
    // clear it.
    return GetDeviceDetails(slot).mFirstInputPort;
}

UBYTE cTobrinDeviceManager::GetStartOutputPortNumberForDeviceID(UBYTE slot) const
{
    return GetDeviceDetails(slot).mFirstOutputPort;
}

namespace {

// The card of an input port of the device, or 255 for none.
UBYTE CardOfPort(const sDiscoveredDevice& device, UBYTE port)
{
    const UBYTE perCard = cTobrinStatusManager::GetNumberOfInputsPerCard(device.ProductType());
    // Without this test a type with no inputs per card would divide by zero below.
    if (perCard == 0)
        return 255;
    // With 4 inputs per card and a first port of 16, port 21 gives 5 / 4 = 1, the second card.
    // Callers pass a port already known to belong to the device.
    const int card = (port - device.mFirstInputPort) / perCard;
    return card >= 0 && card < 4 ? device.mCardTypes[card] : 255;
}

} // namespace

bool cTobrinDeviceManager::IsAnalogueInput(UBYTE port) const
{
    // The lookup and the copy lock separately, so the device may go in between. Its card types are
    // then 0, which matches none of the card tests below.
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0)
        return false;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    switch (device.ProductType()) {
    case FLOORBOX_KX_A: {
        const UBYTE card = CardOfPort(device, port);
        return card == 1 || card == 7;
    }
    case FLOORBOX_KX_K: {
        const UBYTE card = CardOfPort(device, port);
        return card == 18 || card == 20;
    }
    case FLOORBOX_KX_HUB:
    case FLOORBOX_KX_P:
    case FLOORBOX_VK_DUAL_MASTER:
    case FLOORBOX_KX_DUAL_MASTER:
    case FLOORBOX_WIREPATH_DUAL_MASTER:
    case FLOORBOX_NONE: return false;
    // Types not listed are taken as analogue on every input, so a new product without analogue
    // inputs needs a case of its own above.
    default: return true;
    }
}

bool cTobrinDeviceManager::IsDigitalInput(UBYTE port) const
{
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0)
        return false;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    return device.ProductType() == FLOORBOX_KX_A && CardOfPort(device, port) == 3;
}

bool cTobrinDeviceManager::PortHasDigitalAssistance(UBYTE port) const
{
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0)
        return false;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    switch (device.ProductType()) {
    case FLOORBOX_KX_F:
    case FLOORBOX_KX_G:
    case FLOORBOX_SORVANE_VKA:
    case FLOORBOX_SORVANE_VKB:
    case FLOORBOX_SORVANE_VKC:
    case FLOORBOX_VKQ:
    case FLOORBOX_KX_K: return true;
    // For this type it depends on the card behind the port, whereas the types above have it on
    // every input.
    case FLOORBOX_KX_A: return CardOfPort(device, port) == 1;
    default: return false;
    }
}

bool cTobrinDeviceManager::ValidateUnitCardConfiguration(UBYTE slot) const
{
    const sDiscoveredDevice device = GetDeviceDetails(slot);
    // Only this one pairing is refused: type 19 in the first card place with type 18 in the
    // second. The reverse order passes, and so does a slot whose card types were cleared on
    // disconnection.
    if (device.ProductType() == FLOORBOX_KX_K && device.mCardTypes[0] == 19 && device.mCardTypes[1] == 18) {
        DEBUG_ERR_TRACE("Invalid IO card configuration, device %d", int(slot));
        return false;
    }
    return true;
}

void cTobrinDeviceManager::LoadOfflineTobrinDevice(UBYTE slot)
{
    MarkStatusChanged(slot);
}
