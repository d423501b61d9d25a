import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import ThemeColours 1.0

// The "External Control" tab of the Configure screen: the security level of MIDI over TCP, the
// upload of a TLS certificate and its key to the unit, and the restart that applies both.
Item {
    id: page
    objectName: "ExternalControlSecurity"

    // The system manager (systemManager).
    property QtObject manager: null
    readonly property QtObject backend: manager ? manager.sslMIDIBackend : null
    readonly property bool credentialsAvailable: backend !== null
                                                 && (backend.hasActiveCredentials || backend.hasPendingCredentials)
    property url certificateFile: ""
    property url keyFile: ""
    readonly property var levelTexts: ["NO SECURITY", "SSL SECURITY", "EXTERNAL CONTROL DISABLED"]

    function fileName(url) {
        var path = url.toString()
        return path === "" ? "<No file selected>" : path.substring(path.lastIndexOf("/") + 1)
    }
    // A file chosen in its dialog: kept when it passes the backend's check, else refused.
    function takeCertificate(url) {
        if (page.backend && page.backend.validateCertificate(url))
            page.certificateFile = url
        else
            page.showMessage("Invalid Certificate File")
    }
    function takeKey(url) {
        if (page.backend && page.backend.validateKey(url))
            page.keyFile = url
        else
            page.showMessage("Invalid Key File")
    }
    function showMessage(text) {
        messageText.text = text
        messageDialog.open()
    }

    Connections {
        target: page.backend
        function onUploadResultSignal(uploadResultMessage) { page.showMessage(uploadResultMessage) }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panelBackgroundColour
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingNormal
        enabled: page.backend !== null

        Label {
            objectName: "externalControlTitle"
            text: "External Control Security Configuration"
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeTitle
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            text: "External controllers send and receive MIDI over TCP. Without security any client on the "
                  + "network may connect; with SSL a client connects over TLS and logs in with a user profile "
                  + "of the unit, which needs a certificate and private key uploaded to the unit. External "
                  + "control may also be disabled. Changes take effect when the unit restarts."
        }

        RowLayout {
            spacing: Theme.spacingNormal
            Label {
                text: "Security Level: "
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            ButtonGroup { id: levelGroup }
            Repeater {
                model: [
                    { "text": "No Security", "level": 0, "shown": true },
                    { "text": "SSL", "level": 1, "shown": page.credentialsAvailable },
                    { "text": "Disable External Control", "level": 2, "shown": true }
                ]
                delegate: RadioButton {
                    objectName: "securityLevel" + modelData.level
                    visible: modelData.shown
                    text: modelData.text
                    ButtonGroup.group: levelGroup
                    palette.windowText: Theme.textColour
                    checked: page.backend !== null && page.backend.securityLevel === modelData.level
                    onClicked: if (page.backend) page.backend.securityLevel = modelData.level
                }
            }
        }
        Label {
            objectName: "sslUnavailableNote"
            visible: !page.credentialsAvailable
            color: Theme.dimTextColour
            font.pixelSize: Theme.fontSizeNormal
            text: "The option to use SSL Security is unavailable unless valid security credentials are uploaded"
        }
        Label {
            objectName: "levelRebootWarning"
            visible: page.backend !== null && page.backend.activeSecurityLevel !== page.backend.securityLevel
            color: Theme.errorTextColour
            font.pixelSize: Theme.fontSizeNormal
            text: page.backend === null ? ""
                  : "Chosen Security Level will not become active until unit is rebooted - current unit level is "
                    + (page.levelTexts[page.backend.activeSecurityLevel] || "")
        }
        Label {
            objectName: "credentialsRebootWarning"
            visible: page.backend !== null && page.backend.hasPendingCredentials
            color: Theme.errorTextColour
            font.pixelSize: Theme.fontSizeNormal
            text: "Uploaded credentials will not become active until unit is rebooted"
        }

        GridLayout {
            columns: 2
            columnSpacing: Theme.spacingNormal
            Button {
                objectName: "selectCertificateButton"
                text: "Select Certificate File"
                onClicked: certificateLoader.open()
            }
            Label {
                objectName: "certificateFileName"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                text: "Certificate file:  " + page.fileName(page.certificateFile)
            }
            Button {
                objectName: "selectKeyButton"
                text: "Select Key File"
                onClicked: keyLoader.open()
            }
            Label {
                objectName: "keyFileName"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                text: "Key file:  " + page.fileName(page.keyFile)
            }
        }

        RowLayout {
            spacing: Theme.spacingNormal
            Button {
                objectName: "uploadButton"
                text: "Upload to Unit"
                enabled: page.backend !== null && !page.backend.uploading
                         && page.certificateFile.toString() !== "" && page.keyFile.toString() !== ""
                onClicked: page.backend.uploadCertificate(page.certificateFile, page.keyFile)
            }
            Label {
                objectName: "uploadProgress"
                visible: page.backend !== null && page.backend.displayCancelUpload
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                text: page.backend === null ? "" : Math.floor(page.backend.uploadProgress * 100) + "%"
            }
            Button {
                objectName: "cancelUploadButton"
                text: "Cancel"
                visible: page.backend !== null && page.backend.displayCancelUpload
                onClicked: page.backend.cancelUpload()
            }
        }

        Button {
            objectName: "restartUnitButton"
            text: "Restart Unit"
            onClicked: if (page.manager) page.manager.requestUnitRestart()
        }

        Item { Layout.fillHeight: true }
    }

    // Made for each opening: a closed file dialog would go on watching its folder.
    FileDialogLoader {
        id: certificateLoader
        sourceComponent: Platform.FileDialog {
            objectName: "certificateFileDialog"
            title: "Select SSL certificate file"
            nameFilters: ["Certificate files (*.pem)"]
            onAccepted: page.takeCertificate(file)
        }
    }

    // Made for each opening: a closed file dialog would go on watching its folder.
    FileDialogLoader {
        id: keyLoader
        sourceComponent: Platform.FileDialog {
            objectName: "keyFileDialog"
            title: "Select SSL key file"
            nameFilters: ["Key files (*.key)"]
            onAccepted: page.takeKey(file)
        }
    }

    OrvelDialog {
        id: messageDialog
        objectName: "externalControlMessageDialog"
        title: "Warning"
        modal: true
        anchors.centerIn: parent
        width: Theme.messageDialogWidth
        standardButtons: Dialog.Ok
        Label {
            id: messageText
            objectName: "externalControlMessage"
            width: parent.width
            wrapMode: Text.WordWrap
        }
    }
}
