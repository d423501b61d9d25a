/*
 * Turns the stored choice of key channel into a route in the channel mapper and two flag bits in
 * the processor. A source from a message, a status or the non-volatile cells ends up in
 * RefreshSource, which either marks the processor self-keyed or asks the mapper for the route. A
 * refusal goes through LoadDefaults, which stores the own channel and enters RefreshSource again;
 * the second pass needs no mapper, so the recursion ends there. The driver owns the select and is
 * called back by it, even during construction, so its flag members must be set before the select
 * is made. The intermediate holds no routing logic and only queues parameter links by object name.
 */
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"

#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

const eParamPayload kSideChainSelectPayloads[cSideChainSelect::kNumberOfParameters] = {eParamPayload::eUWord};

const sBlockStatusLayout kSideChainSelectStatus = {cSideChainSelect::kStatusVersion, cSideChainSelect::kStatusVersion,
                                                   cSideChainSelect::kStatusLength,
                                                   "Side chain select version mismatch", __FILE__};

// The source travels as two bytes, type then channel: one big-endian word.
const sIntermediateParameter kSideChainSelectIntermediateParameters[] = {
    {PARAMETER_BASE + cSideChainSelect::kSource, eParamPayload::eUWord, 0},
};

/// The most channels of a unit, for a select without a channel mapper.
constexpr UBYTE kMaxUnitChannels = 64;

} // namespace

namespace nSideChainSelectNames {
// The number is padded to two digits: channel 3 gives "Gate side chain, Input Channel 03".
std::string InputGate(int channel)
{
    return FormatBlockName("Gate side chain, Input Channel %02d", channel);
}
std::string InputCompressor(int channel)
{
    return FormatBlockName("Compressor side chain, Input Channel %02d", channel);
}
// A null name counts as empty, leaving just the prefix with its trailing space.
std::string MixCompressor(const char* mixName)
{
    return std::string("Compressor side chain, ") + (mixName ? mixName : "");
}
std::string InputGateIntermediate(int channel)
{
    return FormatBlockName("SC Select Gate, Input Channel %02d - Intermediate", channel);
}
std::string InputCompressorIntermediate(int channel)
{
    return FormatBlockName("SC Select Compressor, Input Channel %02d - Intermediate", channel);
}
std::string ZoneCompressorIntermediate(int zone)
{
    return FormatBlockName("SC Select Compressor, Zone Channel %02d - Intermediate", zone);
}
} // namespace nSideChainSelectNames

cSideChainFlagMemory::~cSideChainFlagMemory() = default;

// ---------------------------------------------------------------------------------------------

cSideChainSelect::cSideChainSelect(const char* name, cSideChainSelectDriver* driver, cChannelMapper* mapper,
                                   eAudioChannelType ownType, UBYTE ownChannel, bool stereo, bool compressor,
                                   cNonVolatileStorageManager& store, bool forceDefaults)
    : cProcessingBlock(name, kNumberOfParameters, false, kSideChainSelectPayloads, eAllStoreMessages,
                       &kSideChainSelectStatus, false)
    , mDriver(driver)
    , mMapper(mapper)
    , mOwnType(ownType)
    , mOwnChannel(ownChannel)
    , mStereo(stereo)
    , mCompressor(compressor)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    mSourceType = mRecord.Allocate<ULONG>();
    mSourceChannel = mRecord.Allocate<UBYTE>();
    // Both cells must be allocated before Close, whose result decides whether their contents can
    // be used.
    if (!mRecord.Close() || forceDefaults) {
        LoadDefaults();
        // Written after the defaults, so on a fresh record the sentinels vouch only for cells that
        // already hold values.
        mRecord.WriteSentinels();
    } else {
        // No range check is made on this path; a stored source other than the own channel depends
        // on the mapper to refuse it.
        RefreshSource();
    }
}

cSideChainSelect::~cSideChainSelect()
{
    // Done here because virtual calls from a base destructor would no longer reach this class's
    // overrides.
    Unregister();
}

void cSideChainSelect::StoreSource(eAudioChannelType type, UBYTE channel)
{
    mSourceType.Set(type);
    mSourceChannel.Set(channel);
}

bool cSideChainSelect::IsOwnChannel(eAudioChannelType type, UBYTE channel) const
{
    if (type != mOwnType)
        return false;
    // Clearing bit 0 gives the left channel of a pair: with own channel 5 in stereo, both 5 and 4
    // count as own. With own channel 4, channel 5 does not and goes to the mapper.
    return channel == mOwnChannel || (mStereo && channel == UBYTE(mOwnChannel & ~1u));
}

bool cSideChainSelect::IsInRange(eAudioChannelType type, UBYTE channel) const
{
    if (type != AUDIO_CHANNEL_INPUT && type != AUDIO_CHANNEL_ZONE)
        return false;
    // Inputs and zones alike count up to the unit's size; the mapper checks the configured zones.
    const UBYTE channels = mMapper ? mMapper->GetNumberOfInputs() : kMaxUnitChannels;
    // Channels count from 0, so with 64 channels 63 is the last one accepted.
    return channel < channels;
}

void cSideChainSelect::LoadDefaults()
{
    // This must store a source that IsOwnChannel accepts, or RefreshSource and LoadDefaults could
    // call each other without end.
    StoreSource(mOwnType, mStereo ? UBYTE(mOwnChannel & ~1u) : mOwnChannel);
    RefreshSource();
    InformParameter(kSource, SourceValue());
}

void cSideChainSelect::RefreshSource()
{
    if (IsOwnChannel(GetSourceType(), GetSourceChannel())) {
        // The processor keys from the channel itself: nothing to route.
        mSelfKeyed = true;
    } else {
        if (!mMapper ||
            !mMapper->SetSideChainSelect(mCompressor, mOwnType, mOwnChannel, GetSourceType(), GetSourceChannel())) {
            // Falls back to the own channel, which applies and informs itself.
            LoadDefaults();
            // The nested call has already set mSelfKeyed and the flag bits for the own channel;
            // going on would overwrite them with false.
            return;
        }
        mSelfKeyed = false;
    }
    // Reached for a self-keyed source and an accepted route alike, so the bits change only once
    // the routing is settled.
    if (mDriver)
        mDriver->SetSource(mStereo, mSelfKeyed);
}

void cSideChainSelect::SetSource(eAudioChannelType type, UBYTE channel)
{
    // Stored before the check because ValidateSource reads the cells. A bad source is replaced
    // there by the defaults, which are applied at once, hence the early return below.
    StoreSource(type, channel);
    if (!ValidateSource())
        return;
    RefreshSource();
}

bool cSideChainSelect::ValidateSource()
{
    if (IsInRange(GetSourceType(), GetSourceChannel()))
        return true;
    LoadDefaults();
    return false;
}

bool cSideChainSelect::SetChannelMapperForSource()
{
    // Unlike RefreshSource, this asks the mapper even for the own channel and, on success, leaves
    // mSelfKeyed and the flag bits alone. Having no mapper counts as a refusal.
    if (mMapper && mMapper->SetSideChainSelect(mCompressor, mOwnType, mOwnChannel, GetSourceType(), GetSourceChannel()))
        return true;
    LoadDefaults();
    return false;
}

void cSideChainSelect::SetStereo(bool stereo)
{
    // An unchanged pairing must return here, or the chosen source would be lost to the defaults.
    if (stereo == mStereo)
        return;
    // Set first, since LoadDefaults picks the left or the own channel by it.
    mStereo = stereo;
    LoadDefaults();
}

bool cSideChainSelect::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD value = ParameterPayload(message);
    // The type is in the high byte and the channel in the low one: 0x0103 is type 1, channel 3.
    const eAudioChannelType type = eAudioChannelType(value >> 8);
    const UBYTE channel = UBYTE(value & 0xFF);
    SetSource(type, channel);
    // A refused source was replaced by the own channel, which every subscriber has just heard:
    // passing the refused one on would leave the others on a source the unit does not use.
    return GetSourceType() == type && GetSourceChannel() == channel;
}

bool cSideChainSelect::ParameterValue(UWORD index, UWORD& value) const
{
    if (index != kSource)
        return false;
    value = SourceValue();
    return true;
}

void cSideChainSelect::WriteStatus(cVNNetMessage& reply) const
{
    // The type cell is a ULONG but travels as one byte. Byte 0 is not written here.
    reply.SetDataBufferUBYTE(UBYTE(GetSourceType()), 1);
    reply.SetDataBufferUBYTE(GetSourceChannel(), 2);
}

void cSideChainSelect::ApplyStatus(const cVNNetMessage& status)
{
    const eAudioChannelType type = eAudioChannelType(status.GetDataBufferUBYTE(1));
    const UBYTE channel = status.GetDataBufferUBYTE(2);
    // An equal source causes no new routing and informs nobody.
    if (type == GetSourceType() && channel == GetSourceChannel())
        return;
    SetSource(type, channel);
    // Reads the cells again, so after a fallback the own channel is reported, not the source
    // received.
    InformParameter(kSource, SourceValue());
}

// ---------------------------------------------------------------------------------------------

cSideChainSelectDriver::cSideChainSelectDriver(const char* name, cChannelMapper* mapper, eAudioChannelType ownType,
                                               UBYTE ownChannel, bool stereo, bool compressor,
                                               cNonVolatileStorageManager& store,
                                               std::unique_ptr<cSideChainFlagMemory> flags, UBYTE stereoBit,
                                               UBYTE selfKeyedBit, bool forceDefaults)
    : mFlags(std::move(flags))
    , mChannel(ownChannel)
    , mStereoBit(stereoBit)
    , mSelfKeyedBit(selfKeyedBit)
{
    // Made last: the select sets its bits through this driver while it is built.
    MakeBlock(name, this, mapper, ownType, ownChannel, stereo, compressor, store, forceDefaults);
}

void cSideChainSelectDriver::SetStereo(bool stereo)
{
    GetSelect()->SetStereo(stereo);
}

void cSideChainSelectDriver::RefreshSource()
{
    GetSelect()->RefreshSource();
}

void cSideChainSelectDriver::SetSource(bool stereo, bool selfKeyed)
{
    // Runs while the select is still being constructed, so it must use only the driver's own
    // members and not GetSelect().
    if (!mFlags)
        return;
    mFlags->SetFlagMemory(mChannel, mSelfKeyedBit, selfKeyed);
    mFlags->SetFlagMemory(mChannel, mStereoBit, stereo);
}

// ---------------------------------------------------------------------------------------------

cSideChainSelectIntermediate::cSideChainSelectIntermediate(const char* name, const char* src, const char* src2)
    : cBlockIntermediate(name, cSideChainSelect::kNumberOfParameters, kSideChainSelectIntermediateParameters,
                         sizeof kSideChainSelectIntermediateParameters /
                             sizeof kSideChainSelectIntermediateParameters[0],
                         src, nullptr)
{
    // The base linked the select; the partner follows without a sync.
    CreateAssignments(nullptr, src2);
}

void cSideChainSelectIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    // The constructor passes null here, so the link to the select, already made by the base, is
    // not queued twice.
    if (src && *src)
        cBlockIntermediate::CreateAssignments(src, nullptr, remove);
    const char* own = GetName();
    // Links are made by name, so without an own name or a partner there is nothing to queue.
    if (!own || !src2 || !*src2)
        return;
    // Links the same parameter on both sides, from this object to the partner; the remove flag
    // turns the identical call into the link's removal.
    QueueParameterLink(own, kSideChainSelectIntermediateParameters[0].mMethod, src2,
                       kSideChainSelectIntermediateParameters[0].mMethod, false, false, remove);
}
