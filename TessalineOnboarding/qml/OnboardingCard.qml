import QtQuick
import TessalineUI

// The frame of demonstrations and permission cards: a light fill, a hairline border and a soft shadow.
Item {
    id: card
    property bool includeBackground: true
    default property alias content: inner.data
    property real padding: 0
    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    Rectangle {  // shadow
        anchors.fill: parent
        anchors.topMargin: OnboardingDesign.cardShadowY
        anchors.bottomMargin: -OnboardingDesign.cardShadowY
        radius: OnboardingDesign.slideCardRadius
        color: Qt.rgba(0, 0, 0, OnboardingDesign.cardShadowOpacity)
    }
    Rectangle {
        anchors.fill: parent
        radius: OnboardingDesign.slideCardRadius
        color: !card.includeBackground ? "transparent"
             : Colors.isDark ? Qt.rgba(0.16, 0.16, 0.17, 0.92) : Qt.rgba(1, 1, 1, 0.95)
        border.width: OnboardingDesign.cardStrokeWidth
        border.color: Colors.isDark ? Qt.rgba(1, 1, 1, OnboardingDesign.cardStrokeOpacity)
                                    : Qt.rgba(0, 0, 0, OnboardingDesign.cardStrokeOpacityLight)
    }
    Item {
        id: inner
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: card.height - 2 * card.padding
    }
}
