#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"

/// The connected unit's patch table as the processing that patches its own sends and returns
/// (the echo cancellers) uses it: what feeds a destination, and a new source for one.
/// Implemented by the channel mapper manager; GUI thread.
class cPatchTableInterface
{
public:
    /// The source that feeds destination index of patchType (no source when unknown).
    virtual sAudioSource PatchSource(cChannelMapperDiscovery::ePatchType patchType, UWORD index) = 0;
    /// Patches destination index of patchType to source and sends the table to the unit.
    virtual void SetPatchSource(cChannelMapperDiscovery::ePatchType patchType, UWORD index, sAudioSource source) = 0;

protected:
    ~cPatchTableInterface() = default;
};
