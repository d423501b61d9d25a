#pragma once

#include <QtCore/QPointF>
#include <QtQuick/QQuickItem>

class QPainterPathWrapper;

/// The limiter's transfer curve for the limiter page (QML "LimiterQmlBackEnd"): over a graph
/// spanning -22 dB to +20 dB on both axes, a 1 : 1 line up to the threshold and flat above it,
/// as a painter path. Draws nothing itself. Lives in its page, GUI thread.
class cLimiterQMLBackEnd : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int numberOfPoints READ numberOfPoints WRITE setNumberOfPoints NOTIFY numberOfPointsChanged)
    Q_PROPERTY(float threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(QPainterPathWrapper* yPixelCoords READ yPixelCoords CONSTANT)
    Q_PROPERTY(QPointF thresholdDragPoint READ thresholdDragPoint NOTIFY thresholdDragPointChanged)
    /// The graph's span as a meter's scale (1/256 dB), for the input meters beside it.
    Q_PROPERTY(int inputScaleBottom READ inputScaleBottom CONSTANT)
    Q_PROPERTY(int inputScaleTop READ inputScaleTop CONSTANT)

public:
    /// The graph's bottom-left corner and its span, in dB.
    static constexpr double kGraphBottomDb = -22.0;
    static constexpr double kGraphRangeDb = 42.0;

    explicit cLimiterQMLBackEnd(QQuickItem* parent = nullptr);

    int numberOfPoints() const { return mNumberOfPoints; }
    float threshold() const { return float(mThreshold); }
    QPainterPathWrapper* yPixelCoords() const { return mYPixelCoords; }
    QPointF thresholdDragPoint() const { return mThresholdDragPoint; }
    int inputScaleBottom() const { return int(kGraphBottomDb * 256.0); }
    int inputScaleTop() const { return int((kGraphBottomDb + kGraphRangeDb) * 256.0); }
    /// The threshold in dB at x pixels across the item, and where a threshold sits across it.
    Q_INVOKABLE double thresholdAt(double x) const;
    Q_INVOKABLE double positionOf(double threshold) const;

    /// Recomputes the path from the threshold and the item's size. A threshold outside the
    /// graph puts the corner outside the item (nothing is clamped).
    virtual void UpdateGraphLine();

public slots:
    /// Stores, signals and recomputes, also for the current value.
    void setThreshold(float threshold);
    /// Does not shape the curve; the current value does nothing.
    void setNumberOfPoints(int points);
    void updateLineCalculation();

signals:
    void numberOfPointsChanged(int numberOfPoints);
    void thresholdChanged();
    void thresholdDragPointChanged();

private:
    QPainterPathWrapper* mYPixelCoords;
    double mThreshold = 0.0;
    QPointF mThresholdDragPoint;
    int mNumberOfPoints = 20;
};
