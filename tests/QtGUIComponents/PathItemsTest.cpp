// The painter-path wrapper and the "PathPainterPath" element that draws it: what each signals,
// and the path arriving in a Qt Quick path built in QML.
#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/PathItems/PathItemsRegistration.h"
#include "QtGUIComponents/PathItems/QuickPathPainterPath.h"

#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

QPainterPath Line(double x, double y)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(x, y);
    return path;
}

TEST(PathItems, ElementRebuildsOnlyForAPathThatDiffers)
{
    QPainterPathWrapper wrapper;
    wrapper.setPainterPath(Line(10, 10));
    QQuickPathPainterPath element;
    QSignalSpy pathChanged(&element, &QQuickPathPainterPath::pathChanged);
    QSignalSpy rebuilt(&element, &QQuickPathElement::changed);

    element.setPath(&wrapper);
    EXPECT_EQ(pathChanged.count(), 1);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(element.PathCopy(), Line(10, 10));
    // The same wrapper again: nothing at all.
    element.setPath(&wrapper);
    EXPECT_EQ(pathChanged.count(), 1);
    EXPECT_EQ(rebuilt.count(), 1);

    // The wrapper always signals; the element rebuilds only for a new path.
    QSignalSpy wrapperChanged(&wrapper, &QPainterPathWrapper::painterPathChanged);
    wrapper.setPainterPath(Line(10, 10));
    EXPECT_EQ(wrapperChanged.count(), 1);
    EXPECT_EQ(rebuilt.count(), 1);
    wrapper.setPainterPath(Line(20, 5));
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_EQ(element.PathCopy(), Line(20, 5));

    // Another wrapper takes over; the first no longer reaches the element.
    QPainterPathWrapper other;
    other.setPainterPath(Line(3, 4));
    element.setPath(&other);
    EXPECT_EQ(element.PathCopy(), Line(3, 4));
    wrapper.setPainterPath(Line(99, 99));
    EXPECT_EQ(element.PathCopy(), Line(3, 4));
    element.setPathInternal(Line(7, 7));
    EXPECT_EQ(element.PathCopy(), Line(7, 7));
}

TEST(PathItems, QmlPathFollowsTheWrapper)
{
    RegisterPathItemTypes();
    RegisterScaleTextType();
    QPainterPathWrapper wrapper;
    wrapper.setPainterPath(Line(100, 50));
    vntest::cQmlTestEngine qml;
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("curve"), &wrapper);
    auto root = qml.LoadData(R"(
import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
Item {
    property alias end: follower
    Shape {
        ShapePath { strokeColor: "red"; fillColor: "transparent"; PathPainterPath { path: curve } }
    }
    PathInterpolator {
        id: follower
        progress: 1
        path: Path { PathPainterPath { path: curve } }
    }
}
)");
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    QObject* end = root->property("end").value<QObject*>();
    ASSERT_NE(end, nullptr);
    EXPECT_DOUBLE_EQ(end->property("x").toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(end->property("y").toDouble(), 50.0);
    wrapper.setPainterPath(Line(30, 40));
    EXPECT_DOUBLE_EQ(end->property("x").toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(end->property("y").toDouble(), 40.0);
    // A label is named in QML but never made there.
    EXPECT_FALSE(qml.LoadData("import VNQml 2.0\nPEQScaleText {}\n"));
    EXPECT_TRUE(qml.Warnings().join('\n').contains("This type should not be used directly in qml"));
}

} // namespace
