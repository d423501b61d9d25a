import QtQuick 2.15
import QtQuick.Shapes 1.15
import ThemeColours 1.0

// The gate's (or ducker's) static curve, -72 dB to +20 dB on both axes, drawn here from the
// threshold and the depth: a gate keeps the signal above the threshold and takes the depth off
// below it; a ducker takes the depth off while the key is above the threshold. Its two handles
// move the threshold (sideways) and the depth (up and down).
Item {
    id: graph
    objectName: "GateDuckerGraph"
    clip: true
    width: 330
    height: 330

    // A cGateBackend.
    property QtObject backend: null

    readonly property real bottomDb: -72
    readonly property real topDb: 20
    readonly property real spanDb: topDb - bottomDb
    readonly property bool isGate: backend ? backend.typeDriver.value === 0 : true
    readonly property bool bypassed: backend ? backend.bypassDriver.value : true
    readonly property real thresholdDb: backend ? backend.thresholdDriver.dB : -40
    readonly property real depthDb: backend ? backend.depthDriver.dB : 0
    readonly property color lineColour: bypassed ? Theme.peqGraphBypassed.overviewColour
                                                 : Theme.peqGraphActive.overviewColour

    function xForDb(db) { return (db - bottomDb) / spanDb * width }
    function yForDb(db) { return (topDb - db) / spanDb * height }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: Theme.grGraphActive.mainLineWidth
            strokeColor: graph.lineColour
            fillColor: "transparent"
            // A gate: below the threshold the output lies the depth below the input, above it on
            // the diagonal. A ducker: the other way round.
            startX: 0
            startY: graph.yForDb(graph.bottomDb - (graph.isGate ? graph.depthDb : 0))
            PathLine {
                x: graph.xForDb(graph.thresholdDb)
                y: graph.yForDb(graph.thresholdDb - (graph.isGate ? graph.depthDb : 0))
            }
            PathLine {
                x: graph.xForDb(graph.thresholdDb)
                y: graph.yForDb(graph.thresholdDb - (graph.isGate ? 0 : graph.depthDb))
            }
            PathLine {
                x: graph.width
                y: graph.yForDb(graph.topDb - (graph.isGate ? 0 : graph.depthDb))
            }
        }
    }

    Rectangle {
        objectName: "GateThresholdHandle"
        visible: graph.backend !== null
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
                var db = p.x / graph.width * graph.spanDb + graph.bottomDb
                graph.backend.thresholdDriver.dB = db
            }
        }
    }

    Rectangle {
        objectName: "GateDepthHandle"
        visible: graph.backend !== null
        width: 14; height: 14; radius: 3
        x: graph.xForDb(graph.thresholdDb) + (graph.isGate ? -width - 4 : 4)
        y: graph.yForDb(graph.thresholdDb - graph.depthDb) - height / 2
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
                startDb = graph.backend.depthDriver.dB
            }
            onPositionChanged: {
                // The driver holds the depth within its range.
                var dy = mapToItem(graph, mouse.x, mouse.y).y - startY
                graph.backend.depthDriver.dB = startDb + dy / graph.height * graph.spanDb
            }
        }
    }
}
