import QtQuick 2.15
import QtQuick.Controls 2.15
import ThemeColours 1.0

// A channel's name as the unit keeps it: no longer than the backend's longest name, and only
// characters the unit can store. While it is typed a note beside it counts the characters, or
// names one the unit cannot store; Enter sends only a name the unit can keep, and the field then
// shows the unit's name again.
TextField {
    id: field

    // An input, zone or group backend.
    property QtObject backend: null
    // Empty, or the message that refuses the text being typed.
    readonly property string refusal: backend ? backend.nameRefusal(text) : ""

    maximumLength: backend ? backend.maxNameLength : 0
    text: backend ? backend.name : ""
    onEditingFinished: if (backend && refusal === "" && text !== backend.name) backend.name = text

    ToolTip {
        objectName: "nameNote"
        visible: field.backend !== null && (field.activeFocus || field.refusal !== "")
        text: field.backend ? field.backend.nameNote(field.text) : ""
        font.pixelSize: Theme.fontSizeSmall
    }
}
