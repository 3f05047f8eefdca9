import QtQuick
import TessalineUI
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
                        cardHeight: 52
                        cornerRadius: 10
                        items: display.modelData.options
                        selectedID: overlay.placement(display.modelData.kind)
                        onSelectedIDChanged: if (selectedID !== overlay.placement(display.modelData.kind))
                                                 overlay.setPlacement(display.modelData.kind, selectedID)
                        delegate: Text {
                            text: item.title
                            textFormat: Text.PlainText
                            width: placements.cardWidth
                            height: 52
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Typography.caption.size
                            color: isSelected ? Colors.primary : Colors.secondary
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
            cardHeight: 52
            cornerRadius: 10
            items: [{id: "black", title: qsTr("Black")}, {id: "glass", title: qsTr("Glass")}]
            selectedID: overlay.material
            onSelectedIDChanged: if (selectedID !== overlay.material) overlay.material = selectedID
            delegate: Text {
                text: item.title
                textFormat: Text.PlainText
                width: materials.cardWidth
                height: 52
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Typography.caption.size
                color: isSelected ? Colors.primary : Colors.secondary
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
