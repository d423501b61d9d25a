/*
 * Holds the bands of one equaliser or crossover way in non-volatile cells and passes their biquad
 * words to the audio processor. Each band has five ready-made words beside its gain, frequency, Q,
 * type and bypass. Messages and recalled statuses bring both, and words are computed here only for
 * defaults. Changes go into the cells first; WriteBand then reads the words back and hands them to
 * the driver, which reorders and addresses them. The record layout in nEqBandLayout is shared by
 * band messages, whole sets and statuses, so a change to it affects all three.
 */
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cmath>

namespace {

// The entries follow the parameter order. The two records get their lengths from
// ParameterPayloadLength, since the whole set grows with the number of bands.
const eParamPayload kParametricEQPayloads[cParametricEQ::kNumberOfParameters] = {
    eParamPayload::eRecord, eParamPayload::eRecord, eParamPayload::eUByte};

/// One band of a band-count default: its type, stored frequency code, and the frequency its
/// pass-through words are computed at.
struct sBandDefault
{
    nPEQ::eParametricEqType mType;
    UWORD mCode;
    double mHz;
};

// The type and code are what a client is shown, while the words pass the signal unchanged. A
// default high-pass band therefore filters nothing until a client sends words for it.
const sBandDefault kOneBand[] = {{nPEQ::PEQ_HPASS_BUTT_12, 21398, 100.0}};
const sBandDefault kTwoBands[] = {{nPEQ::PEQ_HPASS_BUTT_12, 16791, 50.0}, {nPEQ::PEQ_LPASS_BUTT_12, 56622, 20000.0}};
// The top band's words are computed at 7 kHz although its code is 10 kHz: both are pass-through.
const sBandDefault kFourBands[] = {{nPEQ::PEQ_BELL, 18327, 63.0},
                                   {nPEQ::PEQ_BELL, 26007, 200.0},
                                   {nPEQ::PEQ_BELL, 42798, 2500.0},
                                   {nPEQ::PEQ_BELL, 52014, 7000.0}};
const sBandDefault kEightBands[] = {{nPEQ::PEQ_LFSHELF, 18327, 63.0}, {nPEQ::PEQ_BELL, 26007, 200.0},
                                    {nPEQ::PEQ_BELL, 30615, 400.0},   {nPEQ::PEQ_BELL, 35223, 800.0},
                                    {nPEQ::PEQ_BELL, 39831, 1600.0},  {nPEQ::PEQ_BELL, 42798, 2500.0},
                                    {nPEQ::PEQ_BELL, 47406, 5000.0},  {nPEQ::PEQ_HFSHELF, 49643, 7000.0}};

/// A crossover way's default: the high-pass pair (bands 0, 1) or bells, the bells' code, and the
/// low-pass pair (bands 6, 7) or bells. The slopes' words are computed at exactly their Hz.
struct sXOverWayDefault
{
    // When a slope flag is false, its code and Hz are not read and the two bands become bells.
    bool mHighPass;
    UWORD mHighPassCode;
    double mHighPassHz;
    // Used for bands 2 to 5 in every way, and for a slope pair that is switched off.
    UWORD mBellCode;
    bool mLowPass;
    UWORD mLowPassCode;
    double mLowPassHz;
};

// The codes are logarithmic: 4 kHz to 8 kHz is one octave and 50530 - 45922 = 4608 steps.
constexpr UWORD k1kHz = 36707;
constexpr UWORD k1600Hz = 39831;
constexpr UWORD k4kHz = 45922;
constexpr UWORD k8kHz = 50530;

// [ways - 1][way]
const sXOverWayDefault kXOverDefaults[4][4] = {
    {{true, k1kHz, 1000.0, k1600Hz, true, k8kHz, 8000.0}},
    {{false, 0, 0.0, cParametricEQ::k20Hz, true, k4kHz, 4000.0},
     {true, k4kHz, 4000.0, cParametricEQ::k20kHz, false, 0, 0.0}},
    {{false, 0, 0.0, cParametricEQ::k20Hz, true, k1kHz, 1000.0},
     {true, k1kHz, 1000.0, k1600Hz, true, k8kHz, 8000.0},
     {true, k8kHz, 8000.0, cParametricEQ::k20kHz, false, 0, 0.0}},
    {{false, 0, 0.0, cParametricEQ::k20Hz, true, k1kHz, 1000.0},
     {true, k1kHz, 1000.0, k1600Hz, true, k4kHz, 4000.0},
     {true, k4kHz, 4000.0, k1600Hz, true, k8kHz, 8000.0},
     {true, k8kHz, 8000.0, cParametricEQ::k20kHz, false, 0, 0.0}},
};

} // namespace

// ---------------------------------------------------------------------------------------------

namespace nParametricEQNames {
// The number is padded to two digits, so channel 3 ends in 03.
std::string InputEQ(int channel)
{
    return FormatBlockName("Parametric EQ, Input Channel %02d", channel);
}
std::string MixEQ(const char* mixName)
{
    // A null name becomes empty text, because adding a null pointer to a std::string is undefined.
    return std::string("Parametric EQ, ") + (mixName ? mixName : "");
}
std::string GeqPeq(const char* mixName)
{
    return std::string("GEQ-PEQ, ") + (mixName ? mixName : "");
}
std::string InputIntermediate(int channel)
{
    return FormatBlockName("Parametric EQ, Input Channel %02d - Intermediate", channel);
}
std::string ZoneIntermediate(int zone)
{
    return FormatBlockName("Parametric EQ, Zone Channel %02d - Intermediate", zone);
}
std::string ZoneSecondIntermediate(int zone)
{
    return FormatBlockName("Second Parametric EQ, Zone Channel %02d - Intermediate", zone);
}
std::string XOverSecondIntermediate(int zone, int way)
{
    return FormatBlockName("Second Parametric EQ,, XOver %02d Way %02d - Intermediate", zone, way);
}
} // namespace nParametricEQNames

// Compares the words alone and ignores the settings. ApplyStatus uses it to decide whether the
// processor needs a write.
bool sEqBand::SameWords(const sEqBand& other) const
{
    return std::equal(std::begin(mWords), std::end(mWords), std::begin(other.mWords));
}

namespace nEqBandLayout {
// A record is five 4-byte words, then gain, frequency and Q at 2 bytes each, then type and band
// bypass at 1 byte each, 28 bytes in all.
sEqBand ReadRecord(const cVNNetMessage& message, int offset)
{
    sEqBand band;
    for (int i = 0; i < 5; ++i)
        band.mWords[i] = message.GetDataBufferSLONG(offset + 4 * i);
    ReadSettings(message, offset, band);
    return band;
}

// Leaves the words of the band as they are, so it can also refresh the settings alone.
void ReadSettings(const cVNNetMessage& message, int offset, sEqBand& band)
{
    band.mGain = message.GetDataBufferSWORD(offset + kSettingsOffset);
    band.mFrequency = message.GetDataBufferUWORD(offset + kSettingsOffset + 2);
    band.mQ = message.GetDataBufferUWORD(offset + kSettingsOffset + 4);
    band.mType = message.GetDataBufferUBYTE(offset + kSettingsOffset + 6);
    band.mBandBypass = message.GetDataBufferUBYTE(offset + kSettingsOffset + 7);
}

void WriteRecord(cVNNetMessage& message, int offset, const sEqBand& band)
{
    // A record inside the payload is written through one check, not one per field: a store of
    // every channel writes some thousands of them.
    if (offset >= 0 && offset + int(kRecordLength) <= int(message.GetLength())) {
        // This path must produce the same layout as the setters further down; a field added to one
        // has to be added to the other at the same place.
        UBYTE* out = message.GetDataBuffer() + offset;
        auto put = [&out](ULONG value, int bytes) {
            // Puts the most significant byte first: 0x1234 in two bytes becomes 0x12, 0x34.
            for (int k = bytes - 1; k >= 0; --k)
                *out++ = UBYTE(value >> (8 * k));
        };
        for (int i = 0; i < 5; ++i)
            put(ULONG(band.mWords[i]), 4);
        put(UWORD(band.mGain), 2);
        put(band.mFrequency, 2);
        put(band.mQ, 2);
        put(band.mType, 1);
        put(band.mBandBypass, 1);
        return;
    }
    // Reached when the record does not fit wholly inside the payload; each field then goes through
    // its own setter.
    for (int i = 0; i < 5; ++i)
        message.SetDataBufferSLONG(band.mWords[i], offset + 4 * i);
    message.SetDataBufferSWORD(band.mGain, offset + kSettingsOffset);
    message.SetDataBufferUWORD(band.mFrequency, offset + kSettingsOffset + 2);
    message.SetDataBufferUWORD(band.mQ, offset + kSettingsOffset + 4);
    message.SetDataBufferUBYTE(band.mType, offset + kSettingsOffset + 6);
    message.SetDataBufferUBYTE(band.mBandBypass, offset + kSettingsOffset + 7);
}

void WriteBandSet(cVNNetMessage& message, UBYTE band, const sEqBand& settings)
{
    // The length comes first because WriteRecord compares the record's end with it to choose its
    // path. Byte 0 is the band number and the record starts at byte 1.
    message.SetLength(kBandSetLength);
    message.SetDataBufferUBYTE(band, 0);
    WriteRecord(message, 1, settings);
}
} // namespace nEqBandLayout

namespace nEqSafeInputs {
double Frequency(double frequency, double sampleRate)
{
    const double highest = kHighestFractionOfSampleRate * sampleRate;
    // NaN needs its own test, since every comparison with it is false and it would otherwise pass
    // through. Low frequencies are returned unchanged; only the upper end is limited.
    return std::isnan(frequency) || frequency > highest ? highest : frequency;
}

double Quality(double Q)
{
    // NaN is replaced by the lowest Q as well. There is no upper limit here.
    return std::isnan(Q) || Q < kLowestQ ? kLowestQ : Q;
}
} // namespace nEqSafeInputs

// ---------------------------------------------------------------------------------------------

cParametricEQ::cParametricEQ(const char* name, cParametricEQDriver* driver, UBYTE bands,
                             cNonVolatileStorageManager& store, double scale, double samplePeriod, double sampleRate,
                             SLONG fullScale, bool reset, bool dspWrite, bool crossover, UBYTE numberOfXOverWays,
                             UBYTE xOverBandNumber)
    : cProcessingBlock(name, kNumberOfParameters, false, kParametricEQPayloads, eAllStoreMessages, &mStatusLayout, true)
    , mDriver(driver)
    , mBands(bands)
    , mScale(scale)
    , mSamplePeriod(samplePeriod)
    , mSampleRate(sampleRate)
    , mFullScale(fullScale)
    , mCrossover(crossover)
    , mNumberOfXOverWays(numberOfXOverWays)
    , mXOverBandNumber(xOverBandNumber)
    , mDspWrite(dspWrite)
    , mStatusLayout{kStatusVersion, kOldestStatusVersion, UWORD(nEqBandLayout::kRecordLength * bands + 2),
                    "PEQ - Mismatch version numbers", __FILE__}
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    mWords.Allocate(mRecord, 5u * bands);
    mGains.Allocate(mRecord, bands);
    mFrequencies.Allocate(mRecord, bands);
    mQs.Allocate(mRecord, bands);
    mTypes.Allocate(mRecord, bands);
    mBandBypass.Allocate(mRecord, bands);
    mBypass = mRecord.Allocate<UBYTE>();
    // A requested reset takes the same path as a record that cannot be used. LoadDefaults fills
    // the cells before the sentinels are written.
    if (!mRecord.Close() || reset) {
        LoadDefaults();
        mRecord.WriteSentinels();
    } else {
        // Stored words go to the processor as they are; they are not worked out again from the
        // stored gain, frequency and Q.
        UpdateParametric();
    }
}

cParametricEQ::~cParametricEQ()
{
    Unregister();
}

SLONG cParametricEQ::Word(double coefficient) const
{
    return cBiquadFunctions::CoefficientWord(coefficient, double(mFullScale));
}

// A band beyond mBands gives a default sEqBand and touches no cell.
sEqBand cParametricEQ::GetBand(UBYTE band) const
{
    sEqBand settings;
    if (band >= mBands)
        return settings;
    // The words of all bands lie in one array, five to a band, so band 2 uses cells 10 to 14.
    for (unsigned i = 0; i < 5; ++i)
        settings.mWords[i] = mWords.Get(5u * band + i);
    settings.mGain = mGains.Get(band);
    settings.mFrequency = mFrequencies.Get(band);
    settings.mQ = mQs.Get(band);
    settings.mType = mTypes.Get(band);
    settings.mBandBypass = mBandBypass.Get(band);
    return settings;
}

// Sets only the cells whose value differs and returns whether any did, which ApplyStatus needs to
// decide about informing. The words are not compared here. The band must already be in range.
bool cParametricEQ::StoreSettings(UBYTE band, const sEqBand& settings)
{
    const sEqBand stored = GetBand(band);
    bool changed = false;
    if (stored.mGain != settings.mGain) {
        mGains.Set(band, settings.mGain);
        changed = true;
    }
    if (stored.mFrequency != settings.mFrequency) {
        mFrequencies.Set(band, settings.mFrequency);
        changed = true;
    }
    if (stored.mQ != settings.mQ) {
        mQs.Set(band, settings.mQ);
        changed = true;
    }
    if (stored.mType != settings.mType) {
        mTypes.Set(band, settings.mType);
        changed = true;
    }
    if (stored.mBandBypass != settings.mBandBypass) {
        mBandBypass.Set(band, settings.mBandBypass);
        changed = true;
    }
    return changed;
}

// Relies on the caller for the band range: SetBand checks it and SetAllBands loops within it.
void cParametricEQ::StoreBand(UBYTE band, const sEqBand& settings)
{
    for (unsigned i = 0; i < 5; ++i)
        mWords.Set(5u * band + i, settings.mWords[i]);
    // Has to follow the loop above, because WriteBand takes the words from the cells and not from
    // the settings passed in.
    WriteBand(band);
    StoreSettings(band, settings);
}

// The single way to the processor for every band. When writing is disabled or there is no driver,
// the cells still change and only the processor is left alone. Bypass switches have no influence
// on the words sent.
void cParametricEQ::WriteBand(UBYTE band)
{
    if (!mDspWrite || !mDriver || band >= mBands)
        return;
    const sEqBand settings = GetBand(band);
    mDriver->UpdateCoefficients(band, settings.mWords);
}

void cParametricEQ::UpdateParametric()
{
    for (UBYTE band = 0; band < mBands; ++band)
        WriteBand(band);
}

// Enabling sends every band, which catches up on changes stored while writing was off. When
// disabling, UpdateParametric finds mDspWrite false and sends nothing, so the processor keeps its
// last words.
void cParametricEQ::SetEnabled(bool enabled)
{
    mDspWrite = enabled;
    UpdateParametric();
}

// Changes only the cells. The caller has to follow with WriteBand or UpdateParametric for the
// processor to hear of it.
void cParametricEQ::UpdateCoeffCache(UBYTE band, const double coefficients[5])
{
    if (band >= mBands)
        return;
    for (unsigned i = 0; i < 5; ++i)
        mWords.Set(5u * band + i, Word(coefficients[i]));
}

// A bell at 0 dB has equal numerator and denominator, so they cancel and the signal passes
// unchanged at any frequency. The frequency still shapes the individual words.
void cParametricEQ::PassThroughWords(UBYTE band, double frequency)
{
    const double zero = 0.0;
    double c[5] = {};
    cBiquadFunctions::Bell(zero, frequency, cBiquadFunctions::kFlatQ, mScale, mSamplePeriod, c[0], c[1], c[2], c[3],
                           c[4]);
    UpdateCoeffCache(band, c);
}

// Only 1, 2, 4 and 8 bands have a table, and each table has exactly that many rows, so indexing it
// by band stays inside. Writing to the processor is left to LoadDefaults.
void cParametricEQ::LoadBandDefaults()
{
    const sBandDefault* table = nullptr;
    switch (mBands) {
    case 1: table = kOneBand; break;
    case 2: table = kTwoBands; break;
    case 4: table = kFourBands; break;
    case 8: table = kEightBands; break;
    default: break;
    }
    for (UBYTE band = 0; band < mBands; ++band) {
        mGains.Set(band, 0);
        mQs.Set(band, kDefaultQ);
        mBandBypass.Set(band, 0);
        // The words are pass-through for every type, including the high-pass, low-pass and shelf
        // bands.
        if (table) {
            mTypes.Set(band, table[band].mType);
            mFrequencies.Set(band, table[band].mCode);
            PassThroughWords(band, table[band].mHz);
        } else {
            // Type and frequency are kept; five words of 8 make a section that passes nothing.
            DEBUG_ERR_TRACE("Unknown number of bands");
            for (unsigned i = 0; i < 5; ++i)
                mWords.Set(5u * band + i, 8);
        }
    }
}

// False means the band count does not suit a crossover, and LoadDefaults then stops. For a way
// count or way number out of range the bands keep what their cells hold and the result is true, so
// LoadDefaults goes on.
bool cParametricEQ::LoadXOverDefaults()
{
    if (mBands != kXOverBands) {
        DEBUG_ERR_TRACE("XOver without the correct number of bands");
        return false;
    }
    if (mNumberOfXOverWays < 1 || mNumberOfXOverWays > 4) {
        DEBUG_ERR_TRACE("mNumberOfXOverWays = %d", mNumberOfXOverWays);
        return true;
    }
    if (mXOverBandNumber >= mNumberOfXOverWays) {
        DEBUG_ERR_TRACE("mXOverBandNumber = %d", mXOverBandNumber);
        return true;
    }
    // Ways count from 0 in the second index. Rows for fewer than four ways are filled up with
    // zeros, which the check above keeps from being read.
    const sXOverWayDefault& way = kXOverDefaults[mNumberOfXOverWays - 1][mXOverBandNumber];
    const double butterworth = cBiquadFunctions::kButterworthQ;
    for (UBYTE band = 0; band < kXOverBands; ++band) {
        mGains.Set(band, 0);
        mQs.Set(band, kDefaultQ);
        mBandBypass.Set(band, 0);
        double c[5] = {};
        // A fourth-order Linkwitz-Riley slope is two equal Butterworth sections in series, so
        // bands 0 and 1 get the same words. Way 1 of 3 has its high-pass at 1 kHz here, bells in
        // bands 2 to 5 and its low-pass at 8 kHz in bands 6 and 7.
        if (band <= 1 && way.mHighPass) {
            mTypes.Set(band, nPEQ::PEQ_HPASS_LWR_24);
            mFrequencies.Set(band, way.mHighPassCode);
            cBiquadFunctions::HPF(butterworth, way.mHighPassHz, mScale, mSamplePeriod, mSampleRate, c[0], c[1], c[2],
                                  c[3], c[4]);
            UpdateCoeffCache(band, c);
        } else if (band >= 6 && way.mLowPass) {
            // The low-pass code equals the high-pass code of the next way up, so neighbouring ways
            // meet at one frequency.
            mTypes.Set(band, nPEQ::PEQ_LPASS_LWR_24);
            mFrequencies.Set(band, way.mLowPassCode);
            cBiquadFunctions::LPF(butterworth, way.mLowPassHz, mScale, mSamplePeriod, mSampleRate, c[0], c[1], c[2],
                                  c[3], c[4]);
            UpdateCoeffCache(band, c);
        } else {
            mTypes.Set(band, nPEQ::PEQ_BELL);
            mFrequencies.Set(band, way.mBellCode);
            // The words are taken at 1600 Hz whatever bell code is stored; at 0 dB the choice
            // makes no difference to the signal.
            PassThroughWords(band, 1600.0);
        }
    }
    return true;
}

// Fills the cells first, then writes all bands to the processor and informs subscribers once, so
// they see the finished set. The constructor also comes through here when it has no stored
// settings to use.
void cParametricEQ::LoadDefaults()
{
    if (mCrossover) {
        if (!LoadXOverDefaults())
            return;
    } else {
        LoadBandDefaults();
    }
    mBypass.Set(0);
    UpdateParametric();
    InformObjectsOfNewSettings();
}

// Puts the outer edges of a crossover at the ends of the range: band 6 of the top way to 20 kHz
// and band 0 of way 0 to 20 Hz. These are the same codes the defaults give those bands. Only the
// stored frequency changes, not the words.
bool cParametricEQ::CorrectFrequenciesforXover()
{
    if (mNumberOfXOverWays < 2 || mNumberOfXOverWays > 4) {
        DEBUG_ERR_TRACE("mNumberOfXOverWays = %d", mNumberOfXOverWays);
        return false;
    }
    bool changed = false;
    // With 3 ways this applies to way 2. The band count is checked before the cell is read, so a
    // block with fewer bands is skipped.
    if (mXOverBandNumber == mNumberOfXOverWays - 1 && mBands > 6 && mFrequencies.Get(6) != k20kHz) {
        mFrequencies.Set(6, k20kHz);
        changed = true;
    }
    if (mXOverBandNumber == 0 && mBands > 0 && mFrequencies.Get(0) != k20Hz) {
        mFrequencies.Set(0, k20Hz);
        changed = true;
    }
    return changed;
}

// Fills only the length and the payload; the caller adds connection, destination, source and
// method. The length is set first because WriteRecord tests against it. The bypass byte follows
// the last record.
void cParametricEQ::UpdateNewObjectParametricSet(cVNNetMessage& message) const
{
    message.SetLength(nEqBandLayout::ParametricSetLength(mBands));
    for (UBYTE band = 0; band < mBands; ++band)
        nEqBandLayout::WriteRecord(message, nEqBandLayout::kRecordLength * band, GetBand(band));
    message.SetDataBufferUBYTE(mBypass.Get(), nEqBandLayout::kRecordLength * mBands);
}

void cParametricEQ::InformObjectsOfNewSettings()
{
    // Bypass is also a parameter of its own, so it is sent separately as well as inside the set.
    InformParameter(kBypass, mBypass.Get());
    // Connection 0xFFFF matches no subscriber, so every subscriber hears the set.
    UpdateNewObjectParametricSet(mOutgoingMessage);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(UWORD(PARAMETER_BASE + kParametricSet));
    InformOtherObjects(mOutgoingMessage);
}

void cParametricEQ::SetBand(const cVNNetMessage& message)
{
    const UBYTE band = message.GetDataBufferUBYTE(0);
    if (band >= mBands) {
        DEBUG_ERR_TRACE("Parametric EQ Band number out-of-range = %d", band);
        return;
    }
    StoreBand(band, nEqBandLayout::ReadRecord(message, 1));
}

// Takes the layout that UpdateNewObjectParametricSet writes: the records from byte 0, then the
// bypass byte. Every band is written to the processor, changed or not.
void cParametricEQ::SetAllBands(const cVNNetMessage& message)
{
    for (UBYTE band = 0; band < mBands; ++band)
        StoreBand(band, nEqBandLayout::ReadRecord(message, nEqBandLayout::kRecordLength * band));
    mBypass.Set(message.GetDataBufferUBYTE(nEqBandLayout::kRecordLength * mBands));
}

// The handlers read their payload at fixed places and rely on it having the length that
// ParameterPayloadLength gives.
bool cParametricEQ::ParameterMessage(const cVNNetMessage& message)
{
    switch (ParameterIndex(message.GetMethod())) {
    case kBandSet: SetBand(message); break;
    case kParametricSet: SetAllBands(message); break;
    case kBypass: mBypass.Set(message.GetDataBufferUBYTE(0)); break;
    }
    return true;
}

// Only the bypass fits in one UWORD; the other two parameters are records.
bool cParametricEQ::ParameterValue(UWORD index, UWORD& value) const
{
    if (index != kBypass)
        return false;
    value = mBypass.Get();
    return true;
}

UWORD cParametricEQ::ParameterPayloadLength(UWORD index) const
{
    switch (index) {
    case kBandSet: return nEqBandLayout::kBandSetLength;
    case kParametricSet: return nEqBandLayout::ParametricSetLength(mBands);
    default: return cProcessingBlock::ParameterPayloadLength(index);
    }
}

void cParametricEQ::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    switch (sourceMethod) {
    // The reply takes the method the subscriber asked to be called on, not the number of the set
    // itself.
    case PARAMETER_BASE + kParametricSet:
        UpdateNewObjectParametricSet(mReplyMessage);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
        return;
    case PARAMETER_BASE + kBandSet:
        // A band set is a change of one band, not a value a subscriber could start from.
        DEBUG_ERR_TRACE("M_EQ_BAND_SET - Cannot by read");
        return;
    default: cProcessingBlock::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
    }
}

// Starts at byte 1 and leaves byte 0 alone, which is where ApplyStatus looks for the version. The
// rest matches the parametric set, moved up by one byte.
void cParametricEQ::WriteStatus(cVNNetMessage& reply) const
{
    for (UBYTE band = 0; band < mBands; ++band)
        nEqBandLayout::WriteRecord(reply, 1 + nEqBandLayout::kRecordLength * band, GetBand(band));
    reply.SetDataBufferUBYTE(mBypass.Get(), 1 + nEqBandLayout::kRecordLength * mBands);
}

// Compares before storing, so recalling a status equal to the current state writes nothing to the
// processor. Subscribers get at most one announcement, after the last band.
void cParametricEQ::ApplyStatus(const cVNNetMessage& status)
{
    const UBYTE version = status.GetDataBufferUBYTE(0);
    bool changed = false;
    for (UBYTE band = 0; band < mBands; ++band) {
        const sEqBand recalled = nEqBandLayout::ReadRecord(status, 1 + nEqBandLayout::kRecordLength * band);
        // The settings do not count here, as the processor uses only the words.
        if (!recalled.SameWords(GetBand(band))) {
            for (unsigned i = 0; i < 5; ++i)
                mWords.Set(5u * band + i, recalled.mWords[i]);
            WriteBand(band);
            changed = true;
        }
        // StoreSettings must stand on the left of the ||. The other way round it would be skipped
        // as soon as changed was true, and the remaining settings would not be stored.
        changed = StoreSettings(band, recalled) || changed;
    }
    const UBYTE bypass = status.GetDataBufferUBYTE(1 + nEqBandLayout::kRecordLength * mBands);
    if (bypass != mBypass.Get()) {
        mBypass.Set(bypass);
        changed = true;
    }
    // Runs after the bands are stored, so the corrected frequencies replace the recalled ones. The
    // call again stands on the left so that it always runs.
    if (version == 1 && mCrossover)
        changed = CorrectFrequenciesforXover() || changed;
    if (changed)
        InformObjectsOfNewSettings();
}

// ---------------------------------------------------------------------------------------------

cParametricEQDriver::cParametricEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& store, double scale,
                                         double samplePeriod, double sampleRate, SLONG fullScale, UWORD baseAddress,
                                         cFPGAAudioProc* processor, bool reset, bool dspWrite, bool crossover,
                                         UBYTE numberOfXOverWays, UBYTE xOverBandNumber)
    : mProcessor(processor)
    , mBaseAddress(baseAddress)
{
    // Made last: the block writes its bands through this driver while it is built.
    MakeBlock(name, this, bands, store, scale, samplePeriod, sampleRate, fullScale, reset, dspWrite, crossover,
              numberOfXOverWays, xOverBandNumber);
}

// Each band takes five addresses in a row, so band 3 starts at the base address plus 15. Without a
// processor the call does nothing.
void cParametricEQDriver::UpdateCoefficients(UBYTE band, const SLONG words[5])
{
    if (!mProcessor)
        return;
    // Stored b0, b1, b2, -a1, -a2; the processor takes b2, b1, b0, -a2, -a1.
    mProcessor->WriteOneBiquad(UWORD(mBaseAddress + 5 * band), ULONG(words[2]), ULONG(words[1]), ULONG(words[0]),
                               ULONG(words[4]), ULONG(words[3]));
}
