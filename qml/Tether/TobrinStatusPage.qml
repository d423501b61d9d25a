import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The devices on one expander link: the Tether tab of Configure for the unit's own port, and the
// link card's view of the I/O Port tab. Every text comes from the backend; the rows are read
// through deviceBackends only, as each rebuild replaces them.
Item {
    id: page
    objectName: "tobrinStatusPage"

    // The expander status backend (cTobrinStatusBackend); null shows nothing but the title.
    property QtObject backend: null
    property string title: "Tether"

    readonly property var rows: backend ? backend.deviceBackends : []
    readonly property bool hasConnections: backend !== null && backend.hasConnections
    // The device the user chose, by place: a rebuild replaces every row and tab, and the same
    // place is chosen again.
    property int chosenIndex: 0
    readonly property QtObject row: rows.length > 0 ? rows[Math.min(Math.max(chosenIndex, 0), rows.length - 1)] : null
    readonly property string tickIcon: "qrc:/Tick_Icon.svg"
    readonly property string crossIcon: "qrc:/Icons/Red_cross.svg"

    function icon(good) { return good ? tickIcon : crossIcon }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingNormal

        RowLayout {
            spacing: Theme.spacingNormal
            Text {
                objectName: "tobrinStatusTitle"
                text: page.title
                color: Theme.textColour
                font.pixelSize: Theme.configHeadingFontSize
            }
            Image {
                objectName: "tobrinConnectionsStatusIcon"
                visible: page.hasConnections
                Layout.preferredWidth: Theme.audioSyncIconSize
                Layout.preferredHeight: Theme.audioSyncIconSize
                sourceSize: Qt.size(Theme.audioSyncIconSize, Theme.audioSyncIconSize)
                source: visible ? page.icon(page.backend.connectionsStatusGood) : ""
            }
        }

        Text {
            objectName: "tobrinNoDevicesText"
            visible: !page.hasConnections
            text: "No devices present"
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeLarge
        }

        TabBar {
            id: deviceTabs
            objectName: "tobrinDeviceTabs"
            Layout.fillWidth: true
            visible: page.rows.length > 0
            background: Item { }
            Repeater {
                model: page.rows
                onItemAdded: {
                    if (index === Math.min(page.chosenIndex, page.rows.length - 1))
                        deviceTabs.setCurrentIndex(index)
                }
                TabButton {
                    id: tab
                    objectName: "tobrinDeviceTab" + index
                    text: modelData.deviceType.length > 0 ? modelData.productType + "\n" + modelData.deviceType
                                                          : modelData.productType
                    font.pixelSize: Theme.fontSizeNormal
                    implicitHeight: Theme.buttonHeight * 1.5
                    onClicked: page.chosenIndex = index
                    contentItem: Text {
                        text: tab.text
                        font: tab.font
                        color: Theme.textColour
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Image {
                        sourceSize: Qt.size(Math.max(1, tab.width), Math.max(1, tab.height))
                        source: "image://graphicsfactory/TAB_" + (tab.checked ? "ACTIVE" : "INACTIVE") + "_TOP_EDGE"
                    }
                }
            }
        }

        // The chosen device.
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: page.row !== null
            contentHeight: details.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: details
                objectName: "tobrinDeviceDetails"
                width: parent.width
                spacing: Theme.spacingSmall

                Text {
                    objectName: "tobrinProductText"
                    text: "Product: " + (page.row ? page.row.productType : "")
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeMedium
                }
                Repeater {
                    model: page.row ? page.row.ioCardDescriptions : []
                    Text {
                        objectName: "tobrinCardText" + index
                        text: "Card " + (index + 1) + ": " + modelData
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeMedium
                    }
                }
                Text {
                    objectName: "tobrinThruModeText"
                    visible: page.row !== null && page.row.thruMode.length > 0
                    text: page.row ? page.row.thruMode : ""
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeMedium
                }
                Repeater {
                    model: page.row ? page.row.additionalStatusStrings : []
                    Text {
                        objectName: "tobrinAdditionalText" + index
                        text: modelData
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeMedium
                    }
                }
                Text {
                    objectName: "tobrinUpdateStateText"
                    visible: page.row !== null && page.row.updateState.length > 0
                    text: page.row ? page.row.updateState : ""
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeMedium
                }
                Row {
                    objectName: "tobrinAudioSyncRow"
                    visible: page.row !== null && page.row.showAudioSyncLocked
                    spacing: Theme.spacingNormal
                    Text {
                        text: "Audio Sync"
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeMedium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Image {
                        objectName: "tobrinAudioSyncIcon"
                        width: Theme.audioSyncIconSize
                        height: Theme.audioSyncIconSize
                        sourceSize: Qt.size(Theme.audioSyncIconSize, Theme.audioSyncIconSize)
                        source: parent.visible ? page.icon(page.row.audioSyncLocked) : ""
                    }
                }
                Text {
                    objectName: "tobrinPSU1Text"
                    visible: page.row !== null && page.row.showPSUStatus
                    text: "PSU1 Status: " + (page.row && page.row.psu1Good ? "Good" : "Fail/Not Present")
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeMedium
                }
                Text {
                    objectName: "tobrinPSU2Text"
                    visible: page.row !== null && page.row.showPSUStatus && page.row.psu2Present
                    text: "PSU2 Status: " + (page.row && page.row.psu2Good ? "Good" : "Fail/Not Present")
                    color: Theme.textColour
                    font.pixelSize: Theme.fontSizeMedium
                }
            }
        }

        Item { Layout.fillHeight: true; visible: page.row === null }
    }
}
