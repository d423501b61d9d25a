import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The Manage page: the connected unit's presets and their crossfade times, for a unit that plays tracks its tracks, and its
// scheduled events.
// Returns to its first tab whenever the connection changes.
Item {
    id: page
    objectName: "managePage"

    property alias tabBarIndex: tabBar.currentIndex

    // The tabs in order, each with the index of its page in the stack below and its help anchor;
    // a tab shows only while its condition holds.
    readonly property var tabs: {
        var list = [{ "text": "Presets", "enabled": true, "page": 0, "help": "Manage.htm#Manage.Presets" },
                    { "text": "Preset Crossfades", "enabled": true, "page": 3, "help": "Manage.htm#Manage.Crossfades" }]
        if (systemManager.connectedUnitHasPlayback)
            list.push({ "text": "Playback", "enabled": true, "page": 1, "help": "Manage.htm#Manage.Playback" })
        list.push({ "text": "Events", "enabled": true, "page": 2, "help": "Manage.htm#Manage.Events" })
        return list
    }
    readonly property int currentPage: tabBar.currentIndex >= 0 && tabBar.currentIndex < tabs.length
                                       ? tabs[tabBar.currentIndex].page : 0

    function contextualHelpString() {
        if (tabBar.currentIndex >= 0 && tabBar.currentIndex < tabs.length)
            return tabs[tabBar.currentIndex].help
        return "Manage.htm#Manage.Presets"
    }

    Connections {
        target: systemManager
        function onConnectionStatusChanged() { tabBar.currentIndex = 0 }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OrvelTabBar {
            id: tabBar
            objectName: "manageTabBar"
            Layout.fillWidth: true
            fontPixelSize: Theme.fontSizeTab
            model: page.tabs
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.currentPage

            SceneManager {
                backend: systemManager.sceneManager
                hasPlayback: systemManager.connectedUnitHasPlayback
                playback: systemManager.audioPlaybackBackend
                manager: systemManager
            }
            AudioPlaybackPage {
                backend: systemManager.audioPlaybackBackend
                offline: systemManager.isConnectedOffline
                audioFolder: systemManager.audioDirectory()
            }
            ScheduledEvents {
                backend: systemManager.scheduledEventsManager
                manager: systemManager
            }
            SceneCrossfade {
                backend: systemManager.sceneCrossfadeBackend
                manager: systemManager
            }
        }
    }
}
