import QtQuick 2.15
import ThemeColours 1.0

// A check box of a grid-selection page that selects or clears a whole row or column. It shows the
// state its owner binds to `checked` and only reports clicks, so the binding never breaks.
Item {
    id: check
    property bool checked: false
    signal toggled()

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height) * 0.6
        height: width
        radius: 2
        color: check.checked ? Theme.gridCellSelectedColour : "transparent"
        border.color: Theme.gridCaptionColour
        border.width: 1
        Text {
            anchors.centerIn: parent
            visible: check.checked
            text: "\u2713"
            color: Theme.textColour
            font.pixelSize: parent.height * 0.8
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: check.toggled()
    }
}
