import QtQuick
import QtQml
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// One note as a card of the grid or a row of the list. Every text from the note is plain text.
Rectangle {
    id: card
    property var cardData: ({})
    property bool rowLayout: false
    property LibraryNotesPage notesPage
    // The card is the list's or grid's current one while it has the keyboard.
    property bool showsFocusRing: false
    readonly property var pictures: cardData.pictures || []
    readonly property bool rowForm: rowLayout && pictures.length > 0 && !cardData.isPhotoOnly
    objectName: "noteCard:" + (cardData.noteID || "")
    implicitHeight: rowForm ? Math.max(stack.height, textColumn.implicitHeight) + 32
                            : band.height + (cardData.isPhotoOnly ? 0 : textColumn.implicitHeight + 32)
    height: implicitHeight
    radius: 20
    color: Colors.cardSurface
    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: cardData.accessibilityLabel || ""
    Accessible.description: cardData.snippet || ""

    function thumb(path, pixels) { return "image://corvella-thumbnail/" + pixels + "/" + encodeURIComponent(path) }

    // The card form's picture band: the whole page or picture, fitted, with a hairline so that a
    // white page stands out on the white card.
    Item {
        id: band
        visible: !card.rowForm && card.pictures.length > 0 && bandImage.status !== Image.Error
        width: parent.width
        height: visible ? 120 : 0
        Image {
            id: bandImage
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            source: card.pictures.length > 0 && !card.rowForm ? card.thumb(card.pictures[0], 900) : ""
        }
        ImageOutline {
            visible: bandImage.status === Image.Ready
            x: bandImage.x + (bandImage.width - width) / 2
            y: bandImage.y + (bandImage.height - height) / 2
            width: bandImage.paintedWidth
            height: bandImage.paintedHeight
        }
    }
    // The row form's picture stack, turned 0, 6 and -6 degrees in turn.
    Item {
        id: stack
        visible: card.rowForm
        x: 16
        y: 16
        width: visible ? 88 : 0
        height: visible ? 88 : 0
        Repeater {
            model: card.rowForm ? card.pictures : []
            // Each picture whole, fitted into its square, on a card-coloured sheet with a hairline.
            delegate: Item {
                id: sheet
                required property string modelData
                required property int index
                readonly property real side: card.pictures.length > 1 ? 73.92 : 88
                anchors.centerIn: parent
                width: side
                height: side
                rotation: [0, 6, -6][index % 3]
                Rectangle {
                    anchors.centerIn: parent
                    visible: picture.status === Image.Ready
                    width: picture.paintedWidth
                    height: picture.paintedHeight
                    color: Colors.cardSurface
                }
                Image {
                    id: picture
                    anchors.fill: parent
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                    source: card.thumb(sheet.modelData, 900)
                }
                ImageOutline {
                    anchors.centerIn: parent
                    visible: picture.status === Image.Ready
                    width: picture.paintedWidth
                    height: picture.paintedHeight
                }
            }
        }
    }

    Column {
        id: textColumn
        visible: !card.cardData.isPhotoOnly
        x: card.rowForm ? stack.x + stack.width + 16 : 16
        y: card.rowForm ? 16 : band.height + 16
        width: card.width - x - 16
        spacing: 8
        Text {
            visible: card.cardData.showsTitle === true
            width: parent.width
            text: card.cardData.displayTitle || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: card.cardData.titleLines || 2
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Colors.primary
        }
        Text {
            visible: (card.cardData.snippet || "").length > 0
            width: parent.width
            text: card.cardData.snippet || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: card.cardData.snippetLines || 3
            font.pixelSize: 13
            color: Colors.secondary
        }
        Row {
            visible: card.cardData.showsTranscribing === true
            spacing: 4
            Symbol { name: "waveform"; size: 13; color: Colors.secondary }
            Text { text: qsTr("Transcribing\u2026"); font.pixelSize: 13; color: Colors.secondary }
        }
        Row {
            visible: (card.cardData.linkDomain || "").length > 0
            spacing: 4
            Symbol { name: "link"; size: 11; color: Colors.secondary }
            Text {
                text: card.cardData.linkDomain || ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Colors.secondary
            }
        }
        Repeater {
            model: card.cardData.files || []
            delegate: Row {
                required property var modelData
                width: textColumn.width
                spacing: 4
                Symbol { name: "doc"; size: 11; color: Colors.secondary }
                Text {
                    width: parent.width - 60
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 2
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Colors.secondary
                }
                Text { text: modelData.size; font.pixelSize: 11; color: Colors.secondary }
            }
        }
        Item {
            width: parent.width
            readonly property bool fits: date.implicitWidth + mark.implicitWidth + 8 <= width
            height: fits ? Math.max(date.implicitHeight, mark.implicitHeight) : date.implicitHeight + 4 + mark.implicitHeight
            Text {
                id: date
                text: card.cardData.dateText || ""
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Colors.secondary
            }
            Row {
                id: mark
                spacing: 4
                x: parent.fits ? parent.width - implicitWidth : 0
                y: parent.fits ? 0 : date.implicitHeight + 4
                Symbol { name: card.cardData.markSymbol || ""; size: 11; color: Colors.secondary }
                Text { text: card.cardData.markTag || ""; font.pixelSize: 11; font.weight: Font.Medium; color: Colors.secondary }
                Text { text: card.cardData.markLength || ""; font.pixelSize: 11; font.weight: Font.Medium; color: Colors.secondary }
            }
        }
        Rectangle {
            visible: (card.cardData.spaceName || "").length > 0
            readonly property color tint: card.cardData.spaceColor && card.cardData.spaceColor.valid
                                          ? card.cardData.spaceColor : Colors.secondary
            width: pill.implicitWidth + 16
            height: pill.implicitHeight + 8
            radius: height / 2
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
            Row {
                id: pill
                anchors.centerIn: parent
                spacing: 6
                Rectangle { width: 6; height: 6; radius: 3; color: parent.parent.tint; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: card.cardData.spaceName || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Colors.secondary
                }
            }
        }
    }

    ImageOutline { anchors.fill: parent; radius: card.radius }
    FocusRing { shown: card.showsFocusRing }

    // Opening, the menu, and dragging the note out as its id.
    Item {
        id: dragProxy
        Drag.active: mouse.drag.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: ({ "text/plain": card.cardData.noteID || "" })
    }
    onCardDataChanged: if (mouse.containsMouse && card.notesPage && card.cardData.noteID) card.notesPage.hover(card.cardData.noteID, true)
    Component.onDestruction: if (mouse.containsMouse && card.notesPage && card.cardData.noteID) card.notesPage.hover(card.cardData.noteID, false)
    MouseArea {
        id: mouse
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        drag.target: dragProxy
        drag.threshold: 6
        hoverEnabled: true
        onContainsMouseChanged: if (card.notesPage && card.cardData.noteID) card.notesPage.hover(card.cardData.noteID, containsMouse)
        onClicked: (event) => {
            if (event.button === Qt.RightButton) card.popupMenu()
            else if (card.notesPage) card.notesPage.open(card.cardData.noteID)
        }
        onReleased: dragProxy.x = dragProxy.y = 0
    }

    // Menus are costly to make and a grid shows hundreds of cards: each card makes its own when first asked.
    property var menu: null
    function popupMenu() {
        if (!menu) menu = menuComponent.createObject(card)
        menu.popup()
    }
    Component {
        id: menuComponent
        C.Menu {
            id: cardMenu
            objectName: "noteActions"
            C.MenuItem {
                text: card.cardData.isPinned ? qsTr("Unpin Note") : qsTr("Pin Note")
                onTriggered: card.notesPage.setPinned(card.cardData.noteID, !card.cardData.isPinned)
            }
            C.MenuItem {
                objectName: "addToNote"
                text: qsTr("Add to Note\u2026")
                onTriggered: card.notesPage.addToNote(card.cardData.noteID)
            }
            C.MenuItem {
                objectName: "continueRecording"
                text: qsTr("Continue Recording")
                // Read each time the menu opens: a recording started elsewhere disables it.
                enabled: cardMenu.visible && card.notesPage.canContinueRecording()
                onTriggered: card.notesPage.continueRecording(card.cardData.noteID)
            }
            C.Menu {
                title: qsTr("Space")
                C.MenuItem {
                    text: qsTr("No Space")
                    checkable: true
                    checked: (card.cardData.spaceID || "") === ""
                    onTriggered: card.notesPage.file(card.cardData.noteID, "")
                }
                id: spaceMenu
                Instantiator {
                    model: card.notesPage ? card.notesPage.spaces : []
                    delegate: C.MenuItem {
                        required property var modelData
                        text: modelData.name
                        checkable: true
                        checked: card.cardData.spaceID === modelData.id
                        onTriggered: card.notesPage.file(card.cardData.noteID, modelData.id)
                    }
                    onObjectAdded: (index, item) => spaceMenu.insertItem(index + 1, item)
                    onObjectRemoved: (index, item) => spaceMenu.removeItem(item)
                }
            }
            C.Menu {
                objectName: "keepAs"
                title: qsTr("Keep as")
                C.MenuItem {
                    objectName: "role:reference"
                    text: qsTr("Reference")
                    checkable: true
                    checked: card.cardData.role === "reference"
                    onTriggered: card.notesPage.setRole(card.cardData.noteID, "reference")
                }
                C.MenuItem {
                    objectName: "role:fleeting"
                    text: qsTr("Fleeting")
                    checkable: true
                    checked: card.cardData.role === "fleeting"
                    onTriggered: card.notesPage.setRole(card.cardData.noteID, "fleeting")
                }
                C.MenuItem {
                    objectName: "role:taskOnly"
                    text: qsTr("Task only")
                    checkable: true
                    checked: card.cardData.role === "taskOnly"
                    onTriggered: card.notesPage.setRole(card.cardData.noteID, "taskOnly")
                }
            }
            C.MenuItem { text: qsTr("Copy Note ID"); onTriggered: card.notesPage.copyID(card.cardData.noteID) }
            // No share sheet here: sharing puts the note's file, or its text, on the clipboard.
            C.Menu {
                objectName: "share"
                title: qsTr("Share")
                C.MenuItem {
                    objectName: "shareCopy"
                    text: qsTr("Copy")
                    onTriggered: card.notesPage.share(card.cardData.noteID)
                }
            }
            C.MenuSeparator {}
            C.MenuItem {
                text: card.cardData.isArchived ? qsTr("Unarchive") : qsTr("Archive")
                onTriggered: card.notesPage.toggleArchive(card.cardData.noteID)
            }
            C.MenuItem { objectName: "deleteNote"; text: qsTr("Delete"); onTriggered: card.notesPage.trash(card.cardData.noteID) }
        }
    }
}
