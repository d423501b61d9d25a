import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// A zone's two priority inputs (the inputs that duck the zone): each one's name, or
// "Unassigned", opening the popup that picks it; the gain reduction it causes; and the chosen
// input's ducking threshold, depth and release.
Pane {
    id: form
    objectName: "PriorityInputsForm"

    // A cZoneChannelBackend.
    property QtObject backend: null
    // A popup model for the page to show.
    signal gridPopupRequested(QtObject model)

    RowLayout {
        anchors.fill: parent
        spacing: Theme.panelGap
        enabled: form.backend !== null

        Repeater {
            model: 2
            delegate: ColumnLayout {
                id: priority
                objectName: "priorityInput" + (index + 1)
                Layout.alignment: Qt.AlignTop
                readonly property QtObject input: form.backend
                                                  ? (index === 0 ? form.backend.priorityInput1 : form.backend.priorityInput2)
                                                  : null
                readonly property QtObject reduction: form.backend
                                                      ? (index === 0 ? form.backend.priorityInput1MeterGRDriver
                                                                     : form.backend.priorityInput2MeterGRDriver)
                                                      : null

                Label { text: "Priority Input " + (index + 1) }
                Button {
                    objectName: "priorityInputButton"
                    Layout.fillWidth: true
                    text: priority.input ? priority.input.numberedName : "Unassigned"
                    onClicked: form.gridPopupRequested(form.backend.createPriorityInputGridSelection(index))
                }
                RowLayout {
                    // The gain reduction hangs from the top: its driver runs from -50 dB (0) to 0 dB (1).
                    Rectangle {
                        objectName: "reductionBar"
                        implicitWidth: Theme.stripMeterWidth
                        implicitHeight: Theme.dynamicsMeterHeight
                        color: Theme.meterBackgroundColour
                        Rectangle {
                            anchors.top: parent.top
                            width: parent.width
                            height: parent.height * (priority.reduction && priority.reduction.answered
                                                     ? 1 - Math.max(0, Math.min(1, priority.reduction.value)) : 0)
                            color: Theme.meterLevelColour
                        }
                    }
                    GridLayout {
                        columns: 2
                        visible: priority.input !== null
                        Repeater {
                            model: priority.input ? [["Threshold", priority.input.priorityThresholdDriver],
                                                     ["Depth", priority.input.priorityDepthDriver],
                                                     ["Release", priority.input.priorityReleaseDriver]] : []
                            delegate: ColumnLayout {
                                Layout.columnSpan: 2
                                readonly property QtObject driver: modelData[1]
                                Label {
                                    font.pixelSize: Theme.fontSizeSmall
                                    text: modelData[0] + " " + (driver && driver.answered ? driver.text : "")
                                }
                                Slider {
                                    objectName: "ducking" + modelData[0]
                                    enabled: driver ? driver.answered : false
                                    from: driver ? driver.min : 0
                                    to: driver ? driver.max : 1
                                    value: driver ? driver.networkValue : 0
                                    onMoved: if (driver) driver.networkValue = value
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
