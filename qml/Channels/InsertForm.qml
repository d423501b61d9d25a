import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// A zone's insert: where its send goes (a stereo pair's left zone also shows the right zone's
// send), where its return comes from, each opening its popup; the operating level and the in
// switch; and unassigning send and return after asking.
Pane {
    id: form
    objectName: "InsertForm"

    // A cZoneChannelBackend.
    property QtObject backend: null
    // A popup model for the page to show.
    signal gridPopupRequested(QtObject model)

    readonly property QtObject rhs: backend && backend.isStereoLHS ? backend.stereoRHSBackend : null
    readonly property bool anyAssigned: backend !== null
                                        && (backend.insertASendAssigned || backend.insertAReturnAssigned
                                            || (rhs !== null && rhs.insertASendAssigned))

    GridLayout {
        anchors.fill: parent
        columns: 2
        columnSpacing: Theme.panelGap
        enabled: form.backend !== null

        Label {
            objectName: "sendTitle"
            text: form.rhs ? "Send Left:" : "Send:"
        }
        Button {
            objectName: "sendButton"
            Layout.fillWidth: true
            text: form.backend ? form.backend.insertASendLabel : ""
            onClicked: form.gridPopupRequested(form.backend.createInsertSendGridSelection(0))
        }
        Label {
            visible: form.rhs !== null
            text: "Send Right:"
        }
        Button {
            objectName: "sendRightButton"
            Layout.fillWidth: true
            visible: form.rhs !== null
            text: form.rhs ? form.rhs.insertASendLabel : ""
            onClicked: form.gridPopupRequested(form.rhs.createInsertSendGridSelection(0))
        }
        Label { text: "Return:" }
        Button {
            objectName: "returnButton"
            Layout.fillWidth: true
            text: form.backend ? form.backend.insertAReturnLabel : ""
            onClicked: form.gridPopupRequested(form.backend.createInsertReturnGridSelection(0))
        }
        Label { text: "Level" }
        ComboBox {
            objectName: "levelBox"
            Layout.fillWidth: true
            model: form.backend ? form.backend.insertLevelNames : []
            currentIndex: form.backend ? form.backend.insertAOperatingLevelDriver.value : -1
            onActivated: form.backend.insertAOperatingLevelDriver.value = index
        }
        Label { text: "IN" }
        Switch {
            objectName: "insertIn"
            checked: form.backend ? !form.backend.insertABypassDriver.value : false
            onToggled: form.backend.insertABypassDriver.value = !checked
        }
        Button {
            objectName: "unassignButton"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: "Unassign"
            enabled: form.anyAssigned
            onClicked: unassignConfirm.open()
        }
    }

    OrvelDialog {
        id: unassignConfirm
        objectName: "unassignConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Unassign Send/Return?"
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: form.backend.unassignInsert(0)
    }
}
