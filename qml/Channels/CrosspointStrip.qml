import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// One crosspoint into a zone (from an input, another zone or an expander return): the source's
// name on its colour, the groups the crosspoint is in, its on switch, and, once the crosspoint has
// made them, its fader with its level and mute.
Frame {
    id: strip
    objectName: "CrosspointStrip"
    padding: Theme.marginSmall
    implicitWidth: Theme.stripWidth

    // A cZoneInputCrossBackend, cZoneZoneCrossBackend or cZoneExpanderCrossBackend.
    property QtObject backend: null

    readonly property QtObject assign: backend ? backend.assignSwitchDriver : null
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
                text: strip.backend ? strip.backend.name : ""
            }
        }
        Label {
            objectName: "groupSummary"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeTiny
            text: strip.backend && strip.backend.isZoneInputCross ? strip.backend.groupGainSummary : ""
        }
        Button {
            objectName: "assignButton"
            Layout.fillWidth: true
            text: "On"
            checkable: true
            checked: strip.assign ? strip.assign.value : false
            onToggled: if (strip.assign) strip.assign.value = checked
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
            font.pixelSize: Theme.fontSizeTiny
            text: strip.fader && strip.fader.answered ? strip.fader.text : ""
        }
        Button {
            objectName: "muteButton"
            Layout.fillWidth: true
            text: "Mute"
            checkable: true
            enabled: strip.mute !== null
            checked: strip.mute ? strip.mute.value : false
            onToggled: if (strip.mute) strip.mute.value = checked
        }
    }
}
