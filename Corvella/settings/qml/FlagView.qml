import QtQuick

// The round flag of a language; decoration only, the language's name beside it carries the meaning.
Item {
    property string languageCode: ""
    property real size: 18
    width: size
    height: size
    Accessible.ignored: true
    Image {
        anchors.fill: parent
        source: parent.languageCode.length > 0 ? "image://flags/" + parent.languageCode : ""
        sourceSize: Qt.size(parent.size * 2, parent.size * 2)
        cache: true
        smooth: true
    }
}
