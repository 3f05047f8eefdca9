import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Indicator

// The quick-capture panel: header actions and recordings, the editor with the captured files, and a
// footer with the summary, Close and Capture. Every command goes to the controller; the view writes
// only the draft's text and Space, dropped items and the drop highlight.
Item {
    id: root
    required property var model
    required property var controller
    property var panel
    width: 580
    height: 400

    function focusEditor() { editor.forceActiveFocus() }
    readonly property int focusRequest: root.model.focusRequest
    onFocusRequestChanged: focusEditor()
    readonly property bool windowActive: Window.active
    onWindowActiveChanged: if (windowActive) focusEditor()
    Component.onCompleted: focusEditor()

    OverlayGlass { anchors.fill: parent }

    DropArea {
        anchors.fill: parent
        onEntered: root.model.isDropTarget = true
        onExited: root.model.isDropTarget = false
        onDropped: (drop) => {
            root.model.drop(drop.urls)
            drop.accept()
        }
    }

    component HeaderButton: PressButton {
        id: button
        property string symbol
        property string tip
        property color tint: Colors.secondary
        implicitWidth: 28
        implicitHeight: 28
        visibleSize: 28
        Accessible.name: tip
        C.ToolTip.visible: hovered && tip.length > 0
        C.ToolTip.text: tip
        C.ToolTip.delay: 600
        contentItem: Item {
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.12)
            }
            Symbol {
                anchors.centerIn: parent
                name: button.symbol
                size: 15
                color: button.tint
                opacity: button.enabled ? 1 : 0.4
            }
        }
    }

    component ActivityPill: Rectangle {
        id: pill
        property string symbol
        property string elapsedText
        property bool finishing: false
        signal stop()
        implicitWidth: pillRow.implicitWidth + 24
        implicitHeight: 28
        radius: height / 2
        color: Qt.rgba(Colors.recordRed.r, Colors.recordRed.g, Colors.recordRed.b, 0.14)
        border.width: 0.5
        border.color: Qt.rgba(Colors.recordRed.r, Colors.recordRed.g, Colors.recordRed.b, 0.3)
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            RecordingLight { anchors.verticalCenter: parent.verticalCenter; diameter: 7; isLive: true }
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: pill.symbol; size: 13; color: Colors.secondary }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.elapsedText
                textFormat: Text.PlainText
                font.pixelSize: Typography.calloutSize
                font.weight: Font.Medium
                color: Colors.primary
            }
            C.BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.finishing
                running: visible
                implicitWidth: 16
                implicitHeight: 16
            }
            PressButton {
                objectName: "stopButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: !pill.finishing
                onClicked: pill.stop()
                contentItem: Row {
                    spacing: 4
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: "stop.fill"; size: 9; color: Colors.recordRed }
                    Text {
                        text: qsTr("Stop")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.calloutSize
                        font.weight: Font.DemiBold
                        color: Colors.recordRed
                    }
                }
            }
        }
    }

    // The screen pill's clock: once a second while the recording runs.
    property int tick: 0
    Timer {
        interval: 1000
        repeat: true
        running: root.model.screenActive
        onTriggered: root.tick++
    }

    Column {
        anchors.fill: parent

        // Header.
        Item {
            width: parent.width
            height: 56
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                HeaderButton {
                    objectName: "addFilesButton"
                    symbol: "doc.badge.plus"
                    tip: qsTr("Add files (Ctrl+O)")
                    onClicked: root.controller.addFiles()
                }
                HeaderButton {
                    objectName: "screenshotButton"
                    symbol: "camera.viewfinder"
                    tip: qsTr("Capture a window or display")
                    enabled: root.model.screenshotEnabled
                    onClicked: root.controller.takeScreenshot()
                }
                HeaderButton {
                    objectName: "recordScreenButton"
                    visible: !root.model.screenActive
                    symbol: "rectangle.inset.filled.badge.record"
                    tip: qsTr("Record Screen")
                    onClicked: root.controller.toggleScreenRecording()
                }
                ActivityPill {
                    objectName: "screenPill"
                    visible: root.model.screenActive
                    symbol: "rectangle.inset.filled"
                    finishing: root.model.screenFinishing
                    elapsedText: {
                        root.tick  // re-read once a second
                        return root.model.clockText(root.model.screenElapsed())
                    }
                    onStop: root.controller.toggleScreenRecording()
                }
                HeaderButton {
                    objectName: "recordVoiceButton"
                    visible: !root.model.voiceActive
                    symbol: "mic.fill"
                    tint: Colors.recordRed
                    tip: qsTr("Record Voice")
                    onClicked: root.controller.toggleVoiceMemo()
                }
                ActivityPill {
                    objectName: "voicePill"
                    visible: root.model.voiceActive
                    symbol: "mic.fill"
                    finishing: root.model.voiceFinishing
                    elapsedText: root.model.clockText(root.model.voiceElapsed)
                    onStop: root.controller.toggleVoiceMemo()
                }
            }

            Text {
                objectName: "targetTitle"
                visible: root.model.hasTarget
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 260)
                text: qsTr("Add to %1").arg(root.model.targetTitle)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: Typography.calloutSize
                font.weight: Font.Medium
                color: Colors.secondary
            }

            PressButton {
                id: spacePicker
                objectName: "spacePicker"
                visible: !root.model.hasTarget
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: spaceRow.implicitWidth + 12 + 24
                implicitHeight: 28
                onClicked: spaceMenu.popup(spacePicker, 0, spacePicker.height + 4)
                contentItem: Item {
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
                        border.width: 0.5
                        border.color: Qt.rgba(1, 1, 1, 0.12)
                    }
                    Row {
                        id: spaceRow
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.model.hasSpace ? "square.stack.3d.up" : "tray"
                            size: 13
                            color: Colors.primary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.selectedSpaceName
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.calloutSize
                            font.weight: Font.Medium
                            color: Colors.primary
                        }
                    }
                    Symbol {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        size: 9
                        color: Colors.secondary
                    }
                }
                // Left open as the panel hides, the menu would come back open with it.
                Connections {
                    target: spacePicker.Window.window
                    function onVisibleChanged() {
                        if (!spacePicker.Window.window.visible) spaceMenu.dismiss()
                    }
                }
                C.Menu {
                    id: spaceMenu
                    C.MenuItem { text: qsTr("No Space"); onTriggered: root.model.chooseSpace("") }
                    C.MenuSeparator { visible: root.model.spaceItems.length > 0; height: visible ? implicitHeight : 0 }
                    Instantiator {
                        model: root.model.spaceItems
                        delegate: C.MenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: root.model.chooseSpace(modelData.id)
                        }
                        onObjectAdded: (index, object) => spaceMenu.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => spaceMenu.removeItem(object)
                    }
                }
            }
        }

        // Body.
        Item {
            width: parent.width
            height: parent.height - 56 - 44
            Column {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8

                Rectangle {
                    id: editorBox
                    width: parent.width
                    height: parent.height - (strip.visible ? strip.height + 8 : 0)
                    radius: 10
                    color: root.model.isDropTarget
                           ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.12)
                           : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
                    border.width: 1
                    border.color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b,
                                          root.model.isDropTarget ? 0.7 : 0)

                    Flickable {
                        id: flick
                        anchors.fill: parent
                        anchors.margins: 8
                        clip: true
                        contentWidth: width
                        contentHeight: editor.implicitHeight
                        boundsBehavior: Flickable.StopAtBounds
                        function ensureVisible(r) {
                            if (contentY >= r.y) contentY = r.y
                            else if (contentY + height <= r.y + r.height) contentY = r.y + r.height - height
                        }
                        TextEdit {
                            id: editor
                            objectName: "editor"
                            width: flick.width
                            height: Math.max(implicitHeight, flick.height)
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            selectByMouse: true
                            font.pixelSize: 14
                            color: Colors.primary
                            text: root.model.text
                            onTextChanged: if (root.model.text !== text) root.model.text = text
                            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
                        }
                    }
                    Text {
                        objectName: "placeholder"
                        visible: root.model.text.length === 0 && editor.preeditText.length === 0
                        x: 13
                        y: 8
                        text: qsTr("Write a note, paste a link, or drop files")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.bodySize
                        color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.6)
                    }
                }

                ListView {
                    id: strip
                    objectName: "fileStrip"
                    width: parent.width
                    height: 28
                    visible: count > 0
                    orientation: ListView.Horizontal
                    spacing: 6
                    clip: true
                    model: root.model.stripFiles
                    delegate: Rectangle {
                        id: chip
                        required property string modelData
                        readonly property string fileName: modelData.substring(modelData.lastIndexOf("/") + 1)
                        width: chipRow.implicitWidth + 2 + 8
                        height: 28
                        radius: 14
                        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.06)
                        Row {
                            id: chipRow
                            x: 2
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            // The type's icon at once; the file's own preview over it once made.
                            Item {
                                objectName: "fileThumbnail"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                readonly property bool showsPreview: preview.status === Image.Ready
                                Image {
                                    objectName: "fileIcon"
                                    anchors.fill: parent
                                    visible: !parent.showsPreview
                                    sourceSize: Qt.size(44, 44)
                                    fillMode: Image.PreserveAspectFit
                                    source: "image://corvella-file-icon/" + encodeURIComponent(chip.modelData)
                                }
                                Image {
                                    id: preview
                                    objectName: "filePreview"
                                    anchors.fill: parent
                                    asynchronous: true
                                    sourceSize: Qt.size(44, 44)
                                    source: root.model.hasFilePreview(chip.modelData)
                                            ? "image://corvella-capture-preview/22/" + encodeURIComponent(chip.modelData) : ""
                                }
                                ImageOutline { anchors.fill: parent; radius: 6; visible: parent.showsPreview }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, 160)
                                text: chip.fileName
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font.pixelSize: Typography.calloutSize
                                color: Colors.primary
                            }
                            PressButton {
                                anchors.verticalCenter: parent.verticalCenter
                                Accessible.name: qsTr("Remove %1").arg(chip.fileName)
                                onClicked: root.model.removeFile(chip.modelData)
                                contentItem: Symbol { name: "xmark.circle.fill"; size: 14; color: Colors.secondary; opacity: 0.6 }
                            }
                        }
                    }
                }
            }
        }

        // Footer.
        Rectangle {
            width: parent.width
            height: 44
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.03)
            Row {
                objectName: "summary"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: root.model.showsSummary
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.model.summarySymbol
                    size: 13
                    color: Colors.secondary
                }
                Text {
                    id: summaryText
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.summaryText
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    font.weight: Font.Medium
                    color: Colors.secondary
                    Behavior on text {
                        SequentialAnimation {
                            NumberAnimation { target: summaryText; property: "opacity"; to: 0; duration: 100 }
                            PropertyAction {}
                            NumberAnimation { target: summaryText; property: "opacity"; to: 1; duration: 100 }
                        }
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                PressButton {
                    objectName: "closeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: root.controller.closePanel()
                    contentItem: OverlayHint { title: "Close"; keys: ["esc"] }
                }
                OverlayCapsuleButton {
                    id: captureButton
                    objectName: "captureButton"
                    anchors.verticalCenter: parent.verticalCenter
                    prominent: true
                    enabled: root.model.canCapture
                    text: qsTr("Capture") + "  Ctrl+\u21a9"
                    onClicked: root.controller.save()
                }
            }
        }
    }

    // The saved confirmation over everything.
    Rectangle {
        objectName: "savedOverlay"
        anchors.fill: parent
        radius: 26
        color: Colors.isDark ? Qt.rgba(0.12, 0.12, 0.13, 0.92) : Qt.rgba(0.97, 0.97, 0.97, 0.92)
        opacity: root.model.isSaved ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Column {
            anchors.centerIn: parent
            spacing: 8
            Symbol {
                id: savedSymbol
                objectName: "savedSymbol"
                anchors.horizontalCenter: parent.horizontalCenter
                name: "checkmark.circle.fill"
                size: 34
                color: Colors.accent
                // A bounce each time the saved flag changes (none under reduced motion).
                readonly property bool saved: root.model.isSaved
                onSavedChanged: if (!Motion.prefersReducedMotion) bounce.restart()
                SequentialAnimation {
                    id: bounce
                    NumberAnimation { target: savedSymbol; property: "scale"; to: 1.25; duration: 140; easing.type: Easing.OutQuad }
                    NumberAnimation { target: savedSymbol; property: "scale"; to: 1; duration: 260; easing.type: Easing.OutBack }
                }
            }
            Text {
                objectName: "savedText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.savedText
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Colors.primary
            }
        }
    }
}
