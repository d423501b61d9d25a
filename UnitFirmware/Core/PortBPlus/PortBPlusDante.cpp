/*
 * Drives a Dante option card over SPI and mirrors its preamps, channel presence and version as a
 * networked object. The driver's tick polls the card, assembles four-byte words into messages,
 * queues them and asks the object for a tick, in which the object decodes them. In the other
 * direction, a parameter write marks a channel changed, and the driver's tick has the object send
 * it. The queue has its own mutex, and the preamp table, pending flag and version text share the
 * object's recursive lock.
 */
#include "UnitFirmware/Core/PortBPlus/PortBPlusDante.h"

#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "UnitFirmware/Core/Hardware/FPGALoader.h"
#include "UnitFirmware/Core/PortBPlus/PortBSocketType.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr ULONG kLatticeImageLength = 1034646;
constexpr ULONG kImageLength = 464196;
constexpr UBYTE kDanteProgBMask = 0x01;
constexpr UBYTE kDanteInitMask = 0x80;
constexpr UBYTE kDanteDoneMask = 0x40;
constexpr UBYTE kSync[4] = {'D', 'N', 'T', 'E'};
constexpr UBYTE kCommandSetMicPre = 0;
constexpr UBYTE kCommandMicPre = 1;
constexpr UBYTE kCommandChannelStatus = 2;
constexpr UBYTE kCommandVersion = 3;
constexpr int kStart = sDanteSPIMessage::SPI_MESS_DATA_START;
} // namespace

// ---- The driver ----

const std::vector<UBYTE>& cPortBPlusDante::mFPGAImage()
{
    static const std::vector<UBYTE> image(kImageLength, 0xFF);
    return image;
}

const std::vector<UBYTE>& cPortBPlusDante::mFPGAImageMorvish()
{
    static const std::vector<UBYTE> image(kImageLength, 0xFF);
    return image;
}

const std::vector<UBYTE>& cPortBPlusDante::mFPGAImageMorvishLattice()
{
    static const std::vector<UBYTE> image(kLatticeImageLength, 0xFF);
    return image;
}

// An unknown id gives 0, with which CreateAssignments makes no links.
UBYTE cPortBPlusDante::ChannelCount(UBYTE cardId)
{
    switch (cardId) {
    case 21:
    case 36:
    case 38: return 64;
    case 22:
    case 39: return 32;
    case 37: return 128;
    default: return 0;
    }
}

cPortBPlusDante::cPortBPlusDante(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl, eSPIChipSelect cardData,
                                 cEthernetSwitchSetup* ethernetSwitch, cPortBSocketType* socketTypes, UBYTE cardId)
    : cOptionCardDriverBase(spiMaster, cardData)
    , mCardControlChipSelect(cardControl)
    , mEthernetSwitch(ethernetSwitch)
    , mSocketTypes(socketTypes)
    , mCardId(cardId)
{
    // Gives mProgReg a defined value before the first poll, which sends that value back to the
    // card.
    SetupProgReg(kIdleProgReg);
}

cPortBPlusDante::~cPortBPlusDante()
{
    // The object keeps a raw pointer to this driver, so it has to go while the queue and its mutex
    // still exist.
    mObject.reset();
}

void cPortBPlusDante::SetupProgReg(UBYTE value)
{
    // The value is remembered because each status poll sends it again as its second byte; writing
    // the register without updating mProgReg would let the next poll send the old value.
    mProgReg = value;
    WriteProgReg(mCardControlChipSelect, value);
}

void cPortBPlusDante::SetupCard()
{
    // The id picks one of three images, and both the data pointer and the length handed to the
    // loader come from that vector. An unknown id returns before any load and leaves
    // mHardwareFailure untouched.
    const std::vector<UBYTE>* image = nullptr;
    switch (mCardId) {
    case 21:
    case 22: image = &mFPGAImageMorvishLattice(); break;
    case 36:
    case 37: image = &mFPGAImage(); break;
    case 38:
    case 39: image = &mFPGAImageMorvish(); break;
    default: DEBUG_ERR_TRACE("Unknown card Id = 0x%X", unsigned(mCardId)); return;
    }
    const cFPGALoader loader(mSPIMaster, mCardDataChipSelect, image->data(), ULONG(image->size()),
                             mCardControlChipSelect, mCardControlChipSelect, 1, 1, kDanteProgBMask, kDanteInitMask,
                             kDanteDoneMask, 0, kFPGADataClockKHz, kProgRegClockKHz, kIdleProgReg);
    if (!loader.GetSuccess()) {
        DEBUG_ERR_TRACE("FPGA Programming failed");
        mHardwareFailure = kFPGAProgrammingFailed;
    }
}

void cPortBPlusDante::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    // The channel count limits how many preamp links the object asks for, for example 32 for card
    // 22.
    mObject = MakeNetObject<cPortBPlusDanteNetObject>(cPortBPlusDanteNetObject::kName, this, mSocketTypes,
                                                      kAnalogueFormat, storage, mEthernetSwitch, ChannelCount(mCardId));
}

cNetObject* cPortBPlusDante::GetNetObject() const
{
    return mObject.get();
}

bool cPortBPlusDante::ReadInternalNetworkBridgeSwitchAndDataAvailable()
{
    // The transfer works both ways in one buffer: the current register value goes out in the
    // second byte, so polling doesn't alter it, and the card's status comes back in the same
    // place. A missing SPI master reads as no data, which ends the loop in TickEvent.
    UBYTE buffer[2] = {0x00, mProgReg};
    if (mSPIMaster == nullptr)
        return false;
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kDataClockKHz;
    config.mChipSelect = mCardControlChipSelect;
    mSPIMaster->SPITransaction(config, buffer, sizeof buffer);
    return (buffer[1] & kDataWaitingBit) != 0;
}

void cPortBPlusDante::DanteSPITransaction()
{
    // Zeros are clocked out just to bring four bytes in; the transfer overwrites the buffer with
    // them.
    UBYTE buffer[4] = {0, 0, 0, 0};
    if (mSPIMaster == nullptr)
        return;
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kDataClockKHz;
    config.mChipSelect = mCardDataChipSelect;
    mSPIMaster->SPITransaction(config, buffer, sizeof buffer);
    AddRxDataToQueue(buffer);
}

// Takes one word at a time through three states: sync, length, body. The state lives in members,
// so a frame may be spread over several ticks. A frame with length 8 takes four calls: the sync
// word, the length word and two body words.
void cPortBPlusDante::AddRxDataToQueue(const UBYTE* fourBytes)
{
    // Words that are not the sync are skipped, so after a lost frame the reader picks up again at
    // the next word that reads DNTE.
    if (mWaitingForSync) {
        if (std::memcmp(fourBytes, kSync, sizeof kSync) == 0) {
            mWaitingForSync = false;
            mWaitingForLength = true;
        }
        return;
    }
    if (mWaitingForLength) {
        mWaitingForLength = false;
        // The length is high byte first, so 00 08 means 8. It counts the body after this word, and
        // the word's last two bytes are not used.
        mRxLength = UWORD((fourBytes[0] << 8) | fourBytes[1]);
        mByteCount = 0;
        // Starting from a fresh message keeps bytes of the previous frame out of a shorter one.
        mRxMessage = sDanteSPIMessage();
        if (mRxLength < 2) {
            // Without its command byte the message means nothing; the card's next frame may.
            DEBUG_ERR_TRACE("Dante frame of %u bytes has no command; dropped", unsigned(mRxLength));
            mWaitingForSync = true;
            return;
        }
        if (mRxLength > sDanteSPIMessage::kDataSize)
            DEBUG_ERR_TRACE("Dante frame of %u bytes is longer than %d; the rest is dropped", unsigned(mRxLength),
                            sDanteSPIMessage::kDataSize);
        // Only the stored length is capped. mRxLength keeps the full value so that the excess
        // bytes are still consumed as body and not searched for a sync.
        mRxMessage.mLength = UWORD(std::min<int>(mRxLength, sDanteSPIMessage::kDataSize));
        return;
    }
    // Stops at the frame length even in mid-word: with length 6 the second body word gives two
    // bytes and its other two are ignored. Byte 1 is the command, and data bytes keep their frame
    // position as their index in mData, which is why the handlers read from kStart.
    for (int k = 0; k < 4 && mByteCount != mRxLength; ++k) {
        const UWORD position = mByteCount;
        if (position == 1)
            mRxMessage.mCommand = fourBytes[k];
        else if (position >= kStart && position < sDanteSPIMessage::kDataSize)
            mRxMessage.mData[position] = fourBytes[k];
        ++mByteCount;
    }
    if (mByteCount != mRxLength)
        return;
    // Set before the queue is checked, so a message dropped because the queue is full still leaves
    // the reader ready for the next frame.
    mWaitingForSync = true;
    {
        // The lock covers just the queue and is released before the object is asked for a tick.
        // When the queue is full the new message is lost and the older ones stay.
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mRxQueue.size() >= kMaxQueuedMessages) {
            DEBUG_ERR_TRACE("Dante receive queue full; message %u dropped", unsigned(mRxMessage.mCommand));
            return;
        }
        mRxQueue.push_back(mRxMessage);
    }
    if (mObject)
        mObject->RequestOwnTick();
}

std::deque<sDanteSPIMessage> cPortBPlusDante::TakeRxMessages()
{
    // Swapping empties the queue in one short step, so the messages are handled without holding
    // the lock and new ones can be queued meanwhile.
    std::deque<sDanteSPIMessage> messages;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    messages.swap(mRxQueue);
    return messages;
}

void cPortBPlusDante::SendMicPre(UBYTE channel)
{
    if (mObject == nullptr || mSPIMaster == nullptr)
        return;
    // SendPendingMicPre calls this with the object's lock already held, and GetMicPre takes it
    // again; that works because the mutex is recursive.
    const cPortBPlusDanteNetObject::sMicPre micPre = mObject->GetMicPre(channel);
    // Sixteen bytes: the sync, a length word of 8, then the eight body bytes starting with a zero
    // and the command. Adding or removing a body byte means changing the 0x08 as well.
    UBYTE frame[16] = {'D',
                       'N',
                       'T',
                       'E',
                       0x00,
                       0x08,
                       0x00,
                       0x01,
                       0x00,
                       kCommandSetMicPre,
                       0x00,
                       0x00,
                       channel,
                       UBYTE(micPre.mGain & 0xFF),
                       UBYTE(micPre.mGain >> 8),
                       UBYTE((micPre.mPad ? 0x01 : 0) | (micPre.mPhantom ? 0x02 : 0))};
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kDataClockKHz;
    config.mWriteOnly = true;
    config.mChipSelect = mCardDataChipSelect;
    mSPIMaster->SPITransaction(config, frame, sizeof frame);
}

void cPortBPlusDante::TickEvent()
{
    // Each pass reads one word, and the limit keeps a busy card from holding up the tick. The held
    // value is written once, before the first data transfer, so a tick with nothing to read or
    // send leaves the register at idle.
    for (int reads = 0; reads < kMaxReadsPerTick && ReadInternalNetworkBridgeSwitchAndDataAvailable(); ++reads) {
        if (!mInterfaceHeld) {
            SetupProgReg(kHeldProgReg);
            mInterfaceHeld = true;
        }
        DanteSPITransaction();
    }
    // Sending comes after the reads and moves at most one channel per tick.
    if (mObject && mObject->IsSendPending()) {
        if (!mInterfaceHeld) {
            SetupProgReg(kHeldProgReg);
            mInterfaceHeld = true;
        }
        mObject->SendPendingMicPre();
    }
    // The interface goes back every tick, also after the eighth frame.
    if (mInterfaceHeld) {
        SetupProgReg(kIdleProgReg);
        mInterfaceHeld = false;
    }
}

// ---- "Port B Dante" ----

cPortBPlusDanteNetObject::cPortBPlusDanteNetObject(const char* name, cPortBPlusDante* driver,
                                                   cPortBSocketType* socketTypes, const char* analogueFormat,
                                                   cNonVolatileStorageManager& storage,
                                                   cEthernetSwitchSetup* ethernetSwitch, UBYTE channels)
    : cNetObject(name, kParameters, true, false)
    , mEthernetSwitch(ethernetSwitch)
    , mDriver(driver)
    , mSocketTypes(socketTypes)
    , mRecord(storage, kStartSentinel, kEndSentinel)
    , mBridge(mRecord.Allocate<UBYTE>())
{
    // The record must be closed after mBridge is allocated and before its value is used. If the
    // stored record is not accepted, the bridge starts at 0 and the sentinels are written to make
    // the record valid.
    if (!mRecord.Close()) {
        mBridge.Set(0);
        mRecord.WriteSentinels();
    }
    // Ticks only when the driver queued a message from the card.
    SetTicksOnRequest();
    // Brings the switch port in line with the stored setting at start-up, before anyone writes the
    // bridge parameter.
    if (mEthernetSwitch)
        mEthernetSwitch->SetPortEnabledState(GetBridge());
    CreateAssignments(analogueFormat, channels);
}

cPortBPlusDanteNetObject::~cPortBPlusDanteNetObject()
{
    Unregister();
}

// Asks the system builder to link the gain, pad and phantom parameters of the numbered inputs to
// this object. Without a builder or a name format nothing is linked.
void cPortBPlusDanteNetObject::CreateAssignments(const char* format, UBYTE channels)
{
    if (!gSystemBuilder || format == nullptr)
        return;
    const UWORD inputParams[3] = {4097, 4100, 4099};
    const UWORD ownParams[3] = {4096, 4224, 4352};
    char inputName[sParameterLinkingCommand::kPathSize];
    for (int i = 1; i <= channels && i <= kChannels; ++i) {
        std::snprintf(inputName, sizeof inputName, format, i);
        for (int k = 0; k < 3; ++k) {
            sParameterLinkingCommand command;
            command.SourceParam = inputParams[k];
            // Channels count from 1 here, so the bases lie one below the first parameter: channel
            // 3 links input parameters 4097, 4100 and 4099 to 4099, 4227 and 4355 of this object.
            command.DestParam = UWORD(ownParams[k] + i);
            command.SetSourcePath(inputName);
            command.SetDestinationPath(GetName() ? GetName() : kName);
            command.Sync = 1;
            gSystemBuilder->AddLinkCommandToList(command, true);
        }
    }
}

// Here first is the method of channel 0 in the block, and what is 0 for gain, 1 for pad and 2 for
// phantom. The channel index is not checked here; it relies on the ranges tested in
// EntrypointMessage.
void cPortBPlusDanteNetObject::MarkChanged(cVNNetMessage& message, UWORD first, int what)
{
    const UWORD method = message.GetMethod();
    const int channel = method - first;
    // A gain needs two bytes and a switch one. A shorter message is refused before anything is
    // stored or passed on.
    if (message.GetLength() < (what == 0 ? 2 : 1)) {
        DEBUG_ERR_TRACE("Short message for method %u of \"%s\"; ignored", unsigned(method), NameText());
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        sMicPre& micPre = mMicPres[channel];
        if (what == 0)
            micPre.mGain = message.GetDataBufferUWORD(0);
        else if (what == 1)
            micPre.mPad = message.GetDataBufferUBYTE(0) ? 1 : 0;
        else
            micPre.mPhantom = message.GetDataBufferUBYTE(0) ? 1 : 0;
        // Both flags are set under the same lock as the value, so the driver's tick cannot see the
        // pending flag without the changed channel.
        micPre.mChanged = 1;
        mSendPending = true;
    }
    InformOtherObjects(message);
}

void cPortBPlusDanteNetObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == 10 || method == 14)
        return; // no scene store
    // The blocks must stay adjacent and in the order gain, pad, phantom, bridge, because each one
    // ends where the next begins.
    if (method >= kGainMethod && method < kPadMethod) {
        MarkChanged(message, kGainMethod, 0); // MicPreGain
    } else if (method >= kPadMethod && method < kPhantomMethod) {
        MarkChanged(message, kPadMethod, 1); // MicPrePad
    } else if (method >= kPhantomMethod && method < kBridgeMethod) {
        MarkChanged(message, kPhantomMethod, 2); // MicPrePhantomPower
    } else if (method == kBridgeMethod) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short message for method %u of \"%s\"; ignored", unsigned(method), NameText());
            return;
        }
        // The setting is stored first because GetBridge supplies the value for the switch port;
        // the other objects are told last.
        mBridge.Set(message.GetDataBufferUBYTE(0) ? 1 : 0);
        if (mEthernetSwitch)
            mEthernetSwitch->SetPortEnabledState(GetBridge());
        InformOtherObjects(message);
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

void cPortBPlusDanteNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    // After the version and the bridge are picked out, the remaining methods index the preamp
    // table directly, so the version method must lie immediately below the gain block.
    if (sourceMethod < kVersionMethod || sourceMethod > kBridgeMethod) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The reply message is reused and the values are appended, so it has to be emptied first.
    mReplyMessage.SetLength(0);
    if (sourceMethod == kVersionMethod) {
        const std::string text = GetVersionText();
        for (char c : text)
            mReplyMessage.AppendDataBufferUBYTE(UBYTE(c));
        mReplyMessage.AppendDataBufferUBYTE(0);
    } else if (sourceMethod == kBridgeMethod) {
        mReplyMessage.AppendDataBufferUBYTE(GetBridge() ? 1 : 0);
    } else {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (sourceMethod < kPadMethod) {
            mReplyMessage.AppendDataBufferUWORD(mMicPres[sourceMethod - kGainMethod].mGain);
        } else if (sourceMethod < kPhantomMethod) {
            mReplyMessage.AppendDataBufferUBYTE(mMicPres[sourceMethod - kPadMethod].mPad);
        } else {
            mReplyMessage.AppendDataBufferUBYTE(mMicPres[sourceMethod - kPhantomMethod].mPhantom);
        }
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

void cPortBPlusDanteNetObject::InformValue(UWORD method, const UBYTE* data, UWORD length)
{
    // Builds a change that did not arrive as a message, so it carries no connection, destination
    // or source. The data goes out in the order given, and a word must therefore be passed high
    // byte first.
    cVNNetMessage& change = mOutgoingMessage;
    change.SetLength(0);
    for (UWORD k = 0; k < length; ++k)
        change.AppendDataBufferUBYTE(data[k]);
    change.SetConnectionId(cVNNetMessage::kNoConnection);
    change.SetDestination(cVNNetMessage::kNoHandle);
    change.SetSource(cVNNetMessage::kNoHandle);
    change.SetMethod(method);
    InformOtherObjects(change);
}

void cPortBPlusDanteNetObject::ActionTick()
{
    if (mDriver == nullptr)
        return;
    // Runs after the driver has queued a message and asked for a tick. One tick drains whatever
    // has gathered, in order of arrival.
    for (const sDanteSPIMessage& message : mDriver->TakeRxMessages()) {
        switch (message.mCommand) {
        case kCommandSetMicPre: DEBUG_ERR_TRACE("Set Micpre Rx'd!"); break;
        case kCommandMicPre: MixPreRxed(message); break;
        case kCommandChannelStatus: ChannelStatusRxed(message); break;
        case kCommandVersion: VersionRecieved(message); break;
        default: DEBUG_ERR_TRACE("Unknown DanteSPIMessage.mCommand = %d", int(message.mCommand)); break;
        }
    }
}

void cPortBPlusDanteNetObject::MixPreRxed(const sDanteSPIMessage& message)
{
    // The channel comes from the card and indexes the table, so it is checked before use.
    const UBYTE channel = message.mData[kStart];
    if (channel >= kChannels) {
        DEBUG_ERR_TRACE("Dante preamp report for channel %u ignored", unsigned(channel));
        return;
    }
    // High byte first: 01 2C gives 300. In the flags, bit 0 is the pad and bit 1 the phantom
    // power, so 2 means phantom on and pad off.
    const UWORD gain = UWORD((message.mData[kStart + 1] << 8) | message.mData[kStart + 2]);
    const UBYTE flags = message.mData[kStart + 3];
    const UBYTE phantom = (flags & 0x02) ? 1 : 0;
    const UBYTE pad = (flags & 0x01) ? 1 : 0;
    // The differences are noted under the lock and reported after it is released. A report that
    // repeats the stored values tells nobody.
    bool gainChanged = false, phantomChanged = false, padChanged = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        sMicPre& micPre = mMicPres[channel];
        // Taken from the card: stored without marking changed, so it is not sent back.
        gainChanged = micPre.mGain != gain;
        phantomChanged = micPre.mPhantom != phantom;
        padChanged = micPre.mPad != pad;
        micPre.mGain = gain;
        micPre.mPhantom = phantom;
        micPre.mPad = pad;
    }
    if (gainChanged) {
        const UBYTE data[2] = {UBYTE(gain >> 8), UBYTE(gain & 0xFF)};
        InformValue(UWORD(kGainMethod + channel), data, 2);
    }
    if (phantomChanged)
        InformValue(UWORD(kPhantomMethod + channel), &phantom, 1);
    if (padChanged)
        InformValue(UWORD(kPadMethod + channel), &pad, 1);
}

void cPortBPlusDanteNetObject::ChannelStatusRxed(const sDanteSPIMessage& message)
{
    for (int channel = 0; channel < kChannels; ++channel) {
        // One bit per channel, lowest bit first: channel 10 is bit 2 of the second status byte.
        const bool present = (message.mData[kStart + channel / 8] >> (channel % 8)) & 1;
        // Comparing with the remembered state means the socket type is set just when a channel
        // appears or disappears, not on each status message.
        if (present == mChannelPresent[channel])
            continue;
        if (mSocketTypes)
            mSocketTypes->SetInputSocketType(UBYTE(channel), present ? INPUT_SOCKET_ANALOGUE : INPUT_SOCKET_NONE);
        mChannelPresent[channel] = present;
    }
}

void cPortBPlusDanteNetObject::VersionRecieved(const sDanteSPIMessage& message)
{
    char text[32];
    // Bytes 1 and 4 give "UF V1.4". The longest result, with 255 twice, fits the buffer easily.
    std::snprintf(text, sizeof text, "UF V%d.%d", int(message.mData[kStart]), int(message.mData[kStart + 1]));
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        mVersionText = text;
    }
    // The extra one sends the closing zero too, as UpdateNewObject does for the same text.
    InformValue(kVersionMethod, reinterpret_cast<const UBYTE*>(text), UWORD(std::strlen(text) + 1));
}

// Sends the lowest changed channel and returns. The pending flag falls in a later call that finds
// nothing left: with channels 3 and 7 changed, the first call sends 3, the second 7, and the third
// clears the flag.
void cPortBPlusDanteNetObject::SendPendingMicPre()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!mSendPending)
        return;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (!mMicPres[channel].mChanged)
            continue;
        // Cleared under the lock that MarkChanged also takes, so a write arriving after the send
        // marks the channel again and is not lost.
        mMicPres[channel].mChanged = 0;
        if (mDriver)
            mDriver->SendMicPre(UBYTE(channel));
        return;
    }
    mSendPending = false;
}

cPortBPlusDanteNetObject::sMicPre cPortBPlusDanteNetObject::GetMicPre(UBYTE channel) const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // Returns a copy, so the caller can build its frame without keeping the lock; a channel out of
    // range gives a default entry.
    return channel < kChannels ? mMicPres[channel] : sMicPre();
}

bool cPortBPlusDanteNetObject::IsSendPending() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mSendPending;
}

std::string cPortBPlusDanteNetObject::GetVersionText() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // The text is copied while the lock is held, because VersionRecieved may replace it.
    return mVersionText;
}
