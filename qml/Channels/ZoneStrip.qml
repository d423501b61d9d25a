import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import VNDrivers 1.0
import Orvel 1.0

// One zone strip (a stereo pair's left zone stands for both): name on the zone's colour with its
// editor, the source selector, EQ, crossover, compressor, GEQ, limiter and ambient compensation
// buttons, delay, balance for a stereo pair, then the fader with its meter (and the right half's)
// and the mute.
Frame {
    id: strip
    objectName: "ZoneStrip"
    padding: Theme.marginSmall
    implicitWidth: Theme.stripWidth

    // A cZoneChannelBackend.
    property QtObject backend: null
    // A button asks for one of the zone's pages: form is "PEQ", "ZoneCrossover", "CompressorForm",
    // "GEQForm", "LimiterForm", "AmbientCompensation", "InsertForm", "PriorityInputsForm" or
    // "SourceSelect"; formBackend the object
    // that page shows; title the page's name after the zone's.
    signal formRequested(string form, QtObject formBackend, string title)
    // The pointer over a block asks for the monitoring point after it (a MonitorPointEnum value).
    signal monitorPointRequested(int point)
    // The copy and reset of the zone's PEQ and delay.
    signal copyResetRequested()
    // The Routed button asks for the zone's crosspoint strips.
    signal crosspointsRequested()

    readonly property QtObject peq: backend ? backend.bandDriverInterface : null
    readonly property QtObject delayBypass: backend ? backend.delayBypassDriver : null
    readonly property QtObject delayValue: backend ? backend.delayValueDriver : null
    readonly property QtObject balance: backend ? backend.balanceDriver : null
    readonly property QtObject fader: backend ? backend.faderDriver : null
    readonly property QtObject mute: backend ? backend.muteSwitchDriver : null
    readonly property QtObject meter: backend ? backend.meterDriver : null
    readonly property QtObject rhsMeter: backend ? backend.rhsMeterDriver : null
    readonly property QtObject compressor: backend ? backend.compressorBackend : null
    readonly property QtObject selector: backend ? backend.sourceSelector : null
    // The selector's page needs the unit's source-select controller: the button stays off until
    // the selector is linked to it.
    readonly property bool sourceSelectAvailable: selector ? selector.linkedToUnit : false

    component StripButton: Button {
        hoverEnabled: true
        implicitWidth: Theme.stripButtonWidth
        implicitHeight: Theme.stripButtonHeight
        padding: 2
        font.pixelSize: Theme.fontSizeNormal
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingTiny

        Rectangle {
            objectName: "nameBox"
            Layout.fillWidth: true
            implicitHeight: Theme.stripLabelHeight
            color: strip.backend ? strip.backend.colour : Theme.dimTextColour
            Label {
                objectName: "nameLabel"
                anchors.centerIn: parent
                width: parent.width - Theme.marginSmall
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textColour
                text: strip.backend ? strip.backend.numberedName : ""
            }
        }
        // The zone's own name (at most 8 characters, the unit keeps no more).
        ChannelNameField {
            objectName: "nameField"
            Layout.fillWidth: true
            font.pixelSize: Theme.fontSizeSmall
            backend: strip.backend
        }
        // The zone's colour from the program's colour list: its steps show the colour itself
        // under a caption that says what they choose.
        Label {
            objectName: "colourLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Colour"
            font.pixelSize: Theme.fontSizeTiny
            color: Theme.dimTextColour
        }
        SpinBox {
            id: colourBox
            objectName: "colourBox"
            Layout.fillWidth: true
            implicitHeight: Theme.stripButtonHeight
            font.pixelSize: Theme.fontSizeTiny
            from: 0
            to: 7
            value: strip.backend ? strip.backend.colourIndex : 0
            onValueModified: if (strip.backend) strip.backend.colourIndex = value
            contentItem: Rectangle {
                objectName: "colourSwatch"
                color: strip.backend ? strip.backend.colour : Theme.dimTextColour
                border.color: Theme.textColour
                Label {
                    anchors.centerIn: parent
                    text: colourBox.textFromValue(colourBox.value, colourBox.locale)
                    font: colourBox.font
                    color: Theme.textColour
                }
            }
        }
        StripButton {
            objectName: "sourceSelectButton"
            Layout.fillWidth: true
            text: "Source Select"
            enabled: strip.sourceSelectAvailable
            onClicked: strip.formRequested("SourceSelect", strip.selector, "Source Select")
        }
        RowLayout {
            spacing: 2
            StripButton {
                objectName: "peqButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_PEQ)
                text: "PEQ"
                enabled: strip.peq !== null
                onClicked: strip.formRequested("PEQ", strip.peq, "PEQ")
            }
            StripButton {
                objectName: "peqInButton"
                text: "In"
                checkable: true
                // Lit while the EQ is in.
                checked: strip.peq && strip.peq.bypassDriver ? !strip.peq.bypassDriver.value : false
                onToggled: if (strip.peq && strip.peq.bypassDriver) strip.peq.bypassDriver.value = !checked
            }
        }
        StripButton {
            objectName: "xoverButton"
            Layout.fillWidth: true
            text: strip.backend && strip.backend.numberOfXOvers > 0
                  ? "X-Over " + strip.backend.numberOfXOvers + "-Way" : "X-Over"
            enabled: strip.backend !== null
            onClicked: strip.formRequested("ZoneCrossover", strip.backend, "Crossover")
        }
        RowLayout {
            objectName: "dynamics"
            spacing: 2
            StripButton {
                objectName: "compressorButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_COMP)
                Layout.fillWidth: true
                text: "Comp"
                enabled: strip.compressor !== null
                onClicked: strip.formRequested("CompressorForm", strip.compressor, "Compressor")
            }
            DynamicsMeter {
                objectName: "compressorReductionMeter"
                Layout.preferredWidth: Theme.stripLedWidth
                Layout.preferredHeight: Theme.stripButtonHeight
                meter: strip.compressor ? strip.compressor.meterGRDriver : null
                reduction: true
                greyed: strip.compressor ? strip.compressor.bypassDriver.value : true
            }
        }
        RowLayout {
            spacing: 2
            StripButton {
                objectName: "geqButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_GEQ_PEQ)
                Layout.fillWidth: true
                text: "GEQ"
                enabled: strip.backend !== null
                onClicked: strip.formRequested("GEQForm", strip.backend.geqFormBackend, "GEQ")
            }
            StripButton {
                objectName: "limiterButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_LIMITER)
                Layout.fillWidth: true
                text: "Lim"
                enabled: strip.backend !== null
                onClicked: strip.formRequested("LimiterForm", strip.backend.limiterBackend, "Limiter")
            }
        }
        StripButton {
            objectName: "ambientButton"
            Layout.fillWidth: true
            text: "ANC"
            enabled: strip.backend !== null
            onClicked: strip.formRequested("AmbientCompensation", strip.backend.ambientCompensatorBackend,
                                           "Ambient Compensation")
        }
        RowLayout {
            objectName: "insertRow"
            spacing: 2
            StripButton {
                objectName: "insertButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_INSERT_RETURN_A)
                Layout.fillWidth: true
                text: "Ins"
                // Lit while the insert's send or return is patched.
                highlighted: strip.backend ? strip.backend.insertASendAssigned || strip.backend.insertAReturnAssigned
                                           : false
                enabled: strip.backend !== null
                onClicked: strip.formRequested("InsertForm", strip.backend, "Insert")
            }
            StripButton {
                objectName: "priorityButton"
                Layout.fillWidth: true
                text: "Pri"
                // Lit while a priority input ducks the zone.
                highlighted: strip.backend ? strip.backend.priorityInput1 !== null || strip.backend.priorityInput2 !== null
                                           : false
                enabled: strip.backend !== null
                onClicked: strip.formRequested("PriorityInputsForm", strip.backend, "Priority Inputs")
            }
            Repeater {
                // Each priority input's gain reduction, hanging from the top: its driver runs
                // from -50 dB (0) to 0 dB (1); nothing until the unit has sent one.
                model: strip.backend ? [strip.backend.priorityInput1MeterGRDriver, strip.backend.priorityInput2MeterGRDriver]
                                     : []
                delegate: Rectangle {
                    objectName: "priorityReduction" + (index + 1)
                    Layout.preferredWidth: Theme.stripLedWidth
                    Layout.preferredHeight: Theme.stripButtonHeight
                    color: Theme.meterBackgroundColour
                    Rectangle {
                        anchors.top: parent.top
                        width: parent.width
                        height: parent.height * (modelData && modelData.answered ? 1 - Math.max(0, Math.min(1, modelData.value)) : 0)
                        color: Theme.meterLevelColour
                    }
                }
            }
        }
        Label {
            objectName: "roomCombinedMark"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontSizeTiny
            visible: strip.backend ? strip.backend.isRoomCombined : false
            text: "Room Combined"
            ToolTip.visible: hovered.hovered
            ToolTip.text: strip.backend ? strip.backend.roomCombinedText : ""
            HoverHandler { id: hovered }
            // A strip a disconnection takes away under the pointer takes its waiting hint with it.
            Component.onDestruction: ToolTip.hide()
        }
        RowLayout {
            spacing: 2
            StripButton {
                objectName: "delayButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_DELAY)
                text: "Dly"
                checkable: true
                checked: strip.delayBypass ? !strip.delayBypass.value : false
                onToggled: if (strip.delayBypass) strip.delayBypass.value = !checked
            }
            StripButton {
                objectName: "copyResetButton"
                // Narrow: the row keeps within the strip.
                implicitWidth: Theme.stripButtonHeight
                text: "\u2026"
                enabled: strip.backend !== null
                onClicked: strip.copyResetRequested()
            }
            Label {
                objectName: "delayLabel"
                font.pixelSize: Theme.fontSizeTiny
                text: strip.delayValue && strip.delayValue.answered ? strip.delayValue.text : ""
            }
        }
        ColumnLayout {
            objectName: "balance"
            Layout.fillWidth: true
            spacing: 1
            visible: strip.backend ? strip.backend.isStereoLHS : false
            Label {
                objectName: "balanceLabel"
                font.pixelSize: Theme.fontSizeTiny
                text: "Bal " + (strip.balance && strip.balance.answered ? strip.balance.text : "")
            }
            Slider {
                objectName: "balanceSlider"
                Layout.fillWidth: true
                enabled: strip.balance ? strip.balance.answered : false
                from: strip.balance ? strip.balance.min : 0
                to: strip.balance ? strip.balance.max : 1
                value: strip.balance ? strip.balance.networkValue : 0
                onMoved: if (strip.balance) strip.balance.networkValue = value
            }
        }

        RowLayout {
            Layout.fillHeight: true
            Layout.fillWidth: true
            spacing: 2
            DriverFader {
                objectName: "fader"
                hoverEnabled: true
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_FADER)
                orientation: Qt.Vertical
                Layout.fillHeight: true
                Layout.minimumHeight: Theme.stripMeterMinimumHeight
                driver: strip.fader
            }
            Repeater {
                // The left meter, and the right half's for a stereo pair.
                model: strip.rhsMeter ? [strip.meter, strip.rhsMeter] : [strip.meter]
                delegate: Rectangle {
                    id: zoneMeter
                    objectName: index === 0 ? "meter" : "rhsMeter"
                    Layout.fillHeight: true
                    implicitWidth: Theme.stripMeterWidth
                    color: Theme.meterBackgroundColour
                    // The unit sends the level only while the meter is shown.
                    MeterViewer {
                        meter: modelData
                        shown: zoneMeter.visible
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: parent.height * (modelData ? Math.max(0, Math.min(1, modelData.value)) : 0)
                        color: Theme.meterLevelColour
                    }
                }
            }
        }
        StripButton {
            objectName: "crosspointsButton"
            Layout.fillWidth: true
            text: "Routed"
            onClicked: strip.crosspointsRequested()
        }
        Label {
            objectName: "groupSummary"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            maximumLineCount: 7
            font.pixelSize: Theme.fontSizeTiny
            text: strip.backend ? strip.backend.groupGainSummary : ""
        }
        Label {
            objectName: "faderLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontSizeTiny
            text: strip.fader && strip.fader.answered ? strip.fader.text : ""
        }
        Button {
            objectName: "muteButton"
            Layout.fillWidth: true
            text: "Mute"
            checkable: true
            checked: strip.mute ? strip.mute.value : false
            onToggled: if (strip.mute) strip.mute.value = checked
        }
    }
}
