import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The preset library of one entry type at one place (an input channel, a zone or a crossover
// way): recall any entry, store a new one, and overwrite, rename or delete the user's entries.
// Factory entries carry a padlock and can only be recalled.
Popup {
    id: popup
    objectName: "libraryPopup"
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: Theme.minorSpacing
    width: Theme.libraryDialogWidth
    height: Theme.libraryDialogHeight
    background: Rectangle {
        color: popup.Material.backgroundColor
        border.color: Theme.bankViewColours.stripBorder
    }

    // The cLibraryManager.
    property QtObject library: null
    // Where stores and recalls go: -1 for what the place does not name.
    property int input: -1
    property int zone: -1
    property int way: -1
    property int type: 0
    property bool isPrimaryPEQ: true
    // What the next rebuilt list selects: the entry just added (or given its new name), or the
    // neighbour of the entry just deleted.
    property bool justAdded: false
    property bool justDeleted: false
    property string lastName: ""

    readonly property bool busy: library !== null && library.busy
    readonly property var entries: library ? library.libraryEntriesForSelectedType : []
    readonly property QtObject selectedEntry: list.currentIndex >= 0 && list.currentIndex < entries.length
                                              ? entries[list.currentIndex] : null
    readonly property bool userEntrySelected: selectedEntry !== null && selectedEntry.isUserEntry

    property alias list: list
    property alias nameDialog: nameDialog
    property alias question: question

    function openFor(inputIndex, zoneIndex, wayIndex, entryType, primaryPEQ) {
        if (!library)
            return
        library.updateAll()
        justAdded = false
        justDeleted = false
        input = inputIndex
        zone = zoneIndex
        way = wayIndex
        type = entryType
        isPrimaryPEQ = primaryPEQ
        library.selectedType = entryType
        selectRow(-1)
        open()
    }

    // The row the user chose, kept across rebuilds of the list (a store or an update elsewhere).
    property bool keepSelection: false
    property string keptName: ""
    property bool keptUser: false

    function selectRow(i) {
        var entries = library ? library.libraryEntriesForSelectedType : []
        list.currentIndex = i
        keepSelection = i >= 0 && i < entries.length
        if (keepSelection) {
            keptName = entries[i].name
            keptUser = entries[i].isUserEntry
        }
    }
    function rowOf(entries, name, user) {
        for (var i = 0; i < entries.length; ++i)
            if (entries[i].name === name && entries[i].isUserEntry === user)
                return i
        return -1
    }

    // After an addition the new row; after a deletion the last row at or before the deleted
    // name, else the first; after any other change the row chosen before.
    function selectAfterChange() {
        if (!visible || !library)
            return
        var entries = library.libraryEntriesForSelectedType
        if (justAdded) {
            // A store lists its entry only once it has finished: until then the flag stays.
            var added = rowOf(entries, lastName, true)
            if (added >= 0) {
                justAdded = false
                selectRow(added)
                return
            }
        } else if (justDeleted) {
            justDeleted = false
            var found = -1
            for (var j = 0; j < entries.length; ++j)
                if (entries[j].name <= lastName)
                    found = j
            selectRow(entries.length === 0 ? -1 : Math.max(found, 0))
            return
        }
        selectRow(keepSelection ? rowOf(entries, keptName, keptUser) : -1)
    }

    Connections {
        target: popup.library
        // After the list's own reset to the new model.
        function onLibraryEntriesChanged() { Qt.callLater(popup.selectAfterChange) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.minorSpacing
        Label {
            objectName: "libraryTitle"
            font.pixelSize: Theme.fontSizeTitle
            text: popup.library ? popup.library.libraryTitle(popup.type) : ""
        }
        ListView {
            id: list
            objectName: "libraryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            currentIndex: -1
            model: popup.entries
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                objectName: "libraryRow"
                width: ListView.view.width
                height: Theme.presetRowHeight
                // The row's height holds its text: no room for the style's padding.
                topPadding: 0
                bottomPadding: 0
                highlighted: ListView.isCurrentItem
                onClicked: popup.selectRow(index)
                contentItem: RowLayout {
                    spacing: Theme.minorSpacing
                    Label {
                        Layout.fillWidth: true
                        text: modelData.name
                        elide: Text.ElideRight
                    }
                    Image {
                        objectName: "libraryPadlock"
                        visible: !modelData.isUserEntry
                        source: "qrc:/Padlock_Icon.svg"
                        sourceSize.width: Theme.presetIconSize
                        sourceSize.height: Theme.presetIconSize
                    }
                }
            }
        }
        GridLayout {
            columns: 3
            columnSpacing: Theme.minorSpacing
            rowSpacing: Theme.minorSpacing
            Button {
                objectName: "libraryRecall"
                text: "Recall"
                enabled: popup.selectedEntry !== null && !popup.busy
                onClicked: {
                    var result = popup.library.recallLibraryEntry(popup.input, popup.zone, popup.way, popup.isPrimaryPEQ,
                                                                   popup.type, popup.selectedEntry.name,
                                                                   popup.selectedEntry.isUserEntry)
                    if (result !== "")
                        question.warn(result)
                    else
                        popup.close()
                }
            }
            Button {
                objectName: "libraryStoreNew"
                text: "Store New"
                enabled: popup.library !== null && !popup.busy
                onClicked: nameDialog.openFor(popup.type, false, "", "Enter name for new library entry")
            }
            Button {
                objectName: "libraryOverwrite"
                text: "Overwrite"
                enabled: popup.userEntrySelected && !popup.busy
                onClicked: {
                    question.action = "overwrite"
                    question.ask("About to overwrite library entry '" + popup.selectedEntry.name + "'\n\nAre you sure?")
                }
            }
            Button {
                objectName: "libraryRename"
                text: "Rename"
                enabled: popup.userEntrySelected && !popup.busy
                onClicked: nameDialog.openFor(popup.type, true, popup.selectedEntry.name, "Rename library entry")
            }
            Button {
                objectName: "libraryDelete"
                text: "Delete"
                enabled: popup.userEntrySelected && !popup.busy
                onClicked: {
                    question.action = "delete"
                    question.ask("About to delete library entry '" + popup.selectedEntry.name + "'\n\nAre you sure?")
                }
            }
            Button {
                objectName: "libraryClose"
                text: "Close"
                enabled: popup.library === null || !popup.busy
                onClicked: popup.close()
            }
        }
    }

    LibraryNameDialog {
        id: nameDialog
        library: popup.library
        parent: Overlay.overlay
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        onNameChosen: {
            popup.justAdded = true
            popup.lastName = newName
            if (rename)
                popup.library.renameLibraryEntry(popup.type, oldName, newName)
            else
                popup.library.storeLibraryEntry(popup.input, popup.zone, popup.way, popup.isPrimaryPEQ, popup.type,
                                                newName)
        }
    }

    LibraryQuestion {
        id: question
        objectName: "libraryQuestion"
        parent: Overlay.overlay
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        // What OK does: "overwrite" or "delete" of the selected entry.
        property string action: ""
        onConfirmed: {
            var entry = popup.selectedEntry
            if (!entry)
                return
            if (action === "overwrite") {
                // The rebuilt list keeps the overwritten row selected.
                popup.justAdded = true
                popup.lastName = entry.name
                popup.library.storeLibraryEntry(popup.input, popup.zone, popup.way, popup.isPrimaryPEQ, popup.type,
                                                entry.name)
            } else if (action === "delete") {
                popup.justDeleted = true
                popup.lastName = entry.name
                popup.library.deleteLibraryEntry(popup.type, entry.name)
            }
        }
    }
}
