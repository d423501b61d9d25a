import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "Edit selected event": the activity, the kind of event with its preset or track, the time and
// the days of one scheduled event. OK sends the event through the backend's updateEvent.
OrvelDialog {
    id: dialog
    objectName: "EditScheduledEventDialog"
    title: "Edit selected event"
    modal: true
    width: Theme.scheduledEventDialogWidth
    height: Theme.scheduledEventDialogHeight

    // The scheduled events backend and the system manager.
    property QtObject backend: null
    property QtObject manager: null
    property QtObject row: null

    // The event being edited.
    property int activity: 0          // 0 disabled, 1 once, 2 repeat
    property string eventType: "None"
    property int chosenScene: -1
    property int chosenTrack: -1
    property int channel: 4           // cPlayback: 2 Mono1, 3 Mono2, 4 Stereo
    property bool everyDay: true
    property var days: [false, false, false, false, false, false, false]

    readonly property QtObject playback: manager ? manager.audioPlaybackBackend : null
    readonly property QtObject scenes: manager ? manager.sceneManager : null
    readonly property bool hasPlayback: manager !== null && manager.connectedUnitHasPlayback
    // The unit whose players share outputs in split mono (the 64-channel unit).
    readonly property bool splitMonoUnit: playback !== null && playback.exclusiveSplitMono
    readonly property bool splitMono: playback !== null && playback.splitMono
    readonly property var typeNames: hasPlayback ? ["None", "Preset Recall", "Track Playback", "Email Logs"]
                                                 : ["None", "Preset Recall", "Email Logs"]
    readonly property string warning: !splitMonoUnit || eventType !== "Track Playback" ? ""
        : (splitMono && channel === 4)
          ? "(Warning: stereo playback mode not available with Split Mono active - playback disabled)"
          : (!splitMono && channel !== 4)
            ? "(Warning: mono playback mode not available with Split Mono inactive - will play as stereo)" : ""
    readonly property bool canAccept: eventType === "None" || eventType === "Email Logs"
                                      || (eventType === "Preset Recall" && chosenScene >= 0)
                                      || (eventType === "Track Playback" && chosenTrack >= 0)

    function openFor(eventRow) {
        row = eventRow
        if (!row)
            return
        activity = !row.isActive ? 0 : (row.isOnce ? 1 : 2)
        chosenScene = row.sceneNumber
        chosenTrack = row.trackNumber
        eventType = row.sceneNumber >= 0 ? "Preset Recall"
                  : row.trackNumber >= 0 ? "Track Playback"
                  : row.emailLogs ? "Email Logs" : "None"
        typeBox.currentIndex = Math.max(0, typeNames.indexOf(eventType))
        channel = row.trackChannel
        days = [row.monday, row.tuesday, row.wednesday, row.thursday, row.friday, row.saturday, row.sunday]
        everyDay = days.every(function(d) { return d })
        hourBox.value = row.hour
        minuteBox.value = row.minute
        secondBox.value = row.second
        open()
    }
    function chooseType(name) {
        eventType = name
        typeBox.currentIndex = Math.max(0, typeNames.indexOf(name))
        chosenScene = -1
        chosenTrack = -1
        channel = splitMonoUnit && splitMono ? 2 : 4
    }
    function setDay(day, on) {
        var d = days.slice()
        d[day] = on
        days = d
    }
    function sceneLabel() {
        if (chosenScene < 0 || !scenes)
            return "Select Preset"
        return scenes.sceneNameBackend.sceneLabelForIndex(chosenScene)
    }
    function trackLabel() {
        if (chosenTrack < 0 || !playback)
            return "Select Track"
        return playback.trackNameBackend.labelForUniqueIndex(chosenTrack)
    }

    Connections {
        target: dialog.backend
        function onSceneSelected(sceneNumber) {
            dialog.chosenScene = sceneNumber
            dialog.chosenTrack = -1
        }
        function onTrackSelected(trackNumber) {
            dialog.chosenTrack = trackNumber
            dialog.chosenScene = -1
        }
    }

    onAccepted: {
        if (!backend || !row || !canAccept)
            return
        var d = everyDay ? [true, true, true, true, true, true, true] : days
        backend.updateEvent(row.eventNumber, activity !== 0, activity === 1, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                            eventType === "Preset Recall" ? chosenScene : -1,
                            eventType === "Track Playback" ? chosenTrack : -1,
                            channel, eventType === "Email Logs",
                            hourBox.value, minuteBox.value, secondBox.value)
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingNormal

        RowLayout {
            Label { text: "Activity: "; color: Theme.textColour }
            RadioButton { objectName: "activityDisabled"; text: "Disabled"; checked: dialog.activity === 0
                          onClicked: dialog.activity = 0 }
            RadioButton { objectName: "activityOnce"; text: "Once"; checked: dialog.activity === 1
                          onClicked: dialog.activity = 1 }
            RadioButton { objectName: "activityRepeat"; text: "Repeat"; checked: dialog.activity === 2
                          onClicked: dialog.activity = 2 }
        }
        RowLayout {
            Label { text: "Event Type: "; color: Theme.textColour }
            ComboBox {
                id: typeBox
                objectName: "eventTypeBox"
                Layout.preferredWidth: Theme.fieldWidth
                model: dialog.typeNames
                onActivated: dialog.chooseType(dialog.typeNames[index])
            }
        }
        RowLayout {
            visible: dialog.eventType === "Preset Recall"
            Button {
                objectName: "presetButton"
                text: dialog.sceneLabel()
                onClicked: picker.show(dialog.backend.createSceneGridSelection(Math.max(0, dialog.chosenScene)))
            }
        }
        RowLayout {
            visible: dialog.eventType === "Track Playback"
            Button {
                objectName: "trackButton"
                text: dialog.trackLabel()
                onClicked: picker.show(dialog.backend.createTrackGridSelection(dialog.chosenTrack))
            }
            RadioButton { objectName: "channelMono1"; text: "Mono1"; checked: dialog.channel === 2
                          onClicked: dialog.channel = 2 }
            RadioButton { objectName: "channelMono2"; text: "Mono2"; checked: dialog.channel === 3
                          onClicked: dialog.channel = 3 }
            RadioButton { objectName: "channelStereo"; text: "Stereo"; checked: dialog.channel === 4
                          onClicked: dialog.channel = 4 }
        }
        Label {
            objectName: "splitMonoWarning"
            visible: text.length > 0
            text: dialog.warning
            color: Theme.ledColours.yellow
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        RowLayout {
            Label { text: "Time: "; color: Theme.textColour }
            SpinBox { id: hourBox; objectName: "hourBox"; from: 0; to: 23; editable: true
                      textFromValue: function(value) { return (value < 10 ? "0" : "") + value } }
            SpinBox { id: minuteBox; objectName: "minuteBox"; from: 0; to: 59; editable: true
                      textFromValue: function(value) { return (value < 10 ? "0" : "") + value } }
            SpinBox { id: secondBox; objectName: "secondBox"; from: 0; to: 59; editable: true
                      textFromValue: function(value) { return (value < 10 ? "0" : "") + value } }
        }
        RowLayout {
            RadioButton { objectName: "everyDay"; text: "Every day"; checked: dialog.everyDay
                          onClicked: dialog.everyDay = true }
            RadioButton { objectName: "specificDays"; text: "Specific days"; checked: !dialog.everyDay
                          onClicked: dialog.everyDay = false }
        }
        RowLayout {
            enabled: !dialog.everyDay
            Repeater {
                model: ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"]
                delegate: CheckBox {
                    objectName: "day" + index
                    text: modelData
                    checked: dialog.days[index] === true
                    onToggled: dialog.setDay(index, checked)
                }
            }
        }
        Item { Layout.fillHeight: true }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "eventOkButton"
            text: "OK"
            enabled: dialog.canAccept
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "eventCancelButton"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    GridSelectionTabs {
        id: picker
        objectName: "eventPicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
    }
}
