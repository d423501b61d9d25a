import QtQuick 2.15
import QtQuick.Controls 2.15

// One value of a dynamics block as a spin box over its driver's 16-bit code: a gain, a time or a
// plain index, shown in its unit (a gain in the driver's own text). Writes go to its networkValue.
SpinBox {
    id: box

    // A CC driver of a parameter hub.
    property QtObject driver: null
    // "gain" (dB), "time" (ms or s), "index" (labels[]), "depth" (dB below unity).
    property string kind: "gain"
    property var labels: []

    function timeText(code) {
        var seconds = code === 0 ? 0 : Math.pow(10, (code - 1) * 11 / 65536) * 1e-6
        if (seconds >= 1)
            return seconds.toFixed(2) + " s"
        if (seconds >= 0.001)
            return (seconds * 1000).toFixed(1) + " ms"
        return (seconds * 1e6).toFixed(0) + " us"
    }
    function valueText(code) {
        switch (box.kind) {
        case "time": return timeText(code)
        case "index": return code < box.labels.length ? box.labels[code] : ""
        default: return box.driver ? box.driver.textOf(code) : ""
        }
    }

    editable: false
    from: driver ? driver.min : 0
    to: driver ? driver.max : 0
    stepSize: kind === "index" ? 1 : (kind === "time" ? 64 : 128)
    value: driver ? driver.networkValue : 0
    textFromValue: function(value) { return box.valueText(value) }
    onValueModified: if (driver) driver.networkValue = value
}
