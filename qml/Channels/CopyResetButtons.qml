import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// "Copy From...", "Copy To..." and "Reset" of one processing block at one location: an input
// channel, a whole zone or one crossover way of a zone. The copy buttons ask the copy and reset
// backend for their popup and hand it on to be shown; Reset takes the block back to its defaults.
RowLayout {
    id: buttons
    objectName: "CopyResetButtons"
    spacing: Theme.minorSpacing

    // The cCopyResetBackend of the connected unit.
    property QtObject copyReset: null
    // The block (a ChannelCopyResetMode) and its location; -1 for what the location does not name.
    property int mode: 0
    property int input: -1
    property int zone: -1
    property int way: -1

    // A copy popup to show (a cGridSelectionTabsBackend).
    signal gridPopupRequested(QtObject model)

    function makeCopyPopup(from) {
        if (!copyReset)
            return null
        if (input >= 0)
            return from ? copyReset.createInputCopyFromGridSelection(input, mode)
                        : copyReset.createInputCopyToGridSelection(input, mode)
        if (way >= 0)
            return from ? copyReset.createZoneWayCopyFromGridSelection(zone, way, mode)
                        : copyReset.createZoneWayCopyToGridSelection(zone, way, mode)
        return from ? copyReset.createZoneCopyFromGridSelection(zone, mode)
                    : copyReset.createZoneCopyToGridSelection(zone, mode)
    }
    function reset() {
        if (!copyReset)
            return
        if (input >= 0)
            copyReset.resetInputElement(input, mode)
        else if (way >= 0)
            copyReset.resetWayElement(zone, way, mode)
        else
            copyReset.resetZoneElement(zone, mode)
    }

    Button {
        objectName: "copyFromButton"
        text: "Copy From..."
        enabled: buttons.copyReset !== null
        onClicked: {
            var model = buttons.makeCopyPopup(true)
            if (model)
                buttons.gridPopupRequested(model)
        }
    }
    Button {
        objectName: "copyToButton"
        text: "Copy To..."
        enabled: buttons.copyReset !== null
        onClicked: {
            var model = buttons.makeCopyPopup(false)
            if (model)
                buttons.gridPopupRequested(model)
        }
    }
    Button {
        objectName: "resetButton"
        text: "Reset"
        enabled: buttons.copyReset !== null
        onClicked: buttons.reset()
    }
}
