#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// The dominant language of a text with the probability given to it.
struct LanguageHypothesis {
    QString language;  // ISO 639-1 code, e.g. "fr"
    double probability = 0;
};

class LanguageRecognizer {
public:
    virtual ~LanguageRecognizer() = default;
    // Considers only `candidates` (base codes such as "en"); none when the text is too short or in
    // none of them.
    virtual std::optional<LanguageHypothesis> dominantLanguage(const QString& text,
                                                               const QStringList& candidates) const = 0;
};

// CLD2 (Compact Language Detector 2). The probability is the share of the text CLD2 gives the
// language, halved when CLD2 calls its own answer unreliable.
class Cld2LanguageRecognizer : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> dominantLanguage(const QString& text,
                                                       const QStringList& candidates) const override;
};

// Answers with a fixed hypothesis when its language is among the candidates.
class FakeLanguageRecognizer : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> answer;
    std::optional<LanguageHypothesis> dominantLanguage(const QString&, const QStringList& candidates) const override {
        if (answer && candidates.contains(answer->language)) return answer;
        return std::nullopt;
    }
};

}  // namespace corvella
