import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "Configure Signal Generators": which of the unit's eight generators, its signal type, level,
// mute and (for a sine or band-pass noise) frequency, and its meter.
Pane {
    id: page
    objectName: "SignalGenerator"

    // The system manager's signalGeneratorBackend (cSignalGeneratorBackend).
    property QtObject backend: null
    readonly property int signalType: backend ? backend.signalTypeDriver.value : 0
    readonly property var typeLabels: ["Sine", "White Noise", "Pink Noise", "Band Pass"]

    ColumnLayout {
        anchors.fill: parent
        enabled: page.backend !== null
        spacing: Theme.spacingMedium

        Label {
            text: "Configure Signal Generators"
            font.pixelSize: Theme.fontSizeTitle
            color: Theme.textColour
        }
        RowLayout {
            objectName: "SignalGeneratorSelector"
            Label { text: "Generator" }
            Repeater {
                model: 8
                delegate: RadioButton {
                    objectName: "SignalGenerator" + (index + 1)
                    text: (index + 1).toString()
                    checked: page.backend !== null && page.backend.index === index
                    onToggled: if (checked) page.backend.index = index
                }
            }
        }
        RowLayout {
            objectName: "SignalGeneratorType"
            Label { text: "Type" }
            Repeater {
                model: page.typeLabels
                delegate: RadioButton {
                    objectName: "SignalGeneratorType" + index
                    text: modelData
                    checked: index === page.signalType
                    onToggled: if (checked) page.backend.signalTypeDriver.value = index
                }
            }
        }
        RowLayout {
            Layout.fillHeight: true
            GridLayout {
                columns: 2
                Layout.alignment: Qt.AlignTop
                Label { text: "Gain" }
                DynamicsValue { objectName: "SignalGeneratorGain"; driver: page.backend ? page.backend.gainDriver : null }
                Label { text: "Frequency"; visible: frequency.visible }
                DynamicsValue {
                    id: frequency
                    objectName: "SignalGeneratorFrequency"
                    visible: page.signalType === 0 || page.signalType === 3
                    driver: page.backend ? page.backend.frequencyDriver : null
                    kind: "time"
                }
                Label { text: "Mute" }
                Switch {
                    objectName: "SignalGeneratorMute"
                    checked: page.backend ? page.backend.muteDriver.value : false
                    onToggled: page.backend.muteDriver.value = checked
                }
            }
            // As high as meters are, or the height left in a smaller dialog.
            DynamicsMeter {
                objectName: "SignalGeneratorMeter"
                Layout.fillHeight: true
                Layout.preferredHeight: Theme.dynamicsMeterHeight
                Layout.maximumHeight: Theme.dynamicsMeterHeight
                meter: page.backend ? page.backend.meterDriver : null
            }
        }
    }
}
