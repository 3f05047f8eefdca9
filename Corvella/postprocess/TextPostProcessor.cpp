#include "Corvella/postprocess/TextPostProcessor.h"

#include "Corvella/postprocess/CurrencyNormalizer.h"
#include "Corvella/postprocess/OrdinalNormalizer.h"
#include "Corvella/postprocess/PunctuationNormalizer.h"
#include "Corvella/postprocess/SpokenDateNormalizer.h"
#include "Corvella/postprocess/SpokenNumberNormalizer.h"
#include "TessalineDictation/postprocessing/DictionaryReplacer.h"
#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::TextPostProcessor {

namespace {

enum class DefaultPostProcessingStage {
    intentCorrection,
    customDictionary,
    currency,
    dates,
    ordinals,
    spokenNumbers,
    punctuation,
    fillerWords,
    repeatedPhrases,
};

class DefaultStage final : public PostProcessingStage {
public:
    explicit DefaultStage(DefaultPostProcessingStage kind) : kind_(kind) {}

    QString label() const override {
        switch (kind_) {
            case DefaultPostProcessingStage::intentCorrection:
                return u"intentCorrection"_s;
            case DefaultPostProcessingStage::customDictionary:
                return u"customDictionary"_s;
            case DefaultPostProcessingStage::currency:
                return u"currency"_s;
            case DefaultPostProcessingStage::dates:
                return u"dates"_s;
            case DefaultPostProcessingStage::ordinals:
                return u"ordinals"_s;
            case DefaultPostProcessingStage::spokenNumbers:
                return u"spokenNumbers"_s;
            case DefaultPostProcessingStage::punctuation:
                return u"punctuation"_s;
            case DefaultPostProcessingStage::fillerWords:
                return u"fillerWords"_s;
            case DefaultPostProcessingStage::repeatedPhrases:
                return u"repeatedPhrases"_s;
        }
        return {};
    }

    bool isEnabled(const VoiceTextProcessingOptions& o) const override {
        switch (kind_) {
            case DefaultPostProcessingStage::intentCorrection:
                return o.applyIntentCorrections;
            case DefaultPostProcessingStage::customDictionary:
                return o.useCustomDictionary;
            case DefaultPostProcessingStage::currency:
            case DefaultPostProcessingStage::dates:
            case DefaultPostProcessingStage::ordinals:
            case DefaultPostProcessingStage::spokenNumbers:
                return o.normalizeSpokenNumbers;
            case DefaultPostProcessingStage::punctuation:
                return o.normalizePunctuation;
            case DefaultPostProcessingStage::fillerWords:
                return o.removeFillerWords;
            case DefaultPostProcessingStage::repeatedPhrases:
                return o.removeRepeatedPhrases;
        }
        return false;
    }

    QString apply(const QString& text, const VoiceTextProcessingOptions& o) const override {
        const NormalizationLanguages& langs = o.normalizationLanguages;
        switch (kind_) {
            case DefaultPostProcessingStage::intentCorrection:
                return applyIntentCorrections(text, langs);
            case DefaultPostProcessingStage::customDictionary:
                return tessaline::DictionaryReplacer(o.dictionaryEntries).apply(text);
            case DefaultPostProcessingStage::currency:
                return CurrencyNormalizer::normalize(text, langs);
            case DefaultPostProcessingStage::dates:
                return SpokenDateNormalizer::normalize(text, langs);
            case DefaultPostProcessingStage::ordinals:
                return OrdinalNormalizer::normalize(text, langs);
            case DefaultPostProcessingStage::spokenNumbers:
                return SpokenNumberNormalizer::normalize(text, langs, o.transcriptLanguage);
            case DefaultPostProcessingStage::punctuation:
                return PunctuationNormalizer::normalize(text, langs, o.transcriptLanguage);
            case DefaultPostProcessingStage::fillerWords:
                return removeFillerWords(text, langs, o.transcriptLanguage);
            case DefaultPostProcessingStage::repeatedPhrases:
                return removeRepeatedPhrases(text);
        }
        return text;
    }

private:
    DefaultPostProcessingStage kind_;
};

// The closing acknowledgement: after a sentence end in any case, or capitalised right after a word.
const Regex& closingAfterSentence() {
    return Regex::shared(u"(?<=[.!?])\\s+(?:"_s + Regex::escapedPattern(u"yeah"_s) + u")\\b\\s*[.!?]*\\s*$"_s,
                         Regex::Option::CaseInsensitive);
}
const Regex& closingAfterWord() {
    return Regex::shared(u"(?<=[^\\s.!?])\\s+(?:"_s + Regex::escapedPattern(u"Yeah"_s) + u")\\b\\s*[.!?]*\\s*$"_s);
}

}  // namespace

QString preClean(const QString& text) {
    QString out = closingAfterSentence().replacedLiteral(text, QString());
    return closingAfterWord().replacedLiteral(out, QString());
}

bool isClausePunctuation(QChar c) {
    return QStringView(u".!?,;:").contains(c);
}

QString tidy(const QString& text) {
    static const Regex& spaces = Regex::shared(u"[ \\t]{2,}"_s);
    static const Regex& feeds = Regex::shared(u"\\n{3,}"_s);
    return feeds.replacedLiteral(spaces.replacedLiteral(text, u" "_s), u"\n\n"_s).trimmed();
}

PostProcessingStages defaultStages() {
    PostProcessingStages stages;
    for (auto kind :
         {DefaultPostProcessingStage::intentCorrection, DefaultPostProcessingStage::customDictionary,
          DefaultPostProcessingStage::currency, DefaultPostProcessingStage::dates, DefaultPostProcessingStage::ordinals,
          DefaultPostProcessingStage::spokenNumbers, DefaultPostProcessingStage::punctuation,
          DefaultPostProcessingStage::fillerWords, DefaultPostProcessingStage::repeatedPhrases})
        stages.append(std::make_shared<DefaultStage>(kind));
    return stages;
}

QString process(const QString& text, const VoiceTextProcessingOptions& options, const PostProcessingStages& stages) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QString();
    QString out = preClean(trimmed);
    if (!options.anySwitchOn()) return out;
    for (const auto& stage : stages)
        if (stage->isEnabled(options)) out = stage->apply(out, options);
    return tidy(out);
}

}  // namespace corvella::TextPostProcessor
