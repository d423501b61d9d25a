import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// What feeds one zone: a strip for each of its crosspoints that is on (from inputs, then zones,
// then expander returns), side by side with a scroll bar; its Routing button opens the popup that
// switches inputs, zones and echo-canceller returns into it.
Item {
    id: page
    objectName: "CrosspointStrips"
    implicitWidth: Theme.channelsPageWidth
    implicitHeight: Theme.channelsPageHeight

    // A cZoneChannelBackend, and its crosspoints that are on.
    property QtObject zone: null
    property var crosspoints: zone ? zone.activeCrosspoints : []

    GridSelectionTabs {
        id: routingPopup
        objectName: "mixRoutingPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingTiny
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Label {
                objectName: "crosspointTitle"
                Layout.fillWidth: true
                elide: Text.ElideRight
                font.pixelSize: Theme.fontSizeTitle
                text: page.zone ? page.zone.numberedName : ""
            }
            // What is routed into the zone: inputs, zones and echo-canceller returns.
            Button {
                objectName: "mixRoutingButton"
                text: "Routing"
                enabled: page.zone !== null
                onClicked: routingPopup.show(page.zone.createMixRoutingGridSelection())
            }
        }
        ListView {
            id: strips
            objectName: "crosspointStripList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            spacing: 2
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: page.crosspoints
            ScrollBar.horizontal: ScrollBar {
                id: crosspointScrollBar
                policy: ScrollBar.AlwaysOn
                visible: strips.contentWidth > strips.width
            }
            delegate: CrosspointStrip {
                backend: modelData
                height: strips.height - crosspointScrollBar.height - 2
            }
            Label {
                anchors.centerIn: parent
                visible: strips.count === 0
                text: "Nothing routed to this zone"
            }
        }
    }
}
