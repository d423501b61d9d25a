import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// An input's name, and pasting a list of names, one a line, onto it and the following inputs.
Pane {
    id: form
    objectName: "InputNameForm"

    // A cInputChannelBackend.
    property QtObject backend: null

    GridLayout {
        anchors.fill: parent
        columns: 2
        columnSpacing: Theme.panelGap
        enabled: form.backend !== null

        Label { text: "Name" }
        ChannelNameField {
            objectName: "inputNameField"
            Layout.preferredWidth: Theme.fieldWidth
            backend: form.backend
        }
        Label { text: "Paste Names" }
        TextArea {
            id: pasteField
            objectName: "inputPasteField"
            Layout.preferredWidth: Theme.fieldWidth * 2
            placeholderText: "One name a line"
        }
        Item { width: 1; height: 1 }
        Button {
            objectName: "inputPasteButton"
            text: "Paste Names"
            enabled: pasteField.text.length > 0
            onClicked: {
                form.backend.pasteMultiple(pasteField.text)
                pasteField.text = ""
            }
        }
    }
}
