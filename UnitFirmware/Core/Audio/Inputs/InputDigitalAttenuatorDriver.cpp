/*
 * Places an input's trim at its word in the channel's coefficient block and passes each change
 * report on to the channel, or drops it when there is no listener.
 */
#include "UnitFirmware/Core/Audio/Inputs/InputDigitalAttenuatorDriver.h"

// With a block starting at 0x40, the base class gets 0x43.
cInputDigitalAttenuatorDriver::cInputDigitalAttenuatorDriver(const char* name, cNonVolatileStorageManager& storage,
                                                             cFPGAAudioProc* processor, UWORD channelBase,
                                                             cInputAttenuationListener* channel, bool reset)
    : cDigitalAttenuatorDriver(name, storage, processor, UWORD(channelBase + kTrimOffset), reset)
    , mChannel(channel)
{
}

cInputDigitalAttenuatorDriver::~cInputDigitalAttenuatorDriver() = default;

void cInputDigitalAttenuatorDriver::NewAttenuation()
{
    if (mChannel)
        mChannel->NewAttenuation();
}
