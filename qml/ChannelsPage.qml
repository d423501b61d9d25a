import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The input channels: one strip per input of the connected unit, a stereo pair as one strip (its
// left half), side by side with a scroll bar; either wheel of a mouse moves the bank. A strip links
// to the unit when it is first shown. A strip's Gate and Comp buttons open that block's page over
// the bank.
Item {
    id: page
    objectName: "ChannelsPage"
    implicitWidth: Theme.channelsPageWidth
    implicitHeight: Theme.channelsPageHeight

    // The system manager.
    property QtObject manager: null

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
        model: page.manager ? page.manager.inputChannelBackendsNoRHS : []
        // In view whenever the bank is wider than the page, not only while it moves.
        ScrollBar.horizontal: ScrollBar {
            id: stripScrollBar
            objectName: "stripScrollBar"
            policy: ScrollBar.AlwaysOn
            visible: strips.contentWidth > strips.width
        }
        delegate: InputStrip {
            backend: modelData
            height: strips.height - stripScrollBar.height - 2
            Component.onCompleted: if (backend) backend.becameVisible(false)
            onDynamicsRequested: dynamicsPopup.show(form, dynamicsBackend, backend)
            onAmmRequested: if (page.manager && page.manager.ammManagerBackend)
                                dynamicsPopup.show("AMMManager", page.manager.ammManagerBackend, null)
            aecAvailable: page.manager !== null && page.manager.aecBackend !== null
            onAecAssignRequested: {
                var model = page.manager.aecBackend.createAssignAECSelectGrid(backend.channelNumber, !farEnd)
                if (model)
                    sideChainPopup.show(model)
            }
            onAecRequested: if (page.manager && page.manager.aecBackend)
                                dynamicsPopup.show(farEnd ? "AECFormFarEnd" : "AECForm", page.manager.aecBackend, backend)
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
        }
    }

    // The gate or compressor page of one strip.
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

        // The form shown ("GateForm" or "CompressorForm"), its backend and the strip's backend.
        property string form: ""
        property QtObject backend: null
        property QtObject channel: null

        function show(formName, dynamicsBackend, channelBackend) {
            formLoader.active = false
            form = formName
            backend = dynamicsBackend
            channel = channelBackend
            formLoader.active = true
            open()
        }
        // The form goes before its backend, so that nothing binds to a backend no longer shown.
        onClosed: {
            formLoader.active = false
            backend = null
            channel = null
            form = ""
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
                          + ({ "GateForm": "Gate", "CompressorForm": "Compressor", "AMMManager": "AMM",
                               "AECForm": "AEC (Near End)", "AECFormFarEnd": "AEC (Far End)" }[dynamicsPopup.form] || "")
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
                    sourceComponent: ({ "GateForm": gateForm, "CompressorForm": compressorForm, "AMMManager": ammForm,
                                        "AECForm": aecForm, "AECFormFarEnd": aecForm })[dynamicsPopup.form] || null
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
    }

    // The side-chain source of the page shown.
    GridSelectionTabs {
        id: sideChainPopup
        objectName: "sideChainPopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }
}
