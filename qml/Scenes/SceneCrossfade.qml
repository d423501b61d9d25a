import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The "Preset Crossfades" tab: pick inputs, zones, control groups or crosspoints in a grid, enter
// a crossfade time and apply it to the picked ones. The times are stored in presets together with
// the levels they control.
Item {
    id: page
    objectName: "sceneCrossfade"

    // The scene crossfade backend (systemManager.sceneCrossfadeBackend); null while not connected.
    property QtObject backend: null
    // The system manager: its zone and stereo changes start the tab afresh.
    property QtObject manager: null
    property QtObject selectionGrid: null
    property QtObject crosspointGrid: null

    readonly property var tabs: {
        var list = [{ "text": "Input", "enabled": true, "apply": "Inputs" },
                    { "text": "Zone", "enabled": true, "apply": "Zones" },
                    { "text": "Control Groups", "enabled": true, "apply": "Control Groups" },
                    { "text": "Input/Zone XPoint", "enabled": true, "apply": "Input/Zone XPoints",
                      "top": "Zones", "left": "Inputs" },
                    { "text": "Zone/Zone XPoint", "enabled": true, "apply": "Zone/Zone XPoints",
                      "top": "To Zones", "left": "From Zones" }]
        if (backend && backend.hasExpanderReturns())
            list.push({ "text": "AEC SR/Zone XPoint", "enabled": true, "apply": "AEC SR/Zone XPoints",
                        "top": "Zones", "left": "AEC SR Returns" })
        return list
    }
    readonly property var currentTab: tabBar.currentIndex >= 0 && tabBar.currentIndex < tabs.length
                                      ? tabs[tabBar.currentIndex] : tabs[0]

    function showTab(index) {
        anchorRow = -1
        anchorColumn = -1
        selectionGrid = null
        crosspointGrid = null
        if (!backend)
            return
        backend.clearGrids()
        switch (index) {
        case 0: selectionGrid = backend.createInputGrid(); break
        case 1: selectionGrid = backend.createZoneGrid(); break
        case 2: selectionGrid = backend.createGroupGrid(); break
        case 3: crosspointGrid = backend.createInputZoneGrid(); break
        case 4: crosspointGrid = backend.createZoneZoneGrid(); break
        case 5: crosspointGrid = backend.createExpanderZoneGrid(); break
        }
    }
    // A new layout: every pick is cleared and the input grid shows.
    function restart() {
        if (backend)
            backend.clearAllGrids()
        if (tabBar.currentIndex !== 0)
            tabBar.currentIndex = 0
        else
            showTab(0)
    }
    // The cell last clicked without shift: a shift-click from it picks or clears a line (same row
    // or column) or a box of cells.
    property int anchorRow: -1
    property int anchorColumn: -1
    function cellClicked(row, column, shift) {
        if (!crosspointGrid)
            return
        if (!shift || anchorRow < 0) {
            crosspointGrid.clicked(row, column)
            anchorRow = row
            anchorColumn = column
            return
        }
        var top = Math.min(row, anchorRow)
        var left = Math.min(column, anchorColumn)
        var rows = Math.abs(row - anchorRow) + 1
        var columns = Math.abs(column - anchorColumn) + 1
        if (rows === 1 || columns === 1) {
            var lineRows = []
            var lineColumns = []
            for (var r = 0; r < rows; ++r)
                for (var c = 0; c < columns; ++c) {
                    lineRows.push(top + r)
                    lineColumns.push(left + c)
                }
            crosspointGrid.shiftLineClick(lineRows, lineColumns)
        } else {
            crosspointGrid.shiftBoxClick(top, left, rows, columns)
        }
    }
    function apply() {
        var time = timeEditor.frames
        if (crosspointGrid) {
            crosspointGrid.setCrossfades(time)
        } else if (selectionGrid) {
            for (var i = 0; i < selectionGrid.items.count; ++i) {
                var item = selectionGrid.items.get(i)
                if (item.selected)
                    backend.setCrossFadeTimeForItem(time, item.param1)
            }
        }
    }

    onBackendChanged: {
        selectionGrid = null
        crosspointGrid = null
        if (backend)
            restart()
    }
    Connections {
        target: page.manager
        function onNumberOfZonesChanged() { page.restart() }
        function onInputStereosChanged() { page.restart() }
        function onZoneStereosChanged() { page.restart() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        spacing: Theme.spacingNormal

        OrvelTabBar {
            id: tabBar
            objectName: "crossfadeTabBar"
            Layout.fillWidth: true
            fontPixelSize: Theme.fontSizeNormal
            model: page.tabs
            onCurrentIndexChanged: page.showTab(currentIndex)
        }

        RowLayout {
            spacing: Theme.spacingNormal
            Text {
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                text: "Crossfade time:"
            }
            SecondsFramesEditor {
                id: timeEditor
                objectName: "crossfadeTimeEditor"
                minimum: 0
                maximum: 1000
            }
            OrvelButton {
                objectName: "crossfadeApplyButton"
                Layout.preferredWidth: Theme.fieldWidth * 1.5
                enabled: page.selectionGrid !== null || page.crosspointGrid !== null
                text: "Apply to selected " + page.currentTab.apply
                onClicked: page.apply()
            }
            OrvelButton {
                objectName: "crossfadeSelectAll"
                visible: page.crosspointGrid !== null
                text: "Select all"
                onClicked: page.crosspointGrid.selectAll()
            }
            OrvelButton {
                objectName: "crossfadeDeselectAll"
                visible: page.crosspointGrid !== null
                text: "Deselect all"
                onClicked: page.crosspointGrid.deselectAll()
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: page.selectionGrid !== null

            GridSelection {
                objectName: "crossfadeSelectionGrid"
                grid: page.selectionGrid
                singleSelection: false
                onItemClicked: item.selected = !item.selected
            }
        }
        Text {
            visible: page.selectionGrid !== null
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
            text: "These settings are stored together with the level that they control in presets"
        }

        ScrollView {
            id: crosspoints
            objectName: "crossfadeCrosspointGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: page.crosspointGrid !== null

            readonly property int cell: Theme.crossfadeCellWidth
            readonly property int header: Theme.fieldWidth * 0.6

            Item {
                implicitWidth: crosspoints.header + (page.crosspointGrid ? page.crosspointGrid.columns : 0) * crosspoints.cell
                implicitHeight: crosspoints.header + (page.crosspointGrid ? page.crosspointGrid.rows : 0) * crosspoints.cell

                Text {
                    objectName: "crossfadeAxisTitles"
                    width: crosspoints.header
                    height: crosspoints.header
                    color: Theme.dimTextColour
                    font.pixelSize: Theme.fontSizeSmall
                    wrapMode: Text.WordWrap
                    text: page.crosspointGrid ? page.currentTab.left + " \u2193 / " + page.currentTab.top + " \u2192" : ""
                }
                Repeater {
                    model: page.crosspointGrid ? page.crosspointGrid.topAxis : null
                    Text {
                        x: crosspoints.header + index * crosspoints.cell
                        width: crosspoints.cell
                        height: crosspoints.header
                        verticalAlignment: Text.AlignBottom
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeSmall
                        text: model.qtObject.label
                    }
                }
                Repeater {
                    model: page.crosspointGrid ? page.crosspointGrid.leftAxis : null
                    Text {
                        y: crosspoints.header + index * crosspoints.cell
                        width: crosspoints.header
                        height: crosspoints.cell
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        color: Theme.textColour
                        font.pixelSize: Theme.fontSizeSmall
                        text: model.qtObject.label + " " + model.qtObject.name
                    }
                }
                Repeater {
                    model: page.crosspointGrid ? page.crosspointGrid.cells : []
                    Rectangle {
                        readonly property int row: page.crosspointGrid ? Math.floor(index / page.crosspointGrid.columns) : 0
                        readonly property int column: page.crosspointGrid ? index % page.crosspointGrid.columns : 0
                        objectName: "crossfadeCell_" + row + "_" + column
                        x: crosspoints.header + column * crosspoints.cell
                        y: crosspoints.header + row * crosspoints.cell
                        width: crosspoints.cell
                        height: crosspoints.cell
                        color: modelData.displayed ? modelData.colour : Theme.gridCellColour
                        border.color: Theme.gridCellBorderColour
                        Text {
                            anchors.centerIn: parent
                            color: modelData.textColour
                            font.pixelSize: Theme.fontSizeSmall
                            text: modelData.displayed ? modelData.text : ""
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: function(mouse) {
                                page.cellClicked(parent.row, parent.column, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                            }
                        }
                    }
                }
            }
        }
    }
}
