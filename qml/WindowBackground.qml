import QtQuick 2.15

// The background of the program's windows: a vertical gradient, its top colour held down to
// holdHeight, fading to the bottom colour.
Rectangle {
    id: background

    property real holdHeight: 44
    readonly property color topColour: "#2b3440"
    readonly property color bottomColour: "#07090c"

    gradient: Gradient {
        GradientStop { position: 0.0; color: background.topColour }
        GradientStop {
            position: Math.min(1, background.holdHeight / Math.max(1, background.height))
            color: background.topColour
        }
        GradientStop { position: 1.0; color: background.bottomColour }
    }
}
