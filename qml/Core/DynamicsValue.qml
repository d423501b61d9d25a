import QtQuick 2.15
import QtQuick.Controls 2.15

// One value of a processing block as a spin box over its driver's 16-bit code: a gain, a time, a
// frequency or a plain index; a value other than an index shows in the driver's own text and takes
// a typed value through the driver's own reading of it ("-3.5", "250 ms", "1k"); a text that is no
// number is refused. Writes go to its networkValue.
ValueBox {
    id: box

    // A CC driver of a parameter hub (or one with the same face: min, max, step, networkValue,
    // textOf and codeOf).
    property QtObject driver: null
    // "gain", "depth", "time", "frequency", "q" or "count" (the driver's steps, in its own text),
    // "index" (single steps through labels[]).
    property string kind: "gain"
    property var labels: []

    function valueText(code) {
        return box.kind === "index" ? (code < box.labels.length ? box.labels[code] : "")
                                    : (box.driver ? box.driver.textOf(code) : "")
    }

    read: kind === "index" || !driver ? null : function(text) { return box.driver ? box.driver.codeOf(text) : box.value }
    from: driver ? driver.min : 0
    to: driver ? driver.max : 0
    stepSize: kind === "index" || !driver ? 1 : driver.step
    value: driver ? driver.networkValue : 0
    textFromValue: function(value) { return box.valueText(value) }
    onValueModified: if (driver) driver.networkValue = value
}
