#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tessaline {

// ICU regular expressions over QString (UTF-16 offsets, as QString indexes them).
// Syntax and semantics are ICU's: `\b` is the simple word boundary, look-behind is supported,
// back-references follow the case-insensitive flag. A compiled Regex is immutable and may be
// shared between threads; every call makes its own matcher.
class Regex {
public:
    enum class Option { None = 0x0, CaseInsensitive = 0x1 };
    Q_DECLARE_FLAGS(Options, Option)

    // One match with its capture groups; a group that took no part has start -1.
    struct Match {
        QList<qsizetype> starts;
        QList<qsizetype> ends;
        qsizetype start(int group = 0) const { return starts.value(group, -1); }
        qsizetype end(int group = 0) const { return ends.value(group, -1); }
        qsizetype length(int group = 0) const { return matched(group) ? end(group) - start(group) : 0; }
        bool matched(int group) const { return start(group) >= 0; }
        QString captured(const QString& text, int group = 0) const {
            return matched(group) ? text.mid(start(group), length(group)) : QString();
        }
    };

    // Compiles the pattern; `isValid()` tells whether it did.
    explicit Regex(const QString& pattern, Options options = Option::None);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // The process-wide compiled form of a pattern: compiled on first request, kept for the life of
    // the process, safe to call from any thread. Use it for patterns built from fixed tables.
    static const Regex& shared(const QString& pattern, Options options = Option::None);

    bool isValid() const;
    const QString& pattern() const { return pattern_; }
    int groupCount() const;
    // The number of a named group, or -1.
    int groupNumber(const QString& name) const;

    // All non-overlapping matches, left to right. An invalid pattern matches nothing.
    QList<Match> matches(const QString& text) const;
    std::optional<Match> firstMatch(const QString& text, qsizetype from = 0) const;
    bool contains(const QString& text) const { return firstMatch(text).has_value(); }

    // Every match replaced through an ICU template ("$1", "${name}", "\$" literal).
    QString replaced(const QString& text, const QString& templ) const;
    // Every match replaced by `literal`, inserted as it stands.
    QString replacedLiteral(const QString& text, const QString& literal) const;
    // Every match replaced by what `fn` returns for it.
    QString replaced(const QString& text, const std::function<QString(const Match&)>& fn) const;

    // `text` as a pattern that matches it literally (the metacharacters escaped with "\").
    static QString escapedPattern(const QString& text);
    // `text` as a replacement template that inserts it literally ("\" and "$" escaped).
    static QString escapedTemplate(const QString& text);

private:
    struct Impl;
    QString pattern_;
    std::unique_ptr<Impl> impl_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Regex::Options)

}  // namespace tessaline
