import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The unit-time page: the editor's and the unit's date and time side by side, read live while
// the page is shown, with whole-hour shifts, an editor for the unit's date and time, and a sync
// of the unit to the editor's clock.
Item {
    id: page
    objectName: "UnitTimePage"
    implicitWidth: Theme.unitTimePageWidth
    implicitHeight: Theme.unitTimePageHeight

    // The unit's date-and-time backend (systemManager.dateTimeManager) and the system manager.
    property QtObject backend: null
    property QtObject manager: null

    function updateLive() {
        if (backend)
            backend.liveUpdatesActive = page.visible
    }
    onVisibleChanged: updateLive()
    onBackendChanged: updateLive()
    Component.onCompleted: updateLive()
    Component.onDestruction: if (backend) backend.liveUpdatesActive = false

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingLarge

        Label {
            objectName: "localTimeLabel"
            text: "Local time: " + (page.backend ? page.backend.localTimeString : "")
        }
        Label {
            objectName: "unitTimeLabel"
            text: "Unit  time: " + (page.backend ? page.backend.unitTimeString : "")
        }
        RowLayout {
            spacing: Theme.spacingNormal
            Button {
                objectName: "minusHourButton"
                text: "Unit Time -1Hr"
                enabled: page.backend !== null
                onClicked: page.backend.adjustUnitTimeByHours(-1)
            }
            Button {
                objectName: "plusHourButton"
                text: "Unit Time +1Hr"
                enabled: page.backend !== null
                onClicked: page.backend.adjustUnitTimeByHours(1)
            }
        }
        RowLayout {
            spacing: Theme.spacingNormal
            Button {
                objectName: "editButton"
                text: "Edit Unit Time"
                enabled: page.backend !== null
                onClicked: editDialog.openFromUnit()
            }
            Button {
                objectName: "syncButton"
                text: "Sync Unit Time"
                enabled: page.manager !== null
                onClicked: syncDialog.open()
            }
        }
        Item { Layout.fillHeight: true }
    }

    OrvelDialog {
        id: editDialog
        objectName: "editDialog"
        title: "Edit Unit Time"
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Ok | Dialog.Cancel

        function openFromUnit() {
            yearBox.value = page.backend.year
            monthBox.value = page.backend.month
            dayBox.value = page.backend.day
            hourBox.value = page.backend.hour
            minuteBox.value = page.backend.minute
            secondBox.value = page.backend.second
            open()
        }
        onAccepted: page.backend.setUnitDateTime(yearBox.value, monthBox.value, dayBox.value, hourBox.value,
                                                 minuteBox.value, secondBox.value)

        GridLayout {
            columns: 6
            Label { text: "Year" }
            Label { text: "Month" }
            Label { text: "Day" }
            Label { text: "Hour" }
            Label { text: "Minute" }
            Label { text: "Second" }
            SpinBox { id: yearBox; objectName: "yearBox"; from: 2000; to: 2099; editable: true }
            SpinBox { id: monthBox; objectName: "monthBox"; from: 1; to: 12; editable: true }
            SpinBox { id: dayBox; objectName: "dayBox"; from: 1; to: 31; editable: true }
            SpinBox { id: hourBox; objectName: "hourBox"; from: 0; to: 23; editable: true }
            SpinBox { id: minuteBox; objectName: "minuteBox"; from: 0; to: 59; editable: true }
            SpinBox { id: secondBox; objectName: "secondBox"; from: 0; to: 59; editable: true }
        }
    }

    OrvelDialog {
        id: syncDialog
        objectName: "syncDialog"
        title: "Sync Unit Time"
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: page.manager.syncUnitToLocalTime()

        ColumnLayout {
            Label { text: "Confirm sync to local time..." }
            Label { text: "Local time: " + (page.backend ? page.backend.localTimeString : "") }
            Label { text: "Unit  time: " + (page.backend ? page.backend.unitTimeString : "") }
        }
    }
}
