import QtQuick 2.15
import ThemeColours 1.0

// The background of the program's windows: a vertical gradient, its top colour held down to
// holdHeight, fading to the bottom colour.
Rectangle {
    id: background

    property real holdHeight: Theme.windowHoldHeight
    readonly property color topColour: Theme.windowTopColour
    readonly property color bottomColour: Theme.windowBottomColour

    gradient: Gradient {
        GradientStop { position: 0.0; color: background.topColour }
        GradientStop {
            position: Math.min(1, background.holdHeight / Math.max(1, background.height))
            color: background.topColour
        }
        GradientStop { position: 1.0; color: background.bottomColour }
    }
}
