import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window
import Corvella.Reader

// One idea: its title and sentence, the passages it was drawn from (each opens its note), what was
// written from it and the kinds of piece it can still be written into.
LibraryPage {
    id: root
    objectName: "ideaDetail"
    property var idea: ({})
    // The ideas model: writes, copies and deletes the pieces.
    property var model: null
    readonly property bool titled: (idea.title || "").length > 0
    // Said instead of offering to write when there is no server to write with.
    readonly property string noServer: model ? model.noServer : ""
    signal back()
    signal openSource(string noteID)

    title: idea.heading || ""
    subtitle: titled ? idea.sentence : ""
    accessory: Component {
        // The band spans the column; the button keeps its own size inside it.
        Item {
            implicitHeight: backButton.implicitHeight
            PressButton {
                id: backButton
                objectName: "ideasBack"
                x: 16
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Back to all ideas")
                onClicked: root.back()
                contentItem: Row {
                    spacing: 4
                    Symbol { name: "chevron.left"; size: 12; color: Colors.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: qsTr("All ideas")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.calloutSize
                        color: Colors.accent
                    }
                }
            }
        }
    }

    Text {
        x: 16
        text: qsTr("Where you said it")
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Colors.primary
        Accessible.role: Accessible.Heading
    }
    LibraryRows {
        Repeater {
            model: root.idea.sources || []
            delegate: PressButton {
                id: source
                required property var modelData
                objectName: "ideaSource"
                width: parent.width
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.accessibleName
                C.ToolTip.visible: hovered && !modelData.available
                C.ToolTip.text: qsTr("This note is no longer in your library")
                onClicked: root.openSource(modelData.noteID)
                contentItem: Rectangle {
                    implicitWidth: source.width
                    implicitHeight: sourceLines.implicitHeight + 32
                    radius: 20
                    color: source.hovered && source.modelData.available ? Qt.darker(Colors.cardSurface, Colors.isDark ? 0.85 : 1.03) : Colors.cardSurface
                    Column {
                        id: sourceLines
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 8
                        Text {
                            width: parent.width
                            text: "\u201c" + source.modelData.quote + "\u201d"
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Typography.serifFamily
                            font.pixelSize: 16
                            color: Colors.primary
                        }
                        Row {
                            width: parent.width
                            spacing: 6
                            Symbol { name: "doc.text"; size: 11; color: source.modelData.available ? Colors.accent : Colors.secondary; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                width: Math.min(implicitWidth, parent.width - 100)
                                text: source.modelData.noteTitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: source.modelData.available ? Colors.accent : Colors.secondary
                            }
                            Text {
                                text: "\u00b7  " + source.modelData.date
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Colors.secondary
                            }
                        }
                    }
                }
            }
        }
    }

    Text {
        visible: (root.idea.creations || []).length > 0
        x: 16
        text: qsTr("Written from it")
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Colors.primary
        Accessible.role: Accessible.Heading
    }
    LibraryRows {
        Repeater {
            // A piece keeps its row (a copy's tick, a selection) while another is written or deleted.
            model: KeyedRows { rows: root.idea.creations || []; key: "target" }
            delegate: Rectangle {
                id: creation
                required property var modelData
                objectName: "ideaCreation"
                width: parent.width
                implicitHeight: piece.implicitHeight + 32
                height: implicitHeight
                radius: 20
                color: Colors.cardSurface
                RepurposedSection {
                    id: piece
                    x: 16
                    y: 16
                    width: parent.width - 32
                    title: creation.modelData.title
                    text: creation.modelData.text
                    isWorking: root.model ? root.model.writingTarget.length > 0 : false
                    canRedo: root.noServer.length === 0
                    onCopy: if (root.model) root.model.copyText(creation.modelData.text)
                    onRedo: if (root.model) root.model.write(creation.modelData.target, true)
                    onRemove: if (root.model) root.model.deleteCreation(creation.modelData.target)
                }
            }
        }
    }

    FailureNote {
        objectName: "ideaWriteFailure"
        x: 16
        width: parent.width - 32
        message: root.model ? root.model.writeFailure : ""
        onDismissed: if (root.model) root.model.dismissFailure()
    }

    Text {
        objectName: "ideaNoServer"
        visible: root.noServer.length > 0
        x: 16
        width: parent.width - 32
        text: root.noServer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Colors.secondary
    }

    RepurposeOffers {
        objectName: "ideaOffers"
        visible: targets.length > 0 && root.noServer.length === 0
        x: 16
        width: parent.width - 32
        heading: qsTr("Create from this idea")
        targets: root.idea.remainingTargets || []
        writingTarget: root.model ? root.model.writingTarget : ""
        isWorking: writingTarget.length > 0
        onWrite: (target) => { if (root.model) root.model.write(target, false) }
    }
}
