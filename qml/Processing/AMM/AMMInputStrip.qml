import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// One input of an automatic mic mixer: its name, On, Chair and Solo, its priority level, and the
// gain the AMM applies, shown while the input is on and the AMM active.
Frame {
    id: strip
    objectName: "AMMInputStrip"
    padding: Theme.marginSmall
    implicitWidth: Theme.stripWidth

    // A cAMMInputBackend.
    property QtObject backend: null
    readonly property QtObject channel: backend ? backend.inputChannelBackend : null

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingTiny

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Theme.stripLabelHeight
            color: strip.channel ? strip.channel.colour : Theme.dimTextColour
            Label {
                objectName: "ammInputName"
                anchors.centerIn: parent
                width: parent.width - Theme.marginSmall
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textColour
                text: strip.channel ? strip.channel.numberedName : ""
            }
        }
        Repeater {
            model: [{ name: "On", driver: strip.backend ? strip.backend.onDriver : null },
                    { name: "Chair", driver: strip.backend ? strip.backend.chairDriver : null },
                    { name: "Solo", driver: strip.backend ? strip.backend.soloDriver : null }]
            Button {
                objectName: "amm" + modelData.name
                Layout.fillWidth: true
                text: modelData.name
                checkable: true
                checked: modelData.driver ? modelData.driver.value : false
                onToggled: if (modelData.driver) modelData.driver.value = checked
            }
        }
        Label { font.pixelSize: Theme.fontSizeTiny; text: "Priority" }
        DynamicsValue {
            objectName: "ammPriority"
            Layout.fillWidth: true
            driver: strip.backend ? strip.backend.priorityLevelDriver : null
        }
        Rectangle {
            objectName: "ammGainBar"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: Theme.stripGraphHeight
            color: Theme.meterBackgroundColour
            Rectangle {
                objectName: "ammGainLevel"
                anchors.bottom: parent.bottom
                width: parent.width
                visible: strip.backend ? !strip.backend.bypassed : false
                height: parent.height * (strip.backend ? strip.backend.outputGainZeroToOne : 0)
                color: Theme.meterLevelColour
            }
        }
    }
}
