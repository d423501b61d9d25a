import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The "Zones Configuration" dialog of the unit configuration page: how many mixes are zones,
// which zones are stereo pairs and how many crossover ways each zone has. Every way takes one
// more mix; OK is offered only while the layout fits the unit's mixes, and sends it through the
// system manager, which shows it once the unit has taken it.
OrvelDialog {
    id: dialog
    objectName: "ZonesConfiguration"
    title: "Zones Configuration"
    modal: true
    // Never larger than the window; the pair and way lists scroll inside.
    readonly property real windowWidth: Overlay.overlay ? Overlay.overlay.width : Theme.zonesDialogWidth
    readonly property real windowHeight: Overlay.overlay ? Overlay.overlay.height : Theme.zonesDialogHeight
    width: Math.min(Theme.zonesDialogWidth, windowWidth - 2 * Theme.marginLarge)
    height: Math.min(Theme.zonesDialogHeight, windowHeight - 2 * Theme.marginLarge)

    // The system manager (systemManager).
    property QtObject manager: null

    readonly property int mixes: manager ? manager.unitNumberOfMixes : 0
    // The smallest zone count offered, by unit size.
    readonly property int minimumZones: mixes >= 64 ? 12 : (mixes >= 32 ? 10 : Math.min(8, mixes))
    readonly property int maximumWays: 4

    // The layout being edited; arrays are replaced, never changed in place, so bindings follow.
    property int zones: 0
    property var countModel: null
    readonly property int countColumns: 10
    property var stereo: []
    property var ways: []

    readonly property int unusedOutputs: mixes - zones - usedWays(zones, stereo, ways)
    readonly property bool fits: unusedOutputs >= 0

    function isRightOfPair(zone) {
        return zone % 2 === 1 && stereo[(zone - 1) / 2] === true
    }
    // A stereo pair's right zone has its left zone's ways.
    function waysOf(zone) {
        return isRightOfPair(zone) ? (ways[zone - 1] || 0) : (ways[zone] || 0)
    }
    function usedWays(zoneCount, stereoPairs, zoneWays) {
        var used = 0
        for (var zone = 0; zone < zoneCount; ++zone)
            used += waysOf(zone)
        return used
    }

    // Opens on the unit's present layout.
    function openDialog() {
        if (!manager)
            return
        zones = manager.numberOfZones
        var pairs = manager.zonesStereoConfig()
        var zoneWays = manager.zonesXOverConfig()
        var s = []
        var w = []
        for (var p = 0; p < mixes / 2; ++p)
            s.push(p < pairs.length ? pairs[p] === true : false)
        for (var z = 0; z < mixes; ++z)
            w.push(z < zoneWays.length ? zoneWays[z] : 0)
        stereo = s
        ways = w
        refreshCountModel()
        tabs.currentIndex = 0
        open()
    }

    function setZones(count) {
        zones = count
        refreshCountModel()
    }
    // The numbered grid of the counts offered, the present count highlighted; made again on each
    // change (the QML engine owns and drops the old one).
    function refreshCountModel() {
        countModel = manager ? manager.createGenericNumberedGridSelection(null, "", 0, minimumZones, mixes,
                                                                          countColumns, zones, false, 0)
                             : null
    }
    function setStereo(pair, on) {
        var s = stereo.slice()
        s[pair] = on
        stereo = s
    }
    function setWays(zone, count) {
        var w = ways.slice()
        w[zone] = Math.max(0, Math.min(maximumWays, count))
        ways = w
    }

    // What is not shown is not sent: zones beyond the count have no pairs and no ways.
    function sendLayout() {
        var s = []
        var w = []
        for (var p = 0; p < mixes / 2; ++p)
            s.push(2 * p < zones && stereo[p] === true)
        for (var z = 0; z < mixes; ++z)
            w.push(z < zones ? ways[z] : 0)
        manager.setZonesConfig(zones, s, w)
    }

    onAccepted: {
        if (fits && manager)
            sendLayout()
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingNormal

        Label {
            text: "Select number of zones"
            font.bold: true
        }
        // The zone count, picked on the system manager's numbered grid.
        GridSelection {
            id: zoneGrid
            objectName: "zoneCountGrid"
            grid: dialog.countModel ? dialog.countModel.grids.get(0) : null
            singleSelection: true
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            onItemClicked: {
                if (item)
                    dialog.setZones(item.param1)
            }
        }

        TabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton {
                objectName: "stereoTab"
                text: "Zone Stereo Pairs"
            }
            TabButton {
                objectName: "waysTab"
                text: "Speaker Processing"
            }
        }

        StackLayout {
            currentIndex: tabs.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                objectName: "zonePairList"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentHeight: pairGrid.implicitHeight
                ScrollBar.vertical: ScrollBar {}
                GridLayout {
                    id: pairGrid
                    width: parent.width
                    columns: 4
                    Repeater {
                        model: dialog.mixes / 2
                        delegate: Switch {
                            objectName: "zonePair" + index
                            visible: 2 * index < dialog.zones
                            text: (2 * index + 1) + "/" + (2 * index + 2)
                            checked: dialog.stereo[index] === true
                            onToggled: dialog.setStereo(index, checked)
                        }
                    }
                }
            }

            Flickable {
                objectName: "zoneWaysList"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentHeight: waysColumn.implicitHeight
                ScrollBar.vertical: ScrollBar {}
                ColumnLayout {
                    id: waysColumn
                    width: parent.width
                    Label {
                        text: "Number of Ways per Zone"
                        font.bold: true
                    }
                    GridLayout {
                        columns: 2
                        columnSpacing: Theme.spacingWide
                        Repeater {
                            model: dialog.mixes
                            delegate: RowLayout {
                                visible: index < dialog.zones && !dialog.isRightOfPair(index)
                                Label {
                                    text: dialog.isRightOfPair(index + 1) ? "Zones " + (index + 1) + "/" + (index + 2)
                                                                          : "Zone " + (index + 1)
                                    Layout.preferredWidth: Theme.zoneLabelWidth
                                }
                                SpinBox {
                                    objectName: "zoneWays" + index
                                    from: 0
                                    to: dialog.maximumWays
                                    value: dialog.ways[index] || 0
                                    onValueModified: dialog.setWays(index, value)
                                }
                            }
                        }
                    }
                }
            }
        }

        Label {
            objectName: "unusedOutputs"
            text: "Unused processing outputs available:  " + dialog.unusedOutputs
            color: dialog.fits ? palette.windowText : Theme.errorTextColour
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "okButton"
            text: "OK"
            enabled: dialog.fits
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "cancelButton"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
