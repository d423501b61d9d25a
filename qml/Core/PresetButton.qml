import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// A button of the Manage page: the shared button with an optional icon before its text and an
// optional coloured border.
OrvelButton {
    id: button

    property string iconSource: ""
    property color borderColour: "transparent"

    implicitWidth: Theme.manageButtonWidth
    implicitHeight: Theme.buttonHeight * 1.4

    contentItem: Row {
        spacing: Theme.spacingSmall
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.iconSource !== ""
            width: Theme.presetIconSize
            height: Theme.presetIconSize
            sourceSize: Qt.size(18, 18)
            source: button.iconSource
            opacity: button.enabled ? 1.0 : 0.4
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: button.enabled ? Theme.textColour : Theme.disabledTextColour
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: button.borderColour
        border.width: 2
        radius: Theme.radiusSmall
        visible: button.borderColour.a > 0 && button.enabled
    }
}
