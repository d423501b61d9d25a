import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The editor's meter ballistics: attack, release and peak hold, the peak-hold reset and the
// reset to defaults.
Item {
    id: page
    objectName: "MeteringConfig"
    implicitWidth: Theme.signalGeneratorDialogWidth
    implicitHeight: Theme.signalGeneratorDialogHeight

    property QtObject manager: null
    readonly property QtObject backend: manager ? manager.meteringBallisticsBackend : null

    GridLayout {
        anchors.fill: parent
        anchors.margins: Theme.marginLarge
        columns: 2
        columnSpacing: Theme.spacingMedium

        Label { text: "Attack"; color: Theme.textColour }
        Label {
            objectName: "ballisticsAttack"
            text: page.backend ? page.backend.attackDriver.text : ""
            color: Theme.textColour
        }
        Label { text: "Release"; color: Theme.textColour }
        Label {
            objectName: "ballisticsRelease"
            text: page.backend ? page.backend.decayDriver.text : ""
            color: Theme.textColour
        }
        Label { text: "Peak Hold"; color: Theme.textColour }
        Label {
            objectName: "ballisticsPeakHold"
            text: page.backend ? page.backend.peakHoldDriver.text : ""
            color: Theme.textColour
        }
        Button {
            objectName: "ballisticsClearPeakHold"
            text: "Clear Peak Hold"
            onClicked: if (page.backend) page.backend.peakHoldReset()
        }
        Button {
            objectName: "ballisticsResetButton"
            text: "Reset to defaults"
            onClicked: if (page.backend) page.backend.reset()
        }
    }
}
