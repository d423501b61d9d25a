import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import ThemeColours 1.0

// The System page's "User Libraries": every user entry of every type, renamed and deleted here,
// and exported to or imported from library archive files (".lba").
Item {
    id: tab
    objectName: "userLibraries"

    // The system manager (systemManager): its libraryManager and its busy flag.
    property QtObject manager: null
    readonly property QtObject library: manager ? manager.libraryManager : null
    readonly property var entries: library ? library.userLibraryEntries : []
    readonly property QtObject selectedEntry: list.currentIndex >= 0 && list.currentIndex < entries.length
                                              ? entries[list.currentIndex] : null
    // What the next rebuilt list selects: the entry of this type and name, or the neighbour of it.
    property bool justRenamed: false
    property bool justDeleted: false
    property int lastType: -1
    property string lastName: ""

    onVisibleChanged: if (library) library.updateAll()

    function setBusy(busy) {
        if (manager)
            manager.isBusy = busy
    }
    // Sorted by type, then name, as the list is.
    function before(entry, type, name) {
        return entry.libraryTypeInt < type || (entry.libraryTypeInt === type && entry.name < name)
    }
    // The row the user chose, kept across rebuilds of the list.
    property bool keepSelection: false
    property int keptType: -1
    property string keptName: ""

    function selectRow(i) {
        var list = library ? library.userLibraryEntries : []
        listView.currentIndex = i
        keepSelection = i >= 0 && i < list.length
        if (keepSelection) {
            keptType = list[i].libraryTypeInt
            keptName = list[i].name
        }
    }
    function rowOf(list, type, name) {
        for (var i = 0; i < list.length; ++i)
            if (list[i].libraryTypeInt === type && list[i].name === name)
                return i
        return -1
    }
    function selectAfterChange() {
        var list = library ? library.userLibraryEntries : []
        if (justRenamed) {
            justRenamed = false
            selectRow(rowOf(list, lastType, lastName))
        } else if (justDeleted) {
            justDeleted = false
            var found = -1
            for (var j = 0; j < list.length; ++j)
                if (before(list[j], lastType, lastName))
                    found = j
            selectRow(list.length === 0 ? -1 : Math.max(found, 0))
        } else {
            selectRow(keepSelection ? rowOf(list, keptType, keptName) : -1)
        }
    }
    property alias list: listView
    property alias nameDialog: nameDialog
    property alias deleteQuestion: deleteQuestion
    // (Inline components' types do not pass as alias types.)
    readonly property Popup exportPopup: exportSelection
    readonly property Popup importPopup: importSelection
    property alias overwriteQuestion: overwriteQuestion
    // The archive file dialogs while they are open, null otherwise (see FileDialogLoader).
    readonly property QtObject exportFileDialog: exportFileLoader.item
    readonly property QtObject importFileDialog: importFileLoader.item

    Connections {
        target: tab.library
        function onUserLibraryEntriesChanged() { Qt.callLater(tab.selectAfterChange) }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.majorSpacing
        spacing: Theme.minorSpacing

        RowLayout {
            spacing: Theme.minorSpacing
            Label {
                Layout.fillWidth: true
                font.pixelSize: Theme.fontSizeTitle
                text: "Current User Libraries"
            }
            Button {
                objectName: "exportLibraries"
                text: "Export Libraries"
                enabled: tab.library !== null
                onClicked: {
                    tab.library.deselectAllUserLibraries()
                    exportSelection.open()
                }
            }
            Button {
                objectName: "importLibraries"
                text: "Import Libraries"
                enabled: tab.library !== null
                onClicked: {
                    tab.setBusy(true)
                    importFileLoader.open()
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.panelBackgroundColour
            border.color: Theme.panelBorderColour
            ListView {
                id: listView
                objectName: "userLibraryList"
                anchors.fill: parent
                anchors.margins: Theme.spacingTiny
                clip: true
                currentIndex: -1
                model: tab.entries
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    objectName: "userLibraryRow"
                    width: ListView.view.width
                    height: Theme.presetRowHeight
                    // The row's height holds its text: no room for the style's padding.
                    topPadding: 0
                    bottomPadding: 0
                    highlighted: ListView.isCurrentItem
                    onClicked: tab.selectRow(index)
                    contentItem: RowLayout {
                        spacing: Theme.minorSpacing
                        Label {
                            Layout.fillWidth: true
                            text: modelData.name
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.preferredWidth: Theme.fieldWidth
                            text: modelData.libraryType
                            color: Theme.dimTextColour
                        }
                    }
                }
            }
        }
        RowLayout {
            spacing: Theme.minorSpacing
            Button {
                objectName: "userLibraryRename"
                text: "Rename"
                enabled: tab.selectedEntry !== null
                onClicked: nameDialog.openFor(tab.selectedEntry.libraryTypeInt, true, tab.selectedEntry.name,
                                              "Rename " + tab.selectedEntry.libraryType + " library entry")
            }
            Button {
                objectName: "userLibraryDelete"
                text: "Delete"
                enabled: tab.selectedEntry !== null
                onClicked: deleteQuestion.ask("About to delete " + tab.selectedEntry.libraryType + " library entry '"
                                              + tab.selectedEntry.name + "'\n\nAre you sure?")
            }
        }
    }

    LibraryNameDialog {
        id: nameDialog
        library: tab.library
        parent: Overlay.overlay
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        onNameChosen: {
            tab.justRenamed = true
            tab.lastType = type
            tab.lastName = newName
            tab.library.renameLibraryEntry(type, oldName, newName)
        }
    }

    LibraryQuestion {
        id: deleteQuestion
        objectName: "userLibraryDeleteQuestion"
        parent: Overlay.overlay
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        onConfirmed: {
            var entry = tab.selectedEntry
            if (!entry)
                return
            tab.justDeleted = true
            tab.lastType = entry.libraryTypeInt
            tab.lastName = entry.name
            tab.library.deleteLibraryEntry(entry.libraryTypeInt, entry.name)
        }
    }

    // The entries of one list with check boxes, "Select All", "Deselect All", OK and Cancel.
    component SelectionPopup: Popup {
        id: selection
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        padding: Theme.minorSpacing
        parent: Overlay.overlay
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        width: Theme.libraryDialogWidth
        height: Theme.libraryDialogHeight
        background: Rectangle {
            color: selection.Material.backgroundColor
            border.color: Theme.bankViewColours.stripBorder
        }
        property string title: ""
        property var model: []
        // Counted again whenever an entry's check changes.
        property int selectedCount: 0
        signal selectAll()
        signal deselectAll()
        signal okClicked()
        signal cancelClicked()
        function recount() {
            var n = 0
            for (var i = 0; i < model.length; ++i)
                if (model[i].selected)
                    ++n
            selectedCount = n
        }
        onModelChanged: recount()
        onOpened: recount()

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.minorSpacing
            Label {
                font.pixelSize: Theme.fontSizeTitle
                text: selection.title
            }
            ListView {
                objectName: "selectionList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: selection.model
                ScrollBar.vertical: ScrollBar {}
                delegate: CheckDelegate {
                    objectName: "selectionRow"
                    width: ListView.view.width
                    height: Theme.presetRowHeight
                    // The row's height holds its text: no room for the style's padding.
                    topPadding: 0
                    bottomPadding: 0
                    text: modelData.name + "    " + modelData.libraryType
                    checked: modelData.selected
                    onToggled: modelData.selected = checked
                    Connections {
                        target: modelData
                        function onSelectedChanged() { selection.recount() }
                    }
                }
            }
            RowLayout {
                spacing: Theme.minorSpacing
                Button {
                    objectName: "selectAll"
                    text: "Select All"
                    onClicked: selection.selectAll()
                }
                Button {
                    objectName: "deselectAll"
                    text: "Deselect All"
                    onClicked: selection.deselectAll()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "selectionOk"
                    text: "OK"
                    enabled: selection.selectedCount > 0
                    onClicked: selection.okClicked()
                }
                Button {
                    objectName: "selectionCancel"
                    text: "Cancel"
                    onClicked: selection.cancelClicked()
                }
            }
        }
    }

    SelectionPopup {
        id: exportSelection
        objectName: "exportLibrariesPopup"
        title: "Select libraries to include in export"
        model: tab.entries
        onSelectAll: tab.library.selectAllUserLibraries()
        onDeselectAll: tab.library.deselectAllUserLibraries()
        onOkClicked: {
            tab.setBusy(true)
            exportFileLoader.open()
        }
        onCancelClicked: close()
    }

    SelectionPopup {
        id: importSelection
        objectName: "importLibrariesPopup"
        title: "Select libraries to import"
        model: tab.library ? tab.library.archiveLibraryEntries : []
        onSelectAll: tab.library.selectAllArchiveLibraries()
        onDeselectAll: tab.library.deselectAllArchiveLibraries()
        onOkClicked: {
            if (tab.library.importArchiveLibrariesCollide()) {
                overwriteQuestion.ask("Warning: imported libraries with the same name and\ntype will overwrite current versions.\n\nContinue?")
                return
            }
            tab.library.importArchiveLibraries()
            tab.library.clearImportArchive()
            close()
        }
        onCancelClicked: {
            tab.library.clearImportArchive()
            tab.setBusy(false)
            close()
        }
    }

    LibraryQuestion {
        id: overwriteQuestion
        objectName: "importOverwriteQuestion"
        parent: Overlay.overlay
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        onConfirmed: {
            tab.library.importArchiveLibraries()
            importSelection.close()
            tab.library.clearImportArchive()
        }
        onDeclined: tab.setBusy(false)
    }

    // Made for each opening: a closed file dialog would go on watching its folder.
    FileDialogLoader {
        id: exportFileLoader
        sourceComponent: Platform.FileDialog {
            objectName: "exportLibrariesFileDialog"
            title: "Select library archive file"
            fileMode: Platform.FileDialog.SaveFile
            nameFilters: ["Library archive files (*.lba)"]
            folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
            onAccepted: {
                tab.library.exportUserLibraries(file)
                exportSelection.close()
            }
            onRejected: tab.setBusy(false)
        }
    }

    FileDialogLoader {
        id: importFileLoader
        sourceComponent: Platform.FileDialog {
            objectName: "importLibrariesFileDialog"
            title: "Select library archive file"
            fileMode: Platform.FileDialog.OpenFile
            nameFilters: ["Library archive files (*.lba)"]
            folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
            onAccepted: {
                if (tab.library.setImportArchive(file))
                    importSelection.open()
            }
            onRejected: tab.setBusy(false)
        }
    }
}
