import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// A zone's source selector: the fade-in and fade-out times, the numbered list of up to 20 sources
// with their colours (the current source marked), "Add Sources" and "Add Presets" through the
// selection popups, the current source, and the selected source's settings: name (several pasted
// at once), colour, channel through its popup, on level (inputs and control groups only), Move Up,
// Move Down and Remove. Every value and text comes from the backend.
Pane {
    id: page
    objectName: "SourceSelector"

    // A cSourceSelectorBackend.
    property QtObject backend: null
    // A selection popup to show (a cGridSelectionTabsBackend).
    signal gridPopupRequested(QtObject model)

    readonly property QtObject sources: backend ? backend.sourcesList : null
    readonly property int count: sources ? sources.count : 0
    readonly property bool full: count >= 20
    // The slot whose settings are shown; -1 for none.
    property int selectedSlot: -1
    readonly property QtObject selected: sources && selectedSlot >= 0 && selectedSlot < count
                                         ? sources.get(selectedSlot) : null
    onCountChanged: if (selectedSlot >= count) selectedSlot = count - 1

    ColumnLayout {
        spacing: Theme.spacingSmall

        RowLayout {
            spacing: Theme.spacingSmall
            Label { text: "Fade In Time" }
            SpinBox {
                objectName: "onFadeTime"
                readonly property QtObject driver: page.backend ? page.backend.onFadeTimeDriver : null
                editable: false
                from: driver ? driver.min : 0
                to: driver ? driver.max : 0
                value: driver ? driver.networkValue : 0
                textFromValue: function(value) { return page.backend ? page.backend.fadeTimeText(value) : "" }
                onValueModified: if (driver) driver.networkValue = value
            }
            Label { text: "Fade Out Time" }
            SpinBox {
                objectName: "offFadeTime"
                readonly property QtObject driver: page.backend ? page.backend.offFadeTimeDriver : null
                editable: false
                from: driver ? driver.min : 0
                to: driver ? driver.max : 0
                value: driver ? driver.networkValue : 0
                textFromValue: function(value) { return page.backend ? page.backend.fadeTimeText(value) : "" }
                onValueModified: if (driver) driver.networkValue = value
            }
        }

        RowLayout {
            spacing: Theme.spacingSmall
            Button {
                objectName: "addSourcesButton"
                text: "Add Sources"
                enabled: page.backend !== null && !page.full
                onClicked: page.gridPopupRequested(page.backend.createAddSourcesGridSelection())
            }
            Button {
                objectName: "addPresetsButton"
                text: "Add Presets"
                enabled: page.backend !== null && !page.full
                onClicked: page.gridPopupRequested(page.backend.createAddPresetsGridSelection())
            }
            Button {
                objectName: "resetAllButton"
                text: "Reset All"
                enabled: page.backend !== null
                onClicked: page.backend.resetAll()
            }
            Label { text: "Current Active Source" }
            // A spin box over the sources' names: Qt's combo box keeps images of the software
            // renderer past the end of the program.
            SpinBox {
                objectName: "currentSourceBox"
                Layout.preferredWidth: Theme.wideFieldWidth
                readonly property var names: page.backend ? page.backend.fullSourcesNames : []
                enabled: page.count > 0
                editable: false
                from: 0
                to: Math.max(0, page.count - 1)
                value: page.backend ? page.backend.currentSource : 0
                textFromValue: function(value) { return value < page.count && value < names.length ? names[value] : "" }
                onValueModified: page.backend.setCurrentSource(value)
            }
        }

        RowLayout {
            spacing: Theme.spacingSmall
            Layout.alignment: Qt.AlignTop

            // The sources in slot order.
            Rectangle {
                Layout.preferredWidth: Theme.fieldWidth * 2
                Layout.preferredHeight: Theme.peqGraphHeight
                color: Theme.panelColour
                border.color: Theme.panelBorderColour
                ListView {
                    id: list
                    objectName: "sourcesList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.sources
                    ScrollBar.vertical: ScrollBar { }
                    delegate: Rectangle {
                        objectName: "sourceRow" + index
                        readonly property QtObject source: model.qtObject
                        readonly property bool current: page.backend !== null && page.backend.currentSource === index
                        width: ListView.view.width
                        height: Theme.rowHeight
                        color: index === page.selectedSlot ? Theme.panelHighlightColour : "transparent"
                        border.color: current ? Theme.mainThemeColour : Theme.panelBorderColour
                        border.width: current ? 2 : 1
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.spacingSmall
                            anchors.rightMargin: Theme.spacingSmall
                            spacing: Theme.spacingSmall
                            Rectangle {
                                objectName: "sourceColour"
                                Layout.preferredWidth: Theme.stripLedWidth * 2
                                Layout.preferredHeight: Theme.stripLedWidth * 2
                                color: source ? source.colour : "transparent"
                            }
                            Label {
                                objectName: "sourceName"
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                font.bold: current
                                color: Theme.textColour
                                text: (index + 1) + ": " + (source ? source.name : "")
                            }
                            Label {
                                Layout.preferredWidth: Theme.fieldWidth / 2
                                elide: Text.ElideRight
                                color: Theme.dimTextColour
                                text: source ? source.channelName : ""
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.selectedSlot = index
                        }
                    }
                }
            }

            // The selected source's settings.
            GridLayout {
                objectName: "sourceSettings"
                Layout.alignment: Qt.AlignTop
                columns: 2
                enabled: page.selected !== null

                Label { text: "Name" }
                TextField {
                    objectName: "sourceNameField"
                    Layout.preferredWidth: Theme.fieldWidth * 2
                    maximumLength: page.backend ? page.backend.maxNameLength : 0
                    text: page.selected ? page.selected.name : ""
                    onEditingFinished: if (page.selected && text !== page.selected.name) page.selected.name = text
                }
                Label { text: "Paste Names" }
                TextArea {
                    id: pasteField
                    objectName: "pasteNamesField"
                    Layout.preferredWidth: Theme.fieldWidth * 2
                    placeholderText: "One name a line"
                }
                Item { width: 1; height: 1 }
                Button {
                    objectName: "pasteNamesButton"
                    text: "Paste Names"
                    onClicked: {
                        if (page.selected) {
                            page.selected.pasteMultiple(pasteField.text)
                            pasteField.text = ""
                        }
                    }
                }
                Label { text: "Colour" }
                SpinBox {
                    objectName: "sourceColourBox"
                    from: 0
                    to: 7
                    value: page.selected ? page.selected.colourIndex : 0
                    onValueModified: if (page.selected) page.selected.colourIndex = value
                }
                Label { text: "Channel" }
                Button {
                    objectName: "sourceChannelButton"
                    Layout.preferredWidth: Theme.fieldWidth * 2
                    text: page.selected ? page.selected.channelName : ""
                    enabled: page.selected !== null && !page.selected.channelOff
                    onClicked: page.gridPopupRequested(page.selected.createSourceSelectGrid())
                }
                Label {
                    text: "On Level"
                    visible: onLevelBox.visible
                }
                DynamicsValue {
                    id: onLevelBox
                    objectName: "sourceOnLevel"
                    visible: page.selected !== null && !page.selected.channelOff
                             && (page.selected.isInputChannel || page.selected.isGroupChannel)
                    driver: page.selected ? page.selected.onLevelDriver : null
                }
                Item { width: 1; height: 1 }
                RowLayout {
                    spacing: Theme.spacingSmall
                    Button {
                        objectName: "moveUpButton"
                        text: "Move Up"
                        enabled: page.selectedSlot >= 1
                        // The backend may rebuild its list meanwhile: the slot is taken first.
                        onClicked: {
                            var slot = page.selectedSlot
                            page.backend.moveSourceUp(slot)
                            page.selectedSlot = slot - 1
                        }
                    }
                    Button {
                        objectName: "moveDownButton"
                        text: "Move Down"
                        enabled: page.selectedSlot >= 0 && page.selectedSlot + 1 < page.count
                        onClicked: {
                            var slot = page.selectedSlot
                            page.backend.moveSourceDown(slot)
                            page.selectedSlot = slot + 1
                        }
                    }
                    Button {
                        objectName: "removeButton"
                        text: "Remove"
                        onClicked: {
                            var slot = page.selectedSlot
                            page.backend.removeSource(slot)
                            page.selectedSlot = Math.min(slot, page.count - 1)
                        }
                    }
                }
            }
        }
    }
}
