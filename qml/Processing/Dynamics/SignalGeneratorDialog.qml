import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The signal generator page as the Configure page's "Signal Generators" button opens it, with
// "Close": as large as the page needs, within the window (the page's meter gives way first).
OrvelDialog {
    id: dialog
    objectName: "SignalGeneratorDialog"
    modal: true

    // The system manager (systemManager).
    property QtObject manager: null
    readonly property real windowWidth: Overlay.overlay ? Overlay.overlay.width : implicitWidth
    readonly property real windowHeight: Overlay.overlay ? Overlay.overlay.height : implicitHeight

    width: Math.min(implicitWidth, windowWidth - 2 * Theme.marginLarge)
    height: Math.min(implicitHeight, windowHeight - 2 * Theme.marginLarge)

    function openDialog() { open() }

    contentItem: SignalGenerator {
        backend: dialog.manager ? dialog.manager.signalGeneratorBackend : null
    }
    footer: DialogButtonBox {
        Button {
            objectName: "signalGeneratorCloseButton"
            text: "Close"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
