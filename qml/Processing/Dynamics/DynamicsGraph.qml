import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0

// The level graph of a compressor or a gate: output against input in dB, its grid, the block's
// curve (the compressor's filled below and drawn again lifted by the make-up gain) and its drag
// handles. DynamicsGraphBackEnd lays all of it out and takes the drags; this page only draws.
// overviewMode: the strips' small graph, without handles.
Item {
    id: graph
    width: Theme.dynamicsGraphSize
    height: Theme.dynamicsGraphSize

    // A cCompressorBackend or cGateBackend.
    property QtObject backend: null
    property bool overviewMode: false
    property color background: "transparent"
    // The compressor's transfer-curve item (CompQmlBackEnd), which the geometry feeds.
    property alias curve: geometry.curve

    readonly property bool bypassed: geometry.bypassed
    readonly property bool isGate: geometry.isGate
    readonly property real thresholdDb: geometry.thresholdDb
    readonly property real depthDb: geometry.depthDb
    // The input axis as a meter's scale (1/256 dB), for a side-chain meter beside the graph.
    readonly property int inputScaleBottom: geometry.inputScaleBottom
    readonly property int inputScaleTop: geometry.inputScaleTop
    readonly property color lineColour: bypassed ? Theme.peqGraphBypassed.overviewColour
                                                 : Theme.peqGraphActive.overviewColour

    DynamicsGraphBackEnd {
        id: geometry
        backend: graph.backend
        width: graph.width
        height: graph.height
        handleSize: Theme.peqHandleSize // the same handles as the PEQ graph's
    }

    Rectangle {
        anchors.fill: parent
        color: graph.background
    }

    Shape {
        anchors.fill: parent
        visible: !graph.overviewMode
        ShapePath {
            strokeWidth: 1
            strokeColor: Theme.graphLine.scaleMinor
            fillColor: "transparent"
            PathPainterPath { path: geometry.gridPath }
        }
    }

    // The curves may reach a line's width beyond the edges, no further: lifted by the make-up gain,
    // the compressor's would otherwise draw over the page.
    Item {
        readonly property real overhang: Theme.grGraphActive.mainLineWidth
        anchors.fill: parent
        anchors.margins: -overhang
        clip: true
        Shape {
            x: parent.overhang
            y: parent.overhang
            width: graph.width
            height: graph.height
            ShapePath {
                strokeColor: "transparent"
                fillColor: Qt.rgba(graph.lineColour.r, graph.lineColour.g, graph.lineColour.b, Theme.dynamicsFillOpacity)
                PathPainterPath { path: geometry.fillPath }
            }
            ShapePath {
                strokeWidth: 1
                strokeColor: Qt.rgba(graph.lineColour.r, graph.lineColour.g, graph.lineColour.b, Theme.dynamicsCurveOpacity)
                fillColor: "transparent"
                PathPainterPath { path: geometry.curvePath }
            }
            ShapePath {
                strokeWidth: Theme.grGraphActive.mainLineWidth
                strokeColor: graph.lineColour
                fillColor: "transparent"
                PathPainterPath { path: geometry.linePath }
            }
        }
    }

    // A drag handle of the block; a graph has up to three.
    component Handle: Rectangle {
        property int index: 0
        readonly property QtObject handle: index < geometry.handles.length ? geometry.handles[index] : null

        objectName: handle ? handle.name : ""
        visible: handle !== null && !graph.overviewMode && graph.backend !== null
        width: geometry.handleSize
        height: geometry.handleSize
        radius: handle && handle.round ? width / 2 : Theme.radiusSmall
        x: handle ? handle.position.x - width / 2 : 0
        y: handle ? handle.position.y - height / 2 : 0
        color: "transparent"
        border.width: 2 * Theme.scaleFactor
        border.color: Theme.dynamicsColours.handle
        MouseArea {
            anchors.fill: parent
            anchors.margins: -Theme.spacingSmall
            onPressed: geometry.pressHandle(parent.index, mapToItem(graph, mouse.x, mouse.y))
            onPositionChanged: geometry.dragHandle(parent.index, mapToItem(graph, mouse.x, mouse.y))
        }
    }
    Handle { index: 0 }
    Handle { index: 1 }
    Handle { index: 2 }
}
