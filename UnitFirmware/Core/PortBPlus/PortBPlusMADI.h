#pragma once

#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

#include <atomic>
#include <mutex>
#include <vector>

class cPortBPlusMADINetObject;

/// Receive mode of both MADI links ("48kHz", "96k HiS", "96k SMUX").
enum eMADIRxMode : ULONG
{
    MADI_RX_48K = 0,
    MADI_RX_96K_HIGH_SPEED = 1,
    MADI_RX_96K_SMUX = 2,
};

/// The MADI card in Port B (id 42): loads its FPGA and exchanges its control and status frame on
/// the next tick after a change and every 50 ticks otherwise. Owned by the Port B manager; the
/// setters on the Syscall thread, the tick on the unit tick, the shared bytes under its lock.
class cPortBPlusMADIMk2Driver : public cOptionCardDriverBase
{
public:
    static constexpr UBYTE kIdleProgReg = 0x7F;
    static constexpr UBYTE kRunProgReg = 0x81;
    static constexpr UWORD kDataClockKHz = 3000;
    static constexpr UWORD kFPGADataClockKHz = 16000;
    static constexpr UBYTE kTicksPerExchange = 50;

    cPortBPlusMADIMk2Driver(cSPIMasterBase* spiMaster, eSPIChipSelect cardControl, eSPIChipSelect cardData);
    ~cPortBPlusMADIMk2Driver() override;

    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    cNetObject* GetNetObject() const override;
    void SetRecallFilter(bool safe) override;
    void TickEvent() override;
    /// One exchange, without the lock or the counter.
    void SendMADIControlMessage();

    void SetRxMode(eMADIRxMode mode);
    void SetWordClockDirection(bool out);
    void SetSyncSource(UBYTE source);
    void SetRedundant(bool redundant);
    void SetIgnores(UBYTE link, bool symbolErrors, bool parity, bool valid, bool active);

    /// A link's status word as last read from the card; any thread.
    UWORD GetLinkStatus(UBYTE link) const { return mLinkStatus[link ? 1 : 0].load(std::memory_order_relaxed); }
    UBYTE GetLinkControl(UBYTE link) const;
    UBYTE GetRateControl() const;
    UBYTE GetGeneralControl() const;
    bool IsSendNow() const;
    cPortBPlusMADINetObject* GetMADIObject() const { return mObject.get(); }
    static const std::vector<UBYTE>& mMADI_MK2_FPGA();

private:
    void SetControlReg(UBYTE value) { WriteProgReg(mCardControlChipSelect, value); }

    eSPIChipSelect mCardControlChipSelect;
    bool mSendNow = false;
    UBYTE mLinkControl[2] = {0, 0};
    UBYTE mRateControl = 0;
    UBYTE mGeneralControl = 0;
    UBYTE mTickCounter = 0;
    std::atomic<UWORD> mLinkStatus[2] = {{0}, {0}};
    tNetObjectPtr<cPortBPlusMADINetObject> mObject;
    mutable std::recursive_mutex mLock;
};

/// "Port B MADI Mk2": the card's settings, kept in battery-backed memory and in scenes, and both
/// links' statuses. Made by the MADI driver; Syscall thread.
class cPortBPlusMADINetObject : public cNetObject
{
public:
    static constexpr const char* kName = "Port B MADI Mk2";
    static constexpr UWORD kParameters = 36;
    static constexpr UWORD SENTINEL_BEGINNING = 0x112F;
    static constexpr UWORD SENTINEL_END = 0x01F3;
    static constexpr UBYTE VERSION1 = 1;
    static constexpr UWORD kStoreLength = 13;
    static constexpr UWORD kRxModeMethod = 4120;
    static constexpr UWORD kSyncSourceMethod = 4121;
    static constexpr UWORD kWordClockMethod = 4122;
    static constexpr UWORD kRedundantMethod = 4123;
    static constexpr UWORD kIgnoreSymbolMethod = 4124;
    static constexpr UWORD kIgnoreParityMethod = 4126;
    static constexpr UWORD kIgnoreValidMethod = 4128;
    static constexpr UWORD kIgnoreActiveMethod = 4130;

    cPortBPlusMADINetObject(const char* name, cPortBPlusMADIMk2Driver* driver, cNonVolatileStorageManager& storage);
    ~cPortBPlusMADINetObject() override;

    void RxMode(eMADIRxMode mode);
    void SyncSourceLinkNumber(UBYTE source);
    void WordClockDirection(bool out);
    void Redundant(bool redundant);
    void IgnoreSymbolErrors(UBYTE link, bool on);
    void IgnoreParity(UBYTE link, bool on);
    void IgnoreValid(UBYTE link, bool on);
    void IgnoreActive(UBYTE link, bool on);

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void ActionTick() override;

    void SendOutNewStatus(UBYTE link);
    void SendOutNewStatus(UWORD parameter, UBYTE value);
    void SendStatusBit(UWORD parameter, bool flag);
    /// The 13-byte current store.
    void GetStatus(std::vector<UBYTE>& store) const;
    /// False, reported, for a short block or another version.
    bool SetStatus(const cVNNetMessage& message);

    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool IsRecallSafe() const { return mRecallSafe; }
    UBYTE GetLastSent(UWORD parameter) const { return mLastSent[parameter - 4096]; }

private:
    void ApplyIgnores(UBYTE link);
    void Inform(UWORD method, UBYTE value);
    tNonVolatileCell<UBYTE>& IgnoreCell(UWORD firstMethod, UBYTE link);

    cPortBPlusMADIMk2Driver* mDriver; // borrowed: owns this object
    ULONG mLastStatus[2] = {0, 0};
    UBYTE mLastSent[24] = {};
    cNonVolatileRecord mRecord;
    tNonVolatileCell<ULONG> mRxMode;
    tNonVolatileCell<UBYTE> mSyncSource;
    tNonVolatileCell<UBYTE> mWordClockOut;
    tNonVolatileCell<UBYTE> mRedundant;
    tNonVolatileCell<UBYTE> mIgnoreSymbolErrors[2];
    tNonVolatileCell<UBYTE> mIgnoreParity[2];
    tNonVolatileCell<UBYTE> mIgnoreValid[2];
    tNonVolatileCell<UBYTE> mIgnoreActive[2];
    bool mRecallSafe = false;
};
