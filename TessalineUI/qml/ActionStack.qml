import QtQuick
import TessalineUI

// A full-width prominent action with an optional quieter one below.
Column {
    id: root
    property string primary: ""
    property bool primaryDisabled: false
    property var primaryAction: null
    property string secondary: ""
    property var secondaryAction: null
    spacing: 12
    GlassButton {
        width: root.width
        size: "large"
        text: root.primary
        color: Colors.accentFill
        enabled: !root.primaryDisabled
        opacity: enabled ? 1 : 0.5
        onClicked: if (root.primaryAction) root.primaryAction()
    }
    PressButton {
        visible: root.secondary.length > 0 && root.secondaryAction !== null
        width: root.width
        implicitHeight: 32
        contentItem: Text {
            text: root.secondary
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Typography.bodySize
            color: Colors.secondary
        }
        onClicked: root.secondaryAction()
    }
}
