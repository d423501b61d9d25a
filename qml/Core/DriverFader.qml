import QtQuick 2.15
import QtQuick.Controls 2.15

// A fader or slider over a continuous driver's 16-bit code (min..max), enabled once the unit has
// sent it. Dragging writes the code; the arrow keys and each notch of the wheel move it one of the
// driver's own steps (half a dB on a gain), Page Up and Page Down ten: the driver counts the steps,
// so the page never works on codes. A click gives it the keyboard.
Slider {
    id: fader

    // A hub's or adapting CC driver (answered, min, max, networkValue, stepFrom).
    property QtObject driver: null
    // The wheel's turn not yet a whole notch (a touchpad turns in small parts).
    property int wheelRest: 0
    // A page that moves by the wheel leaves it to the fader under the pointer.
    readonly property bool takesWheel: enabled

    function stepBy(steps) {
        if (fader.driver && fader.enabled && steps !== 0)
            fader.driver.networkValue = fader.driver.stepFrom(fader.driver.networkValue, steps)
    }

    focusPolicy: Qt.StrongFocus
    enabled: driver ? driver.answered : false
    from: driver ? driver.min : 0
    to: driver ? driver.max : 1
    // The bottom of a range whose bottom is off shows at the bottom.
    value: driver ? Math.max(driver.networkValue, driver.min) : 0
    onMoved: if (driver) driver.networkValue = value

    Keys.onPressed: function(event) {
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Right:
            fader.stepBy(1)
            break
        case Qt.Key_Down:
        case Qt.Key_Left:
            fader.stepBy(-1)
            break
        case Qt.Key_PageUp:
            fader.stepBy(10)
            break
        case Qt.Key_PageDown:
            fader.stepBy(-10)
            break
        default:
            return
        }
        event.accepted = true
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: function(wheel) {
            // As the stock slider reads a wheel: the vertical turn, else the sideways one.
            var turn = wheel.angleDelta.y !== 0 ? (wheel.inverted ? -wheel.angleDelta.y : wheel.angleDelta.y)
                                                : wheel.angleDelta.x
            // A notch turns 120 eighths of a degree.
            fader.wheelRest += turn
            var notches = fader.wheelRest < 0 ? Math.ceil(fader.wheelRest / 120) : Math.floor(fader.wheelRest / 120)
            fader.wheelRest -= notches * 120
            fader.stepBy(notches)
        }
    }
}
