import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The "Events" tab of the Manage page: the connected unit's 50 scheduled events, one row each,
// and the dialog that edits the selected one.
Item {
    id: page
    objectName: "ScheduledEvents"

    // The scheduled events backend (systemManager.scheduledEventsManager) and the system manager.
    property QtObject backend: null
    property QtObject manager: null
    property int selectedIndex: 0

    function editSelected() {
        if (backend && selectedIndex >= 0)
            editDialog.openFor(backend.events.get(selectedIndex))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingMedium

        ListView {
            id: list
            objectName: "eventList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.backend ? page.backend.events : null
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                readonly property QtObject row: model.qtObject
                objectName: "eventRow" + index
                width: ListView.view.width
                height: Theme.rowHeight
                color: index === page.selectedIndex ? Theme.listItem.selectedColour : "transparent"
                Label {
                    objectName: "eventText" + index
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spacingMedium
                    color: Theme.textColour
                    text: row ? (index + 1) + ": " + row.isActiveString + "  " + row.eventDescription
                                + (row.isActive ? "  " + row.timeString + "  " + row.daysString : "") : ""
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.selectedIndex = index
                    onDoubleClicked: {
                        page.selectedIndex = index
                        page.editSelected()
                    }
                }
            }
        }

        OrvelButton {
            objectName: "editEventButton"
            text: "Edit selected event"
            enabled: page.backend !== null
            Layout.preferredWidth: Theme.configButtonWidth
            Layout.preferredHeight: Theme.configButtonHeight
            onClicked: page.editSelected()
        }
    }

    EditScheduledEventDialog {
        id: editDialog
        backend: page.backend
        manager: page.manager
        anchors.centerIn: parent
    }
}
