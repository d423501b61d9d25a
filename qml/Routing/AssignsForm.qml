import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// One Assign screen on the shared assignment grid: the control-group page (inputs or zones to
// groups, crosspoints to groups with the group picker) or the crosspoint page (inputs, zones or
// echo-canceller returns into zones, with "Show Fader Mute"). The page shows the grid through
// applyMode when it makes this form the visible one.
Item {
    id: form

    property QtObject grid: null
    property bool crosspointPage: false
    // Whether the unit has echo-cancellation returns (the third crosspoint choice).
    property bool hasExpanderReturns: false
    // The chosen entry of this page's modes.
    property int choice: 0
    signal popupRequested(QtObject model)
    // A mode was chosen: the page builds the grid in it.
    signal modeChosen()
    // The headers and cells of this form's last grid, kept while the other form shows the shared
    // grid: shown again, the same grid keeps its delegates, and the hidden form's bindings are not
    // woken by the other form's grid.
    property var shownLeftHeaders: []
    property var shownTopHeaders: []
    property var shownCells: []
    property bool shownText: false
    property int shownCellsId: -1
    function takeCells() {
        if (!grid || modes.indexOf(grid.mode) < 0 || grid.cellsId === shownCellsId)
            return
        shownCellsId = grid.cellsId
        // The old cells go first, so that the new headers place none of them.
        shownCells = []
        shownText = grid.showText
        shownLeftHeaders = grid.leftHeaders
        shownTopHeaders = grid.topHeaders
        shownCells = grid.cells
    }
    Connections {
        target: form.grid
        function onCellsChanged() { form.takeCells() }
    }
    // Another unit's grid (or none): what was kept belongs to the one that went.
    onGridChanged: {
        shownCells = []
        shownLeftHeaders = []
        shownTopHeaders = []
        shownCellsId = -1
        takeCells()
    }

    readonly property var modes: crosspointPage ? [2, 3, 5] : [0, 1, 4]
    readonly property int mode: modes[choice]
    readonly property var leftTitles: ({ 0: "Input Channels", 1: "Zones", 2: "Input Channels", 3: "From Zones",
                                         4: "Input Channels", 5: "AEC SR Returns" })
    readonly property var topTitles: ({ 0: "Control Groups", 1: "Control Groups", 2: "Zones", 3: "To Zones",
                                        4: "Zones", 5: "Zones" })

    // Calls the grid's setter of this form's mode.
    function applyMode() {
        if (!grid)
            return
        switch (mode) {
        case 0: grid.setForInputToGroup(); break
        case 1: grid.setForZoneToGroup(); break
        case 2: grid.setForInputToZone(); break
        case 3: grid.setForZoneToZone(); break
        case 4: grid.setForCrosspointGroup(); break
        case 5: grid.setForExpanderToZone(); break
        }
    }
    function choose(index) {
        choice = index
        modeChosen()
    }
    onHasExpanderReturnsChanged: if (!hasExpanderReturns && mode === 5) choose(0)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingMedium
        spacing: Theme.spacingSmall

        RowLayout {
            spacing: Theme.spacingMedium
            RadioButton {
                objectName: form.crosspointPage ? "inputsToZones" : "inputsToGroups"
                text: form.crosspointPage ? "Inputs to Zones" : "Inputs"
                autoExclusive: false
                palette.windowText: Theme.textColour
                checked: form.choice === 0
                onClicked: form.choose(0)
            }
            RadioButton {
                objectName: form.crosspointPage ? "zonesToZones" : "zonesToGroups"
                text: form.crosspointPage ? "Zones to Zones" : "Zones"
                autoExclusive: false
                palette.windowText: Theme.textColour
                checked: form.choice === 1
                onClicked: form.choose(1)
            }
            RadioButton {
                objectName: form.crosspointPage ? "returnsToZones" : "crosspointsToGroups"
                text: form.crosspointPage ? "AEC SR Returns to Zones" : "XPoints:"
                visible: !form.crosspointPage || form.hasExpanderReturns
                autoExclusive: false
                palette.windowText: Theme.textColour
                checked: form.choice === 2
                onClicked: form.choose(2)
            }
            OrvelButton {
                objectName: "groupPickerButton"
                visible: !form.crosspointPage
                text: !form.grid || form.grid.crosspointGroup < 0 ? "Combined"
                                                                    : "Control Group " + (form.grid.crosspointGroup + 1)
                onClicked: if (form.grid) form.popupRequested(form.grid.createCrosspointGroupSelectionGrid())
            }
            CheckBox {
                objectName: "showFaderMute"
                visible: form.crosspointPage
                text: "Show Fader Mute"
                palette.windowText: Theme.textColour
                checked: form.grid ? form.grid.useControls : false
                onToggled: if (form.grid) form.grid.useControls = checked
            }
        }

        GridControl {
            objectName: "gridControl"
            Layout.fillWidth: true
            Layout.fillHeight: true
            backend: form.grid
            leftHeaders: form.shownLeftHeaders
            topHeaders: form.shownTopHeaders
            cells: form.shownCells
            showText: form.shownText
            leftTitle: form.leftTitles[form.mode]
            topTitle: form.topTitles[form.mode]
            onPopupRequested: form.popupRequested(model)
        }
    }
}
