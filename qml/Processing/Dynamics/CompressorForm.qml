import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The compressor page of an input or a zone: detector type, times, knee, ratio, threshold and
// make-up gain, the transfer curve, the side-chain level and gain-reduction meters with the
// gain-reduction history, and the side-chain panel.
Pane {
    id: form
    objectName: "CompressorForm"

    // A cCompressorBackend.
    property QtObject backend: null
    signal gridPopupRequested(QtObject model)

    readonly property bool bypassed: backend ? backend.bypassDriver.value : true
    readonly property var ratioLabels: ["1.0:1", "1.025:1", "1.05:1", "1.075:1", "1.1:1", "1.15:1", "1.2:1",
        "1.25:1", "1.3:1", "1.35:1", "1.4:1", "1.5:1", "1.6:1", "1.7:1", "1.8:1", "1.9:1", "2.0:1", "2.25:1",
        "2.5:1", "2.75:1", "3.0:1", "3.25:1", "3.5:1", "3.75:1", "4.0:1", "4.25:1", "4.5:1", "4.75:1", "5.0:1",
        "5.25:1", "5.5:1", "5.75:1", "6.0:1", "7.0:1", "8.0:1", "10:1", "12:1", "16:1", "20:1", "40:1", "Infinite"]

    RowLayout {
        anchors.fill: parent
        spacing: Theme.panelGap
        enabled: form.backend !== null

        GridLayout {
            columns: 2
            Layout.alignment: Qt.AlignTop

            Label { text: "In" }
            Switch {
                objectName: "CompressorIn"
                checked: !form.bypassed
                onToggled: form.backend.bypassDriver.value = !checked
            }
            Label { text: "Type" }
            RowLayout {
                RadioButton {
                    objectName: "CompressorTypePeak"
                    text: "Peak"
                    checked: form.backend ? form.backend.typeDriver.value === 0 : false
                    onToggled: if (checked) form.backend.typeDriver.value = 0
                }
                RadioButton {
                    objectName: "CompressorTypeRMS"
                    text: "RMS"
                    checked: form.backend ? form.backend.typeDriver.value === 1 : false
                    onToggled: if (checked) form.backend.typeDriver.value = 1
                }
            }
            Label { text: "Threshold" }
            DynamicsValue { objectName: "CompressorThreshold"; driver: form.backend ? form.backend.thresholdDriver : null }
            Label { text: "Ratio" }
            DynamicsValue {
                objectName: "CompressorRatio"
                driver: form.backend ? form.backend.ratioDriver : null
                kind: "index"
                labels: form.ratioLabels
            }
            Label { text: "Attack" }
            DynamicsValue { objectName: "CompressorAttack"; driver: form.backend ? form.backend.attackDriver : null; kind: "time" }
            Label { text: "Release" }
            DynamicsValue { objectName: "CompressorRelease"; driver: form.backend ? form.backend.releaseDriver : null; kind: "time" }
            Label { text: "Gain" }
            DynamicsValue { objectName: "CompressorGain"; driver: form.backend ? form.backend.gainDriver : null }
            Label { text: "Soft Knee" }
            Switch {
                objectName: "CompressorSoftKnee"
                checked: form.backend ? form.backend.softKneeDriver.value : false
                onToggled: form.backend.softKneeDriver.value = checked
            }
        }

        CompressorGraph {
            id: graph
            objectName: "CompressorFormGraph"
            Layout.preferredWidth: Theme.dynamicsGraphSize
            Layout.preferredHeight: Theme.dynamicsGraphSize
            Layout.alignment: Qt.AlignTop
            backend: form.backend
        }

        // The side-chain level over the graph's -46 dB to +20 dB, and the gain reduction.
        RowLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: Theme.dynamicsGraphSize
            DynamicsMeter {
                objectName: "CompressorSCMeter"
                Layout.preferredHeight: Theme.dynamicsGraphSize
                meter: form.backend ? form.backend.meterSCDriver : null
                bottomOfScale: graph.inputScaleBottom
                topOfScale: graph.inputScaleTop
            }
            DynamicsMeter {
                objectName: "CompressorGRMeter"
                Layout.preferredHeight: Theme.dynamicsGraphSize
                meter: form.backend ? form.backend.meterGRDriver : null
                reduction: true
                greyed: form.bypassed
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Histogram {
                objectName: "CompressorHistory"
                Layout.preferredWidth: Theme.dynamicsHistoryWidth
                Layout.preferredHeight: Theme.dynamicsHistoryHeight
                driver: form.backend ? form.backend.historyGRDriver : null
                bypassed: form.bypassed
            }
            SideChain {
                backend: form.backend
                onGridPopupRequested: form.gridPopupRequested(model)
            }
        }
    }
}
