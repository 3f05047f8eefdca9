#include "Corvella/notes/NoteCreation.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

using namespace RecordFields;

NoteCreation NoteCreation::fromJson(const QJsonObject& o) {
    NoteCreation c;
    const auto target = repurposeTargetFromString(requiredString(o, QStringLiteral("target")));
    if (!target) throw RecordDecodingError(QStringLiteral("\"target\": unknown value"));
    c.target = *target;
    c.text = requiredString(o, QStringLiteral("text"));
    c.createdAt = requiredDate(o, QStringLiteral("createdAt"));
    return c;
}

bool NoteCreation::operator==(const NoteCreation& o) const {
    return target == o.target && canonicallyEqual(text, o.text) && createdAt == o.createdAt;
}

QJsonObject toJson(const NoteCreation& c) {
    return {{QStringLiteral("target"), toString(c.target)},
            {QStringLiteral("text"), c.text},
            {QStringLiteral("createdAt"), RecordCoders::encodeDate(c.createdAt)}};
}

}  // namespace corvella
