#include "Corvella/notes/NoteSegment.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

using namespace RecordFields;

std::optional<QString> NoteSegment::speakerLabel() const {
    if (!speakerName) return std::nullopt;
    QString trimmed = speakerName->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

bool NoteSegment::knowsMember(QStringView key) {
    return isOneOf(key, {"id", "text", "start", "end", "speakerName"});
}

NoteSegment NoteSegment::fromJson(const QJsonObject& o) {
    NoteSegment s;
    s.id = optionalUuid(o, QStringLiteral("id")).value_or(QUuid::createUuid());
    s.text = requiredString(o, QStringLiteral("text"));
    s.start = requiredDouble(o, QStringLiteral("start"));
    s.end = requiredDouble(o, QStringLiteral("end"));
    s.speakerName = optionalString(o, QStringLiteral("speakerName"));
    s.otherMembers = unknownMembers(o, &NoteSegment::knowsMember);
    return s;
}

bool NoteSegment::operator==(const NoteSegment& o) const {
    return id == o.id && canonicallyEqual(text, o.text) && start == o.start && end == o.end &&
           canonicallyEqual(speakerName, o.speakerName) && otherMembers == o.otherMembers;
}

QJsonObject toJson(const NoteSegment& s) {
    QJsonObject o{{QStringLiteral("id"), RecordCoders::encodeUuid(s.id)},
                  {QStringLiteral("text"), s.text},
                  {QStringLiteral("start"), s.start},
                  {QStringLiteral("end"), s.end}};
    if (s.speakerName) o.insert(QStringLiteral("speakerName"), *s.speakerName);
    addOtherMembers(o, s.otherMembers);
    return o;
}

}  // namespace corvella
