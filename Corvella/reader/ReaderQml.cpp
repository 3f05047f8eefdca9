#include "Corvella/reader/ReaderQml.h"

#include "Corvella/taskviews/TaskViewsQml.h"

extern void qml_register_types_Corvella_Reader();

namespace corvella {

void registerReaderQml() {
    static const bool registered = [] {
        qml_register_types_Corvella_Reader();
        // The reader shows the tasks' triage sheet.
        registerTaskViewsTypes();
        return true;
    }();
    (void)registered;
}

QUrl readerPaneUrl() {
    return QUrl(QStringLiteral("qrc:/Corvella/Reader/qml/NoteReader.qml"));
}

QUrl notePreviewWindowUrl() {
    return QUrl(QStringLiteral("qrc:/Corvella/Reader/qml/NotePreviewWindow.qml"));
}

}  // namespace corvella
