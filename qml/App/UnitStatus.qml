import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The connected unit's status on the System page: its name, the disconnect button, its power,
// firmware and addresses (not for an offline unit), and the program's version.
Item {
    id: status
    objectName: "unitStatus"

    // The System page (UnitForm.qml).
    property var page: null
    readonly property bool offline: systemManager.isConnectedOffline
    readonly property bool large: systemManager.connectedUnitIs64Channel

    function disconnect() {
        var question = systemManager.disconnectFromUnitConfirm()
        if (question === "") {
            systemManager.disconnectFromUnit()
        } else {
            confirmDialog.question = question
            confirmDialog.open()
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.spacingLarge

        Label {
            objectName: "connectedToText"
            Layout.alignment: Qt.AlignHCenter
            font.pixelSize: Theme.fontSizeHeading
            text: "Connected To '" + systemManager.connectedUnitName + "'"
        }
        OrvelButton {
            objectName: "disconnectButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Disconnect"
            onClicked: status.disconnect()
        }
        Label {
            objectName: "powerStatusText"
            Layout.alignment: Qt.AlignHCenter
            visible: status.large && !status.offline
            text: "Power status:   PSU: " + (systemManager.psu1Good ? "OK" : "Off/Fail")
                  + "    DC: " + (systemManager.psu2Good ? "OK" : "Off/Fail")
        }
        Label {
            objectName: "firmwareText"
            Layout.alignment: Qt.AlignHCenter
            visible: !status.offline
            text: "Unit Firmware Version: " + systemManager.connectedUnitFirmwareVersion
                  + (status.large ? " LPC: " + systemManager.connectedUnitM4Version : "")
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "System Manager: " + systemManager.version
        }
        Label {
            objectName: "addressText"
            Layout.alignment: Qt.AlignHCenter
            visible: !status.offline
            text: "Unit IP Address: " + systemManager.connectedUnitIPAddressActual
                  + "    Unit MAC Address: " + systemManager.connectedUnitMACAddress
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: systemManager.dIPSwitchWarning !== ""
            color: Theme.errorTextColour
            text: systemManager.dIPSwitchWarning
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: text !== ""
            text: systemManager.betaShowInfo
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.spacingLarge
            OrvelButton {
                text: "Run New Instance"
                onClicked: systemManager.launchAdditionalInstance()
            }
            OrvelButton {
                text: "About"
                onClicked: if (status.page) status.page.openAbout()
            }
            OrvelButton {
                text: "Help"
                onClicked: systemManager.showHelp()
            }
        }
    }

    OrvelDialog {
        id: confirmDialog
        objectName: "disconnectConfirm"
        property string question: ""
        anchors.centerIn: parent
        modal: true
        title: "Disconnect?"
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            text: confirmDialog.question
            wrapMode: Text.WordWrap
        }
        onAccepted: systemManager.disconnectFromUnit()
    }
}
