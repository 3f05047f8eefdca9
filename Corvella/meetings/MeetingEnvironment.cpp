#include "Corvella/meetings/MeetingEnvironment.h"

#include "Corvella/notes/NoteKind.h"
#include "Corvella/server/DictationLanguages.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"


namespace corvella {

tessaline::Clock& MeetingEnvironment::clockRef() const {
    return clock ? *clock : tessaline::Clock::system();
}

tessaline::Preferences& MeetingEnvironment::prefs() const {
    return preferences ? *preferences : tessaline::Preferences::standard();
}

AsrGate& MeetingEnvironment::gateRef() const {
    return gate ? *gate : AsrGate::shared();
}

QStringList dictationLanguageCodes(const tessaline::Preferences& prefs) {
    return DictationLanguages::loadCodes(prefs);
}

bool hasFallbackTitle(const Note& note) {
    const QString title = note.title.trimmed();
    if (title.isEmpty()) return true;
    for (NoteKind kind : {NoteKind::memo, NoteKind::meeting}) {
        if (title == displayName(kind)) return true;
        if (note.title == Note::fallbackTitle(QString(), kind, note.createdAt)) return true;
    }
    return false;
}

}  // namespace corvella
