import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// A Dante or Waves card in Port B: its name, its version and its internal network bridge.
Item {
    id: page

    // The Port B backend (cPortBBackend); null shows the frame only.
    property QtObject backend: null

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingNormal

        Text {
            objectName: "danteCardTitle"
            text: page.backend ? page.backend.optionCardText + " Option Card" : ""
            color: Theme.textColour
            font.pixelSize: Theme.configHeadingFontSize
        }
        Text {
            objectName: "danteCardVersion"
            text: page.backend ? page.backend.optionCardVersion : ""
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
        }
        RowLayout {
            spacing: Theme.spacingNormal
            Label {
                text: "Internal Network Bridge"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            RadioButton {
                objectName: "danteBridgeOn"
                text: "On"
                autoExclusive: false
                palette.windowText: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                enabled: page.backend !== null
                checked: page.backend !== null && page.backend.bridgingActive
                onClicked: page.backend.bridgingActive = true
            }
            RadioButton {
                objectName: "danteBridgeOff"
                text: "Off"
                autoExclusive: false
                palette.windowText: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                enabled: page.backend !== null
                checked: page.backend !== null && !page.backend.bridgingActive
                onClicked: page.backend.bridgingActive = false
            }
        }
    }
}
