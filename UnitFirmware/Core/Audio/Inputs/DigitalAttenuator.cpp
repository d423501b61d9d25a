/*
 * Keeps an input channel's trim, polarity, mute and compensation switch in non-volatile cells and
 * turns them into one coefficient word for the audio processor. Messages, MIDI trims, recalled
 * status and preamp gain steps update the cells, then Refresh hands the result to the driver,
 * which looks up the word and writes it. While muted, trim and polarity changes are only stored,
 * and the unmute brings them into effect. The running trim goes with the stored trim but may pass
 * the compensation limit.
 */
#include "UnitFirmware/Core/Audio/Inputs/DigitalAttenuator.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

namespace {

// Listed in the order of the parameter indices: trim, polarity, mute, compensation.
const eParamPayload kDigitalAttenuatorPayloads[cDigitalAttenuator::kNumberOfParameters] = {
    eParamPayload::eUWord, eParamPayload::eUByte, eParamPayload::eBool, eParamPayload::eBool};

const sBlockStatusLayout kDigitalAttenuatorStatus = {
    cDigitalAttenuator::CURRENT_DIGITAL_ATTENUATOR_VERSION, cDigitalAttenuator::CURRENT_DIGITAL_ATTENUATOR_VERSION,
    cDigitalAttenuator::kStatusLength, "Mismatched version numbers", __FILE__};

} // namespace

namespace nDigitalAttenuatorNames {
std::string InputChannel(int channel)
{
    return FormatBlockName("Digital Attenuator Input Channel %02d", channel);
}
} // namespace nDigitalAttenuatorNames

// ---------------------------------------------------------------------------------------------

cDigitalAttenuator::cDigitalAttenuator(const char* name, cDigitalAttenuatorDriver* driver,
                                       cNonVolatileStorageManager& storage, bool reset)
    : cProcessingBlock(name, kNumberOfParameters, false, kDigitalAttenuatorPayloads, eAllStoreMessages,
                       &kDigitalAttenuatorStatus, false)
    , mDriver(driver)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
{
    // The order and widths of the cells are the stored format.
    mTrim = mRecord.Allocate<SWORD>();
    mInverted = mRecord.Allocate<UBYTE>();
    mMuted = mRecord.Allocate<UBYTE>();
    mCompensation = mRecord.Allocate<UBYTE>();
    const bool kept = mRecord.Close();
    if (!kept || reset) {
        // LoadDefaults leaves this switch alone, so it is cleared first; otherwise a new record
        // would keep whatever the cell held.
        mCompensation.Set(0);
        LoadDefaults();
        // Written last, so the sentinels mark the record as valid only once its cells hold the
        // defaults.
        mRecord.WriteSentinels();
    } else {
        // Reaches the processor through the driver, whose processor and address must already be
        // set.
        Refresh();
    }
    // Any excess beyond the compensation limit is not stored, so after a restart the sum begins at
    // the clamped trim.
    mRunningTrim = mTrim.Get();
}

cDigitalAttenuator::~cDigitalAttenuator()
{
    Unregister();
}

void cDigitalAttenuator::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        // Tracking with no change marked since it was last set gets an empty failure reply instead
        // of the status.
        if (mTracking && !mChanged) {
            AddressReplyTo(message, M_REPLY_FAIL);
            mReplyMessage.SetLength(0);
            SyscallSendMessage(mReplyMessage);
        } else {
            ReplyWithStatus(message);
        }
        return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        // An empty message turns tracking off, and either setting clears the change mark.
        mTracking = message.GetLength() >= 1 && message.GetDataBufferUBYTE(0) != 0;
        mChanged = false;
        return;
    default: cProcessingBlock::EntrypointMessage(message); return;
    }
}

void cDigitalAttenuator::ReplyWithStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    mReplyMessage.SetLength(kStatusLength);
    mReplyMessage.SetDataBufferUBYTE(CURRENT_DIGITAL_ATTENUATOR_VERSION, 0);
    WriteStatus(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

void cDigitalAttenuator::Refresh()
{
    if (mDriver)
        mDriver->ChangeDatt(IsMuted() ? kGainOff : GetTrim(), IsInverted());
}

void cDigitalAttenuator::RefreshUnlessMuted()
{
    if (!IsMuted())
        Refresh();
}

void cDigitalAttenuator::LoadDefaults()
{
    mTrim.Set(0);
    mRunningTrim = 0;
    mInverted.Set(0);
    mMuted.Set(0);
    Refresh();
    InformObjectsOfNewSettings();
}

void cDigitalAttenuator::Reset()
{
    mCompensation.Set(0);
    LoadDefaults();
}

void cDigitalAttenuator::InformObjectsOfNewSettings()
{
    InformParameter(kTrim, GainToUWORD(GetTrim()));
    InformParameter(kPolarity, mInverted.Get());
    InformParameter(kMute, IsMuted() ? 1 : 0);
    InformParameter(kCompensation, IsCompensating() ? 1 : 0);
}

void cDigitalAttenuator::MIDITrim(UWORD code)
{
    mTrim.Set(UWORDToGain(code));
    mRunningTrim = mTrim.Get();
    RefreshUnlessMuted();
    InformParameter(kTrim, GainToUWORD(GetTrim()));
}

bool cDigitalAttenuator::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD value = ParameterPayload(message);
    switch (ParameterIndex(message.GetMethod())) {
    case kTrim:
        mChanged = true;
        mTrim.Set(UWORDToGain(value));
        mRunningTrim = mTrim.Get();
        RefreshUnlessMuted();
        // Only a trim set by message reaches this hook; MIDI trims and compensation steps do not
        // call it.
        if (mDriver)
            mDriver->NewAttenuation();
        break;
    case kPolarity:
        mInverted.Set(value != 0 ? 1 : 0);
        mChanged = true;
        RefreshUnlessMuted();
        break;
    case kMute:
        mChanged = true;
        mMuted.Set(value != 0 ? 1 : 0);
        Refresh();
        break;
    // Takes effect from the next gain step: steps missed while off are not made up, and those
    // already added to the trim stay.
    case kCompensation: mCompensation.Set(value != 0 ? 1 : 0); break;
    }
    return true;
}

bool cDigitalAttenuator::CommandMessage(const cVNNetMessage& message)
{
    if (message.GetMethod() != kCompensationDeltaCommand)
        return false;
    // A payload that fails the length check is dropped, yet the command still counts as handled.
    if (PayloadHasLength(message, 2))
        NewPreAmpCompensationDelta(message.GetDataBufferSWORD(0));
    return true;
}

// Adds the step to the unclamped sum and stores the clamped value. From +20 dB (5120), a step of
// 1536 makes the sum 6656 and the trim 6144; a later step of -1536 brings both back to 5120, where
// a sum kept clamped would end at 4608.
void cDigitalAttenuator::NewPreAmpCompensationDelta(SWORD step)
{
    if (!IsCompensating())
        return;
    // Added at full width and held within 16 bits: a sum that wrapped would turn a deep cut
    // into a boost (and the other way round) once clamped.
    const int sum = std::clamp(int(mRunningTrim) + int(step), -32767, 32767);
    mRunningTrim = SWORD(sum);
    mTrim.Set(SWORD(std::clamp(sum, -int(kCompensationLimit), int(kCompensationLimit))));
    InformParameter(kTrim, GainToUWORD(GetTrim()));
    RefreshUnlessMuted();
}

bool cDigitalAttenuator::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kTrim: value = GainToUWORD(GetTrim()); return true;
    case kPolarity: value = mInverted.Get(); return true;
    case kMute: value = IsMuted() ? 1 : 0; return true;
    case kCompensation: value = IsCompensating() ? 1 : 0; return true;
    }
    return false;
}

// The trim fills bytes 1 and 2, after the version byte. The compensation switch is not part of the
// status, so a recall leaves it unchanged.
void cDigitalAttenuator::WriteStatus(cVNNetMessage& reply) const
{
    reply.SetDataBufferSWORD(GetTrim(), 1);
    reply.SetDataBufferUBYTE(mInverted.Get(), 3);
    reply.SetDataBufferUBYTE(mMuted.Get(), 4);
    // The last two bytes carry nothing; they go out as zeros, never as what the reused reply
    // held before.
    reply.SetDataBufferUBYTE(0, 5);
    reply.SetDataBufferUBYTE(0, 6);
}

void cDigitalAttenuator::ApplyStatus(const cVNNetMessage& status)
{
    const SWORD trim = status.GetDataBufferSWORD(1);
    // Reduced to 0 or 1 before the comparison, so that another non-zero byte does not count as a
    // difference from a stored 1.
    const UBYTE inverted = status.GetDataBufferUBYTE(3) != 0 ? 1 : 0;
    const UBYTE muted = status.GetDataBufferUBYTE(4) != 0 ? 1 : 0;
    if (trim != GetTrim() || inverted != mInverted.Get() || muted != mMuted.Get()) {
        mTrim.Set(trim);
        mRunningTrim = trim;
        mInverted.Set(inverted);
        mMuted.Set(muted);
        Refresh();
        InformObjectsOfNewSettings();
    }
    // Marked even when the status matched the stored state and nothing was written.
    mChanged = true;
}

// ---------------------------------------------------------------------------------------------

cDigitalAttenuatorDriver::cDigitalAttenuatorDriver(const char* name, cNonVolatileStorageManager& storage,
                                                   cFPGAAudioProc* processor, UWORD address, bool reset)
    : mProcessor(processor)
    , mAddress(address)
{
    // Made last: the attenuator writes its word through this driver while it is built.
    MakeBlock(name, this, storage, reset);
}

// Empty by default; a derived driver can override it to act on a new trim.
void cDigitalAttenuatorDriver::NewAttenuation() { }

void cDigitalAttenuatorDriver::MIDITrim(UWORD code)
{
    GetAttenuator()->MIDITrim(code);
}

UWORD cDigitalAttenuatorDriver::GetTrim() const
{
    return GainToUWORD(GetAttenuator()->GetTrim());
}

void cDigitalAttenuatorDriver::ChangeDatt(SWORD gain, bool inverted)
{
    // Without a processor the attenuator still keeps and reports its state.
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(mAddress, Coefficient(gain, inverted));
}

// A trim of 40 (0.16 dB) snaps to 0 and is looked up at -3082, about a quarter of full gain, while
// 52 is looked up at -3030. The compensation limit, 6144, lands at 3062, just under 12 dB and
// within the table's +18 dB top.
ULONG cDigitalAttenuatorDriver::Coefficient(SWORD gain, bool inverted)
{
    int level = gain;
    if (level != kGainOff && level >= -kSnap && level <= kSnap)
        level = 0;
    // At full width: off less the headroom still finds the table's last entry.
    const SLONG word = COEFF_LOOKUP.GetCoeffS3d24(level - kHeadroom, inverted);
    // The conversion keeps the two's-complement bits of an inverted entry, and the mask is applied
    // after the negation, so both polarities leave with their low four bits clear.
    return ULONG(word) & cFPGAAudioProc::kCoefficientMask;
}
