import QtQuick 2.15
import QtQuick.Controls 2.15

// The signal generator page as the Configure page's "Signal Generators" button opens it, with
// "Close".
OrvelDialog {
    id: dialog
    objectName: "SignalGeneratorDialog"
    modal: true

    // The system manager (systemManager).
    property QtObject manager: null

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
