#include "TessalineUI/TessalineUiQml.h"
#include "TessalineUI/KeyboardNavigation.h"


#include <QQmlEngine>
#include <QQuickStyle>

extern void qml_register_types_TessalineUI();
extern void qml_register_types_TessalineStyle();

namespace tessaline {
void registerTessalineUiQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_TessalineUI();
        qml_register_types_TessalineStyle();
        // Controls taken from QtQuick.Controls are drawn by the design system, never by Qt's default
        // look; this must happen before any engine first imports QtQuick.Controls.
        QQuickStyle::setStyle(QStringLiteral("TessalineStyle"));
        return true;
    }();
    (void)registered;
    KeyboardNavigation::watchApplication();
    engine.addImportPath(QStringLiteral("qrc:/"));
}
}  // namespace tessaline
