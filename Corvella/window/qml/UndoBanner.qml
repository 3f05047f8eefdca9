import QtQuick
import TessalineUI

// "Organized", with Undo and a dismiss button, after an archive; another text after another change.
ToastSurface {
    id: banner
    property string text: qsTr("Organized")
    signal undo()
    signal dismiss()
    objectName: "undoBanner"
    width: content.implicitWidth + 24
    height: content.implicitHeight + 12
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        Text { objectName: "undoBannerText"; text: banner.text; font.pixelSize: 13; color: Colors.primary; anchors.verticalCenter: parent.verticalCenter }
        PressButton {
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: qsTr("Undo")
            contentItem: Text { text: qsTr("Undo"); font.pixelSize: 13; color: Colors.accentText }
            onClicked: banner.undo()
        }
        PressButton {
            anchors.verticalCenter: parent.verticalCenter
            onGlass: true
            Accessible.name: qsTr("Dismiss")
            contentItem: Symbol { name: "xmark"; size: 10; color: Colors.secondary }
            onClicked: banner.dismiss()
        }
    }
}
