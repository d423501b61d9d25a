import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0
import Orvel 1.0

// The surface of the selected controller, drawn from its unit manager: keys, screens, rotaries or
// faders, layer and view keys, or the numbered GPIO input and output rows, each control showing
// what it does on the layer being configured. The texts come from the manager's item displays.
// In setup mode a click on a key, an LED position or a rotary selects it for configuration and
// highlights it; another model clears the selection.
Item {
    id: area
    objectName: "ipControllerSetupArea"

    // The unit manager of the selected slot or of the unit's own surface.
    property QtObject unitManager: null
    readonly property int model: unitManager ? unitManager.managerType : -1
    readonly property int strips: unitManager ? unitManager.numberOfVisibleStrips : 0
    readonly property bool isRQC: model === SystemManagerControllers.RQ_C_TYPE
    readonly property bool isRQD: model === SystemManagerControllers.RQ_D_TYPE
    readonly property bool isRQA: model === SystemManagerControllers.RQ_A_TYPE
    readonly property bool isGPIO: model === SystemManagerControllers.IP_GPIO_TYPE
                                   || model === SystemManagerControllers.INTERNAL_GPIO_TYPE
    readonly property bool isKeyRow: model === SystemManagerControllers.RQ_B_TYPE
                                     || model === SystemManagerControllers.LEVEL_SENSING_TYPE
                                     || model === SystemManagerControllers.FRONT_PANEL_TYPE
    // Every control a strip button wide: narrower, a description would break inside its words.
    // A surface wider than the area scrolls; numbered rows go on in further lines instead, as many
    // keys in each as the area holds beside the row's label.
    readonly property int controlWidth: Theme.stripButtonWidth
    readonly property int rowLabelWidth: Theme.stripLabelHeight
    readonly property int keyColumns: Math.max(1, Math.min(strips, Math.floor((width - rowLabelWidth)
                                                                              / (controlWidth + Theme.spacingSmall))))
    readonly property int keyLines: strips > 0 ? Math.ceil(strips / keyColumns) : 0
    // Every key as tall as the longest description on the surface, so that rows stay in line.
    readonly property int keyHeight: Math.max(Theme.stripButtonHeight + Theme.stripLabelHeight,
                                              Math.ceil(tallestDescription(surface)))
    function tallestDescription(item) {
        var tallest = 0
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (!child.visible)
                continue
            if (child.descriptionHeight !== undefined)
                tallest = Math.max(tallest, child.descriptionHeight)
            else
                tallest = Math.max(tallest, tallestDescription(child))
        }
        return tallest
    }
    // What the selected control does, as the control reads, for the settings panel.
    readonly property string selectedDescription: {
        if (selectedStrip < 0)
            return ""
        var display = selectedRotary ? rotary(selectedStrip, selectedPosition) : key(selectedStrip, selectedPosition)
        if (!display)
            return ""
        return isGPIO && !selectedRotary && selectedPosition === 1 ? display.altText : display.text
    }

    property bool setupMode: false
    // The control selected: its strip and position, and whether it is a rotary (or fader); -1 when none.
    property int selectedStrip: -1
    property int selectedPosition: -1
    property bool selectedRotary: false
    property int selectedLayer: -1
    // The manager a control was selected on, let go of when another manager is shown.
    property QtObject configuredManager: null

    function isSelected(rotaryControl, strip, position) {
        return selectedStrip === strip && selectedPosition === position && selectedRotary === rotaryControl
    }
    function clearSelection() {
        selectedStrip = -1
        selectedPosition = -1
        selectedRotary = false
    }
    function selectKey(strip, position) {
        if (!setupMode || !unitManager)
            return
        selectedRotary = false
        selectedStrip = strip
        selectedPosition = position
        configuredManager = unitManager
        selectedLayer = unitManager.layerBeingConfigured
        unitManager.setSoftControlBeingConfigured(strip, position)
    }
    function selectRotary(strip, position) {
        if (!setupMode || !unitManager)
            return
        selectedRotary = true
        selectedStrip = strip
        selectedPosition = position
        configuredManager = unitManager
        selectedLayer = unitManager.layerBeingConfigured
        unitManager.setContinuousControlBeingConfigured(strip, position)
    }
    onUnitManagerChanged: {
        if (configuredManager && configuredManager !== unitManager) {
            configuredManager.disableControlBeingConfigured()
            configuredManager = null
            clearSelection()
        }
    }
    // Another layer is chosen with the control let go: the highlight goes with it.
    Connections {
        target: area.setupMode ? area.unitManager : null
        function onLayerBeingConfiguredChanged() {
            if (area.unitManager.layerBeingConfigured !== area.selectedLayer)
                area.clearSelection()
        }
    }
    // The same place is another control on another model: nothing stays selected.
    onModelChanged: {
        clearSelection()
        if (setupMode && unitManager) {
            unitManager.setSoftControlBeingConfigured(-1, -1)
            unitManager.setContinuousControlBeingConfigured(-1, -1)
        }
    }

    // The displays follow the model too: the same place is another control on another model.
    function key(strip, position) {
        return unitManager && model >= 0 ? unitManager.getSwitchItemDisplay(strip, position) : null
    }
    function rotary(strip, position) {
        return unitManager && model >= 0 ? unitManager.getCCItemDisplay(strip, position) : null
    }

    implicitWidth: surface.implicitWidth
    implicitHeight: surface.implicitHeight

    component ControlText: Text {
        anchors.fill: parent
        anchors.margins: 2
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeTiny
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Lines break between words only: a word cut in two reads as two others.
        wrapMode: Text.WordWrap
    }

    // A control's area: a click selects it in setup mode; a hover shows its whole description.
    component ControlArea: MouseArea {
        property string description: ""
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: area.setupMode ? Qt.LeftButton : Qt.NoButton
        ToolTip.visible: containsMouse && description !== ""
        ToolTip.text: description
        ToolTip.delay: Theme.toolTipDelay
        // The page's one hint waits on its delay for the area under the pointer; an area another
        // model or slot takes away meanwhile takes its hint with it, or it would open in no window.
        Component.onDestruction: ToolTip.hide()
    }

    component Key: Rectangle {
        id: keyItem
        property QtObject display: null
        property bool showAltText: false
        property bool round: false
        property int strip: 0
        property int position: 0
        readonly property bool selected: area.isSelected(false, strip, position)
        // The height the key's description needs (the round view key keeps its shape).
        readonly property real descriptionHeight: round ? 0 : keyText.contentHeight + 2 * keyText.anchors.margins
        width: area.controlWidth
        height: round ? width : area.keyHeight
        radius: round ? width / 2 : Theme.radiusSmall
        color: selected ? Theme.panelHighlightColour : Theme.panelColour
        border.color: Theme.panelBorderColour
        ControlText {
            id: keyText
            objectName: "ipcDescription"
            text: keyItem.display ? (keyItem.showAltText ? keyItem.display.altText : keyItem.display.text) : ""
        }
        ControlArea {
            description: keyText.text
            onClicked: area.selectKey(keyItem.strip, keyItem.position)
        }
    }

    component Rotary: Item {
        id: rotaryItem
        property QtObject display: null
        property int strip: 0
        property int position: 0
        readonly property bool selected: area.isSelected(true, strip, position)
        width: rotaryColumn.width
        height: rotaryColumn.height
        Column {
            id: rotaryColumn
            spacing: 1
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: area.controlWidth * 0.6
                height: width
                radius: width / 2
                color: rotaryItem.selected ? Theme.panelHighlightColour : Theme.panelBackgroundColour
                border.color: Theme.panelBorderColour
            }
            Item {
                width: area.controlWidth
                height: Math.max(Theme.stripLabelHeight * 2, rotaryText.contentHeight + 2 * rotaryText.anchors.margins)
                ControlText {
                    id: rotaryText
                    objectName: "ipcDescription"
                    text: rotaryItem.display ? rotaryItem.display.text : ""
                }
            }
        }
        ControlArea {
            description: rotaryText.text
            onClicked: area.selectRotary(rotaryItem.strip, rotaryItem.position)
        }
    }

    component Screen: Rectangle {
        width: area.controlWidth
        height: Theme.stripButtonHeight
        color: Theme.backgroundColour
        border.color: Theme.panelBorderColour
    }

    component Number: Text {
        property int strip: 0
        width: area.controlWidth
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeSmall
        text: strip + 1
    }

    component RowLabel: Text {
        width: area.rowLabelWidth
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeSmall
    }

    Column {
        id: surface
        spacing: Theme.spacingSmall

        // RQC and RQD: the strips, with the RQD's layer keys and view key beside them.
        Row {
            visible: area.isRQC || area.isRQD
            spacing: Theme.spacingSmall
            Repeater {
                model: area.isRQC || area.isRQD ? area.strips : 0
                Column {
                    spacing: Theme.spacingSmall
                    Key { objectName: "ipcKey_" + index + "_0"; strip: index; position: 0; display: area.key(index, 0) }
                    Screen { objectName: "ipcScreen_" + index }
                    Key { objectName: "ipcKey_" + index + "_1"; strip: index; position: 1; display: area.key(index, 1) }
                    Rotary {
                        visible: area.isRQC
                        objectName: area.isRQC ? "ipcRotary_" + index + "_0" : ""
                        strip: index
                        position: 0
                        display: area.isRQC ? area.rotary(index, 0) : null
                    }
                    Rotary {
                        visible: area.isRQC
                        objectName: area.isRQC ? "ipcRotary_" + index + "_1" : ""
                        strip: index
                        position: 1
                        display: area.isRQC ? area.rotary(index, 1) : null
                    }
                    Rectangle {
                        visible: area.isRQD
                        objectName: area.isRQD ? "ipcFader_" + index : ""
                        width: area.controlWidth
                        height: area.keyHeight * 2
                        radius: Theme.radiusSmall
                        color: area.isSelected(true, index, 2) ? Theme.panelHighlightColour
                                                               : Theme.panelBackgroundColour
                        border.color: Theme.panelBorderColour
                        ControlText {
                            id: faderText
                            objectName: "ipcDescription"
                            readonly property QtObject display: area.isRQD ? area.rotary(index, 2) : null
                            text: display ? display.text : ""
                        }
                        ControlArea {
                            description: faderText.text
                            onClicked: area.selectRotary(index, 2)
                        }
                    }
                }
            }
            Column {
                visible: area.isRQD
                spacing: Theme.spacingSmall
                Repeater {
                    model: area.isRQD ? 6 : 0
                    Key { objectName: "ipcLayerKey_" + index; strip: index; position: 2; display: area.key(index, 2) }
                }
                Key { objectName: area.isRQD ? "ipcViewKey" : ""; round: true; visible: area.isRQD; position: 3
                      display: area.isRQD ? area.key(0, 3) : null }
            }
        }

        // RQC: six layer keys below the strips and the round view key.
        Row {
            visible: area.isRQC
            spacing: Theme.spacingSmall
            Repeater {
                model: area.isRQC ? 6 : 0
                Key { objectName: "ipcLayerKey_" + index; strip: index; position: 2; display: area.key(index, 2) }
            }
            Key { objectName: area.isRQC ? "ipcViewKey" : ""; round: true; visible: area.isRQC; position: 3
                  display: area.isRQC ? area.key(0, 3) : null }
        }

        // RQA: its two rotaries only.
        Row {
            visible: area.isRQA
            spacing: Theme.spacingSmall
            Repeater {
                model: area.isRQA ? 2 : 0
                Rotary { objectName: "ipcRotary_0_" + index; position: index; display: area.rotary(0, index) }
            }
        }

        // The numbered strips of the GPIO models and the unit's own surfaces, line after line.
        Repeater {
            model: area.isGPIO || area.isKeyRow ? area.keyLines : 0
            Column {
                id: keyLine
                readonly property int first: index * area.keyColumns
                readonly property int count: Math.max(0, Math.min(area.keyColumns, area.strips - first))
                spacing: Theme.spacingSmall
                Row {
                    spacing: Theme.spacingSmall
                    Item { width: area.rowLabelWidth; height: 1 }
                    Repeater {
                        model: keyLine.count
                        Number { strip: keyLine.first + index }
                    }
                }
                Row {
                    objectName: keyLine.first === 0 ? "ipcGPIRow" : ""
                    spacing: Theme.spacingSmall
                    RowLabel { text: area.isGPIO ? "G\nP\nI" : "" }
                    Repeater {
                        model: keyLine.count
                        Key {
                            objectName: "ipcKey_" + strip + "_0"
                            strip: keyLine.first + index
                            position: 0
                            display: area.key(strip, 0)
                        }
                    }
                }
                Row {
                    objectName: keyLine.first === 0 ? "ipcGPORow" : ""
                    visible: area.isGPIO
                    spacing: Theme.spacingSmall
                    RowLabel { text: "G\nP\nO" }
                    Repeater {
                        model: area.isGPIO ? keyLine.count : 0
                        Key {
                            objectName: "ipcKey_" + strip + "_1"
                            strip: keyLine.first + index
                            position: 1
                            showAltText: true
                            display: area.key(strip, 1)
                        }
                    }
                }
            }
        }
    }
}
