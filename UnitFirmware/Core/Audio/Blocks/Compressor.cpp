/*
 * Keeps one compressor's settings in stored cells, turns them into processor words and reports
 * changes to subscribers. A single setting ends up in ParameterMessage, a whole status in
 * SetStatus and ApplyStatus; both set the cells first, because the Send methods read them back to
 * work out the words. The driver maps each word to its address and drops it when there is no
 * processor or address list. The key filter is held by mSideChain, which is given the same driver.
 * mSideChainOff is cached from the model, so code that sets mCompressType has to set it too.
 */
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <array>
#include <cstring>

namespace {

using L = sCompressorLayout;
namespace W = nCompressorWords;

const eParamPayload* Payloads()
{
    // Built on the first call and kept for the life of the program, so the pointer handed to the
    // base class stays valid and does not depend on the order in which static objects are
    // initialised.
    static const std::array<eParamPayload, L::kNumberOfParameters> payloads = [] {
        std::array<eParamPayload, L::kNumberOfParameters> kinds{};
        for (UWORD index = 0; index < L::kNumberOfParameters; ++index)
            kinds[index] = L::Payload(index);
        return kinds;
    }();
    return payloads.data();
}

const sBlockStatusLayout kCompressorStatus = {cCompressor::kStatusVersion, cCompressor::kStatusVersion,
                                              cCompressor::kStatusLength, "Mismatched version numbers", __FILE__};

/// Bit m set: model m keeps the parameter.
constexpr unsigned kAllModels = 0x3FF;
// Returns one bit per model, bit 0 for model 0. For example 0x29F is bits 0 to 4, 7 and 9, so
// models 5, 6 and 8 do not keep a makeup gain. The shared settings are listed singly in the
// switch, a model's own settings are matched by index range, and whatever is left belongs to all
// ten models.
unsigned KeptFor(UWORD index)
{
    switch (index) {
    case L::kThreshold: return 0x23F; // 0 to 5, 9
    case L::kKnee: return 0x20B;      // 0, 1, 3, 9
    case L::kRatio: return 0x21F;     // 0 to 4, 9
    case L::kAttack:
    case L::kRelease: return 0x223;    // 0, 1, 5, 9
    case L::kMakeupGain: return 0x29F; // 0 to 4, 7, 9
    case L::kCompressType: return 0x003;
    default: break;
    }
    // The range tests here and below rely on the order of the indices in sCompressorLayout: a new
    // index placed inside a range is taken as that model's setting.
    if (index >= L::kAttackState && index <= L::kTransientState)
        return 1u << COMPRESS_TYPE_MODEL_2;
    if (index == L::kDepth || index == L::kHold)
        return 1u << COMPRESS_TYPE_MODEL_5;
    if (index >= L::kAmp76RatioState && index <= L::kOutGain)
        return 1u << COMPRESS_TYPE_AMP76;
    if (index >= L::kMightyDetector && index <= L::kMightyRelease)
        return 1u << COMPRESS_TYPE_MIGHTY;
    if (index >= L::kLevelAmpR37 && index <= L::kLevelAmpGain)
        return 1u << COMPRESS_TYPE_LEVELAMP;
    if (index >= L::kSSLBusFeedbackThreshold && index <= L::kSSLBusRatio)
        return 1u << COMPRESS_TYPE_SSLBUS;
    return kAllModels;
}

/// The model settings' defaults as stored (gains in 1/256 dB).
UWORD ModelSettingDefault(UWORD index)
{
    // Some of these codes exceed 32767. They are cast to SWORD for storing and back to UWORD for
    // reading, which keeps the bits: 47661 is held as -17875 and comes back as 47661.
    switch (index) {
    case L::kHold: return 31374;
    case L::kAmp76Attack: return 47661;
    case L::kAmp76Release: return 33951;
    case L::kMightyRelease: return 27996;
    default: return 0;
    }
}

// The key filter is out of use while this model is set: its messages, status part, defaults and
// informs are skipped.
constexpr UWORD kSideChainOffForModel = COMPRESS_TYPE_LEVELAMP;

} // namespace

namespace nCompressorNames {
std::string Input(int channel)
{
    return FormatBlockName("Compressor Input Channel %02d", channel);
}
std::string Mix(const char* mixName)
{
    // A null mix name gives "Compressor, " with nothing after it, since building a std::string
    // from null is not allowed.
    return std::string("Compressor, ") + (mixName ? mixName : "");
}
std::string InputIntermediate(int channel)
{
    return FormatBlockName("Compressor Input Channel %02d - Intermediate", channel);
}
std::string ZoneIntermediate(int zone)
{
    return FormatBlockName("Compressor, Zone Channel %02d - Intermediate", zone);
}
} // namespace nCompressorNames

// Threshold in 1/256 dB, times as codes: attack 0.856 ms (peak) or 4.60 ms (RMS), release 184.4 ms, 3 : 1.
const cCompressor::sDefaults cCompressor::kManualPeakDefaults = {-1536, 17471, 31374, 20};
// -1536 / 256 is a threshold of -6 dB. The two sets differ in the attack code alone; ratio index
// 20 is the 3 : 1 entry.
const cCompressor::sDefaults cCompressor::kManualRMSDefaults = {-1536, 21823, 31374, 20};

// ---------------------------------------------------------------------------------------------

cCompressor::cCompressor(const char* name, cCompressorDriver* driver, cNonVolatileStorageManager& store, bool reset)
    : cProcessingBlock(name, kNumberOfParameters, true, Payloads(), eAllStoreMessages, &kCompressorStatus, false)
    , mDriver(driver)
    , mSideChain(std::make_unique<cSideChainPEQUnit>(kSideChainBands, static_cast<cSideChainDriverInterface*>(driver),
                                                     store, 1.0, 1.0 / 96000.0, 96000.0, ULONG(0x10000000), reset))
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // Ticks only drive the side chain's band-pass transition: asked for while one runs.
    SetTicksOnRequest();
    // The order and widths of the cells are the stored format.
    mEnable = mRecord.Allocate<UBYTE>();
    mThreshold = mRecord.Allocate<SWORD>();
    mRelease = mRecord.Allocate<UWORD>();
    mAttack = mRecord.Allocate<UWORD>();
    mRatio = mRecord.Allocate<UWORD>();
    mMakeupGain = mRecord.Allocate<SWORD>();
    mKnee = mRecord.Allocate<UBYTE>();
    // Four bytes wide although messages and the status carry the model in less, so a stored value
    // can lie past the last model; the constructor tests for that further down.
    mCompressType = mRecord.Allocate<ULONG>();
    mWetGain = mRecord.Allocate<SWORD>();
    mDryGain = mRecord.Allocate<SWORD>();
    mParallel = mRecord.Allocate<UBYTE>();
    for (UWORD i = 0; i < kNumberOfModelSettings; ++i) {
        const UBYTE width = UBYTE(ParamPayloadLength(Payload(UWORD(kFirstModelSetting + i))));
        // The cell is as wide as the setting's payload, one or two bytes. These cells are kept as
        // an address and a width instead of typed members, so one loop can serve settings of
        // different kinds.
        mModelCells[i].mWidth = width;
        mModelCells[i].mAddress = mRecord.AllocateBytes(width);
    }
    // Taken from the stored model for the case that the record is kept; both default paths below
    // overwrite it.
    mSideChainOff = GetCompressType() == kSideChainOffForModel;
    // Close stands first in the condition so that it also runs when reset is set; the other way
    // round, reset would skip it.
    if (!mRecord.Close() || reset) {
        mCompressType.Set(COMPRESS_TYPE_MANUAL_RMS);
        mSideChainOff = false;
        LoadDefaultsByCurrentType();
        // Written after the defaults, so a record that had no valid sentinels gets them when its
        // cells already hold a complete set.
        mRecord.WriteSentinels();
        return;
    }
    const ULONG model = GetCompressType();
    if (model > COMPRESS_TYPE_MANUAL_RMS) {
        // Reported for a value past the table alone; a known model above manual RMS is replaced
        // silently.
        if (model >= kNumberOfCompressTypes)
            DEBUG_ERR_TRACE("Unhandled Comp Type! %d", int(model));
        // A model that cannot be selected never stays: the manual RMS defaults, sentinels kept.
        mCompressType.Set(COMPRESS_TYPE_MANUAL_RMS);
        mSideChainOff = false;
        LoadDefaultsByCurrentType();
        return;
    }
    // The stored settings are good as they are, so the processor is brought in line with them and
    // no subscriber is informed, unlike on the default paths.
    UpdateCompressorDriver();
}

cCompressor::~cCompressor()
{
    // Done while the cells and the side chain still exist, because the members are destroyed after
    // this body.
    Unregister();
}

// ---- Cells ----------------------------------------------------------------------------------

bool cCompressor::ModelKeeps(UWORD index, ULONG model) const
{
    // The range test comes first, so the shift count stays below ten. For the knee and model 2,
    // 0x20B >> 2 is 0x82, whose lowest bit is 0: not kept. The & binds tighter than the &&, so the
    // bit is taken before the two tests are joined.
    return model < kNumberOfCompressTypes && (KeptFor(index) >> model) & 1u;
}

UWORD cCompressor::GetModelSetting(UWORD index) const
{
    // Gains are stored raw in 1/256 dB and leave as gain codes; other settings leave with the bits
    // they were stored with.
    const UWORD raw = UWORD(ModelSettingRaw(index));
    return IsGain(index) ? GainToUWORD(SWORD(raw)) : raw;
}

SWORD cCompressor::ModelSettingRaw(UWORD index) const
{
    // An index outside the model settings and a cell without an address both read as 0, so callers
    // need no check of their own, but cannot tell this from a stored 0.
    if (index < kFirstModelSetting || index > kLastModelSetting)
        return 0;
    const sModelCell& cell = mModelCells[index - kFirstModelSetting];
    if (!cell.mAddress)
        return 0;
    if (cell.mWidth == 1)
        return SWORD(*cell.mAddress);
    SWORD value = 0;
    // Copied bytewise because the address comes from AllocateBytes and may follow a one-byte cell;
    // a SWORD access through it would need an aligned address.
    std::memcpy(&value, cell.mAddress, sizeof value);
    return value;
}

void cCompressor::SetModelSettingRaw(UWORD index, SWORD raw)
{
    if (index < kFirstModelSetting || index > kLastModelSetting)
        return;
    const sModelCell& cell = mModelCells[index - kFirstModelSetting];
    if (!cell.mAddress)
        return;
    // A one-byte cell keeps the low eight bits. The reader widens them without a sign, so such a
    // cell yields 0 to 255.
    if (cell.mWidth == 1)
        *cell.mAddress = UBYTE(raw);
    else
        std::memcpy(cell.mAddress, &raw, sizeof raw);
}

bool cCompressor::SetModelSetting(UWORD index, UWORD wire)
{
    // Converted before the comparison, so both sides are in stored units. Returns whether the
    // setting differed; an equal value leaves the cell unwritten.
    const SWORD raw = IsGain(index) ? UWORDToGain(wire) : SWORD(wire);
    if (ModelSettingRaw(index) == raw)
        return false;
    SetModelSettingRaw(index, raw);
    return true;
}

void cCompressor::StoreModelSettingDefaults()
{
    for (UWORD index = kFirstModelSetting; index <= kLastModelSetting; ++index)
        SetModelSettingRaw(index, SWORD(ModelSettingDefault(index)));
}

void cCompressor::StoreDefaults(const sDefaults& defaults)
{
    // The model cell is not touched here: the caller has already chosen the model that these
    // defaults belong to.
    mThreshold.Set(defaults.mThreshold);
    mAttack.Set(defaults.mAttack);
    mRelease.Set(defaults.mRelease);
    mRatio.Set(defaults.mRatio);
    mKnee.Set(0);
    mMakeupGain.Set(0);
    mEnable.Set(0);
    mWetGain.Set(0);
    // Wet at 0 dB with dry off is the starting mix for parallel mode. It has no effect yet,
    // because enable and parallel are both cleared and SetWetDry then passes the dry path at
    // unity.
    mDryGain.Set(kGainOff);
    mParallel.Set(0);
    StoreModelSettingDefaults();
}

// ---- Defaults and the DSP -------------------------------------------------------------------

void cCompressor::LoadDefaults()
{
    mCompressType.Set(COMPRESS_TYPE_MANUAL_RMS);
    mSideChainOff = false;
    LoadDefaultsByCurrentType();
}

void cCompressor::LoadDefaultsByCurrentType()
{
    // The model is read once into a local. When it lies past the table the cell is corrected to
    // manual RMS before UpdateCompressorDriver and UpdateFrontEnd read it again.
    const ULONG model = GetCompressType();
    if (model == COMPRESS_TYPE_MANUAL_PEAK) {
        StoreDefaults(kManualPeakDefaults);
    } else if (model == COMPRESS_TYPE_MANUAL_RMS) {
        StoreDefaults(kManualRMSDefaults);
    } else if (model >= kNumberOfCompressTypes) {
        DEBUG_ERR_TRACE("Unhandled Comp Type: %d", int(model));
        mCompressType.Set(COMPRESS_TYPE_MANUAL_RMS);
        mSideChainOff = false;
        StoreDefaults(kManualRMSDefaults);
    }
    // The side chain gets its defaults before the front end is updated, because UpdateFrontEnd
    // sends its settings record.
    if (!mSideChainOff)
        mSideChain->LoadDefaults();
    UpdateCompressorDriver();
    UpdateFrontEnd();
}

void cCompressor::SetWetDry()
{
    if (!mDriver)
        return;
    // The stored wet and dry gains count in parallel mode alone. Switched off, the dry path passes
    // at unity and the wet path is silent; switched on without parallel it is the reverse. A gain
    // received in either of those states is kept and takes effect once parallel is on.
    if (!GetEnable()) {
        mDriver->Write(&sCompressorParamAddressList::mWet, 0);
        mDriver->Write(&sCompressorParamAddressList::mDry, W::kUnity);
    } else if (!GetParallel()) {
        mDriver->Write(&sCompressorParamAddressList::mWet, W::kUnity);
        mDriver->Write(&sCompressorParamAddressList::mDry, 0);
    } else {
        mDriver->ChangeWetDry(GetWetGain(), GetDryGain());
    }
}

void cCompressor::UpdateCompressorDriver()
{
    // The mix does not depend on the model, so it is written before the model is checked, even for
    // a model that has no words to send.
    SetWetDry();
    const ULONG model = GetCompressType();
    if (model <= COMPRESS_TYPE_MANUAL_RMS)
        SendAllSettingsToDriver();
    else if (model >= kNumberOfCompressTypes)
        DEBUG_ERR_TRACE("mCompressType out of range = %d", int(model));
}

void cCompressor::SendAllSettingsToDriver()
{
    if (!mDriver)
        return;
    // The peak model clears both detector words and the RMS model sets them. SendRelease makes the
    // matching choice between a linear and an exponential release, so the two tests must agree on
    // the model.
    const bool peak = GetCompressType() == COMPRESS_TYPE_MANUAL_PEAK;
    mDriver->ChangeRMSPk(peak ? 0 : W::kRmsDetector1, peak ? 0 : W::kRmsDetector2);
    mDriver->ChangePKHoldDecay(W::kPeakHoldDecay);
    mDriver->ChangeHold(W::kHold);
    SendAttack();
    SendRelease();
    SendThreshold();
    SendRatio();
    SendMakeupGain();
    // The manual models run with the input gain fixed at 0 dB; there is no cell behind this word.
    mDriver->ChangeInGain(0);
    SendKnee();
}

void cCompressor::SendThreshold()
{
    // Without a driver, or with a model that is not manual, nothing is written and the value stays
    // in its cell. The other Send methods keep the same rule, so a message handler can call them
    // without testing the model.
    if (mDriver && ManualModel())
        mDriver->Write(&sCompressorParamAddressList::mThreshold, W::Threshold(GetThreshold()));
}

void cCompressor::SendKnee()
{
    if (mDriver && ManualModel())
        mDriver->ChangeKnee(GetKnee());
}

void cCompressor::SendRatio()
{
    if (!mDriver || !ManualModel())
        return;
    mDriver->Write(&sCompressorParamAddressList::mRatio, W::Ratio(GetRatio()));
    // The limit is a constant, but it goes out with every ratio so that the pair on the processor
    // always matches.
    mDriver->Write(&sCompressorParamAddressList::mGainReductionLimit, W::kGainReductionLimit);
}

void cCompressor::SendAttack()
{
    if (mDriver && ManualModel())
        mDriver->Write(&sCompressorParamAddressList::mAttack, W::Attack(GetAttack()));
}

void cCompressor::SendRelease()
{
    if (!mDriver || !ManualModel())
        return;
    // One release word is set and the other cleared. Both go out each time, so after a change
    // between peak and RMS no release of the former model stays active.
    if (GetCompressType() == COMPRESS_TYPE_MANUAL_PEAK)
        mDriver->SetReleaseCoeffs(W::LinearRelease(GetRelease()), 0);
    else
        mDriver->SetReleaseCoeffs(0, W::ExponentialRelease(GetRelease()));
}

void cCompressor::SendMakeupGain()
{
    if (mDriver && ManualModel())
        mDriver->ChangeMakeupGain(GetMakeupGain());
}

// ---- Informs --------------------------------------------------------------------------------

void cCompressor::InformRecord(UWORD index, cVNNetMessage& message)
{
    // Connection and destination 0xFFFF match no subscriber, so every subscriber hears it.
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    // Fills in the header alone; the caller must have written the payload already. index counts
    // from PARAMETER_BASE, so a band record passes kSideChainBandData plus its band.
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(mHandle);
    message.SetMethod(UWORD(PARAMETER_BASE + index));
    InformOtherObjects(message);
}

void cCompressor::InformMakeupGainRange()
{
    nCompressorModels::WriteMakeupGainRange(mOutgoingMessage, GetCompressType());
    InformRecord(kMakeupGainRange, mOutgoingMessage);
}

void cCompressor::PackageSideChainSettings(cVNNetMessage& message) const
{
    nSideChainRecords::WriteSettingsRecord(message, *mSideChain);
}

void cCompressor::InformObjectsOfNewSideChainSettings()
{
    PackageSideChainSettings(mOutgoingMessage);
    InformRecord(kSideChainSettings, mOutgoingMessage);
}

void cCompressor::SideChainBandFullDataInformObjects(UBYTE band)
{
    if (band >= kSideChainBands)
        return;
    // The band writer takes an offset and so can fill part of a longer record; here the record
    // stands alone at offset 0 and its length is set explicitly.
    mOutgoingMessage.SetLength(sSideChainPEQLayout::kBandRecordLength);
    nSideChainRecords::WriteBandRecord(mOutgoingMessage, 0, mSideChain->GetBand(band));
    InformRecord(UWORD(kSideChainBandData + band), mOutgoingMessage);
}

void cCompressor::UpdateFrontEnd()
{
    // Goes through ParameterValue so that subscribers get the same form as in a sync-up: gains as
    // codes, booleans as 0 or 1. value starts at 0 in case an index has no single value.
    auto inform = [this](UWORD index) {
        UWORD value = 0;
        ParameterValue(index, value);
        InformParameter(index, value);
    };
    for (UWORD index :
         {UWORD(kCompressType), UWORD(kThreshold), UWORD(kKnee), UWORD(kRatio), UWORD(kAttack), UWORD(kRelease)})
        inform(index);
    // This loop and the one after the makeup gain run over index ranges, so they depend on the
    // order in the layout; an index added between their ends is informed as well.
    for (UWORD index = kAttackState; index <= kHold; ++index)
        inform(index);
    // Sent ahead of the makeup gain, so a subscriber knows the limits of the model before the
    // value arrives.
    InformMakeupGainRange();
    inform(kMakeupGain);
    for (UWORD index = kAmp76RatioState; index <= kSSLBusRatio; ++index)
        inform(index);
    for (UWORD index : {UWORD(kEnable), UWORD(kWetGain), UWORD(kDryGain), UWORD(kParallel)})
        inform(index);
    if (!mSideChainOff)
        InformObjectsOfNewSideChainSettings();
}

// ---- Messages -------------------------------------------------------------------------------

void cCompressor::EntrypointMessage(cVNNetMessage& message)
{
    HandleMessage(message);
    // Ticks only drive the side chain's band-pass transition: asked for while one runs.
    if (mSideChain->IsTransitionRunning())
        RequestOwnTick();
}

void cCompressor::HandleMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // With the recall filter set, the status is dropped without a report. The plain status
        // message above does not look at the filter.
        if (!GetRecallFilter())
            SetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        // Defaults keep the model.
        LoadDefaultsByCurrentType();
        return;
    default: break;
    }
    // Field 0 of a band is its complete record, handled here because it is longer than one value.
    // Fields 1 to 6 are single settings and go on to the base class with the rest.
    UWORD field = 0;
    UBYTE band = 0;
    if (IsParameterMethod(method) && SplitBandIndex(ParameterIndex(method), field, band) && field == 0) {
        // A band record is passed on before it is taken.
        if (!PayloadHasLength(message, sSideChainPEQLayout::kBandRecordLength))
            return;
        // The length is checked before this, so a short record is neither passed on nor read.
        InformOtherObjects(message);
        SetSideChainBandFullData(band, message);
        return;
    }
    cProcessingBlock::EntrypointMessage(message);
}

void cCompressor::ActionTick()
{
    // Each tick moves the transition on once and asks for the next tick while it still runs, so
    // the ticks end by themselves with the transition.
    mSideChain->TypeChangeTransition();
    if (mSideChain->IsTransitionRunning())
        RequestOwnTick();
}

UWORD cCompressor::ParameterPayloadLength(UWORD index) const
{
    switch (index) {
    case kMakeupGainRange: return 0; // only passed on
    case kSideChainSettings:
        // The header is the part that SetSideChainParametric reads first: bypass, band pass and
        // the band-pass frequency. One full record per band follows it.
        return UWORD(sSideChainPEQLayout::kSettingsHeaderLength +
                     sSideChainPEQLayout::kBandRecordLength * kSideChainBands);
    default: break;
    }
    UWORD field = 0;
    UBYTE band = 0;
    // Single band settings are not caught here; the base class gives them the length of their
    // payload kind.
    if (SplitBandIndex(index, field, band) && field == 0)
        return sSideChainPEQLayout::kBandRecordLength;
    return cProcessingBlock::ParameterPayloadLength(index);
}

bool cCompressor::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    // Relies on the key-filter indices standing last in the layout, from kSideChainBypassed on.
    // The return value of this method tells whether the message is to be passed on to the other
    // subscribers.
    if (index >= kSideChainBypassed) {
        SideChainMessage(index, message);
        // The settings record is passed on; single key-filter settings are answered with records.
        return index == kSideChainSettings;
    }
    if (index == kMakeupGainRange)
        return true;
    const UWORD value = ParameterPayload(message);
    const ULONG model = GetCompressType();
    switch (index) {
    case kEnable:
        // The cell is set before SetWetDry, which works from the cells and not from the message;
        // the three cases below follow the same order.
        mEnable.Set(BoolToUBYTE(value != 0));
        SetWetDry();
        return true;
    case kWetGain:
        mWetGain.Set(UWORDToGain(value));
        SetWetDry();
        return true;
    case kDryGain:
        mDryGain.Set(UWORDToGain(value));
        SetWetDry();
        return true;
    case kParallel:
        mParallel.Set(BoolToUBYTE(value != 0));
        SetWetDry();
        return true;
    case kCompressType:
        // Choosing the model already set rewrites no words, but the message is still passed on.
        if (value == model)
            return true;
        if (!nCompressorModels::IsCompressorTypeEnabled(value)) {
            DEBUG_ERR_TRACE("Cant SetCompressType: %d", int(value));
            return true;
        }
        mCompressType.Set(value);
        mSideChainOff = false;
        // The stored settings stay and are written with the new model's maths.
        UpdateCompressorDriver();
        return true;
    default: break;
    }
    if (model >= kNumberOfCompressTypes) {
        DEBUG_ERR_TRACE("mCompressType out of range = %d", int(model));
        return true;
    }
    // A setting that the model does not keep leaves its cell and the processor as they are, yet
    // the message is passed on. For example a ratio sent to model 5 is not stored, as 0x21F has
    // bit 5 clear.
    const bool kept = ModelKeeps(index, model);
    switch (index) {
    case kThreshold:
        if (kept) {
            mThreshold.Set(UWORDToGain(value));
            SendThreshold();
        }
        break;
    case kKnee:
        // Differs from the other settings: when the model has no knee the cell is set to hard
        // instead of keeping its old value.
        mKnee.Set(BoolToUBYTE(kept && value != 0));
        SendKnee();
        break;
    case kRatio:
        if (kept) {
            // An index past the table is taken as 3 : 1, as a status set does.
            mRatio.Set(nCompressorModels::UsableRatioIndex(value));
            SendRatio();
        }
        break;
    case kAttack:
        if (kept) {
            mAttack.Set(value);
            SendAttack();
        }
        break;
    case kRelease:
        if (kept) {
            mRelease.Set(value);
            SendRelease();
        }
        break;
    case kMakeupGain:
        if (kept) {
            // Converted to 1/256 dB before the limits are applied, and limited for the current
            // model, whose range InformMakeupGainRange reports.
            mMakeupGain.Set(nCompressorModels::BoundsCheckMakeupGain(UWORDToGain(value), model));
            SendMakeupGain();
        }
        break;
    default:
        // The settings that belong to one model are stored and nothing more; no Send method reads
        // them.
        if (kept)
            SetModelSetting(index, value);
        break;
    }
    return true;
}

bool cCompressor::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kThreshold: value = GainToUWORD(GetThreshold()); return true;
    case kKnee: value = GetKnee() ? 1 : 0; return true;
    case kRatio: value = GetRatio(); return true;
    case kAttack: value = GetAttack(); return true;
    case kRelease: value = GetRelease(); return true;
    case kMakeupGain: value = GainToUWORD(GetMakeupGain()); return true;
    case kEnable: value = GetEnable() ? 1 : 0; return true;
    // The cell is four bytes wide but its low byte alone is sent, as in the status.
    case kCompressType: value = UWORD(UBYTE(GetCompressType())); return true;
    case kWetGain: value = GainToUWORD(GetWetGain()); return true;
    case kDryGain: value = GainToUWORD(GetDryGain()); return true;
    case kParallel: value = GetParallel() ? 1 : 0; return true;
    default: break;
    }
    if (index >= kFirstModelSetting && index <= kLastModelSetting) {
        value = GetModelSetting(index);
        // A one-byte cell can hold other values than 0 and 1, for example a received 2; it is
        // answered as 1.
        if (Payload(index) == eParamPayload::eBool)
            value = value != 0 ? 1 : 0;
        return true;
    }
    // The makeup range and the settings record are answered by UpdateNewObject; single key-filter
    // settings are not answered.
    return false;
}

void cCompressor::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    const bool range = sourceMethod == PARAMETER_BASE + kMakeupGainRange;
    const bool settings = sourceMethod == PARAMETER_BASE + kSideChainSettings;
    // Both records are longer than one value, so their answers are built here; other methods are
    // left to the base class and its use of ParameterValue.
    if (!range && !settings) {
        cProcessingBlock::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (range)
        nCompressorModels::WriteMakeupGainRange(mReplyMessage, GetCompressType());
    else
        PackageSideChainSettings(mReplyMessage);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---- Key filter -----------------------------------------------------------------------------

void cCompressor::SideChainMessage(UWORD index, const cVNNetMessage& message)
{
    // Dropped without a report: while the model has no key filter, its stored settings must not
    // change.
    if (mSideChainOff)
        return;
    switch (index) {
    case kSideChainBypassed: {
        // With this model the key filter stays bypassed whatever the message asks for;
        // SetSideChainParametric applies the same rule to the settings record. A request to switch
        // the filter on therefore stores bypassed.
        const bool bypassed = GetCompressType() == COMPRESS_TYPE_AMP76 || ParameterPayload(message) != 0;
        if (mSideChain->SetBypassed(bypassed))
            InformObjectsOfNewSideChainSettings();
        return;
    }
    case kSideChainBandPass:
        if (mSideChain->SetBandPass(ParameterPayload(message) != 0))
            InformObjectsOfNewSideChainSettings();
        return;
    case kSideChainBandPassFreq:
        // Stored silently while band pass is off.
        if (mSideChain->SetBandPassFreq(ParameterPayload(message)))
            InformObjectsOfNewSideChainSettings();
        return;
    case kSideChainSettings: SetSideChainParametric(message); return;
    default: break;
    }
    UWORD field = 0;
    UBYTE band = 0;
    // Field 0 does not belong here, as HandleMessage takes the complete band records; an index
    // that is no band setting ends here too.
    if (!SplitBandIndex(index, field, band) || field == 0)
        return;
    const UWORD value = ParameterPayload(message);
    bool changed = false;
    switch (field) {
    // The gain is the one setting that travels as a code and needs converting; the others are
    // handed over as received, narrowed to their type.
    case 1: changed = mSideChain->SetBandGain(band, UWORDToGain(value)); break;
    case 2: changed = mSideChain->SetBandFrequency(band, value); break;
    case 3: changed = mSideChain->SetBandWidthIndex(band, value); break;
    case 4: changed = mSideChain->SetBandType(band, nPEQ::eParametricEqType(value)); break;
    case 5: changed = mSideChain->SetBandQType(band, UBYTE(value)); break;
    case 6: changed = mSideChain->SetBandBypass(band, value != 0); break;
    default: break;
    }
    // One changed setting is answered with the complete band record, so subscribers get the band
    // as it stands after the change and not just the value that was sent.
    if (changed)
        SideChainBandFullDataInformObjects(band);
}

void cCompressor::SetSideChainParametric(const cVNNetMessage& message)
{
    const bool bypassed = GetCompressType() == COMPRESS_TYPE_AMP76 || UBYTEToBool(message.GetDataBufferUBYTE(0));
    mSideChain->PartialSetParametricData(bypassed, UBYTEToBool(message.GetDataBufferUBYTE(1)),
                                         message.GetDataBufferUWORD(2));
    // The sender computed the coefficients: they are taken as they come.
    for (UBYTE band = 0; band < kSideChainBands; ++band) {
        const UWORD offset =
            UWORD(sSideChainPEQLayout::kSettingsHeaderLength + sSideChainPEQLayout::kBandRecordLength * band);
        mSideChain->SetBandFullData(band, nSideChainRecords::ReadBandRecord(message, offset), false);
    }
    // Sent once after the loop, when the header and every band have been stored, so the filter is
    // not written from a half-read record.
    mSideChain->SendAllCoefsToDriver();
}

void cCompressor::SetSideChainBandFullData(UBYTE band, const cVNNetMessage& message)
{
    if (mSideChainOff)
        return;
    // Tested before the record is read, so a band that does not exist changes nothing.
    if (band >= mSideChain->GetNumberOfBands()) {
        DEBUG_ERR_TRACE("Band out of range: %d", int(band));
        return;
    }
    mSideChain->SetBandFullData(band, nSideChainRecords::ReadBandRecord(message, 0), true);
}

// ---- Status ---------------------------------------------------------------------------------

void cCompressor::WriteStatus(cVNNetMessage& reply) const
{
    // Gains are raw 1/256 dB here, not gain codes.
    reply.SetDataBufferUBYTE(UBYTE(GetCompressType()), 1);
    // Byte 0 holds the version that SetStatus compares; it is not written in this method. The
    // offsets from here on must match those in ApplyStatus, since a status written here is what a
    // recall reads back.
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetEnable()), 2);
    reply.SetDataBufferSWORD(GetWetGain(), 3);
    reply.SetDataBufferSWORD(GetDryGain(), 5);
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetParallel()), 7);
    reply.SetDataBufferSWORD(GetThreshold(), 8);
    reply.SetDataBufferUWORD(GetAttack(), 10);
    reply.SetDataBufferUWORD(GetRelease(), 12);
    reply.SetDataBufferUWORD(GetRatio(), 14);
    reply.SetDataBufferSWORD(GetMakeupGain(), 16);
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetKnee()), 18);
    int offset = 19;
    // Packed without gaps, one or two bytes per setting by cell width, so the place of a setting
    // depends on the widths of those before it.
    for (UWORD index = kFirstModelSetting; index <= kLastModelSetting; ++index) {
        const sModelCell& cell = mModelCells[index - kFirstModelSetting];
        if (cell.mWidth == 1)
            reply.SetDataBufferUBYTE(UBYTE(ModelSettingRaw(index)), offset);
        else
            reply.SetDataBufferSWORD(ModelSettingRaw(index), offset);
        offset += cell.mWidth;
    }
    // The key filter starts at a fixed place and not where the loop above ended. Widening or
    // adding a model setting means checking that the packed settings still end before it.
    offset = kStatusSideChainOffset;
    for (UBYTE b = 0; b < kSideChainBands; ++b) {
        // Unlike the band record: coefficients first, the raw gain after them.
        const sSideChainBand band = mSideChain->GetBand(b);
        // Five coefficients of four bytes fill offsets 0 to 19. With gain, frequency and width
        // index at 20, 22 and 24 and three single bytes from 26, a band takes 29 bytes.
        for (int i = 0; i < 5; ++i)
            reply.SetDataBufferULONG(band.mCoefficients[i], offset + 4 * i);
        reply.SetDataBufferSWORD(band.mGain, offset + 20);
        reply.SetDataBufferUWORD(band.mFrequency, offset + 22);
        reply.SetDataBufferUWORD(band.mWidthIndex, offset + 24);
        reply.SetDataBufferUBYTE(UBYTE(band.mType), offset + 26);
        reply.SetDataBufferUBYTE(band.mQType, offset + 27);
        reply.SetDataBufferUBYTE(BoolToUBYTE(band.mBypass), offset + 28);
        offset += sSideChainPEQLayout::kBandRecordLength;
    }
    // After the loop offset stands just past the last band, where the four closing bytes begin:
    // bypass, band pass and the two-byte frequency.
    reply.SetDataBufferUBYTE(BoolToUBYTE(mSideChain->GetBypassed()), offset);
    reply.SetDataBufferUBYTE(BoolToUBYTE(mSideChain->GetBandPass()), offset + 1);
    reply.SetDataBufferUWORD(mSideChain->GetBandPassFrequency(), offset + 2);
}

void cCompressor::SetStatus(const cVNNetMessage& status)
{
    // One byte is enough to read the version. The full length is checked after the version
    // matches, so a status of another version and size is reported as a version mismatch and not
    // as too short.
    if (!PayloadHasLength(status, 1))
        return;
    const UBYTE version = status.GetDataBufferUBYTE(0);
    if (version != kStatusVersion) {
        DEBUG_ERR_TRACE("Mismatched version numbers: %d", int(version));
        return;
    }
    if (!PayloadHasLength(status, kStatusLength))
        return;
    const UBYTE model = status.GetDataBufferUBYTE(1);
    // The last check before anything is changed: a status with a model that cannot be selected is
    // refused as a whole, not applied in part.
    if (!nCompressorModels::IsCompressorTypeEnabled(model)) {
        DEBUG_ERR_TRACE("Cant change to CompressType: %d", int(model));
        return;
    }
    ApplyStatus(status);
}

void cCompressor::ApplyStatus(const cVNNetMessage& status)
{
    const ULONG model = status.GetDataBufferUBYTE(1);
    const bool enable = UBYTEToBool(status.GetDataBufferUBYTE(2));
    const SWORD wet = status.GetDataBufferSWORD(3);
    const SWORD dry = status.GetDataBufferSWORD(5);
    const bool parallel = UBYTEToBool(status.GetDataBufferUBYTE(7));
    const SWORD threshold = status.GetDataBufferSWORD(8);
    const UWORD attack = status.GetDataBufferUWORD(10);
    const UWORD release = status.GetDataBufferUWORD(12);
    // Corrected before the comparison below. An index past the table becomes the usable one first,
    // so recalling the same status again finds no difference and writes nothing.
    const UWORD ratio = nCompressorModels::UsableRatioIndex(status.GetDataBufferUWORD(14));
    // Limited by the model in the status and not by the current one, because the model is about to
    // change to it.
    const SWORD makeup = nCompressorModels::BoundsCheckMakeupGain(status.GetDataBufferSWORD(16), model);
    const bool knee = UBYTEToBool(status.GetDataBufferUBYTE(18));

    // Only what changes is informed and written: a scene recall sets every compressor of the
    // unit, most of them to what they hold, and the makeup gain range follows the model alone.
    const bool wetDryChanged =
        enable != GetEnable() || wet != GetWetGain() || dry != GetDryGain() || parallel != GetParallel();
    // Covers the settings that need the model's words rewritten. The mix is tracked apart in
    // wetDryChanged, as it needs two words; when both are set, UpdateCompressorDriver is enough
    // because it calls SetWetDry itself.
    bool settingsChanged = false;
    if (wetDryChanged) {
        mEnable.Set(BoolToUBYTE(enable));
        mWetGain.Set(wet);
        mDryGain.Set(dry);
        mParallel.Set(BoolToUBYTE(parallel));
        // One difference informs all four mix values. The gains are raw in the status and the
        // cells, so they are turned into codes here.
        InformParameter(kEnable, enable ? 1 : 0);
        InformParameter(kWetGain, GainToUWORD(wet));
        InformParameter(kDryGain, GainToUWORD(dry));
        InformParameter(kParallel, parallel ? 1 : 0);
    }
    const bool modelChanged = model != GetCompressType();
    if (modelChanged) {
        mCompressType.Set(model);
        // Set here, before the test at the end of this method, so that the key-filter part is
        // applied or skipped by the new model.
        mSideChainOff = model == kSideChainOffForModel;
        InformParameter(kCompressType, UWORD(model));
        settingsChanged = true;
    }
    if (ratio != GetRatio()) {
        mRatio.Set(ratio);
        InformParameter(kRatio, ratio);
        settingsChanged = true;
    }
    if (attack != GetAttack()) {
        mAttack.Set(attack);
        InformParameter(kAttack, attack);
        settingsChanged = true;
    }
    if (release != GetRelease()) {
        mRelease.Set(release);
        InformParameter(kRelease, release);
        settingsChanged = true;
    }
    // The other models' settings are not taken from a scene: they return to their defaults.
    // They never reach the DSP.
    auto modelSetting = [this](UWORD index) {
        const SWORD raw = SWORD(ModelSettingDefault(index));
        // Most recalls find the default already in place and end here without an inform.
        if (ModelSettingRaw(index) == raw)
            return;
        SetModelSettingRaw(index, raw);
        UWORD value = 0;
        // Read back through ParameterValue to get the form that subscribers expect, since raw is
        // in stored units.
        ParameterValue(index, value);
        InformParameter(index, value);
    };
    for (UWORD index = kAttackState; index <= kTransientState; ++index)
        modelSetting(index);
    // The range follows from the model, so it is told on a model change alone, and before the
    // makeup gain that has to fit into it.
    if (modelChanged)
        InformMakeupGainRange();
    if (makeup != GetMakeupGain()) {
        mMakeupGain.Set(makeup);
        InformParameter(kMakeupGain, GainToUWORD(makeup));
        settingsChanged = true;
    }
    for (UWORD index = kDepth; index <= kLastModelSetting; ++index)
        modelSetting(index);
    if (threshold != GetThreshold()) {
        mThreshold.Set(threshold);
        InformParameter(kThreshold, GainToUWORD(threshold));
        settingsChanged = true;
    }
    if (knee != GetKnee()) {
        mKnee.Set(BoolToUBYTE(knee));
        InformParameter(kKnee, knee ? 1 : 0);
        settingsChanged = true;
    }
    // A change rewrites what it touches as a whole: the wet/dry words, or every word of the model.
    if (settingsChanged)
        UpdateCompressorDriver();
    else if (wetDryChanged)
        SetWetDry();
    // When the new model has no key filter, the stored filter settings stay untouched and that
    // part of the status is ignored.
    if (!mSideChainOff)
        ApplySideChainStatus(status);
}

void cCompressor::ApplySideChainStatus(const cVNNetMessage& status)
{
    bool changed = false;
    int offset = kStatusSideChainOffset;
    for (UBYTE b = 0; b < kSideChainBands; ++b) {
        sSideChainBand band;
        for (int i = 0; i < 5; ++i)
            band.mCoefficients[i] = status.GetDataBufferULONG(offset + 4 * i);
        band.mGain = status.GetDataBufferSWORD(offset + 20);
        band.mFrequency = status.GetDataBufferUWORD(offset + 22);
        band.mWidthIndex = status.GetDataBufferUWORD(offset + 24);
        band.mType = nPEQ::eParametricEqType(status.GetDataBufferUBYTE(offset + 26));
        band.mQType = status.GetDataBufferUBYTE(offset + 27);
        band.mBypass = UBYTEToBool(status.GetDataBufferUBYTE(offset + 28));
        // Every band is compared and taken even after one has changed; changed merely collects the
        // result for the single send at the end.
        if (mSideChain->UpdateBandFullData(b, band))
            changed = true;
        offset += sSideChainPEQLayout::kBandRecordLength;
    }
    // Called in a condition of its own. Joined to changed with ||, it would be skipped once a band
    // had changed, and the bypass and band-pass settings would be lost.
    if (mSideChain->PartialSetParametricData(UBYTEToBool(status.GetDataBufferUBYTE(offset)),
                                             UBYTEToBool(status.GetDataBufferUBYTE(offset + 1)),
                                             status.GetDataBufferUWORD(offset + 2)))
        changed = true;
    // An unchanged filter is neither written nor informed. Otherwise the coefficients of all bands
    // go out together and one settings record tells the subscribers.
    if (!changed)
        return;
    mSideChain->SendAllCoefsToDriver();
    InformObjectsOfNewSideChainSettings();
}

// ---------------------------------------------------------------------------------------------

cCompressorDriver::cCompressorDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor,
                                     const sCompressorParamAddressList* addresses, UWORD sideChainBase, UWORD channel,
                                     bool reset)
    : mProcessor(processor)
    , mSideChainBase(sideChainBase)
    , mAddresses(addresses ? *addresses : sCompressorParamAddressList())
    , mHasAddresses(addresses != nullptr)
    , mChannel(channel)
{
    // The list was copied above, so the caller's may go away afterwards. Without one, Write drops
    // the compressor's words.
    if (mProcessor && !mHasAddresses)
        DEBUG_ERR_TRACE("%s - no compressor addresses: nothing is written", name ? name : "(null)");
    // Made last: the compressor writes its words through this driver while it is built.
    MakeBlock(name, this, store, reset);
}

void cCompressorDriver::UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4)
{
    // Depends on the processor alone, because these words are placed from mSideChainBase and not
    // by the address list. Each band takes five words, so band 1 starts at mSideChainBase + 5.
    if (!mProcessor)
        return;
    // The processor takes b2, b1, b0, -a2, -a1.
    mProcessor->WriteOneBiquad(UWORD(mSideChainBase + 5 * band), c2, c1, c0, c4, c3);
}

void cCompressorDriver::Write(tAddress entry, ULONG value)
{
    // entry is a pointer to member that picks the address of one word from the list. Both
    // conditions are tested here, so the methods below can call Write without checking.
    if (mProcessor && mHasAddresses)
        mProcessor->WriteCoefficientMemory(mAddresses.*entry, value);
}

void cCompressorDriver::ChangeHold(ULONG value)
{
    Write(&sCompressorParamAddressList::mHold, value);
}

void cCompressorDriver::ChangePKHoldDecay(ULONG value)
{
    Write(&sCompressorParamAddressList::mPeakHoldDecay, value);
}

void cCompressorDriver::ChangeRMSPk(ULONG detector1, ULONG detector2)
{
    Write(&sCompressorParamAddressList::mDetector1, detector1);
    Write(&sCompressorParamAddressList::mDetector2, detector2);
}

void cCompressorDriver::ChangeThreshold(SWORD threshold)
{
    // Takes the threshold in 1/256 dB and uses the same conversion as cCompressor::SendThreshold,
    // so both ways give the same word.
    Write(&sCompressorParamAddressList::mThreshold, W::Threshold(threshold));
}

void cCompressorDriver::ChangeKnee(bool soft)
{
    // The three words describe one curve and are worked out together, so a change between soft and
    // hard replaces all of them.
    const W::sKnee knee = W::Knee(soft);
    Write(&sCompressorParamAddressList::mKnee3, knee.mKnee3);
    Write(&sCompressorParamAddressList::mKnee1, knee.mKnee1);
    Write(&sCompressorParamAddressList::mKnee2, knee.mKnee2);
}

void cCompressorDriver::ChangeRatioAndGRLimit(double x, ULONG limit)
{
    Write(&sCompressorParamAddressList::mRatio, W::Word(x));
    Write(&sCompressorParamAddressList::mGainReductionLimit, limit);
}

void cCompressorDriver::ChangeExponentialAttack(double seconds, double scale)
{
    Write(&sCompressorParamAddressList::mAttack, W::ExponentialTime(seconds, scale));
}

void cCompressorDriver::UseExponentialRelease(double seconds, double scale)
{
    // Clears the linear word, as UseLinearRelease clears the exponential one, so that one kind of
    // release is active at a time.
    SetReleaseCoeffs(0, W::ExponentialTime(seconds, scale));
}

void cCompressorDriver::UseLinearRelease(double seconds)
{
    SetReleaseCoeffs(W::LinearReleaseOfTime(seconds), 0);
}

void cCompressorDriver::SetReleaseCoeffs(ULONG linear, ULONG exponential)
{
    // Writes both words on every call, a 0 included; skipping the 0 would leave the former release
    // in place beside the new one.
    Write(&sCompressorParamAddressList::mExponentialRelease, exponential);
    Write(&sCompressorParamAddressList::mLinearRelease, linear);
}

void cCompressorDriver::ChangeMakeupGain(SWORD gain)
{
    Write(&sCompressorParamAddressList::mMakeupGain, W::Gain(gain));
}

void cCompressorDriver::ChangeInGain(SWORD gain)
{
    Write(&sCompressorParamAddressList::mInGain, W::Gain(gain));
}

void cCompressorDriver::ChangeWetDry(SWORD wet, SWORD dry)
{
    // Both gains are in 1/256 dB. SetWetDry calls this in parallel mode and writes fixed words in
    // the other two states.
    Write(&sCompressorParamAddressList::mWet, W::Gain(wet));
    Write(&sCompressorParamAddressList::mDry, W::Gain(dry));
}
