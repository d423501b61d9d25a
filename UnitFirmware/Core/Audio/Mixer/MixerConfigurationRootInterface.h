#pragma once

#include "VNNet/Core/VNTypes.h"

/// What the unit's mixer configuration asks of the unit's root when the configuration changes.
/// Implemented by the unit root, which owns the configuration; called on the Syscall thread.
class cMixerConfigurationRootInterface
{
public:
    /// A new zone layout waits for this: the root has the unit's current settings stored and then
    /// calls its own CurrentSettingsStored(false).
    virtual void MixerConfigAboutToChange() = 0;
    /// The change may be applied now: the root tells its objects that the configuration is
    /// about to change, then calls the configuration's CurrentSettingsStored(immediate).
    virtual void CurrentSettingsStored(bool immediate) = 0;
    /// The live configuration has changed: the root rebuilds for it and, unless immediate,
    /// restores the settings it stored.
    virtual void MixerConfigChanged(bool immediate) = 0;
    virtual void InputStereoChanged(UBYTE pair) = 0;
    virtual void ZoneStereoChanged(UBYTE pair) = 0;
    /// After one or more stereo pairs changed.
    virtual void StereosChanged() = 0;

protected:
    ~cMixerConfigurationRootInterface() = default;
};
