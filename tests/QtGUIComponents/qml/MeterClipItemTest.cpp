// The meter clip item: its properties notify only on a change, the vertices it builds for square
// and rounded bands (the counts, the clipping, the transparent fringe), its scene-graph node, and
// a Qt Quick window with a clip item laid over a meter bar; and the meters' scale conversions.
#include "QtGUIComponents/qml/MeterClipItem.h"
#include "QtGUIComponents/qml/ScaleUtility.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtGui/QVector2D>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGGeometryNode>
#include <QtQuick/QSGVertexColorMaterial>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace MeterClipItemTest {
namespace {

using tVertex = QSGGeometry::ColoredPoint2D;

/// Reaches the scene-graph hook as Qt Quick's render loop does.
class cClipItemPeer : public cMeterClipItem
{
public:
    using cMeterClipItem::updatePaintNode;
};

// Has the item fill a small geometry and returns a copy of the vertices, since the geometry is
// destroyed on return. The three vertices it starts with are a placeholder: RecalculateGeometry
// sets the count itself, for instance 4 for a square band or 0 without a width. The call also
// clears the item's dirty flag, which the tests of IsGeometryDirty depend on.
std::vector<tVertex> Vertices(cMeterClipItem& item)
{
    QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 3);
    item.RecalculateGeometry(&geometry);
    const tVertex* v = geometry.vertexDataAsColoredPoint2D();
    return std::vector<tVertex>(v, v + geometry.vertexCount());
}

TEST(MeterClipItem, PropertiesAreStoredAndNotifiedOnlyWhenTheyChange)
{
    cMeterClipItem item;
    EXPECT_TRUE(item.flags() & QQuickItem::ItemHasContents);
    EXPECT_EQ(item.radius(), 0.0f);
    EXPECT_FALSE(item.invertY());
    EXPECT_EQ(item.clipHeight(), 0.0f);
    EXPECT_EQ(item.color(), QColor(Qt::white));
    QSignalSpy radius(&item, &cMeterClipItem::radiusChanged);
    QSignalSpy invert(&item, &cMeterClipItem::invertYChanged);
    QSignalSpy clip(&item, &cMeterClipItem::clipHeightChanged);
    QSignalSpy colour(&item, &cMeterClipItem::colorChanged);

    item.setRadius(4);
    item.setRadius(4);
    EXPECT_EQ(radius.count(), 1);
    // A negative radius is stored as 0, so going from 4 to -3 is a change and notifies; the -1
    // that follows gives 0 again and stays silent.
    item.setRadius(-3);
    EXPECT_EQ(item.radius(), 0.0f) << "a negative radius is none";
    EXPECT_EQ(radius.count(), 2);
    item.setRadius(-1);
    EXPECT_EQ(radius.count(), 2) << "still none: no change";
    item.setInvertY(true);
    item.setInvertY(true);
    EXPECT_EQ(invert.count(), 1);
    item.setClipHeight(12.5f);
    item.setClipHeight(12.5f);
    EXPECT_EQ(clip.count(), 1);
    EXPECT_EQ(item.clipHeight(), 12.5f);
    item.setColor(QColor(0, 0, 0, 178));
    item.setColor(QColor(0, 0, 0, 178));
    EXPECT_EQ(colour.count(), 1);
    // Read by name through the meta-object, the way a QML binding reaches the property.
    EXPECT_EQ(item.property("color").value<QColor>(), QColor(0, 0, 0, 178));

    // Building the vertices marks the geometry clean, so each setter below starts from a clean
    // state and must set the flag by itself.
    Vertices(item);
    EXPECT_FALSE(item.IsGeometryDirty());
    item.setWidth(20);
    EXPECT_TRUE(item.IsGeometryDirty()) << "a new size rebuilds the vertices";
    Vertices(item);
    item.setClipHeight(3);
    EXPECT_TRUE(item.IsGeometryDirty());
}

// One band and the number of vertices it must produce; width, height, radius and clip are in the
// item's pixels.
struct sCountCase
{
    const char* what;
    float width, height, radius, clip;
    int vertices;
};

// A rounded band with N segments per corner has 12N + 18 vertices: 4N + 4 for the body, 4 to join
// the strips and 8N + 10 for the fringe. A width of 6 limits the radius of 10 to 3, which gives N
// = 3 and 16 + 4 + 34 = 54. A square band needs 4, and a band without area has none.
TEST(MeterClipItem, VertexCounts)
{
    const sCountCase cases[] = {
        {"radius limited to half the width", 6, 100, 10, 50, 54},
        {"square", 10, 100, 0, 30, 4},
        {"no width", 0, 100, 5, 30, 0},
        {"no height", 10, 0, 5, 30, 0},
        {"negative width", -4, 100, 5, 30, 0},
        // Below 0.1 px the segment count would be acos of less than -1 (undefined): drawn square.
        {"radius too small for segments", 10, 100, 0.05f, 30, 4},
        {"smallest radius with segments", 10, 100, 0.1f, 30, 12 * 1 + 18},
        {"radius limited to half the height", 100, 8, 50, 4, 12 * cMeterClipItem::SegmentsForRadius(4) + 18},
    };
    for (const sCountCase& c : cases) {
        SCOPED_TRACE(c.what);
        cMeterClipItem item;
        item.setSize(QSizeF(c.width, c.height));
        item.setRadius(c.radius);
        item.setClipHeight(c.clip);
        const std::vector<tVertex> v = Vertices(item);
        EXPECT_EQ(int(v.size()), c.vertices);
        // One NaN or infinite coordinate would spoil the triangles that use it, even with a
        // correct count.
        for (const tVertex& p : v)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // Ties the literal 54 in the first case to its formula: 12 * 3 + 18.
    EXPECT_EQ(cMeterClipItem::SegmentsForRadius(3), 3);
}

// The four corners come in strip order: top left, top right, bottom left, bottom right. Inverting
// keeps that order and moves the band, so a clip of 30 on a height of 100 covers y 70 to 100
// instead of 0 to 30.
TEST(MeterClipItem, ASquareBandCoversTheTopOrTheBottom)
{
    cMeterClipItem item;
    item.setSize(QSizeF(10, 100));
    // Holds the item by reference and rebuilds on each call, so it shows the setters called since
    // the last one.
    const auto corners = [&item] {
        std::vector<QPointF> points;
        for (const tVertex& p : Vertices(item))
            points.emplace_back(p.x, p.y);
        return points;
    };
    EXPECT_EQ(corners(), (std::vector<QPointF>{{0, 0}, {10, 0}, {0, 0}, {10, 0}})) << "clip 0: nothing visible";
    item.setClipHeight(30);
    EXPECT_EQ(corners(), (std::vector<QPointF>{{0, 0}, {10, 0}, {0, 30}, {10, 30}}));
    item.setInvertY(true);
    EXPECT_EQ(corners(), (std::vector<QPointF>{{0, 70}, {10, 70}, {0, 100}, {10, 100}}));
    item.setColor(QColor(10, 20, 30, 40));
    const tVertex first = Vertices(item).front();
    EXPECT_EQ((std::vector<int>{first.r, first.g, first.b, first.a}), (std::vector<int>{10, 20, 30, 40}));
}

// Checks the vertex layout by index. The body comes first as left and right pairs, even indices on
// the left and odd on the right, then the join, then the fringe. The radius of 10 is limited to 3,
// half the width, so the left and right arcs meet at x = 3 on the top and bottom edges.
TEST(MeterClipItem, ARoundedBandFollowsTheCornersWithAFringe)
{
    cMeterClipItem item;
    item.setSize(QSizeF(6, 100));
    item.setRadius(10);
    item.setClipHeight(200); // above the height: nothing is clipped
    std::vector<tVertex> v = Vertices(item);
    const int n = 3;
    ASSERT_EQ(int(v.size()), 12 * n + 18);
    // The body fills indices 0 to 4N + 3, here 0 to 15.
    const int last = 4 * n + 3;
    // Captures v by reference, so it reads the new vertices after v is reassigned further down.
    const auto at = [&v](int i) { return QPointF(v[size_t(i)].x, v[size_t(i)].y); };
    EXPECT_EQ(at(0), QPointF(3, 0)) << "the top corners start at the top edge";
    EXPECT_EQ(at(2 * n), QPointF(0, 3));
    EXPECT_EQ(at(2 * n + 1), QPointF(6, 3));
    EXPECT_EQ(at(2 * n + 2), QPointF(0, 97)) << "the bottom corners, unclipped";
    EXPECT_EQ(at(last), QPointF(3, 100));
    // The joins, then the fringe pairs: each vertex followed by its transparent point 0.75 px out.
    EXPECT_EQ(at(last + 1), at(last));
    // Repeating the last body vertex and the first fringe vertex makes triangles without area,
    // which lets a single strip move from the body to the fringe without drawing anything between
    // them.
    EXPECT_EQ(at(last + 3), at(1));
    // The join takes the four vertices after the body, so the fringe starts at 15 + 5 = 20.
    const int fringe = last + 5;
    // Stops before the closing pair, which is compared with the first pair below. With 54
    // vertices, k runs from 20 to 50.
    for (int k = fringe; k < int(v.size()) - 2; k += 2) {
        EXPECT_EQ(v[size_t(k)].a, 255) << k;
        EXPECT_EQ(v[size_t(k + 1)].a, 0) << k;
        EXPECT_NEAR(QVector2D(at(k + 1) - at(k)).length(), 0.75f, 1e-4) << k;
    }
    EXPECT_EQ(at(fringe), at(1)) << "the right fringe starts at vertex 1";
    // The right side takes 2N + 2 = 8 pairs, or 16 vertices, so the left side starts at 20 + 16 =
    // 36 with body vertex 14.
    EXPECT_EQ(at(fringe + 2 * (2 * n + 2)), at(last - 1)) << "the left fringe starts at vertex 4N+2";
    EXPECT_EQ(at(int(v.size()) - 2), at(fringe)) << "the fringe strip closes";
    EXPECT_EQ(at(int(v.size()) - 1), at(fringe + 1));
    EXPECT_LT(at(fringe + 1).y(), 0.0) << "the top corner's fringe lies outside the item";

    // Clipped at 50: nothing below it, the clip line fringed like the rest.
    item.setClipHeight(50);
    v = Vertices(item);
    // The limit holds for the body vertices alone; the fringe reaches up to 0.75 px past the clip
    // line. Clipped vertices keep their x and move to the line, hence (3, 50) for the last one.
    for (int k = 0; k <= last; ++k)
        EXPECT_LE(v[size_t(k)].y, 50.0f) << k;
    EXPECT_EQ(at(last), QPointF(3, 50));
    // Inverted: the band rises from the bottom.
    item.setInvertY(true);
    v = Vertices(item);
    // The visible part now runs from 100 - 50 = 50 down to 100, so the top vertices are the ones
    // moved to the clip line and the bottom corners keep their shape.
    for (int k = 0; k <= last; ++k)
        EXPECT_GE(v[size_t(k)].y, 50.0f) << k;
    EXPECT_EQ(at(last), QPointF(3, 100));
}

// The neighbours lie below and to the right of the point, so outward is up and left: 0.75 px along
// the diagonal is about -0.53 on each axis. The result takes its colour from the middle point, not
// from the neighbours, and only its alpha becomes 0.
TEST(MeterClipItem, TheFringePointLiesOutwardAndTransparent)
{
    tVertex a, p, b;
    a.set(0, 1, 1, 2, 3, 255);
    p.set(0, 0, 10, 20, 30, 200);
    b.set(1, 0, 1, 2, 3, 255);
    const tVertex out = cMeterClipItem::GetAntialiasPoint(a, p, b);
    EXPECT_NEAR(out.x, -0.75f / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(out.y, -0.75f / std::sqrt(2.0f), 1e-5);
    EXPECT_EQ((std::vector<int>{out.r, out.g, out.b, out.a}), (std::vector<int>{10, 20, 30, 0}));
    // Neighbours on top of the point (a band clipped flat): the point itself, never NaN.
    const tVertex same = cMeterClipItem::GetAntialiasPoint(p, p, p);
    EXPECT_EQ(QPointF(same.x, same.y), QPointF(0, 0));
}

// Calls the hook directly, without a window: first with no node, then with the node it returned,
// then with a node of another type.
TEST(MeterClipItem, BuildsOneColouredStripNode)
{
    cClipItemPeer item;
    item.setSize(QSizeF(6, 100));
    item.setRadius(10);
    QSGNode* node = item.updatePaintNode(nullptr, nullptr);
    ASSERT_NE(node, nullptr);
    // The type must be confirmed before the static_cast, which checks nothing itself.
    ASSERT_EQ(node->type(), QSGNode::GeometryNodeType);
    auto* geometryNode = static_cast<QSGGeometryNode*>(node);
    EXPECT_EQ(geometryNode->geometry()->vertexCount(), 54);
    EXPECT_EQ(geometryNode->geometry()->indexCount(), 0);
    EXPECT_EQ(geometryNode->geometry()->drawingMode(), uint(QSGGeometry::DrawTriangleStrip));
    EXPECT_EQ(geometryNode->geometry()->sizeOfVertex(), int(sizeof(tVertex)));
    EXPECT_NE(dynamic_cast<QSGVertexColorMaterial*>(geometryNode->material()), nullptr);
    // The two ownership flags make the node free its geometry and material when it is deleted.
    EXPECT_TRUE(geometryNode->flags() & QSGNode::OwnsGeometry);
    EXPECT_TRUE(geometryNode->flags() & QSGNode::OwnsMaterial);
    EXPECT_FALSE(item.IsGeometryDirty());

    item.setClipHeight(20);
    EXPECT_EQ(item.updatePaintNode(node, nullptr), node) << "the node is kept and rebuilt";
    // Index 4N + 3 = 15 is the last body vertex, which now lies on the new clip line.
    EXPECT_EQ(geometryNode->geometry()->vertexDataAsColoredPoint2D()[4 * 3 + 3].y, 20.0f);
    // No scene graph has taken over this node, so the test deletes it.
    delete node;

    // A plain node has no geometry to fill: the hook reports that in the trace and hands the same
    // node back.
    QSGNode foreign;
    vntest::cTraceCapture capture;
    EXPECT_EQ(item.updatePaintNode(&foreign, nullptr), &foreign);
    EXPECT_TRUE(capture.Stop().contains("Could not get geometry node"));
}

// A meter as the component library draws one: a full-height bar with a clip item over it that
// darkens the part above the level. The software scene graph, which the tests render with, does
// not draw custom geometry, so the screenshot adds the item's own triangles over the window.
TEST(MeterClipItem, AWindowShowsAClipItemOverAMeterBar)
{
    vntest::cQmlTestEngine qml;
    auto root = qml.LoadData(vntest::HostWindow(120, 240, R"(
  color: "#303030"
  Rectangle {
    objectName: "bar"
    x: 40; y: 20; width: 40; height: 200; radius: 8
    gradient: Gradient {
      GradientStop { position: 0.0; color: "#ff3030" }
      GradientStop { position: 0.3; color: "#ffd030" }
      GradientStop { position: 1.0; color: "#30c040" }
    }
  }
)"));
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* bar = vntest::FindItem(window->contentItem(), QStringLiteral("bar"));
    ASSERT_NE(bar, nullptr);
    auto* clip = new cMeterClipItem(bar);
    clip->setSize(bar->size());
    clip->setRadius(8);
    clip->setColor(QColor::fromRgbF(0, 0, 0, 0.7));
    // 0.4 of the 200 px bar is 80 px, so the dark band covers window y 20 to 100.
    clip->setClipHeight(float((1.0 - 0.6) * bar->height())); // a level of 0.6
    ASSERT_TRUE(vntest::WaitForFrame(window));
    // Must be checked before Vertices is called on the clip item below, since that call clears the
    // flag too.
    EXPECT_FALSE(clip->IsGeometryDirty()) << "the window's scene graph asked the item for its node";

    QImage image = vntest::GrabWindow(window);
    ASSERT_FALSE(image.isNull());
    {
        // The inner scope ends the painter before the image is read and saved.
        QPainter painter(&image);
        // The vertices are relative to the bar, the image to the window.
        painter.translate(bar->x(), bar->y());
        painter.setPen(Qt::NoPen);
        const std::vector<tVertex> v = Vertices(*clip);
        // Each three consecutive vertices of a strip form a triangle. Writing k + 2 < size keeps
        // the unsigned arithmetic from wrapping when there are fewer than two vertices.
        for (size_t k = 0; k + 2 < v.size(); ++k) {
            const QPolygonF triangle(
                {QPointF(v[k].x, v[k].y), QPointF(v[k + 1].x, v[k + 1].y), QPointF(v[k + 2].x, v[k + 2].y)});
            // A brush has one alpha for the whole triangle, so the fringe's fade is approximated
            // by the mean: with a body alpha of 180, one transparent corner gives 120 and two give
            // 60.
            painter.setBrush(QColor(v[k].r, v[k].g, v[k].b, (v[k].a + v[k + 1].a + v[k + 2].a) / 3));
            painter.drawPolygon(triangle);
        }
    }
    // Both samples lie on the bar's centre line, 40 px and 180 px below its top, on either side of
    // the 80 px clip line.
    const QColor above = image.pixelColor(60, 60);
    const QColor below = image.pixelColor(60, 200);
    EXPECT_LT(above.lightness(), below.lightness() / 2) << "above the level is darkened";
    const QString path = vntest::SaveScreenshot(window, QStringLiteral("meter_clip_item"));
    ASSERT_FALSE(path.isEmpty());
    // Overwrites the saved screenshot with the image that has the triangles drawn in.
    EXPECT_TRUE(image.save(path));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Scale conversions

TEST(ScaleUtility, LevelsBecomePixelHeights)
{
    // The level is taken from the minimum and then scaled: (-3000 + 6144) * 0.01 = 31.44.
    EXPECT_EQ(cScaleUtility::GetHeightFromGain(-3000, 0.01f, -6144), 31);  // 31.44 floored
    // (-7000 + 6144) * 0.01 = -8.56. A level under the minimum is not raised to 0, and flooring
    // moves it away from 0.
    EXPECT_EQ(cScaleUtility::GetHeightFromGain(-7000, 0.01f, -6144), -9);  // floored below 0
    // This overload takes the minimum, the maximum and a height: 3144 / 6144 * 100 = 51.17.
    EXPECT_EQ(cScaleUtility::GetHeightFromGain(-3000, -6144, 0, 100), 51); // 51.17 rounded
    EXPECT_EQ(cScaleUtility::GetHeightFromGain(-2990, -6144, 0, 100), 51); // 51.33 rounded
    EXPECT_EQ(cScaleUtility::GetHeightFromGain(-2900, -6144, 0, 100), 53); // 52.80 rounded up
    EXPECT_FLOAT_EQ(cScaleUtility::GetFloatHeightFromGain(-3000, 0.01f, -6144), 31.44f);
    EXPECT_EQ(cScaleUtility::ScaleLevel(-3000, 0.01f, -6144), 31);
    // Divides by the scale, rounds up and adds the offset: 10 / 0.3 = 33.3 becomes 34, plus 5.
    EXPECT_EQ(cScaleUtility::ScaleHeight(10.0f, 0.3f, 5), 5 + 34); // 33.3 up
    EXPECT_EQ(cScaleUtility::ScaleHeight(9.0f, 3.0f, 5), 8);
    // Only a level above the maximum of 50 gives the last argument, cut to a whole number; 50
    // itself is scaled to 25, although that is more than 12.7. Below the minimum the result is 0.
    EXPECT_FLOAT_EQ(cScaleUtility::ScaleLevelFloat(100, 0.5f, 0, 50, 12.7f), 12.0f) << "truncated";
    EXPECT_FLOAT_EQ(cScaleUtility::ScaleLevelFloat(50, 0.5f, 0, 50, 12.7f), 25.0f) << "at the maximum: scaled";
    EXPECT_FLOAT_EQ(cScaleUtility::ScaleLevelFloat(-1, 0.5f, 0, 50, 12.7f), 0.0f);
    EXPECT_FLOAT_EQ(cScaleUtility::ScaleLevelFloat(20, 0.5f, 0, 50, 12.7f), 10.0f);
}

} // namespace
} // namespace MeterClipItemTest
