/*
 * Turns changes on an expander link into network messages and takes stereo link settings from the
 * network. Change notices merely set a flag and ask for a tick; ActionTick then clears each flag,
 * fetches the record and sends it, so several changes before a tick become one message.
 * EntrypointMessage sorts incoming methods into stereo links, device status and whole-store
 * requests, and leaves the rest to the base class. Each stereo link lives twice, in a storage cell
 * and in an atomic copy, and StoreStereoLink writes both. UpdateNewObject gives a new subscriber
 * the current value at once.
 */
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"

#include "AES-Standards/Convert.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

namespace {

constexpr UWORD kEveryone = 0xFFFF;
// Sent as the board ID when a record has no product row.
constexpr UBYTE kNoBoardId = 255;

// When storage has no room the object works on its own member instead, and the values then last no
// longer than the object.
template <typename tCell>
tCell* Allocate(cNonVolatileStorageManager& storage, std::size_t size, tCell* fallback)
{
    auto* cell = static_cast<tCell*>(storage.AllocateBBSRAM(size));
    return cell ? cell : fallback;
}

} // namespace

cTobrinNetObject::cTobrinNetObject(cNonVolatileStorageManager& storage, cTobrinDriverBase* driver, const char* name)
    : cNetObject(name, kParameters, true, false)
    , mDriver(driver)
{
    // Ticks only publish changes: asked for when a flag is set.
    SetTicksOnRequest();
    mStartSentinel = Allocate(storage, sizeof(UWORD), &mFallback.mStart);
    mStereoLinkCells = Allocate(storage, kStereoLinks, mFallback.mStereoLinks);
    mEndSentinel = Allocate(storage, sizeof(UWORD), &mFallback.mEnd);
    if (!storage.AreSentinelsCorrect(mStartSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, NameText())) {
        // The links are cleared before the sentinels are written, so an interruption part-way
        // through leaves a sentinel wrong and the next start clears them again.
        for (int pair = 0; pair < kStereoLinks; ++pair)
            mStereoLinkCells[pair] = 0;
        *mStartSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    // The atomic copies must start equal to the cells, since GetStereoLink and the messages read
    // the copies.
    for (int pair = 0; pair < kStereoLinks; ++pair)
        mStereoLinks[pair].store(UBYTEToBool(mStereoLinkCells[pair]));
}

cTobrinNetObject::~cTobrinNetObject()
{
    // Unregistering here happens while this class's members and overrides still exist; by the time
    // the base destructor runs they are gone.
    Unregister();
}

void cTobrinNetObject::TobrinDeviceStatusChanged(UBYTE slot)
{
    if (slot >= kSlots)
        return;
    // The flag is set before the tick is asked for, so the tick that follows finds it.
    mDeviceStatusChanged[slot].store(true);
    RequestOwnTick();
}

void cTobrinNetObject::TobrinLocalStatusChanged()
{
    mLocalStatusChanged.store(true);
    RequestOwnTick();
}

// Does not check the pair, which indexes both arrays: callers must keep it below kStereoLinks. It
// neither informs subscribers nor marks the store as changed.
void cTobrinNetObject::StoreStereoLink(UBYTE pair, bool linked)
{
    mStereoLinkCells[pair] = BoolToUBYTE(linked);
    mStereoLinks[pair].store(linked);
}

void cTobrinNetObject::SetStereoLink(UBYTE channelPair, bool linked)
{
    if (channelPair >= kStereoLinks)
        return;
    StoreStereoLink(channelPair, linked);
    mChangedSinceStore = true;
}

bool cTobrinNetObject::GetStereoLink(UBYTE channelPair) const
{
    if (channelPair >= kStereoLinks) {
        DEBUG_ERR_TRACE("ChannelPair = %d out-of-range", int(channelPair));
        return false;
    }
    return mStereoLinks[channelPair].load();
}

// Clears the links silently; ResetStatus adds the change mark and the messages.
void cTobrinNetObject::ResetBatteryBackedMembers()
{
    for (UBYTE pair = 0; pair < kStereoLinks; ++pair)
        StoreStereoLink(pair, false);
}

sDiscoveredDevice cTobrinNetObject::EmptyDevice()
{
    return sDiscoveredDevice();
}

// Receivers read these fields by position, so their order and widths are fixed. The single fields
// take 24 bytes, which leaves 8 for the link flags and card types together in the 32-byte record.
void cTobrinNetObject::BuildDeviceStatusMessage(UBYTE slot, cVNNetMessage& message, const sDiscoveredDevice& device)
{
    const std::uint64_t mac = device.mMacAddress.Value();
    message.SetLength(0);
    message.AppendDataBufferUBYTE(slot);
    // The address goes out as two halves, high first: 0x001122334455 is sent as 0x00000011, hmm
    message.AppendDataBufferULONG(ULONG(mac >> 32));
    message.AppendDataBufferULONG(ULONG(mac & 0xFFFFFFFFu));
    // Connection state 2 alone is published as connected; other states are sent as 0.
    message.AppendDataBufferUBYTE(BoolToUBYTE(device.mConnectionState == 2));
    message.AppendDataBufferUBYTE(device.mProduct ? device.mProduct->mBoardID : kNoBoardId);
    message.AppendDataBufferUBYTE(device.mDeviceID);
    message.AppendDataBufferUBYTE(device.mLinkPort);
    message.AppendDataBufferUBYTE(device.mAssignedID);
    message.AppendDataBufferUBYTE(UBYTE(device.mUpdateState & 0xFF));
    message.AppendDataBufferUBYTE(BoolToUBYTE(device.mAudioSyncLocked != 0));
    message.AppendDataBufferUBYTE(BoolToUBYTE(device.mPSU1Good != 0));
    message.AppendDataBufferUBYTE(BoolToUBYTE(device.mPSU2Good != 0));
    for (UBYTE flag : device.mLinkFlags)
        message.AppendDataBufferUBYTE(BoolToUBYTE(flag != 0));
    for (UBYTE card : device.mCardTypes)
        message.AppendDataBufferUBYTE(card);
    message.AppendDataBufferUBYTE(BoolToUBYTE(device.mThruMode != 0));
    message.AppendDataBufferUBYTE(BoolToUBYTE(UBYTEToBool(device.mPersonalMixing)));
    message.AppendDataBufferUBYTE(device.mAdditionalStatus);
    message.AppendDataBufferUBYTE(device.mFirstInputPort);
    message.AppendDataBufferUBYTE(device.mFirstOutputPort);
    message.AppendDataBufferUBYTE(UBYTE(device.ProductType() & 0xFF));
}

// Without a driver or a device manager the slot is published as an empty one.
sDiscoveredDevice cTobrinNetObject::TakeDeviceRecord(UBYTE slot) const
{
    cTobrinDeviceManager* manager = mDriver ? mDriver->GetDeviceManager() : nullptr;
    return manager ? manager->TakeDeviceStatus(slot) : EmptyDevice();
}

void cTobrinNetObject::BuildLocalStatusMessage(cVNNetMessage& message) const
{
    message.SetLength(0);
    // The length is the same without a driver: five zeros.
    for (UBYTE link = 0; link < kLocalStatusLength; ++link)
        message.AppendDataBufferUBYTE(BoolToUBYTE(mDriver && mDriver->IsLinkUp(link)));
}

void cTobrinNetObject::ActionTick()
{
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetConnectionId(kEveryone);
    mOutgoingMessage.SetDestination(kEveryone);
    for (UBYTE slot = 0; slot < kSlots; ++slot) {
        // Cleared before the copy: a change made while the copy is taken is sent next tick.
        if (!mDeviceStatusChanged[slot].exchange(false))
            continue;
        // Each slot has its own method number: slot 3 is sent as 0x1018.
        mOutgoingMessage.SetMethod(UWORD(PARAM_DEVICE_STATUS_FIRST + slot));
        sDiscoveredDevice device = TakeDeviceRecord(slot);
        // The driver gets the same record that is then published, because taking it a second time
        // could give a different update state.
        if (mDriver)
            mDriver->NewDeviceStatus(device);
        BuildDeviceStatusMessage(slot, mOutgoingMessage, device);
        InformOtherObjects(mOutgoingMessage);
    }
    if (mLocalStatusChanged.exchange(false)) {
        mOutgoingMessage.SetMethod(PARAM_LOCAL_STATUS);
        BuildLocalStatusMessage(mOutgoingMessage);
        InformOtherObjects(mOutgoingMessage);
    }
}

void cTobrinNetObject::InformStereoLink(UBYTE pair)
{
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetConnectionId(kEveryone);
    mOutgoingMessage.SetDestination(kEveryone);
    // Pair 19 gives 0x1013, the last number before PARAM_LOCAL_STATUS.
    mOutgoingMessage.SetMethod(UWORD(PARAM_STEREO_LINK_FIRST + pair));
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(BoolToUBYTE(mStereoLinks[pair].load()));
    InformOtherObjects(mOutgoingMessage);
}

void cTobrinNetObject::SetStatus(const cVNNetMessage& message)
{
    if (message.GetDataBufferUBYTE(0) != TOBRIN_NET_OBJECT_VERSION1) {
        DEBUG_ERR_TRACE("Mismatched version numbers");
        return;
    }
    if (message.GetLength() < kCurrentStoreLength) {
        DEBUG_ERR_TRACE("Short current store for %s", NameText());
        return;
    }
    // Byte 0 is the version, so pair 0 is in byte 1. Only pairs that differ are stored and
    // announced, which spares subscribers repeats.
    for (UBYTE pair = 0; pair < kStereoLinks; ++pair) {
        const bool linked = UBYTEToBool(message.GetDataBufferUBYTE(pair + 1));
        if (linked != mStereoLinks[pair].load()) {
            StoreStereoLink(pair, linked);
            InformStereoLink(pair);
        }
    }
    mChangedSinceStore = true;
}

// Appends to what the message already holds, so Reply empties it first. The layout is the one
// SetStatus reads: the version, then 20 flags.
void cTobrinNetObject::GetStatus(cVNNetMessage& message) const
{
    message.AppendDataBufferUBYTE(TOBRIN_NET_OBJECT_VERSION1);
    for (const auto& linked : mStereoLinks)
        message.AppendDataBufferUBYTE(BoolToUBYTE(linked.load()));
}

void cTobrinNetObject::ResetStatus()
{
    ResetBatteryBackedMembers();
    mChangedSinceStore = true;
    // Every pair is announced, even one that was already unlinked.
    for (UBYTE pair = 0; pair < kStereoLinks; ++pair)
        InformStereoLink(pair);
}

void cTobrinNetObject::Reply(const cVNNetMessage& request, UWORD method, bool withStore)
{
    mReplyMessage.SetConnectionId(request.GetConnectionId());
    mReplyMessage.SetDestination(request.GetSource());
    mReplyMessage.SetMethod(method);
    mReplyMessage.SetLength(0);
    if (withStore)
        GetStatus(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

void cTobrinNetObject::UpdateCurrentStore(const cVNNetMessage& request)
{
    // The store is left out when the requester tracks changes and nothing has changed;
    // M_REPLY_FAIL then says there is nothing new. Answering does not clear the change mark.
    const bool answer = !mTrackingChanges || mChangedSinceStore;
    Reply(request, answer ? M_REPLY_OK : M_REPLY_FAIL, answer);
}

void cTobrinNetObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method >= PARAM_STEREO_LINK_FIRST && method <= PARAM_STEREO_LINK_LAST) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short stereo link message for %s", NameText());
            return;
        }
        // Method 0x1005 means pair 5; the range test above keeps the index below 20.
        StoreStereoLink(UBYTE(method - PARAM_STEREO_LINK_FIRST), UBYTEToBool(message.GetDataBufferUBYTE(0)));
        mChangedSinceStore = true;
        // The received message itself is passed on, so InformStereoLink is not needed here.
        InformOtherObjects(message);
        return;
    }
    if (method >= PARAM_DEVICE_STATUS_FIRST && method <= PARAM_DEVICE_STATUS_LAST) {
        // Nothing of a device's status is set from outside; other subscribers still hear of it.
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: Reply(message, M_REPLY_OK, true); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: ResetStatus(); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mRecallSafe)
            SetStatus(message);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE: UpdateCurrentStore(message); return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        mTrackingChanges = message.GetDataBufferUBYTE(0) != 0;
        // Changes are counted afresh from this message, whether it turns tracking on or off.
        mChangedSinceStore = false;
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cTobrinNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    const bool stereo = sourceMethod >= PARAM_STEREO_LINK_FIRST && sourceMethod <= PARAM_STEREO_LINK_LAST;
    const bool device = sourceMethod >= PARAM_DEVICE_STATUS_FIRST && sourceMethod <= PARAM_DEVICE_STATUS_LAST;
    if (!stereo && !device && sourceMethod != PARAM_LOCAL_STATUS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // With no driver there is no local status to report, so the subscriber gets no message.
    if (sourceMethod == PARAM_LOCAL_STATUS && mDriver == nullptr)
        return;
    mReplyMessage.SetSource(GetHandle());
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    // The reply carries the subscriber's own method number, while sourceMethod just selects which
    // value to send.
    mReplyMessage.SetMethod(destinationMethod);
    if (stereo) {
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUBYTE(BoolToUBYTE(mStereoLinks[sourceMethod - PARAM_STEREO_LINK_FIRST].load()));
    } else if (device) {
        const UBYTE slot = UBYTE(sourceMethod - PARAM_DEVICE_STATUS_FIRST);
        BuildDeviceStatusMessage(slot, mReplyMessage, TakeDeviceRecord(slot));
    } else {
        BuildLocalStatusMessage(mReplyMessage);
    }
    SyscallSendMessage(mReplyMessage);
}
