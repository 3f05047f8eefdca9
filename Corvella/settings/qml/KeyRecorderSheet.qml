import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// Waits for one of the keys a dictation may use; "Use it" stores it.
Popup {
    id: sheet
    signal picked(string key)
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: 320
    padding: 24
    closePolicy: Popup.CloseOnEscape
    onOpened: { recorder.active = true; content.forceActiveFocus() }
    onClosed: recorder.active = false
    KeyRecorder { id: recorder }
    background: Rectangle { radius: 12; color: Colors.windowBackground; border.color: Qt.rgba(0, 0, 0, 0.2) }
    contentItem: Column {
        id: content
        spacing: 16
        focus: true
        Keys.onPressed: event => recorder.keyEvent(event.nativeScanCode, true)
        Keys.onReleased: event => recorder.keyEvent(event.nativeScanCode, false)
        Keys.onReturnPressed: if (recorder.captured.length > 0) use.clicked()
        Keycap {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(46, textWidth + 24)
            height: 46
            cornerRadius: 10
            glyphFont.pixelSize: 17
            glyphFont.weight: Font.Medium
            symbol: recorder.symbol
            text: recorder.keyText
            isProminent: recorder.captured.length > 0
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: recorder.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.body.size + 2
            color: Colors.primary
        }
        Text {
            width: parent.width
            height: Math.max(56, implicitHeight)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignTop
            wrapMode: Text.WordWrap
            text: recorder.hint
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Button {
                text: qsTr("Cancel")
                Accessible.name: text
                focusPolicy: Qt.NoFocus
                onClicked: sheet.close()
            }
            Button {
                id: use
                text: qsTr("Use it")
                Accessible.name: text
                focusPolicy: Qt.NoFocus
                enabled: recorder.captured.length > 0
                onClicked: { sheet.picked(recorder.captured); sheet.close() }
            }
        }
    }
}
