import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import OrvelEnums 1.0
import ThemeColours 1.0

// The Playback page: the connected unit's tracks and disk space, uploads, deletes, starting a
// track, split mono and the players.
Item {
    id: page
    objectName: "audioPlaybackPage"

    // The playback backend (systemManager.audioPlaybackBackend); null while no unit is connected.
    property QtObject backend: null
    // The unit runs in this program: it plays nothing.
    property bool offline: false
    // The folder the upload dialog opens in.
    property string audioFolder: ""

    readonly property bool trackChosen: backend !== null && tracks.currentIndex >= 0
                                        && tracks.currentIndex < tracks.count
    // The channel mode a start uses: "Mono 1", "Mono 2" or "Stereo".
    property int monoChoice: 0

    function chosenChannel() {
        if (backend.exclusiveSplitMono)
            return backend.splitMono ? (monoChoice === 1 ? Playback.MonoRight : Playback.MonoLeft) : Playback.Stereo
        return monoChoice === 0 ? Playback.MonoLeft : monoChoice === 1 ? Playback.MonoRight : Playback.Stereo
    }
    function confirm(text, action) {
        confirmDialog.text = text
        confirmDialog.action = action
        confirmDialog.cancelAction = null
        confirmDialog.open()
    }

    Connections {
        target: page.backend
        function onNotEnoughSpace() { spaceDialog.open() }
        function onTrackNamesChanged() { tracks.currentIndex = tracks.count > 0 ? 0 : -1 }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingLarge

        ColumnLayout {
            Layout.preferredWidth: Theme.trackListWidth
            Layout.fillHeight: true
            spacing: Theme.spacingNormal

            Text {
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeMedium
                text: "Available tracks"
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.panelColour
                border.color: Theme.panelBorderColour
                ListView {
                    id: tracks
                    objectName: "trackList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.backend ? page.backend.trackList : null
                    ScrollBar.vertical: ScrollBar { }
                    delegate: Rectangle {
                        width: ListView.view.width
                        height: Theme.presetRowHeight
                        color: ListView.isCurrentItem ? Theme.panelHighlightColour : "transparent"
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: Theme.spacingSmall
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideRight
                            color: Theme.textColour
                            font.pixelSize: Theme.fontSizeNormal
                            text: model.qtObject.uniqueIndex + ": " + model.qtObject.name
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: tracks.currentIndex = index
                        }
                    }
                }
            }
            // The disk: used against used plus free.
            Rectangle {
                objectName: "diskBar"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.diskBarHeight
                color: Theme.meterBackgroundColour
                border.color: Theme.panelBorderColour
                Rectangle {
                    readonly property real total: page.backend ? page.backend.kBytesUsed + page.backend.kBytesFree : 0
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: total > 0 ? parent.width * page.backend.kBytesUsed / total : 0
                    color: Theme.diskUsedColour
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "diskUsedText"
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeSmall
                    text: page.backend ? page.backend.kBytesUsedText + " Used" : ""
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "diskFreeText"
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeSmall
                    text: page.backend ? page.backend.kBytesFreeText + " Free" : ""
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacingNormal

            PresetButton {
                objectName: "uploadTracksButton"
                text: "Upload Tracks"
                enabled: page.backend !== null && page.backend.connectedToRemote
                onClicked: uploadLoader.open()
            }
            PresetButton {
                objectName: "deleteTrackButton"
                text: "Delete Track"
                iconSource: "qrc:/Bin_Icon.svg"
                enabled: page.trackChosen
                onClicked: {
                    var track = page.backend.trackList.get(tracks.currentIndex)
                    page.confirm("Delete track?", function() { page.backend.deleteTrack(track.uniqueIndex) })
                }
            }
            PresetButton {
                objectName: "deleteAllTracksButton"
                text: "Delete All Tracks"
                iconSource: "qrc:/Bin_Icon.svg"
                enabled: page.backend !== null && tracks.count > 0
                onClicked: page.confirm("Delete all tracks?", function() { page.backend.deleteAllTracks() })
            }
            PresetButton {
                objectName: "startTrackButton"
                text: "Start Selected Track"
                enabled: page.trackChosen && !page.backend.currentlyPlayingMaximum && !page.offline
                onClicked: page.backend.startPlayingTrack(page.chosenChannel(),
                                                          page.backend.trackList.get(tracks.currentIndex).uniqueIndex)
            }
            RowLayout {
                visible: page.backend !== null && (!page.backend.exclusiveSplitMono || page.backend.splitMono)
                spacing: Theme.spacingSmall
                Text {
                    visible: page.backend !== null && page.backend.exclusiveSplitMono && page.backend.splitMono
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: "Mono mode: "
                }
                ComboBox {
                    objectName: "channelChoice"
                    model: page.backend && page.backend.exclusiveSplitMono ? ["Mono 1", "Mono 2"]
                                                                           : ["Mono 1", "Mono 2", "Stereo"]
                    currentIndex: page.monoChoice
                    onActivated: page.monoChoice = index
                }
            }
            CheckBox {
                id: splitMonoCheck
                objectName: "splitMonoCheck"
                text: "Split Mono"
                font.pixelSize: Theme.fontSizeNormal
                visible: page.backend !== null && page.backend.exclusiveSplitMono
                checked: page.backend !== null && page.backend.splitMono
                onToggled: {
                    var wanted = checked
                    var restore = function() {
                        splitMonoCheck.checked = Qt.binding(function() {
                            return page.backend !== null && page.backend.splitMono
                        })
                    }
                    if (page.backend.currentlyPlayingCount > 0) {
                        confirmDialog.text = "Confirm Split Mono change: This will stop all tracks currently playing"
                        confirmDialog.action = function() { page.backend.splitMono = wanted; restore() }
                        confirmDialog.cancelAction = restore
                        confirmDialog.open()
                    } else {
                        page.backend.splitMono = wanted
                        restore()
                    }
                }
            }

            // The players that are not idle.
            Repeater {
                model: page.backend ? page.backend.currentlyPlaying : null
                delegate: RowLayout {
                    objectName: "player"
                    visible: model.qtObject.playState !== Playback.Idle
                    spacing: Theme.spacingSmall
                    Text {
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeNormal
                        text: model.qtObject.label
                    }
                    OrvelButton {
                        text: model.qtObject.playState === Playback.Playing ? "Pause" : "Play"
                        onClicked: model.qtObject.playPause()
                    }
                    OrvelButton {
                        text: "Stop"
                        onClicked: model.qtObject.stop()
                    }
                }
            }

            // While uploading.
            ColumnLayout {
                objectName: "uploadProgress"
                visible: page.backend !== null && (page.backend.fileProgress > 0 || page.backend.filesRemaining > 0)
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: page.backend ? page.backend.fileProgress : 0
                }
                Text {
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: {
                        if (!page.backend)
                            return ""
                        var remaining = page.backend.filesRemaining
                        if (remaining === 0)
                            return "Uploading track"
                        if (remaining === 1)
                            return "Uploading track, 1 additional track to upload"
                        return "Uploading track, " + remaining + " additional tracks to upload"
                    }
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    // Made for each opening: a closed file dialog would go on watching its folder.
    FileDialogLoader {
        id: uploadLoader
        sourceComponent: Platform.FileDialog {
            objectName: "uploadTracksDialog"
            title: "Select audio files to upload"
            fileMode: Platform.FileDialog.OpenFiles
            nameFilters: page.backend && page.backend.supportsFLAC ? ["Audio files (*.wav *.mp3 *.flac)"]
                                                                   : ["Audio files (*.wav *.mp3)"]
            folder: page.audioFolder === "" ? ""
                                            : (page.audioFolder.charAt(0) === "/" ? "file://" : "file:///") + page.audioFolder
            onAccepted: page.backend.uploadFiles(files)
        }
    }

    OrvelDialog {
        id: spaceDialog
        objectName: "notEnoughSpaceDialog"
        title: "Warning"
        modal: true
        anchors.centerIn: parent
        width: Theme.messageDialogWidth
        standardButtons: Dialog.Ok
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            text: "Not enough space available to upload selected files"
        }
    }

    OrvelDialog {
        id: confirmDialog
        objectName: "playbackConfirmDialog"
        property alias text: confirmText.text
        property var action: null
        property var cancelAction: null
        title: "Confirm"
        modal: true
        anchors.centerIn: parent
        width: Theme.messageDialogWidth
        standardButtons: Dialog.Ok | Dialog.Cancel
        Text {
            id: confirmText
            width: parent.width
            wrapMode: Text.WordWrap
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
        }
        onAccepted: {
            if (action)
                action()
            action = null
        }
        onRejected: {
            if (cancelAction)
                cancelAction()
            action = null
        }
    }
}
