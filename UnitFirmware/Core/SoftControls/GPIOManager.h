#pragma once

#include "UnitFirmware/Core/SoftControls/UnitSoftControlSetting.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <array>
#include <memory>
#include <vector>

class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cSoftLEDControl;
class cSoftSwitchControl;

/// "GPIO Manager": the unit's two general-purpose inputs each press and release a soft switch,
/// its two outputs each follow a soft LED; the six settings are kept in battery-backed storage
/// and exchanged through parameters 4100-4105 and the status block. Links "GPI 01/02" 4096 to its
/// 4096/4097 and its 4098/4099 to "GPO 01/02" 4096. Four safe flags (all set at construction)
/// guard a set-if-not-safed status. Made by the unit's GPIO driver; Syscall thread only.
class cGPIOManager : public cNetObject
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
    static constexpr UBYTE kStatusVersion = 1;
    enum eKind
    {
        PRESS,
        RELEASE,
        LED,
        NUMBER_OF_KINDS
    };

    cGPIOManager(const char* name, cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration);
    ~cGPIOManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void CreateSoftSwitches();
    void CreateSoftLEDs();
    void NewMixerConfiguration();
    /// Stores a setting that differs from the stored one and rebuilds its control.
    void NewSetting(eKind kind, UBYTE line, const cUnitSoftControlSetting& setting);
    /// The switches' flags of inputs 1 and 2, then the flags of LEDs 1 and 2.
    void SetSceneFilters(const bool* switches, const bool* leds);
    bool IsSafe(int flag) const { return mSafes[size_t(flag)]; }

    const cUnitSoftControlSetting& GetSetting(eKind kind, int line) const { return mSettings[kind][size_t(line)]; }
    cSoftSwitchControl* GetSwitch(eKind kind, int line) const;
    cSoftLEDControl* GetLED(int line) const { return mLEDs[size_t(line)].get(); }
    void WriteStatus(cVNNetMessage& status) const;

private:
    void LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage);
    void CreateAssignments();
    void Build(eKind kind, int line);
    void Store(eKind kind, int line);
    bool SixtyFourInputs() const;
    void SetStatus(const cVNNetMessage& message, bool applyAll);
    void SendSetting(eKind kind, int line, UWORD connectionId, UWORD handle, UWORD method);
    static UWORD Method(eKind kind, int line) { return UWORD(kPress + kLines * kind + line); }

    const cMixerConfigurationBase& mConfiguration;
    UWORD* mStartSentinel = nullptr;
    UWORD* mEndSentinel = nullptr;
    UBYTE* mCells[NUMBER_OF_KINDS] = {};
    std::vector<UBYTE> mFallbackCells;
    std::array<cUnitSoftControlSetting, kLines> mSettings[NUMBER_OF_KINDS];
    std::array<std::unique_ptr<cSoftSwitchControl>, kLines> mSwitches[2];
    std::array<std::unique_ptr<cSoftLEDControl>, kLines> mLEDs;
    std::array<bool, 4> mSafes;
    cVNNetMessage mOutgoingMessage;
};
