import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The name of a new library entry, or the new name of one: the library manager says what is
// wrong with the text (in red under it); OK and Enter act only while nothing is.
OrvelDialog {
    id: dialog
    objectName: "libraryNameDialog"
    modal: true
    width: Theme.messageDialogWidth
    closePolicy: Popup.CloseOnEscape

    // The cLibraryManager, the entry type, and for a rename the entry's present name.
    property QtObject library: null
    property int type: 0
    property bool rename: false
    property string oldName: ""
    // Cleared on OK, so that the closing dialog shows no message for the name just taken.
    property bool showMessages: true

    readonly property string validity: library ? library.newNameValid(type, nameField.text) : " "
    // A rename to its own name is no error, but nothing to do either.
    readonly property string message: !showMessages || (rename && nameField.text === oldName) ? "" : validity
    readonly property bool nameAcceptable: validity === ""

    signal nameChosen(string oldName, string newName)

    function openFor(entryType, renaming, currentName, heading) {
        type = entryType
        rename = renaming
        oldName = renaming ? currentName : ""
        title = heading
        nameField.text = oldName
        showMessages = true
        open()
        nameField.forceActiveFocus()
    }
    function choose() {
        if (!nameAcceptable)
            return
        showMessages = false
        accept()
    }
    onAccepted: {
        showMessages = false
        nameChosen(oldName, nameField.text)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.minorSpacing
        TextField {
            id: nameField
            objectName: "libraryNameField"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.wideFieldWidth
            horizontalAlignment: TextInput.AlignHCenter
            maximumLength: dialog.library ? dialog.library.maxNameLength : 0
            selectByMouse: true
            onAccepted: dialog.choose()
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: editMenu.popup()
            }
            Menu {
                id: editMenu
                objectName: "libraryNameMenu"
                MenuItem { text: "Copy"; enabled: nameField.selectedText.length > 0; onTriggered: nameField.copy() }
                MenuItem { text: "Paste"; enabled: nameField.canPaste; onTriggered: nameField.paste() }
            }
        }
        Label {
            objectName: "libraryNameMessage"
            Layout.alignment: Qt.AlignHCenter
            color: Theme.errorTextColour
            text: dialog.message
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "libraryNameOk"
            text: "OK"
            enabled: dialog.nameAcceptable
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "libraryNameCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
