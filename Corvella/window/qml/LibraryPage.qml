import QtQuick
import TessalineUI

// The page frame of the library's list-like surfaces: a large heading with an optional subtitle and
// trailing control, an optional accessory band under it, then the content. A page that owns its
// scrolling pads itself and tells the window when its heading has scrolled out of view, so that the
// window's bar can show the heading instead.
Item {
    id: page
    property string title
    property string subtitle
    property bool hasBar: false
    property bool ownsScroll: true
    // The window's navigation state; without one the page reports nothing.
    property QtObject navigation: null
    property Component trailing: null
    property Component accessory: null
    default property alias content: body.data
    readonly property real bottomPadding: ownsScroll ? (hasBar ? 102 : 24) : 0
    readonly property alias flickable: scroller

    implicitWidth: column.implicitWidth + 2 * pad
    implicitHeight: column.implicitHeight + pad + bottomPadding
    readonly property real pad: ownsScroll ? 24 : 0

    function reportScroll() {
        if (!ownsScroll || !navigation) return
        // Strictly beyond 60 points from the resting top counts as scrolled away.
        const away = scroller.contentY - scroller.originY > 60
        if (navigation.isHeadingScrolledAway !== away) navigation.isHeadingScrolledAway = away
    }

    Flickable {
        id: scroller
        objectName: "libraryPageScroll"
        anchors.fill: parent
        interactive: page.ownsScroll
        clip: page.ownsScroll
        contentWidth: width
        contentHeight: column.height + page.pad + page.bottomPadding
        boundsBehavior: Flickable.StopAtBounds
        onContentYChanged: page.reportScroll()

        Column {
            id: column
            x: page.pad
            y: page.pad
            width: scroller.width - 2 * page.pad
            spacing: 20

            Column {
                id: header
                width: parent.width
                spacing: 12
                Row {
                    id: headingRow
                    x: 16
                    width: parent.width - 32
                    spacing: 12
                    Column {
                        id: titleBlock
                        width: headingRow.width - headingRow.spacing - (trailingLoader.item ? trailingLoader.width : 0)
                        spacing: 4
                        Text {
                            objectName: "pageTitle"
                            width: parent.width
                            text: page.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Typography.serifFamily
                            font.pixelSize: 30
                            color: Colors.primary
                            Accessible.role: Accessible.Heading
                        }
                        Text {
                            objectName: "pageSubtitle"
                            visible: page.subtitle.length > 0
                            width: parent.width
                            text: page.subtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: Colors.secondary
                        }
                    }
                    Loader {
                        id: trailingLoader
                        sourceComponent: page.trailing
                    }
                }
                Loader {
                    width: parent.width
                    sourceComponent: page.accessory
                }
            }
            Column {
                id: body
                width: parent.width
                spacing: 20
            }
        }
    }
}
