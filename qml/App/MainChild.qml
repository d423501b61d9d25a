import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Window 2.15
import ThemeColours 1.0

// The second window: a further view of the Channels page (while no unit is connected, a note that
// says so), with its own busy overlay and message dialog. It destroys itself when closed.
ApplicationWindow {
    id: child
    objectName: "childWindow"
    // Every button and tab in the window, its popups included, shows its caption as written.
    font.capitalization: Theme.captionCapitalization
    title: "VDX System Manager"
    width: Theme.windowWidth
    height: Theme.windowHeight
    minimumWidth: Theme.windowMinimumWidth
    minimumHeight: Theme.windowMinimumHeight
    flags: Qt.Window | Qt.WindowFullscreenButtonHint
    color: Theme.backgroundColour

    Material.theme: Material.Dark
    Material.accent: Material.LightBlue

    property var rootDocument: null
    property int sideMargin: Theme.marginLarge
    property int midColumnMargin: Theme.marginLarge
    property real columnWidth: (width - 2 * sideMargin - 2 * midColumnMargin) / 3
    property bool isPrimaryWindow: false

    onClosing: child.destroy()

    WindowBackground {
        anchors.fill: parent
    }

    // Built once connected: while a connection runs nobody sees the strips.
    Loader {
        anchors.fill: parent
        active: systemManager.connectedToUnit
        sourceComponent: ChannelsPage {
            objectName: "childChannelsPage"
            manager: systemManager
        }
    }

    Label {
        objectName: "notConnectedText"
        anchors.centerIn: parent
        visible: !systemManager.connectedToUnit
        text: "Not connected to unit"
        color: Theme.dimTextColour
        font.pixelSize: Theme.fontSizeSplash
    }

    Popup {
        id: busyOverlay
        parent: child.contentItem
        width: child.width
        height: child.height
        margins: 0
        padding: 0
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: systemManager.isBusy
        background: Rectangle { color: Theme.overlayColour }
        Image {
            anchors.centerIn: parent
            sourceSize: Qt.size(100, 100)
            source: "qrc:/BusyAnim.gif"
        }
    }

    MainMessageDialog {
        parent: child.contentItem
        anchors.centerIn: parent
        manager: systemManager
    }
}
