#pragma once

#include <QtCore/QPointF>
#include <QtQuick/QQuickItem>

class QPainterPathWrapper;

/// The compressor's static transfer curve for the compressor page (QML "CompQmlBackEnd"): from
/// the compressor's settings and the item's size, one point per pixel column as a painter path,
/// and the two points where the page puts its drag handles. Draws nothing itself. Lives in its
/// page, GUI thread.
class cCompQmlBackEnd : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int numberOfPoints READ numberOfPoints WRITE setNumberOfPoints NOTIFY numberOfPointsChanged)
    Q_PROPERTY(float makeUpGain READ makeUpGain WRITE setMakeUpGain NOTIFY makeUpGainChanged)
    Q_PROPERTY(float threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(int ratio READ ratio WRITE setRatio NOTIFY ratioChanged)
    Q_PROPERTY(bool softKnee READ softKnee WRITE setSoftKnee NOTIFY softKneeChanged)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QPainterPathWrapper* yPixelCoords READ yPixelCoords CONSTANT)
    Q_PROPERTY(double yPixelMakeupGain READ yPixelMakeupGain NOTIFY yPixelMakeupGainChanged)
    Q_PROPERTY(QPointF thresholdDragPoint READ thresholdDragPoint NOTIFY thresholdDragPointChanged)
    Q_PROPERTY(QPointF ratioDragPoint READ ratioDragPoint NOTIFY ratioDragPointChanged)

public:
    /// The graph spans -46 dB to +20 dB on both axes.
    static constexpr double kGraphRangeDb = 66.0;
    static constexpr int kMinimumPoints = 20;

    explicit cCompQmlBackEnd(QQuickItem* parent = nullptr);

    int numberOfPoints() const { return mNumberOfPoints; }
    float makeUpGain() const { return float(mMakeUpGain); }
    float threshold() const { return float(mThreshold); }
    int ratio() const { return mRatio; }
    bool softKnee() const { return mSoftKnee; }
    int type() const { return mType; }
    QPainterPathWrapper* yPixelCoords() const { return mYPixelCoords; }
    double yPixelMakeupGain() const { return mYPixelMakeupGain; }
    QPointF thresholdDragPoint() const { return mThresholdDragPoint; }
    QPointF ratioDragPoint() const { return mRatioDragPoint; }

public slots:
    void setMakeUpGain(float gain);
    void setThreshold(float threshold);
    /// An index outside the ratio table is reported and changes nothing.
    void setRatio(int ratio);
    void setSoftKnee(bool softKnee);
    void setType(int type);
    void setYPixelMakeupGain();
    /// At least 20 points are kept.
    void setNumberOfPoints(int points);
    void updateLineCalculation();

signals:
    void numberOfPointsChanged(int numberOfPoints);
    void makeUpGainChanged();
    void thresholdChanged();
    void ratioChanged();
    void softKneeChanged();
    void typeChanged();
    void yPixelMakeupGainChanged();
    void thresholdDragPointChanged();
    void ratioDragPointChanged(QPointF ratioDragPoint);

private:
    QPainterPathWrapper* mYPixelCoords;
    double mYPixelMakeupGain = 0.0;
    double mMakeUpGain = 0.0;
    double mThreshold = 0.0;
    int mRatio = 0;
    bool mSoftKnee = false;
    int mType = 0;
    QPointF mThresholdDragPoint;
    int mNumberOfPoints = kMinimumPoints;
    QPointF mRatioDragPoint;
};
