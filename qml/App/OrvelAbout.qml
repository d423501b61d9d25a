import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The About box: the splash picture, the program's version and its notice.
Popup {
    id: about
    objectName: "aboutBox"
    modal: true
    width: Theme.aboutWidth
    height: Theme.aboutHeight
    closePolicy: Popup.CloseOnEscape

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingSmall
        Label {
            text: "About"
            font.pixelSize: Theme.fontSizeTitle
            font.bold: true
        }
        Image {
            Layout.fillWidth: true
            Layout.preferredHeight: (about.height - Theme.buttonHeight) * 0.75 - Theme.buttonHeight
            source: "qrc:/Splash.png"
            sourceSize: Qt.size(500, 300)
            fillMode: Image.PreserveAspectFit
            MouseArea {
                anchors.fill: parent
                onClicked: about.close()
            }
        }
        Label {
            objectName: "aboutVersion"
            text: systemManager.version
            font.pixelSize: Theme.fontSizeMedium
        }
        Label {
            font.pixelSize: Theme.fontSizeMedium
            text: "Copyright Vandrel. All rights reserved.\nUse is subject to the licence supplied with the program."
        }
        RowLayout {
            CheckBox {
                text: "Use OpenGL"
                visible: systemManager.runningOnWindows
                checked: !systemManager.useANGLEActiveStatus
                onToggled: systemManager.useANGLEActiveStatus = !checked
            }
            Item { Layout.fillWidth: true }
            OrvelButton {
                objectName: "aboutOk"
                text: "OK"
                onClicked: about.close()
            }
        }
    }
}
