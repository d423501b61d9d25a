import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The limiter popup of a zone output or of a crossover way, titled with the output's name and
// " Limiter".
Popup {
    id: popup
    objectName: "LimiterPopup"
    modal: true

    // A cLimiterBackend and the output's name ("Zone 3", a way's title).
    property QtObject backend: null
    property string outputName: ""

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "LimiterPopupTitle"
            text: popup.outputName + " Limiter"
            font.pixelSize: Theme.fontSizeTitle
            color: Theme.textColour
        }
        LimiterForm {
            Layout.fillWidth: true
            Layout.fillHeight: true
            backend: popup.backend
        }
    }
}
