#include "Corvella/notes/NoteCreation.h"
#include "Corvella/notes/NoteCreations.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

using namespace RecordFields;

bool NoteCreation::knowsMember(QStringView key) {
    return isOneOf(key, {"target", "text", "createdAt"});
}

NoteCreation NoteCreation::fromJson(const QJsonObject& o) {
    NoteCreation c;
    const auto target = repurposeTargetFromString(requiredString(o, QStringLiteral("target")));
    if (!target) throw RecordDecodingError(QStringLiteral("\"target\": unknown value"));
    c.target = *target;
    c.text = requiredString(o, QStringLiteral("text"));
    c.createdAt = requiredDate(o, QStringLiteral("createdAt"));
    c.otherMembers = unknownMembers(o, &NoteCreation::knowsMember);
    return c;
}

bool NoteCreation::operator==(const NoteCreation& o) const {
    return target == o.target && canonicallyEqual(text, o.text) && createdAt == o.createdAt &&
           otherMembers == o.otherMembers;
}

QList<NoteCreation> readNoteCreations(const QJsonObject& o, QJsonObject& kept) {
    QList<NoteCreation> out;
    const QJsonValue v = o.value(QStringLiteral("creations"));
    if (!v.isArray()) return out;
    QJsonArray unread;
    for (const QJsonValue& element : v.toArray()) {
        try {
            if (!element.isObject()) throw RecordDecodingError(QStringLiteral("not an object"));
            out.append(NoteCreation::fromJson(element.toObject()));
        } catch (const RecordDecodingError&) {
            unread.append(element);
        }
    }
    if (!unread.isEmpty()) kept.insert(QStringLiteral("creations"), unread);
    return out;
}

QJsonArray encodeNoteCreations(const QList<NoteCreation>& creations, const QJsonObject& kept) {
    QJsonArray out = encodeList(creations, [](const NoteCreation& c) { return toJson(c); });
    for (const QJsonValue& element : kept.value(QStringLiteral("creations")).toArray()) out.append(element);
    return out;
}

QJsonObject toJson(const NoteCreation& c) {
    QJsonObject o{{QStringLiteral("target"), toString(c.target)},
                  {QStringLiteral("text"), c.text},
                  {QStringLiteral("createdAt"), RecordCoders::encodeDate(c.createdAt)}};
    addOtherMembers(o, c.otherMembers);
    return o;
}

void setNoteCreation(QList<NoteCreation>& pieces, const QString& text, RepurposeTarget target, const QDateTime& date) {
    const NoteCreation made{target, text, date};
    for (NoteCreation& c : pieces) {
        if (c.target == target) {
            c = made;
            return;
        }
    }
    pieces.append(made);
}

void removeNoteCreations(QList<NoteCreation>& pieces, RepurposeTarget target) {
    pieces.removeIf([target](const NoteCreation& c) { return c.target == target; });
}

}  // namespace corvella
