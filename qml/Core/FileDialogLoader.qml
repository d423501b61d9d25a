import QtQuick 2.15

// A file dialog (its sourceComponent) made for one opening: a closed file dialog would go on
// watching the folder it browsed, and its parents, and wake the program many times a second.
// open() makes and opens it; `item` is the dialog while it is open and null otherwise. It goes
// once it has answered, after its handlers rather than from inside them. A file set through the
// dialog's currentFile while it shows is no choice: the platform's dialog leaves its name field
// alone while that field has the keyboard focus, as it does as soon as the dialog's window is active.
Loader {
    id: fileLoader
    active: false

    function open() {
        active = true
        item.open()
    }

    Connections {
        target: fileLoader.item
        function onVisibleChanged() {
            if (!fileLoader.item.visible)
                Qt.callLater(function() {
                    // Opened again meanwhile: it stays.
                    if (!fileLoader.item || !fileLoader.item.visible)
                        fileLoader.active = false
                })
        }
    }
}
