#include "TessalineUI/TessalineUiQml.h"

#include "TessalineUI/Symbols.h"

#include <QQmlEngine>

extern void qml_register_types_TessalineUI();

namespace tessaline {
void registerTessalineUiQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_TessalineUI();
        Symbols::ensureSymbolicIconTheme();
        return true;
    }();
    (void)registered;
    engine.addImportPath(QStringLiteral("qrc:/"));
}
}  // namespace tessaline
