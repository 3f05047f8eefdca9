#include "Corvella/notes/NoteExchange.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

using namespace RecordFields;

bool NoteExchange::knowsMember(QStringView key) {
    return isOneOf(key, {"id", "question", "answer", "askedAt", "sourceNoteIDs"});
}

NoteExchange NoteExchange::fromJson(const QJsonObject& o) {
    NoteExchange e;
    e.id = requiredUuid(o, QStringLiteral("id"));
    e.question = requiredString(o, QStringLiteral("question"));
    e.answer = requiredString(o, QStringLiteral("answer"));
    e.askedAt = requiredDate(o, QStringLiteral("askedAt"));
    e.sourceNoteIDs = uuidList(requiredArray(o, QStringLiteral("sourceNoteIDs")), QStringLiteral("sourceNoteIDs"));
    e.otherMembers = unknownMembers(o, &NoteExchange::knowsMember);
    return e;
}

bool NoteExchange::operator==(const NoteExchange& o) const {
    return id == o.id && canonicallyEqual(question, o.question) && canonicallyEqual(answer, o.answer) &&
           askedAt == o.askedAt && sourceNoteIDs == o.sourceNoteIDs && otherMembers == o.otherMembers;
}

QJsonObject toJson(const NoteExchange& e) {
    QJsonObject o{{QStringLiteral("id"), RecordCoders::encodeUuid(e.id)},
                  {QStringLiteral("question"), e.question},
                  {QStringLiteral("answer"), e.answer},
                  {QStringLiteral("askedAt"), RecordCoders::encodeDate(e.askedAt)},
                  {QStringLiteral("sourceNoteIDs"), toArray(e.sourceNoteIDs)}};
    addOtherMembers(o, e.otherMembers);
    return o;
}

}  // namespace corvella
