import QtQuick 2.15
import QtQuick.Window 2.15

// The root document: shows the splash screen, then the main window, and keeps what every window
// shares: the one control that looks hovered, the one that looks pressed, and the windows that
// come and go (second windows, remote-controller simulators, the front panel).
Item {
    id: mainDocument
    objectName: "mainDocument"

    property var orvelHoveredComponent: null
    property var orvelPressedComponent: null
    property var ipcPopoutWindows: []
    property var frontPanelPopoutWindow: null
    property bool isClosing: false
    // The main window once it is made (null before).
    readonly property var mainWindow: mainWindowLoader.item

    function orvelComponentSetHovered(comp) {
        if (orvelHoveredComponent && orvelHoveredComponent !== comp)
            orvelHoveredComponent.cancelHovered()
        orvelHoveredComponent = comp
    }
    function orvelComponentCancelHovered(comp) {
        if (orvelHoveredComponent === comp)
            orvelHoveredComponent = null
    }
    function orvelComponentSetPressed(comp) {
        if (orvelPressedComponent && orvelPressedComponent !== comp)
            orvelPressedComponent.cancelPressed()
        orvelPressedComponent = comp
    }
    function orvelComponentCancelPressed(comp) {
        if (orvelPressedComponent === comp)
            orvelPressedComponent = null
    }

    function createNonTransientChild(x, y) {
        var component = Qt.createComponent("MainChild.qml")
        if (component.status === Component.Error) {
            console.log("Error:", component.errorString())
            return null
        }
        var child = component.createObject(null, { "x": x, "y": y, "rootDocument": mainDocument })
        if (child === null) {
            console.log("Error:", component.errorString())
            return null
        }
        child.show()
        return child
    }

    // The controller simulator windows belong to later work: their document is not in the program
    // yet, so that one makes nothing until it is.
    function createIPSimPopoutWindow(x, y, title, simBackend) {
        var component = Qt.createComponent("IPCPopoutWindow.qml")
        if (component.status !== Component.Ready)
            return null
        var window = component.createObject(null, { "x": x, "y": y, "title": title, "simBackend": simBackend })
        if (window === null)
            return null
        var list = ipcPopoutWindows.slice()
        list.push(window)
        ipcPopoutWindows = list
        window.show()
        return window
    }
    function createFrontPanelSimPopoutWindow(x, y) {
        var component = Qt.createComponent("FrontPanel.qml")
        if (component.status !== Component.Ready)
            return null
        systemManager.createFrontPanelBackend()
        var window = component.createObject(null, { "x": x, "y": y, "title": "Front Panel" })
        if (window === null)
            return null
        frontPanelPopoutWindow = window
        window.closing.connect(function() { removePopoutWindowFromList(window) })
        window.show()
        return window
    }
    function popoutWindowForSim(simBackend) {
        for (var i = 0; i < ipcPopoutWindows.length; ++i)
            if (ipcPopoutWindows[i].simBackend === simBackend)
                return ipcPopoutWindows[i]
        return null
    }
    function popoutWindowForFrontEnd() {
        return frontPanelPopoutWindow
    }
    function removePopoutWindowFromList(window) {
        if (window === frontPanelPopoutWindow) {
            frontPanelPopoutWindow = null
            return
        }
        var list = []
        for (var i = 0; i < ipcPopoutWindows.length; ++i)
            if (ipcPopoutWindows[i] !== window)
                list.push(ipcPopoutWindows[i])
        ipcPopoutWindows = list
    }
    function closeAllSims() {
        // Closing windows take themselves off the list: work on a copy.
        var windows = ipcPopoutWindows.slice()
        ipcPopoutWindows = []
        for (var i = 0; i < windows.length; ++i)
            windows[i].close()
        if (frontPanelPopoutWindow) {
            var frontPanel = frontPanelPopoutWindow
            frontPanelPopoutWindow = null
            frontPanel.close()
        }
    }

    // The main window is made once the splash screen's first frame is out, so the splash shows
    // as soon as the program can draw. The main window's document is loaded by name only then:
    // named in this document, its whole tree of types would be loaded before the splash.
    function showMainWindow() {
        splashFallback.stop()
        if (!mainWindowLoader.item)
            mainWindowLoader.setSource("Root.qml", { "rootDocument": mainDocument })
    }

    Loader {
        id: splashLoader
        active: systemManager.showSplashScreen
        sourceComponent: SplashScreen {
            onFrameSwapped: splashTimer.start()
        }
        // Shown by call: a window declared visible under an item that is in no window waits for
        // that item to get one, which this document never does. The fallback counts from the
        // event loop's start: the document's own load is not the splash's wait.
        onLoaded: {
            item.show()
            Qt.callLater(function() {
                if (!mainWindowLoader.item)
                    splashFallback.start()
            })
        }
    }

    // The main window is made on the next turn of the loop, not inside the splash's frame.
    Timer {
        id: splashTimer
        interval: 0
        onTriggered: mainDocument.showMainWindow()
    }

    // A splash screen that is never drawn (a display that does not show it) holds the main window
    // back no longer than this; long enough that a loaded machine's slow first frame is not taken
    // for one.
    Timer {
        id: splashFallback
        interval: 2000
        onTriggered: mainDocument.showMainWindow()
    }

    Loader {
        id: mainWindowLoader
        objectName: "mainWindowLoader"
        onLoaded: {
            item.show()
            splashLoader.active = false
        }
        // A main window that cannot be made ends the program, as a root document that does not
        // load does, rather than leaving the splash screen up for ever.
        onStatusChanged: {
            if (status === Loader.Error) {
                console.error("The main window could not be made")
                Qt.exit(-1)
            }
        }
    }

    Component.onCompleted: {
        if (!systemManager.showSplashScreen)
            showMainWindow()
    }
}
