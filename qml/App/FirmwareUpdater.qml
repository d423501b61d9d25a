import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import ThemeColours 1.0

// The unit firmware updater of the System page: the choice of unit, password and firmware, the
// update dialog that follows the upload and the unit's answer, and the progress dialog from the
// confirmation to the outcome. All state is the updater backend's.
Item {
    id: updater

    readonly property var backend: systemManager.updaterBackend
    // Seconds without upload progress before the user is told the unit may not answer.
    readonly property int stallNoticeSeconds: 20
    // Seconds after the confirmation before the progress dialog stops waiting (the backend
    // itself has no limit).
    readonly property int progressTimeoutSeconds: 180
    readonly property bool progressTimedOut: backend.updateProgressElapsed >= progressTimeoutSeconds
    readonly property bool outcome: backend.updateSuccessful || backend.updateFailed

    // Opens the choice of firmware for a unit (empty: the user picks or types one).
    function openFor(name) {
        selectionDialog.openFor(name)
    }

    OrvelDialog {
        id: selectionDialog
        objectName: "firmwareSelectionDialog"
        anchors.centerIn: Overlay.overlay
        width: Theme.unitConnectDialogWidth
        height: Theme.networkDialogHeight
        modal: true
        title: "Unit Firmware Updater"
        property string chosenFile: ""
        readonly property bool packaged: backend.hasPackagedFirmware && packagedButton.checked
        readonly property string unit: unitField.text.trim()

        function openFor(name) {
            unitField.text = name
            chosenFile = ""
            open()
        }
        // Never keep a password between openings.
        onAboutToShow: passwordField.text = ""
        onRejected: passwordField.text = ""

        footer: DialogButtonBox {
            Button {
                objectName: "firmwareSelectionOk"
                text: "OK"
                enabled: selectionDialog.unit !== ""
                         && (selectionDialog.packaged || selectionDialog.chosenFile !== "")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            var password = passwordField.text
            passwordField.text = ""
            // A typed address must answer before anything is sent to it.
            if (systemManager.isIPAddressValid(unit) && !backend.checkDottedAddress(unit))
                return
            if (packaged)
                backend.uploadPackagedFirmware(unit, password)
            else
                backend.uploadFirmware(unit, chosenFile, password)
            updateDialog.open()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.spacingNormal
            Label { text: "Unit name or IP address:" }
            TextField {
                id: unitField
                objectName: "firmwareUnitField"
                Layout.fillWidth: true
                placeholderText: "Enter unit name or IP address"
                maximumLength: systemManager.maxAddressEntryLength
            }
            ComboBox {
                id: foundUnits
                objectName: "firmwareFoundUnits"
                Layout.fillWidth: true
                visible: count > 0
                model: systemManager.availableUnitsForConnection
                displayText: "Detected units"
                delegate: ItemDelegate {
                    width: foundUnits.width
                    text: qtObject.unitNameAndVersion
                    onClicked: unitField.text = qtObject.unitName
                }
            }
            Label { text: "Admin Password:" }
            TextField {
                id: passwordField
                objectName: "firmwarePasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: systemManager.maxPasswordLength
            }
            RadioButton {
                id: packagedButton
                objectName: "firmwarePackaged"
                visible: backend.hasPackagedFirmware
                checked: backend.hasPackagedFirmware
                text: "Firmware supplied with this System Manager"
            }
            RadioButton {
                id: fileButton
                objectName: "firmwareFromFile"
                visible: backend.hasPackagedFirmware
                checked: !backend.hasPackagedFirmware
                text: "Firmware file"
            }
            RowLayout {
                Layout.fillWidth: true
                enabled: !selectionDialog.packaged
                Label {
                    objectName: "firmwareFileName"
                    Layout.fillWidth: true
                    elide: Text.ElideMiddle
                    text: selectionDialog.chosenFile === "" ? "No file selected" : selectionDialog.chosenFile
                    color: selectionDialog.chosenFile === "" ? Theme.dimTextColour : Theme.textColour
                }
                Button {
                    objectName: "firmwareBrowse"
                    text: "Browse..."
                    onClicked: firmwareFileLoader.open()
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    // Made for each opening: a closed file dialog would go on watching its folder.
    FileDialogLoader {
        id: firmwareFileLoader
        sourceComponent: Platform.FileDialog {
            objectName: "firmwareFileDialog"
            title: "Select firmware file"
            fileMode: Platform.FileDialog.OpenFile
            onAccepted: selectionDialog.chosenFile = file
        }
    }

    OrvelDialog {
        id: updateDialog
        objectName: "firmwareUpdateDialog"
        anchors.centerIn: Overlay.overlay
        width: Theme.unitTimeDialogWidth
        height: Theme.unitTimeDialogHeight
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "Unit Firmware Update"
        property bool confirmed: false

        onAboutToShow: confirmed = false
        // Closed before the confirmation: the unit drops what it was sent.
        onClosed: if (!confirmed) backend.cancelUpdate()

        footer: DialogButtonBox {
            Button {
                objectName: "firmwareUpdateOk"
                text: backend.isDowngrade ? "Downgrade" : "OK"
                enabled: backend.readyToUpdate
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "firmwareUpdateCancel"
                text: backend.finishedUpload && !backend.readyToUpdate ? "Close" : "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            confirmed = true
            backend.confirmUpdate()
            progressDialog.open()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.spacingNormal
            Label {
                objectName: "firmwareUpdateUnit"
                text: "Unit:  " + backend.unitName
                      + (backend.unitTypeString !== "" ? " (" + backend.unitTypeString + ")" : "")
                font.pixelSize: Theme.fontSizeLarge
            }
            GridLayout {
                visible: backend.readyToUpdate
                columns: 2
                columnSpacing: Theme.spacingWide
                Label { text: "Current unit firmware:" }
                Label { objectName: "firmwareCurrentVersion"; text: backend.currentUnitFirmwareVersion }
                Label { text: "New unit firmware:" }
                Label { objectName: "firmwareNewVersion"; text: backend.uploadedUnitFirmwareVersion }
                Label { visible: backend.unitBeingUpdatedType === 1; text: "Current LPC firmware:" }
                Label { visible: backend.unitBeingUpdatedType === 1; text: backend.currentM4FirmwareVersion }
                Label { visible: backend.unitBeingUpdatedType === 1; text: "New LPC firmware:" }
                Label { visible: backend.unitBeingUpdatedType === 1; text: backend.uploadedM4FirmwareVersion }
            }
            Label {
                visible: backend.readyToUpdate
                text: "NOTE: unit will restart during process."
            }
            Label {
                objectName: "firmwareDowngradeWarning"
                visible: backend.readyToUpdate && backend.isDowngrade
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Theme.errorTextColour
                text: "WARNING: the selected firmware is older than the firmware on the unit. "
                      + "Press Downgrade to install it anyway."
            }
            Label {
                objectName: "firmwareUpdateStatus"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: backend.updateStatus
            }
            Label {
                objectName: "firmwareNotResponding"
                visible: !backend.readyToUpdate && !backend.updateFailed
                         && backend.uploadNoProgressSeconds > updater.stallNoticeSeconds
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Theme.errorTextColour
                text: "Target unit not responding - you can keep waiting, or press Cancel to quit the update process"
            }
            Item { Layout.fillHeight: true }
        }
    }

    OrvelDialog {
        id: progressDialog
        objectName: "firmwareProgressDialog"
        anchors.centerIn: Overlay.overlay
        width: Theme.messageDialogWidth
        height: Theme.audioSyncDialogHeight
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "Updating Unit Firmware"
        // After an outcome this only lets go of the links and objects.
        onClosed: backend.cancelUpdate()

        footer: DialogButtonBox {
            Button {
                objectName: "firmwareProgressClose"
                text: "Close"
                enabled: updater.outcome || updater.progressTimedOut
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.spacingNormal
            Label {
                text: "Unit:  " + backend.unitName
                font.pixelSize: Theme.fontSizeLarge
            }
            Label {
                objectName: "firmwareProgressText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                // The backend ticks each second while it waits: the dots follow its count.
                text: backend.updateSuccessful ? "Update successful"
                    : backend.updateFailed ? backend.updateStatus
                    : updater.progressTimedOut ? "Timed out while waiting for response from unit"
                    : "Updating" + ".".repeat(1 + backend.updateProgressElapsed % 3)
                color: backend.updateFailed || (updater.progressTimedOut && !updater.outcome)
                       ? Theme.errorTextColour : Theme.textColour
            }
            Label {
                visible: backend.updateSuccessful && backend.currentUnitFirmwareVersion !== ""
                text: "Unit firmware: " + backend.currentUnitFirmwareVersion
            }
            Item { Layout.fillHeight: true }
        }
    }
}
