import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// An echo canceller of an input: opened from its insert A (near-end view) or insert B (far-end
// view). Shows the near-end and far-end inputs with the grids that change them, the multi-mic
// setup, the channel's settings and the gate warning.
Pane {
    id: form
    objectName: "AECForm"

    // The input's cInputChannelBackend, the cAECBackend, and whether the view is the far end's.
    property QtObject inputBackend: null
    property QtObject aecBackend: null
    property bool farEndView: false
    signal gridPopupRequested(QtObject model)

    readonly property QtObject channel: inputBackend ? (farEndView ? inputBackend.aecChannelInsertB
                                                                   : inputBackend.aecChannelInsertA) : null
    // The far end is kept by the multi-mic root; the near end by the member chosen.
    readonly property QtObject farChannel: channel && farEndView && channel.multiMicRoot ? channel.multiMicRoot : channel
    property int memberIndex: 0
    readonly property QtObject nearChannel: {
        if (!channel || !farEndView || !channel.isMultiMic || !aecBackend)
            return channel
        var members = channel.multiMicAECs
        return aecBackend.aecChannelBackend(members[Math.min(memberIndex, members.length - 1)])
    }
    readonly property QtObject warningChannel: farChannel && farChannel.hasWarning ? farChannel : nearChannel

    function inputText(input) {
        return input ? (input.channelNumber + 1) + ": " + input.name : "Unassigned"
    }

    ColumnLayout {
        anchors.fill: parent
        enabled: form.channel !== null

        Label {
            objectName: "aecTitle"
            font.pixelSize: Theme.fontSizeTitle
            text: form.channel ? "AEC " + (form.channel.channelNumber + 1) : "No AEC assigned"
        }
        ComboBox {
            objectName: "aecMember"
            visible: form.farEndView && form.channel !== null && form.channel.isMultiMic
            model: form.channel ? form.channel.multiMicAECs.map(function(aec) { return "AEC " + (aec + 1) }) : []
            onActivated: form.memberIndex = index
        }
        GridLayout {
            columns: 3
            Label { text: "Near End" }
            Label {
                objectName: "aecNearEnd"
                text: form.inputText(form.nearChannel ? form.nearChannel.nearEndInputChannel : null)
            }
            Button {
                objectName: "aecNearEndSelect"
                text: "Select"
                onClicked: form.gridPopupRequested(form.nearChannel.createNearEndSelectGrid())
            }
            Label { text: "Far End" }
            Label {
                objectName: "aecFarEnd"
                text: form.inputText(form.farChannel ? form.farChannel.farEndInputChannel : null)
            }
            Button {
                objectName: "aecFarEndSelect"
                text: "Select"
                onClicked: form.gridPopupRequested(form.farChannel.createFarEndSelectGrid())
            }
        }
        RowLayout {
            Button {
                objectName: "aecAddMultiMic"
                text: "Add Multi-Mic"
                enabled: form.farChannel !== null && form.farChannel.farEndInputChannel !== null
                onClicked: form.gridPopupRequested(form.farChannel.createAddMultiMicSelectGrid())
            }
            Button {
                objectName: "aecUnassign"
                text: "Unassign"
                onClicked: unassignConfirm.open()
            }
            Button {
                objectName: "aecUnassignAll"
                text: "Unassign Multi-Mic"
                visible: form.farChannel !== null && form.farChannel.isMultiMic
                onClicked: unassignAllConfirm.open()
            }
        }
        Label {
            objectName: "aecWarning"
            visible: form.warningChannel !== null && form.warningChannel.hasWarning
            color: Theme.errorTextColour
            text: form.warningChannel ? form.warningChannel.warning : ""
        }
        GridLayout {
            columns: 2
            Label { text: "Trim" }
            RowLayout {
                ComboBox {
                    objectName: "aecTrimMode"
                    model: ["Manual", "Auto"]
                    currentIndex: form.farChannel && form.farChannel.agcToggleDriver.value ? 1 : 0
                    onActivated: form.farChannel.agcToggleDriver.value = index === 1
                }
                DynamicsValue {
                    objectName: "aecTrim"
                    visible: form.farChannel ? !form.farChannel.agcToggleDriver.value : false
                    driver: form.farChannel ? form.farChannel.farEndTrimDriver : null
                }
            }
            Label { text: "Far-only Ducker" }
            Switch {
                objectName: "aecFarOnlyDucker"
                checked: form.nearChannel ? form.nearChannel.gateToggleDriver.value : false
                onToggled: form.nearChannel.gateToggleDriver.value = checked
            }
            Label { text: "Adaptive Filter" }
            RowLayout {
                Switch {
                    objectName: "aecAdaptiveFilter"
                    checked: form.nearChannel ? form.nearChannel.adaptiveFilterToggleDriver.value : false
                    onToggled: form.nearChannel.adaptiveFilterToggleDriver.value = checked
                }
                DynamicsValue {
                    objectName: "aecAdaptiveFilterLevel"
                    kind: "count"
                    driver: form.nearChannel ? form.nearChannel.adaptiveFilterLevelDriver : null
                }
            }
            Label { text: "Echo Reduction" }
            RowLayout {
                Switch {
                    objectName: "aecEchoReduction"
                    checked: form.nearChannel ? form.nearChannel.nlpToggleDriver.value : false
                    onToggled: form.nearChannel.nlpToggleDriver.value = checked
                }
                DynamicsValue {
                    objectName: "aecEchoReductionLevel"
                    kind: "count"
                    driver: form.nearChannel ? form.nearChannel.nlpLevelDriver : null
                }
            }
            Label { text: "Noise Reduction" }
            RowLayout {
                Switch {
                    objectName: "aecNoiseReduction"
                    checked: form.nearChannel ? form.nearChannel.noiseReductionToggleDriver.value : false
                    onToggled: form.nearChannel.noiseReductionToggleDriver.value = checked
                }
                DynamicsValue {
                    objectName: "aecNoiseReductionLevel"
                    kind: "count"
                    driver: form.nearChannel ? form.nearChannel.noiseReductionLevelDriver : null
                }
            }
            Label { text: "Comfort noise" }
            DynamicsValue {
                objectName: "aecComfortNoise"
                driver: form.nearChannel ? form.nearChannel.comfortNoiseLevelDriver : null
            }
        }
    }

    OrvelDialog {
        id: unassignConfirm
        objectName: "aecUnassignConfirm"
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: "This will unassign the Near End and Far End Inserts.\nAre you sure?" }
        onAccepted: if (form.channel) form.channel.unassignNearFar()
    }
    OrvelDialog {
        id: unassignAllConfirm
        objectName: "aecUnassignAllConfirm"
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: "This will unassign Near End and Far End Inserts\nfor all associated AEC.\nAre you sure?" }
        onAccepted: if (form.farChannel) form.farChannel.unassignAllMultiMic()
    }
}
