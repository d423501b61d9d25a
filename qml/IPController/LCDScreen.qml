import QtQuick 2.15
import ThemeColours 1.0

// One simulated remote-controller LCD, drawn from its screen driver: border in the backlight
// colour, a north text or button, two middle texts, an east meter and/or fader and a south text,
// button, gain bar or pan bar. Shows only what the driver gives; without a driver the LCD is dark.
Rectangle {
    id: lcd

    property QtObject driver: null

    // White text throughout, black on buttons (the LEDs' white and off), narrow middle texts.
    readonly property color lcdTextColour: Theme.ledColours.white
    readonly property color buttonTextColour: Theme.ledColours.off
    readonly property color faceColour: driver ? driver.getLCDDefaultColour() : Theme.ledColours.off
    readonly property int northWidgetType: driver ? driver.northWidgetType : 0
    readonly property int eastWidgetType: driver ? driver.eastWidgetType : 0
    readonly property int southWidgetType: driver ? driver.southWidgetType : 0
    readonly property int areaHeight: Math.round(face.height * 0.22)

    objectName: "lcdScreen"
    implicitWidth: Theme.stripWidth
    implicitHeight: Math.round(Theme.stripWidth * 1.25)
    radius: Theme.radiusNormal
    color: driver ? driver.borderColour : Theme.ledColours.off

    component LCDButton: Rectangle {
        property color offColour
        property color onColour
        property bool on: false
        property string text
        radius: Theme.radiusSmall
        color: on ? onColour : offColour
        Text {
            anchors.fill: parent
            anchors.margins: Theme.spacingTiny
            text: parent.text
            color: lcd.buttonTextColour
            font.pixelSize: Theme.fontSizeSmall
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideNone
            clip: true
        }
    }

    component TitledBar: Item {
        property string title
        property alias bar: barArea
        Text {
            id: titleText
            anchors { left: parent.left; top: parent.top; right: parent.right }
            text: parent.title
            color: lcd.lcdTextColour
            font.pixelSize: Theme.fontSizeTiny
            horizontalAlignment: Text.AlignHCenter
        }
        Rectangle {
            id: barArea
            anchors { left: parent.left; right: parent.right; top: titleText.bottom; bottom: parent.bottom }
            anchors.topMargin: Theme.spacingTiny / 2
            color: "transparent"
            border.color: lcd.lcdTextColour
            border.width: 1
        }
    }

    Rectangle {
        id: face
        objectName: "lcdFace"
        anchors.fill: parent
        anchors.margins: Theme.spacingTiny
        color: lcd.faceColour
        clip: true

        Loader {
            id: north
            objectName: "northArea"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.spacingTiny }
            height: lcd.areaHeight
            sourceComponent: lcd.northWidgetType === 0 ? northTextWidget
                           : lcd.northWidgetType === 1 ? northButtonWidget : null
        }

        Item {
            id: middle
            anchors { left: parent.left; right: parent.right; top: north.bottom; bottom: south.top; margins: Theme.spacingTiny }

            Column {
                anchors { left: parent.left; right: east.left; verticalCenter: parent.verticalCenter }
                spacing: Theme.spacingTiny
                Text {
                    objectName: "midAreaText1"
                    width: parent.width
                    text: lcd.driver ? lcd.driver.midAreaText1 : ""
                    color: lcd.lcdTextColour
                    font.family: "Arial Narrow"
                    font.pixelSize: Theme.fontSizeSmall
                    horizontalAlignment: Text.AlignHCenter
                    clip: true
                }
                Text {
                    objectName: "midAreaText2"
                    width: parent.width
                    text: lcd.driver ? lcd.driver.midAreaText2 : ""
                    color: lcd.lcdTextColour
                    font.family: "Arial Narrow"
                    font.pixelSize: Theme.fontSizeMedium
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    clip: true
                }
            }

            Row {
                id: east
                objectName: "eastArea"
                anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                spacing: Theme.spacingTiny

                // A fader: a track and a cap at the value's height.
                Item {
                    objectName: "eastFader"
                    visible: lcd.eastWidgetType === 2 || lcd.eastWidgetType === 3
                    width: visible ? Theme.stripMeterWidth * 1.5 : 0
                    height: parent.height
                    Rectangle {
                        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; bottom: parent.bottom }
                        width: 2
                        color: Theme.panelBorderColour
                    }
                    Rectangle {
                        objectName: "eastFaderCap"
                        width: parent.width
                        height: Theme.spacingSmall
                        radius: 1
                        color: lcd.lcdTextColour
                        y: (parent.height - height) * (1 - (lcd.driver ? lcd.driver.eastFaderWidgetValue : 0))
                    }
                }

                // A meter: the full scale masked from the top in the face colour down to the value.
                Rectangle {
                    objectName: "eastMeter"
                    visible: lcd.eastWidgetType === 1 || lcd.eastWidgetType === 3
                    width: visible ? Theme.stripMeterWidth : 0
                    height: parent.height
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Theme.ledColours.red }
                        GradientStop { position: 0.25; color: Theme.ledColours.yellow }
                        GradientStop { position: 1.0; color: Theme.ledColours.green }
                    }
                    Rectangle {
                        objectName: "eastMeterMask"
                        anchors { left: parent.left; right: parent.right; top: parent.top }
                        height: parent.height * (1 - (lcd.driver ? lcd.driver.eastMeterWidgetValue : 0))
                        color: lcd.faceColour
                    }
                }
            }
        }

        Loader {
            id: south
            objectName: "southArea"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: Theme.spacingTiny }
            height: lcd.areaHeight
            sourceComponent: [southTextWidget, southButtonWidget, southGainWidget, southPanWidget][lcd.southWidgetType] || null
        }
    }

    Component {
        id: northTextWidget
        Text {
            objectName: "northText"
            text: lcd.driver ? lcd.driver.northText : ""
            color: lcd.lcdTextColour
            font.pixelSize: Theme.fontSizeSmall
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            clip: true
        }
    }

    Component {
        id: northButtonWidget
        LCDButton {
            objectName: "northButton"
            offColour: lcd.driver ? lcd.driver.northButtonWidgetOffColour : Theme.ledColours.off
            onColour: lcd.driver ? lcd.driver.northButtonWidgetOnColour : Theme.ledColours.off
            on: lcd.driver ? lcd.driver.northButtonWidgetState : false
            text: lcd.driver ? lcd.driver.northText : ""
        }
    }

    Component {
        id: southTextWidget
        Text {
            objectName: "southText"
            readonly property int alignment: lcd.driver ? lcd.driver.southTextAlignment : 0
            text: lcd.driver ? lcd.driver.southText : ""
            color: lcd.lcdTextColour
            font.pixelSize: Theme.fontSizeSmall
            horizontalAlignment: alignment === 1 ? Text.AlignLeft : alignment === 2 ? Text.AlignRight : Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            clip: true
        }
    }

    Component {
        id: southButtonWidget
        LCDButton {
            objectName: "southButton"
            offColour: lcd.driver ? lcd.driver.southButtonWidgetOffColour : Theme.ledColours.off
            onColour: lcd.driver ? lcd.driver.southButtonWidgetOnColour : Theme.ledColours.off
            on: lcd.driver ? lcd.driver.southButtonWidgetState : false
            text: lcd.driver ? lcd.driver.southText : ""
        }
    }

    Component {
        id: southGainWidget
        TitledBar {
            id: gainBar
            objectName: "southGain"
            title: "Gain"
            Rectangle {
                objectName: "southGainFill"
                parent: gainBar.bar
                x: 1
                y: 1
                height: gainBar.bar.height - 2
                width: (gainBar.bar.width - 2) * (lcd.driver ? lcd.driver.southGainWidgetValue : 0)
                color: Theme.ledColours.red
            }
        }
    }

    Component {
        id: southPanWidget
        TitledBar {
            id: panBar
            objectName: "southPan"
            title: "Pan"
            Rectangle {
                objectName: "southPanFill"
                readonly property real pan: lcd.driver ? lcd.driver.southPanWidgetValue : 0
                readonly property real half: (panBar.bar.width - 2) / 2
                parent: panBar.bar
                x: 1 + half + Math.min(0, pan) * half
                y: 1
                height: panBar.bar.height - 2
                width: Math.abs(pan) * half
                color: Theme.ledColours.yellow
            }
            Rectangle {
                parent: panBar.bar
                anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; bottom: parent.bottom }
                width: 1
                color: lcd.lcdTextColour
            }
        }
    }
}
