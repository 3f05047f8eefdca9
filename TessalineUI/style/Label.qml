import QtQuick
import QtQuick.Templates as T
import TessalineUI

T.Label {
    color: Colors.primary
    linkColor: Colors.accent
    font.pixelSize: Typography.bodySize
}
