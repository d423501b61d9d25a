/*
 * Creates, stores and destroys the intermediate net objects of inputs, zones and crossover ways,
 * each built with its own name and the names of one or two target objects. The tables are indexed
 * by slot and by channel from 0, while the names count from 1. A stereo pair has one set of
 * objects, stored under its left channel and naming both channels' targets; a mono channel has its
 * own set with no right target. Creating fills only the entries it names, so when a pair changes
 * between mono and stereo its old entries must be destroyed first. The getters lend plain pointers
 * that stay owned by the tables.
 */
#include "UnitFirmware/Core/Audio/Blocks/AudioCoreIntermediates.h"

#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"

#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/CompressorIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEqIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"
#include "UnitFirmware/Core/Audio/Blocks/Limiter.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Audio/Blocks/StereoImage.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "VNNet/Core/DebugTrace.h"

#include <string>

namespace {

// Despite its name this is the band count for zone and crossover EQs as well, since they are also
// built by MakeEqIntermediate.
constexpr UBYTE kInputEQIntermediateBands = 8;

/// A parametric EQ intermediate as every channel kind has it.
tNetObjectPtr<cNetObject> MakeEqIntermediate(const std::string& name, const std::string& left, const char* right)
{
    return MakeNetObject<cParametricEqIntermediate>(
        name.c_str(), kInputEQIntermediateBands, left.c_str(), right, 1.0, true, false, cBiquadFunctions::kSampleRate,
        cBiquadFunctions::kSamplePeriod, SLONG(cBiquadFunctions::kFullScale));
}

// For intermediates whose constructor takes just the three names; those needing more arguments are
// built directly with MakeNetObject.
template <typename tIntermediate>
tNetObjectPtr<cNetObject> Make(const std::string& name, const std::string& left, const char* right)
{
    return MakeNetObject<tIntermediate>(name.c_str(), left.c_str(), right);
}

/// The right target's name, or null for a mono channel (the intermediates leave its links out).
const char* Right(const std::string& name, bool stereo)
{
    // The pointer leads into the string passed in. Callers pass temporaries, which live until the
    // end of the full expression, so the result has to be used within that same call and not kept
    // in a variable.
    return stereo ? name.c_str() : nullptr;
}

} // namespace

cAudioCoreIntermediates::cAudioCoreIntermediates() = default;

// Fixes the order of release as inputs, zones, then crossovers, independent of the order in which
// the members are declared.
cAudioCoreIntermediates::~cAudioCoreIntermediates()
{
    DestroyInputIntermediates();
    DestroyMixIntermediates();
    DestroyIntermediatesForXOvers();
}

// ---- Inputs ----

void cAudioCoreIntermediates::CreateStereoInputIntermediates(UBYTE left)
{
    // The sum is an int, so a left of 255 gives 256 and is refused instead of wrapping to 0. The
    // last channel is refused too, having no right neighbour.
    if (left + 1 >= kChannels) {
        DEBUG_ERR_TRACE("Input %d has no stereo partner", left);
        return;
    }
    // Names count from 1: left index 2 pairs the targets numbered 3 and 4, and the intermediates
    // take the number 3.
    const int n = left + 1;
    const int r = left + 2;
    auto& in = mInputs;
    // Held by its own type until CreateAssignments has run, then moved into the table, which
    // stores it as a cNetObject. The name uses the number from 1 but the constructor takes the
    // index from 0.
    auto image = MakeNetObject<cStereoImageIntermediate>(nStereoImageNames::Intermediate(n).c_str(), left);
    image->CreateAssignments();
    in[INPUT_STEREO_IMAGE][left] = std::move(image);
    in[INPUT_GATE_SIDE_CHAIN_FILTER][left] = MakeNetObject<cSideChainPEQIntermediate>(
        nSideChainPEQNames::GateIntermediate(n).c_str(), nSideChainPEQNames::Gate(n).c_str(),
        nSideChainPEQNames::Gate(r).c_str(), UBYTE(2));
    in[INPUT_GATE][left] =
        Make<cGateIntermediate>(nGateNames::Intermediate(n), nGateNames::Gate(n), nGateNames::Gate(r).c_str());
    in[INPUT_GATE_SIDE_CHAIN_SELECT][left] = Make<cSideChainSelectIntermediate>(
        nSideChainSelectNames::InputGateIntermediate(n), nSideChainSelectNames::InputGate(n),
        nSideChainSelectNames::InputGate(r).c_str());
    in[INPUT_PARAMETRIC_EQ][left] =
        MakeEqIntermediate(nParametricEQNames::InputIntermediate(n), nParametricEQNames::InputEQ(n),
                           nParametricEQNames::InputEQ(r).c_str());
    in[INPUT_COMPRESSOR][left] = Make<cCompressorIntermediate>(
        nCompressorNames::InputIntermediate(n), nCompressorNames::Input(n), nCompressorNames::Input(r).c_str());
    in[INPUT_COMPRESSOR_SIDE_CHAIN_SELECT][left] = Make<cSideChainSelectIntermediate>(
        nSideChainSelectNames::InputCompressorIntermediate(n), nSideChainSelectNames::InputCompressor(n),
        nSideChainSelectNames::InputCompressor(r).c_str());
    // The bool in the insert names picks the insert: false goes with slot INPUT_INSERT_1 and true
    // with INPUT_INSERT_2. Intermediate and targets must use the same value, or one insert's
    // controls would address the other.
    in[INPUT_INSERT_1][left] =
        Make<cInsertIntermediate>(nInsertNames::InputIntermediate(n, false), nInsertNames::InputInsert(n, false),
                                  nInsertNames::InputInsert(r, false).c_str());
    in[INPUT_INSERT_2][left] =
        Make<cInsertIntermediate>(nInsertNames::InputIntermediate(n, true), nInsertNames::InputInsert(n, true),
                                  nInsertNames::InputInsert(r, true).c_str());
    in[INPUT_DELAY][left] = Make<cDelayIntermediate>(nDelayNames::InputIntermediate(n), nDelayNames::InputDelay(n),
                                                     nDelayNames::InputDelay(r).c_str());
}

// Fills the same slots as the stereo version except the stereo image, which needs two channels.
// That slot is not cleared here, so an image from an earlier pairing stays until the pair is
// destroyed.
void cAudioCoreIntermediates::CreateMonoInputIntermediates(UBYTE input)
{
    if (input >= kChannels) {
        DEBUG_ERR_TRACE("Input %d has no intermediates", input);
        return;
    }
    const int n = input + 1;
    auto& in = mInputs;
    // The null right name is what makes this a mono intermediate, here and in the calls below.
    in[INPUT_PARAMETRIC_EQ][input] =
        MakeEqIntermediate(nParametricEQNames::InputIntermediate(n), nParametricEQNames::InputEQ(n), nullptr);
    in[INPUT_GATE_SIDE_CHAIN_FILTER][input] = MakeNetObject<cSideChainPEQIntermediate>(
        nSideChainPEQNames::GateIntermediate(n).c_str(), nSideChainPEQNames::Gate(n).c_str(), nullptr, UBYTE(2));
    in[INPUT_GATE][input] = Make<cGateIntermediate>(nGateNames::Intermediate(n), nGateNames::Gate(n), nullptr);
    in[INPUT_GATE_SIDE_CHAIN_SELECT][input] = Make<cSideChainSelectIntermediate>(
        nSideChainSelectNames::InputGateIntermediate(n), nSideChainSelectNames::InputGate(n), nullptr);
    in[INPUT_COMPRESSOR][input] =
        Make<cCompressorIntermediate>(nCompressorNames::InputIntermediate(n), nCompressorNames::Input(n), nullptr);
    in[INPUT_COMPRESSOR_SIDE_CHAIN_SELECT][input] = Make<cSideChainSelectIntermediate>(
        nSideChainSelectNames::InputCompressorIntermediate(n), nSideChainSelectNames::InputCompressor(n), nullptr);
    in[INPUT_INSERT_1][input] = Make<cInsertIntermediate>(nInsertNames::InputIntermediate(n, false),
                                                          nInsertNames::InputInsert(n, false), nullptr);
    in[INPUT_INSERT_2][input] = Make<cInsertIntermediate>(nInsertNames::InputIntermediate(n, true),
                                                          nInsertNames::InputInsert(n, true), nullptr);
    in[INPUT_DELAY][input] =
        Make<cDelayIntermediate>(nDelayNames::InputIntermediate(n), nDelayNames::InputDelay(n), nullptr);
}

void cAudioCoreIntermediates::DestroyInputIntermediates()
{
    for (auto& slot : mInputs)
        for (auto& intermediate : slot)
            intermediate.reset();
}

// Takes a pair number, not a channel: pair 3 covers indices 6 and 7. A pair that does not fit in
// the table is ignored without a trace.
void cAudioCoreIntermediates::DestroyInputIntermediates(UBYTE pair)
{
    const int left = pair * 2;
    if (left + 1 >= kChannels)
        return;
    // The image is stored under the left index alone. The loop starts one past its slot, so
    // INPUT_STEREO_IMAGE must remain the first slot or those before it would be skipped.
    mInputs[INPUT_STEREO_IMAGE][left].reset();
    for (int slot = INPUT_STEREO_IMAGE + 1; slot < NUMBER_OF_INPUT_SLOTS; ++slot) {
        mInputs[slot][left].reset();
        // Empty after a stereo setup but filled after a mono one; clearing both means the caller
        // need not know which it was.
        mInputs[slot][left + 1].reset();
    }
}

// ---- Zones ----

namespace {

/// The zone's eight intermediates in their order, over the named mix channels.
void CreateZoneIntermediates(tNetObjectPtr<cNetObject> (&zones)[cAudioCoreIntermediates::NUMBER_OF_ZONE_SLOTS]
                                                               [cAudioCoreIntermediates::kChannels],
                             UBYTE zone, bool stereo)
{
    using c = cAudioCoreIntermediates;
    const int n = zone + 1;
    // Names are made in two steps: first the mix channel's name, then each block's name from it.
    // The crossover ways use the same block naming with a different channel name.
    const std::string left = nMixChannelNames::Zone(n);
    // Built for a mono zone as well, where Right discards it. For the last zone it names a channel
    // past the end, which then goes no further.
    const std::string right = nMixChannelNames::Zone(n + 1);
    const char* l = left.c_str();
    const char* r = right.c_str();
    zones[c::ZONE_PARAMETRIC_EQ][zone] =
        MakeEqIntermediate(nParametricEQNames::ZoneIntermediate(n), nParametricEQNames::MixEQ(l),
                           Right(nParametricEQNames::MixEQ(r), stereo));
    // The two parametric EQs of a zone differ in their target names: MixEQ for the first, GeqPeq
    // for this one.
    zones[c::ZONE_SECOND_PARAMETRIC_EQ][zone] =
        MakeEqIntermediate(nParametricEQNames::ZoneSecondIntermediate(n), nParametricEQNames::GeqPeq(l),
                           Right(nParametricEQNames::GeqPeq(r), stereo));
    zones[c::ZONE_GRAPHIC_EQ][zone] =
        Make<cGraphicEqIntermediate>(nGraphicEQNames::ZoneIntermediate(n), nGraphicEQNames::GraphicEQ(l),
                                     Right(nGraphicEQNames::GraphicEQ(r), stereo));
    zones[c::ZONE_COMPRESSOR][zone] = Make<cCompressorIntermediate>(
        nCompressorNames::ZoneIntermediate(n), nCompressorNames::Mix(l), Right(nCompressorNames::Mix(r), stereo));
    zones[c::ZONE_COMPRESSOR_SIDE_CHAIN_SELECT][zone] = Make<cSideChainSelectIntermediate>(
        nSideChainSelectNames::ZoneCompressorIntermediate(n), nSideChainSelectNames::MixCompressor(l),
        Right(nSideChainSelectNames::MixCompressor(r), stereo));
    zones[c::ZONE_DELAY][zone] = Make<cDelayIntermediate>(nDelayNames::ZoneIntermediate(n), nDelayNames::MixDelay(l),
                                                          Right(nDelayNames::MixDelay(r), stereo));
    zones[c::ZONE_LIMITER][zone] = Make<cLimiterIntermediate>(
        nLimiterNames::ZoneIntermediate(n), nLimiterNames::Limiter(l), Right(nLimiterNames::Limiter(r), stereo));
    zones[c::ZONE_INSERT][zone] = Make<cInsertIntermediate>(
        nInsertNames::ZoneIntermediate(n), nInsertNames::MixInsert(l), Right(nInsertNames::MixInsert(r), stereo));
}

} // namespace

void cAudioCoreIntermediates::CreateStereoZoneIntermediates(UBYTE left)
{
    if (left + 1 >= kChannels) {
        DEBUG_ERR_TRACE("Zone %d has no stereo partner", left);
        return;
    }
    // The range check above is what keeps the right zone's names valid, as the shared helper does
    // no checking.
    CreateZoneIntermediates(mZones, left, true);
}

void cAudioCoreIntermediates::CreateMonoZoneIntermediates(UBYTE zone)
{
    if (zone >= kChannels) {
        DEBUG_ERR_TRACE("Zone %d has no intermediates", zone);
        return;
    }
    CreateZoneIntermediates(mZones, zone, false);
}

void cAudioCoreIntermediates::DestroyMixIntermediates()
{
    for (auto& slot : mZones)
        for (auto& intermediate : slot)
            intermediate.reset();
}

// Takes a pair number like its input counterpart, but treats the slots alike, as no zone slot is
// reserved for pairs.
void cAudioCoreIntermediates::DestroyMixIntermediates(UBYTE pair)
{
    const int left = pair * 2;
    if (left + 1 >= kChannels)
        return;
    for (auto& slot : mZones) {
        slot[left].reset();
        slot[left + 1].reset();
    }
}

// ---- Crossovers ----

void cAudioCoreIntermediates::CreateIntermediatesForXOvers(UBYTE zone, UBYTE ways, bool stereo)
{
    // Refuses the whole request before anything is replaced, so existing objects survive. Zero
    // ways is accepted and creates just the crossover's own intermediate.
    if (zone >= kChannels || ways > kMaxWays) {
        DEBUG_ERR_TRACE("Zone %d cannot have %d crossover ways", zone, ways);
        return;
    }
    // Only the left zone of a pair stands for both; a right zone is never given a partner.
    stereo = stereo && zone % 2 == 0 && zone + 1 < kChannels;
    const int n = zone + 1;
    // Gets the stereo flag after it has been narrowed above, so that it agrees with the right
    // names given to the ways. A stereo request for zone index 3 is built as mono.
    mXOvers[zone] = MakeNetObject<cXOverIntermediate>(nXOverNames::Intermediate(n).c_str(), zone, ways, stereo);
    for (int j = 0; j < ways; ++j) {
        // The total number of ways is part of the name, so a change of that number means creating
        // the ways again. Entries past the new number are not cleared here; destroying the zone's
        // crossover first does that.
        const std::string left = nMixChannelNames::XOverWay(n, j + 1, ways);
        const std::string right = nMixChannelNames::XOverWay(n + 1, j + 1, ways);
        const char* l = left.c_str();
        const char* r = right.c_str();
        mWays[WAY_SECOND_PARAMETRIC_EQ][zone][j] =
            MakeEqIntermediate(nParametricEQNames::XOverSecondIntermediate(n, j + 1), nParametricEQNames::GeqPeq(l),
                               Right(nParametricEQNames::GeqPeq(r), stereo));
        mWays[WAY_GRAPHIC_EQ][zone][j] =
            Make<cGraphicEqIntermediate>(nGraphicEQNames::XOverIntermediate(n, j + 1), nGraphicEQNames::GraphicEQ(l),
                                         Right(nGraphicEQNames::GraphicEQ(r), stereo));
        mWays[WAY_DELAY][zone][j] =
            Make<cDelayIntermediate>(nDelayNames::XOverIntermediate(n, j + 1), nDelayNames::MixDelay(l),
                                     Right(nDelayNames::MixDelay(r), stereo));
        mWays[WAY_LIMITER][zone][j] =
            Make<cLimiterIntermediate>(nLimiterNames::XOverIntermediate(n, j + 1), nLimiterNames::Limiter(l),
                                       Right(nLimiterNames::Limiter(r), stereo));
    }
}

void cAudioCoreIntermediates::DestroyIntermediatesForXOvers()
{
    // The counter is a UBYTE, so kChannels must not exceed 255 or the loop would never end.
    for (UBYTE zone = 0; zone < kChannels; ++zone)
        DestroyIntermediatesForXOvers(zone);
}

void cAudioCoreIntermediates::DestroyIntermediatesForXOvers(UBYTE zone)
{
    if (zone >= kChannels)
        return;
    mXOvers[zone].reset();
    // Goes through the full width of the table, not the number of ways last created, so no record
    // of that number is needed. Resetting an empty entry does nothing.
    for (auto& slot : mWays)
        for (auto& intermediate : slot[zone])
            intermediate.reset();
}

// ---- Slots ----

cNetObject* cAudioCoreIntermediates::GetInputIntermediate(eInputSlot slot, UBYTE input) const
{
    // Null means out of range or not created. The right channel of a stereo pair also gives null
    // once its mono objects are gone, so ask for the left one. The pointer is good until the entry
    // is destroyed or created again.
    return slot < NUMBER_OF_INPUT_SLOTS && input < kChannels ? mInputs[slot][input].get() : nullptr;
}

cNetObject* cAudioCoreIntermediates::GetZoneIntermediate(eZoneSlot slot, UBYTE zone) const
{
    return slot < NUMBER_OF_ZONE_SLOTS && zone < kChannels ? mZones[slot][zone].get() : nullptr;
}

cXOverIntermediate* cAudioCoreIntermediates::GetXOverIntermediate(UBYTE zone) const
{
    return zone < kChannels ? mXOvers[zone].get() : nullptr;
}

cNetObject* cAudioCoreIntermediates::GetXOverWayIntermediate(eWaySlot slot, UBYTE zone, UBYTE way) const
{
    // The way counts from 0 here, although the names given at creation count from 1. The bounds
    // are tested before the table is read, so a way index beyond kMaxWays gives null.
    return slot < NUMBER_OF_WAY_SLOTS && zone < kChannels && way < kMaxWays ? mWays[slot][zone][way].get() : nullptr;
}
