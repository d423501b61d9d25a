import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The connection's state in one short text for the status bar: the progress while connecting,
// the unit once connected.
Label {
    id: label
    objectName: "ConnectionStatusLabel"
    font.pixelSize: Theme.fontSizeSmall

    // The system manager (systemManager).
    property QtObject manager: null

    text: {
        if (!manager)
            return "Not Connected"
        if (manager.connectingToUnit)
            return "Connecting to " + manager.connectedUnitName + "\n(" + manager.connectionCompletionPercent + "%)"
        if (manager.connectedToUnit)
            return "Connected to " + manager.connectedUnitName
        return "Not Connected"
    }
}
