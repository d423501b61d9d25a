import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The connection screen of the System page: the recent units, the other units found, a typed
// address, the offline units, and the login dialog every connection made here goes through.
Item {
    id: screen
    objectName: "unitConnect"

    // The System page (UnitForm.qml).
    property var page: null
    readonly property int recentOnline: recentRepeater.count
    readonly property int recentCount: recentRepeater.count + missingRepeater.count
    readonly property int otherCount: otherRepeater.count
    readonly property bool manyOthers: otherCount > 12

    // What a click on a unit found on the network does.
    function unitClicked(unit) {
        if (unit.requiresUpdate && unit.isLaterVersionThanMe)
            systemManager.showMainDialog("To connect to this unit, please use System Manager V" + unit.version, false)
        else if (unit.requiresUpdate)
            firmwareUpdater.openFor(unit.unitName)
        else
            loginDialog.openFor(unit.unitName)
    }
    function unitSubtitle(unit) {
        if (!unit.requiresUpdate)
            return unit.unitTypeString
        if (unit.isLaterVersionThanMe)
            return unit.unitTypeString + " (V" + unit.version + ")"
        return unit.unitTypeString + ", Update required"
    }

    component UnitTile: Column {
        id: tile
        property alias text: tileButton.text
        property string subtitle
        property color borderColour: "transparent"
        property real tileScale: 1.0
        readonly property alias buttonWidth: tileButton.width
        readonly property alias buttonHeight: tileButton.height
        signal clicked()
        spacing: 2
        OrvelButton {
            id: tileButton
            width: Theme.unitTileWidth * tile.tileScale
            height: Theme.unitTileHeight * tile.tileScale
            fontPixelSize: Theme.fontSizeButton * tile.tileScale
            onClicked: tile.clicked()
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 2
                border.color: tile.borderColour
                radius: Theme.radiusLarge
            }
        }
        Text {
            width: Theme.unitTileWidth * tile.tileScale
            text: tile.subtitle
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal * tile.tileScale
            elide: Text.ElideRight
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.marginLarge

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMedium

            Label {
                text: "Recent Units"
                font.pixelSize: Theme.fontSizeHeading
            }
            Grid {
                objectName: "recentUnitsGrid"
                columns: 5
                spacing: Theme.spacingNormal
                Repeater {
                    id: recentRepeater
                    objectName: "recentUnitsList"
                    model: systemManager.availableRecentUnits
                    delegate: UnitTile {
                        text: qtObject.unitName
                        subtitle: screen.unitSubtitle(qtObject)
                        borderColour: Theme.unitOnlineBorderColour
                        onClicked: screen.unitClicked(qtObject)
                    }
                }
                Repeater {
                    id: missingRepeater
                    objectName: "unavailableRecentUnitsList"
                    model: systemManager.unavailableRecentUnits
                    // A recent unit that is not on line cannot be reached: a click does nothing.
                    delegate: UnitTile {
                        text: modelData
                        subtitle: "Not online"
                        borderColour: Theme.unitOfflineBorderColour
                    }
                }
            }
            Label {
                objectName: "noRecentText"
                visible: screen.recentCount === 0
                text: "No recent units"
                color: Theme.dimTextColour
            }

            Label {
                objectName: "detectedHeading"
                text: screen.recentOnline > 0 ? "Other Detected Units" : "Detected Units"
                font.pixelSize: Theme.fontSizeHeading
            }
            Grid {
                objectName: "detectedUnitsGrid"
                columns: screen.manyOthers ? 8 : 6
                spacing: Theme.spacingNormal
                Repeater {
                    id: otherRepeater
                    objectName: "foundUnitsList"
                    model: systemManager.availableUnitsExcludingRecent
                    delegate: UnitTile {
                        text: qtObject.unitName
                        subtitle: screen.unitSubtitle(qtObject)
                        tileScale: screen.manyOthers ? 0.75 : 1.0
                        onClicked: screen.unitClicked(qtObject)
                    }
                }
            }
            Label {
                objectName: "noDetectedText"
                visible: screen.otherCount === 0
                text: screen.recentOnline > 0 ? "No other units detected" : "No units detected"
                color: Theme.dimTextColour
            }

            Label {
                text: "Connect by IP Address"
                font.pixelSize: Theme.fontSizeTitle
            }
            RowLayout {
                spacing: Theme.spacingNormal
                TextField {
                    id: addressField
                    objectName: "addressField"
                    placeholderText: "Enter IP address"
                    maximumLength: systemManager.maxAddressEntryLength
                    Layout.preferredWidth: Theme.wideFieldWidth
                }
                OrvelButton {
                    objectName: "connectAddressButton"
                    text: "Connect"
                    enabled: systemManager.isIPAddressValid(addressField.text)
                    onClicked: loginDialog.openFor(addressField.text)
                }
            }
        }

        RowLayout {
            spacing: Theme.spacingWide
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: Theme.spacingMedium
                OrvelButton {
                    objectName: "runOfflineL"
                    text: "Run Offline VDX-L"
                    Layout.preferredWidth: Theme.fieldWidth
                    onClicked: systemManager.runOfflineOrvel()
                }
                OrvelButton {
                    objectName: "runOfflineM"
                    text: "Run Offline VDX-M"
                    Layout.preferredWidth: Theme.fieldWidth
                    visible: systemManager.allowOfflineVDXM
                    onClicked: systemManager.runOfflinePemble()
                }
                OrvelButton {
                    objectName: "runOfflineT"
                    text: "Run Offline VDX-T"
                    Layout.preferredWidth: Theme.fieldWidth
                    visible: systemManager.allowOfflineVDXT
                    onClicked: systemManager.runOfflineTavish()
                }
                Label {
                    text: "System Manager: " + systemManager.version
                    font.pixelSize: Theme.fontSizeNormal
                }
                Label {
                    visible: text !== ""
                    text: systemManager.betaShowInfo
                    font.pixelSize: Theme.fontSizeNormal
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: Theme.spacingMedium
                OrvelButton {
                    objectName: "firmwareUpdaterButton"
                    text: "Unit Firmware Updater"
                    Layout.preferredWidth: Theme.fieldWidth
                    onClicked: firmwareUpdater.openFor("")
                }
                OrvelButton {
                    objectName: "clearRecentButton"
                    text: "Clear Recent Unit List"
                    Layout.preferredWidth: Theme.fieldWidth
                    onClicked: systemManager.clearRecentUnits()
                }
                OrvelButton {
                    text: "Run New Instance"
                    Layout.preferredWidth: Theme.fieldWidth
                    onClicked: systemManager.launchAdditionalInstance()
                }
                OrvelButton {
                    objectName: "aboutButton"
                    text: "About"
                    Layout.preferredWidth: Theme.fieldWidth
                    onClicked: if (screen.page) screen.page.openAbout()
                }
                OrvelButton {
                    objectName: "helpButton"
                    text: "Help"
                    Layout.preferredWidth: Theme.fieldWidth
                    onClicked: systemManager.showHelp()
                }
            }
        }
        Item { Layout.fillHeight: true }
    }

    FirmwareUpdater {
        id: firmwareUpdater
        objectName: "firmwareUpdater"
    }

    OrvelDialog {
        id: loginDialog
        objectName: "loginDialog"
        property string unitName: ""
        anchors.centerIn: parent
        width: Theme.unitConnectDialogWidth
        height: Theme.unitConnectDialogHeight
        modal: true
        title: systemManager.connectedToUnit ? "Change user" : "Connect to " + unitName
        standardButtons: Dialog.Ok | Dialog.Cancel

        function openFor(name) {
            unitName = name
            open()
        }
        // Never keep a password between openings.
        onAboutToShow: passwordField.text = ""
        onOpened: passwordField.forceActiveFocus()
        onAccepted: {
            var password = passwordField.text
            passwordField.text = ""
            if (systemManager.connectedToUnit)
                systemManager.changeUser("Admin", password)
            else
                systemManager.connectToUnit(unitName, "Admin", password)
        }
        onRejected: passwordField.text = ""

        ColumnLayout {
            anchors.fill: parent
            Label { text: "Admin Password:" }
            TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: systemManager.maxPasswordLength
                onAccepted: loginDialog.accept()
            }
            Item { Layout.fillHeight: true }
        }
    }
}
