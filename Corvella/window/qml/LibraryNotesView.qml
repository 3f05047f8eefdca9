import QtQuick
import TessalineUI
import Corvella.Meetings
import Corvella.Window

// The notes page of a route: its heading, the header of search field and filter pills, and the
// route's notes as day sections of rows or of cards; around them the undo banner, the drop target
// for audio files and the record bar. An open note shows the reader instead.
Item {
    id: page
    required property LibraryWindowContext library
    property bool sidebarIconOnly: false
    readonly property LibraryNotesPage notes: library.page
    readonly property QtObject navigation: library.state
    readonly property bool wantsSearch: navigation.searchFocus > 0 || navigation.query.length > 0
    readonly property bool showsHeader: !library.sidebarVisible || (sidebarIconOnly && wantsSearch)
    property bool isDropTarget: false

    function scrolledAway(distance) { navigation.isHeadingScrolledAway = distance > 60 }

    // The keyboard: the open note, else the list or the grid. A text field keeps it.
    function focusContent() {
        if (page.library.showsReader && reader.item) reader.item.forceActiveFocus()
        else if (page.notes.isGrid) grid.forceActiveFocus()
        else list.forceActiveFocus()
    }
    function typing() {
        const item = Window.activeFocusItem
        return item !== null && item.hasOwnProperty("cursorPosition") && !item.readOnly
    }
    function openNote(noteID) { if (noteID) page.notes.open(noteID) }
    // The note last opened, for the list to come back to it when the reader closes; the window may be
    // made with a note open already (one opened from outside while no window was).
    property string lastOpened
    Component.onCompleted: if (navigation.openNoteID.length > 0) lastOpened = navigation.openNoteID
    Connections {
        target: page.navigation
        function onOpenNoteChanged() {
            if (page.navigation.openNoteID.length > 0) page.lastOpened = page.navigation.openNoteID
        }
    }

    Loader {
        id: reader
        anchors.fill: parent
        active: page.library.showsReader
        source: active ? page.library.paneFor("reader") : ""
        onLoaded: {
            if (item.hasOwnProperty("library")) item.library = page.library
            if (!page.typing()) item.forceActiveFocus()
        }
    }

    Item {
        id: body
        anchors.fill: parent
        visible: !page.library.showsReader
        // Closing the reader clears the flag, but the page comes back where it was scrolled to, and
        // the keyboard to the note just read.
        onVisibleChanged: {
            if (!visible) return
            page.scrolledAway(page.notes.isGrid ? grid.contentY : list.contentY - list.originY)
            const row = page.notes.rowOf(page.lastOpened)
            if (row >= 0) {
                if (page.notes.isGrid) grid.setCurrent(row)
                else list.currentIndex = row
            }
            if (!page.typing()) page.focusContent()
        }

        Component {
            id: headingComponent
            Column {
                width: parent ? parent.width : 0
                spacing: 12
                bottomPadding: 20
                Text {
                    x: 16
                    width: parent.width - 32
                    text: page.library.pageHeading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Typography.serifFamily
                    font.pixelSize: 30
                    color: Colors.primary
                    Accessible.role: Accessible.Heading
                }
                LibrarySearchField {
                    visible: page.showsHeader && page.wantsSearch
                    x: 16
                    width: parent.width - 32
                    navigation: page.navigation
                }
                FilterRow {
                    visible: page.showsHeader && !page.library.sidebarVisible
                    width: parent.width
                    library: page.library
                }
                // Files waiting to become notes are listed above the notes of the all route.
                Loader {
                    objectName: "pendingTranscriptions"
                    active: page.library.transcriptions !== null && page.navigation.routeID === "all"
                    visible: active && item !== null && item.visible
                    x: 16
                    width: parent.width - 32
                    sourceComponent: PendingTranscriptions { queue: page.library.transcriptions }
                }
                EmptyState {
                    visible: page.notes.count === 0
                    topPadding: 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    systemImage: page.notes.emptySymbol
                    title: page.notes.emptyTitle
                    message: page.notes.emptyMessage
                    actionTitle: page.notes.libraryIsEmpty ? qsTr("Capture") : ""
                    action: page.notes.libraryIsEmpty ? function() { page.library.write() } : null
                }
            }
        }

        // From the keyboard: Tab comes here, the arrows move the ring, Page Up and Page Down a page of
        // rows, Home and End to the first and the last; Return opens the note.
        ListView {
            id: list
            objectName: "noteList"
            visible: !page.notes.isGrid
            activeFocusOnTab: true
            Keys.onReturnPressed: if (currentItem) page.openNote(currentItem.cardData.noteID)
            Keys.onEnterPressed: if (currentItem) page.openNote(currentItem.cardData.noteID)
            Keys.onPressed: (event) => {
                if (count === 0) return
                const rowStep = (currentItem ? currentItem.height : 1) + spacing
                const pageRows = Math.max(1, Math.floor((height - bottomMargin) / rowStep))
                let to = currentIndex
                switch (KeyboardNavigation.moveFor(event.key, event.modifiers)) {
                case KeyboardNavigation.ToStart: to = 0; break
                case KeyboardNavigation.ToEnd: to = count - 1; break
                case KeyboardNavigation.LineUp: to = currentIndex - 1; break
                case KeyboardNavigation.LineDown: to = currentIndex + 1; break
                case KeyboardNavigation.PageUp: to = currentIndex - pageRows; break
                case KeyboardNavigation.PageDown: to = currentIndex + pageRows; break
                default: return
                }
                currentIndex = Math.max(0, Math.min(count - 1, to))
                if (currentIndex === 0) positionViewAtBeginning()
                else reveal()
                event.accepted = true
            }
            // The row with the ring in view whole, above the floating bar.
            function reveal() {
                if (!currentItem) return
                positionViewAtIndex(currentIndex, ListView.Contain)
                const under = currentItem.y + currentItem.height - (contentY + height - bottomMargin)
                if (under > 0) contentY += under
            }
            anchors.fill: parent
            anchors.margins: 24
            anchors.bottomMargin: 0
            bottomMargin: 102
            clip: true
            // No delegate reuse: a row removed while its leaving animation runs would go to the pool
            // still animating, and this view would neither hide it nor stop it. It stayed drawn over
            // the rows that remained, or, handed to a new row, faded that row out or moved it away.
            model: page.notes.isGrid ? null : page.notes
            header: headingComponent
            spacing: 8
            section.property: "section"
            section.delegate: DaySectionTitle {}
            delegate: NoteCard {
                required property var card
                width: list.width
                cardData: card
                rowLayout: true
                notesPage: page.notes
                showsFocusRing: ListView.isCurrentItem && list.activeFocus && KeyboardNavigation.active
                transformOrigin: Item.Left
            }
            // Rows come in from above and leave shrinking a little, on the list's spring; with
            // reduced motion the spring has no length and the change is immediate.
            add: Transition {
                id: rowAdded
                FluidAnimation { property: "opacity"; from: 0; to: 1; spring: Motion.make(0.4, 0.88) }
                FluidAnimation {
                    property: "y"
                    from: rowAdded.ViewTransition.destination.y - 24
                    to: rowAdded.ViewTransition.destination.y
                    spring: Motion.make(0.4, 0.88)
                }
            }
            remove: Transition {
                FluidAnimation { property: "opacity"; to: 0; spring: Motion.make(0.4, 0.88) }
                FluidAnimation { property: "scale"; to: 0.96; spring: Motion.make(0.4, 0.88) }
            }
            displaced: Transition {
                FluidAnimation { property: "y"; spring: Motion.make(0.4, 0.88) }
                FluidAnimation { property: "opacity"; to: 1; spring: Motion.make(0.4, 0.88) }
                FluidAnimation { property: "scale"; to: 1; spring: Motion.make(0.4, 0.88) }
            }
            onContentYChanged: page.scrolledAway(contentY - originY)
        }

        // From the keyboard: the arrows move the ring from card to card (up and down to the nearest
        // card above or below), the page keys, Home and End as in the list, Return opens the note.
        // Only the cards near the screen are made: the grid's model places all of them and lists those.
        Flickable {
            id: grid
            objectName: "noteGrid"
            visible: page.notes.isGrid
            activeFocusOnTab: true
            property int currentIndex: 0
            // The note the ring is on: notes that come or go before it leave the ring on it.
            property string currentNote: ""
            function setCurrent(index) {
                currentIndex = index
                currentNote = page.notes.card(index).noteID || ""
            }
            Connections {
                target: page.notes
                function onRebuilt() {
                    const row = page.notes.rowOf(grid.currentNote)
                    if (row >= 0) grid.currentIndex = row
                    else grid.setCurrent(Math.max(0, Math.min(grid.currentIndex, page.notes.count - 1)))
                }
            }
            function moveTo(index) {
                // Past the cards read so far the ring reads the next ones, as the wheel does near the end.
                if (index >= page.notes.count && page.notes.hasMore) page.notes.loadMore()
                const last = page.notes.count - 1
                if (last < 0) return
                setCurrent(Math.max(0, Math.min(last, index)))
                followsRing = true
                revealCurrent()
            }
            // The card with the ring in view whole, above the floating bar; cards placed by a guess
            // of their heights move as they are made, and the view follows the ring's card until the
            // user scrolls.
            property bool followsRing: false
            onMovementStarted: followsRing = false
            onContentHeightChanged: if (followsRing && activeFocus) revealCurrent()
            function revealCurrent() {
                const card = cards.cardRect(currentIndex)
                if (card.height <= 0) return
                const top = cardsArea.y + card.y
                const maxY = Math.max(0, contentHeight + bottomMargin - height)
                if (top < contentY) contentY = Math.max(0, top)
                else if (top + card.height > contentY + height - bottomMargin)
                    contentY = Math.min(maxY, top + card.height - height + bottomMargin)
            }
            Connections {
                target: cards
                function onLayoutChanged() { if (grid.followsRing && grid.activeFocus) grid.revealCurrent() }
            }
            function moveVertically(down) {
                let best = cards.cardBeyond(currentIndex, down)
                // Under the last cards read there may be more to read: the wheel reads them once the
                // page's end comes near, which a ring at the foot of a short column never brings.
                if (best < 0 && down && page.notes.hasMore) {
                    page.notes.loadMore()
                    best = cards.cardBeyond(currentIndex, down)
                }
                if (best >= 0) moveTo(best)
            }
            // A page's height up or down from the card with the ring, to the card there.
            function moveByPage(down) {
                const from = cards.cardRect(currentIndex)
                const span = height - bottomMargin
                let at = currentIndex
                for (;;) {
                    let next = cards.cardBeyond(at, down)
                    if (next < 0 && down && page.notes.hasMore) {
                        page.notes.loadMore()
                        next = cards.cardBeyond(at, down)
                    }
                    if (next < 0) break
                    at = next
                    const card = cards.cardRect(at)
                    if (down ? card.y + card.height > from.y + span : card.y < from.y - span) break
                }
                if (at === currentIndex) at = down ? page.notes.count - 1 : 0
                moveTo(at)
            }
            onActiveFocusChanged: if (activeFocus) moveTo(currentIndex)
            Keys.onLeftPressed: moveTo(currentIndex - 1)
            Keys.onRightPressed: moveTo(currentIndex + 1)
            Keys.onUpPressed: moveVertically(false)
            Keys.onDownPressed: moveVertically(true)
            Keys.onPressed: (event) => {
                if (page.notes.count === 0) return
                switch (KeyboardNavigation.moveFor(event.key, event.modifiers)) {
                case KeyboardNavigation.ToStart:
                    moveTo(0)
                    contentY = 0
                    break
                case KeyboardNavigation.ToEnd:
                    page.notes.loadAll()
                    moveTo(page.notes.count - 1)
                    break
                case KeyboardNavigation.PageUp: moveByPage(false); break
                case KeyboardNavigation.PageDown: moveByPage(true); break
                default: return
                }
                event.accepted = true
            }
            Keys.onReturnPressed: page.openNote(page.notes.card(currentIndex).noteID)
            Keys.onEnterPressed: page.openNote(page.notes.card(currentIndex).noteID)
            anchors.fill: parent
            anchors.margins: 24
            anchors.bottomMargin: 0
            bottomMargin: 102
            clip: true
            contentHeight: gridColumn.height
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: {
                page.scrolledAway(contentY)
                if (page.notes.hasMore && sentinel.y - contentY < height) page.notes.loadMore()
            }
            Column {
                id: gridColumn
                width: grid.width
                spacing: 20
                Loader { width: parent.width; sourceComponent: headingComponent }
                Item {
                    id: cardsArea
                    width: parent.width
                    height: cards.contentHeight
                    LibraryGridModel {
                        id: cards
                        notesPage: page.notes.isGrid ? page.notes : null
                        width: cardsArea.width
                        viewTop: grid.contentY - cardsArea.y
                        viewHeight: grid.height
                        titleHeight: titleProbe.height
                        // A flick tells its speed from its first frame on: until then the cards stay
                        // where they are, as a flick stopped under them would not go on.
                        holding: grid.flicking && grid.verticalVelocity === 0
                        // Setting the position ends a flick (a wheel's too): it goes on from there, at
                        // the speed it had.
                        onShifted: (by) => {
                            const flicking = grid.flicking
                            const velocity = grid.verticalVelocity
                            grid.contentY = Math.max(0, grid.contentY + by)
                            if (flicking) grid.flick(0, -velocity)
                        }
                    }
                    DaySectionTitle {
                        id: titleProbe
                        visible: false
                        section: "Today"
                    }
                    Repeater {
                        model: cards.titles
                        delegate: DaySectionTitle {
                            required property var modelData
                            y: modelData.y
                            section: modelData.title
                        }
                    }
                    Repeater {
                        model: cards
                        delegate: NoteCard {
                            id: gridCard
                            required property int cardIndex
                            required property string cardKey
                            required property real cardX
                            required property real cardY
                            required property real cardWidth
                            x: cardX
                            y: cardY
                            width: cardWidth
                            // By the note: the page's rows move before this card is told its new place.
                            cardData: {
                                page.notes.cardsRevision
                                return page.notes.card(page.notes.rowOf(cardKey))
                            }
                            rowLayout: false
                            notesPage: page.notes
                            showsFocusRing: grid.activeFocus && grid.currentIndex === cardIndex
                                            && KeyboardNavigation.active
                            onImplicitHeightChanged: cards.measured(cardKey, implicitHeight)
                            Component.onCompleted: cards.measured(cardKey, implicitHeight)
                        }
                    }
                }
                Item {
                    id: sentinel
                    objectName: "gridSentinel"
                    width: 1
                    height: 1
                    visible: page.notes.hasMore
                }
            }
        }

        // Audio and video files dropped here are queued for transcription.
        DropArea {
            anchors.fill: parent
            keys: ["text/uri-list"]
            // A drag of files the page would refuse gets no frame and no drop.
            onEntered: (drag) => {
                drag.accepted = page.notes.takesDrop(drag.urls)
                page.isDropTarget = drag.accepted
            }
            onExited: page.isDropTarget = false
            onDropped: (drop) => {
                page.isDropTarget = false
                if (page.notes.acceptDrop(drop.urls)) drop.accept(Qt.CopyAction)
            }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 6
            radius: 14
            color: "transparent"
            border.width: 2
            border.color: Colors.accent
            opacity: page.isDropTarget ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }

        UndoBanner {
            visible: page.notes.hasUndo
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            onUndo: page.notes.undo()
            onDismiss: page.notes.dismissUndo()
        }

        // Notes scrolling under the floating bar fade into the page, so that no card's text shows
        // through between the bar's pills.
        Rectangle {
            objectName: "recordBarFade"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 96
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(Colors.canvas.r, Colors.canvas.g, Colors.canvas.b, 0) }
                GradientStop { position: 0.55; color: Colors.canvas }
                GradientStop { position: 1; color: Colors.canvas }
            }
        }

        LibraryRecordBar {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 32, 560)
            anchors.bottomMargin: 16
            recorder: page.library.recorder
            onSearch: page.navigation.requestSearchFocus()
            onWrite: page.library.write()
        }
    }
}
