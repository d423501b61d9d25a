import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The Configure page: its own tab bar (only for a user with the configuration permission) over
// the unit configuration, the controllers, the Tether devices, the I/O Port card and the user
// profiles. It returns to its first tab whenever the
// connection changes. The tabs of other subsystems join the bar as their pages arrive.
Item {
    id: page
    objectName: "configurePage"

    // The system manager (systemManager).
    property QtObject manager: null
    property alias tabBarIndex: tabBar.currentIndex
    readonly property bool hasConfigPermission: manager !== null && manager.currentUserPermissions !== null
                                                && manager.currentUserPermissions.hasPermission(0)
    readonly property var helpPages: ["Configure.htm#Configure.Unit", "Configure.htm#Configure.Controllers",
                                      "Configure.htm#Configure.Tether", "Configure.htm#Configure.IO.Port",
                                      "Configure.htm#Configure.Profiles",
                                      "Configure.htm#Configure.External.Control"]

    // Failures of the profile edits, for the main window's dialog.
    signal showMainDialog(string text)

    function contextualHelpString() { return helpPages[Math.max(0, tabBar.currentIndex)] }
    function openZonesConfig() {
        tabBar.currentIndex = 0
        unitPage.openZonesConfig()
    }

    Connections {
        target: page.manager
        function onConnectionStatusChanged() {
            tabBar.currentIndex = 0
            // What the controllers' page showed belonged to the connection before.
            controllersLoader.kept = false
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Hidden by its holder: a hidden tab bar in a layout loses its width and its tabs their size.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: page.hasConfigPermission ? tabBar.implicitHeight : 0
            visible: page.hasConfigPermission

            OrvelTabBar {
                id: tabBar
                objectName: "configureTabBar"
                width: parent.width
                fontPixelSize: Theme.fontSizeLarge
                model: [
                    { "text": "Unit", "enabled": true },
                    { "text": "Controllers", "enabled": page.manager !== null && page.manager.connectedToUnit },
                    { "text": "Tether", "enabled": page.manager !== null && page.manager.connectedUnitSupportsTether,
                      "visible": page.manager !== null && page.manager.tobrinStatusBackendUnit !== null },
                    { "text": "I/O Port", "enabled": true },
                    { "text": "Profiles", "enabled": page.manager !== null && !page.manager.isConnectedOffline },
                    { "text": "External Control", "enabled": page.manager !== null && !page.manager.isConnectedOffline }
                ]
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            UnitConfigManagement {
                id: unitPage
                manager: page.manager
            }
            // The controllers' page is made when its tab first opens while a unit is connected (one
            // made while hidden left the tab bars of pages made later laying out in a loop), and kept
            // until the connection ends: a later visit shows the page as it was, with its surface,
            // settings panel and chosen slots, instead of making them all again.
            Item {
                Loader {
                    id: controllersLoader
                    objectName: "ipControllersLoader"
                    anchors.fill: parent
                    readonly property bool connected: page.manager !== null && page.manager.connectedToUnit
                    // The tab has been opened since the connection started.
                    property bool kept: false
                    active: connected && kept
                    sourceComponent: IPControllersPage { manager: page.manager }
                    function keepIfShown() {
                        if (connected && tabBar.currentIndex === 1)
                            kept = true
                    }
                    onConnectedChanged: {
                        if (!connected)
                            kept = false
                        keepIfShown()
                    }
                    Connections {
                        target: tabBar
                        function onCurrentIndexChanged() { controllersLoader.keepIfShown() }
                    }
                }
            }
            TobrinStatusPage {
                objectName: "tetherPage"
                backend: page.manager ? page.manager.tobrinStatusBackendUnit : null
            }
            IOPortPage {
                backend: page.manager ? page.manager.portBBackend : null
            }
            // The profiles page shows itself only to the administrator: the stack shows its holder.
            Item {
                UserProfileManagement {
                    anchors.fill: parent
                    manager: page.manager ? page.manager.userProfileManager : null
                    onShowMainDialog: page.showMainDialog(text)
                }
            }
            ExternalControlSecurity {
                objectName: "externalControlPage"
                manager: page.manager
            }
        }
    }
}
