import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// Where a zone's outputs go: a row per output (the full range, then each way) with the outputs it
// is patched to, a button that opens its routing popup (with the warnings the backend gives for
// outputs taken from another source or absent), and its polarity when it has one destination.
ColumnLayout {
    id: outputsPage
    objectName: "ZoneOutputs"
    spacing: Theme.spacingTiny

    // A cZoneChannelBackend.
    property QtObject backend: null
    property var names: []
    property var targets: []
    property var polarities: []

    function refresh() {
        names = backend ? backend.zoneOutputs() : []
        targets = backend ? backend.zoneOutputTargets() : []
        polarities = backend ? backend.zoneOutputPolarityDrivers() : []
    }
    onBackendChanged: refresh()
    Component.onCompleted: refresh()
    Connections {
        target: outputsPage.backend
        function onOutputChangedSignal() { outputsPage.refresh() }
        function onXOversChanged() { outputsPage.refresh() }
    }

    Label {
        font.pixelSize: Theme.fontSizeMedium
        text: "Outputs"
    }
    Repeater {
        objectName: "zoneOutputRows"
        model: outputsPage.targets.length
        delegate: RowLayout {
            id: output
            readonly property int number: index
            readonly property QtObject polarity: outputsPage.polarities.length > index ? outputsPage.polarities[index] : null
            spacing: Theme.spacingSmall
            Label {
                Layout.preferredWidth: Theme.fieldWidth
                text: outputsPage.names.length > output.number ? outputsPage.names[output.number] : ""
            }
            Button {
                objectName: "zoneOutputPatch" + output.number
                Layout.fillWidth: true
                Layout.minimumWidth: Theme.wideFieldWidth
                text: outputsPage.targets[output.number]
                onClicked: if (outputsPage.backend)
                               routingPopup.show(outputsPage.backend.createZoneOutputRoutingGridSelection(output.number))
            }
            Switch {
                objectName: "zoneOutputPolarity" + output.number
                visible: output.polarity !== null
                text: "Polarity Invert"
                checked: output.polarity ? output.polarity.value : false
                onToggled: if (output.polarity) output.polarity.value = checked
            }
        }
    }

    GridSelectionTabs {
        id: routingPopup
        objectName: "zoneOutputsPopup"
        x: Math.round((outputsPage.width - width) / 2)
        y: 0
    }
}
