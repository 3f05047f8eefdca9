#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace corvella {

// A forward reader of JSON text that finds where values begin and end without building them. It
// answers false (read no further) on anything it does not take for plain JSON; the full parser then
// reads the text and says what is wrong.
class JsonScanner {
public:
    explicit JsonScanner(QByteArrayView text) : text_(text) {
        // A byte order mark some editors put first is no part of the JSON.
        if (text_.startsWith("\xEF\xBB\xBF")) at_ = 3;
    }

    qsizetype at() const { return at_; }
    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }
    bool take(char c) {
        skipSpace();
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // A string; `plain` tells whether it holds no escape (a key read as it is written).
    bool string(QByteArray* plain = nullptr) {
        skipSpace();
        if (peek() != '"') return false;
        const qsizetype start = ++at_;
        bool escaped = false;
        while (!atEnd() && peek() != '"') {
            if (peek() == '\\') {
                escaped = true;
                ++at_;
            }
            ++at_;
        }
        if (atEnd()) return false;
        if (plain) *plain = escaped ? QByteArray() : text_.sliced(start, at_ - start).toByteArray();
        ++at_;
        return true;
    }
    // Any value: its extent is [start, at()) afterwards.
    bool value() {
        skipSpace();
        const char c = peek();
        if (c == '"') return string();
        if (c == '{' || c == '[') {
            int depth = 0;
            while (!atEnd()) {
                const char d = peek();
                if (d == '"') {
                    if (!string()) return false;
                    continue;
                }
                ++at_;
                if (d == '{' || d == '[') ++depth;
                if ((d == '}' || d == ']') && --depth == 0) return true;
            }
            return false;
        }
        const qsizetype start = at_;
        while (!atEnd() && !QByteArrayView(",}] \t\n\r").contains(peek())) ++at_;
        return at_ > start;
    }

private:
    QByteArrayView text_;
    qsizetype at_ = 0;
};

}  // namespace corvella
