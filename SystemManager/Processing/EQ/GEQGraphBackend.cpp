/*
 * Turns the bands' biquad coefficients into one summed response curve for QML to draw. Changes
 * from the driver arrive as queued signals that store coefficients and mark bands, while
 * UpdateGraph reads the whole driver again and starts a timer. The timer recalculates the marked
 * bands and builds the path once, at the last of them. Each band's level per pixel column is kept
 * beside the running sum, so one band can be replaced without the others being calculated again.
 * Resize clears all of this and must have run with a positive width and height before anything is
 * drawn.
 */
#include "SystemManager/Processing/EQ/GEQGraphBackend.h"

#include "AES-Standards/Convert.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Processing/EQ/PEQQmlBand.h"

#include <QtCore/QTimerEvent>
#include <QtCore/QtMath>
#include <QtGui/QPainterPath>

#include <cmath>

// In the same order as BandLabelTexts, which must stay in step: index 15 is 1000.0 here and "1k"
// there. The steps are a third of an octave.
const std::array<double, cGEQGraphBackend::kBands> cGEQGraphBackend::kBandFrequencies{
    31.25,   39.37,  49.6,   62.5,   78.75,  99.2,   125.0,  157.49, 198.4,  250.0,  314.98, 396.85,  500.0,   629.963,
    793.702, 1000.0, 1260.0, 1587.0, 1999.0, 2519.0, 3174.0, 3999.0, 5038.0, 6347.0, 7997.0, 10080.0, 12699.0, 16000.0};

namespace {
// The word 268435456 (2 to the 28th) reads as 1.0, so a 32-bit word spans -8 to just under 8.
constexpr double kCoefficientScale = 1.0 / double(1 << 28);

/// A coefficient word as the audio processor uses it: the unit rounds each word by adding 8 and
/// the processor clears the low four bits. Taken as sent, the rounding offsets of the numerator and
/// the denominator no longer cancel, and a flat EQ draws a bulge of 1.5 dB at its lowest bands.
double ProcessorCoefficient(SLONG word)
{
    // Masked as unsigned, so negative words round downwards: 0x10000008 becomes 0x10000000, or
    // 1.0, and -1 becomes -16.
    return double(SLONG(ULONG(word) & ~ULONG(0xF))) * kCoefficientScale;
}
} // namespace

cGEQGraphBackend::cGEQGraphBackend(QObject* parent)
    : QObject(parent)
    , mPath(new QPainterPathWrapper(this))
{
    // A redraw requested by the driver is passed on through this signal and so ends in
    // UpdateGraph.
    connect(this, &cGEQGraphBackend::RequestGraphRedraw, this, &cGEQGraphBackend::UpdateGraph);
    Resize();
}

cGEQGraphBackend::~cGEQGraphBackend() = default;

QVariantList cGEQGraphBackend::bandFrequencies() const
{
    QVariantList list;
    for (double hz : kBandFrequencies)
        list.append(hz);
    return list;
}

const QStringList& cGEQGraphBackend::BandLabelTexts()
{
    static const QStringList labels{"31",   "40",  "50",  "63",  "80",  "100", "125",  "160", "200", "250",
                                    "315",  "400", "500", "630", "800", "1k",  "1k25", "1k6", "2k",  "2k5",
                                    "3k15", "4k",  "5k",  "6k3", "8k",  "10k", "12k5", "16k"};
    return labels;
}

namespace {
constexpr double kGraphLevelLines[] = {12.0, 0.0, -12.0};
} // namespace

QVariantList cGEQGraphBackend::levelLines() const
{
    QVariantList lines;
    for (double dB : kGraphLevelLines)
        lines.append(dB);
    return lines;
}

QStringList cGEQGraphBackend::levelLabels() const
{
    QStringList labels;
    for (double dB : kGraphLevelLines)
        labels.append(QString::number(dB, 'f', 0));
    return labels;
}

QStringList cGEQGraphBackend::bandLabels() const
{
    return BandLabelTexts();
}

int cGEQGraphBackend::Columns() const
{
    // Fractions of a pixel are dropped, so a width of 300.7 gives 300 columns. Fewer than two
    // count as none, because ColumnFrequency divides by columns - 1.
    const int columns = int(UWORD(int(mWidth)));
    return columns < 2 ? 0 : columns;
}

double cGEQGraphBackend::ColumnFrequency(int column) const
{
    const int columns = Columns();
    if (columns == 0)
        return mGraphMinFreq;
    // Columns are spaced evenly in log frequency, from the minimum at column 0 to the maximum at
    // the last. With 20 Hz to 20 kHz over 301 columns, column 100 has exponent 1 and lies at 200
    // Hz.
    const float exponent = float(std::log10(mGraphMaxFreq / mGraphMinFreq)) * float(column) / float(columns - 1);
    return double(float(mGraphMinFreq) * std::pow(10.0F, exponent));
}

double cGEQGraphBackend::SumLevel(int column) const
{
    return column >= 0 && column < int(mSumLevels.size()) ? mSumLevels[size_t(column)] : 0.0;
}

double cGEQGraphBackend::getGraphPosFromGain(double gain) const
{
    // Positions grow downwards from kTopdB. At 2 pixels per dB, a gain 3 dB below the top lies at
    // 6.5. CalculateBiQuad places the curve by the same formula, so the two must change together.
    return double(mPixelsPerdB) * (kTopdB - gain) + 0.5;
}

double cGEQGraphBackend::getGraphPosFromFreq(double freq) const
{
    const float low = float(FreqToUWORD(mGraphMinFreq));
    const float span = float(FreqToUWORD(mGraphMaxFreq)) - low;
    // Equal limits would divide by zero below.
    if (span == 0.0F)
        return 0.0;
    const float product = (float(FreqToUWORD(freq)) - low) * float(mWidth);
    return double(product / span);
}

void cGEQGraphBackend::setHeight(double height)
{
    if (qFuzzyCompare(height, mHeight))
        return;
    mHeight = height;
    // Resized first, so that a binding woken by the signal reads the new scale.
    Resize();
    emit heightChanged(height);
}

void cGEQGraphBackend::setWidth(double width)
{
    if (qFuzzyCompare(width, mWidth))
        return;
    mWidth = width;
    // Resized first, so that a binding woken by the signal reads the new scale.
    Resize();
    emit widthChanged(width);
}

void cGEQGraphBackend::setGraphMinFreq(double hz)
{
    if (qFuzzyCompare(hz, mGraphMinFreq))
        return;
    mGraphMinFreq = hz;
    // Resized first, so that a binding woken by the signal reads the new scale.
    Resize();
    emit graphMinFreqChanged(hz);
}

void cGEQGraphBackend::setGraphMaxFreq(double hz)
{
    if (qFuzzyCompare(hz, mGraphMaxFreq))
        return;
    mGraphMaxFreq = hz;
    // Resized first, so that a binding woken by the signal reads the new scale.
    Resize();
    emit graphMaxFreqChanged(hz);
}

void cGEQGraphBackend::ConnectDriver(bool connectIt)
{
    // Lets setDriver disconnect without a check when no driver was set before.
    if (!mDriver)
        return;
    if (connectIt) {
        // Queued, so the slots run on this object's thread and not on the one that emits; the
        // coefficients and marks they write have no lock.
        connect(mDriver, &cGEQDriverInterface::BypassedChanged, this, &cGEQGraphBackend::SetBypassed,
                Qt::QueuedConnection);
        connect(mDriver, &cGEQDriverInterface::BandDataChanged, this, &cGEQGraphBackend::BandDataChangedSlot,
                Qt::QueuedConnection);
        connect(mDriver, &cGEQDriverInterface::RedrawRequested, this, &cGEQGraphBackend::RequestGraphRedraw,
                Qt::QueuedConnection);
    } else {
        disconnect(mDriver, &cGEQDriverInterface::BypassedChanged, this, &cGEQGraphBackend::SetBypassed);
        disconnect(mDriver, &cGEQDriverInterface::BandDataChanged, this, &cGEQGraphBackend::BandDataChangedSlot);
        disconnect(mDriver, &cGEQDriverInterface::RedrawRequested, this, &cGEQGraphBackend::RequestGraphRedraw);
    }
}

void cGEQGraphBackend::setDriver(cGEQDriverInterface* driver)
{
    if (driver == mDriver)
        return;
    // Must come before the assignment, since ConnectDriver works on mDriver.
    ConnectDriver(false);
    mDriver = driver;
    if (mDriver) {
        // Connected before the first read: a change that falls between the two still arrives as a
        // signal, and UpdateGraph fetches what was set earlier.
        ConnectDriver(true);
        UpdateGraph();
    }
    emit driverChanged(driver);
}

void cGEQGraphBackend::SetBypassed(bool bypassed)
{
    if (bypassed == mBypassed)
        return;
    // Bypassing leaves the curve as it is; only the property and its signal change.
    mBypassed = bypassed;
    emit bypassedChanged(bypassed);
}

void cGEQGraphBackend::SetBandData(int BandNum, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2)
{
    if (BandNum < 0 || BandNum >= kBands)
        return;
    mCoefficients[size_t(BandNum)] = sGEQBandData{a0, a1, a2, b1, b2};
    // Marks the band without starting the timer, so the new values are drawn when UpdateGraph next
    // runs or with a timer already under way.
    mMarks.set(size_t(BandNum));
}

void cGEQGraphBackend::BandDataChangedSlot(UBYTE BandNum, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2)
{
    SetBandData(BandNum, a0, a1, a2, b1, b2);
}

void cGEQGraphBackend::UpdateGraph()
{
    if (!mDriver)
        return;
    SetBypassed(mDriver->GetBypassed());
    for (int band = 0; band < kBands; ++band) {
        mCoefficients[size_t(band)] = mDriver->GetBandData(UBYTE(band));
        mMarks.set(size_t(band));
    }
    // A nonzero mTimer means a calculation is already due, so several requests before the event
    // loop comes round share one.
    if (mTimer == 0)
        mTimer = startTimer(0, Qt::CoarseTimer);
}

void cGEQGraphBackend::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimer) {
        QObject::timerEvent(event);
        return;
    }
    // The last marked band is found first because the path is built with it, when the sum is
    // complete. With bands 3 and 7 marked, band 3 only updates the sum and band 7 also draws; with
    // none marked the second loop does not run.
    int last = -1;
    for (int band = 0; band < kBands; ++band)
        if (mMarks.test(size_t(band)))
            last = band;
    for (int band = 0; band <= last; ++band) {
        if (!mMarks.test(size_t(band)))
            continue;
        const sGEQBandData& data = mCoefficients[size_t(band)];
        CalculateBiQuad(band, data.A0, data.A1, data.A2, data.B1, data.B2, band == last);
    }
    mMarks.reset();
    // Makes the repeating timer fire once, and the zero lets UpdateGraph start the next one.
    killTimer(mTimer);
    mTimer = 0;
}

void cGEQGraphBackend::Resize()
{
    if (!(mHeight > 0.0) || !(mWidth > 0.0))
        return;
    mPixelsPerdB = float(mHeight / kSpandB);
    mMarks.reset();
    mCoefficients.fill(sGEQBandData{});
    const size_t columns = size_t(Columns());
    // The band levels and the sum are zeroed together, which keeps the rule that the sum equals
    // the total of the band levels.
    for (std::vector<double>& levels : mBandLevels)
        levels.assign(columns, 0.0);
    mSumLevels.assign(columns, 0.0);
    mZInverse.resize(columns);
    // The inverse of z on the unit circle depends on the column's frequency and not on a band, so
    // it is worked out once here. At a quarter of the sample rate z is i and its inverse -i.
    for (size_t column = 0; column < columns; ++column) {
        const double omega = 2.0 * M_PI * ColumnFrequency(int(column)) / kSampleRate;
        mZInverse[column] = 1.0 / std::complex<double>(std::cos(omega), std::sin(omega));
    }
    mSized = true;
    // Fetches again the coefficients cleared above; without a driver the levels stay at zero.
    if (mDriver)
        UpdateGraph();
}

void cGEQGraphBackend::CalculateBiQuad(int BandNum, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2, bool UpdatePath)
{
    if (!mSized || !(mHeight > 0.0) || !(mWidth > 0.0) || BandNum < 0 || BandNum >= kBands)
        return;
    const double A0 = ProcessorCoefficient(a0);
    const double A1 = ProcessorCoefficient(a1);
    const double A2 = ProcessorCoefficient(a2);
    const double B1 = ProcessorCoefficient(b1);
    const double B2 = ProcessorCoefficient(b2);
    std::vector<double>& levels = mBandLevels[size_t(BandNum)];
    const size_t columns = std::min(size_t(Columns()), levels.size());
    QVector<QPointF> points;
    points.reserve(int(columns));
    for (size_t column = 0; column < columns; ++column) {
        const std::complex<double> z1 = mZInverse[column];
        const std::complex<double> z2 = z1 * z1;
        // B1 and B2 are subtracted, so they are feedback gains that add past outputs. A flat band,
        // A0 = 1 and the rest 0, gives a response of 1, or 0 dB.
        const std::complex<double> response = (A0 + A1 * z1 + A2 * z2) / (1.0 - B1 * z1 - B2 * z2);
        const double magnitude = std::abs(response);
        // log10(0) is minus infinity; once in the running sum it could not be taken out again, as
        // infinity minus infinity is not a number.
        const double level = magnitude == 0.0 ? kZeroResponsedB : 20.0 * std::log10(magnitude);
        // Swaps this band's old share for the new one: a sum of 5 dB with the band going from 2 to
        // 3 dB becomes 6 dB.
        mSumLevels[column] = mSumLevels[column] - levels[column] + level;
        levels[column] = level;
        points.append(QPointF(double(column), double(mPixelsPerdB) * (kTopdB - mSumLevels[column]) + 0.5));
    }
    if (!UpdatePath)
        return;
    const QVector<QPointF> simplified = cPEQQmlBandBase2::SimplifyCurve(points);
    QPainterPath path;
    // With no columns there are no points, and the empty path set below replaces the old curve.
    if (!simplified.isEmpty()) {
        path.moveTo(simplified.front());
        for (int i = 1; i < simplified.size(); ++i)
            path.lineTo(simplified[i]);
    }
    ++mPathBuilds;
    mPath->setPainterPath(path);
}
