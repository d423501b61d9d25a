#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickItem>
#include <QtQuick/QSGGeometry>

/// Covers a band of its rectangle, from the top down (or from the bottom up when inverted), in one
/// colour, following rounded corners with an antialiased fringe: laid over a full meter bar it
/// hides the part above the level. Properties on the GUI thread; the scene-graph node on the render
/// thread while the GUI thread waits, as Qt Quick arranges.
class cMeterClipItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool invertY READ invertY WRITE setInvertY NOTIFY invertYChanged)
    Q_PROPERTY(float clipHeight READ clipHeight WRITE setClipHeight NOTIFY clipHeightChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    /// Width of the fringe that fades the shape's edge, in pixels.
    static constexpr float kFringe = 0.75f;

    explicit cMeterClipItem(QQuickItem* parent = nullptr);
    ~cMeterClipItem() override;

    float radius() const { return mRadius; }
    /// A negative radius is taken as 0.
    void setRadius(float radius);
    bool invertY() const { return mInvertY; }
    void setInvertY(bool invert);
    float clipHeight() const { return mClipHeight; }
    void setClipHeight(float height);
    QColor color() const { return mColor; }
    void setColor(const QColor& color);

    /// Rebuilds the vertices into geometry for the item's size and properties.
    void RecalculateGeometry(QSGGeometry* geometry);
    /// The fringe point of p2 between its neighbours p1 and p3: 0.75 px outward, transparent.
    static QSGGeometry::ColoredPoint2D GetAntialiasPoint(const QSGGeometry::ColoredPoint2D& p1,
                                                         const QSGGeometry::ColoredPoint2D& p2,
                                                         const QSGGeometry::ColoredPoint2D& p3);
    /// Straight segments per corner arc for radius r (at least 0.1), each within 0.2 px of the arc.
    static int SegmentsForRadius(float r);
    bool IsGeometryDirty() const { return mGeometryDirty; }

signals:
    void radiusChanged();
    void invertYChanged();
    void clipHeightChanged();
    void colorChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private slots:
    void SetGeometryDirty();

private:
    float mRadius = 0.0f;
    bool mInvertY = false;
    float mClipHeight = 0.0f;
    QColor mColor{QStringLiteral("white")};
    bool mGeometryDirty = true;
};
