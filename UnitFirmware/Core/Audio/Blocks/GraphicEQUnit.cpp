/*
 * Runs a 28-band graphic EQ whose faders, biquad words, bypass and type live in non-volatile
 * cells. A fader message only stores the value and asks for a tick; the tick corrects all gains
 * for the overlap of neighbouring bells, recomputes the marked bands, stores their words, writes
 * them through the driver and informs linked objects. Settings, band records and status messages
 * bring finished words instead. In the parametric type the bands are flattened and a separate
 * parametric EQ is enabled, while the stored words stay in the cells. Type changes can mute the
 * wet path for some ticks. The driver turns words and switches into processor writes.
 */
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQUnit.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQConsts.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// What is neither a switch, a type nor a fader is a record, with its length given by
// ParameterPayloadLength.
eParamPayload PayloadOf(int index)
{
    switch (index) {
    case cGraphicEQUnit::kBypass: return eParamPayload::eBool;
    case cGraphicEQUnit::kType: return eParamPayload::eUByte;
    default: return index >= cGraphicEQUnit::kFader ? eParamPayload::eUWord : eParamPayload::eRecord;
    }
}

struct sPayloadTable
{
    eParamPayload mKinds[cGraphicEQUnit::kNumberOfParameters];
    sPayloadTable()
    {
        for (int i = 0; i < cGraphicEQUnit::kNumberOfParameters; ++i)
            mKinds[i] = PayloadOf(i);
    }
};
const sPayloadTable kGraphicEQUnitPayloads;

const sBlockStatusLayout kGraphicEQUnitStatus = {cGraphicEQUnit::kStatusVersion, cGraphicEQUnit::kStatusVersion,
                                                 nGraphicEQLayout::kStatusLength, "Version number mismatch", __FILE__};

// Correction scale and exponent per class and pass.
struct sCorrection
{
    float mScale;
    int mExponent;
};
// Rows are the classes chosen by ClassAndBell, columns the three passes. The exponents are odd, so
// a reduction keeps the sign of its error: class 0 with an error of 10 dB takes off 0.00092 x 1000
// = 0.92 dB, with -10 dB it adds 0.92 dB.
const sCorrection kCorrections[4][3] = {
    {{0.00092f, 3}, {0.00092f, 3}, {0.00092f, 3}},
    {{0.05f, 1}, {0.05f, 1}, {0.08f, 1}},
    {{0.07f, 1}, {0.2f, 1}, {0.35f, 1}},
    {{0.11f, 1}, {0.0007f, 3}, {0.0007f, 3}},
};

/// trunc(c x 2^28) + 8, held within the word: a fader far above the EQ's range gives a
/// coefficient the word cannot hold, and converting it unchecked is undefined.
SLONG Word(double coefficient)
{
    // 1.0 becomes 268435456 + 8 = 268435464; a signed word at this scale reaches just under 8.0.
    const double scaled = std::trunc(coefficient * 268435456.0);
    // A NaN would pass through the min and max below unchanged and reach the integer conversion,
    // so it gets the word of a zero coefficient.
    if (std::isnan(scaled))
        return 8;
    const double word = std::min(std::max(scaled + 8.0, double(INT32_MIN)), double(INT32_MAX));
    return SLONG(std::int64_t(word));
}

bool IsGraphicType(UBYTE type)
{
    return type < cGraphicEQUnit::kParametricType;
}

} // namespace

namespace nGraphicEQNames {
std::string GraphicEQ(const char* mixName)
{
    return std::string("GEQ, ") + (mixName ? mixName : "");
}
std::string ZoneIntermediate(int zone)
{
    return FormatBlockName("GEQ, Zone Channel %02d - Intermediate", zone);
}
std::string XOverIntermediate(int zone, int way)
{
    return FormatBlockName("GEQ, XOver %02d Way %02d - Intermediate", zone, way);
}
} // namespace nGraphicEQNames

bool cGraphicEQUnit::sBandWords::operator==(const sBandWords& other) const
{
    return std::equal(std::begin(mWords), std::end(mWords), std::begin(other.mWords));
}

// ---------------------------------------------------------------------------------------------

cGraphicEQUnit::cGraphicEQUnit(const char* name, cGraphicEQDriver* driver, cNonVolatileStorageManager& store,
                               bool reset, cParametricEQ* geqPeq)
    : cProcessingBlock(name, kNumberOfParameters, true, kGraphicEQUnitPayloads.mKinds, eAllStoreMessages,
                       &kGraphicEQUnitStatus, true)
    , mDriver(driver)
    , mGeqPeq(geqPeq)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // Ticks only carry changes out (the first ones what the cells hold): asked for then.
    SetTicksOnRequest();
    // The order and widths of the cells are the stored format.
    mWordCells = mRecord.AllocateBytes(kBands * 5 * sizeof(SLONG));
    mFaderCells = mRecord.AllocateBytes(kBands * sizeof(UWORD));
    mBypass = mRecord.Allocate<UBYTE>();
    mType = mRecord.Allocate<UBYTE>();
    // The sentinels are written after the defaults, so an invalid record is not marked valid until
    // its cells are filled.
    if (!mRecord.Close() || reset) {
        LoadDefaults(true);
        mRecord.WriteSentinels();
    } else if (GetType() != kParametricType) {
        // The stored words go out as they are, without being recomputed from the faders.
        SendAllBandsToDriver();
        SendBypassedToDriver();
    }
    // Read again here because LoadDefaults(true) has set the type to 0.
    if (GetType() == kParametricType)
        EnterParametricMode();
    if (mGeqPeq)
        mGeqPeq->SetEnabled(GetType() == kParametricType);
}

cGraphicEQUnit::~cGraphicEQUnit()
{
    Unregister();
}

UWORD cGraphicEQUnit::GetFader(int band) const
{
    // The band is not checked: callers keep it within 0 to 27, or a neighbouring cell is read.
    return tNonVolatileCell<UWORD>(mFaderCells + band * sizeof(UWORD)).Get();
}

void cGraphicEQUnit::SetFader(int band, UWORD fader)
{
    tNonVolatileCell<UWORD>(mFaderCells + band * sizeof(UWORD)).Set(fader);
}

cGraphicEQUnit::sBandWords cGraphicEQUnit::GetWords(int band) const
{
    // The five words are b0, b1, b2, -a1 and -a2, stored band after band: word 3 of band 2 is cell
    // 2 x 5 + 3 = 13.
    sBandWords words;
    for (int i = 0; i < 5; ++i)
        words.mWords[i] = tNonVolatileCell<SLONG>(mWordCells + (band * 5 + i) * sizeof(SLONG)).Get();
    return words;
}

void cGraphicEQUnit::SetWords(int band, const sBandWords& words)
{
    for (int i = 0; i < 5; ++i)
        tNonVolatileCell<SLONG>(mWordCells + (band * 5 + i) * sizeof(SLONG)).Set(words.mWords[i]);
}

cGraphicEQUnit::sBandWords cGraphicEQUnit::ReadWords(const cVNNetMessage& message, int offset)
{
    sBandWords words;
    for (int i = 0; i < 5; ++i)
        words.mWords[i] = message.GetDataBufferSLONG(offset + 4 * i);
    return words;
}

void cGraphicEQUnit::WriteWords(cVNNetMessage& message, int offset, const sBandWords& words)
{
    // Inside the payload: one check for the five words rather than one each.
    if (offset >= 0 && offset + 20 <= int(message.GetLength())) {
        // Most significant byte first, which must stay the byte order that ReadWords expects.
        UBYTE* out = message.GetDataBuffer() + offset;
        for (int i = 0; i < 5; ++i) {
            const ULONG word = ULONG(words.mWords[i]);
            *out++ = UBYTE(word >> 24);
            *out++ = UBYTE(word >> 16);
            *out++ = UBYTE(word >> 8);
            *out++ = UBYTE(word);
        }
        return;
    }
    // A record not wholly inside the payload is left to the message's own setter, word by word.
    for (int i = 0; i < 5; ++i)
        message.SetDataBufferSLONG(words.mWords[i], offset + 4 * i);
}

// ---- The bells and the correction ----

bool cGraphicEQUnit::Bell(double gain, int band, eGEQBellType type, double& b0, double& b1, double& b2, double& minusA2)
{
    const sGraphicEQBiquadCalculationConsts& consts = Get28BandGraphicEQBiquadCalculationConsts();
    // The outputs are left untouched on failure, so a caller must initialise them or test the
    // result.
    if (band < 0 || band >= kBands)
        return false;
    // From dB to linear amplitude: +6 dB gives 1.995, -6 dB gives 0.501.
    const double A = std::pow(10.0, gain / 20.0);
    const double omega = consts.mOmega[band];
    const double K = consts.mK[band];
    double numerator = 0.0;
    double denominator = 0.0;
    switch (type) {
    case GEQ_BELL_CONSTANT_Q:
    case GEQ_BELL_NON_CONSTANT_Q: {
        // The non-constant Q narrows as the gain grows in either direction: the divisor is 1.1 at
        // 0 dB and 0.0448 x 144 + 1.1 = 7.55 at 12 dB.
        const double B = type == GEQ_BELL_CONSTANT_Q
                             ? consts.mConstantQBandwidth[band]
                             : consts.mNonConstantQNumerator[band] / (0.0448 * gain * gain + 1.1);
        // The gain at the centre is numerator / denominator, which is A on both branches. Putting
        // A on opposite sides for boost and cut makes a cut the exact inverse of the boost of the
        // same size.
        numerator = A >= 1.0 ? A * B : B;
        denominator = A >= 1.0 ? B : B / A;
        break;
    }
    case GEQ_BELL_HYBRID_BOOST: {
        const double B = consts.mHybridBandwidth[band];
        // (1 + k) / (1 - k) equals A, so the centre gain is still right while the two widths
        // always add up to 2B. At +6 dB k is 0.332.
        const double k = (A - 1.0) / (A + 1.0);
        numerator = (1.0 + k) * B;
        denominator = (1.0 - k) * B;
        break;
    }
    default: DEBUG_ERR_TRACE("Unhandled eGEQBellType (%d)", int(type)); return false;
    }
    const double K2 = K * K;
    const double w2 = omega * omega;
    // Dividing by the a0 term normalises the biquad, so a0 needs no word of its own.
    const double den = K2 + denominator * K + w2;
    b0 = (K2 + numerator * K + w2) / den;
    b1 = 2.0 * (w2 - K2) / den;
    b2 = (K2 - numerator * K + w2) / den;
    minusA2 = -(K2 - denominator * K + w2) / den;
    return true;
}

cGraphicEQUnit::sBandWords cGraphicEQUnit::BellWords(double gain, int band, eGEQBellType type)
{
    sBandWords words;
    double b0 = 0, b1 = 0, b2 = 0, minusA2 = 0;
    // An unknown bell type falls back to the band's flat words; a band out of range gets a
    // default-constructed set.
    if (!Bell(gain, band, type, b0, b1, b2, minusA2))
        return DefaultWords(band);
    // A bell's a1 equals its b1.
    words.mWords[0] = Word(b0);
    // The feedback words are kept negated, hence -b1 for -a1 here and minusA2 below.
    words.mWords[1] = Word(b1);
    words.mWords[2] = Word(b2);
    words.mWords[3] = Word(-b1);
    words.mWords[4] = Word(minusA2);
    return words;
}

cGraphicEQUnit::sBandWords cGraphicEQUnit::DefaultWords(int band)
{
    // Built on the first call. At 0 dB numerator and denominator are equal, so b0 is 1 and the
    // zeros cancel the poles: the response is flat although b1 and b2 are not zero.
    static const struct sDefaults
    {
        sBandWords mBands[kBands];
        sDefaults()
        {
            for (int j = 0; j < kBands; ++j) {
                double b0 = 0, b1 = 0, b2 = 0, minusA2 = 0;
                Bell(0.0, j, GEQ_BELL_CONSTANT_Q, b0, b1, b2, minusA2);
                mBands[j].mWords[0] = Word(b0);
                mBands[j].mWords[1] = Word(b1);
                mBands[j].mWords[2] = Word(b2);
                mBands[j].mWords[3] = Word(-b1);
                mBands[j].mWords[4] = Word(minusA2);
            }
        }
    } kDefaults;
    return band >= 0 && band < kBands ? kDefaults.mBands[band] : sBandWords();
}

float cGraphicEQUnit::ConstQApproxBellError(int distance, float x)
{
    // x is a magnitude in dB; the caller restores the sign. A neighbour at 10 dB adds 1.77 + 2.66
    // = 4.43 dB at distance 1.
    const float* c = GetGraphicEQBandErrorApproximationConsts().mConstQ;
    switch (distance) {
    case 1: return c[0] * x + c[1] * x * x;
    case 2: return c[2] * x + c[3] * x * x * x;
    case 3: return c[4] * x + c[5] * x * x + c[6] * x * x * x;
    default: DEBUG_ERR_TRACE("Unhandled OffsetDistance for ConstQApproxBellError"); return 0.0f;
    }
}

float cGraphicEQUnit::NonConstQApproxBellError(int distance, float x)
{
    if (distance < 1 || distance > 3) {
        DEBUG_ERR_TRACE("Unhandled OffsetDistance for NonConstQApproxBellError");
        return 0.0f;
    }
    // Rounds to the nearest 1/8 dB step: 6.1 dB gives 49.3, so entry 49, which stands for 6.125
    // dB.
    const float position = 8.0f * x + 0.5f;
    const int last = sGraphicEQBandErrorApproximationConsts::kTableEntries - 1;
    // A gain beyond the table (or not a number) reads its last entry.
    const int index = position < float(last) ? int(position) : last;
    return GetGraphicEQBandErrorApproximationConsts().mNonConstQ[distance - 1][std::max(index, 0)];
}

float cGraphicEQUnit::HybridBoostApproxBellError(int distance, float x)
{
    if (distance < 1 || distance > 3) {
        DEBUG_ERR_TRACE("Unhandled OffsetDistance for HybridBoostApproxBellError");
        return 0.0f;
    }
    const float* c = GetGraphicEQBandErrorApproximationConsts().mHybridBoost;
    // The first three coefficients are the linear terms and the last three the cubic ones, by
    // distance: at distance 1 and 10 dB, 5.97 - 0.70 = 5.27 dB.
    return c[distance - 1] * x + c[distance + 2] * x * x * x;
}

float cGraphicEQUnit::ApproxTotalBandError(int band, int reach, int bands, const float* gains,
                                           const eGEQBellType* bellTypes)
{
    // Sums what the neighbours within reach add at this band's centre. Each uses its own bell
    // type, since boosted and cut bands can have different shapes. Reach must not exceed 3, the
    // largest distance the curves know.
    float total = 0.0f;
    for (int i = -reach; i <= reach; ++i) {
        const int n = band + i;
        // The band itself is no error, and the bands at either end simply have fewer neighbours.
        if (i == 0 || n < 0 || n >= bands)
            continue;
        const int distance = i < 0 ? -i : i;
        const float x = std::fabs(gains[n]);
        float error = 0.0f;
        switch (bellTypes[n]) {
        case GEQ_BELL_CONSTANT_Q: error = ConstQApproxBellError(distance, x); break;
        case GEQ_BELL_NON_CONSTANT_Q: error = NonConstQApproxBellError(distance, x); break;
        case GEQ_BELL_HYBRID_BOOST: error = HybridBoostApproxBellError(distance, x); break;
        default: DEBUG_ERR_TRACE("Unhandled eGEQBellType (%d)", int(bellTypes[n])); continue;
        }
        // The curves take magnitudes, so a cut neighbour counts negative and can cancel a boosted
        // one.
        total += gains[n] < 0.0f ? -error : error;
    }
    return total;
}

bool cGraphicEQUnit::ClassAndBell(UBYTE type, float gain, int& correctionClass, eGEQBellType& bell)
{
    switch (type) {
    case 0:
        correctionClass = 0;
        bell = GEQ_BELL_CONSTANT_Q;
        return true;
    case 1:
        correctionClass = 1;
        bell = GEQ_BELL_NON_CONSTANT_Q;
        return true;
    case 2:
        correctionClass = 2;
        bell = GEQ_BELL_CONSTANT_Q;
        return true;
    case 3:
        // Type 3 treats boosts and cuts differently, and 0 dB counts as a boost. The choice
        // follows the fader's gain and is kept through all passes, even if the correction changes
        // the sign.
        correctionClass = gain >= 0.0f ? 3 : 0;
        bell = gain >= 0.0f ? GEQ_BELL_HYBRID_BOOST : GEQ_BELL_CONSTANT_Q;
        return true;
    default:
        // An unknown type is handled like type 0, and the false result lets the caller report it.
        correctionClass = 0;
        bell = GEQ_BELL_CONSTANT_Q;
        return false;
    }
}

void cGraphicEQUnit::ModifyGainsForCombinationalGainReduction()
{
    int classes[kBands] = {};
    bool handled = true;
    for (int j = 0; j < kBands; ++j) {
        // From 1/256 dB to dB: 1536 becomes 6.0.
        mWorkingGains[j] = float(UWORDToGain(GetFader(j))) / 256.0f;
        // The call stands before the &&, so one unhandled band does not stop the later ones from
        // getting their class and bell.
        handled = ClassAndBell(GetType(), mWorkingGains[j], classes[j], mBellTypes[j]) && handled;
    }
    if (!handled)
        DEBUG_ERR_TRACE("Unhandled GEQType(%d)", GetType());

    // Three passes look 1, 2 and 3 bands away, the second running from the top band down. Gains
    // change in place, so a band sees neighbours already corrected in the same pass; reordering
    // the loops changes the result.
    for (int pass = 0; pass < 3; ++pass) {
        const int reach = pass + 1;
        const bool backward = pass == 1;
        for (int step = 0; step < kBands; ++step) {
            const int k = backward ? kBands - 1 - step : step;
            const sCorrection& correction = kCorrections[classes[k]][pass];
            // Type 2 with only band 10 raised, to +10 dB: in the first pass band 9 has an error of
            // 4.43 dB and goes to 0 - 0.07 x 4.43 = -0.31 dB.
            const float error = ApproxTotalBandError(k, reach, kBands, mWorkingGains, mBellTypes);
            const float reduction =
                float(double(correction.mScale) * std::pow(double(error), double(correction.mExponent)));
            mWorkingGains[k] = mWorkingGains[k] - reduction;
        }
    }

    for (int j = 0; j < kBands; ++j) {
        // Cut towards zero to whole 1/256 dB, so that tiny differences don't recompute a band:
        // 2.999 dB becomes 767 / 256 = 2.996 dB.
        mWorkingGains[j] = std::trunc(mWorkingGains[j] * 256.0f) / 256.0f;
        // A NaN left by ForgetAppliedGain compares unequal to everything, which forces the band to
        // be recomputed.
        if (mWorkingGains[j] != mAppliedGains[j]) {
            mAppliedGains[j] = mWorkingGains[j];
            mDirty[j] = true;
        }
    }
}

void cGraphicEQUnit::CalculateNewCoeffs()
{
    for (int j = 0; j < kBands; ++j) {
        if (!mDirty[j])
            continue;
        mDirty[j] = false;
        // The cells must be set first: the driver write and both informs below read the words back
        // from them.
        SetWords(j, BellWords(double(mWorkingGains[j]), j, mBellTypes[j]));
        if (GetType() != kParametricType)
            SendBandCoeffsToDriver(j);
        InformBandRecord(j);
        InformBandWords(j);
    }
}

// ---- Tick ----

void cGraphicEQUnit::ActionTick()
{
    // The work comes first, so the test below sees what is still waiting. A finished mute held by
    // the bypass asks for no tick; StoreBypass asks when the bypass changes. A recalculation
    // pending in the parametric type likewise waits for ChangeType.
    Step();
    // Ticks only carry changes out: asked for while a recalculation or a running mute waits.
    if ((mRecalculate && GetType() != kParametricType) ||
        (mTempMute && (mTempMuteTicks < kTempMuteTicks || !GetBypass())))
        RequestOwnTick();
}

void cGraphicEQUnit::Step()
{
    // Runs before the mute is counted, so new words reach the processor before the wet path can
    // reopen in the same tick.
    if (mRecalculate && GetType() != kParametricType) {
        mRecalculate = false;
        ModifyGainsForCombinationalGainReduction();
        CalculateNewCoeffs();
    }
    if (mTempMute) {
        if (mTempMuteTicks < kTempMuteTicks)
            ++mTempMuteTicks;
        // A bypassed EQ stays muted until the bypass is lifted.
        if (mTempMuteTicks >= kTempMuteTicks && !GetBypass()) {
            mTempMute = false;
            // The parametric type needs no write here: EnterParametricMode has already opened the
            // wet path.
            if (GetType() != kParametricType && mDriver)
                mDriver->SetTempBypass(false);
        }
    }
}

// ---- DSP words ----

void cGraphicEQUnit::SendBypassedToDriver()
{
    // In the parametric type the bypass is stored but not written, since that mode keeps the wet
    // path open.
    if (GetType() == kParametricType || !mDriver)
        return;
    mDriver->SetBypass(GetBypass());
}

void cGraphicEQUnit::SendBandCoeffsToDriver(int band)
{
    if (mDriver)
        mDriver->UpdateCoeff(band, GetWords(band));
}

void cGraphicEQUnit::SendAllBandsToDriver()
{
    for (int j = 0; j < kBands; ++j)
        SendBandCoeffsToDriver(j);
}

void cGraphicEQUnit::EnterParametricMode()
{
    // The bells become flat in the processor only. The cells keep the bands' words, from which
    // ChangeType can write them again on the way back.
    if (mDriver) {
        for (int j = 0; j < kBands; ++j)
            mDriver->WriteFlatBand(j);
        mDriver->SetBypass(false);
    }
    // Enabled after the bells are flat, so the two EQs' curves are not stacked.
    if (mGeqPeq)
        mGeqPeq->SetEnabled(true);
}

void cGraphicEQUnit::StartTempMute()
{
    mTempMute = true;
    // A further change during a mute starts the count again, so the mute runs its full length from
    // the last change.
    mTempMuteTicks = 0;
    RequestOwnTick();
    if (GetType() != kParametricType && mDriver)
        mDriver->SetTempBypass(true);
}

void cGraphicEQUnit::ForgetAppliedGain(int band)
{
    // Words that came from elsewhere belong to no gain computed here: the next correction
    // recomputes the band whatever its corrected gain.
    mAppliedGains[band] = std::numeric_limits<float>::quiet_NaN();
}

void cGraphicEQUnit::MarkAllBands()
{
    // Marked directly because the same corrected gain gives other words under another bell type,
    // which a comparison of gains would miss.
    for (bool& dirty : mDirty)
        dirty = true;
    mRecalculate = true;
    RequestOwnTick();
}

// ---- Settings ----

void cGraphicEQUnit::StoreBypass(bool bypass)
{
    // An unchanged value leaves the processor and the tick alone.
    if (bypass == GetBypass())
        return;
    mBypass.Set(BoolToUBYTE(bypass));
    SendBypassedToDriver();
    // A mute held while bypassed ends at the next tick.
    RequestOwnTick();
}

void cGraphicEQUnit::ChangeType(UBYTE type, bool writeStoredBands)
{
    // Taken before the cell is overwritten; the last test needs both types. The new type is stored
    // ahead of the calls below because they read it through GetType.
    const UBYTE previous = GetType();
    mType.Set(type);
    RequestOwnTick();
    if (type == kParametricType) {
        EnterParametricMode();
    } else {
        if (mGeqPeq)
            mGeqPeq->SetEnabled(false);
        // Leaving the parametric type, the processor still holds flat bands, so the stored ones
        // are written. SetGraphic passes false and sends the bands itself.
        if (writeStoredBands) {
            SendAllBandsToDriver();
            SendBypassedToDriver();
        }
    }
    // A type change by itself into the parametric mode has nothing to mute.
    if (!GetBypass() && (type != kParametricType || !writeStoredBands))
        StartTempMute();
    // The words of the previous mode were corrected and shaped for it: the new mode computes
    // its own on the next tick.
    if (IsGraphicType(previous) && IsGraphicType(type))
        MarkAllBands();
}

void cGraphicEQUnit::SetType(UBYTE type)
{
    if (type != GetType())
        ChangeType(type, true);
}

void cGraphicEQUnit::SetGraphic(const cVNNetMessage& message)
{
    for (int j = 0; j < kBands; ++j) {
        const int offset = 2 + j * nGraphicEQLayout::kBandRecordLength;
        // Fader and words arrive together, so no correction is asked for here; only a change
        // between graphic types below makes the next tick recompute them.
        SetFader(j, message.GetDataBufferUWORD(offset));
        const sBandWords words = ReadWords(message, offset + 2);
        if (words != GetWords(j)) {
            SetWords(j, words);
            ForgetAppliedGain(j);
        }
    }
    StoreBypass(UBYTEToBool(message.GetDataBufferUBYTE(0)));
    const UBYTE type = message.GetDataBufferUBYTE(1);
    if (type != GetType())
        ChangeType(type, false);
    // Sent whether or not the words changed, since the processor may hold flat bands from the
    // parametric type.
    if (GetType() != kParametricType)
        SendAllBandsToDriver();
}

void cGraphicEQUnit::SetBandFaderAndCoeffAndInform(int band, const cVNNetMessage& message)
{
    // The record's words are taken as final: neither this band nor its neighbours are corrected
    // again here. Fader and words are then informed under their own parameter numbers.
    SetFader(band, message.GetDataBufferUWORD(0));
    SetWords(band, ReadWords(message, 2));
    if (GetType() != kParametricType)
        SendBandCoeffsToDriver(band);
    InformParameter(UWORD(kFader + band), GetFader(band));
    InformBandWords(band);
}

bool cGraphicEQUnit::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    if (index == kBypass) {
        StoreBypass(ParameterPayload(message) != 0);
        return true;
    }
    if (index == kSettings) {
        SetGraphic(message);
        return true;
    }
    if (index == kType) {
        SetType(UBYTE(ParameterPayload(message)));
        return true;
    }
    if (index >= kBandRecord && index < kFader) {
        SetBandFaderAndCoeffAndInform(index - kBandRecord, message);
        return true;
    }
    if (index >= kFader && index < kNumberOfParameters) {
        // Corrected and computed on the tick; the result is informed then.
        const int band = index - kFader;
        SetFader(band, ParameterPayload(message));
        // Marking the band makes the tick recompute and inform it even if its corrected gain stays
        // the same. Faders moved before that tick share one recalculation.
        mDirty[band] = true;
        mRecalculate = true;
        RequestOwnTick();
        return false;
    }
    // The band words are only informed.
    return false;
}

bool cGraphicEQUnit::ParameterValue(UWORD, UWORD&) const
{
    // Only the settings answer a sync-up (UpdateNewObject).
    return false;
}

UWORD cGraphicEQUnit::ParameterPayloadLength(UWORD index) const
{
    // The record kinds have lengths of their own; the remaining parameters take the base class's.
    if (index == kSettings)
        return nGraphicEQLayout::kSettingsLength;
    if (index == kBandWords)
        return nGraphicEQLayout::kBandWordsLength;
    if (index >= kBandRecord && index < kFader)
        return nGraphicEQLayout::kBandRecordLength;
    return cProcessingBlock::ParameterPayloadLength(index);
}

void cGraphicEQUnit::WriteStatus(cVNNetMessage& reply) const
{
    for (int j = 0; j < kBands; ++j) {
        // Byte 0 is not written here. Bypass and type close the status, whereas in the settings
        // message they come first.
        const int offset = 1 + j * nGraphicEQLayout::kBandRecordLength;
        reply.SetDataBufferUWORD(GetFader(j), offset);
        WriteWords(reply, offset + 2, GetWords(j));
    }
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetBypass()), nGraphicEQLayout::kStatusLength - 2);
    reply.SetDataBufferUBYTE(GetType(), nGraphicEQLayout::kStatusLength - 1);
}

void cGraphicEQUnit::ApplyStatus(const cVNNetMessage& status)
{
    // Kept because ChangeType below overwrites the stored type that the band loop has to compare
    // with.
    const UBYTE previousType = GetType();
    bool changed = false;
    const bool bypass = UBYTEToBool(status.GetDataBufferUBYTE(nGraphicEQLayout::kStatusLength - 2));
    if (bypass != GetBypass()) {
        StoreBypass(bypass);
        changed = true;
    }
    const UBYTE type = status.GetDataBufferUBYTE(nGraphicEQLayout::kStatusLength - 1);
    if (type != GetType()) {
        // Done before the bands are read. Between graphic types this marks all bands, and the tick
        // then recomputes them from the faders stored below.
        ChangeType(type, true);
        changed = true;
    }
    for (int j = 0; j < kBands; ++j) {
        const int offset = 1 + j * nGraphicEQLayout::kBandRecordLength;
        const UWORD fader = status.GetDataBufferUWORD(offset);
        if (fader != GetFader(j)) {
            SetFader(j, fader);
            changed = true;
        }
        const sBandWords words = ReadWords(status, offset + 2);
        const bool wordsDiffer = words != GetWords(j);
        if (wordsDiffer) {
            SetWords(j, words);
            ForgetAppliedGain(j);
            changed = true;
        }
        // After the parametric type a band is sent even when its words match the cells, because
        // the processor was given flat ones.
        if ((wordsDiffer || previousType == kParametricType) && GetType() != kParametricType)
            SendBandCoeffsToDriver(j);
    }
    // One settings message covers whatever changed, instead of one for each field.
    if (changed)
        InformSettings();
}

void cGraphicEQUnit::LoadDefaults(bool reset)
{
    for (int j = 0; j < kBands; ++j) {
        SetFader(j, kZeroGainCode);
        SetWords(j, DefaultWords(j));
        // The flat words are the 0 dB bells: a band whose corrected gain returns to what it was
        // before must still be recomputed.
        mAppliedGains[j] = 0.0f;
    }
    mBypass.Set(BoolToUBYTE(false));
    SendBypassedToDriver();
    // Without reset the type is kept, and a parametric unit gets its default cells without any
    // band being written to the processor.
    if (reset) {
        mType.Set(0);
        if (mGeqPeq)
            mGeqPeq->SetEnabled(false);
        // Must follow both the type, since a parametric unit is not muted, and the bypass write
        // above, which opens the wet path and would undo the mute.
        StartTempMute();
    }
    if (GetType() != kParametricType)
        SendAllBandsToDriver();
    InformSettings();
}

// ---- Informs ----

void cGraphicEQUnit::PopulateSettings(cVNNetMessage& message) const
{
    // Shared by the inform and the sync-up reply, so both have the layout that SetGraphic reads.
    message.SetLength(nGraphicEQLayout::kSettingsLength);
    message.SetDataBufferUBYTE(BoolToUBYTE(GetBypass()), 0);
    message.SetDataBufferUBYTE(GetType(), 1);
    for (int j = 0; j < kBands; ++j) {
        const int offset = 2 + j * nGraphicEQLayout::kBandRecordLength;
        message.SetDataBufferUWORD(GetFader(j), offset);
        WriteWords(message, offset + 2, GetWords(j));
    }
}

void cGraphicEQUnit::InformRecord(cVNNetMessage& message, UWORD index)
{
    // The payload has to be in place already: only the addressing is filled in here before the
    // message goes out.
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(mHandle);
    message.SetMethod(UWORD(PARAMETER_BASE + index));
    InformOtherObjects(message);
}

void cGraphicEQUnit::InformSettings()
{
    PopulateSettings(mOutgoingMessage);
    InformRecord(mOutgoingMessage, kSettings);
}

void cGraphicEQUnit::InformBandRecord(int band)
{
    mOutgoingMessage.SetLength(nGraphicEQLayout::kBandRecordLength);
    mOutgoingMessage.SetDataBufferUWORD(GetFader(band), 0);
    WriteWords(mOutgoingMessage, 2, GetWords(band));
    InformRecord(mOutgoingMessage, UWORD(kBandRecord + band));
}

void cGraphicEQUnit::InformBandWords(int band)
{
    mOutgoingMessage.SetLength(nGraphicEQLayout::kBandWordsLength);
    // One parameter number serves all 28 bands here, so the band travels in the first byte.
    mOutgoingMessage.SetDataBufferUBYTE(UBYTE(band), 0);
    WriteWords(mOutgoingMessage, 1, GetWords(band));
    InformRecord(mOutgoingMessage, kBandWords);
}

void cGraphicEQUnit::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // The base class handles the others through ParameterValue, which has no value to give.
    if (sourceMethod != PARAMETER_BASE + kSettings) {
        cProcessingBlock::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    // Sent to the new object alone, in the reply message, with the method it asked for.
    PopulateSettings(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

// ---------------------------------------------------------------------------------------------

cGraphicEQDriver::cGraphicEQDriver(const char* name, cFPGAAudioProc* processor, UWORD coefficientBase, UWORD dryAddress,
                                   UWORD wetAddress, cNonVolatileStorageManager& store, cParametricEQ* geqPeq,
                                   bool reset)
    : mProcessor(processor)
    , mCoefficientBase(coefficientBase)
    , mDryAddress(dryAddress)
    , mWetAddress(wetAddress)
{
    // Made in the body, after the members are set: the unit's constructor already calls back into
    // this driver to write bands and switches.
    MakeBlock(name, this, store, reset, geqPeq);
}

void cGraphicEQDriver::UpdateCoeff(int band, const cGraphicEQUnit::sBandWords& words)
{
    if (mProcessor == nullptr)
        return;
    const SLONG* w = words.mWords;
    // The processor takes b2, b1, b0, -a2, -a1, not the order of the cells. Each band has five
    // addresses, so band 3 starts at base + 15.
    mProcessor->WriteOneBiquad(UWORD(mCoefficientBase + 5 * band), ULONG(w[2]), ULONG(w[1]), ULONG(w[0]), ULONG(w[4]),
                               ULONG(w[3]));
}

void cGraphicEQDriver::WriteFlatBand(int band)
{
    if (mProcessor != nullptr)
        mProcessor->WriteOneBiquad(UWORD(mCoefficientBase + 5 * band), 0, 0, kOn, 0, 0);
}

void cGraphicEQDriver::Write(UWORD address, ULONG word)
{
    if (mProcessor != nullptr)
        mProcessor->WriteCoefficientMemory(address, word);
}

void cGraphicEQDriver::SetBypass(bool bypass)
{
    // Exactly one of the two paths is left open, so dry and wet signals are not added together.
    if (bypass) {
        Write(mDryAddress, kOn);
        Write(mWetAddress, 0);
    } else {
        Write(mDryAddress, 0);
        Write(mWetAddress, kOn);
    }
}

void cGraphicEQDriver::SetTempBypass(bool bypass)
{
    // The dry path is not touched: closing the wet one silences an EQ that is not bypassed.
    // Reopening it under a bypass would add wet to dry, which is why Step waits for the bypass to
    // be lifted.
    Write(mWetAddress, bypass ? 0 : kOn);
}
