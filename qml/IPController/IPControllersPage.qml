import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import ThemeColours 1.0
import Orvel 1.0

// The "Controllers" tab of the Configure screen: the unit's own controls and the remote-controller
// slots of each model with their targets and link states; a slot is assigned a found controller
// or an IP address, unassigned or reassigned, and a connected controller renamed or re-addressed.
// Offline, the switch that inhibits every controller connection.
Item {
    id: page
    objectName: "ipControllersPage"

    // The system manager (systemManager).
    property QtObject manager: null
    readonly property QtObject hub: manager ? manager.ipcHub : null
    readonly property QtObject unitManager: hub ? hub.selectedUnitManager : null
    readonly property QtObject internalManager: manager ? manager.internalGPIOManager : null
    // The tabs: the unit's own controls, then the models by their controller type (RQB hidden).
    readonly property var tabTypes: [-1, SystemManagerControllers.RQ_A_TYPE, SystemManagerControllers.RQ_C_TYPE,
                                     SystemManagerControllers.RQ_D_TYPE, SystemManagerControllers.IP_GPIO_TYPE]
    // The slot last chosen on each tab.
    property var lastSlots: [0, 0, 0, 0, 0]
    readonly property int currentType: tabTypes[Math.max(0, tabBar.currentIndex)]
    readonly property QtObject currentList: hub && currentType >= 0 ? hub.ipcStatusManagerLists.get(currentType) : null
    readonly property QtObject selectedStatus: hub && currentList && hub.ipcSelectedType === currentType
                                               ? currentList.managers.get(hub.ipcSelectedIndex) : null
    property int unitSurface: SystemManagerControllers.INTERNAL_GPIO_TYPE
    // Whether the slots' simulator windows can be opened.
    property bool simulationAvailable: manager !== null && manager.ipcPopoutManager !== null

    // A slot's simulator window is asked for (the front panel's is opened here).
    signal slotSimulationRequested(int type, int index)

    function stateText(status) { return status.unitStateText }
    function typeName(type) { return hub ? hub.controllerTypeName(type) : "" }
    function slotLine(index, status) {
        return " " + (index + 1) + ": " + (status.unitAssigned ? status.unitName + " (" + stateText(status) + ")"
                                                                : "Not assigned")
    }
    function chooseSlot(index) {
        if (hub.ipcSelectedType !== currentType || hub.ipcSelectedIndex !== index)
            layoutScreen.hideSettingsPopup()
        var slots = lastSlots
        slots[tabBar.currentIndex] = index
        lastSlots = slots
        hub.ipcManagerSelectionChanged(currentType, index)
    }
    function chooseUnitSurface(type) {
        if (type !== unitSurface)
            layoutScreen.hideSettingsPopup()
        unitSurface = type
        if (internalManager)
            internalManager.selectedSlotChanged(type, 0)
    }

    // The simulator of the selected slot (or of the unit's own GPIO) in its window, raised when
    // it is already open; the front panel has a window of its own.
    function openSimulation() {
        var document = typeof mainDocument !== "undefined" ? mainDocument : null
        if (!document)
            return
        var x = page.Window.window ? page.Window.window.x : 0
        var y = page.Window.window ? page.Window.window.y : 0
        if (currentType < 0 && unitSurface === SystemManagerControllers.FRONT_PANEL_TYPE) {
            var panel = document.popoutWindowForFrontEnd()
            if (panel)
                panel.raise()
            else
                document.createFrontPanelSimPopoutWindow(x, y)
            return
        }
        var popouts = manager ? manager.ipcPopoutManager : null
        if (!popouts || !hub)
            return
        var type = currentType >= 0 ? currentType : unitSurface
        var slot = currentType >= 0 ? hub.ipcSelectedIndex : 0
        slotSimulationRequested(type, slot)
        var simulator = popouts.addIPSimulator(slot, type)
        var open = document.popoutWindowForSim(simulator)
        if (open)
            open.raise()
        else
            document.createIPSimPopoutWindow(x, y, type === SystemManagerControllers.INTERNAL_GPIO_TYPE
                                                   ? "Unit GPIO" : typeName(type) + " Slot " + (slot + 1), simulator)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panelBackgroundColour
    }

    // A tab takes effect a moment after it is chosen, with the slot last chosen on it.
    Timer {
        id: tabTimer
        interval: 250
        onTriggered: {
            if (page.hub && page.currentType >= 0)
                page.hub.ipcManagerSelectionChanged(page.currentType, page.lastSlots[tabBar.currentIndex])
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingNormal
        enabled: page.hub !== null

        // In a holder: a tab bar in a layout loses its width while the page is hidden.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabBar.implicitHeight

            OrvelTabBar {
                id: tabBar
                objectName: "ipControllersTabBar"
                width: parent.width
                model: [
                    { "text": "Unit", "enabled": true },
                    { "text": "RQA", "enabled": true },
                    { "text": "RQC", "enabled": true },
                    { "text": "RQD", "enabled": true },
                    { "text": "GPIO", "enabled": true }
                ]
                onCurrentIndexChanged: tabTimer.restart()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacingLarge

            ListView {
                id: slotList
                objectName: "ipControllerSlotList"
                Layout.preferredWidth: Theme.profileListWidth
                Layout.fillHeight: true
                clip: true
                ScrollBar.vertical: ScrollBar {}
                model: page.currentType < 0 ? (page.internalManager && page.internalManager.hasFrontPanel ? 3 : 2)
                                            : (page.currentList ? page.currentList.managers : null)
                delegate: ItemDelegate {
                    id: line
                    width: slotList.width
                    readonly property QtObject status: page.currentType < 0 ? null : model.qtObject
                    readonly property var unitTexts: [" Unit GPIO", " Level Sensing", " Front Panel"]
                    readonly property var unitTypes: [SystemManagerControllers.INTERNAL_GPIO_TYPE,
                                                      SystemManagerControllers.LEVEL_SENSING_TYPE,
                                                      SystemManagerControllers.FRONT_PANEL_TYPE]
                    highlighted: status ? status === page.selectedStatus : unitTypes[index] === page.unitSurface
                    background: Rectangle { color: line.highlighted ? Theme.panelHighlightColour : "transparent" }
                    contentItem: Label {
                        objectName: "ipControllerSlot" + index
                        text: line.status ? page.slotLine(index, line.status) : line.unitTexts[index]
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeNormal
                    }
                    onClicked: {
                        if (line.status)
                            page.chooseSlot(index)
                        else
                            page.chooseUnitSurface(line.unitTypes[index])
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Theme.spacingNormal

                Label {
                    objectName: "ipControllerSelection"
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: "Current selection: " + (page.currentType < 0
                          ? page.typeName(page.unitSurface)
                          : page.selectedStatus ? page.typeName(page.currentType) + " Slot " + (page.hub.ipcSelectedIndex + 1)
                                                : "None")
                }
                RowLayout {
                    visible: page.selectedStatus !== null
                    spacing: Theme.spacingNormal
                    Label {
                        text: "Device assignment: "
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeNormal
                    }
                    OrvelButton {
                        objectName: "ipControllerAssignButton"
                        text: page.selectedStatus && page.selectedStatus.unitAssigned ? page.selectedStatus.unitName
                                                                                      : "Not assigned"
                        onClicked: devicePicker.show(page.hub.createIpcAvailableDevicesGrid())
                    }
                }
                RowLayout {
                    visible: page.selectedStatus !== null
                    spacing: Theme.spacingNormal
                    Label {
                        text: "Connect by IP Address"
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeNormal
                    }
                    TextField {
                        id: addressField
                        objectName: "ipControllerAddressField"
                        placeholderText: "Enter IP address"
                        maximumLength: page.hub ? page.hub.maxAddressFieldLength : 0
                        selectByMouse: true
                    }
                    OrvelButton {
                        objectName: "ipControllerConnectButton"
                        text: "Connect"
                        enabled: page.manager !== null && page.manager.isIPAddressValid(addressField.text)
                        onClicked: {
                            page.hub.setDevice(addressField.text)
                            devicePicker.close()
                        }
                    }
                }
                Label {
                    objectName: "ipControllerDeviceStatus"
                    visible: page.selectedStatus !== null && page.selectedStatus.unitAssigned
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: page.selectedStatus ? "Device status: " + page.stateText(page.selectedStatus)
                                                + (page.selectedStatus.unitError ? "  Error" : "") : ""
                }
                CheckBox {
                    objectName: "ipControllersInhibited"
                    text: "Connections Inhibited (Offline mode)"
                    visible: page.manager !== null && page.manager.isConnectedOffline && page.currentType >= 0
                    checked: page.hub !== null && page.hub.connectionsInhibited
                    palette.windowText: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    onToggled: page.hub.connectionsInhibited = checked
                }
                RowLayout {
                    visible: page.selectedStatus !== null && page.selectedStatus.unitAssigned
                             && page.selectedStatus.unitConnected
                    spacing: Theme.spacingNormal
                    OrvelButton {
                        objectName: "ipControllerRenameButton"
                        text: "Change Controller Name"
                        onClicked: {
                            nameField.text = page.unitManager ? page.unitManager.assignedUnitName : ""
                            renameDialog.open()
                        }
                    }
                    OrvelButton {
                        objectName: "ipControllerNetworkButton"
                        text: "Configure Controller Network"
                        onClicked: networkDialog.open()
                    }
                }
                IPControllerLayout {
                    id: layoutScreen
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    hub: page.hub
                    unitManager: page.currentType < 0 ? page.internalManager : page.unitManager
                    gridPopup: settingsPicker
                    simulationAvailable: page.simulationAvailable
                    onSimulationRequested: page.openSimulation()
                }
            }
        }
    }

    // The settings panel's choices.
    GridSelectionTabs {
        id: settingsPicker
        objectName: "ipcSettingsGridPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
    }

    GridSelectionTabs {
        id: devicePicker
        objectName: "ipControllerDevicePicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
    }

    Connections {
        target: page.hub
        function onIpcAlreadyConnected() { reassignDialog.open() }
        function onUpdateIPCUnitListSignal() {
            if (devicePicker.opened)
                devicePicker.show(page.hub.createIpcAvailableDevicesGrid())
        }
    }

    OrvelDialog {
        id: reassignDialog
        objectName: "ipControllerReassignDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Theme.messageDialogWidth
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            text: "This IP Controller has already been assigned.\nClick ok to reassign it."
        }
        onAccepted: page.hub.reassignIPControllerAccepted(true)
        onRejected: page.hub.reassignIPControllerAccepted(false)
    }

    OrvelDialog {
        id: renameDialog
        objectName: "ipControllerRenameDialog"
        title: "Change unit name"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Theme.messageDialogWidth
        readonly property string problem: page.manager === null ? ""
                                          : !page.manager.isIPControllerNameValid(nameField.text) ? "Invalid name"
                                          : page.hub && page.hub.isIPControllerNameCurrentlyInUse(nameField.text)
                                            ? "Name already in use." : ""
        standardButtons: Dialog.Ok | Dialog.Cancel
        ColumnLayout {
            width: parent.width
            TextField {
                id: nameField
                objectName: "ipControllerNameField"
                Layout.fillWidth: true
                maximumLength: page.unitManager ? page.unitManager.maxNameLength : 0
                selectByMouse: true
            }
            Label {
                text: renameDialog.problem
                color: Theme.errorTextColour
                font.pixelSize: Theme.fontSizeNormal
            }
        }
        onAccepted: {
            if (problem === "" && page.unitManager)
                page.unitManager.updateUnitName(nameField.text)
        }
    }

    OrvelDialog {
        id: networkDialog
        objectName: "ipControllerNetworkDialog"
        title: "Controller network settings"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Theme.messageDialogWidth
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAboutToShow: {
            dhcpBox.checked = page.unitManager ? page.unitManager.assignedUnitDHCPEnabled : false
            ipField.text = page.unitManager ? page.unitManager.assignedUnitIPAddress : ""
            subnetField.text = page.unitManager ? page.unitManager.assignedUnitSubnet : ""
            gatewayField.text = page.unitManager ? page.unitManager.assignedUnitGateway : ""
            httpBox.checked = page.unitManager ? page.unitManager.assignedUnitHTTPEnabled : false
        }
        GridLayout {
            width: parent.width
            columns: 2
            CheckBox { id: dhcpBox; text: "DHCP"; Layout.columnSpan: 2; palette.windowText: Theme.textColour }
            Label { text: "IP Address"; color: Theme.textColour }
            TextField { id: ipField; enabled: !dhcpBox.checked; Layout.fillWidth: true }
            Label { text: "Subnet"; color: Theme.textColour }
            TextField { id: subnetField; enabled: !dhcpBox.checked; Layout.fillWidth: true }
            Label { text: "Gateway"; color: Theme.textColour }
            TextField { id: gatewayField; enabled: !dhcpBox.checked; Layout.fillWidth: true }
            CheckBox { id: httpBox; text: "HTTP"; Layout.columnSpan: 2; palette.windowText: Theme.textColour }
        }
        onAccepted: {
            if (page.unitManager)
                page.unitManager.updateUnitConfig(dhcpBox.checked, ipField.text, subnetField.text, gatewayField.text,
                                                  httpBox.checked)
        }
    }
}
