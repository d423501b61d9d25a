import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// A zone's or a crossover way's GEQ-PEQ block: the choice between the graphic EQ and a second
// parametric EQ, the block's bypass and output meters, and either the 28 band faders or the
// second PEQ's bands.
Pane {
    id: form
    objectName: "GEQForm"

    // A cGEQFormBackend.
    property QtObject backend: null
    // The system manager's analyser backend, whose combined bands the graph shows.
    property QtObject rtaBackend: null
    property int selectedBand: 0
    readonly property bool geq: backend ? backend.unitTypeIsGEQ : true

    ColumnLayout {
        anchors.fill: parent
        enabled: form.backend !== null

        RowLayout {
            RadioButton {
                objectName: "GEQModeGEQ"
                text: "GEQ"
                checked: form.geq
                onToggled: if (checked) form.backend.unitTypeIsGEQ = true
            }
            RadioButton {
                objectName: "GEQModePEQ"
                text: "PEQ"
                checked: !form.geq
                onToggled: if (checked) form.backend.unitTypeIsGEQ = false
            }
            Label { text: "IN" }
            Switch {
                objectName: "GEQIn"
                checked: form.backend ? !form.backend.bypassDriver.value : false
                onToggled: form.backend.bypassDriver.value = !checked
            }
            Button {
                objectName: "GEQReset"
                text: "Reset to defaults"
                onClicked: form.backend.reset()
            }
            DynamicsMeter {
                objectName: "GEQOutputMeter"
                Layout.preferredHeight: Theme.buttonHeight
                meter: form.backend ? form.backend.meterOutputDriver : null
            }
            DynamicsMeter {
                objectName: "GEQOutputRHSMeter"
                visible: meter !== null
                Layout.preferredHeight: Theme.buttonHeight
                meter: form.backend ? form.backend.meterOutputRHSDriver : null
            }
        }

        GEQGraph {
            objectName: "GEQResponse"
            visible: form.geq
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.peqGraphHeight
            driver: form.backend ? form.backend.geqGraphDriver : null
            rtaBackend: form.rtaBackend
        }

        GEQ {
            objectName: "GEQFaders"
            visible: form.geq
            geqBackend: form.backend ? form.backend.geqBackend : null
        }

        ColumnLayout {
            objectName: "GEQSecondPEQ"
            visible: !form.geq
            RowLayout {
                Repeater {
                    model: 8
                    delegate: RadioButton {
                        objectName: "GEQPEQBand" + index
                        text: "Band " + (index + 1)
                        checked: form.selectedBand === index
                        onToggled: if (checked) form.selectedBand = index
                    }
                }
            }
            PEQForm {
                objectName: "GEQPEQForm"
                bandDrivers: form.backend ? form.backend.peqBackend.bands[form.selectedBand] : null
            }
        }
    }
}
