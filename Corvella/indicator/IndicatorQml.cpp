#include "Corvella/indicator/IndicatorQml.h"

#include "TessalineVoice/VoiceBeamItem.h"

#include <QQmlEngine>

extern void qml_register_types_Corvella_Indicator();

namespace corvella {
void registerIndicatorQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_Corvella_Indicator();
        return true;
    }();
    (void)registered;
    // The indicator's views draw the voice beam.
    tessaline::voice::registerTessalineVoiceQml(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));
}
}  // namespace corvella
