/*
 * Turns a band's settings into a level for each pixel column and the two paths that draw it, and
 * turns drags and pinches back into settings. Settings are kept as integer codes; gain in dB and Q
 * are the code divided by 256. The back end has to be set first, then SetPixelWidth fills the
 * angular frequency tables, and only then can UpdateSPlaneCalculation run, because it indexes
 * them. It stores |H(jω)| in dB per column in mLevels and passes the matching points to
 * FinishCurve. Computing a curve does not lower mRecalculate; the caller does that with
 * ClearRecalculation.
 */
#include "SystemManager/Processing/EQ/PEQQmlBand.h"

#include "AES-Standards/Convert.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Processing/EQ/PEQQmlBackEnd.h"

#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Stands in for the level of a zero magnitude, whose logarithm would be minus infinity and would
// spoil the path. It is no floor: a tiny non-zero magnitude can still give a lower level.
constexpr double kSilentDb = -80.0;

// A factor of 20 gives the level of one section, 40 that of two equal sections in series, since
// squaring the magnitude doubles the dB.
double LevelDb(double magnitude, double factor)
{
    return magnitude == 0.0 ? kSilentDb : factor * std::log10(magnitude);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Every band

cPEQQmlBandBase2::cPEQQmlBandBase2(QObject* parent)
    : cQmlDeclaredObject(parent)
    , mPath(new QPainterPathWrapper(this))
    , mLinePath(new QPainterPathWrapper(this))
{
    Init();
}

// The limits in real units are -3840 / 256 = -15 dB to +15 dB of gain, and 128 / 256 = 0.5 to 1536
// / 256 = 6 for Q.
void cPEQQmlBandBase2::Init()
{
    mBandColour = QColor();
    mFrequency = 10699;
    mWidth = 128;
    mGain = 0;
    mRecalculate = false;
    mFreqMin = 10699;
    mFreqMax = 56622;
    mGainMin = -3840;
    mGainMax = 3840;
    mWidthMin = 128;
    mWidthMax = 1536;
    mBypassed = false;
    mAddToCombined = true;
    mBandSelected = false;
}

// Takes the vector from p to a and removes its part along the line, which leaves the
// perpendicular. For a (0,0), b (4,0), p (2,3): t = -8 / 16 = -0.5, the rest is (0,-3), and the
// result is 9. The line is endless, so p may lie beyond either end.
double cPEQQmlBandBase2::PerpendicularDistanceSquared(const QPointF& a, const QPointF& p, const QPointF& b)
{
    const double ex = b.x() - a.x();
    const double ey = b.y() - a.y();
    const double ux = a.x() - p.x();
    const double uy = a.y() - p.y();
    const double length = ex * ex + ey * ey;
    // Coinciding ends span no line: the distance is the one from that point.
    if (length == 0.0)
        return ux * ux + uy * uy;
    const double t = (ux * ex + uy * ey) / length;
    const double dx = ux - t * ex;
    const double dy = uy - t * ey;
    return dx * dx + dy * dy;
}

// Each pass tests every second point against its two neighbours and drops it when it is close to
// their line; passes repeat until one drops nothing. Five points on a line become points 0, 2, 4
// and then 0, 4. The threshold is applied to the survivors of the previous pass, so it does not
// bound the total distance from the first curve.
QVector<QPointF> cPEQQmlBandBase2::SimplifyCurve(const QVector<QPointF>& points)
{
    QVector<QPointF> current = points;
    // Two points are a line already; fewer have nothing to test against.
    while (current.size() >= 3) {
        const int n = current.size();
        QVector<QPointF> result;
        result.reserve(n);
        int b = 0;
        do {
            result.append(current[b]);
            if (PerpendicularDistanceSquared(current[b], current[b + 1], current[b + 2]) >= kSimplifyThresholdSquared)
                result.append(current[b + 1]);
            b += 2;
        } while (b < n - 2);
        // Copies the one or two points the stepping left over, which keeps the last point in
        // place.
        for (; b < n; ++b)
            result.append(current[b]);
        if (result.size() >= n)
            return result;
        current = result;
    }
    return current;
}

QPointF cPEQQmlBandBase2::graphDragPoint() const
{
    if (!mBackEnd)
        return QPointF(0, 0);
    const double x = std::round(mBackEnd->GetGraphPosFromFreq(mFrequency));
    // A type without gain control has its handle on the 0 dB line, whatever mGain still holds.
    const double y = mBackEnd->GetGraphPosFromGain(TypeHasGainControl() ? mGain / 256.0 : 0.0);
    return QPointF(x, y);
}

// Uses mBackEnd without a check, so callers test it first.
void cPEQQmlBandBase2::DragFrequency(int x)
{
    // A drag left of the graph gives a negative x, which would wrap to a large column in the
    // unsigned conversion.
    const UWORD code = mBackEnd->GetFreqFromGraphPos(UWORD(std::max(x, 0)));
    mFrequency = std::min(std::max(code, mFreqMin), mFreqMax);
}

// The code is stored before the signal goes out, so a receiver reads the new value, and the same
// code coming back through SetFrequency changes nothing.
void cPEQQmlBandBase2::setDragPos(int x, int)
{
    if (!mBackEnd)
        return;
    DragFrequency(x);
    emit FreqChanged();
    mRecalculate = true;
}

// A band without its own version ignores pinches; the band-pass relies on this, as its curve does
// not use mWidth.
void cPEQQmlBandBase2::setPinchDelta(double) { }

double cPEQQmlBandBase2::frequencyRangeMin() const
{
    return UWORDToFreq(mFreqMin);
}

double cPEQQmlBandBase2::frequencyRangeMax() const
{
    return UWORDToFreq(mFreqMax);
}

// Compares codes rather than Hz, so a change too small to alter the code sends no signal. The
// present frequency is not moved into the new range; the limit acts on the next drag.
void cPEQQmlBandBase2::setFrequencyRangeMin(double hz)
{
    const UWORD code = FreqToUWORD(hz);
    if (code == mFreqMin)
        return;
    mFreqMin = code;
    emit frequencyRangeMinChanged();
}

void cPEQQmlBandBase2::setFrequencyRangeMax(double hz)
{
    const UWORD code = FreqToUWORD(hz);
    if (code == mFreqMax)
        return;
    mFreqMax = code;
    emit frequencyRangeMaxChanged();
}

void cPEQQmlBandBase2::setGainRangeMin(double dB)
{
    if (dB * 256.0 == double(mGainMin))
        return;
    mGainMin = SWORD(dB * 256.0);
    emit gainRangeMinChanged();
}

void cPEQQmlBandBase2::setGainRangeMax(double dB)
{
    if (dB * 256.0 == double(mGainMax))
        return;
    mGainMax = SWORD(dB * 256.0);
    emit gainRangeMaxChanged();
}

void cPEQQmlBandBase2::setBandSelected(bool selected)
{
    if (selected == mBandSelected)
        return;
    mBandSelected = selected;
    emit bandSelectedChanged();
}

void cPEQQmlBandBase2::setBandColour(QColor colour)
{
    if (colour == mBandColour)
        return;
    mBandColour = colour;
    emit bandColourChanged(colour);
}

// Caches the graph's column-to-frequency mapping, so it has to run again when the width or that
// mapping changes. It does not mark the band for recalculation.
void cPEQQmlBandBase2::SetPixelWidth(int width)
{
    if (!mBackEnd)
        return;
    mPixelWidth = std::max(width, 0);
    mLevels.reserve(size_t(mPixelWidth) + 1);
    // One entry more than the width, because the curve loops run from column 0 up to and including
    // mPixelWidth.
    mOmega.assign(size_t(mPixelWidth) + 1, 0.0);
    mOmegaSquared.assign(size_t(mPixelWidth) + 1, 0.0);
    for (int x = 0; x <= mPixelWidth; ++x) {
        const double omega = kTwoPi * UWORDToFreq(mBackEnd->GetFreqFromGraphPos(UWORD(x)));
        mOmega[size_t(x)] = omega;
        mOmegaSquared[size_t(x)] = omega * omega;
    }
}

// Neither curve calculation reads mBypassed, so the band's own levels stay the same when it
// changes.
void cPEQQmlBandBase2::SetBypassed(bool bypassed)
{
    if (bypassed == mBypassed)
        return;
    mBypassed = bypassed;
    mRecalculate = true;
    emit bypassedChanged();
}

// Takes codes instead of Hz and, unlike the two property setters, marks the band but sends no
// signal.
void cPEQQmlBandBase2::SetFrequencyRangeMinMax(UWORD min, UWORD max)
{
    mFreqMin = min;
    mFreqMax = max;
    mRecalculate = true;
}

// Stores the code without limiting it to the range, and sends no FreqChanged, which is kept for
// gestures.
void cPEQQmlBandBase2::SetFrequency(UWORD frequency)
{
    if (frequency == mFrequency)
        return;
    mFrequency = frequency;
    mRecalculate = true;
}

void cPEQQmlBandBase2::SetQualityFactor(UWORD width)
{
    if (width == mWidth)
        return;
    mWidth = width;
    mRecalculate = true;
}

void cPEQQmlBandBase2::SetGain(UWORD gain)
{
    // Reinterprets the bits as signed: 65280 becomes -256, which is -1 dB.
    const SWORD value = SWORD(gain);
    if (value == mGain)
        return;
    mGain = value;
    mRecalculate = true;
}

// The fill starts and ends on the 0 dB line, so it covers the area between curve and line on both
// sides of it. The outline is a separate path because it must not include those closing edges.
// Needs a back end.
void cPEQQmlBandBase2::FinishCurve(const QVector<QPointF>& points)
{
    const QVector<QPointF> simplified = SimplifyCurve(points);
    QPainterPath line;
    QPainterPath fill;
    line.reserve(simplified.size());
    // The three extra elements are the starting point, the return to the 0 dB line and the closing
    // edge.
    fill.reserve(simplified.size() + 3);
    const double zeroY = mBackEnd->GetGraphPosFromGain(0.0);
    fill.moveTo(0, zeroY);
    for (int i = 0; i < simplified.size(); ++i) {
        if (i == 0)
            line.moveTo(simplified[i]);
        else
            line.lineTo(simplified[i]);
        fill.lineTo(simplified[i]);
    }
    fill.lineTo(mBackEnd->width() + 1, zeroY);
    fill.closeSubpath();
    mLinePath->setPainterPath(line);
    mPath->setPainterPath(fill);
}

// ---------------------------------------------------------------------------------------------
// Parametric band

void cPEQQmlBand2::setType(nPEQ::eParametricEqType type)
{
    mType = type;
    emit typeChanged(type);
    // The new type may gain or lose gain control, which moves the handle to or from the 0 dB line.
    emit graphDragPointChanged();
}

void cPEQQmlBand2::SetType(UBYTE type)
{
    // The byte is not checked; a value without a case of its own in Coefficients is drawn with the
    // default formula.
    mType = nPEQ::eParametricEqType(type);
    mRecalculate = true;
}

void cPEQQmlBand2::setDragPos(int x, int y)
{
    if (!mBackEnd)
        return;
    DragFrequency(x);
    if (mType < nPEQ::PEQ_LPASS_BUTT_12) {
        // Keeping the row inside the graph also bounds the gain before it is narrowed to 16 bits.
        // With a top of 15 dB and 10 pixels per dB, row 30 gives 15 - 3 = 12 dB, code 3072.
        const double row = std::min(std::max(double(y), 0.0), double(mBackEnd->PixelHeight()));
        mGain = SWORD((mBackEnd->gainRangeMax() - row / mBackEnd->PixelsPerDb()) * 256.0);
    }
    // The band's own gain limits may be narrower than the graph's scale.
    mGain = std::min(std::max(mGain, mGainMin), mGainMax);
    emit FreqChanged();
    emit GainChanged();
    mRecalculate = true;
}

void cPEQQmlBand2::setPinchDelta(double delta)
{
    // With the default limits one unit of delta is (128 - 1536) / 50 = -28.16 codes, so a positive
    // delta lowers Q and widens the band: 512 with delta 5 becomes 371.2, stored as 371. The
    // limits are tested on the double, before the conversion could wrap.
    const double width = mWidth + (double(mWidthMin) - double(mWidthMax)) / 50.0 * delta;
    if (width <= mWidthMin)
        mWidth = mWidthMin;
    else if (width >= mWidthMax)
        mWidth = mWidthMax;
    else
        mWidth = UWORD(width);
    emit QualityFactorChanged();
    mRecalculate = true;
}

cPEQQmlBand2::sCoefficients cPEQQmlBand2::Coefficients(UBYTE type, UWORD frequency, UWORD width, SWORD gain)
{
    const double f0 = UWORDToFreq(frequency);
    const double w0 = kTwoPi * f0;
    double dB = gain / 256.0;
    // The contours have a fixed depth of -9 dB and ignore the gain passed in.
    if (type == nPEQ::PEQ_LOW_CONTOUR || type == nPEQ::PEQ_HIGH_CONTOUR)
        dB = -2304 / 256.0;
    double A = std::pow(10.0, dB / 20.0);
    double Q;
    if (type == nPEQ::PEQ_NOTCH) {
        static const double kWidths[] = {10, 40, 80, 100};
        static const double kSlopes[] = {100, 80, 70, 65};
        // Each 256 width codes select one table entry, and everything from 768 up takes the last.
        const int k = std::min(width / 256, 3);
        const double W = kWidths[k];
        const double S = kSlopes[k];
        Q = f0 / W * S;
        // Softens the fall of Q at low frequencies. For 50 Hz with W = 80 and S = 70, Q is 43.75
        // and becomes 43.75 + 26.25 / 2.5 = 54.25.
        if (f0 < W)
            Q = Q + (S - Q) / 2.5;
        // At the centre the response equals A, so the notch is 20 * log10(0.01) = -40 dB deep.
        // Being below 1, it also selects the cut branch below.
        A = 0.01;
    } else {
        Q = width / 256.0;
        if (width < 128)
            Q = 0.5;
        else if (width > 1536)
            Q = 6.0;
    }
    sCoefficients c;
    switch (type) {
    case nPEQ::PEQ_BELL_CONSTANT_Q:
    case nPEQ::PEQ_NOTCH:
        c.a2 = c.b2 = 1;
        c.a0 = c.b0 = w0 * w0;
        // The ratio a1 / b1 is the gain at the centre, A in both branches. Swapping which side is
        // scaled makes a boost and an equal cut mirror images.
        if (A >= 1) {
            c.a1 = A * w0 / Q;
            c.b1 = w0 / Q;
        } else {
            c.a1 = w0 / Q;
            c.b1 = w0 / (A * Q);
        }
        break;
    case nPEQ::PEQ_LFSHELF:
    case nPEQ::PEQ_LOW_CONTOUR: {
        const double s = kTwoPi * w0;
        c.a2 = c.b2 = 0;
        c.a1 = c.b1 = 1;
        // The response tends to a0 / b0 = A at low frequencies and to 1 at high ones; with A = 1
        // both sides are equal and the curve is flat.
        c.a0 = A * s / (A + 1);
        c.b0 = s / (A + 1);
        break;
    }
    case nPEQ::PEQ_HFSHELF:
    case nPEQ::PEQ_HIGH_CONTOUR:
        c.a2 = c.b2 = 0;
        // The mirror case: 1 at low frequencies, a1 / b1 = A at high ones.
        c.a1 = kTwoPi * A / (A + 1);
        c.b1 = kTwoPi / (A + 1);
        c.a0 = c.b0 = w0;
        break;
    case nPEQ::PEQ_LPASS_BUTT_12:
        c.a2 = c.a1 = 0;
        c.a0 = w0 * w0;
        c.b2 = 1;
        // Dividing by 1/√2 gives the Butterworth shape, 3 dB down at w0; the width has no effect
        // here or in the high-pass.
        c.b1 = w0 / 0.707106781187;
        c.b0 = w0 * w0;
        break;
    case nPEQ::PEQ_HPASS_BUTT_12:
        c.a2 = 1;
        c.a1 = c.a0 = 0;
        c.b2 = 1;
        c.b1 = w0 / 0.707106781187;
        c.b0 = w0 * w0;
        break;
    default: {
        const double B = kPi / Q;
        // Spreads the gain over both sides while a1 / b1 stays A: for A = 2, m is B / 3, so a1 and
        // b1 are 4/3 and 2/3 of B * w0. A = 1 gives m = 0 and a flat line.
        const double m = B * (A - 1) / (A + 1);
        c.a1 = (B + m) * w0;
        c.b1 = (B - m) * w0;
        c.a2 = c.b2 = 1;
        c.a0 = c.b0 = w0 * w0;
        break;
    }
    }
    return c;
}

void cPEQQmlBand2::UpdateSPlaneCalculation()
{
    if (!mBackEnd)
        return;
    const sCoefficients c = Coefficients(mType, mFrequency, mWidth, mGain);
    // No column is -1, so other types never match it.
    int notchColumn = -1;
    if (mType == nPEQ::PEQ_NOTCH) {
        const double span = double(mBackEnd->MaxFrequencyCode()) - double(mBackEnd->MinFrequencyCode());
        // Finds the centre's column by proportion of codes: 20000 on a graph from 10000 to 50000,
        // 400 pixels wide, is column 100.
        notchColumn = int(std::round((double(mFrequency) - mBackEnd->MinFrequencyCode()) * mPixelWidth / span));
    }
    const double w0 = kTwoPi * UWORDToFreq(mFrequency);
    const double gainMax = mBackEnd->gainRangeMax();
    const double perDb = mBackEnd->PixelsPerDb();
    mLevels.clear();
    QVector<QPointF>& points = mPoints;
    points.clear();
    points.reserve(mPixelWidth + 1);
    for (int x = 0; x <= mPixelWidth; ++x) {
        double w = mOmega[size_t(x)];
        double w2 = mOmegaSquared[size_t(x)];
        // The notch's column shows its full depth, which the columns either side straddle.
        if (x == notchColumn) {
            w = w0;
            w2 = w0 * w0;
        }
        // With s = jω, s² is -ω², so the constant and square terms form the real part and the
        // linear term the imaginary part.
        const std::complex<double> H =
            std::complex<double>(c.a0 - c.a2 * w2, c.a1 * w) / std::complex<double>(c.b0 - c.b2 * w2, c.b1 * w);
        const double level = LevelDb(std::abs(H), 20.0);
        mLevels.push_back(level);
        points.append(QPointF(x, (gainMax - level) * perDb + 0.5));
    }
    FinishCurve(points);
}

// ---------------------------------------------------------------------------------------------
// Side-chain band-pass

void cBandPassQmlBand::UpdateSPlaneCalculation()
{
    if (!mBackEnd)
        return;
    const double w0 = kTwoPi * UWORDToFreq(mFrequency);
    // Makes each section a band-pass with a Q of 2.9 and a level of 0 dB at w0.
    const double K = w0 / 2.9;
    mLevels.clear();
    QVector<QPointF>& points = mPoints;
    points.clear();
    points.reserve(mPixelWidth + 1);
    for (int x = 0; x <= mPixelWidth; ++x) {
        const double w = mOmega[size_t(x)];
        const std::complex<double> jKw(0.0, K * w);
        const std::complex<double> H = jKw / (std::complex<double>(w0 * w0 - mOmegaSquared[size_t(x)], 0.0) + jKw);
        // Both sections are equal, so one is evaluated and its dB doubled: an octave above the
        // centre that is about -26 dB instead of -13.
        const double level = LevelDb(std::abs(H), 40.0);
        mLevels.push_back(level);
        points.append(QPointF(x, mBackEnd->GetGraphPosFromGain(level)));
    }
    FinishCurve(points);
}
