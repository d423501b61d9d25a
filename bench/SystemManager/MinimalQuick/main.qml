import QtQuick 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    visible: true
    width: 1024
    height: 768
    title: "Minimal"

    Button {
        anchors.centerIn: parent
        text: "Hello"
    }
}
