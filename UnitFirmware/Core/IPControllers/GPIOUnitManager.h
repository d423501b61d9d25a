#pragma once

#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlSlots.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerBase.h"

#include <array>

/// The unit's manager of one GPIO remote (model RQE, "IPGPIO Manager %02d"): a controller slot
/// (the link of cIPCtlrManagerBase) whose 8 inputs press and release soft switches and whose 8
/// outputs follow soft LEDs. The 24 settings are kept in non-volatile storage and exchanged
/// through parameters 4114-4137 and the status block; on each completed link the box's "IP
/// Controller Soft Switch %02d" drive inputs 4098-4105 and outputs 4106-4113 drive its "IP
/// Controller Soft LED %02d". A 16-flag recall filter (all safe until the holder hands one over)
/// guards a set-if-not-safed status. Made by the controller holder; Syscall thread.
class cGPIOUnitManager : public tSoftControlSlots<cIPCtlrManagerBase>
{
public:
    static constexpr const char* kNameFormat = "IPGPIO Manager %02d";
    static constexpr const char* kPressNameFormat = "%s Soft Switch Press %02d - Type = %02d";
    static constexpr const char* kReleaseNameFormat = "%s Soft Switch Release %02d - Type = %02d";
    static constexpr const char* kLEDNameFormat = "%s Soft LED %02d - Type = %02d";
    static constexpr const char* kBoxSwitchFormat = "IP Controller Soft Switch %02d";
    static constexpr const char* kBoxLEDFormat = "IP Controller Soft LED %02d";
    static constexpr int kLines = 8;
    static constexpr int kShortNameSize = 11; // 10 characters and the NUL
    static constexpr UWORD kInput = 4098;
    static constexpr UWORD kOutput = 4106;
    static constexpr UWORD kPress = 4114;
    static constexpr UWORD kRelease = 4122;
    static constexpr UWORD kLED = 4130;
    static constexpr UWORD kNumberOfParameters = 42;
    static constexpr UWORD kStartSentinel = 0xAA43;
    static constexpr UWORD kEndSentinel = 0x13CC;
    /// The box's control objects take their state on this parameter.
    static constexpr UWORD kBoxControlParameter = 4096;

    cGPIOUnitManager(cIPCtlrManagerHolderInterface& holder, const char* name, eIPControllerManagerType type,
                     UBYTE index, cNonVolatileStorageManager& storage, UWORD numberOfParameters,
                     const cMixerConfigurationBase& configuration);
    ~cGPIOUnitManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void CreateAssignments() override;
    void NewSetting(eKind kind, UBYTE line, const cUnitSoftControlSetting& setting) override;

    /// From the holder before a scene is applied: bytes 0-7 guard inputs 1-8 (press and release),
    /// 8-15 outputs 1-8.
    void SetRecallFilters(const sGPIOControllerSceneSafeRecallFilter& filter);
    bool IsSafe(int flag) const { return mSafes[size_t(flag)]; }
    const char* GetShortName() const { return mShortName; }
    /// The name of one of this manager's soft controls (numbers from 1).
    std::string ControlName(eKind kind, int number) const;

protected:
    void Build(eKind kind, int line) override;
    bool IsSafed(eKind kind, int line) const override { return mSafes[size_t(kind == LED ? kLines + line : line)]; }

private:
    std::string BoxPath(const char* format, int number) const;

    char mShortName[kShortNameSize] = {};
    std::array<bool, 2 * kLines> mSafes;
};
