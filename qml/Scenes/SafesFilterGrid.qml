import QtQuick 2.15
import ThemeColours 1.0

// One check-box grid of a recall-scope screen (`backend`: the grid): row headers from its y axis
// and column headers from its x axis, indented by depth with a plus or minus mark on every branch,
// the visible cells in rows of the visible columns, and above them the hovered cell's row and
// column. A press and release that moves less than 15 units clicks the cell or header under it; a
// longer drag pans (with Ctrl held, in whole cells) and the corner button returns to the origin.
Item {
    id: grid
    objectName: "safesFilterGrid"

    property var backend: null
    readonly property int cellSize: Theme.safesCellSize
    readonly property int clickDistance: Theme.safesClickDistance
    readonly property int indent: Theme.safesIndent
    readonly property int markSize: Theme.safesMarkSize
    readonly property int zeroButtonSize: Theme.safesZeroButtonSize
    property int rowHeaderWidth: Theme.safesRowHeaderWidth
    property int columnHeaderHeight: Theme.safesColumnHeaderHeight

    // How far the cells are moved left and up.
    property real panX: 0
    property real panY: 0
    property var hoveredCell: null
    readonly property int visibleColumns: backend ? backend.xAxisNodesTotalVisible : 0
    readonly property int visibleRows: backend ? backend.yAxisNodesTotalVisible : 0
    readonly property real maxPanX: Math.max(0, (visibleColumns - 1) * cellSize)
    readonly property real maxPanY: Math.max(0, (visibleRows - 1) * cellSize)
    readonly property string hoverText: hoveredCell && backend
                                        ? backend.yAxisNodes.get(hoveredCell.y).labelOneLine + "      "
                                          + backend.xAxisNodes.get(hoveredCell.x).labelOneLine
                                        : ""

    function statusImage(status) {
        if (status === 0)
            return "qrc:/FilterChecked.png"
        if (status === 2)
            return "qrc:/FilterPartial.png"
        return "qrc:/FilterUnchecked.png"
    }
    function clamp(value, most) {
        return Math.max(0, Math.min(most, value))
    }
    function goToOrigin() {
        panX = 0
        panY = 0
    }
    // The delegate of childAt(item, point in this page), or null.
    function delegateAt(container, clipItem, px, py) {
        var inClip = mapToItem(clipItem, px, py)
        if (inClip.x < 0 || inClip.y < 0 || inClip.x >= clipItem.width || inClip.y >= clipItem.height)
            return null
        var p = mapToItem(container, px, py)
        return container.childAt(p.x, p.y)
    }
    function cellAt(px, py) {
        var child = delegateAt(cellGrid, cellClip, px, py)
        return child && child.cell ? child.cell : null
    }
    function clickAt(px, py) {
        var cell = cellAt(px, py)
        if (cell) {
            cell.clicked()
            return
        }
        var column = delegateAt(columnHeaders, columnClip, px, py)
        if (column && column.node) {
            column.node.clicked()
            return
        }
        var row = delegateAt(rowHeaders, rowClip, px, py)
        if (row && row.node)
            row.node.clicked()
    }

    onMaxPanXChanged: panX = clamp(panX, maxPanX)
    onMaxPanYChanged: panY = clamp(panY, maxPanY)
    onBackendChanged: {
        hoveredCell = null
        goToOrigin()
    }

    Text {
        id: hoverLabel
        objectName: "safesFilterHoverText"
        x: grid.rowHeaderWidth
        width: parent.width - x
        height: Theme.fontSizeNormal * 2
        verticalAlignment: Text.AlignVCenter
        text: grid.hoverText
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeNormal
        elide: Text.ElideRight
    }

    Item {
        id: body
        anchors.top: hoverLabel.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        Item {
            id: columnClip
            x: grid.rowHeaderWidth
            width: body.width - x
            height: grid.columnHeaderHeight
            clip: true

            Row {
                id: columnHeaders
                x: -grid.panX
                Repeater {
                    model: grid.backend ? grid.backend.xAxisNodes : null
                    delegate: Item {
                        property var node: qtObject
                        visible: node.visible
                        width: visible ? grid.cellSize : 0
                        height: grid.columnHeaderHeight

                        Image {
                            x: (grid.cellSize - width) / 2
                            y: parent.height - grid.markSize - Theme.safesMarkGap - grid.indent * node.depth
                            width: grid.markSize
                            height: grid.markSize
                            visible: !node.isLeaf
                            source: node.childrenVisible ? "qrc:/Icons/Minus.svg" : "qrc:/Icons/Plus.svg"
                        }
                        Text {
                            readonly property real foot: parent.height - grid.markSize - Theme.safesLabelGap - grid.indent * node.depth
                            x: 0
                            y: foot
                            width: foot
                            height: grid.cellSize
                            transform: Rotation { angle: -90 }
                            verticalAlignment: Text.AlignVCenter
                            text: node.labelOneLine
                            color: Theme.textColour
                            font.pixelSize: Theme.fontSizeSmall
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        Item {
            id: rowClip
            y: grid.columnHeaderHeight
            width: grid.rowHeaderWidth
            height: body.height - y
            clip: true

            Column {
                id: rowHeaders
                y: -grid.panY
                Repeater {
                    model: grid.backend ? grid.backend.yAxisNodes : null
                    delegate: Item {
                        property var node: qtObject
                        visible: node.visible
                        width: grid.rowHeaderWidth
                        height: visible ? grid.cellSize : 0

                        Image {
                            x: grid.indent * node.depth
                            anchors.verticalCenter: parent.verticalCenter
                            width: grid.markSize
                            height: grid.markSize
                            visible: !node.isLeaf
                            source: node.childrenVisible ? "qrc:/Icons/Minus.svg" : "qrc:/Icons/Plus.svg"
                        }
                        Text {
                            x: grid.indent * node.depth + grid.markSize + Theme.safesMarkGap
                            width: parent.width - x - Theme.spacingTiny
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            text: node.labelOneLine
                            color: Theme.textColour
                            font.pixelSize: Theme.fontSizeSmall
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        Item {
            id: cellClip
            x: grid.rowHeaderWidth
            y: grid.columnHeaderHeight
            width: body.width - x
            height: body.height - y
            clip: true

            Grid {
                id: cellGrid
                objectName: "safesFilterCells"
                x: -grid.panX
                y: -grid.panY
                columns: Math.max(1, grid.visibleColumns)
                Repeater {
                    model: grid.backend ? grid.backend.cells : []
                    delegate: Image {
                        objectName: "safesFilterCell"
                        property var cell: modelData
                        width: grid.cellSize
                        height: grid.cellSize
                        sourceSize.width: grid.cellSize
                        sourceSize.height: grid.cellSize
                        source: grid.statusImage(cell.cellStatus)
                    }
                }
            }
        }

        MouseArea {
            id: pointer
            anchors.fill: parent
            hoverEnabled: true
            property real pressX: 0
            property real pressY: 0
            property real startPanX: 0
            property real startPanY: 0
            property bool dragging: false

            // Points are kept in the page's coordinates.
            onPressed: {
                var p = mapToItem(grid, mouse.x, mouse.y)
                pressX = p.x
                pressY = p.y
                startPanX = grid.panX
                startPanY = grid.panY
                dragging = false
            }
            onPositionChanged: {
                var p = mapToItem(grid, mouse.x, mouse.y)
                if (!pressed) {
                    grid.hoveredCell = grid.cellAt(p.x, p.y)
                    return
                }
                var dx = p.x - pressX
                var dy = p.y - pressY
                if (!dragging && Math.sqrt(dx * dx + dy * dy) >= grid.clickDistance)
                    dragging = true
                if (!dragging)
                    return
                var nextX = startPanX - dx
                var nextY = startPanY - dy
                if (mouse.modifiers & Qt.ControlModifier) {
                    nextX = Math.round(nextX / grid.cellSize) * grid.cellSize
                    nextY = Math.round(nextY / grid.cellSize) * grid.cellSize
                }
                grid.panX = grid.clamp(nextX, grid.maxPanX)
                grid.panY = grid.clamp(nextY, grid.maxPanY)
            }
            onReleased: {
                if (!dragging) {
                    grid.clickAt(pressX, pressY)
                } else {
                    if (mouse.modifiers & Qt.ControlModifier) {
                        grid.panX = grid.clamp(Math.round(grid.panX / grid.cellSize) * grid.cellSize, grid.maxPanX)
                        grid.panY = grid.clamp(Math.round(grid.panY / grid.cellSize) * grid.cellSize, grid.maxPanY)
                    }
                    if (grid.panX < grid.cellSize / 2)
                        grid.panX = 0
                    if (grid.panY < grid.cellSize / 2)
                        grid.panY = 0
                }
                dragging = false
            }
            onExited: grid.hoveredCell = null
        }

        Image {
            objectName: "gridZeroButton"
            x: Theme.spacingSmall
            y: Theme.spacingSmall
            width: grid.zeroButtonSize
            height: grid.zeroButtonSize
            source: "qrc:/GridZero.png"
            MouseArea {
                anchors.fill: parent
                onClicked: grid.goToOrigin()
            }
        }
    }
}
