import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// One control-group strip: its number and name on its colour (the name editable), the buttons
// that choose its member inputs and zones, its fader and its mute.
Frame {
    id: strip
    objectName: "GroupStrip"
    padding: Theme.marginSmall
    implicitWidth: Theme.stripWidth

    // A cGroupBackend.
    property QtObject backend: null
    // The Inputs or Zones button asks for that popup; the page shows it.
    signal gridPopupRequested(QtObject model)

    readonly property QtObject fader: backend ? backend.faderDriver : null
    readonly property QtObject mute: backend ? backend.muteSwitchDriver : null

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingTiny

        Rectangle {
            objectName: "nameBox"
            Layout.fillWidth: true
            implicitHeight: Theme.stripLabelHeight
            color: strip.backend ? strip.backend.colour : Theme.dimTextColour
            Label {
                objectName: "nameLabel"
                anchors.centerIn: parent
                width: parent.width - Theme.marginSmall
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textColour
                text: strip.backend ? strip.backend.numberedName : ""
            }
        }
        ChannelNameField {
            objectName: "nameField"
            Layout.fillWidth: true
            font.pixelSize: Theme.fontSizeSmall
            backend: strip.backend
        }
        Button {
            objectName: "inputsButton"
            Layout.fillWidth: true
            text: "Inputs"
            onClicked: if (strip.backend) strip.gridPopupRequested(strip.backend.createInputAssignGrid())
        }
        Button {
            objectName: "zonesButton"
            Layout.fillWidth: true
            text: "Zones"
            onClicked: if (strip.backend) strip.gridPopupRequested(strip.backend.createZoneAssignGrid())
        }
        DriverFader {
            objectName: "fader"
            orientation: Qt.Vertical
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignHCenter
            Layout.minimumHeight: Theme.stripMeterMinimumHeight
            driver: strip.fader
        }
        Label {
            objectName: "faderText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontSizeSmall
            text: strip.fader && strip.fader.answered ? strip.fader.text : ""
        }
        Button {
            objectName: "muteButton"
            Layout.fillWidth: true
            text: "Mute"
            checkable: true
            checked: strip.mute ? strip.mute.value : false
            onToggled: if (strip.mute) strip.mute.value = checked
        }
    }
}
