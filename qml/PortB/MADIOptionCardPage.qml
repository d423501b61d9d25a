import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The MADI card in Port B: its rate, sync source, redundancy and word clock direction, and for
// each of its two links the channel count, the status and error lamps and the ignore switches.
// Every value is one of the MADI backend's drivers.
Item {
    id: page

    // The MADI backend (cMADIBackend); null shows the frame only.
    property QtObject backend: null

    readonly property int rxMode: backend ? backend.rxMode.value : 0
    readonly property int syncSource: backend ? backend.syncSourceLinkNumber.value : 0

    // A driver's lamp: lit in its colour while the driver's value is set.
    component Lamp: RowLayout {
        property QtObject driver: null
        property color litColour: Theme.ledColours.green
        property alias label: lampLabel.text
        readonly property bool lit: driver !== null && driver.value
        spacing: Theme.spacingNormal
        Rectangle {
            Layout.preferredWidth: Theme.fontSizeNormal
            Layout.preferredHeight: Theme.fontSizeNormal
            radius: width / 2
            color: parent.lit ? parent.litColour : Theme.ledColours.off
            border.color: Theme.textColour
            border.width: 1
        }
        Label {
            id: lampLabel
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
        }
    }
    // A driver's switch.
    component DriverSwitch: Switch {
        property QtObject driver: null
        enabled: driver !== null
        checked: driver !== null && driver.value
        font.pixelSize: Theme.fontSizeNormal
        palette.windowText: Theme.textColour
        onToggled: driver.value = checked
    }
    // One choice of a UBYTE driver's value.
    component DriverChoice: RadioButton {
        property QtObject driver: null
        property int choice: 0
        autoExclusive: false
        enabled: driver !== null
        checked: driver !== null && driver.value === choice
        font.pixelSize: Theme.fontSizeNormal
        palette.windowText: Theme.textColour
        onClicked: driver.value = choice
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingNormal

        Text {
            objectName: "madiCardTitle"
            text: "MADI Option Card"
            color: Theme.textColour
            font.pixelSize: Theme.configHeadingFontSize
        }

        GridLayout {
            columns: 4
            columnSpacing: Theme.spacingNormal
            rowSpacing: Theme.spacingNormal

            Label { text: "Sample Rate:"; color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal }
            DriverChoice { objectName: "madiRate48k"; text: "48kHz"; driver: page.backend ? page.backend.rxMode : null; choice: 0 }
            DriverChoice { objectName: "madiRate96kSMUX"; text: "96k SMUX"; driver: page.backend ? page.backend.rxMode : null; choice: 2 }
            DriverChoice { objectName: "madiRate96kHiS"; text: "96k HiS"; driver: page.backend ? page.backend.rxMode : null; choice: 1 }

            Label { text: "Sync Source:"; color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal }
            DriverChoice { objectName: "madiSyncLink1"; text: "Link 1"; driver: page.backend ? page.backend.syncSourceLinkNumber : null; choice: 0 }
            DriverChoice { objectName: "madiSyncLink2"; text: "Link 2"; driver: page.backend ? page.backend.syncSourceLinkNumber : null; choice: 1 }
            DriverChoice { objectName: "madiSyncWordClock"; text: "Word Clock"; driver: page.backend ? page.backend.syncSourceLinkNumber : null; choice: 2 }

            Label { text: "Redundant:"; color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal }
            DriverSwitch { objectName: "madiRedundant"; driver: page.backend ? page.backend.redundant : null }
            Item { Layout.columnSpan: 2; Layout.preferredHeight: 1 }

            Label { text: "Word Clock:"; color: Theme.textColour; font.pixelSize: Theme.fontSizeNormal }
            // Lit while the word clock is an input: the card's setting says whether it is an output.
            Switch {
                objectName: "madiWordClockIn"
                text: "IN"
                font.pixelSize: Theme.fontSizeNormal
                palette.windowText: Theme.textColour
                enabled: page.backend !== null
                checked: page.backend !== null && !page.backend.wordClockOut.value
                onToggled: page.backend.wordClockOut.value = !checked
            }
        }

        RowLayout {
            spacing: Theme.spacingWide
            Repeater {
                model: page.backend ? page.backend.madiLinkBackends : null
                delegate: ColumnLayout {
                    id: linkColumn
                    readonly property QtObject link: qtObject
                    objectName: "madiLink" + link.linkNumber
                    spacing: Theme.spacingSmall
                    Text {
                        objectName: "madiLinkTitle" + linkColumn.link.linkNumber
                        text: "Link " + (linkColumn.link.linkNumber + 1) + ": " + linkColumn.link.channelCount.value
                              + " Channels"
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeLarge
                    }
                    Lamp { label: "Signal"; driver: linkColumn.link.signalStatus }
                    Lamp { label: "Clock"; driver: linkColumn.link.clockStatus }
                    Lamp { label: "Stream Lock"; driver: linkColumn.link.streamLockStatus }
                    Lamp { label: "Stream OK"; driver: linkColumn.link.streamOKStatus }
                    GridLayout {
                        columns: 2
                        columnSpacing: Theme.spacingWide
                        rowSpacing: Theme.spacingSmall
                        Lamp {
                            objectName: "madiSymbolError" + linkColumn.link.linkNumber
                            label: "Symbol Error"; litColour: Theme.ledColours.yellow
                            driver: linkColumn.link.symbolErrorStatus
                        }
                        DriverSwitch {
                            objectName: "madiIgnoreSymbolErrors" + linkColumn.link.linkNumber
                            text: "Ignore"; driver: linkColumn.link.ignoreSymbolErrors
                        }
                        Lamp {
                            label: "Parity Error"; litColour: Theme.ledColours.yellow
                            driver: linkColumn.link.parityErrorStatus
                        }
                        DriverSwitch {
                            objectName: "madiIgnoreParity" + linkColumn.link.linkNumber
                            text: "Ignore"; driver: linkColumn.link.ignoreParity
                        }
                        Lamp {
                            label: "Parity Inverted"; litColour: Theme.ledColours.yellow
                            driver: linkColumn.link.parityInvertedStatus
                        }
                        Item { Layout.preferredHeight: 1 }
                        Lamp {
                            label: "Parity Stuck High"; litColour: Theme.ledColours.yellow
                            driver: linkColumn.link.parityStuckHighStatus
                        }
                        Item { Layout.preferredHeight: 1 }
                        Lamp {
                            label: "Parity Stuck Low"; litColour: Theme.ledColours.yellow
                            driver: linkColumn.link.parityStuckLowStatus
                        }
                        Item { Layout.preferredHeight: 1 }
                        Lamp {
                            label: "Valid Inverted"; litColour: Theme.ledColours.yellow
                            driver: linkColumn.link.validInvertedStatus
                        }
                        DriverSwitch {
                            objectName: "madiIgnoreValid" + linkColumn.link.linkNumber
                            text: "Ignore"; driver: linkColumn.link.ignoreValid
                        }
                        Lamp {
                            label: "Active Inverted"; litColour: Theme.ledColours.yellow
                            driver: linkColumn.link.activeInvertedStatus
                        }
                        DriverSwitch {
                            objectName: "madiIgnoreActive" + linkColumn.link.linkNumber
                            text: "Ignore"; driver: linkColumn.link.ignoreActive
                        }
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
