import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The unit's 32 control groups, one strip each side by side with a scroll bar; a strip's Inputs
// and Zones buttons open the popup that chooses its members.
Item {
    id: page
    objectName: "GroupStrips"
    implicitWidth: Theme.channelsPageWidth
    implicitHeight: Theme.channelsPageHeight

    // The group backends (the system manager's groupBackends).
    property var groups: []

    ListView {
        id: strips
        objectName: "groupStripList"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.groups
        ScrollBar.horizontal: ScrollBar {
            id: groupScrollBar
            policy: ScrollBar.AlwaysOn
            visible: strips.contentWidth > strips.width
        }
        delegate: GroupStrip {
            backend: modelData
            height: strips.height - groupScrollBar.height - 2
            onGridPopupRequested: assignPopup.show(model)
        }
    }
    Label {
        anchors.centerIn: parent
        visible: strips.count === 0
        text: "No unit connected"
    }

    // The members of one group.
    GridSelectionTabs {
        id: assignPopup
        objectName: "groupAssignPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }
}
