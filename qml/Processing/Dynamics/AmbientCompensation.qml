import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// A zone's ambient-noise compensation: whether it samples the ambient level now, the ambient
// metering point (its channel through the selection popup, its tap point), the gain differential,
// the programme-gap threshold and time, the limits and rate of the gain it rides, and the ambient
// and gap meters. The backend builds its drivers when the page first shows.
Pane {
    id: page
    objectName: "AmbientCompensation"

    // A cAmbientCompensatorBackend.
    property QtObject backend: null
    signal gridPopupRequested(QtObject model)

    readonly property bool ready: backend !== null && backend.bypassDriver !== null
    readonly property bool bypassed: ready ? backend.bypassDriver.value : true
    readonly property int pointType: ready ? backend.ambientPointTypeDriver.value : 0
    readonly property bool inputPoint: ready ? backend.isInputPoint(pointType) : true
    readonly property var pointModel: ready ? (inputPoint ? backend.inputPointModel() : backend.zonePointModel()) : []
    readonly property int pointPosition: ready ? (inputPoint ? backend.meterToInputPointModel(pointType)
                                                             : backend.meterToZonePointModel(pointType)) : -1

    onBackendChanged: if (backend) backend.becameVisible()
    Component.onCompleted: if (backend) backend.becameVisible()

    GridLayout {
        columns: 2
        enabled: page.ready

        Label { text: "IN" }
        Switch {
            objectName: "AmbientIn"
            checked: !page.bypassed
            onToggled: page.backend.bypassDriver.value = !checked
        }
        Label { text: "Ambient Level Sampling Active: " }
        Rectangle {
            objectName: "AmbientSamplingIndicator"
            readonly property bool lit: page.ready && page.backend.samplingActiveDriver.value && !page.bypassed
            width: Theme.stripLedWidth
            height: Theme.stripLedWidth
            radius: width / 2
            color: lit ? Theme.ledColours.green : Theme.dynamicsColours.meterBackground
            border.color: Theme.dynamicsColours.meterBorder
        }
        Label { text: "Ambient Level Metering Point" }
        Button {
            objectName: "AmbientPointChannel"
            text: page.ready ? page.backend.ambientPointChannelText : ""
            onClicked: page.gridPopupRequested(page.backend.createAmbientPointGridSelection())
        }
        Label { text: "Meter point" }
        RowLayout {
            objectName: "AmbientMeterPoint"
            Repeater {
                model: page.pointModel
                delegate: RadioButton {
                    objectName: "AmbientMeterPoint" + index
                    text: modelData
                    checked: index === page.pointPosition
                    onToggled: if (checked) page.backend.ambientPointTypeDriver.value =
                                   page.inputPoint ? page.backend.inputPointModelToMeter(index)
                                                   : page.backend.zonePointModelToMeter(index)
                }
            }
        }
        Label { text: "Gain Differential" }
        DynamicsValue { objectName: "AmbientGain"; driver: page.ready ? page.backend.ambientGainDriver : null }
        Label { text: "Threshold" }
        DynamicsValue { objectName: "AmbientThreshold"; driver: page.ready ? page.backend.gapThresholdDriver : null }
        Label { text: "Time" }
        DynamicsValue { objectName: "AmbientTime"; driver: page.ready ? page.backend.gapTimeDriver : null; kind: "count" }
        Label { text: "Min Gain" }
        DynamicsValue { objectName: "AmbientMinGain"; driver: page.ready ? page.backend.controlledElementMinDriver : null }
        Label { text: "Max Gain" }
        DynamicsValue { objectName: "AmbientMaxGain"; driver: page.ready ? page.backend.controlledElementMaxDriver : null }
        Label { text: "Rate" }
        DynamicsValue { objectName: "AmbientRate"; driver: page.ready ? page.backend.controlledElementRateDriver : null }
        Label { text: "Ambient / Gap" }
        RowLayout {
            DynamicsMeter {
                objectName: "AmbientMeter"
                Layout.preferredHeight: Theme.dynamicsMeterHeight
                meter: page.ready ? page.backend.ambientMeterDriver : null
            }
            DynamicsMeter {
                objectName: "AmbientGapMeter"
                Layout.preferredHeight: Theme.dynamicsMeterHeight
                meter: page.ready ? page.backend.gapMeterDriver : null
            }
        }
    }
}
