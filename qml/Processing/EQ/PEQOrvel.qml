import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0
import VNQml 2.0

// The graph of a parametric filter: the grid and its labels, every band's curve filled and
// stroked in its colour (grey while it or the whole EQ is bypassed), the sum of the bands, and a
// handle on every band that drags it and selects it. The curves are computed by the backend;
// this page only draws the paths it hands over.
Item {
    id: root
    objectName: "PEQOrvel"
    width: Theme.peqGraphWidth
    height: Theme.peqGraphHeight

    // The bands (PEQQmlBand or BandPassQmlBand items) and the driver (any PEQ driver interface).
    property alias bandList: backend.bandList
    property alias driver: backend.driver
    property alias backend: backend
    property bool allowSizeChanges: false
    property bool overviewMode: false
    property bool fillFromMin: false
    // The side-chain band-pass view draws no combined curve.
    property bool showCombinedCurve: true

    readonly property bool eqBypassed: backend.fullyBypassed

    TextMetrics {
        id: sampleLabel
        font.pointSize: Theme.graphFontPointSize
        text: "12"
    }

    PEQQmlBackEnd {
        id: backend
        width: root.width
        height: root.height
        allowSizeChanges: root.allowSizeChanges
        overviewMode: root.overviewMode
        fillFromMin: root.fillFromMin
        xScaleMargin: 1.2 * sampleLabel.height
        yScaleMargin: 1.2 * sampleLabel.width
    }

    Shape {
        id: grid
        anchors.fill: parent
        ShapePath {
            strokeWidth: 1
            strokeColor: Theme.graphLine.scaleMinor
            fillColor: "transparent"
            PathPainterPath { path: backend.svgPathDataScaleMinor }
        }
        ShapePath {
            strokeWidth: 1
            strokeColor: Theme.graphLine.scaleMajor
            fillColor: "transparent"
            PathPainterPath { path: backend.svgPathDataScaleMajor }
        }
    }

    Repeater {
        model: backend.scaleTextList
        delegate: Text {
            text: modelData.scaleText
            x: modelData.position.x - width / 2
            y: modelData.position.y - height / 2
            font.pointSize: Theme.graphFontPointSize
            color: Theme.graphLine.scaleMajor
        }
    }

    Repeater {
        id: bandCurves
        model: root.overviewMode ? 0 : backend.bandList
        delegate: Shape {
            id: bandShape
            anchors.fill: parent
            readonly property bool greyed: modelData.bypassed || root.eqBypassed
            readonly property color colour: modelData.bandColour
            ShapePath {
                strokeWidth: Theme.grGraphActive.mainLineWidth
                strokeColor: bandShape.greyed ? Theme.peqGraphBypassed.overviewColour : bandShape.colour
                fillGradient: LinearGradient {
                    x1: 0; y1: 0; x2: 0; y2: root.height
                    GradientStop {
                        position: 0.0
                        color: bandShape.greyed ? Theme.peqGreyedLineColour
                                                : Qt.rgba(bandShape.colour.r, bandShape.colour.g, bandShape.colour.b, Theme.peqBandEdgeOpacity)
                    }
                    GradientStop {
                        position: 0.5
                        color: bandShape.greyed ? Theme.peqGreyedFillColour
                                                : Qt.rgba(bandShape.colour.r, bandShape.colour.g, bandShape.colour.b, Theme.peqBandMiddleOpacity)
                    }
                    GradientStop {
                        position: 1.0
                        color: bandShape.greyed ? Theme.peqGreyedLineColour
                                                : Qt.rgba(bandShape.colour.r, bandShape.colour.g, bandShape.colour.b, Theme.peqBandEdgeOpacity)
                    }
                }
                PathPainterPath { path: modelData.path }
            }
        }
    }

    Shape {
        id: combined
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillColor: root.overviewMode ? (root.eqBypassed ? Theme.peqGraphBypassed.overviewColour
                                                            : Theme.peqGraphActive.overviewColour)
                                         : "transparent"
            PathPainterPath { path: backend.combinedPath }
        }
        ShapePath {
            strokeWidth: root.showCombinedCurve ? Theme.grGraphActive.mainLineWidth : 0
            strokeColor: !root.showCombinedCurve ? "transparent"
                         : (root.eqBypassed ? Theme.peqGraphBypassed.overviewColour
                                            : Theme.peqGraphActive.overviewColour)
            fillColor: "transparent"
            PathPainterPath { path: backend.combinedPathLine }
        }
    }

    // A handle on every band: dragging moves the band, a tap selects it.
    Repeater {
        id: handles
        model: root.overviewMode ? 0 : backend.bandList
        delegate: Rectangle {
            id: handle
            objectName: "PEQHandle" + index
            width: Theme.peqHandleSize
            height: Theme.peqHandleSize
            radius: width / 2
            x: modelData.graphDragPoint.x - width / 2
            y: modelData.graphDragPoint.y - height / 2
            color: modelData.bandSelected ? Theme.textColour : "transparent"
            border.width: 2
            border.color: modelData.bypassed || root.eqBypassed ? Theme.peqGraphBypassed.overviewColour
                                                                : modelData.bandColour
            MouseArea {
                anchors.fill: parent
                anchors.margins: -Theme.spacingSmall
                onPressed: root.selectBand(index)
                onPositionChanged: {
                    var p = mapToItem(root, mouse.x, mouse.y)
                    modelData.setDragPos(Math.round(p.x), Math.round(p.y))
                }
            }
        }
    }

    function selectBand(selected) {
        for (var i = 0; i < backend.bandList.length; ++i)
            backend.bandList[i].bandSelected = (i === selected)
    }

    Component.onCompleted: backend.setQMLPEQObjectAndStart(root)
}
