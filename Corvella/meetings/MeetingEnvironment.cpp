#include "Corvella/meetings/MeetingEnvironment.h"

#include "Corvella/notes/NoteKind.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>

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
    QStringList codes;
    if (std::optional<QVariant> stored = prefs.object(u"dictation_languages"_qs)) {
        const QJsonDocument list = QJsonDocument::fromJson(stored->toString().toUtf8());
        for (const QJsonValue& value : list.array())
            if (value.isString() && !value.toString().isEmpty()) codes.append(value.toString());
        if (codes.isEmpty() && stored->typeId() == QMetaType::QStringList) codes = stored->toStringList();
    }
    if (codes.isEmpty()) {
        const std::optional<QVariant> one = prefs.object(u"dictation_language"_qs);
        codes.append(one && !one->toString().isEmpty() ? one->toString() : u"en"_qs);
    }
    return codes;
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
