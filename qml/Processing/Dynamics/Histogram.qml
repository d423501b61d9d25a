import QtQuick 2.15
import QtQuick.Shapes 1.15
import Orvel 1.0
import ThemeColours 1.0
import VNDrivers 1.0

// A gain-reduction history graph: the history meter's outline from the top edge down, red while
// the block works and grey while it is bypassed, with lines at 10 and 20 dB of a 25 dB range and
// the time marks of the 500 samples shown.
Item {
    id: root
    objectName: "Histogram"
    implicitWidth: Theme.dynamicsHistoryWidth
    implicitHeight: Theme.dynamicsHistoryHeight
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

    // The unit sends the history's values only while the graph is shown.
    MeterViewer {
        meter: root.driver
        shown: root.visible
    }

    HistoryScaleBackEnd {
        id: scale
        width: root.width
        height: root.height
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.dynamicsColours.graphBackground
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillColor: root.bypassed ? Theme.dynamicsColours.greyed : Theme.dynamicsColours.historyFill
            PathPainterPath { path: root.driver ? root.driver.path : null }
        }
    }

    Repeater {
        model: scale.lineRows
        Rectangle {
            y: modelData
            width: root.width
            height: 1
            color: Theme.graphLine.scaleMajor
        }
    }

    Repeater {
        model: scale.labels
        Text {
            x: modelData.position.x + 2 * Theme.scaleFactor
            y: modelData.position.y - height
            text: modelData.scaleText
            color: Theme.dynamicsColours.scaleText
            font.pixelSize: Theme.fontSizeSmall
        }
    }
}
