import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import VNQml 2.0

// The automatic mic mixer screen: a tab per AMM in use and the Settings tab (count, mode, follow
// fader, the side-chain filter and, in NOM mode, the NOM settings).
Pane {
    id: form
    objectName: "AMMManager"

    // A cAMMManagerBackend; inputs: the unit's inputs (a 64-input unit offers 8 AMMs).
    property QtObject backend: null
    property int inputs: 0
    signal gridPopupRequested(QtObject model)

    readonly property int count: backend ? backend.numberOfAMMsDriver.value : 0
    readonly property bool nom: backend ? backend.modeDriver.value : false
    readonly property var counts: inputs >= 64 ? [1, 2, 4, 8] : [1, 2, 4]

    function writeCount(n) {
        if (!backend || n === count)
            return
        if (backend.changeToNumberOfAMMsIsDestructive(n)) {
            countConfirm.pending = n
            countConfirm.open()
        } else {
            backend.numberOfAMMsDriver.value = n
        }
    }

    ColumnLayout {
        anchors.fill: parent
        TabBar {
            id: tabs
            objectName: "ammTabs"
            Layout.fillWidth: true
            Repeater {
                model: [1, 2, 4, 8].indexOf(form.count) >= 0 ? form.count : 0
                TabButton { text: "AMM " + (index + 1) }
            }
            TabButton { objectName: "ammSettingsTab"; text: "Settings" }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex === tabs.count - 1 ? 0 : 1
            Pane {
                objectName: "ammSettings"
                GridLayout {
                    columns: 2
                    Label { text: "Number of AMMs" }
                    ComboBox {
                        objectName: "ammCount"
                        model: form.counts
                        currentIndex: form.counts.indexOf(form.count)
                        onActivated: form.writeCount(form.counts[index])
                    }
                    Label { text: "Mode" }
                    ComboBox {
                        objectName: "ammMode"
                        model: ["D-Classic", "NOM"]
                        currentIndex: form.nom ? 1 : 0
                        onActivated: form.backend.modeDriver.value = index === 1
                    }
                    Label { text: "Follow Fader" }
                    Switch {
                        objectName: "ammFollowFader"
                        checked: form.backend ? form.backend.followFaderDriver.value : false
                        onToggled: form.backend.followFaderDriver.value = checked
                    }
                    Label { text: "AMM Sidechain Filter" }
                    Item {
                        Layout.preferredWidth: Theme.sideChainGraphWidth
                        Layout.preferredHeight: Theme.sideChainGraphHeight
                        clip: true
                        PEQOrvel {
                            objectName: "ammSidechainGraph"
                            anchors.fill: parent
                            allowSizeChanges: true
                            driver: form.backend ? form.backend.filterBackend : null
                            bandList: [
                                PEQQmlBand { bandColour: Theme.peqGraphActive.hpfBandColour },
                                PEQQmlBand { bandColour: Theme.peqGraphActive.sideChainLPFBandColour }
                            ]
                        }
                    }
                    Label { text: "High Pass" }
                    DynamicsValue { objectName: "ammHpf"; kind: "time"; driver: form.backend ? form.backend.hpfDriver : null }
                    Label { text: "Low Pass" }
                    DynamicsValue { objectName: "ammLpf"; kind: "time"; driver: form.backend ? form.backend.lpfDriver : null }
                    Label { text: "Off Attenuation"; visible: form.nom }
                    DynamicsValue {
                        objectName: "ammOffAttenuation"
                        visible: form.nom
                        driver: form.backend ? form.backend.offAttenuationDriver : null
                    }
                    Label { text: "Hold Time"; visible: form.nom }
                    // In 20 ms frames: whole seconds and the frames left over.
                    SecondsFramesEditor {
                        objectName: "ammHoldTime"
                        visible: form.nom
                        driver: form.backend ? form.backend.holdTimeDriver : null
                    }
                    Label { text: "On Attenuation"; visible: form.nom }
                    ComboBox {
                        objectName: "ammOnAttenuation"
                        visible: form.nom
                        model: ["3 dB", "4.5 dB", "6 dB"]
                        currentIndex: form.backend ? form.backend.onAttenuationDriver.value : 0
                        onActivated: form.backend.onAttenuationDriver.value = index
                    }
                    Label { text: "Chair Sensitivity"; visible: form.nom }
                    DynamicsValue {
                        objectName: "ammChairSensitivity"
                        visible: form.nom
                        kind: "count"
                        driver: form.backend ? form.backend.chairThresholdDriver : null
                    }
                    Label { text: "Chair Duck Level"; visible: form.nom }
                    DynamicsValue {
                        objectName: "ammChairDuckLevel"
                        visible: form.nom
                        driver: form.backend ? form.backend.chairOverrideDriver : null
                    }
                }
            }
            AMMInputStrips {
                objectName: "ammTab"
                backend: form.backend && tabs.currentIndex < tabs.count - 1 ? form.backend.ammList[tabs.currentIndex] : null
                nom: form.nom
                onGridPopupRequested: form.gridPopupRequested(model)
            }
        }
    }

    OrvelDialog {
        id: countConfirm
        objectName: "ammCountConfirm"
        property int pending: 0
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            objectName: "ammCountConfirmText"
            text: "Change number of AMMs?\n\nChanging the number of AMMs will unassign any inputs that do not fit in the new configuration.\n\nContinue?"
        }
        onAccepted: form.backend.numberOfAMMsDriver.value = pending
    }
}
