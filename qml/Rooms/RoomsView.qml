import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "Rooms": the unit's rooms as coloured cells with their walls and labels, a button on each shared
// wall that opens or closes the divider there, the links panel of one room, and the "Room
// Configuration" popup that paints the layout and gives each room a zone.
Pane {
    id: view
    objectName: "RoomsView"

    // The system manager's roomsBackend (cRoomsBackend), or null while no unit is connected.
    property QtObject backend: null
    readonly property int gridWidth: backend ? backend.layoutWidth : 16
    // The used cells fill the space left of the links panel.
    readonly property rect area: backend && backend.usedArea.width > 0 ? backend.usedArea
                                                                        : Qt.rect(0, 0, gridWidth, gridWidth)
    readonly property int cellSize: Math.max(Theme.ioCellSize / 2,
        Math.floor(Math.min((availableWidth - linksPanel.width - Theme.spacingMedium) / area.width,
                            (availableHeight - header.height - Theme.spacingSmall) / area.height)))

    readonly property int unassigned: backend ? backend.unassignedRoom : 255

    // The window's own background shows through, as on the other pages.
    background: Item { }

    Connections {
        target: view.backend
        function onZoneAssignmentMade(room, zone) { configuration.assign(room, zone) }
    }

    GridSelectionTabs {
        id: zonePicker
        objectName: "roomZonePicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
    }

    RowLayout {
        anchors.fill: parent
        spacing: Theme.spacingMedium

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: Theme.spacingSmall

            RowLayout {
                id: header
                Label {
                    text: "Rooms"
                    font.pixelSize: Theme.fontSizeTitle
                    color: Theme.textColour
                }
                Button {
                    objectName: "RoomConfigurationButton"
                    text: "Room Configuration"
                    enabled: view.backend !== null
                    onClicked: configuration.openWith(view.backend.currentRoomGrid(), view.backend.roomZoneSettings())
                }
            }
            Label {
                objectName: "RoomsEmpty"
                visible: view.backend === null || view.backend.noRoomsInLayout
                text: "No rooms in the layout"
                color: Theme.dimTextColour
            }

            Item {
                id: layoutArea
                objectName: "RoomsLayout"
                implicitWidth: view.area.width * view.cellSize
                implicitHeight: view.area.height * view.cellSize
                clip: true

                Repeater {
                    objectName: "RoomTiles"
                    model: view.backend ? view.backend.roomTiles : null
                    delegate: Rectangle {
                        x: (qtObject.x - view.area.x) * view.cellSize
                        y: (qtObject.y - view.area.y) * view.cellSize
                        width: view.cellSize
                        height: view.cellSize
                        color: qtObject.colour
                    }
                }
                Repeater {
                    model: view.backend ? view.backend.roomBorders : null
                    delegate: Rectangle {
                        x: (qtObject.extent.x - view.area.x) * view.cellSize - 1
                        y: (qtObject.extent.y - view.area.y) * view.cellSize - 1
                        width: Math.max(2, qtObject.extent.width * view.cellSize)
                        height: Math.max(2, qtObject.extent.height * view.cellSize)
                        color: Theme.textColour
                    }
                }
                Repeater {
                    model: view.backend ? view.backend.roomLabels : null
                    delegate: Label {
                        x: (qtObject.extent.x - view.area.x) * view.cellSize
                        y: (qtObject.extent.y - view.area.y) * view.cellSize
                        width: qtObject.extent.width * view.cellSize
                        height: qtObject.extent.height * view.cellSize
                        text: qtObject.text
                        color: qtObject.colour
                        font.pixelSize: Theme.fontSizeSmall
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                Repeater {
                    objectName: "RoomDividerButtons"
                    model: view.backend ? view.backend.layoutRoomLinks : null
                    delegate: Button {
                        id: dividerButton
                        objectName: "RoomDivider" + qtObject.roomLow + "_" + qtObject.roomHigh
                        readonly property bool closed: qtObject.dividerDriver ? qtObject.dividerDriver.value : true
                        width: view.cellSize / 2
                        height: view.cellSize / 2
                        x: (qtObject.x - view.area.x) * view.cellSize - width / 2
                        y: (qtObject.y - view.area.y) * view.cellSize - height / 2
                        text: closed ? "|" : "-"
                        font.pixelSize: Theme.fontSizeSmall
                        background: Rectangle {
                            radius: Theme.spacingTiny
                            color: dividerButton.closed ? Theme.panelBackgroundColour : Theme.mainThemeColour
                            border.color: Theme.textColour
                        }
                        onClicked: if (qtObject.dividerDriver) qtObject.dividerDriver.value = !closed
                    }
                }
            }
        }

        ColumnLayout {
            id: linksPanel
            objectName: "RoomLinksPanel"
            Layout.alignment: Qt.AlignTop
            spacing: Theme.spacingSmall
            // Without a room there is nothing to link: the layout's own note says so.
            visible: view.backend !== null && view.backend.roomStrings.length > 0

            Repeater {
                objectName: "RoomLinksPanelRooms"
                model: view.backend ? view.backend.roomStrings : []
                delegate: RadioButton {
                    text: modelData
                    checked: view.backend !== null && view.backend.linksPanelRoom === index
                    onToggled: if (checked) view.backend.linksPanelRoom = index
                }
            }
            Label { text: "Party walls"; color: Theme.textColour }
            Label {
                objectName: "RoomPartyWallsEmpty"
                visible: !view.backend || view.backend.linksPanelPartyLinks.count === 0
                text: "None: no room shares a wall with this one"
                color: Theme.dimTextColour
            }
            Repeater {
                model: view.backend ? view.backend.linksPanelPartyLinks : null
                delegate: Switch {
                    text: "Room " + (qtObject.roomLow + 1) + " / Room " + (qtObject.roomHigh + 1) + " open"
                    checked: qtObject.dividerDriver ? !qtObject.dividerDriver.value : false
                    onToggled: if (qtObject.dividerDriver) qtObject.dividerDriver.value = !checked
                }
            }
            Label { text: "Other rooms"; color: Theme.textColour }
            Label {
                objectName: "RoomOtherRoomsEmpty"
                visible: !view.backend || view.backend.linksPanelNonPartyLinks.count === 0
                text: "None: no room without a shared wall"
                color: Theme.dimTextColour
            }
            Repeater {
                model: view.backend ? view.backend.linksPanelNonPartyLinks : null
                delegate: Switch {
                    text: "Room " + (qtObject.roomLow + 1) + " / Room " + (qtObject.roomHigh + 1) + " open"
                    checked: qtObject.dividerDriver ? !qtObject.dividerDriver.value : false
                    onToggled: if (qtObject.dividerDriver) qtObject.dividerDriver.value = !checked
                }
            }
        }
        Item { Layout.fillWidth: true }
    }

    // "Room Configuration": paint cells with the chosen room (or clear them), give each room its
    // zone ("Room/Zone Assignments"); OK only when the backend finds nothing wrong.
    Popup {
        id: configuration
        objectName: "RoomConfigurationPopup"
        modal: true
        anchors.centerIn: Overlay.overlay
        // Never taller or wider than the window: the layout and the assignments scroll between the
        // title and the buttons.
        readonly property real windowWidth: Overlay.overlay ? Overlay.overlay.width : implicitWidth
        readonly property real windowHeight: Overlay.overlay ? Overlay.overlay.height : implicitHeight
        width: Math.min(implicitWidth, windowWidth - 2 * Theme.marginLarge)
        height: Math.min(implicitHeight, windowHeight - 2 * Theme.marginLarge)
        // The page's own colours, so its light texts read.
        background: Rectangle {
            color: Theme.backgroundColour
            border.color: Theme.gridCellBorderColour
        }
        property var grid: []
        property var zones: []
        property int brush: 0
        readonly property string validity: view.backend && grid.length === 256 && zones.length === 16
            ? view.backend.roomConfigValidity(grid, zones) : ""

        function openWith(layout, assignments) {
            grid = layout
            zones = assignments
            scroll.contentY = 0
            open()
        }
        function presence() {
            var present = []
            for (var room = 0; room < 16; ++room)
                present.push(grid.indexOf(room) >= 0)
            return present
        }
        // The zone popup's choice: the room takes the zone, which no other room keeps.
        function assign(room, zone) {
            var copy = zones.slice()
            for (var other = 0; other < copy.length; ++other)
                if (zone !== view.unassigned && copy[other] === zone)
                    copy[other] = view.unassigned
            copy[room] = zone
            zones = copy
        }

        contentItem: ColumnLayout {
            spacing: Theme.spacingSmall
            Label { text: "Room Configuration"; font.pixelSize: Theme.fontSizeTitle; color: Theme.textColour }

            Flickable {
                id: scroll
                objectName: "RoomConfigurationScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: editor.implicitWidth + scrollBar.width
                implicitHeight: editor.implicitHeight
                contentWidth: editor.implicitWidth
                contentHeight: editor.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { id: scrollBar; policy: ScrollBar.AsNeeded }

                ColumnLayout {
                    id: editor
                    spacing: Theme.spacingSmall
                    RowLayout {
                        Label { text: "Paint"; color: Theme.textColour }
                        SpinBox {
                            objectName: "RoomBrush"
                            from: -1
                            to: 15
                            value: configuration.brush
                            textFromValue: function(value) { return value < 0 ? "Empty" : "Room " + (value + 1) }
                            onValueModified: configuration.brush = value
                        }
                        Button {
                            text: "Centre"
                            onClicked: configuration.grid = view.backend.centreRoomGrid(configuration.grid)
                        }
                    }
                    Grid {
                        objectName: "RoomPaintGrid"
                        columns: 16
                        Repeater {
                            model: 256
                            delegate: Rectangle {
                                objectName: "RoomCell" + index
                                readonly property int room: configuration.grid.length === 256 ? configuration.grid[index]
                                                                                               : 255
                                width: Theme.ioCellSize
                                height: Theme.ioCellSize
                                border.color: Theme.gridCellBorderColour
                                color: view.backend && room < 16 ? view.backend.roomColour(room) : Theme.backgroundColour
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: {
                                        var copy = configuration.grid.slice()
                                        copy[index] = configuration.brush < 0 ? 255 : configuration.brush
                                        configuration.grid = copy
                                    }
                                }
                            }
                        }
                    }
                    Label { text: "Room/Zone Assignments"; color: Theme.textColour }
                    GridLayout {
                        objectName: "RoomZoneAssignments"
                        columns: 4
                        Repeater {
                            model: 16
                            delegate: RowLayout {
                                readonly property int zone: configuration.zones.length === 16 ? configuration.zones[index]
                                                                                                 : view.unassigned
                                Label { text: "Room " + (index + 1); color: Theme.textColour }
                                Button {
                                    objectName: "RoomZone" + index
                                    // Only a room with cells takes a zone.
                                    enabled: configuration.grid.indexOf(index) >= 0
                                    text: zone === view.unassigned ? "Unassigned" : "Zone " + (zone + 1)
                                    onClicked: zonePicker.show(view.backend.createRoomZoneGridSelection(
                                        index, configuration.zones, configuration.presence()))
                                }
                            }
                        }
                    }
                }
            }
            Label {
                objectName: "RoomConfigurationValidity"
                text: configuration.validity
                color: Theme.errorTextColour
                visible: text.length > 0
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                Button {
                    objectName: "RoomConfigurationOK"
                    text: "OK"
                    enabled: configuration.validity.length === 0
                    onClicked: {
                        view.backend.setRoomConfig(configuration.grid, configuration.zones)
                        configuration.close()
                    }
                }
                Button {
                    objectName: "RoomConfigurationCancel"
                    text: "Cancel"
                    onClicked: configuration.close()
                }
            }
        }
    }
}
