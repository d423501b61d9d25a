import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import Orvel 1.0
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
        { "name": "templateConfigButton", "text": "Template Config", "enabled": true, "shown": true },
        { "name": "saveConfigButton", "text": "Save Config", "enabled": true, "shown": true },
        { "name": "restoreConfigButton", "text": "Restore Config", "enabled": true, "shown": true },
        { "name": "outputPolarityButton", "text": "Output Polarity", "enabled": true,
          "shown": manager !== null && manager.isDebugApp }
    ]

    // The configuration file dialogs exist only while they are open (null otherwise): a closed
    // file dialog would go on watching the folder it browsed, and its parents, for good.
    readonly property QtObject saveConfigDialog: saveConfigLoader.item
    readonly property QtObject restoreConfigDialog: restoreConfigLoader.item
    property alias saveOptionsDialog: saveOptionsDialog
    property alias restoreOptionsDialog: restoreOptionsDialog
    property alias templateConfigDialog: templateConfigDialog

    // Opens a file dialog of loader in the folder of the last configuration, read as it opens.
    function openFileDialog(loader) {
        if (!manager)
            return
        manager.isBusy = true
        loader.active = true
        loader.item.folder = "file://" + manager.configDirectory()
        loader.item.open()
    }
    function saveConfig() { openFileDialog(saveConfigLoader) }
    function restoreConfig() { openFileDialog(restoreConfigLoader) }

    Connections {
        target: page.manager
        function onShowRestoreConfigOptions() { restoreOptionsDialog.openDialog() }
    }

    function clicked(name) {
        switch (name) {
        case "templateConfigButton": templateConfigDialog.openDialog(); break
        case "saveConfigButton": saveConfig(); break
        case "restoreConfigButton": restoreConfig(); break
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
    }

    NetworkSettingsDialog {
        id: networkDialog
        manager: page.manager
        anchors.centerIn: Overlay.overlay
    }

    OrvelDialog {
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

    OrvelDialog {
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

    OrvelDialog {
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

    FileDialogLoader {
        id: saveConfigLoader
        sourceComponent: Platform.FileDialog {
            objectName: "saveConfigDialog"
            title: "Select name for config save"
            fileMode: Platform.FileDialog.SaveFile
            nameFilters: ["Configuration files (*.cfg)"]
            onAccepted: {
                if (!page.manager)
                    return
                if (page.manager.availableWriteConfigOptions() !== 0)
                    saveOptionsDialog.openFor(file)
                else
                    page.manager.writeConfig(file, 0)
            }
            onRejected: {
                if (page.manager)
                    page.manager.isBusy = false
            }
        }
    }

    FileDialogLoader {
        id: restoreConfigLoader
        sourceComponent: Platform.FileDialog {
            objectName: "restoreConfigDialog"
            title: "Select config file to restore"
            fileMode: Platform.FileDialog.OpenFile
            nameFilters: ["Configuration files (*.cfg)"]
            onAccepted: {
                if (page.manager)
                    page.manager.restoreConfig(file)
            }
            onRejected: {
                if (page.manager)
                    page.manager.isBusy = false
            }
        }
    }

    OrvelDialog {
        id: saveOptionsDialog
        objectName: "saveOptionsDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.NoAutoClose
        standardButtons: Dialog.Ok | Dialog.Cancel
        property url file
        property int available: 0

        function openFor(chosen) {
            file = chosen
            available = page.manager ? page.manager.availableWriteConfigOptions() : 0
            saveAudioBox.checked = false
            saveCustomControllerBox.checked = false
            open()
        }

        contentItem: ColumnLayout {
            spacing: Theme.spacingNormal
            Label {
                text: "Select which optional elements to include:"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            CheckBox {
                id: saveAudioBox
                objectName: "saveAudioBox"
                text: "Unit Audio Files"
                visible: (saveOptionsDialog.available & ConfigOptions.CONFIG_OPTIONS_AUDIO) !== 0
            }
            CheckBox {
                id: saveCustomControllerBox
                objectName: "saveCustomControllerBox"
                text: "Custom Controller settings"
                visible: (saveOptionsDialog.available & ConfigOptions.CONFIG_OPTIONS_CUSTOM_CONTROLLER) !== 0
            }
        }
        onAccepted: {
            if (page.manager)
                page.manager.writeConfig(file, (saveAudioBox.checked ? ConfigOptions.CONFIG_OPTIONS_AUDIO : 0)
                                         | (saveCustomControllerBox.checked
                                            ? ConfigOptions.CONFIG_OPTIONS_CUSTOM_CONTROLLER : 0))
        }
        onRejected: {
            if (page.manager)
                page.manager.isBusy = false
        }
    }

    OrvelDialog {
        id: restoreOptionsDialog
        objectName: "restoreOptionsDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.NoAutoClose
        standardButtons: Dialog.Ok | Dialog.Cancel
        property int found: 0
        readonly property int differentType: ConfigOptions.CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXT
                                             | ConfigOptions.CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXM
                                             | ConfigOptions.CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXL
        property string model: ""

        function openDialog() {
            found = page.manager ? page.manager.configOptions() : 0
            model = page.manager ? page.manager.archivedUnitModelName() : ""
            restoreAudioBox.checked = false
            restoreCustomControllerBox.checked = false
            open()
        }

        contentItem: ColumnLayout {
            spacing: Theme.spacingNormal
            Label {
                objectName: "restoreWarningText"
                visible: (restoreOptionsDialog.found & restoreOptionsDialog.differentType) !== 0
                text: "Warning: this configuration file was saved from an " + restoreOptionsDialog.model
                      + "\nSome features may not be restored"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            Label {
                text: "Select which optional elements to restore:"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            CheckBox {
                id: restoreAudioBox
                objectName: "restoreAudioBox"
                text: "Audio Playback Files"
                visible: (restoreOptionsDialog.found & ConfigOptions.CONFIG_OPTIONS_AUDIO) !== 0
            }
            Label {
                objectName: "restoreAudioNote"
                visible: restoreAudioBox.visible
                text: "Note: restoring audio files means that all audio files currently on the unit will be deleted."
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeSmall
            }
            CheckBox {
                id: restoreCustomControllerBox
                objectName: "restoreCustomControllerBox"
                text: "Custom Controller Settings"
                visible: (restoreOptionsDialog.found & ConfigOptions.CONFIG_OPTIONS_CUSTOM_CONTROLLER) !== 0
            }
        }
        onAccepted: {
            if (page.manager)
                page.manager.continueRestoreConfig(
                            (restoreAudioBox.checked ? ConfigOptions.CONFIG_OPTIONS_AUDIO
                                                       | ConfigOptions.CONFIG_OPTIONS_CLEAR_AUDIO_ON_RESTORE : 0)
                            | (restoreCustomControllerBox.checked
                               ? ConfigOptions.CONFIG_OPTIONS_CUSTOM_CONTROLLER : 0))
        }
        onRejected: {
            if (page.manager)
                page.manager.cancelRestoreConfig()
        }
    }

    OrvelDialog {
        id: templateConfigDialog
        objectName: "templateConfigDialog"
        title: "Restore Template Config"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(Theme.unitTimeDialogWidth, page.windowWidth - 2 * Theme.marginLarge)
        height: Math.min(Theme.configButtonHeight * 8, page.windowHeight - 2 * Theme.marginLarge)

        function openDialog() {
            templateList.currentIndex = -1
            open()
        }

        contentItem: ListView {
            id: templateList
            objectName: "templateConfigList"
            clip: true
            currentIndex: -1
            model: page.manager ? page.manager.templateConfigList : []
            delegate: ItemDelegate {
                objectName: "templateEntry" + index
                width: templateList.width
                text: modelData
                highlighted: ListView.isCurrentItem
                onClicked: templateList.currentIndex = index
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "templateRestoreButton"
                text: "Restore"
                enabled: templateList.currentIndex >= 0
                onClicked: {
                    var index = templateList.currentIndex
                    templateConfigDialog.close()
                    if (page.manager) {
                        page.manager.isBusy = true
                        page.manager.restoreTemplateConfig(index)
                    }
                }
            }
            Button {
                objectName: "templateCancelButton"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    GridSelectionTabs {
        id: polarityGrid
        objectName: "outputPolarityGrid"
        anchors.centerIn: Overlay.overlay
    }
}
