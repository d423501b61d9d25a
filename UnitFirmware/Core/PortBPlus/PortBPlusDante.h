#pragma once

#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class cEthernetSwitchSetup;
class cPortBSocketType;
class cPortBPlusDanteNetObject;

/// One message from the Dante card: its body length, command and payload (body positions 4 on).
struct sDanteSPIMessage
{
    static constexpr int kDataSize = 129;
    static constexpr int SPI_MESS_DATA_START = 4;
    UWORD mLength = 0;
    UBYTE mCommand = 0;
    UBYTE mData[kDataSize] = {};
};

/// The Dante card in Port B (ids 21, 22, 36-39): loads its FPGA, reads the card's framed messages
/// into a receive queue and sends it at most one preamp setting a tick. Owned by the Port B
/// manager; the unit tick, with the queue and the object's table shared with the Syscall thread.
class cPortBPlusDante : public cOptionCardDriverBase
{
public:
    static constexpr UBYTE kIdleProgReg = 0x99;
    static constexpr UBYTE kHeldProgReg = 0x19;
    static constexpr UBYTE kDataWaitingBit = 0x20;
    static constexpr UWORD kDataClockKHz = 3000;
    static constexpr UWORD kFPGADataClockKHz = 16000;
    /// Reads a tick at most: a card that always says it has data cannot hold the tick.
    static constexpr int kMaxReadsPerTick = 256;
    /// Messages waiting for the object at most; more are reported and dropped.
    static constexpr size_t kMaxQueuedMessages = 256;
    static constexpr const char* kAnalogueFormat = "Port B Analogue Input, Number %02d";

    cPortBPlusDante(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl, eSPIChipSelect cardData,
                    cEthernetSwitchSetup* ethernetSwitch, cPortBSocketType* socketTypes, UBYTE cardId);
    ~cPortBPlusDante() override;

    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    cNetObject* GetNetObject() const override;
    void TickEvent() override;

    bool ReadInternalNetworkBridgeSwitchAndDataAvailable();
    void DanteSPITransaction();
    /// The receiver, four bytes a call: sync word, length word, then the body.
    void AddRxDataToQueue(const UBYTE* fourBytes);
    void SendMicPre(UBYTE channel);
    /// Moves every queued message out, oldest first; any thread.
    std::deque<sDanteSPIMessage> TakeRxMessages();

    /// The card's channel count; 0 for an id outside the table.
    static UBYTE ChannelCount(UBYTE cardId);
    static const std::vector<UBYTE>& mFPGAImage();
    static const std::vector<UBYTE>& mFPGAImageMorvish();
    static const std::vector<UBYTE>& mFPGAImageMorvishLattice();

    cPortBPlusDanteNetObject* GetDanteObject() const { return mObject.get(); }
    UBYTE GetCardId() const { return mCardId; }
    UBYTE GetProgReg() const { return mProgReg; }
    bool IsInterfaceHeld() const { return mInterfaceHeld; }

private:
    void SetupProgReg(UBYTE value);

    eSPIChipSelect mCardControlChipSelect;
    cEthernetSwitchSetup* mEthernetSwitch; // borrowed
    cPortBSocketType* mSocketTypes;        // borrowed
    UBYTE mCardId;
    tNetObjectPtr<cPortBPlusDanteNetObject> mObject;
    bool mInterfaceHeld = false;
    UBYTE mProgReg = kIdleProgReg;
    bool mWaitingForSync = true;
    bool mWaitingForLength = false;
    UWORD mRxLength = 0; // the body length the frame declared
    sDanteSPIMessage mRxMessage;
    UWORD mByteCount = 0;
    mutable std::mutex mQueueMutex; // the queue is filled on the unit tick, emptied on the Syscall tick
    std::deque<sDanteSPIMessage> mRxQueue;
};

/// "Port B Dante": the card channels' preamp settings, linked both ways to the Port B analogue
/// inputs; the card's messages (preamp reports, channel presence, version); the card's network
/// bridge switch, kept in battery-backed memory. Made by the Dante driver; Syscall thread, the
/// table also read by the driver's tick under the lock.
class cPortBPlusDanteNetObject : public cNetObject
{
public:
    static constexpr const char* kName = "Port B Dante";
    static constexpr int kChannels = 128;
    static constexpr UWORD kParameters = 386;
    static constexpr UWORD kVersionMethod = 4096;
    static constexpr UWORD kGainMethod = 4097;
    static constexpr UWORD kPadMethod = 4225;
    static constexpr UWORD kPhantomMethod = 4353;
    static constexpr UWORD kBridgeMethod = 4481;
    static constexpr UWORD kDefaultGain = 0x8500;
    static constexpr UWORD kStartSentinel = 0xF1EF;
    static constexpr UWORD kEndSentinel = 0xA1F3;

    struct sMicPre
    {
        UWORD mGain = kDefaultGain;
        UBYTE mPad = 0;
        UBYTE mPhantom = 0;
        UBYTE mChanged = 0;
    };

    cPortBPlusDanteNetObject(const char* name, cPortBPlusDante* driver, cPortBSocketType* socketTypes,
                             const char* analogueFormat, cNonVolatileStorageManager& storage,
                             cEthernetSwitchSetup* ethernetSwitch, UBYTE channels);
    ~cPortBPlusDanteNetObject() override;

    void CreateAssignments(const char* format, UBYTE channels);
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void ActionTick() override;

    void MixPreRxed(const sDanteSPIMessage& message);
    void ChannelStatusRxed(const sDanteSPIMessage& message);
    void VersionRecieved(const sDanteSPIMessage& message);

    /// The driver's tick: sends the lowest changed channel, or clears send pending; under the lock.
    void SendPendingMicPre();
    sMicPre GetMicPre(UBYTE channel) const;
    bool IsSendPending() const;
    std::string GetVersionText() const;
    bool IsChannelPresent(UBYTE channel) const { return channel < kChannels && mChannelPresent[channel]; }
    bool GetBridge() const { return mBridge.Get() != 0; }

private:
    void MarkChanged(cVNNetMessage& message, UWORD first, int what);
    void InformValue(UWORD method, const UBYTE* data, UWORD length);

    cEthernetSwitchSetup* mEthernetSwitch; // borrowed
    cPortBPlusDante* mDriver;              // borrowed: owns this object
    cPortBSocketType* mSocketTypes;        // borrowed
    bool mChannelPresent[kChannels] = {};
    mutable std::recursive_mutex mLock;
    sMicPre mMicPres[kChannels];
    bool mSendPending = false;
    std::string mVersionText = "Version Unknown";
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UBYTE> mBridge;
};
