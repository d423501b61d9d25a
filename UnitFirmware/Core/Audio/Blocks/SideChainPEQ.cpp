/*
 * Runs a side-chain key filter as a network object and mirrors its settings in an intermediate. A
 * single setting goes from the intermediate to cSideChainPEQNetObject, whose mUnit stores it; if
 * that reports a change, a band record or the settings record, coefficients included, goes to
 * every subscriber. The intermediate passes such records on to a stereo partner and splits them
 * into its single settings. mUnit hands its coefficients to cSideChainPEQDriver, which writes them
 * to the processor. sSideChainPEQLayout gives both sides one numbering of parameters, and the
 * record functions and SplitBand depend on one byte layout.
 */
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace nSideChainPEQNames {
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
    : mBandCount(bands)
    , mStatusLayout{kStatusVersion, kStatusVersion, StatusLength(), "SideChainPEQ - Mismatch version numbers", __FILE__}
{
    // cProcessingBlock is given a pointer to this table's data, so the table gets its full size
    // here and must not be resized afterwards. The settings record keeps the starting kind.
    mParameterPayloads.resize(NumberOfParameters(), eParamPayload::eRecord);
    mParameterPayloads[kBypassed] = eParamPayload::eBool;
    mParameterPayloads[kBandPass] = eParamPayload::eBool;
    mParameterPayloads[kBandPassFrequency] = eParamPayload::eUWord;
    // Indexed by field number, with the band record as field 0, so the order must match the field
    // enumeration. Gain travels as a raw word here because BandFieldMessage decodes the gain code
    // itself.
    const eParamPayload fieldPayloads[kNumberOfFields] = {
        eParamPayload::eRecord, eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eUWord,
        eParamPayload::eUByte,  eParamPayload::eUByte, eParamPayload::eBool};
    for (UWORD field = 0; field < kNumberOfFields; ++field)
        for (UBYTE band = 0; band < bands; ++band)
            mParameterPayloads[FieldIndex(field, band)] = fieldPayloads[field];
}

// Parameters lie field by field, with one entry per band in each. With 4 bands, kFirstBand + 6
// splits into 6 / 4 = field 1 and 6 % 4 = band 2. A layout without bands is refused before the
// division, and field and band are then left unchanged.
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

// The caller sets the message length, as the record may be one of several in a message. The
// settings take bytes 0 to 8 and the five coefficients bytes 9 to 28. ReadBandRecord and the
// offsets in SplitBand must change together with this.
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

// Byte 0 is the bypass, byte 1 the band-pass switch and bytes 2 and 3 its frequency; the band
// records follow in band order. The length is set first because the message object is reused for
// shorter records.
void WriteSettingsRecord(cVNNetMessage& message, const cSideChainPEQUnit& unit)
{
    using L = sSideChainPEQLayout;
    const UBYTE bands = unit.GetNumberOfBands();
    message.SetLength(UWORD(L::kSettingsHeaderLength + L::kBandRecordLength * bands));
    message.SetDataBufferUBYTE(BoolToUBYTE(unit.GetBypassed()), 0);
    message.SetDataBufferUBYTE(BoolToUBYTE(unit.GetBandPass()), 1);
    message.SetDataBufferUWORD(unit.GetBandPassFrequency(), 2);
    for (UBYTE band = 0; band < bands; ++band)
        WriteBandRecord(message, UWORD(L::kSettingsHeaderLength + L::kBandRecordLength * band), unit.GetBand(band));
}

} // namespace nSideChainRecords

// ---------------------------------------------------------------------------------------------

cSideChainPEQNetObject::cSideChainPEQNetObject(const char* name, UBYTE bands, cSideChainDriverInterface* driver,
                                               cNonVolatileStorageManager& store, double denominatorScale,
                                               double samplePeriod, double sampleRate, ULONG coefficientScale,
                                               bool forceDefaults)
    : sSideChainPEQLayout(bands)
    , cProcessingBlock(name, NumberOfParameters(), true, mParameterPayloads.data(), eAllStoreMessages, &mStatusLayout,
                       false)
{
    mUnit = std::make_unique<cSideChainPEQUnit>(bands, driver, store, denominatorScale, samplePeriod, sampleRate,
                                                coefficientScale, forceDefaults);
    // Ticks only drive a band-pass transition: asked for while one runs.
    SetTicksOnRequest();
}

// A parameter message or a status set can leave a band-pass transition running, so the tick is
// asked for once here, after the base call, rather than in each handler.
void cSideChainPEQNetObject::EntrypointMessage(cVNNetMessage& message)
{
    cProcessingBlock::EntrypointMessage(message);
    if (mUnit->IsTransitionRunning())
        RequestOwnTick();
}

// Unregisters while mUnit still exists, as EntrypointMessage and ActionTick use it without a
// check.
cSideChainPEQNetObject::~cSideChainPEQNetObject()
{
    Unregister();
}

// Each tick advances the transition and asks for the next one; without that request the transition
// would stop halfway, and once it has ended no further tick is asked for.
void cSideChainPEQNetObject::ActionTick()
{
    mUnit->TypeChangeTransition();
    if (mUnit->IsTransitionRunning())
        RequestOwnTick();
}

void cSideChainPEQNetObject::LoadDefaults()
{
    mUnit->LoadDefaults();
    // Needed besides the request in EntrypointMessage because Reset also calls this, without a
    // message.
    if (mUnit->IsTransitionRunning())
        RequestOwnTick();
    InformObjectsOfNewSettings();
}

void cSideChainPEQNetObject::PackageSettings(cVNNetMessage& message) const
{
    nSideChainRecords::WriteSettingsRecord(message, *mUnit);
}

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
    if (band >= mBandCount)
        return;
    mOutgoingMessage.SetLength(kBandRecordLength);
    nSideChainRecords::WriteBandRecord(mOutgoingMessage, 0, mUnit->GetBand(band));
    InformRecord(FieldIndex(0, band), mOutgoingMessage);
}

// The settings record carries the whole state in one reply. Band records and single settings go to
// the base class, which gets no value for them because ParameterValue returns false.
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

// Record kinds have length 0 in the base class, so without this override a short record would pass
// the length check and be read beyond its end.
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

bool cSideChainPEQNetObject::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    switch (index) {
    case kBypassed:
        // The record goes out from inside this call, before EntrypointMessage forwards the single
        // setting. Unlike that forward it also reaches the sender, and so brings it the new
        // coefficients.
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
    // The bands are all stored before the coefficients go to the driver in one call, whereas a
    // lone band record below is stored with true as the last argument. No new record is informed,
    // since returning true passes this one on.
    case kSettings: {
        mUnit->PartialSetParametricData(UBYTEToBool(message.GetDataBufferUBYTE(0)),
                                        UBYTEToBool(message.GetDataBufferUBYTE(1)), message.GetDataBufferUWORD(2));
        for (UBYTE band = 0; band < mBandCount; ++band) {
            const UWORD offset = UWORD(kSettingsHeaderLength + kBandRecordLength * band);
            mUnit->SetBandFullData(band, nSideChainRecords::ReadBandRecord(message, offset), false);
        }
        mUnit->SendAllCoefsToDriver();
        return true;
    }
    default: break;
    }
    UWORD field = 0;
    UBYTE band = 0;
    if (!SplitIndex(index, field, band))
        return true;
    if (field == 0)
        mUnit->SetBandFullData(band, nSideChainRecords::ReadBandRecord(message, 0), true);
    else
        BandFieldMessage(field, band, ParameterPayload(message));
    return true;
}

void cSideChainPEQNetObject::BandFieldMessage(UWORD field, UBYTE band, UWORD value)
{
    bool changed = false;
    switch (field) {
    // The code is turned into a gain in 1/256 dB, so 6 dB reaches mUnit as 1536.
    case eGain: changed = mUnit->SetBandGain(band, UWORDToGain(value)); break;
    case eFrequency: changed = mUnit->SetBandFrequency(band, value); break;
    case eWidthIndex: changed = mUnit->SetBandWidthIndex(band, value); break;
    case eType: changed = mUnit->SetBandType(band, nPEQ::eParametricEqType(value)); break;
    case eQType: changed = mUnit->SetBandQType(band, UBYTE(value)); break;
    case eBypass: changed = mUnit->SetBandBypass(band, value != 0); break;
    default: break;
    }
    if (changed)
        BandFullDataInformObjects(band);
}

// The coefficients come first in each band here and the filter-wide settings come last, the
// reverse of the settings record. The bands start at offset 1, after the version byte; at 29 bytes
// a band, band 2 starts at 1 + 2 x 29 = 59. ApplyStatus reads the same offsets, so both have to
// change together.
void cSideChainPEQNetObject::WriteStatus(cVNNetMessage& reply) const
{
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
        offset += kBandRecordLength;
    }
    reply.SetDataBufferUBYTE(BoolToUBYTE(mUnit->GetBypassed()), offset);
    reply.SetDataBufferUBYTE(BoolToUBYTE(mUnit->GetBandPass()), offset + 1);
    reply.SetDataBufferUWORD(mUnit->GetBandPassFrequency(), offset + 2);
}

// Each band is handed to mUnit even after an earlier one has changed, because changed is only set
// and does not end the loop. When mUnit reports no change at all, nothing goes to the driver or
// the subscribers.
void cSideChainPEQNetObject::ApplyStatus(const cVNNetMessage& status)
{
    bool changed = false;
    int offset = 1;
    for (UBYTE b = 0; b < mBandCount; ++b) {
        sSideChainBand band;
        for (int i = 0; i < 5; ++i)
            band.mCoefficients[i] = status.GetDataBufferULONG(offset + 4 * i);
        // Signed, to match WriteStatus: -3 dB is stored as -768.
        band.mGain = status.GetDataBufferSWORD(offset + 20);
        band.mFrequency = status.GetDataBufferUWORD(offset + 22);
        band.mWidthIndex = status.GetDataBufferUWORD(offset + 24);
        band.mType = nPEQ::eParametricEqType(status.GetDataBufferUBYTE(offset + 26));
        band.mQType = status.GetDataBufferUBYTE(offset + 27);
        band.mBypass = UBYTEToBool(status.GetDataBufferUBYTE(offset + 28));
        if (mUnit->UpdateBandFullData(b, band))
            changed = true;
        offset += kBandRecordLength;
    }
    if (mUnit->PartialSetParametricData(UBYTEToBool(status.GetDataBufferUBYTE(offset)),
                                        UBYTEToBool(status.GetDataBufferUBYTE(offset + 1)),
                                        status.GetDataBufferUWORD(offset + 2)))
        changed = true;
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
    : mBase(base)
    , mProcessor(processor)
{
    // Made last: the filter sends its bands through this driver while it is built.
    MakeBlock(name, bands, this, store, denominatorScale, samplePeriod, sampleRate, coefficientScale, forceDefaults);
}

// Each band takes five positions: with a base of 100, band 3 is written from 115 on. Without a
// processor the coefficients are dropped here, and the filter still keeps its settings and answers
// messages.
void cSideChainPEQDriver::UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4)
{
    if (!mProcessor)
        return;
    // The processor takes b2, b1, b0, -a2, -a1.
    mProcessor->WriteOneBiquad(UWORD(mBase + 5 * band), c2, c1, c0, c4, c3);
}

// ---------------------------------------------------------------------------------------------

namespace {

/// parameters with a key filter's single settings added from first on, at their initial values.
std::vector<sIntermediateParameter> WithKeyFilter(std::vector<sIntermediateParameter> parameters, UWORD first,
                                                  UBYTE bands, eParamPayload gainKind, bool onlyChanges)
{
    using L = sSideChainPEQLayout;
    using K = cKeyFilterIntermediate;
    // A layout of its own, because this runs while the base class of cKeyFilterIntermediate is
    // being constructed, before mLayout exists.
    const L layout(bands);
    // first shifts the filter's numbers behind parameters the intermediate already has. The
    // records are not added to the list; OtherMessage handles them.
    auto add = [&](UWORD index, eParamPayload kind, UWORD initial) {
        parameters.push_back({UWORD(PARAMETER_BASE + first + index), kind, initial, onlyChanges});
    };
    add(L::kBypassed, eParamPayload::eBool, 0);
    add(L::kBandPass, eParamPayload::eBool, 0);
    add(L::kBandPassFrequency, eParamPayload::eUWord, K::kInitialBandPassFrequency);
    for (UBYTE band = 0; band < bands; ++band) {
        // The gain starts as the code of 0 dB, not as code 0, which stands for off.
        add(layout.FieldIndex(L::eGain, band), gainKind, GainToUWORD(0));
        add(layout.FieldIndex(L::eFrequency, band), eParamPayload::eUWord, K::kInitialBandFrequency);
        add(layout.FieldIndex(L::eWidthIndex, band), eParamPayload::eUWord, K::kInitialWidthIndex);
        add(layout.FieldIndex(L::eType, band), eParamPayload::eUByte, 0);
        add(layout.FieldIndex(L::eQType, band), eParamPayload::eUByte, 0);
        add(layout.FieldIndex(L::eBypass, band), eParamPayload::eBool, 0);
    }
    return parameters;
}

} // namespace

cKeyFilterIntermediate::cKeyFilterIntermediate(const char* name, UWORD numberOfParameters,
                                               std::vector<sIntermediateParameter> parameters, UWORD first, UBYTE bands,
                                               eParamPayload gainKind, bool onlyChanges)
    : cBlockIntermediate(name, numberOfParameters,
                         WithKeyFilter(std::move(parameters), first, bands, gainKind, onlyChanges))
    , mLayout(bands)
    , mFirst(first)
{
}

// Queues the whole set of links or its removal; a removal needs the names used for the setup. Both
// ends use the same method number, so src and src2 must have the filter at the same first index as
// the intermediate.
void cKeyFilterIntermediate::QueueKeyFilterLinks(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own || !src)
        return;
    using L = sSideChainPEQLayout;
    const UBYTE bands = mLayout.mBandCount;
    // One way, under the same number on both sides.
    auto link = [&](const char* from, UWORD index, const char* to, bool sync) {
        // sync is true for one link below, the filter's settings record. The links towards the
        // filter go without it, so the initial values here are not pushed onto the filter, and the
        // band records need none because the settings record contains them.
        QueueParameterLink(from, FilterMethod(index), to, FilterMethod(index), sync, false, remove);
    };
    // A stereo partner takes the finished records, coefficients included.
    if (src2 && *src2) {
        for (UBYTE band = 0; band < bands; ++band)
            link(own, mLayout.FieldIndex(0, band), src2, false);
        link(own, L::kSettings, src2, false);
    }
    // Single settings go to the filter, which computes.
    for (UWORD index : {UWORD(L::kBypassed), UWORD(L::kBandPass), UWORD(L::kBandPassFrequency)})
        link(own, index, src, false);
    for (UBYTE band = 0; band < bands; ++band)
        for (UWORD field = L::eGain; field <= L::eBypass; ++field)
            link(own, mLayout.FieldIndex(field, band), src, false);
    // The filter answers with its records; its settings record syncs the copies.
    for (UBYTE band = 0; band < bands; ++band)
        link(src, mLayout.FieldIndex(0, band), own, false);
    link(src, L::kSettings, own, true);
}

// Handles the records, which are not in the parameter list. Methods below mFirst must be turned
// away before the subtraction, where a lower index would wrap to a large one. A record that is too
// short still returns true: it counts as handled, but is neither forwarded nor split.
bool cKeyFilterIntermediate::OtherMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (!IsParameterMethod(method) || ParameterIndex(method) < mFirst)
        return false;
    const UWORD index = UWORD(ParameterIndex(method) - mFirst);
    UWORD field = 0;
    UBYTE band = 0;
    if (index == sSideChainPEQLayout::kSettings) {
        if (HasLength(message, mLayout.SettingsRecordLength())) {
            InformOtherObjects(message);
            SetSideChainParametric(message);
        }
        return true;
    }
    if (mLayout.SplitIndex(index, field, band) && field == 0) {
        if (HasLength(message, sSideChainPEQLayout::kBandRecordLength)) {
            InformOtherObjects(message);
            SetSideChainBandData(band, message);
        }
        return true;
    }
    return false;
}

void cKeyFilterIntermediate::SetSideChainParametric(const cVNNetMessage& record)
{
    using L = sSideChainPEQLayout;
    TakeFromRecord(record, FilterMethod(L::kBypassed), 0);
    TakeFromRecord(record, FilterMethod(L::kBandPass), 1);
    TakeFromRecord(record, FilterMethod(L::kBandPassFrequency), 2);
    for (UBYTE band = 0; band < mLayout.mBandCount; ++band)
        SplitBand(band, record, UWORD(L::kSettingsHeaderLength + L::kBandRecordLength * band));
}

void cKeyFilterIntermediate::SetSideChainBandData(UBYTE band, const cVNNetMessage& record)
{
    if (band < mLayout.mBandCount)
        SplitBand(band, record, 0);
}

void cKeyFilterIntermediate::SplitBand(UBYTE band, const cVNNetMessage& record, UWORD offset)
{
    using L = sSideChainPEQLayout;
    // The band record's fields, in the order of the single parameters.
    const UWORD fieldOffsets[] = {0, 2, 4, 6, 7, 8};
    // The table is indexed from eGain, so the fields must stay consecutive up to eBypass. For
    // eType the index is 3 and the offset 6; in a settings record with a 4-byte header and 29-byte
    // bands, the type of band 1 is then at 4 + 29 + 6 = 39. The coefficients are left out, as
    // there are no single parameters for them.
    for (UWORD field = L::eGain; field <= L::eBypass; ++field)
        TakeFromRecord(record, FilterMethod(mLayout.FieldIndex(field, band)),
                       UWORD(offset + fieldOffsets[field - L::eGain]));
}

// ---------------------------------------------------------------------------------------------

cSideChainPEQIntermediate::cSideChainPEQIntermediate(const char* name, const char* src, const char* src2, UBYTE bands)
    : cKeyFilterIntermediate(name, sSideChainPEQLayout(bands).NumberOfParameters(), {}, 0, bands, eParamPayload::eUWord,
                             false)
{
    // The filter is all this intermediate holds, so its numbers start at 0 and match those of the
    // filter object, as the links require.
    CreateAssignments(src, src2);
}

void cSideChainPEQIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    QueueKeyFilterLinks(src, src2, remove);
}
