import QtQuick 2.15
import QtQuick.Controls 2.15

// The signal generator page as the Configure page's "Signal Generators" button opens it.
Popup {
    id: dialog
    objectName: "SignalGeneratorDialog"
    modal: true

    // The system manager (systemManager).
    property QtObject manager: null

    function openDialog() { open() }

    SignalGenerator {
        anchors.fill: parent
        backend: dialog.manager ? dialog.manager.signalGeneratorBackend : null
    }
}
