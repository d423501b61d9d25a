import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ThemeColours 1.0

// A page of the main window built when it is first shown, or first reached by one of the window's
// functions, and not before: a page nobody has looked at builds nothing while a connection fills
// the models. A page that is not shown goes again when the next connection starts.
Loader {
    id: loader

    // The page's place in the window's stack, and the place the stack shows.
    property int index: -1
    property int currentIndex: -1
    readonly property bool shown: index >= 0 && index === currentIndex
    // A page that takes longer to build than a click may wait: when first shown the busy sign is
    // drawn first, and the page is built on the frame after, so the click is answered at once.
    property bool busySign: false
    // Shown, the busy sign asked for and the page not built yet.
    property bool pending: false

    active: false
    onShownChanged: showIfShown()
    Component.onCompleted: showIfShown()

    function showIfShown() {
        if (!shown)
            pending = false
        else if (!active && busySign)
            pending = true
        else
            active = true
    }
    // The page, built first when it has not been yet.
    function page() {
        pending = false
        active = true
        return item
    }
    // Lets the page go unless it is shown; it is built again, on its first tab, when next shown.
    function release() {
        if (!shown)
            active = false
    }

    // The frame with the busy sign is out: now the page is built.
    Connections {
        target: loader.pending ? loader.Window.window : null
        function onFrameSwapped() {
            if (loader.pending)
                loader.page()
        }
    }

    BusyIndicator {
        objectName: loader.objectName + "Busy"
        anchors.centerIn: parent
        width: Theme.busyAnimationSize
        height: Theme.busyAnimationSize
        running: loader.pending
        visible: running
    }
}
