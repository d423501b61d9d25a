/*
 * Draws a rounded, clipped rectangle as one coloured triangle strip for the Qt Quick scene graph.
 * Property setters store and signal; the constructor routes the change signals to a dirty flag and
 * an update request. The next updatePaintNode rebuilds the vertices if the flag is set, and the
 * rebuild clears it. The strip holds the filled shape first and then the fringe, worked out from
 * the clipped outline.
 */
#include "QtGUIComponents/qml/MeterClipItem.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QVector2D>
#include <QtQuick/QSGGeometryNode>
#include <QtQuick/QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
/// Below this radius the segment count has no meaning (acos of less than -1): drawn square.
constexpr float kSmallestRadius = 0.1f;

QSGGeometry::ColoredPoint2D Point(float x, float y, const QColor& c)
{
    QSGGeometry::ColoredPoint2D p;
    p.set(x, y, uchar(c.red()), uchar(c.green()), uchar(c.blue()), uchar(c.alpha()));
    return p;
}

} // namespace

cMeterClipItem::cMeterClipItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(QQuickItem::ItemHasContents, true);
    connect(this, &QQuickItem::widthChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &QQuickItem::heightChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::radiusChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::invertYChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::clipHeightChanged, this, &cMeterClipItem::SetGeometryDirty);
    // The colour is stored in each vertex, so changing it needs the same rebuild as a change of
    // shape.
    connect(this, &cMeterClipItem::colorChanged, this, &cMeterClipItem::SetGeometryDirty);
}

cMeterClipItem::~cMeterClipItem() = default;

void cMeterClipItem::setRadius(float radius)
{
    radius = std::max(radius, 0.0f);
    if (radius == mRadius)
        return;
    mRadius = radius;
    emit radiusChanged();
}

void cMeterClipItem::setInvertY(bool invert)
{
    if (invert == mInvertY)
        return;
    mInvertY = invert;
    emit invertYChanged();
}

void cMeterClipItem::setClipHeight(float height)
{
    if (height == mClipHeight)
        return;
    mClipHeight = height;
    emit clipHeightChanged();
}

void cMeterClipItem::setColor(const QColor& color)
{
    if (color == mColor)
        return;
    mColor = color;
    emit colorChanged();
    update();
}

void cMeterClipItem::SetGeometryDirty()
{
    mGeometryDirty = true;
    update();
}

QSGNode* cMeterClipItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    (void)data;
    QSGGeometryNode* node = nullptr;
    if (!oldNode) {
        auto* geometry =
            new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 3, 0, QSGGeometry::UnsignedShortType);
        geometry->setLineWidth(1);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node = new QSGGeometryNode;
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
        // A new node holds placeholder vertices, so it must be filled now even if no property
        // changed since the last rebuild.
        mGeometryDirty = true;
    } else if (oldNode->type() == QSGNode::GeometryNodeType) {
        node = static_cast<QSGGeometryNode*>(oldNode);
    } else {
        DEBUG_ERR_TRACE("Could not get geometry node");
        return oldNode;
    }
    if (mGeometryDirty) {
        RecalculateGeometry(node->geometry());
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return node;
}

int cMeterClipItem::SegmentsForRadius(float r)
{
    return int(std::ceil(kPi / (4.0 * std::acos(1.0 - 0.2 / double(r)))));
}

// Adds the unit vectors from both neighbours to the point, a sum that points outward at a convex
// corner. With neighbours (0, 0) and (10, 10), the corner (10, 0) gets direction (1, -1) and a
// fringe point near (10.53, -0.53). On a straight line the two cancel and the fringe point falls
// on p2.
QSGGeometry::ColoredPoint2D cMeterClipItem::GetAntialiasPoint(const QSGGeometry::ColoredPoint2D& p1,
                                                              const QSGGeometry::ColoredPoint2D& p2,
                                                              const QSGGeometry::ColoredPoint2D& p3)
{
    const QVector2D a(p1.x, p1.y);
    const QVector2D p(p2.x, p2.y);
    const QVector2D b(p3.x, p3.y);
    // Coinciding neighbours (a band clipped flat) normalise to nothing rather than to NaN.
    const QVector2D d = (p - b).normalized() + (p - a).normalized();
    const QVector2D out = p + kFringe * d.normalized();
    QSGGeometry::ColoredPoint2D fringe;
    fringe.set(out.x(), out.y(), p2.r, p2.g, p2.b, 0);
    return fringe;
}

void cMeterClipItem::RecalculateGeometry(QSGGeometry* geometry)
{
    mGeometryDirty = false;
    const float w = float(width());
    const float h = float(height());
    const float c = mClipHeight;
    if (w <= 0 || h <= 0) {
        geometry->allocate(0);
        return;
    }
    float r = mRadius;
    // Half of each side is the limit, so that opposite arcs do not overlap: a 40 by 20 item with
    // radius 15 uses 10.
    if (r > w / 2)
        r = w / 2;
    if (r > h / 2)
        r = h / 2;
    // A radius too small to have a segment count is drawn as no radius at all.
    if (r < kSmallestRadius) {
        geometry->allocate(4);
        QSGGeometry::ColoredPoint2D* v = geometry->vertexDataAsColoredPoint2D();
        const float top = mInvertY ? h - c : 0.0f;
        const float bottom = mInvertY ? h : c;
        v[0] = Point(0, top, mColor);
        v[1] = Point(w, top, mColor);
        v[2] = Point(0, bottom, mColor);
        v[3] = Point(w, bottom, mColor);
        return;
    }

    const int n = SegmentsForRadius(r);
    // The main strip takes 4n + 4 vertices, the join 4, the fringe 8n + 8 and its closing pair 2;
    // n = 4 gives 66. The data pointer is fetched afterwards because allocating may replace the
    // buffer.
    geometry->allocate(12 * n + 18);
    QSGGeometry::ColoredPoint2D* v = geometry->vertexDataAsColoredPoint2D();
    const int last = 4 * n + 3;
    // Each pass sets one row near the top and its mirror near the bottom, so rows run downward
    // with left points at even and right points at odd indices.
    for (int i = 0; i <= n; ++i) {
        const double a = i * kPi / (2.0 * n);
        const float x = float(r - r * std::sin(a));
        const float y = float(r - r * std::cos(a));
        v[2 * i] = Point(x, y, mColor);
        v[2 * i + 1] = Point(w - x, y, mColor);
        v[4 * n + 2 - 2 * i] = Point(x, h - y, mColor);
        v[4 * n + 3 - 2 * i] = Point(w - x, h - y, mColor);
    }
    // Rows outside the band collapse onto its edge, which keeps the vertex count independent of
    // the clip height. With h = 100 and c = 30, inverted rows above 70 move to 70. This must
    // precede the fringe, which is derived from the final outline.
    for (int k = 0; k <= last; ++k) {
        if (mInvertY)
            v[k].y = std::max(v[k].y, h - c);
        else
            v[k].y = std::min(v[k].y, c);
    }
    // Degenerate triangles join the main strip to the fringe strip.
    int at = last + 1;
    v[at++] = v[last];
    v[at++] = v[last];
    v[at++] = v[1];
    v[at++] = v[1];
    const int rightFringe = at;
    // The outline is walked down the right side and back up the left; the end rows take the
    // opposite side's point as a neighbour.
    for (int k = 1; k <= last; k += 2) {
        const int before = k == 1 ? 0 : k - 2;
        const int after = k == last ? last - 1 : k + 2;
        v[at++] = v[k];
        v[at++] = GetAntialiasPoint(v[before], v[k], v[after]);
    }
    for (int k = last - 1; k >= 0; k -= 2) {
        const int before = k == last - 1 ? last : k + 2;
        const int after = k == 0 ? 1 : k - 2;
        v[at++] = v[k];
        v[at++] = GetAntialiasPoint(v[before], v[k], v[after]);
    }
    // Repeating the first pair closes the fringe across the top edge.
    v[at++] = v[rightFringe];
    v[at++] = v[rightFringe + 1];
    Q_ASSERT(at == 12 * n + 18);
}
