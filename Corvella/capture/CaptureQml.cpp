#include "Corvella/capture/CaptureQml.h"

#include "TessalineUI/TessalineUiQml.h"

#include <QQmlEngine>

extern void qml_register_types_Corvella_Capture();

namespace corvella {
void registerCaptureQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_Corvella_Capture();
        return true;
    }();
    (void)registered;
    tessaline::registerTessalineUiQml(engine);
    // The module's files sit at qrc:/Corvella/Capture, which the engine does not search by default.
    engine.addImportPath(QStringLiteral("qrc:/"));
}
}  // namespace corvella
