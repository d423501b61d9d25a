import QtQuick 2.15
import Orvel 1.0

// The compressor's transfer curve, -46 dB to +20 dB on both axes, with handles for the
// threshold, the make-up gain and the ratio. The curve item computes the curve; the graph feeds
// it from the backend's drivers. overviewMode: the strips' small graph without handles.
DynamicsGraph {
    objectName: "CompressorGraph"
    curve: transferCurve

    CompQmlBackEnd {
        id: transferCurve
        objectName: "CompressorCurve"
        anchors.fill: parent
    }
}
