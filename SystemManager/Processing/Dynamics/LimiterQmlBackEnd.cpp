#include "SystemManager/Processing/Dynamics/LimiterQmlBackEnd.h"

#include "QtGUIComponents/PathItems/PainterPathWrapper.h"

#include <QtGui/QPainterPath>

cLimiterQMLBackEnd::cLimiterQMLBackEnd(QQuickItem* parent)
    : QQuickItem(parent)
    , mYPixelCoords(new QPainterPathWrapper(this))
{
    UpdateGraphLine();
    connect(this, &QQuickItem::heightChanged, this, &cLimiterQMLBackEnd::updateLineCalculation);
    // The corner's x follows the width too: a page that only widened would keep a stale curve.
    connect(this, &QQuickItem::widthChanged, this, &cLimiterQMLBackEnd::updateLineCalculation);
}

void cLimiterQMLBackEnd::UpdateGraphLine()
{
    const double w = width();
    const double h = height();
    // The fraction of the graph below the threshold, in single precision as the page has it.
    const double f = double(float((mThreshold - kGraphBottomDb) / kGraphRangeDb));
    QPainterPath path(QPointF(0.0, h));
    path.lineTo(w * f, h - h * f);
    path.lineTo(w, h - h * f);
    emit thresholdDragPointChanged();
    mYPixelCoords->setPainterPath(path);
}

void cLimiterQMLBackEnd::setThreshold(float threshold)
{
    mThreshold = double(threshold);
    emit thresholdChanged();
    UpdateGraphLine();
}

void cLimiterQMLBackEnd::setNumberOfPoints(int points)
{
    if (points == mNumberOfPoints)
        return;
    mNumberOfPoints = points;
    emit numberOfPointsChanged(points);
    UpdateGraphLine();
}

void cLimiterQMLBackEnd::updateLineCalculation()
{
    UpdateGraphLine();
}

double cLimiterQMLBackEnd::thresholdAt(double x) const
{
    return width() > 0.0 ? kGraphBottomDb + kGraphRangeDb * x / width() : kGraphBottomDb;
}

double cLimiterQMLBackEnd::positionOf(double threshold) const
{
    return width() * (threshold - kGraphBottomDb) / kGraphRangeDb;
}
