import QtQuick 2.15
import ThemeColours 1.0

// One row of the Presets list: the preset's number and name, and at the right the icons of what
// it holds. A click selects it; a double click selects it and asks for its recall scope.
Rectangle {
    id: row

    // The preset shown (a SceneBackend) and the backend for the last recalled preset.
    property QtObject scene: null
    property QtObject backend: null
    property bool selected: false

    signal clicked()
    signal doubleClicked()

    height: Theme.presetRowHeight
    color: selected ? Theme.panelHighlightColour : "transparent"

    Text {
        objectName: "presetLabel"
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingSmall
        anchors.right: icons.left
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeNormal
        text: row.scene ? (row.scene.sceneNumber + 1) + ": " + row.scene.name : ""
    }

    Row {
        id: icons
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingSmall
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingTiny

        Repeater {
            model: [
                { "name": "recallsNothingIcon", "source": "qrc:/RecallsNothingWarning.svg",
                  "shown": row.scene !== null && row.scene.hasAllFiltersSet && row.scene.hasData },
                { "name": "recalledIcon", "source": "qrc:/Recall_Icon2.svg",
                  "shown": row.scene !== null && row.backend !== null
                           && row.backend.lastSceneNumberRecalled === row.scene.sceneNumber },
                { "name": "embeddedRecallIcon", "source": "qrc:/Embed_Icon.svg",
                  "shown": row.scene !== null && row.scene.hasEmbeddedRecall },
                { "name": "trackPlaybackIcon", "source": "qrc:/TrackPlayback.svg",
                  "shown": row.scene !== null && row.scene.hasTrackPlayback },
                { "name": "externalControlIcon", "source": "qrc:/ExtIPControl.svg",
                  "shown": row.scene !== null && row.scene.hasExternalControl },
                { "name": "hasDataIcon", "source": "qrc:/Tick_Icon.svg",
                  "shown": row.scene !== null && row.scene.hasData }
            ]
            Image {
                objectName: modelData.name
                visible: modelData.shown
                width: Theme.presetIconSize
                height: Theme.presetIconSize
                sourceSize: Qt.size(18, 18)
                source: modelData.source
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
        onDoubleClicked: row.doubleClicked()
    }
}
