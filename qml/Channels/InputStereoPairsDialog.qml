import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The "Set Stereo Pairs for Inputs" dialog of the unit configuration page: one switch per pair of
// neighbouring inputs. OK sends every switch through the system manager; the unit's answer is
// what the pages then show.
OrvelDialog {
    id: dialog
    objectName: "InputStereoPairs"
    title: "Set Stereo Pairs for Inputs"
    modal: true
    width: Theme.stereoPairsDialogWidth
    height: Theme.stereoPairsDialogHeight

    // The system manager (systemManager).
    property QtObject manager: null
    readonly property int pairs: manager ? Math.floor(manager.unitNumberOfInputs / 2) : 0
    // The switches' states; replaced, never changed in place, so bindings follow.
    property var stereo: []

    function openDialog() {
        if (!manager)
            return
        var present = manager.inputsStereoConfig()
        var s = []
        for (var p = 0; p < pairs; ++p)
            s.push(p < present.length ? present[p] === true : false)
        stereo = s
        open()
    }
    function setStereo(pair, on) {
        var s = stereo.slice()
        s[pair] = on
        stereo = s
    }

    onAccepted: {
        if (manager)
            manager.setInputsStereoConfig(stereo)
    }

    contentItem: Flickable {
        clip: true
        contentHeight: pairGrid.implicitHeight
        ScrollBar.vertical: ScrollBar {}
        GridLayout {
            id: pairGrid
            width: parent.width
            // Eight pairs to a row.
            columns: 8
            columnSpacing: 0
            Repeater {
                model: dialog.pairs
                delegate: Switch {
                    objectName: "inputPair" + index
                    font.pixelSize: Theme.fontSizeNormal
                    spacing: Theme.spacingTiny
                    leftPadding: 0
                    rightPadding: Theme.spacingTiny
                    text: (2 * index + 1) + "/" + (2 * index + 2)
                    checked: dialog.stereo[index] === true
                    onToggled: dialog.setStereo(index, checked)
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "okButton"
            text: "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "cancelButton"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
