import QtQuick 2.15
import ThemeColours 1.0

// One page of a grid-selection popup: the page's items as buttons, row by row in `columns`
// columns, and in the multiple-selection modes a row of column check boxes above the grid and a
// column of row check boxes beside it, each the height of an item. The page only reports clicks;
// the popup (GridSelectionTabs) decides what they do.
Item {
    id: page

    // The page (cGridSelectionBackend).
    property QtObject grid: null
    property bool singleSelection: true

    readonly property int columns: grid ? grid.columns : 0
    readonly property int itemWidth: grid ? grid.itemWidth : 0
    readonly property int itemHeight: grid ? grid.itemHeight : 0
    readonly property int itemCount: grid ? grid.items.count : 0
    readonly property int checkSize: singleSelection ? 0 : itemHeight

    signal itemClicked(QtObject item)
    signal hoveredInfo(string info)

    implicitWidth: columns * itemWidth + checkSize
    implicitHeight: (grid ? grid.rows : 0) * itemHeight + checkSize

    // The items of one row or one column that a check box can change.
    function lineItems(isRow, line) {
        var found = []
        for (var i = 0; i < itemCount; ++i) {
            var inLine = isRow ? Math.floor(i / columns) === line : i % columns === line
            var entry = grid.items.get(i)
            if (inLine && entry && entry.visible && entry.selectable)
                found.push(entry)
        }
        return found
    }
    function lineSelected(isRow, line) {
        var entries = lineItems(isRow, line)
        for (var i = 0; i < entries.length; ++i)
            if (!entries[i].selected)
                return false
        return entries.length > 0
    }
    function setLine(isRow, line, on) {
        var entries = lineItems(isRow, line)
        for (var i = 0; i < entries.length; ++i)
            entries[i].selected = on
    }

    Repeater {
        model: page.singleSelection ? 0 : page.columns
        delegate: GridSelectionCheck {
            objectName: "columnCheck" + index
            x: page.checkSize + index * page.itemWidth
            width: page.itemWidth
            height: page.checkSize
            checked: page.lineSelected(false, index)
            onToggled: page.setLine(false, index, !checked)
        }
    }
    Repeater {
        model: page.singleSelection || !page.grid ? 0 : page.grid.rows
        delegate: GridSelectionCheck {
            objectName: "rowCheck" + index
            y: page.checkSize + index * page.itemHeight
            width: page.checkSize
            height: page.itemHeight
            checked: page.lineSelected(true, index)
            onToggled: page.setLine(true, index, !checked)
        }
    }

    Repeater {
        model: page.grid ? page.grid.items : 0
        delegate: Rectangle {
            id: button
            readonly property QtObject entry: model.qtObject
            objectName: entry ? "gridItem_" + entry.param1 + "_" + entry.param2 : ""
            x: page.checkSize + (index % Math.max(1, page.columns)) * page.itemWidth + 1
            y: page.checkSize + Math.floor(index / Math.max(1, page.columns)) * page.itemHeight + 1
            width: page.itemWidth - 2
            height: page.itemHeight - 2
            visible: entry ? entry.visible : false
            radius: Theme.radiusSmall
            opacity: entry && entry.selectable ? 1.0 : 0.4
            color: !entry ? "transparent"
                          : entry.selected && !page.singleSelection ? Theme.gridCellSelectedColour
                                                                    : entry.highlighted ? Theme.gridCellHighlightedColour : Theme.gridCellColour
            border.width: entry && entry.hasBorderColour ? 2 : 1
            border.color: entry && entry.hasBorderColour ? entry.borderColour : Theme.gridCellBorderColour

            Text {
                anchors.fill: parent
                anchors.margins: Theme.spacingTiny
                text: button.entry ? button.entry.text : ""
                color: button.entry && button.entry.dimmedText ? Theme.gridDimmedTextColour : Theme.textColour
                font.pixelSize: Theme.fontSizeMedium
                fontSizeMode: Text.Fit
                minimumPixelSize: button.entry ? button.entry.minimumPixelSize : Theme.fontSizeFit
                elide: page.grid && page.grid.elideLabels ? Text.ElideRight : Text.ElideNone
                wrapMode: page.grid && page.grid.elideLabels ? Text.NoWrap : Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            MouseArea {
                anchors.fill: parent
                enabled: button.entry ? button.entry.selectable : false
                hoverEnabled: true
                onClicked: page.itemClicked(button.entry)
                onContainsMouseChanged: page.hoveredInfo(containsMouse && button.entry
                                                         ? button.entry.hoveredInfoString : "")
            }
        }
    }

    Text {
        anchors.centerIn: parent
        visible: text.length > 0
        text: page.grid ? page.grid.emptyInfoString : ""
        color: Theme.gridCaptionColour
        font.pixelSize: Theme.fontSizeLarge
    }
}
