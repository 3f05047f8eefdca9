#include "Corvella/notes/RecordCoders.h"

#include "TessalineUtils/JsonText.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcRecordFile)

namespace corvella {

namespace RecordCoders {

QString encodeDate(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> decodeDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):?(\d{2}))$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate day(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const QTime time(m.capturedView(4).toInt(), m.capturedView(5).toInt(), m.capturedView(6).toInt());
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    int offset = 0;
    if (!m.captured(8).isEmpty()) {
        const int hours = m.capturedView(9).toInt(), minutes = m.capturedView(10).toInt();
        if (hours > 23 || minutes > 59) return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (m.captured(8) == u"-" ? -1 : 1);
    }
    QDateTime local(day, time, Qt::OffsetFromUTC, offset);
    if (!local.isValid()) return std::nullopt;
    return local.toUTC();
}

QDateTime wholeSeconds(const QDateTime& date) {
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

QString encodeUuid(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> decodeUuid(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g')) return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000") return std::nullopt;
    return id;
}

namespace {

void writeNumber(QByteArray& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        out += QByteArray::number(static_cast<qint64>(d));
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr - buf);
}

void indent(QByteArray& out, int level) {
    out.append(QByteArray(level * 2, ' '));
}

// The place of the member `key` of an object's places, if it has one.
template <typename Places>
const Places* placeOf(const Places* places, QStringView key) {
    if (!places || !places->own) return nullptr;
    for (const Places& place : places->inside)
        if (place.key == key) return &place;
    return nullptr;
}

void writeValue(QByteArray& out, const QJsonValue& v, int level, const ConstMemberPlaces* places = nullptr) {
    switch (v.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            out += "null";
            break;
        case QJsonValue::Bool:
            out += v.toBool() ? "true" : "false";
            break;
        case QJsonValue::Double:
            writeNumber(out, v.toDouble());
            break;
        case QJsonValue::String:
            tessaline::appendJsonString(out, v.toString());
            break;
        case QJsonValue::Array: {
            const QJsonArray a = v.toArray();
            if (a.isEmpty()) {
                out += "[]";
                break;
            }
            out += "[\n";
            for (qsizetype i = 0; i < a.size(); ++i) {
                indent(out, level + 1);
                writeValue(out, a.at(i), level + 1,
                           places && !places->own && std::size_t(i) < places->inside.size()
                               ? &places->inside[std::size_t(i)]
                               : nullptr);
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
            indent(out, level);
            out += ']';
            break;
        }
        case QJsonValue::Object: {
            const QJsonObject o = v.toObject();
            if (o.isEmpty()) {
                out += "{}";
                break;
            }
            out += "{\n";
            // QJsonObject keeps its keys sorted.
            qsizetype i = 0;
            for (auto it = o.begin(); it != o.end(); ++it, ++i) {
                indent(out, level + 1);
                tessaline::appendJsonString(out, it.key());
                out += " : ";
                const OtherMembers* exact = places ? places->own : nullptr;
                if (const auto text = exact ? exact->constFind(it.key()) : OtherMembers::const_iterator();
                    exact && text != exact->constEnd())
                    out += *text;
                else
                    writeValue(out, it.value(), level + 1, placeOf(places, it.key()));
                out += i + 1 < o.size() ? ",\n" : "\n";
            }
            indent(out, level);
            out += '}';
            break;
        }
    }
}

}  // namespace

QByteArray encode(const QJsonValue& value) {
    QByteArray out;
    writeValue(out, value, 0);
    return out;
}
QByteArray encode(const QJsonObject& object) {
    return encode(QJsonValue(object));
}
QByteArray encode(const QJsonArray& array) {
    return encode(QJsonValue(array));
}

QByteArray encode(const QJsonValue& value, const ConstMemberPlaces& places) {
    QByteArray out;
    writeValue(out, value, 0, places.isEmpty() ? nullptr : &places);
    return out;
}

void takeExactTexts(QByteArrayView text, const MemberPlaces& places) {
    if (places.isEmpty()) return;
    if (!places.own) {
        const auto elements = elementTexts(text);
        if (!elements) return;
        for (std::size_t i = 0; i < places.inside.size() && qsizetype(i) < elements->size(); ++i)
            takeExactTexts(elements->at(qsizetype(i)), places.inside[i]);
        return;
    }
    const auto members = memberViews(
        text, [&places](QStringView key) { return places.own->contains(key.toString()) || placeOf(&places, key); });
    if (!members) return;
    for (const auto& [key, exact] : *members) {
        if (const auto held = places.own->find(key); held != places.own->end()) {
            try {
                // The same value written another way; any other value is another element's.
                if (encode(decode(exact.toByteArray())) == *held) *held = exact.toByteArray();
            } catch (const RecordDecodingError&) {
            }
        } else if (const MemberPlaces* place = placeOf(&places, key)) {
            takeExactTexts(exact, *place);
        }
    }
}

std::optional<QList<QByteArrayView>> elementTexts(QByteArrayView text) {
    JsonScanner s(text);
    if (!s.take('[')) return std::nullopt;
    QList<QByteArrayView> out;
    if (s.take(']')) return out;
    for (;;) {
        s.skipSpace();
        const qsizetype start = s.at();
        if (!s.value()) return std::nullopt;
        out.append(text.sliced(start, s.at() - start));
        if (s.take(',')) continue;
        if (!s.take(']')) return std::nullopt;
        s.skipSpace();
        if (!s.atEnd()) return std::nullopt;
        return out;
    }
}

std::optional<QString> stringLiteral(QByteArrayView literal) {
    const QJsonDocument doc = QJsonDocument::fromJson("[" + literal.toByteArray() + "]");
    if (!doc.isArray() || doc.array().size() != 1 || !doc.array().at(0).isString()) return std::nullopt;
    return doc.array().at(0).toString();
}

QJsonValue decode(const QByteArray& bytes) {
    // A byte order mark some editors put first is no part of the JSON.
    const QByteArray data = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    QJsonParseError error{};
    // An object or array, which every record is, is parsed as it is: a wrapped copy of a large note would
    // cost twice its size again.
    const qsizetype first = std::find_if_not(data.begin(), data.end(),
                                             [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }) -
                            data.begin();
    if (first < data.size() && (data[first] == '{' || data[first] == '[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError)
            throw RecordDecodingError(QStringLiteral("not valid JSON: %1").arg(error.errorString()));
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    // Wrapping lets the parser accept any other top-level value.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + data + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw RecordDecodingError(QStringLiteral("not valid JSON: %1").arg(error.errorString()));
    return doc.array().at(0);
}

QJsonObject decodeObject(const QByteArray& data) {
    const QJsonValue v = decode(data);
    if (!v.isObject()) throw RecordDecodingError(QStringLiteral("expected a JSON object"));
    return v.toObject();
}

QString dayKey(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace RecordCoders

namespace RecordFields {

namespace {
[[noreturn]] void fail(const QString& key, const char* what) {
    throw RecordDecodingError(QStringLiteral("\"%1\": %2").arg(key, QLatin1StringView(what)));
}
QJsonValue present(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) fail(key, "missing");
    return v;
}
}  // namespace

bool isAbsent(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return v.isUndefined() || v.isNull();
}

QString requiredString(const QJsonObject& o, const QString& key) {
    const QJsonValue v = present(o, key);
    if (!v.isString()) fail(key, "expected a string");
    return v.toString();
}
std::optional<QString> optionalString(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    return requiredString(o, key);
}
double requiredDouble(const QJsonObject& o, const QString& key) {
    const QJsonValue v = present(o, key);
    if (!v.isDouble()) fail(key, "expected a number");
    return v.toDouble();
}
std::optional<double> optionalDouble(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    return requiredDouble(o, key);
}
qint64 requiredInteger(const QJsonObject& o, const QString& key) {
    const double d = requiredDouble(o, key);
    if (d != std::trunc(d) || std::fabs(d) > 9.2e18) fail(key, "expected an integer");
    return static_cast<qint64>(d);
}
bool requiredBool(const QJsonObject& o, const QString& key) {
    const QJsonValue v = present(o, key);
    if (!v.isBool()) fail(key, "expected a boolean");
    return v.toBool();
}
std::optional<bool> optionalBool(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    return requiredBool(o, key);
}
QDateTime requiredDate(const QJsonObject& o, const QString& key) {
    const auto date = RecordCoders::decodeDate(requiredString(o, key));
    if (!date) fail(key, "expected an ISO 8601 date");
    return *date;
}
std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    return requiredDate(o, key);
}
QUuid requiredUuid(const QJsonObject& o, const QString& key) {
    const auto id = RecordCoders::decodeUuid(requiredString(o, key));
    if (!id) fail(key, "expected a UUID");
    return *id;
}
std::optional<QUuid> optionalUuid(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    return requiredUuid(o, key);
}
QJsonArray requiredArray(const QJsonObject& o, const QString& key) {
    const QJsonValue v = present(o, key);
    if (!v.isArray()) fail(key, "expected an array");
    return v.toArray();
}
std::optional<QJsonArray> optionalArray(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    return requiredArray(o, key);
}
QJsonObject requiredObject(const QJsonObject& o, const QString& key) {
    const QJsonValue v = present(o, key);
    if (!v.isObject()) fail(key, "expected an object");
    return v.toObject();
}
std::optional<QJsonObject> optionalObject(const QJsonObject& o, const QString& key) {
    if (isAbsent(o, key)) return std::nullopt;
    return requiredObject(o, key);
}
QStringList stringList(const QJsonArray& a, const QString& key) {
    QStringList out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        if (!v.isString()) fail(key, "expected a list of strings");
        out.append(v.toString());
    }
    return out;
}
QList<QUuid> uuidList(const QJsonArray& a, const QString& key) {
    QList<QUuid> out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        const auto id = v.isString() ? RecordCoders::decodeUuid(v.toString()) : std::nullopt;
        if (!id) fail(key, "expected a list of UUIDs");
        out.append(*id);
    }
    return out;
}
QJsonObject objectAt(const QJsonArray& a, qsizetype i, const QString& key) {
    const QJsonValue v = a.at(i);
    if (!v.isObject()) fail(key, "expected a list of objects");
    return v.toObject();
}

QJsonArray toArray(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}
QJsonArray toArray(const QList<QUuid>& list) {
    QJsonArray a;
    for (const QUuid& id : list) a.append(RecordCoders::encodeUuid(id));
    return a;
}

void keepUnreadablePart(QJsonObject& kept, const QJsonObject& o, const QString& key, const QString& error) {
    qCWarning(lcRecordFile, "unreadable \"%s\" kept as written: %s", qUtf8Printable(key), qUtf8Printable(error));
    kept.insert(key, o.value(key));
}

void addOtherMembers(QJsonObject& o, const OtherMembers& other) {
    for (auto it = other.begin(); it != other.end(); ++it) {
        if (o.contains(it.key())) continue;
        try {
            o.insert(it.key(), RecordCoders::decode(it.value()));
        } catch (const RecordDecodingError&) {
        }
    }
}

bool isOneOf(QStringView key, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (key == QLatin1StringView(name)) return true;
    return false;
}

void restoreKeptParts(QJsonObject& o, const QJsonObject& kept) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        const QJsonValue own = o.value(it.key());
        const bool empty = own.isUndefined() || own.isNull() || (own.isArray() && own.toArray().isEmpty()) ||
                           (own.isBool() && !own.toBool());
        if (empty) o.insert(it.key(), it.value());
    }
}

bool canonicallyEqual(const QString& a, const QString& b) {
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}
bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || canonicallyEqual(*a, *b);
}
bool canonicallyEqual(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!canonicallyEqual(a[i], b[i])) return false;
    return true;
}

}  // namespace RecordFields

}  // namespace corvella
