#pragma once

#include "VNNet/Core/VNTypes.h"

class cVNNetMessage;

/// What feeds a patch destination. Kept as a 32-bit value; on the wire only its low byte travels,
/// so any byte may arrive and every reader treats the values it does not know as no source.
enum eAudioSourceType : ULONG
{
    AUDIO_SOURCE_LOCAL_INPUT = 0, // the unit's own analogue inputs (mic pres)
    AUDIO_SOURCE_NONE = 1,        // no source: the destination is muted
    AUDIO_SOURCE_MIXER_OUTPUT = 2,
    AUDIO_SOURCE_INPUT_DIRECT_OUT = 3,
    AUDIO_SOURCE_PLAYBACK = 4, // the media processor's playback channels
    AUDIO_SOURCE_SIGNAL_GENERATOR = 5,
    AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT = 6, // the echo canceller
    AUDIO_SOURCE_IO_PORT_INPUT = 7,          // the option card in Port B
    AUDIO_SOURCE_TETHER_INPUT = 8,           // the expander port
    AUDIO_SOURCE_ZONE_OUTPUT = 9,
    AUDIO_SOURCE_ZONE_XOVER_OUTPUT = 10, // number: zone in the high byte, way in the low byte
    AUDIO_SOURCE_MONITOR_OUTPUT = 11,    // number: bit 0 right, the rest the output
    AUDIO_SOURCE_INPUT_INSERT_A_SEND = 12,
    AUDIO_SOURCE_INPUT_INSERT_B_SEND = 13,
    AUDIO_SOURCE_ZONE_INSERT_SEND = 14,
    AUDIO_SOURCE_ROUTER_SIGNAL_GENERATOR = 15, // unit-internal from here on
    AUDIO_SOURCE_INPUT_POST_PROCESSING = 16,
    AUDIO_SOURCE_RESERVED = 17,
    /// The editor offers the types up to this one.
    AUDIO_SOURCE_LAST_OFFERED = AUDIO_SOURCE_ZONE_INSERT_SEND,
};

/// The kind of channel that names a side-chain or monitor source or destination.
enum eAudioChannelType : ULONG
{
    AUDIO_CHANNEL_INPUT = 0,
    AUDIO_CHANNEL_ZONE = 1, // a zone or a crossover-way mix
    AUDIO_CHANNEL_NONE = 2,
};

/// One patch source: a type and a zero-based number. {AUDIO_SOURCE_NONE, 0} is no source. Plain
/// data; three bytes on the wire (type byte, big-endian number).
struct sAudioSource
{
    static constexpr int kWireSize = 3;

    eAudioSourceType mSourceType = AUDIO_SOURCE_NONE;
    UWORD mSourceNumber = 0;

    bool operator==(const sAudioSource& other) const
    {
        return mSourceType == other.mSourceType && mSourceNumber == other.mSourceNumber;
    }
    bool operator!=(const sAudioSource& other) const { return !(*this == other); }
    bool IsNoSource() const { return mSourceType == AUDIO_SOURCE_NONE; }
};

constexpr sAudioSource kNoAudioSource{AUDIO_SOURCE_NONE, 0};

/// Appends the three wire bytes of source.
void AppendAudioSource(cVNNetMessage& message, const sAudioSource& source);
/// The source whose three wire bytes start at offset; the caller has checked they are in the payload.
sAudioSource ReadAudioSource(const cVNNetMessage& message, int offset);
/// Overwrites the three wire bytes at offset.
void WriteAudioSource(cVNNetMessage& message, const sAudioSource& source, int offset);
/// How many whole sources the payload holds from offset.
int CountAudioSources(const cVNNetMessage& message, int offset);

/// The editor's label of a source type, "%1" standing for the number plus one ("Local Input %1");
/// null for the types the editor does not offer. The monitor output has one per side.
const char* GetAudioSourceLabelFormat(eAudioSourceType type);
const char* GetMonitorOutputLabel(bool right);
