#pragma once

#include "UnitFirmware/Core/Audio/Inputs/DigitalAttenuator.h"

/// What an input channel hears from its trim: each change of the stored trim made through the
/// trim parameter (it sends the trim on over MIDI). The input channel implements it.
class cInputAttenuationListener
{
public:
    virtual void NewAttenuation() = 0;

protected:
    ~cInputAttenuationListener() = default;
};

/// An input channel's trim on the input processor: the channel's trim word (offset 3 of its
/// coefficient block), and every trim change reported to the owning channel. Owned by the input
/// channel; Syscall thread only.
class cInputDigitalAttenuatorDriver : public cDigitalAttenuatorDriver
{
public:
    /// The trim word's offset in an input channel's coefficient block.
    static constexpr UWORD kTrimOffset = 3;

    /// channelBase: the first word of the channel's coefficient block; channel may be null.
    cInputDigitalAttenuatorDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                                  UWORD channelBase, cInputAttenuationListener* channel, bool reset);
    ~cInputDigitalAttenuatorDriver() override;

    void NewAttenuation() override;

private:
    cInputAttenuationListener* mChannel;
};
