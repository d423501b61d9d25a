import QtQuick 2.15
import VNDrivers 1.0

// A page with one control of each kind, bound to its driver as the editor's pages bind them.
Item {
    id: page

    property alias muteDriver: muteDriver
    property alias colourDriver: colourDriver
    property alias selectDriver: selectDriver
    property alias levelDriver: levelDriver

    readonly property bool muted: muteDriver.value
    readonly property int colour: colourDriver.integerValue
    readonly property bool selected: selectDriver.value
    readonly property int selection: selectDriver.integerValue
    readonly property real level: levelDriver.value
    readonly property int levelCode: levelDriver.networkValue
    readonly property int levelTop: levelDriver.max

    function press() { muteDriver.value = !muteDriver.value }
    function pick(colourIndex) { colourDriver.value = colourIndex }
    function select(on) { selectDriver.value = on }
    function slide(position) { levelDriver.value = position }

    QtBooleanSwitchDriver { id: muteDriver; netObjectName: "SM Page Mute" }
    QtIntegerSwitchDriver { id: colourDriver; netObjectName: "SM Page Colour" }
    QtSignalSlotSwitchDriver { id: selectDriver; netObjectName: "SM Page Select" }
    QtSignalSlotContinuousControllerDriver { id: levelDriver; netObjectName: "SM Page Level" }

    Component.onCompleted: levelDriver.setRange(0, 1000, false)
}
