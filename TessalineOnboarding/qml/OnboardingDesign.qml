pragma Singleton
import QtQuick
import TessalineUI

// Tokens of the onboarding screens, its adaptive text colours and the palette in force.
QtObject {
    readonly property int windowWidth: 600
    readonly property int windowHeight: 600
    readonly property real transitionOffset: 28
    readonly property real slideRemovalDuration: 0.16
    readonly property real fadeInDuration: 0.4
    readonly property real fadeOutDuration: 0.35
    readonly property real slideContentMaxWidth: 480
    readonly property real slideCardRowMaxWidth: 440
    readonly property real slidePadding: 40
    readonly property real slideSpacing: 24
    readonly property real buttonBottomSpacing: 20
    readonly property real appIconSize: 88
    readonly property real appIconRadius: 20
    readonly property real slideCardRadius: 20
    readonly property real cardCornerRadius: 12
    readonly property real cardWidth: 360
    readonly property real cardStrokeWidth: 1
    readonly property real cardStrokeOpacity: 0.15
    readonly property real cardStrokeOpacityLight: 0.12
    readonly property real cardShadowRadius: 12
    readonly property real cardShadowOpacity: 0.08
    readonly property real cardShadowY: 4
    readonly property real permissionCardPadding: 20
    readonly property real permissionCardSpacing: 12
    readonly property real permissionGrantedCardWidth: 200
    readonly property real permissionGrantedCardPadding: 14
    readonly property real progressDotSize: 6
    readonly property real progressDotSpacing: 8
    readonly property real overlayOpening: 0.52
    readonly property real overlayMiddle: 0.7
    readonly property real overlayFinal: 0.82

    readonly property color textSecondary: Colors.isDark ? Qt.rgba(0.8, 0.8, 0.8, 1) : Qt.rgba(0.25, 0.25, 0.25, 1)
    readonly property color textTertiary: Colors.secondary

    // The placeholder, so that a view outside an installed palette still draws.
    readonly property OnboardingPalette placeholder: OnboardingPalette {
        primary: Colors.accent
        affirmative: Colors.success
    }
    property OnboardingPalette palette: placeholder
}
