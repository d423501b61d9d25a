import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// Asks before the unit's clock is set to this computer's: after a mismatch was found, or when the
// user asks for it (then showing both times).
Popup {
    id: prompt
    objectName: "timeSyncPrompt"
    modal: true
    width: Theme.messageDialogWidth
    height: Theme.timeSyncDialogHeight
    closePolicy: Popup.CloseOnEscape

    property bool mismatchForm: false
    readonly property var manager: systemManager.dateTimeManager

    function openMismatch() {
        mismatchForm = true
        open()
    }
    function openConfirm() {
        mismatchForm = false
        open()
    }

    onOpened: if (mismatchForm && manager) manager.liveUpdatesActive = true
    onClosed: if (mismatchForm && manager) manager.liveUpdatesActive = false

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "timeSyncText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            wrapMode: Text.WordWrap
            text: prompt.mismatchForm
                  ? "Unit time mismatch detected! Do you want to sync unit time?"
                  : "Confirm sync to local time...\n\nLocal time: "
                    + (prompt.manager ? prompt.manager.localTimeString : "")
                    + "\nUnit  time: " + (prompt.manager ? prompt.manager.unitTimeString : "")
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            OrvelButton {
                text: "OK"
                onClicked: {
                    systemManager.syncUnitToLocalTime()
                    prompt.close()
                }
            }
            OrvelButton {
                text: "Cancel"
                onClicked: prompt.close()
            }
        }
    }
}
