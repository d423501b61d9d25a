import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// An input's or a zone's delay: its in-switch and its amount, as a slider and as steps of a
// millisecond, in the driver's own text.
Pane {
    id: form
    objectName: "DelayForm"

    // The strip's cInputChannelBackend or cZoneChannelBackend.
    property QtObject backend: null
    readonly property QtObject bypass: backend ? backend.delayBypassDriver : null
    readonly property QtObject amount: backend ? backend.delayValueDriver : null

    GridLayout {
        columns: 2
        columnSpacing: Theme.spacingMedium
        enabled: form.backend !== null

        Label { text: "IN" }
        Switch {
            objectName: "DelayIn"
            checked: form.bypass ? !form.bypass.value : false
            onToggled: if (form.bypass) form.bypass.value = !checked
        }
        Label { text: "Delay" }
        SpinBox {
            objectName: "DelayAmount"
            Layout.preferredWidth: Theme.fieldWidth
            editable: false
            enabled: form.amount ? form.amount.answered : false
            from: form.amount ? form.amount.min : 0
            to: form.amount ? form.amount.max : 0
            // A step is the driver's: a millisecond.
            stepSize: form.amount ? form.amount.step : 1
            value: form.amount ? form.amount.networkValue : 0
            textFromValue: function(value) { return form.amount ? form.amount.textOf(value) : "" }
            onValueModified: if (form.amount) form.amount.networkValue = value
        }
        Item { implicitWidth: 1; implicitHeight: 1 }
        Slider {
            objectName: "DelaySlider"
            Layout.preferredWidth: Theme.fieldWidth
            enabled: form.amount ? form.amount.answered : false
            from: form.amount ? form.amount.min : 0
            to: form.amount ? form.amount.max : 1
            value: form.amount ? form.amount.networkValue : 0
            onMoved: if (form.amount) form.amount.networkValue = value
        }
    }
}
