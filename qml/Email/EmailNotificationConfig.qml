import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "Email Configuration": the unit's SMTP settings, the notification triggers and a test mail.
// Each field writes its backend property as it changes; OK applies them to the unit, Cancel
// offers to discard what was not applied.
OrvelDialog {
    id: dialog
    objectName: "EmailNotificationConfig"
    title: "Email Configuration"
    modal: true
    // Closed only by its buttons, so unapplied edits are never dropped without the question.
    closePolicy: Popup.NoAutoClose
    width: Theme.emailDialogWidth
    height: Theme.emailDialogHeight
    background: Rectangle {
        color: Theme.panelBackgroundColour
        border.color: Theme.panelBorderColour
    }

    // The system manager's emailNotificationBackend, and whether the unit runs in this program.
    property QtObject backend: null
    property bool offline: false

    readonly property bool canSendTest: backend !== null && backend.smtpAddressString !== ""
                                        && backend.loginName !== "" && backend.senderEmail !== ""
                                        && backend.senderName !== "" && backend.receiverEmail !== ""
                                        && backend.receiverName !== ""

    function okClicked() {
        if (backend) {
            backend.testEmailStatus = ""
            backend.applyUnitSettings()
        }
        close()
    }
    function cancelClicked() {
        if (!backend) {
            close()
            return
        }
        backend.testEmailStatus = ""
        if (backend.settingsChanged())
            discardDialog.open()
        else
            close()
    }

    // One labelled text field writing its property at every change.
    component SettingField: RowLayout {
        property alias label: fieldLabel.text
        property alias field: input
        property string setting: ""
        property int maximumLength: dialog.backend ? dialog.backend.maxEmailAddressStringLength : 0
        // Masked, neither copied nor pasted.
        property bool secret: false
        spacing: Theme.spacingNormal
        Label {
            id: fieldLabel
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            Layout.preferredWidth: Theme.buttonWidth
        }
        TextField {
            id: input
            objectName: parent.objectName + "Field"
            Layout.fillWidth: true
            font.pixelSize: Theme.fontSizeNormal
            selectByMouse: !parent.secret
            maximumLength: parent.maximumLength
            echoMode: parent.secret ? TextInput.Password : TextInput.Normal
            inputMethodHints: parent.secret ? Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                            : Qt.ImhNone
            Keys.onPressed: {
                if (parent.secret && (event.matches(StandardKey.Paste) || event.matches(StandardKey.Copy)
                                      || event.matches(StandardKey.Cut)))
                    event.accepted = true
            }
            text: dialog.backend && parent.setting !== "" ? dialog.backend[parent.setting] : ""
            onTextEdited: if (dialog.backend) dialog.backend[parent.setting] = text
        }
    }

    // One labelled choice whose index is its property's value.
    component SettingChoice: RowLayout {
        property alias label: choiceLabel.text
        property alias choices: box.model
        property string setting: ""
        spacing: Theme.spacingNormal
        Label {
            id: choiceLabel
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            Layout.preferredWidth: Theme.buttonWidth
        }
        ComboBox {
            id: box
            objectName: parent.objectName + "Box"
            Layout.preferredWidth: Theme.fieldWidth
            font.pixelSize: Theme.fontSizeNormal
            currentIndex: dialog.backend && parent.setting !== "" ? dialog.backend[parent.setting] : 0
            onActivated: if (dialog.backend) dialog.backend[parent.setting] = index
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingSmall
        enabled: dialog.backend !== null

        GridLayout {
            columns: 2
            columnSpacing: Theme.spacingLarge
            rowSpacing: Theme.spacingSmall
            Layout.fillWidth: true

            SettingField { objectName: "emailSmtpServer"; label: "SMTP Server"; setting: "smtpAddressString"; Layout.fillWidth: true }
            RowLayout {
                spacing: Theme.spacingNormal
                Label {
                    text: "Port"
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    Layout.preferredWidth: Theme.buttonWidth
                }
                SpinBox {
                    id: portBox
                    objectName: "emailSmtpPortSpinBox"
                    Layout.preferredWidth: Theme.fieldWidth
                    font.pixelSize: Theme.fontSizeNormal
                    editable: true
                    from: 0
                    to: 65535
                    value: dialog.backend ? dialog.backend.smtpPort : 0
                    // No group separators: a port is a plain number.
                    textFromValue: function(value) { return String(value) }
                    valueFromText: function(text) { return Math.max(from, Math.min(to, parseInt(text, 10) || 0)) }
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{1,6}/ }
                    onValueModified: if (dialog.backend) dialog.backend.smtpPort = value
                }
            }
            SettingField { objectName: "emailLoginName"; label: "Login name"; setting: "loginName"; Layout.fillWidth: true }
            SettingChoice {
                objectName: "emailConnection"; label: "Connection"; setting: "connectionType"
                choices: ["TCP", "SSL", "TLS"]
            }
            SettingField {
                id: passwordRow
                objectName: "emailPassword"
                label: "Password"
                setting: "password"
                secret: true
                Layout.fillWidth: true
                maximumLength: dialog.backend ? dialog.backend.maxEmailPasswordStringLength : 0
                // The offline unit sends no mail: its password is of no use.
                enabled: !dialog.offline
            }
            SettingChoice {
                objectName: "emailAuthType"; label: "Auth Type"; setting: "authType"
                choices: ["Auth Plain", "Auth Login"]
            }
            SettingField { objectName: "emailSenderEmail"; label: "Sender email"; setting: "senderEmail"; Layout.fillWidth: true }
            SettingField { objectName: "emailSenderName"; label: "Sender name"; setting: "senderName"; Layout.fillWidth: true }
            SettingField { objectName: "emailRecipientEmail"; label: "Recipient email"; setting: "receiverEmail"; Layout.fillWidth: true }
            SettingField { objectName: "emailRecipientName"; label: "Recipient name"; setting: "receiverName"; Layout.fillWidth: true }
        }

        Label {
            objectName: "emailTriggersNote"
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingNormal
            wrapMode: Text.WordWrap
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            text: "Emailing of logs is triggered when specific kinds of log entries occur, as specified in "
                  + "'Triggers' below, and can also be scheduled using the Event system"
        }
        SettingChoice {
            objectName: "emailTriggers"; label: "Triggers"; setting: "loggingLevel"
            choices: ["None", "Errors Only", "Errors and Notifications", "All"]
        }

        Label {
            objectName: "emailOfflineNote"
            visible: dialog.offline
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingNormal
            wrapMode: Text.WordWrap
            color: Theme.dimTextColour
            font.pixelSize: Theme.fontSizeNormal
            text: "Note that emails are not sent when running an offline unit"
        }
        Button {
            objectName: "emailSendTestButton"
            visible: !dialog.offline
            text: "Send Test Email"
            enabled: dialog.canSendTest
            Layout.topMargin: Theme.spacingNormal
            onClicked: dialog.backend.sendTestEmail()
        }
        Label {
            objectName: "emailTestStatus"
            visible: !dialog.offline
            Layout.fillWidth: true
            elide: Text.ElideRight
            color: Theme.ledColours.yellow
            font.pixelSize: Theme.fontSizeNormal
            text: dialog.backend ? dialog.backend.testEmailStatus : ""
        }
        Item { Layout.fillHeight: true }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "emailOkButton"
            text: "OK"
            onClicked: dialog.okClicked()
        }
        Button {
            objectName: "emailCancelButton"
            text: "Cancel"
            onClicked: dialog.cancelClicked()
        }
    }

    OrvelDialog {
        id: discardDialog
        objectName: "emailDiscardDialog"
        title: "Email Configuration"
        modal: true
        anchors.centerIn: parent
        width: Theme.messageDialogWidth
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            objectName: "emailDiscardText"
            width: parent.width
            wrapMode: Text.WordWrap
            text: "Discard changes?"
        }
        onAccepted: {
            if (dialog.backend)
                dialog.backend.revertSettings()
            dialog.close()
        }
    }
}
