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

    Loader {
        id: splashLoader
        active: systemManager.showSplashScreen
        sourceComponent: SplashScreen {
            visible: true
        }
        onLoaded: splashTimer.start()
    }

    Timer {
        id: splashTimer
        interval: 100
        onTriggered: mainWindowLoader.active = true
    }

    Loader {
        id: mainWindowLoader
        objectName: "mainWindowLoader"
        active: !systemManager.showSplashScreen
        sourceComponent: Root {
            rootDocument: mainDocument
        }
        onLoaded: {
            item.show()
            splashLoader.active = false
        }
    }
}
