import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The matrix view of a grid backend: row headers, column headers and the cells, drawn from what
// the backend gives. A click calls clicked (and opens the crosspoint popup
// when it asks); a shift-drag is a line of cells, a control-drag a box, each previewed in the
// colour the backend names and applied on release; a right click offers the cell's fader and mute
// where the backend allows them.
Item {
    id: control

    property QtObject backend: null
    property string leftTitle: ""
    property string topTitle: ""
    // The headers and cells drawn; a view that shows several grids of one backend by turns keeps
    // its own, so that nothing of a grid it shows again is made or placed anew.
    property var leftHeaders: backend ? backend.leftHeaders : []
    property var topHeaders: backend ? backend.topHeaders : []
    property var cells: backend ? backend.cells : []
    property bool showText: backend ? backend.showText : false
    // A popup model the backend returned, for the page to show.
    signal popupRequested(QtObject model)

    readonly property int cellSize: Theme.rowHeight
    readonly property int headerWidth: Theme.fieldWidth
    readonly property int headerHeight: Theme.zoneLabelWidth
    readonly property int rows: leftHeaders.length
    readonly property int columns: topHeaders.length
    readonly property bool cellControls: backend ? backend.allowControls && backend.useControls : false

    // The drag: 0 none, 1 line, 2 box; its cells and the backend's colour for them.
    property int dragKind: 0
    property int startRow: -1
    property int startColumn: -1
    property int endRow: -1
    property int endColumn: -1
    property var lineRows: []
    property var lineColumns: []
    property int dragColour: 0

    function clampRow(y) { return Math.max(0, Math.min(rows - 1, Math.floor(y / cellSize))) }
    function clampColumn(x) { return Math.max(0, Math.min(columns - 1, Math.floor(x / cellSize))) }
    function dragColourFor(colour) {
        return colour === 2 ? Theme.gridCellHighlightedColour
                            : colour === 1 ? Theme.gridCellSelectedColour : Theme.deletePresetColour
    }
    // The cells from the start to the end of a line, one per step along its longer side.
    function updateLine() {
        var dr = endRow - startRow
        var dc = endColumn - startColumn
        var steps = Math.max(Math.abs(dr), Math.abs(dc))
        var r = []
        var c = []
        for (var i = 0; i <= steps; ++i) {
            r.push(startRow + (steps === 0 ? 0 : Math.round(dr * i / steps)))
            c.push(startColumn + (steps === 0 ? 0 : Math.round(dc * i / steps)))
        }
        lineRows = r
        lineColumns = c
        dragColour = backend.getLineColour(r, c)
    }
    function boxMinRow() { return Math.min(startRow, endRow) }
    function boxMinColumn() { return Math.min(startColumn, endColumn) }
    function boxRows() { return Math.abs(endRow - startRow) + 1 }
    function boxColumns() { return Math.abs(endColumn - startColumn) + 1 }
    function updateDrag() {
        if (dragKind === 1)
            updateLine()
        else if (dragKind === 2)
            dragColour = backend.getBoxColour(boxMinRow(), boxMinColumn(), boxRows(), boxColumns())
    }
    function finishDrag() {
        var kind = dragKind
        dragKind = 0
        var model = null
        if (kind === 1)
            model = backend.shiftLineClick(lineRows, lineColumns)
        else if (kind === 2)
            model = backend.shiftBoxClick(boxMinRow(), boxMinColumn(), boxRows(), boxColumns())
        lineRows = []
        lineColumns = []
        if (model)
            control.popupRequested(model)
    }

    Text {
        objectName: "leftTitle"
        x: 0
        y: headerHeight - height - Theme.spacingSmall
        width: headerWidth
        text: control.leftTitle
        color: Theme.gridCaptionColour
        font.pixelSize: Theme.fontSizeNormal
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        objectName: "topTitle"
        x: Theme.spacingSmall
        y: 0
        width: headerWidth
        text: control.topTitle
        color: Theme.gridCaptionColour
        font.pixelSize: Theme.fontSizeNormal
    }

    Flickable {
        id: flick
        objectName: "gridFlickable"
        anchors.fill: parent
        clip: true
        interactive: false
        contentWidth: headerWidth + columns * cellSize
        contentHeight: headerHeight + rows * cellSize
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        Repeater {
            objectName: "topHeaders"
            model: control.topHeaders
            delegate: Item {
                readonly property QtObject header: modelData
                x: control.headerWidth + index * control.cellSize
                y: 0
                width: control.cellSize
                height: control.headerHeight
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: Theme.spacingSmall
                    visible: header.hasColour
                    color: header.hasColour ? header.colour : "transparent"
                }
                Text {
                    anchors.centerIn: parent
                    width: control.headerHeight - Theme.spacingMedium
                    rotation: -90
                    text: header.label
                    elide: Text.ElideRight
                    color: header.available ? Theme.textColour : Theme.gridDimmedTextColour
                    font.pixelSize: Theme.fontSizeSmall
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }

        Repeater {
            objectName: "leftHeaders"
            model: control.leftHeaders
            delegate: Rectangle {
                readonly property QtObject header: modelData
                x: 0
                y: control.headerHeight + index * control.cellSize
                width: control.headerWidth
                height: control.cellSize
                color: Theme.gridCellColour
                border.color: Theme.gridCellBorderColour
                Rectangle {
                    width: Theme.spacingSmall
                    height: parent.height
                    visible: header.hasColour
                    color: header.hasColour ? header.colour : "transparent"
                }
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacingMedium
                    verticalAlignment: Text.AlignVCenter
                    text: header.label
                    elide: Text.ElideRight
                    color: header.available ? Theme.textColour : Theme.gridDimmedTextColour
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
        }

        Rectangle {
            x: control.headerWidth
            y: control.headerHeight
            width: control.columns * control.cellSize
            height: control.rows * control.cellSize
            color: Theme.backgroundColour
            border.color: Theme.gridCellBorderColour
        }

        Repeater {
            objectName: "cells"
            model: control.cells
            delegate: Rectangle {
                readonly property QtObject cell: modelData
                x: control.headerWidth + (index % control.columns) * control.cellSize + 1
                y: control.headerHeight + Math.floor(index / control.columns) * control.cellSize + 1
                width: control.cellSize - 2
                height: control.cellSize - 2
                color: cell.colour
                border.color: Theme.gridCellBorderColour
                Text {
                    anchors.centerIn: parent
                    visible: control.showText
                    text: cell.text
                    color: cell.textColour
                    font.pixelSize: Theme.fontSizeTiny
                }
            }
        }

        // The drag's preview: the line's cells, or the box.
        Repeater {
            model: control.dragKind === 1 ? control.lineRows.length : 0
            delegate: Rectangle {
                x: control.headerWidth + control.lineColumns[index] * control.cellSize
                y: control.headerHeight + control.lineRows[index] * control.cellSize
                width: control.cellSize
                height: control.cellSize
                color: "transparent"
                border.width: 2
                border.color: control.dragColourFor(control.dragColour)
            }
        }
        Rectangle {
            visible: control.dragKind === 2
            x: control.headerWidth + control.boxMinColumn() * control.cellSize
            y: control.headerHeight + control.boxMinRow() * control.cellSize
            width: control.boxColumns() * control.cellSize
            height: control.boxRows() * control.cellSize
            color: "transparent"
            border.width: 2
            border.color: control.dragColourFor(control.dragColour)
        }

        MouseArea {
            id: cellArea
            objectName: "cellArea"
            x: control.headerWidth
            y: control.headerHeight
            width: control.columns * control.cellSize
            height: control.rows * control.cellSize
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            property bool dragged: false

            onPressed: {
                dragged = false
                if (!control.backend || control.rows === 0 || control.columns === 0)
                    return
                control.startRow = control.clampRow(mouse.y)
                control.startColumn = control.clampColumn(mouse.x)
                control.endRow = control.startRow
                control.endColumn = control.startColumn
                if (mouse.button === Qt.RightButton) {
                    if (control.cellControls)
                        cellMenu.popup()
                    return
                }
                if (mouse.modifiers & Qt.ShiftModifier) {
                    control.dragKind = 1
                    control.updateDrag()
                } else if ((mouse.modifiers & Qt.ControlModifier) && control.backend.shiftBoxPermitted()) {
                    control.dragKind = 2
                    control.updateDrag()
                }
            }
            onPositionChanged: {
                if (control.dragKind === 0)
                    return
                control.endRow = control.clampRow(mouse.y)
                control.endColumn = control.clampColumn(mouse.x)
                dragged = true
                control.updateDrag()
            }
            onReleased: {
                if (control.dragKind !== 0) {
                    control.finishDrag()
                    dragged = true
                }
            }
            onClicked: {
                if (dragged || mouse.button !== Qt.LeftButton || !control.backend)
                    return
                if (control.backend.clicked(control.startRow, control.startColumn))
                    control.popupRequested(control.backend.clickedGridSelection(control.startRow, control.startColumn))
            }
            onWheel: {
                var scroll = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x
                if (wheel.modifiers & Qt.AltModifier || wheel.angleDelta.y === 0)
                    flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX - scroll))
                else
                    flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY - scroll))
            }
        }
    }

    Menu {
        id: cellMenu
        objectName: "cellMenu"
        MenuItem {
            objectName: "setZeroDB"
            text: "Set to 0dB"
            onTriggered: control.backend.set0dB(control.startRow, control.startColumn)
        }
        MenuItem {
            objectName: "setMinusInf"
            text: "Set to -Inf"
            onTriggered: control.backend.setMInfdB(control.startRow, control.startColumn)
        }
        MenuItem {
            objectName: "toggleMute"
            text: "Toggle Mute"
            onTriggered: control.backend.toggleMute(control.startRow, control.startColumn)
        }
    }
}
