#pragma once

#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"
#include "VNNet/Core/NetObject.h"

#include <atomic>

class cNonVolatileStorageManager;
class cTobrinDriverBase;

/// The networked face of one expander link: publishes the ten device records and the link's
/// local status, and keeps the stereo link of 20 channel pairs in battery-backed cells. Made and
/// deleted by its link driver's base. Messages and the tick on the Syscall thread; the change
/// flags are set from the link's tick thread.
class cTobrinNetObject : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 0xAB56;
    static constexpr UWORD SENTINEL_END = 0x17E1;
    static constexpr UBYTE TOBRIN_NET_OBJECT_VERSION1 = 1;
    static constexpr int kStereoLinks = 20;
    static constexpr int kSlots = cTobrinDeviceManager::kNumberOfSlots;
    static constexpr int kLocalStatusLength = 5;
    static constexpr int kDeviceStatusLength = 32;
    static constexpr int kCurrentStoreLength = 1 + kStereoLinks;
    static constexpr UWORD kParameters = 31;

    enum eParameter : UWORD
    {
        PARAM_STEREO_LINK_FIRST = 0x1000,
        PARAM_STEREO_LINK_LAST = PARAM_STEREO_LINK_FIRST + kStereoLinks - 1,
        PARAM_LOCAL_STATUS = 0x1014,
        PARAM_DEVICE_STATUS_FIRST = 0x1015,
        PARAM_DEVICE_STATUS_LAST = PARAM_DEVICE_STATUS_FIRST + kSlots - 1,
    };

    cTobrinNetObject(cNonVolatileStorageManager& storage, cTobrinDriverBase* driver, const char* name);
    ~cTobrinNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Any thread: the slot (0-9) is sent at the next tick.
    void TobrinDeviceStatusChanged(UBYTE slot);
    /// Any thread: the local status is sent at the next tick.
    void TobrinLocalStatusChanged();
    /// Stores the flag without telling anyone (the caller guarantees the pair is below 20).
    void SetStereoLink(UBYTE channelPair, bool linked);
    /// Any thread; reports and answers false for a pair above 19.
    bool GetStereoLink(UBYTE channelPair) const;
    void ResetBatteryBackedMembers();

    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool IsChangedSinceStore() const { return mChangedSinceStore; }

    /// The 32-byte record of a device (an empty one for a record without a product row is not
    /// special: the fields follow the record).
    static void BuildDeviceStatusMessage(UBYTE slot, cVNNetMessage& message, const sDiscoveredDevice& device);
    /// The record of an empty slot: all 0 but BoardId 255, position 255 and ProductType 13.
    static sDiscoveredDevice EmptyDevice();

private:
    struct sCells
    {
        UWORD mStart;
        UBYTE mStereoLinks[kStereoLinks];
        UWORD mEnd;
    };

    void SetStatus(const cVNNetMessage& message);
    void GetStatus(cVNNetMessage& message) const;
    void ResetStatus();
    void UpdateCurrentStore(const cVNNetMessage& request);
    void Reply(const cVNNetMessage& request, UWORD method, bool withStore);
    void InformStereoLink(UBYTE pair);
    void BuildLocalStatusMessage(cVNNetMessage& message) const;
    /// The slot's record for publication. A record showing "update sent" is taken and returned
    /// to idle in one step under the manager's table lock, so it is published exactly once and a
    /// record the tick thread is writing is never read half-way.
    sDiscoveredDevice TakeDeviceRecord(UBYTE slot) const;
    void StoreStereoLink(UBYTE pair, bool linked);

    cTobrinDriverBase* mDriver; // borrowed: the driver owns this object
    UWORD* mStartSentinel = nullptr;
    UBYTE* mStereoLinkCells = nullptr;
    UWORD* mEndSentinel = nullptr;
    sCells mFallback{};
    // The cells as the link's tick thread may read them (channel names carry the stereo flag).
    std::atomic<bool> mStereoLinks[kStereoLinks] = {};
    std::atomic<bool> mDeviceStatusChanged[kSlots] = {};
    std::atomic<bool> mLocalStatusChanged{false};
    bool mRecallSafe = false;
    bool mTrackingChanges = false;
    bool mChangedSinceStore = true;
};
