#pragma once

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNTypes.h"

class cNetObject;
class cXOverIntermediate;

/// The intermediates the editor addresses instead of the input, zone and crossover-way blocks:
/// their slots, names, targets and creation orders. A stereo pair's intermediate sits in the left
/// channel's slot and targets both channels' blocks; the right channel's slots stay empty. Every
/// intermediate queues its links as it is made, so only blocks that exist may be named. Owned by
/// the audio core; made and destroyed under the poll lock or on the Syscall thread.
class cAudioCoreIntermediates
{
public:
    static constexpr int kChannels = 64;
    static constexpr int kMaxWays = 4;

    /// Slots of an input, in the order of the audio core's arrays.
    enum eInputSlot
    {
        INPUT_STEREO_IMAGE,
        INPUT_GATE_SIDE_CHAIN_FILTER,
        INPUT_GATE,
        INPUT_INSERT_1,
        INPUT_INSERT_2,
        INPUT_PARAMETRIC_EQ,
        INPUT_COMPRESSOR,
        INPUT_GATE_SIDE_CHAIN_SELECT,
        INPUT_COMPRESSOR_SIDE_CHAIN_SELECT,
        INPUT_DELAY,
        NUMBER_OF_INPUT_SLOTS
    };
    /// Slots of a zone.
    enum eZoneSlot
    {
        ZONE_PARAMETRIC_EQ,
        ZONE_SECOND_PARAMETRIC_EQ,
        ZONE_GRAPHIC_EQ,
        ZONE_COMPRESSOR,
        ZONE_COMPRESSOR_SIDE_CHAIN_SELECT,
        ZONE_INSERT,
        ZONE_DELAY,
        ZONE_LIMITER,
        NUMBER_OF_ZONE_SLOTS
    };
    /// Slots of a crossover way.
    enum eWaySlot
    {
        WAY_SECOND_PARAMETRIC_EQ,
        WAY_GRAPHIC_EQ,
        WAY_DELAY,
        WAY_LIMITER,
        NUMBER_OF_WAY_SLOTS
    };

    cAudioCoreIntermediates();
    ~cAudioCoreIntermediates();
    cAudioCoreIntermediates(const cAudioCoreIntermediates&) = delete;
    cAudioCoreIntermediates& operator=(const cAudioCoreIntermediates&) = delete;

    /// On the left input of a pair, over both inputs' blocks (the input channels must exist).
    void CreateStereoInputIntermediates(UBYTE left);
    void CreateMonoInputIntermediates(UBYTE input);
    void DestroyInputIntermediates();
    /// The left input's stereo image and both inputs' other slots.
    void DestroyInputIntermediates(UBYTE pair);

    /// On the left zone of a pair, over both zones' mix channels ("Zone %02d", which must exist).
    void CreateStereoZoneIntermediates(UBYTE left);
    void CreateMonoZoneIntermediates(UBYTE zone);
    /// Every zone's slots.
    void DestroyMixIntermediates();
    void DestroyMixIntermediates(UBYTE pair);

    /// "XOver %02d - Intermediate" and each way's intermediates, over the zone's way channels
    /// and, with stereo (the left zone of a stereo pair only), the partner's.
    void CreateIntermediatesForXOvers(UBYTE zone, UBYTE ways, bool stereo);
    /// Every zone's crossover intermediate and way slots.
    void DestroyIntermediatesForXOvers();
    void DestroyIntermediatesForXOvers(UBYTE zone);

    /// The intermediate in a slot, or null.
    cNetObject* GetInputIntermediate(eInputSlot slot, UBYTE input) const;
    cNetObject* GetZoneIntermediate(eZoneSlot slot, UBYTE zone) const;
    cXOverIntermediate* GetXOverIntermediate(UBYTE zone) const;
    cNetObject* GetXOverWayIntermediate(eWaySlot slot, UBYTE zone, UBYTE way) const;

private:
    tNetObjectPtr<cNetObject> mInputs[NUMBER_OF_INPUT_SLOTS][kChannels];
    tNetObjectPtr<cNetObject> mZones[NUMBER_OF_ZONE_SLOTS][kChannels];
    tNetObjectPtr<cXOverIntermediate> mXOvers[kChannels];
    tNetObjectPtr<cNetObject> mWays[NUMBER_OF_WAY_SLOTS][kChannels][kMaxWays];
};
