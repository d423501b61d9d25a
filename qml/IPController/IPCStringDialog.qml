import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The string of an External Control or IP Control key: the bytes as hexadecimal or decimal
// numbers (or, for IP Control, plain text), checked and converted by the system manager's
// message-text calls; for IP Control also the send type, address and port. OK writes the setting
// through its backend, the bytes last, since that write hands it to the unit.
OrvelDialog {
    id: dialog
    objectName: "ipcStringDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Theme.messageDialogWidth

    // The backend of the key being edited, set when the dialog opens.
    property QtObject backend: null
    readonly property bool ipControl: backend !== null && backend.usesIPSetup
    // The most bytes the unit keeps for this string (the backend knows the function's limit).
    readonly property int byteLimit: backend ? backend.stringByteLimit : 0
    // The format shown: 0 hexadecimal, 1 decimal, 2 plain text (IP Control only).
    property int format: 0
    readonly property int base: format === 1 ? 10 : 16

    // -1 when the text checks as valid, -2 when it has too many bytes, else the error position.
    readonly property int check: {
        var text = stringField.text
        if (format === 2)
            return systemManager.verifyCustomIPPlainString(text) ? -1 : -2
        var verified = systemManager.verifyMIDIFromQString(text, base)
        if (verified === -50)
            return -2
        if (verified !== -1)
            return verified
        return systemManager.convertMIDIFromQString(text, base).length > byteLimit ? -2 : -1
    }
    readonly property bool portValid: portField.text.length > 0 && portField.acceptableInput
    readonly property string message: check === -2 ? "String exceeded maximum byte length of " + byteLimit
                                    : check !== -1 ? "Invalid String (near character " + check + ")"
                                    : ipControl && stringField.text.length > 0 && !portValid
                                      ? "Port must be from 0 to 65535" : ""
    readonly property bool acceptable: check === -1
                                       && (!ipControl || systemManager.isIPAddressValid(addressField.text) && portValid)

    title: ipControl ? "Enter IP Control String" : "Enter External Control String"
    background: Rectangle {
        color: Theme.panelBackgroundColour
        border.color: Theme.panelBorderColour
    }
    header: Label {
        text: dialog.title
        padding: Theme.spacingMedium
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeMedium
        font.bold: true
    }

    function bytesOf(text, fromFormat) {
        if (fromFormat === 2)
            return systemManager.convertPlainStringToList(text)
        var fromBase = fromFormat === 1 ? 10 : 16
        return ipControl ? systemManager.convertCustomIPFromQString(text, fromBase)
                         : systemManager.convertMIDIFromQString(text, fromBase)
    }
    function textOf(bytes, toFormat) {
        return toFormat === 2 ? systemManager.convertCustomIPToPlainQString(bytes)
                              : systemManager.convertMIDIOrCustomIPToQString(bytes, toFormat === 1 ? 10 : 16)
    }
    function openFor(settingBackend) {
        backend = settingBackend
        if (!backend)
            return
        format = 0
        formatBox.currentIndex = 0
        stringField.text = textOf(backend.midi, 0)
        if (ipControl) {
            modeBox.currentIndex = backend.customIPSendType === 1 ? 1 : 0
            addressField.text = backend.customIPAddress
            portField.text = backend.customIPPortNumber.toString()
        }
        open()
    }
    function changeFormat(newFormat) {
        if (newFormat === format)
            return
        var bytes = bytesOf(stringField.text, format)
        format = newFormat
        stringField.text = textOf(bytes, newFormat)
    }

    onAccepted: {
        if (!backend || !backend.active || !acceptable)
            return
        var bytes = bytesOf(stringField.text, format)
        if (ipControl) {
            backend.customIPAddress = addressField.text
            backend.customIPPortNumber = parseInt(portField.text, 10)
            backend.customIPSendType = modeBox.currentIndex
        }
        backend.midi = bytes
    }

    footer: DialogButtonBox {
        background: Item { }
        Button {
            objectName: "ipcStringOK"
            text: "OK"
            enabled: dialog.acceptable
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "ipcStringCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingSmall

        RowLayout {
            visible: dialog.ipControl
            Label { text: "Mode:"; color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal }
            ComboBox {
                id: modeBox
                objectName: "ipcStringMode"
                model: ["TCP", "UDP"]
            }
            Label { text: "IP Address"; color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal }
            TextField {
                id: addressField
                objectName: "ipcStringAddress"
                Layout.fillWidth: true
                selectByMouse: true
            }
        }
        RowLayout {
            visible: dialog.ipControl
            Label { text: "Port:"; color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal }
            TextField {
                id: portField
                objectName: "ipcStringPort"
                Layout.preferredWidth: Theme.fieldWidth
                selectByMouse: true
                validator: IntValidator { bottom: 0; top: 65535 }
            }
        }
        RowLayout {
            ComboBox {
                id: formatBox
                objectName: "ipcStringFormat"
                model: dialog.ipControl ? ["Hex", "Dec", "String"] : ["Hex", "Dec"]
                onActivated: dialog.changeFormat(index)
            }
            Item { Layout.fillWidth: true }
        }
        TextArea {
            id: stringField
            objectName: "ipcStringText"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.rowHeight * 4
            wrapMode: TextEdit.WrapAnywhere
            selectByMouse: true
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            background: Rectangle {
                color: "transparent"
                border.color: Theme.panelBorderColour
            }
        }
        Label {
            objectName: "ipcStringMessage"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: dialog.message
            color: Theme.errorTextColour
            font.pixelSize: Theme.fontSizeNormal
        }
    }
}
