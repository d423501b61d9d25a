import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ThemeColours 1.0
import Orvel 1.0

// The window of one simulated controller ("RQC Slot 1", "Unit GPIO"). Closing it drops its
// simulator.
ApplicationWindow {
    id: window
    objectName: "ipcPopoutWindow"
    // Every button and tab in the window, its popups included, shows its caption as written.
    font.capitalization: Theme.captionCapitalization
    color: Theme.panelBackgroundColour
    width: simView.implicitWidth + 2 * Theme.marginLarge
    height: simView.implicitHeight + 2 * Theme.marginLarge

    // The simulator shown (cIPCSimulatorBackend).
    property QtObject simBackend: null
    // The system manager (the program's systemManager).
    property QtObject manager: typeof systemManager !== "undefined" ? systemManager : null

    onClosing: {
        if (typeof mainDocument !== "undefined" && mainDocument)
            mainDocument.removePopoutWindowFromList(window)
        var popouts = manager ? manager.ipcPopoutManager : null
        var backend = simBackend
        simBackend = null
        if (popouts && backend)
            popouts.removeIpSimulator(backend)
    }

    IPCSim {
        id: simView
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        backend: window.simBackend
    }
}
