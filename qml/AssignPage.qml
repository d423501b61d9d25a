import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The Assign tab: the control-group and crosspoint screens on the system manager's assignment
// grid, and the rooms view. The grid is shown (and built) only while one of its screens is
// visible; each screen's popups open here.
Item {
    id: page
    objectName: "assignPage"

    property QtObject manager: null
    readonly property QtObject grid: manager ? manager.assignGrid : null
    readonly property bool hasExpanderReturns: manager ? manager.aecBackend !== null : false

    function showGridSelection(model) {
        if (model)
            gridPopup.show(model)
    }
    // Writes showing, then the visible screen's mode; hides the grid otherwise.
    function updateGrid() {
        if (!grid)
            return
        var form = tabs.currentIndex === 0 ? groupForm : tabs.currentIndex === 1 ? crosspointForm : null
        if (page.visible && form) {
            grid.showing = true
            form.applyMode()
        } else if (grid.showing) {
            grid.showing = false
        }
    }
    onVisibleChanged: updateGrid()
    onGridChanged: updateGrid()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OrvelTabBar {
            id: tabs
            objectName: "assignTabBar"
            Layout.fillWidth: true
            model: [
                { "text": "Control Groups", "enabled": true },
                { "text": "Crosspoints", "enabled": true },
                { "text": "Rooms", "enabled": true }
            ]
            onCurrentIndexChanged: page.updateGrid()
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            AssignsForm {
                id: groupForm
                objectName: "controlGroupAssigns"
                grid: page.grid
                onPopupRequested: page.showGridSelection(model)
            }
            AssignsForm {
                id: crosspointForm
                objectName: "crosspointAssigns"
                grid: page.grid
                crosspointPage: true
                hasExpanderReturns: page.hasExpanderReturns
                onPopupRequested: page.showGridSelection(model)
            }
            RoomsView {
                objectName: "roomsPage"
                backend: page.manager ? page.manager.roomsBackend : null
            }
        }
    }

    GridSelectionTabs {
        id: gridPopup
        objectName: "assignGridPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }
}
