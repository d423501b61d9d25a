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
        // A step is the driver's: a millisecond.
        DynamicsValue {
            objectName: "DelayAmount"
            Layout.preferredWidth: Theme.fieldWidth
            kind: "time"
            enabled: form.amount ? form.amount.answered : false
            driver: form.amount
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
