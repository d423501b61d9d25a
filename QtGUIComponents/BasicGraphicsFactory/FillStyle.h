#pragma once

#include <QtGui/QColor>

class QBrush;
class QRectF;
class QSizeF;

/// How a shape of a drawn image is filled: one colour, or a linear gradient of two or three
/// stops across or down the shape. A plain value; any thread.
struct sFillStyle
{
    /// A solid black fill.
    sFillStyle();
    /// A solid fill; the other two colours are left invalid.
    explicit sFillStyle(const QColor& colour);
    /// Two stops, start at 0 and end at 1.
    sFillStyle(bool horizontal, const QColor& start, const QColor& end);
    /// Three stops at 0, 0.5 and 1.
    sFillStyle(bool horizontal, const QColor& start, const QColor& mid, const QColor& end);
    sFillStyle(bool horizontal, const QColor& start, const QColor& mid, const QColor& end, bool useMid, double startPos,
               double midPos, double endPos);

    /// A gradient runs from (0, 0) to (1, 1) in the painter's logical coordinates.
    QBrush CreateBrush() const;
    /// A gradient runs from (0, 0) across the width or down the height.
    QBrush CreateBrush(const QSizeF& size) const;
    /// A gradient runs from the top-left corner to the top-right or the bottom-left one.
    QBrush CreateBrush(const QRectF& rect) const;

    bool mIsGradient = false;
    bool mIsHorizontal = false;
    QColor mStartColour{Qt::black};
    QColor mMidColour{Qt::black};
    QColor mEndColour{Qt::black};
    bool mUseMidColour = false;
    double mStartPos = 0.0;
    double mMidPos = 0.5;
    double mEndPos = 1.0;

private:
    QBrush GradientBrush(double x1, double y1, double x2, double y2) const;
};
