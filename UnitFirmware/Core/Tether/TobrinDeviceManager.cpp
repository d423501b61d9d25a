/*
 * Carries messages between the unit and its expanders, one driver transfer per scheduler step.
 * Packers build a record and queue it; SetupUSBMessageIfRequired sends queued records through the
 * driver, and SendAndKeep lists those that expect a reply. Answers come back through
 * ProcessTobrinReturnBytes to HandleMessage, which pairs them with listed requests by message ID,
 * while WalkAwaitingList resends or gives up those left unanswered. An ID taken from the pool
 * stays with its record across resends and goes back when the record is settled, spent or refused.
 * SetParent must supply a driver before the first tick, because scheduling and receiving both stop
 * at once without one.
 */
#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"

#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Indexed by command code, so the order of the rows matters. Each row is padded with zeros to its
// full width, which lets GetCommandString copy a whole row and still give a terminated string.
const char kCommandNames[][cTobrinDeviceManager::kCommandNameLength] = {
    "Reserved, No Command",
    "Soft Reset",
    "Discovery",
    "Assign ID",
    "Unused",
    "Enter Update Mode",
    "Update Data",
    "Set Device Config",
    "Get Device Status",
    "Mic Pre Settings",
    "Channel Names",
    "Remote MIIM Command",
    "Discovery Reply",
    "Assign ID Reply",
    "Confirmation Message",
    "MIIM Reply",
    "Device Poke",
    "Device Status Message",
    "Channel Names Checksum",
    "Set MAC Address",
    "Set SRC Bypass",
    "Set Digital Output rate",
    "Configure Line Out",
    "Deluxe Mic Pre Settings",
    "Read Reg Request",
    "Read Reg Data",
    "KX Hub Status Message",
    "LCD Data",
    "LCD Brightness",
    "Get VK Status",
    "Write reg",
    "Gain share message1",
    "Gain share message2",
    "Has mic pre",
    "Pad share message1",
    "Pad share message2",
    "PP share message1",
    "PP share message2",
    "Set IO Card type",
    "Enter Update Mode 48k",
    "Invalid command",
};
constexpr int kNumberOfCommandNames = int(sizeof(kCommandNames) / sizeof(kCommandNames[0]));
static_assert(kNumberOfCommandNames == 41, "one name for each code 0 to 40");

// Eleven characters and the zero make 12 bytes, filling frame bytes 4 to 15 of the 16-byte
// Discovery message.
const char kDiscoveryPayload[] = "DiscoveryV2"; // sent with its terminating zero

// Milliseconds one tick adds to the time a request has waited.
constexpr SLONG kTickMilliseconds = 20;

// Picks out the requests whose final timeout WalkAwaitingList reports to the firmware update.
bool IsUpdateCommand(UBYTE command)
{
    return command == cTobrinDeviceManager::CMD_ENTER_UPDATE_MODE || command == cTobrinDeviceManager::CMD_UPDATE_DATA ||
           command == cTobrinDeviceManager::CMD_ENTER_UPDATE_MODE_48K;
}

// Same command, device and first payload byte: the later card message supersedes the earlier.
bool SameCardMessage(const cTobrinDeviceManager::sTobrinMessage& a, const cTobrinDeviceManager::sTobrinMessage& b)
{
    // A frame without payload has zero in byte 4, so two such messages with the same command and
    // device compare equal.
    return a.Command() == b.Command() && a.DeviceID() == b.DeviceID() && a.mFrame[4] == b.mFrame[4];
}

} // namespace

// Inverse of ToLinkBytes. The caller must supply six readable bytes.
cMacAddress cMacAddress::FromLinkBytes(const UBYTE* bytes)
{
    std::uint64_t value = 0;
    // Starts with the last byte so that byte 0 ends up least significant: 01 02 03 04 05 06 gives
    // 0x060504030201.
    for (int i = 5; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return cMacAddress(value);
}

void cMacAddress::ToLinkBytes(UBYTE* bytes) const
{
    for (int i = 0; i < 6; ++i)
        bytes[i] = LinkByte(i);
}

cTobrinDeviceManager::cTobrinDeviceManager(cAudioCoreDM* /*audioCore*/)
{
    // Fills the pool with 0 to 254. The value 255 stays out because it marks a message without an
    // ID.
    for (int id = 0; id < kNumberOfMessageIDs; ++id)
        mMessageIDPool.push_back(UBYTE(id));
}

cTobrinDeviceManager::~cTobrinDeviceManager() = default;

// A null parent leaves the hub-mode flag as it was.
void cTobrinDeviceManager::SetParent(cTobrinDriverBase* parent)
{
    mParent = parent;
    if (mParent != nullptr) {
        mHubMode.store(mParent->IsHubModeAtStart());
        // Read as the driver offers them; nothing in this system acts on them.
        (void)mParent->IsRedundantLinkMode();
        (void)mParent->SupportsDeviceNames();
    }
}

void cTobrinDeviceManager::SetHubMode(bool hubMode)
{
    mHubMode.store(hubMode);
}

// Byte 0 of a frame counts the bytes after it, hence the added one: {3, id, 255, 8} is sent as 4
// bytes. Frame bytes not given stay zero, and those beyond 26 are dropped.
cTobrinDeviceManager::sTobrinMessage cTobrinDeviceManager::MakeMessage(std::initializer_list<UBYTE> frame)
{
    sTobrinMessage message;
    std::copy_n(frame.begin(), std::min<std::size_t>(frame.size(), kFrameBytes), message.mFrame);
    message.mBytesToSend = UBYTE(message.mFrame[0] + 1);
    return message;
}

bool cTobrinDeviceManager::AddMessageToQueue(const sTobrinMessage& message, bool urgent)
{
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    if (int(mTobrinMessageQueue.size()) >= kMaxQueuedMessages) {
        DEBUG_ERR_TRACE("mTobrinMessageQueue is full with %d elements.", kMaxQueuedMessages);
        // A refused resend still holds its ID; without this the pool would shrink for good.
        if (message.MessageID() != kNoMessageID && message.Command() != kPollMarkerCommand)
            ReturnMessageID(message.MessageID());
        return false;
    }
    if (urgent) {
        // Urgent messages go out last in, first out: a later one overtakes an earlier one still
        // queued.
        mTobrinMessageQueue.push_front(message);
        ++mUrgentMessagesThisTick;
    } else {
        mTobrinMessageQueue.push_back(message);
    }
    return true;
}

// Keeps one queued message per card setting. A queued match is overwritten where it stands, so its
// place in the queue is kept and the urgent flag has no effect on it.
void cTobrinDeviceManager::AddOrReplaceCardMessage(const sTobrinMessage& message, bool urgent)
{
    std::lock_guard<std::recursive_mutex> queueLock(mQueueMutex);
    for (sTobrinMessage& queued : mTobrinMessageQueue) {
        if (SameCardMessage(queued, message)) {
            // The queued record may be a resend that already holds an ID. Overwriting that with
            // the new message's 255 would lose the ID from the pool.
            const UBYTE id = queued.MessageID();
            queued = message;
            queued.mFrame[2] = id;
            return;
        }
    }
    {
        // An older request already sent must not be resent after the newer setting. With no
        // resends left it stays listed until it is confirmed or times out, and then gives its ID
        // back.
        std::lock_guard<std::recursive_mutex> awaitingLock(mAwaitingMutex);
        for (sTobrinMessage& awaiting : mTobrinMessagesAwaitingReply)
            if (SameCardMessage(awaiting, message))
                awaiting.mResendsAllowed = 0;
    }
    AddMessageToQueue(message, urgent);
}

UBYTE cTobrinDeviceManager::TakeMessageID()
{
    std::lock_guard<std::recursive_mutex> lock(mPoolMutex);
    if (mMessageIDPool.empty()) {
        DEBUG_ERR_TRACE("No Message IDs available");
        return kNoMessageID;
    }
    const UBYTE id = mMessageIDPool.front();
    mMessageIDPool.pop_front();
    return id;
}

// The pool does not look for duplicates, so an ID must be returned once per take; returned twice,
// it could be given to two requests at a time. The value 255 is ignored, so callers need not test
// for it.
void cTobrinDeviceManager::ReturnMessageID(UBYTE id)
{
    if (id == kNoMessageID)
        return;
    std::lock_guard<std::recursive_mutex> lock(mPoolMutex);
    // Joins at the back while TakeMessageID takes from the front, so a returned ID is reused after
    // the others already free.
    mMessageIDPool.push_back(id);
}

// Queues a marker, not a frame: when it reaches the front, the scheduler asks the driver to check
// for a message instead of sending it. Note the inverted flag, where false puts the marker at the
// front.
void cTobrinDeviceManager::AddPollForReceivedMessage(bool notUrgent)
{
    sTobrinMessage marker = MakeMessage({0, kBroadcastID, kNoMessageID, kPollMarkerCommand});
    marker.mBytesToSend = 1;
    marker.mExpectsReply = 0;
    marker.mNeedsID = 0;
    AddMessageToQueue(marker, !notUrgent);
}

void cTobrinDeviceManager::AddDiscoveryMessage()
{
    sTobrinMessage message = MakeMessage({15, kBroadcastID, kNoMessageID, CMD_DISCOVERY});
    std::memcpy(&message.mFrame[4], kDiscoveryPayload, sizeof(kDiscoveryPayload));
    message.mBytesToSend = 16;
    // Sent once. A Discovery Reply is not paired with this request, which keeps its ID until the
    // reply timeout ends.
    message.mResendsAllowed = 0;
    AddMessageToQueue(message, false);
}

void cTobrinDeviceManager::AddDevicePokeMessage()
{
    sTobrinMessage message = MakeMessage({3, kBroadcastID, kNoMessageID, CMD_DEVICE_POKE});
    message.mResendsAllowed = 0;
    AddMessageToQueue(message, false);
}

// Broadcast, with the device picked out by the MAC in bytes 4 to 9. The id in byte 10 must be the
// device's table slot, since WalkAwaitingList disconnects that slot once the first send and two
// resends have gone unanswered.
void cTobrinDeviceManager::AddAssignIDMessage(const cMacAddress& mac, UBYTE id)
{
    sTobrinMessage message = MakeMessage({10, kBroadcastID, kNoMessageID, CMD_ASSIGN_ID});
    mac.ToLinkBytes(&message.mFrame[4]);
    message.mFrame[10] = id;
    message.mBytesToSend = 11;
    message.mResendsAllowed = 2;
    AddMessageToQueue(message, false);
}

void cTobrinDeviceManager::AddGetDeviceStatusMessage(UBYTE id)
{
    sTobrinMessage message = MakeMessage({3, id, kNoMessageID, CMD_GET_DEVICE_STATUS});
    message.mResendsAllowed = 2;
    // Replacing instead of adding keeps status requests to a slow device from piling up in the
    // queue.
    AddOrReplaceCardMessage(message, true);
}

void cTobrinDeviceManager::AddDeviceResetMessage(UBYTE id)
{
    // The payload byte means nothing to the device.
    sTobrinMessage message = MakeMessage({4, id, kNoMessageID, CMD_SOFT_RESET, 0});
    message.mResendsAllowed = 0;
    AddMessageToQueue(message, false);
}

void cTobrinDeviceManager::AddSetMACMessage(const cMacAddress& mac)
{
    // Nine bytes here and six of MAC make 15, so the leading count is 14.
    sTobrinMessage message = MakeMessage({14, kBroadcastID, kNoMessageID, CMD_SET_MAC_ADDRESS, 0, 2, 7, 240, 0});
    mac.ToLinkBytes(&message.mFrame[9]);
    message.mBytesToSend = 15;
    // With neither a reply nor an ID, the message is sent once and not kept for a resend.
    message.mExpectsReply = 0;
    message.mNeedsID = 0;
    AddMessageToQueue(message, false);
}

// Valid between a poll's answer and the read, because the scheduler zeroes the count before it
// calls the driver to read. A count of 12 gives a first byte of 0x8C and 13 bytes to send.
cTobrinDeviceManager::sTobrinMessage cTobrinDeviceManager::CreateReadMessage() const
{
    sTobrinMessage message;
    message.mFrame[0] = UBYTE(mWaitingByteCount | 0x80);
    message.mBytesToSend = UBYTE(mWaitingByteCount + 1);
    message.mExpectsReply = 0;
    message.mNeedsID = 0;
    return message;
}

// Copies 32 bytes for a known code however short the name is, so text must have room for a full
// row.
void cTobrinDeviceManager::GetCommandString(UBYTE code, char* text)
{
    if (code < kNumberOfCommandNames)
        std::memcpy(text, kCommandNames[code], kCommandNameLength);
    else
        std::strcpy(text, "Invalid Command");
}

// --- scheduler ---

void cTobrinDeviceManager::WalkAwaitingList()
{
    // Resends and disconnections are collected under the list lock and acted on after it, so
    // that the queue lock is never taken inside the list lock.
    std::vector<sTobrinMessage> resends;
    std::vector<sTobrinMessage> spent;
    {
        std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
        for (auto it = mTobrinMessagesAwaitingReply.begin(); it != mTobrinMessagesAwaitingReply.end();) {
            // Each walk adds one tick, so a timeout of 420 ms is reached after 21 walks and acted
            // on in the 22nd.
            if (it->mTimeWaited < it->mReplyTimeout) {
                it->mTimeWaited += kTickMilliseconds;
                ++it;
                continue;
            }
            // Counts resends, not sends: the default of 7 allows eight transmissions in all.
            if (it->mAttemptsMade < it->mResendsAllowed) {
                ++it->mAttemptsMade;
                // The resend keeps its ID. While it is queued it is absent from the awaiting list,
                // so a confirmation arriving then finds no match and the message still goes out
                // again.
                resends.push_back(*it);
            } else {
                spent.push_back(*it);
                ReturnMessageID(it->MessageID());
            }
            it = mTobrinMessagesAwaitingReply.erase(it);
        }
    }
    // The last permitted attempt goes to the front of the queue. With two resends allowed, the
    // first joins at the back and the second at the front.
    for (const sTobrinMessage& message : resends)
        AddMessageToQueue(message, message.mAttemptsMade == message.mResendsAllowed);
    // Other commands are dropped here without further action; their IDs went back during the walk.
    for (const sTobrinMessage& message : spent) {
        if (IsUpdateCommand(message.Command()))
            UpdateRequestSpent(message);
        else if (message.Command() == CMD_ASSIGN_ID)
            DisconnectDevice(message.mFrame[10], DISCONNECT_ASSIGN_ID_TIMED_OUT);
    }
}

// Called with the queue and transfer locks held. The record is taken by value because its ID,
// timeout and length are changed before it is kept.
void cTobrinDeviceManager::SendAndKeep(sTobrinMessage message)
{
    if (message.mNeedsID && message.MessageID() == kNoMessageID)
        message.mFrame[2] = TakeMessageID();
    const UBYTE id = message.MessageID();
    // Shifts the timeout by -20 to +60 ms according to the ID, so requests sent together tend to
    // expire on different ticks. ID 7 gives 7 % 5 = 2 and thus +20, making 400 ms into 420. A
    // resend keeps both ID and timeout, so the shift is added again: 440 on its second
    // transmission.
    if (id != kNoMessageID)
        message.mReplyTimeout += SLONG(id % 5) * 20 - 20;
    if (message.mBytesToSend > kMaxSentBytes)
        message.mBytesToSend = kMaxSentBytes;
    mParent->SendTobrinMessage(message);
    mBytesSentThisTick += message.mBytesToSend;
    if (!message.mExpectsReply)
        return;
    // A resend arrives with its old waiting time, which would make it expire at the next walk.
    message.mTimeWaited = 0;
    std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
    if (int(mTobrinMessagesAwaitingReply.size()) >= kMaxAwaitingMessages) {
        DEBUG_ERR_TRACE("mTobrinMessagesAwaitingReply is full with %d elements.", kMaxAwaitingMessages);
        // Sent but not kept: its ID goes back, or 255 such sends would leave the link without IDs.
        ReturnMessageID(id);
        return;
    }
    mTobrinMessagesAwaitingReply.push_back(message);
}

// Makes at most one transfer per call, in order of precedence: a fault read, then a message
// reported waiting, then the front of the queue.
bool cTobrinDeviceManager::SetupUSBMessageIfRequired(bool newTick)
{
    if (mParent == nullptr)
        return false;
    // Must run once per tick, since WalkAwaitingList counts time by its calls. The byte total is
    // cleared first so that this tick's sends start with a full allowance.
    if (newTick) {
        mBytesSentThisTick = 0;
        mUrgentMessagesThisTick.store(0);
        UpdateTick();
        WalkAwaitingList();
        SuperviseDevices();
        ++mPollCounter;
    }
    // At the initial interval of 5 a poll is queued every fifth tick, or 100 ms; the counter
    // starts at 2, so the first comes on the third tick. A message just read causes another poll
    // at the next step, which lets several waiting messages be fetched within one tick.
    if (mPollCounter >= mPollInterval || mReadAgain) {
        AddPollForReceivedMessage(false);
        mPollCounter = 0;
        mReadAgain = false;
        // The poll keeps the firmware window moving even when confirmations are slow, but
        // only up to a bound: a device that stops answering would otherwise get a block a
        // poll until its blocks held every message ID and nothing else on the link could go.
        if (mUpdatePhase.load() == 2 && QueuedMessageCount() <= 49 &&
            UpdateBlocksInFlight() < kMostUpdateBlocksInFlight)
            AddUpdateDataMessage(false);
    }

    bool transferred = false;
    {
        std::lock_guard<std::recursive_mutex> queueLock(mQueueMutex);
        std::lock_guard<std::recursive_mutex> transferLock(mTransferMutex);
        // Tells ProcessTobrinReturnBytes that an answer has arrived inside a driver call made
        // below, with locks held. The sLeave object clears the flag on each way out, including the
        // early return.
        mInTransferStep = true;
        struct sLeave
        {
            bool& flag;
            ~sLeave() { flag = false; }
        } leave{mInTransferStep};
        // Ends the driver's loop after 100 transfers without a pause, so a busy or faulty link
        // cannot hold the tick indefinitely. What remains queued waits for later steps.
        if (mTransfersInARow >= kMaxTransfersInARow) {
            mTransfersInARow = 0;
            return false;
        }
        // The fault read's answer is interpreted like a poll's, so this branch repeats until an
        // answer reports a count other than 255.
        if (mPollFault) {
            mParent->ReadTobrinFault();
            mWaitingByteCount = 0;
            transferred = true;
        } else if (mWaitingByteCount != 0) {
            const UBYTE count = mWaitingByteCount;
            // Set before the driver call because the answer may arrive inside it, and would
            // otherwise be taken for a poll answer.
            mReading = true;
            mWaitingByteCount = 0;
            mParent->ReadTobrinMessage(count);
            transferred = true;
        } else if (!mTobrinMessageQueue.empty()) {
            if (mTobrinMessageQueue.front().Command() == kPollMarkerCommand) {
                mTobrinMessageQueue.pop_front();
                mParent->CheckForNewMessage();
                transferred = true;
            } else {
                if (mTobrinMessageQueue.front().mNeedsID && mTobrinMessageQueue.front().MessageID() == kNoMessageID &&
                    FreeMessageIDCount() == 0) {
                    // Every ID is out. If they all sit in queued resends, one of those must go first.
                    int carrying = 0;
                    auto firstCarrying = mTobrinMessageQueue.end();
                    for (auto it = mTobrinMessageQueue.begin() + 1; it != mTobrinMessageQueue.end(); ++it) {
                        if (it->MessageID() != kNoMessageID && it->Command() != kPollMarkerCommand) {
                            if (carrying++ == 0)
                                firstCarrying = it;
                        }
                    }
                    // A smaller number means some ID is held outside the queue, as by a request
                    // awaiting its reply, and will come back when that is settled. With all 255
                    // queued behind a message that needs one, nothing would ever be sent to free
                    // them.
                    if (carrying == kNumberOfMessageIDs)
                        std::iter_swap(mTobrinMessageQueue.begin(), firstCarrying);
                }
                const sTobrinMessage& candidate = mTobrinMessageQueue.front();
                const bool waitsForID =
                    candidate.mNeedsID && candidate.MessageID() == kNoMessageID && FreeMessageIDCount() == 0;
                const int bytes = std::min<int>(candidate.mBytesToSend, kMaxSentBytes);
                // The total must stay below the threshold, so a frame that would just reach it
                // waits for the next tick. Nothing behind a blocked front message is tried, which
                // preserves the order. Polls and reads made in this step do not add to the total.
                if (!waitsForID &&
                    mBytesSentThisTick < nAudioStartUpConstants::kExpanderLinkUSBMessageThreshold - bytes) {
                    // Copied before the pop, which destroys the element that candidate refers to.
                    const sTobrinMessage message = candidate;
                    mTobrinMessageQueue.pop_front();
                    SendAndKeep(message);
                    transferred = true;
                }
            }
        }
        if (transferred)
            ++mTransfersInARow;
        else
            mTransfersInARow = 0;
    }
    // A message read in the step is handled with the queue and transfer locks released: its
    // handlers call the driver, whose lock comes before them.
    if (mHeldMessageLength > 0) {
        const int length = mHeldMessageLength;
        mHeldMessageLength = 0;
        HandleMessage(mHeldMessage, length);
    }
    return transferred;
}

void cTobrinDeviceManager::ProcessTobrinReturnBytes(const UBYTE* bytes, int length)
{
    if (mParent == nullptr)
        return; // the handlers answer through the driver
    // Poll and read answers share this entry point, and mReading tells them apart. A poll answer
    // carries the waiting byte count in byte 3: 9 makes the next step read 9 bytes, 0 means
    // nothing waits and 255 signals a fault.
    if (!mReading) {
        if (length < 4) {
            DEBUG_ERR_TRACE("Expander link poll answer of %d bytes refused", length);
            return;
        }
        mWaitingByteCount = bytes[3];
        mPollFault = false;
        if (mWaitingByteCount == 0) {
            mReadAgain = false;
        } else if (mWaitingByteCount == 255) {
            mPollFault = true;
            mWaitingByteCount = 0;
            mReadAgain = false;
        }
        return;
    }
    // Both flags change before the length checks, so a refused message neither makes the next poll
    // answer look like a read nor stops the polling for further messages.
    mReading = false;
    mReadAgain = true;
    // The message follows four leading bytes: an answer of 13 bytes holds a message of 9. An
    // answer shorter than four gives a negative length, which the minimum check below refuses.
    const int messageLength = length - 4;
    // The count came from the link: a longer message was read whole to drain the controller,
    // but it does not fit a record.
    if (messageLength > kFrameBytes) {
        DEBUG_ERR_TRACE("Expander link message of %d bytes refused: a message holds at most %d", messageLength,
                        kFrameBytes);
        return;
    }
    // Byte 3 is the command and byte 4 the sender: anything shorter says nothing.
    if (messageLength < 5) {
        DEBUG_ERR_TRACE("Expander link message of %d bytes refused: too short", messageLength);
        return;
    }
    // One held message is enough, since a step makes a single transfer and handles what it held
    // before returning.
    if (mInTransferStep) {
        // Clears what a longer earlier message left behind, so bytes past the new length read as
        // zero.
        std::memset(mHeldMessage, 0, sizeof(mHeldMessage));
        std::memcpy(mHeldMessage, bytes + 4, std::size_t(messageLength));
        mHeldMessageLength = messageLength;
        return;
    }
    UBYTE message[kFrameBytes] = {};
    std::memcpy(message, bytes + 4, std::size_t(messageLength));
    HandleMessage(message, messageLength);
}

void cTobrinDeviceManager::HandleMessage(const UBYTE* message, int length)
{
    {
        // Whatever its command, a message from a device counts as a sign of life. The table lock
        // is released before the handlers run.
        std::lock_guard<std::mutex> lock(mDeviceMutex);
        for (sDiscoveredDevice& device : mDevices)
            if (device.mConnectionState != 0 && device.mDeviceID == message[4])
                device.mSilenceTimer = 0;
    }

    const UBYTE command = message[3];
    bool matched = false;
    sTobrinMessage request;
    // These four commands answer a request and must match one by ID. Discovery traffic is handled
    // without a match.
    if (command == CMD_CONFIRMATION || command == CMD_DEVICE_STATUS || command == CMD_KX_HUB_STATUS ||
        command == CMD_VK_STATUS) {
        std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
        for (auto it = mTobrinMessagesAwaitingReply.begin(); it != mTobrinMessagesAwaitingReply.end();) {
            if (it->MessageID() != message[2]) {
                ++it;
                continue;
            }
            matched = true;
            // Copied because the entry may be erased, and ProcessConfirmation runs after the list
            // lock is released.
            request = *it;
            // A request to one device is settled by its first answer. The commands listed below
            // are settled that way even when broadcast: Assign ID, for one, names a single device
            // by its MAC. Other broadcasts keep their ID until they time out.
            bool remove = it->DeviceID() != kBroadcastID;
            switch (it->Command()) {
            case CMD_ASSIGN_ID:
            case CMD_GET_DEVICE_STATUS:
            case CMD_MIC_PRE_SETTINGS:
            case CMD_SET_SRC_BYPASS:
            case CMD_SET_DIGITAL_OUTPUT_RATE:
            case CMD_CONFIGURE_LINE_OUT:
            case CMD_DELUXE_MIC_PRE_SETTINGS: remove = true; break;
            default: break;
            }
            if (remove) {
                ReturnMessageID(it->MessageID());
                it = mTobrinMessagesAwaitingReply.erase(it);
            } else {
                ++it; // a broadcast may be confirmed by several devices
            }
        }
    }

    // A reply whose request is no longer listed, such as a second confirmation of a settled one,
    // is dropped here.
    switch (command) {
    case CMD_DISCOVERY: ProcessDiscoveryCommand(message, length); break;
    case CMD_DISCOVERY_REPLY: ProcessDiscoveryReply(message, length); break;
    case CMD_CONFIRMATION:
        if (matched)
            ProcessConfirmation(request);
        break;
    case CMD_DEVICE_STATUS:
        if (matched)
            ProcessDeviceStatus(message, length);
        break;
    case CMD_KX_HUB_STATUS:
        if (matched)
            ProcessKXHubStatus(message, length);
        break;
    case CMD_VK_STATUS:
        if (matched)
            ProcessVKStatus(message, length);
        break;
    default: break;
    }
}

// --- inspection ---

int cTobrinDeviceManager::QueuedMessageCount() const
{
    // Includes poll markers and resends as well as new messages.
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    return int(mTobrinMessageQueue.size());
}

int cTobrinDeviceManager::AwaitingReplyCount() const
{
    // Leaves out requests that have gone back to the queue for a resend.
    std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
    return int(mTobrinMessagesAwaitingReply.size());
}

// The scheduler calls this with the queue lock held, which the lock order permits because the pool
// lock comes later.
int cTobrinDeviceManager::FreeMessageIDCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mPoolMutex);
    return int(mMessageIDPool.size());
}

// Returns a copy made under the lock, so the caller can walk it while the queue goes on changing.
std::deque<cTobrinDeviceManager::sTobrinMessage> cTobrinDeviceManager::QueuedMessages() const
{
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    return mTobrinMessageQueue;
}

std::list<cTobrinDeviceManager::sTobrinMessage> cTobrinDeviceManager::AwaitingMessages() const
{
    std::lock_guard<std::recursive_mutex> lock(mAwaitingMutex);
    return mTobrinMessagesAwaitingReply;
}

// The front of the copy is the ID that TakeMessageID would hand out next.
std::deque<UBYTE> cTobrinDeviceManager::FreeMessageIDs() const
{
    std::lock_guard<std::recursive_mutex> lock(mPoolMutex);
    return mMessageIDPool;
}
