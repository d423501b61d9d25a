import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import ThemeColours 1.0
import Orvel 1.0

// The "Front Panel" window: the connected 32/16-channel unit's LCD as the unit shows it, its Up,
// Down and Select keys and its soft keys, each lit as its LED. A key is held on the unit while
// its button is held. Closing the window lets the mirror go.
ApplicationWindow {
    id: window
    objectName: "frontPanelWindow"
    // Every button and tab in the window, its popups included, shows its caption as written.
    font.capitalization: Theme.captionCapitalization
    title: "Front Panel"
    color: Theme.panelBackgroundColour
    width: layout.implicitWidth + 2 * Theme.marginLarge
    height: layout.implicitHeight + 2 * Theme.marginLarge

    // The system manager (the program's systemManager).
    property QtObject manager: typeof systemManager !== "undefined" ? systemManager : null
    readonly property QtObject backend: manager ? manager.frontPanelBackend : null
    // The LCD's pixels shown at twice the screen scaling.
    readonly property real screenScale: 2 * Theme.scaleFactor

    onClosing: {
        if (manager)
            manager.clearFrontPanelBackend()
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingNormal

        RowLayout {
            spacing: Theme.spacingLarge

            Rectangle {
                Layout.preferredWidth: screen.width + 2 * Theme.spacingSmall
                Layout.preferredHeight: screen.height + 2 * Theme.spacingSmall
                color: Theme.ledColours.off

                FrontPanelScreen {
                    id: screen
                    objectName: "frontPanelScreen"
                    anchors.centerIn: parent
                    width: (window.backend ? window.backend.screenWidth : 0) * window.screenScale
                    height: (window.backend ? window.backend.screenHeight : 0) * window.screenScale
                    backend: window.backend
                    // A new size takes a new scaling of the current picture.
                    onWidthChanged: screenChangedSlot()
                    onHeightChanged: screenChangedSlot()
                }
            }

            ColumnLayout {
                spacing: Theme.spacingSmall
                Repeater {
                    model: [
                        { "name": "frontPanelUp", "text": "Up" },
                        { "name": "frontPanelDown", "text": "Down" },
                        { "name": "frontPanelSelect", "text": "Select" }
                    ]
                    delegate: OrvelButton {
                        readonly property QtObject driver: !window.backend ? null
                                                           : index === 0 ? window.backend.upSwitchDriver
                                                           : index === 1 ? window.backend.downSwitchDriver
                                                           : window.backend.selectSwitchDriver
                        objectName: modelData.name
                        text: modelData.text
                        enabled: driver !== null
                        onPressed: driver.value = true
                        onReleased: driver.value = false
                        onCanceled: driver.value = false
                    }
                }
            }
        }

        // The soft keys in rows of four, as on the panel.
        GridLayout {
            columns: 4
            columnSpacing: Theme.spacingSmall
            rowSpacing: Theme.spacingSmall
            Repeater {
                id: softKeys
                model: window.backend ? window.backend.switches : null
                delegate: ColumnLayout {
                    readonly property QtObject led: window.backend ? window.backend.leds.get(index) : null
                    spacing: Theme.spacingTiny
                    Rectangle {
                        objectName: "frontPanelLED" + (index + 1)
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Theme.stripLedWidth
                        Layout.preferredHeight: Theme.stripLedWidth
                        radius: Theme.radiusSmall
                        color: Theme.ledColours.forCode(parent.led ? parent.led.value : 0)
                    }
                    OrvelButton {
                        objectName: "frontPanelKey" + (index + 1)
                        text: (index + 1).toString()
                        down: pressed || qtObject.value
                        onPressed: qtObject.value = true
                        onReleased: qtObject.value = false
                        onCanceled: qtObject.value = false
                    }
                }
            }
        }
    }
}
