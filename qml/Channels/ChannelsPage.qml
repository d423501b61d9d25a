import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import OrvelEnums 1.0
import Orvel 1.0

// The input channels, then the zones in use, then the 32 control groups: one strip per input and
// per zone of the connected unit, a stereo pair as one strip (its left half), and one per group,
// side by side with a scroll bar; either wheel of a mouse moves the bank. A strip links to the
// unit when it is first shown. A strip's block buttons open that block's page over the bank (an
// input's EQ, gate, compressor and delay with their copy and reset; a zone's EQ, crossover, compressor, GEQ,
// limiter, ambient compensation and what is routed to it); a strip's … opens the copy and reset of
// its PEQ and delay, an input's Direct Out the direct outputs' settings; a group's Inputs and
// Zones buttons open its popups.
Item {
    id: page
    objectName: "ChannelsPage"
    implicitWidth: Theme.channelsPageWidth
    implicitHeight: Theme.channelsPageHeight

    // The system manager.
    property QtObject manager: null
    // The connected unit's copy and reset backend and direct outputs' settings.
    property QtObject copyReset: manager ? manager.copyResetBackend : null
    property QtObject directOut: manager ? manager.directOutFormBackend : null

    // The strips' backends in bank order: the inputs, then the zones.
    readonly property var stripBackends: manager
                                         ? manager.inputChannelBackendsNoRHS.concat(manager.zoneChannelBackendsNoRHS,
                                                                                    groupList(manager.groupBackends))
                                         : []

    // The items of a list model, as a list.
    function groupList(model) {
        var list = []
        for (var i = 0; model && i < model.count; ++i)
            list.push(model.get(i))
        return list
    }

    // Brings the strip of a backend (or of its pair's left half) into view; false when the bank
    // does not show it.
    function showStrip(backend) {
        if (!backend)
            return false
        var left = backend.isStereoRHS && backend.channelNumber > 0 ? backend.channelNumber - 1 : backend.channelNumber
        for (var i = 0; i < stripBackends.length; ++i) {
            var shown = stripBackends[i]
            if (shown.isZoneChannel === backend.isZoneChannel && shown.channelNumber === left) {
                strips.positionViewAtIndex(i, ListView.Beginning)
                return true
            }
        }
        return false
    }
    function showInputStrip(input) {
        return manager ? showStrip(manager.inputChannelBackend(input)) : false
    }
    function showZoneStrip(zone) {
        return manager ? showStrip(manager.zoneChannelBackend(zone)) : false
    }

    // The monitoring point after a block of an input or zone (a MonitorPointEnum value; 0 asks for
    // nothing).
    function monitorPoint(channel, point) {
        if (!manager || !channel || point <= 0)
            return
        if (channel.isZoneChannel)
            manager.monitorZonePoint(channel.channelNumber, point)
        else
            manager.monitorInputPoint(channel.channelNumber, point)
    }
    // The point after the block a form of the strips' page edits.
    function formMonitorPoint(form) {
        switch (form) {
        case "GateForm": return MonitorPointEnum.MONITOR_GATE
        case "CompressorForm": return MonitorPointEnum.MONITOR_COMP
        case "PEQ": return MonitorPointEnum.MONITOR_PEQ
        case "DelayForm": return MonitorPointEnum.MONITOR_DELAY
        case "GEQForm": return MonitorPointEnum.MONITOR_GEQ_PEQ
        case "LimiterForm": return MonitorPointEnum.MONITOR_LIMITER
        case "InsertForm": return MonitorPointEnum.MONITOR_INSERT_RETURN_A
        default: return 0
        }
    }

    // Moves the bank sideways by dx pixels, within its ends.
    readonly property QtObject library: manager && manager.libraryManager ? manager.libraryManager : null

    // The library of a strip's block page: [input, zone, way, entry type, isPrimaryPEQ], or null
    // where the page has none. A zone's EQ slot is a GEQ or a PEQ by what it holds now; its
    // crossover takes the entry type of its number of ways.
    function libraryPlaceOf(form, channel, formBackend) {
        if (!channel)
            return null
        var n = channel.channelNumber
        if (!channel.isZoneChannel) {
            switch (form) {
            case "InputNameForm": return [n, -1, -1, LibraryEntryType.LIBRARY_ENTRY_INPUT, true]
            case "GateForm": return [n, -1, -1, LibraryEntryType.LIBRARY_ENTRY_GATE, true]
            case "CompressorForm": return [n, -1, -1, LibraryEntryType.LIBRARY_ENTRY_COMP, true]
            case "PEQ": return [n, -1, -1, LibraryEntryType.LIBRARY_ENTRY_PEQ, true]
            case "DelayForm": return [n, -1, -1, LibraryEntryType.LIBRARY_ENTRY_DELAY, true]
            default: return null
            }
        }
        var ways = channel.numberOfXOvers
        switch (form) {
        case "SourceSelect": return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_SOURCE_SELECT, false]
        case "PEQ": return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_PEQ, true]
        case "GEQForm":
            return [-1, n, -1, formBackend && !formBackend.unitTypeIsGEQ ? LibraryEntryType.LIBRARY_ENTRY_PEQ
                                                                         : LibraryEntryType.LIBRARY_ENTRY_GEQ, false]
        case "CompressorForm": return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_COMP, false]
        case "AmbientCompensation": return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_ANC, false]
        // The strip's limiter is the first way's when the zone has a crossover.
        case "LimiterForm": return [-1, n, ways >= 2 ? 0 : -1, LibraryEntryType.LIBRARY_ENTRY_LIMITER, true]
        case "ZoneCrossover":
            switch (ways) {
            case 2: return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_XOVER_2WAY, false]
            case 3: return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_XOVER_3WAY, false]
            case 4: return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_XOVER_4WAY, false]
            default: return null
            }
        default: return null
        }
    }
    // The library of a row of the copy and reset popup ("PEQ", "Delay", "Zone", or a way's "GEQ"
    // and "Limiter"), or null.
    function libraryPlaceOfBlock(block, channel, way) {
        if (!channel)
            return null
        var n = channel.channelNumber
        if (!channel.isZoneChannel) {
            if (block === "PEQ")
                return [n, -1, -1, LibraryEntryType.LIBRARY_ENTRY_PEQ, true]
            return block === "Delay" ? [n, -1, -1, LibraryEntryType.LIBRARY_ENTRY_DELAY, true] : null
        }
        if (way >= 0) {
            switch (block) {
            case "Delay": return [-1, n, way, LibraryEntryType.LIBRARY_ENTRY_DELAY, true]
            case "GEQ":
                var slot = channel["xover" + way + "GEQFormBackend"]
                return [-1, n, way, slot && !slot.unitTypeIsGEQ ? LibraryEntryType.LIBRARY_ENTRY_PEQ
                                                                : LibraryEntryType.LIBRARY_ENTRY_GEQ, true]
            case "Limiter": return [-1, n, way, LibraryEntryType.LIBRARY_ENTRY_LIMITER, true]
            default: return null
            }
        }
        switch (block) {
        case "PEQ": return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_PEQ, true]
        case "Delay": return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_DELAY, false]
        case "Zone": return [-1, n, -1, LibraryEntryType.LIBRARY_ENTRY_ZONE, false]
        default: return null
        }
    }
    function openLibrary(place) {
        if (place && page.library)
            libraryPopup.openFor(place[0], place[1], place[2], place[3], place[4])
    }

    function scrollStrips(dx) {
        var last = strips.originX + Math.max(0, strips.contentWidth - strips.width)
        strips.contentX = Math.max(strips.originX, Math.min(last, strips.contentX + dx))
    }

    ListView {
        id: strips
        objectName: "strips"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.stripBackends
        // In view whenever the bank is wider than the page, not only while it moves.
        ScrollBar.horizontal: ScrollBar {
            id: stripScrollBar
            objectName: "stripScrollBar"
            policy: ScrollBar.AlwaysOn
            visible: strips.contentWidth > strips.width
        }
        delegate: Loader {
            id: stripLoader
            readonly property QtObject backend: modelData
            height: strips.height - stripScrollBar.height - 2
            sourceComponent: !backend ? null : backend.isZoneChannel ? zoneStrip : backend.isGroup ? groupStrip : inputStrip
            Component {
                id: inputStrip
                InputStrip {
                    backend: stripLoader.backend
                    Component.onCompleted: if (backend) backend.becameVisible(false)
                    onDynamicsRequested: dynamicsPopup.show(form, dynamicsBackend, backend,
                                                            form === "GateForm" ? "Gate" : "Compressor")
                    onFormRequested: dynamicsPopup.show(form, formBackend, backend, title)
                    onCopyResetRequested: copyResetPopup.show(backend, -1)
                    onMonitorPointRequested: page.monitorPoint(backend, point)
                    onDirectOutRequested: directOutPopup.open()
                    onAmmRequested: if (page.manager && page.manager.ammManagerBackend)
                                        dynamicsPopup.show("AMMManager", page.manager.ammManagerBackend, null, "AMM")
                    onGridPopupRequested: sideChainPopup.show(model)
                    onInsertsRequested: dynamicsPopup.show("InputInsertForm", backend, backend, "Inserts")
                    onNamesRequested: dynamicsPopup.show("InputNameForm", backend, backend, "Name")
                }
            }
            Component {
                id: zoneStrip
                ZoneStrip {
                    backend: stripLoader.backend
                    Component.onCompleted: if (backend) backend.becameVisible(false)
                    onFormRequested: dynamicsPopup.show(form, formBackend, backend, title)
                    onMonitorPointRequested: page.monitorPoint(backend, point)
                    onCopyResetRequested: copyResetPopup.show(backend, -1)
                    onCrosspointsRequested: crosspointPopup.show(backend)
                }
            }
            Component {
                id: groupStrip
                GroupStrip {
                    backend: stripLoader.backend
                    onGridPopupRequested: groupAssignPopup.show(model)
                }
            }
        }
    }
    // Whether item, or an item in it under the point (item's own coordinates), moves by the wheel
    // itself (an enabled fader: its takesWheel is set). Every child under the point is looked
    // into: a strip's background lies over its controls in the list of its children.
    function takesWheelIn(item, x, y) {
        if (item.takesWheel === true)
            return true
        for (var i = item.children.length - 1; i >= 0; --i) {
            var child = item.children[i]
            var point = item.mapToItem(child, x, y)
            if (child.visible && point.x >= 0 && point.y >= 0 && point.x < child.width && point.y < child.height
                    && page.takesWheelIn(child, point.x, point.y))
                return true
        }
        return false
    }

    // A horizontal list takes only the sideways wheel: here a notch of either wheel moves one
    // strip, and a touchpad moves the bank by its own pixels; over a fader the wheel is the
    // fader's.
    MouseArea {
        id: wheelArea
        objectName: "stripWheelArea"
        anchors.fill: strips
        acceptedButtons: Qt.NoButton
        onWheel: {
            var inList = wheelArea.mapToItem(strips.contentItem, wheel.x, wheel.y)
            if (page.takesWheelIn(strips.contentItem, inList.x, inList.y)) {
                wheel.accepted = false
                return
            }
            var pixels = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.pixelDelta.y
            var notches = (wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y) / 120
            var stripStep = strips.count > 0 ? strips.contentWidth / strips.count : 0
            page.scrollStrips(pixels !== 0 ? -pixels : -notches * stripStep)
        }
    }
    Label {
        anchors.centerIn: parent
        visible: strips.count === 0
        text: "No unit connected"
    }

    // The strips' blocks go with the connection, and so do their pages.
    Connections {
        target: page.manager
        function onConnectionStatusChanged() {
            sideChainPopup.close()
            dynamicsPopup.close()
            copyPopup.close()
            copyResetPopup.close()
            directOutPopup.close()
            crosspointPopup.close()
            groupAssignPopup.close()
        }
    }

    // The page of one strip's block.
    Popup {
        id: dynamicsPopup
        objectName: "dynamicsPopup"
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: Theme.minorSpacing
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        width: Math.min(page.width, implicitWidth)
        height: Math.min(page.height, implicitHeight)
        // Drawn without the style's shadow, which a software-rendered window cannot show.
        background: Rectangle {
            color: dynamicsPopup.Material.backgroundColor
            border.color: Theme.bankViewColours.stripBorder
        }

        // The form shown ("GateForm", "CompressorForm", "PEQ", "DelayForm", "ZoneCrossover", "GEQForm",
        // "LimiterForm", "AmbientCompensation", "InsertForm", "InputInsertForm", "InputNameForm",
        // "PriorityInputsForm" or "SourceSelect"), its backend, the strip's backend and the
        // page's name.
        property string form: ""
        property QtObject backend: null
        property QtObject channel: null
        property string title: ""

        function show(formName, formBackend, channelBackend, formTitle) {
            formLoader.active = false
            form = formName
            backend = formBackend
            channel = channelBackend
            title = formTitle
            formLoader.active = true
            open()
        }
        // The form goes before its backend, so that nothing binds to a backend no longer shown.
        onClosed: {
            formLoader.active = false
            backend = null
            channel = null
            form = ""
            title = ""
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.minorSpacing
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "dynamicsTitle"
                    Layout.fillWidth: true
                    font.pixelSize: Theme.fontSizeTitle
                    elide: Text.ElideRight
                    text: (dynamicsPopup.channel ? dynamicsPopup.channel.numberedName + " - " : "")
                          + dynamicsPopup.title
                }
                Button {
                    objectName: "dynamicsClose"
                    text: "Close"
                    onClicked: dynamicsPopup.close()
                }
            }
            // The copy and reset of the page's block at the strip's input or zone (none for the
            // pages of more than one block), and the library of the block or the whole channel.
            RowLayout {
                spacing: Theme.minorSpacing
                CopyResetButtons {
                    objectName: "dynamicsCopyReset"
                    readonly property bool forZone: dynamicsPopup.channel ? dynamicsPopup.channel.isZoneChannel : false
                    visible: mode >= 0 && dynamicsPopup.channel !== null
                    copyReset: page.copyReset
                    mode: {
                        switch (dynamicsPopup.form) {
                        case "GateForm": return ChannelCopyResetMode.CHANNEL_COPY_GATE
                        case "CompressorForm": return ChannelCopyResetMode.CHANNEL_COPY_COMP
                        case "PEQ": return ChannelCopyResetMode.CHANNEL_COPY_PEQ
                        case "DelayForm": return ChannelCopyResetMode.CHANNEL_COPY_DELAY
                        case "GEQForm": return ChannelCopyResetMode.CHANNEL_COPY_GEQ
                        case "LimiterForm": return ChannelCopyResetMode.CHANNEL_COPY_LIMITER
                        case "AmbientCompensation": return ChannelCopyResetMode.CHANNEL_COPY_ANC
                        case "SourceSelect": return ChannelCopyResetMode.CHANNEL_COPY_SELECTOR
                        default: return -1
                        }
                    }
                    input: dynamicsPopup.channel && !forZone ? dynamicsPopup.channel.channelNumber : -1
                    zone: dynamicsPopup.channel && forZone ? dynamicsPopup.channel.channelNumber : -1
                    onGridPopupRequested: copyPopup.show(model)
                }
                Button {
                    objectName: "dynamicsLibrary"
                    readonly property var place: page.libraryPlaceOf(dynamicsPopup.form, dynamicsPopup.channel,
                                                                     dynamicsPopup.backend)
                    visible: place !== null
                    enabled: page.library !== null
                    text: "Library"
                    onClicked: page.openLibrary(place)
                }
            }
            // A page wider or taller than the window is shown smaller, whole.
            Item {
                id: formArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The pointer over a block's page monitors the signal after that block.
                HoverHandler {
                    objectName: "formHover"
                    onHoveredChanged: if (hovered) page.monitorPoint(dynamicsPopup.channel,
                                                                     page.formMonitorPoint(dynamicsPopup.form))
                }
                implicitWidth: formLoader.implicitWidth
                implicitHeight: formLoader.implicitHeight
                Loader {
                    id: formLoader
                    objectName: "dynamicsFormLoader"
                    width: implicitWidth
                    height: implicitHeight
                    transformOrigin: Item.TopLeft
                    scale: implicitWidth > 0 && implicitHeight > 0
                           ? Math.min(1, formArea.width / implicitWidth, formArea.height / implicitHeight) : 1
                    active: false
                    sourceComponent: {
                        switch (dynamicsPopup.form) {
                        case "GateForm": return gateForm
                        case "CompressorForm": return compressorForm
                        case "PEQ": return peqForm
                        case "DelayForm": return delayForm
                        case "ZoneCrossover": return crossoverForm
                        case "GEQForm": return geqForm
                        case "LimiterForm": return limiterForm
                        case "AmbientCompensation": return ambientForm
                        case "InsertForm": return insertForm
                        case "InputInsertForm": return inputInsertForm
                        case "InputNameForm": return inputNameForm
                        case "PriorityInputsForm": return priorityForm
                        case "AMMManager": return ammForm
                        case "AECForm":
                        case "AECFormFarEnd": return aecForm
                        case "SourceSelect": return sourceSelectorForm
                        default: return null
                        }
                    }
                }
            }
        }
        Component {
            id: gateForm
            GateForm {
                backend: dynamicsPopup.backend
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
        Component {
            id: ammForm
            AMMManager {
                backend: dynamicsPopup.backend
                inputs: page.manager ? page.manager.unitNumberOfInputs : 0
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
        Component {
            id: aecForm
            AECForm {
                aecBackend: dynamicsPopup.backend
                inputBackend: dynamicsPopup.channel
                farEndView: dynamicsPopup.form === "AECFormFarEnd"
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
        Component {
            id: compressorForm
            CompressorForm {
                backend: dynamicsPopup.backend
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
        Component {
            id: peqForm
            ZonePEQ {
                backend: dynamicsPopup.backend
            }
        }
        Component {
            id: delayForm
            DelayForm {
                backend: dynamicsPopup.backend
            }
        }
        Component {
            id: crossoverForm
            ZoneCrossover {
                backend: dynamicsPopup.backend
                graphBackend: page.manager ? page.manager.xoverGraphBackend : null
                onWayCopyResetRequested: copyResetPopup.show(dynamicsPopup.channel, way)
                onWayMonitorRequested: if (page.manager && dynamicsPopup.channel)
                                           page.manager.monitorXOverPoint(dynamicsPopup.channel.channelNumber, way,
                                                                          MonitorPointEnum.MONITOR_PEQ)
            }
        }
        Component {
            id: geqForm
            GEQForm {
                backend: dynamicsPopup.backend
                rtaBackend: page.manager ? page.manager.rtaBackend : null
            }
        }
        Component {
            id: limiterForm
            LimiterForm {
                backend: dynamicsPopup.backend
            }
        }
        Component {
            id: ambientForm
            AmbientCompensation {
                backend: dynamicsPopup.backend
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
        Component {
            id: insertForm
            InsertForm {
                backend: dynamicsPopup.backend
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
        Component {
            id: inputInsertForm
            InputInsertForm {
                backend: dynamicsPopup.backend
                aecAvailable: page.manager !== null && page.manager.aecBackend !== null
                onGridPopupRequested: sideChainPopup.show(model)
                // The echo canceller's offer and page replace the inserts' page.
                onAecAssignRequested: {
                    var input = dynamicsPopup.backend
                    var model = page.manager.aecBackend.createAssignAECSelectGrid(input.channelNumber, !farEnd)
                    if (model)
                        sideChainPopup.show(model)
                }
                onAecRequested: if (page.manager && page.manager.aecBackend)
                                    dynamicsPopup.show(farEnd ? "AECFormFarEnd" : "AECForm", page.manager.aecBackend,
                                                       dynamicsPopup.backend, farEnd ? "AEC (Far End)" : "AEC (Near End)")
            }
        }
        Component {
            id: inputNameForm
            InputNameForm {
                backend: dynamicsPopup.backend
            }
        }
        Component {
            id: sourceSelectorForm
            SourceSelector {
                backend: dynamicsPopup.backend
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
        Component {
            id: priorityForm
            PriorityInputsForm {
                backend: dynamicsPopup.backend
                onGridPopupRequested: sideChainPopup.show(model)
            }
        }
    }

    // The side-chain source of the page shown.
    GridSelectionTabs {
        id: sideChainPopup
        objectName: "sideChainPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }

    // The copy and reset of an input strip's PEQ and delay, or of a zone's way's delay, GEQ and
    // limiter.
    Popup {
        id: copyResetPopup
        objectName: "copyResetPopup"
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: Theme.minorSpacing
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        background: Rectangle {
            color: copyResetPopup.Material.backgroundColor
            border.color: Theme.bankViewColours.stripBorder
        }

        // The strip's backend, and the way of a zone (-1 for an input).
        property QtObject channel: null
        property int way: -1
        readonly property bool forZone: channel ? channel.isZoneChannel : false
        // Each block: its name and its ChannelCopyResetMode.
        readonly property var blocks: way >= 0
                                      ? [["Delay", ChannelCopyResetMode.CHANNEL_COPY_DELAY],
                                         ["GEQ", ChannelCopyResetMode.CHANNEL_COPY_GEQ],
                                         ["Limiter", ChannelCopyResetMode.CHANNEL_COPY_LIMITER]]
                                      : forZone
                                        ? [["PEQ", ChannelCopyResetMode.CHANNEL_COPY_PEQ],
                                           ["Delay", ChannelCopyResetMode.CHANNEL_COPY_DELAY],
                                           ["Zone", -1]]
                                        : [["PEQ", ChannelCopyResetMode.CHANNEL_COPY_PEQ],
                                           ["Delay", ChannelCopyResetMode.CHANNEL_COPY_DELAY]]

        function show(channelBackend, zoneWay) {
            channel = channelBackend
            way = zoneWay === undefined ? -1 : zoneWay
            open()
        }
        onClosed: {
            channel = null
            way = -1
        }

        ColumnLayout {
            spacing: Theme.minorSpacing
            Label {
                objectName: "copyResetTitle"
                font.pixelSize: Theme.fontSizeTitle
                text: (copyResetPopup.channel ? copyResetPopup.channel.numberedName : "")
                      + (copyResetPopup.way >= 0 ? " X" + (copyResetPopup.way + 1) : "")
            }
            Repeater {
                model: copyResetPopup.blocks
                delegate: RowLayout {
                    spacing: Theme.minorSpacing
                    Label {
                        Layout.preferredWidth: Theme.stripWidth / 2
                        text: modelData[0]
                    }
                    CopyResetButtons {
                        objectName: modelData[0].toLowerCase() + "CopyReset"
                        // The whole zone has a library but no copy of its own.
                        visible: modelData[1] >= 0
                        copyReset: page.copyReset
                        mode: modelData[1]
                        input: copyResetPopup.channel && !copyResetPopup.forZone
                               ? copyResetPopup.channel.channelNumber : -1
                        zone: copyResetPopup.channel && copyResetPopup.forZone
                              ? copyResetPopup.channel.channelNumber : -1
                        way: copyResetPopup.way
                        onGridPopupRequested: {
                            copyResetPopup.close()
                            copyPopup.show(model)
                        }
                    }
                    Button {
                        objectName: modelData[0].toLowerCase() + "Library"
                        readonly property var place: page.libraryPlaceOfBlock(modelData[0], copyResetPopup.channel,
                                                                              copyResetPopup.way)
                        visible: place !== null
                        enabled: page.library !== null
                        text: "Library"
                        // The popup's rows go when it closes: the library opens first.
                        onClicked: {
                            page.openLibrary(place)
                            copyResetPopup.close()
                        }
                    }
                }
            }
        }
    }

    // What is routed to one zone: a strip per crosspoint that is on.
    Popup {
        id: crosspointPopup
        objectName: "crosspointPopup"
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: Theme.minorSpacing
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        width: page.width
        height: page.height
        background: Rectangle {
            color: crosspointPopup.Material.backgroundColor
            border.color: Theme.bankViewColours.stripBorder
        }
        property QtObject zone: null
        function show(zoneBackend) {
            zone = zoneBackend
            open()
        }
        onClosed: zone = null

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.minorSpacing
            Label {
                // What feeds a combined zone is another zone's: said above its crosspoints.
                objectName: "crosspointRoomCombined"
                visible: crosspointPopup.zone !== null && crosspointPopup.zone.isRoomCombined
                text: crosspointPopup.zone ? crosspointPopup.zone.roomCombinedText : ""
                color: Theme.errorTextColour
                font.pixelSize: Theme.fontSizeTitle
            }
            CrosspointStrips {
                objectName: "zoneCrosspoints"
                Layout.fillWidth: true
                Layout.fillHeight: true
                zone: crosspointPopup.zone
            }
            Button {
                objectName: "crosspointClose"
                Layout.alignment: Qt.AlignRight
                text: "Close"
                onClicked: crosspointPopup.close()
            }
        }
    }

    // The direct outputs' settings.
    Popup {
        id: directOutPopup
        objectName: "directOutPopup"
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: Theme.minorSpacing
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
        background: Rectangle {
            color: directOutPopup.Material.backgroundColor
            border.color: Theme.bankViewColours.stripBorder
        }
        ColumnLayout {
            spacing: Theme.minorSpacing
            Label {
                font.pixelSize: Theme.fontSizeTitle
                text: "Direct Outputs"
            }
            DirectOutputs {
                objectName: "directOutputsPage"
                backend: page.directOut
            }
        }
    }

    // The preset library of a block or a whole channel.
    LibraryPopup {
        id: libraryPopup
        library: page.library
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }

    // The locations of a copy.
    GridSelectionTabs {
        id: copyPopup
        objectName: "copyPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }

    // The members of one control group.
    GridSelectionTabs {
        id: groupAssignPopup
        objectName: "groupAssignPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }
}
