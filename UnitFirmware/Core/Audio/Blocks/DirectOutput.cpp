/*
 * Combines trim, fader, mute and total gain into one output level and writes it, with the tap
 * point, to the input processor. Parameter messages bring the trim, tap point, follow settings and
 * total gain; commands from the mixer links bring fader and mute. A handler stores its value, then
 * UpdateDriverTrim has CurrentLevel work out the level from what is stored, and the driver snaps
 * it, looks up the coefficient and writes it. Only the trim is kept in non-volatile memory. Until
 * mEnabled is set the block writes no level but off.
 */
#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

namespace {

// Indexed by parameter number, so the order must match the enumeration: entry 1 is the trim, entry
// 5 the total gain.
const eParamPayload kDirectOutputPayloads[cDirectOutput::kNumberOfParameters] = {
    eParamPayload::eUByte, eParamPayload::eUWord, eParamPayload::eBool,
    eParamPayload::eBool,  eParamPayload::eBool,  eParamPayload::eUWord};

const sBlockStatusLayout kDirectOutputStatus = {cDirectOutput::kStatusVersion, cDirectOutput::kStatusVersion,
                                                cDirectOutput::kStatusLength, "Direct output version mismatch",
                                                __FILE__};

bool IsOff(SWORD gain)
{
    return gain == kGainOff;
}

/// Two gains added at full width: a sum below off is off, and one above +128 dB is limited
/// there, where 16 bits would wrap either into the other.
SWORD SumOfGains(SWORD a, SWORD b)
{
    // +100 dB and +50 dB are 25600 + 12800 = 38400, limited to 32767; cut to 16 bits the sum would
    // read -27136, about -106 dB.
    return SWORD(std::min(std::max(int(a) + int(b), int(kGainOff)), 32767));
}

} // namespace

namespace nDirectOutputNames {
std::string DirectOutput(int channel)
{
    return FormatBlockName("Direct Output, Input Channel %02d", channel);
}
} // namespace nDirectOutputNames

// ---------------------------------------------------------------------------------------------

cDirectOutput::cDirectOutput(const char* name, cDirectOutputDriver* driver, UBYTE channel, bool stereo,
                             cNonVolatileStorageManager& store)
    : cProcessingBlock(name, kNumberOfParameters, false, kDirectOutputPayloads, eAllStoreMessages, &kDirectOutputStatus,
                       false)
    , mDriver(driver)
    , mChannel(channel)
    , mStereo(stereo)
    , mRecord(store, kStartSentinel, kEndSentinel)
    , mTotalGain(kGainOff)
    , mFaderGain(kGainOff)
{
    // The order and widths of the cells are the stored format.
    mTrim = mRecord.Allocate<SWORD>();
    // Neither branch reaches the driver, because mEnabled is still false; the trim only has to be
    // in its cell. The sentinels follow the defaults, so they frame a trim that is already set.
    if (mRecord.Close()) {
        UpdateDriverTrim();
    } else {
        LoadDefaults();
        mRecord.WriteSentinels();
    }
    CreateAssignments(false);
    // Silent until the first follow-mute setting enables the output.
    if (mDriver)
        mDriver->SetTrim(kGainOff);
}

cDirectOutput::~cDirectOutput()
{
    Unregister();
}

void cDirectOutput::LoadDefaults()
{
    // Only the trim has a default here: the tap point and follow settings belong to the global
    // object and stay as they are.
    mTrim.Set(0);
    UpdateDriverTrim();
    InformParameter(kTrim, GainToUWORD(0));
}

// The first matching case decides. Follow-all goes before follow-fader and takes the total gain in
// place of the fader gain, and it obeys the mute even without mFollowMute. With only mFollowFader
// set, a trim of -6 dB (-1536) and a fader at -10 dB (-2560) give -4096, which is -16 dB.
SWORD cDirectOutput::CurrentLevel() const
{
    const SWORD trim = GetTrim();
    if (mFollowMute && mMuted)
        return kGainOff;
    if (mFollowAll) {
        // Off is tested before adding because it is a number like the others: off plus a trim of
        // +10 dB would come out as a level above off.
        if (mMuted || IsOff(trim) || IsOff(mTotalGain))
            return kGainOff;
        return SumOfGains(trim, mTotalGain);
    }
    if (mFollowFader) {
        if (IsOff(trim) || IsOff(mFaderGain))
            return kGainOff;
        return SumOfGains(trim, mFaderGain);
    }
    return trim;
}

void cDirectOutput::UpdateDriverTrim()
{
    // While not enabled, a change is only stored; the follow-mute message that sets mEnabled then
    // writes the level from all that has arrived.
    if (mEnabled && mDriver)
        mDriver->SetTrim(CurrentLevel());
}

void cDirectOutput::SetTrim(SWORD trim)
{
    mTrim.Set(trim);
    UpdateDriverTrim();
}

void cDirectOutput::SetSource(eInputChannelSourcePoint point)
{
    mSourcePoint = UBYTE(point);
    UpdateDriverSource();
}

void cDirectOutput::UpdateDriverSource()
{
    // A value outside the enumeration's range is passed as another point the processor does not
    // know (1), so that it reports it and writes its fallback.
    if (mDriver)
        mDriver->SetSource(eInputChannelSourcePoint(mSourcePoint <= 7 ? mSourcePoint : 1));
}

void cDirectOutput::CreateAssignments(bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // In a stereo pair bit 0 is cleared: channel 7 follows 6 and links to 0x7006, 0x7086 and
    // 0x70C6, in mono to 0x7007, 0x7087 and 0x70C7.
    const UBYTE channel = FollowedChannel();
    QueueParameterLink(kMixerName, UWORD(kMixerInputGain + channel), own, kFaderCommand, true, false, remove);
    QueueParameterLink(kMixerName, UWORD(kMixerInputMute + channel), own, kMuteCommand, true, false, remove);
    QueueParameterLink(kMixerName, UWORD(kMixerTotalGain + channel), own, UWORD(PARAMETER_BASE + kTotalGain), true,
                       false, remove);
}

void cDirectOutput::SetStereo(bool stereo)
{
    if (stereo == mStereo)
        return;
    // The old links are removed while the old state still names their channel.
    CreateAssignments(true);
    // The level is not rewritten here: the old channel's last gains and mute count until the new
    // links deliver theirs.
    mStereo = stereo;
    CreateAssignments(false);
}

bool cDirectOutput::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD value = ParameterPayload(message);
    switch (ParameterIndex(message.GetMethod())) {
    case kSourcePoint:
        mSourcePoint = UBYTE(value);
        UpdateDriverSource();
        return true;
    case kTrim: SetTrim(UWORDToGain(value)); return true;
    case kFollowFader: mFollowFader = value != 0; break;
    case kFollowMute:
        mFollowMute = value != 0;
        // Set for either value, so a follow-mute of false opens the output too. It has to precede
        // the UpdateDriverTrim after the switch, which would otherwise write nothing.
        mEnabled = true;
        break;
    case kFollowAll: mFollowAll = value != 0; break;
    case kTotalGain:
        // Kept even while follow-all is off, so that switching it on finds the current gain.
        mTotalGain = UWORDToGain(value);
        if (mFollowAll)
            UpdateDriverTrim();
        return false;
    }
    // The follow settings come from the global object and are not passed on.
    UpdateDriverTrim();
    return false;
}

bool cDirectOutput::CommandMessage(const cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case kFaderCommand:
        // A payload of another length leaves the last gain in force, but the command still returns
        // true.
        if (PayloadHasLength(message, 2)) {
            mFaderGain = UWORDToGain(message.GetDataBufferUWORD(0));
            if (mFollowFader)
                UpdateDriverTrim();
        }
        return true;
    case kMuteCommand:
        if (PayloadHasLength(message, 1)) {
            mMuted = UBYTEToBool(message.GetDataBufferUBYTE(0));
            if (mFollowMute || mFollowAll)
                UpdateDriverTrim();
        }
        return true;
    }
    return false;
}

// The total gain is not offered: it is an input from the mixer, so its index returns false and
// leaves value untouched.
bool cDirectOutput::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kSourcePoint: value = mSourcePoint; return true;
    case kTrim: value = GainToUWORD(GetTrim()); return true;
    case kFollowFader: value = mFollowFader ? 1 : 0; return true;
    case kFollowMute: value = mFollowMute ? 1 : 0; return true;
    case kFollowAll: value = mFollowAll ? 1 : 0; return true;
    }
    return false;
}

void cDirectOutput::WriteStatus(cVNNetMessage& reply) const
{
    reply.SetDataBufferSWORD(GetTrim(), 1); // raw 1/256 dB
}

void cDirectOutput::ApplyStatus(const cVNNetMessage& status)
{
    const SWORD trim = status.GetDataBufferSWORD(1);
    // An equal trim causes neither a write nor a message. SetTrim does not inform, so a changed
    // trim is announced below, as a gain code.
    if (trim == GetTrim())
        return;
    SetTrim(trim);
    InformParameter(kTrim, GainToUWORD(trim));
}

// ---------------------------------------------------------------------------------------------

cDirectOutputDriver::cDirectOutputDriver(const char* name, UBYTE channel, bool stereo,
                                         cNonVolatileStorageManager& store, cFPGAInputProc* processor,
                                         UWORD levelAddress)
    : mProcessor(processor)
    , mLevelAddress(levelAddress)
{
    // Made last: the block writes its off level through this driver while it is built.
    MakeBlock(name, this, channel, stereo, store);
}

void cDirectOutputDriver::SetStereo(bool stereo)
{
    GetDirectOutput()->SetStereo(stereo);
}

SWORD cDirectOutputDriver::SnappedLevel(SWORD gain)
{
    // A trim of +3 dB (768) with a fader at -3.1 dB (-794) adds up to -26 and is written as 0,
    // while 52 stays 52.
    if (!IsOff(gain) && gain >= -kSnap && gain <= kSnap)
        return 0;
    return gain;
}

void cDirectOutputDriver::SetTrim(SWORD gain)
{
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(mLevelAddress, ULONG(COEFF_LOOKUP.GetCoeffS3d24(SnappedLevel(gain))));
}

void cDirectOutputDriver::SetSource(eInputChannelSourcePoint point)
{
    if (mProcessor)
        mProcessor->SetDirectOutSourcePoint(point);
}
