#include "TessalineTranscription/ASR/DecodeBias.h"

#include <QChar>
#include <cmath>
#include <limits>

namespace tessaline {
namespace {

struct LanguageRow {
    Language language;
    const char* raw;
    Script script;
};
constexpr LanguageRow kLanguages[] = {
    {Language::english, "en", Script::latin},      {Language::spanish, "es", Script::latin},
    {Language::french, "fr", Script::latin},       {Language::german, "de", Script::latin},
    {Language::italian, "it", Script::latin},      {Language::portuguese, "pt", Script::latin},
    {Language::romanian, "ro", Script::latin},     {Language::polish, "pl", Script::latin},
    {Language::czech, "cs", Script::latin},        {Language::slovak, "sk", Script::latin},
    {Language::slovenian, "sl", Script::latin},    {Language::croatian, "hr", Script::latin},
    {Language::bosnian, "bs", Script::latin},      {Language::russian, "ru", Script::cyrillic},
    {Language::ukrainian, "uk", Script::cyrillic}, {Language::belarusian, "be", Script::cyrillic},
    {Language::bulgarian, "bg", Script::cyrillic}, {Language::serbian, "sr", Script::cyrillic},
};

bool isCurrency(char32_t c) {
    return QChar::category(c) == QChar::Symbol_Currency;
}

// Calls `test` on each scalar of `text` except U+2581; true as soon as `test` answers true.
template <typename Test>
bool anyScalar(QStringView text, Test test) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (c == kWordMark) continue;
        if (test(c)) return true;
    }
    return false;
}

bool inRange(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

// exp(best - top) / sum of exp(logit - top), bounded to [0, 1].
float softmaxProbability(std::span<const float> logits, size_t n, float top, float best) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += std::exp(static_cast<double>(logits[i]) - top);
    if (!(sum > 0)) return 0;
    const double p = std::exp(static_cast<double>(best) - top) / sum;
    if (!(p >= 0)) return 0;
    return static_cast<float>(std::min(p, 1.0));
}

float topLogit(std::span<const float> logits, size_t n) {
    float top = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < n; ++i)
        if (logits[i] > top) top = logits[i];
    return top;
}

}  // namespace

const std::array<Language, 18>& Languages::allCases() {
    static const std::array<Language, 18> cases = [] {
        std::array<Language, 18> a{};
        for (size_t i = 0; i < 18; ++i) a[i] = kLanguages[i].language;
        return a;
    }();
    return cases;
}

QString Languages::rawValue(Language language) {
    return QString::fromLatin1(kLanguages[static_cast<size_t>(language)].raw);
}

std::optional<Language> Languages::fromRawValue(const QString& raw) {
    for (const auto& row : kLanguages)
        if (raw == QLatin1String(row.raw)) return row.language;
    return std::nullopt;
}

Script Languages::script(Language language) {
    return kLanguages[static_cast<size_t>(language)].script;
}

bool TokenLanguageFilter::isForeignToLatin(QStringView text) {
    return anyScalar(text, [](char32_t c) {
        const bool fits =
            inRange(c, 0x20, 0x7F) || inRange(c, 0xA0, 0x24F) || inRange(c, 0x300, 0x36F) || inRange(c, 0x1E00, 0x1EFF);
        return !fits && !isCurrency(c);
    });
}

bool TokenLanguageFilter::isForeignToCyrillic(QStringView text) {
    return anyScalar(text, [](char32_t c) {
        if (inRange(c, 0x400, 0x4FF) || isCurrency(c)) return false;
        const bool asciiLetter = inRange(c, 'A', 'Z') || inRange(c, 'a', 'z');
        return !inRange(c, 0x20, 0x7F) || asciiLetter;
    });
}

bool TokenLanguageFilter::isOffScript(QStringView text, const std::set<Script>& scripts) {
    for (Script s : scripts) {
        const bool foreign = s == Script::latin ? isForeignToLatin(text) : isForeignToCyrillic(text);
        if (!foreign) return false;
    }
    return !scripts.empty();
}

std::optional<TokenReplacement> TokenLanguageFilter::replacement(std::span<const int64_t> candidateIds,
                                                                 std::span<const float> logits,
                                                                 const Vocabulary& vocabulary,
                                                                 const std::set<Script>& scripts, float margin) {
    const size_t n = std::min(candidateIds.size(), logits.size());
    if (scripts.empty() || n == 0 || !(margin > 0)) return std::nullopt;
    std::optional<size_t> kept;
    for (size_t i = 0; i < n; ++i) {
        const auto it = vocabulary.find(candidateIds[i]);
        if (it == vocabulary.end()) continue;
        if (isOffScript(it->second, scripts)) continue;
        if (!kept || logits[i] > logits[*kept]) kept = i;
    }
    if (!kept) return std::nullopt;
    const float top = topLogit(logits, n);
    const float best = logits[*kept];
    if (!std::isfinite(top)) return TokenReplacement{candidateIds[*kept], 0};
    if (!std::isfinite(best) || !(top - best < margin)) return std::nullopt;
    return TokenReplacement{candidateIds[*kept], softmaxProbability(logits, n, top, best)};
}

const std::vector<int64_t>& TokenBlocklist::candidateIds() {
    static const std::vector<int64_t> ids{506,  1502, 575,  1976, 2530, 1180, 3247, 1868, 1050, 7603, 1974,
                                          5831, 1647, 3109, 924,  4020, 4250, 1714, 4908, 4223, 6167, 2783,
                                          4396, 3357, 4611, 3470, 6843, 4333, 4980, 1491, 3592, 2681, 1960,
                                          547,  2336, 750,  1842, 3285, 3629, 1103, 4384, 1535, 4421, 5726};
    return ids;
}

std::optional<TokenBlocklist> TokenBlocklist::forVocabulary(const Vocabulary& vocabulary) {
    TokenBlocklist list;
    for (int64_t id : candidateIds())
        if (vocabulary.contains(id)) list.blockedIds.insert(id);
    if (list.blockedIds.empty()) return std::nullopt;
    return list;
}

std::optional<TokenReplacement> TokenBlocklist::replacement(int64_t token, std::span<const int64_t> candidateIds,
                                                            std::span<const float> logits, const Vocabulary& vocabulary,
                                                            int64_t blankId, const TokenBlocklist& blocklist,
                                                            float margin) {
    if (token == blankId || blocklist.blockedIds.empty() || !blocklist.blockedIds.contains(token)) return std::nullopt;
    const size_t n = std::min(candidateIds.size(), logits.size());
    if (n == 0 || !(margin > 0)) return std::nullopt;
    std::optional<size_t> kept;
    for (size_t i = 0; i < n; ++i) {
        const int64_t id = candidateIds[i];
        if (id == blankId || blocklist.blockedIds.contains(id)) continue;
        const auto it = vocabulary.find(id);
        if (it == vocabulary.end()) continue;
        if (TokenLanguageFilter::isForeignToLatin(it->second)) continue;
        if (!kept || logits[i] > logits[*kept]) kept = i;
    }
    if (!kept) return std::nullopt;
    const float top = topLogit(logits, n);
    const float best = logits[*kept];
    if (!std::isfinite(top) || !std::isfinite(best) || !(top - best < margin)) return std::nullopt;
    return TokenReplacement{candidateIds[*kept], softmaxProbability(logits, n, top, best)};
}

}  // namespace tessaline
