import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A pop-up choice: the quiet capsule with the current choice and an up-down chevron, opening the
// design's menu card over it.
T.ComboBox {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 30
    topPadding: 4
    bottomPadding: 4
    font.pixelSize: Typography.bodySize
    readonly property bool isHovered: hover.hovered

    delegate: ItemDelegate {
        required property var model
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        // A list of plain objects names no roles: its entries' text is a field of `modelData`.
        text: {
            const role = control.textRole
            if (role && model[role] !== undefined) return model[role]
            const data = model.modelData
            if (data === undefined || data === null) return ""
            return role && typeof data === "object" ? (data[role] !== undefined ? data[role] : "") : data
        }
        highlighted: control.highlightedIndex === index
        checked: control.currentIndex === index
        hoverEnabled: control.hoverEnabled
    }
    indicator: Symbol {
        x: control.width - width - 10
        y: control.topPadding + (control.availableHeight - height) / 2
        name: "chevron.up.chevron.down"
        size: 10
        color: Colors.secondary
    }
    contentItem: Text {
        text: control.displayText
        font: control.font
        color: Colors.primary
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        FocusRing { shown: control.visualFocus && KeyboardNavigation.active; outset: 2 }
        implicitWidth: 120
        radius: 8
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, control.isHovered ? 0.09 : 0.05)
        border.width: control.visualFocus ? 1.5 : 1
        border.color: control.visualFocus ? Colors.accent : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
    }
    HoverHandler { id: hover }
    opacity: enabled ? 1 : 0.45
    popup: T.Popup {
        y: control.height + 2
        width: Math.max(control.width, 160)
        height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                         control.Window.height - topMargin - bottomMargin)
        margins: 8
        padding: 5
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            radius: 10
            color: Colors.canvas
            border.width: 1
            border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
            OuterShadow { anchors.fill: parent; radius: parent.radius; z: -1 }
        }
    }
}
