import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ThemeColours 1.0

// The I/O Port tab of Configure: which card Port B holds and, for the cards that have one, the
// card's own page. Every flag and text comes from the Port B backend.
Item {
    id: page
    objectName: "ioPortPage"

    // The Port B backend (cPortBBackend); null reads as no card.
    property QtObject backend: null

    readonly property bool cardPresent: backend !== null && backend.optionCardPresent
    readonly property bool madi: cardPresent && backend.madiCardPresent
    readonly property bool dante: cardPresent && (backend.danteCardPresent || backend.waves3CardPresent)
    readonly property bool tether: cardPresent && backend.tetherCardPresent

    onVisibleChanged: if (backend) backend.visibleChanged(visible)

    Text {
        objectName: "ioPortNoCardText"
        anchors.centerIn: parent
        visible: !page.cardPresent
        text: "No I/O Port Card Fitted"
        color: Theme.textColour
        font.pixelSize: Theme.configHeadingFontSize
    }
    Text {
        objectName: "ioPortCardFittedText"
        anchors.centerIn: parent
        visible: page.cardPresent && !page.madi && !page.dante && !page.tether
        text: page.backend ? "I/O Port Card Fitted: " + page.backend.optionCardText : ""
        color: Theme.textColour
        font.pixelSize: Theme.configHeadingFontSize
    }
    MADIOptionCardPage {
        objectName: "madiOptionCardPage"
        anchors.fill: parent
        visible: page.madi
        backend: page.madi ? page.backend.madiBackend : null
    }
    DanteOptionCardPage {
        objectName: "danteOptionCardPage"
        anchors.fill: parent
        visible: page.dante
        backend: page.dante ? page.backend : null
    }
    TobrinStatusPage {
        objectName: "tetherOptionCardPage"
        anchors.fill: parent
        visible: page.tether
        title: "Tether Option Card"
        backend: page.tether ? page.backend.tobrinStatusBackend : null
    }
}
