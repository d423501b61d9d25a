import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The I/O patch grid: a mode (zones, input-channel direct outputs or monitor outputs to outputs,
// sources to input channels, tie lines), the kind of output or source from the grid's lists, the
// row and column headers and a cell for each patch point that carries a source. A click patches
// or unpatches a point; a drag with Shift held draws a line and patches (or, over patched points
// only, unpatches) every point on it. A header opens its popup: presence, assignments and, where
// they apply, the mic pre, SRC bypass, sample rate and polarity. The grid builds itself only
// while the page shows it.
Pane {
    id: page
    objectName: "IOGridPage"
    padding: Theme.spacingSmall

    // The cIOGridBackend (systemManager.ioGrid).
    property QtObject grid: null
    // 0 zones, 1 direct outputs, 2 monitor outputs, 3 input channels, 4 tie lines.
    property int mode: 0
    property int targetIndex: 0
    property int sourceIndex: 0
    readonly property int cellWidth: Theme.zoneCellWidth
    readonly property int cellHeight: Theme.zoneCellHeight
    readonly property int headerWidth: Theme.wideFieldWidth
    readonly property int headerHeight: Theme.rowHeight

    readonly property var targetTypes: !grid ? [] : mode === 2 ? grid.listenTargetTypes
                                                : mode === 1 ? grid.directOutTargetTypes : grid.zoneTargetTypes
    readonly property var targetTitles: !grid ? [] : mode === 2 ? grid.listenTopTitles
                                                 : mode === 1 ? grid.directOutTopTitles : grid.zoneTopTitles
    readonly property var sourceTypes: grid ? grid.inputSourceTypes : []
    readonly property var sourceTitles: grid ? grid.inputTopTitles : []
    readonly property int rowCount: grid ? grid.leftAxis.count : 0
    readonly property int columnCount: grid ? grid.topAxis.count : 0

    function applyMode() {
        if (!grid || targetTypes.length === 0 || sourceTypes.length === 0)
            return
        var target = targetTypes[Math.min(targetIndex, targetTypes.length - 1)]
        var source = sourceTypes[Math.min(sourceIndex, sourceTypes.length - 1)]
        switch (mode) {
        case 0: grid.setForZone(target); break
        case 1: grid.setForDirectOut(target); break
        case 2: grid.setForListenOut(target); break
        case 3: grid.setForInput(source); break
        default: grid.setForTieLine(source, target); break
        }
    }
    function syncShowing() {
        if (grid)
            grid.showing = visible
    }
    onModeChanged: {
        targetIndex = 0
        applyMode()
    }
    onTargetIndexChanged: applyMode()
    onSourceIndexChanged: applyMode()
    onGridChanged: {
        applyMode()
        syncShowing()
    }
    onVisibleChanged: syncShowing()
    Component.onCompleted: {
        applyMode()
        syncShowing()
    }
    Component.onDestruction: if (grid) grid.showing = false

    // A header's popup, when it has one.
    function headerClicked(header) {
        if (grid && header && grid.preparePopup(header.audioSourceType, header.audioSourceChannel,
                                                header.patchType, header.patchChannel))
            headerPopup.open()
    }

    // The cells a Shift line from (r0, c0) to (r1, c1) crosses, at most one per patch point.
    function linePoints(r0, c0, r1, c1) {
        var rows = []
        var columns = []
        var steps = Math.max(Math.abs(r1 - r0), Math.abs(c1 - c0))
        for (var i = 0; i <= steps; ++i) {
            var r = steps === 0 ? r0 : Math.round(r0 + (r1 - r0) * i / steps)
            var c = steps === 0 ? c0 : Math.round(c0 + (c1 - c0) * i / steps)
            if (grid.shiftLineForbidRowDupes() && rows.indexOf(r) >= 0)
                continue
            if (grid.shiftLineForbidColumnDupes() && columns.indexOf(c) >= 0)
                continue
            rows.push(r)
            columns.push(c)
        }
        return { "rows": rows, "columns": columns }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingSmall

        OrvelTabBar {
            id: modeBar
            objectName: "ioModeBar"
            Layout.fillWidth: true
            model: [
                { "text": "Zones", "enabled": true },
                { "text": "Direct Outs", "enabled": true },
                { "text": "Monitor", "enabled": true },
                { "text": "Inputs", "enabled": true },
                { "text": "Tie Lines", "enabled": true }
            ]
            onCurrentIndexChanged: page.mode = currentIndex
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Label {
                visible: page.mode >= 3
                text: "Sources"
            }
            ComboBox {
                objectName: "ioSourceBox"
                visible: page.mode >= 3
                implicitWidth: Theme.wideFieldWidth
                model: page.sourceTitles
                currentIndex: page.sourceIndex
                onActivated: page.sourceIndex = index
            }
            Label {
                visible: page.mode !== 3
                text: "Outputs"
            }
            ComboBox {
                objectName: "ioTargetBox"
                visible: page.mode !== 3
                implicitWidth: Theme.wideFieldWidth
                model: page.targetTitles
                currentIndex: page.targetIndex
                onActivated: page.targetIndex = index
            }
            Item { Layout.fillWidth: true }
            Label {
                color: Theme.dimTextColour
                text: "Click to patch; hold Shift and drag to patch a line"
            }
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // Column headers, following the body's horizontal scroll.
            Flickable {
                id: topHeaders
                x: page.headerWidth
                width: area.width - x
                height: page.headerHeight
                interactive: false
                clip: true
                contentWidth: page.columnCount * page.cellWidth
                contentX: body.contentX
                Row {
                    Repeater {
                        id: columnHeaders
                        objectName: "ioColumnHeaders"
                        model: page.grid ? page.grid.topAxis : null
                        delegate: Rectangle {
                            objectName: "ioColumn_" + index
                            width: page.cellWidth
                            height: page.headerHeight
                            color: Theme.panelColour
                            border.color: Theme.panelBorderColour
                            Label {
                                anchors.fill: parent
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontSizeTiny
                                color: qtObject.available ? Theme.textColour : Theme.dimTextColour
                                text: qtObject.label
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.headerClicked(qtObject)
                            }
                        }
                    }
                }
            }

            // Row headers, following the body's vertical scroll.
            Flickable {
                id: leftHeaders
                y: page.headerHeight
                width: page.headerWidth
                height: area.height - y
                interactive: false
                clip: true
                contentHeight: page.rowCount * page.cellHeight
                contentY: body.contentY
                Column {
                    Repeater {
                        id: rowHeaders
                        objectName: "ioRowHeaders"
                        model: page.grid ? page.grid.leftAxis : null
                        delegate: Rectangle {
                            objectName: "ioRow_" + index
                            width: page.headerWidth
                            height: page.cellHeight
                            color: Theme.panelColour
                            border.color: qtObject.hasColour ? qtObject.colour : Theme.panelBorderColour
                            Label {
                                anchors.fill: parent
                                anchors.leftMargin: Theme.spacingSmall
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontSizeSmall
                                color: qtObject.available ? Theme.textColour : Theme.dimTextColour
                                text: qtObject.label
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.headerClicked(qtObject)
                            }
                        }
                    }
                }
            }

            Flickable {
                id: body
                objectName: "ioBody"
                x: page.headerWidth
                y: page.headerHeight
                width: area.width - x
                height: area.height - y
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: !cellMouse.lineActive
                contentWidth: page.columnCount * page.cellWidth
                contentHeight: page.rowCount * page.cellHeight
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

                // The empty places, each in its border: the grid's colour crossed by a line between
                // each two rows and columns (a rectangle per place was thousands of items made
                // again on every change of mode).
                Rectangle {
                    objectName: "ioEmptyPlaces"
                    width: page.columnCount * page.cellWidth
                    height: page.rowCount * page.cellHeight
                    color: Theme.gridCellColour
                    border.color: Theme.gridCellBorderColour
                    Repeater {
                        objectName: "ioRowLines"
                        model: Math.max(0, page.rowCount - 1)
                        delegate: Rectangle {
                            y: (index + 1) * page.cellHeight - 1
                            width: parent.width
                            height: 2
                            color: Theme.gridCellBorderColour
                        }
                    }
                    Repeater {
                        objectName: "ioColumnLines"
                        model: Math.max(0, page.columnCount - 1)
                        delegate: Rectangle {
                            x: (index + 1) * page.cellWidth - 1
                            width: 2
                            height: parent.height
                            color: Theme.gridCellBorderColour
                        }
                    }
                }

                // The patched points.
                Repeater {
                    objectName: "ioCells"
                    model: page.grid ? page.grid.cells : []
                    delegate: Rectangle {
                        visible: modelData.active && modelData.displayed
                        x: modelData.column * page.cellWidth + 1
                        y: modelData.row * page.cellHeight + 1
                        width: page.cellWidth - 2
                        height: page.cellHeight - 2
                        radius: Theme.radiusSmall
                        color: modelData.colour
                    }
                }

                // The Shift line while it is drawn.
                Rectangle {
                    id: line
                    visible: cellMouse.lineActive
                    transformOrigin: Item.Left
                    height: 2
                    color: cellMouse.lineColour === 1 ? Theme.gridCellSelectedColour : Theme.errorTextColour
                }

                MouseArea {
                    id: cellMouse
                    objectName: "ioCellMouse"
                    width: body.contentWidth
                    height: body.contentHeight
                    property bool lineActive: false
                    property int startRow: 0
                    property int startColumn: 0
                    property int lineColour: 1
                    property var points: ({ "rows": [], "columns": [] })

                    function rowAt(y) { return Math.max(0, Math.min(page.rowCount - 1, Math.floor(y / page.cellHeight))) }
                    function columnAt(x) { return Math.max(0, Math.min(page.columnCount - 1, Math.floor(x / page.cellWidth))) }
                    function drawLine(x, y) {
                        var x0 = (startColumn + 0.5) * page.cellWidth
                        var y0 = (startRow + 0.5) * page.cellHeight
                        line.x = x0
                        line.y = y0
                        line.width = Math.sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0))
                        line.rotation = Math.atan2(y - y0, x - x0) * 180 / Math.PI
                        points = page.linePoints(startRow, startColumn, rowAt(y), columnAt(x))
                        lineColour = page.grid.getLineColour(points.rows, points.columns)
                    }
                    onPressed: {
                        lineActive = page.grid !== null && (mouse.modifiers & Qt.ShiftModifier)
                        startRow = rowAt(mouse.y)
                        startColumn = columnAt(mouse.x)
                        if (lineActive)
                            drawLine(mouse.x, mouse.y)
                    }
                    onPositionChanged: if (lineActive) drawLine(mouse.x, mouse.y)
                    onReleased: {
                        if (!page.grid)
                            return
                        if (lineActive) {
                            drawLine(mouse.x, mouse.y)
                            page.grid.shiftLineClick(points.rows, points.columns)
                        }
                        else if (rowAt(mouse.y) === startRow && columnAt(mouse.x) === startColumn)
                            page.grid.clicked(startRow, startColumn)
                        lineActive = false
                    }
                    onCanceled: lineActive = false
                }
            }

            Label {
                anchors.centerIn: parent
                visible: page.rowCount === 0
                color: Theme.dimTextColour
                text: "Nothing to patch"
            }
        }
    }

    // A header's details.
    Popup {
        id: headerPopup
        objectName: "ioHeaderPopup"
        parent: page
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        modal: true
        padding: Theme.spacingMedium
        onClosed: if (page.grid) page.grid.popupClosed()

        readonly property var micGain: page.grid ? page.grid.popupMicPreGainDriver : null
        readonly property var micPad: page.grid ? page.grid.popupMicPrePadDriver : null
        readonly property var mic48V: page.grid ? page.grid.popupMicPre48VDriver : null
        readonly property var srcBypass: page.grid ? page.grid.popupSRCBypassDriver : null
        readonly property var sampleRate: page.grid ? page.grid.popupOutputSampleRateDriver : null
        readonly property var polarity: page.grid ? page.grid.popupOutputPolarityDriver : null

        ColumnLayout {
            spacing: Theme.spacingSmall
            Label {
                objectName: "ioPopupTitle"
                font.pixelSize: Theme.fontSizeTitle
                text: page.grid ? page.grid.popupTitle : ""
            }
            Label {
                objectName: "ioPopupInfo"
                text: page.grid ? page.grid.popupInfo : ""
            }
            RowLayout {
                objectName: "ioPopupMicPre"
                visible: headerPopup.micGain !== null
                spacing: Theme.spacingSmall
                Label { text: "Gain" }
                Slider {
                    objectName: "ioPopupGain"
                    implicitWidth: Theme.wideFieldWidth
                    from: 0
                    to: 1
                    value: headerPopup.micGain ? headerPopup.micGain.value : 0
                    onMoved: if (headerPopup.micGain) headerPopup.micGain.value = value
                }
                Label {
                    objectName: "ioPopupGainText"
                    // With the pad's 20 dB taken off when it is in.
                    text: page.grid ? page.grid.popupMicPreGainText : ""
                }
                Switch {
                    objectName: "ioPopupPad"
                    text: "Pad"
                    checked: headerPopup.micPad ? headerPopup.micPad.value : false
                    onToggled: if (headerPopup.micPad) headerPopup.micPad.value = checked
                }
                Switch {
                    objectName: "ioPopup48V"
                    text: "48V"
                    checked: headerPopup.mic48V ? headerPopup.mic48V.value : false
                    onToggled: if (headerPopup.mic48V) headerPopup.mic48V.value = checked
                }
            }
            Switch {
                objectName: "ioPopupSRCBypass"
                visible: headerPopup.srcBypass !== null
                text: "SRC Bypass"
                checked: headerPopup.srcBypass ? headerPopup.srcBypass.value : false
                onToggled: if (headerPopup.srcBypass) headerPopup.srcBypass.value = checked
            }
            RowLayout {
                visible: headerPopup.sampleRate !== null
                Label { text: "Sample Rate" }
                ComboBox {
                    objectName: "ioPopupSampleRate"
                    model: ["44.1kHz", "48kHz", "88.2kHz", "96kHz"]
                    currentIndex: headerPopup.sampleRate ? Math.min(headerPopup.sampleRate.value, 3) : 0
                    onActivated: if (headerPopup.sampleRate) headerPopup.sampleRate.value = index
                }
            }
            Label {
                objectName: "ioPopupSampleRateNote"
                visible: text !== ""
                text: page.grid ? page.grid.popupOutputSampleRateNote : ""
            }
            Switch {
                objectName: "ioPopupPolarity"
                visible: headerPopup.polarity !== null
                text: "Polarity Invert"
                checked: headerPopup.polarity ? headerPopup.polarity.value : false
                onToggled: if (headerPopup.polarity) headerPopup.polarity.value = checked
            }
            Button {
                objectName: "ioPopupClose"
                Layout.alignment: Qt.AlignRight
                text: "Close"
                onClicked: headerPopup.close()
            }
        }
    }
}
