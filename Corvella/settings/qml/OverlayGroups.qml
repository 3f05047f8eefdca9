import QtQuick
import TessalineUI
import Corvella.Indicator
import Corvella.Settings

// Where the dictation indicator appears, what it looks like, and the live preview of words.
Column {
    id: groups
    width: parent ? parent.width : implicitWidth
    spacing: 12
    OverlayModel { id: overlay }
    SettingValue { id: livePreview; key: "live_preview_enabled"; defaultValue: false }

    SettingsGroup {
        title: qsTr("Where it appears")
        systemImage: "macwindow"
        wrapped: false
        Column {
            objectName: "placementRows"
            width: parent.width
            spacing: 12
            Repeater {
                model: overlay.displays
                Column {
                    id: display
                    required property var modelData
                    width: groups.width
                    spacing: 6
                    Text {
                        visible: overlay.displays.length > 1
                        text: display.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption.size
                        color: Colors.secondary
                    }
                    SelectionCardRow {
                        id: placements
                        width: parent.width
                        cardHeight: 96
                        cornerRadius: 10
                        items: display.modelData.options
                        selectedID: overlay.placement(display.modelData.kind)
                        onPicked: id => { if (id !== overlay.placement(display.modelData.kind))
                                                 overlay.setPlacement(display.modelData.kind, id) }
                        delegate: Column {
                            width: placements.cardWidth
                            height: 96
                            padding: 6
                            spacing: 4
                            MiniDesktop {
                                width: parent.width - 12
                                height: 96 - 12 - 4 - placementTitle.height
                                placement: item.id
                                material: overlay.material
                                displayKind: display.modelData.kind
                            }
                            Text {
                                id: placementTitle
                                width: parent.width - 12
                                text: item.title
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Typography.caption.size * 0.8
                                font.pixelSize: Typography.caption.size
                                color: isSelected ? Colors.primary : Colors.secondary
                            }
                        }
                    }
                }
            }
            SettingsInfoText { text: qsTr("The cursor option follows the text box you're typing in.") }
        }
    }
    SettingsGroup {
        title: qsTr("What it looks like")
        systemImage: "circle.lefthalf.filled"
        wrapped: false
        SelectionCardRow {
            id: materials
            width: parent.width
            cardHeight: 84
            cornerRadius: 10
            items: [{id: "black", title: qsTr("Black")}, {id: "glass", title: qsTr("Glass")}]
            selectedID: overlay.material
            onPicked: id => { if (id !== overlay.material) overlay.material = id }
            delegate: Column {
                width: materials.cardWidth
                height: 84
                padding: 6
                spacing: 4
                MaterialTile {
                    width: parent.width - 12
                    height: 84 - 12 - 4 - materialTitle.height
                    material: item.id
                    placement: overlay.placement(overlay.displays.length > 0 ? overlay.displays[0].kind : "builtIn") || "caret"
                }
                Text {
                    id: materialTitle
                    width: parent.width - 12
                    text: item.title
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Typography.caption.size
                    color: isSelected ? Colors.primary : Colors.secondary
                }
            }
        }
    }
    SettingsGroup {
        title: qsTr("Live preview")
        systemImage: "waveform"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Show words as you speak")
                subtitle: qsTr("A rough draft. Your final text comes from the whole recording.")
                info: qsTr("Uses a little more power, and can delay your text slightly.")
                isOn: livePreview.value
                onToggled: on => livePreview.value = on
            }
            SettingsNote {
                property bool dividerAbove: false
                visible: overlay.livePreviewNote.length > 0
                SettingsWarning { text: overlay.livePreviewNote }
            }
        }
    }
}
