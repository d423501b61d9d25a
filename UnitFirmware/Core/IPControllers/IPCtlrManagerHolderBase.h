#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/IPControllers/IPControllerTypes.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrSceneHeaderHolderInterface.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <array>
#include <memory>

class cGPIOUnitManager;
class cIPCtlrMainframeSceneHeaderGetter;
class cIPCtlrManager;
class cIPCtlrManagerBase;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;

/// "IP Controller Holder": owns the unit's 120 controller slots (16 RQC, 16 RQD, 64 RQA and 16 RQB
/// wall-panel managers, 8 GPIO remote managers) and their preset header cache; publishes each
/// slot's target host (4096 + slot) and link status (4216 + slot), takes new targets, keeps all
/// targets as one status block, holds the switch that forbids every connection (4336, set at
/// construction) and passes mixer-configuration changes, scene headers and recall filters to the
/// managers. Made by the unit's audio core; Syscall thread (or under the poll lock).
class cIPCtlrManagerHolderBase : public cNetObject,
                                 public cIPCtlrManagerHolderInterface,
                                 public cIPCtlrSceneHeaderHolderInterface
{
public:
    static constexpr const char* kName = "IP Controller Holder";
    static constexpr const char* kSceneHeaderGetterName = "IP Controller Scene Header Getter";
    static constexpr int kSlots = 120;
    static constexpr int kRQCSlots = 16, kRQDSlots = 16, kRQASlots = 64, kRQBSlots = 16, kGPIOSlots = 8;
    static constexpr int kFirstRQC = 0, kFirstRQD = 16, kFirstRQA = 32, kFirstRQB = 96, kFirstGPIO = 112;
    static constexpr UWORD kTargetHost = 4096;
    static constexpr UWORD kSlotStatus = 4216;
    static constexpr UWORD kInhibit = 4336;
    static constexpr UWORD kNumberOfParameters = 241;
    static constexpr UBYTE kVersion1 = 1;
    static constexpr UBYTE kVersion2 = 2;
    static constexpr int kFieldSize = 17;
    static constexpr int kVersion1Length = 1 + (kRQASlots + kRQCSlots + kRQDSlots + kGPIOSlots) * kFieldSize;
    static constexpr int kVersion2Length = kVersion1Length + kRQBSlots * kFieldSize;

    /// The slots of each model a block applies on a unit of this type (the editor offers the same).
    struct sSlotCounts
    {
        int mRQA;
        int mOthers; // of RQB, RQC and RQD each
    };
    static sSlotCounts SlotCountsOf(nVDXUnitType::eVDXUnitType unitType);
    /// The slot of a manager; -1 (reported) for an unknown type or an index beyond the model's.
    static int SlotOf(eIPControllerManagerType type, int index);

    cIPCtlrManagerHolderBase(const char* name, cNonVolatileStorageManager& storage,
                             const cMixerConfigurationBase& configuration, nVDXUnitType::eVDXUnitType unitType);
    ~cIPCtlrManagerHolderBase() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // ---- From the audio core ----
    void NewMixerConfiguration();
    void SetRecallFilters(const sIPControllersSceneSafeRecallFilter& filter);
    void SetRecallFilters(UBYTE gpio, const sGPIOControllerSceneSafeRecallFilter& filter);

    // ---- From the managers and the header cache ----
    void ConnectionStateChanged(eIPControllerManagerType type, unsigned char index) override;
    void ErrorStateChanged(eIPControllerManagerType type, unsigned char index) override;
    void UnitNameChanged(eIPControllerManagerType type, unsigned char index) override;
    void NewSceneHeader(UWORD scene) override;
    void SendStatusUpdateForManager(eIPControllerManagerType type, UBYTE index);

    void SetInhibit();
    bool IsInhibited() const { return mInhibit; }
    /// The version-2 block of the current targets.
    void WriteStatus(cVNNetMessage& message) const;
    /// Applies a block; refused whole (reported) when of another version or shorter than its own.
    void SetStatus(const cVNNetMessage& message);

    cIPCtlrManagerBase* GetManager(int slot) const;
    cIPCtlrManager* GetWallPanelManager(int slot) const;
    cGPIOUnitManager* GetGPIOManager(int gpio) const;
    cIPCtlrMainframeSceneHeaderGetter* GetSceneHeaderGetter() const { return mSceneHeaders.get(); }
    nVDXUnitType::eVDXUnitType GetUnitType() const { return mUnitType; }

private:
    void CreateManagers(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration);
    void SetTarget(int slot, const char* host);
    void InformTarget(int slot);
    void InformStatus(int slot);
    void WriteSlotStatus(cVNNetMessage& message, int slot) const;

    nVDXUnitType::eVDXUnitType mUnitType;
    bool mInhibit = true;
    std::unique_ptr<cIPCtlrMainframeSceneHeaderGetter> mSceneHeaders;
    std::array<std::unique_ptr<cIPCtlrManagerBase>, kSlots> mManagers;
    cVNNetMessage mMessage;
};
