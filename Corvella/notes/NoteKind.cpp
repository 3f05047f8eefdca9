#include "Corvella/notes/NoteKind.h"

#include <QCoreApplication>

namespace corvella {

QString displayName(NoteKind kind) {
    return kind == NoteKind::memo ? QCoreApplication::translate("NoteKind", "Memo")
                                  : QCoreApplication::translate("NoteKind", "Meeting");
}

}  // namespace corvella
