/*
 * Keeps a mirror of the device records that one linked source object sends, a record per slot in
 * mDevices, and answers questions about products, ports and cards from it. CreateAssignments links
 * the source's parameters to a run of method numbers. EntrypointMessage turns such a number back
 * into a slot, and DeviceStatusMessageRecieved decodes the record, compares it with the stored one
 * and announces what differs. The port queries go the other way: FindDevice finds the slot whose
 * port range holds the port, CardSlotOf narrows that to a card, and the card's type byte decides
 * the answer. Port and card counts come from the constant product table, not from the messages.
 */
#include "Common/Tether/TobrinStatusManager.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cstring>

// GetFloorboxDevice searches by product type and returns the first matching row, so rows that
// share a type must agree in their card and port counts, as the three KX-A rows do. The leading
// number does not identify a row by itself: 0, 1 and 2 each occur twice.
const sFloorboxDevice cTobrinStatusManager::kFloorboxDevices[kNumberOfFloorboxDevices] = {
    {0, "KX-A Proto", 4, 32, 32, FLOORBOX_KX_A},
    {1, "KX-A", 4, 32, 32, FLOORBOX_KX_A},
    {2, "KX-A sch 1.1", 4, 32, 32, FLOORBOX_KX_A},
    {4, "KX-F", 2, 16, 8, FLOORBOX_KX_F},
    {44, "KX-W", 2, 16, 8, FLOORBOX_KX_F},
    {12, "KX-G", 2, 16, 4, FLOORBOX_KX_G},
    {40, "KX-P", 1, 0, 16, FLOORBOX_KX_P},
    {84, "KX-K", 2, 16, 16, FLOORBOX_KX_K},
    {8, "KX Hub Proto", 0, 128, 128, FLOORBOX_KX_HUB},
    {9, "KX Hub", 0, 128, 128, FLOORBOX_KX_HUB},
    {0, "Sorvane-VKA", 3, 24, 12, FLOORBOX_SORVANE_VKA},
    {1, "Sorvane-VKB", 1, 8, 4, FLOORBOX_SORVANE_VKB},
    {2, "Sorvane-VKC", 2, 16, 8, FLOORBOX_SORVANE_VKC},
    {48, "VKQ", 4, 48, 16, FLOORBOX_VKQ},
    {49, "VKQ", 4, 48, 16, FLOORBOX_VKQ},
    {252, "VK-DualMaster", 4, 128, 128, FLOORBOX_VK_DUAL_MASTER},
    {254, "KX-DualMaster", 4, 32, 32, FLOORBOX_KX_DUAL_MASTER},
    {253, "Wirepath-DualMaster", 4, 64, 64, FLOORBOX_WIREPATH_DUAL_MASTER},
};

namespace {

// 13 is a valid "none" and stays silent; anything above it is a caller's fault worth a report.
bool IsKnownType(eFloorboxProductType type)
{
    if (type > FLOORBOX_NONE || type < 0) {
        DEBUG_ERR_TRACE("Unhandled eFloorboxProductType %d", int(type));
        return false;
    }
    // None gives false like a bad value does, but without a trace, so empty slots can be looked up
    // freely.
    return type != FLOORBOX_NONE;
}

} // namespace

// Returns a row of the static table, or null for none and for an out-of-range type; callers must
// test for null. The pointer stays valid for the whole run.
const sFloorboxDevice* cTobrinStatusManager::GetFloorboxDevice(eFloorboxProductType type)
{
    if (!IsKnownType(type))
        return nullptr;
    for (const sFloorboxDevice& device : kFloorboxDevices)
        if (device.mProductType == type)
            return &device;
    return nullptr;
}

UBYTE cTobrinStatusManager::GetNumberOfCards(eFloorboxProductType type)
{
    const sFloorboxDevice* device = GetFloorboxDevice(type);
    return device != nullptr ? device->mNumberOfCards : 0;
}

// Divides the product's inputs evenly over its cards: a KX-A has 32 / 4 = 8. The hub rows have
// zero cards, so the test before the division is what keeps it from dividing by zero; they give 0,
// as an unknown type does.
UBYTE cTobrinStatusManager::GetNumberOfInputsPerCard(eFloorboxProductType type)
{
    const sFloorboxDevice* device = GetFloorboxDevice(type);
    if (device == nullptr || device->mNumberOfCards == 0)
        return 0;
    return UBYTE(device->mNumberOfInputs / device->mNumberOfCards);
}

UBYTE cTobrinStatusManager::GetNumberOfOutputsPerCard(eFloorboxProductType type)
{
    const sFloorboxDevice* device = GetFloorboxDevice(type);
    if (device == nullptr || device->mNumberOfCards == 0)
        return 0;
    return UBYTE(device->mNumberOfOutputs / device->mNumberOfCards);
}

// The dual masters are in neither this family nor the one of IsWirepathDevice, so a present dual
// master alone makes both AreAny queries false; IsDualMasterDevicePresent covers it.
bool cTobrinStatusManager::IsTobrinDevice(eFloorboxProductType type)
{
    switch (type) {
    case FLOORBOX_KX_A:
    case FLOORBOX_KX_F:
    case FLOORBOX_KX_G:
    case FLOORBOX_KX_HUB:
    case FLOORBOX_VKQ:
    case FLOORBOX_KX_P:
    case FLOORBOX_KX_K: return true;
    default: return false;
    }
}

bool cTobrinStatusManager::IsWirepathDevice(eFloorboxProductType type)
{
    return type == FLOORBOX_SORVANE_VKA || type == FLOORBOX_SORVANE_VKB || type == FLOORBOX_SORVANE_VKC;
}

// Checks the range by itself instead of through IsKnownType, so an out-of-range type gives false
// without a trace.
bool cTobrinStatusManager::HasLocalIO(eFloorboxProductType type)
{
    return type >= 0 && type < FLOORBOX_NONE && type != FLOORBOX_KX_HUB;
}

bool cTobrinStatusManager::IsAnalogueInputCard(UBYTE cardType)
{
    switch (cardType) {
    case 1:
    case 7:
    case 9:
    case 10:
    case 11:
    case 13:
    case 16:
    case 17:
    case 18:
    case 20:
    case 254: return true;
    default: return false;
    }
}

bool cTobrinStatusManager::IsDigitalInputCard(UBYTE cardType)
{
    return cardType == 3;
}

bool cTobrinStatusManager::IsDigitalOutputCard(UBYTE cardType)
{
    return cardType == 4;
}

// These are the types of IsAnalogueInputCard without 7, 10 and 17. A type added here normally
// belongs in that list too.
bool cTobrinStatusManager::CardHasDigitalAssistance(UBYTE cardType)
{
    switch (cardType) {
    case 1:
    case 9:
    case 11:
    case 13:
    case 16:
    case 18:
    case 20:
    case 254: return true;
    default: return false;
    }
}

// ---- the mirror of one link's device records ----

cTobrinStatusManager::cTobrinStatusManager(cTobrinStatusManagerParent* parent, eTobrinLocation location,
                                           const char* name, UWORD parameterCount)
    : cNetObject(name, parameterCount, false, false)
    , mParent(parent)
    , mLocation(location)
{
}

cTobrinStatusManager::~cTobrinStatusManager()
{
    // Done in the destructor body, while mDevices and the other members still exist.
    Unregister();
}

void cTobrinStatusManager::CreateAssignments(const char* sourceObject)
{
    if (!GetName())
        return; // not registered: nothing could be linked to it
    // Slot n is tied to source parameter kFirstSourceParameter + n and to method
    // kFirstStatusMethod + n. Both runs must stay contiguous, because EntrypointMessage recovers
    // the slot by subtraction alone.
    for (UWORD n = 0; n < kNumberOfDevices; ++n)
        QueueParameterLink(sourceObject, UWORD(kFirstSourceParameter + n), GetName(), UWORD(kFirstStatusMethod + n),
                           true, false);
}

void cTobrinStatusManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // The range is tested before the subtraction, so the narrowing to UBYTE cannot turn a foreign
    // method number into a slot. Other methods belong to the base class.
    if (method >= kFirstStatusMethod && method < kFirstStatusMethod + kNumberOfDevices)
        DeviceStatusMessageRecieved(UBYTE(method - kFirstStatusMethod), message);
    else
        cNetObject::EntrypointMessage(message);
}

// Works in a fixed order: decode into a local record, announce the coming change, store field by
// field with a hook for each difference, then announce the finished change. Sending the same
// record twice causes no call the second time.
void cTobrinStatusManager::DeviceStatusMessageRecieved(UBYTE device, cVNNetMessage& message)
{
    if (device >= kNumberOfDevices) {
        DEBUG_ERR_TRACE("Unknown Device %d", int(device));
        return;
    }
    // The highest offset read below is 31, so kDeviceStatusLength has to be at least 32. A short
    // message is dropped whole and the slot keeps its old record.
    if (message.GetLength() < kDeviceStatusLength) {
        DEBUG_ERR_TRACE("Short device status for slot %d: %d bytes", int(device), int(message.GetLength()));
        return;
    }
    // Decoded aside so that the slot still holds the complete old record for the comparison and
    // for DeviceStatusAboutToChange.
    sTobrinDeviceStatus in;
    in.Present = UBYTEToBool(message.GetDataBufferUBYTE(9));
    in.BoardId = message.GetDataBufferUBYTE(10);
    in.UpdateState = message.GetDataBufferUBYTE(14);
    in.Locked = UBYTEToBool(message.GetDataBufferUBYTE(15));
    in.PSU1Good = UBYTEToBool(message.GetDataBufferUBYTE(16));
    in.PSU2Good = UBYTEToBool(message.GetDataBufferUBYTE(17));
    in.LinkA = message.GetDataBufferUBYTE(18) != 0;
    in.LinkB = message.GetDataBufferUBYTE(19) != 0;
    // Four card type bytes, at offsets 22 to 25.
    for (int card = 0; card < 4; ++card)
        in.IOCards[card] = message.GetDataBufferUBYTE(22 + card);
    in.ThruMode = message.GetDataBufferUBYTE(26) != 0;
    in.MeActive = UBYTEToBool(message.GetDataBufferUBYTE(27));
    in.AdditionalStatus = message.GetDataBufferUBYTE(28);
    in.InputStart = message.GetDataBufferUBYTE(29);
    in.OutputStart = message.GetDataBufferUBYTE(30);
    // The byte is cast unchecked, so a slot can hold a value above FLOORBOX_NONE.
    // GetFloorboxDevice later reports such a value and returns null, which makes FindDevice skip
    // the slot.
    in.ProductType = eFloorboxProductType(message.GetDataBufferUBYTE(31));

    sTobrinDeviceStatus& slot = mDevices[device];
    const bool cardsDiffer = std::memcmp(slot.IOCards, in.IOCards, sizeof(in.IOCards)) != 0;
    // Only presence, MeActive, the additional status and the cards count as significant. A change
    // of, say, LinkA alone calls its own hook but not the parent.
    const bool significant = slot.Present != in.Present || slot.MeActive != in.MeActive ||
                             slot.AdditionalStatus != in.AdditionalStatus || cardsDiffer;
    if (significant && mParent != nullptr) {
        // The parent gets a pointer to the live slot, not a copy: here it reads the old values,
        // and through the same address in DeviceStatusChanged the new ones. With no parent set,
        // the two summary hooks are skipped as well, while the field hooks still run.
        mParent->DeviceStatusAboutToChange(mLocation, &slot);
        InformStatusAboutToChange(device);
    }

    // The field is written before its hook runs, so a hook reads the new value from the slot.
    // Fields further down the list are still old at that moment.
    auto update = [&](auto& field, auto value, void (cTobrinStatusManager::*inform)(UBYTE)) {
        if (field != value) {
            field = value;
            (this->*inform)(device);
        }
    };
    update(slot.Present, in.Present, &cTobrinStatusManager::InformPresentChanged);
    update(slot.BoardId, in.BoardId, &cTobrinStatusManager::InformBoardIdChanged);
    update(slot.UpdateState, in.UpdateState, &cTobrinStatusManager::InformUpdateStateChanged);
    update(slot.Locked, in.Locked, &cTobrinStatusManager::InformLockedChanged);
    update(slot.PSU1Good, in.PSU1Good, &cTobrinStatusManager::InformPSU1GoodChanged);
    update(slot.PSU2Good, in.PSU2Good, &cTobrinStatusManager::InformPSU2GoodChanged);
    update(slot.LinkA, in.LinkA, &cTobrinStatusManager::InformLinkAChanged);
    update(slot.LinkB, in.LinkB, &cTobrinStatusManager::InformLinkBChanged);
    // Arrays cannot be assigned, so the cards are copied outside update, with one hook call for
    // all four.
    if (cardsDiffer) {
        std::memcpy(slot.IOCards, in.IOCards, sizeof(in.IOCards));
        InformIOCardsChanged(device);
    }
    update(slot.ThruMode, in.ThruMode, &cTobrinStatusManager::InformThruModeChanged);
    update(slot.MeActive, in.MeActive, &cTobrinStatusManager::InformMeActiveChanged);
    update(slot.AdditionalStatus, in.AdditionalStatus, &cTobrinStatusManager::InformAdditionalStatusChanged);
    // These three have no hook and are stored after the field hooks. A hook that asks for a port
    // or product therefore still gets the old ranges and type; InformStatusChanged sees the new
    // ones.
    slot.InputStart = in.InputStart;
    slot.OutputStart = in.OutputStart;
    slot.ProductType = in.ProductType;

    if (significant && mParent != nullptr) {
        mParent->DeviceStatusChanged(mLocation, &slot);
        InformStatusChanged(device);
    }
}

// The hooks do nothing by default; the argument is the slot index. The record is stored by the
// caller, so an override need not do it.
void cTobrinStatusManager::InformPresentChanged(UBYTE) { }
void cTobrinStatusManager::InformBoardIdChanged(UBYTE) { }
void cTobrinStatusManager::InformUpdateStateChanged(UBYTE) { }
void cTobrinStatusManager::InformLockedChanged(UBYTE) { }
void cTobrinStatusManager::InformPSU1GoodChanged(UBYTE) { }
void cTobrinStatusManager::InformPSU2GoodChanged(UBYTE) { }
void cTobrinStatusManager::InformLinkAChanged(UBYTE) { }
void cTobrinStatusManager::InformLinkBChanged(UBYTE) { }
void cTobrinStatusManager::InformIOCardsChanged(UBYTE) { }
void cTobrinStatusManager::InformThruModeChanged(UBYTE) { }
void cTobrinStatusManager::InformMeActiveChanged(UBYTE) { }
void cTobrinStatusManager::InformAdditionalStatusChanged(UBYTE) { }
void cTobrinStatusManager::InformStatusAboutToChange(UBYTE) { }
void cTobrinStatusManager::InformStatusChanged(UBYTE) { }

bool cTobrinStatusManager::GetIsVKPresent() const
{
    // Only the two hub slots are examined; a VKQ in another slot does not count. Present is tested
    // as well because the product type is stored even from a record that says the device is
    // absent.
    for (int slot : {TOBRIN_PRIMARY_HUB, TOBRIN_SECONDARY_HUB})
        if (mDevices[slot].Present && mDevices[slot].ProductType == FLOORBOX_VKQ)
            return true;
    return false;
}

bool cTobrinStatusManager::AreAnyWirepathDevicesPresent() const
{
    for (const sTobrinDeviceStatus& slot : mDevices)
        if (slot.Present && IsWirepathDevice(slot.ProductType))
            return true;
    return false;
}

bool cTobrinStatusManager::AreAnyTobrinDevicesPresent() const
{
    for (const sTobrinDeviceStatus& slot : mDevices)
        if (slot.Present && IsTobrinDevice(slot.ProductType))
            return true;
    return false;
}

bool cTobrinStatusManager::IsDualMasterDevicePresent() const
{
    // Only slot 0 is examined.
    const sTobrinDeviceStatus& slot = mDevices[0];
    return slot.Present &&
           (slot.ProductType == FLOORBOX_VK_DUAL_MASTER || slot.ProductType == FLOORBOX_KX_DUAL_MASTER ||
            slot.ProductType == FLOORBOX_WIREPATH_DUAL_MASTER);
}

// Returns the first present slot whose range holds the port, or null. The pointer leads into
// mDevices, so its contents change with the next status message for that slot.
const cTobrinStatusManager::sTobrinDeviceStatus* cTobrinStatusManager::FindDevice(UBYTE port, bool input) const
{
    for (const sTobrinDeviceStatus& slot : mDevices) {
        if (!slot.Present)
            continue;
        const sFloorboxDevice* row = GetFloorboxDevice(slot.ProductType); // reports a type above 13
        if (row == nullptr)
            continue;
        const int start = input ? slot.InputStart : slot.OutputStart;
        const int count = input ? row->mNumberOfInputs : row->mNumberOfOutputs;
        // The range is half-open: a KX-A with InputStart 32 covers inputs 32 to 63. Start and
        // count are ints, so a range near 255 does not wrap, and a count of 0 matches no port.
        if (port >= start && port < start + count)
            return &slot;
    }
    return nullptr;
}

const cTobrinStatusManager::sTobrinDeviceStatus* cTobrinStatusManager::GetDeviceStatusForInputPortNumber(
    UBYTE port) const
{
    return FindDevice(port, true);
}

const cTobrinStatusManager::sTobrinDeviceStatus* cTobrinStatusManager::GetDeviceStatusForOutputPortNumber(
    UBYTE port) const
{
    return FindDevice(port, false);
}

namespace {

// Products without a card description: the hub and none (and anything unknown).
int CardSlotOf(const sFloorboxDevice* row, int ports, int start, UBYTE port)
{
    // Refusing more cards than ports keeps the quotient below at 1 or more. A KX-P has one card
    // but no ports in one direction, and gives -1 there instead of a division by zero.
    if (row == nullptr || row->mProductType == FLOORBOX_KX_HUB || row->mNumberOfCards == 0 ||
        row->mNumberOfCards > ports)
        return -1;
    // For a KX-A starting at 32, port 45 gives 13 / (32 / 4) = 1, the second card. The port must
    // lie in the device's range, as one found by FindDevice does: division truncates toward zero,
    // so a port just below start would also give 0.
    const int slot = (int(port) - start) / (ports / row->mNumberOfCards);
    // IOCards has four entries, so any other index becomes -1 and callers can index after testing
    // for that.
    return slot >= 0 && slot < 4 ? slot : -1;
}

} // namespace

int cTobrinStatusManager::CardSlotForInput(const sTobrinDeviceStatus& status, UBYTE port)
{
    const sFloorboxDevice* row = GetFloorboxDevice(status.ProductType);
    return CardSlotOf(row, row ? row->mNumberOfInputs : 0, status.InputStart, port);
}

int cTobrinStatusManager::CardSlotForOutput(const sTobrinDeviceStatus& status, UBYTE port)
{
    const sFloorboxDevice* row = GetFloorboxDevice(status.ProductType);
    return CardSlotOf(row, row ? row->mNumberOfOutputs : 0, status.OutputStart, port);
}

bool cTobrinStatusManager::IsDeviceConnected(const sAudioSource& source) const
{
    // The port is the low byte of the source number, so 0x105 asks about port 5.
    return GetDeviceStatusForInputPortNumber(UBYTE(source.mSourceNumber & 0xFF)) != nullptr;
}

bool cTobrinStatusManager::IsInputConnected(UBYTE port) const
{
    const sTobrinDeviceStatus* status = GetDeviceStatusForInputPortNumber(port);
    if (status == nullptr)
        return false;
    if (status->ProductType == FLOORBOX_KX_A || status->ProductType == FLOORBOX_KX_K) {
        // Their inputs depend on the cards fitted.
        const int card = CardSlotForInput(*status, port);
        return card >= 0 && (IsAnalogueInputCard(status->IOCards[card]) || IsDigitalInputCard(status->IOCards[card]));
    }
    // For the other products, a present device whose range holds the port is enough.
    return true;
}

bool cTobrinStatusManager::IsOutputConnected(UBYTE port) const
{
    const sTobrinDeviceStatus* status = GetDeviceStatusForOutputPortNumber(port);
    if (status == nullptr)
        return false;
    // Eight outputs per card is right for the two products that use the result: 32 / 4 for the
    // KX-A and 16 / 2 for the KX-K. On a hub, port 100 with start 0 gives 12, which the next line
    // turns into type 0 instead of reading past IOCards.
    const int card = (int(port) - status->OutputStart) / 8;
    const UBYTE type = card >= 0 && card < 4 ? status->IOCards[card] : 0;
    // Type 20 is also in the analogue input list, so on a KX-K one such card can make both inputs
    // and outputs count as connected.
    if (status->ProductType == FLOORBOX_KX_K)
        return type == 19 || type == 20;
    if (status->ProductType == FLOORBOX_KX_A)
        return type == 2 || type == 4;
    return true;
}

bool cTobrinStatusManager::IsAnalogueInputCardForChannel(UBYTE port) const
{
    const sTobrinDeviceStatus* status = GetDeviceStatusForInputPortNumber(port);
    // No device and no card slot both end as -1, so a port on a hub gives false here although
    // IsInputConnected gives true for it.
    const int card = status ? CardSlotForInput(*status, port) : -1;
    return card >= 0 && IsAnalogueInputCard(status->IOCards[card]);
}

bool cTobrinStatusManager::IsDigitalInputCardForChannel(UBYTE port) const
{
    const sTobrinDeviceStatus* status = GetDeviceStatusForInputPortNumber(port);
    const int card = status ? CardSlotForInput(*status, port) : -1;
    return card >= 0 && IsDigitalInputCard(status->IOCards[card]);
}

bool cTobrinStatusManager::IsDigitalOutput(int port) const
{
    // Tested before narrowing to UBYTE; otherwise 256 would be taken for port 0.
    if (port < 0 || port > 255)
        return false;
    const sTobrinDeviceStatus* status = GetDeviceStatusForOutputPortNumber(UBYTE(port));
    const int card = status ? CardSlotForOutput(*status, UBYTE(port)) : -1;
    return card >= 0 && IsDigitalOutputCard(status->IOCards[card]);
}

bool cTobrinStatusManager::IsAnalogueInputCard(const sAudioSource& source) const
{
    return IsAnalogueInputCardForChannel(UBYTE(source.mSourceNumber & 0xFF));
}

bool cTobrinStatusManager::IsDigitalInputCard(const sAudioSource& source) const
{
    return IsDigitalInputCardForChannel(UBYTE(source.mSourceNumber & 0xFF));
}

eFloorboxProductType cTobrinStatusManager::GetFloorboxProductType(eTobrinDevice device) const
{
    return GetFloorboxProductType(GetTobrinDeviceIDFromDevice(device));
}

eFloorboxProductType cTobrinStatusManager::GetFloorboxProductType(UBYTE slot) const
{
    if (slot >= kNumberOfDevices)
        return FLOORBOX_NONE; // the range check belongs to the caller; never read past the table
    // An absent slot reads as none, whatever product type its last record carried.
    return mDevices[slot].Present ? mDevices[slot].ProductType : FLOORBOX_NONE;
}

// A device out of range is reported and mapped to slot 0, so GetFloorboxProductType then answers
// for that slot.
UBYTE cTobrinStatusManager::GetTobrinDeviceIDFromDevice(eTobrinDevice device)
{
    if (device < 0 || device > TOBRIN_SECONDARY_HUB) {
        DEBUG_ERR_TRACE("Unknown Device %d", int(device));
        return 0;
    }
    return UBYTE(device);
}

// The inverse of GetTobrinDeviceIDFromDevice for ids from 0 to TOBRIN_SECONDARY_HUB; a higher id
// is reported and gives TOBRIN_NO_DEVICE.
cTobrinStatusManager::eTobrinDevice cTobrinStatusManager::GetTobrinDeviceFromDeviceID(UBYTE id)
{
    if (id > TOBRIN_SECONDARY_HUB) {
        DEBUG_ERR_TRACE("Unknown Device ID %d", int(id));
        return TOBRIN_NO_DEVICE;
    }
    return eTobrinDevice(id);
}

// Each of the two source types belongs to exactly one location; any other source type gives false
// for every location.
bool cTobrinStatusManager::IsAudioSourcedFromTobrinLocation(eTobrinLocation location, const sAudioSource& source)
{
    if (source.mSourceType == AUDIO_SOURCE_TETHER_INPUT)
        return location == TOBRIN_LOCATION_UNIT;
    if (source.mSourceType == AUDIO_SOURCE_IO_PORT_INPUT)
        return location == TOBRIN_LOCATION_IO_PORT_1;
    return false;
}
