import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import VNQml 2.0

// The side-chain panel of a compressor or gate: the key source (chosen in the grid popup), the
// key filter's graph (a band-pass, or a high-pass and a low-pass band), its frequencies, its
// in-switch and the three band buttons.
Pane {
    id: panel
    objectName: "SideChain"

    // A cCompressorBackend or cGateBackend.
    property QtObject backend: null
    // The grid popup: receives the model from createSideChainSelectGrid().
    signal gridPopupRequested(QtObject model)

    readonly property QtObject filter: backend ? backend.sideChainPEQBackend : null
    readonly property bool bandPass: filter ? filter.bandPassEnableDriver.value : false

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingSmall

        RowLayout {
            Label { text: "Side Chain" }
            Button {
                objectName: "SideChainSource"
                text: panel.backend ? panel.backend.sideChainSourceString : ""
                Layout.preferredWidth: Theme.sideChainSourceWidth
                onClicked: panel.gridPopupRequested(panel.backend.createSideChainSelectGrid())
            }
            Button {
                objectName: "SideChainFilterIn"
                text: "IN"
                checkable: true
                checked: panel.filter ? !panel.filter.bypassDriver.value : false
                onToggled: panel.filter.bypassDriver.value = !checked
            }
        }

        Item {
            Layout.preferredWidth: Theme.sideChainGraphWidth
            Layout.preferredHeight: Theme.sideChainGraphHeight
            clip: true
            PEQOrvel {
                objectName: "SideChainBandPassGraph"
                anchors.fill: parent
                visible: panel.bandPass
                showCombinedCurve: false
                allowSizeChanges: true
                driver: panel.filter
                // Band 1 stays the low-pass underneath, unseen: the filter numbers its bands alike
                // in both views.
                bandList: [
                    BandPassQmlBand {
                        bandColour: Theme.dynamicsColours.sideChainBandPass
                        frequencyRangeMin: 50
                        frequencyRangeMax: 12000
                    },
                    PEQQmlBand { bandColour: "transparent"; addToCombined: false }
                ]
            }
            PEQOrvel {
                objectName: "SideChainBandsGraph"
                anchors.fill: parent
                visible: !panel.bandPass
                allowSizeChanges: true
                driver: panel.filter
                bandList: [
                    PEQQmlBand { bandColour: Theme.peqGraphActive.hpfBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.sideChainLPFBandColour }
                ]
            }
        }

        RowLayout {
            // While band-pass is on the outer buttons turn it off; otherwise they switch their
            // band between a filter and a contour.
            Button {
                objectName: "SideChainLowButton"
                text: panel.bandPass ? "HP" : (panel.filter && panel.filter.highPassBandTypeDriver.value === 17 ? "LC" : "HP")
                onClicked: {
                    if (panel.bandPass) {
                        panel.filter.bandPassEnableDriver.value = false
                    } else {
                        var type = panel.filter.highPassBandTypeDriver
                        type.value = type.value === 10 ? 17 : 10
                    }
                }
            }
            Button {
                objectName: "SideChainBandPassButton"
                text: "BP"
                checkable: true
                checked: panel.bandPass
                onClicked: panel.filter.bandPassEnableDriver.value = !panel.bandPass
            }
            Button {
                objectName: "SideChainHighButton"
                text: panel.bandPass ? "LP" : (panel.filter && panel.filter.lowPassBandTypeDriver.value === 18 ? "HC" : "LP")
                onClicked: {
                    if (panel.bandPass) {
                        panel.filter.bandPassEnableDriver.value = false
                    } else {
                        var type = panel.filter.lowPassBandTypeDriver
                        type.value = type.value === 4 ? 18 : 4
                    }
                }
            }
        }

        GridLayout {
            columns: 2
            Label { text: panel.bandPass ? "Band Pass" : "High Pass" }
            DynamicsValue {
                objectName: "SideChainLowFrequency"
                kind: "frequency"
                driver: panel.filter ? (panel.bandPass ? panel.filter.bandPassFreqDriver : panel.filter.hpfFreqDriver) : null
            }
            Label { text: "Low Pass"; visible: !panel.bandPass }
            DynamicsValue {
                objectName: "SideChainHighFrequency"
                visible: !panel.bandPass
                kind: "frequency"
                driver: panel.filter ? panel.filter.lpfFreqDriver : null
            }
        }
    }
}
