import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// One event log of the logs tab: the records oldest first, one line each (date, origin when
// asked, level, text), errors and notifications in their colours, records of earlier runs dimmed.
// It follows its new records: the model adds them a frame at a time, however fast they come.
ListView {
    id: list
    objectName: "EventLogList"
    // Shows each record's origin (the combined log).
    property bool showOrigin: false
    // The records: one of the system manager's event-log row models (role "record", a
    // cEventLogItem), oldest first.
    property QtObject records: null

    function showLatest(error) {
        var i = records ? records.latestIndex(error) : -1
        if (i >= 0) {
            currentIndex = i
            positionViewAtIndex(i, ListView.Center)
            return
        }
        currentIndex = -1
        positionViewAtEnd()
    }
    function follow() {
        positionViewAtEnd()
    }
    function clearHighlight() {
        currentIndex = -1
    }

    // Opens at the newest record.
    Component.onCompleted: Qt.callLater(follow)

    Connections {
        target: list.records
        function onRowsInserted() { Qt.callLater(list.follow) }
        function onModelReset() { Qt.callLater(list.follow) }
    }

    clip: true
    model: records
    currentIndex: -1
    highlightFollowsCurrentItem: true
    highlightMoveDuration: 0
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    highlight: Rectangle { color: Theme.eventLogHighlightColour }

    delegate: Item {
        width: ListView.view ? ListView.view.width : 0
        height: Theme.logRowHeight
        readonly property var record: model.record
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: Theme.spacingSmall
            spacing: Theme.spacingMedium
            Label {
                text: record ? Qt.formatDateTime(record.date, "dd/MM/yyyy hh:mm:ss") : ""
                color: record && record.old ? Theme.eventLogOldColour : Theme.eventLogTextColour
                font.pixelSize: Theme.fontSizeNormal
                font.family: "monospace"
            }
            Label {
                visible: list.showOrigin
                width: Theme.logOriginWidth
                text: record ? (record.isUnitEvent ? "[UNIT]" : "[MNGR]") : ""
                color: Theme.eventLogTimeColour
                font.pixelSize: Theme.fontSizeNormal
                font.family: "monospace"
            }
            Label {
                width: Theme.logTimeWidth
                text: {
                    if (!record)
                        return ""
                    switch (record.level) {
                    case 0: return "History"
                    case 1: return "Notification"
                    case 2: return "Error"
                    case 3: return "Diagnostic"
                    case 4: return "Explicit error"
                    }
                    return "Unknown"
                }
                color: record && record.error ? Theme.eventLogErrorColour : record && record.notification ? Theme.eventLogNotificationColour : Theme.eventLogTextColour
                font.pixelSize: Theme.fontSizeNormal
            }
            Label {
                text: record ? record.text : ""
                color: record && record.error ? Theme.eventLogErrorColour : record && record.old ? Theme.eventLogOldColour : Theme.eventLogMessageColour
                font.pixelSize: Theme.fontSizeNormal
                elide: Text.ElideRight
            }
        }
    }
}
