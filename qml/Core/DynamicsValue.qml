import QtQuick 2.15
import QtQuick.Controls 2.15

// One value of a dynamics block as a spin box over its driver's 16-bit code: a gain, a time or a
// plain index; a gain or a time shows in the driver's own text. Writes go to its networkValue.
SpinBox {
    id: box

    // A CC driver of a parameter hub.
    property QtObject driver: null
    // "gain", "depth", "time" or "count" (the driver's steps, in its own text), "index"
    // (single steps through labels[]).
    property string kind: "gain"
    property var labels: []

    function valueText(code) {
        return box.kind === "index" ? (code < box.labels.length ? box.labels[code] : "")
                                    : (box.driver ? box.driver.textOf(code) : "")
    }

    editable: false
    from: driver ? driver.min : 0
    to: driver ? driver.max : 0
    stepSize: kind === "index" || !driver ? 1 : driver.step
    value: driver ? driver.networkValue : 0
    textFromValue: function(value) { return box.valueText(value) }
    onValueModified: if (driver) driver.networkValue = value
}
