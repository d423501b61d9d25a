// The firmware update of cTobrinDeviceManager: the carried images, Enter Update Mode, the window
// of Update Data blocks, the confirmation bitmap, time-outs and failure.
#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"

#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/EventLogger.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The values index the image arrays in GetFirmwareImage, so they must run on from 0 with
// NUMBER_OF_IMAGES last.
enum eFirmwareImage : SLONG
{
    IMAGE_KXA,
    IMAGE_KXF,
    IMAGE_KXG,
    IMAGE_KXP,
    IMAGE_KX_HUB,
    IMAGE_VKA,
    IMAGE_VKQ,
    IMAGE_KXW,
    IMAGE_KXJ,
    NUMBER_OF_IMAGES
};

// UpdateTick adds this once per call, so the update time-outs are true milliseconds if the tick
// comes every 20 ms.
constexpr SLONG kUpdateTickMilliseconds = 20;
constexpr SLONG kEnterUpdateTimeout = 30000;
constexpr SLONG kUpdateDataTimeout = 800;
constexpr UBYTE kUpdateResends = 7;
constexpr int kBlockBytes = 16;
// ProcessEntryConfirmed queues this many blocks at the start and each confirmation asks for one
// more, which keeps the window filled.
constexpr int kWindowBlocks = 8;
constexpr int kUrgentPerTick = 8;
constexpr SLONG kNormalPollInterval = 5;
constexpr SLONG kUpdatePollInterval = 1;

std::atomic<bool> gPlaceholderFirmwareUsable{false};

bool IsFirmwareUpdateCommand(UBYTE command)
{
    return command == cTobrinDeviceManager::CMD_ENTER_UPDATE_MODE || command == cTobrinDeviceManager::CMD_UPDATE_DATA ||
           command == cTobrinDeviceManager::CMD_ENTER_UPDATE_MODE_48K;
}

} // namespace

// The images carried here are placeholders of the right sizes, not expander firmware: none is
// marked genuine, so none is ever flashed into a real device.
const sFloorboxFirmware cTobrinDeviceManager::mFloorboxFirmware[kNumberOfFirmwareEntries] = {
    {0, FLOORBOX_KX_A, IMAGE_KXA, 465028, 200000, 0x80000, {'4', '0'}, false},
    {1, FLOORBOX_KX_A, IMAGE_KXA, 465028, 200000, 0x80000, {'4', '0'}, false},
    {2, FLOORBOX_KX_A, IMAGE_KXA, 465028, 200000, 0x80000, {'4', '0'}, false},
    {4, FLOORBOX_KX_F, IMAGE_KXF, 445558, 200000, 0x80000, {'4', '5'}, false},
    {12, FLOORBOX_KX_G, IMAGE_KXG, 465028, 200000, 0x80000, {'3', '4'}, false},
    {40, FLOORBOX_KX_P, IMAGE_KXP, 465028, 200000, 0x80000, {'3', '0'}, false},
    {8, FLOORBOX_KX_HUB, IMAGE_KX_HUB, 1138296, 300000, 0x200000, {'2', '3'}, false},
    {9, FLOORBOX_KX_HUB, IMAGE_KX_HUB, 1138296, 300000, 0x200000, {'2', '3'}, false},
    {0, FLOORBOX_SORVANE_VKA, IMAGE_VKA, 140088, 360000, 0x40000, {1, '5'}, false},
    {1, FLOORBOX_SORVANE_VKB, IMAGE_VKA, 140088, 360000, 0x40000, {1, '5'}, false},
    {2, FLOORBOX_SORVANE_VKC, IMAGE_VKA, 140088, 360000, 0x40000, {1, '5'}, false},
    {48, FLOORBOX_VKQ, IMAGE_VKQ, 465304, 360000, 0x80000, {'3', '3'}, false},
    {49, FLOORBOX_VKQ, IMAGE_VKQ, 465304, 360000, 0x80000, {'3', '3'}, false},
    {44, FLOORBOX_KX_F, IMAGE_KXW, 275791, 200000, 0, {'6', '5'}, false},
    {84, FLOORBOX_KX_K, IMAGE_KXJ, 279584, 200000, 0, {'6', '5'}, false},
};

// Board ID and product type must both match, because board IDs repeat between product types: 0
// appears in a KX_A row and in a VKA row. Null product or unlisted pair gives null; otherwise the
// pointer is into the static table and is not to be freed.
const sFloorboxFirmware* cTobrinDeviceManager::GetFirmware(const sFloorboxDevice* product)
{
    if (product == nullptr)
        return nullptr;
    for (const sFloorboxFirmware& entry : mFloorboxFirmware)
        if (entry.mBoardID == product->mBoardID && entry.mProductType == product->mProductType)
            return &entry;
    return nullptr;
}

// The returned pointer stays good because an image's vector is not resized once built. Rows that
// share an image must give the same mImageSize, since whichever row is asked for first sets the
// length.
const UBYTE* cTobrinDeviceManager::GetFirmwareImage(const sFloorboxFirmware& entry)
{
    // Built from a fixed pattern on first use rather than carried as megabytes of source.
    static std::array<std::vector<UBYTE>, NUMBER_OF_IMAGES> images;
    // One flag per image: threads that ask for the same image at once wait for a single build,
    // while different images do not hold each other up.
    static std::array<std::once_flag, NUMBER_OF_IMAGES> built;
    if (entry.mImage < 0 || entry.mImage >= NUMBER_OF_IMAGES)
        return nullptr;
    const auto index = std::size_t(entry.mImage);
    std::call_once(built[index], [&] {
        std::vector<UBYTE>& image = images[index];
        image.resize(entry.mImageSize);
        // The image number is mixed into the seed so that the images differ; for image 0 the seed
        // is 0x9E3779B9 itself.
        ULONG state = 0x9E3779B9u ^ ULONG(entry.mImage * 0x01000193u);
        for (ULONG i = 0; i < entry.mImageSize; ++i) {
            state = state * 1664525u + 1013904223u;
            image[i] = UBYTE(state >> 24);
        }
    });
    return images[index].data();
}

// ProcessEntryConfirmed asks this once the device has confirmed the entry; false ends the update
// before a block is queued.
bool cTobrinDeviceManager::IsFirmwareUsable(const sFloorboxFirmware& entry)
{
    return entry.mGenuine || gPlaceholderFirmwareUsable.load();
}

void cTobrinDeviceManager::SetPlaceholderFirmwareUsable(bool usable)
{
    gPlaceholderFirmwareUsable.store(usable);
}

// --- messages ---

void cTobrinDeviceManager::AddEnterUpdateMessage(UBYTE id, bool mode48k)
{
    if (id >= kNumberOfSlots)
        return;
    const sDiscoveredDevice device = GetDeviceDetails(id);
    const sFloorboxFirmware* entry = GetFirmware(device.mProduct);
    {
        std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
        // A Wirepath device's two entry requests belong to one update.
        if (mUpdatePhase.load() == 0)
            ++mUpdateSerial;
        // The first byte counts the bytes after it: 4 here, for a frame of five.
        sTobrinMessage message =
            MakeMessage({4, id, kNoMessageID, UBYTE(mode48k ? CMD_ENTER_UPDATE_MODE_48K : CMD_ENTER_UPDATE_MODE), 0});
        message.mReplyTimeout = kEnterUpdateTimeout;
        message.mResendsAllowed = kUpdateResends;
        // On a Wirepath device the first request raises the serial and sets phase 1, so the second
        // finds phase 1 and carries the same serial. UpdateRequestSpent ignores a request whose
        // serial is no longer current.
        message.mUpdateSerial = mUpdateSerial;
        AddMessageToQueue(message, false);
        // The clock covers entry and data together: the entry confirmation does not restart it.
        mUpdateClock = 0;
        mUpdatingSlot = id;
        mUpdateTimeout = entry != nullptr ? SLONG(entry->mUpdateTimeout) : kDefaultUpdateTimeout;
        mUpdatePhase.store(1);
    }
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        // State 1 waits for StartPendingUpdate, 2 is under way, 3 means the closing block has been
        // queued, 4 means failed and 0 is idle.
        mDevices[id].mUpdateState = 2;
    }
    MarkStatusChanged(id);
}

// A block counts as outstanding while it is queued or awaiting its reply. AddUpdateDataMessage
// holds the closing block back on this answer.
bool cTobrinDeviceManager::UpdateDataOutstanding() const
{
    {
        std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
        for (const sTobrinMessage& awaiting : mTobrinMessagesAwaitingReply)
            if (awaiting.Command() == CMD_UPDATE_DATA)
                return true;
    }
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    for (const sTobrinMessage& queued : mTobrinMessageQueue)
        if (queued.Command() == CMD_UPDATE_DATA)
            return true;
    return false;
}

// Both lists stay locked so that neither changes between the two counts. The queue lock comes
// first, as in FailUpdate; taking them the other way round could deadlock. The closing block
// shares the command and is counted too.
int cTobrinDeviceManager::UpdateBlocksInFlight() const
{
    std::lock_guard<std::recursive_mutex> queueLock(mQueueMutex);
    std::lock_guard<std::recursive_mutex> awaitingLock(mAwaitingMutex);
    const auto isData = [](const sTobrinMessage& message) { return message.Command() == CMD_UPDATE_DATA; };
    return int(std::count_if(mTobrinMessageQueue.begin(), mTobrinMessageQueue.end(), isData) +
               std::count_if(mTobrinMessagesAwaitingReply.begin(), mTobrinMessagesAwaitingReply.end(), isData));
}

// Queues at most one message per call, chosen by the phase: in 2 the next piece of the image, in 3
// the closing block, otherwise nothing.
void cTobrinDeviceManager::AddUpdateDataMessage(bool urgent)
{
    std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
    const SLONG phase = mUpdatePhase.load();
    if (phase == 2) {
        // The position is what has been handed out so far. With a flash base of 0x40000 and 32
        // bytes gone, the address is 0x40020, sent as 0x04, 0x00, 0x20.
        const SLONG position = mUpdateImageSize - mUpdateRemaining;
        const ULONG address = mUpdateFlashBase + ULONG(position);
        sTobrinMessage message = MakeMessage({24, mUpdatingSlot, kNoMessageID, CMD_UPDATE_DATA, 0, 2,
                                              UBYTE(address >> 16), UBYTE(address >> 8), UBYTE(address)});
        // A short last block leaves the bytes past the image's end at 0: nothing is read beyond it.
        const SLONG count = std::min<SLONG>(kBlockBytes, std::max<SLONG>(0, mUpdateRemaining));
        if (mUpdateImage != nullptr && count > 0)
            std::memcpy(&message.mFrame[9], mUpdateImage + position, std::size_t(count));
        // An image of 140088 bytes gives 8755 full blocks and a last one of 8 bytes, which brings
        // the remainder to 0 and moves the update to phase 3.
        mUpdateRemaining -= count;
        if (mUpdateRemaining <= 0)
            mUpdatePhase.store(3);
        message.mReplyTimeout = kUpdateDataTimeout;
        message.mResendsAllowed = kUpdateResends;
        message.mUpdateSerial = mUpdateSerial;
        AddMessageToQueue(message, urgent);
    } else if (phase == 3) {
        // Returning here leaves phase 3 set, so a later confirmation tries the closing block
        // again.
        if (UpdateDataOutstanding())
            return;
        // Byte 4 is 1 here and 0 in an image block; ProcessUpdateDataConfirmed tells the two apart
        // by it.
        sTobrinMessage message = MakeMessage({24, mUpdatingSlot, kNoMessageID, CMD_UPDATE_DATA, 1, 2});
        message.mReplyTimeout = kUpdateDataTimeout;
        message.mResendsAllowed = kUpdateResends;
        message.mUpdateSerial = mUpdateSerial;
        AddMessageToQueue(message, urgent);
        {
            // State 3 is set when the closing block is queued, before the device has answered it.
            std::lock_guard<std::mutex> deviceLock(mDeviceMutex);
            mDevices[mUpdatingSlot].mUpdateState = 3;
            mUpdateComplete[mUpdatingSlot] = 1;
        }
        mPollInterval.store(kNormalPollInterval);
        // With phase 0 UpdateTick stops timing the update; the closing block keeps its own reply
        // time-out and resends.
        mUpdatePhase.store(0);
    }
}

// Cancelling ends as a failure does: the slot goes to state 4, not 0, and the failure event is
// reported.
void cTobrinDeviceManager::CancelUpdate()
{
    FailUpdate();
}

void cTobrinDeviceManager::FailUpdate()
{
    UBYTE slot = 0;
    {
        // Locks are taken in the order update, queue, awaiting, device. Other code that nests them
        // must keep to it.
        std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
        slot = mUpdatingSlot;
        {
            // Blocks still queued belong to an update that no longer runs: they would go out
            // with all their resends and keep the device's flash busy for nothing.
            std::lock_guard<std::recursive_mutex> queueLock(mQueueMutex);
            for (auto it = mTobrinMessageQueue.begin(); it != mTobrinMessageQueue.end();) {
                if (IsFirmwareUpdateCommand(it->Command())) {
                    // The message ID is handed back before the erase, since the iterator is
                    // invalid afterwards.
                    ReturnMessageID(it->MessageID());
                    it = mTobrinMessageQueue.erase(it);
                } else {
                    ++it;
                }
            }
            std::lock_guard<std::recursive_mutex> awaitingLock(mAwaitingMutex);
            // Requests already sent stay in the list for their reply or time-out; they just lose
            // their resends.
            for (sTobrinMessage& awaiting : mTobrinMessagesAwaitingReply)
                if (IsFirmwareUpdateCommand(awaiting.Command()))
                    awaiting.mResendsAllowed = 0;
        }
        mUpdatePhase.store(0);
        mPollInterval.store(kNormalPollInterval);
        std::lock_guard<std::mutex> deviceLock(mDeviceMutex);
        mDevices[slot].mUpdateState = 4;
        // Cleared so that the device's next update has its 48k allowance again.
        mDevices[slot].m48kEntryFailed = 0;
        mDevices[slot].mUpdating = 0;
    }
    if (cEventLogger* logger = cEventLogger::Instance())
        logger->EventLoggerReportEvent("Tobrin Device Update Failed.");
    MarkStatusChanged(slot);
}

// Moves a slot from state 3 back to 0. In another state, or for a slot out of range, it changes
// nothing, traces and returns false.
bool cTobrinDeviceManager::ResetUpdateState(UBYTE slot)
{
    bool reset = false;
    if (slot < kNumberOfSlots) {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        if (mDevices[slot].mUpdateState == 3) {
            mDevices[slot].mUpdateState = 0;
            reset = true;
        }
    }
    if (!reset)
        DEBUG_ERR_TRACE("Attempting to reset from invalid update state");
    return reset;
}

// A block confirmed twice counts once, because the bitmap holds one entry per address step of 16
// bytes.
int cTobrinDeviceManager::ConfirmedBlockCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
    return int(std::count(mBlockConfirmed.begin(), mBlockConfirmed.end(), true));
}

int cTobrinDeviceManager::BlockBitmapSize() const
{
    std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
    return int(mBlockConfirmed.size());
}

// --- the tick and the replies ---

void cTobrinDeviceManager::UpdateTick()
{
    UBYTE slot = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
        if (mUpdatePhase.load() == 0)
            return;
        // A time-out of 200000 ms is reached but not exceeded at tick 10000, so tick 10001 is the
        // one that ends the update.
        mUpdateClock += kUpdateTickMilliseconds;
        if (mUpdateClock <= mUpdateTimeout)
            return;
        slot = mUpdatingSlot;
    }
    // Disconnecting the updating slot fails the running update; the phase ends either way.
    DisconnectDevice(slot, DISCONNECT_UPDATE_TIMED_OUT);
    // The phase is read again because the disconnect may already have failed the update, and a
    // second FailUpdate would report it twice.
    if (mUpdatePhase.load() != 0)
        FailUpdate();
}

void cTobrinDeviceManager::StartPendingUpdate()
{
    if (IsUpdateRunning())
        return;
    int slot = -1;
    bool wirepath = false;
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        // The lowest waiting slot wins; others keep state 1 until a later call finds no update
        // running.
        for (int i = 0; i < kNumberOfSlots && slot < 0; ++i) {
            if (mDevices[i].mUpdateState == 1) {
                slot = i;
                wirepath = mDevices[i].mWirepathDevice != 0;
                mDevices[i].mUpdating = 1;
            }
        }
    }
    if (slot < 0)
        return;
    // The entry requests are added after mDeviceMutex is released, because AddEnterUpdateMessage
    // locks it again and it is not recursive.
    if (wirepath)
        AddEnterUpdateMessage(UBYTE(slot), true);
    AddEnterUpdateMessage(UBYTE(slot), false);
}

void cTobrinDeviceManager::ProcessEntryConfirmed(const sTobrinMessage& request)
{
    const UBYTE id = request.DeviceID();
    if (id >= kNumberOfSlots)
        return;
    {
        // One confirmed entry is enough, so the device's other entry request must not be sent
        // again.
        std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
        for (sTobrinMessage& awaiting : mTobrinMessagesAwaitingReply)
            if (awaiting.DeviceID() == id &&
                (awaiting.Command() == CMD_ENTER_UPDATE_MODE || awaiting.Command() == CMD_ENTER_UPDATE_MODE_48K))
                awaiting.mResendsAllowed = 0;
    }
    if (!GetDevicePresent(id)) {
        AddDeviceResetMessage(id);
        return;
    }
    bool supported = true;
    {
        std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
        mUpdatePhase.store(2);
        const sFloorboxFirmware* entry = nullptr;
        {
            std::lock_guard<std::mutex> deviceLock(mDeviceMutex);
            mDevices[mUpdatingSlot].mUpdating = 0;
            entry = GetFirmware(mDevices[mUpdatingSlot].mProduct);
        }
        // Phase 0 makes the AddUpdateDataMessage calls at the end of this method do nothing.
        if (entry == nullptr || !IsFirmwareUsable(*entry)) {
            supported = false;
            mUpdatePhase.store(0);
            mUpdateRemaining = mUpdateImageSize;
        } else {
            mUpdateImage = GetFirmwareImage(*entry);
            mUpdateImageSize = SLONG(entry->mImageSize);
            mUpdateTimeout = SLONG(entry->mUpdateTimeout);
            mUpdateFlashBase = entry->mFlashBase;
            mUpdateRemaining = mUpdateImageSize;
        }
        // The extra entry is for a short last block: 140088 bytes need 8756 entries. When the size
        // is a multiple of 16 one entry stays unused: 279584 bytes make 17474 blocks but 17475
        // entries.
        mBlockConfirmed.assign(std::size_t(std::max<SLONG>(0, mUpdateRemaining) / kBlockBytes + 1), false);
        mPollInterval.store(kUpdatePollInterval);
    }
    if (!supported)
        DEBUG_ERR_TRACE("Firmware update not supproted for this device.");
    for (int i = 0; i < kWindowBlocks; ++i)
        AddUpdateDataMessage(false);
}

void cTobrinDeviceManager::ProcessUpdateDataConfirmed(const sTobrinMessage& request)
{
    if (request.mFrame[4] == 1) {
        // The closing block: the device restarts with its new firmware and is found again.
        DisconnectDevice(request.DeviceID(), DISCONNECT_UPDATE_COMPLETE);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
    const ULONG address = (ULONG(request.mFrame[6]) << 16) | (ULONG(request.mFrame[7]) << 8) | request.mFrame[8];
    // The address comes from the request's own frame. Address 0x40020 with base 0x40000 gives 32 /
    // 16, so entry 2 is marked.
    const long index = (long(address) - long(mUpdateFlashBase)) / kBlockBytes;
    if (index < 0 || index >= long(mBlockConfirmed.size()))
        DEBUG_ERR_TRACE("Index: %d >= %d -- SFSize: %d,  Capacity: %d", int(index), int(mBlockConfirmed.size()),
                        int(mUpdateImageSize), int(mUpdateImageSize / kBlockBytes));
    else
        mBlockConfirmed[std::size_t(index)] = true;
    const SLONG phase = mUpdatePhase.load();
    // In phase 3 this call is what tries the closing block. Once 8 urgent messages have been
    // counted in this tick, the next block is queued as a normal one.
    if (phase == 2 || phase == 3)
        AddUpdateDataMessage(mUrgentMessagesThisTick.load() < kUrgentPerTick);
}

void cTobrinDeviceManager::UpdateRequestSpent(const sTobrinMessage& request)
{
    const UBYTE id = request.DeviceID();
    if (id >= kNumberOfSlots)
        return;
    {
        // A request left waiting by an update that has already ended (it failed, the device
        // was lost) runs out later; it must not end, or use up the 48k allowance of, the
        // device's next update.
        std::lock_guard<std::recursive_mutex> lock(mUpdateMutex);
        if (!IsUpdateRunning() || request.mUpdateSerial != mUpdateSerial)
            return;
    }
    bool goesOn = false;
    {
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        sDiscoveredDevice& device = mDevices[id];
        // The allowance is used up by the first spent request of the update, whichever command it
        // carried; the next one fails the update.
        if (device.mWirepathDevice && !device.m48kEntryFailed) {
            // A Wirepath device may not know the 48k entry: its other entry request may still come.
            device.m48kEntryFailed = 1;
            goesOn = true;
        }
    }
    if (goesOn) {
        // Every block may now be answered or dropped: the closing block must not wait for a reply
        // that will never come.
        if (mUpdatePhase.load() == 3)
            AddUpdateDataMessage(false);
        return;
    }
    // A device without the allowance fails its update on the first request that runs out of
    // resends.
    FailUpdate();
}
