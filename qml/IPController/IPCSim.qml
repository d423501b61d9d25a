import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import Orvel 1.0

// One simulated controller: its strips side by side (keys lit by their LEDs, the LCDs, rotaries or
// a fader), the layer keys and the round view key of the models that have them. Pressing a key or
// turning a rotary acts on the unit as the real controller does.
Item {
    id: sim
    objectName: "ipcSim"

    // The simulator (cIPCSimulatorBackend).
    property QtObject backend: null
    readonly property int unitType: backend ? backend.unitType : -1
    readonly property bool isGPIO: unitType === SystemManagerControllers.IP_GPIO_TYPE
                                   || unitType === SystemManagerControllers.INTERNAL_GPIO_TYPE
    readonly property bool hasUpperKey: unitType === SystemManagerControllers.RQ_C_TYPE
                                        || unitType === SystemManagerControllers.RQ_D_TYPE
                                        || unitType === SystemManagerControllers.RQ_B_TYPE
    readonly property bool hasScreen: unitType === SystemManagerControllers.RQ_C_TYPE
                                      || unitType === SystemManagerControllers.RQ_D_TYPE
                                      || unitType === SystemManagerControllers.RQ_A_TYPE
    readonly property bool hasLowerKey: unitType === SystemManagerControllers.RQ_C_TYPE
                                        || unitType === SystemManagerControllers.RQ_D_TYPE
    readonly property bool hasRotaries: unitType === SystemManagerControllers.RQ_C_TYPE
                                        || unitType === SystemManagerControllers.RQ_A_TYPE
    readonly property bool hasFader: unitType === SystemManagerControllers.RQ_D_TYPE
    readonly property QtObject utility: backend ? backend.utilityStrip : null

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    // A key lit by its LED's colour, held on the unit while pressed.
    component SimKey: Rectangle {
        id: key
        property QtObject switchDriver: null
        property QtObject ledDriver: null
        property bool round: false
        readonly property int led: ledDriver ? ledDriver.value : 0
        implicitWidth: round ? Theme.buttonHeight * 1.5 : Theme.buttonHeight * 2
        implicitHeight: round ? implicitWidth : Theme.buttonHeight * 1.5
        radius: round ? width / 2 : Theme.radiusSmall
        color: sim.backend ? sim.backend.keyColour(led) : "transparent"
        border.color: keyArea.pressed ? Theme.ledColours.white : Theme.panelBorderColour
        border.width: 1
        MouseArea {
            id: keyArea
            anchors.fill: parent
            enabled: key.switchDriver !== null
            onPressed: key.switchDriver.value = true
            onReleased: key.switchDriver.value = false
            onCanceled: key.switchDriver.value = false
        }
    }

    // A rotary on a controller driver; its press can hold a switch (the shift control).
    component SimRotary: Dial {
        id: rotary
        property QtObject driver: null
        property QtObject pressDriver: null
        implicitWidth: Theme.buttonHeight * 2
        implicitHeight: implicitWidth
        enabled: driver !== null
        from: 0
        to: 1
        value: driver ? driver.value : 0
        onMoved: driver.value = value
        onPressedChanged: {
            if (pressDriver)
                pressDriver.value = pressed
        }
    }

    GridLayout {
        id: layout
        anchors.fill: parent
        columns: sim.unitType === SystemManagerControllers.RQ_D_TYPE ? 2 : 1
        columnSpacing: Theme.spacingLarge
        rowSpacing: Theme.spacingLarge

        ColumnLayout {
            spacing: Theme.spacingLarge

            RowLayout {
                spacing: sim.hasFader ? Theme.spacingSmall : Theme.spacingNormal
                Repeater {
                    model: sim.backend ? sim.backend.strips : null
                    delegate: ColumnLayout {
                        id: strip
                        readonly property QtObject backend: qtObject
                        objectName: "ipcSimStrip" + (index + 1)
                        spacing: Theme.spacingSmall

                        // The GPIO models: the number, the input's button, the output's lamp.
                        Label {
                            visible: sim.isGPIO
                            Layout.alignment: Qt.AlignHCenter
                            text: (index + 1).toString()
                            color: Theme.textColour
                            font.pixelSize: Theme.fontSizeNormal
                        }
                        OrvelButton {
                            objectName: "ipcSimGPI" + (index + 1)
                            visible: sim.isGPIO
                            Layout.preferredWidth: Theme.buttonHeight * 2
                            text: "GPI"
                            down: pressed
                            onPressed: strip.backend.upperSwitchDriver.value = true
                            onReleased: strip.backend.upperSwitchDriver.value = false
                            onCanceled: strip.backend.upperSwitchDriver.value = false
                        }
                        ColumnLayout {
                            visible: sim.isGPIO
                            Layout.alignment: Qt.AlignHCenter
                            spacing: Theme.spacingTiny
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: "GPO"
                                color: Theme.textColour
                                font.pixelSize: Theme.fontSizeNormal
                            }
                            Rectangle {
                                objectName: "ipcSimGPO" + (index + 1)
                                Layout.alignment: Qt.AlignHCenter
                                implicitWidth: Theme.stripLedWidth * 2
                                implicitHeight: implicitWidth
                                radius: width / 2
                                border.color: Theme.panelBorderColour
                                border.width: 1
                                color: sim.backend.keyColour(strip.backend.upperLEDDriver
                                                             && strip.backend.upperLEDDriver.value > 0 ? 1 : 0)
                            }
                        }

                        SimKey {
                            objectName: "ipcSimUpperKey" + (index + 1)
                            visible: sim.hasUpperKey
                            Layout.alignment: Qt.AlignHCenter
                            switchDriver: strip.backend.upperSwitchDriver
                            ledDriver: strip.backend.upperLEDDriver
                        }
                        LCDScreen {
                            objectName: "ipcSimScreen" + (index + 1)
                            visible: sim.hasScreen
                            Layout.alignment: Qt.AlignHCenter
                            // Eight screens and the layer keys fit a 1024-pixel screen.
                            Layout.preferredWidth: sim.hasFader ? Math.round(Theme.stripWidth * 0.85) : Theme.stripWidth
                            driver: strip.backend.screenDriver
                        }
                        SimKey {
                            objectName: "ipcSimLowerKey" + (index + 1)
                            visible: sim.hasLowerKey
                            Layout.alignment: Qt.AlignHCenter
                            switchDriver: strip.backend.lowerSwitchDriver
                            ledDriver: strip.backend.lowerLEDDriver
                        }
                        SimRotary {
                            objectName: "ipcSimShiftRotary" + (index + 1)
                            visible: sim.hasRotaries
                            Layout.alignment: Qt.AlignHCenter
                            driver: strip.backend.shiftContinuousControllerDriver
                            pressDriver: strip.backend.shiftControlDriver
                        }
                        SimRotary {
                            objectName: "ipcSimMainRotary" + (index + 1)
                            visible: sim.hasRotaries
                            Layout.alignment: Qt.AlignHCenter
                            driver: strip.backend.mainContinuousControllerDriver
                        }
                        Slider {
                            objectName: "ipcSimFader" + (index + 1)
                            readonly property QtObject driver: strip.backend.mainContinuousControllerDriver
                            visible: sim.hasFader
                            Layout.alignment: Qt.AlignHCenter
                            orientation: Qt.Vertical
                            implicitHeight: Theme.buttonHeight * 6
                            enabled: driver !== null
                            from: 0
                            to: 1
                            value: driver ? driver.value : 0
                            onMoved: driver.value = value
                        }
                    }
                }
            }

            // The RQC's layer keys in a row below the strips, with the view key.
            RowLayout {
                visible: sim.unitType === SystemManagerControllers.RQ_C_TYPE && sim.utility !== null
                spacing: Theme.spacingNormal
                Repeater {
                    model: sim.unitType === SystemManagerControllers.RQ_C_TYPE && sim.utility
                           ? sim.utility.layerSwitchDrivers : null
                    delegate: SimKey {
                        objectName: "ipcSimLayerKey" + (index + 1)
                        switchDriver: qtObject
                        ledDriver: sim.utility ? sim.utility.layerLEDDrivers.get(index) : null
                    }
                }
                SimKey {
                    objectName: "ipcSimViewKey"
                    round: true
                    switchDriver: sim.utility ? sim.utility.viewSwitchDriver : null
                    ledDriver: sim.utility ? sim.utility.viewLEDDriver : null
                }
            }
        }

        // The RQD's layer keys in a column at the side, with the view key.
        ColumnLayout {
            visible: sim.unitType === SystemManagerControllers.RQ_D_TYPE && sim.utility !== null
            Layout.alignment: Qt.AlignTop
            spacing: Theme.spacingNormal
            Repeater {
                model: sim.unitType === SystemManagerControllers.RQ_D_TYPE && sim.utility
                       ? sim.utility.layerSwitchDrivers : null
                delegate: SimKey {
                    objectName: "ipcSimLayerKey" + (index + 1)
                    switchDriver: qtObject
                    ledDriver: sim.utility ? sim.utility.layerLEDDrivers.get(index) : null
                }
            }
            SimKey {
                objectName: "ipcSimViewKey"
                round: true
                switchDriver: sim.utility ? sim.utility.viewSwitchDriver : null
                ledDriver: sim.utility ? sim.utility.viewLEDDriver : null
            }
        }
    }
}
