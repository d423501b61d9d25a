// The program's first window: the units that can be connected and the recently connected ones.
// The main window with its pages takes its place later.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

ApplicationWindow {
    id: window

    width: 960
    height: 600
    visible: true
    title: Qt.application.name

    component UnitColumn: Frame {
        id: column

        property string heading
        property alias model: list.model
        property string emptyText

        // Equal shares of the width, whatever the texts.
        Layout.preferredWidth: 1
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 8

            Label {
                text: column.heading
                font.bold: true
                font.pixelSize: 18
            }

            ListView {
                id: list

                objectName: column.objectName + "List"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 4

                delegate: Label {
                    width: ListView.view.width
                    elide: Text.ElideRight
                    // Unit items come with their own texts; the unreachable recent units are names.
                    text: typeof qtObject !== "undefined" ? qtObject.unitNameAndVersion : modelData
                    color: typeof qtObject !== "undefined" && qtObject.requiresUpdate ? "#e0a000" : palette.text
                }

                Label {
                    anchors.centerIn: parent
                    visible: list.count === 0
                    text: column.emptyText
                    opacity: 0.6
                }
            }
        }
    }

    header: ToolBar {
        Label {
            anchors.fill: parent
            anchors.leftMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Units on the network")
            font.pixelSize: 20
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        UnitColumn {
            objectName: "recentUnits"
            heading: qsTr("Recent units")
            model: systemManager.availableRecentUnits
            emptyText: qsTr("No recent unit is on the network")
        }

        UnitColumn {
            objectName: "foundUnits"
            heading: qsTr("Other units found")
            model: systemManager.availableUnitsExcludingRecent
            emptyText: qsTr("No other unit found")
        }

        UnitColumn {
            objectName: "unavailableRecentUnits"
            heading: qsTr("Recent units not found")
            model: systemManager.unavailableRecentUnits
            emptyText: qsTr("None")
        }
    }
}
