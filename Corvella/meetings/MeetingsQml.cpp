#include "Corvella/meetings/MeetingsQml.h"

#include "TessalineUI/TessalineUiQml.h"

#include <QQmlEngine>

extern void qml_register_types_Corvella_Meetings();

namespace corvella {
void registerMeetingsQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_Corvella_Meetings();
        return true;
    }();
    (void)registered;
    tessaline::registerTessalineUiQml(engine);
}
}  // namespace corvella
