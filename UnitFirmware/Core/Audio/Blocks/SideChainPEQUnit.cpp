/*
 * Turns the stored settings of a side-chain filter into five biquad coefficients per band and
 * hands them to the driver. Settings and coefficients live in cells of one stored record, so a
 * restart can send the old words without recalculating. A setter normally compares, stores, then
 * calls RefreshBand() to compute and SendBandCoeffsToDriver() to pass the words on, while the
 * record-style setters leave some of those steps to their caller. Switching to an active band-pass
 * starts a transition, during which a fixed centre frequency is used until TypeChangeTransition()
 * has been ticked often enough. The transition state is held outside the record.
 */
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQUnit.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Q by width step, from widest to narrowest. The step is the high byte of the width index: 3328 >>
// 8 is 13, which gives 2.388. RefreshBand() clamps the step to 24, so every index from 6144 up
// gives 12.022.
const double cSideChainPEQUnit::kWidthQ[25] = {0.92,  0.991, 1.073, 1.169, 1.281, 1.415,  1.492, 1.578, 1.673,
                                               1.781, 1.903, 2.041, 2.145, 2.388, 2.608,  2.872, 3.194, 3.596,
                                               4.319, 4.801, 5.765, 7.209, 8.653, 11.096, 12.022};

cSideChainDriverInterface::~cSideChainDriverInterface() = default;

namespace {

constexpr double kPi = cBiquadFunctions::kPi;

/// The contours' corner split: a 9 dB shelf.
const double kContourK = std::pow(10.0, -0.45);

} // namespace

// Lays out the record, then either loads defaults or resumes from what was stored. The driver is
// called from inside this constructor in both cases, so a driver that is passed in must already be
// able to take coefficients.
cSideChainPEQUnit::cSideChainPEQUnit(UBYTE bands, cSideChainDriverInterface* driver, cNonVolatileStorageManager& store,
                                     double denominatorScale, double samplePeriod, double sampleRate,
                                     ULONG coefficientScale, bool forceDefaults)
    : mBands(bands)
    , mDriver(driver)
    , mDenominatorScale(denominatorScale)
    , mSamplePeriod(samplePeriod)
    , mSampleRate(sampleRate)
    , mCoefficientScale(coefficientScale)
    , mRecord(store, kStartSentinel, kEndSentinel)
    , mBandCells(bands)
{
    // The order and widths of the cells are the stored format: each field for every band in turn.
    mBypassed = mRecord.Allocate<UBYTE>();
    mBandPass = mRecord.Allocate<UBYTE>();
    mBandPassFrequency = mRecord.Allocate<UWORD>();
    for (sBandCells& cells : mBandCells)
        cells.mGain = mRecord.Allocate<SWORD>();
    for (sBandCells& cells : mBandCells)
        cells.mFrequency = mRecord.Allocate<UWORD>();
    for (sBandCells& cells : mBandCells)
        cells.mWidthIndex = mRecord.Allocate<UWORD>();
    for (sBandCells& cells : mBandCells)
        cells.mType = mRecord.Allocate<ULONG>();
    for (sBandCells& cells : mBandCells)
        cells.mQType = mRecord.Allocate<UBYTE>();
    for (sBandCells& cells : mBandCells)
        cells.mBypass = mRecord.Allocate<UBYTE>();
    // The five coefficient words are raw bytes, reached through Coefficient() and
    // SetCoefficient().
    for (sBandCells& cells : mBandCells)
        cells.mCoefficients = mRecord.AllocateBytes(5 * sizeof(ULONG));
    for (sBandCells& cells : mBandCells)
        cells.mExplicitQFlag = mRecord.Allocate<UBYTE>();
    for (sBandCells& cells : mBandCells)
        cells.mExplicitQ = mRecord.Allocate<double>();
    if (!mRecord.Close() || forceDefaults) {
        // Also sends the default coefficients to the driver.
        LoadDefaults();
        // Written after the defaults, so the sentinels never enclose cells that are still to be
        // filled.
        mRecord.WriteSentinels();
    } else {
        // Cleared before sending, because SendAllCoefsToDriver() does nothing while a transition
        // runs.
        mTransition = false;
        mTransitionCounter = 0;
        // The stored words go out as they are; nothing is recomputed from the settings here.
        SendAllCoefsToDriver();
    }
}

cSideChainPEQUnit::~cSideChainPEQUnit() = default;

bool cSideChainPEQUnit::ValidBand(UBYTE band) const
{
    if (band < mBands)
        return true;
    DEBUG_ERR_TRACE("Band out of range: %d", band);
    return false;
}

// Copies through memcpy because the cell is a byte area and need not be aligned for a ULONG. The
// caller checks band and i.
ULONG cSideChainPEQUnit::Coefficient(UBYTE band, int i) const
{
    ULONG word = 0;
    std::memcpy(&word, mBandCells[band].mCoefficients + i * sizeof(ULONG), sizeof word);
    return word;
}

void cSideChainPEQUnit::SetCoefficient(UBYTE band, int i, ULONG word)
{
    std::memcpy(mBandCells[band].mCoefficients + i * sizeof(ULONG), &word, sizeof word);
}

// Converts to the driver's word format with mCoefficientScale and stores the result. Sending is a
// separate step, so callers can refresh without touching the hardware.
void cSideChainPEQUnit::StoreCoefficients(UBYTE band, const double (&c)[5])
{
    for (int i = 0; i < 5; ++i)
        SetCoefficient(band, i, ULONG(cBiquadFunctions::CoefficientWord(c[i], double(mCoefficientScale))));
}

// The flag decides whether the Q counts; the value is zeroed as well so that no old Q stays in the
// record.
void cSideChainPEQUnit::ClearExplicitQ(UBYTE band)
{
    mBandCells[band].mExplicitQFlag.Set(0);
    mBandCells[band].mExplicitQ.Set(0.0);
}

// Returns a copy of a band's settings and coefficients. A band out of range reads as band 0, and a
// unit without bands gives a default-constructed record, so callers that must tell these cases
// apart have to check the band first.
sSideChainBand cSideChainPEQUnit::GetBand(UBYTE band) const
{
    sSideChainBand data;
    if (band >= mBands)
        band = 0;
    if (mBands == 0)
        return data;
    const sBandCells& cells = mBandCells[band];
    data.mGain = cells.mGain.Get();
    data.mFrequency = cells.mFrequency.Get();
    data.mWidthIndex = cells.mWidthIndex.Get();
    data.mType = nPEQ::eParametricEqType(cells.mType.Get());
    data.mQType = cells.mQType.Get();
    data.mBypass = cells.mBypass.Get() != 0;
    for (int i = 0; i < 5; ++i)
        data.mCoefficients[i] = Coefficient(band, i);
    return data;
}

bool cSideChainPEQUnit::HasExplicitQ(UBYTE band) const
{
    return band < mBands && mBandCells[band].mExplicitQFlag.Get() != 0;
}

double cSideChainPEQUnit::GetExplicitQ(UBYTE band) const
{
    return band < mBands ? mBandCells[band].mExplicitQ.Get() : 0.0;
}

// ---------------------------------------------------------------------------------------------

void cSideChainPEQUnit::LoadDefaults()
{
    // Ending the transition first matters: RefreshBand() would otherwise use the transition
    // frequency, and the send at the end would be suppressed.
    mTransition = false;
    mTransitionCounter = 0;
    // A filter with one or two bands starts bypassed, one with three or more starts active.
    mBypassed.Set(BoolToUBYTE(mBands < 3));
    mBandPass.Set(BoolToUBYTE(false));
    mBandPassFrequency.Set(kDefaultBandPassFrequency);
    for (UBYTE band = 0; band < mBands; ++band) {
        sBandCells& cells = mBandCells[band];
        cells.mGain.Set(0);
        cells.mWidthIndex.Set(kDefaultWidthIndex);
        cells.mQType.Set(0);
        cells.mBypass.Set(BoolToUBYTE(false));
        ClearExplicitQ(band);
        if (mBands == 2) {
            // Band 0 is the high-pass and band 1 the low-pass, so together they pass the range
            // between the two default frequencies.
            cells.mType.Set(band == 0 ? nPEQ::PEQ_HPASS_BUTT_12 : nPEQ::PEQ_LPASS_BUTT_12);
            cells.mFrequency.Set(band == 0 ? kDefaultLowFrequency : kDefaultHighFrequency);
        } else {
            DEBUG_ERR_TRACE("Unknown number of bands");
        }
    }
    // Runs after the settings of all bands are stored. The flag picks kDefaultQ in place of the
    // width table.
    for (UBYTE band = 0; band < mBands; ++band)
        RefreshBand(band, true);
    SendAllCoefsToDriver();
}

// Recomputes and stores the band's coefficients from the current settings, without sending them.
// Filter-wide band-pass comes first, then filter or band bypass, then the band's own type. An
// explicit Q wins over both the table and defaultQ.
void cSideChainPEQUnit::RefreshBand(UBYTE band, bool defaultQ)
{
    if (!ValidBand(band))
        return;
    const sSideChainBand data = GetBand(band);
    double Q = defaultQ ? kDefaultQ : kWidthQ[std::min(data.mWidthIndex >> 8, 24)];
    if (HasExplicitQ(band))
        Q = GetExplicitQ(band);
    double c[5] = {};
    // In band-pass mode the band's own settings are ignored, so all bands get the same
    // coefficients; the settings stay stored for when the mode ends.
    if (GetBandPass()) {
        const double centre = UWORDToFreq(mTransition ? kTransitionFrequency : GetBandPassFrequency());
        // A bypassed filter passes the key unchanged, also while the band-pass path settles.
        if (GetBypassed())
            CalculateFlatResponseCoeffs(nPEQ::PEQ_HPASS_BUTT_12, centre, c);
        else
            CalculateBandPassCoeffs(centre, c);
        StoreCoefficients(band, c);
        return;
    }
    // The gain is kept in 1/256 dB: 1536 / 256.0 is 6 dB.
    const double frequency = UWORDToFreq(data.mFrequency);
    if (GetBypassed() || data.mBypass)
        CalculateFlatResponseCoeffs(data.mType, frequency, c);
    else if (!CalculateCoeffs(data.mType, data.mQType, data.mGain / 256.0, frequency, Q, c))
        // A type without a formula passes the key unchanged rather than keeping stale words.
        CalculateFlatResponseCoeffs(nPEQ::PEQ_HPASS_BUTT_12, frequency, c);
    StoreCoefficients(band, c);
}

// Second-order band-pass by the bilinear transform, with d and e as the warped lower and upper
// edges. The numerator c[0], 0, -c[0] puts zeros at DC and at half the sample rate. Because the
// frequency is halved first, the edges lie at frequency times half of each edge constant.
void cSideChainPEQUnit::CalculateBandPassCoeffs(double frequency, double (&c)[5]) const
{
    const double fc = frequency / 2.0;
    const double e = std::tan(kPi * mSamplePeriod * fc * kBandPassUpperEdge);
    const double d = std::tan(kPi * mSamplePeriod * fc * kBandPassLowerEdge);
    const double D = 1.0 + (e - d) + e * d;
    c[0] = (e - d) / D;
    c[1] = 0.0;
    c[2] = -c[0];
    c[3] = (2.0 - 2.0 * e * d) / D;
    c[4] = -(1.0 + e * d - (e - d)) / D;
}

// The type serves only the trace; the result is the same for every type.
void cSideChainPEQUnit::CalculateFlatResponseCoeffs(nPEQ::eParametricEqType type, double frequency,
                                                    double (&c)[5]) const
{
    switch (type) {
    case nPEQ::PEQ_LPASS_BUTT_12:
    case nPEQ::PEQ_HPASS_BUTT_12:
    case nPEQ::PEQ_LOW_CONTOUR:
    case nPEQ::PEQ_HIGH_CONTOUR: break;
    default:
        // Reported, but still flat: zero or stale words would silence or bend the key.
        DEBUG_ERR_TRACE("Unknown filter type: %d", int(type));
        break;
    }
    // At 0 dB, G is 1 and g is 0, so the bell's numerator and denominator are equal: c[0] is 1/S,
    // c[3] is -c[1] and c[4] is -c[2]. A qType of 0 keeps this on the local formula.
    CalculateCoeffs(nPEQ::PEQ_BELL, 0, 0.0, frequency, kDefaultQ, c);
}

// c[0] to c[2] are the numerator; c[3] and c[4] are the denominator terms with their sign already
// turned. The formulas below divide by S, so with S = 2 a flat c[0] is 0.5. Returns false and
// leaves c untouched for a type without a formula.
bool cSideChainPEQUnit::CalculateCoeffs(nPEQ::eParametricEqType type, UBYTE qType, double gain, double frequency,
                                        double Q, double (&c)[5]) const
{
    const double S = mDenominatorScale;
    const double T = mSamplePeriod;
    const double f = frequency;
    const double w = 2.0 * kPi * f;
    const double t = std::tan(kPi * f * T);
    // Bilinear constant chosen so that the analogue frequency w falls exactly on f after the
    // transform.
    const double K = w / t;
    switch (type) {
    case nPEQ::PEQ_BELL: {
        if (qType != 0) {
            cBiquadFunctions::ConstantQBell(gain, f, Q, S, T, c[0], c[1], c[2], c[3], c[4]);
            return true;
        }
        const double G = std::pow(10.0, gain / 20.0);
        // Splits the gain evenly between numerator and denominator, since (1 + g) / (1 - g) equals
        // G. For 6 dB, G is about 1.995 and g about 0.332; for -6 dB g only changes sign, so a cut
        // mirrors the boost.
        const double g = (G - 1.0) / (G + 1.0);
        const double B = w / (f * Q * kPi * T / t * 0.3023944391);
        const double K2 = K * K;
        const double w2 = w * w;
        const double N = 1.0 / ((K2 + (1.0 - g) * B * K + w2) * S);
        c[0] = (K2 + (1.0 + g) * B * K + w2) * N;
        c[1] = 2.0 * (w2 - K2) * N;
        c[2] = (K2 - (1.0 + g) * B * K + w2) * N;
        c[3] = -c[1];
        c[4] = -(K2 - (1.0 - g) * B * K + w2) * N;
        return true;
    }
    case nPEQ::PEQ_LPASS_BUTT_12:
    case nPEQ::PEQ_HPASS_BUTT_12: {
        const bool lowPass = type == nPEQ::PEQ_LPASS_BUTT_12;
        // Only the low-pass corner has a floor; a lower setting stays stored but is computed as
        // kLowPassFloor.
        const double corner = lowPass ? std::max(f, kLowPassFloor) : f;
        // Uses the sample period and the sample rate together, so the two constructor arguments
        // must describe the same rate.
        const double W = 2.0 * std::tan(kPi * corner * T) * mSampleRate;
        const double V = 2.0 * mSampleRate;
        const double N = 1.0 / ((kRootTwo * W * V + V * V + W * W) * S);
        if (lowPass) {
            // c[1] = 2 c[0] gives a double zero at half the sample rate; the high-pass below uses
            // -2 c[0] for a double zero at DC.
            c[0] = W * W * N;
            c[1] = 2.0 * c[0];
        } else {
            c[0] = V * V * N;
            c[1] = -2.0 * c[0];
        }
        c[2] = c[0];
        c[3] = -2.0 * (W * W - V * V) * N;
        c[4] = -(V * V + W * W - kRootTwo * V * W) * N;
        return true;
    }
    // First-order shelf, hence the zero c[2] and c[4]. kContourK is about 0.355, so p is about
    // 0.262 and q about 0.738. Leaving S aside, the gain at DC is p / q, or -9 dB, and at half the
    // sample rate it is 1.
    case nPEQ::PEQ_LOW_CONTOUR: {
        const double p = kContourK / (kContourK + 1.0);
        const double q = 1.0 / (kContourK + 1.0);
        const double A = 2.0 * kPi * p * w;
        const double R = 2.0 * kPi * q * w;
        const double N = 1.0 / ((K + R) * S);
        c[0] = (K + A) * N;
        c[1] = (A - K) * N;
        c[2] = 0.0;
        c[3] = (K - R) * N;
        c[4] = 0.0;
        return true;
    }
    // The counterpart of the low contour: gain 1 at DC and p / q, or -9 dB, at half the sample
    // rate.
    case nPEQ::PEQ_HIGH_CONTOUR: {
        const double p = kContourK / (kContourK + 1.0);
        const double q = 1.0 / (kContourK + 1.0);
        const double H = 0.159 * w;
        const double N = 1.0 / ((H + q * K) * S);
        c[0] = (H + p * K) * N;
        c[1] = (H - p * K) * N;
        c[2] = 0.0;
        c[3] = -(H - q * K) * N;
        c[4] = 0.0;
        return true;
    }
    default: DEBUG_ERR_TRACE("Unknown filter type: %d", int(type)); return false;
    }
}

// ---------------------------------------------------------------------------------------------

void cSideChainPEQUnit::SendBandCoeffsToDriver(UBYTE band)
{
    if (!mDriver || band >= mBands)
        return;
    mDriver->UpdateCoefficients(band, Coefficient(band, 0), Coefficient(band, 1), Coefficient(band, 2),
                                Coefficient(band, 3), Coefficient(band, 4));
}

// Held back during a transition so that stored coefficients don't replace those of the transition;
// its end recomputes and sends every band.
void cSideChainPEQUnit::SendAllCoefsToDriver()
{
    if (mTransition)
        return;
    for (UBYTE band = 0; band < mBands; ++band)
        SendBandCoeffsToDriver(band);
}

void cSideChainPEQUnit::RefreshAndSendAll()
{
    for (UBYTE band = 0; band < mBands; ++band) {
        RefreshBand(band, false);
        SendBandCoeffsToDriver(band);
    }
}

void cSideChainPEQUnit::RefreshAndSend(UBYTE band)
{
    RefreshBand(band, false);
    SendBandCoeffsToDriver(band);
}

// The flag is set before the refresh because RefreshBand() reads it to choose between the
// transition frequency and the set one. The counter is cleared at the end of a run, ready for the
// next.
void cSideChainPEQUnit::SetTransitionChange(bool running)
{
    mTransition = running;
    if (!running)
        mTransitionCounter = 0;
    RefreshAndSendAll();
}

// Called once per tick. The tick that finds the counter at kTransitionLastCount ends the run, so a
// run takes one tick more than that constant: with 3, ticks one to three count and the fourth ends
// it.
void cSideChainPEQUnit::TypeChangeTransition()
{
    if (!mTransition)
        return;
    if (mTransitionCounter == kTransitionLastCount) {
        SetTransitionChange(false);
        return;
    }
    ++mTransitionCounter;
}

bool cSideChainPEQUnit::SetBypassed(bool bypassed)
{
    if (bypassed == GetBypassed())
        return false;
    // Read before the store, so that the change from inactive to active can be seen; lifting the
    // bypass can start a transition just as SetBandPass() can.
    const bool wasActive = BandPassActive();
    mBypassed.Set(BoolToUBYTE(bypassed));
    if (!wasActive && BandPassActive())
        SetTransitionChange(true);
    else
        RefreshAndSendAll();
    return true;
}

bool cSideChainPEQUnit::SetBandPass(bool bandPass)
{
    if (bandPass == GetBandPass())
        return false;
    const bool wasActive = BandPassActive();
    mBandPass.Set(BoolToUBYTE(bandPass));
    if (!wasActive && BandPassActive())
        SetTransitionChange(true);
    else
        RefreshAndSendAll();
    return true;
}

bool cSideChainPEQUnit::SetBandPassFreq(UWORD frequency)
{
    if (frequency == GetBandPassFrequency())
        return false;
    mBandPassFrequency.Set(frequency);
    // The new frequency is stored, but the result is false because no coefficient depends on it
    // outside band-pass mode. A false here does not mean that nothing was stored.
    if (!GetBandPass())
        return false;
    RefreshAndSendAll();
    return true;
}

// Like the other band setters, returns false for a bad band or an equal value, and then neither
// the record nor the driver is touched.
bool cSideChainPEQUnit::SetBandGain(UBYTE band, SWORD gain)
{
    if (!ValidBand(band) || gain == mBandCells[band].mGain.Get())
        return false;
    mBandCells[band].mGain.Set(gain);
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandFrequency(UBYTE band, UWORD frequency)
{
    if (!ValidBand(band) || frequency == mBandCells[band].mFrequency.Get())
        return false;
    mBandCells[band].mFrequency.Set(frequency);
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandWidthIndex(UBYTE band, UWORD widthIndex)
{
    if (!ValidBand(band) || widthIndex == mBandCells[band].mWidthIndex.Get())
        return false;
    mBandCells[band].mWidthIndex.Set(widthIndex);
    // Must come before the refresh, since RefreshBand() would prefer the explicit Q and ignore the
    // new width.
    ClearExplicitQ(band);
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandType(UBYTE band, nPEQ::eParametricEqType type)
{
    if (!ValidBand(band) || ULONG(type) == mBandCells[band].mType.Get())
        return false;
    mBandCells[band].mType.Set(ULONG(type));
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandQType(UBYTE band, UBYTE qType)
{
    if (!ValidBand(band) || qType == mBandCells[band].mQType.Get())
        return false;
    mBandCells[band].mQType.Set(qType);
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandBypass(UBYTE band, bool bypass)
{
    if (!ValidBand(band) || bypass == (mBandCells[band].mBypass.Get() != 0))
        return false;
    mBandCells[band].mBypass.Set(BoolToUBYTE(bypass));
    RefreshAndSend(band);
    return true;
}

// Stores the three filter-wide settings and reports whether one changed. Coefficients are computed
// and sent only if this starts a transition; otherwise the caller has to do so, as
// CompleteParametricData() does.
bool cSideChainPEQUnit::PartialSetParametricData(bool bypassed, bool bandPass, UWORD frequency)
{
    const bool wasActive = BandPassActive();
    bool changed = false;
    if (bypassed != GetBypassed()) {
        mBypassed.Set(BoolToUBYTE(bypassed));
        changed = true;
    }
    if (bandPass != GetBandPass()) {
        mBandPass.Set(BoolToUBYTE(bandPass));
        changed = true;
    }
    if (frequency != GetBandPassFrequency()) {
        mBandPassFrequency.Set(frequency);
        changed = true;
    }
    if (!wasActive && BandPassActive())
        SetTransitionChange(true);
    return changed;
}

bool cSideChainPEQUnit::CompleteParametricData(bool bypassed, bool bandPass, UWORD frequency)
{
    const bool wasActive = BandPassActive();
    const bool changed = PartialSetParametricData(bypassed, bandPass, frequency);
    const bool started = !wasActive && BandPassActive();
    // A transition that has just started has already refreshed and sent all bands. If one was
    // running before, the refreshed words are stored and the send waits for its end.
    if (!started) {
        for (UBYTE band = 0; band < mBands; ++band)
            RefreshBand(band, false);
        SendAllCoefsToDriver();
    }
    return changed;
}

// Takes over a band together with its ready-made coefficients, writing only the cells that differ.
// Nothing is computed or sent. The result also counts a change in the coefficients alone.
bool cSideChainPEQUnit::UpdateBandFullData(UBYTE band, const sSideChainBand& data)
{
    if (!ValidBand(band))
        return false;
    const sSideChainBand stored = GetBand(band);
    sBandCells& cells = mBandCells[band];
    bool changed = false;
    for (int i = 0; i < 5; ++i) {
        if (data.mCoefficients[i] != stored.mCoefficients[i]) {
            SetCoefficient(band, i, data.mCoefficients[i]);
            changed = true;
        }
    }
    if (data.mGain != stored.mGain) {
        cells.mGain.Set(data.mGain);
        changed = true;
    }
    if (data.mFrequency != stored.mFrequency) {
        cells.mFrequency.Set(data.mFrequency);
        changed = true;
    }
    if (data.mWidthIndex != stored.mWidthIndex) {
        cells.mWidthIndex.Set(data.mWidthIndex);
        changed = true;
    }
    if (data.mType != stored.mType) {
        cells.mType.Set(ULONG(data.mType));
        changed = true;
    }
    if (data.mQType != stored.mQType) {
        cells.mQType.Set(data.mQType);
        changed = true;
    }
    if (data.mBypass != stored.mBypass) {
        cells.mBypass.Set(BoolToUBYTE(data.mBypass));
        changed = true;
    }
    // The incoming record carries a width index but no explicit Q, so an old one must not outlive
    // it. This does not count as a change.
    ClearExplicitQ(band);
    return changed;
}

// Stores the band with the coefficients given, without comparing or computing. With send, they go
// to the driver unless a transition runs; its end then recomputes them from the settings.
void cSideChainPEQUnit::SetBandFullData(UBYTE band, const sSideChainBand& data, bool send)
{
    if (!ValidBand(band))
        return;
    sBandCells& cells = mBandCells[band];
    cells.mGain.Set(data.mGain);
    cells.mFrequency.Set(data.mFrequency);
    cells.mWidthIndex.Set(data.mWidthIndex);
    cells.mType.Set(ULONG(data.mType));
    cells.mQType.Set(data.mQType);
    cells.mBypass.Set(BoolToUBYTE(data.mBypass));
    for (int i = 0; i < 5; ++i)
        SetCoefficient(band, i, data.mCoefficients[i]);
    ClearExplicitQ(band);
    if (send && !mTransition)
        SendBandCoeffsToDriver(band);
}

// Stores a band whose Q is given directly instead of by width step. The coefficients remain the
// old ones until the band is refreshed, and nothing is sent.
void cSideChainPEQUnit::SetBandDataWithQ(UBYTE band, SWORD gain, UWORD frequency, double Q,
                                         nPEQ::eParametricEqType type, UBYTE qType, bool bypass)
{
    if (!ValidBand(band))
        return;
    sBandCells& cells = mBandCells[band];
    cells.mGain.Set(gain);
    cells.mFrequency.Set(frequency);
    // Not used as a width while the explicit Q is set, because RefreshBand() takes that Q instead.
    cells.mWidthIndex.Set(0);
    cells.mType.Set(ULONG(type));
    cells.mQType.Set(qType);
    cells.mBypass.Set(BoolToUBYTE(bypass));
    cells.mExplicitQFlag.Set(1);
    cells.mExplicitQ.Set(Q);
}
