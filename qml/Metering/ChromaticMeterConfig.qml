import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The unit's chromatic meter: a peak row, the five colour steps (threshold, colour, intensity
// mode), the inactive row, the live status colour and the reset to defaults.
Item {
    id: page
    objectName: "ChromaticMeterConfig"
    implicitWidth: column.implicitWidth + 2 * Theme.marginLarge
    implicitHeight: column.implicitHeight + 2 * Theme.marginLarge

    property QtObject manager: null
    readonly property QtObject backend: manager ? manager.chromaticMeterBackend : null

    // The rows scroll when the dialog is smaller than they are.
    Flickable {
        id: scroll
        objectName: "chromaticMeterScroll"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.marginLarge
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            x: Theme.marginLarge
            y: Theme.marginLarge
            width: scroll.width - 2 * Theme.marginLarge
            spacing: Theme.spacingSmall

            RowLayout {
                Label { text: "Peak"; color: Theme.textColour; Layout.preferredWidth: Theme.wideFieldWidth }
                Label { text: "15 dB"; color: Theme.textColour; Layout.preferredWidth: Theme.fieldWidth }
                Rectangle { width: Theme.stripLedWidth; height: Theme.stripLedWidth; color: Theme.ledColours.red }
            }
            Repeater {
                model: page.backend ? page.backend.steps : []
                delegate: RowLayout {
                    objectName: "chromaticStep" + index
                    Layout.fillWidth: true
                    Label { text: modelData.label; color: Theme.textColour; Layout.preferredWidth: Theme.wideFieldWidth }
                    // The threshold, between the next step's (below) and the previous step's (above),
                    // shown at the analogue alignment.
                    SpinBox {
                        id: level
                        objectName: "chromaticStepLevel"
                        readonly property QtObject driver: modelData.levelDriver
                        readonly property var steps: page.backend ? page.backend.steps : []
                        Layout.preferredWidth: Theme.wideFieldWidth
                        Layout.fillWidth: true
                        editable: false
                        enabled: driver.answered
                        from: index + 1 < steps.length ? steps[index + 1].levelDriver.networkValue : driver.min
                        to: index > 0 ? steps[index - 1].levelDriver.networkValue : driver.max
                        stepSize: driver.step
                        value: driver.networkValue
                        textFromValue: function(value) { return page.backend ? page.backend.levelText(value) : "" }
                        onValueModified: driver.networkValue = value
                    }
                    ComboBox {
                        objectName: "chromaticStepColour"
                        model: page.backend ? page.backend.mappedColourLabels : []
                        currentIndex: modelData.mappedColour
                        onActivated: modelData.mappedColour = index
                        Layout.preferredWidth: Theme.fieldWidth
                        Layout.fillWidth: true
                    }
                    Rectangle {
                        width: Theme.stripLedWidth
                        height: Theme.stripLedWidth
                        color: modelData.rgbColour
                    }
                    ComboBox {
                        objectName: "chromaticStepMode"
                        model: ["Fixed", "Variable 1", "Variable 2"]
                        currentIndex: modelData.intensityDriver.value
                        onActivated: modelData.intensityDriver.value = index
                        Layout.preferredWidth: Theme.fieldWidth
                        Layout.fillWidth: true
                    }
                }
            }
            RowLayout {
                Label { text: "Inactive"; color: Theme.textColour; Layout.preferredWidth: Theme.wideFieldWidth }
                Rectangle { width: Theme.stripLedWidth; height: Theme.stripLedWidth; color: Theme.ledColours.off }
            }
            RowLayout {
                Button {
                    objectName: "chromaticResetButton"
                    text: "Reset to defaults"
                    onClicked: if (page.backend) page.backend.reset()
                }
                Rectangle {
                    id: statusDot
                    objectName: "chromaticStatus"
                    width: Theme.stripLedWidth
                    height: Theme.stripLedWidth
                    radius: width / 2
                    color: page.backend ? page.backend.currentStatus : Theme.ledColours.off
                    onVisibleChanged: if (page.backend) page.backend.currentStatusUpdatesActive = visible
                    Component.onCompleted: if (page.backend) page.backend.currentStatusUpdatesActive = visible
                    Component.onDestruction: if (page.backend) page.backend.currentStatusUpdatesActive = false
                }
            }
        }
    }
}
