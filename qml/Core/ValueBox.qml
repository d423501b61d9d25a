import QtQuick 2.15
import QtQuick.Controls 2.15

// A spin box that takes a typed value: the text goes to `read`, the conversion of the value's own
// driver, which gives the current value back for a text that is no number. Every character may be
// typed, so that "1e9" reaches the driver whole and is refused there rather than read as 19; a
// refused text is replaced by the box's own text of its value.
SpinBox {
    id: box

    // function(text) giving the value a typed text stands for; none leaves the box closed to typing.
    property var read: null

    // The box's text of its value over what was typed: the value did not change, so its text
    // would not come back by itself.
    function showValue() {
        if (box.contentItem)
            box.contentItem.text = Qt.binding(function() { return box.displayText })
    }

    editable: read !== null
    validator: RegularExpressionValidator { regularExpression: /.{0,32}/ }
    valueFromText: function(text) {
        var value = box.read ? box.read(text) : box.value
        if (value === box.value)
            Qt.callLater(box.showValue)
        return value
    }
}
