import QtQuick 2.15
import ThemeColours 1.0

// The gate's (or ducker's) static curve, -72 dB to +20 dB on both axes: a gate keeps the signal
// above the threshold and takes the depth off below it; a ducker takes the depth off while the key
// is above the threshold. Its two handles move the threshold (sideways) and the depth (up and
// down).
DynamicsGraph {
    objectName: "GateDuckerGraph"
    clip: true
    background: Theme.dynamicsColours.graphBackground
}
