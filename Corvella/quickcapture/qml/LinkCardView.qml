import QtQuick
import TessalineUI

// A note's link card as one clickable box: the kind line, title, author, text, the captions note,
// and the picture at the right. Anywhere in the box, its inset included, opens the card's address.
Rectangle {
    id: root
    required property var card
    implicitWidth: 520
    implicitHeight: Math.max(column.implicitHeight, picture.visible ? picture.height : 0) + 24
    radius: 10
    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, hover.hovered ? 0.08 : 0.05)
    Accessible.role: Accessible.Button
    Accessible.name: root.card.title
    Accessible.description: root.card.accessibilityHint
    Accessible.onPressAction: root.card.open()

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.card.open() }

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24 - (picture.visible ? picture.width + 12 : 0)
        spacing: 4

        Row {
            spacing: 4
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.card.kindIcon
                size: 12
                color: Colors.secondary
                Accessible.ignored: true
            }
            Text {
                objectName: "kindLine"
                text: root.card.kindText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Colors.secondary
            }
        }
        Text {
            objectName: "cardTitle"
            visible: root.card.showsTitle
            width: parent.width
            text: root.card.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Colors.primary
        }
        Text {
            objectName: "cardAuthor"
            visible: root.card.showsAuthor
            width: parent.width
            text: root.card.author
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: Typography.subheadlineSize
            color: Colors.secondary
        }
        Text {
            objectName: "cardText"
            visible: root.card.showsText
            width: parent.width
            text: root.card.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: root.card.textLineLimit
            elide: Text.ElideRight
            font.pixelSize: Typography.subheadlineSize
            color: root.card.textIsPrimary ? Colors.primary : Colors.secondary
        }
        Text {
            objectName: "captionsNote"
            visible: root.card.captionsMissing
            width: parent.width
            text: qsTr("No transcript available for this video.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Colors.secondary
        }
    }

    Item {
        id: picture
        objectName: "cardImage"
        x: parent.width - 12 - width
        y: 12
        width: root.card.imageWidth
        height: root.card.imageHeight
        visible: root.card.imageSource.toString().length > 0 && image.status !== Image.Error
        Accessible.ignored: true
        Image {
            id: image
            anchors.fill: parent
            source: root.card.imageSource
            fillMode: Image.PreserveAspectCrop
            sourceSize: Qt.size(root.card.imageWidth * 2, root.card.imageHeight * 2)
            clip: true
        }
        ImageOutline { anchors.fill: parent; radius: 6 }
    }
}
