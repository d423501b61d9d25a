import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The input channels' direct outputs on the connected unit: the point every direct output is
// taken from, and whether they follow the channel fader, the channel mute, or all of fader, mute
// and control groups (the fader and mute choices hide while that is on).
ColumnLayout {
    id: page
    objectName: "DirectOutputs"
    spacing: Theme.minorSpacing

    // The cDirectOutFormBackend of the connected unit.
    property QtObject backend: null

    readonly property QtObject followAll: backend ? backend.followAllSwitch : null
    readonly property QtObject followFader: backend ? backend.followChFader : null
    readonly property QtObject followMute: backend ? backend.followChMute : null

    RowLayout {
        spacing: Theme.minorSpacing
        Label { text: "Tap point" }
        ComboBox {
            objectName: "directOutSource"
            Layout.preferredWidth: Theme.stripWidth * 2
            enabled: page.backend !== null
            model: page.backend ? page.backend.sourcePoints : []
            currentIndex: page.backend ? page.backend.sourceIndex : -1
            onActivated: if (page.backend) page.backend.sourceIndex = index
        }
    }
    CheckBox {
        objectName: "directOutFollowAll"
        text: "Follow fader, mute and control groups"
        enabled: page.followAll !== null
        checked: page.followAll ? page.followAll.value : false
        onToggled: if (page.followAll) page.followAll.value = checked
    }
    CheckBox {
        objectName: "directOutFollowFader"
        text: "Follow fader"
        visible: !(page.followAll && page.followAll.value)
        enabled: page.followFader !== null
        checked: page.followFader ? page.followFader.value : false
        onToggled: if (page.followFader) page.followFader.value = checked
    }
    CheckBox {
        objectName: "directOutFollowMute"
        text: "Follow mute"
        visible: !(page.followAll && page.followAll.value)
        enabled: page.followMute !== null
        checked: page.followMute ? page.followMute.value : false
        onToggled: if (page.followMute) page.followMute.value = checked
    }
}
