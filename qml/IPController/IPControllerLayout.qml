import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import Orvel 1.0

// The layout screen of one controller surface: its simulation, auto-dim and brightness, the drawn
// surface in setup mode and, beside it, the settings of the control being configured.
ColumnLayout {
    id: layout
    objectName: "ipControllerLayout"

    // The status hub (front-panel brightness and auto-dim) and the unit manager of the surface shown.
    property QtObject hub: null
    property QtObject unitManager: null
    // The grid-selection popup the settings panel shows its choices in.
    property QtObject gridPopup: null
    // Whether the slots' simulator windows can be opened; the unit's front panel has its own.
    property bool simulationAvailable: false

    readonly property int unitType: unitManager ? unitManager.managerType
                                                : SystemManagerControllers.INTERNAL_GPIO_TYPE
    readonly property bool isFrontPanel: unitType === SystemManagerControllers.FRONT_PANEL_TYPE
    readonly property bool hasAutoDim: isFrontPanel || unitType === SystemManagerControllers.RQ_A_TYPE
                                       || unitType === SystemManagerControllers.RQ_C_TYPE
                                       || unitType === SystemManagerControllers.RQ_D_TYPE
    readonly property bool autoDimOn: isFrontPanel ? (hub !== null && hub.frontPanelAutoDim !== null
                                                      && hub.frontPanelAutoDim.value)
                                                   : (unitManager !== null && unitManager.assignedUnitAutoDim)
    // The front panel's levels: each undimmed driver with its dimmed one.
    readonly property var frontPanelLevels: hub ? [
        { "name": "Screen", "driver": hub.frontPanelScreenBrightness, "dimmed": hub.frontPanelDimmedScreenBrightness },
        { "name": "LED", "driver": hub.frontPanelLEDBrightness, "dimmed": hub.frontPanelDimmedLEDBrightness },
        { "name": "Key", "driver": hub.frontPanelKeyBrightness, "dimmed": hub.frontPanelDimmedKeyBrightness }
    ] : []
    // A dimmed level above its undimmed one, told apart only where their texts differ too.
    readonly property bool dimmedAboveUndimmed: {
        for (var i = 0; i < frontPanelLevels.length; ++i) {
            var level = frontPanelLevels[i]
            if (level.driver && level.dimmed && level.dimmed.networkValue > level.driver.networkValue && level.dimmed.text !== level.driver.text)
                return true
        }
        return false
    }

    // The screen asks for the simulator window of the surface.
    signal simulationRequested()

    // Another slot was chosen: the control being configured is let go.
    function hideSettingsPopup() {
        setupArea.clearSelection()
        if (unitManager)
            unitManager.disableControlBeingConfigured()
    }

    spacing: Theme.spacingNormal

    RowLayout {
        spacing: Theme.spacingLarge
        Label {
            objectName: "ipcLayoutTitle"
            text: "Setup"
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeTitle
        }
        OrvelButton {
            objectName: "ipcOpenSimulation"
            text: "Open simulation"
            visible: layout.unitType !== SystemManagerControllers.LEVEL_SENSING_TYPE
            enabled: layout.isFrontPanel || layout.simulationAvailable
            onClicked: layout.simulationRequested()
        }
        CheckBox {
            objectName: "ipcAutoDim"
            text: "Auto Dim"
            visible: layout.hasAutoDim
            enabled: !layout.isFrontPanel || (layout.unitManager !== null && layout.unitManager.hasFrontPanel)
            checked: layout.autoDimOn
            palette.windowText: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            onToggled: {
                if (layout.isFrontPanel)
                    layout.hub.frontPanelAutoDim.value = checked
                else
                    layout.unitManager.assignedUnitAutoDim = checked
            }
        }
        Label {
            visible: brightnessEditor.visible
            text: "Brightness"
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
        }
        DynamicsValue {
            id: brightnessEditor
            objectName: "ipcBrightness"
            visible: !layout.isFrontPanel && driver !== null
            kind: "count"
            driver: layout.unitManager ? layout.unitManager.brightnessDriver : null
        }
    }

    // The front panel: its three levels and, with auto-dim, the dimmed ones.
    RowLayout {
        objectName: "frontPanelSettings"
        visible: layout.isFrontPanel
        enabled: layout.unitManager !== null && layout.unitManager.hasFrontPanel
        spacing: Theme.spacingLarge
        Repeater {
            model: layout.isFrontPanel ? layout.frontPanelLevels : []
            delegate: ColumnLayout {
                spacing: Theme.spacingSmall
                Label {
                    text: modelData.name + "\nBrightness"
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                }
                DynamicsValue {
                    objectName: "frontPanel" + modelData.name + "Brightness"
                    kind: "count"
                    driver: modelData.driver
                }
                Label {
                    visible: layout.autoDimOn
                    text: modelData.name + "\nDimmed"
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                }
                DynamicsValue {
                    objectName: "frontPanelDimmed" + modelData.name + "Brightness"
                    visible: layout.autoDimOn
                    kind: "count"
                    driver: modelData.dimmed
                }
            }
        }
    }
    Label {
        objectName: "frontPanelDimmedWarning"
        visible: layout.isFrontPanel && layout.autoDimOn && layout.dimmedAboveUndimmed
        text: "Warning: dimmed brightness setting higher than undimmed setting..."
        color: Theme.ledColours.yellow
        font.pixelSize: Theme.fontSizeNormal
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: Theme.spacingLarge
        // The tallest surfaces scroll within the screen.
        Flickable {
            id: setupView
            objectName: "ipcSetupAreaView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Keys keep their width: a surface wider than the screen scrolls across too.
            contentWidth: Math.max(width, setupArea.implicitWidth)
            // A narrower surface shown after a wider one starts at its left edge, not beyond it.
            onContentWidthChanged: contentX = Math.max(0, Math.min(contentX, contentWidth - width))
            contentHeight: setupArea.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}
            // Shown whenever the surface is wider, so that the strips beyond the edge are found.
            ScrollBar.horizontal: ScrollBar {
                policy: setupView.contentWidth > setupView.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            IPControllerSetupArea {
                id: setupArea
                width: setupView.width
                height: implicitHeight
                setupMode: true
                unitManager: layout.unitManager
            }
        }
        // The settings of the control being configured.
        IPCSettings {
            id: settingsPanel
            Layout.fillHeight: true
            Layout.preferredWidth: Theme.wideFieldWidth * 2
            ipcUnitManager: layout.unitManager
            ipcUnitType: layout.unitType
            gridPopup: layout.gridPopup
            controlDescription: setupArea.selectedDescription
        }
    }
}
