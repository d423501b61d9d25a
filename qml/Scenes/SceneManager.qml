import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The Presets screen: the connected unit's 500 presets, the chosen one's name and description,
// store, recall, undo and delete, the unit's start-up preset, and the recall scope, external
// control strings, track playback and embedded recalls of a preset.
Item {
    id: page
    objectName: "sceneManager"

    // The scene manager backend (systemManager.sceneManager); null while no unit is connected.
    property QtObject backend: null
    // The unit plays tracks: the "Track Playback" button shows.
    property bool hasPlayback: false

    readonly property QtObject chosenScene: backend && list.currentIndex >= 0
                                            ? backend.sceneBackends.get(list.currentIndex) : null
    readonly property bool chosenLocked: chosenScene !== null && chosenScene.locked
    // A stored preset whose recall scope keeps every item as it is (a new preset's is so): its
    // recall changes nothing until its scope says what to recall.
    readonly property bool chosenRecallsNothing: chosenScene !== null && chosenScene.hasData
                                                 && chosenScene.hasAllFiltersSet
    // The scene whose strings or playback were asked for; its dialog opens when they arrive.
    property QtObject pendingStrings: null
    property QtObject pendingPlayback: null
    // The audio playback backend (track names and split mono) and the system manager's checks.
    property QtObject playback: null
    property QtObject manager: null

    Connections {
        target: page.backend
        function onCustomMIDIAndIPReady() {
            if (page.visible && page.pendingStrings)
                stringsDialog.openFor(page.pendingStrings.sceneNumber, page.pendingStrings.name)
            page.pendingStrings = null
        }
        function onPlaybackInfoReady() {
            if (page.visible && page.pendingPlayback)
                playbackDialog.openFor(page.pendingPlayback.sceneNumber, page.pendingPlayback.name)
            page.pendingPlayback = null
        }
    }

    function openScope(scene) {
        scopeDialog.openFor(scene.sceneNumber, scene.name)
    }

    function confirm(text, action) {
        confirmDialog.text = text
        confirmDialog.action = action
        confirmDialog.open()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingLarge

        ColumnLayout {
            Layout.preferredWidth: Theme.presetListWidth
            Layout.fillHeight: true
            spacing: Theme.spacingNormal

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.panelColour
                border.color: Theme.panelBorderColour

                ListView {
                    id: list
                    objectName: "presetList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    currentIndex: -1
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.backend ? page.backend.sceneBackends : null
                    ScrollBar.vertical: ScrollBar { }
                    delegate: SceneListItem {
                        width: ListView.view.width
                        scene: model.qtObject
                        backend: page.backend
                        selected: ListView.isCurrentItem
                        onClicked: list.currentIndex = index
                        onDoubleClicked: {
                            list.currentIndex = index
                            page.openScope(model.qtObject)
                        }
                    }
                }
            }

            RowLayout {
                spacing: Theme.spacingNormal
                Text {
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: "Unit startup preset:"
                }
                OrvelButton {
                    objectName: "startupPresetButton"
                    Layout.preferredWidth: Theme.manageButtonWidth
                    enabled: page.backend !== null
                    onClicked: picker.show(page.backend.createUnitStartupSceneGridSelection())
                    text: !page.backend || page.backend.powerUpSceneNumber < 0
                          ? "None" : page.backend.sceneNameBackend.sceneLabelForIndex(page.backend.powerUpSceneNumber)
                }
            }
            CheckBox {
                objectName: "trackEmbeddedRecallsCheck"
                text: "Track Embedded Recalls"
                font.pixelSize: Theme.fontSizeNormal
                enabled: page.backend !== null
                checked: page.backend !== null && page.backend.trackEmbeddedRecallsOption
                onToggled: {
                    page.backend.trackEmbeddedRecallsOption = !page.backend.trackEmbeddedRecallsOption
                    checked = Qt.binding(function() {
                        return page.backend !== null && page.backend.trackEmbeddedRecallsOption
                    })
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacingNormal

            Text {
                objectName: "presetNameLabel"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                text: "Preset name"
            }
            RowLayout {
                spacing: Theme.spacingSmall
                Text {
                    objectName: "chosenPresetNumber"
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeMedium
                    text: page.chosenScene ? (page.chosenScene.sceneNumber + 1) + ": " : ""
                }
                TextField {
                    id: nameField
                    objectName: "presetNameField"
                    Layout.preferredWidth: Theme.fieldWidth
                    enabled: page.chosenScene !== null && !page.chosenLocked
                    maximumLength: page.backend ? page.backend.maxNameFieldLength : 0
                    // Printable ASCII but the tilde.
                    validator: RegularExpressionValidator { regularExpression: /[ -}]*/ }
                    text: page.chosenScene ? page.chosenScene.name : ""
                    onEditingFinished: {
                        if (page.chosenScene && text !== page.chosenScene.name)
                            page.chosenScene.name = text
                    }
                }
            }

            RowLayout {
                objectName: "recallsNothingNotice"
                visible: page.chosenRecallsNothing
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Image {
                    Layout.preferredWidth: Theme.presetIconSize
                    Layout.preferredHeight: Theme.presetIconSize
                    sourceSize: Qt.size(Theme.presetIconSize, Theme.presetIconSize)
                    source: "qrc:/RecallsNothingWarning.svg"
                }
                Text {
                    objectName: "recallsNothingText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeNormal
                    text: "This preset recalls nothing: its Recall Scope keeps every item as it is. "
                          + "Open Recall Scope and clear the ticks of what it should recall."
                }
            }

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.presetDescriptionHeight
                TextArea {
                    id: descriptionBox
                    objectName: "presetDescription"
                    enabled: page.chosenScene !== null && !page.chosenLocked
                    wrapMode: TextEdit.Wrap
                    placeholderText: page.chosenScene ? "Description" : ""
                    text: page.chosenScene ? page.chosenScene.description : ""
                    onTextChanged: {
                        if (page.chosenScene && text !== page.chosenScene.description)
                            page.chosenScene.description = text
                    }
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: Theme.spacingNormal
                rowSpacing: Theme.spacingNormal

                PresetButton {
                    objectName: "storePresetButton"
                    text: "Store Preset"
                    iconSource: "qrc:/Store_Icon.svg"
                    borderColour: Theme.storePresetColour
                    enabled: page.chosenScene !== null && !page.chosenLocked
                    onClicked: {
                        var scene = page.chosenScene
                        if (scene.hasData)
                            page.confirm("Overwrite Preset " + (scene.sceneNumber + 1) + " - are you sure?",
                                         function() { scene.store() })
                        else
                            scene.store()
                    }
                }
                PresetButton {
                    objectName: "deletePresetButton"
                    text: "Delete Preset"
                    iconSource: "qrc:/Bin_Icon.svg"
                    borderColour: Theme.deletePresetColour
                    enabled: page.chosenScene !== null && !page.chosenLocked && page.chosenScene.hasData
                    onClicked: {
                        var scene = page.chosenScene
                        page.confirm("Delete Preset " + (scene.sceneNumber + 1) + " - are you sure?",
                                     function() { scene.deleteScene() })
                    }
                }
                PresetButton {
                    objectName: "recallPresetButton"
                    text: "Recall"
                    iconSource: "qrc:/Recall_Icon.svg"
                    borderColour: Theme.recallPresetColour
                    enabled: page.chosenScene !== null
                    onClicked: page.chosenScene.recall()
                }
                PresetButton {
                    objectName: "undoRecallButton"
                    text: "Undo Recall"
                    borderColour: Theme.recallPresetColour
                    enabled: page.backend !== null
                    onClicked: page.backend.undoRecall()
                }
                PresetButton {
                    objectName: "recallScopeButton"
                    text: "Recall Scope"
                    iconSource: page.chosenScene !== null && page.chosenScene.hasData && page.chosenScene.hasAllFiltersSet
                                ? "qrc:/RecallsNothingWarning.svg" : ""
                    enabled: page.chosenScene !== null
                    onClicked: page.openScope(page.chosenScene)
                }
                PresetButton {
                    objectName: "externalControlButton"
                    text: "External/IP\nControl"
                    iconSource: "qrc:/ExtIPControl.svg"
                    enabled: page.chosenScene !== null
                    onClicked: {
                        page.pendingStrings = page.chosenScene
                        page.backend.requestCustomMIDIAndIPForScene(page.chosenScene.sceneNumber)
                    }
                }
                PresetButton {
                    objectName: "trackPlaybackButton"
                    text: "Track Playback"
                    iconSource: "qrc:/TrackPlayback.svg"
                    visible: page.hasPlayback
                    enabled: page.chosenScene !== null
                    onClicked: {
                        page.pendingPlayback = page.chosenScene
                        page.backend.requestPlaybackInfoForScene(page.chosenScene.sceneNumber)
                    }
                }
                PresetButton {
                    objectName: "embeddedRecallButton"
                    text: "Embedded\nRecall"
                    iconSource: "qrc:/Embed_Icon.svg"
                    borderColour: Theme.recallPresetColour
                    enabled: page.chosenScene !== null && page.backend.embeddedRecallBackend !== null
                    onClicked: embeddedRecallPopup.openFor(page.chosenScene.sceneNumber, page.chosenScene.name,
                                                           page.chosenScene.locked)
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    OrvelDialog {
        id: confirmDialog
        objectName: "presetConfirmDialog"
        property alias text: confirmText.text
        property var action: null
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
        onRejected: action = null
    }

    GridSelectionTabs { id: picker }
    PresetStringsDialog {
        id: stringsDialog
        backend: page.backend
        manager: page.manager
    }
    TrackPlaybackDialog {
        id: playbackDialog
        backend: page.backend
        playback: page.playback
    }
    EmbeddedRecallPopup {
        id: embeddedRecallPopup
        backend: page.backend ? page.backend.embeddedRecallBackend : null
    }
    RecallScopeDialog {
        id: scopeDialog
        backend: page.backend
    }
}
