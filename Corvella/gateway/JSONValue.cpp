#include "Corvella/gateway/JSONValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvella::gateway {

JSONValue JSONValue::object(std::initializer_list<std::pair<QString, JSONValue>> members) {
    Object o;
    for (const auto& [key, value] : members) o.insert_or_assign(key, value);
    return JSONValue(std::move(o));
}

JSONValue::Kind JSONValue::kind() const {
    switch (value_.index()) {
        case 1:
            return Kind::Bool;
        case 2:
            return Kind::Int;
        case 3:
            return Kind::Double;
        case 4:
            return Kind::String;
        case 5:
            return Kind::Array;
        case 6:
            return Kind::Object;
        default:
            return Kind::Null;
    }
}

const JSONValue* JSONValue::find(const QString& key) const {
    const auto* o = objectIf();
    if (!o) return nullptr;
    const auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

QString JSONValue::stringMember(const QString& key, const QString& fallback) const {
    const auto* m = find(key);
    const auto* s = m ? m->stringIf() : nullptr;
    return s ? *s : fallback;
}

bool JSONValue::isTruthy() const {
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return false;
            else if constexpr (std::is_same_v<T, bool>)
                return v;
            else if constexpr (std::is_same_v<T, qint64>)
                return v != 0;
            else if constexpr (std::is_same_v<T, double>)
                return v != 0.0 || std::isnan(v);
            else if constexpr (std::is_same_v<T, QString>)
                return !v.isEmpty();
            else
                return !v.empty();
        },
        value_);
}

namespace {

bool jsonStringsEqual(const QString& a, const QString& b) {
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.value_.index() != b.value_.index()) return false;
    switch (a.kind()) {
        case JSONValue::Kind::Null:
            return true;
        case JSONValue::Kind::Bool:
            return *a.boolIf() == *b.boolIf();
        case JSONValue::Kind::Int:
            return *a.intIf() == *b.intIf();
        case JSONValue::Kind::Double:
            return *a.doubleIf() == *b.doubleIf();
        case JSONValue::Kind::String:
            return jsonStringsEqual(*a.stringIf(), *b.stringIf());
        case JSONValue::Kind::Array:
            return *a.arrayIf() == *b.arrayIf();
        case JSONValue::Kind::Object:
            return *a.objectIf() == *b.objectIf();
    }
    return false;
}

QString shortestDouble(double d) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    QString text = QString::fromLatin1(buf, r.ptr - buf);
    if (std::isfinite(d) && !text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

// ---- writing

namespace {

void writeJsonValueString(QByteArray& out, const QString& s) {
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (u < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", u);
                    out += esc;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void writeJsonValue(QByteArray& out, const JSONValue& v, int indent, bool pretty) {
    const auto newline = [&](int level) {
        if (!pretty) return;
        out += '\n';
        out += QByteArray(level * 2, ' ');
    };
    switch (v.kind()) {
        case JSONValue::Kind::Null:
            out += "null";
            break;
        case JSONValue::Kind::Bool:
            out += *v.boolIf() ? "true" : "false";
            break;
        case JSONValue::Kind::Int:
            out += QByteArray::number(*v.intIf());
            break;
        case JSONValue::Kind::Double:
            if (!std::isfinite(*v.doubleIf())) throw JSONError("number not representable in JSON");
            out += shortestDouble(*v.doubleIf()).toLatin1();
            break;
        case JSONValue::Kind::String:
            writeJsonValueString(out, *v.stringIf());
            break;
        case JSONValue::Kind::Array: {
            const auto& a = *v.arrayIf();
            out += '[';
            bool first = true;
            for (const auto& e : a) {
                if (!first) out += ',';
                first = false;
                newline(indent + 1);
                writeJsonValue(out, e, indent + 1, pretty);
            }
            if (!a.empty()) newline(indent);
            out += ']';
            break;
        }
        case JSONValue::Kind::Object: {
            const auto& o = *v.objectIf();
            out += '{';
            bool first = true;
            for (const auto& [key, member] : o) {
                if (!first) out += ',';
                first = false;
                newline(indent + 1);
                writeJsonValueString(out, key);
                out += pretty ? " : " : ":";
                writeJsonValue(out, member, indent + 1, pretty);
            }
            if (!o.empty()) newline(indent);
            out += '}';
            break;
        }
    }
}

// ---- parsing

class JsonValueParser {
public:
    JsonValueParser(const QByteArray& text, int maxDepth)
        : p_(text.constData()), end_(text.constData() + text.size()), maxDepth_(maxDepth) {}

    JSONValue document() {
        JSONValue v = value(0);
        skipSpace();
        if (p_ != end_) fail("trailing characters");
        return v;
    }

private:
    [[noreturn]] void fail(const char* what) { throw JSONError(what); }

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool consume(const char* word) {
        const auto n = std::strlen(word);
        if (end_ - p_ < static_cast<std::ptrdiff_t>(n) || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    JSONValue value(int depth) {
        skipSpace();
        if (p_ == end_) fail("unexpected end");
        switch (*p_) {
            case '{':
                return objectValue(depth + 1);
            case '[':
                return arrayValue(depth + 1);
            case '"':
                return JSONValue(string());
            case 't':
                if (consume("true")) return JSONValue(true);
                break;
            case 'f':
                if (consume("false")) return JSONValue(false);
                break;
            case 'n':
                if (consume("null")) return JSONValue();
                break;
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return number();
        }
        fail("unexpected character");
    }

    JSONValue objectValue(int depth) {
        if (depth > maxDepth_) fail("nested too deeply");
        ++p_;
        JSONValue::Object o;
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return JSONValue(std::move(o));
        }
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ != '"') fail("expected a key");
            QString key = string();
            skipSpace();
            if (p_ == end_ || *p_ != ':') fail("expected ':'");
            ++p_;
            o.insert_or_assign(std::move(key), value(depth));
            skipSpace();
            if (p_ == end_) fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return JSONValue(std::move(o));
            }
            fail("expected ',' or '}'");
        }
    }

    JSONValue arrayValue(int depth) {
        if (depth > maxDepth_) fail("nested too deeply");
        ++p_;
        JSONValue::Array a;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return JSONValue(std::move(a));
        }
        for (;;) {
            a.push_back(value(depth));
            skipSpace();
            if (p_ == end_) fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return JSONValue(std::move(a));
            }
            fail("expected ',' or ']'");
        }
    }

    unsigned hex4() {
        if (end_ - p_ < 4) fail("short escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = *p_;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                fail("bad escape");
        }
        return v;
    }

    QString string() {
        ++p_;  // opening quote
        QString out;
        const char* run = p_;
        const auto flush = [&] {
            if (p_ > run) out += QString::fromUtf8(run, p_ - run);
        };
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                flush();
                ++p_;
                return out;
            }
            if (c < 0x20) fail("control character in string");
            if (c != '\\') {
                ++p_;
                continue;
            }
            flush();
            ++p_;
            if (p_ == end_) fail("unexpected end");
            const char e = *p_++;
            switch (e) {
                case '"':
                    out += u'"';
                    break;
                case '\\':
                    out += u'\\';
                    break;
                case '/':
                    out += u'/';
                    break;
                case 'b':
                    out += u'\b';
                    break;
                case 'f':
                    out += u'\f';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'u':
                    out += QChar(char16_t(hex4()));
                    break;
                default:
                    fail("bad escape");
            }
            run = p_;
        }
        fail("unterminated string");
    }

    JSONValue number() {
        const char* start = p_;
        bool integral = true;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9') fail("bad number");
        if (*p_ == '0')
            ++p_;
        else
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') fail("bad number");
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') fail("bad number");
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (integral) {
            qint64 i = 0;
            const auto r = std::from_chars(start, p_, i);
            if (r.ec == std::errc() && r.ptr == p_) return JSONValue(i);
            // Outside the 64-bit range: kept as the nearest double.
        }
        double d = 0;
        const auto r = std::from_chars(start, p_, d);
        if (r.ptr != p_) fail("bad number");
        if (r.ec == std::errc::result_out_of_range) d = std::strtod(std::string(start, p_).c_str(), nullptr);
        return JSONValue(d);
    }

    const char* p_;
    const char* end_;
    int maxDepth_;
};

}  // namespace

QByteArray JSONValue::compact() const {
    QByteArray out;
    writeJsonValue(out, *this, 0, false);
    return out;
}

QByteArray JSONValue::pretty() const {
    QByteArray out;
    writeJsonValue(out, *this, 0, true);
    out += '\n';
    return out;
}

JSONValue JSONValue::parse(const QByteArray& text, Limits limits) {
    if (text.size() > limits.maxBytes) throw JSONError("document too large");
    JsonValueParser parser(text, limits.maxDepth);
    return parser.document();
}

}  // namespace corvella::gateway
