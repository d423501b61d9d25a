// The unit's internal wiring in the channel map: mixer inputs, mix channels, delay lines, monitor
// feeds and side chains. Every route is unity gain, not inverted, not muted unless stated.

#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/DebugTrace.h"

using RouterStructures::sChannelMap;

namespace {
// Slots per input channel and per zone among the mixer inputs.
constexpr int kMixerSlotsPerChannel = 4;
// Fills the mixer's slots to the end on the largest unit: 64 * 4 for inputs, 64 * 4 for zones and
// these 32 make 544.
constexpr int kExpanderMixerInputs = 32;
// Offsets within the input processor's slots.
constexpr UWORD kGateSideChainLeft = 256;
constexpr UWORD kGateSideChainRight = 384;
constexpr UWORD kCompressorSideChainLeft = 640;
constexpr UWORD kCompressorSideChainRight = 768;
// Offsets within the mix processor's slots.
constexpr UWORD kMixChannelInputs = 128;
// The left and right blocks lie exactly 64 slots apart, so a mix channel number of 64 would
// already fall into the right block; SetSideChainSelect refuses it.
constexpr UWORD kMixCompressorSideChainLeft = 256;
constexpr UWORD kMixCompressorSideChainRight = 320;
// The delay unit's channels: the two halves of the inputs, then the two halves of the zones.
constexpr UWORD kDelayInputsSecondHalf = 64;
constexpr UWORD kDelayZonesFirstHalf = 128;
constexpr UWORD kDelayZonesSecondHalf = 192;
constexpr UWORD kHighestSideChainSource = 63;
} // namespace

// Lays the wiring that does not depend on the patch tables. Each step looks up its own destination
// ports and does nothing when one has no place in the map, so a missing port does not stop the
// other steps.
void cChannelMapper::ConfigureFixedRouting(eExpansionModuleType expansionModule)
{
    ConfigureMixerInputs(expansionModule);
    ConfigureMixChannelInputs();
    ConfigureDelaysOrvel();
}

// Gives each input channel, then each zone, four consecutive slots carrying the same signal. One
// running index passes through both loops and on to the expander inputs, so the blocks are packed:
// with 32 inputs and 16 zones, the zones start at offset 128 and the expander inputs at 192.
void cChannelMapper::ConfigureMixerInputs(eExpansionModuleType expansionModule)
{
    UWORD index = GetChannelMapIndex(PORT_MIXER);
    if (index == kNoMapIndex)
        return;
    // Inputs and zones are at most 64 each, so these stay within the mixer's 544 slots.
    for (UBYTE input = 0; input < mNumberOfInputs; ++input)
        for (int slot = 0; slot < kMixerSlotsPerChannel; ++slot)
            Route(index++, INPUT_PROCESSOR_POST_IP_CHANNEL_OUTPUT.mPortNumber,
                  UWORD(INPUT_PROCESSOR_POST_IP_CHANNEL_OUTPUT.mBase + input));
    for (UBYTE zone = 0; zone < mNumberOfZones; ++zone)
        for (int slot = 0; slot < kMixerSlotsPerChannel; ++slot)
            Route(index++, MIX_PROCESSOR_OUTPUTS_PRE_LIMITER.mPortNumber,
                  UWORD(MIX_PROCESSOR_OUTPUTS_PRE_LIMITER.mBase + zone));
    ConfigureExpanderModuleMixerInputs(expansionModule, index);
}

// Takes the slot after the last zone slot from its caller, as that position depends on the unit's
// input and zone counts.
void cChannelMapper::ConfigureExpanderModuleMixerInputs(eExpansionModuleType expansionModule, UWORD mapIndex)
{
    if (mapIndex == kNoMapIndex)
        return;
    for (UWORD j = 0; j < kExpanderMixerInputs; ++j) {
        // The echo-canceller module's 16 channels come out on every fourth output from 1.
        const UWORD output = expansionModule == EXPANSION_MODULE_AEC ? UWORD(1 + 4 * j) : j;
        // For j = 3 the echo canceller gives output 13, and any other module output 3.
        Route(UWORD(mapIndex + j), EXPANDER_MODULE_OUTPUTS.mPortNumber, UWORD(EXPANDER_MODULE_OUTPUTS.mBase + output));
    }
}

// Mixer output n feeds mix channel n. The count is that of the mixer's outputs, not the unit's
// zones, so outputs beyond the last zone are wired as well.
void cChannelMapper::ConfigureMixChannelInputs()
{
    const UWORD first = GetChannelMapIndex(PORT_MIX_PROCESSOR);
    if (first == kNoMapIndex)
        return;
    for (UWORD mix = 0; mix < MIXER_OUTPUTS.mNumberOfElements; ++mix)
        Route(UWORD(first + kMixChannelInputs + mix), MIXER_OUTPUTS.mPortNumber, UWORD(MIXER_OUTPUTS.mBase + mix));
}

// Loops the inputs and zones through the delay unit: their sends go in, and each channel's return
// comes from the delay channel its own send uses. Inputs and zones are each split into two halves
// that sit 64 channels apart. With 32 inputs, sends 0 to 15 use delay channels 0 to 15 and sends
// 16 to 31 use 64 to 79.
void cChannelMapper::ConfigureDelaysOrvel()
{
    const UWORD delay = GetChannelMapIndex(PORT_DELAY_UNIT);
    const UWORD inputProcessor = GetChannelMapIndex(PORT_INPUT_PROCESSOR);
    const UWORD mixProcessor = GetChannelMapIndex(PORT_MIX_PROCESSOR);
    // All three ports are needed before the first route is made, so sends are not wired without
    // their returns.
    if (delay == kNoMapIndex || inputProcessor == kNoMapIndex || mixProcessor == kNoMapIndex)
        return;
    const UBYTE port = DELAY_UNIT.mPortNumber;
    const UWORD halfInputs = UWORD(mNumberOfInputs / 2);
    const UWORD halfZones = UWORD(mNumberOfZones / 2);

    for (UWORD j = 0; j < halfInputs; ++j)
        Route(UWORD(delay + j), INPUT_PROCESSOR_DELAY_SEND.mPortNumber, UWORD(INPUT_PROCESSOR_DELAY_SEND.mBase + j));
    for (UWORD k = 0; k < halfInputs; ++k)
        Route(UWORD(delay + kDelayInputsSecondHalf + k), INPUT_PROCESSOR_DELAY_SEND.mPortNumber,
              UWORD(INPUT_PROCESSOR_DELAY_SEND.mBase + halfInputs + k));
    // Each input gets back the delay channel its send went into.
    for (UWORD k = 0; k < mNumberOfInputs; ++k)
        Route(UWORD(inputProcessor + k), port, k < halfInputs ? k : UWORD(kDelayInputsSecondHalf + k - halfInputs));

    // With one zone halfZones is 0, and the return loop below would point zone 0 at delay channel
    // 192, which no send feeds.
    if (mNumberOfZones < 2)
        return;
    for (UWORD l = 0; l < halfZones; ++l)
        Route(UWORD(delay + kDelayZonesFirstHalf + l), MIX_PROCESSOR_DELAY_SEND.mPortNumber,
              UWORD(MIX_PROCESSOR_DELAY_SEND.mBase + l));
    for (UWORD m = 0; m < halfZones; ++m)
        Route(UWORD(delay + kDelayZonesSecondHalf + m), MIX_PROCESSOR_DELAY_SEND.mPortNumber,
              UWORD(MIX_PROCESSOR_DELAY_SEND.mBase + halfZones + m));
    // The same split as for the inputs: with 32 zones, zone 20 returns from channel 192 + 20 - 16
    // = 196, where its send went in.
    for (UWORD m = 0; m < mNumberOfZones; ++m)
        Route(UWORD(mixProcessor + m), port,
              m < halfZones ? UWORD(kDelayZonesFirstHalf + m) : UWORD(kDelayZonesSecondHalf + m - halfZones));
}

namespace {
// The monitor processor's inputs that carry the listen signal, left then right.
constexpr UWORD kMonitorLeftSlots[3] = {16, 0, 1};
constexpr UWORD kMonitorRightSlots[3] = {24, 2, 3};
} // namespace

// This method and the two after it write the same six monitor slots, so the last one called
// decides what the monitors hear. The right listen signal lies 128 addresses above the left one.
void cChannelMapper::MonitorInputsFromInputProcListens()
{
    const UWORD first = GetChannelMapIndex(PORT_MONITOR_PROCESSOR);
    if (first == kNoMapIndex)
        return;
    const sSourceRange& listen = INPUT_PROCESSOR_LISTEN_POINTS;
    for (UWORD slot : kMonitorLeftSlots)
        Route(UWORD(first + slot), listen.mPortNumber, listen.mBase);
    for (UWORD slot : kMonitorRightSlots)
        Route(UWORD(first + slot), listen.mPortNumber, UWORD(listen.mBase + 128));
}

void cChannelMapper::MonitorInputsFromMixProcListens()
{
    const UWORD first = GetChannelMapIndex(PORT_MONITOR_PROCESSOR);
    if (first == kNoMapIndex)
        return;
    const sSourceRange& listen = MIX_PROCESSOR_LISTEN_POINTS;
    for (UWORD slot : kMonitorLeftSlots)
        Route(UWORD(first + slot), listen.mPortNumber, listen.mBase);
    for (UWORD slot : kMonitorRightSlots)
        Route(UWORD(first + slot), listen.mPortNumber, UWORD(listen.mBase + 128));
}

void cChannelMapper::MonitorInputsFromSilence()
{
    const UWORD first = GetChannelMapIndex(PORT_MONITOR_PROCESSOR);
    if (first == kNoMapIndex)
        return;
    // Written with SetChannelMap because Route would leave the slots unmuted.
    const sChannelMap silence; // muted, port 0, address 0
    for (UWORD slot : kMonitorLeftSlots)
        SetChannelMap(UWORD(first + slot), silence);
    for (UWORD slot : kMonitorRightSlots)
        SetChannelMap(UWORD(first + slot), silence);
}

// Picks the source range, then the pair of destination slots, then checks the numbers. Both routes
// are made only after the last check, so a false return leaves the previous side chain in place.
bool cChannelMapper::SetSideChainSelect(bool compressor, eAudioChannelType channelType, UBYTE channel,
                                        eAudioChannelType sourceType, UBYTE sourceNumber)
{
    sSourceRange source;
    bool stereo = false;
    switch (sourceType) {
    case AUDIO_CHANNEL_INPUT:
        source = INPUT_PROCESSOR_POST_IP_CHANNEL_OUTPUT;
        // Pairs are counted by their left channel halved: inputs 6 and 7 are both pair 3.
        stereo = mMixerConfiguration.IsInputStereoPair(sourceNumber / 2);
        break;
    case AUDIO_CHANNEL_ZONE:
        // Only zones are checked against the configured count; an input source is held to the
        // router's limit of 63 further down.
        if (sourceNumber >= mMixerConfiguration.GetNumberOfZones())
            return false;
        source = MIX_PROCESSOR_OUTPUTS_PRE_LIMITER;
        stereo = mMixerConfiguration.IsZoneStereoPair(sourceNumber / 2);
        break;
    default:
        DEBUG_ERR_TRACE("SetSideChainSelect called using source eAudioChannelType of %d, which is unsupported as a "
                        "sidechain",
                        int(sourceType));
        return false;
    }

    UWORD left = kNoMapIndex;
    UWORD right = kNoMapIndex;
    switch (channelType) {
    case AUDIO_CHANNEL_INPUT: {
        const UWORD first = GetChannelMapIndex(PORT_INPUT_PROCESSOR);
        if (first == kNoMapIndex)
            return false;
        // Only an index so far; the channel is checked below before anything is written. For input
        // 5 the compressor slots are first + 645 and first + 773.
        left = UWORD(first + (compressor ? kCompressorSideChainLeft : kGateSideChainLeft) + channel);
        right = UWORD(first + (compressor ? kCompressorSideChainRight : kGateSideChainRight) + channel);
        break;
    }
    case AUDIO_CHANNEL_ZONE: {
        // Mix channels have side chain slots for the compressor alone, so a gate request has no
        // destination.
        if (!compressor) {
            DEBUG_ERR_TRACE("Attempting to set gate sidechain in Mix Channel. Compressor: %d", int(compressor));
            return false;
        }
        const UWORD first = GetChannelMapIndex(PORT_MIX_PROCESSOR);
        if (first == kNoMapIndex)
            return false;
        left = UWORD(first + kMixCompressorSideChainLeft + channel);
        right = UWORD(first + kMixCompressorSideChainRight + channel);
        break;
    }
    default:
        DEBUG_ERR_TRACE("SetSideChainSelect called using eAudioChannelType of %d, which has no sidechain-related "
                        "functionality",
                        int(channelType));
        return false;
    }
    // A channel past the 64 of the router would land in another destination's slots.
    if (channel >= kMaxChannels) {
        DEBUG_ERR_TRACE("Side chain requested for channel %d of type %d, which does not exist", channel,
                        int(channelType));
        return false;
    }

    UWORD number = sourceNumber;
    // Either side of a stereo pair selects the whole pair: source 7 is rounded down to 6, so the
    // left slot gets 6 and the right slot gets 7.
    if (stereo)
        number = UWORD(number & ~1u);
    if (number > kHighestSideChainSource) {
        DEBUG_ERR_TRACE("Source number out of range, InputSource.mPortNumber = %d, SourceChannelNumber = %d, "
                        "InputSource.mNumberOfElements = %d",
                        source.mPortNumber, number, source.mNumberOfElements);
        return false;
    }
    // A stereo pair's left channel is even, so its right one is at most 63 too.
    Route(left, source.mPortNumber, UWORD(source.mBase + number));
    // A mono source feeds both side chain slots with the same channel.
    Route(right, source.mPortNumber, UWORD(source.mBase + number + (stereo ? 1 : 0)));
    return true;
}
