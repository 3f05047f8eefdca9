#pragma once

#include "Corvella/notes/JsonScanner.h"
#include "TessalineUtils/Error.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

namespace corvella {

// A record file (or one of its nested objects) that cannot be read.
class RecordDecodingError : public Error {
public:
    explicit RecordDecodingError(QString message) : Error(QStringLiteral("RecordDecoding"), 0, std::move(message)) {}
};

// Members of a record's object that this build does not know (another program's, a newer build's), by key:
// each value as the exact JSON text it was read from, so that a save writes it back unchanged.
using OtherMembers = QMap<QString, QByteArray>;

// Where the other members of a record and of the objects inside it lie in its JSON: an object's own, and
// under it the objects and arrays it holds, each by the key it is the value of. An array has no members
// of its own; its elements' places are in order, unkeyed.
template <typename Members>
struct MemberPlacesOf {
    Members* own = nullptr;
    QString key;
    std::vector<MemberPlacesOf> inside;

    // No other member anywhere.
    bool isEmpty() const {
        if (own && !own->isEmpty()) return false;
        for (const MemberPlacesOf& place : inside)
            if (!place.isEmpty()) return false;
        return true;
    }
};
using MemberPlaces = MemberPlacesOf<OtherMembers>;
using ConstMemberPlaces = MemberPlacesOf<const OtherMembers>;
// The places of a record, read-only for a const one.
template <typename Record>
using MemberPlacesFor = std::conditional_t<std::is_const_v<Record>, ConstMemberPlaces, MemberPlaces>;

// The shared coders of the library's record files: dates as ISO 8601 to the second in UTC ("Z"),
// identifiers as upper-case UUID strings, pretty-printed output with sorted keys.
namespace RecordCoders {

QString encodeDate(const QDateTime& date);
// Date, time to the second and a zone designator; fractional seconds are refused.
std::optional<QDateTime> decodeDate(const QString& text);
// The same time with its fractional seconds dropped, as a written-then-read date would be.
QDateTime wholeSeconds(const QDateTime& date);

QString encodeUuid(const QUuid& id);
// The 36-character hyphenated form, either case; anything else gives none.
std::optional<QUuid> decodeUuid(const QString& text);

// Two-space indent, `"key" : value`, keys sorted, "/" written as "\/".
QByteArray encode(const QJsonValue& value);
QByteArray encode(const QJsonObject& object);
QByteArray encode(const QJsonArray& array);
// The same, with the other members the places hold written as their exact texts.
QByteArray encode(const QJsonValue& value, const ConstMemberPlaces& places);
// Puts the exact texts of the members the places hold, as the JSON `text` has them, in place of their
// parsed texts. A member whose text holds another value (a place that no longer lines up with the text:
// an element the record passed over) keeps its parsed text.
void takeExactTexts(QByteArrayView text, const MemberPlaces& places);
// The exact text of each top-level member of the JSON object `text` whose key `wanted` accepts; none
// when the text is not one plain object.
template <typename Wanted>
std::optional<OtherMembers> memberTexts(QByteArrayView text, Wanted wanted);
// The same, as (key, text) in the order written.
template <typename Wanted>
std::optional<QList<std::pair<QString, QByteArrayView>>> memberViews(QByteArrayView text, Wanted wanted);
// The exact text of each element of the JSON array `text`; none when it is not one plain array.
std::optional<QList<QByteArrayView>> elementTexts(QByteArrayView text);
// Parses one JSON document (a leading byte order mark is passed over); throws RecordDecodingError when
// it is not valid JSON.
QJsonValue decode(const QByteArray& data);
QJsonObject decodeObject(const QByteArray& data);

// "yyyy-MM-dd" in the Gregorian calendar, for day keys and dated file names.
QString dayKey(const QDate& day);

}  // namespace RecordCoders

namespace RecordCoders {
// The decoded text of a JSON string literal (with its quotes); none when it is not one.
std::optional<QString> stringLiteral(QByteArrayView literal);
template <typename Wanted>
std::optional<OtherMembers> memberTexts(QByteArrayView text, Wanted wanted) {
    const auto views = memberViews(text, wanted);
    if (!views) return std::nullopt;
    OtherMembers out;
    for (const auto& [key, view] : *views) out.insert(key, view.toByteArray());
    return out;
}
template <typename Wanted>
std::optional<QList<std::pair<QString, QByteArrayView>>> memberViews(QByteArrayView text, Wanted wanted) {
    JsonScanner s(text);
    if (!s.take('{')) return std::nullopt;
    QList<std::pair<QString, QByteArrayView>> out;
    if (s.take('}')) return out;
    for (;;) {
        s.skipSpace();
        const qsizetype keyStart = s.at();
        QByteArray plain;
        if (!s.string(&plain)) return std::nullopt;
        std::optional<QString> key = plain.isNull() ? stringLiteral(text.sliced(keyStart, s.at() - keyStart))
                                                    : std::optional(QString::fromUtf8(plain));
        if (!key || !s.take(':')) return std::nullopt;
        s.skipSpace();
        const qsizetype start = s.at();
        if (!s.value()) return std::nullopt;
        if (wanted(QStringView(*key))) out.append({*key, text.sliced(start, s.at() - start)});
        if (s.take(',')) continue;
        if (!s.take('}')) return std::nullopt;
        s.skipSpace();
        if (!s.atEnd()) return std::nullopt;
        return out;
    }
}
}  // namespace RecordCoders

// Field readers for the record decoders. "Absent" covers a missing key and null alike; a value of the
// wrong type throws RecordDecodingError naming the key.
namespace RecordFields {

bool isAbsent(const QJsonObject& o, const QString& key);

QString requiredString(const QJsonObject& o, const QString& key);
std::optional<QString> optionalString(const QJsonObject& o, const QString& key);
double requiredDouble(const QJsonObject& o, const QString& key);
std::optional<double> optionalDouble(const QJsonObject& o, const QString& key);
qint64 requiredInteger(const QJsonObject& o, const QString& key);
bool requiredBool(const QJsonObject& o, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& o, const QString& key);
QDateTime requiredDate(const QJsonObject& o, const QString& key);
std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& key);
QUuid requiredUuid(const QJsonObject& o, const QString& key);
std::optional<QUuid> optionalUuid(const QJsonObject& o, const QString& key);
QJsonArray requiredArray(const QJsonObject& o, const QString& key);
std::optional<QJsonArray> optionalArray(const QJsonObject& o, const QString& key);
QJsonObject requiredObject(const QJsonObject& o, const QString& key);
std::optional<QJsonObject> optionalObject(const QJsonObject& o, const QString& key);
QStringList stringList(const QJsonArray& a, const QString& key);
QList<QUuid> uuidList(const QJsonArray& a, const QString& key);
QJsonObject objectAt(const QJsonArray& a, qsizetype i, const QString& key);

QJsonArray toArray(const QStringList& list);
QJsonArray toArray(const QList<QUuid>& list);

template <typename T, typename Decode>
QList<T> decodeList(const QJsonArray& a, const QString& key, Decode decodeOne) {
    QList<T> out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) out.append(decodeOne(objectAt(a, i, key)));
    return out;
}

template <typename T, typename Encode>
QJsonArray encodeList(const QList<T>& list, Encode encodeOne) {
    QJsonArray a;
    for (const T& item : list) a.append(encodeOne(item));
    return a;
}

// Optional parts of a record that cannot be read are kept as written, so that the record still loads
// and a save puts them back unchanged. `read` decodes the part at `key`; when it throws
// RecordDecodingError the raw value goes into `kept` (and the log) instead.
void keepUnreadablePart(QJsonObject& kept, const QJsonObject& o, const QString& key, const QString& error);
template <typename Read>
void readOptionalPart(QJsonObject& kept, const QJsonObject& o, const QString& key, Read read) {
    try {
        read();
    } catch (const RecordDecodingError& e) {
        keepUnreadablePart(kept, o, key, e.message());
    }
}
// The members of `o` that `known` does not accept, each as the text of its parsed value.
template <typename Known>
OtherMembers unknownMembers(const QJsonObject& o, Known known) {
    OtherMembers out;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known(QStringView(it.key()))) out.insert(it.key(), RecordCoders::encode(it.value()));
    return out;
}
// Puts the other members into `o` (parsed) where the record has no member of its own by that key.
void addOtherMembers(QJsonObject& o, const OtherMembers& other);

// The place of a record that keeps other members in its own object only, as the value of `key`.
template <typename Record>
MemberPlacesFor<Record> ownPlaces(Record& record, QString key = {}) {
    return {&record.otherMembers, std::move(key), {}};
}
// Adds `place` under `places` when it holds other members.
template <typename Places>
void addPlace(Places& places, Places place) {
    if (!place.isEmpty()) places.inside.push_back(std::move(place));
}
// Adds the array `list` at `key`, each element's places by `placesOf`, when an element holds other members.
template <typename Places, typename List, typename PlacesOf>
void addListPlaces(Places& places, const QString& key, List& list, PlacesOf placesOf) {
    // Most records hold none: looked for before anything is built.
    if (std::all_of(list.begin(), list.end(), [&](auto& element) { return placesOf(element).isEmpty(); })) return;
    Places array{nullptr, key, {}};
    array.inside.reserve(std::size_t(list.size()));
    for (auto& element : list) array.inside.push_back(placesOf(element));
    places.inside.push_back(std::move(array));
}
template <typename Places, typename List>
void addListPlaces(Places& places, const QString& key, List& list) {
    addListPlaces(places, key, list, [](auto& element) { return ownPlaces(element); });
}
// Whether `key` is one of `names`.
bool isOneOf(QStringView key, std::initializer_list<const char*> names);

// Writes the kept parts back where the record has nothing of its own there (absent, an empty list, false).
void restoreKeptParts(QJsonObject& o, const QJsonObject& kept);

// Strings equal under Unicode canonical equivalence.
bool canonicallyEqual(const QString& a, const QString& b);
bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b);
bool canonicallyEqual(const QStringList& a, const QStringList& b);

}  // namespace RecordFields

}  // namespace corvella
