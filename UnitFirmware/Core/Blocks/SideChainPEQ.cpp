/*
 * Runs an n-band key filter as a networked block, with a driver that writes its coefficients to
 * the audio processor and an intermediate that keeps wire-format copies for clients. A client's
 * single setting enters the intermediate and is forwarded to the filter, whose unit computes; the
 * band or settings record that comes back refreshes the copies and goes on to a stereo partner
 * with its coefficients. The filter object and the intermediate both derive from one layout, so an
 * index means the same parameter on either side. Both ends must be built with the same band count,
 * because indexes and record lengths follow from it.
 */
#include "UnitFirmware/Core/Blocks/SideChainPEQ.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace nSideChainPEQNames {
// The channel is padded to two digits, so 7 gives "SCF Gate, Input Channel 07". Objects are linked
// by these texts, so a change here must reach every place that spells the name.
std::string Gate(int channel)
{
    return FormatBlockName("SCF Gate, Input Channel %02d", channel);
}
std::string GateIntermediate(int channel)
{
    return FormatBlockName("SCF Gate, Input Channel %02d - Intermediate", channel);
}
} // namespace nSideChainPEQNames

// ---------------------------------------------------------------------------------------------

sSideChainPEQLayout::sSideChainPEQLayout(UBYTE bands)
    : mBandCount(bands), mStatusLayout{kStatusVersion, kStatusVersion, StatusLength(),
                                       "SideChainPEQ - Mismatch version numbers", __FILE__}
{
    // Everything starts as a record, which leaves kSettings as the one filter-wide parameter that
    // keeps that kind. With 2 bands there are 2 * 7 + 4 = 18 entries. The block base is later
    // handed a pointer into this vector, so it must not be resized once the layout is built.
    mParameterPayloads.resize(NumberOfParameters(), eParamPayload::eRecord);
    mParameterPayloads[kBypassed] = eParamPayload::eBool;
    mParameterPayloads[kBandPass] = eParamPayload::eBool;
    mParameterPayloads[kBandPassFrequency] = eParamPayload::eUWord;
    // Listed in eField order with the band record first; the position in this array is the field
    // number used below.
    const eParamPayload fieldPayloads[kNumberOfFields] = {eParamPayload::eRecord, eParamPayload::eUWord,
                                                          eParamPayload::eUWord, eParamPayload::eUWord,
                                                          eParamPayload::eUByte, eParamPayload::eUByte,
                                                          eParamPayload::eBool};
    for (UWORD field = 0; field < kNumberOfFields; ++field)
        for (UBYTE band = 0; band < bands; ++band)
            mParameterPayloads[FieldIndex(field, band)] = fieldPayloads[field];
}

// Undoes FieldIndex. Parameters are grouped by field and then by band: with 2 bands, frequency of
// band 1 is 4 + 2 * 2 + 1 = 9, and 9 splits back into (9 - 4) / 2 = field 2 and (9 - 4) % 2 = band
// 1. On false, field and band are left as the caller set them.
bool sSideChainPEQLayout::SplitIndex(UWORD index, UWORD& field, UBYTE& band) const
{
    if (index < kFirstBand || index >= NumberOfParameters() || mBandCount == 0)
        return false;
    field = UWORD((index - kFirstBand) / mBandCount);
    band = UBYTE((index - kFirstBand) % mBandCount);
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace nSideChainRecords {

// Fills 29 bytes from offset: three words, three single bytes, then five 4-byte coefficients from
// offset + 9 up to offset + 28. The message length is not set here, so the caller sets it first.
// ReadBandRecord must mirror every offset and encoding.
void WriteBandRecord(cVNNetMessage& message, UWORD offset, const sSideChainBand& band)
{
    message.SetDataBufferUWORD(GainToUWORD(band.mGain), offset);
    message.SetDataBufferUWORD(band.mFrequency, offset + 2);
    message.SetDataBufferUWORD(band.mWidthIndex, offset + 4);
    message.SetDataBufferUBYTE(UBYTE(band.mType), offset + 6);
    message.SetDataBufferUBYTE(band.mQType, offset + 7);
    message.SetDataBufferUBYTE(BoolToUBYTE(band.mBypass), offset + 8);
    for (int i = 0; i < 5; ++i)
        message.SetDataBufferULONG(band.mCoefficients[i], offset + 9 + 4 * i);
}

sSideChainBand ReadBandRecord(const cVNNetMessage& message, UWORD offset)
{
    sSideChainBand band;
    // Gain travels as a code and not as the unit's signed value, so it is converted in both
    // directions; frequency and width index are carried unchanged.
    band.mGain = UWORDToGain(message.GetDataBufferUWORD(offset));
    band.mFrequency = message.GetDataBufferUWORD(offset + 2);
    band.mWidthIndex = message.GetDataBufferUWORD(offset + 4);
    band.mType = nPEQ::eParametricEqType(message.GetDataBufferUBYTE(offset + 6));
    band.mQType = message.GetDataBufferUBYTE(offset + 7);
    band.mBypass = UBYTEToBool(message.GetDataBufferUBYTE(offset + 8));
    for (int i = 0; i < 5; ++i)
        band.mCoefficients[i] = message.GetDataBufferULONG(offset + 9 + 4 * i);
    return band;
}

// Sets the length itself, from the unit's band count. With 2 bands the record is 4 + 2 * 29 = 62
// bytes, with band 0 at offset 4 and band 1 at offset 33.
void WriteSettingsRecord(cVNNetMessage& message, const cSideChainPEQUnit& unit)
{
    using L = sSideChainPEQLayout;
    const UBYTE bands = unit.GetNumberOfBands();
    message.SetLength(UWORD(L::kSettingsHeaderLength + L::kBandRecordLength * bands));
    message.SetDataBufferUBYTE(BoolToUBYTE(unit.GetBypassed()), 0);
    message.SetDataBufferUBYTE(BoolToUBYTE(unit.GetBandPass()), 1);
    message.SetDataBufferUWORD(unit.GetBandPassFrequency(), 2);
    // Each band brings its coefficients along, which lets a receiver take over the whole filter
    // without computing it.
    for (UBYTE band = 0; band < bands; ++band)
        WriteBandRecord(message, UWORD(L::kSettingsHeaderLength + L::kBandRecordLength * band), unit.GetBand(band));
}

} // namespace nSideChainRecords

// ---------------------------------------------------------------------------------------------

cSideChainPEQNetObject::cSideChainPEQNetObject(const char* name, UBYTE bands, cSideChainDriverInterface* driver,
                                               cNonVolatileStorageManager& store, double denominatorScale,
                                               double samplePeriod, double sampleRate, ULONG coefficientScale,
                                               bool forceDefaults)
    : sSideChainPEQLayout(bands),
      cProcessingBlock(name, NumberOfParameters(), true, mParameterPayloads.data(), eAllStoreMessages,
                       &mStatusLayout, false)
{
    // Building the unit already sends bands through the driver, so the driver must be able to take
    // UpdateCoefficients before this constructor has returned.
    mUnit = std::make_unique<cSideChainPEQUnit>(bands, driver, store, denominatorScale, samplePeriod, sampleRate,
                                                coefficientScale, forceDefaults);
}

cSideChainPEQNetObject::~cSideChainPEQNetObject()
{
    // Done in the body, while mUnit and this class's overrides still exist; both are gone by the
    // time the base destructors run.
    Unregister();
}

void cSideChainPEQNetObject::ActionTick()
{
    mUnit->TypeChangeTransition();
}

void cSideChainPEQNetObject::LoadDefaults()
{
    mUnit->LoadDefaults();
    // Sent unconditionally, even if the settings already were the defaults, and as one settings
    // record in place of a message per field.
    InformObjectsOfNewSettings();
}

void cSideChainPEQNetObject::PackageSettings(cVNNetMessage& message) const
{
    nSideChainRecords::WriteSettingsRecord(message, *mUnit);
}

// Addresses the message and sends it; the payload and its length must already be in place. The
// index is relative to PARAMETER_BASE.
void cSideChainPEQNetObject::InformRecord(UWORD index, cVNNetMessage& message)
{
    // Connection and destination 0xFFFF match no subscriber, so every subscriber hears it.
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(mHandle);
    message.SetMethod(UWORD(PARAMETER_BASE + index));
    InformOtherObjects(message);
}

void cSideChainPEQNetObject::InformObjectsOfNewSettings()
{
    PackageSettings(mOutgoingMessage);
    InformRecord(kSettings, mOutgoingMessage);
}

void cSideChainPEQNetObject::BandFullDataInformObjects(UBYTE band)
{
    // Guards the unit's band access and the index: with 2 bands, FieldIndex(0, 2) would be 6,
    // which is the gain of band 0.
    if (band >= mBandCount)
        return;
    // The length comes first because WriteBandRecord does not set it, and mOutgoingMessage is
    // shared with the settings record and may still have that length.
    mOutgoingMessage.SetLength(kBandRecordLength);
    nSideChainRecords::WriteBandRecord(mOutgoingMessage, 0, mUnit->GetBand(band));
    InformRecord(FieldIndex(0, band), mOutgoingMessage);
}

// Answers a single subscriber, so the reply carries its connection, handle and chosen method,
// where InformRecord addresses everyone. It is built in mReplyMessage, which keeps
// mOutgoingMessage untouched.
void cSideChainPEQNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                             UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE + kSettings) {
        cProcessingBlock::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    PackageSettings(mReplyMessage);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// The settings record grows with the band count and a band record is 29 bytes, so both lengths
// come from the layout. Single values, gain to bypass included, take the base's answer.
UWORD cSideChainPEQNetObject::ParameterPayloadLength(UWORD index) const
{
    if (index == kSettings)
        return SettingsRecordLength();
    UWORD field = 0;
    UBYTE band = 0;
    if (SplitIndex(index, field, band) && field == 0)
        return kBandRecordLength;
    return cProcessingBlock::ParameterPayloadLength(index);
}

bool cSideChainPEQNetObject::ParameterValue(UWORD, UWORD&) const
{
    // Only the settings record is answered (UpdateNewObject).
    return false;
}

// Turns one parameter message into calls on the unit. The unit's setters report whether something
// is to be announced, and the subscribers then get a full record, since one changed setting can
// alter the coefficients too. Records that arrive whole already hold their coefficients and are
// stored without an inform from here.
bool cSideChainPEQNetObject::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    switch (index) {
    case kBypassed:
        if (mUnit->SetBypassed(ParameterPayload(message) != 0))
            InformObjectsOfNewSettings();
        return true;
    case kBandPass:
        if (mUnit->SetBandPass(ParameterPayload(message) != 0))
            InformObjectsOfNewSettings();
        return true;
    case kBandPassFrequency:
        // Stored silently while band pass is off.
        if (mUnit->SetBandPassFreq(ParameterPayload(message)))
            InformObjectsOfNewSettings();
        return true;
    case kSettings: {
        // The filter-wide values go in first, then every band with its last argument false, and
        // the driver is written once at the end by SendAllCoefsToDriver. A lone band record below
        // passes true, as no such final call follows it.
        mUnit->PartialSetParametricData(UBYTEToBool(message.GetDataBufferUBYTE(0)),
                                        UBYTEToBool(message.GetDataBufferUBYTE(1)), message.GetDataBufferUWORD(2));
        for (UBYTE band = 0; band < mBandCount; ++band) {
            const UWORD offset = UWORD(kSettingsHeaderLength + kBandRecordLength * band);
            mUnit->SetBandFullData(band, nSideChainRecords::ReadBandRecord(message, offset), false);
        }
        mUnit->SendAllCoefsToDriver();
        return true;
    }
    default:
        break;
    }
    UWORD field = 0;
    UBYTE band = 0;
    // An index that belongs to no band and matched no case above changes nothing.
    if (!SplitIndex(index, field, band))
        return true;
    if (field == 0)
        mUnit->SetBandFullData(band, nSideChainRecords::ReadBandRecord(message, 0), true);
    else
        BandFieldMessage(field, band, ParameterPayload(message));
    return true;
}

// Applies one field of one band. The value is still in wire form, so gain is decoded and type, Q
// type and bypass are narrowed to the unit's types. A changed field is answered with the complete
// band record, which is how the intermediate and its partner receive the new coefficients; an
// unchanged one is answered with nothing.
void cSideChainPEQNetObject::BandFieldMessage(UWORD field, UBYTE band, UWORD value)
{
    bool changed = false;
    switch (field) {
    case eGain:
        changed = mUnit->SetBandGain(band, UWORDToGain(value));
        break;
    case eFrequency:
        changed = mUnit->SetBandFrequency(band, value);
        break;
    case eWidthIndex:
        changed = mUnit->SetBandWidthIndex(band, value);
        break;
    case eType:
        changed = mUnit->SetBandType(band, nPEQ::eParametricEqType(value));
        break;
    case eQType:
        changed = mUnit->SetBandQType(band, UBYTE(value));
        break;
    case eBypass:
        changed = mUnit->SetBandBypass(band, value != 0);
        break;
    default:
        break;
    }
    if (changed)
        BandFullDataInformObjects(band);
}

void cSideChainPEQNetObject::WriteStatus(cVNNetMessage& reply) const
{
    // Byte 0 is not written here. The status keeps its own order, with coefficients ahead of the
    // settings and the filter-wide values last: with 2 bands, the bands start at 1 and 30, the
    // flags are at 59 and 60 and the frequency is at 61, 63 bytes in all. ApplyStatus reads the
    // same offsets.
    int offset = 1;
    for (UBYTE b = 0; b < mBandCount; ++b) {
        const sSideChainBand band = mUnit->GetBand(b);
        for (int i = 0; i < 5; ++i)
            reply.SetDataBufferULONG(band.mCoefficients[i], offset + 4 * i);
        reply.SetDataBufferSWORD(band.mGain, offset + 20); // raw 1/256 dB, unlike the band record
        reply.SetDataBufferUWORD(band.mFrequency, offset + 22);
        reply.SetDataBufferUWORD(band.mWidthIndex, offset + 24);
        reply.SetDataBufferUBYTE(UBYTE(band.mType), offset + 26);
        reply.SetDataBufferUBYTE(band.mQType, offset + 27);
        reply.SetDataBufferUBYTE(BoolToUBYTE(band.mBypass), offset + 28);
        // A band takes as many bytes here as in a band record, 20 for coefficients and 9 for
        // settings, although the order differs.
        offset += kBandRecordLength;
    }
    reply.SetDataBufferUBYTE(BoolToUBYTE(mUnit->GetBypassed()), offset);
    reply.SetDataBufferUBYTE(BoolToUBYTE(mUnit->GetBandPass()), offset + 1);
    reply.SetDataBufferUWORD(mUnit->GetBandPassFrequency(), offset + 2);
}

// Restores the unit from a status written by WriteStatus. Coefficients are taken from the status
// and not recomputed, and the driver and subscribers hear of it once, after all values are in.
void cSideChainPEQNetObject::ApplyStatus(const cVNNetMessage& status)
{
    bool changed = false;
    int offset = 1;
    for (UBYTE b = 0; b < mBandCount; ++b) {
        sSideChainBand band;
        for (int i = 0; i < 5; ++i)
            band.mCoefficients[i] = status.GetDataBufferULONG(offset + 4 * i);
        band.mGain = status.GetDataBufferSWORD(offset + 20);
        band.mFrequency = status.GetDataBufferUWORD(offset + 22);
        band.mWidthIndex = status.GetDataBufferUWORD(offset + 24);
        band.mType = nPEQ::eParametricEqType(status.GetDataBufferUBYTE(offset + 26));
        band.mQType = status.GetDataBufferUBYTE(offset + 27);
        band.mBypass = UBYTEToBool(status.GetDataBufferUBYTE(offset + 28));
        // The update is called for each band, whatever earlier bands returned; folding it into a
        // short-circuit such as changed || ... would skip the bands after the first difference.
        if (mUnit->UpdateBandFullData(b, band))
            changed = true;
        offset += kBandRecordLength;
    }
    if (mUnit->PartialSetParametricData(UBYTEToBool(status.GetDataBufferUBYTE(offset)),
                                        UBYTEToBool(status.GetDataBufferUBYTE(offset + 1)),
                                        status.GetDataBufferUWORD(offset + 2)))
        changed = true;
    // A status equal to the current state causes no processor writes and no messages.
    if (!changed)
        return;
    mUnit->SendAllCoefsToDriver();
    InformObjectsOfNewSettings();
}

// ---------------------------------------------------------------------------------------------

cSideChainPEQDriver::cSideChainPEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& store,
                                         double denominatorScale, double samplePeriod, double sampleRate,
                                         ULONG coefficientScale, UWORD base, cFPGAAudioProc* processor,
                                         bool forceDefaults)
    : mBase(base), mProcessor(processor)
{
    // Made last: the filter sends its bands through this driver while it is built.
    mNetObject = new cSideChainPEQNetObject(name, bands, this, store, denominatorScale, samplePeriod, sampleRate,
                                            coefficientScale, forceDefaults);
    // The base's pointer and mNetObject refer to the same object. During the construction above
    // mNetObject is still null, so UpdateCoefficients must not use it.
    mAudioObject = mNetObject;
}

cSideChainPEQDriver::~cSideChainPEQDriver()
{
    // Destroyed here, while this class still is a complete driver, because the filter object's
    // unit holds a pointer to it. mNetObject is only a second pointer to that object and is
    // cleared afterwards.
    DestroyAudioObject();
    mNetObject = nullptr;
}

// Writes one band as five consecutive words: with a base of 100, band 1 starts at 105. The
// arguments arrive as b0, b1, b2, -a1, -a2, so both groups are reversed for the processor. Sending
// them in one call keeps a band's words together.
void cSideChainPEQDriver::UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4)
{
    if (!mProcessor)
        return;
    // The processor takes b2, b1, b0, -a2, -a1.
    mProcessor->WriteOneBiquad(UWORD(mBase + 5 * band), c2, c1, c0, c4, c3);
}

void cSideChainPEQDriver::SetRecallFilter(bool filtered)
{
    mNetObject->SetRecallFilter(filtered);
}

void cSideChainPEQDriver::Reset()
{
    mNetObject->Reset();
}

// ---------------------------------------------------------------------------------------------

cSideChainPEQIntermediate::cSideChainPEQIntermediate(const char* name, const char* src, const char* src2,
                                                     UBYTE bands)
    : sSideChainPEQLayout(bands), cNetObject(name, NumberOfParameters(), false, false),
      mCopies(NumberOfParameters(), 0)
{
    // The copies are compared with incoming wire values, so they start in wire form too: a gain of
    // 0 is stored as its code, not as 0. Flags, types and Q types start at 0, and the record slots
    // stay 0 because records are never stored whole.
    mCopies[kBandPassFrequency] = cSideChainPEQUnit::kDefaultBandPassFrequency;
    for (UBYTE band = 0; band < bands; ++band) {
        mCopies[FieldIndex(eGain, band)] = GainToUWORD(0);
        mCopies[FieldIndex(eFrequency, band)] = kInitialFrequency;
        mCopies[FieldIndex(eWidthIndex, band)] = cSideChainPEQUnit::kDefaultWidthIndex;
    }
    // Queued last, so the copies hold their starting values before links are asked for.
    CreateAssignments(src, src2);
}

cSideChainPEQIntermediate::~cSideChainPEQIntermediate()
{
    Unregister();
}

// Builds the same list for adding and removing, so a removal needs the same src and src2 as the
// call that made the links. With 2 bands and a partner there are 21: 3 records to the partner, 3 +
// 12 single settings to the filter and 3 records back. Without its own name or src nothing is
// queued.
void cSideChainPEQIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own || !src)
        return;
    auto method = [](UWORD index) { return UWORD(PARAMETER_BASE + index); };
    // A stereo partner takes the finished records, coefficients included.
    if (src2 && *src2) {
        for (UBYTE band = 0; band < mBandCount; ++band)
            QueueParameterLink(own, method(FieldIndex(0, band)), src2, method(FieldIndex(0, band)), false, false,
                               remove);
        QueueParameterLink(own, method(kSettings), src2, method(kSettings), false, false, remove);
    }
    // Single settings go to the filter, which computes.
    for (UWORD index : {UWORD(kBypassed), UWORD(kBandPass), UWORD(kBandPassFrequency)})
        QueueParameterLink(own, method(index), src, method(index), false, false, remove);
    // Starts at eGain to leave out field 0: band records come from the filter and are not sent to
    // it from here.
    for (UBYTE band = 0; band < mBandCount; ++band)
        for (UWORD field = eGain; field <= eBypass; ++field)
            QueueParameterLink(own, method(FieldIndex(field, band)), src, method(FieldIndex(field, band)), false,
                               false, remove);
    // The filter answers with its records.
    for (UBYTE band = 0; band < mBandCount; ++band)
        QueueParameterLink(src, method(FieldIndex(0, band)), own, method(FieldIndex(0, band)), false, false, remove);
    QueueParameterLink(src, method(kSettings), own, method(kSettings), true, false, remove);
}

// Takes the full method number, PARAMETER_BASE included. The range is checked before the tables
// are indexed.
UWORD cSideChainPEQIntermediate::GetCopy(UWORD method) const
{
    if (!IsParameterMethod(method) || ParameterIndex(method) >= NumberOfParameters())
        return 0;
    const UWORD index = ParameterIndex(method);
    return mParameterPayloads[index] == eParamPayload::eRecord ? 0 : mCopies[index];
}

// The copy is updated before the inform. A null record means the value came as its own message,
// which EntrypointMessage has already passed on, so informing it again would send it twice.
bool cSideChainPEQIntermediate::StoreCopy(UWORD index, UWORD value, const cVNNetMessage* record)
{
    if (mCopies[index] == value)
        return false;
    mCopies[index] = value;
    if (record)
        InformPieceOfRecord(*record, *this, mOutgoingMessage, UWORD(PARAMETER_BASE + index),
                            mParameterPayloads[index], value);
    return true;
}

// Splits a band record into its six settings and informs just those that differ. If a client sets
// a frequency to 500 and the copy is 500, a record carrying 500 sends nothing for it, while one
// carrying another value corrects the clients. The coefficients from offset + 9 on are not kept.
void cSideChainPEQIntermediate::CompareBand(UBYTE band, const cVNNetMessage& record, UWORD offset)
{
    // The record's fields in their wire encodings, in the order of the single parameters.
    StoreCopy(FieldIndex(eGain, band), record.GetDataBufferUWORD(offset), &record);
    StoreCopy(FieldIndex(eFrequency, band), record.GetDataBufferUWORD(offset + 2), &record);
    StoreCopy(FieldIndex(eWidthIndex, band), record.GetDataBufferUWORD(offset + 4), &record);
    StoreCopy(FieldIndex(eType, band), record.GetDataBufferUBYTE(offset + 6), &record);
    StoreCopy(FieldIndex(eQType, band), record.GetDataBufferUBYTE(offset + 7), &record);
    StoreCopy(FieldIndex(eBypass, band), UBYTEToBool(record.GetDataBufferUBYTE(offset + 8)) ? 1 : 0, &record);
}

// Checks the length, forwards the message as it came, then updates the copies. Forwarding the
// original is what carries coefficients to the partner, as the copies have none.
void cSideChainPEQIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (!IsParameterMethod(method) || ParameterIndex(method) >= NumberOfParameters()) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const UWORD index = ParameterIndex(method);
    UWORD field = 0;
    UBYTE band = 0;
    const bool perBand = SplitIndex(index, field, band);
    UWORD length = ParamPayloadLength(mParameterPayloads[index]);
    if (index == kSettings)
        length = SettingsRecordLength();
    else if (perBand && field == 0)
        length = kBandRecordLength;
    // Every fixed offset read below relies on this check; a payload of the wrong length is dropped
    // before it is forwarded or stored.
    if (!ControlPayloadHasLength(message, length, NameText()))
        return;
    InformOtherObjects(message);
    if (index == kSettings) {
        // Flags are reduced to 0 or 1 before the comparison, so that they match the form in which
        // copies are held.
        StoreCopy(kBypassed, UBYTEToBool(message.GetDataBufferUBYTE(0)) ? 1 : 0, &message);
        StoreCopy(kBandPass, UBYTEToBool(message.GetDataBufferUBYTE(1)) ? 1 : 0, &message);
        StoreCopy(kBandPassFrequency, message.GetDataBufferUWORD(2), &message);
        for (UBYTE b = 0; b < mBandCount; ++b)
            CompareBand(b, message, UWORD(kSettingsHeaderLength + kBandRecordLength * b));
        return;
    }
    if (perBand && field == 0) {
        CompareBand(band, message, 0);
        return;
    }
    StoreCopy(index, ReadParamPayload(message, mParameterPayloads[index]), nullptr);
}

// Answers a new subscriber to a single setting straight from the copy, without asking the filter.
// Records are left to the base, because they need coefficients that are not held here.
void cSideChainPEQIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    if (!IsParameterMethod(sourceMethod) || ParameterIndex(sourceMethod) >= NumberOfParameters() ||
        mParameterPayloads[ParameterIndex(sourceMethod)] == eParamPayload::eRecord) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const UWORD index = ParameterIndex(sourceMethod);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    WriteParamPayload(mReplyMessage, mParameterPayloads[index], mCopies[index]);
    SyscallSendMessage(mReplyMessage);
}
