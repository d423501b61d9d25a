import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The editor's meter ballistics: attack, release and peak hold, the peak-hold reset and the
// reset to defaults, with the meter of a chosen input or zone beside them as an example.
Item {
    id: page
    objectName: "MeteringConfig"
    implicitWidth: Theme.signalGeneratorDialogWidth
    implicitHeight: Theme.signalGeneratorDialogHeight

    property QtObject manager: null
    readonly property QtObject backend: manager ? manager.meteringBallisticsBackend : null
    readonly property QtObject example: backend ? backend.exampleChannelBackend : null

    // One setting in the unit the backend gives it (milliseconds, or the hold's steps shown in
    // seconds with "Inf" at the top); typed text is read by the backend.
    component BallisticsBox: ValueBox {
        id: ballisticsBox
        property QtObject setting: null
        Layout.preferredWidth: Theme.wideFieldWidth
        enabled: setting !== null && setting.driver.answered
        from: setting ? setting.from : 0
        to: setting ? setting.to : 0
        stepSize: setting ? setting.stepSize : 1
        value: setting ? setting.value : 0
        textFromValue: function(value) { return setting ? setting.textOf(value) : "" }
        read: function(text) { return ballisticsBox.setting ? ballisticsBox.setting.valueOf(text) : ballisticsBox.value }
        onValueModified: if (setting) setting.value = value
    }

    // The example meter at the page's right edge.
    ColumnLayout {
        id: exampleColumn
        objectName: "ballisticsExample"
        anchors { top: parent.top; bottom: parent.bottom; right: parent.right; margins: Theme.marginLarge }
        spacing: Theme.spacingSmall
        Button {
            objectName: "ballisticsMeterSource"
            Layout.preferredWidth: Theme.buttonWidth
            text: page.example ? page.example.numberedName : ""
            onClicked: if (page.backend) sourcePopup.show(page.backend.createMeterSourceSelection())
        }
        DynamicsMeter {
            objectName: "ballisticsExampleMeter"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            Layout.preferredWidth: Theme.stripMeterWidth
            meter: page.example ? page.example.meterDriver : null
        }
    }

    GridSelectionTabs {
        id: sourcePopup
        objectName: "ballisticsSourcePopup"
        x: Math.round((page.width - width) / 2)
        y: Math.round((page.height - height) / 2)
    }

    GridLayout {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: exampleColumn.left }
        anchors.margins: Theme.marginLarge
        columns: 2
        columnSpacing: Theme.spacingMedium

        Label { text: "Attack"; color: Theme.textColour }
        BallisticsBox { objectName: "ballisticsAttack"; setting: page.backend ? page.backend.attack : null }
        Label { text: "Release"; color: Theme.textColour }
        BallisticsBox { objectName: "ballisticsRelease"; setting: page.backend ? page.backend.release : null }
        Label { text: "Peak Hold"; color: Theme.textColour }
        BallisticsBox { objectName: "ballisticsPeakHold"; setting: page.backend ? page.backend.peakHold : null }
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
