import QtQuick 2.15
import QtQuick.Controls 2.15

// The input channels: one strip per input of the connected unit, a stereo pair as one strip (its
// left half), side by side with a scroll bar. A strip links to the unit when it is first shown.
Item {
    id: page
    objectName: "ChannelsPage"
    implicitWidth: 800
    implicitHeight: 620

    // The system manager.
    property QtObject manager: null

    ListView {
        id: strips
        objectName: "strips"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 2
        clip: true
        model: page.manager ? page.manager.inputChannelBackendsNoRHS : []
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: InputStrip {
            backend: modelData
            height: strips.height - 12
            Component.onCompleted: if (backend) backend.becameVisible(false)
        }
    }
    Label {
        anchors.centerIn: parent
        visible: strips.count === 0
        text: "No unit connected"
    }
}
