// The configuration messages of cTobrinDeviceManager: what the unit sends a present expander for
// its cards (mic-pre, deluxe, Wirepath, SRC bypass, output rate, line out), its card type and
// configuration keys, and the set-up of a newly numbered device.
#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"

#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/EventLogger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Indexed directly by card code, so the order of the texts is fixed and a new one belongs at the
// end, with the count below raised to match. Each row has the full kCardDescriptionLength, which
// lets the lookup copy it whole.
const char kCardDescriptions[][cTobrinDeviceManager::kCardDescriptionLength] = {
    "Not Fitted",   "Mic In",       "Line Out",      "Digital In", "Digital Out",  "Mic In DLX -Old",
    "Line Out DLX", "Mic In DLX",   "Reserved",      "KXF IO",     "KXG IO",       "VKQ IO",
    "KXP",          "KXF Type2 IO", "KXF Type2B IO", "KXP Type2",  "VKQ Type2 IO", "KXG Type2 IO",
    "KXE Mic In",   "KXE Line Out", "KXE Mic/Line",  "Invalid",
};
constexpr int kNumberOfCardDescriptions = int(sizeof(kCardDescriptions) / sizeof(kCardDescriptions[0]));
static_assert(kNumberOfCardDescriptions == 22, "one text for each card code 0 to 21");

constexpr UBYTE kCardMicInDeluxe = 7;
constexpr UBYTE kCardWirepath = 254;
constexpr SLONG kMicPreTimeout = 200;
constexpr SLONG kWirepathMicPreTimeout = 100;
constexpr SLONG kLineOutTimeout = 200;

// Bypass, output-rate and line-out messages go to these kinds only (not the hub, not none).
bool TakesCardMessages(eFloorboxProductType type)
{
    // Compares enum values, so the order of eFloorboxProductType matters: a kind numbered after
    // FLOORBOX_WIREPATH_DUAL_MASTER gets none of these messages.
    return type <= FLOORBOX_WIREPATH_DUAL_MASTER && type != FLOORBOX_KX_HUB;
}

bool IsWirepathKind(eFloorboxProductType type)
{
    return type == FLOORBOX_SORVANE_VKA || type == FLOORBOX_SORVANE_VKB || type == FLOORBOX_SORVANE_VKC ||
           type == FLOORBOX_WIREPATH_DUAL_MASTER;
}

// The width of a card's ports: the 12-input VKQ boards, else 8.
int CardWidth(UBYTE type)
{
    return type == 11 || type == 16 ? 12 : 8;
}

} // namespace

// The caller's buffer must hold kCardDescriptionLength bytes, as the whole row is copied whatever
// the length of its text. Codes from 22 up, which include the Wirepath code 254, get the fallback
// text.
void cTobrinDeviceManager::GetCardDescriptionString(UBYTE code, char* text)
{
    if (code < kNumberOfCardDescriptions)
        std::memcpy(text, kCardDescriptions[code], kCardDescriptionLength);
    else
        std::strcpy(text, "Invalid Card ID");
}

UBYTE cTobrinDeviceManager::GetDigitalOutputRateUBYTEFromEnum(eDigitalOutputSampleRate rate)
{
    // Reverses the scale: rates 0, 1 and 2 become codes 3, 2 and 1, and every other value becomes
    // 0. The result always fits the two bits that the output rate message gives each pair.
    return rate >= 0 && rate <= 2 ? UBYTE(3 - rate) : 0;
}

// --- mic-pre ---

void cTobrinDeviceManager::AddTobrinMicPreMessage(UBYTE port)
{
    if (mParent == nullptr)
        return;
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0)
        return;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    if (device.mConnectionState != 2 || !IsAnalogueInput(port))
        return;
    const UBYTE perCard = GetNumberOfInputsPerCard(device.ProductType());
    if (perCard == 0)
        return;
    // The card index counts from the device's own first input: with a first input of 16 and 8
    // inputs per card, port 27 is on card 1. Whichever port of the card is passed, the message
    // built below covers the whole card.
    const UBYTE card = UBYTE((port - device.mFirstInputPort) / perCard);
    sTobrinMessage message;
    if (IsDeluxeMicPre(port))
        PackTobrinDeluxeMicPreMessage(message, port, card);
    else
        PackTobrinMicPreMessage(message, port, card, perCard, &device);
    AddOrReplaceCardMessage(message, false);
}

void cTobrinDeviceManager::PackTobrinMicPreMessage(sTobrinMessage& message, UBYTE port, UBYTE card, UBYTE inputsPerCard,
                                                   const sDiscoveredDevice* device)
{
    message = sTobrinMessage();
    if (device == nullptr || inputsPerCard == 0 || mParent == nullptr)
        return;
    const eFloorboxProductType type = device->ProductType();
    // Rounds down to the first port of the block: port 13 gives 8 with 8 inputs per card and 12
    // with 12. This works on the absolute port number while the card index is relative to the
    // device, so the two agree only if the device's first input is a multiple of inputsPerCard.
    const int c = port - port % inputsPerCard;
    // Only the low byte of the control word travels here, since the remaining settings go in the
    // packed bytes; the Wirepath message sends both bytes instead.
    auto word = [&](int n) { return UBYTE(mParent->GetControlWord(UBYTE(n)) & 0xFF); };
    auto pack = [&](int a, int b, int cc, int d) {
        return mParent->GetTobrinPPAndPad(UBYTE(a), UBYTE(b), UBYTE(cc), UBYTE(d));
    };
    message.mFrame[1] = device->mDeviceID;
    message.mFrame[2] = kNoMessageID;
    message.mFrame[3] = CMD_MIC_PRE_SETTINGS;
    message.mFrame[4] = card;
    message.mReplyTimeout = kMicPreTimeout;
    UBYTE* p = &message.mFrame[5];
    if (DeviceUsesTobrinMicPrePack(type)) {
        // This kind takes its inputs in ascending order with the pack arguments descending; the
        // other kinds of this pack take exactly the reverse. The order of the initialisers is the
        // wire order, so neither table may be rearranged.
        if (type == FLOORBOX_KX_K) {
            const UBYTE bytes[10] = {
                word(c),     word(c + 1), pack(c + 3, c + 2, c + 1, c),     word(c + 2), word(c + 3),
                word(c + 4), word(c + 5), pack(c + 7, c + 6, c + 5, c + 4), word(c + 6), word(c + 7)};
            std::memcpy(p, bytes, sizeof(bytes));
        } else {
            const UBYTE bytes[10] = {
                word(c + 7), word(c + 6), pack(c + 4, c + 5, c + 6, c + 7), word(c + 5), word(c + 4),
                word(c + 3), word(c + 2), pack(c, c + 1, c + 2, c + 3),     word(c + 1), word(c)};
            std::memcpy(p, bytes, sizeof(bytes));
        }
        // Byte 0 counts the bytes behind itself: four of header and ten of settings make 14, and
        // mBytesToSend becomes 15. The 12-input form has twelve control words and four packs,
        // hence 20.
        message.mFrame[0] = 14;
    } else if (DeviceUsesVKMicPrePack(type)) {
        // The two half packs carry two inputs; their upper half repeats the card's first input.
        const UBYTE bytes[16] = {pack(c + 10, c + 11, c, c),
                                 word(c + 11),
                                 word(c + 10),
                                 word(c + 9),
                                 word(c + 8),
                                 pack(c + 6, c + 7, c + 8, c + 9),
                                 word(c + 7),
                                 word(c + 6),
                                 pack(c + 4, c + 5, c, c),
                                 word(c + 5),
                                 word(c + 4),
                                 word(c + 3),
                                 word(c + 2),
                                 pack(c, c + 1, c + 2, c + 3),
                                 word(c + 1),
                                 word(c)};
        std::memcpy(p, bytes, sizeof(bytes));
        message.mFrame[0] = 20;
    } else {
        DEBUG_ERR_TRACE("Unknown MicPre SPI Length %d", int(inputsPerCard));
        message.mFrame[0] = 4;
    }
    message.mBytesToSend = UBYTE(message.mFrame[0] + 1);
}

void cTobrinDeviceManager::PackTobrinDeluxeMicPreMessage(sTobrinMessage& message, UBYTE port, UBYTE card)
{
    message = sTobrinMessage();
    const int slot = GetDeviceForInputPortNumber(port);
    message.mFrame[0] = 20;
    // A port that no device covers is addressed to the broadcast ID. The header is filled in
    // before the parent is checked, so without a parent the message keeps its length and command
    // but no settings.
    message.mFrame[1] = slot < 0 ? kBroadcastID : GetDeviceDetails(UBYTE(slot)).mDeviceID;
    message.mFrame[2] = kNoMessageID;
    message.mFrame[3] = CMD_DELUXE_MIC_PRE_SETTINGS;
    message.mFrame[4] = card;
    message.mBytesToSend = 21;
    message.mReplyTimeout = kMicPreTimeout;
    if (mParent == nullptr)
        return;
    // Setting the low three bits gives the highest port of the block of eight: port 10 gives 15,
    // and the loop then packs inputs 15 down to 8.
    const int highest = port | 7;
    for (int i = 0; i < 8; ++i) {
        const int input = highest - i;
        // The gain is in 1/256 dB and is cut to whole dB, with negative values clamped to 0. It is
        // then split into steps of 3 dB and a fine part that counts down as the remainder rises. A
        // gain of 5120 is 20 dB: the first byte is 6, the remainder 2 gives fine 1, and with
        // GetPhPwr true and GetPad false the second byte is 0x39.
        const int dB = std::max(0, int(mParent->GetGain(UBYTE(input)))) / 256;
        const int remainder = dB % 3;
        const UBYTE fine = remainder == 1 ? 2 : remainder == 2 ? 1 : 3;
        message.mFrame[5 + 2 * i] = UBYTE(dB / 3);
        message.mFrame[6 + 2 * i] =
            UBYTE(0x30 + (mParent->GetPhPwr(UBYTE(input)) ? 8 : 0) + (mParent->GetPad(UBYTE(input)) ? 4 : 0) + fine);
    }
}

bool cTobrinDeviceManager::IsDeluxeMicPre(UBYTE port) const
{
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0)
        return false;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    const UBYTE perCard = GetNumberOfInputsPerCard(device.ProductType());
    if (perCard == 0)
        return false;
    const int card = (port - device.mFirstInputPort) / perCard;
    // The range check must come before the lookup, because mCardTypes is read here for cards 0 to
    // 3 only.
    return card >= 0 && card < 4 && device.mCardTypes[card] == kCardMicInDeluxe;
}

UBYTE cTobrinDeviceManager::GetWirepathCardNumber(UBYTE port) const
{
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0) {
        DEBUG_ERR_TRACE("Unknown Device for Port %d", int(port));
        return 0;
    }
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    // Counts in blocks of eight inputs for every product and adds the device's first card number:
    // port 30 on a device with first input 16 and first card 2 gives 14 / 8 + 2 = 3. The 0
    // returned for an unknown port can also be a real card number, so a caller should look up the
    // slot first, as AddWirepathMicPreMessage does.
    return UBYTE((port - device.mFirstInputPort) / 8 + device.mFirstWirepathCard);
}

void cTobrinDeviceManager::AddWirepathMicPreMessage(UBYTE port)
{
    if (mParent == nullptr)
        return;
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0)
        return;
    if (!GetDevicePresent(UBYTE(slot)) || !IsAnalogueInput(port))
        return;
    // Addressed to the broadcast ID rather than to one device, so the card number in byte 4 is
    // what tells the cards apart. The eight control words follow with the highest input first and
    // the high byte first, which makes 4 + 16 = 20 bytes.
    sTobrinMessage message = MakeMessage({20, kBroadcastID, kNoMessageID, CMD_MIC_PRE_SETTINGS});
    message.mFrame[4] = GetWirepathCardNumber(port);
    const int highest = port | 7;
    for (int i = 0; i < 8; ++i) {
        const UWORD word = mParent->GetControlWord(UBYTE(highest - i));
        message.mFrame[5 + 2 * i] = UBYTE(word >> 8);
        message.mFrame[6 + 2 * i] = UBYTE(word & 0xFF);
    }
    message.mReplyTimeout = kWirepathMicPreTimeout;
    AddOrReplaceCardMessage(message, false);
}

// --- digital pairs and line outs ---

void cTobrinDeviceManager::AddSRCBypassMessage(UBYTE port)
{
    if (mParent == nullptr)
        return;
    const int slot = GetDeviceForInputPortNumber(port);
    if (slot < 0)
        return;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    const UBYTE perCard = GetNumberOfInputsPerCard(device.ProductType());
    // The lower limit on perCard also protects the division below, and a card with a single input
    // would have no pair to report.
    if (!TakesCardMessages(device.ProductType()) || perCard < 2)
        return;
    const int card = (port - device.mFirstInputPort) / perCard;
    // Two ports make a pair: with a first input of 16 and 8 inputs per card, card 1 starts at pair
    // 12, and pairs 12 to 15 fill mask bits 0 to 3. A 12-input card uses bits 0 to 5.
    const int firstPair = (device.mFirstInputPort + card * perCard) / 2;
    UBYTE mask = 0;
    for (int k = 0; k < perCard / 2 && k < 8; ++k)
        if (mParent->GetSRCBypass(UBYTE(firstPair + k)))
            mask = UBYTE(mask | (1u << k));
    // The three trailing bytes carry nothing: zero.
    sTobrinMessage message = MakeMessage({8, device.mDeviceID, kNoMessageID, CMD_SET_SRC_BYPASS, UBYTE(card), mask});
    AddOrReplaceCardMessage(message, false);
}

void cTobrinDeviceManager::AddDigitalOutputSampleRateMessage(UBYTE port)
{
    if (mParent == nullptr)
        return;
    const int slot = GetDeviceForOutputPortNumber(port);
    if (slot < 0)
        return;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    const UBYTE perCard = GetNumberOfOutputsPerCard(device.ProductType());
    if (!TakesCardMessages(device.ProductType()) || perCard < 2)
        return;
    const int card = (port - device.mFirstOutputPort) / perCard;
    const int r0 = (device.mFirstOutputPort + card * perCard) / 2;
    auto rate = [&](int pair) { return mParent->GetSampleRate(UBYTE(pair)); };
    auto code = [&](int pair) { return GetDigitalOutputRateUBYTEFromEnum(rate(pair)); };
    UBYTE byte5 = 0;
    UBYTE byte8 = 0;
    for (int k = 0; k < perCard / 2 && k < 4; ++k) {
        // Byte 5 holds two bits per pair, lowest pair first. Rates 0, 1, 2 and an out-of-range one
        // give codes 3, 2, 1 and 0, so byte 5 is 3 + 8 + 16 = 0x1B.
        byte5 = UBYTE(byte5 | (code(r0 + k) << (2 * k)));
        // Tests the rate itself, not its code, because code 0 stands for every rate outside 0 to
        // 2.
        if (rate(r0 + k) == DIGITAL_OUTPUT_RATE_3)
            byte8 = UBYTE(byte8 | (1u << k));
    }
    // Bytes 6 and 7 repeat the codes as one set bit per pair, the higher pair in the upper four
    // bits. With the codes 3, 2, 1 and 0 of the example above, byte 6 is 0x12 and byte 7 is 0x48.
    const UBYTE byte6 = UBYTE((16u << code(r0 + 3)) | (1u << code(r0 + 2)));
    const UBYTE byte7 = UBYTE((16u << code(r0 + 1)) | (1u << code(r0)));
    sTobrinMessage message = MakeMessage(
        {8, device.mDeviceID, kNoMessageID, CMD_SET_DIGITAL_OUTPUT_RATE, UBYTE(card), byte5, byte6, byte7, byte8});
    AddOrReplaceCardMessage(message, false);
}

void cTobrinDeviceManager::AddLineOutMessage(UBYTE port)
{
    const int slot = GetDeviceForOutputPortNumber(port);
    if (slot < 0)
        return;
    const sDiscoveredDevice device = GetDeviceDetails(UBYTE(slot));
    const UBYTE perCard = GetNumberOfOutputsPerCard(device.ProductType());
    if (!TakesCardMessages(device.ProductType()) || perCard == 0)
        return;
    const int card = (port - device.mFirstOutputPort) / perCard;
    // Carries only the card number and reads no setting from the parent, which is why this method,
    // unlike its neighbours, has no check for one.
    sTobrinMessage message = MakeMessage({4, device.mDeviceID, kNoMessageID, CMD_CONFIGURE_LINE_OUT, UBYTE(card)});
    message.mReplyTimeout = kLineOutTimeout;
    AddMessageToQueue(message, false);
}

// --- device messages ---

void cTobrinDeviceManager::AddIOCardTypeMessage(UBYTE id, bool secondGeneration)
{
    AddMessageToQueue(MakeMessage({4, id, kNoMessageID, CMD_SET_IO_CARD_TYPE, UBYTE(secondGeneration ? 1 : 0)}), false);
}

void cTobrinDeviceManager::AddConfigMessage(UBYTE id, UBYTE key, UBYTE value)
{
    {
        // A newer value of the key supersedes the one still waiting for its reply.
        std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
        for (sTobrinMessage& awaiting : mTobrinMessagesAwaitingReply)
            if (awaiting.Command() == CMD_SET_DEVICE_CONFIG && awaiting.DeviceID() == id && awaiting.mFrame[4] == key)
                awaiting.mResendsAllowed = 0;
    }
    // Queued after the block above has released its lock, so this method does not hold
    // mAwaitingMutex while it enters the queue.
    AddMessageToQueue(MakeMessage({5, id, kNoMessageID, CMD_SET_DEVICE_CONFIG, key, value}), false);
}

void cTobrinDeviceManager::AddChannelNameAndStereoMessage(UBYTE channel, const char* name, bool stereo, UBYTE extra1,
                                                          UBYTE extra2)
{
    sTobrinMessage message = MakeMessage({15, kBroadcastID, kNoMessageID, CMD_CHANNEL_NAMES, channel});
    // Seven characters at most, never read past the name's end.
    for (int i = 0; i < 7 && name != nullptr && name[i] != '\0'; ++i)
        message.mFrame[5 + i] = UBYTE(name[i]);
    // Ends the name even when all seven characters are used; the name fills bytes 5 to 11.
    message.mFrame[12] = 0;
    message.mFrame[13] = stereo ? 1 : 0;
    message.mFrame[14] = extra1;
    message.mFrame[15] = extra2;
    // The message is a broadcast sent once: no reply is expected, so there is nothing to match by
    // ID or to send again.
    message.mExpectsReply = 0;
    message.mNeedsID = 0;
    message.mResendsAllowed = 0;
    AddMessageToQueue(message, false);
}

void cTobrinDeviceManager::AddLCDDataMessage(UBYTE id, bool flag, UBYTE value, const char* line1, const char* line2,
                                             UBYTE extra1, UBYTE extra2)
{
    // Each text line has eight bytes, 6 to 13 and 14 to 21, with no terminator, so a full line
    // runs straight into the next field. A null line leaves its bytes as MakeMessage set them.
    sTobrinMessage message = MakeMessage({23, id, kNoMessageID, CMD_LCD_DATA, UBYTE(flag ? 1 : 0), value});
    for (int i = 0; i < 8 && line1 != nullptr && line1[i] != '\0'; ++i)
        message.mFrame[6 + i] = UBYTE(line1[i]);
    for (int i = 0; i < 8 && line2 != nullptr && line2[i] != '\0'; ++i)
        message.mFrame[14 + i] = UBYTE(line2[i]);
    message.mFrame[22] = extra1;
    message.mFrame[23] = extra2;
    AddMessageToQueue(message, false);
}

// --- cards and set-up ---

void cTobrinDeviceManager::ConfigureNewCard(UBYTE slot, UBYTE card, UBYTE type)
{
    if (slot >= kNumberOfSlots || card >= 4 || mParent == nullptr)
        return;
    const sDiscoveredDevice device = GetDeviceDetails(slot);
    // The width comes from the card's own type and is multiplied by the card index, so the cards
    // before it are taken to be equally wide: on a device starting at input 0, card 2 begins at
    // input 24 for type 11 and at 16 for type 1.
    const int width = CardWidth(type);
    const UBYTE firstInput = UBYTE(device.mFirstInputPort + width * card);
    const UBYTE firstOutput = UBYTE(device.mFirstOutputPort + width * card);
    switch (type) {
    case 0:
    case 12:
    case 15: break;
    case 1:
    case 7:
    case 9:
    case 10:
    case 11:
    case 13:
    case 16:
    case 17:
    // One port is enough, as the message covers its whole card. Type 7 needs no case of its own
    // because AddTobrinMicPreMessage picks the deluxe format itself.
    case 18: AddTobrinMicPreMessage(firstInput); break;
    case 2:
    case 6:
    case 19: AddLineOutMessage(firstOutput); break;
    case 3: AddSRCBypassMessage(firstInput); break;
    case 4: AddDigitalOutputSampleRateMessage(firstOutput); break;
    case 20:
        AddTobrinMicPreMessage(firstInput);
        // The line outs are addressed eight outputs further on; with eight outputs per card,
        // AddLineOutMessage therefore sends the card index after this one.
        AddLineOutMessage(UBYTE(firstOutput + 8));
        break;
    case kCardWirepath: AddWirepathMicPreMessage(firstInput); break;
    default: DEBUG_ERR_TRACE("Unknown Card Type 0x%02x", int(type)); break;
    }
}

void cTobrinDeviceManager::SetupDeviceAtPosition(UBYTE slot)
{
    if (slot >= kNumberOfSlots || mParent == nullptr)
        return;
    // A device whose card configuration is refused gets no messages and no log entry.
    if (!ValidateUnitCardConfiguration(slot))
        return;
    const sDiscoveredDevice device = GetDeviceDetails(slot);
    const UBYTE card0 = device.mCardTypes[0];
    // Card 0 alone decides the card type message: the four Type2 codes listed send 1, the plain
    // cards send nothing, and any other code sends 0 unless the device is a Wirepath one. The
    // message is queued before those of the cards themselves.
    switch (card0) {
    case 13:
    case 15:
    case 16:
    case 17: AddIOCardTypeMessage(device.mDeviceID, true); break;
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7: break;
    default:
        if (!device.mWirepathDevice)
            AddIOCardTypeMessage(device.mDeviceID, false);
        break;
    }
    ConfigureNewCard(slot, 0, card0);
    for (UBYTE card = 1; card < 4; ++card)
        ConfigureNewCard(slot, card, device.mCardTypes[card]);

    char label[32];
    // Slots go in twos, a device and its expander: slot 0 is "Device1", slot 1 "Device1 Expander"
    // and slot 2 "Device2".
    std::snprintf(label, sizeof(label), "Device%d %s", slot / 2 + 1, slot % 2 != 0 ? "Expander" : "");
    char mac[24];
    std::snprintf(mac, sizeof(mac), "%02X:%02X:%02X:%02X:%02X:%02X", device.mMacAddress.LinkByte(5),
                  device.mMacAddress.LinkByte(4), device.mMacAddress.LinkByte(3), device.mMacAddress.LinkByte(2),
                  device.mMacAddress.LinkByte(1), device.mMacAddress.LinkByte(0));
    char text[160];
    std::snprintf(text, sizeof(text), "Setting up device ID: %d which is a %s %s, MAC Address: %s",
                  int(device.mDeviceID), label, device.mProduct != nullptr ? device.mProduct->mName : "", mac);
    if (cEventLogger* logger = cEventLogger::Instance())
        logger->EventLoggerReportEvent(text);

    const eFloorboxProductType type = device.ProductType();
    // The configuration keys below go to the Wirepath kinds only; for the others the set-up ends
    // here.
    if (!IsWirepathKind(type))
        return;
    if (slot == 1)
        AddConfigMessage(1, 48, 1);
    if (slot == 0 && type == FLOORBOX_SORVANE_VKA) {
        AddConfigMessage(0, 36, UBYTE(mParent->GetDeviceOption1() ? 1 : 0));
        AddConfigMessage(0, 12, UBYTE(mParent->GetDeviceOption2() ? 1 : 0));
    }
    int p = 0;
    // Starts as the number of input blocks of eight, or 0 for an unknown product.
    // FLOORBOX_SORVANE_VKB adds two in slots 0 and 1, so with 32 inputs it would send 6 there and
    // 4 in a higher slot.
    int q = device.mProduct != nullptr ? device.mProduct->mNumberOfInputs / 8 : 0;
    int r = 0;
    if (slot == 1 && type == FLOORBOX_SORVANE_VKC) {
        p = r = 3;
    } else if (slot == 1 && type == FLOORBOX_SORVANE_VKB) {
        p = r = 1;
        q += 2;
    } else if (slot == 0 && type == FLOORBOX_SORVANE_VKB) {
        p = 6;
        q += 2;
        r = 14;
    }
    // All three keys are sent even when their value is 0, so the device gets a definite value for
    // each whatever its slot and kind.
    AddConfigMessage(device.mDeviceID, 4, UBYTE(p));
    AddConfigMessage(device.mDeviceID, 39, UBYTE(q));
    AddConfigMessage(device.mDeviceID, 5, UBYTE(r));
}
