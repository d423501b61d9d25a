import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import VNDrivers 1.0
import Orvel 1.0

// One input channel strip: name on the channel's colour, source, mic pre (gain, pad, 48 V) for a
// source with a preamplifier, trim, polarity, EQ, the gate and compressor buttons with their
// gain-reduction meters and the compressor's curve, delay with the copy and reset of PEQ and delay,
// stereo image for a stereo pair's left strip, direct out (opening the direct outputs' settings),
// then the fader with its meter and the mute. The source opens its selector, "Zones" the routing
// into the zones, "Ins" the inserts; a double click on the name its page with pasting names; the
// control groups acting on the channel show under the fader.
Frame {
    id: strip
    objectName: "InputStrip"
    padding: Theme.marginSmall
    implicitWidth: Theme.stripWidth

    // A cInputChannelBackend.
    property QtObject backend: null
    // The Gate or Comp button asks for the page of that block: form is "GateForm" or
    // "CompressorForm", dynamicsBackend the strip's cGateBackend or cCompressorBackend.
    signal dynamicsRequested(string form, QtObject dynamicsBackend)
    // The PEQ or Dly button asks for that block's page: form is "PEQ" (formBackend the strip's
    // PEQ) or "DelayForm" (formBackend the strip's backend); title the page's name.
    signal formRequested(string form, QtObject formBackend, string title)
    // The copy and reset of the strip's PEQ and delay.
    signal copyResetRequested()
    // The page of the direct outputs' settings.
    signal directOutRequested()
    // The pointer over a block asks for the monitoring point after it (a MonitorPointEnum value).
    signal monitorPointRequested(int point)
    // The AMM indicator asks for the AMM screen.
    signal ammRequested()
    // A popup model (source, routing into the zones) for the page to show.
    signal gridPopupRequested(QtObject model)
    // The page of the inserts (sends, returns, echo cancellers), and the one of the name.
    signal insertsRequested()
    signal namesRequested()

    readonly property QtObject micPreGain: backend ? backend.micPreGainDriver : null
    readonly property QtObject micPrePad: backend ? backend.micPrePadDriver : null
    readonly property QtObject micPre48V: backend ? backend.micPre48VDriver : null
    readonly property QtObject trim: backend ? backend.trimDriver : null
    readonly property QtObject polarity: backend ? backend.polarityDriver : null
    readonly property QtObject peq: backend ? backend.bandDriverInterface : null
    readonly property QtObject delayBypass: backend ? backend.delayBypassDriver : null
    readonly property QtObject delayValue: backend ? backend.delayValueDriver : null
    readonly property QtObject stereoWidth: backend ? backend.stereoImageWidthDriver : null
    readonly property QtObject directOut: backend ? backend.directOutLevelDriver : null
    readonly property QtObject fader: backend ? backend.faderDriver : null
    readonly property QtObject mute: backend ? backend.muteSwitchDriver : null
    readonly property QtObject meter: backend ? backend.meterDriver : null
    readonly property QtObject compressor: backend && backend.compressorBackend ? backend.compressorBackend : null
    readonly property QtObject gate: backend && backend.gateBackend ? backend.gateBackend : null
    readonly property QtObject amm: backend ? backend.ammInputBackend : null

    // The strip's small buttons.
    component StripButton: Button {
        hoverEnabled: true
        implicitWidth: Theme.stripButtonWidth
        implicitHeight: Theme.stripButtonHeight
        padding: 2
        font.pixelSize: Theme.fontSizeNormal
    }

    ColumnLayout {
        anchors.fill: parent
        // One pixel between the rows: the buttons keep their own margins, and a strip in a group
        // keeps its Mute in a 1024 x 768 window.
        spacing: 1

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
            MouseArea {
                objectName: "nameArea"
                anchors.fill: parent
                onDoubleClicked: if (strip.backend) strip.namesRequested()
            }
        }
        Button {
            objectName: "sourceButton"
            Layout.fillWidth: true
            implicitHeight: Theme.stripButtonHeight
            padding: 2
            flat: true
            enabled: strip.backend !== null
            onClicked: strip.gridPopupRequested(strip.backend.createSourceSelectGrid())
            contentItem: Label {
                objectName: "sourceLabel"
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontSizeSmall
                text: strip.backend ? strip.backend.sourceString : ""
            }
        }
        RowLayout {
            spacing: 2
            StripButton {
                objectName: "routingButton"
                Layout.fillWidth: true
                text: "Zones"
                enabled: strip.backend !== null
                onClicked: strip.gridPopupRequested(strip.backend.createMixRoutingGridSelection())
            }
            StripButton {
                objectName: "insertsButton"
                Layout.fillWidth: true
                text: "Ins"
                enabled: strip.backend !== null
                // Lit while a send or return of either insert is patched.
                highlighted: strip.backend !== null
                             && (strip.backend.insertASendAssigned || strip.backend.insertAReturnAssigned
                                 || strip.backend.insertBSendAssigned || strip.backend.insertBReturnAssigned)
                onClicked: strip.insertsRequested()
            }
        }

        // Mic pre: only for a source with a preamplifier.
        ColumnLayout {
            objectName: "micPre"
            Layout.fillWidth: true
            spacing: 1
            enabled: strip.backend ? strip.backend.micPreActive : false
            Label {
                objectName: "gainLabel"
                font.pixelSize: Theme.fontSizeTiny
                // Values show nothing before the unit has sent them, as the meters do.
                text: "Gain " + (strip.micPreGain && strip.micPreGain.answered ? strip.micPreGain.text : "")
            }
            Slider {
                objectName: "micPreGainSlider"
                // As low as a strip button: the strip fits the window with its fader.
                implicitHeight: Theme.stripButtonHeight
                hoverEnabled: true
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_PREAMP)
                Layout.fillWidth: true
                enabled: strip.micPreGain ? strip.micPreGain.answered : false
                from: strip.micPreGain ? strip.micPreGain.min : 0
                to: strip.micPreGain ? strip.micPreGain.max : 1
                value: strip.micPreGain ? strip.micPreGain.networkValue : 0
                onMoved: if (strip.micPreGain) strip.micPreGain.networkValue = value
            }
            RowLayout {
                spacing: 2
                StripButton {
                    objectName: "padButton"
                    onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_PREAMP)
                    text: "Pad"
                    checkable: true
                    checked: strip.micPrePad ? strip.micPrePad.value : false
                    onToggled: if (strip.micPrePad) strip.micPrePad.value = checked
                }
                StripButton {
                    objectName: "phantomButton"
                    onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_PREAMP)
                    text: "48V"
                    checkable: true
                    checked: strip.micPre48V ? strip.micPre48V.value : false
                    onToggled: if (strip.micPre48V) strip.micPre48V.value = checked
                }
            }
        }

        Label {
            objectName: "trimLabel"
            font.pixelSize: Theme.fontSizeTiny
            text: "Trim " + (strip.trim && strip.trim.answered ? strip.trim.text : "")
        }
        DriverFader {
            objectName: "trimSlider"
            implicitHeight: Theme.stripButtonHeight
            hoverEnabled: true
            onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_TRIM)
            Layout.fillWidth: true
            driver: strip.trim
        }
        RowLayout {
            spacing: 2
            StripButton {
                objectName: "polarityButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_TRIM)
                // Narrow: the row keeps within the strip.
                implicitWidth: Theme.stripButtonHeight
                text: "\u00D8"
                checkable: true
                checked: strip.polarity ? strip.polarity.value : false
                onToggled: if (strip.polarity) strip.polarity.value = checked
            }
            StripButton {
                objectName: "peqButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_PEQ)
                Layout.fillWidth: true
                text: "PEQ"
                enabled: strip.peq !== null
                onClicked: strip.formRequested("PEQ", strip.peq, "PEQ")
            }
            StripButton {
                objectName: "peqInButton"
                Layout.fillWidth: true
                text: "In"
                checkable: true
                // Lit while the EQ is in.
                checked: strip.peq && strip.peq.bypassDriver ? !strip.peq.bypassDriver.value : false
                onToggled: if (strip.peq && strip.peq.bypassDriver) strip.peq.bypassDriver.value = !checked
            }
        }
        // Each button opens its block's page; beside it the block's gain reduction, grey while
        // the block is out.
        RowLayout {
            objectName: "dynamics"
            spacing: 2
            StripButton {
                objectName: "gateButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_GATE)
                Layout.fillWidth: true
                text: "Gate"
                enabled: strip.gate !== null
                onClicked: strip.dynamicsRequested("GateForm", strip.gate)
            }
            DynamicsMeter {
                objectName: "gateReductionMeter"
                Layout.preferredWidth: Theme.stripLedWidth
                Layout.preferredHeight: Theme.stripButtonHeight
                meter: strip.gate ? strip.gate.meterGateGRDriver : null
                reduction: true
                greyed: strip.gate ? strip.gate.bypassDriver.value : true
            }
            StripButton {
                objectName: "compressorButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_COMP)
                Layout.fillWidth: true
                text: "Comp"
                enabled: strip.compressor !== null
                onClicked: strip.dynamicsRequested("CompressorForm", strip.compressor)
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
        // The input's automatic mic mixer: its AMM's number, the gain it applies, grey while the
        // input is bypassed in it.
        RowLayout {
            objectName: "ammIndicator"
            spacing: 2
            StripButton {
                objectName: "ammButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_AMM)
                Layout.fillWidth: true
                enabled: strip.amm !== null
                text: "AMM " + (strip.amm && strip.amm.ammPresence >= 0 ? strip.amm.ammPresence + 1 : "")
                onClicked: strip.ammRequested()
            }
            Rectangle {
                objectName: "ammGainBar"
                Layout.preferredWidth: Theme.stripLedWidth
                Layout.preferredHeight: Theme.stripButtonHeight
                color: Theme.meterBackgroundColour
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: parent.height * (strip.amm ? strip.amm.outputGainZeroToOne : 0)
                    color: strip.amm && !strip.amm.bypassed ? Theme.meterLevelColour : Theme.dimTextColour
                }
            }
        }
        CompressorGraph {
            objectName: "compressorOverview"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.stripGraphHeight
            overviewMode: true
            backend: strip.compressor
        }
        RowLayout {
            spacing: 2
            StripButton {
                objectName: "delayButton"
                onHoveredChanged: if (hovered) strip.monitorPointRequested(MonitorPointEnum.MONITOR_DELAY)
                Layout.fillWidth: true
                text: "Dly"
                enabled: strip.backend !== null
                onClicked: strip.formRequested("DelayForm", strip.backend, "Delay")
            }
            StripButton {
                objectName: "delayInButton"
                Layout.fillWidth: true
                text: "In"
                checkable: true
                // Lit while the delay is in.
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
        }
        Label {
            objectName: "delayLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontSizeTiny
            text: strip.delayValue && strip.delayValue.answered ? "Delay " + strip.delayValue.text : ""
        }
        ColumnLayout {
            objectName: "stereoImage"
            Layout.fillWidth: true
            spacing: 1
            visible: strip.backend ? strip.backend.isStereoLHS : false
            Label {
                objectName: "widthLabel"
                font.pixelSize: Theme.fontSizeTiny
                text: "Width " + (strip.stereoWidth && strip.stereoWidth.answered ? strip.stereoWidth.networkValue + "%" : "")
            }
            Slider {
                objectName: "stereoWidthSlider"
                implicitHeight: Theme.stripButtonHeight
                Layout.fillWidth: true
                enabled: strip.stereoWidth ? strip.stereoWidth.answered : false
                from: 0
                to: 100
                value: strip.stereoWidth ? strip.stereoWidth.networkValue : 0
                onMoved: if (strip.stereoWidth) strip.stereoWidth.networkValue = value
            }
        }
        Button {
            objectName: "directOutButton"
            Layout.fillWidth: true
            implicitHeight: Theme.stripButtonHeight
            padding: 2
            flat: true
            font.pixelSize: Theme.fontSizeTiny
            // The level beside the name, as the trim shows its own.
            text: "Direct Out " + (strip.directOut && strip.directOut.answered ? strip.directOut.text : "")
            onClicked: strip.directOutRequested()
        }
        DriverFader {
            objectName: "directOutSlider"
            implicitHeight: Theme.stripButtonHeight
            Layout.fillWidth: true
            driver: strip.directOut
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
            Rectangle {
                id: stripMeter
                objectName: "meter"
                Layout.fillHeight: true
                implicitWidth: Theme.stripMeterWidth
                color: Theme.meterBackgroundColour
                // The unit sends the level only while the meter is shown.
                MeterViewer {
                    meter: strip.meter
                    shown: stripMeter.visible
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: parent.height * (strip.meter ? Math.max(0, Math.min(1, strip.meter.value)) : 0)
                    color: Theme.meterLevelColour
                }
            }
        }
        Label {
            objectName: "faderLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontSizeTiny
            text: strip.fader && strip.fader.answered ? strip.fader.text : ""
        }
        Label {
            objectName: "groupSummary"
            Layout.fillWidth: true
            // A line longer than the strip is cut at its edge, not drawn over the next strip.
            clip: true
            visible: text.length > 0
            font.pixelSize: Theme.fontSizeTiny
            elide: Text.ElideRight
            maximumLineCount: 4
            wrapMode: Text.NoWrap
            text: strip.backend ? strip.backend.groupGainSummary : ""
        }
        Button {
            objectName: "muteButton"
            Layout.fillWidth: true
            implicitHeight: Theme.stripButtonHeight
            topInset: 0
            bottomInset: 0
            text: "Mute"
            checkable: true
            checked: strip.mute ? strip.mute.value : false
            onToggled: if (strip.mute) strip.mute.value = checked
        }
    }
}
