/*
 * Turns a fill description into a QBrush. The constructors set the colours, the stops and the
 * direction; the CreateBrush overloads differ only in where a gradient starts and ends, and all of
 * them build it through GradientBrush. A solid style ignores the geometry and uses the start
 * colour alone.
 */
#include "QtGUIComponents/BasicGraphicsFactory/FillStyle.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QBrush>
#include <QtGui/QLinearGradient>

sFillStyle::sFillStyle() = default;

sFillStyle::sFillStyle(const QColor& colour)
    : mStartColour(colour)
    , mMidColour()
    , mEndColour()
{
}

// The middle colour keeps its default but is not used, as mUseMidColour stays false.
sFillStyle::sFillStyle(bool horizontal, const QColor& start, const QColor& end)
    : mIsGradient(true)
    , mIsHorizontal(horizontal)
    , mStartColour(start)
    , mEndColour(end)
{
}

sFillStyle::sFillStyle(bool horizontal, const QColor& start, const QColor& mid, const QColor& end)
    : mIsGradient(true)
    , mIsHorizontal(horizontal)
    , mStartColour(start)
    , mMidColour(mid)
    , mEndColour(end)
    , mUseMidColour(true)
{
}

// Positions are stored unchecked; QGradient ignores a stop outside 0 to 1.
sFillStyle::sFillStyle(bool horizontal, const QColor& start, const QColor& mid, const QColor& end, bool useMid,
                       double startPos, double midPos, double endPos)
    : mIsGradient(true)
    , mIsHorizontal(horizontal)
    , mStartColour(start)
    , mMidColour(mid)
    , mEndColour(end)
    , mUseMidColour(useMid)
    , mStartPos(startPos)
    , mMidPos(midPos)
    , mEndPos(endPos)
{
}

QBrush sFillStyle::GradientBrush(double x1, double y1, double x2, double y2) const
{
    QLinearGradient gradient(x1, y1, x2, y2);
    // Beyond its two ends the gradient continues in the end colours.
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(mStartPos, mStartColour);
    if (mUseMidColour)
        gradient.setColorAt(mMidPos, mMidColour);
    gradient.setColorAt(mEndPos, mEndColour);
    return QBrush(gradient);
}

QBrush sFillStyle::CreateBrush() const
{
    if (!mIsGradient)
        return QBrush(mStartColour, Qt::SolidPattern);
    // The direction flag has no effect here.
    return GradientBrush(0, 0, 1, 1);
}

QBrush sFillStyle::CreateBrush(const QSizeF& size) const
{
    if (!mIsGradient)
        return QBrush(mStartColour, Qt::SolidPattern);
    // Suits a shape drawn with its top-left corner at the origin.
    return mIsHorizontal ? GradientBrush(0, 0, size.width(), 0) : GradientBrush(0, 0, 0, size.height());
}

QBrush sFillStyle::CreateBrush(const QRectF& rect) const
{
    if (!mIsGradient)
        return QBrush(mStartColour, Qt::SolidPattern);
    // For a rectangle at (10, 20) sized 100 by 50, the gradient ends at (110, 20) when horizontal
    // and at (10, 70) when vertical.
    const QPointF end = mIsHorizontal ? rect.topRight() : rect.bottomLeft();
    return GradientBrush(rect.left(), rect.top(), end.x(), end.y());
}
