import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The settings of one parametric band: its type, frequency, and the width (notch), Q (bells) or
// gain (bells and shelves) that the type has. Bound to the band's drivers (an entry of a PEQ
// driver interface's bands); every edit goes to the unit through them, a typed value read by its
// driver.
Pane {
    id: form
    objectName: "PEQForm"

    // The selected band's drivers (cPEQBandDrivers).
    property QtObject bandDrivers: null

    readonly property int typeIndex: bandDrivers ? bandDrivers.peqTypeValue : -1
    readonly property bool isNotch: typeIndex === 6
    readonly property bool hasQ: typeIndex === 0 || typeIndex === 1
    readonly property bool hasGain: typeIndex >= 0 && typeIndex <= 3

    // The menus' arrow, drawn here: the style's own arrow image stays in Qt's image cache for good.
    Component {
        id: menuArrow
        Text {
            x: parent.width - width - Theme.spacingNormal
            y: (parent.height - height) / 2
            text: "\u25BE"
        }
    }

    GridLayout {
        columns: 2
        enabled: form.bandDrivers !== null

        Label { text: "Type" }
        ComboBox {
            id: typeMenu
            objectName: "PEQTypeMenu"
            model: ["Bell", "Bell Const Q", "LF Shelf", "HF Shelf", "LPass", "HPass", "Notch"]
            indicator: menuArrow.createObject(typeMenu)
            currentIndex: form.typeIndex
            onActivated: if (form.bandDrivers) form.bandDrivers.peqTypeValue = index
        }

        Label { text: "Frequency" }
        DynamicsValue {
            objectName: "PEQFrequency"
            kind: "frequency"
            driver: form.bandDrivers ? form.bandDrivers.frequencyDriver : null
        }

        Label { text: "Width"; visible: form.isNotch }
        ComboBox {
            id: widthMenu
            objectName: "PEQWidth"
            indicator: menuArrow.createObject(widthMenu)
            visible: form.isNotch
            model: ["10 Hz", "40 Hz", "80 Hz", "100 Hz"]
            currentIndex: form.bandDrivers ? form.bandDrivers.notchWidthIndex : 0
            onActivated: form.bandDrivers.notchWidthIndex = index
        }

        Label { text: "Q"; visible: form.hasQ }
        // The width as the bell's Q.
        DynamicsValue {
            objectName: "PEQQ"
            visible: form.hasQ
            kind: "q"
            driver: form.bandDrivers ? form.bandDrivers.widthDriver : null
        }

        Label { text: "Gain"; visible: form.hasGain }
        DynamicsValue {
            objectName: "PEQGain"
            visible: form.hasGain
            driver: form.bandDrivers ? form.bandDrivers.gainDriver : null
        }
    }
}
