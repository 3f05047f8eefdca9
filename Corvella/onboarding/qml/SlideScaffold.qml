import QtQuick
import QtQuick.Layouts
import TessalineUI
import TessalineOnboarding

// Every slide but the first: heading near the top, the slide's content under it, its buttons at
// the bottom edge.
Item {
    id: root
    property string title: ""
    property string subtitle: ""
    default property alias content: contentHolder.data
    property alias footer: footerHolder.data
    anchors.fill: parent

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.topMargin: 48
        anchors.bottomMargin: 44
        spacing: 0
        Column {
            id: heading
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(480, root.width - 80)
            spacing: 8
            Text {
                objectName: "slideTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 26
                font.weight: Font.DemiBold
                color: Colors.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "slideSubtitle"
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: OnboardingDesign.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Item {  // at least 16, at most 40
            Layout.fillHeight: true
            Layout.minimumHeight: 16
            Layout.maximumHeight: 40
        }
        // Content taller than the room left scrolls under the heading; it never pushes the buttons
        // past the window's edge or under the progress dots.
        Flickable {
            id: contentBox
            objectName: "slideContent"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.preferredHeight: contentHolder.childrenRect.height
            Layout.minimumHeight: 0
            contentWidth: width
            contentHeight: contentHolder.childrenRect.height
            interactive: contentHeight > height + 0.5
            clip: interactive
            boundsBehavior: Flickable.StopAtBounds
            Item {
                id: contentHolder
                width: contentBox.width
                height: childrenRect.height
            }
        }
        Item {  // at least 24, unbounded
            Layout.fillHeight: true
            Layout.minimumHeight: 24
        }
        Item {
            id: footerHolder
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
        }
    }
}
