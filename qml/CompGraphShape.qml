import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0

// The compressor's transfer curve as a filled area closed to the bottom-right corner, stroked
// once as computed (before make-up gain) and once lifted by the make-up gain.
Item {
    id: shape

    // The curve item (CompQmlBackEnd) and the make-up gain in dB.
    property QtObject curve: null
    property real makeUpGain: 0
    property bool greyed: false
    property color lineColour: greyed ? Theme.peqGraphBypassed.overviewColour : Theme.peqGraphActive.overviewColour

    // The page's own shift: -gain/66 of the height.
    readonly property real makeUpShift: -makeUpGain / 66 * height

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillColor: Qt.rgba(shape.lineColour.r, shape.lineColour.g, shape.lineColour.b, 0.25)
            PathPainterPath { path: shape.curve ? shape.curve.yPixelCoords : null }
            PathLine { x: shape.width; y: shape.height }
        }
        ShapePath {
            strokeWidth: 1
            strokeColor: Qt.rgba(shape.lineColour.r, shape.lineColour.g, shape.lineColour.b, 0.5)
            fillColor: "transparent"
            PathPainterPath { path: shape.curve ? shape.curve.yPixelCoords : null }
        }
    }
    Shape {
        anchors.fill: parent
        y: shape.makeUpShift
        ShapePath {
            strokeWidth: Theme.grGraphActive.mainLineWidth
            strokeColor: shape.lineColour
            fillColor: "transparent"
            PathPainterPath { path: shape.curve ? shape.curve.yPixelCoords : null }
        }
    }
}
