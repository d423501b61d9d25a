import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The 28 band faders of a graphic EQ, each -12 dB to +12 dB with its gain under it.
RowLayout {
    id: faders
    objectName: "GEQ"

    // The form's cGEQBackend.
    property QtObject geqBackend: null
    readonly property var bandLabels: ["25", "31", "40", "50", "63", "80", "100", "125", "160", "200", "250",
        "315", "400", "500", "630", "800", "1k", "1k2", "1k6", "2k", "2k5", "3k2", "4k", "5k", "6k3", "8k", "10k", "12k"]

    spacing: 1
    Repeater {
        model: faders.geqBackend ? faders.geqBackend.faderDrivers : []
        delegate: ColumnLayout {
            spacing: 1
            Slider {
                objectName: "GEQFader" + index
                orientation: Qt.Vertical
                Layout.preferredHeight: Theme.dynamicsGraphSize
                Layout.preferredWidth: Theme.stripMeterWidth
                from: 0
                to: 1
                value: modelData.value
                onMoved: modelData.value = value
            }
            Label {
                text: index < faders.bandLabels.length ? faders.bandLabels[index] : ""
                font.pixelSize: Theme.fontSizeTiny
                color: Theme.textColour
            }
            Label {
                objectName: "GEQFaderText" + index
                text: modelData.text
                font.pixelSize: Theme.fontSizeTiny
                color: Theme.dimTextColour
            }
        }
    }
}
