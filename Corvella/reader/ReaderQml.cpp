#include "Corvella/reader/ReaderQml.h"

extern void qml_register_types_Corvella_Reader();

namespace corvella {

void registerReaderQml() {
    static const bool registered = [] {
        qml_register_types_Corvella_Reader();
        return true;
    }();
    (void)registered;
}

QUrl readerPaneUrl() {
    return QUrl(QStringLiteral("qrc:/Corvella/Reader/qml/NoteReader.qml"));
}

}  // namespace corvella
