import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// A zone's crossover: the number of ways (asked of the unit, both zones of a stereo pair), the
// bypass, every way's lower and higher slope from the backend's lists, the crossover frequencies
// (the lower edge in use while way 1's lower slope is not None, the upper edge while the top way's
// higher slope is not None; a frequency stays between its neighbours), and each way's delay, with
// the way's copy and reset (its delay, GEQ and limiter) asked for by a button on its row; below,
// where the zone's outputs go.
Pane {
    id: form
    objectName: "ZoneCrossover"
    padding: Theme.minorSpacing

    // A cZoneChannelBackend.
    property QtObject backend: null
    // The system manager's crossover graph (xoverGraphBackend).
    property QtObject graphBackend: null
    // The copy and reset of a way's blocks.
    signal wayCopyResetRequested(int way)
    // The pointer over a way's row asks to monitor that way's output.
    signal wayMonitorRequested(int way)

    readonly property int ways: backend ? backend.numberOfXOvers : 0
    // The outputs' names: the full range first, then each way's.
    readonly property var outputs: backend && backend.numberOfXOvers >= 0 ? backend.zoneOutputs() : []

    // Frequency f of the crossover, kept between its neighbours in use.
    function setFrequency(f, value) {
        if (!backend)
            return
        var low = f > 0 ? backend.xoverFreqNDriver(f - 1).networkValue : backend.xoverFreqNDriver(f).min
        var high = f < ways ? backend.xoverFreqNDriver(f + 1).networkValue : backend.xoverFreqNDriver(f).max
        backend.xoverFreqNDriver(f).networkValue = Math.max(low, Math.min(high, value))
    }
    // Whether frequency f is in use: the edges only while their slope is not None.
    function frequencyInUse(f) {
        if (!backend || ways === 0)
            return false
        if (f === 0)
            return backend.way0LowerSlope !== 0
        if (f === ways)
            return backend["way" + (ways - 1) + "HigherSlope"] !== 0
        return true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingSmall

        // Room for the page's own tools (copy, reset) beside the ways and the bypass.
        RowLayout {
            objectName: "crossoverHeader"
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Label { text: "Ways" }
            ComboBox {
                objectName: "waysBox"
                implicitWidth: Theme.fieldWidth
                model: ["Off", "1-Way", "2-Way", "3-Way", "4-Way"]
                currentIndex: form.ways
                onActivated: if (form.backend && index !== form.ways) form.backend.setXOversConfig(index)
            }
            Button {
                objectName: "bypassButton"
                text: "Bypass"
                checkable: true
                enabled: form.ways > 0
                checked: form.backend && form.backend.bypassXOversDriver ? form.backend.bypassXOversDriver.value : false
                onToggled: if (form.backend && form.backend.bypassXOversDriver) form.backend.bypassXOversDriver.value = checked
            }
            Item { Layout.fillWidth: true }
        }

        XOverGraph {
            objectName: "xoverGraph"
            visible: form.ways > 0 && form.graphBackend !== null
            graph: form.graphBackend
            zone: form.backend
        }

        Label {
            objectName: "noWaysLabel"
            visible: form.ways === 0
            color: Theme.dimTextColour
            text: "No crossover"
        }

        // One row a way: its output, slopes and delay.
        ColumnLayout {
            objectName: "waysColumn"
            visible: form.ways > 0
            spacing: Theme.spacingTiny
            RowLayout {
                spacing: Theme.spacingSmall
                Label { Layout.preferredWidth: Theme.fieldWidth; text: "Output" }
                Label { Layout.preferredWidth: Theme.fieldWidth; text: "Lower Slope" }
                Label { Layout.preferredWidth: Theme.fieldWidth; text: "Higher Slope" }
                Label { Layout.preferredWidth: Theme.fieldWidth; text: "Delay" }
            }
            Repeater {
                objectName: "ways"
                model: form.ways
                delegate: RowLayout {
                    id: way
                    objectName: "way" + index
                    readonly property int number: index
                    HoverHandler {
                        objectName: "wayHover" + way.number
                        onHoveredChanged: if (hovered) form.wayMonitorRequested(way.number)
                    }
                    readonly property QtObject delayValue: form.backend ? form.backend["xover" + index + "DelayValueDriver"] : null
                    readonly property QtObject delayBypass: form.backend ? form.backend["xover" + index + "DelayBypassDriver"] : null
                    spacing: Theme.spacingSmall
                    Label {
                        objectName: "wayName" + way.number
                        Layout.preferredWidth: Theme.fieldWidth
                        text: form.outputs.length > way.number + 1 ? form.outputs[way.number + 1] : ""
                    }
                    ComboBox {
                        objectName: "lowerSlope" + way.number
                        Layout.preferredWidth: Theme.fieldWidth
                        model: form.backend ? form.backend.lowerSlopeNames(way.number) : []
                        currentIndex: form.backend ? form.backend["way" + way.number + "LowerSlope"] : 0
                        onActivated: if (form.backend) form.backend["way" + way.number + "LowerSlope"] = index
                    }
                    ComboBox {
                        objectName: "higherSlope" + way.number
                        Layout.preferredWidth: Theme.fieldWidth
                        // The top way's list starts with None: it follows the number of ways.
                        model: form.backend && form.ways > 0 ? form.backend.higherSlopeNames(way.number) : []
                        currentIndex: form.backend ? form.backend["way" + way.number + "HigherSlope"] : 0
                        onActivated: if (form.backend) form.backend["way" + way.number + "HigherSlope"] = index
                    }
                    DynamicsValue {
                        objectName: "wayDelay" + way.number
                        Layout.preferredWidth: Theme.fieldWidth
                        kind: "time"
                        enabled: way.delayValue ? way.delayValue.answered : false
                        driver: way.delayValue
                    }
                    Button {
                        objectName: "wayDelayIn" + way.number
                        text: "Dly"
                        checkable: true
                        enabled: way.delayBypass !== null
                        checked: way.delayBypass ? !way.delayBypass.value : false
                        onToggled: if (way.delayBypass) way.delayBypass.value = !checked
                    }
                    Button {
                        objectName: "wayCopyReset" + way.number
                        text: "\u2026"
                        onClicked: form.wayCopyResetRequested(way.number)
                    }
                }
            }
        }

        // The frequencies: the lower edge, the splits between the ways, the upper edge.
        GridLayout {
            objectName: "frequencies"
            visible: form.ways > 0
            Layout.fillWidth: true
            columns: 3
            columnSpacing: Theme.spacingSmall
            Repeater {
                model: form.ways > 0 ? form.ways + 1 : 0
                delegate: Label {
                    Layout.row: index
                    Layout.column: 0
                    text: index === 0 ? "Low Edge" : (index === form.ways ? "High Edge" : "Split " + index)
                }
            }
            Repeater {
                model: form.ways > 0 ? form.ways + 1 : 0
                delegate: Slider {
                    readonly property QtObject driver: form.backend ? form.backend.xoverFreqNDriver(index) : null
                    objectName: "frequency" + index
                    Layout.row: index
                    Layout.column: 1
                    Layout.fillWidth: true
                    enabled: driver !== null && driver.answered && form.frequencyInUse(index)
                    from: driver ? driver.min : 0
                    to: driver ? driver.max : 1
                    value: driver ? driver.networkValue : 0
                    onMoved: form.setFrequency(index, value)
                }
            }
            Repeater {
                model: form.ways > 0 ? form.ways + 1 : 0
                delegate: Label {
                    readonly property QtObject driver: form.backend ? form.backend.xoverFreqNDriver(index) : null
                    objectName: "frequencyText" + index
                    Layout.row: index
                    Layout.column: 2
                    Layout.preferredWidth: Theme.fieldWidth
                    text: driver && driver.answered ? driver.text : ""
                }
            }
        }
        ZoneOutputs {
            objectName: "zoneOutputs"
            Layout.fillWidth: true
            backend: form.backend
        }
        Item { Layout.fillHeight: true }
    }
}
