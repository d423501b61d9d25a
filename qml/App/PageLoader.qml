import QtQuick 2.15

// A page of the main window built when it is first shown, or first reached by one of the window's
// functions, and not before: a page nobody has looked at builds nothing while a connection fills
// the models. A page that is not shown goes again when the next connection starts.
Loader {
    id: loader

    // The page's place in the window's stack, and the place the stack shows.
    property int index: -1
    property int currentIndex: -1
    readonly property bool shown: index >= 0 && index === currentIndex

    active: false
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true

    // The page, built first when it has not been yet.
    function page() {
        active = true
        return item
    }
    // Lets the page go unless it is shown; it is built again, on its first tab, when next shown.
    function release() {
        if (!shown)
            active = false
    }
}
