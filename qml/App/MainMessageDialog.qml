import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The main window's message dialog: every text the system manager shows the user (a failed or
// ended connection, ...) arrives here through showMainDialogSignal. A text that arrives while
// the system manager is busy waits until it is not. A disconnection does not close it.
OrvelDialog {
    id: dialog
    objectName: "MainMessageDialog"
    title: "Warning"
    modal: true
    width: Theme.messageDialogWidth
    standardButtons: Dialog.Ok
    closePolicy: Popup.CloseOnEscape

    // The system manager (systemManager).
    property QtObject manager: null
    property string message: ""
    property bool pending: false

    // The text asked for the unit page: the main window shows the System tab.
    signal jumpToUnitTabRequested()

    function show(text, jumpToUnitTab) {
        message = text
        if (jumpToUnitTab)
            jumpToUnitTabRequested()
        if (manager && manager.isBusy)
            pending = true
        else
            open()
    }

    Connections {
        target: dialog.manager
        // showMainDialogSignal has a one-argument twin that QML would pick: its relay has none.
        function onMainDialogRequested(dialogMessage, jumpToUnitTab) {
            dialog.show(dialogMessage, jumpToUnitTab)
        }
        function onIsBusyChanged() {
            if (dialog.pending && !dialog.manager.isBusy) {
                dialog.pending = false
                dialog.open()
            }
        }
    }

    Label {
        objectName: "MainMessageText"
        width: parent.width
        text: dialog.message
        wrapMode: Text.WordWrap
    }
}
