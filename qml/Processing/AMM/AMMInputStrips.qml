import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// One automatic mic mixer's tab: Active, Best Mic in NOM mode, the button that assigns its inputs
// and a strip per assigned input.
Pane {
    id: tab
    objectName: "AMMInputStrips"

    // A cAMMBackend; nom: the mixers run in NOM mode.
    property QtObject backend: null
    property bool nom: false
    signal gridPopupRequested(QtObject model)

    readonly property var inputs: backend ? backend.inputBackends : []

    ColumnLayout {
        anchors.fill: parent
        RowLayout {
            Button {
                objectName: "ammSetInputs"
                text: "Set Assigned Inputs"
                enabled: tab.backend !== null
                onClicked: {
                    var model = tab.backend.createAssignedInputsGridSelection()
                    if (model)
                        tab.gridPopupRequested(model)
                }
            }
            Switch {
                objectName: "ammActive"
                text: "Active"
                // The unit keeps the bypass: active is its inverse.
                checked: tab.backend ? !tab.backend.bypassDriver.value : false
                onToggled: tab.backend.bypassDriver.value = !checked
            }
            Switch {
                objectName: "ammBestMic"
                text: "Best Mic"
                visible: tab.nom
                checked: tab.backend ? tab.backend.bestMicDriver.value : false
                onToggled: tab.backend.bestMicDriver.value = checked
            }
        }
        Label {
            objectName: "ammNoInputs"
            visible: tab.inputs.length === 0
            text: "No Inputs Assigned"
        }
        ListView {
            objectName: "ammStrips"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: Theme.stripMeterMinimumHeight
            orientation: ListView.Horizontal
            spacing: 2
            clip: true
            model: tab.inputs
            delegate: AMMInputStrip {
                backend: modelData
                height: ListView.view.height
            }
        }
    }
}
