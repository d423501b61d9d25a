import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The grid-selection popup: a title, an optional top-level choice beside it, one page per tab
// (no tab bar for a single page), and in the multiple-selection modes OK and Cancel. It sizes
// itself from its model and leaves every decision to the model's C++ calls: what a selection
// reports, whether it needs validating or confirming, and the call on the result object. It drops
// its model when it closes, so that the QML engine, which owns the model, can delete it.
Popup {
    id: popup
    objectName: "GridSelectionTabs"
    modal: true
    focus: true
    padding: Theme.spacingMedium
    closePolicy: Popup.CloseOnEscape

    // The popup's model (cGridSelectionTabsBackend), as a builder's invokable returned it.
    property QtObject model: null
    // The top-level choice's toggle in the multiple-selection modes.
    property bool topLevelOn: false
    property string hoveredInfo: ""

    readonly property bool single: model ? model.isSingleSelectionMode : true
    readonly property int pageCount: model ? model.grids.count : 0

    contentWidth: model ? model.width : 0
    contentHeight: model ? model.height + Theme.rowHeight : 0

    function show(tabsModel) {
        model = tabsModel
        open()
    }
    onModelChanged: {
        topLevelOn = model ? model.topLevelChoiceActive : false
        hoveredInfo = ""
        tabBar.currentIndex = model ? Math.max(0, Math.min(model.initialTab, pageCount - 1)) : 0
    }
    onClosed: model = null

    // Single selection: a click on an item or on the top-level button.
    function choose(param1, param2) {
        var text = model.confirmationForItem(param1, param2)
        if (text.length > 0)
            message.ask(text, function() { finishChoice(param1, param2) })
        else
            finishChoice(param1, param2)
    }
    function finishChoice(param1, param2) {
        if (!model)
            return
        model.chooseItem(param1, param2)
        close()
    }
    function itemClicked(entry) {
        if (!entry || !entry.selectable)
            return
        if (single)
            choose(entry.param1, entry.param2)
        else
            entry.selected = !entry.selected
    }
    // Multiple selection: OK.
    function accept() {
        var invalid = model.validationForSelection(topLevelOn)
        if (invalid.length > 0) {
            message.tell(invalid)
            return
        }
        var text = model.confirmationForSelection(topLevelOn)
        if (text.length > 0)
            message.ask(text, finishSelection)
        else
            finishSelection()
    }
    function finishSelection() {
        if (!model)
            return
        model.applySelection(topLevelOn)
        close()
    }

    Connections {
        target: popup.model
        function onUpdateGridItems() { popup.model.refreshItems() }
    }

    // Title row and tab bar 40 each, the page, the hover line 30 and the buttons 40: the model's
    // height counts all but the hover line, which the popup adds.
    contentItem: Item {
        Item {
            id: titleRow
            width: parent.width
            height: Theme.buttonHeight
            Label {
                objectName: "gridTitle"
                anchors.left: parent.left
                anchors.right: topLevelButton.visible ? topLevelButton.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: popup.model ? popup.model.title : ""
                font.pixelSize: Theme.fontSizeLarge
                font.bold: true
                elide: Text.ElideRight
            }
            Button {
                id: topLevelButton
                objectName: "topLevelChoice"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: popup.model ? popup.model.hasTopLevelChoice : false
                text: popup.model ? popup.model.topLevelChoice : ""
                checkable: !popup.single
                checked: popup.topLevelOn
                highlighted: popup.single ? (popup.model ? popup.model.topLevelChoiceActive : false)
                                          : popup.topLevelOn
                onClicked: {
                    if (popup.single)
                        popup.choose(popup.model.topLevelChoiceParam1, popup.model.topLevelChoiceParam2)
                    else
                        popup.topLevelOn = !popup.topLevelOn
                }
            }
        }

        TabBar {
            id: tabBar
            objectName: "gridTabs"
            y: titleRow.height
            visible: popup.pageCount > 1
            height: visible ? Theme.buttonHeight : 0
            Repeater {
                model: popup.pageCount > 1 ? popup.model.grids : 0
                TabButton {
                    objectName: "gridTab" + index
                    text: model.qtObject ? model.qtObject.title : ""
                    width: popup.model ? popup.model.tabWidth : Theme.buttonWidth
                }
            }
        }

        Item {
            objectName: "gridPages"
            y: titleRow.height + tabBar.height
            width: parent.width
            height: parent.height - y - hoverLine.height - buttons.height
            Repeater {
                model: popup.model ? popup.model.grids : 0
                GridSelection {
                    grid: model.qtObject
                    singleSelection: popup.single
                    visible: index === tabBar.currentIndex
                    width: implicitWidth
                    height: implicitHeight
                    onItemClicked: popup.itemClicked(item)
                    onHoveredInfo: popup.hoveredInfo = info
                }
            }
        }

        Label {
            id: hoverLine
            objectName: "hoveredInfo"
            anchors.bottom: buttons.top
            width: parent.width
            height: Theme.rowHeight
            text: popup.hoveredInfo
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.buttonHeight
            spacing: Theme.spacingNormal
            Button {
                objectName: "okButton"
                visible: !popup.single
                text: "OK"
                onClicked: popup.accept()
            }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: popup.close()
            }
        }
    }

    // A validation text with "Close", or a confirmation text with OK and Cancel.
    OrvelDialog {
        id: message
        objectName: "gridMessage"
        modal: true
        anchors.centerIn: parent
        property var action: null
        property bool confirming: false
        standardButtons: confirming ? (Dialog.Ok | Dialog.Cancel) : Dialog.Close

        function ask(text, onOk) {
            messageText.text = text
            action = onOk
            confirming = true
            open()
        }
        function tell(text) {
            messageText.text = text
            action = null
            confirming = false
            open()
        }
        onAccepted: {
            var run = action
            action = null
            if (run)
                run()
        }
        onRejected: action = null

        Label {
            id: messageText
            objectName: "gridMessageText"
            wrapMode: Text.Wrap
        }
    }
}
