import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The languages the user dictates in: the top one is the dictation key's, the others have letters.
SettingsPaneContainer {
    id: pane
    LanguagesPaneModel { id: languages }
    property string draggingCode: ""
    property int draggingPosition: -1
    property real dragTranslation: 0
    property real rowStride: 44

    // A language no recogniser on this computer hears is listed, but cannot be added.
    function addEntry(language) {
        return language.available ? {title: language.name, value: language.code}
                                  : {title: qsTr("%1 (not available on this computer)").arg(language.name),
                                     value: language.code, enabled: false}
    }

    SettingsPaneSection {
        title: qsTr("Languages you speak")
        systemImage: "globe"
        Column {
            id: list
            width: parent.width
            Repeater {
                // Rows keep their delegates across changes: a reorder or a letter keeps the keyboard where it was.
                model: KeyedRows { rows: languages.rows; key: "code" }
                Item {
                    id: row
                    required property var modelData
                    readonly property int position: modelData.position
                    readonly property bool dragged: pane.draggingCode === modelData.code
                    // Set while the language's own speech model is not installed.
                    readonly property var speechModel: languages.models[modelData.code]
                    width: list.width
                    height: line.height
                    z: dragged ? 1 : 0
                    onHeightChanged: if (height > 0) pane.rowStride = height
                    transform: Translate {
                        y: pane.draggingPosition < 0 ? 0
                           : languages.rowOffset(row.position, pane.draggingPosition, pane.dragTranslation, pane.rowStride)
                        Behavior on y {
                            enabled: !row.dragged
                            FluidAnimation { spring: Motion.snappyTracking }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: row.dragged
                        radius: 6
                        color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.1)
                    }
                    Rectangle {
                        visible: row.position > 0
                        x: 16
                        width: parent.width - 16
                        height: 1
                        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
                    }
                    Row {
                        id: line
                        x: 16
                        width: parent.width - 32
                        topPadding: 10
                        bottomPadding: 10
                        spacing: 8
                        Accessible.role: Accessible.ListItem
                        Accessible.name: row.modelData.name
                        Item {
                            width: 20
                            height: 24
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("Reorder")
                            Accessible.onIncreaseAction: languages.moveDown(row.position)
                            Accessible.onDecreaseAction: languages.moveUp(row.position)
                            Text {
                                anchors.centerIn: parent
                                text: "\u2261"
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: row.dragged ? Colors.accent : Colors.secondary
                            }
                            ToolTip.visible: handle.containsMouse && !row.dragged
                            ToolTip.text: qsTr("Drag to reorder")
                            MouseArea {
                                id: handle
                                anchors.fill: parent
                                hoverEnabled: true
                                preventStealing: true
                                cursorShape: Qt.OpenHandCursor
                                property real startY: 0
                                onPressed: mouse => { startY = mapToItem(list, mouse.x, mouse.y).y }
                                onPositionChanged: mouse => {
                                    // Hover moves too (the dropped row stays under the pointer): only a held button drags.
                                    if (!pressed) return
                                    const dy = mapToItem(list, mouse.x, mouse.y).y - startY
                                    if (pane.draggingCode.length === 0 && Math.abs(dy) < 2) return
                                    pane.draggingCode = row.modelData.code
                                    pane.draggingPosition = row.position
                                    pane.dragTranslation = dy
                                }
                                onReleased: {
                                    if (pane.draggingCode.length === 0) return
                                    const target = languages.dragTarget(pane.draggingPosition, pane.dragTranslation, pane.rowStride)
                                    const from = pane.draggingPosition
                                    pane.draggingCode = ""
                                    pane.draggingPosition = -1
                                    pane.dragTranslation = 0
                                    if (target >= 0) languages.moveRow(from, target)
                                }
                            }
                        }
                        FlagView {
                            anchors.verticalCenter: parent.verticalCenter
                            languageCode: row.modelData.code
                            size: 18
                        }
                        Text {
                            objectName: "languageName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: line.width - 20 - 18 - caps.width - downloadButton.width - removeButton.width - 8 * 6
                            text: !row.modelData.available ? qsTr("%1 (not available on this computer)").arg(row.modelData.name)
                                  : !row.speechModel ? row.modelData.name
                                  : row.speechModel.state === "installing"
                                    ? (row.speechModel.amount.length > 0
                                       ? qsTr("%1 (downloading, %2 %, %3)").arg(row.modelData.name).arg(Math.floor(row.speechModel.progress * 100)).arg(row.speechModel.amount)
                                       : qsTr("%1 (downloading, %2 %)").arg(row.modelData.name).arg(Math.round(row.speechModel.progress * 100)))
                                  : row.speechModel.error.length > 0 ? qsTr("%1 (could not be downloaded)").arg(row.modelData.name)
                                  : qsTr("%1 (not downloaded yet)").arg(row.modelData.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Typography.body.size
                            color: row.speechModel && row.speechModel.state !== "installing" ? Colors.warning : Colors.primary
                            ToolTip.visible: nameHover.hovered && row.speechModel !== undefined && row.speechModel.error.length > 0
                            ToolTip.text: row.speechModel ? row.speechModel.error : ""
                            HoverHandler { id: nameHover }
                        }
                        RowActionButton {
                            id: downloadButton
                            objectName: "downloadModel"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.speechModel !== undefined && row.speechModel.state === "notInstalled"
                            width: visible ? implicitWidth : 0
                            symbol: "arrow.down.to.line"
                            title: qsTr("Download")
                            help: qsTr("Download its speech model: nothing said in %1 is heard until it is here").arg(row.modelData.name)
                            accessibilityLabel: qsTr("Download %1").arg(row.modelData.name)
                            onClicked: languages.downloadModel(row.modelData.code)
                        }
                        ShortcutKeycaps {
                            id: caps
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.letter.length > 0
                            width: visible ? implicitWidth : 0
                            glyphs: [{text: languages.keySymbol}, {text: row.modelData.letter}]
                            size: 18
                        }
                        RowActionButton {
                            id: removeButton
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "minus.circle.fill"
                            enabled: languages.pickedCount > 1
                            help: languages.pickedCount > 1 ? qsTr("Stop listening for this language")
                                                            : qsTr("Corvella needs at least one language")
                            accessibilityLabel: qsTr("Remove %1").arg(row.modelData.name)
                            onClicked: languages.remove(row.modelData.code)
                        }
                    }
                }
            }
        }
        Rectangle {
            x: 16
            width: parent.width - 16
            height: 1
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
        }
        Item {
            width: parent.width
            height: addButton.height + 20
            AbstractButton {
                FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
                id: addButton
                x: 16
                y: 10
                enabled: languages.addableShared.length + languages.addableOwn.length > 0
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: qsTr("Add language")
                contentItem: Row {
                    spacing: 4
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "plus"
                        size: Typography.calloutSize
                        color: Colors.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Add language")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.calloutSize
                        font.weight: Font.Medium
                        color: Colors.accent
                    }
                }
                onClicked: addMenu.popup(addButton, 0, addButton.height)
            }
            ChoiceMenu {
                id: addMenu
                entries: {
                    let out = []
                    if (languages.addableShared.length > 0)
                        out = out.concat([{title: qsTr("Heard together with your first language"), enabled: false}],
                                         languages.addableShared.map(pane.addEntry))
                    if (languages.addableOwn.length > 0)
                        out = out.concat([{title: qsTr("Need a key of their own"), enabled: false}],
                                         languages.addableOwn.map(pane.addEntry))
                    return out
                }
                onChosen: value => languages.add(value)
            }
        }
        Rectangle {
            x: 16
            width: parent.width - 16
            height: 1
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
        }
        SettingsNote {
            SettingsInfoText { text: qsTr("Your dictation key speaks the top language. Drag to reorder.") }
            SettingsInfoText {
                visible: languages.pickedCount >= 2
                text: qsTr("Languages with a letter: hold your dictation key, then tap it.")
            }
        }
    }
    TranslationGroup {}
}
