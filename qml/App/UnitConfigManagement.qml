import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The "Unit" tab of the Configure page: the unit-wide settings as a grid of buttons that open
// their dialogs. Buttons whose pages are not in the program yet stay disabled.
Item {
    id: page
    objectName: "UnitConfigManagement"

    // The system manager (systemManager).
    property QtObject manager: null
    readonly property bool offline: manager !== null && manager.isConnectedOffline
    readonly property bool hasConfigPermission: manager !== null && manager.currentUserPermissions !== null
                                                && manager.currentUserPermissions.hasPermission(0)
    readonly property QtObject lockDriver: manager ? manager.audioSyncLockDriver : null
    readonly property bool audioLocked: lockDriver !== null && lockDriver.value === true
    readonly property string lockIcon: audioLocked ? "qrc:/Tick_Icon.svg" : "qrc:/Icons/Red_cross.svg"
    // The window's size: the dialogs fit inside it.
    readonly property real windowWidth: Overlay.overlay ? Overlay.overlay.width : Theme.windowWidth
    readonly property real windowHeight: Overlay.overlay ? Overlay.overlay.height : Theme.windowHeight

    function openZonesConfig() { zonesDialog.openDialog() }
    function openOutputPolarity() {
        if (manager)
            polarityGrid.show(manager.createOutputPolaritySelection())
    }

    onHasConfigPermissionChanged: {
        if (!hasConfigPermission && visible)
            inputStereoDialog.close()
    }

    // The buttons in their order, row by row: name, enabled, shown, and what a click does.
    readonly property var buttons: [
        { "name": "inputStereosButton", "text": "Input Stereos", "enabled": true, "shown": true },
        { "name": "zonesConfigButton", "text": "Zones Configuration", "enabled": true, "shown": true },
        { "name": "signalGeneratorsButton", "text": "Signal Generators",
          "enabled": manager !== null && manager.signalGeneratorBackend !== null, "shown": true },
        { "name": "audioSyncButton", "text": "Audio Sync", "enabled": true, "shown": true },
        { "name": "chromaticMeterButton", "text": "Chromatic Meter",
          "enabled": manager !== null && manager.chromaticMeterBackend !== null, "shown": true },
        { "name": "meteringBallisticsButton", "text": "Metering Ballistics",
          "enabled": manager !== null && manager.meteringBallisticsBackend !== null, "shown": true },
        { "name": "networkButton", "text": "Network", "enabled": !offline, "shown": true },
        { "name": "unitTimeButton", "text": "Unit Time", "enabled": !offline, "shown": true },
        { "name": "emailNotificationButton", "text": "Email Notification",
          "enabled": manager !== null && manager.emailNotificationBackend !== null, "shown": true },
        { "name": "templateConfigButton", "text": "Template Config", "enabled": false, "shown": true },
        { "name": "saveConfigButton", "text": "Save Config", "enabled": false, "shown": true },
        { "name": "restoreConfigButton", "text": "Restore Config", "enabled": false, "shown": true },
        { "name": "outputPolarityButton", "text": "Output Polarity", "enabled": true,
          "shown": manager !== null && manager.isDebugApp }
    ]

    function clicked(name) {
        switch (name) {
        case "inputStereosButton": inputStereoDialog.openDialog(); break
        case "zonesConfigButton": zonesDialog.openDialog(); break
        case "signalGeneratorsButton": signalGeneratorDialog.openDialog(); break
        case "audioSyncButton": audioSyncDialog.open(); break
        case "networkButton": networkDialog.openDialog(); break
        case "unitTimeButton": unitTimeDialog.open(); break
        case "outputPolarityButton": openOutputPolarity(); break
        case "chromaticMeterButton": chromaticDialog.open(); break
        case "meteringBallisticsButton": ballisticsDialog.open(); break
        case "emailNotificationButton": emailDialog.open(); break
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: Theme.marginLarge
        spacing: Theme.marginLarge

        Label {
            objectName: "unitConfigHeading"
            text: "Unit Configuration"
            font.pixelSize: Theme.configHeadingFontSize
            color: Theme.textColour
        }

        GridLayout {
            objectName: "unitConfigButtons"
            columns: 2
            columnSpacing: Theme.configButtonSpacing
            rowSpacing: Theme.configButtonSpacing

            Repeater {
                model: page.buttons
                delegate: OrvelButton {
                    objectName: modelData.name
                    text: modelData.text
                    enabled: modelData.enabled
                    visible: modelData.shown
                    Layout.preferredWidth: Theme.configButtonWidth
                    Layout.preferredHeight: Theme.configButtonHeight
                    onClicked: page.clicked(modelData.name)

                    Image {
                        objectName: modelData.name === "audioSyncButton" ? "audioSyncButtonIcon" : ""
                        visible: modelData.name === "audioSyncButton"
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.spacingMedium
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.audioSyncIconSize
                        height: Theme.audioSyncIconSize
                        sourceSize: Qt.size(Theme.audioSyncIconSize, Theme.audioSyncIconSize)
                        source: visible ? page.lockIcon : ""
                    }
                }
            }
        }
    }

    InputStereoPairsDialog {
        id: inputStereoDialog
        manager: page.manager
        anchors.centerIn: Overlay.overlay
    }

    ZonesConfigurationDialog {
        id: zonesDialog
        manager: page.manager
        anchors.centerIn: Overlay.overlay
    }

    AudioSyncDialog {
        id: audioSyncDialog
        manager: page.manager
        lockIcon: page.lockIcon
        anchors.centerIn: Overlay.overlay
    }

    SignalGeneratorDialog {
        id: signalGeneratorDialog
        manager: page.manager
        anchors.centerIn: Overlay.overlay
        width: Theme.signalGeneratorDialogWidth
        height: Theme.signalGeneratorDialogHeight
    }

    NetworkSettingsDialog {
        id: networkDialog
        manager: page.manager
        anchors.centerIn: Overlay.overlay
    }

    Dialog {
        id: unitTimeDialog
        objectName: "unitTimeDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Theme.unitTimeDialogWidth
        height: Theme.unitTimeDialogHeight
        contentItem: Loader {
            // Made only while open, so the unit's clock is read live only then.
            active: unitTimeDialog.visible
            sourceComponent: UnitTimePage {
                manager: page.manager
                backend: page.manager ? page.manager.dateTimeManager : null
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "unitTimeCloseButton"
                text: "Close"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: chromaticDialog
        objectName: "chromaticMeterDialog"
        title: "Chromatic Meter"
        modal: true
        anchors.centerIn: Overlay.overlay
        // Its own size, within the window; the page scrolls inside when the window is smaller.
        width: Math.min(Theme.chromaticMeterDialogWidth, page.windowWidth - 2 * Theme.marginLarge)
        height: Math.min(Theme.chromaticMeterDialogHeight, page.windowHeight - 2 * Theme.marginLarge)
        contentItem: Loader {
            // Made only while open: the status colour is followed only then.
            active: chromaticDialog.visible
            sourceComponent: ChromaticMeterConfig { manager: page.manager }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "chromaticMeterCloseButton"
                text: "Close"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: ballisticsDialog
        objectName: "meteringBallisticsDialog"
        title: "Metering Ballistics"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(implicitWidth, page.windowWidth - 2 * Theme.marginLarge)
        height: Math.min(implicitHeight, page.windowHeight - 2 * Theme.marginLarge)
        contentItem: Loader {
            active: ballisticsDialog.visible
            sourceComponent: MeteringConfig { manager: page.manager }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "meteringBallisticsCloseButton"
                text: "Close"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    EmailNotificationConfig {
        id: emailDialog
        backend: page.manager ? page.manager.emailNotificationBackend : null
        offline: page.offline
        anchors.centerIn: Overlay.overlay
        // The connection ends: the page of its backend goes with it.
        onBackendChanged: if (backend === null) close()
    }

    GridSelectionTabs {
        id: polarityGrid
        objectName: "outputPolarityGrid"
        anchors.centerIn: Overlay.overlay
    }
}
