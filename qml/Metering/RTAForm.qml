import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import VNDrivers 1.0

// The analyser of the unit's monitor signal: the 31 third-octave bands, left and right, the
// monitor output's level and mute, and the point being monitored.
Item {
    id: form
    objectName: "RTAForm"
    implicitWidth: Theme.signalGeneratorDialogWidth * 2
    implicitHeight: Theme.signalGeneratorDialogHeight

    // The system manager (systemManager).
    property QtObject manager: null
    readonly property QtObject backend: manager ? manager.rtaBackend : null
    // The bands after which a wider gap groups the rows (the 10th and the 20th).
    readonly property var groupStarts: [10, 20]

    component BandRow: RowLayout {
        id: row
        property string title: ""
        property var meters: []
        spacing: Theme.spacingTiny
        Label {
            text: row.title
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeSmall
            Layout.preferredWidth: Theme.stripButtonWidth
        }
        Repeater {
            model: row.meters
            delegate: ColumnLayout {
                spacing: Theme.spacingTiny
                // A wider gap after the 10th and the 20th band.
                Layout.leftMargin: form.groupStarts.indexOf(index) >= 0 ? Theme.spacingMedium : 0
                Rectangle {
                    id: bar
                    objectName: "rtaMeter"
                    Layout.preferredWidth: Theme.stripMeterWidth
                    Layout.preferredHeight: Theme.stripMeterMinimumHeight
                    color: Theme.dynamicsColours.meterBackground
                    border.color: Theme.dynamicsColours.meterBorder
                    // The unit sends the band only while it is shown.
                    MeterViewer {
                        meter: modelData
                        shown: bar.visible
                    }
                    Rectangle {
                        x: 1
                        width: parent.width - 2
                        height: modelData ? modelData.value * (parent.height - 2) : 0
                        y: parent.height - 1 - height
                        color: Theme.ledColours.green
                    }
                }
                Label {
                    text: form.backend ? form.backend.bandLabels[index] : ""
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeTiny
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingMedium

        Label {
            objectName: "rtaTitle"
            text: "RTA 31 Band \u2153 Octave Analyser"
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeLarge
        }
        BandRow {
            objectName: "rtaLeftRow"
            title: "Left"
            meters: form.backend ? form.backend.metersL : []
        }
        BandRow {
            objectName: "rtaRightRow"
            title: "Right"
            meters: form.backend ? form.backend.metersR : []
        }
        RowLayout {
            spacing: Theme.spacingMedium
            Slider {
                objectName: "rtaLevelFader"
                from: 0
                to: 1
                value: form.backend ? form.backend.levelDriver.value : 0
                onMoved: if (form.backend) form.backend.levelDriver.setValue(value)
                Layout.preferredWidth: Theme.wideFieldWidth
            }
            Label {
                objectName: "rtaLevelText"
                text: form.backend ? form.backend.levelDriver.text : ""
                color: Theme.textColour
            }
            Button {
                objectName: "rtaMuteButton"
                text: "MUTE"
                checkable: true
                checked: form.backend !== null && form.backend.muteDriver.value
                onToggled: if (form.backend) form.backend.muteDriver.value = checked
            }
            Label {
                objectName: "rtaMonitorPoint"
                visible: form.manager !== null && form.manager.connectedToUnit
                text: "Monitor Point:\n" + (form.manager ? form.manager.monitorPointInfo : "")
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeSmall
            }
        }
    }
}
