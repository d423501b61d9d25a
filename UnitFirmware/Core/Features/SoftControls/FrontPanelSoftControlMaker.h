/*
 * An interface of factory calls, each returning a new switch control that the caller owns, so the
 * calling code needs no type of the panel itself.
 */
#pragma once

#include "Common/SoftControls/SoftControlSetting.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>

class cMainframeSceneHeaderGetter;
class cMixerConfigurationBase;
// Only declared here: code that lets a returned pointer destroy its control must include the full
// class.
class cSoftSwitchControl;

/// A front panel whose keys' level, source and preset controls take its screen. The soft-control
/// factory, which lies below the panel, asks the panel for those controls.
class cFrontPanelSoftControlMaker
{
public:
    // The configuration is a reference, so a caller must have one before asking for a level
    // control; the other two calls need none.
    virtual std::unique_ptr<cSoftSwitchControl> MakeLevelSoftControl(const char* name, bool actingState,
                                                                     cSoftControlSetting::eSoftControlFunction code,
                                                                     UBYTE channel, UBYTE secondChannel,
                                                                     UWORD rangeMinimum, UWORD rangeMaximum,
                                                                     bool offBelowMinimum, UBYTE keyIndex,
                                                                     const cMixerConfigurationBase& configuration) = 0;
    virtual std::unique_ptr<cSoftSwitchControl> MakeSourceSelectSoftControl(
        const char* name, bool actingState, cSoftControlSetting::eSoftControlFunction code, UBYTE zoneOrRoom,
        UWORD lowerLimit, UWORD upperLimit, bool offBelowLimit, bool stereoZone) = 0;
    virtual std::unique_ptr<cSoftSwitchControl> MakeSceneSelectSwitch(const char* name, bool actingState, UWORD first,
                                                                      UWORD last,
                                                                      cMainframeSceneHeaderGetter* headers) = 0;

protected:
    // Protected and not virtual: a panel cannot be deleted through this interface, so its lifetime
    // stays with whoever holds the concrete object.
    ~cFrontPanelSoftControlMaker() = default;
};
