import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "External/IP Control" of a preset: the MIDI control string and the IP message the unit sends
// when the preset is recalled. Texts convert in place when their format changes; the checks and
// their messages come from the backend, the conversions from the system manager.
OrvelDialog {
    id: dialog
    objectName: "presetStringsDialog"

    // The scene manager backend and the system manager.
    property QtObject backend: null
    property QtObject manager: null
    property int sceneNumber: -1
    property string sceneName: ""
    // 16 or 10; the IP text also 0 for "String".
    property int midiBase: 16
    property int ipBase: 16

    readonly property string midiError: backend ? backend.controlStringError(midiText.text, midiBase) : ""
    readonly property string ipError: {
        if (!backend)
            return ""
        var error = backend.ipStringError(ipText.text, ipBase)
        return error.length > 0 ? error : backend.portError(portField.text)
    }
    readonly property bool addressValid: (addressField.text.length === 0 && ipText.text.length === 0)
                                         || (manager !== null && manager.isIPAddressValid(addressField.text))

    function toText(list, base) {
        return base === 0 ? manager.convertCustomIPToPlainQString(list) : manager.convertMIDIOrCustomIPToQString(list, base)
    }
    function toList(text, base) {
        return base === 0 ? manager.convertPlainStringToList(text) : manager.convertMIDIFromQString(text, base)
    }
    // Opens with the backend's values of the scene, both texts in hexadecimal.
    function openFor(number, name) {
        sceneNumber = number
        sceneName = name
        midiBase = 16
        ipBase = 16
        midiFormat.currentIndex = 0
        ipFormat.currentIndex = 0
        pages.currentIndex = 0
        midiText.text = toText(backend.customMIDIForScene, 16)
        ipText.text = toText(backend.customIPMessageForScene, 16)
        addressField.text = backend.customIPAddressForScene
        modeCombo.currentIndex = backend.customIPIsTCPForScene ? 0 : 1
        portField.text = backend.customIPPortForScene
        open()
    }
    function setMidiBase(base) {
        if (midiError.length === 0)
            midiText.text = toText(toList(midiText.text, midiBase), base)
        midiBase = base
    }
    function setIpBase(base) {
        if (backend && backend.ipStringError(ipText.text, ipBase).length === 0)
            ipText.text = toText(toList(ipText.text, ipBase), base)
        ipBase = base
    }

    title: "Edit External Control and IP strings for Preset " + (sceneNumber + 1) + ": " + sceneName
    modal: true
    anchors.centerIn: parent
    width: Theme.presetStringsDialogWidth
    height: Theme.presetStringsDialogHeight

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingNormal

        TabBar {
            id: pages
            objectName: "presetStringsPages"
            Layout.fillWidth: true
            TabButton { objectName: "externalControlTab"; text: "External Control" }
            TabButton { objectName: "ipControlTab"; text: "IP Control" }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: pages.currentIndex

            ColumnLayout {
                spacing: Theme.spacingNormal
                TabBar {
                    id: midiFormat
                    objectName: "midiFormatBar"
                    TabButton { text: "Hex"; onClicked: dialog.setMidiBase(16) }
                    TabButton { text: "Dec"; onClicked: dialog.setMidiBase(10) }
                }
                Text {
                    color: Theme.dimTextColour
                    font.pixelSize: Theme.fontSizeSmall
                    text: dialog.midiBase === 16
                          ? "Enter Hex Control Strings as comma- or space-separated two-character hex codes"
                          : "Enter Dec Control Strings as comma- or space-separated decimal numbers"
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    TextArea {
                        id: midiText
                        objectName: "midiText"
                        wrapMode: TextEdit.Wrap
                    }
                }
                Text {
                    objectName: "midiError"
                    color: Theme.errorTextColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: dialog.midiError
                }
            }

            ColumnLayout {
                spacing: Theme.spacingNormal
                TabBar {
                    id: ipFormat
                    objectName: "ipFormatBar"
                    TabButton { text: "Hex"; onClicked: dialog.setIpBase(16) }
                    TabButton { text: "Dec"; onClicked: dialog.setIpBase(10) }
                    TabButton { text: "String"; onClicked: dialog.setIpBase(0) }
                }
                RowLayout {
                    spacing: Theme.spacingNormal
                    Text { color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal; text: "Mode:" }
                    ComboBox {
                        id: modeCombo
                        objectName: "ipModeCombo"
                        model: ["TCP", "UDP"]
                    }
                    Text { color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal; text: "IP Address" }
                    TextField {
                        id: addressField
                        objectName: "ipAddressField"
                        Layout.preferredWidth: Theme.fieldWidth * 0.8
                        maximumLength: dialog.manager ? dialog.manager.maxNetworkTextLength : 0
                    }
                    Text { color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal; text: "Port:" }
                    TextField {
                        id: portField
                        objectName: "ipPortField"
                        Layout.preferredWidth: Theme.fieldWidth * 0.4
                        validator: IntValidator { bottom: 0; top: 65535 }
                    }
                }
                Text {
                    color: Theme.dimTextColour
                    font.pixelSize: Theme.fontSizeSmall
                    text: dialog.ipBase === 16
                          ? "Enter Hex Control Strings as comma- or space-separated two-character hex codes"
                          : (dialog.ipBase === 10 ? "Enter Dec Control Strings as comma- or space-separated decimal numbers"
                                                  : "Enter Control String directly")
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    TextArea {
                        id: ipText
                        objectName: "ipText"
                        wrapMode: TextEdit.Wrap
                    }
                }
                Text {
                    objectName: "ipError"
                    color: Theme.errorTextColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: dialog.ipError
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "presetStringsOk"
            text: "OK"
            enabled: dialog.midiError.length === 0 && dialog.ipError.length === 0 && dialog.addressValid
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
    onAccepted: backend.setCustomMIDIAndIPForScene(sceneNumber, toList(midiText.text, midiBase), addressField.text,
                                                   modeCombo.currentIndex === 0, parseInt(portField.text, 10),
                                                   toList(ipText.text, ipBase))
}
