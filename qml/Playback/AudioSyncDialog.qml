import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The "Audio Sync Settings" dialog of the unit configuration page: the unit's audio clock source
// as three exclusive choices (Tether only on a unit with the Tether link) and whether the audio
// clock is locked.
OrvelDialog {
    id: dialog
    objectName: "AudioSyncDialog"
    title: "Audio Sync Settings"
    modal: true
    width: Theme.audioSyncDialogWidth
    height: Theme.audioSyncDialogHeight

    // The system manager (systemManager).
    property QtObject manager: null
    // The lock's tick or cross, as the page's button shows it.
    property string lockIcon: ""
    readonly property QtObject sourceDriver: manager ? manager.clockSourceSelectorDriver : null
    readonly property int source: sourceDriver ? sourceDriver.value : -1

    function choose(value) {
        if (sourceDriver)
            sourceDriver.value = value
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMedium

        Label {
            text: "Audio Clock Source: "
            color: Theme.textColour
        }
        RadioButton {
            objectName: "clockUnitInternal"
            text: "Unit Internal"
            autoExclusive: false
            checked: dialog.source === 0
            onClicked: dialog.choose(0)
        }
        RadioButton {
            objectName: "clockIOPort"
            text: "I/O Port"
            autoExclusive: false
            checked: dialog.source === 1
            onClicked: dialog.choose(1)
        }
        RadioButton {
            objectName: "clockTether"
            text: "Tether"
            autoExclusive: false
            visible: dialog.manager !== null && dialog.manager.connectedUnitSupportsTether
            checked: dialog.source === 2
            onClicked: dialog.choose(2)
        }
        RowLayout {
            spacing: Theme.spacingMedium
            Label {
                text: "Audio Sync Lock"
                color: Theme.textColour
            }
            Image {
                objectName: "audioSyncLockIcon"
                Layout.preferredWidth: Theme.audioSyncIconSize
                Layout.preferredHeight: Theme.audioSyncIconSize
                sourceSize: Qt.size(Theme.audioSyncIconSize, Theme.audioSyncIconSize)
                source: dialog.lockIcon
            }
        }
        Item { Layout.fillHeight: true }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "audioSyncCloseButton"
            text: "Close"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
