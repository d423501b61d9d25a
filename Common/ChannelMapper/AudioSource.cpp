/*
 * Converts patch sources to and from their three-byte wire form and supplies their display labels.
 * Appending, reading and overwriting share one layout, the type byte first and the number in the
 * two bytes after it, so a change to one must be made in the others and in kWireSize. A table
 * travels as a plain run of such triples with no count in front, so its length is worked out from
 * the payload size.
 */
#include "Common/ChannelMapper/AudioSource.h"

#include "VNNet/Core/VNNetMessage.h"

void AppendAudioSource(cVNNetMessage& message, const sAudioSource& source)
{
    message.AppendDataBufferUBYTE(UBYTE(source.mSourceType));
    message.AppendDataBufferUWORD(source.mSourceNumber);
}

sAudioSource ReadAudioSource(const cVNNetMessage& message, int offset)
{
    sAudioSource source;
    // The cast accepts any byte: a type of 200 is kept as it came and gets a null label below.
    source.mSourceType = eAudioSourceType(message.GetDataBufferUBYTE(offset));
    source.mSourceNumber = message.GetDataBufferUWORD(offset + 1);
    return source;
}

void WriteAudioSource(cVNNetMessage& message, const sAudioSource& source, int offset)
{
    message.SetDataBufferUBYTE(UBYTE(source.mSourceType), offset);
    message.SetDataBufferUWORD(source.mSourceNumber, offset + 1);
}

int CountAudioSources(const cVNNetMessage& message, int offset)
{
    // With 10 payload bytes and offset 1, 9 remain and give 3 sources; a cut-off last source is
    // dropped by the division.
    const int bytes = int(message.GetLength()) - offset;
    return bytes > 0 ? bytes / sAudioSource::kWireSize : 0;
}

const char* GetAudioSourceLabelFormat(eAudioSourceType type)
{
    switch (type) {
    case AUDIO_SOURCE_LOCAL_INPUT: return "Local Input %1";
    case AUDIO_SOURCE_NONE: return "No Source";
    case AUDIO_SOURCE_MIXER_OUTPUT: return "Mixer Output %1";
    case AUDIO_SOURCE_INPUT_DIRECT_OUT: return "I/P Direct Out %1";
    case AUDIO_SOURCE_PLAYBACK: return "Playback %1";
    case AUDIO_SOURCE_SIGNAL_GENERATOR: return "SigGen %1";
    case AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT: return "AEC %1";
    case AUDIO_SOURCE_IO_PORT_INPUT: return "I/O Port Input %1";
    case AUDIO_SOURCE_TETHER_INPUT: return "Tether Input %1";
    case AUDIO_SOURCE_ZONE_OUTPUT: return "Zone %1";
    case AUDIO_SOURCE_ZONE_XOVER_OUTPUT: return "X%1";
    case AUDIO_SOURCE_MONITOR_OUTPUT: return "Monitor Out L";
    case AUDIO_SOURCE_INPUT_INSERT_A_SEND: return "Input %1 Insert A Send";
    case AUDIO_SOURCE_INPUT_INSERT_B_SEND: return "Input %1 Insert B Send";
    case AUDIO_SOURCE_ZONE_INSERT_SEND: return "Zone %1 Insert Send";
    default: return nullptr;
    }
}

const char* GetMonitorOutputLabel(bool right)
{
    return right ? "Monitor Out R" : "Monitor Out L";
}
