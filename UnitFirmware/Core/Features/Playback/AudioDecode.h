#pragma once

#include "VNNet/Core/VNTypes.h"

/// Base of the track decoders: hands out a file's samples one frame at a time. Owned by the
/// playback engine's player; used under the engine's mutex.
class cAudioDecode
{
public:
    cAudioDecode() = default;
    virtual ~cAudioDecode();
    cAudioDecode(const cAudioDecode&) = delete;
    cAudioDecode& operator=(const cAudioDecode&) = delete;

    /// The file's sample rate in Hz.
    virtual ULONG GetSampleRate() const = 0;
    /// Adds the next frame to left and right (so several decoders can be summed); leaves them
    /// unchanged once the decoder has ended.
    virtual void GetNextSample(int& left, int& right) = 0;
};
