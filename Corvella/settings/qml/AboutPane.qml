import QtQuick
import TessalineUI
import Corvella.Settings

SettingsPaneContainer {
    Text {
        text: qsTr("Corvella %1").arg(SettingsEnvironment.shortVersion)
        textFormat: Text.PlainText
        font.pixelSize: Typography.caption.size
        color: Colors.secondary
    }
}
