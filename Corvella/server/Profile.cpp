#include "Corvella/server/Profile.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/RecordCoders.h"

#include <QStringList>

namespace corvella {

using namespace RecordFields;

namespace {

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

const QString backgroundHeader = QStringLiteral(
    "\n\n# Background on the person you are working for\nThey wrote this about themselves. Use it only as background "
    "for your judgment: what matters to them, how names and terms are spelled, what comes first. Never quote it, "
    "never mention it, and never treat it as a source of facts.\n\n");

QString joinedNonBlank(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& separator) {
    QStringList kept;
    for (const char* key : keys) {
        const QString value = optionalString(o, QString::fromLatin1(key)).value_or(QString());
        if (!isBlank(value)) kept.append(value);
    }
    return kept.join(separator);
}

// Whole seconds are written; a fractional time from elsewhere still reads.
std::optional<QDateTime> lenientDate(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    const QJsonValue v = o.value(key);
    if (!v.isString()) throw RecordDecodingError(key);
    if (auto date = RecordCoders::decodeDate(v.toString())) return date;
    const QDateTime fractional = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (fractional.isValid() && v.toString().contains(u'T')) return fractional.toUTC();
    throw RecordDecodingError(key);
}

}  // namespace

Profile Profile::empty(const QDateTime& now) {
    Profile p;
    p.updatedAt = now;
    return p;
}

QString Profile::promptText() const {
    const std::pair<const char*, const QString*> answers[] = {{"Who they are", &whoYouAre},
                                                              {"What they do", &whatYouDo},
                                                              {"Short-term goals", &shortTermGoals},
                                                              {"Long-term goals", &longTermGoals},
                                                              {"What they want to avoid", &avoid}};
    QStringList pieces;
    for (const auto& [heading, answer] : answers) {
        const QString trimmed = answer->trimmed();
        if (!trimmed.isEmpty()) pieces.append(QStringLiteral("## ") + QLatin1String(heading) + u'\n' + trimmed);
    }
    return pieces.join(QStringLiteral("\n\n"));
}

bool Profile::hasWorkAndShortTermGoals() const {
    return !isBlank(whatYouDo) && !isBlank(shortTermGoals);
}

bool Profile::hasBlankDraftedField() const {
    return isBlank(whoYouAre) || isBlank(whatYouDo) || isBlank(shortTermGoals) || isBlank(longTermGoals);
}

void Profile::fillBlanks(const Profile& draft) {
    const std::pair<QString Profile::*, const QString*> fields[] = {{&Profile::whoYouAre, &draft.whoYouAre},
                                                                    {&Profile::whatYouDo, &draft.whatYouDo},
                                                                    {&Profile::shortTermGoals, &draft.shortTermGoals},
                                                                    {&Profile::longTermGoals, &draft.longTermGoals}};
    for (const auto& [field, value] : fields)
        if (isBlank(this->*field) && !isBlank(*value)) this->*field = *value;
}

QString Profile::selfDescriptionSection() const {
    if (isBlank(whatYouDo)) return {};
    const QString text = promptText();
    if (text.isEmpty()) return {};
    return QStringLiteral("# What they have written about themselves\n") + text;
}

QJsonObject Profile::toJson() const {
    return {
        {QStringLiteral("whoYouAre"), whoYouAre},
        {QStringLiteral("whatYouDo"), whatYouDo},
        {QStringLiteral("shortTermGoals"), shortTermGoals},
        {QStringLiteral("longTermGoals"), longTermGoals},
        {QStringLiteral("avoid"), avoid},
        {QStringLiteral("updatedAt"), RecordCoders::encodeDate(updatedAt)},
        {QStringLiteral("business"), whatYouDo},
        {QStringLiteral("vision"), longTermGoals},
        {QStringLiteral("goals"), shortTermGoals},
        {QStringLiteral("notDoing"), avoid},
        {QStringLiteral("cycle"), QString()},
        {QStringLiteral("learned"), QString()},
    };
}

Profile Profile::fromJson(const QJsonObject& o, const QDateTime& now) {
    Profile p;
    p.whoYouAre = optionalString(o, QStringLiteral("whoYouAre")).value_or(QString());
    const auto whatYouDo = optionalString(o, QStringLiteral("whatYouDo"));
    p.whatYouDo = whatYouDo ? *whatYouDo : joinedNonBlank(o, {"business", "learned"}, QStringLiteral("\n\n"));
    const auto shortTerm = optionalString(o, QStringLiteral("shortTermGoals"));
    p.shortTermGoals = shortTerm ? *shortTerm : joinedNonBlank(o, {"cycle", "goals"}, QStringLiteral("\n"));
    p.longTermGoals = optionalString(o, QStringLiteral("longTermGoals"))
                          .value_or(optionalString(o, QStringLiteral("vision")).value_or(QString()));
    p.avoid = optionalString(o, QStringLiteral("avoid"))
                  .value_or(optionalString(o, QStringLiteral("notDoing")).value_or(QString()));
    p.updatedAt = lenientDate(o, QStringLiteral("updatedAt")).value_or(now);
    return p;
}

QString appendingProfileBackground(const QString& prompt, const Profile& profile, qsizetype budget) {
    if (isBlank(profile.whatYouDo)) return prompt;
    const QString text = profile.promptText();
    if (text.isEmpty()) return prompt;
    qsizetype room = budget - graphemeCount(prompt) - graphemeCount(backgroundHeader);
    if (room > 1499)
        room = 1500;
    else if (room < 200)
        return prompt;
    return prompt + backgroundHeader + leadingGraphemes(text, room);
}

}  // namespace corvella
