import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0

// The compressor's transfer curve, -46 dB to +20 dB on both axes, with handles for the
// threshold, the make-up gain and the ratio. The curve is computed by CompQmlBackEnd; the page
// moves the unit's values through the backend's drivers. overviewMode: the strips' small graph
// without handles.
Item {
    id: graph
    objectName: "CompressorGraph"
    width: 330
    height: 330

    // A cCompressorBackend.
    property QtObject backend: null
    property bool overviewMode: false

    readonly property bool bypassed: backend ? backend.bypassDriver.value : false
    readonly property real thresholdDb: backend ? backend.thresholdDriver.dB : 0
    readonly property real gainDb: backend ? backend.gainDriver.dB : 0

    // The vertical position of a level in dB.
    function yForDb(db) {
        return (20 - db) / 66 * height
    }
    function xForDb(db) {
        return (db + 46) / 66 * width
    }

    CompQmlBackEnd {
        id: curve
        objectName: "CompressorCurve"
        anchors.fill: parent
        numberOfPoints: graph.width
        makeUpGain: graph.gainDb
        threshold: graph.thresholdDb
        ratio: graph.backend ? graph.backend.ratioDriver.networkValue : 0
        softKnee: graph.backend ? graph.backend.softKneeDriver.value : false
        type: graph.backend ? graph.backend.typeDriver.value : 0
    }

    // Grid: every 6 dB.
    Shape {
        anchors.fill: parent
        visible: !graph.overviewMode
        ShapePath {
            strokeWidth: 1
            strokeColor: Theme.graphLine.scaleMinor
            fillColor: "transparent"
            PathSvg {
                path: {
                    var p = ""
                    for (var db = -42; db <= 18; db += 6) {
                        var x = graph.xForDb(db)
                        var y = graph.yForDb(db)
                        p += "M " + x + " 0 L " + x + " " + graph.height + " "
                        p += "M 0 " + y + " L " + graph.width + " " + y + " "
                    }
                    return p
                }
            }
        }
    }

    CompGraphShape {
        anchors.fill: parent
        curve: curve
        makeUpGain: graph.gainDb
        greyed: graph.bypassed
    }

    // Threshold handle: placed from the threshold value on the diagonal; drags sideways.
    Rectangle {
        id: thresholdHandle
        objectName: "CompressorThresholdHandle"
        visible: !graph.overviewMode && graph.backend !== null
        width: 14; height: 14; radius: 7
        x: graph.xForDb(graph.thresholdDb) - width / 2
        y: graph.yForDb(graph.thresholdDb) - height / 2
        color: "transparent"
        border.width: 2
        border.color: "white"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            onPositionChanged: {
                var p = mapToItem(graph, mouse.x, mouse.y)
                var db = p.x / graph.width * 66 - 46
                graph.backend.thresholdDriver.dB = db
            }
        }
    }

    // Make-up gain handle on the right edge, lower for more gain: drags up and down.
    Rectangle {
        objectName: "CompressorGainHandle"
        visible: !graph.overviewMode && graph.backend !== null
        width: 14; height: 14; radius: 3
        x: graph.width - width - 2
        y: 2 + graph.gainDb / 66 * graph.height
        color: "transparent"
        border.width: 2
        border.color: "white"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            property real startY: 0
            property real startDb: 0
            onPressed: {
                startY = mapToItem(graph, mouse.x, mouse.y).y
                startDb = graph.backend.gainDriver.dB
            }
            onPositionChanged: {
                var dy = mapToItem(graph, mouse.x, mouse.y).y - startY
                graph.backend.gainDriver.dB = startDb + dy / graph.height * 66
            }
        }
    }

    // Ratio handle at the curve's ratio point: with a hard knee the backend finds the ratio of the
    // dragged slope; with a soft knee 100 pixels of vertical drag cover the whole table.
    Rectangle {
        objectName: "CompressorRatioHandle"
        visible: !graph.overviewMode && graph.backend !== null
        width: 14; height: 14; radius: 7
        x: curve.ratioDragPoint.x - width / 2
        y: curve.ratioDragPoint.y + curve.yPixelMakeupGain * graph.height - height / 2
        color: "transparent"
        border.width: 2
        border.color: "white"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            property real startY: 0
            property int startIndex: 0
            onPressed: {
                startY = mapToItem(graph, mouse.x, mouse.y).y
                startIndex = graph.backend.ratioDriver.networkValue
            }
            onPositionChanged: {
                var p = mapToItem(graph, mouse.x, mouse.y)
                if (graph.backend.softKneeDriver.value) {
                    graph.backend.ratioDriver.networkValue =
                        Math.max(0, Math.min(40, Math.round(startIndex + (p.y - startY) / 100 * 40)))
                } else {
                    var thresholdX = graph.xForDb(graph.thresholdDb)
                    var thresholdY = graph.yForDb(graph.thresholdDb) + curve.yPixelMakeupGain * graph.height
                    graph.backend.setRatio(thresholdY - p.y, p.x - thresholdX)
                }
            }
        }
    }
}
