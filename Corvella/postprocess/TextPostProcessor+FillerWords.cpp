#include <algorithm>

#include "Corvella/postprocess/LanguageWords.h"
#include "Corvella/postprocess/TextPostProcessor.h"
#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::TextPostProcessor {

QSet<QString> fillerWords(const NormalizationLanguages& languages) {
    static const QStringList base{u"um"_s,  u"uh"_s, u"umm"_s, u"uhh"_s, u"err"_s, u"ahh"_s, u"ehh"_s,
                                  u"hmm"_s, u"hm"_s, u"mm"_s,  u"mmm"_s, u"erm"_s, u"urm"_s, u"ugh"_s};
    const NormalizationLanguages set =
        languages.empty() ? NormalizationLanguages{NormalizationLanguage::english} : languages;
    QSet<QString> words(base.begin(), base.end());
    if (set.contains(NormalizationLanguage::english)) words.insert(u"er"_s);
    if (set.contains(NormalizationLanguage::french)) words.insert(u"euh"_s);
    if (set.contains(NormalizationLanguage::german)) words.remove(u"er"_s);
    return words;
}

std::optional<QString> fillerPattern(const QSet<QString>& words) {
    QStringList cleaned;
    for (const QString& w : words) {
        const QString t = w.trimmed().toLower();
        if (!t.isEmpty()) cleaned.append(t);
    }
    // Longest first; ties sorted so the pattern text (and its cache entry) is stable.
    std::sort(cleaned.begin(), cleaned.end(),
              [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    QStringList alternatives;
    for (const QString& w : cleaned) alternatives.append(tessaline::text::wordsPattern(w));
    if (alternatives.isEmpty()) return std::nullopt;
    // A filler right after a number is a unit ("5 mm"), not a hesitation; after "to" it is the verb
    // ("to err is human").
    const QString pattern = u"(?i)(?<!\\p{Nd}\\s)(?<!\\bto\\s)\\b(?:"_s + alternatives.join(u'|') + u")\\b[,.!?;:]*"_s;
    if (!Regex::shared(pattern).isValid()) return std::nullopt;
    return pattern;
}

QString removeFillerWords(const QString& text, const NormalizationLanguages& languages, TranscriptLanguage transcript) {
    if (text.isEmpty()) return text;
    QSet<QString> words = fillerWords(languages);
    words.removeIf([&](const QString& w) { return !LanguageWords::mayRemoveFiller(w, languages, transcript); });
    const auto pattern = fillerPattern(words);
    if (!pattern) return text;
    static const Regex& spaceBeforeMark = Regex::shared(u"\\s+([,.!?;:])"_s);
    static const Regex& leadingMarks = Regex::shared(u"^[,.!?;:]+\\s*"_s);
    QString out = Regex::shared(*pattern).replacedLiteral(text, QString());
    out = spaceBeforeMark.replaced(out, u"$1"_s);
    out = leadingMarks.replacedLiteral(out, QString());
    return tidy(out);
}

}  // namespace corvella::TextPostProcessor
