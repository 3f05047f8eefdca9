#pragma once

#include "TessalineTranscription/ASR/Vocabulary.h"

#include <QString>
#include <array>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>

namespace tessaline {

enum class Script { latin, cyrillic };

enum class Language {
    english,
    spanish,
    french,
    german,
    italian,
    portuguese,
    romanian,
    polish,
    czech,
    slovak,
    slovenian,
    croatian,
    bosnian,
    russian,
    ukrainian,
    belarusian,
    bulgarian,
    serbian
};

namespace Languages {
const std::array<Language, 18>& allCases();
QString rawValue(Language language);
std::optional<Language> fromRawValue(const QString& raw);
Script script(Language language);
}  // namespace Languages

// The language and script preference of one decode (empty sets: no preference).
struct DecodeBias {
    std::set<Language> languages;
    std::set<Script> scripts;
    float biasMargin = 1.0f;
    bool operator==(const DecodeBias&) const = default;
};

struct TokenReplacement {
    int64_t token = 0;
    float probability = 0;
    bool operator==(const TokenReplacement&) const = default;
};

namespace TokenLanguageFilter {
inline constexpr float defaultBiasMargin = 1.0f;
inline constexpr float corroboratedBiasMargin = 8.0f;

// Both tests ignore U+2581; an empty text is foreign to no script.
bool isForeignToLatin(QStringView text);
bool isForeignToCyrillic(QStringView text);
// Foreign to every script in the set.
bool isOffScript(QStringView text, const std::set<Script>& scripts);

std::optional<TokenReplacement> replacement(std::span<const int64_t> candidateIds, std::span<const float> logits,
                                            const Vocabulary& vocabulary, const std::set<Script>& scripts,
                                            float margin);
}  // namespace TokenLanguageFilter

struct TokenBlocklist {
    std::unordered_set<int64_t> blockedIds;

    static const std::vector<int64_t>& candidateIds();
    // The French blocklist: the candidate ids present in the vocabulary; none when none remain.
    static std::optional<TokenBlocklist> forVocabulary(const Vocabulary& vocabulary);

    static std::optional<TokenReplacement> replacement(int64_t token, std::span<const int64_t> candidateIds,
                                                       std::span<const float> logits, const Vocabulary& vocabulary,
                                                       int64_t blankId, const TokenBlocklist& blocklist, float margin);
};

}  // namespace tessaline
