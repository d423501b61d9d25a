import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0

// The graphic EQ's response from +24 dB (top) to -30 dB (bottom), 24.4 Hz to 28 kHz: level lines
// at +12, 0 and -12 dB, a line and a label at every band, the monitor analyser's combined bands
// as bars under the curve (the loudest red) with a lamp under each band, and the curve the
// backend computes from the unit's band coefficients.
Item {
    id: graph
    objectName: "GEQGraph"
    implicitWidth: Theme.peqGraphWidth
    implicitHeight: Theme.peqGraphHeight

    // The form backend's geqGraphDriver.
    property QtObject driver: null
    // The system manager's analyser backend; its combined bands are linked while shown here.
    property QtObject rtaBackend: null
    readonly property QtObject rtaBands: rtaBackend ? rtaBackend.rtaMetersCombined : null
    readonly property int peakBand: rtaBackend && rtaBackend.peakBandDriver ? rtaBackend.peakBandDriver.integerValue : -1
    readonly property alias curve: curve
    // The analyser backend this graph counts itself a viewer of.
    property QtObject viewing: null
    // The area of the curve: the graph less a row for the band labels and lamps.
    readonly property real labelRowHeight: Theme.fontSizeSmall + Theme.spacingSmall * 2

    function view(backend) {
        if (viewing === backend)
            return
        if (viewing)
            viewing.removeCombinedViewer()
        viewing = backend
        if (viewing)
            viewing.addCombinedViewer()
    }
    // The backend's conversions, re-evaluated when its size changes.
    function xOf(hz) {
        return curve.width > 0 ? curve.getGraphPosFromFreq(hz) : 0
    }
    function yOf(dB) {
        return curve.height > 0 ? curve.getGraphPosFromGain(dB) : 0
    }
    onRtaBackendChanged: view(rtaBackend)
    Component.onCompleted: view(rtaBackend)
    Component.onDestruction: view(null)

    GEQGraphBackend {
        id: curve
        objectName: "GEQGraphCurve"
        width: area.width
        height: area.height
        graphMinFreq: 24.4
        graphMaxFreq: 28000.0
        driver: graph.driver
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.dynamicsColours.graphBackground
    }

    Item {
        id: area
        objectName: "GEQGraphArea"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: labelRow.top }
        clip: true

        // The analyser's combined bands from the third (31.5 Hz) on, at the EQ's band frequencies.
        Repeater {
            objectName: "GEQRtaBars"
            model: graph.rtaBands
            delegate: Rectangle {
                objectName: "GEQRtaBar" + index
                readonly property QtObject band: qtObject
                readonly property bool shown: index >= 2 && index - 2 < curve.bandFrequencies.length
                readonly property bool peak: index === graph.peakBand
                visible: shown
                width: Theme.spacingMedium
                height: band ? band.value * area.height : 0
                x: shown ? graph.xOf(curve.bandFrequencies[index - 2]) - width / 2 : 0
                y: area.height - height
                color: peak ? Theme.rtaPeakBarColour : Theme.rtaBarColour
            }
        }

        // Level lines at +12, 0 and -12 dB with the backend's labels.
        Repeater {
            model: curve.levelLines
            delegate: Item {
                readonly property real level: modelData
                width: area.width
                height: 1
                y: graph.yOf(level)
                Rectangle {
                    objectName: "GEQLevelLine" + index
                    width: parent.width
                    height: 1
                    color: level === 0 ? Theme.geqZeroLineColour : Theme.geqLevelLineColour
                }
                Text {
                    objectName: "GEQLevelLabel" + index
                    x: Theme.spacingTiny
                    anchors.bottom: parent.top
                    text: index < curve.levelLabels.length ? curve.levelLabels[index] : ""
                    color: Theme.dimTextColour
                    font.pixelSize: Theme.fontSizeTiny
                }
            }
        }

        // A line at every band.
        Repeater {
            model: curve.bandFrequencies
            delegate: Rectangle {
                x: graph.xOf(modelData)
                width: 1
                height: area.height
                color: Theme.geqLevelLineColour
            }
        }

        Shape {
            objectName: "GEQCurve"
            anchors.fill: parent
            ShapePath {
                strokeWidth: 2
                strokeColor: curve.bypassed ? Theme.geqCurveBypassedColour : Theme.geqCurveColour
                fillColor: "transparent"
                PathPainterPath { path: curve.path }
            }
        }
    }

    // The band labels, each over a lamp lit while its band is the analyser's loudest.
    Item {
        id: labelRow
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: graph.labelRowHeight
        Repeater {
            objectName: "GEQBandLabels"
            model: curve.bandFrequencies
            delegate: Column {
                readonly property real centre: graph.xOf(modelData)
                x: centre - width / 2
                spacing: 1
                Rectangle {
                    objectName: "GEQPeakLamp" + index
                    readonly property bool lit: graph.peakBand === index + 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Theme.spacingSmall
                    height: Theme.spacingSmall
                    radius: width / 2
                    color: lit ? Theme.ledColours.red : Theme.ledColours.off
                }
                Text {
                    objectName: "GEQBandLabel" + index
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: curve.bandLabels[index]
                    color: Theme.dimTextColour
                    font.pixelSize: Theme.fontSizeTiny
                }
            }
        }
    }
}
