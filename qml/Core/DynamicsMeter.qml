import QtQuick 2.15
import ThemeColours 1.0
import VNDrivers 1.0

// A vertical bar of a dynamics meter driver: a level rising from the bottom of the scale, or
// (reduction) a gain reduction hanging from the top. The scale may be given anew, as the
// compressor's side-chain meter takes the graph's -46 dB to +20 dB.
Rectangle {
    id: meterBar

    // A QtSignalSlotMeterDriver.
    property QtObject meter: null
    property bool reduction: false
    property bool greyed: false
    // In 1/256 dB; unset: the driver's own scale.
    property int bottomOfScale: meter ? meter.bottomOfMeter : 0
    property int topOfScale: meter ? meter.topOfMeter : 0

    // A meter that has had no value yet, or is switched off, shows nothing.
    readonly property bool off: !meter || meter.gainValue <= -32767
    readonly property real fraction: {
        if (!meter || topOfScale === bottomOfScale)
            return 0
        var level = Math.max(bottomOfScale, Math.min(topOfScale, meter.gainValue))
        return (level - bottomOfScale) / (topOfScale - bottomOfScale)
    }

    implicitWidth: Theme.dynamicsMeterWidth
    implicitHeight: Theme.dynamicsMeterHeight
    color: Theme.dynamicsColours.meterBackground
    border.color: Theme.dynamicsColours.meterBorder

    // The unit sends the meter's values only while the bar is shown.
    MeterViewer {
        meter: meterBar.meter
        shown: meterBar.visible
    }

    Rectangle {
        objectName: "MeterLevel"
        x: 1
        width: parent.width - 2
        // A reduction of 0 dB shows nothing; the full reduction fills the bar from the top.
        height: meterBar.off ? 0 : (meterBar.reduction ? 1 - meterBar.fraction : meterBar.fraction) * (parent.height - 2)
        y: meterBar.reduction ? 1 : parent.height - 1 - height
        color: meterBar.greyed ? Theme.dynamicsColours.greyed
                               : (meterBar.reduction ? Theme.dynamicsColours.meterReduction
                                                     : Theme.dynamicsColours.meterLevel)
    }
}
