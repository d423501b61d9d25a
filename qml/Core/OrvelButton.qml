import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// The shared push button: its face is drawn by the graphics factory, and it reports its hovered
// and pressed looks to the root document, so that at most one control in all windows looks
// hovered and at most one looks pressed.
Button {
    id: button

    // The root document (main.qml) that keeps the hovered and pressed control, found through the
    // windows' creation context; none in a page shown on its own.
    property var rootDocument: typeof mainDocument !== "undefined" ? mainDocument : null
    property bool showHovered: false
    property bool showPressed: false
    property string faceColour: "GREY"
    property int fontPixelSize: Theme.fontSizeButton

    function cancelHovered() { showHovered = false }
    function cancelPressed() { showPressed = false }

    implicitWidth: Math.max(Theme.buttonWidth, contentItem.implicitWidth + Theme.spacingWide)
    implicitHeight: Theme.buttonHeight
    hoverEnabled: true
    font.pixelSize: fontPixelSize
    // The texts read as written ("Run Offline VDX-L"), not in the style's capitals.
    font.capitalization: Theme.captionCapitalization

    onHoveredChanged: {
        showHovered = hovered
        if (!rootDocument)
            return
        if (hovered)
            rootDocument.orvelComponentSetHovered(button)
        else
            rootDocument.orvelComponentCancelHovered(button)
    }
    onPressedChanged: {
        showPressed = pressed
        if (!rootDocument)
            return
        if (pressed)
            rootDocument.orvelComponentSetPressed(button)
        else
            rootDocument.orvelComponentCancelPressed(button)
    }

    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? Theme.textColour : Theme.disabledTextColour
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Image {
        sourceSize: Qt.size(Math.max(1, button.width), Math.max(1, button.height))
        source: "image://graphicsfactory/BUTTON_BASIC_"
                + (button.showHovered && button.enabled ? "BLUE" : button.faceColour) + "_RECT_BUTTON"
                + (button.showPressed ? "*DOWN*" : "")
                + (button.enabled ? "" : "*DISABLED*")
    }
}
