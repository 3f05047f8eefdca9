#include "Corvella/gateway/RemoteOperations.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace corvella::gateway {

namespace {

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || (c.category() == QChar::Separator_Space);
}

}  // namespace

std::optional<QString> RemoteOperations::optionalString(const QString& key, const JSONValue& arguments) {
    const auto* v = value(key, arguments);
    if (!v || v->isNull()) return std::nullopt;
    switch (v->kind()) {
        case JSONValue::Kind::Bool:
            return *v->boolIf() ? QStringLiteral("True") : QStringLiteral("False");
        case JSONValue::Kind::Int:
            return QString::number(*v->intIf());
        case JSONValue::Kind::Double:
            return shortestDouble(*v->doubleIf());
        case JSONValue::Kind::String:
            return *v->stringIf();
        default:
            throw RemoteOperationsFailure();
    }
}

QString RemoteOperations::requiredString(const QString& key, const JSONValue& arguments) {
    auto text = optionalString(key, arguments);
    if (!text || text->isEmpty()) throw LibraryError(key + QStringLiteral(" is required."));
    return *text;
}

qint64 RemoteOperations::integer(const QString& key, qint64 fallback, const JSONValue& arguments) {
    const auto* v = value(key, arguments);
    if (!v) return fallback;
    switch (v->kind()) {
        case JSONValue::Kind::Bool:
            return *v->boolIf() ? 1 : 0;
        case JSONValue::Kind::Int:
            return *v->intIf();
        case JSONValue::Kind::Double: {
            const double d = std::trunc(*v->doubleIf());
            // 2^63 itself is out of range; anything not finite or outside fails rather than wraps.
            if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
                throw RemoteOperationsFailure();
            return static_cast<qint64>(d);
        }
        case JSONValue::Kind::String:
            return parseInteger(*v->stringIf());
        default:
            throw RemoteOperationsFailure();
    }
}

std::optional<bool> RemoteOperations::optionalBool(const QString& key, const JSONValue& arguments) {
    const auto* v = value(key, arguments);
    if (!v || v->isNull()) return std::nullopt;
    if (const auto* b = v->boolIf()) return *b;
    throw RemoteOperationsFailure();
}

JSONValue::Object RemoteOperations::changes(const JSONValue& arguments, const QStringList& keeping) {
    JSONValue::Object out;
    const auto* members = arguments.objectIf();
    if (!members) return out;
    for (const auto& [key, member] : *members) {
        if (!keeping.contains(key)) continue;
        if (member.isNull() && key != QStringLiteral("space_id") && key != QStringLiteral("later_until")) continue;
        out.emplace(key, member);
    }
    return out;
}

std::map<QString, QString> RemoteOperations::textFieldChanges(const JSONValue& arguments,
                                                              const std::vector<std::pair<QString, QString>>& keys) {
    std::map<QString, QString> out;
    for (const auto& [wire, field] : keys) {
        if (auto text = optionalString(wire, arguments)) out[field] = *text;
    }
    return out;
}

qint64 RemoteOperations::parseInteger(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isHorizontalSpace(text[from])) ++from;
    while (to > from && isHorizontalSpace(text[to - 1])) --to;
    QByteArray digits;
    bool negative = false;
    qsizetype i = from;
    if (i < to && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == to) throw RemoteOperationsFailure();
    if (negative) digits += '-';
    for (; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9') throw RemoteOperationsFailure();
        digits += char(c);
    }
    qint64 n = 0;
    const auto r = std::from_chars(digits.constData(), digits.constData() + digits.size(), n);
    if (r.ec != std::errc() || r.ptr != digits.constData() + digits.size()) throw RemoteOperationsFailure();
    return n;
}

}  // namespace corvella::gateway
