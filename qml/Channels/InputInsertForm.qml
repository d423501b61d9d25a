import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// An input's inserts A and B: where each send goes (a stereo pair's left input also shows the
// right input's send), where each return comes from, each opening its popup; the operating
// level and the in switch; the echo canceller on the insert (near end on A, far end on B) or
// the offer of one; and unassigning an insert after asking.
Pane {
    id: form
    objectName: "InputInsertForm"

    // A cInputChannelBackend.
    property QtObject backend: null
    // Whether the unit has echo cancellers with an end free to offer.
    property bool aecAvailable: false
    // A popup model for the page to show.
    signal gridPopupRequested(QtObject model)
    // The echo canceller's page of the insert, or the offer of one.
    signal aecRequested(bool farEnd)
    signal aecAssignRequested(bool farEnd)

    readonly property QtObject rhs: backend && backend.isStereoLHS ? backend.stereoRHSBackend : null

    function askUnassign(insertIndex) {
        unassignConfirm.ask(insertIndex)
    }

    // One insert's column: which is 0 for A, 1 for B.
    component InsertColumn: GridLayout {
        id: insert
        property int which: 0
        // The form: its backend, its offer of echo cancellers, its signals.
        property Item host: null
        readonly property QtObject backend: host ? host.backend : null
        readonly property QtObject rhs: host ? host.rhs : null
        readonly property bool aecAvailable: host ? host.aecAvailable : false
        objectName: "insert" + (which === 0 ? "A" : "B")
        readonly property bool farEnd: which === 1
        readonly property QtObject aec: insert.backend ? (farEnd ? insert.backend.aecChannelInsertB
                                                               : insert.backend.aecChannelInsertA) : null
        readonly property QtObject level: insert.backend ? (farEnd ? insert.backend.insertBOperatingLevelDriver
                                                                 : insert.backend.insertAOperatingLevelDriver) : null
        readonly property QtObject bypass: insert.backend ? (farEnd ? insert.backend.insertBBypassDriver
                                                                  : insert.backend.insertABypassDriver) : null
        readonly property bool anyAssigned: insert.backend !== null
                                            && (farEnd ? insert.backend.insertBSendAssigned || insert.backend.insertBReturnAssigned
                                                       : insert.backend.insertASendAssigned || insert.backend.insertAReturnAssigned)
        Layout.alignment: Qt.AlignTop
        columns: 2
        columnSpacing: Theme.panelGap
        enabled: insert.backend !== null

        Label {
            Layout.columnSpan: 2
            font.pixelSize: Theme.fontSizeTitle
            text: "Insert " + (insert.farEnd ? "B" : "A")
        }
        Label { text: insert.rhs ? "Send Left:" : "Send:" }
        Button {
            objectName: insert.objectName + "Send"
            Layout.fillWidth: true
            text: insert.backend ? (insert.farEnd ? insert.backend.insertBSendLabel : insert.backend.insertASendLabel) : ""
            onClicked: host.gridPopupRequested(insert.backend.createInsertSendGridSelection(insert.which))
        }
        Label {
            visible: insert.rhs !== null
            text: "Send Right:"
        }
        Button {
            objectName: insert.objectName + "SendRight"
            Layout.fillWidth: true
            visible: insert.rhs !== null
            text: insert.rhs ? (insert.farEnd ? insert.rhs.insertBSendLabel : insert.rhs.insertASendLabel) : ""
            onClicked: host.gridPopupRequested(insert.rhs.createInsertSendGridSelection(insert.which))
        }
        Label { text: "Return:" }
        Button {
            objectName: insert.objectName + "Return"
            Layout.fillWidth: true
            text: insert.backend ? (insert.farEnd ? insert.backend.insertBReturnLabel : insert.backend.insertAReturnLabel) : ""
            onClicked: host.gridPopupRequested(insert.backend.createInsertReturnGridSelection(insert.which))
        }
        Label { text: "Level" }
        ComboBox {
            objectName: insert.objectName + "Level"
            Layout.fillWidth: true
            model: insert.backend ? insert.backend.insertLevelNames : []
            currentIndex: insert.level ? insert.level.value : -1
            onActivated: if (insert.level) insert.level.value = index
        }
        Label { text: "IN" }
        Switch {
            objectName: insert.objectName + "In"
            checked: insert.bypass ? !insert.bypass.value : false
            onToggled: if (insert.bypass) insert.bypass.value = !checked
        }
        // The echo canceller on the insert; an insert without one offers one (not on a
        // stereo pair) while the unit has an end free.
        // With its meter: what returns to insert A from the near end's canceller, what insert B
        // sends to the far end's.
        RowLayout {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            visible: insert.aec !== null || (insert.aecAvailable && insert.backend !== null && !insert.backend.isStereoLHS)
            Button {
                objectName: insert.farEnd ? "aecInsertB" : "aecInsertA"
                Layout.fillWidth: true
                text: insert.aec ? "AEC " + (insert.aec.channelNumber + 1) + (insert.farEnd ? " Far End" : " Near End")
                                   + (insert.farEnd && insert.aec.multiMicRoot
                                      ? " Multi-Mic " + (insert.aec.multiMicRoot.channelNumber + 1) : "")
                                 : (insert.farEnd ? "Assign AEC (Far End)" : "Assign AEC (Near End)")
                onClicked: insert.aec ? host.aecRequested(insert.farEnd) : host.aecAssignRequested(insert.farEnd)
            }
            DynamicsMeter {
                objectName: insert.farEnd ? "aecSendMeter" : "aecReturnMeter"
                visible: insert.aec !== null
                Layout.preferredWidth: Theme.stripLedWidth
                Layout.preferredHeight: Theme.stripButtonHeight
                meter: insert.aec ? (insert.farEnd ? insert.aec.meterSendDriver : insert.aec.meterReturnDriver) : null
            }
        }
        Button {
            objectName: insert.objectName + "Unassign"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: "Unassign"
            enabled: insert.anyAssigned
            onClicked: host.askUnassign(insert.which)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: Theme.panelGap
        InsertColumn { which: 0; host: form }
        InsertColumn { which: 1; host: form }
    }

    OrvelDialog {
        id: unassignConfirm
        objectName: "inputUnassignConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Unassign Insert " + (which === 1 ? "B" : "A") + " Send/Return?"
        standardButtons: Dialog.Ok | Dialog.Cancel
        property int which: 0
        function ask(insertIndex) {
            which = insertIndex
            open()
        }
        onAccepted: form.backend.unassignInsert(which)
    }
}
