import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The shared tab bar: one tab per model entry ({ text, enabled } and, for a tab that is not
// always offered, visible), each tab's face drawn by the graphics factory, the current one lit.
TabBar {
    id: bar

    property var model: []
    property int fontPixelSize: Theme.fontSizeTab

    background: Item { }
    // The lit tab face marks the current tab: no moving underline.
    contentItem: ListView {
        model: bar.contentModel
        currentIndex: bar.currentIndex
        spacing: bar.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        snapMode: ListView.SnapToItem
        highlightMoveDuration: 0
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: Theme.tabHighlightMargin
        preferredHighlightEnd: width - Theme.tabHighlightMargin
    }

    Repeater {
        model: bar.model
        TabButton {
            id: tab
            objectName: "tab_" + modelData.text
            text: modelData.text
            enabled: modelData.enabled
            // A tab not offered keeps its index (the pages stay in step) but takes no room; offered
            // again, its width goes back to the bar's share (undefined resets it).
            readonly property bool offered: modelData.visible === undefined || modelData.visible
            visible: offered
            onOfferedChanged: width = offered ? undefined : 0
            Component.onCompleted: if (!offered) width = 0
            font.pixelSize: bar.fontPixelSize
            font.capitalization: Theme.captionCapitalization
            implicitHeight: Theme.buttonHeight
            contentItem: Text {
                text: tab.text
                font: tab.font
                color: tab.enabled ? Theme.textColour : Theme.disabledTabTextColour
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Image {
                sourceSize: Qt.size(Math.max(1, tab.width), Math.max(1, tab.height))
                source: "image://graphicsfactory/TAB_" + (tab.checked ? "ACTIVE" : "INACTIVE") + "_TOP_EDGE"
            }
        }
    }
}
