import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The 28 band faders of a graphic EQ, each -12 dB to +12 dB with its band centre and its gain
// under it; every column is as wide as its widest text, so neighbours never run together.
RowLayout {
    id: faders
    objectName: "GEQ"

    // The form's cGEQBackend.
    property QtObject geqBackend: null
    readonly property var bandLabels: geqBackend ? geqBackend.bandLabels : []

    spacing: Theme.spacingTiny
    Repeater {
        model: faders.geqBackend ? faders.geqBackend.faderDrivers : []
        delegate: ColumnLayout {
            spacing: 1
            Slider {
                objectName: "GEQFader" + index
                Layout.alignment: Qt.AlignHCenter
                orientation: Qt.Vertical
                Layout.preferredHeight: Theme.dynamicsGraphSize
                Layout.preferredWidth: Theme.stripMeterWidth
                from: 0
                to: 1
                value: modelData.value
                onMoved: modelData.value = value
            }
            Label {
                objectName: "GEQBandLabel" + index
                Layout.alignment: Qt.AlignHCenter
                text: index < faders.bandLabels.length ? faders.bandLabels[index] : ""
                font.pixelSize: Theme.fontSizeTiny
                color: Theme.textColour
            }
            Label {
                objectName: "GEQFaderText" + index
                Layout.alignment: Qt.AlignHCenter
                text: modelData.text
                font.pixelSize: Theme.fontSizeTiny
                color: Theme.dimTextColour
            }
        }
    }
}
