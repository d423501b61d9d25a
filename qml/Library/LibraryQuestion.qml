import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// A question or warning of the library screens: OK (and Cancel for a question).
OrvelDialog {
    id: dialog
    modal: true
    width: Theme.messageDialogWidth
    closePolicy: Popup.CloseOnEscape
    title: question ? "Confirm" : "Warning"

    property string text: ""
    property bool question: true

    signal confirmed()
    signal declined()

    function ask(message) {
        text = message
        question = true
        open()
    }
    function warn(message) {
        text = message
        question = false
        open()
    }

    standardButtons: question ? Dialog.Ok | Dialog.Cancel : Dialog.Ok
    onAccepted: if (question) confirmed()
    onRejected: declined()

    Label {
        objectName: "libraryQuestionText"
        width: parent.width
        text: dialog.text
        wrapMode: Text.WordWrap
    }
}
