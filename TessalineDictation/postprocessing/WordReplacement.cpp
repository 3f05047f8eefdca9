#include "TessalineDictation/postprocessing/WordReplacement.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tessaline {

namespace {
QStringList cleanedTriggers(const QStringList& pieces) {
    QStringList kept;
    for (const QString& piece : pieces) {
        const QString t = piece.trimmed().toLower();
        if (t.isEmpty() || kept.contains(t)) continue;
        kept.append(t);
    }
    return kept;
}
}  // namespace

WordReplacement::WordReplacement(const QUuid& id, const QStringList& triggers, const QString& replacement)
    : id(id), triggers(cleanedTriggers(triggers)), replacement(replacement.trimmed()) {}

WordReplacement WordReplacement::raw(const QUuid& id, const QStringList& triggers, const QString& replacement) {
    WordReplacement e;
    e.id = id;
    e.triggers = triggers;
    e.replacement = replacement;
    return e;
}

QStringList WordReplacement::parseTriggers(const QString& typed) {
    return cleanedTriggers(typed.split(u','));
}

size_t qHash(const WordReplacement& entry, size_t seed) {
    size_t h = qHashMulti(seed, entry.id, entry.triggers.size());
    for (const QString& t : entry.triggers) h = qHashMulti(h, t);
    return qHashMulti(h, entry.replacement);
}

QJsonObject toJson(const WordReplacement& entry) {
    return QJsonObject{{u"id"_s, entry.id.toString(QUuid::WithoutBraces).toUpper()},
                       {u"triggers"_s, QJsonArray::fromStringList(entry.triggers)},
                       {u"replacement"_s, entry.replacement}};
}

WordReplacement wordReplacementFromJson(const QJsonObject& object) {
    const QJsonValue id = object.value(u"id");
    const QJsonValue triggers = object.value(u"triggers");
    const QJsonValue replacement = object.value(u"replacement");
    if (!id.isString() || !triggers.isArray() || !replacement.isString())
        throw WordReplacementDecodingError(QStringLiteral("missing or mistyped key"));
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull() && id.toString() != u"00000000-0000-0000-0000-000000000000")
        throw WordReplacementDecodingError(QStringLiteral("id is not a UUID"));
    QStringList list;
    for (const QJsonValue& t : triggers.toArray()) {
        if (!t.isString()) throw WordReplacementDecodingError(QStringLiteral("trigger is not a string"));
        list.append(t.toString());
    }
    return WordReplacement::raw(uuid, list, replacement.toString());
}

QList<WordReplacement> validEntries(const QList<WordReplacement>& entries) {
    QList<WordReplacement> kept;
    for (const WordReplacement& e : entries)
        if (e.isValid()) kept.append(e);
    return kept;
}

QByteArray encodeWordReplacements(const QList<WordReplacement>& entries) {
    QJsonArray array;
    for (const WordReplacement& e : entries) array.append(toJson(e));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<WordReplacement>> decodeWordReplacements(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QList<WordReplacement> out;
    try {
        for (const QJsonValue& v : doc.array()) {
            if (!v.isObject()) return std::nullopt;
            out.append(wordReplacementFromJson(v.toObject()));
        }
    } catch (const WordReplacementDecodingError&) {
        return std::nullopt;
    }
    return out;
}

}  // namespace tessaline
