import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0
import Orvel 1.0

// "Embedded Recall" of a preset: the preset's embedded recalls, and a new one (target unit,
// preset and delay) added after a loop check. Every text, range and check comes from the backend.
OrvelDialog {
    id: popup
    objectName: "embeddedRecallPopup"

    // The scene manager's embeddedRecallBackend.
    property QtObject backend: null
    property int hostScene: -1
    property string hostName: ""
    property bool hostLocked: false
    // The unit name the running loop check was for.
    property string checkedUnit: ""
    // The row the user chose; -1 after every refresh of the list, since the rows it numbered
    // may have moved and Remove must never act on a row the user did not choose.
    property int chosenRow: -1

    readonly property bool customChosen: backend !== null && backend.currentIndex === 1
    readonly property string chosenUnitName: backend !== null && backend.currentIndex >= 0
                                             && backend.currentIndex < backend.unitNames.length
                                             ? backend.unitNames[backend.currentIndex] : ""
    readonly property bool customValid: backend !== null && backend.isAddressValid(addressField.text.trim())

    function openFor(number, name, locked) {
        hostScene = number
        hostName = name
        hostLocked = locked
        chosenRow = -1
        backend.initialise()
        backend.setHostScene(number)
        open()
    }
    function showMessage(text) {
        messageText.text = text
        messageDialog.open()
    }
    function add() {
        if (customChosen)
            backend.customIpAddress = addressField.text
        if (backend.unitNameConflict(chosenUnitName))
            showMessage("Unit name conflict - Please alter Unit name")
        else if (customChosen && backend.customAddressIsThisUnit())
            showMessage("Custom Address is this unit - Please use 'This VDX' option instead")
        else {
            checkedUnit = chosenUnitName
            backend.checkForLoops(hostScene, chosenUnitName)
        }
    }

    Connections {
        target: recallList.model
        function onModelReset() { popup.chosenRow = -1 }
        function onRowsInserted() { popup.chosenRow = -1 }
        function onRowsRemoved() { popup.chosenRow = -1 }
        function onRowsMoved() { popup.chosenRow = -1 }
        function onLayoutChanged() { popup.chosenRow = -1 }
    }

    Connections {
        target: popup.backend
        function onLoopSearchFinished(status) {
            if (status === EmbeddedRecall.LS_NO_LOOP)
                popup.backend.storeEmbeddedRecall(popup.hostScene, popup.checkedUnit)
            else
                popup.showMessage(popup.backend.loopStatusText(status))
        }
    }

    title: "Embedded Recalls for " + (hostName.length > 0 ? hostName : "Preset " + (hostScene + 1))
    modal: true
    anchors.centerIn: parent
    width: Math.min(Theme.presetStringsDialogWidth + Theme.fieldWidth, Theme.windowMinimumWidth)
    height: Math.min(Theme.presetStringsDialogWidth, Theme.windowMinimumHeight)
    padding: Theme.marginLarge
    // Dark like the page behind it, so that the theme's text colours read.
    background: Rectangle {
        color: Theme.panelBackgroundColour
        border.color: Theme.panelBorderColour
        radius: Theme.radiusNormal
    }
    header: Label {
        objectName: "embeddedRecallTitle"
        text: popup.title
        padding: Theme.marginLarge
        color: Theme.textColour
        font.pixelSize: Theme.fontSizeMedium
        font.bold: true
        elide: Text.ElideRight
    }

    RowLayout {
        anchors.fill: parent
        spacing: Theme.spacingLarge

        ColumnLayout {
            Layout.preferredWidth: Theme.wideFieldWidth
            Layout.fillHeight: true
            spacing: Theme.spacingNormal

            Label {
                text: "Unit name"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            ComboBox {
                id: unitCombo
                objectName: "embeddedRecallUnitCombo"
                Layout.fillWidth: true
                model: popup.backend ? popup.backend.unitNames : []
                currentIndex: popup.backend ? popup.backend.currentIndex : 0
                onActivated: popup.backend.newUnitSelected(index)
            }
            TextField {
                id: addressField
                objectName: "embeddedRecallAddressField"
                Layout.fillWidth: true
                visible: popup.customChosen
                text: popup.backend ? popup.backend.customIpAddress : ""
                font.pixelSize: Theme.fontSizeNormal
            }
            Button {
                objectName: "applyIpAddressButton"
                Layout.fillWidth: true
                visible: popup.customChosen
                text: "Apply IP Address"
                enabled: popup.customValid
                onClicked: {
                    popup.backend.customIpAddress = addressField.text
                    popup.backend.newUnitSelected(1)
                }
            }
            Label {
                text: "Preset"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            DynamicsValue {
                objectName: "embeddedRecallPresetValue"
                Layout.fillWidth: true
                driver: popup.backend ? popup.backend.sceneNumberDriver : null
                kind: "count"
                editable: true
            }
            Label {
                objectName: "embeddedRecallPresetName"
                Layout.fillWidth: true
                text: popup.backend ? popup.backend.selectedSceneName : ""
                elide: Text.ElideRight
                color: Theme.dimTextColour
                font.pixelSize: Theme.fontSizeNormal
            }
            Label {
                text: "Delay"
                color: Theme.textColour
                font.pixelSize: Theme.fontSizeNormal
            }
            DynamicsValue {
                objectName: "embeddedRecallDelayValue"
                Layout.fillWidth: true
                driver: popup.backend ? popup.backend.delayControlDriver : null
                kind: "time"
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacingNormal

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.backgroundColour
                border.color: Theme.listBorderColour

                ListView {
                    id: recallList
                    objectName: "embeddedRecallList"
                    anchors.fill: parent
                    anchors.margins: Theme.spacingSmall
                    clip: true
                    model: popup.backend ? popup.backend.embeddedRecalls : null
                    currentIndex: -1
                    delegate: Rectangle {
                        objectName: "embeddedRecallRow"
                        width: ListView.view.width
                        height: Theme.presetRowHeight
                        color: index === popup.chosenRow ? Theme.panelHighlightColour : "transparent"
                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.spacingSmall
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            color: Theme.textColour
                            font.pixelSize: Theme.fontSizeNormal
                            text: qtObject.unitName + " - " + qtObject.sceneName + " - " + qtObject.delayText
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: popup.chosenRow = index
                        }
                    }
                }
            }
            RowLayout {
                spacing: Theme.spacingNormal
                Button {
                    objectName: "addEmbeddedRecallButton"
                    text: "Add"
                    enabled: popup.backend !== null && popup.hostScene >= 0 && !popup.hostLocked
                             && !popup.backend.loopSearchRunning && (!popup.customChosen || popup.customValid)
                    onClicked: popup.add()
                }
                Button {
                    objectName: "removeEmbeddedRecallButton"
                    text: "Remove"
                    enabled: popup.chosenRow >= 0 && popup.chosenRow < recallList.count && !popup.hostLocked
                    onClicked: {
                        const row = popup.chosenRow
                        popup.chosenRow = -1
                        popup.backend.deleteEmbeddedRecall(popup.hostScene, row)
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "closeEmbeddedRecallButton"
                    text: "Close"
                    onClicked: popup.close()
                }
            }
        }
    }

    OrvelDialog {
        id: messageDialog
        objectName: "embeddedRecallMessage"
        modal: true
        anchors.centerIn: parent
        width: Theme.messageDialogWidth
        standardButtons: Dialog.Ok
        Text {
            id: messageText
            width: parent.width
            wrapMode: Text.WordWrap
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeNormal
        }
    }
}
