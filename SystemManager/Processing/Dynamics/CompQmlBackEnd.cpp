/*
 * Computes a compressor's transfer curve as a painter path, one point per pixel column, along with
 * the positions of the threshold and ratio drag points. The setters store a value, emit its signal
 * and call updateLineCalculation, which rebuilds the whole path from the stored values and the
 * item's height.
 */
#include "SystemManager/Processing/Dynamics/CompQmlBackEnd.h"

#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Processing/Dynamics/SideChainSource.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The knee's shaping polynomial k(t) = q t^2 + l t + c over t, the distance above the threshold
// in units of 16 nepers; the soft one reaches 0 at t = -0.1.
struct sKnee
{
    double q;
    double l;
    double c;
};
// The root at t = -0.1 is 1.6 nepers, so the soft knee starts about 13.9 dB below the threshold.
constexpr sKnee kSoftKnee{0.5264911651611328, 0.5788067579269409, 0.05261576175689697};
constexpr sKnee kHardKnee{0.0, 1.0, 0.0};

} // namespace

cCompQmlBackEnd::cCompQmlBackEnd(QQuickItem* parent)
    : QQuickItem(parent)
    , mYPixelCoords(new QPainterPathWrapper(this))
{
    updateLineCalculation();
    emit thresholdDragPointChanged();
    // Pixel positions scale with the height, so a resize has to rebuild the path; the column count
    // comes through setNumberOfPoints.
    connect(this, &QQuickItem::heightChanged, this, &cCompQmlBackEnd::updateLineCalculation);
}

void cCompQmlBackEnd::updateLineCalculation()
{
    // mRatio is an index into the table, not the ratio itself; setRatio keeps it in range.
    const double ratio = nSideChain::kRatios[size_t(mRatio)];
    const double slope = 1.0 / ratio - 1.0;
    // The graph's level is 20 dB below the threshold's scale: a threshold of 0 gives ln(0.1) / 16,
    // about -0.144.
    const double thresholdNepers = std::log(std::pow(10.0, (mThreshold - 20.0) / 20.0)) * 0.0625;
    const sKnee& knee = mSoftKnee ? kSoftKnee : kHardKnee;
    const int n = mNumberOfPoints;
    const double h = height();

    QPainterPath path(QPointF(0.0, h));
    bool thresholdFound = false;
    // A full-width counter: a 16-bit one would never reach a count above 65535.
    for (int i = 0; i < n; ++i) {
        // Column 0 stands for -66 dB, and the last column ends just short of 0 dB.
        const double x = std::pow(10.0, -3.3 * (1.0 - double(i) / double(n + 1)));
        const double t = std::log(x) * 0.0625 - thresholdNepers;
        const double k = knee.q * t * t + (knee.l * t + knee.c);
        // Clamping k at 0 leaves levels below the knee unchanged. The power of 16 undoes the
        // scaling of t: with the hard knee and a ratio of 4, an input 12 dB over the threshold
        // gets -9 dB and comes out 3 dB over.
        const double g = std::pow(std::exp(std::max(0.0, k) * slope), 16.0);
        const double y = 20.0 * std::log10(x * g);
        const double pixelY = h * y / -kGraphRangeDb;
        // The path drops a point equal to the one before (the start and column 0 often are).
        path.lineTo(double(i), pixelY);
        if (i == n - 13)
            mRatioDragPoint = QPointF(double(i), pixelY);
        // The crossing lies between the previous column and this one, hence the half column back.
        // If no column reaches it, the point keeps its former place.
        if (!thresholdFound && k >= 0.0) {
            thresholdFound = true;
            mThresholdDragPoint = QPointF(double(i) - 0.5, pixelY);
            emit thresholdDragPointChanged();
        }
    }
    emit ratioDragPointChanged(mRatioDragPoint);
    mYPixelCoords->setPainterPath(path);
    emit thresholdDragPointChanged();
}

void cCompQmlBackEnd::setMakeUpGain(float gain)
{
    mMakeUpGain = double(gain);
    emit makeUpGainChanged();
    // This is a fraction of the graph's range, negative for a positive gain because y grows
    // downwards.
    mYPixelMakeupGain = mMakeUpGain * (-1.0 / kGraphRangeDb);
    emit yPixelMakeupGainChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setYPixelMakeupGain()
{
    mYPixelMakeupGain = mMakeUpGain * (-1.0 / kGraphRangeDb);
    emit yPixelMakeupGainChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setThreshold(float threshold)
{
    mThreshold = double(threshold);
    emit thresholdChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setRatio(int ratio)
{
    if (ratio == mRatio)
        return;
    // The cast turns a negative index into a huge one, so one comparison rejects both ends.
    if (unsigned(ratio) >= nSideChain::kRatios.size()) {
        DEBUG_ERR_TRACE("setRatio out of bounds %d", ratio);
        return;
    }
    mRatio = ratio;
    emit ratioChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setSoftKnee(bool softKnee)
{
    mSoftKnee = softKnee;
    emit softKneeChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setType(int type)
{
    mType = type;
    emit typeChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setNumberOfPoints(int points)
{
    if (points == mNumberOfPoints)
        return;
    // The signal carries the count after the clamp, which may be higher than the one asked for.
    mNumberOfPoints = std::max(points, int(kMinimumPoints));
    emit numberOfPointsChanged(mNumberOfPoints);
    updateLineCalculation();
}
