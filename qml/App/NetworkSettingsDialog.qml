import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The network dialog of the unit configuration page: the unit's name and network settings, and
// whether to restart the unit afterwards. OK applies the name (when it differs), then the
// settings, then the restart; it is offered only while the name and every address typed are
// valid. The gateway and the name servers may stay empty.
OrvelDialog {
    id: dialog
    objectName: "NetworkSettingsDialog"
    title: "Network Settings"
    modal: true
    width: Theme.networkDialogWidth
    height: Theme.networkDialogHeight

    // The system manager (systemManager).
    property QtObject manager: null
    readonly property int nameLength: manager ? manager.maxUnitNameLength : 0
    readonly property int addressLength: manager ? manager.maxNetworkTextLength : 0

    function addressValid(text, mayBeEmpty) {
        return (mayBeEmpty && text.length === 0) || (manager !== null && manager.isIPAddressValid(text))
    }
    readonly property bool valid: manager !== null && manager.isUnitNameValid(nameField.text)
                                  && (dhcpBox.checked || (addressValid(addressField.text, false)
                                                          && addressValid(subnetField.text, false)))
                                  && addressValid(gatewayField.text, true) && addressValid(dns1Field.text, true)
                                  && addressValid(dns2Field.text, true)

    function openDialog() {
        if (!manager)
            return
        nameField.text = manager.connectedUnitName
        dhcpBox.checked = manager.connectedUnitDHCPEnabled
        addressField.text = manager.connectedUnitIPAddress
        subnetField.text = manager.connectedUnitSubnet
        gatewayField.text = manager.connectedUnitGateway
        dns1Field.text = manager.connectedUnitDNS1
        dns2Field.text = manager.connectedUnitDNS2
        restartBox.checked = false
        open()
    }

    onAccepted: {
        if (!manager || !valid)
            return
        manager.changeUnitName(nameField.text)
        manager.changeNetworkConfig(dhcpBox.checked, addressField.text, subnetField.text, gatewayField.text,
                                    dns1Field.text, dns2Field.text)
        if (restartBox.checked)
            manager.requestUnitRestart()
    }

    contentItem: GridLayout {
        columns: 2
        columnSpacing: Theme.spacingMedium

        Label { text: "Unit Name"; color: Theme.textColour }
        TextField { id: nameField; objectName: "unitNameField"; Layout.fillWidth: true; maximumLength: dialog.nameLength }
        Label { text: "DHCP"; color: Theme.textColour }
        CheckBox { id: dhcpBox; objectName: "dhcpBox" }
        Label { text: "IP Address"; color: Theme.textColour }
        TextField { id: addressField; objectName: "ipAddressField"; Layout.fillWidth: true; maximumLength: dialog.addressLength
                    enabled: !dhcpBox.checked }
        Label { text: "Subnet Mask"; color: Theme.textColour }
        TextField { id: subnetField; objectName: "subnetField"; Layout.fillWidth: true; maximumLength: dialog.addressLength
                    enabled: !dhcpBox.checked }
        Label { text: "Gateway"; color: Theme.textColour }
        TextField { id: gatewayField; objectName: "gatewayField"; Layout.fillWidth: true; maximumLength: dialog.addressLength
                    enabled: !dhcpBox.checked }
        Label { text: "DNS 1"; color: Theme.textColour }
        TextField { id: dns1Field; objectName: "dns1Field"; Layout.fillWidth: true; maximumLength: dialog.addressLength }
        Label { text: "DNS 2"; color: Theme.textColour }
        TextField { id: dns2Field; objectName: "dns2Field"; Layout.fillWidth: true; maximumLength: dialog.addressLength }
        Label { text: "Restart Unit"; color: Theme.textColour }
        CheckBox { id: restartBox; objectName: "restartBox" }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "networkOkButton"
            text: "OK"
            enabled: dialog.valid
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "networkCancelButton"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
