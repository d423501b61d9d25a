import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0
import VNDrivers 1.0

// The seconds-and-frames value editor: a count of 20 ms frames between the min and max of the
// driver it is given (written to the driver), or of minimum and maximum when it has none (the
// count then belongs to the editor, as `frames`). Whole seconds and the frames left over are edited
// in two fields; the count is kept inside the range by the C++ value.
Row {
    id: editor

    property alias driver: count.driver
    property alias minimum: count.minimum
    property alias maximum: count.maximum
    property alias frames: count.frames
    readonly property alias text: count.text

    spacing: Theme.spacingSmall

    SecondsFramesValue { id: count }

    // Each field takes a typed whole number, read by the count; anything else is refused.
    ValueBox {
        id: secondsBox
        objectName: "secondsField"
        read: function(text) { return count.secondsOf(text) }
        from: count.minimumSeconds
        to: count.maximumSeconds
        value: count.seconds
        onValueModified: {
            count.setSecondsAndFrames(value, count.framePart)
            secondsBox.value = Qt.binding(function() { return count.seconds })
        }
    }
    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("s")
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeNormal
    }
    ValueBox {
        id: framesBox
        objectName: "framesField"
        read: function(text) { return count.framesOf(text) }
        from: 0
        to: 49
        value: count.framePart
        onValueModified: {
            count.setSecondsAndFrames(count.seconds, value)
            framesBox.value = Qt.binding(function() { return count.framePart })
        }
    }
    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("f")
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeNormal
    }
}
