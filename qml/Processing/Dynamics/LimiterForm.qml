import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The limiter of a zone output or of a crossover way: in-switch, attack, release and threshold,
// the limiter's graph, the output's level (and a way's polarity), input, gain-reduction and
// output meters of each side with the gain-reduction history. The right side shows only for the
// left half of a stereo pair.
Pane {
    id: form
    objectName: "LimiterForm"

    // A cLimiterBackend.
    property QtObject backend: null
    // "Main Level" for a zone's first output, else "Level".
    property string levelTitle: backend && backend.wayNumber < 0 ? "Main Level" : "Level"

    readonly property bool bypassed: backend ? backend.bypassDriver.value : true
    readonly property bool stereo: backend !== null && backend.meterGRRHSDriver !== null

    RowLayout {
        anchors.fill: parent
        spacing: Theme.panelGap
        enabled: form.backend !== null

        GridLayout {
            columns: 2
            Layout.alignment: Qt.AlignTop

            Label { text: "IN" }
            Switch {
                objectName: "LimiterIn"
                checked: !form.bypassed
                onToggled: form.backend.bypassDriver.value = !checked
            }
            Label { text: "Threshold" }
            DynamicsValue { objectName: "LimiterThreshold"; driver: form.backend ? form.backend.thresholdDriver : null }
            Label { text: "Attack" }
            DynamicsValue { objectName: "LimiterAttack"; driver: form.backend ? form.backend.attackDriver : null; kind: "time" }
            Label { text: "Release" }
            DynamicsValue { objectName: "LimiterRelease"; driver: form.backend ? form.backend.releaseDriver : null; kind: "time" }
            Label { objectName: "LimiterLevelTitle"; text: form.levelTitle }
            DynamicsValue { objectName: "LimiterLevel"; driver: form.backend ? form.backend.faderDriver : null }
            Label { text: "Polarity"; visible: polarity.visible }
            Switch {
                id: polarity
                objectName: "LimiterPolarity"
                visible: form.backend !== null && form.backend.polarityDriver !== null
                checked: visible && form.backend.polarityDriver.value
                onToggled: form.backend.polarityDriver.value = checked
            }
        }

        Slider {
            objectName: "LimiterFader"
            orientation: Qt.Vertical
            Layout.preferredHeight: Theme.dynamicsGraphSize
            from: 0
            to: 1
            enabled: form.backend !== null && form.backend.faderDriver !== null
            value: enabled ? form.backend.faderDriver.value : 0
            onMoved: form.backend.faderDriver.value = value
        }

        LimiterGraph {
            id: graph
            Layout.preferredWidth: Theme.dynamicsGraphSize
            Layout.preferredHeight: Theme.dynamicsGraphSize
            Layout.alignment: Qt.AlignTop
            backend: form.backend
        }

        // Input over the graph's span, gain reduction, output; the right side beside the left.
        GridLayout {
            Layout.alignment: Qt.AlignTop
            columns: 2
            Label { objectName: "LimiterLeftLabel"; text: "Left:"; visible: form.stereo }
            Label { objectName: "LimiterRightLabel"; text: "Right:"; visible: form.stereo }
            RowLayout {
                DynamicsMeter {
                    objectName: "LimiterInputMeter"
                    Layout.preferredHeight: Theme.dynamicsGraphSize
                    meter: form.backend ? form.backend.meterInputDriver : null
                    bottomOfScale: graph.inputScaleBottom
                    topOfScale: graph.inputScaleTop
                }
                DynamicsMeter {
                    objectName: "LimiterGRMeter"
                    Layout.preferredHeight: Theme.dynamicsGraphSize
                    meter: form.backend ? form.backend.meterGRDriver : null
                    reduction: true
                    greyed: form.bypassed
                }
                DynamicsMeter {
                    objectName: "LimiterOutputMeter"
                    Layout.preferredHeight: Theme.dynamicsGraphSize
                    meter: form.backend ? form.backend.meterOutputDriver : null
                }
            }
            RowLayout {
                visible: form.stereo
                DynamicsMeter {
                    objectName: "LimiterInputRHSMeter"
                    Layout.preferredHeight: Theme.dynamicsGraphSize
                    meter: form.backend ? form.backend.meterInputRHSDriver : null
                    bottomOfScale: graph.inputScaleBottom
                    topOfScale: graph.inputScaleTop
                }
                DynamicsMeter {
                    objectName: "LimiterGRRHSMeter"
                    Layout.preferredHeight: Theme.dynamicsGraphSize
                    meter: form.backend ? form.backend.meterGRRHSDriver : null
                    reduction: true
                    greyed: form.bypassed
                }
                DynamicsMeter {
                    objectName: "LimiterOutputRHSMeter"
                    Layout.preferredHeight: Theme.dynamicsGraphSize
                    meter: form.backend ? form.backend.meterOutputRHSDriver : null
                }
            }
            Histogram {
                objectName: "LimiterHistory"
                Layout.preferredWidth: Theme.dynamicsHistoryWidth
                Layout.preferredHeight: Theme.dynamicsHistoryHeight
                driver: form.backend ? form.backend.historyGRDriver : null
                bypassed: form.bypassed
            }
            Histogram {
                objectName: "LimiterHistoryRHS"
                visible: form.stereo
                Layout.preferredWidth: Theme.dynamicsHistoryWidth
                Layout.preferredHeight: Theme.dynamicsHistoryHeight
                driver: form.backend ? form.backend.historyGRRHSDriver : null
                bypassed: form.bypassed
            }
        }
    }
}
