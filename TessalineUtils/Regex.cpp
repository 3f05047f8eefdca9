#include "TessalineUtils/Regex.h"

#include <QHash>
#include <QMutex>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace tessaline {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

icu::UnicodeString aliasOf(const QString& text) {
    // Read-only alias: no copy of the text for matching.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

Regex::Match readMatch(const icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match match;
    const int32_t groups = m.groupCount();
    match.starts.reserve(groups + 1);
    match.ends.reserve(groups + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        status = U_ZERO_ERROR;
        const int32_t s = m.start(g, status);
        const int32_t e = m.end(g, status);
        match.starts.append(U_SUCCESS(status) ? s : -1);
        match.ends.append(U_SUCCESS(status) ? e : -1);
    }
    return match;
}

}  // namespace

Regex::Regex(const QString& pattern, Options options) : pattern_(pattern), impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    uint32_t flags = 0;
    if (options.testFlag(Option::CaseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
    const icu::UnicodeString source(reinterpret_cast<const char16_t*>(pattern.utf16()), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_SUCCESS(status)) impl_->pattern = std::move(compiled);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

const Regex& Regex::shared(const QString& pattern, Options options) {
    static QMutex mutex;
    // Entries are never removed, so references handed out stay valid.
    static QHash<QPair<QString, int>, std::shared_ptr<const Regex>> cache;
    const QPair<QString, int> key(pattern, int(options.toInt()));
    QMutexLocker lock(&mutex);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, std::make_shared<const Regex>(pattern, options));
    return *it.value();
}

bool Regex::isValid() const {
    return impl_ && impl_->pattern;
}

int Regex::groupCount() const {
    if (!isValid()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(status));
    return U_SUCCESS(status) ? m->groupCount() : 0;
}

int Regex::groupNumber(const QString& name) const {
    if (!isValid()) return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = impl_->pattern->groupNumberFromName(aliasOf(name), status);
    return U_SUCCESS(status) ? n : -1;
}

QList<Regex::Match> Regex::matches(const QString& text) const {
    QList<Match> result;
    if (!isValid()) return result;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return result;
    while (m->find(status) && U_SUCCESS(status)) result.append(readMatch(*m));
    return result;
}

std::optional<Regex::Match> Regex::firstMatch(const QString& text, qsizetype from) const {
    if (!isValid() || from < 0 || from > text.size()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return std::nullopt;
    if (!m->find(int64_t(from), status) || U_FAILURE(status)) return std::nullopt;
    return readMatch(*m);
}

QString Regex::replaced(const QString& text, const QString& templ) const {
    if (!isValid()) return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString out = m->replaceAll(aliasOf(templ), status);
    return U_SUCCESS(status) ? fromUnicode(out) : text;
}

QString Regex::replacedLiteral(const QString& text, const QString& literal) const {
    return replaced(text, [&](const Match&) { return literal; });
}

QString Regex::replaced(const QString& text, const std::function<QString(const Match&)>& fn) const {
    const QList<Match> found = matches(text);
    if (found.isEmpty()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype cursor = 0;
    for (const Match& m : found) {
        out.append(QStringView(text).mid(cursor, m.start() - cursor));
        out.append(fn(m));
        cursor = m.end();
    }
    out.append(QStringView(text).mid(cursor));
    return out;
}

QString Regex::escapedPattern(const QString& text) {
    // Characters with a meaning in a pattern, escaped.
    static const QString meta = QStringLiteral("\\*?+[(){}^$|./");
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (meta.contains(c)) out.append(u'\\');
        out.append(c);
    }
    return out;
}

QString Regex::escapedTemplate(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (c == u'\\' || c == u'$') out.append(u'\\');
        out.append(c);
    }
    return out;
}

}  // namespace tessaline
