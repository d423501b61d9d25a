#pragma once

#include "Common/Tether/TobrinStatusManager.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <list>
#include <mutex>
#include <vector>

class cAudioCoreDM;
class cTobrinDriverBase;
enum eDigitalOutputSampleRate : SLONG;

/// One expander product's carried firmware: the image sent to it block by block and the version
/// a device must report not to need it.
struct sFloorboxFirmware
{
    UBYTE mBoardID;
    eFloorboxProductType mProductType;
    SLONG mImage;         // which carried image (cTobrinDeviceManager::GetFirmwareImage)
    ULONG mImageSize;     // bytes
    ULONG mUpdateTimeout; // ms: the longest a whole update may take
    ULONG mFlashBase;     // added to the position in the image to give a block's address
    char mVersion[2];     // compared with bytes 11 and 12 of the Discovery Reply
    bool mGenuine;        // a real expander image: only such an image is ever flashed
};

/// An expander's MAC address: 48 bits, the first byte received on the link being the least
/// significant.
class cMacAddress
{
public:
    cMacAddress() = default;
    explicit cMacAddress(std::uint64_t value)
        : mValue(value & 0xFFFFFFFFFFFFull)
    {
    }
    /// From the six bytes in link order.
    static cMacAddress FromLinkBytes(const UBYTE* bytes);
    /// Writes the six bytes in link order.
    void ToLinkBytes(UBYTE* bytes) const;
    /// Byte i in link order.
    UBYTE LinkByte(int i) const { return UBYTE(mValue >> (8 * i)); }
    std::uint64_t Value() const { return mValue; }
    bool operator==(const cMacAddress& other) const { return mValue == other.mValue; }
    bool operator!=(const cMacAddress& other) const { return mValue != other.mValue; }

private:
    std::uint64_t mValue = 0;
};

/// The link protocol a driver runs.
enum eSnakeProtocol : SLONG
{
    SNAKE_PROTOCOL_HUB_MODE = 0,
    SNAKE_PROTOCOL_TOBRIN = 1,
    SNAKE_PROTOCOL_WIREPATH = 2,
    SNAKE_PROTOCOL_NONE = 3
};

/// Why a device left the table.
enum eDisconnectReason : SLONG
{
    DISCONNECT_LOST_LINK = 0,
    DISCONNECT_LOST_REDUNDANT_LINK = 1,
    DISCONNECT_CASCADED_DEVICE = 2,
    DISCONNECT_TIMED_OUT = 3,
    DISCONNECT_SOFT_RESET = 4,
    DISCONNECT_UPDATE_COMPLETE = 5,
    DISCONNECT_REDUNDANT_MODE_ENABLED = 6,
    DISCONNECT_LOST_KX_HUB = 7,
    DISCONNECT_LOST_LINK_ON_KX_HUB = 8,
    DISCONNECT_UPDATE_TIMED_OUT = 9,
    DISCONNECT_LOST_LINK_TO_KX_HUB = 10,
    DISCONNECT_ASSIGN_ID_TIMED_OUT = 11
};

/// One slot of a link's device table.
struct sDiscoveredDevice
{
    cMacAddress mMacAddress;
    const sFloorboxDevice* mProduct = nullptr;
    SLONG mConnectionState = 0; // 0 empty, 1 ID being assigned, 2 present
    UBYTE mDeviceID = 0;
    UBYTE mLinkPort = 0;
    UBYTE mAssignedID = 255;
    SLONG mSilenceTimer = 0; // ms since last heard, in steps of 1000 up to 10000
    SLONG mUpdateState = 0;  // 0 none, 1 needed, 2 updating, 3 sent, 4 failed
    UBYTE mAudioSyncLocked = 0;
    UBYTE mPSU1Good = 0;
    UBYTE mPSU2Good = 0;
    UBYTE mPersonalMixing = 0;
    UBYTE mLinkFlags[4] = {};
    UBYTE mCardTypes[4] = {};
    UBYTE mHubPortFlags[4] = {};
    UBYTE mUpdating = 0;
    UBYTE mThruMode = 0;
    UBYTE mFirmwareDiffers = 0;
    UBYTE mWirepathDevice = 0;
    UBYTE m48kEntryFailed = 0;
    UBYTE mFirstInputPort = 0;
    UBYTE mFirstOutputPort = 0;
    UBYTE mFirstWirepathCard = 0;
    UBYTE mAdditionalStatus = 0;

    /// The product type of the row, FLOORBOX_NONE without one.
    eFloorboxProductType ProductType() const { return mProduct != nullptr ? mProduct->mProductType : FLOORBOX_NONE; }
};

/// The unit's side of one expander link: the message queue, the list of requests awaiting a
/// reply, the message ID pool, the per-tick transfer scheduler, the ten-slot device table, the
/// card configuration messages and the expanders' firmware update.
/// Owned by its link driver. The scheduler runs in the driver's tick; packers and the table
/// readers may be called from any thread.
class cTobrinDeviceManager
{
public:
    static constexpr int kFrameBytes = 26;
    static constexpr int kMaxSentBytes = 25;
    static constexpr int kMaxQueuedMessages = 8192;
    static constexpr int kMaxAwaitingMessages = 16384;
    static constexpr int kNumberOfMessageIDs = 255; // 0-254; 255 means none
    static constexpr UBYTE kNoMessageID = 255;
    static constexpr UBYTE kBroadcastID = 255;
    static constexpr int kNumberOfSlots = 10;
    static constexpr int kMaxTransfersInARow = 100;
    static constexpr UBYTE kPollMarkerCommand = 255;
    static constexpr int kCommandNameLength = 32;

    enum eCommand : UBYTE
    {
        CMD_RESERVED = 0,
        CMD_SOFT_RESET = 1,
        CMD_DISCOVERY = 2,
        CMD_ASSIGN_ID = 3,
        CMD_ENTER_UPDATE_MODE = 5,
        CMD_UPDATE_DATA = 6,
        CMD_SET_DEVICE_CONFIG = 7,
        CMD_GET_DEVICE_STATUS = 8,
        CMD_MIC_PRE_SETTINGS = 9,
        CMD_CHANNEL_NAMES = 10,
        CMD_DISCOVERY_REPLY = 12,
        CMD_CONFIRMATION = 14,
        CMD_DEVICE_POKE = 16,
        CMD_DEVICE_STATUS = 17,
        CMD_SET_MAC_ADDRESS = 19,
        CMD_SET_SRC_BYPASS = 20,
        CMD_SET_DIGITAL_OUTPUT_RATE = 21,
        CMD_CONFIGURE_LINE_OUT = 22,
        CMD_DELUXE_MIC_PRE_SETTINGS = 23,
        CMD_LCD_DATA = 27,
        CMD_KX_HUB_STATUS = 26,
        CMD_VK_STATUS = 29,
        CMD_SET_IO_CARD_TYPE = 38,
        CMD_ENTER_UPDATE_MODE_48K = 39,
        CMD_INVALID = 40
    };

    /// One link frame with its bookkeeping; copied by value into the queue and awaiting list.
    struct sTobrinMessage
    {
        UBYTE mFrame[kFrameBytes] = {};
        UBYTE mBytesToSend = 0;
        UBYTE mExpectsReply = 1;
        UBYTE mNeedsID = 1;
        SLONG mTimeWaited = 0;     // ms since the last transmission
        UBYTE mAttemptsMade = 0;   // resends so far
        SLONG mReplyTimeout = 400; // ms
        UBYTE mResendsAllowed = 7;
        ULONG mUpdateSerial = 0; // the firmware update that sent it; 0 for any other message

        UBYTE DeviceID() const { return mFrame[1]; }
        UBYTE MessageID() const { return mFrame[2]; }
        UBYTE Command() const { return mFrame[3]; }
    };

    explicit cTobrinDeviceManager(cAudioCoreDM* audioCore);
    virtual ~cTobrinDeviceManager();
    cTobrinDeviceManager(const cTobrinDeviceManager&) = delete;
    cTobrinDeviceManager& operator=(const cTobrinDeviceManager&) = delete;

    /// Device names are not sent by this system.
    virtual void SendDeviceNames() { }
    /// Queues LCD Data to a device: flag, value, two texts of eight characters and two bytes.
    virtual void AddLCDDataMessage(UBYTE id, bool flag, UBYTE value, const char* line1, const char* line2, UBYTE extra1,
                                   UBYTE extra2);

    /// Stores the driver and takes the hub-mode flag from it. Before the first tick.
    void SetParent(cTobrinDriverBase* parent);
    void SetHubMode(bool hubMode);
    bool IsHubMode() const { return mHubMode.load(); }

    // --- messages, queue and ID pool (any thread) ---
    /// Refuses, and reports, a record beyond the queue's bound; returns whether it was queued.
    bool AddMessageToQueue(const sTobrinMessage& message, bool urgent);
    void AddOrReplaceCardMessage(const sTobrinMessage& message, bool urgent);
    /// The next free ID; 255 with a report when none is free.
    UBYTE TakeMessageID();
    void ReturnMessageID(UBYTE id);
    void AddPollForReceivedMessage(bool notUrgent);
    void AddDiscoveryMessage();
    void AddDevicePokeMessage();
    void AddAssignIDMessage(const cMacAddress& mac, UBYTE id);
    void AddGetDeviceStatusMessage(UBYTE id);
    void AddDeviceResetMessage(UBYTE id);
    void AddSetMACMessage(const cMacAddress& mac);
    /// A read of the message the last poll reported waiting.
    sTobrinMessage CreateReadMessage() const;
    /// Copies the command's name into text (at least kCommandNameLength characters).
    static void GetCommandString(UBYTE code, char* text);
    /// A message with the standard packer settings and the given frame bytes.
    static sTobrinMessage MakeMessage(std::initializer_list<UBYTE> frame);

    // --- scheduler (the driver's tick) ---
    /// One step of the transfer scheduler; true when it made a transfer. The driver calls it
    /// with true once a tick, then with false while it returns true.
    bool SetupUSBMessageIfRequired(bool newTick);
    /// Every transfer's answer (poll, read or fault read), as the driver received it.
    void ProcessTobrinReturnBytes(const UBYTE* bytes, int length);

    // --- device table ---
    void DisconnectDevice(int slot, eDisconnectReason reason);
    void LinkDown();
    static void GetDisconnectReasonString(int reason, char* text);
    bool GetDevicePresent(UBYTE slot) const;
    bool AreAnyDevicesPresent() const;
    /// A copy of the slot's record, taken under the table lock; an empty record above 9.
    sDiscoveredDevice GetDeviceDetails(UBYTE slot) const;
    /// The slot's record for its status publication; a record in update state 3 (update sent)
    /// returns to 0 in the same locked step, so the state is published exactly once.
    sDiscoveredDevice TakeDeviceStatus(UBYTE slot);
    bool IsVKQPresent() const;
    /// The slot holding the port, -1 for none.
    int GetDeviceForInputPortNumber(UBYTE port) const;
    int GetDeviceForOutputPortNumber(UBYTE port) const;
    UBYTE GetStartInputPortNumberForDeviceID(UBYTE slot) const;
    UBYTE GetStartOutputPortNumberForDeviceID(UBYTE slot) const;
    static UBYTE GetNumberOfInputsPerCard(eFloorboxProductType type);
    static UBYTE GetNumberOfOutputsPerCard(eFloorboxProductType type);
    bool IsAnalogueInput(UBYTE port) const;
    bool IsDigitalInput(UBYTE port) const;
    bool PortHasDigitalAssistance(UBYTE port) const;
    bool ValidateUnitCardConfiguration(UBYTE slot) const;
    void LoadOfflineTobrinDevice(UBYTE slot);

    // Families of kinds as the link sees them (they differ from the status manager's for 11, 12).
    static bool IsTobrinDevice(eFloorboxProductType type);
    static bool IsWirepathDevice(eFloorboxProductType type);
    static bool IsHubDevice(eFloorboxProductType type);
    static bool IsDualMasterDevice(eFloorboxProductType type);
    static bool IsCascadableDevice(eFloorboxProductType type);
    static bool DeviceUsesTobrinMicPrePack(eFloorboxProductType type);
    static bool DeviceUsesVKMicPrePack(eFloorboxProductType type);
    static bool HasLocalIO(eFloorboxProductType type);
    /// The table row with this board id in the family (Wirepath or Tobrin); null for none.
    static const sFloorboxDevice* FindProduct(UBYTE boardID, bool wirepath);

    // --- card configuration (any thread; the settings come from the driver) ---
    static constexpr int kCardDescriptionLength = 32;
    static constexpr UWORD WIREPATH_GAIN_MASK = 0xFFF8;
    static constexpr UWORD WIREPATH_PAD_MASK = 0x0004;
    static constexpr UWORD WIREPATH_PP_MASK = 0x0002;
    static constexpr UBYTE TOBRIN_PP_MASK = 0x01;
    static constexpr UBYTE TOBRIN_PAD_MASK = 0x02;
    /// Copies the card code's text into text (at least kCardDescriptionLength characters).
    static void GetCardDescriptionString(UBYTE code, char* text);
    void AddTobrinMicPreMessage(UBYTE port);
    void AddWirepathMicPreMessage(UBYTE port);
    void PackTobrinMicPreMessage(sTobrinMessage& message, UBYTE port, UBYTE card, UBYTE inputsPerCard,
                                 const sDiscoveredDevice* device);
    void PackTobrinDeluxeMicPreMessage(sTobrinMessage& message, UBYTE port, UBYTE card);
    bool IsDeluxeMicPre(UBYTE port) const;
    UBYTE GetWirepathCardNumber(UBYTE port) const;
    void AddSRCBypassMessage(UBYTE port);
    void AddDigitalOutputSampleRateMessage(UBYTE port);
    void AddLineOutMessage(UBYTE port);
    static UBYTE GetDigitalOutputRateUBYTEFromEnum(eDigitalOutputSampleRate rate);
    void ConfigureNewCard(UBYTE slot, UBYTE card, UBYTE type);
    void SetupDeviceAtPosition(UBYTE slot);
    void AddIOCardTypeMessage(UBYTE id, bool secondGeneration);
    void AddConfigMessage(UBYTE id, UBYTE key, UBYTE value);
    void AddChannelNameAndStereoMessage(UBYTE channel, const char* name, bool stereo, UBYTE extra1, UBYTE extra2);

    // --- firmware update (the driver's tick) ---
    static constexpr int kNumberOfFirmwareEntries = 15;
    static constexpr SLONG kDefaultUpdateTimeout = 360000; // ms, for a product without an entry
    /// Update Data blocks an update may have queued or awaiting at once: however slowly its
    /// device answers, it leaves the other half of the link's message IDs to other messages.
    static constexpr int kMostUpdateBlocksInFlight = kNumberOfMessageIDs / 2;
    static const sFloorboxFirmware mFloorboxFirmware[kNumberOfFirmwareEntries];
    /// The entry of the product's code and kind; null for none.
    static const sFloorboxFirmware* GetFirmware(const sFloorboxDevice* product);
    /// The carried image's bytes (entry.mImageSize of them), built on first use.
    static const UBYTE* GetFirmwareImage(const sFloorboxFirmware& entry);
    /// Whether the entry's image may be flashed: a genuine image, or a placeholder a test allows.
    static bool IsFirmwareUsable(const sFloorboxFirmware& entry);
    /// Test seam: lets the placeholder images be flashed into simulated expanders.
    static void SetPlaceholderFirmwareUsable(bool usable);
    void AddEnterUpdateMessage(UBYTE id, bool mode48k);
    void AddUpdateDataMessage(bool urgent);
    void CancelUpdate();
    /// An update state of 3 (update sent) becomes 0; any other state or slot is reported and
    /// answers false.
    bool ResetUpdateState(UBYTE slot);
    /// 0 idle, 1 entering, 2 sending data, 3 all data sent.
    SLONG UpdatePhase() const { return mUpdatePhase.load(); }
    SLONG PollInterval() const { return mPollInterval.load(); }
    /// Confirmed blocks of the running (or last) update, and the bitmap's size.
    int ConfirmedBlockCount() const;
    int BlockBitmapSize() const;

    // --- inspection (tests and the status object) ---
    int QueuedMessageCount() const;
    int AwaitingReplyCount() const;
    int FreeMessageIDCount() const;
    std::deque<sTobrinMessage> QueuedMessages() const;
    std::list<sTobrinMessage> AwaitingMessages() const;
    std::deque<UBYTE> FreeMessageIDs() const;

private:
    void HandleMessage(const UBYTE* message, int length);
    void ProcessDiscoveryReply(const UBYTE* message, int length);
    // A discovery reply in its steps: admitted (kind known, link up), a slot found, recorded.
    struct sDiscoveryReply;
    bool AdmitDiscoveryReply(const UBYTE* message, sDiscoveryReply& reply);
    /// The link a device on a pair of links answers on (hub ports in hub mode); false when down.
    bool PlaceOnLink(sDiscoveryReply& reply);
    /// The free slot a device of type takes at the reply's place; -1 when none.
    int SlotForDiscoveredDevice(eFloorboxProductType type, const sDiscoveryReply& reply) const;
    void RecordDiscoveredDevice(const UBYTE* message, const sDiscoveryReply& reply, const sFloorboxDevice* product,
                                int slot);
    void ProcessDiscoveryCommand(const UBYTE* message, int length);
    void ProcessConfirmation(const sTobrinMessage& request);
    void ProcessDeviceStatus(const UBYTE* message, int length);
    void ProcessKXHubStatus(const UBYTE* message, int length);
    void ProcessVKStatus(const UBYTE* message, int length);

    void WalkAwaitingList();
    void SuperviseDevices();
    void SendAndKeep(sTobrinMessage message);
    void MarkStatusChanged(int slot);
    bool IsLinkUp(int link) const;
    bool IsVorrinLinkUp(int link) const;
    bool IsHubPortUp(int port) const;
    bool NewTobrinDeviceAllowed() const;
    bool NewWirepathDeviceAllowed() const;
    void NumberPorts(sDiscoveredDevice& device, int slot) const;
    void RememberMac(const cMacAddress& mac);
    bool IsRememberedMacInUse(const cMacAddress& mac) const;
    bool SlotInUse(int slot) const;
    // Firmware update
    void UpdateTick();
    void StartPendingUpdate();
    void ProcessEntryConfirmed(const sTobrinMessage& request);
    void ProcessUpdateDataConfirmed(const sTobrinMessage& request);
    void UpdateRequestSpent(const sTobrinMessage& request);
    void FailUpdate();
    bool UpdateDataOutstanding() const;
    int UpdateBlocksInFlight() const;
    bool IsUpdateRunning() const { return mUpdatePhase.load() != 0; }

    cTobrinDriverBase* mParent = nullptr; // borrowed: the driver owns this manager
    std::atomic<bool> mHubMode{false};

    // Lock order: the driver's settings lock, then mUpdateMutex, then mQueueMutex, then mTransferMutex, then
    // mAwaitingMutex, then mPoolMutex; mDeviceMutex is innermost and held only to read or write
    // the table, never while calling out.
    mutable std::recursive_mutex mQueueMutex;
    mutable std::recursive_mutex mTransferMutex;
    mutable std::recursive_mutex mAwaitingMutex;
    mutable std::recursive_mutex mPoolMutex;
    mutable std::mutex mDeviceMutex;

    std::deque<sTobrinMessage> mTobrinMessageQueue;         // under mQueueMutex
    std::list<sTobrinMessage> mTobrinMessagesAwaitingReply; // under mAwaitingMutex
    std::deque<UBYTE> mMessageIDPool;                       // under mPoolMutex
    std::atomic<int> mUrgentMessagesThisTick{0};

    // Scheduler state: the tick thread only (under mTransferMutex where the step reads it).
    SLONG mPollCounter = 2;
    std::atomic<SLONG> mPollInterval{5};
    bool mReadAgain = false;
    UBYTE mWaitingByteCount = 0;
    bool mReading = false;
    bool mPollFault = false;
    SLONG mBytesSentThisTick = 0;
    SLONG mTransfersInARow = 0;
    bool mInTransferStep = false;
    UBYTE mHeldMessage[kFrameBytes] = {}; // read in the transfer step, handled after it
    int mHeldMessageLength = 0;

    // Device table and supervision: written in the tick, read anywhere under mDeviceMutex.
    sDiscoveredDevice mDevices[kNumberOfSlots];
    UBYTE mUpdateComplete[kNumberOfSlots] = {};
    cMacAddress mRememberedMacs[kNumberOfSlots];
    SLONG mDiscoveryCounter = 1;
    SLONG mStatusCounter = 0;
    UBYTE mPolledSlot = 0;

    // Firmware update: under mUpdateMutex, which comes before mQueueMutex and is never held
    // while calling the driver; the phase may be read without it.
    mutable std::recursive_mutex mUpdateMutex;
    std::atomic<SLONG> mUpdatePhase{0};
    ULONG mUpdateSerial = 0; // counts the updates begun; their requests carry it
    UBYTE mUpdatingSlot = 0;
    SLONG mUpdateClock = 0; // ms since Enter Update Mode was queued, counted in ticks
    SLONG mUpdateTimeout = 0;
    const UBYTE* mUpdateImage = nullptr;
    SLONG mUpdateImageSize = 0;
    ULONG mUpdateFlashBase = 0;
    SLONG mUpdateRemaining = 0;
    std::vector<bool> mBlockConfirmed;
};
