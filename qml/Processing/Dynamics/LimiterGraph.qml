import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0

// The limiter's level graph, -22 dB (left, bottom) to +20 dB (right, top): output follows input
// up to the threshold and stays flat above it. The curve item computes the line; the threshold
// handle drags along the line, writing the threshold driver in dB (the driver keeps its range).
Item {
    id: graph
    objectName: "LimiterGraph"
    implicitWidth: Theme.dynamicsGraphSize
    implicitHeight: Theme.dynamicsGraphSize

    // A cLimiterBackend.
    property QtObject backend: null
    readonly property QtObject thresholdDriver: backend ? backend.thresholdDriver : null
    readonly property bool bypassed: backend ? backend.bypassDriver.value : true
    readonly property color lineColour: bypassed ? Theme.peqGraphBypassed.overviewColour
                                                 : Theme.peqGraphActive.overviewColour
    // The graph's span as a meter scale, for the input meters beside it.
    readonly property int inputScaleBottom: curve.inputScaleBottom
    readonly property int inputScaleTop: curve.inputScaleTop

    Rectangle {
        anchors.fill: parent
        color: Theme.dynamicsColours.graphBackground
        border.color: Theme.graphLine.scaleMinor
    }

    LimiterQmlBackEnd {
        id: curve
        objectName: "LimiterCurve"
        anchors.fill: parent
        threshold: graph.thresholdDriver ? graph.thresholdDriver.dB : 0
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: Theme.grGraphActive.mainLineWidth
            strokeColor: graph.lineColour
            fillColor: "transparent"
            PathPainterPath { path: curve.yPixelCoords }
        }
    }

    Rectangle {
        id: handle
        objectName: "LimiterThresholdHandle"
        readonly property real centre: curve.positionOf(curve.threshold)
        visible: graph.thresholdDriver !== null
        width: Theme.peqHandleSize
        height: Theme.peqHandleSize
        radius: width / 2
        x: centre - width / 2
        y: graph.height - centre * graph.height / Math.max(1, graph.width) - height / 2
        color: "transparent"
        border.width: 2 * Theme.scaleFactor
        border.color: Theme.dynamicsColours.handle
        MouseArea {
            anchors.fill: parent
            anchors.margins: -Theme.spacingSmall
            onPositionChanged: {
                var across = mapToItem(graph, mouse.x, mouse.y).x
                graph.thresholdDriver.dB = curve.thresholdAt(Math.max(0, Math.min(graph.width, across)))
            }
        }
    }
}
