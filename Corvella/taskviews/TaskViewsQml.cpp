#include "Corvella/taskviews/TaskViewsQml.h"

#include "Corvella/window/LibraryWindowQml.h"
#include "TessalineUI/TessalineUiQml.h"

#include <QQmlEngine>

extern void qml_register_types_Corvella_Tasks();

namespace corvella {
void registerTaskViewsTypes() {
    static const bool registered = [] {
        qml_register_types_Corvella_Tasks();
        return true;
    }();
    (void)registered;
}

void registerTaskViewsQml(QQmlEngine& engine) {
    registerTaskViewsTypes();
    // The capture bar shows the recorder with the library window's recording controls.
    registerLibraryWindowQml(engine);
    tessaline::registerTessalineUiQml(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));
}
}  // namespace corvella
