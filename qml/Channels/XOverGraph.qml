import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0

// A zone's crossover as a graph: the 20 Hz - 20 kHz grid with its labels, each way's outline in
// its colour, and a handle at every crossover frequency in use, at -3 dB, that drags the
// frequency; the frequencies stay in order (a dragged one pushes the others along).
Item {
    id: graphItem
    objectName: "XOverGraph"
    implicitWidth: graph ? graph.width : 0
    implicitHeight: graph ? graph.height : 0
    clip: true

    // The system manager's xoverGraphBackend.
    property QtObject graph: null
    // A cZoneChannelBackend.
    property QtObject zone: null
    readonly property int ways: graph ? graph.numberOfXOvers : 0
    readonly property bool bypassed: zone && zone.bypassXOversDriver ? zone.bypassXOversDriver.value : false
    // The height of -3 dB.
    readonly property real handleY: graph ? graph.ydBMax + (graph.floatdBMax + 3) * (graph.ydBMin - graph.ydBMax)
                                            / (graph.floatdBMax - graph.floatdBMin) : 0

    function follow() {
        if (graph && zone)
            graph.setZone(zone.channelNumber)
    }
    onZoneChanged: follow()
    onGraphChanged: follow()
    Component.onCompleted: follow()

    function lineColour(way) {
        if (bypassed)
            return Theme.xoverBypassedLineColour
        return graph ? graph["colourLine" + way] : Theme.xoverBypassedLineColour
    }
    // The frequency code at x, by the inverse of the graph's x scale.
    function codeAt(x) {
        var clamped = Math.max(graph.xFMin, Math.min(graph.xFMax, x))
        return Math.round(graph.uwordFMin + clamped * (graph.uwordFMax - graph.uwordFMin) / graph.width)
    }
    // Frequency n (0 the bottom, the number of ways the top) moved to x; higher frequencies below
    // it rise with it and lower ones above it fall with it.
    function dragFrequency(n, x) {
        if (!graph || !zone || n > ways)
            return
        var target = codeAt(x)
        zone.xoverFreqNDriver(n).networkValue = target
        for (var above = n + 1; above <= ways; ++above) {
            if (zone.xoverFreqNDriver(above).networkValue < target)
                zone.xoverFreqNDriver(above).networkValue = target
        }
        for (var below = n - 1; below >= 0; --below) {
            if (zone.xoverFreqNDriver(below).networkValue > target)
                zone.xoverFreqNDriver(below).networkValue = target
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.dynamicsColours.graphBackground
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: 1
            strokeColor: Theme.graphLine.scaleMinor
            fillColor: "transparent"
            PathPainterPath { path: graphItem.graph ? graphItem.graph.svgPathDataScaleMinor : null }
        }
        ShapePath {
            strokeWidth: 1
            strokeColor: Theme.graphLine.scaleMajor
            fillColor: "transparent"
            PathPainterPath { path: graphItem.graph ? graphItem.graph.svgPathDataScaleMajor : null }
        }
    }

    Repeater {
        objectName: "xoverLines"
        model: 4
        delegate: Shape {
            objectName: "xoverLine" + index
            anchors.fill: parent
            visible: graphItem.ways > index
            ShapePath {
                strokeWidth: 2
                strokeColor: graphItem.lineColour(index)
                fillColor: "transparent"
                PathPainterPath { path: graphItem.graph ? graphItem.graph["xoverLine" + index] : null }
            }
        }
    }

    Repeater {
        model: graphItem.graph ? graphItem.graph.scaleTextList : []
        delegate: Text {
            x: modelData.position.x - width / 2
            y: modelData.position.y - height / 2
            text: modelData.scaleText
            color: Theme.dynamicsColours.scaleText
            font.pixelSize: Theme.fontSizeTiny
        }
    }

    // The handles: frequencies 1, 2, 3 between the ways, the bottom (0) and the top (the number
    // of ways) while their slopes are not None.
    Repeater {
        objectName: "xoverHandles"
        model: [
            { name: "xoverHandle0", frequency: 1, xName: "xFreq0", shownFrom: 2 },
            { name: "xoverHandle1", frequency: 2, xName: "xFreq1", shownFrom: 3 },
            { name: "xoverHandle2", frequency: 3, xName: "xFreq2", shownFrom: 4 },
            { name: "xoverHandleBottom", frequency: 0, xName: "xFreqBottom", showName: "showBottomFreq" },
            { name: "xoverHandleTop", frequency: -1, xName: "xFreqTop", showName: "showTopFreq" }
        ]
        delegate: Rectangle {
            id: handle
            objectName: modelData.name
            readonly property int frequency: modelData.frequency >= 0 ? modelData.frequency : graphItem.ways
            readonly property real centre: graphItem.graph ? graphItem.graph[modelData.xName] : 0
            visible: graphItem.graph !== null && graphItem.ways > 0 &&
                     (modelData.showName ? graphItem.graph[modelData.showName] : graphItem.ways >= modelData.shownFrom)
            width: Theme.peqHandleSize
            height: Theme.peqHandleSize
            radius: width / 2
            x: centre - width / 2
            y: graphItem.handleY - height / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.dynamicsColours.handle
            // The handle dragged to x (in the graph's coordinates).
            function dragTo(x) {
                graphItem.dragFrequency(handle.frequency, x)
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -Theme.spacingSmall
                onPositionChanged: handle.dragTo(mapToItem(graphItem, mouse.x, mouse.y).x)
            }
        }
    }
}
