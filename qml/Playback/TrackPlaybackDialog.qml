import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "Track Playback" of a preset: the track the unit plays when the preset is recalled, chosen in
// the track picker, and its channel mode.
OrvelDialog {
    id: dialog
    objectName: "trackPlaybackDialog"

    // The scene manager backend and the audio playback backend (track names, split mono).
    property QtObject backend: null
    property QtObject playback: null
    property int sceneNumber: -1
    property string sceneName: ""
    property int track: 0
    property int mode: 0

    readonly property string warning: backend && track !== 0
                                      ? backend.playbackModeWarning(mode, playback ? playback.splitMono : false) : ""

    function openFor(number, name) {
        sceneNumber = number
        sceneName = name
        track = backend.playbackTrackForScene
        mode = backend.playbackChannelForScene
        open()
    }

    title: "Edit Track Playback for Preset " + (sceneNumber + 1) + ": " + sceneName
    modal: true
    anchors.centerIn: parent
    width: Theme.trackPlaybackDialogSize
    height: Theme.trackPlaybackDialogSize

    Connections {
        target: dialog.backend
        function onTrackPopupSelectedItem(Track) { dialog.track = Track }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingNormal

        RowLayout {
            spacing: Theme.spacingNormal
            Text { color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal; text: "Track:" }
            OrvelButton {
                objectName: "trackButton"
                Layout.preferredWidth: Theme.fieldWidth
                text: dialog.track === 0 ? "None"
                                         : (dialog.playback ? dialog.playback.trackNameBackend.titleForUniqueIndex(dialog.track) : String(dialog.track))
                onClicked: picker.show(dialog.backend.createTrackGridSelection())
            }
        }
        RowLayout {
            spacing: Theme.spacingNormal
            visible: dialog.track !== 0
            Text { color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal; text: "Mode:" }
            ComboBox {
                objectName: "playbackModeCombo"
                model: dialog.backend ? dialog.backend.playbackModeNames() : []
                currentIndex: dialog.backend ? dialog.backend.playbackModeIndex(dialog.mode) : 0
                onActivated: dialog.mode = dialog.backend.playbackModeForIndex(index)
            }
        }
        Text {
            objectName: "playbackWarning"
            Layout.fillWidth: true
            visible: dialog.warning.length > 0
            wrapMode: Text.WordWrap
            color: Theme.ledColours.yellow
            font.pixelSize: Theme.fontSizeNormal
            text: dialog.warning
        }
        Item { Layout.fillHeight: true }
    }

    GridSelectionTabs { id: picker }

    standardButtons: Dialog.Ok | Dialog.Cancel
    onAccepted: backend.setPlaybackInfoForScene(sceneNumber, track, mode)
}
