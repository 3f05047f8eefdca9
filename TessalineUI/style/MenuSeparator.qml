import QtQuick
import QtQuick.Templates as T
import TessalineUI

T.MenuSeparator {
    implicitWidth: 160
    implicitHeight: 9
    padding: 4
    leftPadding: 8
    rightPadding: 8
    contentItem: Rectangle {
        implicitHeight: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
    }
}
