import QtQuick 2.15
import ThemeColours 1.0

// A whole recall-scope screen (`backend`: the combined grids): "All Items" with the overall state
// (a click sets or clears everything), then every grid in four columns as its root cell (a click
// sets or clears the grid) and its title (a click shows that grid below).
Item {
    id: screen
    objectName: "safesFilterScreen"

    property var backend: null
    property int shownIndex: 0
    readonly property var shownGrid: backend && shownIndex < backend.safesFiltersBackends.count
                                     ? backend.safesFiltersBackends.get(shownIndex) : null
    readonly property int entrySize: Theme.safesCellSize
    readonly property int columnWidth: Math.max(Theme.safesColumnMinimumWidth, width / 4)

    function statusImage(status) {
        if (status === 0)
            return "qrc:/FilterChecked.png"
        if (status === 2)
            return "qrc:/FilterPartial.png"
        return "qrc:/FilterUnchecked.png"
    }

    onBackendChanged: shownIndex = 0

    Column {
        id: entries
        width: parent.width
        spacing: Theme.spacingSmall

        Row {
            objectName: "allItemsEntry"
            spacing: Theme.spacingSmall
            Image {
                objectName: "allItemsImage"
                width: screen.entrySize
                height: screen.entrySize
                sourceSize.width: screen.entrySize
                sourceSize.height: screen.entrySize
                source: screen.statusImage(screen.backend ? screen.backend.statusAll : 1)
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (screen.backend) screen.backend.statusAllClick()
                }
            }
            Text {
                height: screen.entrySize
                verticalAlignment: Text.AlignVCenter
                text: "All Items"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
                font.bold: true
            }
        }

        Grid {
            columns: 4
            Repeater {
                model: screen.backend ? screen.backend.safesFiltersBackends : null
                delegate: Row {
                    objectName: "safesFilterEntry"
                    property var grid: qtObject
                    width: screen.columnWidth
                    spacing: Theme.spacingSmall
                    Image {
                        objectName: "rootCellImage"
                        width: screen.entrySize
                        height: screen.entrySize
                        sourceSize.width: screen.entrySize
                        sourceSize.height: screen.entrySize
                        source: screen.statusImage(grid.rootCell.cellStatus)
                        MouseArea {
                            anchors.fill: parent
                            onClicked: grid.rootCell.clicked()
                        }
                    }
                    Text {
                        objectName: "screenLabel"
                        width: screen.columnWidth - screen.entrySize - Theme.spacingSmall
                        height: screen.entrySize
                        verticalAlignment: Text.AlignVCenter
                        text: grid.label
                        color: index === screen.shownIndex ? Theme.gridCellSelectedColour : Theme.textColour
                        font.pixelSize: Theme.fontSizeNormal
                        font.underline: index === screen.shownIndex
                        elide: Text.ElideRight
                        MouseArea {
                            anchors.fill: parent
                            onClicked: screen.shownIndex = index
                        }
                    }
                }
            }
        }
    }

    SafesFilterGrid {
        objectName: "shownSafesFilterGrid"
        anchors.top: entries.bottom
        anchors.topMargin: Theme.spacingNormal
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        backend: screen.shownGrid
    }
}
