#pragma once

#include "UnitFirmware/Core/Features/SoftControls/SoftControlSlots.h"

#include <array>

/// "GPIO Manager": the unit's two general-purpose inputs each press and release a soft switch,
/// its two outputs each follow a soft LED; the six settings are kept in battery-backed storage
/// and exchanged through parameters 4100-4105 and the status block. Links "GPI 01/02" 4096 to its
/// 4096/4097 and its 4098/4099 to "GPO 01/02" 4096. Four safe flags (all set at construction)
/// guard a set-if-not-safed status. Made by the unit's GPIO driver; Syscall thread only.
class cGPIOManager : public cSoftControlSlots
{
public:
    static constexpr const char* kName = "GPIO Manager";
    static constexpr const char* kInputNameFormat = "GPI %02d";
    static constexpr const char* kOutputNameFormat = "GPO %02d";
    static constexpr const char* kPressNameFormat = "GPIO Mgr Soft Switch Press %02d - Type = %02d";
    static constexpr const char* kReleaseNameFormat = "GPIO Mgr Soft Switch Release %02d - Type = %02d";
    static constexpr const char* kLEDNameFormat = "GPIO Mgr Soft LED %02d - Type = %02d";
    static constexpr int kLines = 2;
    static constexpr UWORD kInput = 4096;
    static constexpr UWORD kOutput = 4098;
    static constexpr UWORD kPress = 4100;
    static constexpr UWORD kRelease = 4102;
    static constexpr UWORD kLED = 4104;
    static constexpr UWORD kNumberOfParameters = 10;
    static constexpr UWORD kStartSentinel = 0x13AA;
    static constexpr UWORD kEndSentinel = 0x144B;

    cGPIOManager(const char* name, cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration);

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void NewSetting(eKind kind, UBYTE line, const cUnitSoftControlSetting& setting) override;
    /// The switches' flags of inputs 1 and 2, then the flags of LEDs 1 and 2.
    void SetSceneFilters(const bool* switches, const bool* leds);
    bool IsSafe(int flag) const { return mSafes[size_t(flag)]; }

protected:
    void Build(eKind kind, int line) override;
    bool IsSafed(eKind kind, int line) const override { return mSafes[size_t(kind == LED ? 2 + line : line)]; }

private:
    void CreateAssignments();

    std::array<bool, 4> mSafes;
};
