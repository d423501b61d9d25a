import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import Orvel 1.0

// The settings column of the controller layouts screen: what the selected key (press, release),
// LED or rotary of the surface shown does. Every value comes from the unit manager's setting
// backends and every change goes back through them; the panel keeps nothing but its controls.
Item {
    id: panel
    objectName: "ipcSettings"

    // The unit manager of the surface shown (cIPCUnitManager), its controller type and the page's
    // grid-selection popup.
    property QtObject ipcUnitManager: null
    property int ipcUnitType: SystemManagerControllers.INTERNAL_GPIO_TYPE
    property var gridPopup: null
    // What the selected control does, whole, as the surface writes it on the control.
    property string controlDescription: ""

    readonly property QtObject press: ipcUnitManager ? ipcUnitManager.softControlSettingBeingConfiguredPress : null
    readonly property QtObject release: ipcUnitManager ? ipcUnitManager.softControlSettingBeingConfiguredRelease : null
    readonly property QtObject led: ipcUnitManager ? ipcUnitManager.softControlSettingBeingConfiguredLED : null
    readonly property QtObject rotary: ipcUnitManager ? ipcUnitManager.continuousControlSettingBeingConfigured : null
    readonly property bool levelSensing: ipcUnitType === SystemManagerControllers.LEVEL_SENSING_TYPE
    readonly property bool gpioSurface: ipcUnitType === SystemManagerControllers.INTERNAL_GPIO_TYPE
                                        || ipcUnitType === SystemManagerControllers.IP_GPIO_TYPE
    readonly property bool copyOffered: !levelSensing && ipcUnitType !== SystemManagerControllers.INTERNAL_GPIO_TYPE
                                        && ipcUnitType !== SystemManagerControllers.FRONT_PANEL_TYPE
    // The selected mode tab: 0 press, 1 release, 2 LED.
    property int modeIndex: 0
    readonly property QtObject soft: modeIndex === 0 ? press : modeIndex === 1 ? release : led
    readonly property bool softActive: soft !== null && soft.active
    readonly property bool rotaryActive: rotary !== null && rotary.active
    readonly property bool pressOnly: press !== null && press.showOnlyPress
    readonly property bool releaseOffered: !pressOnly
    readonly property bool ledOffered: led !== null && !pressOnly && !levelSensing
    // The meter positions offered for level sensing and the meter values they write.
    readonly property var meterNames: ["I/P Post Preamp", "I/P Post PEQ", "I/P Post Delay", "Zone Post PEQ",
                                       "Zone Post Fader", "Zone Post Limiter"]
    readonly property var meterValues: [1, 2, 4, 11, 14, 18]

    function openGrid(model) {
        if (!gridPopup || !model)
            return
        if (typeof gridPopup.openSelection === "function")
            gridPopup.openSelection(model)
        else
            gridPopup.show(model)
    }
    function meterIndex(value) { return Math.max(0, meterValues.indexOf(value)) }
    function functionLabels(backend) {
        var labels = []
        if (!backend)
            return labels
        var codes = backend.availableFunctions
        for (var i = 0; i < codes.length; ++i)
            labels.push(backend.functionLabelForFunctionType(codes[i]))
        return labels
    }
    function functionPosition(backend) {
        return backend ? Math.max(0, backend.availableFunctions.indexOf(backend.functionIndex)) : 0
    }
    function roomText(index) { return "Room " + (index + 1) }

    function followLED() {
        if ((led === null || levelSensing) && modeIndex === 2)
            modeIndex = 0
        else if (led !== null && press === null)
            modeIndex = 2
    }
    function followPress() {
        if (press === null && led !== null && modeIndex === 0)
            modeIndex = 2
        if (press !== null && press.showOnlyPress)
            modeIndex = 0
    }
    onLedChanged: followLED()
    onPressChanged: followPress()
    Component.onCompleted: { followPress(); followLED() }
    Connections {
        target: panel.press
        ignoreUnknownSignals: true
        function onFunctionIndexChanged() { if (panel.press.showOnlyPress) panel.modeIndex = 0 }
    }

    // A label and a button showing a value; the button opens a popup.
    component PickRow: RowLayout {
        Layout.fillWidth: true
        property alias label: caption.text
        property alias value: pick.text
        property string name: ""
        signal picked()
        spacing: Theme.spacingSmall
        Label {
            id: caption
            Layout.preferredWidth: Theme.buttonWidth
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
        }
        Button {
            id: pick
            objectName: parent.name
            Layout.fillWidth: true
            font.pixelSize: Theme.fontSizeNormal
            onClicked: parent.picked()
        }
    }
    // A label and a gain editor on a driver.
    component GainRow: RowLayout {
        Layout.fillWidth: true
        property alias label: gainCaption.text
        property alias driver: gainBox.driver
        property string name: ""
        signal edited()
        spacing: Theme.spacingSmall
        Label {
            id: gainCaption
            Layout.preferredWidth: Theme.buttonWidth
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
        }
        DynamicsValue {
            id: gainBox
            objectName: parent.name
            Layout.fillWidth: true
            onValueModified: parent.edited()
        }
    }
    component Caption: Label {
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeNormal
        Layout.preferredWidth: Theme.buttonWidth
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panelBackgroundColour
        border.color: Theme.panelBorderColour
    }

    Item {
        id: columns
        anchors.fill: parent
        anchors.margins: Theme.marginSmall

    ScrollView {
        id: scroller
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: columns.width
        clip: true
        contentWidth: availableWidth

    ColumnLayout {
        id: column
        width: scroller.availableWidth
        spacing: Theme.spacingSmall

        RowLayout {
            visible: panel.ipcUnitManager !== null && panel.ipcUnitManager.totalLayers > 1
            Caption { text: "Layer: " }
            ComboBox {
                id: layerBox
                objectName: "ipcLayerSelector"
                Layout.fillWidth: true
                model: panel.ipcUnitManager ? panel.ipcUnitManager.totalLayers : 0
                displayText: (currentIndex + 1).toString()
                delegate: ItemDelegate { width: layerBox.width; text: (index + 1).toString() }
                currentIndex: panel.ipcUnitManager ? panel.ipcUnitManager.layerBeingConfigured : 0
                onActivated: {
                    panel.ipcUnitManager.disableControlBeingConfigured()
                    panel.ipcUnitManager.setLayerToConfigure(index)
                }
            }
        }

        Text {
            objectName: "ipcControlDescription"
            Layout.fillWidth: true
            visible: text !== ""
            text: panel.controlDescription
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            wrapMode: Text.WordWrap
        }

        // In a holder: a tab bar in a layout loses its width.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: modeTabs.implicitHeight
            visible: panel.press !== null && panel.press.active

            // Fixed tabs (a rebuilt model would reset the current tab); a tab not offered takes
            // no room.
            TabBar {
                id: modeTabs
                objectName: "ipcModeTabs"
                width: parent.width
                background: Item { }
                currentIndex: panel.modeIndex
                onCurrentIndexChanged: panel.modeIndex = currentIndex
                Repeater {
                    model: 3
                    TabButton {
                        id: modeTab
                        readonly property var texts: panel.levelSensing ? ["On", "Off", "LED"] : ["Press", "Release", "LED"]
                        readonly property bool offered: index === 0 || (index === 1 ? panel.releaseOffered
                                                                                        : panel.ledOffered)
                        objectName: "tab_" + text
                        text: texts[index]
                        visible: offered
                        width: offered ? modeTabs.width / ((panel.releaseOffered ? 1 : 0) + (panel.ledOffered ? 1 : 0) + 1) : 0
                        font.pixelSize: Theme.fontSizeTab
                        implicitHeight: Theme.buttonHeight
                        contentItem: Text {
                            text: modeTab.text
                            font: modeTab.font
                            color: Theme.textColour
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        background: Image {
                            sourceSize: Qt.size(Math.max(1, modeTab.width), Math.max(1, modeTab.height))
                            source: "image://graphicsfactory/TAB_" + (modeTab.checked ? "ACTIVE" : "INACTIVE") + "_TOP_EDGE"
                        }
                    }
                }
            }
        }

        // ---- The key, release or LED being configured ----
        ColumnLayout {
            id: softRows
            objectName: "ipcSoftRows"
            Layout.fillWidth: true
            visible: panel.softActive
            spacing: Theme.spacingSmall
            readonly property QtObject b: panel.softActive ? panel.soft : null

            RowLayout {
                Caption { text: "Function: " }
                ComboBox {
                    objectName: "ipcFunction"
                    Layout.fillWidth: true
                    model: panel.functionLabels(softRows.b)
                    currentIndex: panel.functionPosition(softRows.b)
                    onActivated: {
                        var b = softRows.b
                        b.functionIndex = b.availableFunctions[index]
                        if (b === panel.press && panel.led && panel.led.usesInvertMute)
                            b.invertMute = panel.led.invertMute
                    }
                }
            }
            RowLayout {
                visible: softRows.b !== null && softRows.b.usesMIDI
                Caption { text: "String: " }
                Label {
                    objectName: "ipcString"
                    Layout.fillWidth: true
                    wrapMode: Text.WrapAnywhere
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: softRows.b ? systemManager.convertMIDIOrCustomIPToQString(softRows.b.midi, 16) : ""
                }
            }
            OrvelButton {
                objectName: "ipcChangeString"
                visible: softRows.b !== null && (softRows.b.usesMIDI || softRows.b.usesIPSetup)
                text: "Change Control String"
                onClicked: stringDialog.openFor(softRows.b)
            }
            RowLayout {
                visible: softRows.b !== null && softRows.b.usesLevelSensing
                Caption { text: "Position: " }
                ComboBox {
                    objectName: "ipcMeterPosition"
                    Layout.fillWidth: true
                    model: panel.meterNames
                    currentIndex: softRows.b ? panel.meterIndex(softRows.b.levelSensingMeter) : 0
                    onActivated: softRows.b.levelSensingMeter = panel.meterValues[index]
                }
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesInputChannel
                label: "Input: "; name: "ipcInput"
                value: softRows.b ? softRows.b.channelLabel(0, softRows.b.inputChannel) : ""
                onPicked: panel.openGrid(softRows.b.createInputChannelGridSelection(false))
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesZoneChannel
                label: "Zone: "; name: "ipcZone"
                value: softRows.b ? softRows.b.channelLabel(1, softRows.b.zoneChannel) : ""
                onPicked: panel.openGrid(softRows.b.createZoneChannelGridSelection(1))
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesZoneFromChannel
                label: "Zone From: "; name: "ipcZoneFrom"
                value: softRows.b ? softRows.b.channelLabel(1, softRows.b.zoneFromChannel) : ""
                onPicked: panel.openGrid(softRows.b.createZoneFromChannelGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesZoneToChannel
                label: "Zone To: "; name: "ipcZoneTo"
                value: softRows.b ? softRows.b.channelLabel(1, softRows.b.zoneToChannel) : ""
                onPicked: panel.openGrid(softRows.b.createZoneToChannelGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesGroupChannel
                label: "Control Group: "; name: "ipcGroup"
                value: softRows.b ? softRows.b.channelLabel(2, softRows.b.groupChannel) : ""
                onPicked: panel.openGrid(softRows.b.createGroupChannelGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesRoomIndex
                label: "Room: "; name: "ipcRoom"
                value: softRows.b ? panel.roomText(softRows.b.roomIndex) : ""
                onPicked: panel.openGrid(softRows.b.createRoomGridSelection())
            }
            PickRow {
                id: sourceRow
                visible: softRows.b !== null && softRows.b.usesSourceNumber
                label: "Source: "; name: "ipcSource"
                // Read again when the source, the zone or the room changes (the name depends on all three).
                value: softRows.b ? softRows.b.sourceLabel(softRows.b.sourceNumber + 0 * softRows.b.zoneChannel
                                                           + 0 * softRows.b.roomIndex) : ""
                onPicked: {
                    var b = softRows.b
                    if (b.zoneOrRoomHasValidSources()) {
                        sourceWarning.text = ""
                        panel.openGrid(b.createSourceGridSelection())
                    } else {
                        sourceWarning.warn(b.usesRoomIndex ? "No valid sources for selected room"
                                                           : "No valid sources for selected zone")
                    }
                }
            }
            Label {
                id: sourceWarning
                objectName: "ipcSourceWarning"
                visible: sourceRow.visible && text.length > 0
                color: Theme.errorTextColour
                font.pixelSize: Theme.fontSizeNormal
                // The function, zone, room and source the warning was given for: the panel's reload
                // when the unit answers the change just made tells every value again, and keeps it.
                property string givenFor: ""
                function valuesOf(b) {
                    return b ? [b.functionIndex, b.zoneChannel, b.roomIndex, b.sourceNumber].join(",") : ""
                }
                function warn(warning) {
                    givenFor = valuesOf(softRows.b)
                    text = warning
                }
                function clearIfChanged() {
                    if (text.length > 0 && valuesOf(softRows.b) !== givenFor)
                        text = ""
                }
                Connections {
                    target: softRows.b
                    ignoreUnknownSignals: true
                    function onSourceNumberChanged() { sourceWarning.clearIfChanged() }
                    function onZoneChannelChanged() { sourceWarning.clearIfChanged() }
                    function onRoomIndexChanged() { sourceWarning.clearIfChanged() }
                    function onCoreChanged() { sourceWarning.clearIfChanged() }
                }
            }
            GainRow {
                visible: softRows.b !== null && softRows.b.usesLevelRangeMax
                label: "Max Level:"; name: "ipcMaxLevel"
                driver: softRows.b ? softRows.b.levelRangeMaxDriver : null
                onEdited: {
                    var b = softRows.b
                    if (b.levelRangeMin > b.levelRangeMax)
                        b.levelRangeMin = b.levelRangeMax
                }
            }
            GainRow {
                visible: softRows.b !== null && softRows.b.usesLevelRangeMin
                label: "Min Level:"; name: "ipcMinLevel"
                driver: softRows.b ? softRows.b.levelRangeMinDriver : null
                onEdited: {
                    var b = softRows.b
                    if (b.levelRangeMax < b.levelRangeMin)
                        b.levelRangeMax = b.levelRangeMin
                }
            }
            CheckBox {
                objectName: "ipcMinusInfMin"
                visible: softRows.b !== null && softRows.b.usesMinusInfMin
                text: "Min = -Inf"
                palette.windowText: Theme.textColour
                checked: softRows.b ? softRows.b.minusInfMin : false
                onToggled: softRows.b.minusInfMin = checked
            }
            CheckBox {
                objectName: "ipcInvertMute"
                visible: softRows.b !== null && softRows.b.usesInvertMute && (softRows.b.pressSetsLED || softRows.b.isLED)
                text: "Invert"
                palette.windowText: Theme.textColour
                checked: softRows.b ? softRows.b.invertMute : false
                onToggled: {
                    var b = softRows.b
                    b.invertMute = checked
                    if (b.isLED && panel.press && panel.press.usesInvertMute)
                        panel.press.invertMute = checked
                }
            }
            RowLayout {
                visible: softRows.b !== null && softRows.b.usesMuteType
                Caption { text: "Mute Type: " }
                ComboBox {
                    objectName: "ipcMuteType"
                    Layout.fillWidth: true
                    model: ["Toggle", "Set Mute On", "Set Mute Off"]
                    currentIndex: softRows.b ? Math.max(0, Math.min(2, softRows.b.muteType)) : 0
                    onActivated: softRows.b.muteType = index
                }
            }
            RowLayout {
                visible: softRows.b !== null && softRows.b.usesLayer
                Caption { text: "Layer: " }
                ComboBox {
                    id: targetLayerBox
                    objectName: "ipcTargetLayer"
                    Layout.fillWidth: true
                    model: softRows.b ? softRows.b.maxLayer : 0
                    displayText: (currentIndex + 1).toString()
                    delegate: ItemDelegate { width: targetLayerBox.width; text: (index + 1).toString() }
                    currentIndex: softRows.b ? softRows.b.layerIndex : 0
                    onActivated: softRows.b.layerIndex = index
                }
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesScene
                label: "Preset: "; name: "ipcPreset"
                value: softRows.b ? softRows.b.sceneLabel(softRows.b.sceneIndex) : ""
                onPicked: panel.openGrid(softRows.b.createSceneGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesAudioPlayer
                label: "Track: "; name: "ipcTrack"
                value: softRows.b ? softRows.b.trackLabel(softRows.b.audioTrackIndex) : ""
                onPicked: panel.openGrid(softRows.b.createTrackGridSelection())
            }
            RowLayout {
                visible: softRows.b !== null && softRows.b.usesAudioPlayer
                Caption { text: "Mode: " }
                ComboBox {
                    objectName: "ipcTrackMode"
                    Layout.fillWidth: true
                    // Mono left, mono right, stereo.
                    readonly property var modes: [2, 3, 4]
                    model: ["Mono1", "Mono2", "Stereo"]
                    currentIndex: softRows.b ? (modes.indexOf(softRows.b.audioTrackMode) < 0
                                                ? 2 : modes.indexOf(softRows.b.audioTrackMode)) : 2
                    onActivated: softRows.b.audioTrackMode = modes[index]
                }
            }
            Label {
                objectName: "ipcPlaybackWarning"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                visible: softRows.b !== null && softRows.b.usesAudioPlayer && text.length > 0
                color: Theme.errorTextColour
                font.pixelSize: Theme.fontSizeNormal
                text: softRows.b ? softRows.b.playbackWarning(softRows.b.audioTrackMode) : ""
            }
            GainRow {
                visible: softRows.b !== null && softRows.b.usesLevelSensing
                label: "Switch On:"; name: "ipcSwitchOn"
                driver: softRows.b ? softRows.b.levelSensingOnDriver : null
                onEdited: panel.thresholdOnEdited(softRows.b)
            }
            GainRow {
                visible: softRows.b !== null && softRows.b.usesLevelSensing
                label: "Switch Off:"; name: "ipcSwitchOff"
                driver: softRows.b ? softRows.b.levelSensingOffDriver : null
                onEdited: panel.thresholdOffEdited(softRows.b)
            }
            Caption {
                visible: softRows.b !== null && softRows.b.usesLevelSensing
                text: "Hold Time:"
            }
            RowLayout {
                visible: softRows.b !== null && softRows.b.usesLevelSensing
                SecondsFramesEditor {
                    objectName: "ipcHoldTime"
                    driver: softRows.b ? softRows.b.levelSensingHoldDriver : null
                }
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesPagingZones
                label: "Zones: "; name: "ipcPagingZones"
                value: softRows.b ? softRows.b.pagingZonesLabel : ""
                onPicked: panel.openGrid(softRows.b.createPagingZonesGridSelection())
            }
            RowLayout {
                visible: softRows.b !== null && softRows.b.usesLEDColourChoice
                Caption { text: panel.gpioSurface ? "State Off/On: " : "LED Colour: " }
                Repeater {
                    model: panel.gpioSurface ? 2 : 8
                    Rectangle {
                        objectName: "ipcColour" + index
                        readonly property bool chosen: softRows.b !== null && softRows.b.rgbColour === index
                        implicitWidth: Theme.rowHeight
                        implicitHeight: Theme.rowHeight
                        color: systemManager.colourForIndex(index)
                        border.color: chosen ? Theme.mainThemeColour : Theme.panelBorderColour
                        border.width: chosen ? Theme.spacingSmall : 1
                        MouseArea {
                            anchors.fill: parent
                            onClicked: softRows.b.rgbColour = index
                        }
                    }
                }
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesSceneRange
                label: "Min: "; name: "ipcPresetLow"
                value: softRows.b ? softRows.b.sceneLabel(softRows.b.sceneIndexLow) : ""
                onPicked: panel.openGrid(softRows.b.createSceneLowGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesSceneRange
                label: "Max: "; name: "ipcPresetHigh"
                value: softRows.b ? softRows.b.sceneLabel(softRows.b.sceneIndexHigh) : ""
                onPicked: panel.openGrid(softRows.b.createSceneHighGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesRoomDivider
                label: "Room A: "; name: "ipcRoomA"
                value: softRows.b ? panel.roomText(softRows.b.roomIndexLow) : ""
                onPicked: panel.openGrid(softRows.b.createRoomLowGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesRoomDivider
                label: "Room B: "; name: "ipcRoomB"
                value: softRows.b ? panel.roomText(softRows.b.roomIndexHigh) : ""
                onPicked: panel.openGrid(softRows.b.createRoomHighGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesRoomDivider
                label: "Divided Preset: "; name: "ipcDividedPreset"
                value: softRows.b ? softRows.b.sceneLabel(softRows.b.dividedSceneIndex) : ""
                onPicked: panel.openGrid(softRows.b.createDividedSceneGridSelection())
            }
            PickRow {
                visible: softRows.b !== null && softRows.b.usesRoomDivider
                label: "Combined Preset: "; name: "ipcCombinedPreset"
                value: softRows.b ? softRows.b.sceneLabel(softRows.b.combinedSceneIndex) : ""
                onPicked: panel.openGrid(softRows.b.createCombinedSceneGridSelection())
            }
            CheckBox {
                objectName: "ipcLatching"
                visible: softRows.b !== null && softRows.b.usesRoomDivider && !softRows.b.isLED
                text: "Latching"
                palette.windowText: Theme.textColour
                checked: softRows.b ? softRows.b.latching : false
                onToggled: softRows.b.latching = checked
            }
            CheckBox {
                objectName: "ipcInvertDivider"
                visible: softRows.b !== null && softRows.b.usesRoomDivider
                         && (softRows.b.pressSetsLED || softRows.b.isLED)
                text: "Invert"
                palette.windowText: Theme.textColour
                checked: softRows.b ? softRows.b.invertDivider : false
                onToggled: {
                    var b = softRows.b
                    b.invertDivider = checked
                    if (b.isLED && panel.press && panel.press.usesRoomDivider)
                        panel.press.invertDivider = checked
                }
            }
        }

        // ---- The rotary being configured ----
        ColumnLayout {
            id: rotaryRows
            objectName: "ipcRotaryRows"
            Layout.fillWidth: true
            visible: panel.rotaryActive
            spacing: Theme.spacingSmall
            readonly property QtObject r: panel.rotaryActive ? panel.rotary : null

            RowLayout {
                Caption { text: "Function: " }
                ComboBox {
                    objectName: "ipcRotaryFunction"
                    Layout.fillWidth: true
                    model: panel.functionLabels(rotaryRows.r)
                    currentIndex: panel.functionPosition(rotaryRows.r)
                    onActivated: rotaryRows.r.functionIndex = rotaryRows.r.availableFunctions[index]
                }
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesInputChannel
                label: "Input: "; name: "ipcRotaryInput"
                value: rotaryRows.r ? rotaryRows.r.channelLabel(0, rotaryRows.r.inputChannel) : ""
                onPicked: panel.openGrid(rotaryRows.r.createInputChannelGridSelection())
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesZoneChannel
                label: "Zone: "; name: "ipcRotaryZone"
                value: rotaryRows.r ? rotaryRows.r.channelLabel(1, rotaryRows.r.zoneChannel) : ""
                onPicked: panel.openGrid(rotaryRows.r.createZoneChannelGridSelection(1))
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesZoneFromChannel
                label: "Zone From: "; name: "ipcRotaryZoneFrom"
                value: rotaryRows.r ? rotaryRows.r.channelLabel(1, rotaryRows.r.zoneFromChannel) : ""
                onPicked: panel.openGrid(rotaryRows.r.createZoneFromChannelGridSelection())
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesZoneToChannel
                label: "Zone To: "; name: "ipcRotaryZoneTo"
                value: rotaryRows.r ? rotaryRows.r.channelLabel(1, rotaryRows.r.zoneToChannel) : ""
                onPicked: panel.openGrid(rotaryRows.r.createZoneToChannelGridSelection())
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesGroupChannel
                label: "Control Group: "; name: "ipcRotaryGroup"
                value: rotaryRows.r ? rotaryRows.r.channelLabel(2, rotaryRows.r.groupChannel) : ""
                onPicked: panel.openGrid(rotaryRows.r.createGroupChannelGridSelection())
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesSceneRange
                label: "Min: "; name: "ipcRotaryPresetLow"
                value: rotaryRows.r ? rotaryRows.r.sceneLabel(rotaryRows.r.sceneIndexLow) : ""
                onPicked: panel.openGrid(rotaryRows.r.createSceneLowGridSelection())
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesSceneRange
                label: "Max: "; name: "ipcRotaryPresetHigh"
                value: rotaryRows.r ? rotaryRows.r.sceneLabel(rotaryRows.r.sceneIndexHigh) : ""
                onPicked: panel.openGrid(rotaryRows.r.createSceneHighGridSelection())
            }
            PickRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesRoomIndex
                label: "Room: "; name: "ipcRotaryRoom"
                value: rotaryRows.r ? panel.roomText(rotaryRows.r.roomIndex) : ""
                onPicked: panel.openGrid(rotaryRows.r.createRoomGridSelection())
            }
            CheckBox {
                objectName: "ipcAudioTaper"
                visible: rotaryRows.r !== null && rotaryRows.r.usesAudioLevels
                text: "Audio Taper"
                palette.windowText: Theme.textColour
                checked: rotaryRows.r ? rotaryRows.r.audioTaper : false
                onToggled: rotaryRows.r.audioTaper = checked
            }
            CheckBox {
                objectName: "ipcShowValues"
                visible: rotaryRows.r !== null && rotaryRows.r.usesAudioLevels
                text: "Show Values"
                palette.windowText: Theme.textColour
                checked: rotaryRows.r ? rotaryRows.r.showValuesOnDisplay : false
                onToggled: rotaryRows.r.showValuesOnDisplay = checked
            }
            GainRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesAudioLevels && !rotaryRows.r.audioTaper
                label: "Min:"; name: "ipcRotaryMin"
                driver: rotaryRows.r ? rotaryRows.r.audioRangeMinDriver : null
                onEdited: {
                    var r = rotaryRows.r
                    if (r.audioRangeMax < r.audioRangeMin)
                        r.audioRangeMax = r.audioRangeMin
                }
            }
            GainRow {
                visible: rotaryRows.r !== null && rotaryRows.r.usesAudioLevels && !rotaryRows.r.audioTaper
                label: "Max:"; name: "ipcRotaryMax"
                driver: rotaryRows.r ? rotaryRows.r.audioRangeMaxDriver : null
                onEdited: {
                    var r = rotaryRows.r
                    if (r.audioRangeMin > r.audioRangeMax)
                        r.audioRangeMin = r.audioRangeMax
                }
            }
            CheckBox {
                objectName: "ipcRotaryMinusInf"
                visible: rotaryRows.r !== null && rotaryRows.r.usesAudioLevels && !rotaryRows.r.audioTaper
                text: "Min = -Inf"
                palette.windowText: Theme.textColour
                checked: rotaryRows.r ? rotaryRows.r.minusInfMin : false
                onToggled: rotaryRows.r.minusInfMin = checked
            }
        }

        RowLayout {
            visible: panel.copyOffered && panel.ipcUnitManager !== null
            spacing: Theme.spacingSmall
            OrvelButton {
                objectName: "ipcCopyTo"
                text: "Copy To..."
                onClicked: panel.openGrid(panel.ipcUnitManager.createIPSlotManagerGridSelection(true))
            }
            OrvelButton {
                objectName: "ipcCopyFrom"
                text: "Copy From..."
                onClicked: panel.openGrid(panel.ipcUnitManager.createIPSlotManagerGridSelection(false))
            }
        }

        // ---- The level-sensing column: the LED backend of a level-sensing surface ----
        ColumnLayout {
            id: levelRows
            objectName: "ipcLevelSensingColumn"
            // Below the key's few rows, at the panel's full width, which its editors need.
            Layout.fillWidth: true
            visible: panel.levelSensing && l !== null
            spacing: Theme.spacingSmall
            readonly property QtObject l: panel.levelSensing && panel.led !== null && panel.led.active ? panel.led : null

            Label {
                text: "Level Sensing"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeMedium
            }
            RowLayout {
                Layout.fillWidth: true
                Caption { text: "Position: " }
                ComboBox {
                    objectName: "ipcLevelPosition"
                    Layout.fillWidth: true
                    model: panel.meterNames
                    currentIndex: levelRows.l ? panel.meterIndex(levelRows.l.levelSensingMeter) : 0
                    onActivated: levelRows.l.levelSensingMeter = panel.meterValues[index]
                }
            }
            PickRow {
                visible: levelRows.l !== null && levelRows.l.usesInputChannel
                label: "Input: "; name: "ipcLevelInput"
                value: levelRows.l ? levelRows.l.channelLabel(0, levelRows.l.inputChannel, true) : ""
                onPicked: panel.openGrid(levelRows.l.createInputChannelGridSelection(true))
            }
            PickRow {
                visible: levelRows.l !== null && levelRows.l.usesZoneChannel
                label: "Zone: "; name: "ipcLevelZone"
                value: levelRows.l ? levelRows.l.channelLabel(1, levelRows.l.zoneChannel) : ""
                onPicked: panel.openGrid(levelRows.l.createZoneChannelGridSelection(1))
            }
            GainRow {
                label: "Switch On:"; name: "ipcLevelSwitchOn"
                driver: levelRows.l ? levelRows.l.levelSensingOnDriver : null
                onEdited: panel.thresholdOnEdited(levelRows.l)
            }
            GainRow {
                label: "Switch Off:"; name: "ipcLevelSwitchOff"
                driver: levelRows.l ? levelRows.l.levelSensingOffDriver : null
                onEdited: panel.thresholdOffEdited(levelRows.l)
            }
            // The editor is wide: its caption goes above it.
            Caption { text: "Hold Time:" }
            RowLayout {
                SecondsFramesEditor {
                    objectName: "ipcLevelHoldTime"
                    driver: levelRows.l ? levelRows.l.levelSensingHoldDriver : null
                }
            }
        }
    }
    }
    }

    // The thresholds stay ordered: Off never above On.
    function thresholdOnEdited(b) {
        if (b && b.levelSensingOff > b.levelSensingOn)
            b.levelSensingOff = b.levelSensingOn
    }
    function thresholdOffEdited(b) {
        if (b && b.levelSensingOn < b.levelSensingOff)
            b.levelSensingOn = b.levelSensingOff
    }

    IPCStringDialog {
        id: stringDialog
    }
}
