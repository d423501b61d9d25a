#pragma once

#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftLED.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlSlots.h"

#include <array>

/// "level Sensing Soft Switch Manager": ten level-sensing slots, each an LED setting (normally a
/// level-sensing LED on a meter) and a press and a release soft-control setting. The slot's LED
/// writes the slot's state (4126 + n), which presses or releases both switches of the slot.
/// Settings are kept in battery-backed storage and exchanged through parameters 4096-4125 and the
/// status block; ten safe flags (all set at construction) guard a set-if-not-safed status. Made
/// by the unit's root; Syscall thread only.
class cLevelSensingSoftSwitches : public cSoftControlSlots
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
    static constexpr int kCellSize = kSlots * cSoftControlSetting::kImageSize;

    cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage,
                              const cMixerConfigurationBase& configuration);

    void EntrypointMessage(cVNNetMessage& message) override;
    /// The scene recall filter's ten level-sensing flags: a set flag keeps its slot from a
    /// set-if-not-safed status.
    void SetSafes(const bool safes[kSlots]);
    bool IsSafe(int slot) const { return mSafes[size_t(slot)]; }

protected:
    void Build(eKind kind, int slot) override;
    bool IsSafed(eKind, int slot) const override { return mSafes[size_t(slot)]; }

private:
    void LoadDefaults();

    std::array<bool, kSlots> mSafes;
};
