/*
 * Stores a gain and a polarity for each way of a crossover zone in non-volatile cells and links
 * them to the mixer outputs of the matching mixes. Values arrive singly through ParameterMessage
 * or together in a status set, which SetStatus reads in two layouts. The links follow the held
 * copy of the mixer configuration, so old links must be removed while that copy still describes
 * them, and new ones made after it is replaced.
 */
#include "UnitFirmware/Core/Audio/Blocks/XOverLevelControl.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

namespace {

// Indexed by parameter number: four gains from kFirstGain, then four polarities from
// kFirstPolarity, so the order must follow the enum.
const eParamPayload kXOverLevelControlPayloads[cXOverLevelControl::kNumberOfParameters] = {
    eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eUWord,
    eParamPayload::eBool,  eParamPayload::eBool,  eParamPayload::eBool,  eParamPayload::eBool};

// Status replies; sets are read here, where version 1 is shorter.
const sBlockStatusLayout kXOverLevelControlStatus = {
    cXOverLevelControl::kStatusVersion, cXOverLevelControl::kStatusVersion, cXOverLevelControl::kStatusLength,
    "Mismatched version numbers", __FILE__};

} // namespace

cXOverLevelControl::cXOverLevelControl(const char* name, cNonVolatileStorageManager& store,
                                       const cMixerConfigurationBase& configuration, UBYTE zone)
    : cProcessingBlock(name, kNumberOfParameters, false, kXOverLevelControlPayloads, eStatus | eStatusIfNotSafed,
                       &kXOverLevelControlStatus, true)
    , mZone(zone)
    , mConfiguration(configuration.GetNumberOfInputs(), configuration.GetNumberOfMixes())
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // Must precede CreateAssignments below, which reads the zone's ways and mixes from this copy.
    mConfiguration = configuration;
    // The order and widths of the cells are the stored format.
    for (auto& gain : mGains)
        gain = mRecord.Allocate<UWORD>();
    for (auto& polarity : mPolarities)
        polarity = mRecord.Allocate<UBYTE>();
    // When the stored record is not valid, each way gets unity gain and no inversion. The
    // sentinels are written last, so the record is not marked valid before its cells hold these
    // values.
    if (!mRecord.Close()) {
        for (UBYTE way = 0; way < kWays; ++way) {
            mGains[way].Set(kUnityGain);
            mPolarities[way].Set(0);
        }
        mRecord.WriteSentinels();
    }
    CreateAssignments(false);
}

cXOverLevelControl::~cXOverLevelControl()
{
    Unregister();
}

void cXOverLevelControl::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!GetRecallFilter())
            SetStatus(message);
        return;
    default: cProcessingBlock::EntrypointMessage(message);
    }
}

// The version byte is read first because it sets the length: 9 bytes for version 1, 13 for version
// 2. The full length is checked before a cell is touched, so a short status changes nothing.
void cXOverLevelControl::SetStatus(const cVNNetMessage& status)
{
    if (!PayloadHasLength(status, 1))
        return;
    const UBYTE version = status.GetDataBufferUBYTE(0);
    if (version != 1 && version != 2) {
        DEBUG_ERR_TRACE("Mismatched version numbers");
        return;
    }
    const int recordLength = version == 2 ? 3 : 2;
    if (!PayloadHasLength(status, UWORD(1 + recordLength * kWays)))
        return;
    for (UBYTE way = 0; way < kWays; ++way) {
        // For way 2, version 2 gives 1 + 3 * 2 = 7, with the gain at 7 and 8 and the polarity at
        // 9; version 1 gives 5, with the gain at 5 and 6.
        const int at = 1 + recordLength * way;
        const UWORD gain = status.GetDataBufferUWORD(at);
        // A version 1 status predates polarity: its ways are not inverted.
        const bool polarity = version == 2 && UBYTEToBool(status.GetDataBufferUBYTE(at + 2));
        // Only a real change is stored and told, which spares writes to the non-volatile cells and
        // messages to subscribers.
        if (gain != mGains[way].Get()) {
            mGains[way].Set(gain);
            InformParameter(UWORD(kFirstGain + way), gain);
        }
        if (polarity != (mPolarities[way].Get() != 0)) {
            mPolarities[way].Set(BoolToUBYTE(polarity));
            InformParameter(UWORD(kFirstPolarity + way), polarity ? 1 : 0);
        }
    }
}

// Fills the version 2 layout that SetStatus reads. Byte 0 is not written here; way 3 ends at byte
// 12, the last of kStatusLength.
void cXOverLevelControl::WriteStatus(cVNNetMessage& reply) const
{
    for (UBYTE way = 0; way < kWays; ++way) {
        reply.SetDataBufferUWORD(mGains[way].Get(), 1 + 3 * way);
        reply.SetDataBufferUBYTE(BoolToUBYTE(mPolarities[way].Get() != 0), 1 + 3 * way + 2);
    }
}

// The index must be below kNumberOfParameters. Index 1 is way 1's gain and index 5 its polarity; a
// polarity is stored as a plain Boolean, whatever nonzero value came.
bool cXOverLevelControl::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    const UWORD value = ParameterPayload(message);
    if (index < kFirstPolarity)
        mGains[index - kFirstGain].Set(value);
    else
        mPolarities[index - kFirstPolarity].Set(BoolToUBYTE(value != 0));
    return true;
}

bool cXOverLevelControl::ParameterValue(UWORD index, UWORD& value) const
{
    if (index < kFirstPolarity)
        value = mGains[index - kFirstGain].Get();
    else
        value = mPolarities[index - kFirstPolarity].Get() != 0 ? 1 : 0;
    return true;
}

void cXOverLevelControl::CreateAssignments(bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // A right zone's outputs are driven by the left zone's object, so links from here would give
    // them two sources.
    if (mZone >= mConfiguration.GetNumberOfZones() || mConfiguration.IsZoneStereoRight(mZone))
        return;
    const UBYTE ways = mConfiguration.GetXOverWays(mZone);
    if (ways == 0)
        return;
    const bool stereo = mConfiguration.IsZoneStereoLeft(mZone);
    // Limited to kWays because a fifth gain would have the parameter number of the first polarity.
    for (UBYTE way = 0; way < std::min(ways, kWays); ++way) {
        const UBYTE mix = mConfiguration.GetMixNumberForXOver(mZone, way);
        const UWORD gain = UWORD(PARAMETER_BASE + kFirstGain + way);
        const UWORD polarity = UWORD(PARAMETER_BASE + kFirstPolarity + way);
        QueueParameterLink(own, gain, kMixerName, UWORD(kMixerOutputGain + mix), true, false, remove);
        // The right zone's mixes follow the left zone's: with three ways and way 0 on mix 4, the
        // partner's way 0 is mix 7.
        if (stereo)
            QueueParameterLink(own, gain, kMixerName, UWORD(kMixerOutputGain + mix + ways), true, false, remove);
        QueueParameterLink(own, polarity, kMixerName, UWORD(kMixerOutputPolarity + mix), true, false, remove);
        if (stereo)
            QueueParameterLink(own, polarity, kMixerName, UWORD(kMixerOutputPolarity + mix + ways), true, false,
                               remove);
    }
}

// Removes the links while the old configuration is still held; MixerConfigChanged must follow to
// make the new ones.
void cXOverLevelControl::MixerConfigAboutToChange()
{
    CreateAssignments(true);
}

void cXOverLevelControl::MixerConfigChanged(const cMixerConfigurationBase& configuration)
{
    mConfiguration = configuration;
    CreateAssignments(false);
}

void cXOverLevelControl::ZoneStereoChanged(const cMixerConfigurationBase& configuration)
{
    // Removal comes before the copy is replaced: with the new pairing it would miss the partner's
    // links, or name ones that were not made.
    CreateAssignments(true);
    mConfiguration = configuration;
    CreateAssignments(false);
}
