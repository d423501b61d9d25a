import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "Recall Scope" of a preset, over the whole window: the scope screens of the combined editor
// (empty until the preset's block arrives); "Copy From..."
// reads another preset's scope into the screens, "Copy To..." writes the screens to other presets.
// OK writes the screens to the preset of the title.
OrvelDialog {
    id: dialog
    objectName: "recallScopeDialog"

    // The scene manager backend.
    property QtObject backend: null
    property int sceneNumber: -1
    property string sceneName: ""
    readonly property QtObject editor: backend ? backend.combinedSafesFiltersBackend : null

    function openFor(number, name) {
        sceneNumber = number
        sceneName = name
        backend.setSafesFiltersFromScene(number)
        open()
    }

    title: "Recall Scope for " + (sceneNumber + 1) + ": " + sceneName
    modal: true
    x: 0
    y: 0
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingNormal

        RowLayout {
            spacing: Theme.spacingNormal
            OrvelButton {
                objectName: "copyScopeFrom"
                text: "Copy From..."
                onClicked: picker.show(dialog.backend.createFilterCopyFromGridSelection())
            }
            OrvelButton {
                objectName: "copyScopeTo"
                text: "Copy To..."
                enabled: dialog.editor !== null
                onClicked: picker.show(dialog.backend.createFilterCopyToGridSelection())
            }
            Item { Layout.fillWidth: true }
            // What a box says: a ticked item is safe from the recall.
            Repeater {
                objectName: "scopeLegend"
                model: [{ "image": "qrc:/FilterChecked.png", "text": "Kept as it is when the preset is recalled" },
                        { "image": "qrc:/FilterUnchecked.png", "text": "Set by the recall" }]
                delegate: RowLayout {
                    spacing: Theme.spacingTiny
                    Image {
                        Layout.preferredWidth: Theme.presetIconSize
                        Layout.preferredHeight: Theme.presetIconSize
                        sourceSize: Qt.size(Theme.presetIconSize, Theme.presetIconSize)
                        source: modelData.image
                    }
                    Text {
                        objectName: "scopeLegendText" + index
                        text: modelData.text
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeNormal
                    }
                }
            }
        }
        SafesFilterScreen {
            objectName: "scopeScreens"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            backend: dialog.editor
        }
    }

    GridSelectionTabs { id: picker }

    standardButtons: Dialog.Ok | Dialog.Cancel
    onAccepted: backend.applySafesFiltersToScene(sceneNumber)
}
