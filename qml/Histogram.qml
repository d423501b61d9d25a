import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0

// A gain-reduction history graph: the history meter's outline from the top edge down, red while
// the block works and grey while it is bypassed, with lines at 10 and 20 dB of a 25 dB range and
// the time marks of the 500 samples shown.
Item {
    id: root
    objectName: "Histogram"
    implicitWidth: 250
    implicitHeight: 100
    // The outline of a reduction beyond the 25 dB shown reaches past the bottom edge.
    clip: true

    // The history meter (cHistoryMeterDriver) that the dynamics backend made and linked.
    property QtObject driver: null
    property bool bypassed: false

    // The driver draws for the size it is shown at; a graph not shown gives it none, so that its
    // samples draw nothing until it shows again.
    function giveSize() {
        if (driver) {
            driver.width = visible ? width : 0
            driver.height = visible ? height : 0
        }
    }
    onWidthChanged: giveSize()
    onHeightChanged: giveSize()
    onVisibleChanged: giveSize()
    onDriverChanged: giveSize()
    Component.onCompleted: giveSize()

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillColor: root.bypassed ? "grey" : "red"
            PathPainterPath { path: root.driver ? root.driver.path : null }
        }
    }

    Repeater {
        model: [10, 20]
        Rectangle {
            x: 0
            y: Math.round(root.height * modelData / 25)
            width: root.width
            height: 1
            color: Theme.graphLine.scaleMajor
        }
    }

    Repeater {
        model: [{ "label": "10s", "at": 0.0 }, { "label": "5s", "at": 0.5 }, { "label": "1s", "at": 0.9 }]
        Text {
            x: root.width * modelData.at + 2
            anchors.bottom: parent.bottom
            text: modelData.label
            color: "#cfd8dc"
            font.pixelSize: 11
        }
    }
}
