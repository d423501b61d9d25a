import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import ThemeColours 1.0

// The main window: five tabs over the pages, the status bar, the busy overlay, the main dialog,
// the time-sync prompt and the About box. Pages of later work are empty and their tabs follow
// the connection as they will.
ApplicationWindow {
    id: root
    objectName: "mainWindow"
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

    // The root document (main.qml).
    property var rootDocument: null
    property int sideMargin: Theme.marginLarge
    property int midColumnMargin: Theme.marginLarge
    property real columnWidth: (width - 2 * sideMargin - 2 * midColumnMargin) / 3
    property alias mainTabBarIndex: mainTabBar.currentIndex
    property alias statusOrLogTabBarIndex: systemPage.tabBarIndex
    property bool pendingOpenSystemManagerDialog: false
    property bool pendingOpenConfirmSyncTime: false
    property bool isPrimaryWindow: true
    property var childWindow: null
    property bool isClosing: false
    // CONFIG_PERMISSION of the logged-in user.
    readonly property bool hasConfigPermission: systemManager.currentUserPermissions !== null
                                                && systemManager.currentUserPermissions.hasPermission(0)

    function openHelp() {
        // The pages not yet in the program answer here once they are.
        if (mainTabBar.currentIndex === 0)
            systemManager.showHelpContext(systemPage.contextualHelpString())
        else if (mainTabBar.currentIndex === 1)
            systemManager.showHelpContext(configurePage.page().contextualHelpString())
        else if (mainTabBar.currentIndex === 2)
            systemManager.showHelpContext(managePage.page().contextualHelpString())
        else
            systemManager.showHelp()
    }
    function selectSystemTab(systemTab) {
        mainTabBar.currentIndex = 0
        systemPage.tabBarIndex = systemTab
    }
    // The Channels page scrolls to the strip once its popups are in the program.
    function jumpToInputStrip(input, tab) {
        mainTabBar.currentIndex = 3
        channelsPage.page().showInputStrip(input)
    }
    function jumpToZoneStrip(zone, tab) {
        mainTabBar.currentIndex = 3
        channelsPage.page().showZoneStrip(zone)
    }
    function openZonesConfig() {
        mainTabBar.currentIndex = 1
        configurePage.page().openZonesConfig()
    }
    // The pages other than System that are not shown, let go when a connection starts: what they
    // showed belonged to the last unit, and the connection fills no page nobody sees.
    function releaseHiddenPages() {
        configurePage.release()
        managePage.release()
        channelsPage.release()
        assignPage.release()
        ioPage.release()
    }
    function openSystemManagerDialog() {
        if (systemManager.isBusy)
            pendingOpenSystemManagerDialog = true
        else
            mainDialog.open()
    }
    function openConfirmSyncTime() {
        if (systemManager.isBusy)
            pendingOpenConfirmSyncTime = true
        else
            timeSyncPrompt.openConfirm()
    }
    function mainWindowWidth() { return width }
    function mainWindowHeight() { return height }
    function mapToMainWindow(item, x, y) { return item.mapToItem(contentItem, x, y) }
    function openAbout() { aboutBox.open() }
    function makeChildWindow() {
        if (childWindow || !rootDocument)
            return
        childWindow = rootDocument.createNonTransientChild(root.x + Theme.childWindowOffset, root.y + Theme.childWindowOffset)
        if (childWindow)
            childWindow.closing.connect(function() { root.childWindow = null })
    }

    onClosing: {
        isClosing = true
        if (childWindow) {
            var child = childWindow
            childWindow = null
            child.close()
        }
        if (rootDocument)
            rootDocument.closeAllSims()
        systemManager.closingMainWindow()
    }

    Connections {
        target: systemManager
        function onForceViewToLatestError() {
            root.selectSystemTab(2)
            systemPage.showLatestEvent(true)
        }
        function onForceViewToLatestNotification() {
            root.selectSystemTab(2)
            systemPage.showLatestEvent(false)
        }
        function onForceViewToConnectionStatus() { root.selectSystemTab(0) }
        function onConnectionStatusChanged() {
            if (root.rootDocument)
                root.rootDocument.closeAllSims()
            if (systemManager.connectingToUnit)
                root.releaseHiddenPages()
            // The pages of later work return to their first tab here.
        }
        function onJumpToZonesConfigSignal() {
            root.raise()
            root.openZonesConfig()
        }
        function onUnitTimeSyncNeededSignal() { timeSyncPrompt.openMismatch() }
        function onIsBusyChanged() {
            if (systemManager.isBusy) {
                busyOverlay.open()
            } else {
                busyOverlay.close()
            }
        }
    }

    WindowBackground {
        anchors.fill: parent
        holdHeight: mainTabBar.height + Theme.windowHoldHeight
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OrvelTabBar {
            id: mainTabBar
            objectName: "mainTabBar"
            Layout.fillWidth: true
            fontPixelSize: Theme.fontSizeMainTab
            // Every page is in the program: a tab follows the connection (and Configure the user's
            // permission), whether its page has been built yet or not.
            model: [
                { "text": "System", "enabled": true },
                { "text": "Configure", "enabled": systemManager.connectedToUnit && root.hasConfigPermission },
                { "text": "Manage", "enabled": systemManager.connectedToUnit },
                { "text": "Channels", "enabled": systemManager.connectedToUnit },
                { "text": "Assign", "enabled": systemManager.connectedToUnit },
                { "text": "I/O", "enabled": systemManager.connectedToUnit }
            ]
        }

        StackLayout {
            id: pages
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: mainTabBar.currentIndex

            UnitForm {
                id: systemPage
                objectName: "systemPage"
                mainWindow: root
            }
            // The other pages, each built when first shown (PageLoader.qml).
            PageLoader {
                id: configurePage
                objectName: "configurePageLoader"
                index: 1
                currentIndex: pages.currentIndex
                sourceComponent: ConfigurePage {
                    manager: systemManager
                    onShowMainDialog: mainDialog.show(text, false)
                }
            }
            PageLoader {
                id: managePage
                objectName: "managePageLoader"
                index: 2
                currentIndex: pages.currentIndex
                sourceComponent: ManagePage {}
            }
            PageLoader {
                id: channelsPage
                objectName: "channelsPageLoader"
                index: 3
                currentIndex: pages.currentIndex
                // Its strips take longer than a click may wait on their first showing.
                busySign: true
                sourceComponent: ChannelsPage {
                    objectName: "channelsPage"
                    manager: systemManager
                }
            }
            // Assign: the assignment grids and the rooms view.
            PageLoader {
                id: assignPage
                objectName: "assignPageLoader"
                index: 4
                currentIndex: pages.currentIndex
                sourceComponent: AssignPage {
                    manager: systemManager
                }
            }
            // I/O: the patch grid.
            PageLoader {
                id: ioPage
                objectName: "ioPageLoader"
                index: 5
                currentIndex: pages.currentIndex
                sourceComponent: IOGridPage {
                    objectName: "ioPage"
                    grid: systemManager.ioGrid
                }
            }
        }

        LogoBar {
            id: logoBar
            Layout.fillWidth: true
            mainWindow: root
        }
    }

    // While the system manager works: a translucent sheet over everything with a turning wheel.
    Popup {
        id: busyOverlay
        objectName: "busyOverlay"
        parent: root.contentItem
        x: 0
        y: 0
        width: root.width
        height: root.height
        margins: 0
        padding: 0
        modal: true
        closePolicy: Popup.NoAutoClose
        background: Rectangle { color: Theme.overlayColour }

        Image {
            id: busyWheel
            objectName: "busyAnimation"
            anchors.centerIn: parent
            width: Theme.busyAnimationSize
            height: Theme.busyAnimationSize
            sourceSize: Qt.size(100, 100)
            source: "qrc:/BusyAnim.gif"
            property int frame: 0
            rotation: frame * 45
        }
        Timer {
            interval: 500
            repeat: true
            running: busyOverlay.visible && systemManager.isBusy
            onTriggered: busyWheel.frame = (busyWheel.frame + 1) % 8
        }

        onClosed: {
            if (mainDialog.pending) {
                mainDialog.pending = false
                mainDialog.open()
            } else if (root.pendingOpenConfirmSyncTime) {
                timeSyncPrompt.openConfirm()
            }
            if (root.pendingOpenSystemManagerDialog && !mainDialog.opened)
                mainDialog.open()
            root.pendingOpenSystemManagerDialog = false
            root.pendingOpenConfirmSyncTime = false
        }
    }

    MainMessageDialog {
        id: mainDialog
        parent: root.contentItem
        anchors.centerIn: parent
        manager: systemManager
        onJumpToUnitTabRequested: root.selectSystemTab(0)
    }

    TimeSyncPrompt {
        id: timeSyncPrompt
        parent: root.contentItem
        anchors.centerIn: parent
    }

    OrvelAbout {
        id: aboutBox
        parent: root.contentItem
        anchors.centerIn: parent
    }

    Component.onCompleted: {
        if (systemManager.isBusy)
            busyOverlay.open()
    }
}
