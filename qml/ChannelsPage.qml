import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The input channels, then the zones in use, then the 32 control groups: one strip per input and
// per zone of the connected unit, a stereo pair as one strip (its left half), and one per group,
// side by side with a scroll bar; either wheel of a mouse moves the bank. A strip links to the
// unit when it is first shown. A strip's block buttons open that block's page over the bank (an
// input's gate and compressor; a zone's EQ, crossover, compressor, GEQ, limiter, ambient
// compensation and what is routed to it); a group's Inputs and Zones buttons open its popups.
Item {
    id: page
    objectName: "ChannelsPage"
    implicitWidth: Theme.channelsPageWidth
    implicitHeight: Theme.channelsPageHeight

    // The system manager.
    property QtObject manager: null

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

    // Moves the bank sideways by dx pixels, within its ends.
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
                }
            }
            Component {
                id: zoneStrip
                ZoneStrip {
                    backend: stripLoader.backend
                    Component.onCompleted: if (backend) backend.becameVisible(false)
                    onFormRequested: dynamicsPopup.show(form, formBackend, backend, title)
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
    // A horizontal list takes only the sideways wheel: here a notch of either wheel moves one
    // strip, and a touchpad moves the bank by its own pixels.
    MouseArea {
        objectName: "stripWheelArea"
        anchors.fill: strips
        acceptedButtons: Qt.NoButton
        onWheel: {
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

        // The form shown ("GateForm", "CompressorForm", "PEQ", "ZoneCrossover", "GEQForm",
        // "LimiterForm" or "AmbientCompensation"), its backend, the strip's backend and the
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
            // A page wider or taller than the window is shown smaller, whole.
            Item {
                id: formArea
                Layout.fillWidth: true
                Layout.fillHeight: true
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
                        case "ZoneCrossover": return crossoverForm
                        case "GEQForm": return geqForm
                        case "LimiterForm": return limiterForm
                        case "AmbientCompensation": return ambientForm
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
            id: crossoverForm
            ZoneCrossover {
                backend: dynamicsPopup.backend
            }
        }
        Component {
            id: geqForm
            GEQForm {
                backend: dynamicsPopup.backend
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
    }

    // The side-chain source of the page shown.
    GridSelectionTabs {
        id: sideChainPopup
        objectName: "sideChainPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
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

    // The members of one control group.
    GridSelectionTabs {
        id: groupAssignPopup
        objectName: "groupAssignPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }
}
