#pragma once

// Which patch points are there, answered as a unit that reports no I/O status does: its I/O port
// card and Tether expander report nothing, so their channels count as absent and every other
// channel as present; no source passes through sample-rate conversion. The one place the editor
// asks until the channel status backend answers from the unit; there is no change signal.

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"

namespace nInterimChannelStatus {

inline bool OutputChannelPresent(int patchType, int)
{
    return patchType != cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT &&
           patchType != cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT;
}

inline bool AudioSourcePresent(const sAudioSource& source)
{
    return source.mSourceType != AUDIO_SOURCE_IO_PORT_INPUT && source.mSourceType != AUDIO_SOURCE_TETHER_INPUT;
}

inline bool SampleRateConverted(const sAudioSource&)
{
    return false;
}

} // namespace nInterimChannelStatus
