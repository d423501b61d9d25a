#pragma once

#include "VNNet/Core/VNTypes.h"

/// The playback registers of the 32/16-channel units' clock control, as the playback engine
/// drives them. Implemented by the unit's clock-control object; unit thread.
class cPlaybackClockControlInterface
{
public:
    virtual ~cPlaybackClockControlInterface() = default;
    virtual void SetAudioPBEnable(bool enable) = 0;
    virtual void SetAudioPBMute(bool mute) = 0;
    virtual void SetAudioPBRatio(ULONG ratio) = 0;
};
