#pragma once

#include "Common/SoftControls/SoftControlSetting.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>

class cFrontPanelSoftControlMaker;
class cMainframeSceneHeaderGetter;
class cMixerConfigurationBase;
class cSoftLEDControl;
class cSoftSwitchControl;

/// A soft-control setting on the unit, with the factory that turns it into the soft switch or soft
/// LED of its function. Held by the managers that own soft controls; the objects it makes are
/// networked, so it is used on the Syscall thread or under the poll lock.
class cUnitSoftControlSetting : public cSoftControlSetting
{
public:
    /// The unit's parameters for these exist only below these numbers.
    static constexpr int kNumberOfControlGroups = 32;
    static constexpr int kNumberOfRooms = 16;

    cUnitSoftControlSetting() = default;
    /// The factory over a setting read from a message or a stored image.
    explicit cUnitSoftControlSetting(const cSoftControlSetting& setting)
        : cSoftControlSetting(setting)
    {
    }

    /// The soft switch of the setting, or none: functions without a switch, settings that
    /// ValidateSoftControl or the unit's parameters refuse, a Layer Change without a layer target
    /// and the front-panel functions without a front panel.
    std::unique_ptr<cSoftSwitchControl> CreateSoftControl(
        const char* name, bool actingState, const char* layerTargetName, const cMixerConfigurationBase& configuration,
        cFrontPanelSoftControlMaker* frontPanel, cMainframeSceneHeaderGetter* sceneHeaders, UBYTE frontPanelPage) const;
    /// The soft LED of the setting linked to ledParameter of ledObjectName, or none for the
    /// functions without an LED; an LED whose channel the unit does not have is an unused LED.
    std::unique_ptr<cSoftLEDControl> CreateSoftLED(const char* name, const char* pagingControlName,
                                                   const char* ledObjectName, UWORD ledParameter,
                                                   const cMixerConfigurationBase& configuration) const;
    /// Whether the channels are valid inputs or zones (not the right half of a stereo pair) for
    /// the functions that name inputs and zones; true for every other function.
    bool ValidateSoftControl(const cMixerConfigurationBase& configuration, UBYTE channel, UBYTE secondChannel) const;

private:
    /// Whether the unit has a parameter for the setting's group, room or source-select zone;
    /// reports when it does not.
    bool HasParameterFor(const cMixerConfigurationBase& configuration) const;
};
