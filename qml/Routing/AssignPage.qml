import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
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

    // The screen whose grid is built once the busy sign has been drawn; null: none waiting.
    property Item pendingForm: null

    function showGridSelection(model) {
        if (model)
            gridPopup.show(model)
    }
    // The visible screen's grid: the backend says it is building, the busy sign is drawn, and the
    // next frame builds it; a page not shown hides the grid.
    function updateGrid() {
        if (!grid)
            return
        var form = tabs.currentIndex === 0 ? groupForm : tabs.currentIndex === 1 ? crosspointForm : null
        if (page.visible && form) {
            pendingForm = form
            // A kept grid shows at once; one to build draws the busy sign first.
            if (grid.isKept(form.mode))
                buildPending()
            else
                grid.startBuilding()
        } else {
            pendingForm = null
            if (grid.showing)
                grid.showing = false
        }
    }
    // The mode first, so that a grid not yet shown is built once, in that mode.
    function buildPending() {
        var form = pendingForm
        pendingForm = null
        if (!grid || !form || !page.visible)
            return
        form.applyMode()
        if (!grid.showing)
            grid.showing = true
    }
    onVisibleChanged: updateGrid()
    onGridChanged: updateGrid()

    Connections {
        target: page.pendingForm ? page.Window.window : null
        function onFrameSwapped() { page.buildPending() }
    }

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
                onModeChosen: page.updateGrid()
            }
            AssignsForm {
                id: crosspointForm
                objectName: "crosspointAssigns"
                grid: page.grid
                crosspointPage: true
                hasExpanderReturns: page.hasExpanderReturns
                onPopupRequested: page.showGridSelection(model)
                onModeChosen: page.updateGrid()
            }
            RoomsView {
                objectName: "roomsPage"
                backend: page.manager ? page.manager.roomsBackend : null
            }
        }
    }

    // Shown from the moment a grid is asked for until it is built.
    BusyIndicator {
        objectName: "assignGridBusy"
        anchors.centerIn: parent
        width: Theme.busyAnimationSize
        height: Theme.busyAnimationSize
        running: page.grid !== null && page.grid.building
        visible: running
    }

    GridSelectionTabs {
        id: gridPopup
        objectName: "assignGridPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }
}
