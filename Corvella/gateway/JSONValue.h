#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <concepts>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace corvella::gateway {

// A JSON document as the relay and the record files carry it. Unlike QJsonValue it keeps
// booleans, integers and floating-point numbers apart, and it tells an absent member from null.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;  // ordered keys: written sorted for free
    enum class Kind { Bool, Int, Double, String, Array, Object, Null };

    JSONValue() : value_(std::monostate{}) {}
    JSONValue(std::nullptr_t) : value_(std::monostate{}) {}
    JSONValue(bool b) : value_(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) JSONValue(T i) : value_(static_cast<qint64>(i)) {}
    JSONValue(double d) : value_(d) {}
    JSONValue(QString s) : value_(std::move(s)) {}
    JSONValue(const char* s) : value_(QString::fromUtf8(s)) {}
    JSONValue(Array a) : value_(std::move(a)) {}
    JSONValue(Object o) : value_(std::move(o)) {}

    // Literal forms; a repeated key keeps its last value.
    static JSONValue object(std::initializer_list<std::pair<QString, JSONValue>> members);
    static JSONValue array(std::initializer_list<JSONValue> elements) { return JSONValue(Array(elements)); }

    Kind kind() const;
    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isInt() const { return std::holds_alternative<qint64>(value_); }
    bool isDouble() const { return std::holds_alternative<double>(value_); }
    bool isString() const { return std::holds_alternative<QString>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }

    // The payload when the case matches, else null.
    const bool* boolIf() const { return std::get_if<bool>(&value_); }
    const qint64* intIf() const { return std::get_if<qint64>(&value_); }
    const double* doubleIf() const { return std::get_if<double>(&value_); }
    const QString* stringIf() const { return std::get_if<QString>(&value_); }
    const Array* arrayIf() const { return std::get_if<Array>(&value_); }
    Array* arrayIf() { return std::get_if<Array>(&value_); }
    const Object* objectIf() const { return std::get_if<Object>(&value_); }
    Object* objectIf() { return std::get_if<Object>(&value_); }

    // The member under `key` of an object (possibly a present null); null pointer when absent.
    const JSONValue* find(const QString& key) const;
    // The member's text when it is a string, else `fallback`.
    QString stringMember(const QString& key, const QString& fallback = {}) const;

    bool isTruthy() const;

    // Same case and equal payloads; strings by canonical equivalence, doubles as IEEE numbers.
    friend bool operator==(const JSONValue& a, const JSONValue& b);

    // Text forms: compact for the relay, pretty for record files; keys sorted, '/' unescaped.
    // Throws JSONError for a number JSON cannot hold (NaN, infinity).
    QByteArray compact() const;
    QByteArray pretty() const;

    struct Limits {
        qsizetype maxBytes = 64 * 1024 * 1024;
        int maxDepth = 512;
    };
    // Parses one JSON text (any top-level value); throws JSONError when it is not JSON or
    // exceeds the limits, which are checked before anything deep is built.
    static JSONValue parse(const QByteArray& text, Limits limits);
    static JSONValue parse(const QByteArray& text) { return parse(text, Limits{}); }

private:
    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> value_;
};

class JSONError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shortest text that reads back as the same double, always with a point or exponent ("2.0").
QString shortestDouble(double d);

}  // namespace corvella::gateway
