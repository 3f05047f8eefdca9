import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window
import Corvella.Ideas

// The ideas drawn from more than one note, most repeated first; choosing one opens it in place.
Item {
    id: root
    objectName: "ideasView"
    property alias navigation: ideas.navigation
    property alias notes: ideas.notes
    readonly property alias model: ideas

    IdeasViewModel { id: ideas }

    LibraryPage {
        id: list
        objectName: "ideasList"
        anchors.fill: parent
        visible: !ideas.showsIdea
        navigation: visible ? ideas.navigation : null
        title: ideas.title
        subtitle: ideas.subtitle

        EmptyState {
            objectName: "ideasEmpty"
            visible: ideas.rows.length === 0
            topPadding: 32
            anchors.horizontalCenter: parent.horizontalCenter
            systemImage: ideas.emptySymbol
            title: ideas.emptyTitle
            message: ideas.emptyMessage
        }
        LibraryRows {
            Repeater {
                model: KeyedRows { rows: ideas.rows }
                delegate: PressButton {
                    id: row
                    required property var modelData
                    objectName: "ideaRow"
                    width: parent.width
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.accessibleName
                    C.ToolTip.visible: hovered && modelData.text !== modelData.sentence
                    C.ToolTip.delay: 500
                    C.ToolTip.text: modelData.sentence
                    onClicked: ideas.open(modelData.id)
                    contentItem: Rectangle {
                        implicitWidth: row.width
                        implicitHeight: lines.implicitHeight + 32
                        radius: 20
                        color: row.hovered ? Qt.darker(Colors.cardSurface, Colors.isDark ? 0.85 : 1.03) : Colors.cardSurface
                        Symbol {
                            id: bulb
                            x: 16
                            y: 16 + Math.max(0, label.baselineOffset - size * 0.85)
                            name: "lightbulb"
                            size: 15
                            color: Colors.accent
                        }
                        Column {
                            id: lines
                            x: bulb.x + bulb.width + 10
                            y: 16
                            width: parent.width - x - 16
                            spacing: 6
                            Text {
                                id: label
                                width: parent.width
                                text: row.modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: Colors.primary
                            }
                            Text {
                                visible: row.modelData.text !== row.modelData.sentence
                                width: parent.width
                                text: row.modelData.sentence
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                color: Colors.secondary
                            }
                            Text {
                                objectName: "ideaFacts"
                                text: row.modelData.count + "  \u00b7  " + row.modelData.date
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Colors.secondary
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "ideaDetailLoader"
        anchors.fill: parent
        active: ideas.showsIdea
        sourceComponent: IdeaDetail {
            idea: ideas.openIdea
            model: ideas
            onBack: ideas.back()
            onOpenSource: (noteID) => ideas.openSource(noteID)
        }
    }
}
