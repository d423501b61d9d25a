import QtQuick 2.15
import QtQuick.Window 2.15
import ThemeColours 1.0

// The picture shown while the main window is being made.
Window {
    id: splash
    objectName: "splashScreen"
    flags: Qt.SplashScreen
    width: Theme.splashWidth
    height: Theme.splashHeight
    color: Theme.backgroundColour

    Image {
        anchors.fill: parent
        source: "qrc:/Splash.png"
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(500, 300)
    }
}
