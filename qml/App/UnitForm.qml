import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The System page: the connection screen (or, while connected, the unit's status), the user
// libraries and the event logs.
Item {
    id: page
    objectName: "unitForm"

    // The main window (Root.qml), for the About box.
    property var mainWindow: null
    property alias tabBarIndex: tabBar.currentIndex
    readonly property bool hasConfigPermission: systemManager.currentUserPermissions !== null
                                                && systemManager.currentUserPermissions.hasPermission(0)

    function contextualHelpString() {
        if (tabBar.currentIndex === 2)
            return "System.htm#System.Logs"
        if (tabBar.currentIndex === 1)
            return "System.htm#System.Libraries"
        return systemManager.connectedToUnit ? "System.htm#System.Status" : "System.htm#System"
    }

    // The jump to the latest error (true) or notification (false): the combined log while
    // connected to a real unit, else the System Manager log, scrolled to that event.
    function showLatestEvent(error) {
        tabBar.currentIndex = 2
        logs.showLatest(error, systemManager.connectedToUnit && !systemManager.isConnectedOffline)
    }

    function openAbout() {
        if (mainWindow)
            mainWindow.openAbout()
    }

    Connections {
        target: systemManager
        function onConnectionStatusChanged() {
            if (!systemManager.connectedToUnit)
                tabBar.currentIndex = 0
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OrvelTabBar {
            id: tabBar
            objectName: "systemTabBar"
            Layout.fillWidth: true
            fontPixelSize: Theme.fontSizeTab
            model: [
                { "text": systemManager.connectedToUnit ? "Status" : "Connect", "enabled": true },
                { "text": "User Libraries", "enabled": true },
                { "text": "Logs", "enabled": true }
            ]
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            Item {
                UnitConnect {
                    id: connectScreen
                    anchors.fill: parent
                    visible: !systemManager.connectedToUnit
                    enabled: !systemManager.connectedToUnit
                    page: page
                }
                UnitStatus {
                    anchors.fill: parent
                    visible: systemManager.connectedToUnit
                    page: page
                }
            }
            Item {
                objectName: "librariesTab"

                UserLibraries {
                    anchors.fill: parent
                    manager: systemManager
                }
            }
            Item {
                objectName: "logsTab"

                SystemLogs {
                    id: logs
                    anchors.fill: parent
                }
            }
        }
    }
}
