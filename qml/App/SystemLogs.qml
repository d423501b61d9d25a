import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import ThemeColours 1.0

// The System page's "Logs" tab: the combined, the editor's and the connected unit's event logs,
// one shown at a time, each following its new records; clearing hides the records shown so far
// (the export still writes them) and the export writes every record to a text file.
Item {
    id: root
    objectName: "SystemLogs"

    // The system manager (systemManager).
    property QtObject manager: systemManager

    // 0 combined, 1 the editor's ("System Manager"), 2 the connected unit's.
    readonly property int shownLog: combinedChoice.checked ? 0 : localChoice.checked ? 1 : unitChoice.checked ? 2 : -1
    property alias clearDialog: clearDialog
    // The export's file dialog while it is open, null otherwise (see FileDialogLoader).
    readonly property QtObject exportDialog: exportLoader.item

    // The main window's jump to the latest error (or notification): the combined log while a
    // real unit is connected, the editor's otherwise.
    function showLatest(error, connectedReal) {
        combinedChoice.checked = false
        localChoice.checked = false
        unitChoice.checked = false
        var choice = connectedReal ? combinedChoice : localChoice
        var list = connectedReal ? combinedList : localList
        choice.checked = true
        list.showLatest(error)
    }

    function exportLogs() {
        if (manager)
            manager.isBusy = true
        exportLoader.open()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingNormal
        spacing: Theme.spacingSmall

        Label {
            objectName: "logsHeading"
            text: " System Event Logs"
            font.pixelSize: Theme.fontSizeTitle
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingLarge

            ButtonGroup { id: choices }
            RadioButton {
                id: combinedChoice
                objectName: "combinedLogChoice"
                text: "Combined Log"
                checked: true
                ButtonGroup.group: choices
            }
            RadioButton {
                id: localChoice
                objectName: "localLogChoice"
                text: "System Manager Log"
                ButtonGroup.group: choices
            }
            RadioButton {
                id: unitChoice
                objectName: "unitLogChoice"
                text: "Connected Unit Log"
                ButtonGroup.group: choices
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "clearLogsButton"
                text: "Clear Logs"
                onClicked: clearDialog.open()
            }
            Button {
                objectName: "exportLogsButton"
                text: "Export Logs"
                onClicked: root.exportLogs()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.listBackgroundColour
            border.color: Theme.listBorderColour

            EventLogList {
                id: combinedList
                objectName: "combinedLogList"
                anchors.fill: parent
                anchors.margins: 1
                visible: root.shownLog === 0
                showOrigin: true
                records: root.manager ? root.manager.eventLogCombinedModel : null
            }
            EventLogList {
                id: localList
                objectName: "localLogList"
                anchors.fill: parent
                anchors.margins: 1
                visible: root.shownLog === 1
                records: root.manager ? root.manager.eventLogLocalModel : null
            }
            EventLogList {
                id: unitList
                objectName: "unitLogList"
                anchors.fill: parent
                anchors.margins: 1
                visible: root.shownLog === 2
                records: root.manager ? root.manager.eventLogUnitModel : null
            }
        }
    }

    Connections {
        target: root.manager
        // Each list follows its own new records (see EventLogList).
        function onOldEventsSuppressed() {
            for (var list of [combinedList, localList, unitList]) {
                list.clearHighlight()
                Qt.callLater(list.follow)
            }
        }
        function onConnectionStatusChanged() {
            for (var list of [combinedList, localList, unitList])
                list.clearHighlight()
        }
    }

    OrvelDialog {
        id: clearDialog
        objectName: "clearLogsDialog"
        title: "Clear logs?"
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: {
            if (root.manager)
                root.manager.suppressOldEvents()
        }
    }

    FileDialogLoader {
        id: exportLoader
        sourceComponent: Platform.FileDialog {
            objectName: "exportLogsDialog"
            title: "Select file for event log export"
            fileMode: Platform.FileDialog.SaveFile
            nameFilters: ["Text files (*.txt)"]
            folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
            onAccepted: {
                if (root.manager)
                    root.manager.writeEventLogs(file)
            }
            onRejected: {
                if (root.manager)
                    root.manager.isBusy = false
            }
        }
    }
}
