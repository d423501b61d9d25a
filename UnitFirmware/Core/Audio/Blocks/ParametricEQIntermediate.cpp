/*
 * Keeps a copy of an equaliser's band settings, turns client changes into five filter words per
 * band and hands these to one or two blocks. A changed value enters through EntrypointMessage, is
 * stored in the band's copy, and RefreshBand computes the words that EqBandSet sends with the
 * settings. Settings from the block travel the other way: they fill the copies and are announced
 * to clients without computing. Client changes to bands and bypass are dropped until the block's
 * bypass has set mSynced. UpdateNewObject answers a newly linked object from the same copies.
 */
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQIntermediate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>

namespace {

constexpr UWORD kQRangeLowest = 128;   // Q 0.5
constexpr UWORD kQRangeHighest = 1536; // Q 6
constexpr UWORD kNotchWidthHighest = 896;
constexpr UWORD kBellIndexHighest = 3968;

// Limits in frequency codes, both ends included: SetNormalFrequencyRange leaves a frequency equal
// to either limit alone.
struct sRange
{
    UWORD mLowest;
    UWORD mHighest;
};

/// The normal frequency range of band for a band count; (0, 0) when the count has none.
sRange NormalRange(UBYTE bands, UBYTE band, bool& known)
{
    // Set first and cleared only below the switch, so that each return inside a case counts as a
    // known band count.
    known = true;
    switch (bands) {
    case 1: return {10699, 41314};                                          // 20 Hz to 2 kHz
    case 2: return band == 0 ? sRange{10699, 47406} : sRange{22611, 56622}; // to 5 kHz; 120 Hz to 20 kHz
    case 3:
    case 4: {
        static const sRange kRanges[4] = {{10699, 26007}, {14420, 36707}, {32098, 54709}, {41314, 56622}};
        // The index is held to the last row, so a band number of 4 or more cannot read past the
        // table. With 3 bands only the first three rows serve, and the top band then ends at 54709
        // instead of 56622.
        return kRanges[std::min<UBYTE>(band, 3)];
    }
    case 6:
    case 8:
        if (band <= 1)
            return {10699, 30615}; // 20 to 400 Hz
        if (band <= 3)
            return {19915, 39831}; // 80 Hz to 1.6 kHz
        return {36707, 56622};     // 1 to 20 kHz
    default: break;
    }
    known = false;
    return {0, 0};
}

} // namespace

// The object has six parameters of its own plus one per band in each band group. The block's name
// is kept because EntrypointMessage compares the sender of a parametric set with it; a null src
// becomes an empty name.
cParametricEqIntermediate::cParametricEqIntermediate(const char* name, UBYTE bands, const char* src, const char* src2,
                                                     double scale, bool fullRangeAllowed, bool qIndex,
                                                     double sampleRate, double /*samplePeriod*/, SLONG fullScale)
    : cNetObject(name, UWORD(6 + kNumberOfBandGroups * bands), false, false)
    , mBands(bands)
    , mCopies(bands)
    , mFullRange(fullRangeAllowed)
    , mQIndex(qIndex)
    , mSampleRate(sampleRate)
    , mFullScale(fullScale)
    , mRealisation(scale, sampleRate, qIndex)
    , mBlockName(src ? src : "")
{
    CreateAssignments(src, src2);
}

cParametricEqIntermediate::~cParametricEqIntermediate()
{
    Unregister();
}

// Queues the links to the blocks; remove is handed to each of them, so one list serves for linking
// and unlinking. Without a name of its own the object queues nothing.
void cParametricEqIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // The block's set syncs this copy; band sets and the bypass travel both ways.
    QueueParameterLink(src, kBandSet, own, kBandSet, false, true, remove);
    QueueParameterLink(src, kParametricSet, own, kParametricSet, true, false, remove);
    QueueParameterLink(src, kBlockBypass, own, kBlockBypass, true, true, remove);
    if (!src2 || !*src2)
        return;
    // The second block only listens: its links run from this object to it, and both flags are
    // false, unlike the first block's sync and two-way links. It receives the first block's
    // parametric set because NewEQParametricSet passes the message on.
    for (UWORD method : {UWORD(kBandSet), UWORD(kParametricSet), UWORD(kBlockBypass)})
        QueueParameterLink(own, method, src2, method, false, false, remove);
}

// Returns the settings with the words still at their default of 8; EqBandSet puts the computed
// words in. A band outside the range gives a default band rather than reading beyond the copies.
sEqBand cParametricEqIntermediate::GetBandCopy(UBYTE band) const
{
    sEqBand settings;
    if (band >= mBands)
        return settings;
    const sCopy& copy = mCopies[band];
    settings.mGain = copy.mGain;
    settings.mFrequency = copy.mFrequency;
    settings.mQ = copy.mQ;
    settings.mType = copy.mType;
    settings.mBandBypass = copy.mBandBypass;
    return settings;
}

// ---------------------------------------------------------------------------------------------
// Messages

void cParametricEqIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    // Methods outside this object's parameters go to the base class. Past this test, the first
    // switch takes the parameters that concern the whole object, and what remains is the client's
    // bypass or a band parameter.
    const UWORD method = message.GetMethod();
    if (!IsParameterMethod(method) || ParameterIndex(method) >= mNumberOfParameters) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    switch (method) {
    case kBandSet:
        if (ControlPayloadHasLength(message, nEqBandLayout::kBandSetLength, NameText()))
            NewEQBandSet(message);
        return;
    case kParametricSet:
        // The block's whole settings: the intermediate never passes them to the block, so from
        // anyone else they would leave the copies on settings the block does not hold.
        if (!CameFromLocalObject(message, mBlockName.c_str())) {
            DEBUG_ERR_TRACE("%s - parametric set not from \"%s\" refused", NameText(), mBlockName.c_str());
            return;
        }
        // The length depends on the band count: with 4 bands it is 28 x 4 + 1 = 113 bytes. The
        // reads in NewEQParametricSet rely on this check.
        if (ControlPayloadHasLength(message, nEqBandLayout::ParametricSetLength(mBands), NameText()))
            NewEQParametricSet(message);
        return;
    case kBlockBypass:
        if (!ControlPayloadHasLength(message, 1, NameText()))
            return;
        // No band is recomputed here, since the block stores its words together with the flag.
        // Clients hear the value as 0 or 1 on their own bypass method, and the message itself is
        // passed on.
        mBypass = UBYTEToBool(message.GetDataBufferUBYTE(0));
        InformValue(kClientBypass, true, mBypass ? 1 : 0);
        InformOtherObjects(message);
        // From here on, client changes are accepted and computed from the copies.
        mSynced = true;
        return;
    case kAllowFullRange:
        if (!ControlPayloadHasLength(message, 1, NameText()))
            return;
        SetAllowFullFreqRange(message);
        InformOtherObjects(message);
        return;
    case kUnused: cNetObject::EntrypointMessage(message); return;
    default: break;
    }
    // Until the block's bypass has arrived the copies are not the block's: a band computed from
    // them would overwrite its words.
    if (method == kClientBypass) {
        if (mSynced && ControlPayloadHasLength(message, 1, NameText()))
            NewBypass(message);
        return;
    }
    // Band parameters lie group by group, with one entry per band in each. With 4 bands, offset 9
    // is group 9 / 4 = 2 and band 9 % 4 = 1.
    const UWORD offset = UWORD(method - kFirstBandParameter);
    const auto group = eBandGroup(offset / mBands);
    const auto band = UBYTE(offset % mBands);
    // The Q range follows from the band's type and is announced by this object, so it is not taken
    // from a message.
    if (group == eQRange) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!mSynced)
        return;
    switch (group) {
    case eGain:
    case eFrequency:
    case eQ:
        if (ControlPayloadHasLength(message, 2, NameText()))
            NewBandValue(message, group, band);
        return;
    case eType:
        if (ControlPayloadHasLength(message, 1, NameText()))
            NewEQType(message, band);
        return;
    case eBandBypass:
        if (ControlPayloadHasLength(message, 1, NameText()))
            NewBandValue(message, group, band);
        return;
    // Passed on without being stored: the range is worked out from the band count and mFullRange
    // whenever it is needed.
    case eFrequencyRange: InformOtherObjects(message); return;
    default: break;
    }
    cNetObject::EntrypointMessage(message);
}

void cParametricEqIntermediate::NewBandValue(const cVNNetMessage& message, eBandGroup group, UBYTE band)
{
    InformOtherObjects(message);
    sCopy& copy = mCopies[band];
    switch (group) {
    case eGain: {
        const SWORD gain = UWORDToGain(message.GetDataBufferUWORD(0));
        // A gain beyond the limit is held at the limit, not refused, and the band is still
        // recomputed.
        copy.mGain = SWORD(std::min<int>(std::max<int>(gain, -kGainLimit), kGainLimit));
        break;
    }
    case eFrequency: copy.mFrequency = message.GetDataBufferUWORD(0); break;
    case eQ: copy.mQ = message.GetDataBufferUWORD(0); break;
    case eBandBypass: copy.mBandBypass = message.GetDataBufferUBYTE(0); break;
    default: return;
    }
    RefreshBand(band);
}

// The type decides both how RefreshBand reads the Q and which Q range applies, so a change
// recomputes the words and then announces the range. The stored Q stays as it was.
void cParametricEqIntermediate::NewEQType(const cVNNetMessage& message, UBYTE band)
{
    InformOtherObjects(message);
    mCopies[band].mType = message.GetDataBufferUBYTE(0);
    RefreshBand(band);
    InformQRange(band);
}

void cParametricEqIntermediate::NewBypass(const cVNNetMessage& message)
{
    mBypass = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // The blocks keep the flag; the bands realise it with flat sections, settings untouched.
    InformValue(kBlockBypass, true, mBypass ? 1 : 0);
    // Each band is sent again, so one bypass change on a 4-band equaliser gives four band sets.
    // Because the copies keep their settings, switching the bypass off computes the former
    // response from them.
    for (UBYTE band = 0; band < mBands; ++band)
        RefreshBand(band);
    InformOtherObjects(message);
}

// Takes over a band's settings and announces only those that differ from the copy. The words in
// the message are not read and RefreshBand is not called, as the set already carries words for
// these settings; answering with a new set would send the band round again.
void cParametricEqIntermediate::NewEQBandSet(const cVNNetMessage& message)
{
    const UBYTE band = message.GetDataBufferUBYTE(0);
    if (band >= mBands) {
        // Refused like the block refuses it, so that no copy outside the bands is touched.
        DEBUG_ERR_TRACE("Parametric EQ Band number out-of-range = %d", band);
        InformOtherObjects(message);
        return;
    }
    sEqBand set;
    // The record starts at byte 1, after the band number. ReadSettings leaves the words of set at
    // their defaults, and they are not used here.
    nEqBandLayout::ReadSettings(message, 1, set);
    sCopy& copy = mCopies[band];
    if (set.mGain != copy.mGain) {
        copy.mGain = set.mGain;
        InformValue(BandMethod(eGain, band), false, GainToUWORD(copy.mGain));
    }
    if (set.mFrequency != copy.mFrequency) {
        copy.mFrequency = set.mFrequency;
        InformValue(BandMethod(eFrequency, band), false, copy.mFrequency);
    }
    if (set.mQ != copy.mQ) {
        copy.mQ = set.mQ;
        InformValue(BandMethod(eQ, band), false, copy.mQ);
    }
    if (set.mType != copy.mType) {
        copy.mType = set.mType;
        InformValue(BandMethod(eType, band), true, copy.mType);
    }
    if (set.mBandBypass != copy.mBandBypass) {
        copy.mBandBypass = set.mBandBypass;
        InformValue(BandMethod(eBandBypass, band), true, copy.mBandBypass);
    }
    InformOtherObjects(message);
}

// Replaces the copies whole, without comparing, and announces each band afterwards. The bypass is
// stored but not announced, because UpdateFrontEnd covers only the bands; clients hear of it when
// the block's bypass message arrives.
void cParametricEqIntermediate::NewEQParametricSet(const cVNNetMessage& message)
{
    InformOtherObjects(message);
    for (UBYTE band = 0; band < mBands; ++band) {
        sEqBand set;
        // Records follow each other without a gap: band 2 starts at byte 56, and with 4 bands the
        // bypass is byte 112.
        nEqBandLayout::ReadSettings(message, nEqBandLayout::kRecordLength * band, set);
        mCopies[band] = {set.mGain, set.mFrequency, set.mQ, set.mType, set.mBandBypass};
    }
    mBypass = UBYTEToBool(message.GetDataBufferUBYTE(nEqBandLayout::kRecordLength * mBands));
    UpdateFrontEnd();
}

void cParametricEqIntermediate::UpdateFrontEnd()
{
    for (UBYTE band = 0; band < mBands; ++band) {
        const sCopy& copy = mCopies[band];
        InformValue(BandMethod(eType, band), true, copy.mType);
        // Sent after the type it depends on and before the Q, so that a client has the limits when
        // the value arrives.
        InformQRange(band);
        InformValue(BandMethod(eGain, band), false, GainToUWORD(copy.mGain));
        InformValue(BandMethod(eFrequency, band), false, copy.mFrequency);
        InformValue(BandMethod(eQ, band), false, copy.mQ);
        InformValue(BandMethod(eBandBypass, band), true, copy.mBandBypass);
    }
}

// ---------------------------------------------------------------------------------------------
// Computing and sending a band

void cParametricEqIntermediate::RefreshBand(UBYTE band)
{
    if (band >= mBands)
        return;
    const sCopy& copy = mCopies[band];
    const auto type = nPEQ::eParametricEqType(copy.mType);
    // Gain and Q are kept in steps of 1/256: a gain of -768 is -3 dB and a Q of 512 is 2.0.
    const double gain = copy.mGain / 256.0;
    // A client's frequency code may lie above half the sample rate, and its Q may be 0: either
    // would make the formulas infinite or the section unstable. The notch's Q, and the bell's in
    // index mode, are indexes where 0 is an ordinary value.
    const double frequency = nEqSafeInputs::Frequency(UWORDToFreq(copy.mFrequency), mSampleRate);
    const bool qIsIndex = type == nPEQ::PEQ_NOTCH || (mQIndex && type == nPEQ::PEQ_BELL);
    // A stored Q of 0 stays 0.0 as an index, but as a quality it is raised to the smallest step,
    // 1/256.
    const double Q = qIsIndex ? copy.mQ / 256.0 : nEqSafeInputs::Quality(copy.mQ / 256.0);
    double c[5] = {};
    // Either bypass is enough. The flat response still takes type, frequency and Q, but not the
    // gain.
    if (mBypass || copy.mBandBypass)
        mRealisation.CalculateFlatResponseCoeffs(type, frequency, Q, c[0], c[1], c[2], c[3], c[4]);
    else
        mRealisation.CalculateCoeffs(band, type, gain, frequency, Q, c[0], c[1], c[2], c[3], c[4]);
    SLONG words[5];
    // Scales to the DSP's fixed-point form, trunc(c x full scale) + 8, so a coefficient of 0
    // becomes 8, the same as a default word.
    for (int i = 0; i < 5; ++i)
        words[i] = cBiquadFunctions::CoefficientWord(c[i], double(mFullScale));
    EqBandSet(band, words);
}

// Sends words and settings in one message, so that the block stores the words beside the settings
// they came from. mOutgoingMessage is shared with InformValue and InformRange, so payload,
// addressing and method are filled in anew for each use.
void cParametricEqIntermediate::EqBandSet(UBYTE band, const SLONG words[5])
{
    sEqBand set = GetBandCopy(band);
    std::copy(words, words + 5, set.mWords);
    nEqBandLayout::WriteBandSet(mOutgoingMessage, band, set);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(kBandSet);
    InformOtherObjects(mOutgoingMessage);
}

// ---------------------------------------------------------------------------------------------
// Ranges

void cParametricEqIntermediate::QRangeForType(UBYTE type, UWORD& lowest, UWORD& highest)
{
    if (type == nPEQ::PEQ_NOTCH) {
        lowest = 0;
        highest = kNotchWidthHighest;
    } else {
        lowest = kQRangeLowest;
        highest = kQRangeHighest;
    }
}

void cParametricEqIntermediate::InformQRange(UBYTE band)
{
    UWORD lowest = 0;
    UWORD highest = 0;
    QRangeForType(mCopies[band].mType, lowest, highest);
    InformRange(BandMethod(eQRange, band), lowest, highest);
}

// The band is checked here because NormalRange does not compare it with the band count: with 4
// bands, band 9 would get the last row's limits, and 0 is returned instead. An unknown band count
// is traced and also gives 0.
UWORD cParametricEqIntermediate::GetFrequencyRangesLower(UBYTE band) const
{
    bool known = true;
    const sRange range = NormalRange(mBands, band, known);
    if (!known)
        DEBUG_ERR_TRACE("Unknown number of bands");
    return band < mBands ? range.mLowest : UWORD(0);
}

UWORD cParametricEqIntermediate::GetFrequencyRangesUpper(UBYTE band) const
{
    bool known = true;
    const sRange range = NormalRange(mBands, band, known);
    if (!known)
        DEBUG_ERR_TRACE("Unknown number of bands");
    return band < mBands ? range.mHighest : UWORD(0);
}

// Only a 4-band equaliser can switch ranges; with another count the flag keeps its value. Allowing
// the full range just announces wider limits, while withdrawing it can also move frequencies.
void cParametricEqIntermediate::SetAllowFullFreqRange(const cVNNetMessage& message)
{
    if (mBands != 4) {
        DEBUG_ERR_TRACE("Setting Full Freq Range for < 4 band PEQ");
        return;
    }
    mFullRange = UBYTEToBool(message.GetDataBufferUBYTE(0));
    for (UBYTE band = 0; band < mBands; ++band) {
        if (mFullRange)
            InformRange(BandMethod(eFrequencyRange, band), kFullRangeLowest, kFullRangeHighest);
        else
            SetNormalFrequencyRange(band);
    }
}

// Announces the normal range first, then pulls a frequency outside it to the nearest limit,
// announces that and recomputes the band. In a 4-band equaliser, band 0 at 41314 moves to 26007;
// at 20000 it stays, and only the range goes out.
void cParametricEqIntermediate::SetNormalFrequencyRange(UBYTE band)
{
    const UWORD lowest = GetFrequencyRangesLower(band);
    const UWORD highest = GetFrequencyRangesUpper(band);
    InformRange(BandMethod(eFrequencyRange, band), lowest, highest);
    // A reference into the copy, so the limited value is already in place when RefreshBand reads
    // it.
    UWORD& frequency = mCopies[band].mFrequency;
    const UWORD limited = std::min(std::max(frequency, lowest), highest);
    if (limited == frequency)
        return;
    frequency = limited;
    InformValue(BandMethod(eFrequency, band), false, frequency);
    RefreshBand(band);
}

// ---------------------------------------------------------------------------------------------
// Informs and sync-ups

void cParametricEqIntermediate::InformValue(UWORD method, bool oneByte, UWORD value)
{
    InformSubscribers(*this, mOutgoingMessage, method, oneByte ? eParamPayload::eUByte : eParamPayload::eUWord, value);
}

// Serves both the informs and the replies to new objects, so that a range has the same layout
// either way.
void cParametricEqIntermediate::WriteRange(cVNNetMessage& message, UWORD lowest, UWORD highest)
{
    message.SetLength(kRangeLength);
    message.SetDataBufferUWORD(lowest, 0);
    message.SetDataBufferUWORD(highest, 2);
    message.SetDataBufferUBYTE(0, 4);
}

void cParametricEqIntermediate::InformRange(UWORD method, UWORD lowest, UWORD highest)
{
    WriteRange(mOutgoingMessage, lowest, highest);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

// Sends the current value of sourceMethod to one object, addressed to the method that object asked
// for. The addressing is set once here; the three helpers below add only the payload and send.
void cParametricEqIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    auto oneByte = [this](UWORD value) {
        mReplyMessage.SetLength(1);
        mReplyMessage.SetDataBufferUBYTE(UBYTE(value), 0);
        SyscallSendMessage(mReplyMessage);
    };
    auto word = [this](UWORD value) {
        mReplyMessage.SetLength(2);
        mReplyMessage.SetDataBufferUWORD(value, 0);
        SyscallSendMessage(mReplyMessage);
    };
    auto range = [this](UWORD lowest, UWORD highest) {
        WriteRange(mReplyMessage, lowest, highest);
        SyscallSendMessage(mReplyMessage);
    };

    switch (sourceMethod) {
    case kClientBypass: oneByte(BoolToUBYTE(mBypass)); return;
    case kAllowFullRange:
        DEBUG_ERR_TRACE("Don't sync to individual channel Full Range PEQ Settings.  Sync to the PEQAttr object");
        return;
    case kBandSet: DEBUG_ERR_TRACE("M_EQ_BAND_SET - Do not sysnc to this (illogical)"); return;
    default: break;
    }
    // Also keeps a band count of 0 away from the division and the remainder below. The parametric
    // set and the block's bypass lie before the band parameters and so go to the base class.
    if (sourceMethod < kFirstBandParameter || ParameterIndex(sourceMethod) >= mNumberOfParameters || mBands == 0) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const UWORD offset = UWORD(sourceMethod - kFirstBandParameter);
    const auto group = eBandGroup(offset / mBands);
    const auto band = UBYTE(offset % mBands);
    const sCopy& copy = mCopies[band];
    switch (group) {
    case eGain: word(GainToUWORD(copy.mGain)); return;
    case eFrequency: word(copy.mFrequency); return;
    case eQ: word(copy.mQ); return;
    case eType: oneByte(copy.mType); return;
    case eBandBypass: oneByte(copy.mBandBypass); return;
    case eFrequencyRange:
        if (mFullRange)
            range(kFullRangeLowest, kFullRangeHighest);
        else
            range(GetFrequencyRangesLower(band), GetFrequencyRangesUpper(band));
        return;
    case eQRange:
        switch (copy.mType) {
        case nPEQ::PEQ_BELL:
        case nPEQ::PEQ_BELL_CONSTANT_Q:
            if (mQIndex)
                range(0, kBellIndexHighest);
            else
                range(kQRangeLowest, kQRangeHighest);
            return;
        case nPEQ::PEQ_NOTCH: range(0, kNotchWidthHighest); return;
        default:
            // Every other type the realisation knows has a quality: the range a type change
            // announces, so that a syncing client is not left without one.
            if (copy.mType < nPEQ::PEQ_NOTCH) {
                range(kQRangeLowest, kQRangeHighest);
                return;
            }
            DEBUG_ERR_TRACE("Unknown filter type!! - mSelectSwitchValues[%d] = %d", band, copy.mType);
            return;
        }
    default: break;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
