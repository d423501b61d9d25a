import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The gate page of an input: gate or ducker, threshold, depth and times, the gate's curve, the
// side-chain level and gain-reduction meters with the gain-reduction history, and the side-chain
// panel.
Pane {
    id: form
    objectName: "GateForm"

    // A cGateBackend.
    property QtObject backend: null
    signal gridPopupRequested(QtObject model)

    readonly property bool bypassed: backend ? backend.bypassDriver.value : true

    RowLayout {
        anchors.fill: parent
        spacing: Theme.panelGap
        enabled: form.backend !== null

        GridLayout {
            columns: 2
            Layout.alignment: Qt.AlignTop

            Label { text: "In" }
            Switch {
                objectName: "GateIn"
                checked: !form.bypassed
                onToggled: form.backend.bypassDriver.value = !checked
            }
            Label { text: "Type" }
            RowLayout {
                RadioButton {
                    objectName: "GateTypeGate"
                    text: "Gate"
                    checked: form.backend ? form.backend.typeDriver.value === 0 : false
                    onToggled: if (checked) form.backend.typeDriver.value = 0
                }
                RadioButton {
                    objectName: "GateTypeDucker"
                    text: "Ducker"
                    checked: form.backend ? form.backend.typeDriver.value === 1 : false
                    onToggled: if (checked) form.backend.typeDriver.value = 1
                }
            }
            Label { text: "Threshold" }
            DynamicsValue { objectName: "GateThreshold"; driver: form.backend ? form.backend.thresholdDriver : null }
            Label { text: "Depth" }
            DynamicsValue { objectName: "GateDepth"; driver: form.backend ? form.backend.depthDriver : null; kind: "depth" }
            Label { text: "Attack" }
            DynamicsValue { objectName: "GateAttack"; driver: form.backend ? form.backend.attackDriver : null; kind: "time" }
            Label { text: "Hold" }
            DynamicsValue { objectName: "GateHold"; driver: form.backend ? form.backend.holdDriver : null; kind: "time" }
            Label { text: "Release" }
            DynamicsValue { objectName: "GateRelease"; driver: form.backend ? form.backend.releaseDriver : null; kind: "time" }
        }

        GateDuckerGraph {
            id: graph
            Layout.preferredWidth: Theme.dynamicsGraphSize
            Layout.preferredHeight: Theme.dynamicsGraphSize
            Layout.alignment: Qt.AlignTop
            backend: form.backend
        }

        // The side-chain level over the graph's -72 dB to +20 dB, and the gain reduction.
        RowLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: Theme.dynamicsGraphSize
            DynamicsMeter {
                objectName: "GateSCMeter"
                Layout.preferredHeight: Theme.dynamicsGraphSize
                meter: form.backend ? form.backend.meterGateSCDriver : null
                bottomOfScale: graph.inputScaleBottom
                topOfScale: graph.inputScaleTop
            }
            DynamicsMeter {
                objectName: "GateGRMeter"
                Layout.preferredHeight: Theme.dynamicsGraphSize
                meter: form.backend ? form.backend.meterGateGRDriver : null
                reduction: true
                greyed: form.bypassed
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Histogram {
                objectName: "GateHistory"
                Layout.preferredWidth: Theme.dynamicsHistoryWidth
                Layout.preferredHeight: Theme.dynamicsHistoryHeight
                driver: form.backend ? form.backend.historyGateGRDriver : null
                bypassed: form.bypassed
            }
            SideChain {
                backend: form.backend
                onGridPopupRequested: form.gridPopupRequested(model)
            }
        }
    }
}
