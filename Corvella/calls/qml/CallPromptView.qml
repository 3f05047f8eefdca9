import QtQuick
import TessalineUI
import Corvella.Indicator

// The offer to record: badge, question, detail line and the two answers, on a dark card inside a
// transparent margin that holds its shadows.
Item {
    id: root
    required property QtObject model
    required property QtObject panel
    readonly property bool reduceMotion: Motion.prefersReducedMotion
    readonly property bool shown: root.model.isShowing || root.reduceMotion
    width: 504
    height: 128

    Item {
        id: card
        objectName: "card"
        x: 32
        y: 26
        width: 440
        height: 64
        scale: root.shown ? 1 : 0.94
        opacity: root.shown ? 1 : 0
        transformOrigin: Item.Top
        Behavior on scale { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
        Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 1.0) } }

        // Two soft shadows under the card.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: -6
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.22)
            z: -2
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.2)
            z: -1
        }
        IndicatorSurface {
            anchors.fill: parent
            shape: "rounded"
            cornerRadius: 14
            material: "black"
            carries: "type"
            meetsBezel: false
        }

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Item {
                id: badge
                width: 34
                height: 34
                anchors.verticalCenter: parent.verticalCenter
                Image {
                    objectName: "appIcon"
                    anchors.fill: parent
                    visible: root.model.icon.length > 0
                    source: root.model.icon.length === 0 ? ""
                          : root.model.icon.startsWith("/") ? "file://" + root.model.icon
                          : "image://theme/" + encodeURIComponent(root.model.icon)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    sourceSize: Qt.size(68, 68)
                }
                Rectangle {
                    objectName: "calendarBadge"
                    anchors.fill: parent
                    visible: root.model.icon.length === 0
                    radius: 10
                    color: Qt.rgba(76 / 255, 155 / 255, 238 / 255, 0.16)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.1)
                    Symbol {
                        anchors.centerIn: parent
                        name: "calendar"
                        size: Typography.title3Size
                        color: Qt.rgba(76 / 255, 155 / 255, 238 / 255, 1)
                    }
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - badge.width - buttons.width - 2 * parent.spacing - 10
                spacing: 1
                Text {
                    width: parent.width
                    text: qsTr("Record this meeting?")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: Typography.bodySize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "detail"
                    width: parent.width
                    text: root.model.detail
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: Typography.subheadlineSize
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Row {
                id: buttons
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                CallPromptButton {
                    objectName: "dismissButton"
                    text: qsTr("Not Now")
                    role: "dismiss"
                    onClicked: root.panel.dismiss()
                }
                CallPromptButton {
                    objectName: "recordButton"
                    text: qsTr("Record")
                    role: "record"
                    onClicked: root.panel.record()
                }
            }
        }
    }
}
