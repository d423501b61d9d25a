import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The status bar under the pages: the logo, the connection's state (a click shows it), the help
// icon, the button for a second window and the event indicator.
Rectangle {
    id: bar
    objectName: "logoBar"
    implicitHeight: Theme.logoBarHeight
    color: Theme.logoBarColour

    // The window this bar belongs to (Root.qml or MainChild.qml).
    property var mainWindow: null
    // "" (hidden), "notification" or "error".
    property string indicator: ""

    function showNotification() {
        if (indicator === "")
            indicator = "notification"
    }
    function showError() {
        indicator = "error"
    }
    function hideIndicator() {
        indicator = ""
    }

    Connections {
        target: systemManager
        function onErrorOccurred(whichComboEntry, errorText) { bar.showError() }
        function onForceViewToLatestError() { bar.hideIndicator() }
        function onForceViewToLatestNotification() { bar.hideIndicator() }
        function onNotificationOccurred() { bar.showNotification() }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.marginSmall
        anchors.rightMargin: Theme.spacingNormal
        spacing: Theme.spacingLarge

        Image {
            objectName: "logo"
            Layout.preferredWidth: Theme.logoWidth
            Layout.preferredHeight: Theme.logoBarHeight
            sourceSize: Qt.size(92, 35)
            source: "qrc:/Logo_Btm_Bar.png"
        }

        Text {
            id: statusText
            objectName: "connectionStatusText"
            Layout.preferredWidth: Theme.logoBarStatusWidth
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeSmall
            text: {
                if (systemManager.connectingToUnit)
                    return "Connecting to " + systemManager.connectedUnitName + "\n("
                            + systemManager.connectionCompletionPercent + "%)"
                if (systemManager.writingConfig)
                    return "Saving... (" + systemManager.configProgress + "%)"
                if (systemManager.restoringConfig)
                    return "Restoring... (" + systemManager.configProgress + "%)"
                if (systemManager.connectedToUnit)
                    return "Connected to " + systemManager.connectedUnitName
                return "Not Connected"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: systemManager.forceViewToConnectionStatus()
            }
        }

        Text {
            objectName: "lastPresetText"
            visible: systemManager.connectedToUnit
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeSmall
            text: {
                var scenes = systemManager.sceneManager
                if (!scenes || scenes.lastSceneNumberRecalled === 65535)
                    return "Last Preset: "
                return "Last Preset: " + scenes.sceneNameBackend.sceneLabelForIndex(scenes.lastSceneNumberRecalled)
            }
        }

        Text {
            objectName: "monitorPointText"
            visible: systemManager.connectedToUnit
            color: Theme.textColour
            font.pixelSize: Theme.fontSizeTiny
            text: "Monitor Point:\n" + systemManager.monitorPointInfo
            // A click opens the analyser of the monitor signal.
            MouseArea {
                objectName: "monitorPointArea"
                anchors.fill: parent
                onClicked: rtaDialog.open()
            }
        }

        Item { Layout.fillWidth: true }

        Image {
            objectName: "helpIcon"
            Layout.preferredWidth: Theme.logoBarIconSize
            Layout.preferredHeight: Theme.logoBarIconSize
            sourceSize: Qt.size(22, 22)
            source: "qrc:/HelpQuestion.svg"
            MouseArea {
                anchors.fill: parent
                onClicked: if (bar.mainWindow) bar.mainWindow.openHelp()
            }
        }

        OrvelButton {
            objectName: "newWindowButton"
            text: "New Window"
            implicitHeight: Theme.logoBarButtonSize
            fontPixelSize: Theme.fontSizeLogoBarButton
            visible: bar.mainWindow !== null && bar.mainWindow.isPrimaryWindow && bar.mainWindow.childWindow === null
            onClicked: bar.mainWindow.makeChildWindow()
        }

        Image {
            id: indicatorIcon
            objectName: "eventIndicator"
            Layout.preferredWidth: Theme.logoBarButtonSize
            Layout.preferredHeight: Theme.logoBarButtonSize
            sourceSize: Qt.size(28, 28)
            visible: bar.indicator !== ""
            source: bar.indicator === "error" ? "qrc:/Error_Icon.png"
                                              : bar.indicator === "notification" ? "qrc:/Notification_Icon.png" : ""
            MouseArea {
                id: indicatorArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    var error = bar.indicator === "error"
                    bar.hideIndicator()
                    if (error)
                        systemManager.forceViewToLatestError()
                    else
                        systemManager.forceViewToLatestNotification()
                }
            }
            ToolTip.visible: indicatorArea.containsMouse
            ToolTip.delay: 1500
            ToolTip.timeout: 2000
            ToolTip.text: bar.indicator === "error" ? "Error detected... Click to view logs"
                                                    : "Notification detected... Click to view logs"
        }
    }

    OrvelDialog {
        id: rtaDialog
        objectName: "rtaDialog"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        contentItem: Loader {
            active: rtaDialog.visible
            sourceComponent: RTAForm { manager: systemManager }
        }
        standardButtons: Dialog.Close
    }
}
