pragma Singleton
import QtQuick

QtObject {
    readonly property real subtle: 0.15
    readonly property real soft: 0.25
    readonly property real faint: 0.30
    readonly property real subdued: 0.40
    readonly property real medium: 0.50
    readonly property real moderate: 0.60
    readonly property real strong: 0.70
    readonly property real prominent: 0.80
    readonly property real near: 0.90
}
