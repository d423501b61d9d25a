#pragma once

#include "UnitFirmware/Core/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/SoftControls/UnitSoftControlSetting.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cSoftSwitchControl;

/// The LED of a level-sensing setting: watches one meter of the "Metering Repeater" (its 4097)
/// and shows 1 from the first update at or above the on level until the (hold + 1)-th update
/// below the on level counted from the first one below the off level (an update reaching the on
/// level starts again). Syscall thread or under the poll lock.
class cLevelSensingSoftLED : public cSoftLEDControl
{
public:
    static constexpr const char* kMeteringRepeater = "Metering Repeater";

    cLevelSensingSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, UBYTE meter, UBYTE channel,
                         SWORD onLevel, SWORD offLevel, UWORD hold, UBYTE numberOfInputs, UBYTE numberOfZones);
    ~cLevelSensingSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mState; }
    /// Whether a meter link was queued (a meter the unit has).
    bool IsLinked() const { return mLinked; }
    void LevelSensingMeterLevel(SWORD level);

private:
    void CreateAssignments(UBYTE meter, UBYTE channel, UBYTE numberOfInputs, UBYTE numberOfZones);

    const SWORD mOnLevel;
    const SWORD mOffLevel;
    const UWORD mHold;
    UBYTE mState = 0;
    UWORD mHoldCounter;
    bool mBelowOff = false;
    bool mLinked = false;
};

/// "level Sensing Soft Switch Manager": ten level-sensing slots, each an LED setting (normally a
/// level-sensing LED on a meter) and a press and a release soft-control setting. The slot's LED
/// writes the slot's state (4126 + n), which presses or releases both switches of the slot.
/// Settings are kept in battery-backed storage and exchanged through parameters 4096-4125 and the
/// status block; ten safe flags (all set at construction) guard a set-if-not-safed status. Made
/// by the unit's root; Syscall thread only.
class cLevelSensingSoftSwitches : public cNetObject
{
public:
    static constexpr const char* kName = "level Sensing Soft Switch Manager";
    static constexpr const char* kPressNameFormat = "Level Sensing Mgr Soft Switch Press %02d - Type = %02d";
    static constexpr const char* kReleaseNameFormat = "Level Sensing Mgr Soft Switch Release %02d - Type = %02d";
    static constexpr const char* kLEDNameFormat = "Level Sensing Mgr Soft LED %02d - Type = %02d";
    static constexpr int kSlots = 10;
    static constexpr UWORD kPress = 4096;
    static constexpr UWORD kRelease = 4106;
    static constexpr UWORD kLED = 4116;
    static constexpr UWORD kState = 4126;
    static constexpr UWORD kNumberOfParameters = 40;
    static constexpr UWORD kStartSentinel = 9146;
    static constexpr UWORD kEndSentinel = 13675;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr int kCellSize = kSlots * cSoftControlSetting::kImageSize;
    enum eKind
    {
        PRESS,
        RELEASE,
        LED,
        NUMBER_OF_KINDS
    };

    cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage,
                              const cMixerConfigurationBase& configuration);
    ~cLevelSensingSoftSwitches() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void CreateSoftSwitches();
    void CreateSoftLEDs();
    void NewMixerConfiguration();
    /// Stores a setting that differs from the slot's setting of that kind and rebuilds its object.
    void NewSetting(eKind kind, UBYTE slot, const cUnitSoftControlSetting& setting);
    /// The scene recall filter's ten level-sensing flags: a set flag keeps its slot from a
    /// set-if-not-safed status.
    void SetSafes(const bool safes[kSlots]);
    bool IsSafe(int slot) const { return mSafes[size_t(slot)]; }

    const cUnitSoftControlSetting& GetSetting(eKind kind, int slot) const { return mSettings[kind][size_t(slot)]; }
    cSoftSwitchControl* GetSwitch(eKind kind, int slot) const;
    cSoftLEDControl* GetLED(int slot) const { return mLEDs[size_t(slot)].get(); }
    void WriteStatus(cVNNetMessage& status) const;

private:
    void LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage);
    void LoadDefaults();
    void Build(eKind kind, int slot);
    void Store(eKind kind, int slot);
    bool SixtyFourInputs() const;
    void SetStatus(const cVNNetMessage& message, bool force);
    void SendSetting(eKind kind, int slot, UWORD connectionId, UWORD handle, UWORD method);
    /// The settings' order in the status block.
    static std::vector<std::pair<eKind, int>> StatusOrder();
    static UWORD FirstMethod(eKind kind) { return UWORD(kPress + kSlots * kind); }

    const cMixerConfigurationBase& mConfiguration;
    UWORD* mStartSentinel = nullptr;
    UWORD* mEndSentinel = nullptr;
    UBYTE* mCells[NUMBER_OF_KINDS] = {};
    std::vector<UBYTE> mFallbackCells;
    std::array<cUnitSoftControlSetting, kSlots> mSettings[NUMBER_OF_KINDS];
    std::array<std::unique_ptr<cSoftSwitchControl>, kSlots> mSwitches[2];
    std::array<std::unique_ptr<cSoftLEDControl>, kSlots> mLEDs;
    std::array<bool, kSlots> mSafes;
    cVNNetMessage mOutgoingMessage;
};
