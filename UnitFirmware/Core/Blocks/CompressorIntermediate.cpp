/*
 * Mirrors the parameters of one compressor, or of a left and right pair, and translates between
 * whole key-filter records and single settings. EntrypointMessage stores single values and relays
 * them, while records are relayed whole and then taken apart by SplitBand and SplitValue, which
 * inform just the fields that differ. mCopies, indexed by parameter, is the shared state: it
 * answers new subscribers and also serves as the test for whether a key-filter value is news. That
 * test ends the round trip in which a client's setting goes to the left compressor and comes back
 * inside a record.
 */
#include "UnitFirmware/Core/Blocks/CompressorIntermediate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Blocks/ProcessingBlock.h"
#include "UnitFirmware/Core/Blocks/SideChainPEQ.h"
#include "VNNet/Core/Controls/AudioDriver.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

// Turns a parameter index into the method number used in messages and links; ParameterIndex goes
// the other way.
UWORD Method(UWORD index)
{
    return UWORD(PARAMETER_BASE + index);
}

/// The per-band fields in the order their values are compared and informed.
constexpr UWORD kBandFields[] = {1, 2, 3, 4, 5, 6};

} // namespace

// All copies start at 0 except those set below, and they are filled before the links are queued.
cCompressorIntermediate::cCompressorIntermediate(const char* name, const char* src, const char* src2)
    : cNetObject(name, kNumberOfParameters, false, false), mCopies(kNumberOfParameters, 0)
{
    mCopies[kCompressType] = COMPRESS_TYPE_MANUAL_RMS;
    mCopies[kSideChainBandPassFreq] = kInitialBandPassFrequency;
    for (UBYTE band = 0; band < kSideChainBands; ++band) {
        // A per-band setting occupies consecutive indices, one for each band, so the range start
        // plus band addresses its copy.
        mCopies[kSideChainBandFrequency + band] = kInitialBandFrequency;
        mCopies[kSideChainBandWidthIndex + band] = kInitialWidthIndex;
    }
    CreateAssignments(src, src2);
}

cCompressorIntermediate::~cCompressorIntermediate()
{
    Unregister();
}

void cCompressorIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own || !src)
        return;
    const bool stereo = src2 && *src2;
    // The compressor's own settings in link order: the model first.
    std::vector<UWORD> settings = {kCompressType, kThreshold, kKnee, kRatio, kAttack, kRelease, kMakeupGain, kEnable};
    // Relies on the indices from kAttackState to kParallel being consecutive.
    for (UWORD index = kAttackState; index <= kParallel; ++index)
        settings.push_back(index);
    // 1: the right compressor follows the intermediate.
    if (stereo)
        for (UWORD index : settings)
            QueueParameterLink(own, Method(index), src2, Method(index), false, false, remove);
    // 2: the left compressor and the intermediate follow each other; the makeup range only flows
    // from the compressor.
    for (UWORD index : settings) {
        // The links of step 1 are queued without sync. The right compressor gets its values when
        // those of the left one arrive here and EntrypointMessage passes them on.
        QueueParameterLink(src, Method(index), own, Method(index), true, true, remove);
        // kRelease stands before kMakeupGain in the list, so the range link is queued ahead of the
        // makeup gain link.
        if (index == kRelease)
            QueueParameterLink(src, Method(kMakeupGainRange), own, Method(kMakeupGainRange), true, false, remove);
    }
    // 3: the right compressor takes the left one's records, coefficients included.
    if (stereo) {
        // Second leg of the record path: step 5 brings a record from the left compressor to this
        // object, and these links carry it on to the right one.
        for (UBYTE band = 0; band < kSideChainBands; ++band)
            QueueParameterLink(own, Method(UWORD(kSideChainBandData + band)), src2,
                               Method(UWORD(kSideChainBandData + band)), false, false, remove);
        QueueParameterLink(own, Method(kSideChainSettings), src2, Method(kSideChainSettings), false, false, remove);
    }
    // 4: single key-filter settings go to the left compressor only, which computes.
    for (UWORD index : {UWORD(kSideChainBypassed), UWORD(kSideChainBandPass), UWORD(kSideChainBandPassFreq)})
        QueueParameterLink(own, Method(index), src, Method(index), false, false, remove);
    // Field 0 of a band is its record, so kBandFields starts at 1 and the links here cover just
    // the single settings.
    for (UBYTE band = 0; band < kSideChainBands; ++band)
        for (UWORD field : kBandFields)
            QueueParameterLink(own, Method(UWORD(kBandRangeStart[field] + band)), src,
                               Method(UWORD(kBandRangeStart[field] + band)), false, false, remove);
    // 5: the left compressor answers with its records.
    for (UBYTE band = 0; band < kSideChainBands; ++band)
        QueueParameterLink(src, Method(UWORD(kSideChainBandData + band)), own,
                           Method(UWORD(kSideChainBandData + band)), false, false, remove);
    // Of the record links, this one alone is queued with sync. The settings record holds the
    // header and every band, so a single one brings all key-filter copies up to date.
    QueueParameterLink(src, Method(kSideChainSettings), own, Method(kSideChainSettings), true, false, remove);
}

// Field 1 is a band's gain, which is kept decoded; other values are kept as they travel. Two wire
// codes that decode to the same gain therefore count as no change.
UWORD cCompressorIntermediate::FromWire(UWORD index, UWORD wire) const
{
    UWORD field = 0;
    UBYTE band = 0;
    if (SplitBandIndex(index, field, band) && field == 1)
        return UWORD(UWORDToGain(wire));
    return wire;
}

UWORD cCompressorIntermediate::GetCopy(UWORD method) const
{
    if (!IsParameterMethod(method) || ParameterIndex(method) >= kNumberOfParameters)
        return 0;
    const UWORD index = ParameterIndex(method);
    if (Payload(index) == eParamPayload::eRecord)
        return 0;
    UWORD field = 0;
    UBYTE band = 0;
    // The copy holds a signed gain in an unsigned word, so it is cast back before encoding: a gain
    // of -60 is stored as 65476 and the cast restores -60.
    if (SplitBandIndex(index, field, band) && field == 1)
        return GainToUWORD(SWORD(mCopies[index]));
    return mCopies[index];
}

// The copy is stored before informing because GetCopy reads it back to produce the wire form, with
// gains encoded again.
void cCompressorIntermediate::SplitValue(const cVNNetMessage& record, UWORD index, UWORD wire)
{
    const UWORD value = FromWire(index, wire);
    // Stops the echo: a setting stored by EntrypointMessage comes back in the left compressor's
    // record with the same value and is not informed a second time.
    if (mCopies[index] == value)
        return;
    mCopies[index] = value;
    InformPieceOfRecord(record, *this, mOutgoingMessage, Method(index), Payload(index), GetCopy(Method(index)));
}

// Reads nine bytes from offset: gain at 0, frequency at 2, width index at 4, then one byte each
// for type, Q type and bypass at 6, 7 and 8. The length is not tested here; EntrypointMessage does
// that first.
void cCompressorIntermediate::SplitBand(UBYTE band, const cVNNetMessage& record, UWORD offset)
{
    SplitValue(record, UWORD(kSideChainBandGain + band), record.GetDataBufferUWORD(offset));
    SplitValue(record, UWORD(kSideChainBandFrequency + band), record.GetDataBufferUWORD(offset + 2));
    SplitValue(record, UWORD(kSideChainBandWidthIndex + band), record.GetDataBufferUWORD(offset + 4));
    SplitValue(record, UWORD(kSideChainBandType + band), record.GetDataBufferUBYTE(offset + 6));
    SplitValue(record, UWORD(kSideChainBandQType + band), record.GetDataBufferUBYTE(offset + 7));
    SplitValue(record, UWORD(kSideChainBandBypass + band), UBYTEToBool(record.GetDataBufferUBYTE(offset + 8)) ? 1 : 0);
}

void cCompressorIntermediate::SetSideChainParametric(const cVNNetMessage& message)
{
    // The header has the two switches in bytes 0 and 1 and the band-pass frequency in bytes 2 and
    // 3; the band records follow back to back. Band 2, for instance, starts two record lengths
    // after the header.
    SplitValue(message, kSideChainBypassed, UBYTEToBool(message.GetDataBufferUBYTE(0)) ? 1 : 0);
    SplitValue(message, kSideChainBandPass, UBYTEToBool(message.GetDataBufferUBYTE(1)) ? 1 : 0);
    SplitValue(message, kSideChainBandPassFreq, message.GetDataBufferUWORD(2));
    for (UBYTE band = 0; band < kSideChainBands; ++band)
        SplitBand(band, message,
                  UWORD(sSideChainPEQLayout::kSettingsHeaderLength + sSideChainPEQLayout::kBandRecordLength * band));
}

void cCompressorIntermediate::SetSideChainBandData(UBYTE band, const cVNNetMessage& message)
{
    // A band beyond the range would index the copies of a neighbouring setting.
    if (band >= kSideChainBands)
        return;
    SplitBand(band, message, 0);
}

void cCompressorIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (!IsParameterMethod(method) || ParameterIndex(method) >= kNumberOfParameters) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const UWORD index = ParameterIndex(method);
    // The range is relayed but not stored, since WriteMakeupGainRange derives it from the copy of
    // the compressor model.
    if (index == kMakeupGainRange) {
        InformOtherObjects(message);
        return;
    }
    UWORD field = 0;
    UBYTE band = 0;
    const bool perBand = SplitBandIndex(index, field, band);
    // The payload kind gives the length of a single value; the two sorts of record replace it with
    // their layout lengths.
    UWORD length = ParamPayloadLength(Payload(index));
    if (index == kSideChainSettings)
        length = UWORD(sSideChainPEQLayout::kSettingsHeaderLength +
                       sSideChainPEQLayout::kBandRecordLength * kSideChainBands);
    else if (perBand && field == 0)
        length = sSideChainPEQLayout::kBandRecordLength;
    if (!ControlPayloadHasLength(message, length, NameText()))
        return;
    if (index == kSideChainSettings) {
        // The whole record goes out first, even when no single setting differs, so the right
        // compressor also receives the parts that are not copied here. The split follows and
        // informs the differences.
        InformOtherObjects(message);
        SetSideChainParametric(message);
        return;
    }
    if (perBand && field == 0) {
        InformOtherObjects(message);
        SetSideChainBandData(band, message);
        return;
    }
    const UWORD value = FromWire(index, ReadParamPayload(message, Payload(index)));
    if (index < kSideChainBypassed) {
        // The compressor's own settings are stored and always passed on.
        mCopies[index] = value;
        InformOtherObjects(message);
        return;
    }
    // Key-filter settings only go on when they change something.
    if (mCopies[index] == value)
        return;
    // Stored before the relay, so that the record the left compressor answers with already matches
    // this copy.
    mCopies[index] = value;
    InformOtherObjects(message);
}

// Writes the lowest gain at offset 0 and the highest at offset 2, both as wire codes, for the
// model last stored, then a zero byte at offset 4.
void cCompressorIntermediate::WriteMakeupGainRange(cVNNetMessage& message) const
{
    const ULONG model = mCopies[kCompressType];
    message.SetLength(kMakeupGainRangeLength);
    message.SetDataBufferUWORD(GainToUWORD(nCompressorModels::GetMinMakeupGain(model)), 0);
    message.SetDataBufferUWORD(GainToUWORD(nCompressorModels::GetMaxMakeupGain(model)), 2);
    message.SetDataBufferUBYTE(0, 4);
}

void cCompressorIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    const bool single = IsParameterMethod(sourceMethod) && ParameterIndex(sourceMethod) < kNumberOfParameters &&
                        Payload(ParameterIndex(sourceMethod)) != eParamPayload::eRecord;
    const bool range = sourceMethod == Method(kMakeupGainRange);
    // Records other than the makeup range have no copy to answer from and are left to cNetObject.
    if (!single && !range) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (range)
        WriteMakeupGainRange(mReplyMessage);
    else
        WriteParamPayload(mReplyMessage, Payload(ParameterIndex(sourceMethod)), GetCopy(sourceMethod));
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}
