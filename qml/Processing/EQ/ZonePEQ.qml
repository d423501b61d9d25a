import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import VNQml 2.0

// A zone's eight-band parametric EQ: the EQ's in-switch, the graph of its bands (a band's handle
// selects it), the band buttons and the selected band's settings.
Pane {
    id: form
    objectName: "ZonePEQ"
    padding: Theme.minorSpacing

    // A cPEQBandDriverInterface.
    property QtObject backend: null
    property int selectedBand: 0

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingSmall
        enabled: form.backend !== null

        RowLayout {
            spacing: Theme.spacingSmall
            Label { text: "IN" }
            Switch {
                objectName: "PEQIn"
                checked: form.backend && form.backend.bypassDriver ? !form.backend.bypassDriver.value : false
                onToggled: if (form.backend && form.backend.bypassDriver) form.backend.bypassDriver.value = !checked
            }
            Repeater {
                model: form.backend ? form.backend.bands.length : 0
                delegate: Button {
                    objectName: "band" + index
                    implicitWidth: Theme.stripButtonWidth
                    text: index + 1
                    checkable: true
                    checked: form.selectedBand === index
                    onClicked: {
                        form.selectedBand = index
                        graph.selectBand(index)
                    }
                }
            }
        }
        RowLayout {
            spacing: Theme.spacingSmall
            PEQOrvel {
                id: graph
                objectName: "ZonePEQGraph"
                driver: form.backend
                bandList: [
                    PEQQmlBand { bandColour: Theme.peqGraphActive.hpfBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.lfBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.lmBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.hmBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.hfBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.lmBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.hmBandColour },
                    PEQQmlBand { bandColour: Theme.peqGraphActive.lpfBandColour }
                ]
            }
            PEQForm {
                objectName: "ZonePEQBand"
                Layout.alignment: Qt.AlignTop
                bandDrivers: form.backend ? form.backend.bands[form.selectedBand] : null
            }
        }
    }
}
